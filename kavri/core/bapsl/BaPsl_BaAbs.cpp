// Boolean abstraction of the checker's PSL formula: every maximal
// propositional sub-formula becomes a SAT atom and every maximal temporal
// sub-formula a theory atom; the atoms are Boolean state variables of a layer
// of their own. Prime implicants over the atoms are turned back into pair
// lists and concrete PSL formulas.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "kavri/core/bapsl/BaPsl_Ba.h"
#include "kavri/core/bapsl/bapslInt.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/utils/opt.h"

namespace {

TarvoEnv_ptr env_of(BaPsl_Ba_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self)); }
NodeMgr_ptr nodes_of(BaPsl_Ba_ptr self) { return (NodeMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_NODE_MGR); }
MasterPrinter_ptr printer_of(BaPsl_Ba_ptr self)
{
  return (MasterPrinter_ptr)TarvoEnv_get_value(env_of(self), ENV_WFF_PRINTER);
}
node_ptr context_of(BaPsl_Ba_ptr self) { return car(self->formula); }

// A whole comparison counts as one propositional unit: for x = 3 the operator is EQUAL, so the
// recursion stops there and does not visit x or 3 as formulas of their own.
bool is_primitive_sat(BaPsl_Ba_ptr self, int op)
{
  BaPslTrace t(env_of(self), "bapsl_ba_is_primitive_sat", 1);
  switch (op) {
    case FALSEEXP: case TRUEEXP: case ARRAY: case ATOM: case DOT: case BIT: case EQUAL: case NOTEQUAL:
    case PSL_EQEQ: case LT: case GT: case LE: case GE: case SETIN:
      return true;
    default:
      return false;
  }
}

bool is_primitive_theory(BaPsl_Ba_ptr self, int op)
{
  BaPslTrace t(env_of(self), "bapsl_ba_is_primitive_theory", 1);
  switch (op) {
    case UNTIL: case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case PSL_SEREBRACKETS: case PSL_SUFFIX_OVERLAP:
    case PSL_SUFFIX_NONOVERLAP:
      return true;
    default:
      // The test is on the numeric order of the operator codes, both ends included. It runs before
      // is_compound in the recursion, so a connective numbered inside this interval would turn
      // into a theory atom instead of being split.
      return PSL_ALWAYS <= op && op <= PSL_W;
  }
}

// These connectives survive in the abstraction; only what lies below them is replaced. An operator
// missing from all three classifiers ends the recursion with an internal error, so a new PSL
// operator has to be added to one of them.
bool is_compound(BaPsl_Ba_ptr self, int op)
{
  BaPslTrace t(env_of(self), "bapsl_ba_is_compound", 1);
  switch (op) {
    case NOT: case PSL_TILDE: case IMPLIES: case IFF: case OR: case XOR: case AND: case PSL_OR: case PSL_CARET:
      return true;
    default:
      return false;
  }
}

// Both kinds draw on one counter, so a number is not used twice even across kinds: with the
// counter at 7, a temporal sub-formula gets __BAPSL_BA__THEORY00007 and the next propositional one
// __BAPSL_BA__SAT00008. The result is a bare ATOM node without context; the caller must enter it
// in the maps.
node_ptr make_atom(BaPsl_Ba_ptr self, int kind)
{
  TarvoEnv_ptr env = env_of(self);
  BaPslTrace f(env, "bapsl_ba_fresh_atom", 1);
  BaPslTrace m(env, "bapsl_ba_make_atom", 1);
  char name[64];
  snprintf(name, sizeof name, "%s%s%05u", "__BAPSL_BA__", kind == 0 ? "SAT" : "THEORY", self->atom_counter);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  self->atom_counter += 1;
  return NodeMgr_find_node(nodes_of(self), ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr);
}

// Makes the layer's variables known to each encoding the checker holds; a null encoding is
// skipped. The variables have to be declared in the layer before this call.
void commit_layer(BaPsl_Ba_ptr self, const char* name)
{
  if (self->bool_enc != nullptr) BaseEnc_commit_layer((BaseEnc_ptr)self->bool_enc, name);
  if (self->bdd_enc != nullptr) BaseEnc_commit_layer((BaseEnc_ptr)self->bdd_enc, name);
  if (self->be_enc != nullptr) BaseEnc_commit_layer((BaseEnc_ptr)self->be_enc, name);
}

}  // namespace

// Separates comparisons that need an atom from those that have a fixed value. For 1 + 2 = 3 the
// descent meets only numbers and gives true; for x = 3 it stops at the identifier x and gives
// false without looking at 3.
bool bapsl_ba_is_primitive_const(BaPsl_Ba_ptr self, node_ptr f)
{
  // A missing operand counts as constant, so a unary operator is decided by its one operand alone.
  if (f == nullptr) return true;
  switch (node_get_type(f)) {
    // Number nodes must be caught before the default case: their left field holds a value, not a
    // node, and must not be followed.
    case FALSEEXP: case TRUEEXP: case NUMBER: case NUMBER_REAL: case NUMBER_FRAC: case NUMBER_EXP:
    case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD:
      return true;
    case ARRAY: case ATOM: case DOT: case BIT:
      return false;
    default:
      // Comparisons, arithmetic and every other operator: constant when
      // no identifier occurs below (left operand first). Every constant
      // kind is a constant and every other operator is looked into: a
      // comparison such as 0ud4_3 = w or -1 < x (a word constant or a
      // negation on the left) is a valid formula, and stopping the run as
      // an impossible case on the constant's node kind would end the check.
      return bapsl_ba_is_primitive_const(self, car(f)) && bapsl_ba_is_primitive_const(self, cdr(f));
  }
}

node_ptr bapsl_ba_replace_expr_with_atom(BaPsl_Ba_ptr self, node_ptr f, Olist_ptr atoms, int kind)
{
  BaPslTrace t(env_of(self), "bapsl_ba_replace_expr_with_atom", 0);
  // A sub-formula met again gets its earlier atom. For p & !p with the same p this yields a & !a,
  // which the abstraction alone shows to be contradictory; two separate atoms would lose that link
  // and leave more implicants to examine.
  if (auto known = (node_ptr)find_assoc(self->ba_map_expr_atom, f)) return known;
  node_ptr atom = make_atom(self, kind);
  Olist_append(atoms, atom);
  // The two maps are kept as inverses of each other. The forward one is keyed by the bare atom,
  // which is also the form used in the pair lists, so implicants can be translated back.
  insert_assoc(self->ba_map_atom_expr, atom, f);
  insert_assoc(self->ba_map_expr_atom, f, atom);
  return atom;
}

// Walks down through the connectives and stops at the first node that is primitive, which is what
// makes the replaced sub-formulas maximal. For (x = 3) & !(G q) the result is a0 & !a1, with a0 a
// SAT atom and a1 a theory atom; q gets no atom, as it lies below the temporal operator.
node_ptr bapsl_ba_generate_ba_recur(BaPsl_Ba_ptr self, node_ptr f)
{
  TarvoEnv_ptr env = env_of(self);
  BaPslTrace t(env, "bapsl_ba_generate_ba_recur", 0);
  const int op = psl_node_get_op(f);
  if (is_primitive_sat(self, op)) {
    // A formula without identifiers stays as it is: an atom for it would be a free variable, and
    // the search would then have to refute values that the constant can never take.
    if (bapsl_ba_is_primitive_const(self, f)) return f;
    return bapsl_ba_replace_expr_with_atom(self, f, self->ba_sat_atoms, 0);
  }
  if (is_primitive_theory(self, op)) return bapsl_ba_replace_expr_with_atom(self, f, self->ba_theory_atoms, 1);
  if (is_compound(self, op)) {
    NodeMgr_ptr nodes = nodes_of(self);
    // The left operand is handled before the right one, so atom numbers and list order follow the
    // formula from left to right.
    node_ptr left = bapsl_ba_generate_ba_recur(self, psl_node_get_left(f));
    if (op == NOT || op == PSL_TILDE) return psl_new_node(nodes, (PslOp)op, left, psl_node_get_right(f));
    return psl_new_node(nodes, (PslOp)op, left, bapsl_ba_generate_ba_recur(self, psl_node_get_right(f)));
  }
  char* text = sprint_node(printer_of(self), f);
  ErrorMgr_internal_error(ErrorMgr_of(env), "bapsl_generate_ba_recur: encountered unexpected expr\n%s\n", text);
}

void BaPsl_Ba_generate_ba(BaPsl_Ba_ptr self)
{
  TarvoEnv_ptr env = env_of(self);
  BaPslTrace t(env, "BaPsl_Ba_generate_ba", 0);
  // The lists and maps must exist before the recursion starts, because each replacement looks into
  // them and adds to them.
  self->ba_sat_atoms = Olist_create();
  self->ba_theory_atoms = Olist_create();
  self->ba_map_atom_expr = new_assoc();
  self->ba_map_expr_atom = new_assoc();
  NodeMgr_ptr nodes = nodes_of(self);
  node_ptr context = context_of(self);
  // Only the body is abstracted. The property's context is put back around it, so the bare atoms
  // in the body refer to the variables declared below under that same context.
  self->ba_formula = PslNode_new_context(nodes, context, bapsl_ba_generate_ba_recur(self, cdr(self->formula)));
  {
    BaPslTrace d(env, "bapsl_ba_create_ba_layer_declare_vars", 1);
    self->ba_layer = SymbTable_create_layer(self->symb_table, kBaPslBaLayer, SYMB_LAYER_POS_BOTTOM);
    for (Olist_ptr list : {self->ba_sat_atoms, self->ba_theory_atoms}) {
      OLIST_FOREACH(list, it)
      {
        // The variable is the atom qualified by the context, DOT(context, atom), while the maps
        // know the bare atom. Code that starts from a layer variable therefore has to take its cdr
        // before a lookup.
        node_ptr var = NodeMgr_find_node(nodes, DOT, context, (node_ptr)Oiter_element(it));
        SymbLayer_declare_state_var(self->ba_layer, var, SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
      }
    }
    // The commit comes after both lists are declared, so that the encodings receive SAT and theory
    // variables together; BaPsl_Ba_check needs them there to build its BDD.
    commit_layer(self, kBaPslBaLayer);
  }
  if (opt_verbose_level_ge(OptsHandler_of(env), 1)) {
    Logger_ptr log = Logger_of(env);
    MasterPrinter_ptr p = printer_of(self);
    Logger_log(log, "\n\nThe formula:\n\n");
    Logger_nlog(log, p, "%N", self->formula);
    Logger_log(log, "\n\nhas been abstracted to:\n\n");
    Logger_nlog(log, p, "%N", self->ba_formula);
    Logger_log(log, "\n\n\nThe correspondence between ba variables and subformulas is as follows:\n\n");
    for (Olist_ptr list : {self->ba_sat_atoms, self->ba_theory_atoms}) {
      OLIST_FOREACH(list, it)
      {
        auto atom = (node_ptr)Oiter_element(it);
        Logger_nlog(log, p, "%N", atom);
        Logger_log(log, " := ");
        Logger_nlog(log, p, "%N", (node_ptr)find_assoc(self->ba_map_atom_expr, atom));
        Logger_log(log, "\n\n");
      }
    }
    Logger_log(log, "There are %d ba SAT variables.\n\n", Olist_get_size(self->ba_sat_atoms));
    Logger_log(log, "There are %d ba theory variables.\n\n", Olist_get_size(self->ba_theory_atoms));
    Logger_log(log, "\n");
  }
}

// Expects a cube that is not false. An atom outside the cube's support gets no pair, since the
// implicant holds for both of its values; the cube TRUE therefore gives the empty list, null.
// Pairs are put in front, so the list runs against the layer's order.
node_ptr bapsl_ba_convert_pi_bdd_to_listpairs(BaPsl_Ba_ptr self, array_t* layer_names, bdd_handle pi)
{
  TarvoEnv_ptr env = env_of(self);
  BaPslTrace t(env, "bapsl_ba_convert_pi_bdd_to_listpairs", 0);
  DDMgr_ptr dd = self->dd_manager;
  NodeMgr_ptr nodes = nodes_of(self);
  // The support as an ADD: a variable of any type (a word's bits too) is
  // tested against it before its value is read, so a word variable of the
  // given layers stops the run only when the implicant depends on it.
  add_handle p_add = bdd_to_add(dd, pi);
  add_handle support = add_support(dd, p_add);
  node_ptr pairs = nullptr;
  for (int i = 0; i < array_count(layer_names); ++i) {
    SymbLayer_ptr layer = SymbTable_get_layer(self->symb_table, array_fetch(const char*, layer_names, i));
    if (layer == nullptr) continue;
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(layer, &iter, STT_VAR); !SymbLayer_iter_is_end(layer, &iter);
         SymbLayer_iter_next(layer, &iter)) {
      node_ptr var = SymbLayer_iter_get_symbol(layer, &iter);
      if (!BddEnc_is_var_in_cube(self->bdd_enc, var, support)) continue;
      if (!SymbTable_is_symbol_bool_var(self->symb_table, var)) {
        ErrorMgr_internal_error(ErrorMgr_of(env), "bapsl_ba_convert_pi_to_listpairs: words not yet handled\n");
      }
      bdd_handle v = BddEnc_expr_to_bdd(self->bdd_enc, var, nullptr);
      // In a cube each variable of the support has one fixed sign, so one conjunction reveals it:
      // for a & !b, conjoining a leaves the cube non-empty (value 1), conjoining b gives false
      // (value 0).
      bdd_handle with = bdd_and(dd, pi, v);
      const int value = bdd_is_false(dd, with) ? 0 : 1;
      bdd_free(dd, with);
      bdd_free(dd, v);
      node_ptr pair = NodeMgr_find_node(nodes, COLON, cdr(var), NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(value), nullptr));
      pairs = NodeMgr_cons(nodes, pair, pairs);
    }
  }
  add_free(dd, support);
  add_free(dd, p_add);
  return pairs;
}

// Without feedback the result is the conjunction of the concrete literals: for the pairs (a, 1),
// (b, 0) with a standing for A and b for B it is !B & A. With feedback each literal becomes an
// implication, (!b -> !B) & (a -> A), so the atoms stay in the formula and the fair states tell
// which atom values are possible.
node_ptr bapsl_ba_convert_pi_listpairs_to_pslnode(BaPsl_Ba_ptr self, node_ptr pairs, bool feedback)
{
  BaPslTrace t(env_of(self), "bapsl_ba_convert_pi_listpairs_to_pslnode", 0);
  NodeMgr_ptr nodes = nodes_of(self);
  node_ptr conj = nullptr;
  for (node_ptr l = pairs; l != nullptr; l = cdr(l)) {
    node_ptr atom = car(car(l));
    const bool positive = NODE_TO_INT(car(cdr(car(l)))) != 0;
    node_ptr e = (node_ptr)find_assoc(self->ba_map_atom_expr, atom);
    node_ptr c;
    if (feedback) {
      c = positive ? psl_new_node(nodes, IMPLIES, atom, e)
                   : psl_new_node(nodes, IMPLIES, psl_new_node(nodes, NOT, atom, nullptr),
                                  psl_new_node(nodes, NOT, e, nullptr));
    } else {
      c = positive ? e : psl_new_node(nodes, NOT, e, nullptr);
    }
    conj = conj == nullptr ? c : psl_new_node(nodes, AND, c, conj);
  }
  // An empty pair list puts no constraint on the path, so the conjunction is TRUE rather than a
  // null body.
  if (conj == nullptr) conj = psl_node_make_true(nodes);
  return PslNode_new_context(nodes, context_of(self), conj);
}

void* bapsl_ba_get_vars_pi(BaPsl_Ba_ptr self, node_ptr f)
{
  // A NUMBER keeps its integer in the left field, so it must not reach the default case, which
  // follows both fields as nodes. The caller releases the set that is returned.
  if (f == nullptr || node_get_type(f) == NUMBER) return Set_MakeEmpty();
  switch (node_get_type(f)) {
    case ARRAY: case ATOM: case DOT: case BIT: {
      ResolveSymbol_ptr rs = SymbTable_resolve_symbol(self->symb_table, f, context_of(self));
      // Only variables count; other symbols give the empty set. The resolved name is stored, so
      // the same variable written with and without its context is counted once.
      if (ResolveSymbol_is_var(rs)) return Set_MakeSingleton(ResolveSymbol_get_resolved_name(rs));
      return Set_MakeEmpty();
    }
    default: {
      Set_t left = (Set_t)bapsl_ba_get_vars_pi(self, car(f));
      Set_t right = (Set_t)bapsl_ba_get_vars_pi(self, cdr(f));
      left = Set_Union(left, right);
      Set_ReleaseSet(right);
      return left;
    }
  }
}
