// SipHash-1-3 against an independent oracle (Python's bytes hash with a zero
// hash seed is SipHash-1-3 with a zero key), and the k-gram sets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "extract/fingerprint.h"
#include "support.h"

using namespace velmora;
using Toks = std::vector<std::string_view>;

namespace {

// Values printed by PYTHONHASHSEED=0 python3 (hash of the encoded byte string).
struct Vector {
  Toks items;
  uint64_t hash;
};

const Vector kVectors[] = {
    {{}, 0xbd60acb658c79e45ULL},
    {{"ID"}, 0xe82af903a813d1b1ULL},
    {{"ID", "=", "NUM"}, 0x6523f9dd45f298e8ULL},
    {{"return", "ID"}, 0xf91d071a92fe6a1bULL},
    {{"def", "ID", "(", ")", ":"}, 0x1448581c0208d729ULL},
    {{"expression_statement", "assignment", "call", "argument_list"}, 0x3fefc02a26a00439ULL},
    {{"Ärger", "fall"}, 0x8bc41f6e9ca743ceULL},
    {{""}, 0x82707e598a5d5779ULL},
    {{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}, 0xbacebe2210e29644ULL},
};

std::string bytes_0_to(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>(i);
  return s;
}

}  // namespace

TEST(Fingerprint, HashOfMatchesOracle) {
  for (const auto& v : kVectors) {
    EXPECT_EQ(hash_of(v.items), v.hash);
    EXPECT_EQ(hash_slice(v.items.data(), v.items.size()), v.hash);
  }
}

TEST(Fingerprint, RawSipHashAcrossBlockBoundaries) {
  const std::pair<size_t, uint64_t> raw[] = {
      {1, 0x68a914128e01e473ULL},  {7, 0x2f098ab0c751325aULL},  {8, 0xead411e67ebe2eeaULL},
      {9, 0x75927f9d95124362ULL},  {15, 0xf30eb725bb91c9eaULL}, {16, 0x8972188433a5c5b7ULL},
      {17, 0x4883c49a2c009c1dULL},
  };
  for (auto [n, h] : raw) {
    EXPECT_EQ(siphash13(bytes_0_to(n)), h) << n;
    // The same bytes written in uneven pieces hash the same.
    std::string b = bytes_0_to(n);
    SipHasher13 s;
    for (size_t i = 0, step = 1; i < n; i += step, step = step % 3 + 1) s.write(b.data() + i, std::min(step, n - i));
    EXPECT_EQ(s.finish(), h) << n;
  }
}

TEST(Fingerprint, LiveOracleWhenPythonIsPresent) {
  auto probe = test::run_program({"python3", "-c", "print(1)"});
  if (probe.status != 0) GTEST_SKIP() << "python3 not available";
  std::string script = "import sys\nfor n in range(0, 70):\n    print(hash(bytes(range(n))) % (1 << 64))\n";
  auto r = test::run_program({"python3", "-c", script}, "", {}, {"PYTHONHASHSEED=0"});
  ASSERT_EQ(r.status, 0) << r.err;
  size_t pos = 0;
  for (size_t n = 0; n < 70; ++n) {
    size_t end = r.out.find('\n', pos);
    uint64_t expected = std::strtoull(r.out.substr(pos, end - pos).c_str(), nullptr, 10);
    pos = end + 1;
    if (n == 0) continue;  // Python hashes empty input to 0 by a rule of its own
    EXPECT_EQ(siphash13(bytes_0_to(n)), expected) << n;
  }
}

TEST(Fingerprint, KgramHashes) {
  Toks three = {"ID", "=", "NUM"};
  EXPECT_EQ(kgram_hashes(three, 4), (std::vector<uint64_t>{hash_of(three)}));
  auto two = kgram_hashes(three, 2);
  std::vector<uint64_t> expect2 = {hash_of({"ID", "="}), hash_of({"=", "NUM"})};
  std::sort(expect2.begin(), expect2.end());
  EXPECT_EQ(two, expect2);
  EXPECT_TRUE(kgram_hashes({}, 4).empty());
  // Two identical windows add one element.
  Toks rep = {"a", "b", "a", "b", "a", "b"};
  EXPECT_EQ(kgram_hashes(rep, 4), (std::vector<uint64_t>{std::min(hash_of({"a", "b", "a", "b"}), hash_of({"b", "a", "b", "a"})),
                                                         std::max(hash_of({"a", "b", "a", "b"}), hash_of({"b", "a", "b", "a"}))}));
  EXPECT_EQ(kgram_hashes(rep, 2).size(), 2u);
}

// The cached form must give exactly the plain sets, whatever was hashed
// before it: a window met in an earlier stream, or earlier in the same one,
// is still in the set once.
TEST(Fingerprint, CachedKgramsEqualThePlainSetsAcrossStreams) {
  static const std::string_view vocab[] = {"ID", "=", "(", ")", "NUM", "return", ".", ":", "STR", "if"};
  std::mt19937_64 rng(7);
  Toks previous;
  for (int round = 0; round < 300; ++round) {
    Toks stream;
    if (round % 3 == 0) stream = previous;  // the very same windows again
    for (size_t n = rng() % 120; n > 0; --n) stream.push_back(vocab[rng() % (round % 2 ? 3 : 10)]);
    for (size_t k : {size_t{4}, size_t{2}})
      ASSERT_EQ(kgram_hashes_static(stream, k), kgram_hashes(stream, k)) << "round " << round << ", k " << k;
    previous = stream;
  }
}
