// The two directory walks on generated trees: hidden and pruned folders,
// ignore files in and above the tree, override globs, links, special files,
// unreadable folders, single-file and missing roots, listing order.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "discover/walk.h"
#include "support.h"
#include "walk_env.h"

using namespace velmora;
using namespace velmora::test;
namespace fs = std::filesystem;

namespace {

// A scratch tree with an empty home folder, so no global excludes apply.
struct Tree {
  // Owns the scratch folder. Root and home sit side by side in it, so nothing in home lies inside
  // the walked tree.
  TempDir tmp;
  fs::path root = tmp / "root";
  fs::path home = tmp / "home";
  // Both folders are made up front, so an empty tree and an empty home still exist when walked.
  Tree() { fs::create_directories(home); fs::create_directories(root); }
  // Paths are relative to root. Nested paths such as "a/y/x.py" are written with no separate
  // folder creation, so write_file must make the missing parents.
  void file(const std::string& rel, const std::string& content = "x = 1\n") { write_file(root / rel, content); }
};

// Sorting makes the comparison independent of listing order. Only the listing-order test checks
// that order.
std::vector<std::string> relative(const std::vector<fs::path>& paths, const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.lexically_relative(root).string());
  std::sort(out.begin(), out.end());
  return out;
}

// An empty root means the tree's own root. The same choice is used both for walking and for
// relativising, so results read like "sub/a.py".
std::vector<std::string> walked(const Tree& t, const std::vector<std::string>& excludes = {},
                                const fs::path& root = {}) {
  // The walk reads global git settings from the home folder, so for this call home points at the
  // empty scratch home.
  ScopedHome scoped(t.home);
  return relative(walk_files(root.empty() ? t.root : root, excludes), root.empty() ? t.root : root);
}

using Names = std::vector<std::string>;

}  // namespace

TEST(WalkFiles, SkipsHiddenAndPrunedFoldersAndNonSources) {
  Tree t;
  for (const char* f : {"a.py", "b.ts", "c.tsx", "d.mts", "e.cts", "D.PY", "f.js", "notes.md", ".hidden.py",
                        ".git/hooks/x.py", ".cache/y.py", "node_modules/m/z.ts", "src/__pycache__/c.py",
                        "x/venv/v.py", "x/.venv/w.py", "dist/d.ts", "lib/build/b.py", "target/t.py",
                        ".claude/c.py", ".codegraph/g.py", ".worktrees/w.py", "deep/er/still.py", "built/ok.py"})
    t.file(f);
  // Only lowercase .py and the TypeScript extensions survive. D.PY, f.js and notes.md drop by
  // extension, and .hidden.py and the dot folders drop as hidden. node_modules, __pycache__, venv,
  // dist, build and target are pruned at any depth, while built/ shows that the match is on the
  // whole folder name.
  EXPECT_EQ(walked(t), (Names{"a.py", "b.ts", "built/ok.py", "c.tsx", "d.mts", "deep/er/still.py", "e.cts"}));
}

TEST(WalkFiles, APrunedOrHiddenFolderGivenAsRootIsWalked) {
  Tree t;
  t.file("node_modules/pkg/index.ts");
  t.file("node_modules/pkg/dist/gone.ts");
  t.file(".hid/inside.py");
  // The root is walked though its own name is pruned, but the dist folder below it is still
  // pruned.
  EXPECT_EQ(walked(t, {}, t.root / "node_modules"), (Names{"pkg/index.ts"}));
  EXPECT_EQ(walked(t, {}, t.root / ".hid"), (Names{"inside.py"}));
}

TEST(WalkFiles, GitignoreHonouredOutsideARepository) {
  Tree t;
  // The unanchored name also matches inside sub/, and the trailing slash drops the old folder with
  // its contents.
  t.file(".gitignore", "skip.py\nold/\n");
  t.file("skip.py");
  t.file("keep.py");
  t.file("old/a.py");
  t.file("sub/skip.py");
  // There is no .git above the tree, so the .gitignore is honoured without a repository.
  ASSERT_FALSE(fs::exists(t.tmp / ".git"));
  EXPECT_EQ(walked(t), (Names{"keep.py"}));
}

TEST(WalkFiles, DotIgnoreBeatsGitignore) {
  Tree t;
  t.file(".gitignore", "a.py\nb.py\n");
  // A .ignore re-include wins over a deeper .gitignore too: the .ignore
  // files are consulted as a whole before any .gitignore.
  t.file("sub/.gitignore", "keep.py\n");
  t.file(".ignore", "!a.py\nc.py\n!keep.py\n");
  for (const char* f : {"a.py", "b.py", "c.py", "d.py", "sub/keep.py"}) t.file(f);
  // a.py is ignored by .gitignore but brought back by .ignore, and b.py stays ignored. c.py is
  // ignored by .ignore alone. sub/keep.py is re-included against the deeper sub/.gitignore.
  EXPECT_EQ(walked(t), (Names{"a.py", "d.py", "sub/keep.py"}));
}

TEST(WalkFiles, IgnoreFilesAboveTheRootApplyRelativeToTheirFolder) {
  Tree t;
  t.file(".gitignore", "*.log.py\ninner/anchored.py\n/inner/also.py\n");
  t.file("inner/.ignore", "!kept.log.py\n");
  // The repository's exclude file lies above the walked root, yet it still drops inner/ex.py.
  t.file(".git/info/exclude", "inner/ex.py\n");
  for (const char* f : {"inner/ex.py", "inner/a.py", "inner/x.log.py", "inner/kept.log.py", "inner/anchored.py",
                        "inner/also.py", "inner/deep/anchored.py"})
    t.file(f);
  EXPECT_EQ(walked(t, {}, t.root / "inner"), (Names{"a.py", "deep/anchored.py", "kept.log.py"}));
}

TEST(WalkFiles, RepositoryExcludeFileAndGlobalExcludesFile) {
  Tree t;
  t.file(".git/info/exclude", "# comment\nlocal.py\n");
  // The tilde in excludesFile is expanded against the scoped home.
  write_file(t.home / ".gitconfig", "[core]\n\texcludesFile = ~/global-ignore\n");
  write_file(t.home / "global-ignore", "*.tsx\n");
  for (const char* f : {"local.py", "a.py", "b.tsx", "sub/local.py"}) t.file(f);
  // local.py matches at any depth, so sub/local.py drops too, and the global file drops b.tsx.
  EXPECT_EQ(walked(t), (Names{"a.py"}));
  // A .gitignore re-include beats both.
  t.file(".gitignore", "!b.tsx\n!local.py\n");
  EXPECT_EQ(walked(t), (Names{"a.py", "b.tsx", "local.py", "sub/local.py"}));
}

TEST(WalkFiles, WorktreeGitFileLeadsToTheCommonExcludeFile) {
  Tree t;
  fs::path main_git = t.tmp / "main.git";
  write_file(main_git / "info/exclude", "wt-only.py\n");
  write_file(main_git / "worktrees/w/commondir", "../..\n");
  // The worktree's .git is a file naming its gitdir. That folder's commondir, "../..", leads back
  // to main.git, whose info/exclude drops wt-only.py.
  t.file(".git", "gitdir: " + (main_git / "worktrees/w").string() + "\n");
  t.file("wt-only.py");
  t.file("a.py");
  EXPECT_EQ(walked(t), (Names{"a.py"}));
}

TEST(WalkFiles, XdgIgnoreFileIsTheDefaultGlobalFile) {
  Tree t;
  write_file(t.tmp / "xdg/git/ignore", "g.py\n");
  t.file("g.py");
  t.file("h.py");
  // With no .gitconfig in home, git/ignore under the given XDG folder serves as the global
  // excludes file.
  ScopedHome scoped(t.home, t.tmp / "xdg");
  EXPECT_EQ(relative(walk_files(t.root, {}), t.root), (Names{"h.py"}));
}

TEST(WalkFiles, ExcludeGlobsDropSubtreesAndBadGlobsAreIgnored) {
  Tree t;
  for (const char* f : {"a.py", "generated/g.py", "src/generated/deep/g.ts", "src/keep.ts", "tests/t_x.py",
                        "tests/ok.py", "vendored/v.py"})
    t.file(f);
  // The unclosed bracket is dropped without disturbing the other globs. A bare folder name drops
  // its whole subtree, and the ** glob matches generated folders both at the root and deeper.
  EXPECT_EQ(walked(t, {"**/generated/**", "[unclosed", "tests/t_*.py", "vendored"}),
            (Names{"a.py", "src/keep.ts", "tests/ok.py"}));
  // Overrides win over a .gitignore re-include.
  t.file(".gitignore", "!a.py\n");
  // Only a.py is overridden now, so everything the earlier globs dropped comes back. The
  // .gitignore re-include of a.py still loses to the override.
  EXPECT_EQ(walked(t, {"a.py"}), (Names{"generated/g.py", "src/generated/deep/g.ts", "src/keep.ts", "tests/ok.py",
                                        "tests/t_x.py", "vendored/v.py"}));
}

TEST(WalkFiles, AReIncludedHiddenFolderIsWalked) {
  Tree t;
  t.file(".gitignore", "!.config/\n");
  t.file(".config/c.py");
  t.file(".other/o.py");
  // The negated folder pattern lets .config be entered, while .other is still skipped as hidden.
  EXPECT_EQ(walked(t), (Names{".config/c.py"}));
}

TEST(WalkFiles, LinksAreNotFollowedAndSpecialFilesNeverBlock) {
  Tree t;
  t.file("real/a.py");
  t.file("outside.py");
  // This link points back to the root, so following it would loop.
  fs::create_directory_symlink(t.root, t.root / "real/loop");
  fs::create_directory_symlink(t.root / "real", t.root / "dirlink");
  fs::create_symlink(t.root / "outside.py", t.root / "link.py");
  // The named pipe matches the .py extension and must not be opened: with no writer, reading it
  // would block.
  ASSERT_EQ(mkfifo((t.root / "pipe.py").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((t.root / "real/.gitignore").c_str(), 0644), 0);  // would block if read
  // Neither directory link is entered. link.py, a link to a file, is not listed even though its
  // target is a source file.
  EXPECT_EQ(walked(t), (Names{"outside.py", "real/a.py"}));
  ScopedHome scoped(t.home);
  EXPECT_EQ(relative(walk_plain(t.root), t.root), (Names{"outside.py", "real/a.py"}));
}

TEST(WalkFiles, UnreadableFolderIsSkipped) {
  Tree t;
  t.file("open/a.py");
  t.file("locked/b.py");
  fs::permissions(t.root / "locked", fs::perms::none);
  Names got = walked(t);
  // The root user ignores permission bits, so the locked folder may still be read.
  if (geteuid() == 0) {
    // Permissions do not stop root; only check the walk completes.
    EXPECT_FALSE(got.empty());
  } else {
    EXPECT_EQ(got, (Names{"open/a.py"}));
  }
}

TEST(WalkFiles, SingleFileAndMissingRoots) {
  Tree t;
  t.file("one.py");
  t.file("notes.txt");
  fs::create_symlink(t.root / "one.py", t.tmp / "alias.py");
  ScopedHome scoped(t.home);
  EXPECT_EQ(walk_files(t.root / "one.py", {}), (std::vector<fs::path>{t.root / "one.py"}));
  // A link given as the root is returned as given, unlike links met inside a tree.
  EXPECT_EQ(walk_files(t.tmp / "alias.py", {}), (std::vector<fs::path>{t.tmp / "alias.py"}));
  // A single-file root must still pass the extension filter. A missing root yields an empty list
  // rather than an error.
  EXPECT_TRUE(walk_files(t.root / "notes.txt", {}).empty());
  EXPECT_TRUE(walk_files(t.root / "missing", {}).empty());
  EXPECT_TRUE(walk_plain(t.root / "missing").empty());
  EXPECT_EQ(walk_plain(t.root / "one.py"), (std::vector<fs::path>{t.root / "one.py"}));
}

TEST(WalkFiles, PathsAreRootJoinedInListingOrderDepthFirst) {
  Tree t;
  for (const char* f : {"b.py", "a/z.py", "a/y/x.py", "c.ts", "a/w.py", "d/e.py"}) t.file(f);
  // The expected order: the same listing, read with the library iterator.
  std::vector<fs::path> expected;
  // Recurses as soon as a folder is met, so the files below it come before its later siblings:
  // depth first, in directory_iterator order.
  std::function<void(const fs::path&)> visit = [&](const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.is_directory()) visit(e.path());
      else expected.push_back(e.path());
    }
  };
  visit(t.root);
  ScopedHome scoped(t.home);
  EXPECT_EQ(walk_files(t.root, {}), expected);
  EXPECT_EQ(walk_plain(t.root), expected);
  // A trailing separator on the root does not double it.
  std::vector<fs::path> with_slash = walk_files(t.root.string() + "/", {});
  ASSERT_EQ(with_slash.size(), expected.size());
  // Joining must not produce a doubled separator such as root//b.py.
  EXPECT_EQ(with_slash[0].string().find("//"), std::string::npos);
}

TEST(WalkFiles, HasNoDepthLimit) {
  Tree t;
  std::string rel;
  // 150 nested folders, which is 300 characters of "d/" before the leaf.
  for (int i = 0; i < 150; ++i) rel += "d/";
  t.file(rel + "leaf.py");
  Names got = walked(t);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], rel + "leaf.py");
}

TEST(WalkPlain, IncludesHiddenPrunedAndIgnoredFiles) {
  Tree t;
  t.file(".gitignore", "*.py\n");
  for (const char* f : {"a.py", ".hidden/h.py", "node_modules/n.ts", "build/b.py", "x.gen.py", "doc.md"}) t.file(f);
  ScopedHome scoped(t.home);
  // walk_plain keeps hidden, pruned and ignored files but still filters by extension, so doc.md is
  // absent.
  EXPECT_EQ(relative(walk_plain(t.root), t.root),
            (Names{".hidden/h.py", "a.py", "build/b.py", "node_modules/n.ts", "x.gen.py"}));
  // walk_files drops every file here: the .py files by the .gitignore, .hidden as hidden, and
  // node_modules as pruned.
  EXPECT_TRUE(walk_files(t.root, {}).empty());
}
