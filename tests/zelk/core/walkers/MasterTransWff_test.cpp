// Formula translation: identity without walkers; with a walker that names
// every disjunction by an auxiliary variable, the variable is declared once,
// its local constraint is attached where the disjunction is used, its global
// constraint becomes a premise (or a TRANS of the module), translated
// sub-expressions come from the cache, and define bodies are translated.
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "zelk/core/ZelkEnvKeys.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/walkers/MasterTransWff.h"
#include "../zelk_fixture.h"

namespace {

// Names each disjunction a | b by a fresh state variable __or<k>, with the
// local constraint __or<k> <-> (a | b) and the global constraint
// next(__or<k>) | !next(__or<k>) (always true, but visible).
struct OrNamer : TransWffBase_TAG {
  ZelkEnv* t;
  int count;
};

TransWffMap_ptr name_or(TransWffBase_ptr base, node_ptr e)
{
  auto self = static_cast<OrNamer*>(base);
  ZelkEnv& t = *self->t;
  node_ptr x = t.top(("__or" + std::to_string(self->count++)).c_str());
  TransWffMap_ptr m = TransWffMap_create();
  TransWffMap_set_rewriting(m, x);
  TransWffMap_set_local_constraint(m, t.find(IFF, x, e));
  TransWffMap_add_new_symbol(m, t.find(VAR, t.find(CONS, x, t.boolean_type())));
  TransWffMap_add_global_constraint(m, t.find(OR, t.find(NEXT, x), t.find(NOT, t.find(NEXT, x))));
  return m;
}

struct MasterTransWffTest : ::testing::Test {
  MasterTransWffTest()
  {
    st = ZelkSymbTable_create(t.env);
    layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
    for (const char* n : {"a", "b", "c"}) SymbLayer_declare_state_var(layer, t.top(n), SymbTablePkg_boolean_type(t.env));
    SymbLayer_declare_define(layer, t.top("d"), nullptr, t.find(OR, t.top("b"), t.top("c")));
  }
  ~MasterTransWffTest() override { ZelkSymbTable_destroy(st); }
  OrNamer* walker(int type = OR)
  {
    auto w = (OrNamer*)calloc(1, sizeof(OrNamer));
    trans_wff_base_init(w, t.env, "or namer", type, 1, false);
    w->compute_trans_wff_map = name_or;
    w->t = &t;
    return w;
  }
  node_ptr a() { return t.top("a"); }
  node_ptr b() { return t.top("b"); }
  node_ptr c() { return t.top("c"); }
  node_ptr bc() { return t.find(OR, b(), c()); }
  node_ptr x0() { return t.top("__or0"); }
  // The premise as the expression manager writes an implication.
  node_ptr implies(node_ptr p, node_ptr f) { return t.find(OR, t.find(NOT, p), f); }
  node_ptr glob(node_ptr x) { return t.find(OP_GLOBAL, t.find(OR, t.find(NEXT, x), t.find(NOT, t.find(NEXT, x)))); }
  ZelkEnv t;
  SymbTable_ptr st = nullptr;
  SymbLayer_ptr layer = nullptr;
};

// Without walkers the formulas are still walked: the log shows the walk and
// the cache.
TEST_F(MasterTransWffTest, WithoutWalkersEveryFormulaComesBackUnchanged)
{
  FILE* log = tmpfile();
  ASSERT_NE(log, nullptr);
  void* saved = TarvoEnv_has_value(t.env, ZELK_ENV_LOGGER) ? TarvoEnv_remove_value(t.env, ZELK_ENV_LOGGER) : nullptr;
  Logger_ptr logger = Logger_create(log);
  TarvoEnv_set_value(t.env, ZELK_ENV_LOGGER, logger);
  OptsHandler_set_int_option_value(OptsHandler_of(t.env), "verbose_level", 3);
  MasterTransWff_ptr tr = MasterTransWff_create(t.env, nullptr, st, false);
  for (node_ptr f : {a(), t.find(AND, a(), bc()), t.find(OP_GLOBAL, t.top("d")), bc()}) {
    EXPECT_EQ(MasterTransWff_translate(tr, f), f) << t.text(f);
  }
  EXPECT_TRUE(Set_IsEmpty(MasterTransWff_get_new_symbols(tr)));
  MasterTransWff_destroy(tr);
  OptsHandler_set_int_option_value(OptsHandler_of(t.env), "verbose_level", 0);
  std::string text;
  rewind(log);
  for (int ch; (ch = fgetc(log)) != EOF;) text += static_cast<char>(ch);
  TarvoEnv_remove_value(t.env, ZELK_ENV_LOGGER);
  Logger_destroy(logger);  // closes the file
  if (saved != nullptr) TarvoEnv_set_value(t.env, ZELK_ENV_LOGGER, saved);
  EXPECT_NE(text.find("master_trans_wff_translate: Traversing (a & (b | c))"), std::string::npos) << text;
  EXPECT_NE(text.find("master_trans_wff_translate: Reusing cached value"), std::string::npos) << text;
}

TEST_F(MasterTransWffTest, MapsDeclareConstrainAndAreCached)
{
  MasterTransWff_ptr tr = MasterTransWff_create(t.env, nullptr, st, false);
  ASSERT_TRUE(MasterNodeWalker_register_walker(tr, walker()));
  node_ptr got = MasterTransWff_translate(tr, t.find(AND, a(), bc()));
  // The local constraint sits on the disjunction itself (boolean), the
  // global one is the premise.
  node_ptr local = t.find(AND, x0(), t.find(IFF, x0(), bc()));
  EXPECT_EQ(t.text(got), t.text(implies(glob(x0()), t.find(AND, a(), local))));
  EXPECT_TRUE(SymbTable_is_symbol_state_var(st, x0()));
  EXPECT_EQ(Set_GiveCardinality(MasterTransWff_get_new_symbols(tr)), 1);
  // Met again: from the cache, with the constraint attached where it was
  // first translated and no second variable or premise (a bare __or0 would
  // be a free variable).
  node_ptr x1 = t.top("__or1");
  node_ptr outer = t.find(OR, c(), local);
  EXPECT_EQ(t.text(MasterTransWff_translate(tr, t.find(OR, c(), bc()))),
            t.text(implies(glob(x1), t.find(AND, x1, t.find(IFF, x1, outer)))));
  EXPECT_EQ(t.text(MasterTransWff_translate(tr, bc())), t.text(local));
  EXPECT_EQ(Set_GiveCardinality(MasterTransWff_get_new_symbols(tr)), 2);
  MasterTransWff_destroy(tr);
}

// A rewriting of an expression that is not boolean leaves its local
// constraint pending; the next boolean expression translated takes it, a
// leaf as well.
TEST_F(MasterTransWffTest, PendingLocalConstraintsGoOnTheNextBooleanExpression)
{
  for (const char* n : {"m", "n"}) SymbLayer_declare_state_var(layer, t.top(n), SymbTablePkg_integer_type(t.env));
  MasterTransWff_ptr tr = MasterTransWff_create(t.env, nullptr, st, false);
  ASSERT_TRUE(MasterNodeWalker_register_walker(tr, walker(PLUS)));  // m + n is an integer
  node_ptr sum = t.find(PLUS, t.top("m"), t.top("n"));
  EXPECT_EQ(t.text(MasterTransWff_translate(tr, sum)), t.text(implies(glob(x0()), x0())));
  EXPECT_EQ(t.text(MasterTransWff_translate(tr, c())), t.text(t.find(AND, c(), t.find(IFF, x0(), sum))));
  MasterTransWff_destroy(tr);
}

// An expression over an undeclared name is an error of the input: it
// leaves through the error manager, with nothing translated.
TEST_F(MasterTransWffTest, InputErrorsLeaveThroughTheErrorManager)
{
  MasterTransWff_ptr tr = MasterTransWff_create(t.env, nullptr, st, false);
  ASSERT_TRUE(MasterNodeWalker_register_walker(tr, walker(PLUS)));
  node_ptr stray = t.find(PLUS, t.top("undeclared"), t.num(1));  // no such variable
  const bool ok = ErrorMgr_protect(ErrorMgr_of(t.env), [&] { MasterTransWff_translate(tr, stray); });
  EXPECT_FALSE(ok);
  EXPECT_FALSE(t.take_err().empty());
  MasterTransWff_destroy(tr);
}

TEST_F(MasterTransWffTest, DefineBodiesAreTranslatedInTheTable)
{
  MasterTransWff_ptr tr = MasterTransWff_create(t.env, nullptr, st, false);
  ASSERT_TRUE(MasterNodeWalker_register_walker(tr, walker()));
  node_ptr f = t.find(AND, a(), t.top("d"));
  node_ptr got = MasterTransWff_translate(tr, f);
  // The identifier stays; its body is now the auxiliary variable with its
  // constraint.
  EXPECT_EQ(t.text(got), t.text(implies(glob(x0()), f)));
  EXPECT_EQ(t.text(SymbTable_get_define_body(st, t.top("d"))), t.text(t.find(AND, x0(), t.find(IFF, x0(), bc()))));
  // A define whose body does not change stays as it was.
  SymbLayer_declare_define(layer, t.top("e"), nullptr, t.find(AND, a(), b()));
  node_ptr before = SymbTable_get_define_body(st, t.top("e"));
  EXPECT_EQ(MasterTransWff_translate(tr, t.top("e")), t.top("e"));
  EXPECT_EQ(SymbTable_get_define_body(st, t.top("e")), before);
  MasterTransWff_destroy(tr);
}

TEST_F(MasterTransWffTest, HierarchyModeAddsVariablesAndTransConstraints)
{
  HrcNode_ptr hrc = HrcNode_create(t.env);
  HrcNode_set_symbol_table(hrc, st);
  MasterTransWff_ptr tr = MasterTransWff_create(t.env, hrc, nullptr, true);
  EXPECT_EQ(MasterTransWff_get_symb_table(tr), st);
  ASSERT_TRUE(MasterNodeWalker_register_walker(tr, walker()));
  node_ptr got = MasterTransWff_translate(tr, t.find(AND, a(), bc()));
  EXPECT_EQ(t.text(got), t.text(t.find(AND, a(), t.find(AND, x0(), t.find(IFF, x0(), bc())))));
  int vars = 0;
  for (Oiter it = HrcNode_get_state_variables_iter(hrc); !Oiter_is_end(it); it = Oiter_next(it)) {
    EXPECT_EQ(car((node_ptr)Oiter_element(it)), x0());
    ++vars;
  }
  EXPECT_EQ(vars, 1);
  int trans = 0;
  for (Oiter it = HrcNode_get_trans_exprs_iter(hrc); !Oiter_is_end(it); it = Oiter_next(it)) ++trans;
  EXPECT_EQ(trans, 1);
  MasterTransWff_destroy(tr);
  HrcNode_set_symbol_table(hrc, nullptr);
  HrcNode_destroy(hrc);
}

}  // namespace
