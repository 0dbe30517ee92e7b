/*
 * Turns outside text into markup-safe text and assembles the page frame. html_escape serves
 * element text and attribute values, and json_for_script serves data the page script parses.
 * json_island wraps that JSON in a non-executing script element, html_document joins a title,
 * style, body and script into one document, and write_html_report puts the result on disk.
 */
#include "report/html_text.h"

#include "base/text.h"

namespace velmora {

std::string html_escape(std::string_view text) {
  std::string valid = is_valid_utf8(text) ? std::string(text) : lossy_utf8(text);
  std::string out;
  // An eighth more room covers the usual few entities; a longer result only makes the string grow.
  out.reserve(valid.size() + valid.size() / 8);
  for (char c : valid) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\0': out += "\xEF\xBF\xBD"; break;  // the parser would drop it anyway
      default: out += c;
    }
  }
  return out;
}

std::string json_for_script(const nlohmann::ordered_json& value) {
  // Compact dump with non-ASCII left as is; the replace handler turns invalid UTF-8 in a string
  // into U+FFFD instead of throwing.
  std::string text = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Only inside strings can these occur; \u escapes mean the same there.
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else if (c == '&') out += "\\u0026";
    else out += c;
  }
  return out;
}

std::string json_island(std::string_view id, const nlohmann::ordered_json& value) {
  return "<script type=\"application/json\" id=\"" + html_escape(id) + "\">" + json_for_script(value) +
         "</script>\n";
}

std::string html_document(std::string_view title, std::string_view style, std::string_view body,
                          std::string_view script) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      // Nothing may be fetched: a report opened from disk stays on disk.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
      "script-src 'unsafe-inline'; img-src data:\">\n<title>";
  out += html_escape(title);
  out += "</title>\n<style>\n";
  out += style;
  out += "</style>\n</head>\n<body>\n";
  out += body;
  out += "<script>\n";
  out += script;
  out += "</script>\n</body>\n</html>\n";
  return out;
}

std::optional<Error> write_html_report(const std::string& path, std::string_view page) {
  if (auto err = write_file_atomic(path, page)) return Error{"writing HTML report " + path, err->causes};
  return std::nullopt;
}

}  // namespace velmora
