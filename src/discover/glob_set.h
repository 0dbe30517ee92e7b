// A list of globs asked one question: which is the last one, in list order,
// that matches a path? Folder-only globs count only for folders.
//
// The globs are sorted by shape, as `compile_glob` found it: exact paths,
// last components and extensions go to hash tables, folder prefixes and
// last-component suffixes to byte tries, and the rest to RE2 sets, each one
// automaton for many globs. A query touches each structure once, so it costs
// time linear in the path whatever the globs are (the sets' lazy automata add
// a state per byte at most), not the product of the globs and the path.
// `last_match_plain` tests the globs one by one; it is the reference the set
// is checked against. Built once, a set is only read, from any thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "discover/glob.h"

namespace velmora {

struct GlobSetItem {
  Glob glob;
  bool dir_only = false;
};

// The last matching index of the globs mapped to one key: among all of them
// (a folder's answer) and among those that are not folder-only (a file's).
struct LastIndex {
  int32_t any = -1, file = -1;
};

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using LiteralTable = std::unordered_map<std::string, LastIndex, StringHash, std::equal_to<>>;

// Literal strings in a byte trie; a walk along a text meets the entry of
// every literal that is a prefix of it.
struct ByteTrie {
  struct Node {
    LastIndex last;
    std::vector<std::pair<uint8_t, uint32_t>> next;  // sorted by byte
  };
  std::vector<Node> nodes{Node{}};
};

struct RegexChunk;  // one RE2 set and the glob indexes it covers

struct GlobSet {
  LastIndex everything;
  LiteralTable exact, basename, extension;
  ByteTrie prefix;            // forward over the path
  ByteTrie basename_suffix;   // backward over the last component
  std::vector<std::shared_ptr<const RegexChunk>> chunks;  // in index order
  std::vector<bool> dir_only;                            // by glob index
};

// The set of `items`; an item's index is its position.
GlobSet build_glob_set(const std::vector<GlobSetItem>& items);

// The index of the last item matching `path` (folder-only items only when
// `is_dir`), or -1.
int32_t last_match(const GlobSet& set, std::string_view path, bool is_dir);

// The same answer, testing each item's regular expression from the last.
int32_t last_match_plain(const std::vector<GlobSetItem>& items, std::string_view path, bool is_dir);

}  // namespace velmora
