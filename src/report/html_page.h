// The HTML page of `scan --html` and `review --html`: one self-contained file
// (inline style, inline SVG, a little inline script, no external resource)
// holding
//   - the summary: units, groups, pairs, duplicated lines, the options used;
//   - the duplication map: duplicated lines per folder as bars, each one a
//     button that filters the group list to the groups with a member there;
//   - the groups, most duplicated lines first, each a <details> element that
//     opens to the members' code side by side, the closest pair first with
//     its line diff marked (report/line_diff.h), and the pair's signals.
// Every outside text goes through html_escape or the JSON island
// (report/html_text.h); the script reads data with JSON.parse and writes it
// with textContent only.
//
// Duplicated lines count each source line once: a group's are the union of
// its members' line ranges per file; the page's and a folder's are the union
// over every group's members in those files.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "match/scoring.h"

namespace velmora {

struct PageMember {
  std::string file;  // as the report shows it
  std::string kind;
  std::string name;
  uint32_t start_line = 0;
  uint32_t end_line = 0;
  std::optional<std::vector<std::string>> lines;  // the unit's source, when it could be read
};

struct PageGroup {
  double score = 0;                // best combined score
  std::string name;                // how the command's printed report names it ("group 3", "G3")
  std::string tier;                // review's tier label; empty for scan
  std::vector<std::string> notes;  // review's notes
  std::vector<PageMember> members;
  size_t first = 0, second = 1;    // the closest pair, as member positions
  Scores signals;                  // the closest pair's scores
};

struct PageSummary {
  std::string command;  // "scan" or "review"
  uint64_t units = 0;
  uint64_t pairs = 0;
  std::optional<uint64_t> hidden;  // pairs a baseline left out
  std::vector<std::pair<std::string, std::string>> options;  // name, value as typed
};

// Lines covered by the members' ranges, each line of a file counted once.
uint64_t duplicated_lines(const std::vector<PageMember>& members);

// The folder part of a shown file name ("." for a file at the top).
std::string folder_of(const std::string& file);

struct FolderLines {
  std::string folder;
  uint64_t lines = 0;
};
// Duplicated lines per folder over all groups, most first (ties by name).
std::vector<FolderLines> folder_lines(const std::vector<PageGroup>& groups);

// The groups in page order: most duplicated lines first; ties keep their order.
std::vector<PageGroup> page_order(std::vector<PageGroup> groups);

std::string html_page(const PageSummary& summary, std::vector<PageGroup> groups);

}  // namespace velmora
