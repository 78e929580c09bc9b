// Leak-checking builds: the font and module caches that cairo's fontconfig
// and PLplot's libltdl keep until the process ends are reported as leaks,
// since those libraries never free them. They are not this program's; the
// leak checker reads this list when it is linked in and ignores it otherwise.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libltdl.so\n"; }
