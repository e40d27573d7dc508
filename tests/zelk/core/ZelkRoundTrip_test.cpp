// Round trip: a specification built in memory with every construct is
// written as text and read back with the contract reader; the parse tree
// must describe the same specification. Both sides are reduced to the same
// sorted list of facts per component (ports with direction and type,
// parameters, defines, contracts, assertions, parameter assumptions, SUBs,
// connections, REFINEDBY sets, constraint, validation properties, behaviour
// variables and sections), formulas and types compared in printed form.
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/st.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkValidationProp.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk_fixture.h"

namespace {

using Facts = std::map<std::string, std::vector<std::string>>;  // component -> sorted facts

// Builds a specification through the component API, prints it, parses the print and checks that
// model and parse tree yield equal facts. A test fills spec with the small builders below and ends
// with expect_round_trip, which runs written, the parser, tree_facts and model_facts in that
// order. Both fact collectors format with p, ptype, dir_text and join, so two facts differ only
// when their content does. Each component becomes one map entry with a sorted fact list, so the
// position of an item in the text plays no part.
struct RoundTripTest : ::testing::Test {
  RoundTripTest() { spec = ZelkSpec_create(t.env); }
  ~RoundTripTest() override { ZelkSpec_destroy(spec); }

  // Normalizing first brings both sides to one form before printing. A null node prints as "-",
  // which is how an absent assertion shows up in the facts.
  std::string p(node_ptr n) { return n == nullptr ? "-" : t.text(ZelkNode_normalize(t.env, n)); }
  // A type as the contract language writes it.
  std::string ptype(node_ptr n)
  {
    // The type printer writes to a FILE, so its output goes through a temporary one. The flush and
    // rewind must stand between writing and reading, as C requires when a stream changes from
    // output to input.
    FILE* f = tmpfile();
    ZelkNode_print_type((MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER), f, ZelkNode_normalize(t.env, n));
    fflush(f);
    rewind(f);
    std::string out;
    char buf[1024];
    size_t k;
    while ((k = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, k);
    fclose(f);
    return out;
  }
  // Applied both to the direction stored in the model and to the one held by a port node, so the
  // two must use the same codes. Any value other than 2 and 3 gives none.
  static std::string dir_text(int code) { return code == 2 ? "in" : code == 3 ? "out" : "none"; }

  ZelkComponent_ptr component(const char* name)
  {
    ZelkComponent_ptr c = ZelkComponent_create(t.env);
    ZelkComponent_set_name(c, t.atom(name));
    ZelkSpec_add_component(spec, c);
    return c;
  }
  ZelkContract_ptr contract(ZelkComponent_ptr c, const char* id, node_ptr a, node_ptr g)
  {
    ZelkContract_ptr k = ZelkContract_create_from_assertions(t.env, a, g);
    ZelkContract_set_id(k, t.atom(id));
    ZelkComponent_add_contract(c, k);
    return k;
  }
  void parameter(ZelkComponent_ptr c, const char* name, node_ptr type)
  {
    node_ptr d = t.parameter(name, type);
    ZelkComponent_declare_symbol(c, d);
    ZelkComponent_declare_interface_var(c, d);
  }
  void validation(ZelkComponent_ptr c, const char* name, int kind, node_ptr assertion, std::vector<node_ptr> ids)
  {
    Olist_ptr l = Olist_create();
    for (node_ptr id : ids) Olist_append(l, id);
    // The component owns its validation properties.
    ZelkComponent_add_validation_prop(
        c, ZelkValidationProp_create(t.env, t.atom(name), ZelkComponent_get_name(c), l, assertion, kind));
  }

  /* ----------------------------------------------- facts of the model */

  std::string symbol_type(ZelkComponent_ptr c, node_ptr s)
  {
    // The declared type is preferred because it is already a node. Only symbols without one fall
    // through to the symbol table, where input variables are taken as events and the rest have
    // their SymbType turned back into a node.
    node_ptr declared = ZelkComponent_get_var_type(c, Zelk_get_atom_from_symbol(s));
    if (declared != nullptr) return ptype(declared);
    SymbTable_ptr st = ZelkComponent_get_symb_table(c);
    if (SymbTable_is_symbol_input_var(st, s)) return ptype(t.event_type());  // operation events
    return ptype(SymbType_to_node(SymbTable_get_var_type(st, s), t.nodes()));
  }

  void model_section(std::vector<std::string>& out, const char* what, Oiter it)
  {
    for (; !Oiter_is_end(it); it = Oiter_next(it)) out.push_back(std::string(what) + " " + p((node_ptr)Oiter_element(it)));
  }

  Facts model_facts()
  {
    Facts facts;
    SymbTable_ptr st = nullptr;
    for (Oiter ci = Olist_first(ZelkSpec_get_component_list(spec)); !Oiter_is_end(ci); ci = Oiter_next(ci)) {
      auto c = (ZelkComponent_ptr)Oiter_element(ci);
      st = ZelkComponent_get_symb_table(c);
      // The suffix marks the system, so Top gives the key "Top system" and Leaf gives "Leaf". If
      // another component were read back as the system, the keys would no longer match.
      std::vector<std::string>& f = facts[p(ZelkComponent_get_name(c)) + (c == ZelkSpec_get_system(spec) ? " system" : "")];
      // Runs fn on the symbols of the chosen layers and kinds. The elements of an array are
      // skipped because the text declares the array once: bus over 0..2 must give one port fact
      // and none for its elements.
      auto each = [&](int layers, int kinds, auto fn) {
        ZelkCompSymbIter_ptr it = ZelkCompSymbIter_create(c, layers, kinds);
        for (; !ZelkCompSymbIter_is_end(it); ZelkCompSymbIter_next(it)) {
          node_ptr s = ZelkCompSymbIter_element(it);
          if (!SymbTable_is_symbol_array_var_element(st, s)) fn(s);
        }
        ZelkCompSymbIter_destroy(it);
      };
      each(ZELK_ITER_INTERFACE, 3, [&](node_ptr s) {
        f.push_back("port " + dir_text(ZelkComponent_get_var_direction(c, s)) + " " + p(Zelk_get_atom_from_symbol(s)) +
                    " : " + symbol_type(c, s));
      });
      each(ZELK_ITER_INTERFACE, 4, [&](node_ptr s) {
        // A parameter that has been given a value is left out. In EveryConstruct m gets the value
        // 2 and n gets none, so only n yields a parameter fact.
        if (ZelkComponent_get_arch_parameter_value(c, Zelk_get_atom_from_symbol(s)) != nullptr) return;
        f.push_back("parameter " + p(Zelk_get_atom_from_symbol(s)) + " : " + symbol_type(c, s));
      });
      each(ZELK_ITER_INTERFACE, 8, [&](node_ptr s) {
        f.push_back("define " + p(Zelk_get_atom_from_symbol(s)) + " := " + p(SymbTable_get_define_body(st, s)));
      });
      each(ZELK_ITER_REFINEMENT, 8, [&](node_ptr s) {
        f.push_back("define " + p(Zelk_get_atom_from_symbol(s)) + " := " + p(SymbTable_get_define_body(st, s)));
      });
      if (ZelkComponent_has_behaviour(c)) {
        each(ZELK_ITER_REFINEMENT, 16, [&](node_ptr s) {
          f.push_back("var " + p(Zelk_get_atom_from_symbol(s)) + " : " + symbol_type(c, s));
        });
        HrcNode_ptr b = ZelkComponent_get_behaviour(c);
        model_section(f, "INIT", HrcNode_get_init_exprs_iter(b));
        model_section(f, "TRANS", HrcNode_get_trans_exprs_iter(b));
        model_section(f, "INVAR", HrcNode_get_invar_exprs_iter(b));
        model_section(f, "FAIRNESS", HrcNode_get_justice_exprs_iter(b));
        model_section(f, "URGENT", HrcNode_get_urgent_exprs_iter(b));
      }
      for (Oiter it = Olist_first(ZelkComponent_get_contract_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
        auto k = (ZelkContract_ptr)Oiter_element(it);
        // A side given as a named assertion is reported by its name, since the text refers to it
        // that way. For lc2 the fact reads "contract lc2 assume quiet guarantee ack", and the body
        // of quiet appears in a separate assertion fact.
        node_ptr a = ZelkContract_is_assumption_assertion(k) ? ZelkContract_get_assumption_assertion_name(k)
                                                             : ZelkContract_get_assumption(k);
        node_ptr g = ZelkContract_is_guarantee_assertion(k) ? ZelkContract_get_guarantee_assertion_name(k)
                                                            : ZelkContract_get_guarantee(k);
        f.push_back("contract " + p(ZelkContract_get_id(k)) + " assume " + p(a) + " guarantee " + p(g));
        Set_t set = ZelkComponent_get_contract_refinement(c, k);
        if (set == nullptr) continue;
        std::vector<std::string> members;
        for (Set_Iterator_t s = Set_GetFirstIter(set); !Set_IsEndIter(s); s = Set_GetNextIter(s)) {
          members.push_back(p((node_ptr)Set_GetMember(set, s)));
        }
        // Members come in the order of the set, which need not be that of the text, so join sorts
        // them here and in tree_item.
        f.push_back("refinedby " + p(ZelkContract_get_id(k)) + " " + join(members));
      }
      for (Olist_ptr l : {ZelkComponent_get_ltlspec_list(c), ZelkComponent_get_ltlspec_ref_list(c)}) {
        for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) {
          node_ptr def = car((node_ptr)Oiter_element(it));
          f.push_back("assertion " + p(car(def)) + " := " + p(cdr(def)));
        }
      }
      for (Oiter it = Olist_first(ZelkComponent_get_parameter_assumptions(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
        f.push_back("parameter assumptions " + p((node_ptr)Oiter_element(it)));
      }
      for (Oiter it = Olist_first(ZelkComponent_get_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
        auto s = (node_ptr)Oiter_element(it);
        f.push_back("sub " + p(car(s)) + " : " + p(cdr(s)));
      }
      for (Oiter it = Olist_first(ZelkComponent_get_param_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
        node_ptr part = car((node_ptr)Oiter_element(it));
        if (node_get_type(part) != ZELK_SUB_ARRAY) continue;
        // Walks from the sub array to its ARRAY_TYPE, then to the TWODOTS range and its upper
        // bound. For ex the bound is the parameter n, giving "sub ex : array n of Leaf"; for lf it
        // is the number 2, and the array is passed over.
        node_ptr size = cdr(car(cdr(part)));
        if (node_get_type(size) == NUMBER) continue;  // instantiated into plain SUBs
        f.push_back("sub " + p(car(car(part))) + " : array " + p(size) + " of " + p(cdr(car(part))));
      }
      for (Oiter it = Olist_first(ZelkComponent_get_connection_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
        auto n = (node_ptr)Oiter_element(it);
        f.push_back("connection " + p(car(n)) + " := " + p(cdr(n)));
      }
      // The constant true counts as no constraint and adds no fact.
      if (!ExprMgr_is_true(t.expr(), ZelkComponent_get_constraint(c))) {
        f.push_back("constraint " + p(ZelkComponent_get_constraint(c)));
      }
      st_generator* gen;
      void* key;
      void* value;
      // The order of the table does not matter because the whole fact list is sorted afterwards.
      // The ids inside one fact are joined unsorted, so their order is compared.
      st_foreach_item(ZelkComponent_get_validation_props_assoc(c), gen, &key, &value)
      {
        auto v = (ZelkValidationProp_ptr)value;
        std::vector<std::string> ids;
        Olist_ptr l = ZelkValidationProp_get_props(v);
        for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) ids.push_back(p((node_ptr)Oiter_element(it)));
        f.push_back(std::string(ValidationType_to_str(ZelkValidationProp_get_validation_type(v))) + " " +
                    p(ZelkValidationProp_get_prop_id(v)) + " " + p(ZelkValidationProp_get_assertion(v)) + " " +
                    join(ids, false));
      }
      if (ZelkComponent_is_async(c)) f.push_back("async");
      std::sort(f.begin(), f.end());
    }
    return facts;
  }

  /* ------------------------------------------- facts of the parse tree */

  void tree_item(std::vector<std::string>& f, node_ptr item)
  {
    // Turns one parsed item into the same string that model_facts builds, so a change of wording
    // in one function has to be made in the other as well.
    node_ptr L = car(item);
    node_ptr R = cdr(item);
    switch (node_get_type(item)) {
      case ZELK_DIRECTED_PORT:
        // The node itself carries the direction as an integer, so L is not used here; R pairs the
        // name with the type.
        f.push_back("port " + dir_text(node_get_int(item)) + " " + p(car(R)) + " : " + ptype(cdr(R)));
        return;
      case ZELK_PARAMETER: f.push_back("parameter " + p(L) + " : " + ptype(R)); return;
      case DEFINE: f.push_back("define " + p(car(L)) + " := " + p(cdr(L))); return;
      case LTLSPEC: f.push_back("assertion " + p(car(L)) + " := " + p(cdr(L))); return;
      case ZELK_CONTRACT: f.push_back("contract " + p(L) + " assume " + p(car(R)) + " guarantee " + p(cdr(R))); return;
      case ZELK_PARAMETER_ASSUMPTIONS: f.push_back("parameter assumptions " + p(L)); return;
      case ZELK_SUB: f.push_back("sub " + p(L) + " : " + p(R)); return;
      case ZELK_SUB_ARRAY: f.push_back("sub " + p(car(L)) + " : array " + p(cdr(car(R))) + " of " + p(cdr(L))); return;
      case ZELK_CONNECTION: f.push_back("connection " + p(L) + " := " + p(R)); return;
      case ZELK_CONSTRAINT: f.push_back("constraint " + p(L)); return;
      case ZELK_REFINEDBY: {
        std::vector<std::string> members;
        for (node_ptr l = R; l != nullptr; l = cdr(l)) members.push_back(p(car(l)));
        f.push_back("refinedby " + p(L) + " " + join(members));
        return;
      }
      case ZELK_CONSISTENCY:
      case ZELK_POSSIBILITY:
      case ZELK_ENTAILMENT: {
        const bool consistency = node_get_type(item) == ZELK_CONSISTENCY;
        std::vector<std::string> ids;
        // A consistency item has the id list directly in R, while the other two kinds keep the
        // assertion in car(R) and the ids in cdr(R). The missing assertion is written as "-" to
        // match what p returns for null.
        for (node_ptr l = consistency ? R : cdr(R); l != nullptr; l = cdr(l)) ids.push_back(p(car(l)));
        const char* kind = consistency ? "CONSISTENCY" : node_get_type(item) == ZELK_POSSIBILITY ? "POSSIBILITY" : "ENTAILMENT";
        f.push_back(std::string(kind) + " " + p(L) + " " + (consistency ? "-" : p(car(R))) + " " + join(ids, false));
        return;
      }
      case VAR: f.push_back("var " + p(L) + " : " + ptype(R)); return;
      case INIT: f.push_back("INIT " + p(L)); return;
      case TRANS: f.push_back("TRANS " + p(L)); return;
      case INVAR: f.push_back("INVAR " + p(L)); return;
      case JUSTICE: f.push_back("FAIRNESS " + p(L)); return;
      case URGENT: f.push_back("URGENT " + p(L)); return;
      // model_facts never produces this text, so an item kind without a case fails the comparison
      // and shows its type number in the output.
      default: f.push_back("unexpected item of type " + std::to_string(node_get_type(item)));
    }
  }

  Facts tree_facts(node_ptr parsed)
  {
    Facts facts;
    // The components are the list in cdr(parsed). Each has its name on the left and, on the right,
    // a pair of interface items and refinement.
    for (node_ptr l = cdr(parsed); l != nullptr; l = cdr(l)) {
      node_ptr comp = car(l);
      node_ptr name = car(comp);
      std::string key;
      if (node_get_type(name) == ZELK_SYSTEM) {
        // A system may come without a name of its own, and then the word system stands in. A model
        // whose system is called "system" has the key "system system", and both forms of the node
        // lead to it.
        key = (car(name) != nullptr ? p(car(name)) : std::string("system")) + " system";
      } else {
        key = p(name);
      }
      std::vector<std::string>& f = facts[key];
      for (node_ptr i = car(cdr(comp)); i != nullptr; i = cdr(i)) tree_item(f, car(i));
      node_ptr refinement = cdr(cdr(comp));
      if (refinement != nullptr) {
        // A null refinement means that there is nothing beyond the interface. An asynchronous one
        // is told apart by its node type alone, so async becomes a fact of its own, as in
        // model_facts.
        if (node_get_type(refinement) == ZELK_ASYNC_REFINEMENT) f.push_back("async");
        for (node_ptr i = car(refinement); i != nullptr; i = cdr(i)) tree_item(f, car(i));
      }
      std::sort(f.begin(), f.end());
    }
    return facts;
  }

  // The items are a copy, so sorting leaves the caller's vector as it was. For b and a the result
  // is "a,b", or "b,a" with sorted set to false.
  static std::string join(std::vector<std::string> items, bool sorted = true)
  {
    if (sorted) std::sort(items.begin(), items.end());
    std::string out;
    for (const std::string& s : items) out += (out.empty() ? "" : ",") + s;
    return out;
  }

  std::string written()
  {
    FILE* f = tmpfile();
    ZelkSpec_print(spec, f);
    fflush(f);
    rewind(f);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
  }

  void expect_round_trip()
  {
    const std::string text = written();
    // The start value -1 keeps the check below from passing if an error unwinds before rc is
    // assigned.
    int rc = -1;
    const bool unwound = t.fails([&] { rc = ZelkParser_ReadJOVFromString(t.env, text.c_str(), false); });
    // Parsing has to succeed before zelk_parsed is read, since the parser leaves its tree there.
    // ASSERT returns from this function only, and the calling test would go on.
    ASSERT_TRUE(!unwound && rc == 0) << t.take_err() << "\n" << text;
    Facts read_back = tree_facts(zelk_parsed);
    Facts model = model_facts();
    EXPECT_EQ(read_back, model) << text;
    if (getenv("ZELK_SHOW_ROUND_TRIP") != nullptr) { printf("%s\n", text.c_str()); for (auto& [k, v] : model) { printf("== %s\n", k.c_str()); for (auto& x : v) printf("  %s\n", x.c_str()); } }
    // Equal maps could still both lack a component, for example if two shared one key and merged.
    // Comparing with the size of the specification rules that out.
    EXPECT_EQ(read_back.size(), (size_t)ZelkSpec_get_size(spec));
  }

  // t is declared before spec, so the environment exists when the constructor creates the
  // specification and is still there when the destructor body destroys it.
  ZelkEnv t;
  ZelkSpec_ptr spec = nullptr;
};

TEST_F(RoundTripTest, EveryConstruct)
{
  ZelkSpec_set_required_hybrid_time(spec);
  ZelkComponent_ptr top = component("Top");
  ZelkSpec_set_system(spec, top);
  ZelkComponent_ptr leaf = component("Leaf");
  ZelkComponent_ptr mid = component("Mid");

  // Leaf: every kind of port and parameter, a define, a provided operation.
  t.add_port(leaf, ZELK_INPUT, "go", t.event_type());
  t.add_port(leaf, ZELK_INPUT, "req", t.boolean_type());
  t.add_port(leaf, ZELK_OUTPUT, "ack", t.boolean_type());
  t.add_port(leaf, ZELK_NO_DIRECTION, "lvl", t.integer_type());
  t.add_port(leaf, ZELK_OUTPUT, "spd", t.find(NON_CONTINUOUS, t.find(REAL)));
  t.add_port(leaf, ZELK_INPUT, "bus", t.array_type(0, 2, t.boolean_type()));
  t.add_port(leaf, ZELK_OUTPUT, "w", t.find(UNSIGNED_WORD, t.num(8)));
  parameter(leaf, "lim", t.integer_type());
  ZelkComponent_declare_interface_define(leaf, t.define("busy", t.find(AND, t.atom("req"), t.find(NOT, t.atom("ack")))));
  // A signature pairs the name with its parameters and return type; ping has no parameters (null)
  // and returns void. tree_item has no case for an operation, so the comparison holds only if the
  // text shows ping through the ports of its events.
  node_ptr sig = t.find(ZELK_OPERATION, t.atom("ping"), t.find(CONS, nullptr, t.find(ZELK_VOID)));
  ZelkOperation_ptr op = ZelkOperation_create(t.env, t.find(ZELK_PROVIDED, sig));
  ZelkComponent_add_operation(leaf, op);
  ZelkComponent_declare_operation_events(leaf, op);
  contract(leaf, "lc", t.atom("req"), t.find(OP_FUTURE, t.atom("ack")));
  ZelkContract_ptr lc2 = contract(leaf, "lc2", t.atom("req"), t.atom("ack"));
  // From here on the assumption is the assertion quiet, with the body not req. The next line adds
  // quiet as an interface assertion, so that the name used by the contract is also defined in the
  // text.
  ZelkContract_set_assumption_with_assertion(lc2, t.atom("quiet"), t.find(NOT, t.atom("req")));
  ZelkComponent_add_ltlspec(leaf, t.find(LTLSPEC, t.find(EQDEF, t.atom("quiet"), t.find(NOT, t.atom("req")))), false);

  // Mid: a behaviour with every section, a refinement define and assertion.
  t.add_port(mid, ZELK_INPUT, "x", t.boolean_type());
  t.add_port(mid, ZELK_OUTPUT, "y", t.boolean_type());
  contract(mid, "mc", t.find(OP_GLOBAL, t.atom("x")), t.find(OP_GLOBAL, t.atom("y")));
  node_ptr var = t.find(VAR, t.atom("st"), t.boolean_type());
  ZelkComponent_declare_symbol(mid, var);
  // The two calls take different shapes for the same variable: the symbol has name and type as the
  // children of VAR, the refinement variable has them paired under a CONS on its left.
  ZelkComponent_declare_refinement_var(mid, t.find(VAR, t.find(CONS, t.atom("st"), t.boolean_type())));
  ZelkComponent_declare_refinement_define(mid, t.define("both", t.find(AND, t.atom("x"), t.atom("st"))));
  ZelkComponent_add_init(mid, t.find(NOT, t.atom("st")));
  ZelkComponent_add_trans(mid, t.find(EQUAL, t.find(NEXT, t.atom("st")), t.atom("x")));
  ZelkComponent_add_invar(mid, t.find(IMPLIES, t.atom("st"), t.atom("y")));
  ZelkComponent_add_fairness(mid, t.atom("st"));
  ZelkComponent_add_urgent(mid, t.atom("x"));
  ZelkComponent_add_ltlspec(mid, t.find(LTLSPEC, t.find(EQDEF, t.atom("inv"), t.find(OP_GLOBAL, t.atom("st")))), true);

  // Top: SUBs plain, instantiated array and parametric array, connections,
  // REFINEDBY, constraint, parameter assumptions, validation properties.
  t.add_port(top, ZELK_INPUT, "i", t.boolean_type());
  t.add_port(top, ZELK_OUTPUT, "o", t.boolean_type());
  parameter(top, "n", t.integer_type());
  parameter(top, "m", t.integer_type());
  ZelkComponent_add_arch_parameter(top, t.atom("m"), t.num(2));
  ZelkComponent_add_parameter_assumption(top, t.find(GT, t.atom("n"), t.num(0)));
  ZelkComponent_declare_sub(top, t.find(ZELK_SUB, t.atom("md"), t.atom("Mid")));
  ZelkComponent_define_array_var(top, t.atom("lf"), t.atom("Leaf"), 2);
  // lf has already been defined with two instances by the call above. The array itself is recorded
  // as well, with the numeric bound 2, which is the case model_facts passes over.
  node_ptr two = t.find(ARRAY_TYPE, t.find(TWODOTS, t.num(0), t.num(2)), t.boolean_type());
  ZelkComponent_add_param_sub(top, t.find(ZELK_PARAM_SUB, t.find(ZELK_SUB_ARRAY, t.find(CONS, t.atom("lf"), t.atom("Leaf")), two)));
  node_ptr nsize = t.find(ARRAY_TYPE, t.find(TWODOTS, t.num(0), t.atom("n")), t.boolean_type());
  ZelkComponent_add_param_sub(top, t.find(ZELK_PARAM_SUB, t.find(ZELK_SUB_ARRAY, t.find(CONS, t.atom("ex"), t.atom("Leaf")), nsize)));
  ZelkComponent_add_connection(top, t.find(ZELK_CONNECTION, t.dot("md", "x"), t.atom("i")));
  ZelkComponent_add_connection(top, t.find(ZELK_CONNECTION, t.atom("o"), t.find(AND, t.dot("md", "y"), t.find(DOT, t.elem(t.atom("lf"), 0), t.atom("ack")))));
  contract(top, "tc", t.find(OP_GLOBAL, t.atom("i")), t.find(OP_FUTURE, t.atom("o")));
  ZelkComponent_add_refinedby(top, t.atom("tc"), Set_AddMember(Set_MakeSingleton(t.dot("md", "mc")), t.find(DOT, t.elem(t.atom("lf"), 1), t.atom("lc"))));
  ZelkComponent_add_constraint(top, t.find(OP_GLOBAL, t.find(OR, t.atom("i"), t.atom("o"))));
  ZelkComponent_set_async(top);
  validation(top, "cons", ZELK_VALIDATION_CONSISTENCY, nullptr,
             {t.find(DOT, t.atom("tc"), t.atom("ASSUMPTION")), t.find(DOT, t.dot("md", "mc"), t.atom("GUARANTEE"))});
  validation(top, "poss", ZELK_VALIDATION_POSSIBILITY, t.find(OP_FUTURE, t.atom("o")),
             {t.find(DOT, t.atom("tc"), t.atom("GUARANTEE"))});
  validation(top, "ent", ZELK_VALIDATION_ENTAILMENT, t.find(OP_FUTURE, t.atom("i")),
             {t.find(DOT, t.atom("tc"), t.atom("ASSUMPTION"))});

  expect_round_trip();
}

TEST_F(RoundTripTest, SystemNamedSystemAndAnEmptyLeaf)
{
  ZelkComponent_ptr sys = component("system");
  ZelkSpec_set_system(spec, sys);
  ZelkSpec_set_required_discrete_time(spec);
  // Empty has no ports, contracts or behaviour, so its fact list is empty, yet its key must exist
  // on both sides and be counted as the second component.
  component("Empty");
  t.add_port(sys, ZELK_INPUT, "a", t.boolean_type());
  contract(sys, "k", ExprMgr_true(t.expr()), t.atom("a"));
  expect_round_trip();
}

}  // namespace
