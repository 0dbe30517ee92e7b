// Hashes of token sequences: SipHash-1-3 with a zero key, fed incrementally,
// and the k-gram fingerprint sets of a token stream.
//
// A sequence of strings hashes as the byte string
//   [item count as u64 little-endian] ([item bytes] 0xFF)*
// so statement forms and token windows with the same items hash equally, and
// no item boundary can be confused with another.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// SipHash-1-3 (one compression round, three finalisation rounds) over a byte
// stream written in pieces; key of sixteen zero bytes.
struct SipHasher13 {
  uint64_t v0 = 0x736f6d6570736575ULL;
  uint64_t v1 = 0x646f72616e646f6dULL;
  uint64_t v2 = 0x6c7967656e657261ULL;
  uint64_t v3 = 0x7465646279746573ULL;
  uint64_t tail = 0;    // pending bytes, little-endian
  uint32_t ntail = 0;   // number of pending bytes (0..7)
  uint64_t length = 0;  // total bytes written

  void write(const void* data, size_t n);
  void write_u64(uint64_t x);
  void write_item(std::string_view s);  // bytes, then 0xFF
  uint64_t finish() const;
};

uint64_t siphash13(std::string_view bytes);

uint64_t hash_of(const std::vector<std::string_view>& items);
// The same function over items[0 .. n).
uint64_t hash_slice(const std::string_view* items, size_t n);

// A token stream as the hash sees it, written out once, so that many slices
// of one stream are hashed without copying: item i is
// bytes[ends[i] .. ends[i + 1]).
struct ItemBytes {
  std::string bytes;
  std::vector<size_t> ends;
};
void serialize_items(const std::vector<std::string_view>& items, ItemBytes& out);
// hash_slice over items[from .. to) of the serialised stream.
uint64_t hash_range(const ItemBytes& s, size_t from, size_t to);

// The sorted set of hash_slice over every window of k tokens; a non-empty
// stream shorter than k is one window.
std::vector<uint64_t> kgram_hashes(const std::vector<std::string_view>& tokens, size_t k);
// The same set, with window hashes remembered per thread by token address:
// every token must point into storage that never changes for the life of the
// process (string literals, grammar kind names), as extraction's tokens do.
std::vector<uint64_t> kgram_hashes_static(const std::vector<std::string_view>& tokens, size_t k);

}  // namespace velmora
