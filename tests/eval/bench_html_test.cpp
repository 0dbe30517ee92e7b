// bench --html: the histogram shares, the recall curve, and the page written
// beside an unchanged standard output.
#include "eval/bench_html.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support.h"

namespace velmora {
namespace {

using test::run_velmora;
using test::TempDir;
using test::write_file;

// Four equal bins over [0,1]: in "one and edges", 0.0 lands in bin 0, 0.5 in bin 2, and 0.75 and
// 1.0 both in bin 3, so a lower edge belongs to the upper bin and 1.0 to the last; out-of-range
// scores are clamped to the end bins, a NaN is left out of the denominator, and no scores gives
// all zeros.
TEST(BenchHtml, ScoreSharesPerBin) {
  const double nan = std::nan("");
  struct Case {
    const char* what;
    std::vector<double> scores;
    std::vector<double> shares;  // four bins
  } cases[] = {
      {"spread", {0.1, 0.3, 0.6, 0.9}, {0.25, 0.25, 0.25, 0.25}},
      {"one and edges", {1.0, 0.0, 0.5, 0.75}, {0.25, 0, 0.25, 0.5}},
      {"clamped", {-3, 7}, {0.5, 0, 0, 0.5}},
      {"NaN left out", {nan, 0.2}, {1, 0, 0, 0}},
      {"empty", {}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(score_shares(c.scores, 4), c.shares) << c.what;
}

// Points are (false-positive rate, recall), one per distinct score from the top down; in
// "separated", 0.9 gives (0,0.5), 0.8 gives (0,1), 0.2 gives (0.5,1) and 0.1 gives (1,1), and
// equal scores move both rates in one step.
TEST(BenchHtml, RecallCurve) {
  using Points = std::vector<std::pair<double, double>>;
  const double nan = std::nan("");
  struct Case {
    const char* what;
    std::vector<std::pair<double, bool>> scored;
    Points points;
  } cases[] = {
      {"separated", {{0.9, true}, {0.8, true}, {0.2, false}, {0.1, false}}, {{0, 0}, {0, 0.5}, {0, 1}, {0.5, 1}, {1, 1}}},
      {"a tie passes together", {{0.5, true}, {0.5, false}}, {{0, 0}, {1, 1}}},
      {"interleaved", {{0.9, false}, {0.8, true}, {0.1, false}, {0.05, true}},
       {{0, 0}, {0.5, 0}, {0.5, 0.5}, {1, 0.5}, {1, 1}}},
      {"NaN never passes", {{nan, true}, {0.7, true}, {0.3, false}}, {{0, 0}, {0, 0.5}, {1, 0.5}, {1, 1}}},
      {"no positives", {{0.3, false}}, {}},
      {"no negatives", {{0.3, true}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(recall_curve(c.scored), c.points) << c.what;
}

// Both models get the same two files below, so each task has one matching pair across models.
const char* kSum = "def total(values):\n    result = 0\n    for v in values:\n        if v > 0:\n"
                   "            result += v\n    return result\n";
const char* kWords = "def count_words(text):\n    counts = {}\n    for word in text.split():\n"
                     "        counts[word] = counts.get(word, 0) + 1\n    return counts\n";

TEST(BenchHtml, PageBesideAnUnchangedReport) {
  TempDir d;
  write_file(d / "tasks/01-sum.md", "Target file: `total.py`\n");
  write_file(d / "tasks/02-words.md", "Target file: `words.py`\n");
  for (const char* model : {"m1", "m2"}) {
    write_file(d / "impls" / model / "total.py", kSum);
    write_file(d / "impls" / model / "words.py", kWords);
  }
  // The file name carries HTML-special characters and must still be written at exactly this path.
  std::string page = (d / "b<&>.html").string();
  auto plain = run_velmora({"bench", "--dataset", d.path.string(), "--mutations", "--quiet"});
  auto with = run_velmora({"bench", "--dataset", d.path.string(), "--mutations", "--quiet", "--html", page});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(with.status, 0) << with.err;
  // Adding --html must leave standard output byte for byte the same.
  EXPECT_EQ(with.out, plain.out);
  std::string html = test::read_file(page);
  // The report as printed, escaped, and the pictures: python has pairs,
  // typescript has none; seven mutation kinds.
  EXPECT_NE(html.find("<pre class=\"report\">level: functions/classes\n"), std::string::npos);
  EXPECT_NE(html.find("python: baseline score histogram"), std::string::npos);
  EXPECT_NE(html.find("python: recall against false-positive rate"), std::string::npos);
  EXPECT_EQ(html.find("typescript: baseline score histogram"), std::string::npos);
  EXPECT_NE(html.find("No pairs in this language."), std::string::npos);
  EXPECT_NE(html.find("aria-label=\"mutation recall per kind\""), std::string::npos);
  EXPECT_NE(html.find("<title>loop-to-comprehension: "), std::string::npos);
  EXPECT_NE(html.find("<th scope=\"row\">mutations</th><td>yes</td>"), std::string::npos);

  // The parent directory does not exist, so writing fails: status 1, and stderr starts with the
  // context line and a "Caused by:" section.
  auto bad = run_velmora({"bench", "--dataset", d.path.string(), "--quiet", "--html", (d / "no/such/b.html").string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err.rfind("Error: writing HTML report " + (d / "no/such/b.html").string() + "\n\nCaused by:\n", 0), 0u)
      << bad.err;
}

}  // namespace
}  // namespace velmora
