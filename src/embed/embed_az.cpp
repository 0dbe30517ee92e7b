// The `az` runner: asks the Azure command-line tool for a bearer token. The
// program is started directly with its argument list (no shell), found on
// PATH; its standard output is captured, its standard error discarded.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "embed/embed_client.h"
#include "base/text.h"

extern char** environ;

namespace velmora {
namespace {

struct Captured {
  int spawn_error = 0;  // errno when the program could not be started
  int status = -1;      // wait status
  std::string out;
};

Captured run_capturing_stdout(const std::vector<std::string>& argv) {
  Captured c;
  int pipe_fds[2];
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
  while (waitpid(pid, &c.status, 0) < 0 && errno == EINTR) {
  }
  return c;
}

std::string_view trim_white(std::string_view s) {
  constexpr std::string_view white = " \t\n\r\f\v";
  size_t b = s.find_first_not_of(white);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(white) - b + 1);
}

}  // namespace

Result<std::string> az_access_token() {
  Captured c = run_capturing_stdout({"az", "account", "get-access-token", "--resource",
                                     std::string(kCognitiveServicesResource), "--query", "accessToken", "-o",
                                     "tsv"});
  if (c.spawn_error != 0)
    return Result<std::string>::fail({"no API key set and `az` not usable: " + os_error_text(c.spawn_error), {}});
  std::string token(trim_white(lossy_utf8(c.out)));
  bool exited_ok = WIFEXITED(c.status) && WEXITSTATUS(c.status) == 0;
  if (!exited_ok || token.empty())
    return Result<std::string>::fail(
        {"no API key set and `az account get-access-token` failed (run `az login` or set "
         "AZURE_AI_FOUNDRY_API_KEY)",
         {}});
  return Result<std::string>::ok(std::move(token));
}

}  // namespace velmora
