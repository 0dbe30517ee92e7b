// Extraction of arbitrary bytes: the first byte picks Python, TypeScript,
// TSX or JavaScript (value % 4), the rest is the file content. Every unit field is computed, and every
// token text is read back so a dangling view shows up under AddressSanitizer.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "extract/extract.h"

using namespace velmora;

namespace {

constexpr Lang kLangs[] = {Lang::Python, Lang::TypeScript, Lang::Tsx, Lang::JavaScript};

size_t touch(const Unit& u) {
  size_t sum = u.file.size() + u.name.size() + unit_kind_name(u.kind).size();
  for (std::string_view t : u.tokens) sum += t.empty() ? 0 : static_cast<unsigned char>(t.back());
  for (const std::string& s : u.literals) sum += s.size();
  for (const std::string& s : u.api) sum += s.size();
  for (const std::string& s : u.callees) sum += s.size();
  for (const std::string& s : u.name_words) sum += s.size();
  if (u.end_line < u.start_line) __builtin_trap();
  if (u.lines != u.end_line - u.start_line + 1) __builtin_trap();
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Lang lang = kLangs[data[0] % std::size(kLangs)];
  std::string_view src(reinterpret_cast<const char*>(data + 1), size - 1);
  volatile size_t sink = 0;
  for (const Unit& u : extract_units("fuzz/input", lang, src, true)) sink = sink + touch(u);
  if (auto whole = extract_file_unit("fuzz/input", lang, src, true)) sink = sink + touch(*whole);
  return 0;
}
