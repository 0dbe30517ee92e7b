// Suppression comments: `velmora: ignore` marks the unit it sits on or just
// above, `velmora: ignore-file` near the top marks the whole file. Only the
// comment nodes of the tree are read, so a string that happens to contain the
// words never suppresses anything. Files without such comments pay one pass
// over the flat node array.
#include <algorithm>
#include <string_view>

#include <tree_sitter/api.h>

#include "extract/extract_ctx.h"

namespace velmora {
namespace {

// Where the file-wide marker may sit: a header comment, not a remark deep in
// the file that would silently hide everything.
constexpr uint32_t kIgnoreFileRows = 20;

enum class Marker { None, Unit, File };

// The first `velmora:` directive of a comment's text; blanks may follow the
// colon, and the word ends at anything but a letter or a dash ("ignore" as a
// prefix of "ignored" is no directive).
Marker marker_of(std::string_view text) {
  constexpr std::string_view kTag = "velmora:";
  size_t at = text.find(kTag);
  if (at == std::string_view::npos) return Marker::None;
  size_t i = at + kTag.size();
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  size_t j = i;
  while (j < text.size() && ((text[j] >= 'a' && text[j] <= 'z') || text[j] == '-')) ++j;
  std::string_view word = text.substr(i, j - i);
  if (word == "ignore") return Marker::Unit;
  if (word == "ignore-file") return Marker::File;
  return Marker::None;
}

}  // namespace

void Ctx::find_suppressions() {
  for (Node n = 0; n < nodes.size(); ++n) {
    if (tag(n) != NodeTag::comment_) continue;
    std::string_view t = text(n);
    if (t.find("velmora:") == std::string_view::npos) continue;
    Marker m = marker_of(t);
    if (m == Marker::None) continue;
    uint32_t first = ts_node_start_point(nodes[n].ts).row, last = ts_node_end_point(nodes[n].ts).row;
    if (m == Marker::File) {
      ignore_file = ignore_file || first < kIgnoreFileRows;
      continue;
    }
    size_t i = start_byte(n);
    while (i > 0 && (src[i - 1] == ' ' || src[i - 1] == '\t')) --i;
    bool leads = i == 0 || src[i - 1] == '\n' || src[i - 1] == '\r';
    ignores.push_back({first, last, leads});
  }
}

// A unit is marked by a comment on its first row, or by a comment standing on
// its own line anywhere from the row above its first decorator down to its
// first row (between decorators too). A comment trailing code on the line
// above belongs to that code and marks nothing.
bool Ctx::suppressed(Node unit) const {
  const uint32_t first = ts_node_start_point(nodes[unit].ts).row;
  uint32_t head = first;
  // Decorators that are siblings before the unit (Python's decorated
  // definitions, TypeScript's class members); comments may stand between.
  if (Node p = parent(unit); p != kNone) {
    uint32_t run_head = first;
    bool in_run = false;
    for (Node c = p + 1; c < unit && c < nodes[p].end; c = nodes[c].end) {
      NodeTag k = tag(c);
      if (k == NodeTag::decorator_) {
        if (!in_run) run_head = ts_node_start_point(nodes[c].ts).row;
        in_run = true;
      } else if (k != NodeTag::comment_) {
        in_run = false;
      }
    }
    if (in_run) head = std::min(head, run_head);
  }
  return std::any_of(ignores.begin(), ignores.end(), [&](const IgnoreMark& m) {
    if (m.first_row <= first && first <= m.last_row) return true;
    return m.leads_line && m.last_row + 1 >= head && m.last_row < first;
  });
}

}  // namespace velmora
