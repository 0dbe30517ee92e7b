// Words of identifiers (snake_case, camelCase, PascalCase, acronyms, and
// letters or digits of any script), and the full Unicode lower-case mapping.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The words of `id` in order: separators (anything but ASCII alphanumerics,
// letters from U+00AA on and numbers from U+00B2 on) split, and so does a
// capital after a lower-case letter or digit, or the last capital of an
// acronym before a lower-case letter. ASCII capitals are lower-cased; other
// code points are kept as written. `id` must be valid UTF-8.
std::vector<std::string> split_identifier(std::string_view id);

// The full Unicode lower-case mapping (root locale); ASCII takes a fast path.
std::string to_lower(std::string_view text);
// The same, appended to `out`.
void append_lower(std::string& out, std::string_view text);

}  // namespace velmora
