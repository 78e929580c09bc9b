// ThreadSanitizer builds: pango starts a thread that loads fontconfig's
// configuration while the plot goes on drawing, and the two hand the data
// over through glib's own locks, which the sanitizer cannot see in these
// uninstrumented libraries; it reports their accesses as races. They are
// not this program's. The sanitizer reads this list when it is linked in;
// other builds ignore it.
extern "C" const char* __tsan_default_suppressions() { return "race:libfontconfig.so\nrace:libglib-2.0.so\n"; }
