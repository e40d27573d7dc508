// The abstraction-problem reader (record shape, productions, precedence,
// errors with their messages) and quantifier elimination of a problem file
// (Qe_go), its results judged by z3.
#include "oracles.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "kavri/core/aprob/ParserAprob.h"
#include "kavri/core/qe/qe.h"
#include "qe_env.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"

// The abstraction-problem scanner's line counter.
int parser_aprob_get_lineno(void);
// The prototypes here must agree with the scanner's own definitions in name and parameter types; a
// mismatch surfaces at link time, not when compiling.
void parser_aprob_set_lineno(int line);
int parser_aprob_lex_destroy(void);

namespace {

// QeModel needs a model it can read, flatten and encode before ok is set, so even the reader tests
// supply one. The problem texts declare their own variables and do not use dummy.
const char* kModel = "MODULE main\nVAR dummy : boolean;\n";

// Keeps the outcomes apart: result is the reader's own return value, or -2 when an error was
// raised and ErrorMgr_protect caught it. The initial -1 is overwritten on both paths.
struct Parsed {
  int result = -1;
  node_ptr problem = nullptr;
  std::string err;
};

// Feeds the text through a temporary stream, since the reader takes a FILE. Taking the messages at
// the end also empties the error stream, so err does not leak into the next parse.
Parsed parse(QeModel& m, const std::string& text)
{
  Parsed p;
  FILE* f = tmpfile();
  fputs(text.c_str(), f);
  // Writing leaves the position at the end of the file; without the rewind the reader would see an
  // empty input.
  rewind(f);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(m.env), [&] { p.result = ParserAprob_parse_from_file(m.env, &p.problem, f); });
  if (!ok) p.result = -2;
  fclose(f);
  p.err = m.take_err();
  return p;
}

// The tree as text: node kinds with their children, names and numbers as
// they are, lists in brackets.
std::string shape(QeModel& m, node_ptr n)
{
  if (n == nullptr) return "nil";
  switch (node_get_type(n)) {
    // An ATOM returns here, while DOT just leaves the switch and is spelled out below as
    // DOT(left,right).
    case ATOM: case DOT: if (node_get_type(n) == ATOM) return m.print(n); break;
    case NUMBER: return std::to_string(node_get_int(n));
    default: break;
  }
  const char* name = nullptr;
  switch (node_get_type(n)) {
    case IMPLIES: name = "IMPLIES"; break;
    case IFF: name = "IFF"; break;
    case SETIN: name = "SETIN"; break;
    case UNION: name = "UNION"; break;
    case TWODOTS: name = "TWODOTS"; break;
    case UMINUS: name = "UMINUS"; break;
    case LT: name = "LT"; break;
    case EQUAL: name = "EQUAL"; break;
    case DOT: name = "DOT"; break;
    case NOT: name = "NOT"; break;
    case NEXT: name = "NEXT"; break;
    case AND: name = "AND"; break;
    case OR: name = "OR"; break;
    case XOR: name = "XOR"; break;
    case PLUS: name = "PLUS"; break;
    case TIMES: name = "TIMES"; break;
    case MOD: name = "MOD"; break;
    // The car of EXISTS is a list of variables and the cdr is the body. For "exists x, next(y) : x
    // = y" vars grows from "x" to "x,NEXT(y)".
    case EXISTS: {
      std::string vars;
      for (node_ptr l = car(n); l != nullptr; l = cdr(l)) vars += (vars.empty() ? "" : ",") + shape(m, car(l));
      return "EXISTS([" + vars + "]," + shape(m, cdr(n)) + ")";
    }
    // A kind without a name becomes "?" and its number, so an unexpected node fails the comparison
    // and tells which kind it was.
    default: return "?" + std::to_string(node_get_type(n));
  }
  // A null cdr marks a one-operand node, as in UMINUS(5). DOT is exempt, so that a missing right
  // side would show as nil.
  if (cdr(n) == nullptr && node_get_type(n) != DOT) return std::string(name) + "(" + shape(m, car(n)) + ")";
  return std::string(name) + "(" + shape(m, car(n)) + "," + shape(m, cdr(n)) + ")";
}

// Counts cells whatever they hold; a null list has length 0.
int length(node_ptr l)
{
  int n = 0;
  for (; l != nullptr; l = cdr(l)) ++n;
  return n;
}

TEST(AprobReader, RecordAndProductions)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok) << m.take_err();
  // The minimal file: an abstract section alone.
  Parsed p = parse(m, "ABSTRACT a & b;");
  // Stops the test on failure, because the accessors below need a problem record.
  ASSERT_EQ(p.result, 0) << p.err;
  EXPECT_EQ(aprob_get_vars(p.problem), nullptr);
  EXPECT_EQ(aprob_get_preds(p.problem), nullptr);
  EXPECT_EQ(aprob_get_mirrors(p.problem), nullptr);
  EXPECT_EQ(node_get_type(aprob_get_problem(p.problem)), AND);
  // Sections: the last first, declarations the last first.
  p = parse(m, "VAR x : boolean; VAR y : 0..3; z : real; VAR\nPRED x;\nPRED <p> := y > 1;\nMIRROR x;\nABSTRACT x;");
  ASSERT_EQ(p.result, 0) << p.err;
  node_ptr vars = aprob_get_vars(p.problem);
  ASSERT_EQ(length(vars), 3);
  EXPECT_EQ(car(car(vars)), nullptr);              // the empty section
  EXPECT_EQ(length(car(car(cdr(vars)))), 2);       // y and z, z first
  // Read from the inside: cdr(vars) is the second cell, then the cars give its section, the
  // declaration list, the declaration of z and its name. The cdr of that same declaration is its
  // type.
  EXPECT_EQ(m.print(car(car(car(car(cdr(vars)))))), "z");
  EXPECT_EQ(node_get_type(cdr(car(car(car(cdr(vars)))))), REAL);
  EXPECT_EQ(length(aprob_get_preds(p.problem)), 2);
  // The list is last first, so the second cell holds "PRED x;", the first one in the text.
  node_ptr unnamed = car(cdr(aprob_get_preds(p.problem)));
  EXPECT_EQ(node_get_type(unnamed), PRED);
  EXPECT_EQ(m.print(car(car(unnamed))), "\"x\"");  // named by its printed expression
  EXPECT_EQ(length(aprob_get_mirrors(p.problem)), 1);

  // Expressions: grouping and node shapes.
  struct Case {
    const char* text;
    const char* shape;
  } cases[] = {
      {"a -> b -> c", "IMPLIES(a,IMPLIES(b,c))"},
      {"a <-> b <-> c", "IFF(IFF(a,b),c)"},
      {"a -> b <-> c", "IMPLIES(a,IFF(b,c))"},
      {"x in {1, 2, 3}", "SETIN(x,UNION(UNION(1,2),3))"},
      {"x in {1}", "SETIN(x,1)"},
      {"x in -5..5", "SETIN(x,TWODOTS(-5,5))"},
      {"-5 < x", "LT(UMINUS(5),x)"},
      {"+5 < x", "LT(5,x)"},
      {"a.1 = b", "EQUAL(DOT(a,1),b)"},
      {"(a).c", "DOT(a,c)"},
      {"(exists v : x = v) = y", "EQUAL(EXISTS([v],EQUAL(x,v)),y)"},
      {"!exists v : x = v", "NOT(EXISTS([v],EQUAL(x,v)))"},
      {"exists x, next(y) : x = y", "EXISTS([x,NEXT(y)],EQUAL(x,y))"},
      {"exists x : a & b", "AND(EXISTS([x],a),b)"},
      {"a | b & c xor d", "XOR(OR(a,AND(b,c)),d)"},
      {"a + b * c mod d", "PLUS(a,MOD(TIMES(b,c),d))"},
  };
  // The rows pin down grouping. In "a | b & c xor d" the & binds first, then xor takes the whole
  // disjunction as its left operand, giving XOR(OR(a,AND(b,c)),d). The body of an unparenthesised
  // exists ends before &, but takes in a comparison.
  for (const Case& c : cases) {
    p = parse(m, std::string("ABSTRACT ") + c.text + ";");
    ASSERT_EQ(p.result, 0) << c.text << p.err;
    EXPECT_EQ(shape(m, aprob_get_problem(p.problem)), c.shape) << c.text;
  }
  p = parse(m, "ABSTRACT exists x, next(y) : x = y;");
  node_ptr q = aprob_get_problem(p.problem);
  ASSERT_EQ(node_get_type(q), EXISTS);
  EXPECT_EQ(length(car(q)), 2);
  EXPECT_EQ(node_get_type(car(cdr(car(q)))), NEXT);
  p = parse(m, "ABSTRACT case a : 1; b : 2; esac = x;");
  ASSERT_EQ(p.result, 0) << p.err;
  // The problem is an equality, so its car is the case expression. Its two branches chain through
  // cdr, and two steps lead past them to the FAILURE that closes a case without a default.
  node_ptr cs = car(aprob_get_problem(p.problem));
  EXPECT_EQ(node_get_type(cs), CASE);
  EXPECT_EQ(node_get_type(cdr(cdr(cs))), FAILURE);
  // WRITE(a, i, v): the outer node at the line of its "(", the inner one a
  // plain node (the line the node manager is given, not a token's).
  parser_aprob_set_lineno(1);
  tarvo_yylineno = 0;
  p = parse(m, "ABSTRACT\nWRITE\n(a,\ni,\nv) = b;");
  ASSERT_EQ(p.result, 0) << p.err;
  node_ptr w = car(aprob_get_problem(p.problem));
  ASSERT_EQ(node_get_type(w), WAWRITE);
  EXPECT_EQ(node_get_lineno(w), 3);
  ASSERT_EQ(node_get_type(cdr(w)), WAWRITE);
  EXPECT_EQ(node_get_lineno(cdr(w)), 0);
  // Constants.
  p = parse(m, "ABSTRACT x = 1.5e-3 & y = 1.5 & z = F'3/4 & w = 0sd8_127 & v = 0ud8_255;");
  // Acceptance is checked here, not the nodes built for the constants.
  ASSERT_EQ(p.result, 0) << p.err;
}

TEST(AprobReader, ErrorsAndLines)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok) << m.take_err();
  struct Case {
    const char* text;
    // 1 when the reader returns a refusal itself, -2 when the error is raised and caught in
    // parse().
    int result;
    // Searched for as a part of the error text, which may hold more, such as a line number in
    // front.
    const char* message;
  } cases[] = {
      {"ABSTRACT a; b", 1, "syntax error"},
      {"ABSTRACT a; ABSTRACT b;", 1, "syntax error"},
      {"MIRROR x; PRED y; ABSTRACT a;", 1, "syntax error"},
      {"ABSTRACT (a + b).c;", 1, ": incorrect DOT expression"},
      {"ABSTRACT (a + b)[1];", 1, ": incorrect ARRAY expression"},
      {"ABSTRACT x = 0..3 + x;", 1, "syntax error"},
      {"ABSTRACT a <<< b;", 1, "syntax error"},
      {"ABSTRACT a ? b;", -2, "illegal character : \"?\""},
      {"ABSTRACT a;\n#12\n", -2, "Unexpected preprocessor directive"},
      {"ABSTRACT a & # b;", -2, "illegal character : \"#\""},
      {"ABSTRACT \"open;", -2, "illegal character : \"\"\""},
  };
  for (const Case& c : cases) {
    // The rows share one model and one scanner, so input left over from a refused text could spoil
    // the row after it.
    Parsed p = parse(m, c.text);
    EXPECT_EQ(p.result, c.result) << c.text << p.err;
    EXPECT_NE(p.err.find(c.message), std::string::npos) << c.text << p.err;
  }
  // A formula nested beyond the parser's stack is refused like a syntax
  // error: the entry answers 1.
  const std::string deep = "ABSTRACT " + std::string(12000, '(') + "a" + std::string(12000, ')') + ";";
  // Each "(" waits on the parser's stack for its ")", so 12000 in a row need at least that depth.
  Parsed d = parse(m, deep.c_str());
  EXPECT_EQ(d.result, 1);
  EXPECT_NE(d.err.find("memory exhausted"), std::string::npos) << d.err;
  // A line directive sets the next line's number.
  Parsed p = parse(m, "VAR\n# 12 from elsewhere\nx : boolean;\nABSTRACT x &;");
  EXPECT_EQ(p.result, 1);
  EXPECT_NE(p.err.find("line 13: "), std::string::npos) << p.err;
  // The counter goes on across inputs, newlines of a quoted name and of
  // white space alike, and starts again at 1 only when the scanner is
  // destroyed.
  parser_aprob_set_lineno(1);
  // Four newlines take the counter from 1 to 5, one of them inside the quoted name. The text has
  // no ABSTRACT section, and its result is left unchecked because the counter is what matters.
  Parsed q = parse(m, "VAR\nx : boolean;\n\"a\nb\"\n");
  EXPECT_EQ(parser_aprob_get_lineno(), 5) << q.err;
  parser_aprob_lex_destroy();
  EXPECT_EQ(parser_aprob_get_lineno(), 1);
  Parsed r = parse(m, "VAR\nx : boolean;\nABSTRACT x &;");
  EXPECT_NE(r.err.find("line 3: "), std::string::npos) << r.err;
}

// Returns the path of a new file, which the caller must unlink. An empty text just reserves a name
// to write to later.
std::string write_file(const std::string& text)
{
  // mkstemp writes the final name into this buffer, so it has to be a modifiable array and not a
  // string literal.
  char tmpl[] = "/tmp/zelk_aprob_XXXXXX";
  const int fd = mkstemp(tmpl);
  FILE* f = fdopen(fd, "w");
  fputs(text.c_str(), f);
  fclose(f);
  return tmpl;
}

bool have_z3() { return zelk_test::have_oracle("z3"); }

TEST(AprobReader, QuantifierEliminationOfProblemFiles)
{
  QeModel m(kModel);
  ASSERT_TRUE(m.ok) << m.take_err();
  // The real problems leave x, and in places z, free. They use Fourier-Motzkin because the hybrid
  // engine projects onto booleans only; it gets the boolean problem.
  QeOptions smt = Qe_get_default(m.env);
  smt.engine = QE_ENGINE_TRUX;
  smt.trux.engine = QE_TRUX_FM;
  smt.structural.core_engine = QE_CORE_TRUX;
  QeOptions bdd = Qe_get_default(m.env);
  bdd.engine = QE_ENGINE_HYBRID;
  // Reals by Fourier-Motzkin, judged by z3.
  struct Case {
    const char* body;
    // The same formula written by hand for z3; it must be changed together with body.
    const char* smt_body;
  } reals[] = {
      {"exists y : (x < y & y < 3)", "(exists ((y Real)) (and (< x y) (< y 3.0)))"},
      {"exists y : (x <= y & y <= z & z < 1)", "(exists ((y Real)) (and (<= x y) (<= y z) (< z 1.0)))"},
      {"exists y, z : (x + y = 2 & y - z > 0 & z >= 1)",
       "(exists ((y Real) (z Real)) (and (= (+ x y) 2.0) (> (- y z) 0.0) (>= z 1.0)))"},
  };
  for (const Case& c : reals) {
    const std::string path = write_file(std::string("VAR x : real; y : real; z : real;\nABSTRACT ") + c.body + ";\n");
    node_ptr r = Qe_go(m.env, path.c_str(), smt);
    // Removed before the assertion, which leaves the test on failure and would leave the file
    // behind.
    unlink(path.c_str());
    ASSERT_NE(r, nullptr) << c.body << m.take_err();
    EXPECT_TRUE(qe_is_quantifier_free_formula(m.env, r)) << c.body;
    if (have_z3()) {
      // "unsat" means that no x and z tell the two sides apart; for the first row x < 3 would be
      // such a result. y is not declared, so a result that still mentions it draws an error from
      // z3 instead.
      EXPECT_EQ(run_z3("(declare-const x Real)(declare-const z Real)\n(assert (not (= " + std::string(c.smt_body) +
                       " " + to_smtlib(r) + ")))\n(check-sat)\n"),
                "unsat")
          << c.body << " -> " << m.print(r);
    }
  }
  // Booleans by BDDs.
  // The model's own encodings are used and survive the run.
  void* const model_bdd = TarvoEnv_get_value(m.env, ENV_BDD_ENCODER);
  const std::string path = write_file("VAR a : boolean; b : boolean;\nABSTRACT exists b : ((a & b) | (!a & !b & a));\n");
  node_ptr r = Qe_go(m.env, path.c_str(), bdd);
  unlink(path.c_str());
  ASSERT_NE(r, nullptr) << m.take_err();
  // The second disjunct needs both a and !a and drops out; the first holds for b true exactly when
  // a does.
  EXPECT_EQ(m.print(r), "a");
  ASSERT_TRUE(TarvoEnv_has_value(m.env, ENV_BDD_ENCODER));
  EXPECT_EQ(TarvoEnv_get_value(m.env, ENV_BDD_ENCODER), model_bdd);
  // Quantifiers below connectives, read from a file, and the same
  // formula written by the writer and read back.
  QeOptions structural = Qe_get_default(m.env);
  structural.engine = QE_ENGINE_STRUCTURAL;
  // The left part reduces to a, and the right part to !(!a), which is a again, so the whole is a.
  const std::string nested =
      write_file("VAR a : boolean; b : boolean;\nABSTRACT (exists b : (a & b)) & !(exists b : (!a & b));\n");
  r = Qe_go(m.env, nested.c_str(), structural);
  unlink(nested.c_str());
  ASSERT_NE(r, nullptr) << m.take_err();
  EXPECT_EQ(m.print(r), "a");
  {
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
    node_ptr f = NodeMgr_find_node(nodes, AND, m.exists("b", m.expr("a & b")),
                                   NodeMgr_find_node(nodes, NOT, m.exists("b", m.expr("!a & b")), nullptr));
    const std::string written = write_file("");
    FILE* out = fopen(written.c_str(), "w");
    qe_write_aprob_file(m.env, f, out);
    // Closing flushes the text; before that Qe_go might read a file that is still incomplete.
    fclose(out);
    r = Qe_go(m.env, written.c_str(), structural);
    unlink(written.c_str());
    ASSERT_NE(r, nullptr) << m.take_err();
    EXPECT_EQ(m.print(r), "a");
  }

  // The refusals, each with its message.
  struct Refusal {
    const char* text;
    const char* message;
  } refusals[] = {
      {"ABSTRACT a &;", "Cannot parse file.\n"},
      {"VAR a : boolean;\nPRED a;\nABSTRACT a;", "Cannot declare predicates.\n"},
      {"VAR a : boolean;\nMIRROR a;\nABSTRACT a;", "Cannot declare mirrors.\n"},
      {"VAR a : boolean; x : real;\nABSTRACT a + x;", "Invalid formula.\n"},
  };
  for (const Refusal& c : refusals) {
    const std::string p = write_file(c.text);
    // Called without ErrorMgr_protect: a refusal has to come back as null, with its message in the
    // error stream.
    EXPECT_EQ(Qe_go(m.env, p.c_str(), smt), nullptr) << c.text;
    unlink(p.c_str());
    // Taken in each round, so that the message of one row cannot satisfy the check of the next.
    const std::string err = m.take_err();
    EXPECT_NE(err.find(c.message), std::string::npos) << c.text << err;
  }
  EXPECT_EQ(Qe_go(m.env, "/nonexistent/problem.aprob", smt), nullptr);
  EXPECT_NE(m.take_err().find("Cannot parse file.\n"), std::string::npos);
}

}  // namespace
