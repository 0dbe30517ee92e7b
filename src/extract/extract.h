// Unit extraction: parse one file with tree-sitter and emit its units with all
// their features. Never fails; what cannot be parsed yields fewer units.
#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "extract/file_tokens.h"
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

// Functions, methods, classes and module-level values, in source order, when
// parse and extraction together take at most `seconds` of the thread's
// processor time; nothing when the file is given up (or gives no tree).
// With `stream`, the file's whole token stream (file_tokens.h) is written
// there too, within the same budget (left empty when the file is given up).
std::optional<std::vector<Unit>> extract_units_within(double seconds, std::string_view file, Lang lang,
                                                      std::string_view src, bool keep_tokens = false,
                                                      FileTokens* stream = nullptr);

// Functions, methods, classes and module-level values, in source order,
// within the same budget as the parse (a file over it yields no units).
// A unit marked by a `velmora: ignore` comment (on its first line, or on a
// line of its own just above it or above its decorators) is left out, and a
// file with `velmora: ignore-file` in a comment among its first 20 lines
// yields nothing. Only comments of the syntax tree count, never strings.
// With keep_tokens the units also carry their token streams (for tests and
// diagnostics); otherwise only token_count.
std::vector<Unit> extract_units(std::string_view file, Lang lang, std::string_view src,
                                bool keep_tokens = false);
// The same; `parsed` tells whether the parser gave a tree at all (false when
// the file was given up).
std::vector<Unit> extract_units(std::string_view file, Lang lang, std::string_view src, bool keep_tokens,
                                bool& parsed, FileTokens* stream = nullptr);

// The test rules: a path that puts every unit of its file among the tests
// (a "test", "tests", "spec", "e2e" or "__tests__" component, a test-named
// file), and a unit name that does ("test_…", "Test…") when the path does not.
bool is_test_path(std::string_view file);
bool is_test_name(std::string_view name);

// One unit of kind "file" covering the whole file, named by the file stem;
// nothing when the parser gives no tree or the budget runs out.
std::optional<Unit> extract_file_unit(std::string_view file, Lang lang, std::string_view src,
                                      bool keep_tokens = false);

}  // namespace velmora
