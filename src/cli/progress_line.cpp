/*
 * Draws a self-updating progress line on standard error from a background thread. The thread wakes
 * every 200 ms, reads the current counter under the mutex, and rewrites the line in place with a
 * carriage return and an erase-to-end escape. progress_stage swaps the label and counter under the
 * same mutex. progress_stop sets the stop flag, wakes the thread and joins it, and the thread then
 * erases whatever it drew. The destructor calls progress_stop, so the thread never outlives the
 * line.
 */
#include "cli/progress_line.h"

#include <unistd.h>

#include <chrono>

namespace velmora {

namespace {

void write_err(const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::write(STDERR_FILENO, s.data() + off, s.size() - off);
    if (n <= 0) return;  // a progress line is not worth a failure
    off += static_cast<size_t>(n);
  }
}

void draw_loop(ProgressLine& line) {
  using clock = std::chrono::steady_clock;
  // Nothing is drawn during the first second, so short runs leave standard error untouched.
  const auto shown_from = clock::now() + std::chrono::seconds(1);
  std::unique_lock lock(line.mutex);
  while (!line.stopping) {
    line.wake.wait_for(lock, std::chrono::milliseconds(200));
    if (line.stopping || clock::now() < shown_from || !line.count) continue;
    uint64_t done = line.count->done.load(std::memory_order_relaxed);
    uint64_t total = line.count->total.load(std::memory_order_relaxed);
    const char* stage = line.count->stage.load(std::memory_order_relaxed);
    std::string text = "\r\033[K" + (*stage ? std::string(stage) : line.label);
    if (done > 0 || total > 0) text += " " + std::to_string(done);
    if (total > 0) text += "/" + std::to_string(total);
    write_err(text);
    line.drawn = true;
  }
  if (line.drawn) write_err("\r\033[K");
}

}  // namespace

void progress_start(ProgressLine& line, bool quiet) {
  // The joinable check turns a second start into a no-op; assigning a new thread over a running
  // one would call std::terminate.
  if (quiet || !::isatty(STDERR_FILENO) || line.drawer.joinable()) return;
  line.drawer = std::thread([&line] { draw_loop(line); });
}

void progress_stage(ProgressLine& line, std::string label, ProgressCount* count) {
  std::lock_guard lock(line.mutex);
  line.label = std::move(label);
  line.count = count;
}

void progress_stop(ProgressLine& line) {
  {
    std::lock_guard lock(line.mutex);
    line.stopping = true;
  }
  line.wake.notify_all();
  if (line.drawer.joinable()) line.drawer.join();
}

ProgressLine::~ProgressLine() { progress_stop(*this); }

}  // namespace velmora
