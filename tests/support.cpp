/*
 * Gives tests helpers for running a program as a child process, with stdin, stdout and stderr on
 * pipes. `poll` interleaves feeding the input with draining both outputs until each one closes,
 * and then the exit status is collected. `run_velmora` is `run_program` with the binary path
 * prepended. `TempDir` creates a uniquely named scratch folder and deletes it, restoring owner
 * permissions first so deletion can reach everything. The remaining functions read and write whole
 * files in binary mode and locate fixtures.
 */
#include "support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace velmora::test {
namespace fs = std::filesystem;

RunResult run_program(const std::vector<std::string>& argv, const std::string& input, const fs::path& cwd,
                      const std::vector<std::string>& env) {
  // O_CLOEXEC keeps the parent's pipe ends from leaking into the exec'd program; `dup2` in the
  // child gives the duplicates on 0, 1 and 2 no such flag.
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) throw std::runtime_error("pipe");
  // Without this, writing stdin to a child that has already exited would kill the test process;
  // instead, `write` fails and stdin is closed.
  signal(SIGPIPE, SIG_IGN);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // A failed `chdir` exits with 127, the same code a failed `execvp` gives.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    // This runs only in the child, so the test process's own environment is untouched. `strdup` is
    // needed because `putenv` keeps the pointer it is given.
    for (const auto& e : env) putenv(strdup(e.c_str()));
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execvp(a[0], a.data());
    _exit(127);
  }
  // The parent drops the child's ends so that reads see end-of-file once the child exits.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  RunResult r;
  size_t written = 0;
  bool in_open = true;
  // With no input, stdin closes at once so the child sees end-of-file immediately.
  if (input.empty()) {
    close(in[1]);
    in_open = false;
  }
  bool out_open = true, err_open = true;
  char buf[65536];
  while (out_open || err_open) {
    std::vector<pollfd> fds;
    if (out_open) fds.push_back({out[0], POLLIN, 0});
    if (err_open) fds.push_back({err[0], POLLIN, 0});
    if (in_open) fds.push_back({in[1], POLLOUT, 0});
    // Waiting on the write and both reads together avoids a deadlock: a child blocked on a full
    // stdout pipe would never read more input.
    poll(fds.data(), fds.size(), -1);
    for (auto& p : fds) {
      if (!p.revents) continue;
      if (p.fd == in[1]) {
        ssize_t n = write(in[1], input.data() + written, input.size() - written);
        if (n > 0) written += static_cast<size_t>(n);
        // Either the whole input has gone, or `write` failed (for example, the child closed
        // stdin); both close the pipe.
        if (n < 0 || written == input.size()) {
          close(in[1]);
          in_open = false;
        }
        continue;
      }
      ssize_t n = read(p.fd, buf, sizeof buf);
      // End-of-file or a read error ends that stream.
      if (n <= 0) {
        close(p.fd);
        (p.fd == out[0] ? out_open : err_open) = false;
      } else {
        (p.fd == out[0] ? r.out : r.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  // This is reached when both outputs closed before all input was written.
  if (in_open) close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal reports 128 plus the signal number, so SIGKILL (9) gives 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

RunResult run_velmora(const std::vector<std::string>& args, const std::string& input, const fs::path& cwd,
                      const std::vector<std::string>& env) {
  std::vector<std::string> argv{VELMORA_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, input, cwd, env);
}

// The pid, a per-process counter and a random number together keep names apart across parallel
// test processes and across several folders in one process.
TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  path = fs::temp_directory_path() /
         ("velmora-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(rd()));
  fs::create_directories(path);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything removable again (tests may drop permissions).
  for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code e2;
    // Symlinks are skipped so that no directory outside the tree gets its permissions changed.
    if (it->is_directory(e2) && !it->is_symlink(e2))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, e2);
  }
  // The top folder needs write and search permission too before `remove_all` can empty it.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path, ec);
}

void write_file(const fs::path& path, const std::string& content) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary);
  f << content;
}

std::string read_file(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

fs::path fixture(const std::string& rel) { return fs::path(VELMORA_FIXTURES) / rel; }

const char* const kLoadRows =
    "def load_rows(path, limit):\n"
    "    rows = []\n"
    "    with open(path) as fh:\n"
    "        for line in fh:\n"
    "            if len(rows) >= limit:\n"
    "                break\n"
    "            rows.append(line.strip().split(\",\"))\n"
    "    return rows\n";

}  // namespace velmora::test
