// Token normalisation: streams that must match, streams that must not, and a
// few exact streams worked out by hand.
#include <gtest/gtest.h>

#include "extract_helpers.h"

using namespace velmora;
using velmora::test::tokens_of;

namespace {

// Short names for the two languages most cases use.
constexpr Lang Py = Lang::Python;
constexpr Lang Ts = Lang::TypeScript;

// Two sources in one language whose token streams a test compares.
struct Pair {
  Lang lang;
  const char* a;
  const char* b;
};

}  // namespace

// Each pair is one rewrite or kind of noise that normalising must erase: augmented to plain
// assignment, a temporary returned at once folded into the return, loop-and-append or an assigned
// comprehension matched to a returned one, docstrings, comments, print and logging calls and type
// annotations dropped, === and var or const spelled as == and let, and every string one
// placeholder.
TEST(Tokens, RewritesAndNoiseGiveIdenticalStreams) {
  const Pair cases[] = {
      // augmented vs plain assignment
      {Py, "def f(x):\n    total += x\n", "def f(x):\n    total = total + x\n"},
      {Ts, "function f(x) { total += x; }", "function f(x) { total = total + x; }"},
      {Ts, "function f(x) { t >>>= x; }", "function f(x) { t = t >>> x; }"},
      // a temporary returned right away vs the direct return
      {Py, "def f(a):\n    y = g(a)\n    return y\n", "def f(a):\n    return g(a)\n"},
      {Ts, "function f(a) { const y = g(a); return y; }", "function f(a) { return g(a); }"},
      {Ts, "function f(a) { let y = g(a); return y; }", "function f(a) { return g(a); }"},
      // the three comprehension forms
      {Py, "def f(vs):\n    out = []\n    for v in vs:\n        if v:\n            out.append(g(v))\n    return out\n",
       "def f(vs):\n    return [g(v) for v in vs if v]\n"},
      {Py, "def f(vs):\n    out = [g(v) for v in vs if v]\n    return out\n",
       "def f(vs):\n    return [g(v) for v in vs if v]\n"},
      {Py, "def f(vs):\n    x = [v for v in vs]\n    return x\n", "def f(vs):\n    return [v for v in vs]\n"},
      // noise removal
      {Py, "def f(a):\n    \"\"\"Doc.\"\"\"\n    # note\n    print(a)\n    pprint(a)\n    return a\n",
       "def f(a):\n    return a\n"},
      {Py, "def f(a):\n    logger.info(a)\n    self._logger.warning(a)\n    logging.debug(a)\n    Logger.info(a)\n    return a\n",
       "def f(a):\n    return a\n"},
      {Ts, "function f(a) { console.log(a); this.log.debug(a); debugger; return a; }", "function f(a) { return a; }"},
      {Ts, "function f<T>(a: number, b?: Map<string, T>): string { return g<T>(a) as any; }",
       "function f(a, b?) { return g(a) as any; }"},
      // keyword spellings
      {Ts, "function f(a) { return a === null || a !== undefined; }", "function f(a) { return a == null || a != undefined; }"},
      {Ts, "function f() { var a = 1; const b = 2; }", "function f() { let a = 1; let b = 2; }"},
      // strings, interpolated or not, are one placeholder
      {Py, "def f(a):\n    return f\"x{a}\" + 'y' 'z'\n", "def f(a):\n    return 's' + 't'\n"},
      {Ts, "function f(a) { return `x${a}` + 'y'; }", "function f(a) { return 's' + \"t\"; }"},
  };
  // The failure message shows both sources split by --- so the pair at fault can be found.
  for (const auto& c : cases) EXPECT_EQ(tokens_of(c.lang, c.a), tokens_of(c.lang, c.b)) << c.a << "\n---\n" << c.b;
}

// Each pair sits just outside a rule above and must stay apart: a comment between assignment and
// return, a var temporary, a return of another name, audit and self as receivers that are not
// logging ones, and a generator beside a list comprehension.
TEST(Tokens, NearMissesStayDifferent) {
  const Pair cases[] = {
      {Py, "def f(a):\n    y = g(a)\n    # why\n    return y\n", "def f(a):\n    return g(a)\n"},
      {Ts, "function f(a) { const y = g(a);\n // why\n return y; }", "function f(a) { return g(a); }"},
      {Ts, "function f(a) { var y = g(a); return y; }", "function f(a) { return g(a); }"},
      {Py, "def f(a):\n    y = g(a)\n    return z\n", "def f(a):\n    return g(a)\n"},
      {Py, "def f(a):\n    audit.log(a)\n    return a\n", "def f(a):\n    return a\n"},
      {Py, "def f(a):\n    self.log(a)\n    return a\n", "def f(a):\n    return a\n"},
      {Py, "def f(vs):\n    return (v for v in vs)\n", "def f(vs):\n    return [v for v in vs]\n"},
  };
  // A difference at any single token is enough for these pairs to pass.
  for (const auto& c : cases) EXPECT_NE(tokens_of(c.lang, c.a), tokens_of(c.lang, c.b)) << c.a << "\n---\n" << c.b;
}

// Streams written out by hand, one space between tokens; names become ID, numbers NUM, None null,
// is ==, and &&, not !, and annotations leave only their colon and arrow.
TEST(Tokens, ExactStreams) {
  struct Case {
    Lang lang;
    const char* src;
    const char* tokens;
  } cases[] = {
      {Py, "def f():\n    \"\"\"Doc.\"\"\"\n    print('hi')\n", "def ID ( ) :"},
      {Py, "def f(a: int) -> str:\n    return a\n", "def ID ( ID : ) -> : return ID"},
      {Py, "def f(a: int, b: List[str] = None) -> str:\n    return a\n",
       "def ID ( ID : , ID : = null ) -> : return ID"},
      {Py, "def f(a):\n    return a is None and not a\n", "def ID ( ID ) : return ID == null && ! ID"},
      {Py, "def f(x):\n    total += x\n", "def ID ( ID ) : ID = ID + ID"},
      {Py, "def f(a):\n    return a is not None\n", "def ID ( ID ) : return ID == ! null"},
      {Py, "def f(a, b):\n    return a not in b\n", "def ID ( ID , ID ) : return ID ! in ID"},
      {Py, "def f(vs):\n    return [g(v) for v in vs if v]\n",
       "def ID ( ID ) : ID = [ ] for ID in ID : if ID : ID . ID ( ID ( ID ) ) return ID"},
      {Py, "def f(vs):\n    return {v for v in vs}\n", "def ID ( ID ) : ID = set ( ) for ID in ID : ID . ID ( ID ) return ID"},
      {Py, "def f(vs):\n    return {k: v for k, v in vs}\n",
       "def ID ( ID ) : ID = { } for ID , ID in ID : ID [ ID ] = ID return ID"},
      // a generator given as the only argument owns the parentheses of the call
      {Py, "def f(vs):\n    return sum(v * 2 for v in vs)\n",
       "def ID ( ID ) : return ID [ ] for ID in ID : ID . ID ( ID * NUM )"},
      {Ts, "function f(a: number): string { return a; }", "function ID ( ID ) { return ID ; }"},
      {Ts, "function f(a) { const y = g(a); return y; }", "function ID ( ID ) { return ID ( ID ) ; }"},
      {Ts, "function f(x) { total += x; }", "function ID ( ID ) { ID = ID + ID ; }"},
      {Ts, "function f(o) { return o.#p ?? this.q; }", "function ID ( ID ) { return ID . ID ?? this . ID ; }"},
      // every trailing "=" of an augmented operator goes
      {Py, "def f(y, z):\n    y //= 3\n    z **= 2\n", "def ID ( ID , ID ) : ID = ID // NUM ID = ID ** NUM"},
      {Ts, "function f() { this.x >>>= 2; z ?\?= 4; }",
       "function ID ( ) { this . ID = this . ID >>> NUM ; ID = ID ?? NUM ; }"},
      // a receiver is judged by its last component only
      {Py, "def f(a):\n    log.x.warn(a)\n    app.logger.info(a)\n", "def ID ( ID ) : ID . ID . ID ( ID )"},
      {Ts, "function f(a) { window.console.error(a); this.a.b.logger.warn(a); }", "function ID ( ID ) { }"},
      // ";" between the two statements breaks the adjacency
      {Py, "def f(a):\n    y = g(a); return y\n", "def ID ( ID ) : ID = ID ( ID ) ; return ID"},
  };
  // For example, total += x comes out as ID = ID + ID, with the target copied before the operator
  // and its = dropped; sum(v * 2 for v in vs) becomes return ID [ ] followed by a loop appending
  // to it.
  for (const auto& c : cases) EXPECT_EQ(tokens_of(c.lang, c.src), c.tokens) << c.src;
}

// The temporary-and-return fold also holds in Tsx when the assigned value is a JSX element.
TEST(Tokens, AssignmentPlusReturnThroughTsxToo) {
  EXPECT_EQ(tokens_of(Lang::Tsx, "function F(a) { const y = <div>{a}</div>; return y; }"),
            tokens_of(Lang::Tsx, "function F(a) { return <div>{a}</div>; }"));
}
