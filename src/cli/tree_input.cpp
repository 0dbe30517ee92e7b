/*
 * Checks input paths, marks units as test code by glob patterns, builds load limits from the tree
 * options and formats the note about skipped files. Skipped lists from several folders are merged
 * with each folder's name prefixed to their paths, and skipped_note then counts them per reason in
 * a fixed order, naming each file only in verbose mode.
 */
#include "cli/tree_input.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>

#include "base/text.h"
#include "discover/ignore_file.h"

namespace velmora {

// A failed stat reports the errno text; FileOrFolder accepts any path that exists.
std::optional<Error> check_input_path(const std::string& path, PathNeed need) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Error{"cannot open " + path, {os_error_text(errno)}};
  if (need == PathNeed::Folder && !S_ISDIR(st.st_mode)) return Error{"not a folder: " + path, {}};
  return std::nullopt;
}

std::optional<Error> check_input_paths(const std::vector<std::string>& paths) {
  for (const std::string& p : paths)
    if (auto err = check_input_path(p, PathNeed::FileOrFolder)) return err;
  return std::nullopt;
}

// Globs use ignore-file syntax; a unit already marked as test stays so, and an empty glob list
// leaves all units unchanged.
void mark_test_paths(std::vector<Unit>& units, const std::vector<std::string>& globs) {
  if (globs.empty()) return;
  IgnoreList list;
  for (const std::string& g : globs) add_ignore_line(list, g);  // refused by the parser when it does not parse
  for (Unit& u : units)
    if (!u.is_test && listed_with_folders(list, u.file)) u.is_test = true;
}

LoadLimits tree_limits(const TreeArgs& args) { return LoadLimits{args.max_file_size, args.langs}; }

LoadLimits tree_limits(const TreeArgs& args, const FragmentArgs& fragments) {
  LoadLimits limits = tree_limits(args);
  limits.file_tokens = fragments.on;
  return limits;
}

void append_skipped(std::vector<SkippedFile>& all, std::vector<SkippedFile> more, const std::string& prefix) {
  for (SkippedFile& f : more) {
    if (!prefix.empty()) f.file = prefix + "/" + f.file;
    all.push_back(std::move(f));
  }
}

// Uses the largest unit that divides exactly: 1048576 gives "1 MiB", 1536 gives "1536 bytes", 1
// gives "1 byte".
std::string size_text(uint64_t bytes) {
  constexpr uint64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
  if (bytes >= kGiB && bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " GiB";
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

namespace {

std::string reason_text(SkipReason r, uint64_t max_file_size) {
  switch (r) {
    case SkipReason::Unreadable: return "unreadable";
    case SkipReason::NotUtf8: return "not UTF-8";
    case SkipReason::ParseGaveUp: return "parse took too long";
    case SkipReason::TooLarge: return "over " + size_text(max_file_size);
  }
  return "";
}

std::string files(size_t n) { return std::to_string(n) + (n == 1 ? " file" : " files"); }

}  // namespace

// Example: "velmora: skipped 3 files (2 unreadable, 1 not UTF-8); --verbose lists them"; verbose
// mode adds one line per file instead of the hint. No skipped files gives "".
std::string skipped_note(const std::vector<SkippedFile>& skipped, uint64_t max_file_size, bool verbose) {
  if (skipped.empty()) return "";
  constexpr std::array kOrder = {SkipReason::Unreadable, SkipReason::NotUtf8, SkipReason::ParseGaveUp,
                                 SkipReason::TooLarge};
  std::string parts;
  for (SkipReason r : kOrder) {
    size_t n = 0;
    for (const SkippedFile& f : skipped) n += f.reason == r;
    if (n > 0) parts += (parts.empty() ? "" : ", ") + std::to_string(n) + " " + reason_text(r, max_file_size);
  }
  std::string out = "velmora: skipped " + files(skipped.size()) + " (" + parts + ")";
  if (!verbose) return out + "; --verbose lists them\n";
  out += "\n";
  for (const SkippedFile& f : skipped)
    out += "velmora: skipped " + f.file + " (" + reason_text(f.reason, max_file_size) + ")\n";
  return out;
}

}  // namespace velmora
