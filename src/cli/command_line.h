// The command-line surface: every subcommand and option, parsed into a Cmd.
#pragma once
#include <optional>

#include "cli/args.h"

namespace velmora {

struct Parsed {
  std::optional<Cmd> cmd;       // absent when the process should exit with `status`
  int status = 0;               // 0 after help/version, 2 after a usage error, 1 with `error`
  std::optional<Error> error = std::nullopt;  // a configuration file that cannot be read: main prints it
};

// Parses argv, then fills what it left unset from the project's configuration
// file (config_options.h); help, version and usage errors are printed here
// (help and version to standard output, errors to standard error).
Parsed parse_command_line(int argc, char** argv);

}  // namespace velmora
