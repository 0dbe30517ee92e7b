// Mutation operators: whole before/after texts per kind and language.
#include "eval/mutate.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

// One row of the before/after table: the operator and language to apply, the input text and the
// exact text apply must return; `what` only labels a failing row.
struct Case {
  const char* what;
  Mutation kind;
  Lang lang;
  // Input handed to apply; several rows reuse the same text as their expected output to assert
  // that the operator leaves it alone.
  const char* before;
  const char* after;
};

// Docstring-only, same-line, return-first and docstring-first bodies.
const char* const kPyBodies = R"(def f(a):
    """Doc only."""

def g(): return 1

def h(a):
    return a

def k(a):
    """Doc."""
    b = a
    if b:
        return b
    return 0
)";

// Passed as both before and after, so folding any of its three loops fails the row; in the third
// loop the list created just before it is `other`, while the loop appends to `res`.
const char* const kNoFold = R"(def g(xs):
    res = []
    for x in xs:
        res.append(x)
    else:
        pass
    two = []
    for x in xs:
        two.append(x)
        print(x)
    other = []
    for x in xs:
        res.append(x)
    return res
)";

// Expected back byte for byte from loop folding, although it has the same one-push-per-element
// shape as a Python loop that does fold.
const char* const kScriptLoop = "const out = [];\nfor (const x of xs) {\n  out.push(x);\n}\n";

// Also used as both input and expected output: each return is a bare name, None, True or False, a
// bare return, or sits on a same-line body like `h`, whose call `g(1)` would otherwise move into a
// temporary the way the call in the next temp-variable row does.
const char* const kPyPlainReturns = R"(def f(a, b):
    if a:
        return a
    if b:
        return None
    if a and b:
        return True
    if a or b:
        return False
    return

def h(): return g(1)
)";

// TypeScript counterpart of kPyPlainReturns, ending with a function whose only statement is a bare
// `return;`.
const char* const kScriptPlainReturns = R"(function f(a) {
  if (a) {
    return null;
  }
  if (!a) {
    return false;
  }
  if (a > 3) {
    return true;
  }
  return a;
}
function g(a) {
  return;
}
)";

// In the rename-all rows the collected names, taken in sorted order, receive item0, value0,
// entry0, current0, outcome0, buf0, data0, node0, key0, acc0, part0 and cursor0, then the list
// restarts with suffix 1, while function definitions count separately as run_task_N or runTask_N
// in source order; so count, factor, items and x in total() become item0, value0, entry0 and
// current0. In the swap rows only statement texts trade places: the blank line and `# note` in g
// stay where they were.
const Case kCases[] = {
    // rename-all
    {"python locals, parameters, default parameter and function name", Mutation::RenameAll, Lang::Python,
     R"(def total(items, factor=2):
    count = 0
    for x in items:
        count += x * factor
    return count
)",
     R"(def run_task_0(entry0, value0=2):
    item0 = 0
    for current0 in entry0:
        item0 += current0 * value0
    return item0
)"},
    {"self, cls, members and keywords keep their names", Mutation::RenameAll, Lang::Python,
     R"(class C:
    def m(self, count):
        self.count = count
        obj.count = f(count=1)
        return cls
)",
     R"(class C:
    def run_task_0(self, item0):
        self.count = item0
        obj.count = f(count=1)
        return cls
)"},
    {"thirteen names: the thirteenth becomes item1", Mutation::RenameAll, Lang::Python,
     "m = 1\nl = 1\nk = 1\nj = 1\ni = 1\nh = 1\ng = 1\nf = 1\ne = 1\nd = 1\nc = 1\nb = 1\na = 1\n",
     "item1 = 1\ncursor0 = 1\npart0 = 1\nacc0 = 1\nkey0 = 1\nnode0 = 1\ndata0 = 1\nbuf0 = 1\noutcome0 = 1\n"
     "current0 = 1\nentry0 = 1\nvalue0 = 1\nitem0 = 1\n"},
    {"a function named like a local takes the local's name; the counter still counts it", Mutation::RenameAll,
     Lang::Python,
     R"(def a():
    return 1

def b():
    a = 2
    return a
)",
     R"(def item0():
    return 1

def run_task_1():
    item0 = 2
    return item0
)"},
    {"tuple targets, comprehension targets, splats", Mutation::RenameAll, Lang::Python,
     "def f(*args, **kw):\n    p, [q, r] = args\n    return [s for s in kw]\n",
     "def run_task_0(*item0, **value0):\n    entry0, [current0, outcome0] = item0\n    return [buf0 for buf0 in value0]\n"},
    // Only "as" in a case pattern binds; with/except targets sit under their
    // own node kind, and lambda parameters are not collected.
    {"python binding kinds that are and are not collected", Mutation::RenameAll, Lang::Python,
     R"(def outer(path, *, flag: bool = False, **opts):
    with open(path) as fh:
        data = fh.read()
    try:
        x = int(data)
    except ValueError as err:
        x = 0
    match x:
        case [a, b] as pair:
            y = pair
    total = sum(v for v in opts)
    counter = lambda q: q + 1
    def inner(z):
        return z
    return inner(x)
)",
     R"(def run_task_0(buf0, *, entry0: bool = False, **current0):
    with open(buf0) as fh:
        value0 = fh.read()
    try:
        key0 = int(value0)
    except ValueError as err:
        key0 = 0
    match key0:
        case [a, b] as outcome0:
            acc0 = outcome0
    data0 = sum(node0 for node0 in current0)
    item0 = lambda q: q + 1
    def run_task_1(part0):
        return part0
    return inner(key0)
)"},
    // Destructuring patterns, for-of targets and "this" parameters keep
    // their names; optional parameters and arrow parameters do not.
    {"typescript binding kinds that are and are not collected", Mutation::RenameAll, Lang::TypeScript,
     R"(function load(path: string, opt?: number, { a, b }: Obj = {}): number {
  let count = 0, other;
  const [p, q] = path.split("/");
  for (const item of items) { count += item.size; }
  const fn = (x, y) => x + y;
  class K { method(this: K, w: number) { return this.w + w; } }
  return count;
}
)",
     R"(function runTask_0(outcome0: string, entry0?: number, { a, b }: Obj = {}): number {
  let item0 = 0, current0;
  const [p, q] = outcome0.split("/");
  for (const item of items) { item0 += item.size; }
  const value0 = (data0, node0) => data0 + node0;
  class K { method(this: K, buf0: number) { return this.w + buf0; } }
  return item0;
}
)"},
    {"typescript parameters, declarations and functions", Mutation::RenameAll, Lang::TypeScript,
     R"(function a(xs: number[]): number {
  const total = xs.length;
  return total;
}
function b(): void {}
)",
     R"(function runTask_0(value0: number[]): number {
  const item0 = value0.length;
  return item0;
}
function runTask_1(): void {}
)"},
    {"typescript arrow parameter; this and members stay", Mutation::RenameAll, Lang::TypeScript,
     "const f = x => this.x + x;\n", "const item0 = value0 => this.x + value0;\n"},

    // swap-statements
    {"docstring never moves, shared names block, next pair starts behind a swap", Mutation::SwapStatements,
     Lang::Python,
     R"(def f(a, b):
    """Doc."""
    print(a)
    log(b)
    x.append(1)
    print(x)
    return a

def g():
    p()

    q()  # note
    r()
)",
     R"(def f(a, b):
    """Doc."""
    log(b)
    print(a)
    x.append(1)
    print(x)
    return a

def g():
    q()

    p()  # note
    r()
)"},
    {"typescript declarations swap, shared names do not", Mutation::SwapStatements, Lang::TypeScript,
     "function f() {\n  const a = 1;\n  const b = 2;\n  g(a);\n  h(a);\n}\n",
     "function f() {\n  const b = 2;\n  const a = 1;\n  g(a);\n  h(a);\n}\n"},

    // temp-variable
    {"plain names, None, True, False, bare returns and same-line bodies stay", Mutation::TempVariable,
     Lang::Python, kPyPlainReturns, kPyPlainReturns},
    {"calls and tuples move into the temporary", Mutation::TempVariable, Lang::Python,
     "def k(a):\n    if a:\n        return g(a)\n    return a, 1\n",
     "def k(a):\n    if a:\n        result_value = g(a)\n        return result_value\n"
     "    result_value = a, 1\n    return result_value\n"},
    {"typescript null, true, false, names and bare returns stay", Mutation::TempVariable, Lang::TypeScript,
     kScriptPlainReturns, kScriptPlainReturns},
    {"typescript temporaries are declared and terminated", Mutation::TempVariable, Lang::TypeScript,
     "function f(a) {\n  return a + 1;\n}\n",
     "function f(a) {\n  const resultValue = a + 1;\n  return resultValue;\n}\n"},

    // add-logging
    {"docstring-only and same-line bodies get nothing; a first return gets two lines", Mutation::AddLogging,
     Lang::Python,
     kPyBodies,
     R"(def f(a):
    """Doc only."""

def g(): return 1

def h(a):
    print("debug")
    print("debug")
    return a

def k(a):
    """Doc."""
    print("debug")
    b = a
    if b:
        print("debug")
        return b
    print("debug")
    return 0
)"},
    {"typescript methods and function expressions; expression arrows get nothing", Mutation::AddLogging,
     Lang::TypeScript,
     R"(class A {
  m(x: number) {
    return x;
  }
}
const f = (y) => y * 2;
const g = function () {
  let z = 1;
  return z;
};
)",
     R"(class A {
  m(x: number) {
    console.log("debug");
    console.log("debug");
    return x;
  }
}
const f = (y) => y * 2;
const g = function () {
  console.log("debug");
  let z = 1;
  console.log("debug");
  return z;
};
)"},

    // add-dead-code
    {"first statements only; docstring-only and same-line bodies get nothing", Mutation::AddDeadCode,
     Lang::Python, kPyBodies,
     R"(def f(a):
    """Doc only."""

def g(): return 1

def h(a):
    unused_marker = 42
    return a

def k(a):
    """Doc."""
    unused_marker = 42
    b = a
    if b:
        return b
    return 0
)"},
    {"every leading docstring skipped; tabs become spaces", Mutation::AddDeadCode, Lang::Python,
     "def h(a):\n    \"\"\"D.\"\"\"\n    \"\"\"E.\"\"\"\n    return a\n\ndef t():\n\tx = 1\n",
     "def h(a):\n    \"\"\"D.\"\"\"\n    \"\"\"E.\"\"\"\n    unused_marker = 42\n    return a\n\ndef t():\n\tunused_marker = 42\n x = 1\n"},
    {"typescript dead code", Mutation::AddDeadCode, Lang::Tsx, "function f() {\n  return <b/>;\n}\n",
     "function f() {\n  const unusedMarker = 42;\n  return <b/>;\n}\n"},

    // loop-to-comprehension
    {"an else branch, a two-statement body, an append to another list do not fold",
     Mutation::LoopToComprehension, Lang::Python, kNoFold, kNoFold},
    {"plain and filtered append loops fold", Mutation::LoopToComprehension,
     Lang::Python,
     R"(ys = []
for y in range(3):
    ys.append(y)

def f(xs):
    out = []
    for x in xs:
        if x > 0:
            out.append(x * 2)
    return out
)",
     R"(ys = [y for y in range(3)]

def f(xs):
    out = [x * 2 for x in xs if x > 0]
    return out
)"},
    {"typescript is unchanged", Mutation::LoopToComprehension, Lang::TypeScript,
     kScriptLoop, kScriptLoop},

    // combined
    {"each step works on the previous step's output", Mutation::Combined, Lang::Python,
     R"(def f(xs):
    out = []
    for x in xs:
        out.append(x + 1)
    return out
)",
     R"(def run_task_0(entry0):
    unused_marker = 42
    print("debug")
    item0 = [value0 + 1 for value0 in entry0]
    print("debug")
    return item0
)"},
    {"typescript chain", Mutation::Combined, Lang::TypeScript,
     "function f(a: number) {\n  const b = a + 1;\n  return b * 2;\n}\n",
     R"(function runTask_0(item0: number) {
  const unusedMarker = 42;
  console.log("debug");
  const value0 = item0 + 1;
  const resultValue = value0 * 2;
  console.log("debug");
  return resultValue;
}
)"},
};

// Every row is checked even after a failure, and the message carries the operator's label and the
// row's description, since the texts alone do not say which row broke.
TEST(Mutate, BeforeAfterTable) {
  for (const Case& c : kCases) {
    EXPECT_EQ(apply(c.kind, c.lang, c.before), c.after) << mutation_label(c.kind) << ": " << c.what;
  }
}

// Joins the labels with a comma after each, the last included, so the expected string pins both
// the spelling and the order of kAllMutations; the mutation report test lists its rows in this
// same order.
TEST(Mutate, LabelsInReportOrder) {
  std::string all;
  for (Mutation m : kAllMutations) all += std::string(mutation_label(m)) + ",";
  EXPECT_EQ(all,
            "rename-all,swap-statements,temp-variable,add-logging,add-dead-code,loop-to-comprehension,combined,");
}

// Ignores its arguments and returns fixed edits, each read as start offset, end offset and
// replacement; equal start and end make an insertion, and the list order is the order in which the
// edits are produced.
std::vector<Edit> overlapping(Lang, TSNode, std::string_view) {
  // Tracing "0123456789": 012 is kept, [3,8) turns 34567 into B, the dropped [0,5) changes
  // nothing, the two insertions at 8 give yx, and 89 follows, so the result is 012Byx89.
  return {{0, 5, "A"}, {8, 8, "x"}, {3, 8, "B"}, {8, 8, "y"}};
}

TEST(Mutate, LaterStartWinsOverlapsAndSameOffsetInsertionsStack) {
  // [0,5) overlaps [3,8) and is dropped; "y", produced after "x", lands first.
  EXPECT_EQ(apply_one(overlapping, Lang::Python, "0123456789"), "012Byx89");
}

// Every operator in both languages must map empty input to empty output; the broken text below
// shows that renaming still reaches x and y on either side of the stray parenthesis, in sorted
// order as item0 and value0.
TEST(Mutate, EmptyAndBrokenTextsSurvive) {
  for (Mutation m : kAllMutations) {
    EXPECT_EQ(apply(m, Lang::Python, ""), "") << mutation_label(m);
    EXPECT_EQ(apply(m, Lang::TypeScript, ""), "") << mutation_label(m);
  }
  // Syntax errors do not stop an operator.
  EXPECT_EQ(apply(Mutation::RenameAll, Lang::Python, "x = 1\n)\ny = 2\n"), "item0 = 1\n)\nvalue0 = 2\n");
}

TEST(Mutate, DeepNestingDoesNotExhaustTheStack) {
  // The parse tree gains one level per bracket or parenthesis pair, so both sources nest about
  // 100000 levels deep.
  const size_t depth = 100000;
  std::string py = "x = " + std::string(depth, '[') + std::string(depth, ']') + "\n";
  std::string renamed = apply(Mutation::RenameAll, Lang::Python, py);
  // Only x is renamed; substr(1) drops that one character, so every bracket must come back
  // untouched.
  EXPECT_EQ(renamed, "item0" + py.substr(1));
  std::string ts = "function f() {\n  return " + std::string(depth, '(') + "1" + std::string(depth, ')') + ";\n}\n";
  std::string temp = apply(Mutation::TempVariable, Lang::TypeScript, ts);
  // rfind with position 0 can only match at the start, so this is a prefix test: the whole
  // parenthesized expression becomes the temporary's initializer.
  EXPECT_EQ(temp.rfind("function f() {\n  const resultValue = ((((", 0), 0u);
  const std::string tail = "));\n  return resultValue;\n}\n";
  // The tail shows that the initializer ends at the last parenthesis and that the return now uses
  // the temporary.
  EXPECT_EQ(temp.substr(temp.size() - tail.size()), tail);
}

// A run of comment lines inside a block makes the Python scanner quadratic
// (30,000 lines would take half a minute): the parse is given up within its
// budget and the source comes back unchanged, where a renaming would
// otherwise have touched `f` and `x`.
TEST(Mutate, ASourceTooSlowToParseComesBackUnchanged) {
  // Each note keeps the four-space indent, so all 30,000 comment lines sit inside the body of f.
  std::string py = "def f():\n    x = 1\n";
  for (int i = 0; i < 30000; ++i) py += "    # note\n";
  EXPECT_EQ(apply(Mutation::RenameAll, Lang::Python, py), py);
  // The same text, short, is renamed as usual.
  EXPECT_NE(apply(Mutation::RenameAll, Lang::Python, "def f():\n    x = 1\n    # note\n"),
            "def f():\n    x = 1\n    # note\n");
}

}  // namespace
}  // namespace velmora
