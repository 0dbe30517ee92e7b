// Ignore rules on arbitrary bytes: the input is ignore-file lines, a NUL,
// then paths, one a line. Besides not crashing, the glob set must give every
// path (as a file and as a folder) the same last matching line as testing
// each line's regular expression in turn.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "discover/ignore_file.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t nul = input.find('\0');
  std::string_view lines = input.substr(0, nul), paths = nul == std::string_view::npos ? "" : input.substr(nul + 1);
  IgnoreList list;
  // Lines one by one, not as a file: any bytes, not only valid UTF-8.
  for (size_t start = 0; start < lines.size() && list.patterns.size() < 64;) {
    size_t nl = lines.find('\n', start);
    if (nl == std::string_view::npos) nl = lines.size();
    add_ignore_line(list, lines.substr(start, nl - start));
    start = nl + 1;
  }
  if (list.empty()) return 0;
  GlobSet set = build_glob_set(list.patterns);
  size_t checked = 0;
  for (size_t start = 0; start <= paths.size() && checked < 16; ++checked) {
    size_t nl = paths.find('\n', start);
    if (nl == std::string_view::npos) nl = paths.size();
    std::string_view path = paths.substr(start, nl - start);
    start = nl + 1;
    for (bool is_dir : {false, true})
      if (last_match(set, path, is_dir) != last_match_plain(list.patterns, path, is_dir)) __builtin_trap();
  }
  return 0;
}
