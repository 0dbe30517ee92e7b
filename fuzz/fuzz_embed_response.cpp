// The embedding service's response parser on arbitrary bytes: the first byte
// is the number of vectors expected (0 to 7), the rest the response body. A
// success must hold exactly that many vectors.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "embed/embed_client.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t expected = data[0] % 8;
  std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  Result<Vectors> r = parse_embeddings_response(body, expected);
  if (r.is_ok() && r.value->size() != expected) __builtin_trap();
  return 0;
}
