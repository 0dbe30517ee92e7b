// Test helper for the walker: points HOME and XDG_CONFIG_HOME at a scratch
// folder for the lifetime of the object, so the developer's own git
// configuration (and global excludes file) cannot leak into a test, and puts
// the previous values back afterwards.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace velmora::test {

class ScopedHome {
 public:
  explicit ScopedHome(const std::filesystem::path& home, const std::filesystem::path& xdg = {})
      : old_home_(get("HOME")), old_xdg_(get("XDG_CONFIG_HOME")) {
    setenv("HOME", home.c_str(), 1);
    if (xdg.empty()) unsetenv("XDG_CONFIG_HOME");
    else setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  }
  ~ScopedHome() {
    put("HOME", old_home_);
    put("XDG_CONFIG_HOME", old_xdg_);
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  static std::optional<std::string> get(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  static void put(const char* name, const std::optional<std::string>& v) {
    if (v) setenv(name, v->c_str(), 1);
    else unsetenv(name);
  }
  std::optional<std::string> old_home_, old_xdg_;
};

}  // namespace velmora::test
