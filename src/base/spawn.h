// Running a program without a shell: the program is found on PATH and started
// with its argument list as given, standard input from /dev/null, standard
// output captured, standard error discarded. Callers decide what a failure
// means; nothing here prints.
#pragma once
#include <string>
#include <vector>

namespace velmora {

struct Captured {
  int spawn_error = 0;  // errno when the program could not be started
  int status = -1;      // wait status
  std::string out;
};

Captured run_capturing_stdout(const std::vector<std::string>& argv);

// True when the program ran and exited with status 0.
bool exited_ok(const Captured& c);

}  // namespace velmora
