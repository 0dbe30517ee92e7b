// The parsed command line: one record of options per subcommand.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/lang.h"
#include "match/scoring.h"

namespace velmora {

// The embedding options shared by diff, review, embed-test and scan.
struct EmbedArgs {
  bool embeddings = false;
  uint32_t embed_dims = 256;
  std::optional<std::string> embed_cache;
  double embed_floor = 0.5;
};

// Where extracted units are kept between runs (extract/unit_cache.h).
struct CacheArgs {
  bool no_cache = false;
  std::optional<std::string> dir;  // else VELMORA_CACHE_DIR, else the default folder
};

// How a command reads its source tree and what it tells about it on
// standard error.
struct TreeArgs {
  uint64_t max_file_size = 8ull << 20;  // bytes; 0: no limit
  bool verbose = false;                 // list every skipped file
  bool quiet = false;                   // no progress line
  LangSet langs = kDefaultLangs;        // --lang: the languages read
  CacheArgs cache;
};

// --fragments and --min-fragment-lines (scan, review, diff): the token-window
// pass over whole files beside the unit pairs.
struct FragmentArgs {
  bool on = false;
  uint32_t min_lines = 10;
};

// --config FILE / --no-config, as given (scan, review, diff).
struct ConfigChoice {
  std::string file;  // empty: look for one
  bool none = false;
};

struct UnitsArgs {
  std::string path;
  TreeArgs tree;
};

struct DiffArgs {
  EmbedArgs embed;
  std::string repo = ".";
  std::string diff = "-";
  std::vector<std::string> exclude;
  double threshold = 0.4;
  uint64_t min_tokens = 8;
  double min_name = 0.3;
  Profile profile = Profile::Copies;
  uint32_t min_lines = 6;
  bool skip_tests = false;
  std::vector<std::string> test_paths;  // globs marking more test code
  bool fail_on_found = false;
  bool json = false;
  std::optional<std::string> baseline;  // accepted pairs, left out of the report
  bool sarif = false;
  FragmentArgs fragments;
  TreeArgs tree;
  ConfigChoice config;
};

struct ReviewArgs {
  EmbedArgs embed;
  std::vector<std::string> paths;
  std::vector<std::string> exclude;
  double threshold = 0.45;
  double min_name = 0.3;
  uint32_t min_lines = 6;
  bool skip_tests = false;
  std::vector<std::string> test_paths;  // globs marking more test code
  uint64_t max_groups = 40;
  uint64_t offset = 0;
  bool brief = false;
  std::optional<std::string> tier;
  uint64_t preview_lines = 8;
  Profile profile = Profile::Copies;
  std::string rank = "score";  // or "impact"
  bool json = false;
  std::optional<std::string> baseline;
  std::optional<std::string> html;  // where to write the HTML page as well
  FragmentArgs fragments;
  TreeArgs tree;
  ConfigChoice config;
};

struct EmbedTestArgs {
  EmbedArgs embed;
  std::vector<std::string> names;
};

struct ShowArgs {
  std::string spec;
};

struct ScanArgs {
  EmbedArgs embed;
  std::vector<std::string> paths;
  std::vector<std::string> exclude;
  double threshold = 0.6;
  uint64_t min_tokens = 8;
  double min_name = 0.3;
  Profile profile = Profile::Copies;
  uint32_t min_lines = 6;
  bool skip_tests = false;
  std::vector<std::string> test_paths;  // globs marking more test code
  bool cross_file = false;
  bool pairs_out = false;
  bool fail_on_found = false;
  bool json = false;
  std::optional<std::string> baseline;        // accepted pairs, left out of the report
  std::optional<std::string> write_baseline;  // where to record every pair found
  bool sarif = false;
  std::optional<std::string> html;  // where to write the HTML page as well
  FragmentArgs fragments;
  TreeArgs tree;
  ConfigChoice config;
};

struct ReimplEvalArgs {
  std::string cases;
  std::string impls;
  bool quiet = false;
};

struct BenchArgs {
  std::string dataset = "dataset";
  uint64_t min_tokens = 8;
  std::optional<std::string> negatives;
  bool file_level = false;
  bool keep_boilerplate = false;
  bool mutations = false;
  std::optional<std::string> html;  // where to write the HTML page as well
  bool quiet = false;
};

// The MCP server: no options of its own; it serves below the client's roots
// or, when the client declares none, below the working folder.
struct McpArgs {};

using Cmd = std::variant<UnitsArgs, DiffArgs, ReviewArgs, EmbedTestArgs, ShowArgs, ScanArgs,
                         ReimplEvalArgs, BenchArgs, McpArgs>;

// What a command body returns: an exit status and, on failure, the error that
// main prints as "Error: ..." (status 1).
struct Outcome {
  int status = 0;
  std::optional<Error> error;

  static Outcome ok() { return {}; }
  static Outcome exit_with(int status) { return {status, std::nullopt}; }
  static Outcome fail(Error e) { return {1, std::move(e)}; }
  static Outcome fail(std::string message) { return {1, Error{std::move(message), {}}}; }
};

}  // namespace velmora
