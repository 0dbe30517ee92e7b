// The unit record: one function, method, class, module-level value or whole
// file, with every feature the scoring compares. Built once by extraction and
// read-only afterwards, except `embedding`, which the embedding step sets
// before matching starts.
//
// Every set is a sorted flat vector without duplicates, every multiset a
// sorted vector of (key, count): iteration is deterministic and intersections
// are counted by walking two vectors in step.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "extract/grammar.h"
#include "base/lang.h"

namespace velmora {

// A name vector: immutable and shared by every unit with the same phrase, by
// the embedding cache and by the corpus.
using Embedding = std::shared_ptr<const std::vector<float>>;

using HashCounts = std::vector<std::pair<uint64_t, uint32_t>>;  // sorted by hash
using KindCounts = std::vector<std::pair<KindId, uint32_t>>;    // sorted by id = by name

// What a unit is. A method is a function found directly in a class body; a
// value is a module-level call, list, dict, set or object literal of at least
// four lines; a file unit covers a whole file.
enum class UnitKind : uint8_t { Function, Method, Class, Value, File };

// The kind's name as every output prints it: "function", "method", "class",
// "value" or "file".
constexpr std::string_view unit_kind_name(UnitKind kind) {
  switch (kind) {
    case UnitKind::Function: return "function";
    case UnitKind::Method: return "method";
    case UnitKind::Class: return "class";
    case UnitKind::Value: return "value";
    case UnitKind::File: return "file";
  }
  return "function";
}

struct Unit {
  std::string file;  // display path, relative to the scanned root
  std::string name;
  UnitKind kind = UnitKind::Function;
  Lang lang = Lang::Python;
  uint32_t start_line = 0;  // 1-based
  uint32_t end_line = 0;    // 1-based, inclusive
  uint32_t lines = 0;       // end_line - start_line + 1

  // The normalised token stream. Only its length is kept by default; the
  // tokens themselves (static strings) are kept when extraction is asked to.
  uint32_t token_count = 0;
  std::vector<std::string_view> tokens;

  std::vector<uint64_t> kgrams;        // hashes of every 4-token window
  std::vector<uint64_t> loose_kgrams;  // hashes of every 2-token window
  HashCounts stmt_hashes;              // exact statement forms
  HashCounts shape_hashes;             // statement shapes
  std::vector<uint64_t> shape_seq;     // shape hashes in statement order
  KindCounts kinds;                    // named syntax node kinds
  std::vector<std::string> literals;   // numbers and short strings
  std::vector<std::string> api;        // called names and accessed members, lower-cased
  std::vector<std::string> callees;    // called names, lower-cased
  std::vector<std::string> name_words; // words of `name`

  Embedding embedding;
  bool boilerplate = false;
  bool is_test = false;
};

}  // namespace velmora
