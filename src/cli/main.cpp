// velmora: find duplicate and near-duplicate code in Python and TypeScript.
// Parses the command line, runs one command, prints its error if any, and
// chooses the exit status: 0 success, 1 command failure, 2 usage error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <variant>

#include <tbb/global_control.h>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/progress_line.h"

using namespace velmora;

namespace {

struct Dispatch {
  Outcome operator()(const UnitsArgs& a) { return run_units(a); }
  Outcome operator()(const DiffArgs& a) { return run_diff(a); }
  Outcome operator()(const ReviewArgs& a) { return run_review(a); }
  Outcome operator()(const EmbedTestArgs& a) { return run_embed_test(a); }
  Outcome operator()(const ShowArgs& a) { return run_show(a); }
  Outcome operator()(const ScanArgs& a) { return run_scan(a); }
  Outcome operator()(const McpArgs& a) { return run_mcp(a); }
  Outcome operator()(const ReimplEvalArgs& a) {
    return with_progress(a.quiet, [&](ProgressCount* p) { return run_reimpl_eval(a, p); });
  }
  // bench prints its report as it goes: on a shared terminal the line would
  // run into it, so it shows only when standard output goes elsewhere.
  Outcome operator()(const BenchArgs& a) {
    return with_progress(a.quiet || ::isatty(STDOUT_FILENO),
                         [&](ProgressCount* p) { return run_bench(a, p); });
  }

  // The evaluation commands name their own stages; the line shows them.
  template <class F>
  Outcome with_progress(bool quiet, F run) {
    ProgressLine line;
    ProgressCount count;
    progress_start(line, quiet);
    progress_stage(line, "", &count);
    Outcome out = run(&count);
    progress_stop(line);
    return out;
  }
};

void print_error(const Error& e) {
  std::cerr << "Error: " << e.message << "\n";
  if (e.causes.empty()) return;
  std::cerr << "\nCaused by:\n";
  if (e.causes.size() == 1) {
    std::cerr << "    " << e.causes[0] << "\n";
    return;
  }
  for (size_t i = 0; i < e.causes.size(); ++i) std::cerr << "    " << i << ": " << e.causes[i] << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // VELMORA_THREADS caps the worker pool (output never depends on it; the
  // determinism tests and the benchmark use it).
  std::unique_ptr<tbb::global_control> threads;
  if (const char* t = std::getenv("VELMORA_THREADS"); t && std::atoi(t) > 0)
    threads = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                    static_cast<size_t>(std::atoi(t)));
  Parsed parsed = parse_command_line(argc, argv);
  if (!parsed.cmd) {
    if (parsed.error) print_error(*parsed.error);
    return parsed.status;
  }
  Outcome out = std::visit(Dispatch{}, *parsed.cmd);
  std::cout.flush();
  if (out.error) print_error(*out.error);
  return out.status;
}
