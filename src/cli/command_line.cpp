/*
 * Builds the program's command line with CLI11 and turns argv into one parsed subcommand record (a
 * Cmd) plus an exit status. Each define_* function registers a subcommand's options through
 * Builder, binding them by reference to fields of a local Args record whose defaults must already
 * be set, because the help text reads them at registration. parse_command_line parses, handles
 * help, version and usage errors, and lets the configuration file fill options for diff, review
 * and scan. It then copies the Args record of the subcommand that was parsed. Numbers are checked
 * by the decimal parsers here rather than by CLI11's own conversions.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>

#include <CLI/CLI.hpp>

#include "base/decimal.h"
#include "base/numfmt.h"
#include "base/version.h"
#include "cli/config_options.h"
#include "discover/ignore.h"

namespace velmora {
namespace {

constexpr const char* kAbout = "Detect duplicate/similar code in Python and TypeScript";
// The text -V/--version prints: the program name, a space, then kVersionNumber.
const std::string kVersion = std::string("velmora ") + kVersionNumber;
constexpr const char* kEmbedHeading =
    "Optional semantic name similarity (Azure AI Foundry / Azure OpenAI / OpenAI-compatible "
    "embeddings). Configure with AZURE_AI_FOUNDRY_ENDPOINT, AZURE_AI_FOUNDRY_API_KEY (or `az "
    "login`) and AZURE_AI_FOUNDRY_EMBEDDING_DEPLOYMENT. Vectors are cached in a flat file";
constexpr const char* kProfileHelp =
    "`copies`: tuned on real repos, favours same-name copy-paste. `reimpl`: structure-heavy, "
    "finds renamed re-implementations (experimental, use with --min-name 0). `balanced`: finds copies whatever "
    "their names, tiny units only when near-identical (recommended for CI)";
constexpr const char* kBaselineHelp =
    "Leave out the pairs recorded in FILE (by `scan --write-baseline`); --fail-on-found counts only new ones";
constexpr const char* kSarifHelp = "Print a SARIF 2.1.0 log (for code-scanning dashboards)";
constexpr const char* kHtmlHelp =
    "Also write a self-contained HTML report to FILE (summary, duplication map by folder, groups side by "
    "side); standard output is unchanged";
constexpr const char* kMinNameHelp =
    "Minimum name similarity (0 = also report look-alikes with unrelated names)";

// ---- value parsing: decimal integers (base/decimal.h) and decimal floats.

// Decimal notation: optional sign, digits with an optional point and exponent,
// or inf/infinity/nan in any case.
bool parse_float(const std::string& s, double& out) {
  // i skips one leading sign so that the word test and the digit scan both start after it; the
  // sign is applied later through s[0], or by strtod itself.
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::string rest = s.substr(i);
  std::string lower;
  for (char c : rest) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Case is folded only for these words: "-INF" gives negative infinity, "NaN" a quiet NaN,
  // negated when written "-nan".
  if (lower == "inf" || lower == "infinity" || lower == "nan") {
    double v = lower == "nan" ? std::numeric_limits<double>::quiet_NaN()
                              : std::numeric_limits<double>::infinity();
    out = (s[0] == '-') ? -v : v;
    return true;
  }
  // digits counts digits on both sides of the point, so "5." and ".5" pass while "." alone has
  // none and fails.
  size_t digits = 0, k = i;
  while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k, ++digits;
  if (k < s.size() && s[k] == '.') {
    ++k;
    while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k, ++digits;
  }
  if (digits == 0) return false;
  // An exponent needs at least one digit after its optional sign: "1e5" passes, "1e" and "1e+"
  // fail.
  if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
    ++k;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    size_t e = 0;
    while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k, ++e;
    if (e == 0) return false;
  }
  // Anything left over, such as "0x1p3", "1.5x" or a trailing space, is refused, so strtod only
  // ever sees text of the syntax checked above.
  if (k != s.size()) return false;
  // errno is cleared and strtod's result is stored as it comes, so "1e999" reads as infinity and
  // still counts as a valid value.
  errno = 0;
  out = std::strtod(s.c_str(), nullptr);
  return true;
}

// Whether an --exclude glob is one the walker can use (gitignore syntax: no
// unclosed "[" or "{", no reversed range, no trailing lone backslash).
bool glob_parses(const std::string& glob) { return !exclude_glob_error(glob); }

// Help for --exclude in diff and scan; review registers the option with an empty help.
constexpr const char* kExcludeHelp =
    "Glob to skip (gitignore syntax, repeatable), e.g. `--exclude '**/generated/**'`. "
    "`.gitignore` is honoured automatically";

// Appends the shown default to a help text: ("Diff file", "-") gives "Diff file [default: -]",
// ("", "8") gives "[default: 8]", and an empty default leaves the help unchanged.
std::string with_default(const std::string& help, const std::string& def) {
  if (def.empty()) return help;
  return help.empty() ? "[default: " + def + "]" : help + " [default: " + def + "]";
}

// Options are registered as text and converted by our own parsers, so that
// the accepted syntax is exactly decimal (CLI11 would also take hex, octal or
// negative numbers for unsigned types).
struct Builder {
  // The subcommand the options are added to; each method registers on it in call order, which is
  // the order --help lists them in.
  CLI::App* app;

  // A plain string option stored by CLI11 itself; def is only shown in the help, and the target
  // keeps the value it already holds until the option is given.
  CLI::Option* text(const std::string& name, std::string& target, const std::string& value_name,
                    const std::string& help, const std::string& def = "") {
    return app->add_option(name, target, with_default(help, def))
        ->option_text("<" + value_name + ">");
  }

  // Sets the optional only when the option is given, so an absent option stays std::nullopt rather
  // than becoming an empty string; no default is shown.
  CLI::Option* opt_text(const std::string& name, std::optional<std::string>& target,
                        const std::string& value_name, const std::string& help) {
    return app
        ->add_option_function<std::string>(
            name, [&target](const std::string& v) { target = v; }, help)
        ->option_text("<" + value_name + ">");
  }

  template <class T>
  CLI::Option* integer(const std::string& name, T& target, const std::string& value_name,
                       const std::string& help) {
    // The default shown in help is the target's value at registration, so the Args record must
    // hold its defaults before this call.
    std::string def = std::to_string(target);
    // The value arrives as text; the validator below refuses what parse_decimal rejects before
    // this callback runs, so the callback only converts.
    auto* o = app->add_option_function<std::string>(
        name,
        [&target](const std::string& v) {
          uint64_t x = 0;
          parse_decimal(v, std::numeric_limits<T>::max(), x);
          target = static_cast<T>(x);
        },
        with_default(help, def));
    o->option_text("<" + value_name + ">");
    // A non-empty string from the validator is the error text; CLI11 raises it as a parse error,
    // which parse_or_exit prints and ends with status 2.
    o->check(CLI::Validator(
        [](std::string& v) {
          uint64_t x = 0;
          // The bound is the target type's maximum: "5000000000" passes for a uint64_t option such
          // as --max-file-size but exceeds the bound of a uint32_t one such as --min-lines.
          DecimalError e = parse_decimal(v, std::numeric_limits<T>::max(), x);
          return e == DecimalError::None ? std::string() : "invalid value '" + v + "': " + decimal_error_text(e);
        },
        ""));
    return o;
  }

  CLI::Option* real(const std::string& name, double& target, const std::string& value_name,
                    const std::string& help) {
    // The shown default is the target's value at registration, formatted by shortest().
    std::string def = shortest(target);
    auto* o = app->add_option_function<std::string>(
        name, [&target](const std::string& v) { parse_float(v, target); }, with_default(help, def));
    o->option_text("<" + value_name + ">");
    // parse_float refuses partial numbers, so "0.5x" fails with "invalid float literal", while
    // "nan" and "inf" pass.
    o->check(CLI::Validator(
        [](std::string& v) {
          double x;
          return parse_float(v, x) ? std::string() : "invalid value '" + v + "': invalid float literal";
        },
        ""));
    return o;
  }

  // A flag takes no value ("--json=false" is refused) and, like every option
  // that is not repeatable, may be given once.
  CLI::Option* flag(const std::string& name, bool& target, const std::string& help) {
    return app->add_flag(name, target, help)
        ->disable_flag_override()
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  }

  CLI::Option* profile(Profile& target, const std::string& help) {
    // The validator below refuses names profile_named does not know before this callback runs, so
    // value_or only guards the conversion.
    auto* o = app->add_option_function<std::string>(
        "--profile", [&target](const std::string& v) { target = profile_named(v).value_or(Profile::Copies); },
        with_default(help, "copies") + (help.empty() ? " " : " ") + "[possible values: copies, reimpl, balanced]");
    o->option_text("<PROFILE>");
    o->check(CLI::Validator(
        [](std::string& v) {
          return profile_named(v) ? std::string()
                                  : "invalid value '" + v + "' [possible values: copies, reimpl, balanced]";
        },
        ""));
    return o;
  }

  // A text option that takes one of a few words.
  CLI::Option* one_of(const std::string& name, std::string& target, const std::string& value_name,
                      std::vector<std::string> words, const std::string& help) {
    // The words joined with ", " form both the help's possible values and the error text:
    // {"score", "impact"} gives "score, impact".
    std::string list;
    for (const std::string& w : words) list += (list.empty() ? "" : ", ") + w;
    // The shown default is the target's current text, so review's --rank shows [default: score].
    auto* o = app->add_option(name, target, with_default(help, target) + " [possible values: " + list + "]")
                  ->option_text("<" + value_name + ">");
    o->check(CLI::Validator(
        [words, list](std::string& v) {
          return std::find(words.begin(), words.end(), v) != words.end()
                     ? std::string()
                     : "invalid value '" + v + "' [possible values: " + list + "]";
        },
        ""));
    return o;
  }

  // Both fragment options of a command; what completes the --fragments help sentence with that
  // command's scope.
  void fragments(FragmentArgs& f, const std::string& what) {
    flag("--fragments", f.on,
         "Also find copied regions of whole files by token windows (blocks inside functions, type "
         "declarations, anonymous callbacks) " + what);
    integer("--min-fragment-lines", f.min_lines, "LINES", "Shortest copied region --fragments reports, in lines");
  }

  void embed(EmbedArgs& e) {
    // Every embedding option goes into the group named by kEmbedHeading, which the help lists as
    // its own section.
    std::string g = kEmbedHeading;
    flag("--embeddings", e.embeddings, "Embed unit names and use the cosine as an extra name-similarity signal")->group(g);
    integer("--embed-dims", e.embed_dims, "EMBED_DIMS",
            "Vector size requested from the service (text-embedding-3 models accept shorter vectors)")->group(g);
    opt_text("--embed-cache", e.embed_cache, "EMBED_CACHE",
             "Flat cache file (default ~/.cache/velmora/embeddings.bin)")->group(g);
    real("--embed-floor", e.embed_floor, "EMBED_FLOOR",
         "Cosine at/below which two names count as unrelated. Calibrate with `embed-test`")->group(g);
  }

  CLI::Option* exclude(std::vector<std::string>& target, const std::string& help) {
    return globs("--exclude", "EXCLUDE", target, help);
  }

  // Globs that mark more files as test code, for --skip-tests and the test rules.
  CLI::Option* test_paths(std::vector<std::string>& target) {
    return globs("--test-paths", "GLOB", target,
                 "Glob of more test code (gitignore syntax, repeatable), e.g. `--test-paths 'examples/**'`; "
                 "best kept in the config file as `test-paths = [...]`");
  }

  // A repeatable glob option, refused when a glob does not parse.
  CLI::Option* globs(const std::string& name, const std::string& value_name, std::vector<std::string>& target,
                     const std::string& help) {
    // allow_extra_args(false) makes each --exclude take exactly one glob, so a positional argument
    // after it is not swallowed; more globs need the option repeated.
    auto* o = app->add_option(name, target, help)->option_text("<" + value_name + ">")->allow_extra_args(false);
    o->check(CLI::Validator(
        [](std::string& v) {
          return glob_parses(v) ? std::string()
                                : "invalid glob '" + v + "' (unclosed [ or {, reversed range or trailing backslash)";
        },
        ""));
    return o;
  }

  // The languages read from the tree; an unknown name is a usage error.
  CLI::Option* langs(LangSet& target) {
    // --lang and --languages are one option; a given list replaces the whole set instead of adding
    // to the default.
    auto* o = app->add_option_function<std::string>(
        "--lang,--languages", [&target](const std::string& v) { target = parse_lang_list(v).value_or(kDefaultLangs); },
        "Languages to read, comma-separated [default: python,typescript] "
        "[possible values: python, typescript, javascript]");
    o->option_text("<LANGS>");
    o->check(CLI::Validator(
        [](std::string& v) {
          return parse_lang_list(v) ? std::string()
                                    : "invalid value '" + v + "' [possible values: python, typescript, javascript]";
        },
        ""));
    return o;
  }

  // Reading the tree: the languages, the size limit, the list of skipped files, the progress line.
  void tree(TreeArgs& t) {
    // Registered in this order, so --help lists the languages, the size limit, --verbose, --quiet
    // and the cache options one after another.
    langs(t.langs);
    integer("--max-file-size", t.max_file_size, "BYTES",
            "Skip source files larger than this (0 = no limit); skipped files are counted on stderr");
    flag("--verbose", t.verbose, "List every skipped file with its reason on stderr");
    quiet(t.quiet);
    cache(t.cache);
  }

  void quiet(bool& q) { flag("--quiet", q, "No progress line on stderr"); }

  void cache(CacheArgs& c) {
    opt_text("--cache-dir", c.dir, "CACHE_DIR",
             "Where extracted units are kept between runs (default $VELMORA_CACHE_DIR, else "
             "$XDG_CACHE_HOME/velmora or ~/.cache/velmora)");
    flag("--no-cache", c.no_cache, "Extract every file again, without reading or writing the unit cache");
  }

  // The help flag comes after the embedding options so that their heading is
  // listed before the command's own options.
  void help_flag() { app->set_help_flag("-h,--help", "Print help"); }
};

// The subcommand starts without a help flag; each define_* adds it back with Builder::help_flag at
// the place where --help should list it.
CLI::App* subcommand(CLI::App& app, const std::string& name, const std::string& about) {
  CLI::App* sc = app.add_subcommand(name, about);
  sc->set_help_flag();
  return sc;
}

// ---- one function per subcommand: its options, in the order --help lists them.

CLI::App* define_units(CLI::App& app, UnitsArgs& units) {
  CLI::App* sc = subcommand(app, "units", "List extracted units (functions, methods, classes) below a path");
  Builder b{sc};
  b.help_flag();
  // The path is positional and required; leaving it out is a usage error with status 2.
  sc->add_option("PATH", units.path, "")->required();
  b.tree(units.tree);
  return sc;
}

CLI::App* define_diff(CLI::App& app, DiffArgs& diff) {
  CLI::App* sc = subcommand(app, "diff", "Check the added code in a unified diff against the existing code in a repo");
  Builder b{sc};
  b.embed(diff.embed);
  b.help_flag();
  b.text("--repo", diff.repo, "REPO", "Repository root (the corpus, and where the diff's paths resolve)", ".");
  b.text("--diff", diff.diff, "DIFF", "Diff file, or `-` for stdin", "-");
  // An empty help still shows the default through real, e.g. "[default: 0.4]".
  b.real("--threshold", diff.threshold, "THRESHOLD", "");
  b.integer("--min-tokens", diff.min_tokens, "MIN_TOKENS", "");
  b.real("--min-name", diff.min_name, "MIN_NAME", kMinNameHelp);
  b.profile(diff.profile, kProfileHelp);
  b.integer("--min-lines", diff.min_lines, "MIN_LINES", "Ignore units shorter than this many lines");
  // Kept so that --sarif can exclude it: giving both --json and --sarif is a usage error.
  auto* json = b.flag("--json", diff.json, "");
  b.opt_text("--baseline", diff.baseline, "FILE", kBaselineHelp);
  b.flag("--sarif", diff.sarif, kSarifHelp)->excludes(json);
  b.exclude(diff.exclude, kExcludeHelp);
  b.flag("--skip-tests", diff.skip_tests, "Ignore test code, in the change and in the repository");
  b.test_paths(diff.test_paths);
  b.flag("--fail-on-found", diff.fail_on_found, "Exit with status 1 when anything is found (for CI)");
  b.fragments(diff.fragments, "that the added lines copy");
  b.tree(diff.tree);
  // Adds --config and --no-config, which configure reads after parsing.
  add_config_options(*sc, diff.config);
  return sc;
}

CLI::App* define_review(CLI::App& app, ReviewArgs& review) {
  CLI::App* sc = subcommand(
      app, "review",
      "Duplicate candidates as compact markdown for an LLM (or human) to verify: ranked groups, code "
      "preview, what differs, hints. The recommended entry point for AI agents");
  Builder b{sc};
  b.embed(review.embed);
  b.help_flag();
  // Required, so configure can pass review.paths.front() with an element present.
  sc->add_option("PATHS", review.paths, "")->required();
  b.exclude(review.exclude, "");
  b.real("--threshold", review.threshold, "THRESHOLD", "Lower = more candidates (recall), higher = fewer (precision)");
  b.real("--min-name", review.min_name, "MIN_NAME", "");
  b.integer("--min-lines", review.min_lines, "MIN_LINES", "");
  b.flag("--skip-tests", review.skip_tests, "");
  b.test_paths(review.test_paths);
  b.integer("--max-groups", review.max_groups, "MAX_GROUPS", "");
  // Together with --max-groups this pages the groups: --offset 40 --max-groups 40 shows the second
  // page.
  b.integer("--offset", review.offset, "OFFSET", "Skip the first N groups (paging)");
  b.flag("--brief", review.brief, "One line per group (scan hundreds cheaply, then open the interesting ones)");
  // Taken as free text here; no word list is checked at parse time.
  b.opt_text("--tier", review.tier, "TIER", "Only one tier: identical | near | similar");
  b.integer("--preview-lines", review.preview_lines, "PREVIEW_LINES", "");
  b.profile(review.profile, "");
  b.one_of("--rank", review.rank, "RANK", {"score", "impact"},
           "Order within a tier: `score` (closest pair first) or `impact` (most duplicated lines first)");
  b.flag("--json", review.json,
         "The same page as JSON: stable group ids, the root files are relative to, absolute paths, every "
         "member, diff sides named by member");
  b.opt_text("--baseline", review.baseline, "FILE", kBaselineHelp);
  b.opt_text("--html", review.html, "FILE", kHtmlHelp);
  b.fragments(review.fragments, "as a FRAGMENT tier after the unit tiers (`--tier fragment` keeps only it)");
  b.tree(review.tree);
  add_config_options(*sc, review.config);
  return sc;
}

CLI::App* define_embed_test(CLI::App& app, EmbedTestArgs& embed_test) {
  CLI::App* sc = subcommand(
      app, "embed-test",
      "Embed identifiers and print their cosine similarity (to check credentials and calibrate "
      "`--embed-floor`)");
  Builder b{sc};
  b.embed(embed_test.embed);
  b.help_flag();
  sc->add_option("NAMES", embed_test.names, "Two or more identifiers, e.g. `pickName pickLocalizedLabel getInitials`")
      ->required()
      ->expected(2, CLI::detail::expected_max_vector_size);
  return sc;
}

CLI::App* define_show(CLI::App& app, ShowArgs& show) {
  CLI::App* sc = subcommand(app, "show", "Print source lines of a unit: `show path/to/file.py:10-40`");
  Builder b{sc};
  b.help_flag();
  sc->add_option("SPEC", show.spec, "")->required();
  return sc;
}

CLI::App* define_scan(CLI::App& app, ScanArgs& scan) {
  CLI::App* sc = subcommand(app, "scan", "Find similar unit pairs inside one repository (self-comparison)");
  Builder b{sc};
  b.embed(scan.embed);
  b.help_flag();
  // Required, so configure can pass scan.paths.front() with an element present.
  sc->add_option("PATHS", scan.paths, "One or more folders (e.g. every package of a monorepo)")->required();
  b.exclude(scan.exclude, kExcludeHelp);
  b.real("--threshold", scan.threshold, "THRESHOLD", "");
  b.integer("--min-tokens", scan.min_tokens, "MIN_TOKENS", "");
  b.real("--min-name", scan.min_name, "MIN_NAME", kMinNameHelp);
  b.profile(scan.profile, kProfileHelp);
  b.integer("--min-lines", scan.min_lines, "MIN_LINES", "Ignore units shorter than this many lines");
  b.flag("--skip-tests", scan.skip_tests,
         "Ignore test code (about half of the noise in the judged repos, but also some real copies)");
  b.test_paths(scan.test_paths);
  b.flag("--cross-file", scan.cross_file, "Only report pairs whose units are in different files");
  auto* pairs = b.flag("--pairs", scan.pairs_out, "List individual pairs instead of grouping them into duplicate groups");
  b.flag("--fail-on-found", scan.fail_on_found, "Exit with status 1 when anything is found (for CI)");
  auto* json = b.flag("--json", scan.json, "");
  b.opt_text("--baseline", scan.baseline, "FILE", kBaselineHelp);
  b.opt_text("--write-baseline", scan.write_baseline, "FILE",
             "Record every pair found in FILE (JSON), to accept today's duplicates");
  // SARIF is refused together with --json and together with --pairs.
  b.flag("--sarif", scan.sarif, kSarifHelp)->excludes(json)->excludes(pairs);
  b.opt_text("--html", scan.html, "FILE", kHtmlHelp);
  b.fragments(scan.fragments, "not already explained by a unit pair");
  b.tree(scan.tree);
  add_config_options(*sc, scan.config);
  return sc;
}

CLI::App* define_reimpl_eval(CLI::App& app, ReimplEvalArgs& reimpl) {
  CLI::App* sc = subcommand(app, "reimpl-eval", "Evaluate detection of LLM re-implementations of real repository functions");
  Builder b{sc};
  b.help_flag();
  b.text("--cases", reimpl.cases, "CASES", "JSON list of {id, repo_root, file, start_line, end_line, lang}")->required();
  b.text("--impls", reimpl.impls, "IMPLS", "Directory with one sub-folder per model, each holding `<id>.py|.ts` files")->required();
  b.quiet(reimpl.quiet);
  return sc;
}

CLI::App* define_bench(CLI::App& app, BenchArgs& bench) {
  CLI::App* sc = subcommand(app, "bench", "Evaluate the detector on the LLM-implementation benchmark dataset");
  Builder b{sc};
  b.help_flag();
  b.text("--dataset", bench.dataset, "DATASET", "", "dataset");
  b.integer("--min-tokens", bench.min_tokens, "MIN_TOKENS", "");
  b.opt_text("--negatives", bench.negatives, "NEGATIVES", "Unrelated code (e.g. another repo) to measure false alarms against");
  b.flag("--file-level", bench.file_level, "Compare whole files instead of individual functions/classes");
  b.flag("--keep-boilerplate", bench.keep_boilerplate, "Keep constructors/dunder methods in the benchmark (they are filtered by default)");
  b.flag("--mutations", bench.mutations, "Also measure robustness against mechanical source mutations");
  b.opt_text("--html", bench.html, "FILE",
             "Also write the report as a self-contained HTML page with score histograms, recall curves and "
             "mutation recall; standard output is unchanged");
  b.quiet(bench.quiet);
  return sc;
}

// ---- the program: its subcommands, help and errors.

// One subcommand as registered: its CLI11 app, and its options once parsed.
CLI::App* define_mcp(CLI::App& app, McpArgs&) {
  CLI::App* sc = subcommand(
      app, "mcp",
      "Serve review, check_diff, show, units and scan to an AI agent as MCP tools (JSON-RPC on standard "
      "input/output)");
  Builder b{sc};
  b.help_flag();
  return sc;
}

struct Registered {
  // The subcommand's CLI11 app, whose parsed() tells which command was given.
  CLI::App* app;
  // Copies the filled Args record into a Cmd after parsing and configuration.
  std::function<Cmd()> take;
};

template <class Args>
Registered define(CLI::App& app, Args& args, CLI::App* (*define_options)(CLI::App&, Args&)) {
  return {define_options(app, args), [&args] { return Cmd{args}; }};
}

// Runs app.parse; help, version and errors end the run with their status.
std::optional<int> parse_or_exit(CLI::App& app, int argc, char** argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // The last selected subcommand, if any, prints its own help with the program name before its
    // usage line; otherwise the program's help is printed.
    CLI::App* which = &app;
    for (CLI::App* sc : app.get_subcommands()) which = sc;
    std::cout << (which == &app ? app.help() : which->help("velmora"));
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    // Every subcommand's help in full, for a help-all request.
    std::cout << app.help("", CLI::AppFormatMode::All);
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::cout << kVersion << "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    // Any other parse failure, such as an unknown option, a refused value or a missing required
    // argument, prints CLI11's message and ends with the usage status 2.
    std::cerr << "error: " << e.what() << "\n\n";
    std::cerr << "For more information, try '--help'.\n";
    return 2;
  }
  return std::nullopt;
}

// Options from the project's configuration file fill what the command line
// left unset, for the commands that read one.
std::optional<Parsed> configure(CLI::App& app, const DiffArgs& diff, const ReviewArgs& review, const ScanArgs& scan) {
  // All three are registered by parse_command_line, so these lookups find them.
  CLI::App* d = app.get_subcommand("diff");
  CLI::App* r = app.get_subcommand("review");
  CLI::App* s = app.get_subcommand("scan");
  const std::vector<CLI::App*> configurable = {d, r, s};
  std::optional<ConfigProblem> problem;
  // At most one subcommand is parsed, so at most one of these calls runs; its problem, if any,
  // decides the outcome.
  if (d->parsed()) problem = apply_config(*d, configurable, diff.config, diff.repo);
  if (r->parsed()) problem = apply_config(*r, configurable, review.config, review.paths.front());
  if (s->parsed()) problem = apply_config(*s, configurable, scan.config, scan.paths.front());
  if (!problem) return std::nullopt;
  // A status other than 2 ends the run with the error for main to print; 2 is a usage error,
  // printed here in the same form as CLI11's parse errors.
  if (problem->status != 2) return Parsed{std::nullopt, problem->status, problem->error};
  std::cerr << "error: " << problem->error.message << "\n\n";
  std::cerr << "For more information, try '--help'.\n";
  return Parsed{std::nullopt, 2};
}

// `velmora help [COMMAND]`: the program's help or one subcommand's.
int print_help_topic(CLI::App& app, const std::string& topic) {
  // An empty topic is `velmora help` with no command name.
  if (topic.empty()) {
    // Straight to the formatter: App::help would describe the selected
    // `help` subcommand instead of the program.
    std::cout << app.get_formatter()->make_help(&app, "velmora", CLI::AppFormatMode::Normal);
    return 0;
  }
  try {
    // get_subcommand throws OptionNotFound for an unknown name, which becomes status 2 below.
    std::cout << app.get_subcommand(topic)->help("velmora");
    return 0;
  } catch (const CLI::OptionNotFound&) {
    std::cerr << "error: unrecognized subcommand '" << topic << "'\n";
    return 2;
  }
}

}  // namespace

Parsed parse_command_line(int argc, char** argv) {
  // "velmora" is the app's name as its usage line shows it.
  CLI::App app{kAbout, "velmora"};
  app.set_version_flag("-V,--version", kVersion, "Print version");
  app.set_help_flag("-h,--help", "Print help");
  // One subcommand is required; a command line without one fails to parse with status 2.
  app.require_subcommand(1);
  // Options a subcommand does not know are not handed on to the top-level app.
  app.fallthrough(false);

  UnitsArgs units;
  DiffArgs diff;
  ReviewArgs review;
  EmbedTestArgs embed_test;
  ShowArgs show;
  ScanArgs scan;
  ReimplEvalArgs reimpl;
  BenchArgs bench;
  McpArgs mcp;
  // Each define registers one subcommand, in the order --help lists them; the Args locals above
  // hold its defaults and then its parsed values.
  const Registered commands[] = {
      define(app, units, define_units),           define(app, diff, define_diff),
      define(app, review, define_review),         define(app, embed_test, define_embed_test),
      define(app, show, define_show),             define(app, scan, define_scan),
      define(app, reimpl, define_reimpl_eval),    define(app, bench, define_bench),
      define(app, mcp, define_mcp),
  };

  std::string help_topic;
  // `help` is an ordinary subcommand with an optional COMMAND, answered after parsing by
  // print_help_topic.
  CLI::App* s_help = app.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
  s_help->add_option("COMMAND", help_topic, "");

  // With no arguments at all, the program's help goes to standard error and the run ends with
  // status 2.
  if (argc <= 1) {
    std::cerr << app.help();
    return {std::nullopt, 2};
  }
  if (std::optional<int> status = parse_or_exit(app, argc, argv)) return {std::nullopt, *status};
  if (s_help->parsed()) return {std::nullopt, print_help_topic(app, help_topic)};
  // Configuration is applied only after CLI11 succeeded and before any Args record is copied, so
  // the copied record carries the config values.
  if (std::optional<Parsed> failed = configure(app, diff, review, scan)) return std::move(*failed);
  // The parsed subcommand's record is copied into the Cmd with status 0.
  for (const Registered& c : commands)
    if (c.app->parsed()) return {c.take(), 0};
  // Reached only when no registered subcommand reports parsed; the help goes to standard error
  // with status 2.
  std::cerr << app.help();
  return {std::nullopt, 2};
}

}  // namespace velmora
