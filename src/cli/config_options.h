// Options from the configuration file (config_file.h) applied to a parsed
// subcommand, generically: a key is the long name of one of the command's
// options, and its value goes through that option's own validation and
// conversion, as if typed on the command line. So any option a command has
// is configurable without a word here, except those that only make sense
// per run (command_line_only()).
//
// Precedence: the command line, then the command's table, then the top level.
// A top-level key that another configurable command knows is ignored by this
// one; a key no configurable command knows, a value of the wrong type or one
// the option refuses is a usage error "FILE:LINE: key `KEY`: ...".
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "base/error.h"
#include "cli/args.h"

namespace velmora {

// Adds --config and --no-config to a configurable command.
void add_config_options(CLI::App& command, ConfigChoice& choice);

// The long option names a configuration file may not set: the choice of
// configuration itself, and where a run reads its input or writes files.
bool command_line_only(const std::string& long_name);

// What went wrong: status 2 for a usage error (bad key or value, TOML
// syntax), status 1 for a file that cannot be read.
struct ConfigProblem {
  int status = 2;
  Error error;
};

// Finds (from `start`, unless `choice` names a file or refuses any) and
// applies the configuration to `command`, one of `configurable`, after the
// command line was parsed.
std::optional<ConfigProblem> apply_config(CLI::App& command, const std::vector<CLI::App*>& configurable,
                                          const ConfigChoice& choice, const std::filesystem::path& start);

}  // namespace velmora
