// Validation properties: formula ids resolved into formulas over the
// declaring component's ports, assertions, the whole-architecture test and
// the formulas in every architecture context of the component.
#include <algorithm>
#include <string>
#include <vector>

#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkValidationProp.h"
#include "zelk/core/ZelkValidationPropResolve.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/prop/ZelkProp.h"
#include "zelk_fixture.h"

namespace {

using Texts = std::vector<std::string>;

struct ValidationTest : ::testing::Test {
  // Top has instances a of A and b of B; B holds an instance x of A.
  // A: contract ka (assume in, guarantee G out), assertion okA := G out.
  ValidationTest()
  {
    spec = ZelkSpec_create(t.env);
    top = component("Top");
    ZelkSpec_set_system(spec, top);
    A = component("A");
    B = component("B");
    t.add_port(top, ZELK_INPUT, "i", t.boolean_type());
    t.add_port(top, ZELK_OUTPUT, "o", t.boolean_type());
    t.add_port(A, ZELK_INPUT, "in", t.boolean_type());
    t.add_port(A, ZELK_OUTPUT, "out", t.boolean_type());
    t.add_port(B, ZELK_OUTPUT, "bo", t.boolean_type());
    // The stutter events of the asynchronous composition, as compilation
    // declares them in every sub-component type.
    t.add_port(A, ZELK_INPUT, "stutter", t.event_type());
    t.add_port(B, ZELK_INPUT, "stutter", t.event_type());
    contract(A, "ka", t.atom("in"), t.find(OP_GLOBAL, t.atom("out")));
    contract(top, "kt", t.atom("i"), t.find(OP_FUTURE, t.atom("o")));
    ZelkComponent_add_ltlspec(A, t.find(LTLSPEC, t.find(EQDEF, t.atom("okA"), t.find(OP_GLOBAL, t.atom("out")))), false);
    ZelkComponent_declare_sub(top, t.find(ZELK_SUB, t.atom("a"), t.atom("A")));
    ZelkComponent_declare_sub(top, t.find(ZELK_SUB, t.atom("b"), t.atom("B")));
    ZelkComponent_declare_sub(B, t.find(ZELK_SUB, t.atom("x"), t.atom("A")));
    ZelkComponent_add_connection(top, t.find(ZELK_CONNECTION, t.dot("a", "in"), t.atom("i")));
    ZelkSpec_declare_refinement_vars(spec, false);
    ZelkCmdState_set_zelk((ZelkCmdState_ptr)TarvoEnv_get_value(t.env, ZELK_ENV_CMD_STATE), spec);
  }
  ~ValidationTest() override
  {
    for (ZelkValidationProp_ptr v : props) ZelkValidationProp_destroy(v);
    // The command state owns the specification.
  }
  ZelkComponent_ptr component(const char* name)
  {
    ZelkComponent_ptr c = ZelkComponent_create(t.env);
    ZelkComponent_set_name(c, t.atom(name));
    ZelkSpec_add_component(spec, c);
    return c;
  }
  void contract(ZelkComponent_ptr c, const char* id, node_ptr a, node_ptr g)
  {
    ZelkContract_ptr k = ZelkContract_create_from_assertions(t.env, a, g);
    ZelkContract_set_id(k, t.atom(id));
    ZelkComponent_add_contract(c, k);
  }
  node_ptr part(node_ptr contract, const char* which) { return t.find(DOT, contract, t.atom(which)); }
  ZelkValidationProp_ptr prop(ZelkComponent_ptr c, int kind, node_ptr assertion, std::vector<node_ptr> ids)
  {
    Olist_ptr l = Olist_create();
    for (node_ptr id : ids) Olist_append(l, id);
    props.push_back(ZelkValidationProp_create(t.env, t.atom("v"), ZelkComponent_get_name(c), l, assertion, kind));
    return props.back();
  }
  Texts texts(Olist_ptr l)
  {
    Texts out;
    for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) out.push_back(t.text((node_ptr)Oiter_element(it)));
    return out;
  }
  Texts prop_texts(Set_t s)
  {
    Texts out;
    for (Set_Iterator_t it = Set_GetFirstIter(s); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      out.push_back(t.text(Prop_get_expr((Prop_ptr)Set_GetMember(s, it))));
    }
    return out;
  }

  ZelkEnv t;
  ZelkSpec_ptr spec = nullptr;
  ZelkComponent_ptr top = nullptr, A = nullptr, B = nullptr;
  std::vector<ZelkValidationProp_ptr> props;
};

TEST_F(ValidationTest, FormulaIdsResolveOverTheDeclaringComponent)
{
  ZelkValidationProp_ptr v = prop(top, ZELK_VALIDATION_CONSISTENCY, nullptr,
                                  {part(t.atom("kt"), "GUARANTEE"), part(t.atom("kt"), "NORM_GUARANTEE"),
                                   part(t.dot("a", "ka"), "ASSUMPTION"), part(t.dot("a", "ka"), "GUARANTEE"),
                                   t.dot("a", "okA")});
  Olist_ptr l = ZelkValidationProp_get_props_resolved(t.env, v);
  // The connection a.in := i is applied to the sub-contract's assumption.
  EXPECT_EQ(texts(l), (Texts{" F o", "(!i |  F o)", "i", " G a.out", " G a.out"}));
  Olist_destroy(l);
  Set_t ps = ZelkValidationProp_get_props_as_prop(t.env, v);
  EXPECT_EQ(Set_GiveCardinality(ps), 5);
  for (Set_Iterator_t it = Set_GetFirstIter(ps); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    EXPECT_EQ(Prop_get_type((Prop_ptr)Set_GetMember(ps, it)), Prop_Ltl);
    Prop_destroy((Prop_ptr)Set_GetMember(ps, it));
  }
  Set_ReleaseSet(ps);
  Olist_ptr pairs = ZelkValidationProp_get_resolved_fid(t.env, v);
  auto first = (Pair_ptr)Oiter_element(Olist_first(pairs));
  EXPECT_EQ(Pair_get_first(first), part(t.atom("kt"), "GUARANTEE"));
  for (Oiter it = Olist_first(pairs); !Oiter_is_end(it); it = Oiter_next(it)) Pair_destroy((Pair_ptr)Oiter_element(it));
  Olist_destroy(pairs);
}

TEST_F(ValidationTest, AsynchronousComponentsSeeStutteringSubContracts)
{
  ZelkComponent_set_async(top);
  ZelkValidationProp_ptr v = prop(top, ZELK_VALIDATION_CONSISTENCY, nullptr, {part(t.dot("a", "ka"), "GUARANTEE")});
  Olist_ptr l = ZelkValidationProp_get_props_resolved(t.env, v);
  // out is an output of A: it cannot change while A stutters, so G out stays.
  EXPECT_EQ(texts(l), (Texts{" G a.out"}));
  Olist_destroy(l);
  contract(A, "kin", t.atom("out"), t.find(OP_GLOBAL, t.atom("in")));
  v = prop(top, ZELK_VALIDATION_CONSISTENCY, nullptr, {part(t.dot("a", "kin"), "GUARANTEE")});
  l = ZelkValidationProp_get_props_resolved(t.env, v);
  EXPECT_EQ(texts(l), (Texts{" G (a.stutter | i)"}));  // in is read only when A moves; a.in := i
  Olist_destroy(l);
}

TEST_F(ValidationTest, AssertionsAndTheWholeArchitecture)
{
  node_ptr bxout = t.find(DOT, t.dot("b", "x"), t.atom("out"));
  ZelkValidationProp_ptr poss = prop(top, ZELK_VALIDATION_POSSIBILITY, t.find(AND, t.dot("a", "okA"), t.atom("o")),
                                     {part(t.atom("kt"), "ASSUMPTION")});
  EXPECT_EQ(t.text(ZelkValidationProp_get_assertion_resolved(t.env, poss)), "( G a.out & o)");
  Prop_ptr ap = ZelkValidationProp_get_assertion_prop(t.env, poss);
  ASSERT_NE(ap, nullptr);
  Prop_destroy(ap);
  EXPECT_FALSE(ZelkValidationProp_prop_requires_check_whole_arch(t.env, poss));
  ZelkValidationProp_ptr deep = prop(top, ZELK_VALIDATION_ENTAILMENT, t.find(OP_FUTURE, bxout), {part(t.atom("kt"), "ASSUMPTION")});
  EXPECT_TRUE(ZelkValidationProp_prop_requires_check_whole_arch(t.env, deep));
  ZelkValidationProp_ptr cons = prop(top, ZELK_VALIDATION_CONSISTENCY, nullptr, {part(t.atom("kt"), "ASSUMPTION")});
  EXPECT_EQ(ZelkValidationProp_get_assertion_prop(t.env, cons), nullptr);
}

TEST_F(ValidationTest, OneFormulaPerQuestion)
{
  struct Case {
    int kind;
    node_ptr assertion;
    const char* formula;
  } cases[] = {
      {ZELK_VALIDATION_CONSISTENCY, nullptr, "!(i &  F o)"},
      {ZELK_VALIDATION_POSSIBILITY, t.atom("o"), "!(o & (i &  F o))"},
      {ZELK_VALIDATION_ENTAILMENT, t.atom("o"), "(!(i &  F o) | o)"},
  };
  for (const Case& c : cases) {
    ZelkValidationProp_ptr v = prop(top, c.kind, c.assertion, {part(t.atom("kt"), "ASSUMPTION"), part(t.atom("kt"), "GUARANTEE")});
    Prop_ptr p = ZelkValidationProp_resolve_formula(t.env, v);
    EXPECT_EQ(t.text(Prop_get_expr(p)), c.formula) << c.kind;
    EXPECT_EQ(Prop_get_type(p), Prop_Ltl);
    Prop_destroy(p);
  }
}

TEST_F(ValidationTest, ArchitectureContextFromTheDatabase)
{
  ZelkValidationProp_ptr v = prop(top, ZELK_VALIDATION_CONSISTENCY, nullptr, {part(t.atom("kt"), "ASSUMPTION")});
  EXPECT_FALSE(ZelkValidationProp_is_arch_context_property(t.env, v));
  ZelkSpec_add_validation_property(spec, v, t.atom("i"), top, ZELK_PROP_CONSISTENCY);
  EXPECT_FALSE(ZelkValidationProp_is_arch_context_property(t.env, v));
  ZelkSpec_update_property(spec, ZelkValidationProp_get_global_id(v, t.env), ZELK_PROP_OK, -1, true);
  EXPECT_TRUE(ZelkValidationProp_is_arch_context_property(t.env, v));
}

struct ArchEntry {
  std::string context;
  Texts formulas;
  std::string assertion;
};

TEST_F(ValidationTest, FormulasInEveryArchitectureContext)
{
  // A flat table over the whole architecture, as the checks build it.
  SymbTable_ptr flat = SymbTable_create(t.env);
  SymbLayer_ptr layer = SymbTable_create_layer(flat, "arch", SYMB_LAYER_POS_BOTTOM);
  node_ptr topc = t.find(DOT, nullptr, t.atom("Top"));
  for (node_ptr inst : {t.find(DOT, topc, t.atom("a")), t.find(DOT, t.find(DOT, topc, t.atom("b")), t.atom("x"))}) {
    for (const char* p : {"in", "out"}) {
      SymbLayer_declare_state_var(layer, t.find(DOT, inst, t.atom(p)), SymbTablePkg_boolean_type(t.env));
    }
  }
  for (const char* p : {"i", "o"}) SymbLayer_declare_state_var(layer, t.find(DOT, topc, t.atom(p)), SymbTablePkg_boolean_type(t.env));
  auto entries = [&](ZelkValidationProp_ptr v) {
    std::vector<ArchEntry> out;
    Olist_ptr l = nullptr;
    EXPECT_FALSE(t.fails([&] { l = ZelkValidationProp_get_formulas_arch_ctx(t.env, v, flat); })) << t.take_err();
    if (l == nullptr) return out;
    for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto e = (Pair_ptr)Oiter_element(it);
      auto inner = (Pair_ptr)Pair_get_first(e);
      ArchEntry entry{t.text((node_ptr)Pair_get_second(e)), prop_texts((Set_t)Pair_get_first(inner)), "-"};
      auto ap = (Prop_ptr)Pair_get_second(inner);
      if (ap != nullptr) entry.assertion = t.text(Prop_get_expr(ap));
      out.push_back(entry);
      // The caller owns the entries and their properties.
      auto set = (Set_t)Pair_get_first(inner);
      for (Set_Iterator_t s = Set_GetFirstIter(set); !Set_IsEndIter(s); s = Set_GetNextIter(s)) {
        Prop_destroy((Prop_ptr)Set_GetMember(set, s));
      }
      Set_ReleaseSet(set);
      if (ap != nullptr) Prop_destroy(ap);
      Pair_destroy(inner);
      Pair_destroy(e);
    }
    Olist_destroy(l);
    return out;
  };
  // A is instantiated twice: one entry per instance path, flattened there.
  ZelkValidationProp_ptr inA = prop(A, ZELK_VALIDATION_POSSIBILITY, t.find(OP_FUTURE, t.atom("out")),
                                    {part(t.atom("ka"), "GUARANTEE")});
  std::vector<ArchEntry> got = entries(inA);
  ASSERT_EQ(got.size(), 2u);
  std::sort(got.begin(), got.end(), [](const ArchEntry& x, const ArchEntry& y) { return x.context < y.context; });
  EXPECT_EQ(got[0].context, "Top.a");
  EXPECT_EQ(got[0].formulas, (Texts{" G Top.a.out"}));
  EXPECT_EQ(got[0].assertion, " F Top.a.out");
  EXPECT_EQ(got[1].context, "Top.b.x");
  EXPECT_EQ(got[1].formulas, (Texts{" G Top.b.x.out"}));
  // The system is instantiated nowhere: only the top context.
  ZelkValidationProp_ptr inTop = prop(top, ZELK_VALIDATION_CONSISTENCY, nullptr, {part(t.atom("kt"), "ASSUMPTION")});
  got = entries(inTop);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].context, "Top");
  EXPECT_EQ(got[0].formulas, (Texts{"Top.i"}));
  SymbTable_destroy(flat);
}

}  // namespace
