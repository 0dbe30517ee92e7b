// Reading a unified diff (git or `diff -u` output) for the line ranges it
// adds to each file of the new side. One pass over the lines; never fails:
// lines it does not understand fall under the context rule, numbers that do
// not parse fall back to line 1.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// (first line, last line), 1-based and inclusive, in the new file.
using LineRange = std::pair<uint32_t, uint32_t>;

// New-side path ("+++ " header, tab suffix cut, one "b/" removed) → added
// ranges in diff order (neither merged nor sorted). Paths are ordered
// byte-wise; a path is present only when at least one line was added to it.
using AddedRanges = std::map<std::string, std::vector<LineRange>>;

AddedRanges added_ranges(std::string_view text);

}  // namespace velmora
