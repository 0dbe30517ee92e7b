/*
 * Starts a program with posix_spawnp and reads its standard output through a pipe until end of
 * file, then waits for it. A start failure is returned as an errno value in `spawn_error`, with no
 * status.
 */
#include "base/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace velmora {

Captured run_capturing_stdout(const std::vector<std::string>& argv) {
  Captured c;
  int pipe_fds[2];
  // Close-on-exec keeps both pipe ends out of the child, while the dup2 action places a copy on
  // descriptor 1 that survives the exec.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    c.spawn_error = errno;
    return c;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end at once, so the read loop sees end of file when the child
  // closes its output instead of blocking forever.
  close(pipe_fds[1]);
  if (rc != 0) {
    close(pipe_fds[0]);
    c.spawn_error = rc;
    return c;
  }
  char buf[4096];
  for (;;) {
    ssize_t n = read(pipe_fds[0], buf, sizeof buf);
    if (n > 0) {
      c.out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_fds[0]);
  // Retried on EINTR so that the child is reaped before returning.
  while (waitpid(pid, &c.status, 0) < 0 && errno == EINTR) {
  }
  return c;
}

bool exited_ok(const Captured& c) {
  return c.spawn_error == 0 && WIFEXITED(c.status) && WEXITSTATUS(c.status) == 0;
}

}  // namespace velmora
