// The pair rules: which units count as short or values, and which gates a
// pair of sides must pass.
#include "match/pair_rules.h"

#include <gtest/gtest.h>

#include "unit_builder.h"

namespace velmora {
namespace {

// A unit is short or a value when it has fewer than 20 tokens or its kind is Value. A File unit
// with 0 tokens is caught by the token count.
TEST(PairRules, ShortOrValueByTokensAndKind) {
  struct Case {
    uint32_t tokens;
    UnitKind kind;
    bool expected;
  };
  const Case cases[] = {
      {19, UnitKind::Function, true},   // one token under the ordinary size
      {20, UnitKind::Function, false},  // exactly the ordinary size
      {500, UnitKind::Method, false},
      {500, UnitKind::Value, true},  // a value is never ordinary, whatever its size
      {500, UnitKind::Class, false},
      {0, UnitKind::File, true},
  };
  for (const Case& c : cases) {
    Unit u = test::make_unit("a.py", 1);
    u.token_count = c.tokens;
    u.kind = c.kind;
    EXPECT_EQ(short_or_value(u), c.expected) << c.tokens << " " << unit_kind_name(c.kind);
    // pair_side must carry the same verdict as short_or_value.
    EXPECT_EQ(pair_side(u).short_or_value, c.expected);
  }
}

TEST(PairRules, SideCarriesLinesAndTestFlag) {
  Unit u = test::make_unit("a.py", 1);
  u.lines = 7;
  u.is_test = true;
  PairSide s = pair_side(u);
  EXPECT_EQ(s.lines, 7u);
  EXPECT_TRUE(s.is_test);
  // A default unit from make_unit is not short, so only the test flag is set here.
  EXPECT_FALSE(s.short_or_value);
}

TEST(PairRules, GateOfPair) {
  // The fields are lines, short_or_value and is_test, in that order.
  const PairSide plain{10, false, false};
  const PairSide short_side{10, true, false};
  const PairSide test_side{10, false, true};
  const PairSide few_lines{5, false, false};
  struct Case {
    const char* what;
    PairSide a, b;
    bool near_identical, alike_names;
  };
  const Case cases[] = {
      {"ordinary pair", plain, plain, false, false},
      {"short unit on either side", plain, short_side, true, true},
      {"short unit first", short_side, plain, true, true},
      {"test on one side", test_side, plain, true, false},
      {"test on the other side", plain, test_side, true, false},
      {"fewer lines than the minimum", plain, few_lines, true, true},
      {"exactly the minimum lines", PairSide{6, false, false}, plain, false, false},
      {"short and test", short_side, test_side, true, true},
      {"lenient side keeps an ordinary unit free", plain, kLenientSide, false, false},
      {"lenient side keeps a short unit's gates", short_side, kLenientSide, true, true},
      {"lenient side keeps a test's gate", test_side, kLenientSide, true, false},
  };
  for (const Case& c : cases) {
    // Six is the line minimum. A side below it, or a short side, asks for both near identity and
    // alike names. A test side asks only for near identity. kLenientSide adds no gate of its own,
    // and gates from either side add up.
    PairGate g = pair_gate(c.a, c.b, 6);
    EXPECT_EQ(g.near_identical, c.near_identical) << c.what;
    EXPECT_EQ(g.alike_names, c.alike_names) << c.what;
  }
}

TEST(PairRules, UnitKindNames) {
  const std::pair<UnitKind, const char*> cases[] = {{UnitKind::Function, "function"},
                                                    {UnitKind::Method, "method"},
                                                    {UnitKind::Class, "class"},
                                                    {UnitKind::Value, "value"},
                                                    {UnitKind::File, "file"}};
  for (auto [kind, name] : cases) EXPECT_EQ(unit_kind_name(kind), name);
}

}  // namespace
}  // namespace velmora
