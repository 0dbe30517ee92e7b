// The corpus's indexes, shared by the code that builds them (corpus.cpp)
// and the candidate search (corpus_search.cpp); see corpus.h for the layout.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "extract/unit.h"
#include "match/pair_rules.h"

namespace velmora {

struct CorpusIndex {
  // 4-gram postings: keys[k] is a distinct hash, its positions are
  // postings[offsets[k] .. offsets[k+1]); slots maps hash → k + 1 (0 empty).
  std::vector<uint64_t> keys;
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> postings;
  std::vector<uint32_t> slots;
  uint64_t mask = 0;

  // The kCommon most frequent 4-grams get a bit each, and every unit a
  // bitmask of the ones it holds (kCommonWords words per unit), so how many
  // of them two units share is a popcount instead of a walk over long
  // posting lists. common_bit[k] is the bit of keys[k], or -1.
  static constexpr size_t kCommon = 512, kCommonWords = kCommon / 64;
  std::vector<int16_t> common_bit;
  // Per unit, read without touching the unit records.
  std::vector<uint32_t> kgram_count;
  std::vector<uint32_t> word_count;
  std::vector<uint32_t> callee_count;
  // What the pair rules read of a unit besides its features: its line count
  // and whether it is short or a value, or a test (see pair_side).
  static constexpr uint8_t kShortOrValue = 1, kTest = 2;
  std::vector<uint32_t> lines;
  std::vector<uint8_t> flags;
  uint32_t max_kgram_count = 0;
  uint32_t max_word_count = 0;
  std::vector<int64_t> embedding_len;  // -1: no embedding
  std::vector<uint64_t> common_masks;
  std::vector<uint32_t> common_count;  // bits set in each unit's mask

  // Exact twins: units equal in every field the search reads (all but file
  // and lines), which get equal candidates and equal scores. twin[pos] is
  // the class of a unit, numbered by first member; the members of class t
  // are twin_members[twin_offsets[t] .. twin_offsets[t+1]), ascending.
  std::vector<uint32_t> twin;
  std::vector<uint32_t> twin_offsets;
  std::vector<uint32_t> twin_members;

  // Each distinct name word's number (in order of first use); by_word[id]
  // are its postings. Per unit its words' numbers, ascending:
  // word_ids[word_offsets[pos] .. word_offsets[pos + 1]). Whether a unit
  // holds a word is then a search in a few packed numbers instead of in the
  // unit's own strings.
  std::unordered_map<std::string, uint32_t> word_id;
  std::vector<std::vector<uint32_t>> by_word;
  std::vector<uint32_t> word_offsets;
  std::vector<uint32_t> word_ids;
  // The 4-gram path's own view of name words and callees: postings by unit
  // size (then position), read only over the sizes that can pass.
  std::unordered_map<std::string, std::vector<uint32_t>> by_word_sized;
  std::unordered_map<std::string, std::vector<uint32_t>> by_callee;
  std::vector<std::pair<Embedding, std::vector<uint32_t>>> name_groups;

  static uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
  }

  // The slot of `h`: where it is stored, or the empty slot where it would go.
  size_t slot_of(uint64_t h) const {
    size_t s = mix(h) & mask;
    while (slots[s] != 0 && keys[slots[s] - 1] != h) s = (s + 1) & mask;
    return s;
  }

  // keys index of `h` + 1, or 0 when no unit holds it.
  uint32_t key_of(uint64_t h) const { return slots.empty() ? 0 : slots[slot_of(h)]; }

  std::span<const uint32_t> words_of(uint32_t pos) const {
    return {word_ids.data() + word_offsets[pos], word_ids.data() + word_offsets[pos + 1]};
  }

  std::span<const uint32_t> postings_of_key(uint32_t k) const {
    if (k == 0) return {};
    return {postings.data() + offsets[k - 1], postings.data() + offsets[k]};
  }
  std::span<const uint32_t> kgram_postings(uint64_t h) const { return postings_of_key(key_of(h)); }
  const uint64_t* common_mask(uint32_t pos) const { return common_masks.data() + pos * kCommonWords; }
  PairSide pair_side(uint32_t pos) const {
    return {lines[pos], (flags[pos] & kShortOrValue) != 0, (flags[pos] & kTest) != 0};
  }
};

}  // namespace velmora
