/*
 * Checks the number formatters: shortest round-trip text in plain notation for doubles and floats,
 * fixed digits with round-half-to-even, JSON numbers that always show a point or an exponent, and
 * padding that counts characters instead of bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/numfmt.h"

using namespace velmora;

TEST(Numfmt, ShortestHasNoExponentAndNoTrailingPoint) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct {
    double v;
    const char* text;
  } cases[] = {
      {0.6, "0.6"},   {1.0, "1"},         {0.45, "0.45"}, {1e-7, "0.0000001"},
      {1e21, "1000000000000000000000"},   {nan, "NaN"},   {33.333333333333336, "33.333333333333336"},
      {100.0, "100"}, {0.0, "0"},         {-2.5, "-2.5"}, {0.1 + 0.2, "0.30000000000000004"},
      {18446744073709551616.0, "18446744073709552000"}, {1e23, "100000000000000000000000"},
      {-0.0, "-0"}, {1.5e-10, "0.00000000015"},
  };
  // shortest never uses an exponent, so 1e23 is printed as all of its digits, and it keeps the
  // sign of −0.
  for (const auto& c : cases) EXPECT_EQ(shortest(c.v), c.text) << c.text;
}

TEST(Numfmt, SinglePrecisionShortest) {
  EXPECT_EQ(shortest_f32(87.5f), "87.5");
  EXPECT_EQ(shortest_f32(0.0f), "0");
  // In single precision this product prints with only 7 significant digits.
  EXPECT_EQ(shortest_f32(2.0f / 3.0f * 100.0f), "66.66667");
}

TEST(Numfmt, FixedRoundsCorrectly) {
  EXPECT_EQ(fixed(0.666, 2), "0.67");
  EXPECT_EQ(fixed(1.0, 2), "1.00");
  EXPECT_EQ(fixed(0.125, 2), "0.12");  // exact tie: round half to even
  EXPECT_EQ(fixed(std::nan(""), 2), "NaN");
  EXPECT_EQ(fixed(0.3, 1), "0.3");
}

// From 1e16 up, and for 1e-7, the output switches to exponent form; 1e15 and 0.0001 stay in plain
// notation with ".0" added where needed.
TEST(Numfmt, JsonNumbersAlwaysLookLikeFloats) {
  struct {
    double v;
    const char* text;
  } cases[] = {
      {0.0, "0.0"}, {1.0, "1.0"},      {0.25, "0.25"},   {0.6, "0.6"},       {1e21, "1e21"},
      {1e-7, "1e-7"}, {1.5e-7, "1.5e-7"}, {0.0001, "0.0001"}, {123456.0, "123456.0"},
      {-0.5, "-0.5"}, {1e16, "1e16"},  {1e15, "1000000000000000.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_number(c.v), c.text) << c.text;
}

TEST(Numfmt, PaddingCountsCharacters) {
  EXPECT_EQ(pad_left("ab", 4), "  ab");
  EXPECT_EQ(pad_right("ab", 4), "ab  ");
  // "é" is two bytes but one character, so only two spaces are added.
  EXPECT_EQ(pad_left("é", 3), "  é");
  // Text longer than the width is returned whole, never cut.
  EXPECT_EQ(pad_left("abcdef", 3), "abcdef");
}
