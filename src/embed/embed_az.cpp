// The `az` runner: asks the Azure command-line tool for a bearer token. The
// program is started directly with its argument list (no shell), found on
// PATH; its standard output is captured, its standard error discarded.
#include <string>
#include <vector>

#include "base/spawn.h"
#include "embed/embed_client.h"
#include "base/text.h"

namespace velmora {
namespace {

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
  if (!exited_ok(c) || token.empty())
    return Result<std::string>::fail(
        {"no API key set and `az account get-access-token` failed (run `az login` or set "
         "AZURE_AI_FOUNDRY_API_KEY)",
         {}});
  return Result<std::string>::ok(std::move(token));
}

}  // namespace velmora
