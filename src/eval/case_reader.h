// The case list of `reimpl-eval`: a JSON array of cases, each an object with
// the keys id, repo_root, file, start_line and end_line (other keys ignored,
// a repeated key is an error) or an array of those five values in order.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace velmora {

// One re-implemented repository function.
struct ReimplCase {
  uint32_t id = 0;          // names the re-implementation files
  std::string repo_root;    // the repository's folder
  std::string file;         // relative to repo_root, forward slashes
  uint32_t start_line = 0;  // 1-based, inclusive
  uint32_t end_line = 0;
};

// Reads the text in one pass, front to back, and stops at the first problem,
// syntax or content alike, with a message such as "missing field `end_line`
// at line 3 column 5": the line is 1-based and the column counts the bytes of
// that line read when reading stopped.
Result<std::vector<ReimplCase>> read_cases(std::string_view text);

}  // namespace velmora
