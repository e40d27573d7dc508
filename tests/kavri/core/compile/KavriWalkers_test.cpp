// Extended dependency, predicate extraction, predicate normalisation,
// flattening and node normalisation of function applications, floor, real
// constants and at-expressions.
#include "kavri/core/compile/KavriWalkers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../../../tarvo/core/mc/model_env.h"
#include "kavri_tc_fixture.h"
#include "tarvo/core/compile/dependency/DependencyBase.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"

namespace {

struct KavriWalk : KavriTc {
  KavriWalk()
  {
    PnePkg_init(t.env);
    KavriDependencyPkg_init(t.env);
    KavriFlatteningPkg_init(t.env);
    KavriPredicateExtractorPkg_init(t.env);
    KavriPredicateNormaliserPkg_init(t.env);
    KavriNormalizerPkg_init(t.env);
  }
  ~KavriWalk() override
  {
    KavriNormalizerPkg_quit(t.env);
    KavriPredicateNormaliserPkg_quit(t.env);
    KavriPredicateExtractorPkg_quit(t.env);
    KavriFlatteningPkg_quit(t.env);
    PnePkg_quit(t.env);
  }
  // The elements of a set, printed and sorted ("<marker n>" for a marker).
  std::vector<std::string> show_set(Set_t s)
  {
    if ((uintptr_t)s >= 1 && (uintptr_t)s <= 4) return {"<marker " + std::to_string((uintptr_t)s) + ">"};
    std::vector<std::string> out;
    SET_FOREACH(s, it) out.push_back(text((node_ptr)Set_GetMember(s, it)));
    std::sort(out.begin(), out.end());
    return out;
  }
  using Strings = std::vector<std::string>;
};

TEST_F(KavriWalk, Dependencies)
{
  struct Row {
    const char* expr;
    std::vector<std::string> deps;
  } rows[] = {
      {"f(i, r) = j", {"i", "j", "r"}},
      {"floor(r + fz) > 0", {"fz", "r"}},
      {"(i @F~ b) = 1", {"b", "i"}},
      {"(d @O~ in1)", {"i", "in1"}},  // through the define
      {"1.5 < 2.5", {}},
  };
  for (const Row& row : rows) {
    node_ptr e = parse(row.expr, "LTLWFF");
    for (int round = 0; round < 2; ++round) {  // the second from the memo
      Set_t deps = Formula_GetDependencies(st, e, nullptr);
      EXPECT_EQ(show_set(deps), row.deps) << row.expr;
      Set_ReleaseSet(deps);
    }
  }
  EXPECT_EQ(t.take_err(), "");
}

TEST_F(KavriWalk, PredicateExtraction)
{
  MasterCompilePredicateExtractor_ptr ex = MasterCompilePredicateExtractor_create(st, false);
  // An integer at-expression: the values of its operand and itself.
  EXPECT_EQ(show_set(MasterCompilePredicateExtractor_compute_preds(ex, parse("(i @F~ b)", "LTLWFF"))),
            (Strings{"(i @F~ b)", "i"}));
  // A boolean one whose operand has no predicate: any boolean.
  EXPECT_EQ(show_set(MasterCompilePredicateExtractor_compute_preds(ex, parse("(b @O~ b2)", "LTLWFF"))), Strings{"<marker 3>"});
  MasterCompilePredicateExtractor_compute_preds(ex, parse("(i @F~ b) = 3", "LTLWFF"));
  EXPECT_EQ(show_set(MasterCompilePredicateExtractor_get_all_preds(ex)), (Strings{"(i @F~ b) = 3", "i = 3"}));
  MasterCompilePredicateExtractor_destroy(ex);
  EXPECT_EQ(t.take_err(), "");
}

TEST_F(KavriWalk, NormalisedAtExpressionsAreShared)
{
  MasterCompilePredicateNormaliser_ptr pn = MasterCompilePredicateNormaliser_create(st);
  node_ptr at = parse("(i + 1 @F~ b) = j", "LTLWFF");
  node_ptr n1 = MasterCompilePredicateNormaliser_normalise_expr(pn, at, false);
  node_ptr n2 = MasterCompilePredicateNormaliser_normalise_expr(pn, at, false);
  EXPECT_EQ(n1, n2);
  EXPECT_EQ(text(n1), "(i + 1 @F~ b) = j");
  Set_t preds = Set_MakeEmpty();
  MasterCompilePredicateNormaliser_get_predicates_only(pn, &preds, n1);
  EXPECT_EQ(show_set(preds), Strings{"(i + 1 @F~ b) = j"});
  Set_ReleaseSet(preds);
  MasterCompilePredicateNormaliser_destroy(pn);

  // The node normalizer: a fresh at-expression becomes the shared one.
  auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(t.env, ENV_NODE_NORMALIZER);
  node_ptr fresh = NodeMgr_new_node(t.nodes(), AT_LAST, v("i"), NodeMgr_new_node(t.nodes(), NOT, v("b"), nullptr));
  node_ptr shared = MasterNormalizer_normalize_node(norm, fresh);
  EXPECT_EQ(shared, op(AT_LAST, v("i"), op(NOT, v("b"))));
  EXPECT_EQ(MasterNormalizer_normalize_node(norm, fresh), shared);
  EXPECT_EQ(t.take_err(), "");
}

TEST_F(KavriWalk, FlatteningInAContext)
{
  // An at-expression read inside an instance: both operands in its context.
  node_ptr ctx = top("m");
  SymbLayer_declare_state_var(layer, t.find(DOT, ctx, t.atom("x")), SymbType_create(t.env, SYMB_TYPE_INTEGER, nullptr));
  SymbLayer_declare_state_var(layer, t.find(DOT, ctx, t.atom("y")), SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  node_ptr e = lined(AT_NEXT, t.atom("x"), t.atom("y"), 7);
  node_ptr flat = nullptr;
  EXPECT_FALSE(t.fails([&] { flat = Compile_FlattenSexp(st, e, ctx); })) << t.take_err();
  EXPECT_EQ(flat, op(AT_NEXT, t.find(DOT, ctx, t.atom("x")), t.find(DOT, ctx, t.atom("y"))));
  EXPECT_EQ(node_get_lineno(flat), 7);
  EXPECT_EQ(text(Compile_FlattenSexp(st, parse("(f(i, r) @O~ b)", "LTLWFF"), nullptr)), "(f(i, r) @O~ b)");
}

// In a full environment the extended dependency and flattener walkers
// stand in the core ones' places, once however often their packages start.
TEST(KavriWalkers, TakeTheCorePlaces)
{
  ModelEnv m("MODULE main\nVAR i : 0..3; b : boolean;\n");
  ASSERT_TRUE(m.ok);
  for (int round = 0; round < 2; ++round) {
    KavriDependencyPkg_init(m.env);
    KavriFlatteningPkg_init(m.env);
  }
  auto deps = (MasterNodeWalker_ptr)TarvoEnv_get_value(m.env, ENV_DEPENDENCY);
  auto flat = (MasterNodeWalker_ptr)TarvoEnv_get_value(m.env, ENV_FLATTENER);
  EXPECT_EQ(MasterNodeWalker_get_walker(deps, "Dependency core"), nullptr);
  EXPECT_NE(MasterNodeWalker_get_walker(deps, "Kavri Dependency core"), nullptr);
  EXPECT_EQ(MasterNodeWalker_get_walker(flat, "Flattener core"), nullptr);
  EXPECT_NE(MasterNodeWalker_get_walker(flat, "Kavri Flattener"), nullptr);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(m.env, ENV_STRING_MGR);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  auto id = [&](const char* name) {
    return NodeMgr_find_node(nodes, ATOM, NODE_PTR(UStringMgr_find_string(strings, name)), nullptr);
  };
  auto st = (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE);
  // floor(i) @F~ b, through the dependency walker itself and flattened.
  node_ptr e = NodeMgr_find_node(nodes, AT_NEXT, NodeMgr_find_node(nodes, FLOOR, id("i"), nullptr), id("b"));
  auto w = (DependencyBase_ptr)MasterNodeWalker_get_walker(deps, "Kavri Dependency core");
  Set_t s = w->get_dependencies(w, st, e, nullptr, VFT_CNIF, false, DEPENDENCY_UNTIMED_CURRENT, nullptr);
  EXPECT_EQ(Set_GiveCardinality(s), 2);
  Set_ReleaseSet(s);
  node_ptr f = Compile_FlattenSexp(st, e, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(node_get_type(f), AT_NEXT);
  EXPECT_EQ(node_get_type(cdr(f)), DOT);
  // The nodes made while an at-expression is flattened carry its line, none
  // for a node without one (made by a program), whatever line is current
  // around it, and whatever lines its operands leave; that line comes back
  // afterwards.
  tarvo_yylineno = 12;
  for (int line : {0, 5}) {
    node_ptr fresh = NodeMgr_new_lined_node(nodes, line == 0 ? AT_LAST : AT_NEXT, id("i"),
                                            NodeMgr_new_lined_node(nodes, NOT, id("b"), nullptr, 9), line);
    node_ptr g = Compile_FlattenSexp(st, fresh, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(node_get_lineno(g), line);
    EXPECT_EQ(tarvo_yylineno, 12);
  }
  tarvo_yylineno = 0;
  KavriFlatteningPkg_quit(m.env);
  EXPECT_EQ(MasterNodeWalker_get_walker(flat, "Kavri Flattener"), nullptr);
  EXPECT_EQ(MasterNodeWalker_get_walker(flat, "Flattener core"), nullptr);  // not put back
  // With no walker left, the master reports the expression (through both
  // printers) and leaves the command.
  m.take_err();
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { Compile_FlattenSexp(st, e, nullptr); }));
  const std::string err = m.take_err();
  EXPECT_EQ(err.rfind("Error: no compatible flattener found for expression:\n", 0), 0u) << err;
}

}  // namespace
