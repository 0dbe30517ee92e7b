// One glob of gitignore syntax, without the line syntax around it ("!",
// anchoring and the trailing "/" belong to the ignore rules): "*" and "?"
// never cross "/", "[...]" classes with ranges and "!"/"^" negation, "{a,b}"
// alternatives (not nested), backslash escapes, and "**" as a leading, inner
// or trailing component (elsewhere it acts as "*"). A glob matches a whole
// path, byte by byte.
//
// `compile_glob` parses a glob and says how a set can test it: most globs in
// real ignore files are a literal on the whole path, on its last component,
// an extension, a suffix of the last component or a folder prefix, tested
// without any automaton; every glob also carries its regular expression
// (RE2 syntax over Latin-1, one character per byte) for the rest.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace velmora {

struct Glob {
  enum class Shape : uint8_t {
    Everything,      // "**": every path
    Exact,           // the path equals `literal`
    Basename,        // the last component equals `literal`
    Extension,       // the last component ends in `literal` (".ext", one dot)
    BasenameSuffix,  // the last component ends in `literal` (no "/")
    Prefix,          // the path starts with `literal` (which ends in "/")
    Regex,           // only `regex` tells
  };
  Shape shape = Shape::Regex;
  std::string literal;
  std::string regex;  // the whole glob, anchored at both ends by the caller
};

// The compiled glob, or an error whose message names what does not parse:
// "unclosed character class", "reversed range in character class",
// "unclosed alternatives", "nested alternatives" or "dangling escape".
Result<Glob> compile_glob(std::string_view glob);

}  // namespace velmora
