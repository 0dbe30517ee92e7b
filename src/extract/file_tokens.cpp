// The whole-file token stream: the token walk of tokens.cpp over each
// top-level statement, with rows recorded and types kept.
#include "extract/file_tokens.h"

#include "extract/extract_ctx.h"

namespace velmora {

uint32_t token_code(std::string_view text) {
  uint32_t h = 2166136261u;
  for (unsigned char c : text) h = (h ^ c) * 16777619u;
  return h == kBreak ? 1 : h;
}

namespace {

bool is_import(std::string_view kind) {
  return kind == "import_statement" || kind == "import_from_statement" || kind == "future_import_statement";
}

}  // namespace

void Ctx::file_tokens(Node root, FileTokens& out) {
  std::vector<uint32_t> rows;
  keep_types = true;
  tok_rows = &rows;
  tokens.clear();
  for (Node c = root + 1; c < nodes[root].end && !given_up; c = nodes[c].end) {
    if (is_import(kind_name(c))) {
      if (!tokens.empty() && tokens.back().data() != nullptr) {
        tokens.push_back(std::string_view());
        rows.push_back(ts_node_start_point(nodes[c].ts).row);
      }
      continue;
    }
    norm_tokens(c, tokens, false);
  }
  keep_types = false;
  tok_rows = nullptr;
  out.tokens.clear();
  out.lines.clear();
  out.tokens.reserve(tokens.size());
  out.lines.reserve(tokens.size());
  for (size_t i = 0; i < tokens.size(); ++i) {
    out.tokens.push_back(tokens[i].data() == nullptr ? kBreak : token_code(tokens[i]));
    out.lines.push_back(rows[i] + 1);
  }
  // Few units are silenced; each costs one pass.
  for (auto [first, last] : silenced_rows)
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i] >= first && rows[i] <= last) out.tokens[i] = kBreak;
  tokens.clear();
}

}  // namespace velmora
