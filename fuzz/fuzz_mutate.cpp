// The mutation operators on arbitrary bytes: the first byte picks the
// language (value % 3) and the mutation kind (value / 3 % 7), the rest is the
// source text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "eval/mutate.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  constexpr Lang kLangs[] = {Lang::Python, Lang::TypeScript, Lang::Tsx};
  Lang lang = kLangs[data[0] % 3];
  Mutation kind = kAllMutations[data[0] / 3 % kAllMutations.size()];
  std::string_view src(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string out = apply(kind, lang, src);
  volatile size_t sink = out.size();
  (void)sink;
  return 0;
}
