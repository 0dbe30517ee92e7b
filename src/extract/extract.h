// Unit extraction: parse one file with tree-sitter and emit its units with all
// their features. Never fails; what cannot be parsed yields fewer units.
#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "extract/unit.h"

struct TSParser;
struct TSTree;

namespace velmora {

// Parses `src` as UTF-8 under a processor-time budget of two seconds plus
// one per MiB, about ten times the usual rate: some inputs make a grammar's
// scanner quadratic (long comment runs inside a Python block), and such a
// file is given up (null) instead of stalling the run. The parser is reset
// after a stopped parse, so it can go on to the next file.
TSTree* parse_in_budget(TSParser* parser, std::string_view src);

// Functions, methods, classes and module-level values, in source order.
// With keep_tokens the units also carry their token streams (for tests and
// diagnostics); otherwise only token_count. `parsed`, when given, tells
// whether the file was parsed at all (false when the parse was given up), so
// that a result owed to the budget is never kept as the file's units.
std::vector<Unit> extract_units(std::string_view file, Lang lang, std::string_view src,
                                bool keep_tokens = false, bool* parsed = nullptr);

// The test rules: a path that puts every unit of its file among the tests
// (a "test", "tests", "spec", "e2e" or "__tests__" component, a test-named
// file), and a unit name that does ("test_…", "Test…") when the path does not.
bool is_test_path(std::string_view file);
bool is_test_name(std::string_view name);

// One unit of kind "file" covering the whole file, named by the file stem;
// nothing when the parser gives no tree.
std::optional<Unit> extract_file_unit(std::string_view file, Lang lang, std::string_view src,
                                      bool keep_tokens = false);

}  // namespace velmora
