// The unified diff reader on arbitrary bytes. Besides not crashing, every
// file it reports must carry at least one range.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "discover/diff_reader.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& [path, ranges] : added_ranges(text))
    if (ranges.empty()) __builtin_trap();
  return 0;
}
