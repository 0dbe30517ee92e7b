// Flattening a syntax tree into the pre-order array of its visible nodes.
//
// This walks tree-sitter's subtrees directly, with the same rules its tree
// cursor applies (hidden nodes are passed through, a parent production's
// alias makes a child visible and renames it, extras take no alias and no
// structural index), but without the cursor's per-step bookkeeping: on large
// files the cursor walk costs a fifth of the parse. The runtime's internal
// headers are visible to this file only.
#include <vector>

extern "C" {
#include "language.h"
#include "subtree.h"
#include "tree.h"
}

#include "extract/extract_ctx.h"

namespace velmora {

namespace {

// Children of one subtree still to visit. `owner` is the visible node whose
// subtree closes when the frame ends (kNone for a hidden node), `parent` the
// visible node the children hang under.
struct Frame {
  const Subtree* children;
  uint32_t count, next, structural;
  Length pos;
  const TSSymbol* aliases;
  Node owner, parent;
};

}  // namespace

void flatten_tree(TSNode root, const Syntax& syn, std::vector<FlatNode>& nodes) {
  thread_local std::vector<Frame> stack;
  stack.clear();
  nodes.clear();
  const TSTree* tree = root.tree;
  const TSLanguage* lang = tree->language;
  auto add = [&](TSNode n, Node parent) {
    nodes.push_back({n, 0, parent, syn.slot(ts_node_symbol(n)), ts_node_is_named(n)});
  };
  auto open = [&](const Subtree* sub, Length pos, Node owner, Node parent) {
    stack.push_back({ts_subtree_children(*sub), sub->ptr->child_count, 0, 0, pos,
                     ts_language_alias_sequence(lang, sub->ptr->production_id), owner, parent});
  };
  add(root, kNone);
  const auto* root_sub = static_cast<const Subtree*>(root.id);
  Length root_pos = {ts_node_start_byte(root), ts_node_start_point(root)};
  if (ts_subtree_child_count(*root_sub) > 0) open(root_sub, root_pos, 0, 0);
  else nodes[0].end = 1;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.count) {
      if (f.owner != kNone) nodes[f.owner].end = static_cast<uint32_t>(nodes.size());
      stack.pop_back();
      continue;
    }
    const Subtree* child = &f.children[f.next];
    if (f.next > 0) f.pos = length_add(f.pos, ts_subtree_padding(*child));
    const Length pos = f.pos;
    ++f.next;
    f.pos = length_add(f.pos, ts_subtree_size(*child));
    bool visible = ts_subtree_visible(*child);
    TSSymbol alias = 0;
    if (!ts_subtree_extra(*child)) {
      if (f.aliases) {
        alias = f.aliases[f.structural];
        visible |= alias != 0;
      }
      ++f.structural;
    }
    const Node parent = f.parent;  // `f` dies with the next push
    if (visible) {
      const Node idx = static_cast<Node>(nodes.size());
      add(ts_node_new(tree, child, pos, alias), parent);
      if (ts_subtree_child_count(*child) > 0) open(child, pos, idx, idx);
      else nodes[idx].end = idx + 1;
    } else if (ts_subtree_visible_child_count(*child) > 0) {
      open(child, pos, kNone, parent);
    }
  }
}

}  // namespace velmora
