#include "extract/fingerprint.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace velmora {

namespace {

inline uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

inline void sip_round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
  v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
  v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
  v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
  v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
}

inline uint64_t load_le(const unsigned char* p) {
  uint64_t x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&x, p, 8);
  } else {
    for (int i = 7; i >= 0; --i) x = (x << 8) | p[i];
  }
  return x;
}

// SipHash-1-3 of the byte string [count as u64 little-endian] ++ p[0 .. n),
// straight over contiguous memory: the count fills the first block exactly,
// so the bytes that follow are block-aligned.
uint64_t sip_counted(uint64_t count, const unsigned char* p, size_t n) {
  uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
           v3 = 0x7465646279746573ULL;
  v3 ^= count;
  sip_round(v0, v1, v2, v3);
  v0 ^= count;
  const size_t blocks = n & ~size_t(7);
  for (size_t i = 0; i < blocks; i += 8) {
    uint64_t m = load_le(p + i);
    v3 ^= m;
    sip_round(v0, v1, v2, v3);
    v0 ^= m;
  }
  uint64_t m = uint64_t((n + 8) & 0xFF) << 56;
  for (size_t i = blocks; i < n; ++i) m |= uint64_t(p[i]) << (8 * (i - blocks));
  v3 ^= m;
  sip_round(v0, v1, v2, v3);
  v0 ^= m;
  v2 ^= 0xFF;
  for (int i = 0; i < 3; ++i) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

// The items as the hash sees them after the count: each item's bytes, then
// 0xFF. `ends[i]` is where item i ends in `bytes`.
void serialize(const std::string_view* items, size_t n, std::string& bytes, std::vector<uint32_t>* ends) {
  bytes.clear();
  for (size_t i = 0; i < n; ++i) {
    bytes.append(items[i]);
    bytes.push_back(static_cast<char>(0xFF));
    if (ends) ends->push_back(static_cast<uint32_t>(bytes.size()));
  }
}

const unsigned char* bytes_of(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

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
  thread_local std::string bytes;
  serialize(items, n, bytes, nullptr);
  return sip_counted(n, bytes_of(bytes), bytes.size());
}

uint64_t hash_of(const std::vector<std::string_view>& items) { return hash_slice(items.data(), items.size()); }

void serialize_items(const std::vector<std::string_view>& items, ItemBytes& out) {
  out.bytes.clear();
  out.ends.assign(1, 0);
  for (std::string_view t : items) {
    out.bytes.append(t);
    out.bytes.push_back(static_cast<char>(0xFF));
    out.ends.push_back(out.bytes.size());
  }
}

uint64_t hash_range(const ItemBytes& s, size_t from, size_t to) {
  return sip_counted(to - from, bytes_of(s.bytes) + s.ends[from], s.ends[to] - s.ends[from]);
}

std::vector<uint64_t> kgram_hashes(const std::vector<std::string_view>& tokens, size_t k) {
  std::vector<uint64_t> out;
  const size_t n = tokens.size();
  if (n == 0 || k == 0) return out;
  if (n < k) {
    out.push_back(hash_slice(tokens.data(), n));
    return out;
  }
  // Serialise the stream once; window i is then the byte range from the end
  // of item i - 1 to the end of item i + k - 1.
  thread_local std::string bytes;
  thread_local std::vector<uint32_t> ends;
  ends.assign(1, 0);
  serialize(tokens.data(), n, bytes, &ends);
  out.resize(n - k + 1);
  for (size_t i = 0; i + k <= n; ++i) out[i] = sip_counted(k, bytes_of(bytes) + ends[i], ends[i + k] - ends[i]);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  if (out.size() < out.capacity() - out.capacity() / 8) out.shrink_to_fit();  // units keep these sets
  return out;
}

namespace {

// A direct-mapped cache of window hashes keyed by the windows' token
// addresses and lengths. Only sound for tokens whose bytes never change or
// move, which is why only kgram_hashes_static uses it. Normalised streams
// repeat the same few hundred tokens, so most windows hit.
//
// Each entry also remembers the last call (`stamp`) that emitted its hash,
// so a window repeated within one stream is emitted once and the sort
// that follows sees the distinct windows, not every one of them. An entry
// overwritten meanwhile may emit its hash again; the sort removes that.
template <size_t K>
struct WindowCache {
  struct Entry {
    const char* ptr[K] = {};
    uint32_t len[K] = {};
    uint64_t hash = 0;
    uint32_t stamp = 0;
    bool used = false;
  };
  static constexpr size_t kSize = size_t(1) << 13;
  std::vector<Entry> slots = std::vector<Entry>(kSize);
  uint32_t stamp = 0;

  // Starts a new stream.
  void next_stream() {
    if (++stamp == 0) {
      for (Entry& e : slots) e.stamp = 0;
      stamp = 1;
    }
  }

  // Appends the hash of window `w` to `out` unless this stream emitted it.
  void emit(const std::string_view* w, std::vector<uint64_t>& out) {
    uint64_t key = 0;
    for (size_t j = 0; j < K; ++j)
      key = (key ^ reinterpret_cast<uintptr_t>(w[j].data()) ^ (uint64_t(w[j].size()) << 48)) * 0x9E3779B97F4A7C15ULL;
    Entry& e = slots[key >> (64 - 13)];
    bool hit = e.used;
    for (size_t j = 0; hit && j < K; ++j) hit = e.ptr[j] == w[j].data() && e.len[j] == w[j].size();
    if (hit) {
      if (e.stamp == stamp) return;
    } else {
      e.used = true;
      for (size_t j = 0; j < K; ++j) {
        e.ptr[j] = w[j].data();
        e.len[j] = static_cast<uint32_t>(w[j].size());
      }
      e.hash = hash_slice(w, K);
    }
    e.stamp = stamp;
    out.push_back(e.hash);
  }
};

template <size_t K>
std::vector<uint64_t> cached_kgrams(const std::vector<std::string_view>& tokens) {
  thread_local WindowCache<K> cache;
  thread_local std::vector<uint64_t> found;
  cache.next_stream();
  found.clear();
  for (size_t i = 0; i + K <= tokens.size(); ++i) cache.emit(tokens.data() + i, found);
  std::sort(found.begin(), found.end());
  return std::vector<uint64_t>(found.begin(), std::unique(found.begin(), found.end()));
}

}  // namespace

std::vector<uint64_t> kgram_hashes_static(const std::vector<std::string_view>& tokens, size_t k) {
  if (tokens.size() >= k && k == 4) return cached_kgrams<4>(tokens);
  if (tokens.size() >= k && k == 2) return cached_kgrams<2>(tokens);
  return kgram_hashes(tokens, k);
}

}  // namespace velmora
