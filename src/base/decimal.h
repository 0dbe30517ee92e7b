// Unsigned decimal numbers as typed by users (line ranges of `show`, integer
// options): digits with one optional leading "+". Read left to right, the
// first problem met decides the error, whose text tells empty input, a bad
// character and overflow apart.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

enum class DecimalError { None, Empty, InvalidDigit, TooLarge };

// Parses `s` into `out` (left unchanged on failure); values above `max` overflow.
DecimalError parse_decimal(std::string_view s, uint64_t max, uint64_t& out);

// "cannot parse integer from empty string", "invalid digit found in string",
// "number too large to fit in target type"; empty for None.
std::string decimal_error_text(DecimalError e);

}  // namespace velmora
