// Inputs on which the "%lf" conversion is easy to get wrong: partial
// tokens, special spellings, range limits, odd bytes. Each entry is the
// whole content of a data file.
#pragma once
#include <string>
#include <vector>

namespace nongauss::testing {

struct CorpusEntry {
  std::string name;
  std::string bytes;
};

inline std::vector<CorpusEntry> tricky_number_corpus() {
  using namespace std::string_literals;
  std::vector<CorpusEntry> c = {
      // partial and malformed tokens
      {"exponent without digits", "1e 2"},
      {"two points", "1..2"},
      {"nan with payload", "nan(123) 4"},
      {"hex float", "0x1p3"},
      {"hex prefix alone", "0x 5"},
      {"hex prefix at end", "0x"},
      {"signed hex prefix", "-0x"},
      {"hex prefix then p", "0xp1"},
      {"hex point only", "0x.p1"},
      {"hex point at end", "0x."},
      {"hex without exponent digits", "0x1.8p"},
      {"hex e is a digit", "0x1e+5"},
      {"hex upper case", "0X1P-2 0XAp0"},
      {"hex overflow", "0x1p1024 3"},
      {"hex smallest subnormal", "0x1p-1074 0x1p-1075 0x1.8p-1074"},
      {"hex rounds to infinity", "0x1.fffffffffffff8p1023"},
      {"zero then hex", "00x1p1"},
      {"lone minus", "-"},
      {"lone plus", "+"},
      {"minus then space", "- 1"},
      {"lone point", "."},
      {"minus point", "-."},
      {"point then e", ".e5"},
      {"minus then e", "-e5"},
      {"dangling exponent sign", "1e+"},
      {"exponent sign then letter", "1e-x 7"},
      {"upper exponent", "1E+5 2E-1"},
      {"exponent then point", "1e5.3"},
      {"trailing point", "5. 5.e3 .5e"},
      {"plus point", "+.5"},
      {"negative zero", "-0 -0.0 -0e5 +0"},
      // infinities and not-a-numbers
      {"inf", "inf"},
      {"infinity", "infinity 1"},
      {"upper inf", "INF InFiNiTy"},
      {"minus inf", "-inf +inf"},
      {"infinity cut short", "infinit"},
      {"infinity then letter", "infix 2"},
      {"inf then more inf", "infinityinf"},
      {"inf then letter", "infx"},
      {"short inf", "in"},
      {"lone i", "i"},
      {"nan spellings", "NaN nan NAN -nan +nan"},
      {"nan then letter", "nann"},
      {"nan cut short", "na"},
      {"nan then wrong letter", "nax 1"},
      {"lone n", "n"},
      // range limits
      {"near largest", "1.5e308 1.7976931348623157e308 1.7976931348623158e308"},
      {"just past largest", "1.7976931348623159e308 -1.797693134862315807e308"},
      {"overflow", "1e400 -1e400 2"},
      {"huge exponent", "1e99999999999999999999 1e-99999999999999999999"},
      {"long exponent", "1e+0000000000000000000000000000001"},
      {"subnormal", "1e-320 4.9406564584124654e-324"},
      {"half of smallest subnormal", "2.4703282292062327e-324 2.4703282292062328e-324"},
      {"underflow", "1e-400 -1e-400"},
      {"smallest normal", "2.2250738585072014e-308 2.2250738585072011e-308"},
      {"ties to even", "9007199254740993 9007199254740995 9007199254740993.00000000000000000000001"},
      {"leading zeros", "0000000000000000000000001.5 -000.000000000000000000000000000000000000001e40 00"},
      // white space and odd bytes
      {"all white space", " \t\n\v\f\r1\t\n\v\f\r2\r\n3\f"},
      {"only white space", " \t\n\v\f\r"},
      {"nul in the middle", "1 2\0 3"s},
      {"nul inside a number", "12\0""3 4"s},
      {"non-ascii bytes", "1 \xc2\xa0 2"},
      {"non-ascii after number", "1\xe2\x80\x83 2"},
      {"byte 0xff", "\xff 1"},
      {"comma", "1,2,3"},
      {"word in the middle", "1 2 abc 3"},
  };
  // Digit strings far longer than any double needs: the conversion must
  // still round correctly from all of them.
  std::string ones(800, '1');
  std::string half = "0." + std::string(799, '0') + "1";
  std::string tie = "9007199254740993" + std::string(780, '0') + "1";
  std::string many_zeros = std::string(800, '0') + "7";
  std::string big = std::string(310, '9') + ".5";
  c.push_back({"800 digits", ones + " " + ones + "e-700 -" + ones + ".5e-1100"});
  c.push_back({"800 digit fraction", half + " " + half + "e800"});
  c.push_back({"just above a tie", tie});
  c.push_back({"800 leading zeros", many_zeros + " -" + many_zeros + "e-5"});
  c.push_back({"digits past the largest double", big});
  return c;
}

}  // namespace nongauss::testing
