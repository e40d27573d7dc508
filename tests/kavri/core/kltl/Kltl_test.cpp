// Knowledge-LTL problems read from models: compilation into the database
// view, the semantic checks with their messages, the printed forms of the
// problem, of the view and of the nodes, and the type of K.
#include "kavri/core/kltl/Kltl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "kavri/core/prob/kavriProbPkg.h"
#include "kavri/core/psynth/PSynthProblem.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

// Returns what the stream holds and empties it, so each call sees just what was written since the
// last one. The flush makes buffered output readable, and the file must be open for reading and
// writing, as tmpfile() gives it.
std::string drain(FILE* f)
{
  fflush(f);
  std::string text;
  rewind(f);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  // Truncating does not move the file position. Without this rewind the next write would land at
  // the old offset and leave a run of zero bytes in front of it.
  rewind(f);
  // A failed truncate shows up in the returned text, so a comparison fails here instead of old
  // output leaking into a later one.
  if (ftruncate(fileno(f), 0) != 0) text += "<truncate failed>";
  return text;
}

// A model read and flattened with the knowledge package running.
struct KltlModel {
  // The order matters: the streams are redirected before the packages start, so that their
  // messages can be drained, and Kltl_init comes before the flattening, because the walker for
  // knowledge problems is there only while that package runs.
  explicit KltlModel(const std::string& model)
  {
    // mkstemp writes the chosen name over the X characters, so the template has to be a writable
    // array and not a literal.
    char tmpl[] = "/tmp/zelk_kltl_XXXXXX";
    const int fd = mkstemp(tmpl);
    path = tmpl;
    FILE* f = fdopen(fd, "w");
    fputs(model.c_str(), f);
    fclose(f);
    TarvoCore_init_data();
    env = TarvoEnv_create();
    TarvoCore_init(env, nullptr, 0);
    unset_batch(OptsHandler_of(env));
    out = tmpfile();
    err = tmpfile();
    StreamMgr_set_output_stream(StreamMgr_of(env), out);
    StreamMgr_set_error_stream(StreamMgr_of(env), err);
    Kltl_init(env);
    KavriProbPkg_init(env);
    // The flag ok holds the result of the protected call, while flattened says that reading and
    // flattening both returned 0. If the block is left early, flattened keeps its initial false,
    // which is why the tests ask for both.
    ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      flattened = Parser_ReadSMVFromFile(env, path.c_str()) == 0 && CompileFlatten_flatten_smv(env, true) == 0;
    });
  }
  ~KltlModel()
  {
    // The packages stop in the reverse of their start order, and before the core and the
    // environment they are registered in.
    KavriProbPkg_quit(env);
    Kltl_quit(env);
    TarvoCore_quit_extended(env, false);
    TarvoEnv_destroy(env);
    unlink(path.c_str());
  }
  // The view is looked up on each call and belongs to the problem package, so callers must not
  // free it.
  KltlProbDbAccessor_ptr view() const { return (KltlProbDbAccessor_ptr)TarvoEnv_get_value(env, ENV_KLTL_PROBLEM_DBA); }
  // The text goes through out and is then drained, so anything still waiting in out would come
  // back in front of it. The wrapper is destroyed first, and out itself stays open for the next
  // call.
  std::string print_view()
  {
    OStream_ptr s = OStream_create(out);
    KltlProbDbAccessor_print(view(), s);
    OStream_destroy_safe(s);
    return drain(out);
  }
  std::string text(node_ptr n) const
  {
    // The printer hands over a heap string that has to be freed here; a null result becomes the
    // empty text.
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
    std::string r = s != nullptr ? s : "";
    free(s);
    return r;
  }
  TarvoEnv_ptr env = nullptr;
  FILE* out = nullptr;
  FILE* err = nullptr;
  std::string path;
  bool ok = false;
  bool flattened = false;
};

std::string model(const std::string& problems)
{
  return "MODULE main\nVAR a : boolean;\n    b : boolean;\n    n : 0..3;\n" + problems;
}

TEST(Kltl, CompilesIntoTheDatabase)
{
  KltlModel m(model("KLTLPROBLEM p1 := { RECALL -1; AGENT alice := a, n; AGENT bob := b; "
                    "SPEC G (K[alice] a -> F K[bob] !b); }\n"));
  ASSERT_TRUE(m.ok && m.flattened) << drain(m.err);
  // Flattening leaves the problem in the flat hierarchy only; the view stays empty until the
  // databases are populated.
  EXPECT_EQ(m.print_view(), "There are no KLTL problems\n");
  EXPECT_EQ(KavriProbPkg_populate_databases(m.env), 0) << drain(m.err);
  EXPECT_TRUE(KavriProbPkg_has_populated_databases(m.env));
  EXPECT_EQ(m.print_view(),
            "There is 1 KLTL problem:\n"
            "000: KLTLPROBLEM p1 := {\nRECALL -1;\nAGENT alice := a, n;\nAGENT bob := b;\n"
            "SPEC  G (K[alice]a ->  F K[bob]!b);\n}; \n\n");
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(m.env, ENV_FLAT_HIERARCHY);
  node_ptr flat = car(FlatHierarchy_get_kltl_problems(fh));
  // The first element of the list is one problem, and its body sits two cdr steps in. The node
  // printer writes the body on one line, where the view puts each part on its own line.
  EXPECT_EQ(m.text(cdr(cdr(car(flat)))),
            "{ RECALL -1; AGENT alice := a, n; AGENT bob := b;  SPEC  G (K[alice]a ->  F K[bob]!b); }");
  EXPECT_EQ(drain(m.err), "");
  // The flattening is the package's walker, there while the package runs.
  auto flatteners = (MasterNodeWalker_ptr)TarvoEnv_get_value(m.env, ENV_FLATTENER);
  EXPECT_NE(MasterNodeWalker_get_walker(flatteners, "KLTL Flattener"), nullptr);
  Kltl_quit(m.env);
  EXPECT_EQ(MasterNodeWalker_get_walker(flatteners, "KLTL Flattener"), nullptr);
  // Started again so that the destructor's Kltl_quit has a running package to stop.
  Kltl_init(m.env);
}

TEST(Kltl, SemanticErrors)
{
  struct Row {
    const char* problems;
    const char* message;
  } rows[] = {
      {"KLTLPROBLEM p := { RECALL 0; AGENT x := a; AGENT x := b; SPEC K[x] a; }\n",
       "ERROR: In KLTL problem 'p': duplicate agent name."},
      {"KLTLPROBLEM p := { RECALL -2; AGENT x := a; SPEC K[x] a; }\n",
       "ERROR: In KLTL problem 'p': recall must be >= -1."},
      {"KLTLPROBLEM p := { RECALL 1; AGENT x := a; SPEC K[x] n; }\n",
       "ERROR: In KLTL problem 'p': property is not well formed."},
      {"KLTLPROBLEM p := { RECALL 1; AGENT x := a; SPEC G (a & K[y] b); }\n",
       "ERROR: In KLTL problem 'p': unknown agent y.\n"},
      {"KLTLPROBLEM p := { RECALL 1; AGENT x := a; SPEC a; }\n"
       "KLTLPROBLEM p := { RECALL 1; AGENT x := b; SPEC b; }\n",
       "ERROR: In KLTL problem 'p' at line 6: name must be unique\n"},
  };
  // Each row gets its own environment, so one failed check cannot change the count or the messages
  // of the next. The message is searched for as a part of the error text, which may hold more
  // around it.
  for (const Row& row : rows) {
    KltlModel m(model(row.problems));
    ASSERT_TRUE(m.ok && m.flattened) << row.problems << drain(m.err);
    EXPECT_EQ(KavriProbPkg_populate_databases(m.env), 1) << row.problems;
    EXPECT_FALSE(KavriProbPkg_has_populated_databases(m.env));
    const std::string err = drain(m.err);
    EXPECT_NE(err.find(row.message), std::string::npos) << row.problems << err;
  }
  // K under an operator the check does not enter (a case expression) is
  // not looked at.
  KltlModel m(model("KLTLPROBLEM q := { RECALL 0; AGENT x := a; SPEC case a : K[z] b; TRUE : b; esac; }\n"));
  ASSERT_TRUE(m.ok && m.flattened) << drain(m.err);
  EXPECT_EQ(KavriProbPkg_populate_databases(m.env), 0) << drain(m.err);
}

// A parameter-synthesis problem that fails its check does not keep the
// knowledge-LTL problems out of their database, but the databases do not
// count as filled.
TEST(Kltl, FillingGoesOnPastAFailedParameterSynthesisProblem)
{
  KltlModel m(model("PARSYNTH bad := { a | VALID G a }\n"
                    "KLTLPROBLEM p1 := { RECALL 0; AGENT alice := a; SPEC G K[alice] a; }\n"));
  ASSERT_TRUE(m.ok && m.flattened) << drain(m.err);
  Param_init(m.env);
  EXPECT_NE(KavriProbPkg_populate_databases(m.env), 0);
  EXPECT_FALSE(KavriProbPkg_has_populated_databases(m.env));
  EXPECT_NE(drain(m.err).find("ERROR: In param synth problem 'bad'"), std::string::npos);
  // Finding the text at position 0 makes this a prefix test: the good problem is the only one
  // counted and gets index 000, although the one before it failed.
  EXPECT_EQ(m.print_view().rfind("There is 1 KLTL problem:\n000: KLTLPROBLEM p1 := {", 0), 0u);
  Param_quit(m.env);
}

TEST(Kltl, TypeOfKAndSexp)
{
  KltlModel m(model(""));
  ASSERT_TRUE(m.ok && m.flattened) << drain(m.err);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE);
  TypeChecker_ptr tc = SymbTable_get_type_checker(st);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  node_ptr a = SymbTable_get_symbol_from_str(st, "a");
  node_ptr n = SymbTable_get_symbol_from_str(st, "n");
  // The model declares no x. The name serves only as the agent operand of K, and typing K gives no
  // message about it.
  node_ptr agent = SymbTable_get_symbol_from_str(st, "x");
  // The type of K follows its left operand: the boolean a gives boolean, while n, which ranges
  // over 0..3, gives the error type.
  EXPECT_TRUE(SymbType_is_boolean(TypeChecker_get_expression_type(tc, NodeMgr_find_node(nodes, K, a, agent), nullptr)));
  EXPECT_TRUE(SymbType_is_error(TypeChecker_get_expression_type(tc, NodeMgr_find_node(nodes, K, n, agent), nullptr)));
  EXPECT_EQ(drain(m.err), "");  // no message for K
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_PRINTER),
                        NodeMgr_find_node(nodes, K, a, agent));
  const std::string sexp = s;
  free(s);
  // The printed form opens with a line break before the parenthesis, and the prefix test includes
  // it.
  EXPECT_EQ(sexp.rfind("\n(K ", 0), 0u) << sexp;
}

}  // namespace
