// Translation utilities: time equalities of synchronisation conditions,
// symbols and event variables moved into a destination environment,
// assignment sections and justice lists copied in order, process
// hierarchies with stuttering, and the sections no translation handles.
#include <string>
#include <vector>

#include "dravin/core/parser/lumo_fixture.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "dravin/core/translate/dravinTranslateUtils.h"
#include "dravin/core/utils/dravinCmdUtils.h"
#include "dravin/core/utils/dravinNames.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/ustring.h"

namespace {

// The tests build small expressions, symbols and hierarchies in the primary environment t.env, run
// one translation utility on them and inspect what arrives in the secondary environment dst. Each
// environment has its own node and string managers, so a node is built, printed and compared with
// the managers of the environment it belongs to. Results are compared as printed text where the
// shape of a formula matters, and as node pointers where identity does. The fixture creates dst
// anew for each test and destroys it afterwards.
class TranslateUtils : public LumoTest {
 protected:
  // The default initialisers of dst and dst_cmps run before this body, so the values assigned here
  // stay. The base class with t is constructed earlier still, so t.env is ready.
  TranslateUtils() { dst = dravin_env_utils_create(t.env, &dst_cmps); }
  // A derived destructor runs before its base's, so dst goes while the t.env it was created from
  // still exists.
  ~TranslateUtils() override { dravin_env_utils_destroy(dst, dst_cmps); }

  static std::string text(TarvoEnv_ptr env, node_ptr n)
  {
    if (n == nullptr) return "<none>";
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
    // The printed buffer belongs to the caller: it is copied into r first and freed after.
    std::string r = s;
    free(s);
    return r;
  }
  // Looks the name up in the string and node managers of dst. Equal names give the same shared
  // node, so the result can be compared by pointer; an atom from t belongs to another manager and
  // would not match.
  node_ptr dst_atom(const char* name)
  {
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(dst, ENV_STRING_MGR);
    return NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(dst, ENV_NODE_MGR), ATOM,
                             NODE_PTR(UStringMgr_find_string(strings, name)), nullptr);
  }
  SymbTable_ptr st(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
  // A null context makes a top-level name: dot(nullptr, "p") prints as p, and dot(p, "a") as p.a.
  node_ptr dot(node_ptr ctx, const char* name) { return t.find(DOT, ctx, t.atom(name)); }

  TarvoEnv_ptr dst = nullptr;
  cmp_struct_ptr dst_cmps = nullptr;
};

// Three shapes of condition are covered: none, a pair of expressions and a single expression.
TEST_F(TranslateUtils, TimeEqualityJoinsTheCondition)
{
  node_ptr p = dot(nullptr, "p"), q = dot(nullptr, "q");
  // Without a condition the time equality stands alone, not joined to a TRUE.
  EXPECT_EQ(text(t.env, dravin_translate_utils_add_time_to_condition(t.env, nullptr, p, q)), "p.time = q.time");
  // A CONS pair is read as an equality of its two sides, so (p.a, q.b) becomes p.a = q.b before
  // the time equality is added.
  node_ptr pair = t.find(CONS, dot(p, "a"), dot(q, "b"));
  EXPECT_EQ(text(t.env, dravin_translate_utils_add_time_to_condition(t.env, pair, p, q)),
            "(p.a = q.b & p.time = q.time)");
  // A node that is not a pair is taken as the condition itself and joined unchanged.
  EXPECT_EQ(text(t.env, dravin_translate_utils_add_time_to_condition(t.env, dot(p, "c"), p, q)),
            "(p.c & p.time = q.time)");
}

// Between environments that share one symbol table nothing is copied, and
// every symbol still gets its pair.
TEST_F(TranslateUtils, SharedTableCopiesNothingButPairsEverySymbol)
{
  SymbLayer_ptr layer = SymbTable_create_layer(st(t.env), "L1", SYMB_LAYER_POS_BOTTOM);
  SymbLayer_declare_state_var(layer, t.atom("v"), SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  SymbLayer_declare_define(layer, t.atom("d"), nullptr, t.atom("v"));
  SymbLayer_declare_state_var(layer, t.atom("skipped"), SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  // Counted after the three declarations, so a symbol added by the copy would show as a
  // difference.
  const int before = SymbTable_get_symbols_num(st(t.env));
  DravinTranslateMap_ptr map = DravinTranslateMap_create();
  Set_t skip = Set_MakeSingleton((Set_Element_t)t.atom("skipped"));
  dravin_translate_utils_copy_symbols(t.env, t.env, map, skip);
  EXPECT_EQ(SymbTable_get_symbols_num(st(t.env)), before);
  // With one shared table the pair is the identity: v maps to v itself.
  EXPECT_EQ(DravinTranslateMap_get_dst_symbol(map, t.atom("v")), t.atom("v"));
  EXPECT_EQ(DravinTranslateMap_get_dst_symbol(map, t.atom("d")), t.atom("d"));
  // A symbol in the skip set gets no pair, and looking it up gives null.
  EXPECT_EQ(DravinTranslateMap_get_dst_symbol(map, t.atom("skipped")), nullptr);
  // Into a table of its own, the symbols arrive and are paired with their
  // ported names.
  dravin_translate_utils_copy_symbols(t.env, dst, map, skip);
  // The question is put with a node of dst, since the table of dst knows its symbols by the nodes
  // of its own manager.
  EXPECT_TRUE(SymbTable_is_symbol_state_var(st(dst), dst_atom("v")));
  EXPECT_FALSE(SymbTable_is_symbol_declared(st(dst), dst_atom("skipped")));
  Set_ReleaseSet(skip);
  DravinTranslateMap_destroy(map);
}

// An event variable that is a define in the source becomes an input
// variable whose values are the new value and the define's body; one that
// is a variable keeps its values after the new one.
TEST_F(TranslateUtils, EventVariablesBecomeInputsWithTheNewValueFirst)
{
  SymbLayer_ptr layer = SymbTable_create_layer(st(t.env), "events", SYMB_LAYER_POS_BOTTOM);
  node_ptr p = dot(nullptr, "p"), q = dot(nullptr, "q");
  node_ptr pe = dot(p, "EVENT"), qe = dot(q, "EVENT");
  SymbLayer_declare_constant(layer, t.atom("go"));
  // p.EVENT is a define with the single body go, the first of the two cases; q.EVENT below is a
  // real variable over a and b.
  SymbLayer_declare_define(layer, pe, nullptr, t.atom("go"));
  SymbLayer_declare_constant(layer, t.atom("a"));
  SymbLayer_declare_constant(layer, t.atom("b"));
  SymbLayer_declare_state_var(
      layer, qe, SymbType_create(t.env, SYMB_TYPE_ENUM, t.find(CONS, t.atom("a"), t.find(CONS, t.atom("b"), nullptr))));
  DravinTranslateMap_ptr map = DravinTranslateMap_create();
  // The pairs are entered in the map before the events are declared, and the declared variables
  // are then looked up under these ported names.
  node_ptr dpe = E2E_port_node(t.env, dst, pe), dqe = E2E_port_node(t.env, dst, qe);
  DravinTranslateMap_add_symb_bijection(map, pe, dpe);
  DravinTranslateMap_add_symb_bijection(map, qe, dqe);
  Set_t events = Set_AddMember(Set_MakeSingleton((Set_Element_t)pe), (Set_Element_t)qe);
  // The stutter value is made in dst because it becomes part of types that live there.
  node_ptr stutter = dravin_utils_get_stutter_event_value(dst);
  dravin_translate_utils_declare_events(t.env, dst, map, events, stutter);
  ASSERT_TRUE(SymbTable_is_symbol_input_var(st(dst), dpe));
  // The define p.EVENT := go has become an input variable with two values, the stutter value and
  // then go.
  EXPECT_EQ(text(dst, SymbType_get_enum_type_values(SymbTable_get_var_type(st(dst), dpe))),
            text(dst, stutter) + ", go");
  ASSERT_TRUE(SymbTable_is_symbol_input_var(st(dst), dqe));
  EXPECT_EQ(text(dst, SymbType_get_enum_type_values(SymbTable_get_var_type(st(dst), dqe))),
            text(dst, stutter) + ", a, b");
  EXPECT_TRUE(SymbTable_is_symbol_constant(st(dst), stutter));
  // The layer of the source variable, added to the destination.
  EXPECT_NE(SymbTable_get_layer(st(dst), "events"), nullptr);
  Set_ReleaseSet(events);
  DravinTranslateMap_destroy(map);
}

// Assignment sections and justice lists keep the source order, and the
// copy function sees the assignments in that order.
TEST_F(TranslateUtils, AssignmentsAndJusticeKeepTheirOrder)
{
  FlatHierarchy_ptr src = FlatHierarchy_create(st(t.env));
  node_ptr x = t.atom("x"), y = t.atom("y"), z = t.atom("z");
  // The conjunction leans to the left, ((init(x) := 0 & next(y) := 1) & z := 2), and mixes the
  // three kinds of left-hand side.
  node_ptr body = t.find(AND, t.find(AND, t.find(EQDEF, t.find(SMALLINIT, x), t.num(0)),
                                     t.find(EQDEF, t.find(NEXT, y), t.num(1))),
                         t.find(EQDEF, z, t.num(2)));
  // A section is a list of (process, body) pairs; here it has one pair whose process is null.
  FlatHierarchy_set_assign(src, t.find(CONS, t.find(CONS, nullptr, body), nullptr));
  std::vector<std::string> seen;
  // A lambda converts to a plain function pointer only without captures, so the record of what was
  // seen travels through data.
  auto spy = [](TarvoEnv_ptr env, node_ptr lhs, node_ptr rhs, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back(TranslateUtils::text(env, lhs));
    return dravin_translate_utils_copy_assign(env, lhs, rhs, nullptr);
  };
  node_ptr section = dravin_translate_utils_copy_assign_list(t.env, dst, FlatHierarchy_get_assign(src), spy, &seen);
  EXPECT_EQ(seen, (std::vector<std::string>{"init(x)", "next(y)", "z"}));
  ASSERT_NE(section, nullptr);
  // One source pair gives one copied pair, still with a null process.
  EXPECT_EQ(cdr(section), nullptr);
  EXPECT_EQ(car(car(section)), nullptr);
  // The copy leans to the right while the source leaned to the left: the order of the assignments
  // is kept, their nesting is not.
  EXPECT_EQ(text(dst, cdr(car(section))), "((init(x) := 0) & ((next(y) := 1) & (z := 2)))");

  FlatHierarchy_set_justice(src, t.find(CONS, x, t.find(CONS, y, t.find(CONS, z, nullptr))));
  FlatHierarchy_ptr copy = FlatHierarchy_create(st(dst));
  dravin_translate_utils_copy_justice(t.env, dst, (NodeMgr_ptr)TarvoEnv_get_value(dst, ENV_NODE_MGR), src, copy);
  std::vector<node_ptr> justice;
  for (node_ptr l = FlatHierarchy_get_justice(copy); l != nullptr; l = cdr(l)) justice.push_back(car(l));
  // A copy that put each element at the front would give z, y, x and fail here.
  EXPECT_EQ(justice, (std::vector<node_ptr>{dst_atom("x"), dst_atom("y"), dst_atom("z")}));
  FlatHierarchy_destroy(copy);
  FlatHierarchy_destroy(src);
}

// A named process may stutter: its event variable takes the stutter value
// and its state variables keep their values; otherwise it moves under its
// own transition and invariant. The main process carries the
// synchronisation constraint and keeps its invariant.
TEST_F(TranslateUtils, ProcessHierarchiesWithStuttering)
{
  SymbLayer_ptr layer = SymbTable_create_layer(st(dst), "model", SYMB_LAYER_POS_BOTTOM);
  FlatHierarchy_ptr src = FlatHierarchy_create(st(t.env));
  node_ptr p = dot(nullptr, "p"), v = dot(p, "v");
  FlatHierarchy_set_init(src, t.find(EQUAL, v, t.num(0)));
  FlatHierarchy_set_trans(src, t.find(EQUAL, t.find(NEXT, v), v));
  // This is the bare event name; the constraints expected below mention it under the process, as
  // p.EVENT.
  node_ptr event = dst_atom("EVENT");
  SymbLayer_declare_state_var(layer, E2E_port_node(t.env, dst, v), SymbType_create(dst, SYMB_TYPE_INTEGER, nullptr));
  node_ptr stutter = dravin_utils_get_stutter_event_value(dst);
  SymbLayer_declare_constant(layer, stutter);
  SymbLayer_declare_input_var(
      layer, E2E_port_node(t.env, dst, dot(p, "EVENT")),
      SymbType_create(dst, SYMB_TYPE_ENUM,
                      NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(dst, ENV_NODE_MGR), CONS, stutter, nullptr)));
  node_ptr sync = E2E_port_node(t.env, dst, dot(nullptr, "go"));
  SymbLayer_declare_input_var(layer, sync, SymbType_create(dst, SYMB_TYPE_BOOLEAN, nullptr));
  // S is the text of the stuttering test, which guards both the frame condition and the transition
  // below.
  const std::string S = "p.EVENT = " + text(dst, stutter);

  // No variable needs a frame condition: stuttering constrains nothing.
  Set_t none = Set_MakeEmpty();
  FlatHierarchy_ptr fh = dravin_translate_utils_copy_hierarchy(t.env, dst, src, p, none, event, nullptr);
  EXPECT_EQ(text(dst, FlatHierarchy_get_init(fh)), "p.v = 0");
  EXPECT_EQ(text(dst, FlatHierarchy_get_invar(fh)), "<none>");
  // The form S | T means that T binds only when the process does not stutter.
  EXPECT_EQ(text(dst, FlatHierarchy_get_trans(fh)), "(" + S + " | next(p.v) = p.v)");
  FlatHierarchy_destroy(fh);

  // A state variable keeps its value in a stuttering step.
  Set_t vars = Set_MakeSingleton((Set_Element_t)v);
  // The set holds v as a node of the source, yet the frame condition appears over the ported p.v.
  fh = dravin_translate_utils_copy_hierarchy(t.env, dst, src, p, vars, event, nullptr);
  // When p stutters, the first conjunct forces next(p.v) = p.v and the second holds by S; when p
  // moves, the first holds and the second imposes the transition.
  EXPECT_EQ(text(dst, FlatHierarchy_get_trans(fh)),
            "((!(" + S + ") | next(p.v) = p.v) & (" + S + " | next(p.v) = p.v))");
  FlatHierarchy_destroy(fh);

  // The main process.
  FlatHierarchy_set_invar(src, t.find(GE, v, t.num(0)));
  // A null process selects the main process: its transition gets no stuttering guard and is joined
  // with sync.
  fh = dravin_translate_utils_copy_hierarchy(t.env, dst, src, nullptr, none, event, sync);
  EXPECT_EQ(text(dst, FlatHierarchy_get_init(fh)), "p.v = 0");
  EXPECT_EQ(text(dst, FlatHierarchy_get_invar(fh)), "p.v >= 0");
  EXPECT_EQ(text(dst, FlatHierarchy_get_trans(fh)), "(next(p.v) = p.v & go)");
  FlatHierarchy_destroy(fh);
  Set_ReleaseSet(vars);
  Set_ReleaseSet(none);
  FlatHierarchy_destroy(src);
}

// Each case fills one section of a fresh hierarchy, so the reported message can come from that
// section only.
TEST_F(TranslateUtils, UnhandledSectionsAreInternalErrors)
{
  struct {
    void (*set)(FlatHierarchy_ptr, node_ptr);
    const char* msg;
  } cases[] = {
      {FlatHierarchy_set_compassion, "Compassion constraints are not handled in the NET2MONO translation!\n"},
      {FlatHierarchy_set_pred, "Pred constraints are not handled in the NET2MONO translation!\n"},
      {FlatHierarchy_set_mirror, "Mirror constraints are not handled in the NET2MONO translation!\n"},
  };
  for (const auto& c : cases) {
    FlatHierarchy_ptr fh = FlatHierarchy_create(st(t.env));
    // A list of one element is enough to make the section count as present.
    c.set(fh, t.find(CONS, t.atom("x"), nullptr));
    // Earlier error text is drained, so the search below sees only what this call printed.
    t.take_err();
    EXPECT_TRUE(t.fails([&] { dravin_translate_utils_has_unsup_section(t.env, fh, "NET2MONO"); }));
    // The translation's name in the message is the one passed in the call.
    EXPECT_NE(t.take_err().find(c.msg), std::string::npos) << c.msg;
    FlatHierarchy_destroy(fh);
  }
}

}  // namespace
