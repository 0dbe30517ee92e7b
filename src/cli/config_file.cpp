/*
 * Finds and reads the project's configuration file. `find_config_file` walks from a start folder
 * up to the first folder holding ".git", and prefers a velmora.toml over a pyproject.toml that
 * carries a [tool.velmora] table. `read_config_file` parses the TOML and flattens it into
 * top-level values plus one table per subcommand. Each value keeps its key, source line, kind and
 * texts. Parse errors and nested tables come back as errors located as `file:line`.
 */
#include "cli/config_file.h"

#include <cmath>

#include <toml++/toml.h>

#include "base/numfmt.h"
#include "base/text.h"

namespace velmora {
namespace fs = std::filesystem;

namespace {

bool exists_as_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// `start` and the folders above it, nearest first, up to and including the
// first one that holds ".git" (or up to the file-system root).
std::vector<fs::path> folders_up(const fs::path& start) {
  std::error_code ec;
  fs::path dir = fs::absolute(start, ec).lexically_normal();
  // A start that is a file, or that does not exist, begins the walk at its parent folder.
  if (!fs::is_directory(dir, ec)) dir = dir.parent_path();
  std::vector<fs::path> out;
  for (;;) {
    out.push_back(dir);
    // The folder holding ".git" is itself included before the walk stops; a failing check counts
    // as absent.
    if (fs::exists(dir / ".git", ec)) break;
    fs::path up = dir.parent_path();
    if (up.empty() || up == dir) break;
    dir = up;
  }
  return out;
}

// Whether a pyproject.toml has a [tool.velmora] table; one that does not
// parse is not ours to judge, unless it names us (then reading reports it).
bool pyproject_names_us(const fs::path& file) {
  auto bytes = read_file_bytes(file);
  if (!bytes.is_ok()) return false;
  try {
    toml::table t = toml::parse(*bytes.value, path_text(file));
    return t["tool"]["velmora"].is_table();
  } catch (const toml::parse_error&) {
    // When the file does not parse, a plain text search for the header decides. If it names us,
    // `read_config_file` later reports the parse error instead of the file being silently passed
    // over.
    return bytes.value->find("[tool.velmora]") != std::string::npos;
  }
}

uint32_t line_of(const toml::source_region& r) { return static_cast<uint32_t>(r.begin.line); }

// A float as an option value: the shortest form, with a point or exponent.
std::string float_text(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  std::string s = shortest(v);
  // If the shortest text of a whole value reads like "2", it becomes "2.0", so the value still
  // reads as a float.
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

// The text of a scalar, or nothing for booleans, tables, arrays and dates.
std::optional<std::string> scalar_text(const toml::node& n) {
  if (auto v = n.as_integer()) return std::to_string(v->get());
  if (auto v = n.as_floating_point()) return float_text(v->get());
  if (auto v = n.as_string()) return v->get();
  return std::nullopt;
}

ConfigValue value_of(const toml::key& key, const toml::node& n) {
  ConfigValue v;
  v.key = std::string(key.str());
  v.line = line_of(key.source());
  if (auto b = n.as_boolean()) {
    v.kind = ConfigValue::Kind::Bool;
    v.texts = {b->get() ? "true" : "false"};
  } else if (n.is_integer() || n.is_floating_point() || n.is_string()) {
    v.kind = n.is_integer() ? ConfigValue::Kind::Integer
             : n.is_string() ? ConfigValue::Kind::String
                             : ConfigValue::Kind::Float;
    // The branch admits only the three kinds that `scalar_text` renders, so this dereference
    // always has a value.
    v.texts = {*scalar_text(n)};
  } else if (auto a = n.as_array()) {
    v.kind = ConfigValue::Kind::Array;
    for (const toml::node& e : *a) {
      auto t = scalar_text(e);
      // A single element that is a boolean, table, array or date marks the whole array bad and
      // drops the texts gathered so far.
      if (!t) {
        v.array_ok = false;
        v.texts.clear();
        break;
      }
      v.texts.push_back(*t);
    }
  }
  return v;
}

Error located(const fs::path& file, uint32_t line, const std::string& message) {
  return Error{path_text(file) + ":" + std::to_string(line) + ": " + message, {}};
}

}  // namespace

std::optional<fs::path> find_config_file(const fs::path& start) {
  const std::vector<fs::path> folders = folders_up(start);
  for (const fs::path& dir : folders)
    if (exists_as_file(dir / "velmora.toml")) return dir / "velmora.toml";
  // This second pass runs only after every folder was checked for velmora.toml, so one far up the
  // chain beats a nearer pyproject.toml.
  for (const fs::path& dir : folders)
    if (exists_as_file(dir / "pyproject.toml") && pyproject_names_us(dir / "pyproject.toml"))
      return dir / "pyproject.toml";
  return std::nullopt;
}

Result<ConfigFile> read_config_file(const fs::path& path) {
  auto bytes = read_file_bytes(path, Fifo::Follow);
  if (!bytes.is_ok()) return Result<ConfigFile>::fail({"reading " + path_text(path), bytes.error.causes});
  toml::table doc;
  try {
    doc = toml::parse(*bytes.value, path_text(path));
  } catch (const toml::parse_error& e) {
    return Result<ConfigFile>::fail(located(path, line_of(e.source()), std::string(e.description())));
  }
  const toml::table* root = &doc;
  if (path.filename() == "pyproject.toml") {
    root = doc["tool"]["velmora"].as_table();
    // A pyproject.toml without our table reads as an empty configuration, not as an error.
    if (!root) return Result<ConfigFile>::ok(ConfigFile{path, {}, {}});
  }
  // The top-level table has an empty name and the line where the root table starts.
  ConfigFile out{path, {"", line_of(root->source()), {}}, {}};
  for (const auto& [key, node] : *root) {
    const toml::table* table = node.as_table();
    if (!table) {
      out.top.values.push_back(value_of(key, node));
      continue;
    }
    ConfigTable cmd{std::string(key.str()), line_of(key.source()), {}};
    for (const auto& [k, n] : *table) {
      // Only one level of tables is allowed; a table inside a command table fails the whole read.
      if (n.is_table())
        return Result<ConfigFile>::fail(
            located(path, line_of(k.source()), "key `" + std::string(k.str()) + "`: a table is not an option value"));
      cmd.values.push_back(value_of(k, n));
    }
    out.commands.push_back(std::move(cmd));
  }
  return Result<ConfigFile>::ok(std::move(out));
}

}  // namespace velmora
