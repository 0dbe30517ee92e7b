// The pieces of a review group that both report forms (Markdown and JSON)
// show: labels, notes, the "what differs" hints, the source of a unit and the
// line diff of the closest pair. Built once here so the two forms never drift.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "cli/review.h"

namespace velmora::review {

const char* tier_label(Tier t);

// The score shown for a group: its ordering score without the noise penalty.
double displayed_score(const Entry& e);

// "tiny helper", "test code", "same name", ... in their fixed order.
std::vector<std::string> notes_of(const Entry& e, const std::vector<Unit>& units);

// The items of sorted `a` that are not in sorted `b`.
std::vector<std::string> minus(const std::vector<std::string>& a, const std::vector<std::string>& b);

// The one-line summary of what differs between the closest pair's units.
std::string differs(const Unit& first, const Unit& second);

// A unit's source lines as they are on disk now: nothing when the file is not
// in the map or cannot be read as UTF-8; a range past the end is cut short.
struct Source {
  std::vector<std::string> lines;  // of the unit only
};
std::optional<Source> unit_source(const Unit& u, const FileMap& files);
// The same for any line span of a shown file (a fragment's region), with
// `dedent` less the indentation all its non-blank lines share: a block
// pasted at another depth then diffs by its content.
std::optional<Source> span_source(const std::string& file, uint32_t start_line, uint32_t end_line,
                                  const FileMap& files, bool dedent = false);

// The closest pair's line diff as the report shows it: the share of equal
// lines, and (unless the texts are identical up to trailing white space) the
// rows of its hunks, each a sign (' ', '-' first only, '+' second only) and a
// line cut to 100 characters, "…" after each hunk, at most 22 lines of code,
// then "… (diff truncated)".
struct LineDiffView {
  float ratio = 1;
  bool identical = false;
  bool truncated = false;
  std::vector<std::string> rows;
};
LineDiffView line_diff_view(const Source& first, const Source& second);

}  // namespace velmora::review
