// The one place where numbers become text. Every report goes through these
// helpers so that the same value always prints the same way:
//   shortest()     shortest decimal that reads back as the same double, never an
//                  exponent, whole values without a decimal point, "NaN", "inf".
//   shortest_f32() the same for single precision.
//   fixed()        a fixed number of decimals, correctly rounded ("{:.2}").
//   json_number()  the JSON form: shortest, always with a decimal point or an
//                  exponent (0.0, 1.0, 0.25, 1e21, 1.5e-7); NaN and infinities
//                  become null, as JSON has no spelling for them.
#pragma once
#include <string>

namespace velmora {

std::string shortest(double v);
std::string shortest_f32(float v);
std::string fixed(double v, int decimals);
std::string json_number(double v);

// Padding by Unicode scalar count, as width specifiers in the reports mean it.
std::string pad_left(const std::string& s, size_t width);   // right-aligned
std::string pad_right(const std::string& s, size_t width);  // left-aligned

}  // namespace velmora
