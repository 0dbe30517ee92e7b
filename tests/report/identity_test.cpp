/*
 * Checks that unit identities from `unit_identities` behave as a two-part key. `located` stays put
 * when the file is edited elsewhere, reformatted or shifted down, and changes when the file is
 * renamed. `content` changes only when the unit's own body is edited. `set_identity` and
 * `identity_hex` are also checked: the first for order-independence, the second for zero-padding.
 */
#include "report/identity.h"

#include <gtest/gtest.h>

#include "extract/extract.h"

namespace velmora {
namespace {

// Every unit in these tests is extracted as Python, whatever the file name's extension.
std::vector<Unit> units_of(const std::string& file, const std::string& src) {
  return extract_units(file, Lang::Python, src);
}

// Returns the first unit with that name; when none matches, it records a non-fatal test failure
// and still hands back the first unit so the caller gets a reference.
const Unit& named(const std::vector<Unit>& us, const std::string& name) {
  for (const Unit& u : us)
    if (u.name == name) return u;
  ADD_FAILURE() << "no unit " << name;
  return us.front();
}

const char* kBase =
    "def total(items):\n"
    "    s = 0\n"
    "    for i in items:\n"
    "        s += i.price * i.count\n"
    "    return s\n"
    "\n"
    "def other(x):\n"
    "    return [y * 2 for y in x if y > 3]\n";

TEST(Identity, SurvivesLineMovesReformattingAndEditsElsewhere) {
  auto base = units_of("a.py", kBase);
  // `unit_identities` returns one identity per unit, in the same order, so index i of `ids`
  // belongs to `us[i]`. An absent name yields a default-constructed identity.
  auto id = [](const std::vector<Unit>& us, const std::string& name) {
    auto ids = unit_identities(us);
    for (size_t i = 0; i < us.size(); ++i)
      if (us[i].name == name) return ids[i];
    return UnitIdentity{};
  };
  UnitIdentity before = id(base, "total");

  // `same_located` and `same_content` state whether each half of the identity is expected to equal
  // the one taken from `kBase`.
  struct Case { const char* what; std::string file; std::string src; bool same_located; bool same_content; };
  std::string moved = std::string("import os\n\n\n\n") + kBase;
  std::string reformatted =
      "def total( items ):\n    s=0\n    for i in items: s += i.price*i.count\n    return s\n"
      "def other(x):\n    return [y * 2 for y in x if y > 3]\n";
  std::string edited_other = std::string(kBase) + "    # more\n";
  // Replaces the five characters "y * 2" inside `other`, so only the neighbouring unit's body
  // changes.
  edited_other.replace(edited_other.find("y * 2"), 5, "y * 7 + 1");
  std::string edited_self = kBase;
  // Turns "s +=" into "s -=" in `total` itself. This is the one case expected to change `content`.
  edited_self.replace(edited_self.find("s += i.price"), 4, "s -=");
  Case cases[] = {
      {"moved down", "a.py", moved, true, true},
      {"reformatted", "a.py", reformatted, true, true},
      {"another unit edited", "a.py", edited_other, true, true},
      {"its own body edited", "a.py", edited_self, true, false},
      {"file renamed", "b.py", kBase, false, true},
  };
  for (const Case& c : cases) {
    UnitIdentity after = id(units_of(c.file, c.src), "total");
    EXPECT_EQ(after.located == before.located, c.same_located) << c.what;
    EXPECT_EQ(after.content == before.content, c.same_content) << c.what;
  }
}

// Both methods are named `get` in the same file but have different bodies, so their `located`
// values must still differ.
TEST(Identity, SameNamedUnitsOfOneFileDifferByContent) {
  auto us = units_of("s.py",
                     "class A:\n    def get(self):\n        return self.a + 1\n"
                     "class B:\n    def get(self):\n        return [self.b, self.c, 2]\n");
  auto ids = unit_identities(us);
  std::vector<uint64_t> gets;
  for (size_t i = 0; i < us.size(); ++i)
    if (us[i].name == "get") gets.push_back(ids[i].located);
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_NE(gets[0], gets[1]);
}

TEST(Identity, SetIdentityIgnoresOrderAndHexHasSixteenDigits) {
  EXPECT_EQ(set_identity({3, 1, 2}), set_identity({2, 3, 1}));
  EXPECT_NE(set_identity({1, 2}), set_identity({1, 2, 3}));
  EXPECT_EQ(identity_hex(0xabc), "0000000000000abc");
}

}  // namespace
}  // namespace velmora
