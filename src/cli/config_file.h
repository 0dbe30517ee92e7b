// The project's configuration file: where it is found and what it says.
//
// A project keeps its options in `velmora.toml` (the scanned folder or the
// nearest folder above it, up to the repository root) or, failing that, under
// `[tool.velmora]` in the nearest `pyproject.toml`. Keys are the long option
// names of the commands, at the top level for every command that has the
// option, or in a table named after one command (`[scan]`, `[review]`,
// `[diff]`) for that command alone. Reading only checks the TOML syntax and
// the shape (no nested tables below a command table); which keys exist and
// what values they take is the command line's business (config_options.h).
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace velmora {

// One key's value (keys come by name, not in file order), turned into the
// texts the command line would take: "true"/"false" for booleans, decimal
// numbers (floats always with a point or an exponent, so that an integer
// option refuses them), strings as they are; an array gives one text per
// element.
struct ConfigValue {
  enum class Kind : uint8_t { Bool, Integer, Float, String, Array, Other };
  std::string key;
  Kind kind = Kind::Other;
  std::vector<std::string> texts;  // empty for Other and for nested arrays or tables
  bool array_ok = true;            // false when an array holds tables, arrays or booleans
  uint32_t line = 0;               // 1-based line of the key
};

struct ConfigTable {
  std::string name;  // empty for the top level
  uint32_t line = 0;
  std::vector<ConfigValue> values;
};

struct ConfigFile {
  std::filesystem::path path;
  ConfigTable top;
  std::vector<ConfigTable> commands;  // [scan], [review], ... by name
};

// The configuration file that applies to `start` (a folder, or a file whose
// folder counts): velmora.toml in `start` or a folder above it, stopping at
// the first folder that holds ".git"; else the nearest pyproject.toml (same
// folders) with a [tool.velmora] table. Nothing when there is none.
std::optional<std::filesystem::path> find_config_file(const std::filesystem::path& start);

// Reads one configuration file; a pyproject.toml contributes its
// [tool.velmora] table. A syntax error or a nested table below a command
// table fails with "FILE:LINE: message".
Result<ConfigFile> read_config_file(const std::filesystem::path& path);

}  // namespace velmora
