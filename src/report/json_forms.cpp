/*
 * Writes ordered JSON in the output's fixed layout and turns match results into JSON. pretty_json
 * walks a value recursively, indenting two spaces per level and keeping object keys in insertion
 * order. The to_json overloads assign keys in a set sequence, so that sequence is the field order
 * of the output.
 */
#include "report/json_forms.h"

#include "base/numfmt.h"

namespace velmora {
namespace {

void write(const ojson& v, int depth, std::string& out) {
  auto indent = [&](int d) { out.append(static_cast<size_t>(2 * d), ' '); };
  switch (v.type()) {
    case ojson::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      size_t i = 0;
      for (auto it = v.begin(); it != v.end(); ++it, ++i) {
        indent(depth + 1);
        // Keys are dumped as JSON strings, so quotes and control characters in them are escaped.
        out += ojson(it.key()).dump();
        out += ": ";
        write(it.value(), depth + 1, out);
        // i counts members alongside the iterator so the last member gets no comma.
        out += i + 1 < v.size() ? ",\n" : "\n";
      }
      indent(depth);
      out += '}';
      return;
    }
    case ojson::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      for (size_t i = 0; i < v.size(); ++i) {
        indent(depth + 1);
        write(v[i], depth + 1, out);
        out += i + 1 < v.size() ? ",\n" : "\n";
      }
      indent(depth);
      out += ']';
      return;
    }
    case ojson::value_t::number_float:
      // Every float goes through json_number instead of dump, which fixes its textual form.
      out += json_number(v.get<double>());
      return;
    default:
      // Strings, integers, booleans and null take dump's compact form; invalid UTF-8 in a string
      // becomes U+FFFD instead of throwing.
      out += v.dump(-1, ' ', false, ojson::error_handler_t::replace);
      return;
  }
}

}  // namespace

std::string pretty_json(const ojson& value) {
  std::string out;
  write(value, 0, out);
  return out;
}

ojson to_json(const Scores& s) {
  ojson j = ojson::object();
  j["structural"] = s.structural;
  j["loose"] = s.loose;
  j["containment"] = s.containment;
  j["kinds"] = s.kinds;
  j["literals"] = s.literals;
  j["api"] = s.api;
  j["name"] = s.name;
  j["callees"] = s.callees;
  j["stmt_exact"] = s.stmt_exact;
  j["stmt_shape"] = s.stmt_shape;
  j["stmt_lcs"] = s.stmt_lcs;
  j["combined"] = s.combined;
  return j;
}

ojson to_json(const UnitRef& r) {
  ojson j = ojson::object();
  j["file"] = r.file;
  j["name"] = r.name;
  j["kind"] = unit_kind_name(r.kind);
  j["start_line"] = r.start_line;
  j["end_line"] = r.end_line;
  return j;
}

ojson to_json(const Match& m) {
  ojson j = ojson::object();
  j["query"] = to_json(m.query);
  j["candidate"] = to_json(m.candidate);
  j["scores"] = to_json(m.scores);
  return j;
}

ojson to_json(const DuplicateGroup& g) {
  ojson j = ojson::object();
  j["score"] = g.score;
  ojson units = ojson::array();
  for (const UnitRef& r : g.units) units.push_back(to_json(r));
  j["units"] = std::move(units);
  return j;
}

}  // namespace velmora
