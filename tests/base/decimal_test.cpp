// Unsigned decimal parsing as users type numbers.
#include "base/decimal.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Each case either gives the parsed value or names the first problem met while reading left to
// right. For example, "1x99" fails on the x, but "99x" passes the limit before it reaches the x.
TEST(Decimal, ParsesOrNamesTheFirstProblem) {
  struct Case {
    const char* text;
    uint64_t max;
    DecimalError error;
    uint64_t value;  // when parsed
  };
  // These cases show that one leading '+' and leading zeros are accepted, the maximum itself is
  // allowed, and spaces, a minus sign or a hex prefix are rejected. Cases at the 32-bit and 64-bit
  // limits check that the parser catches overflow of the type itself, not only of max.
  const Case cases[] = {
      {"0", 10, DecimalError::None, 0},
      {"+7", 10, DecimalError::None, 7},
      {"007", 10, DecimalError::None, 7},
      {"10", 10, DecimalError::None, 10},
      {"11", 10, DecimalError::TooLarge, 0},
      {"4294967295", 4294967295u, DecimalError::None, 4294967295u},
      {"4294967296", 4294967295u, DecimalError::TooLarge, 0},
      {"18446744073709551615", UINT64_MAX, DecimalError::None, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, DecimalError::TooLarge, 0},
      {"", 10, DecimalError::Empty, 0},
      {"+", 10, DecimalError::InvalidDigit, 0},
      {"++1", 10, DecimalError::InvalidDigit, 0},
      {"-1", 10, DecimalError::InvalidDigit, 0},
      {" 1", 10, DecimalError::InvalidDigit, 0},
      {"1 ", 10, DecimalError::InvalidDigit, 0},
      {"0x1", 10, DecimalError::InvalidDigit, 0},
      {"99x", 10, DecimalError::TooLarge, 0},  // overflow met before the bad character
      {"1x99", 10, DecimalError::InvalidDigit, 0},
  };
  for (const Case& c : cases) {
    // This value acts as a sentinel: it must survive every failed parse and be replaced on every
    // success.
    uint64_t out = 12345;
    EXPECT_EQ(parse_decimal(c.text, c.max, out), c.error) << '"' << c.text << '"';
    EXPECT_EQ(out, c.error == DecimalError::None ? c.value : 12345u) << '"' << c.text << '"';
  }
}

// Each error has a fixed message, and None maps to empty text.
TEST(Decimal, ErrorTexts) {
  EXPECT_EQ(decimal_error_text(DecimalError::Empty), "cannot parse integer from empty string");
  EXPECT_EQ(decimal_error_text(DecimalError::InvalidDigit), "invalid digit found in string");
  EXPECT_EQ(decimal_error_text(DecimalError::TooLarge), "number too large to fit in target type");
  EXPECT_EQ(decimal_error_text(DecimalError::None), "");
}

}  // namespace
}  // namespace velmora
