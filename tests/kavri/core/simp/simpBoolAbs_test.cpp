// Boolean abstraction around a cluster (weak and aggressive), its map file,
// and the cluster report with its per-cluster models read back as models.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "../../../tarvo/core/mc/model_env.h"
#include "kavri/core/simp/simpBoolAbs.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/ustring.h"

namespace {

// Small SMV models are loaded into a ModelEnv, handed to the simplifier, and the results are
// compared as printed text. The abstract() helper runs one abstraction and returns strings, so
// nothing it yields depends on the environment it tears down; report() does the same for the
// cluster report, but on an environment its caller keeps. Library work runs inside
// ErrorMgr_protect, whose false result fails the check along with the collected error text. The
// last test closes the circle by loading the written model files as new models.
FlatHierarchy_ptr hierarchy_of(ModelEnv& m) { return (FlatHierarchy_ptr)TarvoEnv_get_value(m.env, ENV_FLAT_HIERARCHY); }

std::string text_of(ModelEnv& m, node_ptr n)
{
  if (n == nullptr) return "<none>";
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(m.env, ENV_WFF_PRINTER), n);
  std::string r = s;
  free(s);
  return r;
}

// Builds the name of a top-level variable, a DOT with no context over an ATOM. Going through
// find_node and the string manager yields the shared node, so the result can serve as a set member
// and as part of a lookup key.
node_ptr var(ModelEnv& m, const char* name)
{
  auto nm = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(m.env, ENV_STRING_MGR);
  return NodeMgr_find_node(nm, DOT, nullptr,
                           NodeMgr_find_node(nm, ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr));
}

// Reads a stream from its start whatever its current position: pending writes are flushed first,
// then the stream is rewound. The stream is left open.
std::string file_text(FILE* f)
{
  fflush(f);
  rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

struct Abstracted {
  std::string next;  // the abstracted next() assignment of the asked variable
  std::string map;   // the map file
};

// Uses EXPECT checks because the ASSERT macros need a void function. A model that fails to load
// therefore returns early with both strings empty.
Abstracted abstract(const char* model, const char* cluster_var, const char* asked, bool aggressive)
{
  Abstracted r;
  ModelEnv m(model);
  EXPECT_TRUE(m.ok) << model << m.take_err();
  if (!m.ok) return r;
  EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    Set_t cluster = Set_MakeSingleton(var(m, cluster_var));
    FILE* map = tmpfile();
    FlatHierarchy_ptr h = Simp_Abs_boolean_abstract(m.env, hierarchy_of(m), cluster, aggressive, map);
    auto nm = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
    // The assignment is filed under NEXT(variable), so the same key is built for the lookup. The
    // text has to be taken before the hierarchy is destroyed below.
    r.next = text_of(m, FlatHierarchy_lookup_assign(h, NodeMgr_find_node(nm, NEXT, var(m, asked), nullptr)));
    r.map = file_text(map);
    fclose(map);
    // The abstracted hierarchy comes with a symbol table that is released here too. Its pointer
    // has to be fetched first, since the hierarchy cannot be asked for it after
    // FlatHierarchy_destroy.
    SymbTable_ptr st = FlatHierarchy_get_symb_table(h);
    FlatHierarchy_destroy(h);
    SymbTable_destroy(st);
    Set_ReleaseSet(cluster);
  })) << m.take_err();
  return r;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SimpBoolAbs, WeakAndAggressiveModes)
{
  const char* ite = "MODULE main\nVAR x : 0..7; y : 0..7;\nASSIGN next(x) := (y > 3) ? (x + 1) mod 8 : x;\n";
  // The condition y > 3 mentions no cluster variable, so it gives way to a fresh Boolean: y
  // vanishes from next(x), while the map records the expression the fresh variable stands for.
  Abstracted w = abstract(ite, "x", "x", false);
  EXPECT_TRUE(has(w.next, "__BA_")) << w.next;
  EXPECT_FALSE(has(w.next, "y")) << w.next;
  EXPECT_TRUE(has(w.map, "ASSIGN __BA_")) << w.map;
  EXPECT_TRUE(has(w.map, "y > 3")) << w.map;
  Abstracted a = abstract(ite, "x", "x", true);
  EXPECT_TRUE(has(a.next, "__AA_")) << a.next;
  EXPECT_FALSE(has(a.next, "y")) << a.next;

  // A lone Boolean variable is never replaced in weak mode; the aggressive
  // mode replaces the whole Boolean conjunction.
  const char* conj = "MODULE main\nVAR x : boolean; b : boolean;\nASSIGN next(x) := b & x;\n";
  w = abstract(conj, "x", "x", false);
  EXPECT_FALSE(has(w.next, "__BA_")) << w.next;
  // With nothing replaced the map holds just this line, hence the comparison of the whole text.
  EXPECT_EQ(w.map, "-- No boolean abstraction performed\n");
  a = abstract(conj, "x", "x", true);
  EXPECT_TRUE(has(a.next, "__AA_")) << a.next;
  EXPECT_FALSE(has(a.next, "b")) << a.next;

  // Nothing of the cluster: the assignment stays in both modes.
  const char* free_of = "MODULE main\nVAR x : 0..7; y : 0..7;\nASSIGN next(y) := (y + 1) mod 8; next(x) := x;\n";
  // The asked variable y is not the cluster variable x here. Comparing the whole printed text
  // catches even a partial replacement.
  for (bool mode : {false, true}) {
    Abstracted r = abstract(free_of, "x", "y", mode);
    EXPECT_EQ(r.next, "(y + 1) mod 8") << mode;
  }

  // One expression in two assignments: one fresh variable.
  const char* twice =
      "MODULE main\nVAR x : 0..7; z : 0..7; y : 0..7;\n"
      "ASSIGN next(x) := (y > 3) ? (x + 1) mod 8 : x; next(z) := (y > 3) ? (z + 1) mod 8 : z;\n";
  ModelEnv m(twice);
  ASSERT_TRUE(m.ok);
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    Set_t cluster = Set_MakeSingleton(var(m, "x"));
    // Set_AddMember hands back the set to use from then on, so its result replaces the old
    // pointer.
    cluster = Set_AddMember(cluster, var(m, "z"));
    // A null map file is accepted: the abstraction runs without writing a map.
    FlatHierarchy_ptr h = Simp_Abs_boolean_abstract(m.env, hierarchy_of(m), cluster, false, nullptr);
    auto nm = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
    const std::string nx = text_of(m, FlatHierarchy_lookup_assign(h, NodeMgr_find_node(nm, NEXT, var(m, "x"), nullptr)));
    const std::string nz = text_of(m, FlatHierarchy_lookup_assign(h, NodeMgr_find_node(nm, NEXT, var(m, "z"), nullptr)));
    const size_t at = nx.find("__BA_");
    // A miss has to stop here, because substr at npos would throw.
    ASSERT_NE(at, std::string::npos) << nx;
    // Cuts the fresh name out of the printed text, up to the first space, closing parenthesis or
    // question mark. In a text such as (__BA_7 ? x : z), at is 1 and the name ends before index 7,
    // giving __BA_7. If no such character follows, the length is huge and substr stops at the end
    // of the text.
    const std::string name = nx.substr(at, nx.find_first_of(" )?", at) - at);
    EXPECT_TRUE(has(nz, name)) << nx << " / " << nz;
    SymbTable_ptr st = FlatHierarchy_get_symb_table(h);
    FlatHierarchy_destroy(h);
    SymbTable_destroy(st);
    Set_ReleaseSet(cluster);
  })) << m.take_err();
}

// Above verbose level 1 each abstracted assignment is reported with the
// sizes of its cone before and after (level 3: the cones listed too).
TEST(SimpBoolAbs, VerboseReport)
{
  ModelEnv m("MODULE main\nVAR x : 0..7; y : 0..7;\nASSIGN next(x) := (y > 3) ? (x + 1) mod 8 : x;\n");
  ASSERT_TRUE(m.ok);
  for (int level : {1, 2, 3}) {
    FILE* log_file = tmpfile();
    Logger_ptr logger = Logger_create(log_file);
    // The environment's own logger is taken out and kept, so that this round's report goes to a
    // temporary file.
    void* kept = TarvoEnv_remove_value(m.env, ENV_LOGGER);
    TarvoEnv_set_value(m.env, ENV_LOGGER, logger);
    OptsHandler_set_int_option_value(OptsHandler_of(m.env), "verbose_level", level);
    // EXPECT rather than ASSERT: a failure has to run on to the lines that put the verbosity and
    // the original logger back, because the next round uses the same environment.
    EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
      Set_t cluster = Set_MakeSingleton(var(m, "x"));
      FlatHierarchy_ptr h = Simp_Abs_boolean_abstract(m.env, hierarchy_of(m), cluster, false, nullptr);
      SymbTable_ptr st = FlatHierarchy_get_symb_table(h);
      FlatHierarchy_destroy(h);
      SymbTable_destroy(st);
      Set_ReleaseSet(cluster);
    })) << m.take_err();
    OptsHandler_set_int_option_value(OptsHandler_of(m.env), "verbose_level", 0);
    // The log is read while the temporary logger is alive. That logger is destroyed after the
    // environment has its own back, so the environment is not left with a dead pointer.
    const std::string log = file_text(log_file);
    TarvoEnv_remove_value(m.env, ENV_LOGGER);
    TarvoEnv_set_value(m.env, ENV_LOGGER, kept);
    Logger_destroy(logger);
    const std::string rule(70, '-');
    if (level == 1) {
      EXPECT_FALSE(has(log, "Boolean Abstraction")) << log;
      continue;
    }
    // next(x) reads x and y, which gives size 2. After the abstraction it reads x and the fresh
    // Boolean in place of y, so the size is 2 again.
    EXPECT_TRUE(has(log, rule + "\nWeak Boolean Abstraction:next(x)\nOriginal cone depth one size: 2\n")) << log;
    EXPECT_TRUE(has(log, "Abstracted cone depth one size: 2\n")) << log;
    // Comparing with level == 3 tests both ways: the cones are listed at level 3 and left out at
    // level 2.
    EXPECT_EQ(has(log, "Cone: ["), level == 3) << log;
  }
}

std::string read_file(const std::string& path)
{
  // A file that cannot be opened yields an empty string, not an error.
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Three clusters: {x, y}, {u} and {b, c}.
const char* kClustered =
    "MODULE main\nVAR x : 0..7; y : 0..7; u : 0..3; b : boolean; c : boolean;\n"
    "ASSIGN next(x) := (y > 3) ? (x + 1) mod 8 : x; next(y) := (y + 1) mod 8;\n"
    "  next(u) := (u + 1) mod 4; next(b) := c | b; init(u) := 0;\n";

// Runs the clustering on the caller's model and returns the report text. A null numbers or vars
// set means no restriction, and a null prefix means that kind of file is not asked for.
std::string report(ModelEnv& m, Set_t numbers, Set_t vars, const char* model_prefix, bool abstract,
                   const char* map_prefix, const char* test_prefix)
{
  std::string text;
  EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    FILE* out = tmpfile();
    auto st = (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE);
    Simp_Abs_compute_clusters_and_write(m.env, st, m.builder, hierarchy_of(m), out, true, numbers, vars,
                                        model_prefix, abstract, false, map_prefix, test_prefix);
    text = file_text(out);
    fclose(out);
  })) << m.take_err();
  return text;
}

TEST(SimpClusterReport, RestrictionsAndFiles)
{
  ModelEnv m(kClustered);
  ASSERT_TRUE(m.ok);
  std::string all = report(m, nullptr, nullptr, nullptr, false, nullptr, nullptr);
  EXPECT_TRUE(has(all, "------------ Predicate Clustering Information ------------\n")) << all;
  EXPECT_TRUE(has(all, "---- Cluster 0 ")) << all;
  EXPECT_TRUE(has(all, "---- Cluster 2 ")) << all;
  EXPECT_TRUE(has(all, " \t Predicates for Cluster 1\n")) << all;

  // Cluster numbers travel as integers packed into node pointers, and they count from 0, so 1 is
  // the middle one of the three clusters.
  Set_t one = Set_MakeSingleton(NODE_FROM_INT(1));
  std::string only = report(m, one, nullptr, nullptr, false, nullptr, nullptr);
  EXPECT_TRUE(has(only, "---- Cluster 1 ")) << only;
  EXPECT_FALSE(has(only, "---- Cluster 0 ") || has(only, "---- Cluster 2 ")) << only;
  Set_ReleaseSet(one);

  // u shares no assignment or predicate with the other variables, so asking for it brings up its
  // cluster without x.
  Set_t of_u = Set_MakeSingleton(var(m, "u"));
  std::string with_u = report(m, nullptr, of_u, nullptr, false, nullptr, nullptr);
  EXPECT_TRUE(has(with_u, "   u : ")) << with_u;
  EXPECT_FALSE(has(with_u, "   x : ")) << with_u;
  Set_ReleaseSet(of_u);

  // An unopenable model file cancels the rest; the report is still closed.
  std::string bad = report(m, nullptr, nullptr, "/nonexistent/dir/m", false, nullptr, nullptr);
  // A model file is named by prefix, underscore, cluster number and .smv, so cluster 0 is the
  // first to fail.
  EXPECT_TRUE(has(m.take_err(), "Error: unable to open file '/nonexistent/dir/m_0.smv'.\nFSM SVM model output is cancelled\n"));
  EXPECT_FALSE(has(bad, "---- Cluster 1 ")) << bad;
  // The closing rule is 50 dashes and a newline, 51 characters. The size test comes first because
  // a shorter report would make the subtraction wrap and substr throw.
  EXPECT_TRUE(bad.size() >= 51 && bad.substr(bad.size() - 51) == "--------------------------------------------------\n")
      << bad;

  // Abstracted cluster models, their maps and the test models are models
  // again.
  char dir[] = "/tmp/zelk_clusters_XXXXXX";
  // mkdtemp replaces the X characters in place, which needs a writable array, and base can be
  // copied from it after that.
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string base = dir;
  // Models and maps can share a prefix since their extensions, .smv and .map, differ. The
  // temporary strings live until the call has returned, so the c_str pointers stay valid
  // throughout.
  std::string files = report(m, nullptr, nullptr, (base + "/m").c_str(), true, (base + "/m").c_str(),
                             (base + "/t").c_str());
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_TRUE(has(files, "---- Printing FSM SMV model for Cluster " + n)) << files;
    // The PRED lines of a test model hold flattened equalities only: none
    // that reads init() (as init(u) := 0 gives) or next().
    const std::string test_model = read_file(base + "/t_" + n + ".smv");
    EXPECT_FALSE(has(test_model, "init(") || has(test_model, "next(")) << test_model;
    for (const std::string& path : {base + "/m_" + n + ".smv", base + "/t_" + n + ".smv"}) {
      const std::string model = read_file(path);
      ModelEnv again(model);
      EXPECT_TRUE(again.ok) << path << "\n" << model << again.take_err();
      unlink(path.c_str());
    }
    unlink((base + "/m_" + n + ".map").c_str());
  }
  // rmdir needs an empty directory, so the models and maps are unlinked in the loop first.
  rmdir(dir);
}

}  // namespace
