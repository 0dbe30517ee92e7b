// The glob set: literal tables, byte tries and chunks of RE2 sets.
#include "discover/glob_set.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <mutex>

namespace velmora {

// Globs per RE2 set: small enough that the lazy automaton's states (sets of
// positions in the program) stay cheap, large enough that a path meets few sets.
constexpr size_t kChunkGlobs = 256;
// Memory an RE2 set may use for its program and its automaton's cache.
constexpr int64_t kChunkMemory = int64_t(64) << 20;

struct RegexChunk {
  RE2::Set set;
  std::vector<int32_t> index;       // set position → glob index
  std::vector<std::string> regexes;  // by set position, for the one-by-one path
  int32_t top = -1;                  // the highest glob index here
  bool rejected = false;             // the set refused a regex: positions would shift
  bool compiled = false;
  // Built on first need: when the set could not be compiled or its automaton
  // ran out of memory, each regex is tested alone (RE2 then falls back to its
  // NFA, which always answers).
  mutable std::once_flag singles_once;
  mutable std::vector<std::unique_ptr<RE2>> singles;

  explicit RegexChunk(const RE2::Options& o) : set(o, RE2::ANCHOR_BOTH) {}
};

namespace {

RE2::Options byte_options() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  o.set_dot_nl(true);
  o.set_max_mem(kChunkMemory);
  return o;
}

void note(LastIndex& l, int32_t index, bool dir_only) {
  l.any = index;
  if (!dir_only) l.file = index;
}

int32_t pick(const LastIndex& l, bool is_dir) { return is_dir ? l.any : l.file; }

// The trie node after `b` from `at`, created when absent.
uint32_t trie_step(ByteTrie& t, uint32_t at, uint8_t b) {
  auto& next = t.nodes[at].next;
  auto it = std::lower_bound(next.begin(), next.end(), b, [](const auto& e, uint8_t v) { return e.first < v; });
  if (it != next.end() && it->first == b) return it->second;
  uint32_t fresh = static_cast<uint32_t>(t.nodes.size());
  next.insert(it, {b, fresh});
  t.nodes.emplace_back();
  return fresh;
}

// The trie node after `b` from `at`; 0 (the root) when absent.
uint32_t trie_find(const ByteTrie& t, uint32_t at, uint8_t b) {
  const auto& next = t.nodes[at].next;
  auto it = std::lower_bound(next.begin(), next.end(), b, [](const auto& e, uint8_t v) { return e.first < v; });
  return it != next.end() && it->first == b ? it->second : 0;
}

template <class Bytes>
void trie_add(ByteTrie& t, const Bytes& bytes, int32_t index, bool dir_only) {
  uint32_t at = 0;
  for (char c : bytes) at = trie_step(t, at, static_cast<uint8_t>(c));
  note(t.nodes[at].last, index, dir_only);
}

// The best index among the entries a walk along `bytes` meets.
template <class Bytes>
int32_t trie_walk(const ByteTrie& t, const Bytes& bytes, bool is_dir, int32_t best) {
  uint32_t at = 0;
  best = std::max(best, pick(t.nodes[0].last, is_dir));
  for (char c : bytes) {
    at = trie_find(t, at, static_cast<uint8_t>(c));
    if (at == 0) break;
    best = std::max(best, pick(t.nodes[at].last, is_dir));
  }
  return best;
}

int32_t table_find(const LiteralTable& table, std::string_view key, bool is_dir) {
  if (table.empty()) return -1;
  auto it = table.find(key);
  return it == table.end() ? -1 : pick(it->second, is_dir);
}

void compile_singles(const RegexChunk& c) {
  RE2::Options o = byte_options();
  o.set_max_mem(int64_t(8) << 20);
  for (const std::string& r : c.regexes) c.singles.push_back(std::make_unique<RE2>(r, o));
}

// The glob indexes of `c` that match `path`, into `out`.
void chunk_matches(const RegexChunk& c, std::string_view path, std::vector<int>& out) {
  out.clear();
  if (c.compiled) {
    RE2::Set::ErrorInfo info{};
    if (c.set.Match(re2::StringPiece(path.data(), path.size()), &out, &info) || info.kind == RE2::Set::kNoError)
      return;
    out.clear();
  }
  std::call_once(c.singles_once, compile_singles, std::cref(c));
  for (size_t k = 0; k < c.singles.size(); ++k)
    if (RE2::FullMatch(re2::StringPiece(path.data(), path.size()), *c.singles[k])) out.push_back(static_cast<int>(k));
}

std::shared_ptr<RegexChunk> close_chunk(std::shared_ptr<RegexChunk> c) {
  c->compiled = !c->rejected && c->set.Compile();
  return c;
}

}  // namespace

GlobSet build_glob_set(const std::vector<GlobSetItem>& items) {
  GlobSet s;
  s.dir_only.reserve(items.size());
  std::shared_ptr<RegexChunk> open;
  for (size_t i = 0; i < items.size(); ++i) {
    const Glob& g = items[i].glob;
    bool dir_only = items[i].dir_only;
    int32_t index = static_cast<int32_t>(i);
    s.dir_only.push_back(dir_only);
    switch (g.shape) {
      case Glob::Shape::Everything: note(s.everything, index, dir_only); break;
      case Glob::Shape::Exact: note(s.exact[g.literal], index, dir_only); break;
      case Glob::Shape::Basename: note(s.basename[g.literal], index, dir_only); break;
      case Glob::Shape::Extension: note(s.extension[g.literal], index, dir_only); break;
      case Glob::Shape::Prefix: trie_add(s.prefix, g.literal, index, dir_only); break;
      case Glob::Shape::BasenameSuffix:
        trie_add(s.basename_suffix, std::string(g.literal.rbegin(), g.literal.rend()), index, dir_only);
        break;
      case Glob::Shape::Regex: {
        if (!open) open = std::make_shared<RegexChunk>(byte_options());
        // A regex the set rejects sends the whole chunk down the one-by-one path.
        if (!open->rejected && open->set.Add(g.regex, nullptr) < 0) open->rejected = true;
        open->index.push_back(index);
        open->regexes.push_back(g.regex);
        open->top = index;
        if (open->index.size() == kChunkGlobs) s.chunks.push_back(close_chunk(std::move(open)));
        break;
      }
    }
  }
  if (open) s.chunks.push_back(close_chunk(std::move(open)));
  return s;
}

int32_t last_match(const GlobSet& s, std::string_view path, bool is_dir) {
  int32_t best = pick(s.everything, is_dir);
  size_t slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  best = std::max(best, table_find(s.exact, path, is_dir));
  best = std::max(best, table_find(s.basename, base, is_dir));
  if (size_t dot = base.rfind('.'); dot != std::string_view::npos)
    best = std::max(best, table_find(s.extension, base.substr(dot), is_dir));
  if (s.prefix.nodes.size() > 1) best = trie_walk(s.prefix, path, is_dir, best);
  if (s.basename_suffix.nodes.size() > 1 || s.basename_suffix.nodes[0].last.any >= 0) {
    struct Reversed {
      std::string_view s;
      auto begin() const { return s.rbegin(); }
      auto end() const { return s.rend(); }
    };
    best = trie_walk(s.basename_suffix, Reversed{base}, is_dir, best);
  }
  thread_local std::vector<int> hits;
  for (size_t k = s.chunks.size(); k-- > 0;) {
    const RegexChunk& c = *s.chunks[k];
    if (c.top <= best) break;  // earlier chunks hold lower indexes still
    chunk_matches(c, path, hits);
    for (int h : hits) {
      int32_t index = c.index[static_cast<size_t>(h)];
      if (index > best && (is_dir || !s.dir_only[static_cast<size_t>(index)])) best = index;
    }
  }
  return best;
}

int32_t last_match_plain(const std::vector<GlobSetItem>& items, std::string_view path, bool is_dir) {
  RE2::Options o = byte_options();
  for (size_t i = items.size(); i-- > 0;) {
    if (items[i].dir_only && !is_dir) continue;
    RE2 re(items[i].glob.regex, o);
    if (RE2::FullMatch(re2::StringPiece(path.data(), path.size()), re)) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace velmora
