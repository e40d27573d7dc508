// The property information of the simple-path SMT engine: the formula to
// check (negated property, justice as G F, negation normal form), the
// variables it reads, one record per distinct subformula with its past
// depth and translation variables, and the state vectors per time index.
// Subformulas are visited children first, each once (nodes are shared).
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "kavri/core/parvend/bmc/sbmc/truxSbmcUtils.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/compile/wff/WffRewriter.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"

// Turns a property into the negated formula to be searched for, collects the variables it reads,
// and builds one record per distinct subformula. trux_sbmc_make_boolean_formula comes first, since
// its negation normal form is what trux_sbmc_init_state_vector accepts. trux_sbmc_init_LTL_info
// then walks that formula children first, storing past depths and allocating solver variables.
// After that, trux_sbmc_init_state_vector runs once per time index and fills trans_bes[t][d] in
// the same records. The records are shared by node pointer, so a subformula used in two places has
// one depth, one set of variables and one state vector.
struct trux_sbmc_info_map_TAG {
  TarvoEnv_ptr env;
  std::unordered_map<node_ptr, trux_sbmc_node_info*> info;
};

namespace {

// Together with is_binary this decides how far the walks descend: a unary node is entered through
// car, a binary one through car and cdr. A kind in neither table is a leaf, and it has to be a
// constant or an atom or the walks end in an error.
bool is_unary(int t)
{
  switch (t) {
    case NOT: case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL:
    case OP_ONCE: return true;
    default: return false;
  }
}

bool is_binary(int t)
{
  switch (t) {
    case AND: case OR: case IMPLIES: case IFF: case XOR: case XNOR: case UNTIL: case RELEASES: case SINCE:
    case TRIGGERED: return true;
    default: return false;
  }
}

// State of one children-first walk. A node can be on the stack several times, for instance twice
// for p & p, and the finished set makes the later pops skip it.
struct Walk {
  std::vector<node_ptr> stack;
  std::unordered_set<node_ptr> finished;
};

}  // namespace

// Only a remainder by the literal 2 counts as boolean: x mod 2 is accepted as an atom, while x mod
// 3, x mod y and a missing right operand are bad.
bool trux_sbmc_is_bad_mod(node_ptr n)
{
  if (node_get_type(n) != MOD) return false;
  node_ptr by = cdr(n);
  return by == nullptr || node_get_type(by) != NUMBER || node_get_int(by) != 2;
}

// Has no effect on other nodes, so passes can call it on each node. Callers release what they hold
// before calling it with a bad mod, because they rely on the error not returning.
void trux_sbmc_check_mod(TarvoEnv_ptr env, node_ptr n, const char* pass)
{
  if (!trux_sbmc_is_bad_mod(n)) return;
  ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: unexpected non-boolean mod\n", __FILE__, __LINE__, pass);
}

// Atoms are the boolean leaves of the tableau. A comparison such as a < b is one unit here and its
// operands are not visited. The constants TRUE and FALSE are not atoms and have their own cases in
// the passes.
bool trux_sbmc_is_atom(node_ptr n)
{
  switch (node_get_type(n)) {
    case ARRAY: case EQDEF: case ATOM: case DOT: case BIT: case EQUAL: case NOTEQUAL: case LT: case GT: case LE:
    case GE: case SETIN: case CAST_BOOL: case NFUNCTION: return true;
    case MOD: return !trux_sbmc_is_bad_mod(n);
    default: return false;
  }
}

// A missing record is an internal error rather than a null result, so callers use the returned
// pointer unchecked. Use trux_sbmc_info_map_has where absence is possible.
trux_sbmc_node_info* trux_sbmc_info_map_get(trux_sbmc_info_map_ptr map, node_ptr n)
{
  auto it = map->info.find(n);
  if (it == map->info.end()) ErrorMgr_internal_error(ErrorMgr_of(map->env), "%s:%d: Should not happen", __FILE__, __LINE__);
  return it->second;
}

bool trux_sbmc_info_map_has(trux_sbmc_info_map_ptr map, node_ptr n) { return map->info.count(n) != 0; }

// Gives the walks of the constraint generators their children. Both results are null for constants
// and atoms, and only the left one is set for a unary operator.
void trux_sbmc_operands(node_ptr n, node_ptr* left, node_ptr* right)
{
  const int t = node_get_type(n);
  *left = is_unary(t) || is_binary(t) ? car(n) : nullptr;
  *right = is_binary(t) ? cdr(n) : nullptr;
}

// Also true for IMPLIES, IFF, XOR and XNOR, although the tableau passes refuse them; those passes
// must test for them first.
bool trux_sbmc_is_known_kind(node_ptr n)
{
  const int t = node_get_type(n);
  return is_unary(t) || is_binary(t) || t == TRUEEXP || t == FALSEEXP || trux_sbmc_is_atom(n);
}

// Frees the records together with the map, so a record pointer obtained earlier is dead after this
// call. A null map is accepted.
void trux_sbmc_info_map_destroy(trux_sbmc_info_map_ptr map)
{
  if (map == nullptr) return;
  for (auto& [key, info] : map->info) trux_sbmc_node_info_free_func(key, info);
  delete map;
}

bool trux_sbmc_atom_reads_input(TruxEnc_ptr enc, trux_sbmc_info_map_ptr, node_ptr atom)
{
  // Only an input variable itself: an atom is never looked into.
  return trux_sbmc_is_atom(atom) && SymbTable_is_symbol_input_var(BaseEnc_get_symb_table(BASE_ENC(enc)), atom);
}

/* ------------------------------------------------------------- formula */

node_ptr trux_sbmc_make_boolean_formula(TarvoEnv_ptr env, Prop_ptr prop)
{
  // A property whose scalar machine was never built has none to read (a
  // null machine would be dereferenced): it is built here as the engine
  // builds it (TruxSbmcRecords.PropertyVariablesAndCompassion).
  SexpFsm_ptr fsm = Prop_get_scalar_sexp_fsm(prop);
  if (fsm == nullptr) fsm = Prop_compute_ground_sexp_fsm(env, prop);
  // From here the formula is assembled as the negated property conjoined with G F j for each
  // justice constraint j that was kept. With property p and constraints a and b this gives !p & G
  // F a & G F b, so a path satisfying it is a fair counterexample to p.
  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr core = Prop_get_expr_core(prop);
  // A property wrapped in CONTEXT carries its context in car and the expression in cdr, and names
  // must be flattened relative to that context. Without the wrapper the context is null.
  node_ptr flat = core != nullptr && node_get_type(core) == CONTEXT ? Compile_FlattenSexp(st, cdr(core), car(core))
                                                                    : Compile_FlattenSexp(st, core, nullptr);
  node_ptr f = Wff_make_not(nodes, flat);
  node_ptr kept = Bmc_CheckFairnessListForPropositionalFormulae(env, SexpFsm_get_justice(fsm));
  for (node_ptr j = kept; j != nullptr; j = cdr(j)) {
    f = Wff_make_and(nodes, f, Wff_make_globally(nodes, Wff_make_eventually(nodes, car(j))));
  }
  // Compassion constraints have no encoding here, so the run stops instead of ignoring them, which
  // could yield unfair counterexamples. The list is freed first because the error does not come
  // back.
  if (SexpFsm_get_compassion(fsm) != nullptr) {
    free_list(nodes, kept);
    ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d: Compassion not handled", __FILE__, __LINE__);
  }
  free_list(nodes, kept);
  // Done last so that the negation of the property is pushed down to the atoms as well; the added
  // G F conjuncts go through the same pass.
  return trux_bmc_make_nnf(st, f);
}

Set_t trux_sbmc_find_formula_vars(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr formula)
{
  // The returned set belongs to the caller, which has to release it as
  // trux_sbmc_find_relevant_vars does.
  if (opt_verbose_level_ge(OptsHandler_of(env), 5)) {
    Logger_nlog(Logger_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), "Finding vars occurring in %N\n",
                formula);
  }
  return Formula_GetDependencies(st, formula, nullptr);
}

void trux_sbmc_find_relevant_vars(TarvoEnv_ptr env, trux_sbmc_state_vars_ptr vars, SexpFsm_ptr fsm, node_ptr formula)
{
  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  // An empty list is kept and a filled one is replaced by a new empty one, so a repeated call does
  // not pile up variables from an earlier formula.
  auto fresh = [](NodeList_ptr l) { return NodeList_get_length(l) == 0 ? l : NodeList_create(); };
  trux_sbmc_state_vars_set_formula_state_vars(vars, fresh(trux_sbmc_state_vars_get_formula_state_vars(vars)));
  trux_sbmc_state_vars_set_formula_input_vars(vars, fresh(trux_sbmc_state_vars_get_formula_input_vars(vars)));
  trux_sbmc_state_vars_set_simple_path_system_vars(vars,
                                                   fresh(trux_sbmc_state_vars_get_simple_path_system_vars(vars)));
  // Read again after the setters, because the lists obtained before them may have been replaced.
  NodeList_ptr state = trux_sbmc_state_vars_get_formula_state_vars(vars);
  NodeList_ptr input = trux_sbmc_state_vars_get_formula_input_vars(vars);
  Set_t deps = trux_sbmc_find_formula_vars(env, st, formula);
  SET_FOREACH(deps, it)
  {
    auto v = (node_ptr)Set_GetMember(deps, it);
    if (SymbTable_is_symbol_state_var(st, v)) NodeList_append(state, v);
    else if (SymbTable_is_symbol_input_var(st, v)) NodeList_append(input, v);
    else if (!SymbTable_is_symbol_frozen_var(st, v)) {
      Set_ReleaseSet(deps);
      ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d: Unknown variable type (nor state nor input nor frozen)",
                              __FILE__, __LINE__);
    }
  }
  Set_ReleaseSet(deps);
  NodeList_ptr sys = trux_sbmc_state_vars_get_simple_path_system_vars(vars);
  // The system variables are the union of three lists without duplicates, transition variables
  // first. This is the vector that decides whether two states of a path are equal, so a variable
  // left out here would let two different states count as the same.
  for (NodeList_ptr l : {trux_sbmc_state_vars_get_trans_state_vars(vars), state, input}) {
    NODE_LIST_FOREACH(l, it)
    {
      void* v = NodeList_get_elem_at(l, it);
      if (!NodeList_belongs_to(sys, v)) NodeList_append(sys, v);
    }
  }
}

/* ---------------------------------------------------------- information */

trux_sbmc_info_map_ptr trux_sbmc_init_LTL_info(TarvoEnv_ptr env, SymbLayer_ptr layer, node_ptr formula,
                                               NodeList_ptr pd0, NodeList_ptr pdx, NodeList_ptr aux,
                                               bool force_translation, bool compute_past_depth)
{
  Logger_ptr logger = Logger_of(env);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  OptsHandler_ptr opts = OptsHandler_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  if (opt_verbose_level_ge(opts, 4)) {
    Logger_nlog(logger, printer, "Computing the past depth information and allocating variables for %N\n", formula);
  }
  auto map = new trux_sbmc_info_map_TAG();
  map->env = env;
  // One counter serves translation and auxiliary variables alike, which keeps the generated
  // variables of this map apart.
  unsigned counter = 0;
  auto alloc = [&](node_ptr n, trux_sbmc_node_info* r) {
    trux_sbmc_allocate_trans_vars(env, r, layer, pd0, pdx, &counter);
    trux_sbmc_print_varmap(env, nullptr, n, r);
  };
  Walk w;
  w.stack.push_back(formula);
  while (!w.stack.empty()) {
    node_ptr n = w.stack.back();
    // Null operands are not pushed below, so this catches a null formula.
    if (n == nullptr) ErrorMgr_internal_error(errors, "%s:%d: Should not happen", __FILE__, __LINE__);
    if (w.finished.count(n) != 0) {
      w.stack.pop_back();
      continue;
    }
    const int t = node_get_type(n);
    node_ptr left = is_unary(t) || is_binary(t) ? car(n) : nullptr;
    node_ptr right = is_binary(t) ? cdr(n) : nullptr;
    bool pushed = false;
    for (node_ptr c : {left, right}) {
      if (c != nullptr && w.finished.count(c) == 0) {
        w.stack.push_back(c);
        pushed = true;
      }
    }
    // The node stays on the stack until its operands are finished, since its past depth is
    // computed from theirs.
    if (pushed) continue;
    // The map is destroyed before the error is raised, as nobody else holds it yet.
    if (trux_sbmc_is_bad_mod(n)) {
      trux_sbmc_info_map_destroy(map);
      trux_sbmc_check_mod(env, n, "trux_sbmc_init_LTL_info");
    }
    if (!is_unary(t) && !is_binary(t) && t != TRUEEXP && t != FALSEEXP && !trux_sbmc_is_atom(n)) {
      trux_sbmc_info_map_destroy(map);
      ErrorMgr_internal_error(errors, "%s:%d: Something not yet implemented\n", __FILE__, __LINE__);
    }
    auto pd = [&](node_ptr c) { return map->info.at(c)->past_depth; };
    trux_sbmc_node_info* r = trux_sbmc_alloc_node_info();
    uint32_t p = 0;
    // Plain boolean nodes get no variables of their own and are later written as expressions over
    // their children; force_translation gives variables to them too.
    bool vars = force_translation;
    switch (t) {
      case NOT: p = pd(left); break;
      case AND: case OR: case IMPLIES: case IFF: case XOR: case XNOR: p = std::max(pd(left), pd(right)); break;
      case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: p = pd(left); vars = true; break;
      // Each nested past operator adds one pass of the loop before values settle. For O (p S q)
      // the atoms have depth 0, the S has depth 1 and the O has depth 2; future operators pass the
      // depth of their operands on unchanged.
      case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL: case OP_ONCE: p = pd(left) + 1; vars = true; break;
      case SINCE: case TRIGGERED: p = std::max(pd(left), pd(right)) + 1; vars = true; break;
      case UNTIL: case RELEASES: p = std::max(pd(left), pd(right)); vars = true; break;
      default: p = 0; break;  // constants and atoms
    }
    // Has to be set before the variables are allocated, because the state vector reads one
    // translation variable for each depth from 0 to this value. Without past depths each node has
    // the single depth 0.
    r->past_depth = compute_past_depth ? p : 0;
    map->info[n] = r;
    if (vars) alloc(n, r);
    // These operators read their operand at a neighbouring step, at the loop start or at the end
    // state. Those entries are tied together through translation variables, so even a plain atom
    // as in X p needs them. An operand that already has variables keeps them.
    if (t == OP_NEXT || t == OP_PREC || t == OP_NOTPRECNOT) {
      trux_sbmc_node_info* child = map->info.at(left);
      if (child->trans_vars.empty()) alloc(left, child);
    }
    // The operand whose occurrence in the loop must be tracked: the right one for U and R, the
    // only one for F and G.
    node_ptr g = t == UNTIL || t == RELEASES ? right : t == OP_FUTURE || t == OP_GLOBAL ? left : nullptr;
    if (g != nullptr) {
      trux_sbmc_node_info* gi = map->info.at(g);
      const bool eventually = t == UNTIL || t == OP_FUTURE;
      node_ptr& slot = eventually ? gi->aux_F_node : gi->aux_G_node;
      // The variable belongs to the operand, not to the operator, so p U q and F q share one
      // auxiliary variable for q.
      if (slot == nullptr) {
        slot = trux_sbmc_1_fresh_state_var(env, layer, &counter);
        NodeList_prepend(aux, slot);
        if (eventually) trux_sbmc_print_Fvarmap(env, nullptr, slot, g);
        else trux_sbmc_print_Gvarmap(env, nullptr, slot, g);
      }
    }
    w.stack.pop_back();
    w.finished.insert(n);
    if (opt_verbose_level_ge(opts, 6)) Logger_nlog(logger, printer, " The past depth of %N is %u\n", n, r->past_depth);
  }
  return map;
}

/* -------------------------------------------------------- state vectors */

void trux_sbmc_init_state_vector(TruxEnc_ptr enc, node_ptr formula, trux_sbmc_info_map_ptr map, unsigned t,
                                 node_ptr last_state_var, node_ptr loop_exists)
{
  // Fills entry t of each record with one expression per past depth. A node with translation
  // variables gets the variable at time t, whose meaning comes from the tableau constraints; other
  // nodes are expanded from their children. The generators read these entries, so an index must be
  // initialised before constraints mention it.
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  Logger_ptr logger = Logger_of(env);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  OptsHandler_ptr opts = OptsHandler_of(env);
  char* text = trux_sbmc_real_k_string(t);
  if (opt_verbose_level_ge(opts, 2)) Logger_log(logger, "Initializing state vector at time %s\n", text);
  // False exactly when t is the last state and no loop exists. Such a state has no outgoing step
  // and therefore no input values. A null last_state_var switches the guard off.
  node_ptr guard = last_state_var == nullptr
                       ? nullptr
                       : ExprMgr_or(x, ExprMgr_not(x, ExprMgr_attime(x, last_state_var, (int)t, nullptr)), loop_exists);
  // The formula's distinct nodes, children first; a node is filled once
  // the children it reads are.
  Walk w;
  w.stack.push_back(formula);
  while (!w.stack.empty()) {
    node_ptr n = w.stack.back();
    if (n == nullptr) {
      free(text);
      ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d: Should not happen", __FILE__, __LINE__);
    }
    if (w.finished.count(n) != 0) {
      w.stack.pop_back();
      continue;
    }
    const int type = node_get_type(n);
    bool pushed = false;
    for (node_ptr c : {is_unary(type) || is_binary(type) ? car(n) : nullptr, is_binary(type) ? cdr(n) : nullptr}) {
      if (c != nullptr && w.finished.count(c) == 0) {
        w.stack.push_back(c);
        pushed = true;
      }
    }
    if (pushed) continue;
    // The lookup on the next line ends in an error for an unknown node, so the string is released
    // first.
    if (!trux_sbmc_info_map_has(map, n)) free(text);
    trux_sbmc_node_info* r = trux_sbmc_info_map_get(map, n);
    if (r->trans_bes.size() <= t) r->trans_bes.resize((size_t)t + 1);
    std::vector<node_ptr>& here = r->trans_bes[t];
    // Sized by the node's own depth, which is why readers must clamp the depth they ask for. A
    // second call for the same index overwrites the entries.
    if (here.empty()) here.assign((size_t)r->past_depth + 1, nullptr);
    if (type == IMPLIES || type == IFF || type == XOR || type == XNOR) {
      free(text);
      ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d: Formula not in NNF\n", __FILE__, __LINE__);
    }
    if (trux_sbmc_is_bad_mod(n)) {
      free(text);
      trux_sbmc_check_mod(env, n, "trux_sbmc_init_state_vector");
    }
    // An operand may have fewer depths than its parent, and its last depth stands for the later
    // ones. For p & O q at depth 1, p is read at depth 0 and O q at depth 1.
    auto child = [&](node_ptr c, uint32_t d) {
      trux_sbmc_node_info* ci = trux_sbmc_info_map_get(map, c);
      return ci->trans_bes.at(t).at(std::min(d, ci->past_depth));
    };
    for (uint32_t d = 0; d <= r->past_depth; ++d) {
      node_ptr v;
      // Checked before the node kind, so a node with variables is represented by them even if it
      // is a constant or an atom.
      if (!r->trans_vars.empty()) {
        v = ExprMgr_attime(x, r->trans_vars[d], (int)t, nullptr);
        if (opt_verbose_level_ge(opts, 6)) Logger_nlog(logger, printer, "  at depth %u: %N\n", d, v);
      } else if (type == TRUEEXP) {
        v = ExprMgr_true(x);
      } else if (type == FALSEEXP) {
        v = ExprMgr_false(x);
      } else if (type == OR || type == AND) {
        node_ptr a = child(car(n), d), b = child(cdr(n), d);
        v = type == OR ? ExprMgr_or(x, a, b) : ExprMgr_and(x, a, b);
      } else if (type == NOT) {
        v = ExprMgr_not(x, child(car(n), d));
        // The child is already p & guard, so its negation alone would be true where the guard
        // fails. With the guard added, both p and !p are false at a last state without a loop.
        if (guard != nullptr && trux_sbmc_atom_reads_input(enc, map, car(n))) v = ExprMgr_and(x, v, guard);
      } else if (trux_sbmc_is_atom(n)) {
        v = ExprMgr_attime(x, n, (int)t, nullptr);
        if (guard != nullptr && trux_sbmc_atom_reads_input(enc, map, n)) v = ExprMgr_and(x, v, guard);
      } else {
        print_node(printer, stderr, n);
        free(text);
        ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s Something not implemented", __FILE__, __LINE__,
                                "trux_sbmc_init_state_vector");
      }
      if (r->trans_vars.empty() && opt_verbose_level_ge(opts, 6)) {
        if (type == TRUEEXP) {
          Logger_nlog(logger, printer, "  [[TRUE]]_%s^0 := TRUE: %N\n", text, v);
        } else if (type == FALSEEXP) {
          Logger_nlog(logger, printer, "  [[FALSE]]_%s^0 := FALSE: %N\n", text, v);
        } else if (type == OR || type == AND) {
          const int dl = (int)std::min(d, trux_sbmc_info_map_get(map, car(n))->past_depth);
          const int dr = (int)std::min(d, trux_sbmc_info_map_get(map, cdr(n))->past_depth);
          Logger_nlog(logger, printer,
                      type == OR ? "  [[f | g]]_%s^%d := [[f]]_%s^%d | [[g]]_%s^%d: %N\n"
                                 : "  [[f & g]]_%s^%d := [[f]]_%s^%d & [[g]]_%s^%d: %N\n",
                      text, (int)d, text, dl, text, dr, v);
        } else if (type == NOT) {
          Logger_nlog(logger, printer, "  [[!f]]_%s^%d := ![[f]]_%s^%d: %N\n", text, (int)d, text, (int)d, v);
        } else {
          Logger_nlog(logger, printer, "  [[p]]_%s^0 := p_%s: %N\n", text, text, v);
        }
      }
      here[d] = v;
    }
    w.stack.pop_back();
    w.finished.insert(n);
  }
  free(text);
}
