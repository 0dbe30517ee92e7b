// The source trees a command reads, as the user sees them: the check that a
// path named on the command line is there (a gate that checks nothing must
// not pass), and the notes on standard error about files that gave nothing.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "cli/args.h"
#include "extract/loading.h"

namespace velmora {

enum class PathNeed { FileOrFolder, Folder };

// Nothing when `path` exists (and is a folder, when one is needed); else the
// error naming it, with the operating-system error as cause.
std::optional<Error> check_input_path(const std::string& path, PathNeed need);

// check_input_path for every folder a command scans.
std::optional<Error> check_input_paths(const std::vector<std::string>& paths);

// The load limits the tree options ask for.
LoadLimits tree_limits(const TreeArgs& args);
// The same, keeping each file's token stream when fragments are asked for.
LoadLimits tree_limits(const TreeArgs& args, const FragmentArgs& fragments);

// Appends one tree's skipped files, their names behind "prefix/" when a
// command reads several folders (prefix not empty), as it names units.
void append_skipped(std::vector<SkippedFile>& all, std::vector<SkippedFile> more, const std::string& prefix);

// Marks as test code every unit whose file (relative to the folder it was
// loaded from) or a folder above it matches one of the `--test-paths` globs
// (gitignore syntax, as `--exclude`), on top of the built-in test rules.
void mark_test_paths(std::vector<Unit>& units, const std::vector<std::string>& globs);

// "8 MiB", "512 KiB", "1000 bytes".
std::string size_text(uint64_t bytes);

// The note about skipped files, empty when none were: one summary line
// "velmora: skipped 3 files (2 not UTF-8, 1 over 8 MiB); --verbose lists
// them", or with `verbose` the summary followed by one line per file.
std::string skipped_note(const std::vector<SkippedFile>& skipped, uint64_t max_file_size, bool verbose);

}  // namespace velmora
