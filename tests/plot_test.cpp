// The scan's pictures as functions: what their labels and legends say, the
// unit of W, the files they write, and the parts they are made of.
#include "programs/nongauss-scan/plot.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "programs/nongauss-scan/density_plot.h"
#include "programs/nongauss-scan/group_plot.h"
#include "programs/nongauss-scan/heat_map.h"
#include "programs/nongauss-scan/picture_file.h"
#include "support/temp_folder.h"

namespace nongauss {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A scratch folder, removed with everything in it.
class Scratch : public testing::TempFolder {
 public:
  Scratch() : TempFolder("nongauss-pictures") {}
};

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// The pixels of a PNG that encode_png wrote (8-bit RGB, not interlaced),
// read from the format's description: the chunks in order with their CRCs,
// the IDAT data inflated, each row unfiltered.
std::vector<unsigned char> decode_png(const std::string& png, int& width, int& height, int& dpi) {
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::string data;
  dpi = 0;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = big_endian(png, at);
    const std::string type = png.substr(at + 4, 4);
    const std::string body = png.substr(at + 8, length);
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4);
    EXPECT_EQ(big_endian(png, at + 8 + length), crc) << type;
    if (type == "IHDR") {
      width = static_cast<int>(big_endian(body, 0));
      height = static_cast<int>(big_endian(body, 4));
      EXPECT_EQ(body.substr(8), std::string("\x08\x02\x00\x00\x00", 5));
    } else if (type == "pHYs") {
      EXPECT_EQ(body[8], 1);
      dpi = static_cast<int>(std::lround(big_endian(body, 0) * 0.0254));
    } else if (type == "IDAT") {
      data += body;
    }
    at += 12 + length;
  }
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  std::vector<unsigned char> filtered((stride + 1) * static_cast<std::size_t>(height));
  uLongf size = filtered.size();
  EXPECT_EQ(uncompress(filtered.data(), &size, reinterpret_cast<const Bytef*>(data.data()), data.size()), Z_OK);
  EXPECT_EQ(size, filtered.size());
  std::vector<unsigned char> rgb(stride * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const unsigned char type = filtered[y * (stride + 1)];
    const unsigned char* in = &filtered[y * (stride + 1) + 1];
    unsigned char* row = &rgb[y * stride];
    for (std::size_t i = 0; i < stride; ++i) {
      const int a = i >= 3 ? row[i - 3] : 0, b = y > 0 ? row[i - stride] : 0;
      const int c = i >= 3 && y > 0 ? row[i - stride - 3] : 0;
      int predicted = 0;
      if (type == 1) predicted = a;
      if (type == 2) predicted = b;
      if (type == 3) predicted = (a + b) / 2;
      if (type == 4) {
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      EXPECT_LE(type, 4);
      row[i] = static_cast<unsigned char>(in[i] + predicted);
    }
  }
  return rgb;
}

TEST(PictureFile, PngHoldsThePixelsAndTheResolution) {
  // Noise, flat colour and vertical bands: rows that each filter suits.
  std::mt19937 random(5);
  const int w = 37, h = 29;
  std::vector<unsigned char> rgb(w * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        unsigned char v = static_cast<unsigned char>(random());
        if (y >= 10 && y < 20) v = static_cast<unsigned char>(40 * c + 7);
        if (y >= 20) v = static_cast<unsigned char>(x * 7 + c);
        rgb[(y * w + x) * 3 + c] = v;
      }
  for (int dpi : {0, 96, 300}) {
    int width = 0, height = 0, read_dpi = -1;
    EXPECT_EQ(decode_png(encode_png(w, h, rgb, dpi), width, height, read_dpi), rgb) << dpi;
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    EXPECT_EQ(read_dpi, dpi);
  }
}

TEST(PictureFile, SvgTextBecomesPlainUtf8) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"<text><tspan a=\"1\">&#x31;&#x30;</tspan></text>", "<text><tspan a=\"1\">10</tspan></text>"},
      {"<tspan>&#x73;&#x63;&#x61;&#x6c;&#x65;&#x20;&#x57;</tspan>", "<tspan>scale W</tspan>"},
      {"<tspan>&#x3bb;&#xb2; &#x2264; &#x30;</tspan>", "<tspan>λ² ≤ 0</tspan>"},
      // What XML needs escaped stays escaped.
      {"<tspan>&#x3c;&#x26;&#x3e;</tspan>", "<tspan>&lt;&amp;&gt;</tspan>"},
      // Only the text of tspans changes.
      {"<g id=\"&#x31;\"><tspan>&#x31;</tspan></g>&#x32;", "<g id=\"&#x31;\"><tspan>1</tspan></g>&#x32;"},
      {"<tspan>&#x1f600;</tspan><tspan></tspan>", "<tspan>\xF0\x9F\x98\x80</tspan><tspan></tspan>"},
  };
  for (const Case& c : cases) EXPECT_EQ(svg_text_as_utf8(c.in), c.out) << c.in;
}

TEST(PictureFile, AWriteThatFailsSaysSoWithTheReason) {
  Scratch dir;
  std::string error;
  EXPECT_TRUE(write_picture(dir.file("a.svg"), "<svg/>", error)) << error;
  EXPECT_EQ(slurp(dir.file("a.svg")), "<svg/>");
  struct Case {
    std::string path, reason;
  };
  const Case cases[] = {
      {dir.file("no/such/a.png"), "No such file or directory"},
      {dir.file(""), "Is a directory"},
      {"/dev/full", "No space left on device"},
  };
  for (const Case& c : cases) {
    error.clear();
    EXPECT_FALSE(write_picture(c.path, std::string(100000, 'x'), error)) << c.path;
    EXPECT_EQ(error, "cannot write the picture " + c.path + ": " + c.reason);
  }
}

ScanRow scan_row(const std::string& file, std::int32_t w, double lambda2, ScaleUnit unit = ScaleUnit::samples) {
  ScanRow r;
  r.file = file;
  r.scale = w;
  r.lambda2 = lambda2;
  r.lambda = lambda2 > 0 ? std::sqrt(lambda2) : 0.0;
  r.unit = unit;
  return r;
}

// The texts of an SVG's <text> elements, one a line.
std::string texts_of(const std::string& svg) {
  std::string texts;
  for (std::size_t at = svg.find("<tspan"); at != std::string::npos; at = svg.find("<tspan", at + 1)) {
    const std::size_t start = svg.find('>', at) + 1;
    texts += svg.substr(start, svg.find("</tspan>", start) - start) + "\n";
  }
  return texts;
}

// W's unit in the labels, from what the rows' files count; a picture of
// files that count differently says no unit.
TEST(PictureLabels, TheUnitOfWIsTheRecordings) {
  struct Case {
    std::vector<ScaleUnit> units;  // per file
    std::string scale, window;
  };
  const Case cases[] = {
      {{ScaleUnit::beats}, "scale W (beats)\n", "window centre (beats)\n"},
      {{ScaleUnit::seconds, ScaleUnit::seconds}, "scale W (s)\n", "window centre (s)\n"},
      {{ScaleUnit::samples}, "scale W\n", "window centre (samples)\n"},
      {{ScaleUnit::beats, ScaleUnit::seconds}, "scale W\n", "window centre\n"},
  };
  Scratch dir;
  for (const Case& c : cases) {
    std::vector<ScanRow> rows, windows;
    for (std::size_t f = 0; f < c.units.size(); ++f)
      for (std::int32_t w : {1, 2, 5, 10}) {
        // Appended rather than "f" + ...: GCC 12 warns (-Wrestrict) falsely
        // on the inlined insert of a literal before a temporary.
        std::string file = "f";
        file += std::to_string(f);
        rows.push_back(scan_row(file, w, 0.1, c.units[f]));
        for (std::int64_t start : {1, 101}) {
          ScanRow r = rows.back();
          r.start = start;
          r.end = start + 199;
          windows.push_back(r);
        }
      }
    EXPECT_EQ(scale_axis_label(rows) + "\n", c.scale);
    EXPECT_EQ(window_axis_label(rows) + "\n", c.window);
    std::string error;
    ASSERT_TRUE(plot_scan(dir.file("scan.svg"), rows, PlotSettings{}, error)) << error;
    EXPECT_NE(texts_of(slurp(dir.file("scan.svg"))).find("\n" + c.scale), std::string::npos) << c.scale;
    ASSERT_TRUE(plot_windows(dir.file("map.svg"), windows, PlotSettings{}, error)) << error;
    const std::string map = texts_of(slurp(dir.file("map.svg")));
    EXPECT_NE(map.find("\n" + c.window), std::string::npos) << map;
    EXPECT_NE(map.find("\n" + c.scale), std::string::npos) << map;
  }
}

// The legend says what is drawn: the files, the bars and the band with
// their level, and the open points at 0 when some lambda2 is at most 0.
TEST(PictureLabels, TheLegendSaysWhatIsDrawn) {
  struct Case {
    std::vector<double> lambda2;
    bool bars, band;
    std::vector<std::string> present, absent;
  };
  const std::string at_zero = at_zero_legend;
  const Case cases[] = {
      {{0.2, 0.1, 0.05}, false, false, {"a\n", "b\n"}, {at_zero, "interval", "surrogates"}},
      {{0.2, 0.0, 0.05}, false, false, {at_zero + "\n"}, {"interval"}},
      {{0.2, -0.3, 0.05},
       true,
       true,
       {at_zero + "\n", "90% interval (moving-block bootstrap)\n", "90% of phase surrogates\n"},
       {}},
  };
  Scratch dir;
  for (const Case& c : cases) {
    std::vector<ScanRow> rows;
    for (const char* file : {"x/a.txt", "x/b.txt"})
      for (std::size_t k = 0; k < c.lambda2.size(); ++k) {
        rows.push_back(scan_row(file, static_cast<std::int32_t>(k + 1), c.lambda2[k]));
        if (c.bars) rows.back().lambda_lo = 0.0, rows.back().lambda_hi = 0.5;
        if (c.band) rows.back().null_hi = 0.3;
      }
    std::string error;
    ASSERT_TRUE(plot_scan(dir.file("scan.svg"), rows, PlotSettings{}, error)) << error;
    const std::string texts = texts_of(slurp(dir.file("scan.svg")));
    for (const std::string& t : c.present) EXPECT_NE(texts.find(t), std::string::npos) << t << " in\n" << texts;
    for (const std::string& t : c.absent) EXPECT_EQ(texts.find(t), std::string::npos) << t << " in\n" << texts;
  }
}

// The groups' picture: the legend names each group with its count of
// files and says what the line, band and mark are; an "*" stands above
// each W with a Holm-adjusted p below 0.05, and only there.
TEST(GroupPicture, TheLegendNamesTheGroupsAndTheMarksStandWhereTheyDiffer) {
  struct Case {
    std::vector<double> p_adjusted;  // at W = 1, 2, 5
    std::size_t marks;
  };
  const Case cases[] = {{{0.01, 0.2, 0.04}, 2}, {{0.05, 0.5, 0.9}, 0}, {{0.001, 0.002, 0.003}, 3}};
  Scratch dir;
  for (const Case& c : cases) {
    std::vector<ScanRow> rows;
    GroupComparison comparison;
    comparison.groups = {"chf", "nsr"};
    const std::int32_t scales[] = {1, 2, 5};
    for (std::size_t k = 0; k < 3; ++k) {
      for (const char* file : {"chf/a.txt", "chf/b.txt", "nsr/c.txt"}) {
        rows.push_back(scan_row(file, scales[k], 0.1, ScaleUnit::beats));
        rows.back().group = file[0] == 'c' ? "chf" : "nsr";
      }
      for (std::size_t g = 0; g < 2; ++g)
        comparison.levels.push_back({false, scales[k], g, 2 - static_cast<std::int64_t>(g), 0, 0.3 + 0.1 * g,
                                     0.25 + 0.1 * g, 0.35 + 0.1 * g});
      ComparisonRow r;
      r.scale = scales[k];
      r.b = 1;
      r.p = r.p_adjusted = c.p_adjusted[k];
      comparison.rows.push_back(r);
    }
    std::string error;
    ASSERT_TRUE(plot_groups(dir.file("groups.svg"), comparison, rows, PlotSettings{}, error)) << error;
    const std::string texts = texts_of(slurp(dir.file("groups.svg")));
    for (const std::string t : {"chf (n = 2)\n", "nsr (n = 1)\n", "scale W (beats)\n", "Holm-adjusted p &lt; 0.05\n"})
      EXPECT_NE(texts.find(t), std::string::npos) << t << " in\n" << texts;
    std::size_t marks = 0;
    for (std::size_t at = texts.find("\n*\n"); at != std::string::npos; at = texts.find("\n*\n", at + 1)) ++marks;
    EXPECT_EQ(marks, c.marks) << texts;
  }
  GroupComparison empty;
  empty.groups = {"chf", "nsr"};
  std::string error;
  EXPECT_FALSE(plot_groups(dir.file("none.svg"), empty, {}, PlotSettings{}, error));
  EXPECT_EQ(error, "plot: no row has a value to plot");
}

// The numbers of the lambda axis: a round step and as many decimals as it
// needs, so that no two ticks read the same.
TEST(PictureLabels, TickLabelsOfLambdaAreDistinct) {
  for (double y_max : {0.013, 0.09, 0.25, 0.31, 0.6, 1.12, 1.8, 4.5, 37.0})
    for (double ticks : {2.0, 4.0, 7.5, 12.0}) {
      const double step = tick_step(y_max, ticks);
      EXPECT_LE(y_max / step, ticks + 1e-9) << y_max << " " << ticks;
      std::set<std::string> labels;
      int count = 0;
      for (int k = 0; k * step <= y_max; ++k, ++count) labels.insert(tick_label(k * step, step));
      EXPECT_EQ(labels.size(), static_cast<std::size_t>(count)) << y_max << " " << ticks;
    }
  EXPECT_EQ(tick_label(0.15000000000000002, 0.05), "0.15");
  EXPECT_EQ(tick_label(-1e-17, 0.05), "0.00");
  EXPECT_EQ(tick_label(0.4, 0.2), "0.4");
  EXPECT_EQ(tick_label(10.0, 5.0), "10");
}

// A W axis within about a decade gets numbers of its own, since PLplot
// numbers only the powers of ten.
TEST(PictureLabels, ANarrowWAxisIsNumberedToo) {
  struct Case {
    double w_min, w_max;
    std::vector<double> numbers;
  };
  const Case cases[] = {
      {1.0, 300.0, {}},              // 1, 10 and 100 are numbered
      {5.0, 50.0, {5, 10, 20, 50}},  // only 10 among the powers of ten
      {2.0, 5.0, {2, 3, 4, 5}},      // none: every digit
      {1.5, 1.9, {}},                // no number fits at all
      // 1, 2 and 5 times 100 give only 200 and 500: every digit.
      {150.0, 900.0, {200, 300, 400, 500, 600, 700, 800, 900}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(log_axis_numbers(std::log10(c.w_min), std::log10(c.w_max)), c.numbers) << c.w_min << " " << c.w_max;
}

// 2000 windows at 17 scales: the cells are one image a panel, so the SVG
// stays small; its text is text.
TEST(PictureSize, AHeatMapOfTwoThousandWindowsStaysUnderThreeMegabytes) {
  std::vector<ScanRow> rows;
  std::mt19937 random(11);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (std::int64_t window = 0; window < 2000; ++window)
    for (std::int32_t k = 0; k < 17; ++k) {
      ScanRow r = scan_row("rec.txt", static_cast<std::int32_t>(std::lround(std::pow(10.0, k / 6.0))), 0.0);
      r.start = 1 + 100 * window;
      r.end = r.start + 999;
      r.lambda = uniform(random);
      r.p_value = uniform(random);
      rows.push_back(r);
    }
  Scratch dir;
  std::string error;
  ASSERT_TRUE(plot_windows(dir.file("map.svg"), rows, PlotSettings{}, error)) << error;
  const std::string svg = slurp(dir.file("map.svg"));
  EXPECT_LT(svg.size(), 3u << 20);
  std::size_t images = 0;
  for (std::size_t at = svg.find("<image"); at != std::string::npos; at = svg.find("<image", at + 1)) ++images;
  EXPECT_EQ(images, 3u);  // the panel, the colour bar and the caption's sample
  EXPECT_NE(svg.find(">dotted: λ not above 90% of phase surrogates (p_value &gt; 0.1)<"), std::string::npos);
  ASSERT_TRUE(plot_windows(dir.file("map.png"), rows, PlotSettings{}, error)) << error;
  const std::string png = slurp(dir.file("map.png"));
  EXPECT_EQ(big_endian(png, 16), 900u);
  EXPECT_EQ(big_endian(png, 20), 600u);
}

TEST(DensityPicture, LabelsGoWhereNothingIsAndTheAxisHoldsEveryMarker) {
  const std::vector<LabelBox> obstacles = {{0, 1, 0, 1}, {2, 3, 0, 1}};
  struct Case {
    std::vector<LabelBox> candidates;
    std::size_t chosen;
  };
  const Case cases[] = {
      {{{0.5, 1.5, 0.5, 0.8}, {1.1, 1.9, 0, 1}, {2.5, 4, 0, 1}}, 1},  // the first that is free
      {{{0.5, 2.5, 0.5, 0.8}, {0.2, 0.4, 0.2, 0.4}}, 1},              // else the fewest overlaps
      {{{1, 2, 0, 1}}, 0},                                            // touching is not covering
  };
  for (const Case& c : cases) EXPECT_EQ(place_label(c.candidates, obstacles), c.chosen);
  // Bins of 0.25 out to 10 (the outermost centred at 9.875): the axis
  // reaches past 10, so the outermost marker is inside the frame.
  EXPECT_GT(density_axis_extent(10.0), 10.0 + 0.25);
  EXPECT_EQ(density_axis_extent(1.0), 3.0);
  EXPECT_EQ(power_of_ten_label(0), "10⁰");
  EXPECT_EQ(power_of_ten_label(-12), "10⁻¹²");
  EXPECT_EQ(power_of_ten_label(3), "10³");
}

}  // namespace
}  // namespace nongauss
