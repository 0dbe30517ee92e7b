// Text for the self-contained HTML reports: every piece of outside text
// (source code, paths, names) reaches the page through one of these, so a file
// named `<img onerror=…>.py` or code holding `</script>` stays text.
//
//   html_escape()  text and attribute values: & < > " ' become entities;
//                  invalid UTF-8 is decoded lossily first (paths are bytes).
//   json_island()  data for the page's script, in a
//                  <script type="application/json"> element the script reads
//                  with JSON.parse(textContent): every < > & is written as a
//                  \u escape, so no "</script>" or "<!--" can end or bend it.
//   html_document() the page frame: one <style>, the body, one <script>; no
//                  external resource of any kind, so it works from file://.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace velmora {

std::string html_escape(std::string_view text);

// The compact JSON text of `value` with < > & as \u003c \u003e \u0026
// (invalid UTF-8 in strings replaced by U+FFFD).
std::string json_for_script(const nlohmann::ordered_json& value);
std::string json_island(std::string_view id, const nlohmann::ordered_json& value);

// A whole page. `title` is escaped; `style`, `body` and `script` are our own
// markup and code, put in as they are.
std::string html_document(std::string_view title, std::string_view style, std::string_view body,
                          std::string_view script);

// Writes a page to `path` atomically; the error is "writing HTML report PATH"
// with the OS error as its cause.
std::optional<Error> write_html_report(const std::string& path, std::string_view page);

}  // namespace velmora
