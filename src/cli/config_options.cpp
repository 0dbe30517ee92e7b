/*
 * Applies a configuration file to one subcommand after its command line was parsed: apply_config
 * picks the file (none, the --config file, or one found from start), reads it and passes it to
 * apply_file. apply_file checks every key of the top level and of every command table before
 * applying any value, so a mistake in another command's table fails this run too. Values reach the
 * options through add_result and run_callback, so conversion and validation are the option's own.
 */
#include "cli/config_options.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/text.h"
#include "cli/config_file.h"

namespace velmora {
namespace fs = std::filesystem;

namespace {

// Options whose value names a file that a project keeps next to its
// configuration: a relative value is taken from the configuration's folder,
// wherever the command runs.
bool is_project_file(const std::string& key) { return key == "baseline"; }

// Every long name of the command's options, aliases included, except the command-line-only ones.
std::set<std::string> configurable_keys(const CLI::App& command) {
  std::set<std::string> out;
  for (const CLI::Option* o : command.get_options())
    for (const std::string& n : o->get_lnames())
      if (!command_line_only(n)) out.insert(n);
  return out;
}

// A flag takes no value; an option taking more than one item is the only kind that accepts an
// array.
bool is_flag(const CLI::Option& o) { return o.get_expected_max() == 0; }
bool is_repeatable(const CLI::Option& o) { return o.get_items_expected_max() > 1; }

std::string describe(ConfigValue::Kind k) {
  switch (k) {
    case ConfigValue::Kind::Bool: return "a boolean";
    case ConfigValue::Kind::Integer: return "an integer";
    case ConfigValue::Kind::Float: return "a float";
    case ConfigValue::Kind::String: return "a string";
    case ConfigValue::Kind::Array: return "an array";
    case ConfigValue::Kind::Other: break;
  }
  return "a date or time";
}

// Why `v` cannot go to option `o` by its type alone; empty when it can.
std::string type_problem(const CLI::Option& o, const ConfigValue& v) {
  // Integer, Float and String all pass this check; a float for an integer option is refused later,
  // when the option converts the text.
  if (is_flag(o))
    return v.kind == ConfigValue::Kind::Bool ? "" : "expected a boolean (true or false), found " + describe(v.kind);
  if (v.kind == ConfigValue::Kind::Bool || v.kind == ConfigValue::Kind::Other)
    return "expected a value, found " + describe(v.kind);
  if (v.kind == ConfigValue::Kind::Array) {
    if (!is_repeatable(o)) return "expected a single value, found an array";
    if (!v.array_ok) return "expected an array of strings or numbers";
  }
  return "";
}

struct Located {
  const ConfigValue* value;
  std::string table;  // where it came from, for messages
};

ConfigProblem usage(const fs::path& file, uint32_t line, const std::string& message) {
  return {2, Error{path_text(file) + ":" + std::to_string(line) + ": " + message, {}}};
}

// The texts handed to the option: project files resolved against the
// configuration's folder.
std::vector<std::string> option_texts(const ConfigValue& v, const fs::path& config) {
  // Only baseline is resolved; absolute and empty texts stay as they are. With /p/velmora.toml,
  // baseline = "b.json" becomes /p/b.json wherever the command runs.
  if (!is_project_file(v.key)) return v.texts;
  std::vector<std::string> out;
  for (const std::string& t : v.texts) {
    fs::path p(t);
    out.push_back(p.is_absolute() || t.empty() ? t : path_text(config.parent_path() / p));
  }
  return out;
}

std::optional<ConfigProblem> apply_file(CLI::App& command, const std::vector<CLI::App*>& configurable,
                                        const ConfigFile& cfg) {
  const fs::path& file = cfg.path;
  std::set<std::string> any_command;
  std::map<std::string, std::set<std::string>> per_command;
  for (const CLI::App* c : configurable) {
    auto keys = configurable_keys(*c);
    any_command.insert(keys.begin(), keys.end());
    per_command[c->get_name()] = std::move(keys);
  }
  // Top-level values go in first and this command's table overwrites the same key, so the table
  // wins; the stored pointers point into cfg.
  std::map<std::string, Located> chosen;
  auto per_run = [&](const ConfigValue& v) -> std::optional<ConfigProblem> {
    if (!command_line_only(v.key)) return std::nullopt;
    return usage(file, v.line, "key `" + v.key + "`: can only be given on the command line");
  };
  for (const ConfigValue& v : cfg.top.values) {
    if (auto p = per_run(v)) return p;
    if (!any_command.count(v.key)) return usage(file, v.line, "key `" + v.key + "`: no command has this option");
    chosen[v.key] = {&v, ""};
  }
  for (const ConfigTable& t : cfg.commands) {
    auto it = per_command.find(t.name);
    if (it == per_command.end()) {
      std::string names;
      // per_command is a std::map, so the listed command names come out sorted.
      for (const auto& [n, keys] : per_command) names += (names.empty() ? "" : ", ") + n;
      return usage(file, t.line, "key `" + t.name + "`: not an option, nor a command table (" + names + ")");
    }
    for (const ConfigValue& v : t.values) {
      if (auto p = per_run(v)) return p;
      if (!it->second.count(v.key))
        return usage(file, v.line, "key `" + v.key + "`: `" + t.name + "` has no such option");
      // Other commands' tables are checked above but never applied.
      if (t.name == command.get_name()) chosen[v.key] = {&v, t.name};
    }
  }
  // chosen is a std::map, so keys are applied in sorted order and, with several bad values, the
  // first key alphabetically is reported.
  for (const auto& [key, where] : chosen) {
    CLI::Option* opt = command.get_option_no_throw("--" + key);
    if (!opt || opt->count() > 0) continue;  // another command's option, or given on the command line
    const ConfigValue& v = *where.value;
    if (std::string why = type_problem(*opt, v); !why.empty()) return usage(file, v.line, "key `" + key + "`: " + why);
    if (is_flag(*opt) && v.texts.front() == "false") continue;  // flags are off unless given
    try {
      opt->add_result(option_texts(v, file));
      // run_callback converts and validates the texts as for a typed value and throws CLI::Error
      // on refusal, caught below.
      opt->run_callback();
    } catch (const CLI::Error& e) {
      // The option's message starts with its name, which for an alias is not the key.
      std::string why = e.what();
      // The prefix is -- plus the name plus ": ", so n.size() + 4 characters: for a name foo,
      // "--foo: " is 7.
      for (const std::string& n : opt->get_lnames())
        if (why.starts_with("--" + n + ": ")) why.erase(0, n.size() + 4);
      return usage(file, v.line, "key `" + key + "`: " + why);
    }
  }
  return std::nullopt;
}

}  // namespace

// A name here is refused in every table and is left out of the keys a table may hold.
bool command_line_only(const std::string& n) {
  static const std::set<std::string> names = {"config", "no-config", "help",          "repo",
                                              "diff",   "embed-cache", "write-baseline"};
  return names.count(n) > 0;
}

void add_config_options(CLI::App& command, ConfigChoice& choice) {
  auto* file = command
                   .add_option("--config", choice.file,
                               "Options from this TOML file instead of the velmora.toml or pyproject.toml "
                               "[tool.velmora] found from the scanned folder up to the repository root")
                   ->option_text("<FILE>");
  // --no-config excludes --config, so giving both fails parsing; disable_flag_override refuses a
  // value written onto the flag.
  command.add_flag("--no-config", choice.none, "Ignore configuration files")
      ->disable_flag_override()
      ->excludes(file);
}

std::optional<ConfigProblem> apply_config(CLI::App& command, const std::vector<CLI::App*>& configurable,
                                          const ConfigChoice& choice, const fs::path& start) {
  // An explicit --config file is used as named, without searching; with none given and none found
  // there is simply no configuration.
  if (choice.none) return std::nullopt;
  std::optional<fs::path> path;
  if (!choice.file.empty()) {
    path = fs::path(choice.file);
  } else {
    path = find_config_file(start);
    if (!path) return std::nullopt;
  }
  auto cfg = read_config_file(*path);
  // A read failure carries the operating-system error as its cause; a
  // syntax error is the user's to fix like any other usage error.
  if (!cfg.is_ok()) {
    if (cfg.error.causes.empty()) return ConfigProblem{2, cfg.error};
    return ConfigProblem{1, Error{"reading configuration file " + path_text(*path), cfg.error.causes}};
  }
  return apply_file(command, configurable, *cfg.value);
}

}  // namespace velmora
