// A self-updating progress line on standard error for long runs: "parsing
// files 1200/5000", then "searching units 300/9000". It appears only when
// standard error is a terminal, the run was not made quiet, and the run has
// taken more than a second; it is erased before the command prints its
// result. The engine only bumps the counters (base/progress.h).
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "base/progress.h"

namespace velmora {

struct ProgressLine {
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::string label;                 // guarded by mutex
  ProgressCount* count = nullptr;    // guarded by mutex
  bool drawn = false;                // only the drawing thread touches it
  std::thread drawer;                // not started when the line is off

  ProgressLine() = default;
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine();
};

// Starts the drawing thread unless `quiet` or standard error is no terminal.
void progress_start(ProgressLine& line, bool quiet);
// Shows `count` under `label` from now on (the counter must outlive the
// stage); a stage name the engine sets in the counter takes the label's place.
void progress_stage(ProgressLine& line, std::string label, ProgressCount* count);
// Stops drawing and erases the line; safe to call twice.
void progress_stop(ProgressLine& line);

// Shows `count` under `label` while it lives, then nothing: the count may
// die with the function that made it.
struct ShownStage {
  ProgressLine* line;
  ShownStage(ProgressLine* l, std::string label, ProgressCount* count) : line(l) {
    if (line) progress_stage(*line, std::move(label), count);
  }
  ~ShownStage() {
    if (line) progress_stage(*line, "", nullptr);
  }
  ShownStage(const ShownStage&) = delete;
  ShownStage& operator=(const ShownStage&) = delete;
};

}  // namespace velmora
