// `velmora mcp`: the commands offered to an agent as MCP tools. Each tool
// checks its arguments against its declared table, confines every path to the
// session's roots, and runs the same function as the command line; units stay
// in memory between calls (files re-extracted only when their size or time
// stamp changed).
#include <iostream>

#include <fmt/format.h>

#include "base/spawn.h"
#include "base/text.h"
#include "cli/commands.h"
#include "cli/scan.h"
#include "discover/diff_reader.h"
#include "extract/unit_memo.h"
#include "mcp/arguments.h"
#include "report/json_forms.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using mcp::ArgSpec;
using mcp::ArgType;
using mcp::CallContext;
using mcp::json;
using mcp::ToolResult;

// ---- paths

bool within(const fs::path& path, const fs::path& root) {
  // Compares whole components, not characters, so /a/bc is not within /a/b. Empty root components
  // are skipped, and every other root component must match the path's component at the same
  // position.
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // the trailing "" of a root ending in '/'
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// `given` as the tools use it: relative paths start at the first root. Fails,
// naming the path, when it leads outside every root (links resolved).
Result<fs::path> resolve(const std::string& given, const CallContext& ctx) {
  using R = Result<fs::path>;
  // Empty paths and paths holding NUL are refused before any file system call is made.
  if (given.empty()) return R::fail({"empty path", {}});
  if (given.find('\0') != std::string::npos) return R::fail({"path contains a NUL character", {}});
  // Relative paths are joined to the first root, so ctx.roots must not be empty.
  fs::path p = fs::path(given).is_absolute() ? fs::path(given) : ctx.roots.front() / given;
  p = p.lexically_normal();
  // A trailing separator leaves an empty file name. Dropping it makes "dir/" compare as "dir",
  // while a bare root path such as "/" is kept as it is.
  if (!p.has_filename() && p != p.root_path()) p = p.parent_path();  // "dir/" → "dir"
  std::error_code ec;
  // The roots check runs on the canonical form, with links in the existing part resolved, so a
  // link inside a root that points outside it is refused. The path returned is still the
  // normalized, unresolved one.
  fs::path real = fs::weakly_canonical(p, ec);
  if (ec) return R::fail({"cannot resolve path " + given, {os_error_text(ec.value())}});
  for (const fs::path& root : ctx.roots)
    if (within(real, root)) return R::ok(p);
  return R::fail({"path outside the allowed roots: " + given, {}});
}

// Flattens an error and its causes into one text for the client: the message "reading x" with the
// cause "no such file" gives "reading x: no such file".
ToolResult error_result(const Error& e) {
  std::string text = e.message;
  for (const std::string& c : e.causes) text += ": " + c;
  return ToolResult::fail(std::move(text));
}

// ---- arguments shared by several tools

const char* kPathsHelp = "Folders to examine, relative to the first root (default: the first root)";
const char* kExcludeHelp = "Globs to skip, gitignore syntax (e.g. \"**/generated/**\"); .gitignore is honoured anyway";
const char* kMinNameHelp = "Minimum name similarity, 0 to 1 (0 also reports look-alikes with unrelated names)";
const char* kProfileHelp = "copies: same-name copy-paste (default); reimpl: renamed re-implementations (use min_name 0)";

const char* kLanguagesHelp =
    "Languages to read: python, typescript (.ts and .tsx), javascript (.js .jsx .mjs .cjs); default python and "
    "typescript";

// Shared by review, check_diff, units and scan, so all four accept the same language names.
ArgSpec languages_spec() { return {"languages", ArgType::Texts, kLanguagesHelp}; }

// The `languages` argument as a set; an unknown name is the caller's error.
Result<LangSet> languages_of(const json& a) {
  // When the argument is absent, the default set applies.
  if (!a.contains("languages")) return Result<LangSet>::ok(kDefaultLangs);
  std::string list;
  // The names are joined with commas so the command line's parser reads them: ["python",
  // "javascript"] becomes "python,javascript".
  for (const json& name : a["languages"]) list += (list.empty() ? "" : ",") + name.get<std::string>();
  if (auto set = parse_lang_list(list)) return Result<LangSet>::ok(*set);
  // The argument is echoed back with invalid UTF-8 replaced, so a bad name cannot make the dump
  // throw.
  return Result<LangSet>::fail({"argument `languages` must name python, typescript or javascript, got " +
                                    a["languages"].dump(-1, ' ', false, json::error_handler_t::replace),
                                {}});
}

ArgSpec profile_spec() { return {"profile", ArgType::Text, kProfileHelp, false, {"copies", "reimpl"}}; }
ArgSpec min_name_spec() { return {"min_name", ArgType::Number, kMinNameHelp}; }
ArgSpec min_lines_spec() {
  return {"min_lines", ArgType::Count, "Ignore units shorter than this many lines (default 6)", false, {}, UINT32_MAX};
}

// The matching options that review, check_diff and scan share.
template <class Args>
void read_match_options(const json& a, Args& args) {
  // Each option absent from the call keeps the value already in args.
  args.threshold = a.value("threshold", args.threshold);
  args.min_name = a.value("min_name", args.min_name);
  args.min_lines = a.value("min_lines", args.min_lines);
  // Any profile text other than "reimpl", including an absent one, selects copies.
  args.profile = a.value("profile", std::string("copies")) == "reimpl" ? Profile::Reimpl : Profile::Copies;
}

UnitLoader memo_loader(UnitMemo& memo, LangSet langs) {
  // The loader holds the memo by reference and ignores the progress counter. The loaded tree's
  // second member is left empty.
  return [&memo, langs](const fs::path& root, const std::vector<std::string>& excludes, ProgressCount*) {
    return LoadedTree{load_units_memo(memo, root, excludes, langs), {}};
  };
}

Result<std::vector<std::string>> folders_of(const json& a, const CallContext& ctx) {
  using R = Result<std::vector<std::string>>;
  // No paths means the first root. The first path that fails to resolve fails the whole call, and
  // each accepted path is passed on in its normalized form.
  std::vector<std::string> given = a.value("paths", std::vector<std::string>{});
  if (given.empty()) given.push_back(path_text(ctx.roots.front()));
  std::vector<std::string> out;
  for (const std::string& g : given) {
    auto p = resolve(g, ctx);
    if (!p.is_ok()) return R::fail(p.error);
    out.push_back(path_text(*p.value));
  }
  return R::ok(std::move(out));
}

// ---- the tools

const std::vector<ArgSpec>& review_specs() {
  // Built once and kept for the life of the process, because tool() captures the table by
  // reference for its argument check.
  static const std::vector<ArgSpec> specs = {
      {"paths", ArgType::Texts, kPathsHelp},
      {"exclude", ArgType::Texts, kExcludeHelp},
      languages_spec(),
      {"tier", ArgType::Text, "Only one tier", false, {"identical", "near", "similar"}},
      {"offset", ArgType::Count, "Skip the first N groups (paging; the result names the next offset)"},
      {"max_groups", ArgType::Count, "Groups per page (default 40)"},
      {"brief", ArgType::Flag, "One line per group in the text (scan many, then page to the interesting ones)"},
      {"preview_lines", ArgType::Count, "Source lines previewed per group (default 8)"},
      {"threshold", ArgType::Number, "Score floor, 0 to 1 (default 0.45): lower finds more, higher finds fewer"},
      min_name_spec(),
      min_lines_spec(),
      {"skip_tests", ArgType::Flag, "Ignore test code"},
      profile_spec(),
  };
  return specs;
}

ToolResult review_tool(UnitMemo& memo, const json& a, const CallContext& ctx) {
  // Paths and languages are checked before any option is read, so a bad path or language fails the
  // call first.
  auto folders = folders_of(a, ctx);
  if (!folders.is_ok()) return error_result(folders.error);
  auto langs = languages_of(a);
  if (!langs.is_ok()) return error_result(langs.error);
  ReviewArgs args;
  args.paths = *folders.value;
  args.exclude = a.value("exclude", args.exclude);
  // The tier is set only when given, so otherwise ReviewArgs keeps its own default.
  if (a.contains("tier")) args.tier = a["tier"].get<std::string>();
  args.offset = a.value("offset", args.offset);
  args.max_groups = a.value("max_groups", args.max_groups);
  args.brief = a.value("brief", args.brief);
  args.preview_lines = a.value("preview_lines", args.preview_lines);
  args.skip_tests = a.value("skip_tests", args.skip_tests);
  read_match_options(a, args);
  auto r = review_result(args, memo_loader(memo, *langs.value));
  if (!r.is_ok()) return error_result(r.error);
  const ReviewResult& rr = *r.value;
  // The same ranked page is rendered twice, once as Markdown text and once as structured JSON that
  // also carries rr.root.
  std::string text = review::render(rr.ranked.entries, rr.ranked.units, rr.files, rr.options);
  json structured = review::render_json(rr.ranked, rr.files, rr.options, rr.root);
  // Without structured output the model gets both forms as text.
  if (!ctx.structured) text += "\n```json\n" + pretty_json(structured) + "\n```\n";
  return {std::move(text), std::move(structured), false};
}

const std::vector<ArgSpec>& check_diff_specs() {
  static const std::vector<ArgSpec> specs = {
      {"diff", ArgType::Text, "A unified diff (as `git diff` prints it); give this or `range`"},
      {"range", ArgType::Text, "A git revision range such as main..HEAD, diffed in `repo`; give this or `diff`"},
      {"repo", ArgType::Text, "The repository folder: the code to compare against, where the diff's paths start (default: the first root)"},
      {"threshold", ArgType::Number, "Score floor, 0 to 1 (default 0.4)"},
      {"min_tokens", ArgType::Count, "Ignore units with fewer tokens (default 8)"},
      min_name_spec(),
      min_lines_spec(),
      profile_spec(),
      languages_spec(),
  };
  return specs;
}

// A revision range handed to git as one argument: it may not look like an
// option, and holds no white space or control characters.
std::optional<std::string> range_problem(const std::string& range) {
  // A leading '-' would let git read the range as an option. Every byte up to and including space,
  // which covers tabs and newlines, is refused, and so is DEL. "main..HEAD" passes; "--output=x"
  // does not.
  if (range.empty()) return "empty range";
  if (range[0] == '-') return "a range may not start with '-'";
  for (unsigned char c : range)
    if (c <= ' ' || c == 0x7f) return "a range may not contain spaces or control characters";
  return std::nullopt;
}

Result<std::string> git_diff(const fs::path& repo, const std::string& range) {
  using R = Result<std::string>;
  // No shell; the repository's configuration cannot swap in an external diff
  // program or a file-system monitor; paths come out relative to `repo`.
  Captured c = run_capturing_stdout({"git", "-c", "core.fsmonitor=false", "-C", path_text(repo), "diff",
                                     "--no-color", "--no-ext-diff", "--no-textconv", "--relative", range, "--"});
  // A spawn error means git never ran. A run that did not exit successfully is reported
  // separately, naming the range and the folder.
  if (c.spawn_error != 0) return R::fail({"git could not be started", {os_error_text(c.spawn_error)}});
  if (!exited_ok(c)) return R::fail({"git diff " + range + " failed in " + path_text(repo), {}});
  // The output becomes text for the client, so it must be valid UTF-8.
  if (!is_valid_utf8(c.out)) return R::fail({"git diff output is not valid UTF-8", {}});
  return R::ok(std::move(c.out));
}

ToolResult check_diff_tool(UnitMemo& memo, const json& a, const CallContext& ctx) {
  // Equal answers mean both arguments were given or neither was.
  if (a.contains("diff") == a.contains("range")) return ToolResult::fail("give exactly one of `diff` and `range`");
  // The repository defaults to the first root and must itself lie below a root.
  auto repo = resolve(a.value("repo", path_text(ctx.roots.front())), ctx);
  if (!repo.is_ok()) return error_result(repo.error);
  std::string diff;
  if (a.contains("range")) {
    std::string range = a["range"].get<std::string>();
    if (auto problem = range_problem(range)) return ToolResult::fail("invalid range `" + range + "`: " + *problem);
    auto text = git_diff(*repo.value, range);
    if (!text.is_ok()) return error_result(text.error);
    diff = std::move(*text.value);
  } else {
    diff = a["diff"].get<std::string>();
  }
  // The diff names the files to read: each must stay below the roots.
  for (const auto& [path, ranges] : added_ranges(diff)) {
    // Each file the diff adds lines to is joined to the repository folder and checked, so a diff
    // naming ../outside.py fails the call with the diff's own spelling of the path.
    auto p = resolve(path_text(*repo.value / path), ctx);
    if (!p.is_ok()) return ToolResult::fail("path outside the allowed roots: " + path);
  }
  auto langs = languages_of(a);
  if (!langs.is_ok()) return error_result(langs.error);
  DiffArgs args;
  args.repo = path_text(*repo.value);
  // The language set goes into both the arguments and the memo loader.
  args.tree.langs = *langs.value;
  args.min_tokens = a.value("min_tokens", args.min_tokens);
  read_match_options(a, args);
  auto found = diff_findings(args, diff, memo_loader(memo, *langs.value));
  if (!found.is_ok()) return error_result(found.error);
  json matches = json::array();
  for (const Match& m : found.value->matches) matches.push_back(to_json(m));
  // The structured content carries the `checked` value and every match; the text form comes from
  // diff_output.
  json structured = {{"checked", found.value->checked}, {"matches", std::move(matches)}};
  return {diff_output(*found.value, false), std::move(structured), false};
}

const std::vector<ArgSpec>& show_specs() {
  static const std::vector<ArgSpec> specs = {
      {"location", ArgType::Text, "path:START-END as every report prints it (e.g. src/a.py:10-40)", true},
  };
  return specs;
}

ToolResult show_tool(const json& a, const CallContext& ctx) {
  std::string location = a["location"].get<std::string>();
  // Only the part before the last colon is resolved. The range, colon included, is appended back,
  // and show_text splits at the last colon again, which is still the one before the range.
  size_t colon = location.rfind(':');
  if (colon == std::string::npos) return ToolResult::fail("expected path:START-END");
  auto path = resolve(location.substr(0, colon), ctx);
  if (!path.is_ok()) return error_result(path.error);
  auto text = show_text(path_text(*path.value) + location.substr(colon));
  if (!text.is_ok()) return error_result(text.error);
  return {std::move(*text.value), std::nullopt, false};
}

const std::vector<ArgSpec>& units_specs() {
  static const std::vector<ArgSpec> specs = {
      {"path", ArgType::Text, "A folder or source file (default: the first root)"},
      languages_spec(),
  };
  return specs;
}

ToolResult units_tool(UnitMemo& memo, const json& a, const CallContext& ctx) {
  // Defaults to the first root; this tool passes no excludes.
  auto path = resolve(a.value("path", path_text(ctx.roots.front())), ctx);
  if (!path.is_ok()) return error_result(path.error);
  auto langs = languages_of(a);
  if (!langs.is_ok()) return error_result(langs.error);
  return {units_text(load_units_memo(memo, *path.value, {}, *langs.value)), std::nullopt, false};
}

const std::vector<ArgSpec>& scan_specs() {
  static const std::vector<ArgSpec> specs = {
      {"paths", ArgType::Texts, kPathsHelp},
      {"exclude", ArgType::Texts, kExcludeHelp},
      languages_spec(),
      {"threshold", ArgType::Number, "Score floor, 0 to 1 (default 0.6)"},
      {"min_tokens", ArgType::Count, "Ignore units with fewer tokens (default 8)"},
      min_name_spec(),
      min_lines_spec(),
      {"skip_tests", ArgType::Flag, "Ignore test code"},
      {"cross_file", ArgType::Flag, "Only pairs whose units are in different files"},
      profile_spec(),
  };
  return specs;
}

ToolResult scan_tool(UnitMemo& memo, const json& a, const CallContext& ctx) {
  auto folders = folders_of(a, ctx);
  if (!folders.is_ok()) return error_result(folders.error);
  auto langs = languages_of(a);
  if (!langs.is_ok()) return error_result(langs.error);
  ScanArgs args;
  args.paths = *folders.value;
  args.exclude = a.value("exclude", args.exclude);
  args.min_tokens = a.value("min_tokens", args.min_tokens);
  args.skip_tests = a.value("skip_tests", args.skip_tests);
  args.cross_file = a.value("cross_file", args.cross_file);
  read_match_options(a, args);
  args.json = true;
  auto found = scan_findings(args, memo_loader(memo, *langs.value));
  if (!found.is_ok()) return error_result(found.error);
  json groups = json::array();
  // Pairs are joined into groups for the structured content, while the text comes from render_scan
  // with the same arguments.
  for (const DuplicateGroup& g : duplicate_groups(found.value->matches)) groups.push_back(to_json(g));
  json structured = {{"units_scanned", found.value->units_scanned}, {"groups", groups}};
  return {render_scan(args, *found.value), std::move(structured), false};
}

// A tool whose arguments are checked against its table before it runs.
mcp::Tool tool(std::string name, std::string description, const std::vector<ArgSpec>& specs,
               std::function<ToolResult(const json&, const CallContext&)> body) {
  // The schema given to the client is built from the same table the wrapper checks against, and a
  // call that fails the check never reaches the body.
  return {std::move(name), std::move(description), mcp::schema_of(specs),
          [&specs, body = std::move(body)](const json& a, const CallContext& ctx) {
            if (auto problem = mcp::check_arguments(a, specs)) return ToolResult::fail(*problem);
            return body(a, ctx);
          }};
}

}  // namespace

Outcome run_mcp(const McpArgs&) {
  // One memo serves every tool below for the whole session, and each lambda holds it by reference;
  // this is what keeps units in memory between calls.
  UnitMemo memo;
  std::vector<mcp::Tool> tools = {
      tool("review",
           "Duplicate-code candidates of Python/TypeScript folders, ranked (IDENTICAL, NEAR-COPY, SIMILAR) as a "
           "Markdown report with signals, what differs, a line diff and a preview per group; the structured "
           "content has the same page with stable group ids. Page with offset; verify each group with show.",
           review_specs(), [&memo](const json& a, const CallContext& c) { return review_tool(memo, a, c); }),
      tool("check_diff",
           "Does a change duplicate existing code? Matches the functions a unified diff (or a git range) adds or "
           "changes against the whole repository as it is on disk.",
           check_diff_specs(), [&memo](const json& a, const CallContext& c) { return check_diff_tool(memo, a, c); }),
      tool("show", "Numbered source lines of a location path:START-END, as the other tools print them.",
           show_specs(), show_tool),
      tool("units", "Every unit (function, method, class, module value) found below a path, one per line.",
           units_specs(), [&memo](const json& a, const CallContext& c) { return units_tool(memo, a, c); }),
      tool("scan",
           "Similar-code groups of one or more folders as JSON (pairs joined into groups, best score first); "
           "for programs. Prefer review to read and judge candidates.",
           scan_specs(), [&memo](const json& a, const CallContext& c) { return scan_tool(memo, a, c); }),
  };
  mcp::ServerInfo info{"velmora", "0.1.0",
                       "Finds duplicate and near-duplicate code in Python and TypeScript. Start with review; "
                       "open a finding with show; check a change with check_diff."};
  std::error_code ec;
  // If the working folder cannot be read, ec is set and cwd is an empty path, which is passed to
  // serve unchanged.
  fs::path cwd = fs::current_path(ec);
  mcp::serve(std::cin, std::cout, std::cerr, info, tools, cwd);
  // The command reports success whatever happened during serving.
  return Outcome::ok();
}

}  // namespace velmora
