// The benchmark's reference: parse every source file below the given folders
// with the same tree-sitter build and walk each tree once, on N threads
// (default 1), reading the languages of `--lang` (as the scan takes it).
// Prints files, lines and the node count.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <tree_sitter/api.h>

#include "extract/grammar.h"
#include "base/lang.h"
#include "base/text.h"
#include "discover/walk.h"

using namespace velmora;

// Counts every node in preorder with one cursor: it goes to the first child when there is one, and
// otherwise climbs until a next sibling exists. Climbing past the root ends the walk, frees the
// cursor and returns the count, so a root with two leaves gives 3.
static uint64_t walk_tree(TSTree* tree) {
  uint64_t nodes = 0;
  TSTreeCursor c = ts_tree_cursor_new(ts_tree_root_node(tree));
  for (;;) {
    ++nodes;
    if (ts_tree_cursor_goto_first_child(&c)) continue;
    while (!ts_tree_cursor_goto_next_sibling(&c))
      if (!ts_tree_cursor_goto_parent(&c)) {
        ts_tree_cursor_delete(&c);
        return nodes;
      }
  }
}

int main(int argc, char** argv) {
  int threads = 1;
  LangSet langs = kDefaultLangs;
  std::vector<std::string> roots;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option given as the last argument has no value, so it falls to the last branch and is
    // taken as a root folder.
    if (a == "--threads" && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
    } else if (a == "--lang" && i + 1 < argc) {
      std::optional<LangSet> set = parse_lang_list(argv[++i]);
      if (!set) {
        std::fprintf(stderr, "parse_floor: unknown language in %s\n", argv[i]);
        return 2;
      }
      langs = *set;
    } else {
      roots.push_back(a);
    }
  }
  for (const std::string& root : roots)
    for (auto& p : walk_files(root, {}, langs)) files.push_back(p);
  // `next` is a shared claim counter, and each fetch-and-increment hands one file index to one
  // thread. Every listed file is thus taken once without locks, while lines and nodes are summed
  // atomically.
  std::atomic<size_t> next{0};
  std::atomic<uint64_t> lines{0}, nodes{0};
  auto work = [&] {
    // Each thread owns its parser and reuses it across files, setting the language anew for each.
    TSParser* parser = ts_parser_new();
    for (size_t i; (i = next++) < files.size();) {
      auto lang = lang_from_path(files[i]);
      auto text = read_file_utf8(files[i]);
      // Files with no known language, or that fail to read or are not UTF-8, add no lines or nodes
      // but still count in the printed file total.
      if (!lang || !text.is_ok()) continue;
      lines += split_lines(*text.value).size();
      ts_parser_set_language(parser, language_of(*lang));
      // Each text is parsed fresh with no old tree, its byte size narrowed to the 32 bits the call
      // takes.
      TSTree* t = ts_parser_parse_string(parser, nullptr, text.value->data(), static_cast<uint32_t>(text.value->size()));
      if (t) {
        nodes += walk_tree(t);
        ts_tree_delete(t);
      }
    }
    ts_parser_delete(parser);
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(work);
  for (auto& t : pool) t.join();
  std::printf("%zu files, %llu lines, %llu nodes\n", files.size(), (unsigned long long)lines.load(),
              (unsigned long long)nodes.load());
}
