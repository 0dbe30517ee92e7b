// The case-list reader of reimpl-eval on arbitrary bytes: a case list or an
// error, never a crash; an error always has a message.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "eval/case_reader.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto r = read_cases(text);
  if (!r.is_ok() && r.error.message.empty()) __builtin_trap();
  return 0;
}
