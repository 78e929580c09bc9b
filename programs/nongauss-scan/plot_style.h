// What the scan's pictures share: the colours and the file kind.
#pragma once
#include <string>

namespace nongauss {

// Okabe-Ito colours, distinguishable with the common colour-vision
// deficiencies and in grey print; PLplot's colour map 0 holds them from
// first_curve_colour on, after the background (0) and black.
inline constexpr int palette[][3] = {{0, 114, 178}, {213, 94, 0},  {0, 158, 115},  {204, 121, 167},
                                     {230, 159, 0}, {86, 180, 233}, {120, 120, 120}, {0, 0, 0}};
inline constexpr int palette_size = sizeof palette / sizeof palette[0];
inline constexpr int black = 1;
inline constexpr int first_curve_colour = 2;

// Whether the picture is a PNG (by its suffix, in any case); else an SVG.
inline bool ends_with_png(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".png";
}

}  // namespace nongauss
