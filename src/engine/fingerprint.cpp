/*
 * Hashes token sequences with SipHash-1-3. SipHasher13 packs streamed bytes into 8-byte
 * little-endian words, runs one compression round per word and runs three finalisation rounds in
 * finish. write_u64 and write_item give counts and strings a fixed encoding, so hash_slice depends
 * on the item count and on the item boundaries, not just on the joined bytes. kgram_hashes returns
 * the sorted, duplicate-free window hashes of a token stream.
 */
#include "engine/fingerprint.h"

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

inline void sip_round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
  v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
  v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
  v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
  v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
}

// The word is read little-endian whatever the host byte order, so hashes agree across machines.
inline uint64_t load_le(const unsigned char* p) {
  uint64_t x = 0;
  for (int i = 7; i >= 0; --i) x = (x << 8) | p[i];
  return x;
}

}  // namespace

void SipHasher13::write(const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  length += n;
  // Fill the pending word first.
  while (ntail != 0 && n != 0) {
    tail |= uint64_t(*p++) << (8 * ntail);
    --n;
    if (++ntail == 8) {
      v3 ^= tail;
      sip_round(v0, v1, v2, v3);
      v0 ^= tail;
      tail = 0;
      ntail = 0;
    }
  }
  for (; n >= 8; n -= 8, p += 8) {
    uint64_t m = load_le(p);
    v3 ^= m;
    sip_round(v0, v1, v2, v3);
    v0 ^= m;
  }
  for (size_t i = 0; i < n; ++i) tail |= uint64_t(p[i]) << (8 * ntail++);
}

void SipHasher13::write_u64(uint64_t x) {
  unsigned char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(x >> (8 * i));
  write(b, 8);
}

// The 0xFF terminator is a byte that valid UTF-8 never contains, so it separates items: "ab","c"
// and "a","bc" hash differently.
void SipHasher13::write_item(std::string_view s) {
  write(s.data(), s.size());
  const unsigned char end = 0xFF;
  write(&end, 1);
}

uint64_t SipHasher13::finish() const {
  uint64_t a = v0, b = v1, c = v2, d = v3;
  uint64_t m = ((length & 0xFF) << 56) | tail;
  d ^= m;
  sip_round(a, b, c, d);
  a ^= m;
  c ^= 0xFF;
  for (int i = 0; i < 3; ++i) sip_round(a, b, c, d);
  return a ^ b ^ c ^ d;
}

uint64_t siphash13(std::string_view bytes) {
  SipHasher13 h;
  h.write(bytes.data(), bytes.size());
  return h.finish();
}

uint64_t hash_slice(const std::string_view* items, size_t n) {
  SipHasher13 h;
  h.write_u64(n);
  for (size_t i = 0; i < n; ++i) h.write_item(items[i]);
  return h.finish();
}

uint64_t hash_of(const std::vector<std::string_view>& items) { return hash_slice(items.data(), items.size()); }

std::vector<uint64_t> kgram_hashes(const std::vector<std::string_view>& tokens, size_t k) {
  std::vector<uint64_t> out;
  const size_t n = tokens.size();
  if (n == 0 || k == 0) return out;
  // A stream shorter than k gives a single hash of all n tokens, counted with n.
  if (n < k) {
    out.push_back(hash_slice(tokens.data(), n));
    return out;
  }
  out.reserve(n - k + 1);
  // Every window starts with the same count prefix: hash it once.
  SipHasher13 prefix;
  prefix.write_u64(k);
  for (size_t i = 0; i + k <= n; ++i) {
    // Each window holds k items, so this copy yields exactly hash_slice(tokens + i, k); for
    // example, 5 tokens with k = 4 give windows at 0 and 1.
    SipHasher13 h = prefix;
    for (size_t j = i; j < i + k; ++j) h.write_item(tokens[j]);
    out.push_back(h.finish());
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace velmora
