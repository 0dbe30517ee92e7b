// Which paths of a diff stay inside the repository.
#include <gtest/gtest.h>

#include "discover/repo_path.h"
#include "support.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

TEST(RepoPathTest, EscapesByTextAndByLink) {
  test::TempDir dir;
  const fs::path repo = dir / "repo";
  test::write_file(repo / "pkg/mod.py", "x = 1\n");
  test::write_file(dir / "outside/secret.py", "x = 1\n");
  fs::create_directory_symlink(dir / "outside", repo / "out");
  fs::create_symlink(dir / "outside/secret.py", repo / "pkg/secret.py");
  fs::create_symlink("mod.py", repo / "pkg/alias.py");  // points inside, still a link

  const std::vector<std::pair<std::string, RepoPath>> cases = {
      {"pkg/mod.py", RepoPath::Inside},
      {"./pkg//mod.py", RepoPath::Inside},
      {"pkg/../pkg/mod.py", RepoPath::Inside},
      {"pkg/new/file.py", RepoPath::Inside},  // missing: nothing to read, nothing to refuse
      {"", RepoPath::Inside},
      {"/etc/passwd", RepoPath::Absolute},
      {(dir / "outside/secret.py").string(), RepoPath::Absolute},
      {"../outside/secret.py", RepoPath::ClimbsOut},
      {"pkg/../../outside/secret.py", RepoPath::ClimbsOut},
      {"./../repo/pkg/mod.py", RepoPath::ClimbsOut},
      {"missing/../../x.py", RepoPath::ClimbsOut},
      {"out/secret.py", RepoPath::Link},
      {"out/../repo/pkg/mod.py", RepoPath::Link},  // the kernel would leave through the link
      {"pkg/secret.py", RepoPath::Link},
      {"pkg/alias.py", RepoPath::Link},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(classify_repo_path(repo, path), want) << path;

  // The root itself may be reached through a link.
  fs::create_directory_symlink(repo, dir / "repo-link");
  EXPECT_EQ(classify_repo_path(dir / "repo-link", "pkg/mod.py"), RepoPath::Inside);
  EXPECT_EQ(classify_repo_path(dir / "repo-link/", "pkg/secret.py"), RepoPath::Link);
}

}  // namespace
}  // namespace velmora
