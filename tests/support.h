// Shared test helpers: running the built binary, scratch folders, files.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::test {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the velmora binary with `args` (no shell), feeding `input` on standard
// input, in folder `cwd` (the current one when empty). `env` entries
// ("NAME=value") are added to the environment.
RunResult run_velmora(const std::vector<std::string>& args, const std::string& input = "",
                      const std::filesystem::path& cwd = {}, const std::vector<std::string>& env = {});

// Runs any program the same way (for git and the like).
RunResult run_program(const std::vector<std::string>& argv, const std::string& input = "",
                      const std::filesystem::path& cwd = {}, const std::vector<std::string>& env = {});

// A fresh folder under the system temp folder, removed when the object dies.
struct TempDir {
  std::filesystem::path path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path operator/(const std::string& rel) const { return path / rel; }
};

// Writes `content` to `path`, creating parent folders.
void write_file(const std::filesystem::path& path, const std::string& content);
std::string read_file(const std::filesystem::path& path);

std::filesystem::path fixture(const std::string& rel);  // tests/fixtures/rel

// An eight-line Python function (load_rows) for trees that plant a copy.
extern const char* const kLoadRows;

}  // namespace velmora::test
