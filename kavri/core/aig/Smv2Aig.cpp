// The SMV-to-AIG converter (see Smv2Aig.h).
#include "kavri/core/aig/Smv2Aig.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "aigic3/aiger/aiger.h"
#include "kavri/core/aig/Aig2Smv.h"
#include "kavri/core/aig/aig.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropRewriter.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/wff/WffRewriter.h"

namespace {

// Symbol layer class that holds the converter's private layer. Creation makes the class if needed,
// collect_bool_vars() also searches it for variables, and the finalizer takes the layer out again.
const char* const kArtifactsClass = "Artifacts Class";

// Hash for keys made of a node and a mode flag. Doubling the pointer hash leaves the lowest bit
// for the flag, so the two modes of one node get different hashes.
struct PairHash {
  size_t operator()(const std::pair<node_ptr, bool>& p) const
  {
    return std::hash<void*>()(p.first) * 2 + (p.second ? 1 : 0);
  }
};

}  // namespace

// An EnvObject: its finalizer releases the graph, the artifacts layer and the
// machine copy.
struct Smv2Aig_TAG : EnvObject_TAG {
  BoolSexpFsm_ptr fsm;  // own copy
  // Borrowed from the caller of the constructor and used again by the finalizer, so it has to
  // outlive the converter.
  BddEnc_ptr enc;
  SymbTable_ptr st;
  FlatHierarchy_ptr hierarchy;  // the copy's
  aiger* aig;
  // (expression, next mode) -> literal
  std::unordered_map<std::pair<node_ptr, bool>, unsigned, PairHash> expr_lits;
  std::unordered_map<unsigned, node_ptr> lit_vars;    // even literal -> variable
  std::unordered_map<unsigned, node_ptr> index_vars;  // re-encoded index -> variable
  // Expression whose value the latch takes in the next step. It must be final before the latch is
  // translated, because the literal is fixed in the graph at that point.
  std::unordered_map<node_ptr, node_ptr> next_funs;   // latch variable -> next function
  // Holds the state variables whose next value is left free. Frozen, unread and functionally
  // assigned variables have no entry.
  std::unordered_map<node_ptr, node_ptr> next_inputs;  // state variable -> its next input
  std::vector<node_ptr> latch_stack;
  // Variables that become AIGER inputs: the model's own inputs and the made-up next inputs.
  std::unordered_set<node_ptr> inputs;
  // Variables read by the property, recorded before conversion so that convert_model() does not
  // tie them to false.
  std::unordered_set<node_ptr> prop_deps;
  // Latch that starts at 0 and has next TRUE, so it is 0 in step 0 only. Step 0 serves to choose
  // an initial state, and the model's first state appears in step 1.
  node_ptr initialized;
  // Latch that is 1 as long as the path so far obeys INIT, INVAR and TRANS. Once a step breaks
  // TRANS it stays 0, since its next function includes its own value.
  node_ptr valid;
  SymbLayer_ptr layer;
  // One entry means an invariant, exported as a bad literal. Two or more mean an LTL property,
  // exported as one justice set.
  std::vector<node_ptr> props;
  // recognised functional assignments: variable -> (initial value, next)
  std::unordered_map<node_ptr, std::pair<node_ptr, node_ptr>> assignments;
  bool converted;
  bool from_aiger;
  // Next free even literal. It starts at 2, since 0 and 1 are the constants, or just above the
  // highest variable of a copied graph.
  unsigned next_lit;
  // latches in creation order, for the re-encoded numbering
  std::vector<node_ptr> latch_order;
};

namespace {

ExprMgr_ptr exprs(Smv2Aig_ptr self) { return (ExprMgr_ptr)TarvoEnv_get_value(self->environment, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes(Smv2Aig_ptr self) { return (NodeMgr_ptr)TarvoEnv_get_value(self->environment, ENV_NODE_MGR); }
BoolEnc_ptr bool_enc(Smv2Aig_ptr self) { return BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(self->enc)); }

std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = s != nullptr ? s : "";
  FREE(s);
  return r;
}

// Builds the name as an atom inside a DOT with an empty context. Nodes are shared, so the same
// text gives the same node again and names can be compared by address.
node_ptr make_name(TarvoEnv_ptr env, const std::string& text)
{
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  auto nm = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr atom = NodeMgr_find_node(nm, ATOM, (node_ptr)UStringMgr_find_string(strings, text.c_str()), nullptr);
  return NodeMgr_find_node(nm, DOT, nullptr, atom);
}

// The node kind is tested first, so the symbol table is asked only about nodes that can be names.
bool is_var_node(Smv2Aig_ptr self, node_ptr n)
{
  const int t = node_get_type(n);
  if (t != ATOM && t != DOT && t != ARRAY && t != BIT) return false;
  return SymbTable_is_symbol_var(self->st, n);
}

// The scalar variable a boolean variable stands for (itself unless a bit).
node_ptr scalar_of(Smv2Aig_ptr self, node_ptr v)
{
  BoolEnc_ptr be = bool_enc(self);
  if (node_get_type(v) == BIT && BoolEnc_is_var_bit(be, v)) return BoolEnc_get_scalar_var_from_bit(be, v);
  return v;
}

unsigned take_lit(Smv2Aig_ptr self)
{
  const unsigned l = self->next_lit;
  self->next_lit += 2;
  return l;
}

// Variables an expression reads (a bit counts as its scalar variable),
// walked with an explicit stack. Falls back to the symbol table's general
// dependency computation on a node kind it does not know.
void collect_support(Smv2Aig_ptr self, node_ptr expr, std::unordered_set<node_ptr>& out)
{
  if (expr == nullptr) return;
  std::vector<node_ptr> stack{expr};
  std::unordered_set<node_ptr> seen;
  // Results are gathered apart from the output set, which may already hold variables from earlier
  // calls, and are merged at the end.
  std::unordered_set<node_ptr> found;
  // A node kind the walk does not know: the symbol table's general
  // dependency computation on that subexpression.
  auto general = [&](node_ptr n) {
    Set_t deps = Formula_GetDependencies(self->st, n, nullptr);
    SET_FOREACH(deps, it) { found.insert(scalar_of(self, (node_ptr)Set_GetMember(deps, it))); }
    Set_ReleaseSet(deps);
  };
  while (!stack.empty()) {
    node_ptr n = stack.back();
    stack.pop_back();
    // A node is visited once however often it is shared, so the walk is linear in the number of
    // distinct nodes.
    if (n == nullptr || !seen.insert(n).second) continue;
    switch (node_get_type(n)) {
      case TRUEEXP:
      case FALSEEXP:
      case FAILURE:
        break;
      case NOT:
      case NEXT:
        stack.push_back(car(n));
        break;
      case ATTIME:
        stack.push_back(car(n));
        break;
      case CASE:
      case IFTHENELSE:
        stack.push_back(car(car(n)));
        stack.push_back(cdr(car(n)));
        stack.push_back(cdr(n));
        break;
      case IMPLIES:
      case IFF:
      case OR:
      case XOR:
      case XNOR:
      case AND:
        stack.push_back(car(n));
        stack.push_back(cdr(n));
        break;
      // A bit that is itself a declared variable counts as its scalar. Failing that, the variable
      // below the bit is taken, and anything else goes to the general computation.
      case BIT:
        if (SymbTable_is_symbol_var(self->st, n)) found.insert(scalar_of(self, n));
        else if (SymbTable_is_symbol_var(self->st, car(n))) found.insert(car(n));
        else general(n);
        break;
      case ATOM:
      case DOT:
      case ARRAY:
        if (n == self->initialized || n == self->valid) break;  // the converter's own latches
        if (SymbTable_is_symbol_var(self->st, n)) found.insert(n);
        else general(n);
        break;
      default:
        general(n);
    }
  }
  out.insert(found.begin(), found.end());
}

// Replaces variables by the expressions of `map`. With `under_next` the
// replacement applies only below next(...), and next(e) becomes e. Walked
// with an explicit stack and a memo per node and mode, so shared
// subexpressions are rebuilt once and long conjunctions do not deepen the
// call stack. A number or a symbolic constant has no place in a boolean
// model: it stops the program as invalid code.
node_ptr substitute(Smv2Aig_ptr self, node_ptr expr, const std::unordered_map<node_ptr, node_ptr>& map,
                    bool under_next)
{
  if (expr == nullptr) return expr;
  NodeMgr_ptr nm = nodes(self);
  // The key includes the mode because one node can occur both inside and outside next. With x
  // mapped to in, next(x) <-> x has to become in <-> x, so x needs two different results.
  std::unordered_map<std::pair<node_ptr, bool>, node_ptr, PairHash> memo;
  auto done = [&](node_ptr n, bool active) { return n == nullptr ? n : memo.at({n, active}); };
  struct Frame {
    node_ptr n;
    bool active;
    bool expanded;
  };
  // Without under_next the replacement is active from the root; with it, the walk starts inactive
  // and is switched on below next.
  std::vector<Frame> stack{{expr, !under_next, false}};
  while (!stack.empty()) {
    // A copy rather than a reference, since the pushes below may move the stack's storage.
    const Frame f = stack.back();
    const auto key = std::make_pair(f.n, f.active);
    // Drops a node that another path has finished in the meantime. An expanded frame must not be
    // dropped here, as it still has to build its own result.
    if (f.n == nullptr || (!f.expanded && memo.count(key) != 0)) {
      stack.pop_back();
      continue;
    }
    node_ptr n = f.n;
    const int t = node_get_type(n);
    if (is_var_node(self, n)) {
      node_ptr r = n;
      if (f.active) {
        auto m = map.find(n);
        if (m != map.end()) r = m->second;
        // A variable without a next input (a recognised assignment, a
        // frozen variable) keeps its next: its latch's next function.
        else if (under_next) r = NodeMgr_find_node(nm, NEXT, n, nullptr);
      }
      memo[key] = r;
      stack.pop_back();
      continue;
    }
    if (t == NUMBER || ((t == ATOM || t == DOT) && SymbTable_is_symbol_constant(self->st, n))) UTILS_UNREACHABLE();
    if (t == TRUEEXP || t == FALSEEXP || t == FAILURE || node_is_leaf(n)) {
      memo[key] = n;
      stack.pop_back();
      continue;
    }
    const bool into_next = t == NEXT && under_next;
    if (!f.expanded) {
      // First visit: the frame stays on the stack and its children go above it, so both results
      // are in the memo when it is met again.
      stack.back().expanded = true;
      if (into_next) {
        stack.push_back({car(n), true, false});
      } else {
        stack.push_back({cdr(n), f.active, false});
        stack.push_back({car(n), f.active, false});
      }
      continue;
    }
    node_ptr r = n;
    if (into_next) {
      // The next operator disappears, because the replacement expressions already stand for values
      // of the following step.
      r = done(car(n), true);
    } else {
      node_ptr l = done(car(n), f.active);
      node_ptr rr = done(cdr(n), f.active);
      // An unchanged node is returned as it is; a new one is made only when a child changed.
      if (l != car(n) || rr != cdr(n)) r = NodeMgr_find_node(nm, t, l, rr);
    }
    memo[key] = r;
    stack.pop_back();
  }
  return memo.at({expr, !under_next});
}

// Replaces whole nodes (variables or next(variable)) by the expressions of
// `map`, rebuilding what lies above them (explicit stack, memoised).
node_ptr replace_nodes(Smv2Aig_ptr self, node_ptr expr, const std::unordered_map<node_ptr, node_ptr>& map)
{
  if (expr == nullptr) return expr;
  NodeMgr_ptr nm = nodes(self);
  std::unordered_map<node_ptr, node_ptr> memo;
  auto done = [&](node_ptr n) { return n == nullptr ? n : memo.at(n); };
  std::vector<std::pair<node_ptr, bool>> stack{{expr, false}};
  while (!stack.empty()) {
    const auto [n, expanded] = stack.back();
    if (n == nullptr || (!expanded && memo.count(n) != 0)) {
      stack.pop_back();
      continue;
    }
    // The map is consulted before the children, so an entry for next(v) replaces the entire node
    // and v below it is never visited. The replacement is not searched in turn, so callers must
    // pass expressions that are already fully expanded.
    auto m = map.find(n);
    const int t = node_get_type(n);
    if (m != map.end() || t == NUMBER || t == TRUEEXP || t == FALSEEXP || t == FAILURE || t == ATOM || t == DOT ||
        t == ARRAY || t == BIT || node_is_leaf(n)) {
      memo[n] = m != map.end() ? m->second : n;
      stack.pop_back();
      continue;
    }
    if (!expanded) {
      stack.back().second = true;
      stack.push_back({cdr(n), false});
      stack.push_back({car(n), false});
      continue;
    }
    node_ptr l = done(car(n));
    node_ptr rr = done(cdr(n));
    memo[n] = (l != car(n) || rr != cdr(n)) ? NodeMgr_find_node(nm, t, l, rr) : n;
    stack.pop_back();
  }
  return memo.at(expr);
}

unsigned translate(Smv2Aig_ptr self, node_ptr expr, bool next_mode);

// Creates the input or latch of a variable met for the first time.
unsigned translate_var(Smv2Aig_ptr self, node_ptr v, bool next_mode)
{
  auto found = self->expr_lits.find({v, false});
  unsigned d;
  if (found != self->expr_lits.end()) {
    d = found->second;
  } else {
    d = take_lit(self);
    // Recorded before the next function is translated. A latch that reads itself, such as a frozen
    // variable or the validity latch, then finds its literal here and does not recurse forever.
    self->expr_lits[{v, false}] = d;
    self->lit_vars[d] = v;
    const std::string name = printed(self->environment, v);
    if (self->inputs.count(v) != 0) {
      aiger_add_input(self->aig, d, name.c_str());
      // The input has just been added, so the input count is its 1-based position, which is also
      // its index when inputs are numbered first.
      self->index_vars[self->aig->num_inputs] = v;
    } else {
      auto nf = self->next_funs.find(v);
      if (nf == self->next_funs.end()) {
        debug_print_node(self->environment, v);
        UTILS_UNREACHABLE();
      }
      const unsigned n = translate(self, nf->second, false);
      aiger_add_latch(self->aig, d, n, name.c_str());
      // A reset equal to the latch's own literal means an uninitialised latch in AIGER. A frozen
      // variable starts with an arbitrary value and its next function, itself, keeps it.
      if (SymbTable_is_symbol_frozen_var(self->st, scalar_of(self, v))) aiger_add_reset(self->aig, d, d);
      // Appended right after the latch is added, so this list has the same order as the latches of
      // the graph; convert() derives their re-encoded indices from it. A latch created during the
      // translation above comes earlier.
      self->latch_order.push_back(v);
      self->expr_lits[{v, true}] = n;
    }
  }
  if (!next_mode) return d;
  // An input has no next function, so both modes give the same literal.
  if (self->inputs.count(v) != 0) return d;
  return self->expr_lits.at({v, true});
}

unsigned and_gate(Smv2Aig_ptr self, unsigned g, unsigned a, unsigned b)
{
  aiger_add_and(self->aig, g, a, b);
  return g;
}

// Turns an expression into AND gates and returns its literal, with the result memoised per mode.
// next_mode is inherited by all operands, so below next(e) each variable yields its next-step
// literal. The recursion depth follows the expression's nesting.
unsigned translate(Smv2Aig_ptr self, node_ptr expr, bool next_mode)
{
  auto found = self->expr_lits.find({expr, next_mode});
  if (found != self->expr_lits.end()) return found->second;
  unsigned r = 0;
  switch (node_get_type(expr)) {
    case FALSEEXP:
      r = 0;
      break;
    case TRUEEXP:
      r = 1;
      break;
    case NOT:
      r = translate(self, car(expr), next_mode) ^ 1u;
      break;
    case AND: {
      const unsigned g = take_lit(self);
      const unsigned a = translate(self, car(expr), next_mode);
      const unsigned b = translate(self, cdr(expr), next_mode);
      r = and_gate(self, g, a, b);
      break;
    }
    case OR: {
      const unsigned a = translate(self, car(expr), next_mode);
      const unsigned b = translate(self, cdr(expr), next_mode);
      // OR by De Morgan. For operands 2 and 4 with 6 free, the gate is 6 = 3 & 5 and the returned
      // literal is 7, its negation.
      r = and_gate(self, take_lit(self), a ^ 1u, b ^ 1u) ^ 1u;
      break;
    }
    case IMPLIES: {
      const unsigned a = translate(self, car(expr), next_mode);
      const unsigned b = translate(self, cdr(expr), next_mode);
      r = and_gate(self, take_lit(self), a, b ^ 1u) ^ 1u;
      break;
    }
    case IFF:
    case XNOR:
    case XOR: {
      const unsigned a = translate(self, car(expr), next_mode);
      const unsigned b = translate(self, cdr(expr), next_mode);
      const unsigned g1 = take_lit(self);
      const unsigned g2 = take_lit(self);
      and_gate(self, g1, a, b ^ 1u);
      and_gate(self, g2, b, a ^ 1u);
      // g1 and g2 are the two ways of differing, so the AND of their negations is equivalence. The
      // final inversion turns it into XOR.
      r = and_gate(self, take_lit(self), g1 ^ 1u, g2 ^ 1u);
      if (node_get_type(expr) == XOR) r ^= 1u;
      break;
    }
    case CASE:
    case IFTHENELSE: {
      const unsigned c = translate(self, car(car(expr)), next_mode);
      const unsigned t = translate(self, cdr(car(expr)), next_mode);
      node_ptr rest = cdr(expr);
      // A case whose conditions run out ends in FAILURE. Here it counts as false, so the result is
      // just c & t for the last branch.
      const unsigned e = node_get_type(rest) == FAILURE ? 0u : translate(self, rest, next_mode);
      const unsigned g1 = take_lit(self);
      const unsigned g2 = take_lit(self);
      and_gate(self, g1, c, t);
      and_gate(self, g2, c ^ 1u, e);
      r = and_gate(self, take_lit(self), g1 ^ 1u, g2 ^ 1u) ^ 1u;
      break;
    }
    case NEXT:
      r = translate(self, car(expr), true);
      break;
    case FAILURE:
      ErrorMgr_report_failure_node(ErrorMgr_of(self->environment), expr);
    case ATOM:
    case DOT:
    case ARRAY:
    case BIT:
      // The two latches of the converter are recognised by node, and the made-up next inputs by
      // their set, because none of these names is declared in the symbol table here.
      if (expr == self->initialized || expr == self->valid || self->next_funs.count(expr) != 0 ||
          self->inputs.count(expr) != 0 || SymbTable_is_symbol_var(self->st, expr)) {
        // Variables record their own map entries.
        return translate_var(self, expr, next_mode);
      }
      UTILS_UNREACHABLE();
    default:
      UTILS_UNREACHABLE();
  }
  self->expr_lits[{expr, next_mode}] = r;
  return r;
}

// The stack gets a variable once, at its first call; a later call only replaces the function. The
// validity latch relies on this: it is entered early with a placeholder and receives its real
// function when INIT and TRANS are ready.
void set_next_function(Smv2Aig_ptr self, node_ptr var, node_ptr fun)
{
  if (self->next_funs.count(var) == 0) self->latch_stack.push_back(var);
  self->next_funs[var] = fun;
}

// The boolean variables of a layer (state, input and frozen), in order.
void layer_bool_vars(SymbTable_ptr st, SymbLayer_ptr layer, std::vector<node_ptr>& out)
{
  SymbLayerIter iter;
  SymbLayer_gen_iter(layer, &iter, STT_VAR);
  SymbLayer_iter_set_filter(layer, &iter, SymbLayerIterFilterFun_take_bool_vars, st);
  for (; !SymbLayer_iter_is_end(layer, &iter); SymbLayer_iter_next(layer, &iter)) {
    out.push_back(SymbLayer_iter_get_symbol(layer, &iter));
  }
}

// Gathers the boolean variables of the default layer class, the artifacts class and the
// converter's own layer. For a scalar layer the boolean layer with its bits is searched as well.
std::vector<node_ptr> collect_bool_vars(Smv2Aig_ptr self)
{
  std::vector<node_ptr> all;
  BoolEnc_ptr be = bool_enc(self);
  std::vector<const char*> classes{SymbTable_get_default_layers_class_name(self->st)};
  if (SymbTable_layer_class_exists(self->st, kArtifactsClass)) classes.push_back(kArtifactsClass);
  for (const char* cls : classes) {
    if (cls == nullptr) continue;
    array_t* names = SymbTable_get_class_layer_names(self->st, cls);
    if (names == nullptr) continue;
    for (int i = 0; i < array_count(names); ++i) {
      const char* name = array_fetch(const char*, names, i);
      if (name == nullptr || !SymbTable_has_layer(self->st, name)) continue;
      layer_bool_vars(self->st, SymbTable_get_layer(self->st, name), all);
      const char* bname = BoolEnc_scalar_layer_to_bool_layer(be, name);
      if (bname != nullptr && BaseEnc_layer_occurs(BASE_ENC(be), bname) && SymbTable_has_layer(self->st, bname)) {
        layer_bool_vars(self->st, SymbTable_get_layer(self->st, bname), all);
      }
    }
  }
  layer_bool_vars(self->st, self->layer, all);
  // The converter's own layer is also a member of the artifacts class, so its variables can be met
  // twice. Only the first occurrence is kept, which preserves the order.
  std::vector<node_ptr> unique;
  std::unordered_set<node_ptr> seen;
  for (node_ptr v : all)
    if (seen.insert(v).second) unique.push_back(v);
  return unique;
}

// The conjuncts of a conjunction, left to right.
void conjuncts(node_ptr e, std::vector<node_ptr>& out)
{
  std::vector<node_ptr> stack{e};
  while (!stack.empty()) {
    node_ptr n = stack.back();
    stack.pop_back();
    if (n == nullptr) continue;
    if (node_get_type(n) == AND) {
      // The right side is pushed first so that the left one is taken off first.
      stack.push_back(cdr(n));
      stack.push_back(car(n));
    } else {
      out.push_back(n);
    }
  }
}

// Compares operands by address, which is enough for nodes that are shared; equal expressions in
// different forms are not recognised.
bool is_negation(node_ptr a, node_ptr b)
{
  return (node_get_type(a) == NOT && car(a) == b) || (node_get_type(b) == NOT && car(b) == a);
}

// Complements: one the negation of the other, or (one level deep) an or
// and an and of complements in either order.
bool complements(node_ptr a, node_ptr b)
{
  if (is_negation(a, b)) return true;
  if (node_get_type(a) == AND && node_get_type(b) == OR) std::swap(a, b);
  // One step of De Morgan: p | q and !p & !q are complements, with the operands of the AND in
  // either order. Nothing deeper is tried, so a missed match merely leaves a conjunct as a
  // constraint.
  if (node_get_type(a) != OR || node_get_type(b) != AND) return false;
  return (is_negation(car(a), car(b)) && is_negation(cdr(a), cdr(b))) ||
         (is_negation(car(a), cdr(b)) && is_negation(cdr(a), car(b)));
}

bool is_next_var(Smv2Aig_ptr self, node_ptr n)
{
  return node_get_type(n) == NEXT && car(n) != nullptr && is_var_node(self, car(n));
}

// The assignment a conjunct of TRANS proposes: next(v) and its value.
bool propose(Smv2Aig_ptr self, node_ptr c, node_ptr* next_v, node_ptr* e)
{
  ExprMgr_ptr em = exprs(self);
  const int t = node_get_type(c);
  if (is_next_var(self, c)) {
    *next_v = c;
    *e = ExprMgr_true(em);
    return true;
  }
  if (t == NOT && is_next_var(self, car(c))) {
    *next_v = car(c);
    *e = ExprMgr_false(em);
    return true;
  }
  // Only iff and xor propose: an xnor conjunct stays a constraint.
  if (t == IFF || t == XOR) {
    node_ptr a = car(c), b = cdr(c);
    // The next variable may stand on either side. If both sides are one, the left is taken as the
    // assigned variable and the right becomes its value.
    if (!is_next_var(self, a)) std::swap(a, b);
    if (!is_next_var(self, a)) return false;
    *next_v = a;
    *e = t == XOR ? ExprMgr_not(em, b) : b;
    return true;
  }
  // (n and e) or (a and b), a and b the complements of n and e
  if (t == OR && node_get_type(car(c)) == AND && node_get_type(cdr(c)) == AND) {
    node_ptr l = car(c), r = cdr(c);
    // Tries each operand of the left pair as next(v), with the other one as e. For next(v) & e |
    // !next(v) & !e this gives next(v) := e.
    for (int k = 0; k < 2; ++k) {
      node_ptr n = k == 0 ? car(l) : cdr(l), x = k == 0 ? cdr(l) : car(l);
      if (!is_next_var(self, n)) continue;
      if ((complements(car(r), n) && complements(cdr(r), x)) || (complements(cdr(r), n) && complements(car(r), x))) {
        *next_v = n;
        *e = x;
        return true;
      }
    }
  }
  // (n or e) and (a or b), a and b the complements: next(v) = not e
  if (t == AND && node_get_type(car(c)) == OR && node_get_type(cdr(c)) == OR) {
    // This product of sums is an exclusive or: one of n and x holds and not both. That is why the
    // value handed back is the negation of x.
    node_ptr l = car(c), r = cdr(c);
    for (int k = 0; k < 2; ++k) {
      node_ptr n = k == 0 ? car(l) : cdr(l), x = k == 0 ? cdr(l) : car(l);
      if (!is_next_var(self, n)) continue;
      if ((complements(car(r), n) && complements(cdr(r), x)) || (complements(cdr(r), n) && complements(car(r), x))) {
        *next_v = n;
        *e = ExprMgr_not(em, x);
        return true;
      }
    }
  }
  // not (not (n and e) and (c or d)), c and d being n and e
  if (t == NOT && node_get_type(car(c)) == AND) {
    // Undoing the negations gives n & x | !n & !x, so n equals x.
    node_ptr l = car(car(c)), r = cdr(car(c));
    if (node_get_type(l) == NOT && node_get_type(car(l)) == AND && node_get_type(r) == OR) {
      node_ptr ne = car(l);
      for (int k = 0; k < 2; ++k) {
        node_ptr n = k == 0 ? car(ne) : cdr(ne), x = k == 0 ? cdr(ne) : car(ne);
        if (!is_next_var(self, n)) continue;
        if ((car(r) == n && cdr(r) == x) || (car(r) == x && cdr(r) == n)) {
          *next_v = n;
          *e = x;
          return true;
        }
      }
    }
  }
  return false;
}

// The variables read under next in e; false when e has a node kind the
// support walk does not know.
bool next_support(Smv2Aig_ptr self, node_ptr e, std::unordered_set<node_ptr>& out)
{
  std::vector<std::pair<node_ptr, bool>> stack{{e, false}};
  // A node is remembered separately for each mode. In x & next(x) the first visit to x reads its
  // current value and must not hide the second, which is the one to report.
  std::unordered_set<node_ptr> seen_cur, seen_next;
  while (!stack.empty()) {
    auto [n, under] = stack.back();
    stack.pop_back();
    if (n == nullptr) continue;
    if (!(under ? seen_next : seen_cur).insert(n).second) continue;
    switch (node_get_type(n)) {
      case TRUEEXP:
      case FALSEEXP:
      case FAILURE:
        break;
      case NOT:
        stack.push_back({car(n), under});
        break;
      case NEXT:
        stack.push_back({car(n), true});
        break;
      case CASE:
      case IFTHENELSE:
        stack.push_back({car(car(n)), under});
        stack.push_back({cdr(car(n)), under});
        stack.push_back({cdr(n), under});
        break;
      case IMPLIES:
      case IFF:
      case OR:
      case XOR:
      case XNOR:
      case AND:
        stack.push_back({car(n), under});
        stack.push_back({cdr(n), under});
        break;
      case ATOM:
      case DOT:
      case ARRAY:
      case BIT:
        // A name that is not a variable, such as a define left in the expression, makes the
        // expression unusable as a next function here.
        if (!is_var_node(self, n)) return false;
        if (under) out.insert(n);
        break;
      default:
        return false;
    }
  }
  return true;
}

// Recognition of functional assignments next(v) := e in TRANS (option
// smv2aig_new_encoding): such variables get e as their next function
// instead of a next input, so the graph keeps the model's functions.
void smv2aig_recognise_assignments(Smv2Aig_ptr self, node_ptr* init1, node_ptr* trans1)
{
  ExprMgr_ptr em = exprs(self);
  std::unordered_map<node_ptr, node_ptr> init_value;
  std::vector<node_ptr> ic;
  conjuncts(*init1, ic);
  for (node_ptr c : ic) {
    // A conjunct x or !x of INIT fixes a constant initial value. The first one wins; with x & !x
    // the second stays in INIT and becomes false when x is replaced by its value.
    if (is_var_node(self, c)) init_value.emplace(c, ExprMgr_true(em));
    else if (node_get_type(c) == NOT && is_var_node(self, car(c))) init_value.emplace(car(c), ExprMgr_false(em));
  }
  struct Entry {
    node_ptr var;
    node_ptr init;
    node_ptr expr;
    bool cleared;
  };
  std::vector<Entry> table;
  table.reserve(8);
  std::unordered_map<node_ptr, size_t> entry_of;
  std::unordered_map<node_ptr, std::unordered_set<node_ptr>> deps;
  std::vector<node_ptr> tc;
  conjuncts(*trans1, tc);
  for (node_ptr& c : tc) {
    node_ptr nv, e;
    if (!propose(self, c, &nv, &e)) continue;
    node_ptr v = car(nv);
    // A frozen variable keeps itself as next function whatever is accepted,
    // so accepting its conjunct would drop the constraint: with FROZENVAR f,
    // INIT f & !x, TRANS next(f) <-> !f and next(x) := TRUE the model has no
    // step at all, yet INVARSPEC !x would fail at step 1.
    if (!SymbTable_is_symbol_state_var(self->st, scalar_of(self, v)) ||
        SymbTable_is_symbol_frozen_var(self->st, scalar_of(self, v))) {
      continue;
    }
    auto iv = init_value.find(v);
    // Without a constant initial value a variable cannot be accepted, as its latch has to load
    // something in step 0. A second proposal for an accepted variable stays in TRANS as a
    // constraint.
    if (iv == init_value.end() || entry_of.count(v) != 0) continue;
    std::unordered_set<node_ptr> sup;
    // An expression that reads next(v) itself does not define v and stays a constraint. Reading
    // the current v is allowed, as in next(v) := !v.
    if (!next_support(self, e, sup) || sup.count(v) != 0) continue;
    entry_of[v] = table.size();
    table.push_back({v, iv->second, e, false});
    // Variables whose next value the expression reads, accepted or not; later walks skip those
    // without an entry.
    deps[v] = sup;
    c = ExprMgr_true(em);
  }
  node_ptr trans = nullptr;
  for (node_ptr c : tc) trans = ExprMgr_and_nil(em, trans, c);
  node_ptr init = *init1;
  // Cycles: of the variables a walk meets twice, the one with the smallest
  // printed name is dropped, until a walk meets none.
  for (size_t k = 0; k < table.size(); ++k) {
    if (table[k].cleared) continue;
    // Each round drops one variable and walks again. With next(a) := next(b) and next(b) :=
    // next(a), the walk from a meets a again, so a is dropped; b then depends on nothing accepted
    // and stays. The table is finite, so the rounds end.
    while (true) {
      std::vector<node_ptr> candidates;
      std::unordered_set<node_ptr> met, done;
      std::vector<std::pair<node_ptr, bool>> stack{{table[k].var, false}};
      while (!stack.empty()) {
        auto [v, post] = stack.back();
        stack.pop_back();
        if (post) {
          done.insert(v);
          continue;
        }
        // Every variable met a second time is a candidate (a cycle, or
        // two paths that meet).
        if (met.count(v) != 0) {
          candidates.push_back(v);
          continue;
        }
        met.insert(v);
        stack.push_back({v, true});
        auto d = deps.find(v);
        if (d == deps.end() || entry_of.count(v) == 0) continue;
        for (node_ptr w : d->second)
          if (entry_of.count(w) != 0) stack.push_back({w, false});
      }
      if (candidates.empty()) break;
      node_ptr drop = candidates[0];
      std::string best = printed(self->environment, drop);
      for (node_ptr c : candidates) {
        const std::string p = printed(self->environment, c);
        if (p < best) {
          best = p;
          drop = c;
        }
      }
      // The dropped variable is removed from the dependencies of the others, whose expressions may
      // still read its next value. It will have a next input, so that value is free and no longer
      // part of a cycle.
      for (auto& [v, set] : deps) set.erase(drop);
      const size_t idx = entry_of.at(drop);
      entry_of.erase(drop);
      // The assignment was cut out of TRANS when it was accepted, so dropping the variable has to
      // put the equation back as a constraint. Otherwise its next input could take values the
      // model forbids.
      init = ExprMgr_and_nil(em, init, ExprMgr_iff(em, drop, table[idx].init));
      trans = ExprMgr_and_nil(em, trans, ExprMgr_iff(em, ExprMgr_next(em, drop, self->st), table[idx].expr));
      table[idx].cleared = true;
      // When the starting variable itself is dropped there is nothing left to walk from.
      if (idx == k) break;
    }
  }
  // Order: each variable after the accepted ones whose next values it reads.
  std::vector<node_ptr> order;
  // Post-order walk over an acyclic relation by now: a variable is appended after all accepted
  // variables that its expression depends on.
  std::unordered_set<node_ptr> placed;
  for (const Entry& en : table) {
    if (en.cleared) continue;
    std::vector<std::pair<node_ptr, bool>> stack{{en.var, false}};
    while (!stack.empty()) {
      auto [v, post] = stack.back();
      stack.pop_back();
      if (post) {
        if (placed.insert(v).second) order.push_back(v);
        continue;
      }
      if (placed.count(v) != 0) continue;
      stack.push_back({v, true});
      for (node_ptr w : deps[v])
        if (entry_of.count(w) != 0 && placed.count(w) == 0) stack.push_back({w, false});
    }
  }
  std::unordered_map<node_ptr, node_ptr> next_map;  // v -> its expression, for next(v)
  for (node_ptr v : order) {
    Entry& en = table[entry_of.at(v)];
    // next(w) of the accepted variables already placed become their expressions.
    std::unordered_map<node_ptr, node_ptr> sub;
    // Expressions placed earlier are already expanded, so a single replacement is enough. With
    // next(a) := x and next(b) := !next(a), a comes first and b gets !x.
    for (node_ptr w : deps[v])
      if (next_map.count(w) != 0) sub[ExprMgr_next(em, w, self->st)] = next_map.at(w);
    if (!sub.empty()) en.expr = replace_nodes(self, en.expr, sub);
    next_map[v] = en.expr;
    self->assignments[v] = {en.init, en.expr};
  }
  // What is left of TRANS reads the expressions in place of next(v). INIT reads the constant
  // initial values, since it is evaluated in step 0, when the latches still hold their reset value
  // and not the model's first state.
  std::unordered_map<node_ptr, node_ptr> sub_next, sub_init;
  for (const auto& [v, e] : next_map) {
    sub_next[ExprMgr_next(em, v, self->st)] = e;
    sub_init[v] = self->assignments.at(v).first;
  }
  *trans1 = trans == nullptr ? ExprMgr_true(em) : replace_nodes(self, trans, sub_next);
  *init1 = replace_nodes(self, init, sub_init);
}

// Prepares a next function for each variable, then translates them all. A free state variable gets
// a fresh input that chooses its next value, and the validity latch checks whether the choices
// obey the model. The choices are thus unrestricted, and only paths with the validity latch at 1
// count.
void convert_model(Smv2Aig_ptr self)
{
  ExprMgr_ptr em = exprs(self);
  FlatHierarchy_ptr h = self->hierarchy;
  node_ptr init = FlatHierarchy_get_init(h);
  node_ptr invar = FlatHierarchy_get_invar(h);
  node_ptr trans = FlatHierarchy_get_trans(h);
  // INIT' = INVAR and INIT; TRANS' = INVAR and TRANS and next(INVAR).
  node_ptr init1 = ExprMgr_and_nil(em, invar, init);
  node_ptr trans1 = ExprMgr_and_nil(em, invar, trans);
  // INVAR is required of the state being entered too, so a step into a state that breaks it
  // already clears the validity latch.
  if (invar != nullptr) trans1 = ExprMgr_and_nil(em, trans1, ExprMgr_next(em, invar, self->st));
  if (init1 == nullptr) init1 = ExprMgr_true(em);
  if (trans1 == nullptr) trans1 = ExprMgr_true(em);

  // Taken before any assignment is recognised. Recognition removes conjuncts from TRANS, and a
  // variable read only by such a conjunct would otherwise look unread and be tied to false.
  std::unordered_set<node_ptr> deps = self->prop_deps;
  collect_support(self, init1, deps);
  collect_support(self, trans1, deps);
  // The justice constraints of the property list read variables too: a
  // variable only they read must stay free (with next FALSE it would stick
  // at 0 and make fair paths disappear: JUSTICE r over a free r would leave
  // no fair path, and every LTL property would hold).
  for (node_ptr p : self->props) collect_support(self, p, deps);

  set_next_function(self, self->initialized, ExprMgr_true(em));
  // Placeholder that gives the validity latch its place behind the first latch; the real function
  // is set below, before anything is translated.
  set_next_function(self, self->valid, ExprMgr_true(em));

  const std::vector<node_ptr> vars = collect_bool_vars(self);
  OptsHandler_ptr opts = OptsHandler_of(self->environment);
  if (OptsHandler_is_option_registered(opts, "smv2aig_new_encoding") &&
      OptsHandler_get_bool_option_value(opts, "smv2aig_new_encoding")) {
    smv2aig_recognise_assignments(self, &init1, &trans1);
  }
  for (node_ptr v : vars) {
    node_ptr s = scalar_of(self, v);
    // Tested first, so a frozen variable keeps its value even when nothing reads it or an initial
    // value is known for it.
    if (SymbTable_is_symbol_frozen_var(self->st, s)) {
      set_next_function(self, v, v);
    } else if (SymbTable_is_symbol_input_var(self->st, s)) {
      self->inputs.insert(v);
    } else if (deps.count(s) == 0 && deps.count(v) == 0) {
      set_next_function(self, v, ExprMgr_false(em));
    } else if (self->assignments.count(v) != 0) {
      const auto& a = self->assignments.at(v);
      // In step 0 the latch loads the initial value, and from step 1 on it follows the function.
      // For init(x) := TRUE and next(x) := !x it holds 0 in step 0, then 1, 0, 1.
      set_next_function(self, v, ExprMgr_ite(em, ExprMgr_not(em, self->initialized), a.first, a.second, self->st));
    } else {
      // The input chosen in step k is the value of the variable in step k + 1.
      node_ptr in = make_name(self->environment, "__aig_next_" + printed(self->environment, v));
      set_next_function(self, v, in);
      self->next_inputs[v] = in;
      self->inputs.insert(in);
    }
  }
  // INIT is evaluated over the next inputs, because the choice made in step 0 becomes the first
  // state. In TRANS only variables below next are replaced, so the current state is still read
  // from the latches.
  node_ptr init2 = substitute(self, init1, self->next_inputs, false);
  node_ptr trans2 = substitute(self, trans1, self->next_inputs, true);
  // Step 0 loads INIT over the chosen state and each later step requires the old value and TRANS.
  // For INIT x and TRANS next(x) <-> !x, the choices 1, 0, 0 give validity 0, 1, 1, 0 in steps 0
  // to 3: the third choice breaks TRANS.
  set_next_function(self, self->valid,
                    ExprMgr_ite(em, ExprMgr_not(em, self->initialized), init2,
                                ExprMgr_and(em, self->valid, trans2), self->st));
  // The latch stack from the bottom: translating a variable creates its
  // latch and everything its next function needs.
  for (size_t k = 0; k < self->latch_stack.size(); ++k) translate(self, self->latch_stack[k], false);
}

// The fast path: the model was read from this AIGER structure; copy it.
void convert_from_aiger(Smv2Aig_ptr self)
{
  if (opt_verbose_level_gt(OptsHandler_of(self->environment), 0)) {
    Logger_log(Logger_of(self->environment), "smv2aig: using fast conversion from the input aiger\n");
  }
  auto a2s = (Aig2Smv_ptr)TarvoEnv_get_value(self->environment, AIG2SMV_ENV_KEY);
  aiger* src = Aig2Smv_get_aiger(a2s);
  for (unsigned i = 0; i < src->num_inputs; ++i) {
    const unsigned l = src->inputs[i].lit;
    node_ptr sym = Aig2Smv_get_symbol(a2s, l);
    aiger_add_input(self->aig, l, nullptr);
    // The maps are filled as the normal path would fill them, so translating the property and
    // looking up variables works the same way for both.
    self->lit_vars[l] = sym;
    self->index_vars[l / 2] = sym;
    self->expr_lits[{sym, false}] = l;
    self->inputs.insert(sym);
  }
  for (unsigned i = 0; i < src->num_latches; ++i) {
    const aiger_symbol& s = src->latches[i];
    node_ptr sym = Aig2Smv_get_symbol(a2s, s.lit);
    aiger_add_latch(self->aig, s.lit, s.next, nullptr);
    aiger_add_reset(self->aig, s.lit, s.reset);
    self->lit_vars[s.lit] = sym;
    self->index_vars[s.lit / 2] = sym;
    self->expr_lits[{sym, false}] = s.lit;
  }
  for (unsigned i = 0; i < src->num_constraints; ++i) aiger_add_constraint(self->aig, src->constraints[i].lit, nullptr);
  for (unsigned i = 0; i < src->num_fairness; ++i) aiger_add_fairness(self->aig, src->fairness[i].lit, nullptr);
  for (unsigned i = 0; i < src->num_ands; ++i) {
    const aiger_and& a = src->ands[i];
    aiger_add_and(self->aig, a.lhs, a.rhs0, a.rhs1);
    // Property expressions may name a gate by its define. Having it in the memo lets translate()
    // return the gate before it asks whether the symbol is a variable.
    self->expr_lits[{Aig2Smv_get_symbol(a2s, a.lhs), false}] = a.lhs;
  }
  for (unsigned i = 0; i < src->num_outputs; ++i) {
    self->expr_lits[{Aig2Smv_get_symbol(a2s, src->outputs[i].lit), false}] = src->outputs[i].lit;
  }
  // First even literal above the copied ones: with maxvar 7 the literals up to 15 are taken and
  // the gates of the property start at 16.
  self->next_lit = 2 * src->maxvar + 2;
}

// Runs once, at the first request for the graph or for a literal's variable. The property has to
// be set before that, because later calls return at once and would not add it.
void convert(Smv2Aig_ptr self)
{
  if (self->converted) return;
  self->converted = true;
  if (self->from_aiger) convert_from_aiger(self);
  else convert_model(self);
  // The length tells the kind apart. An invariant yields exactly one expression, while an LTL
  // property always starts with TRUE and has at least one more.
  if (self->props.size() == 1) {
    aiger_add_bad(self->aig, translate(self, self->props[0], false), nullptr);
  } else {
    std::vector<unsigned> lits;
    for (node_ptr p : self->props) lits.push_back(translate(self, p, false));
    aiger_add_justice(self->aig, (unsigned)lits.size(), lits.empty() ? nullptr : lits.data(), nullptr);
  }
  if (!self->from_aiger) {
    // Re-encoded numbering of the finished graph: inputs first, then
    // latches, in creation order (the property may still add inputs, such
    // as one that only a justice constraint reads).
    for (size_t k = 0; k < self->latch_order.size(); ++k) {
      self->index_vars[self->aig->num_inputs + (unsigned)k + 1] = self->latch_order[k];
    }
  }
  // The library returns null for a consistent graph and otherwise a message, for example about a
  // literal that is used but never defined.
  const char* msg = aiger_check(self->aig);
  if (msg != nullptr) ErrorMgr_internal_error(ErrorMgr_of(self->environment), "Aiger reported an error: '%s'\n", msg);
}

// The fast path's walk of a property over the symbols of a model read from
// AIGER: false when the expression leaves the accepted kinds.
bool fast_walk(Smv2Aig_ptr self, Aig2Smv_ptr a2s, const std::unordered_set<node_ptr>& known, node_ptr n,
               node_ptr* out)
{
  if (n == nullptr) return false;
  ExprMgr_ptr em = exprs(self);
  switch (node_get_type(n)) {
    case TRUEEXP:
    case FALSEEXP:
      *out = n;
      return true;
    case NOT: {
      node_ptr a;
      if (!fast_walk(self, a2s, known, car(n), &a)) return false;
      *out = ExprMgr_not(em, a);
      return true;
    }
    case CASE:
    case IFTHENELSE:
    case IMPLIES:
    case IFF:
    case OR:
    case XOR:
    case XNOR:
    case AND:
    case COLON: {
      node_ptr a = nullptr, b = nullptr;
      // An operand may be null and is then kept as null. COLON is accepted because it holds the
      // condition and the value of a case branch.
      if (car(n) != nullptr && !fast_walk(self, a2s, known, car(n), &a)) return false;
      if (cdr(n) != nullptr && !fast_walk(self, a2s, known, cdr(n), &b)) return false;
      *out = NodeMgr_find_node(nodes(self), node_get_type(n), a, b);
      return true;
    }
    case ATOM:
    case DOT:
    case ARRAY:
      if (known.count(n) != 0) {
        *out = n;
        return true;
      }
      // A define that is not one of the graph's own symbols is expanded and walked again, so it
      // passes only if its body does.
      if (SymbTable_is_symbol_define(self->st, n)) {
        return fast_walk(self, a2s, known, Aig2Smv_expand_defines(a2s, n), out);
      }
      return false;
    default:
      return false;
  }
}

// Decides whether the property can be put on a copy of the AIGER input. It needs a registered
// converter from reading the model and a property built from that model's symbols; otherwise
// nothing in the object is changed and the caller continues with the general encoding.
bool set_property_fast(Smv2Aig_ptr self, Prop_ptr prop, node_ptr formula)
{
  auto a2s = (Aig2Smv_ptr)TarvoEnv_get_value(self->environment, AIG2SMV_ENV_KEY);
  if (a2s == nullptr) return false;
  aiger* src = Aig2Smv_get_aiger(a2s);
  std::unordered_set<node_ptr> known;
  for (unsigned i = 0; i < src->num_inputs; ++i) known.insert(Aig2Smv_get_symbol(a2s, src->inputs[i].lit));
  for (unsigned i = 0; i < src->num_latches; ++i) known.insert(Aig2Smv_get_symbol(a2s, src->latches[i].lit));
  for (unsigned i = 0; i < src->num_ands; ++i) known.insert(Aig2Smv_get_symbol(a2s, src->ands[i].lhs));
  for (unsigned i = 0; i < src->num_outputs; ++i) known.insert(Aig2Smv_get_symbol(a2s, src->outputs[i].lit));
  ExprMgr_ptr em = exprs(self);
  std::vector<node_ptr> list;
  if (Prop_get_type(prop) == Prop_Invar) {
    node_ptr e;
    if (!fast_walk(self, a2s, known, formula, &e)) return false;
    // The bad condition is the violated invariant alone. There is no validity latch to combine it
    // with on this path.
    list.push_back(ExprMgr_not(em, e));
  } else {
    // not (G F p1 and G F p2 and ...)
    if (node_get_type(formula) != NOT) return false;
    // Without this entry a single G F p would give a list of length 1, and convert() would export
    // it as a bad state condition.
    list.push_back(ExprMgr_true(em));
    std::vector<node_ptr> stack{car(formula)};
    std::vector<node_ptr> ps;
    while (!stack.empty()) {
      node_ptr c = stack.back();
      stack.pop_back();
      if (c == nullptr) return false;
      if (node_get_type(c) == AND) {
        stack.push_back(cdr(c));
        stack.push_back(car(c));
        continue;
      }
      // Each conjunct must be exactly G F p. A violation of the property is a path on which all
      // these p hold infinitely often, which is what one justice set expresses.
      if (node_get_type(c) != OP_GLOBAL || car(c) == nullptr || node_get_type(car(c)) != OP_FUTURE) return false;
      node_ptr e;
      if (!fast_walk(self, a2s, known, car(car(c)), &e)) return false;
      list.push_back(e);
    }
  }
  self->props = list;
  self->from_aiger = true;
  return true;
}

}  // namespace

namespace {

void smv2aig_finalize(Object_ptr object, void* /*arg*/)
{
  auto self = (Smv2Aig_ptr)object;
  aiger_reset(self->aig);
  const char* name = SymbLayer_get_name(self->layer);
  BoolEnc_ptr be = bool_enc(self);
  // The layer is committed to an encoding only on some routes through Smv2Aig_set_property, so
  // membership is tested first. It has to leave the encodings and the class before the symbol
  // table destroys it, and its name is read while it still exists.
  if (BaseEnc_layer_occurs(BASE_ENC(self->enc), name)) BaseEnc_remove_layer(BASE_ENC(self->enc), name);
  if (BaseEnc_layer_occurs(BASE_ENC(be), name)) BaseEnc_remove_layer(BASE_ENC(be), name);
  SymbTable_layer_remove_from_class(self->st, name, kArtifactsClass);
  SymbTable_remove_layer(self->st, self->layer);
  // The machine copy goes last, after the symbol table obtained through it has been used.
  BoolSexpFsm_destroy(self->fsm);
  env_object_deinit(ENV_OBJECT(self));
  delete self;
}

}  // namespace

// Sets up an empty converter. The expected order is create, set one property, then dump or query,
// which triggers the conversion. The private layer receives the monitor and tableau variables of
// the property.
Smv2Aig_ptr Smv2Aig_create(BddEnc_ptr enc, BoolSexpFsm_ptr fsm)
{
  auto self = new Smv2Aig_TAG();
  env_object_init(ENV_OBJECT(self), EnvObject_get_environment(ENV_OBJECT(enc)));
  OBJECT(self)->finalize = smv2aig_finalize;
  self->fsm = BoolSexpFsm_copy(fsm);
  // Changes made for the property go to the hierarchy of this copy.
  self->enc = enc;
  self->st = SexpFsm_get_symb_table(SEXP_FSM(self->fsm));
  self->hierarchy = SexpFsm_get_hierarchy(SEXP_FSM(self->fsm));
  self->aig = Aig_create_aiger();
  self->layer = SymbTable_create_layer(self->st, nullptr, SYMB_LAYER_POS_BOTTOM);
  if (!SymbTable_layer_class_exists(self->st, kArtifactsClass)) SymbTable_create_layer_class(self->st, kArtifactsClass);
  SymbTable_layer_add_to_class(self->st, SymbLayer_get_name(self->layer), kArtifactsClass);
  self->initialized = make_name(self->environment, "__aig_initialized__");
  self->valid = make_name(self->environment, "__aig_model_valid__");
  self->converted = false;
  self->from_aiger = false;
  self->next_lit = 2;
  return self;
}

// Adds what the property needs to the model copy and fills the list that convert() exports. An
// invariant ends as a single bad expression. For LTL the negated formula is turned into a tableau,
// so a fair path of the extended model is a counterexample.
void Smv2Aig_set_property(Smv2Aig_ptr self, Prop_ptr prop)
{
  TarvoEnv_ptr env = self->environment;
  ExprMgr_ptr em = exprs(self);
  node_ptr formula = Compile_FlattenSexp(self->st, Prop_get_expr_core(prop), nullptr);
  collect_support(self, formula, self->prop_deps);
  if (set_property_fast(self, prop, formula)) return;
  FlatHierarchy_ptr h = self->hierarchy;
  const char* layer_name = SymbLayer_get_name(self->layer);
  BoolEnc_ptr be = bool_enc(self);
  if (Prop_get_type(prop) == Prop_Invar) {
    node_ptr checked;
    // A property that reads inputs or next values is not a predicate of one state. The monitor
    // stores its value: it starts true, and in the following step it equals the formula. A
    // violation in step k is therefore seen on the monitor in step k + 1.
    if (Prop_needs_rewriting(self->st, prop)) {
      node_ptr m = SymbTable_get_fresh_symbol_name(self->st, "aig_invar_monitor_var");
      SymbLayer_declare_state_var(self->layer, m, SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
      // The new variable must be known to the boolean encoding before an expression containing it
      // is converted below.
      if (!BaseEnc_layer_occurs(BASE_ENC(be), layer_name)) BaseEnc_commit_layer(BASE_ENC(be), layer_name);
      FlatHierarchy_set_init(h, ExprMgr_and_nil(em, FlatHierarchy_get_init(h), m));
      node_ptr def = Compile_expr2bexpr(self->enc, self->layer,
                                        ExprMgr_iff(em, ExprMgr_next(em, m, self->st), formula));
      FlatHierarchy_set_trans(h, ExprMgr_and_nil(em, FlatHierarchy_get_trans(h), def));
      self->prop_deps.insert(m);
      checked = m;
    } else {
      checked = Compile_expr2bexpr(self->enc, self->layer, formula);
    }
    // Equivalent to validity and not checked. Step 0, where the latches hold reset values, and
    // paths that broke the model are never reported, as the validity latch is 0 there.
    self->props.push_back(ExprMgr_not(em, ExprMgr_implies(em, self->valid, checked)));
    return;
  }
  // LTL: input and next parts become monitor variables, then the tableau of
  // the negated formula joins the model.
  FlatHierarchy_ptr th = FlatHierarchy_create(self->st);
  node_ptr f = Compile_remove_ltl_bop(env, formula);
  MasterWffRewriter_ptr master = MasterWffRewriter_create(env);
  Pair_ptr rw = MasterWffRewriter_rewrite_formula(master, WFF_REWRITE_METHOD_STANDARD, WFF_REWRITER_REWRITE_INPUT_NEXT,
                                                  self->layer, th, f, LTLSPEC, false, false);
  MasterWffRewriter_destroy(master);
  // Without a rewriting result the formula is used as it stands.
  if (rw != nullptr) {
    f = (node_ptr)Pair_get_first(rw);
    Pair_destroy(rw);
  }
  Ltl_spec_to_hierarchy(env, ExprMgr_not(em, f), nullptr, ltl2smv, self->layer, th);
  // Compassion constraints become justice constraints of monitors in the
  // tableau's layer (the graph has justice only): a path meets (p, q)
  // exactly when some run of its monitor meets q | m infinitely often.
  // Leaving them out would report unfair paths: with COMPASSION (TRUE,
  // FALSE) no path is fair and every LTL property holds.
  node_ptr monitored =
      Ltl_compassion_monitors(env, self->layer, th, SexpFsm_get_compassion(SEXP_FSM(self->fsm)), "__aig_compassion_monitor_");
  // The layer now holds the variables of the rewriting, the tableau and the compassion monitors;
  // the boolean machine is built over them only after this commit.
  if (!BaseEnc_layer_occurs(BASE_ENC(be), layer_name)) BaseEnc_commit_layer(BASE_ENC(be), layer_name);
  SymbLayerIter iter;
  SymbLayer_gen_iter(self->layer, &iter, STT_VAR);
  Set_t tvars = SymbLayer_iter_to_set(self->layer, iter);
  BoolSexpFsm_ptr tab = BoolSexpFsm_create(th, tvars, self->enc, self->layer);
  Set_ReleaseSet(tvars);
  FlatHierarchy_ptr tabh = SexpFsm_get_hierarchy(SEXP_FSM(tab));
  // The tableau's constraints are conjoined with the model's, so the validity latch watches over
  // both.
  FlatHierarchy_set_init(h, ExprMgr_and_nil(em, FlatHierarchy_get_init(tabh), FlatHierarchy_get_init(h)));
  FlatHierarchy_set_trans(h, ExprMgr_and_nil(em, FlatHierarchy_get_trans(tabh), FlatHierarchy_get_trans(h)));
  FlatHierarchy_set_invar(h, ExprMgr_and_nil(em, FlatHierarchy_get_invar(tabh), FlatHierarchy_get_invar(h)));
  self->props.push_back(ExprMgr_true(em));
  // Once the validity latch falls after step 1 it never rises again, so being 1 infinitely often
  // means that no step of the path broke the model.
  self->props.push_back(self->valid);
  std::vector<node_ptr> js;
  for (node_ptr l = SexpFsm_get_justice(SEXP_FSM(self->fsm)); l != nullptr; l = cdr(l)) js.push_back(car(l));
  for (node_ptr l = monitored; l != nullptr; l = cdr(l)) js.push_back(car(l));
  // Each justice condition counts only in steps of a valid path. The lists are exported back to
  // front, first the model's with the compassion monitors, then the tableau's.
  for (auto it = js.rbegin(); it != js.rend(); ++it) self->props.push_back(ExprMgr_and(em, *it, self->valid));
  js.clear();
  for (node_ptr l = SexpFsm_get_justice(SEXP_FSM(tab)); l != nullptr; l = cdr(l)) js.push_back(car(l));
  for (auto it = js.rbegin(); it != js.rend(); ++it) self->props.push_back(ExprMgr_and(em, *it, self->valid));
  // The tableau's constraints are kept in the hierarchy; its justice
  // expressions are shared nodes, so the machine can go.
  BoolSexpFsm_destroy(tab);
  FlatHierarchy_destroy(th);
}

// Converts on demand. The returned graph still belongs to the converter and is freed with it.
aiger* Smv2Aig_get_aiger_manager(Smv2Aig_ptr self)
{
  convert(self);
  return self->aig;
}

int Smv2Aig_dump(Smv2Aig_ptr self, FILE* out, bool binary)
{
  convert(self);
  return aiger_write_to_file(self->aig, binary ? aiger_binary_mode : aiger_ascii_mode, out);
}

// The sign of the literal is ignored, so 6 and 7 name the same variable. With reencoded the index
// follows the numbering of inputs first, then latches: with 2 inputs the first latch has index 3,
// so literals 6 and 7 find it. Gates give null.
node_ptr Smv2Aig_lit_to_var_internal(Smv2Aig_ptr self, unsigned lit, bool reencoded)
{
  convert(self);
  if (reencoded) {
    auto f = self->index_vars.find(lit / 2);
    return f == self->index_vars.end() ? nullptr : f->second;
  }
  auto f = self->lit_vars.find(lit & ~1u);
  return f == self->lit_vars.end() ? nullptr : f->second;
}

// Same lookup, but an unknown literal is also reported on the output stream before null is
// returned.
node_ptr Smv2Aig_lit_to_var(Smv2Aig_ptr self, unsigned lit, bool reencoded)
{
  node_ptr v = Smv2Aig_lit_to_var_internal(self, lit, reencoded);
  if (v == nullptr) {
    StreamMgr_print_output(StreamMgr_of(self->environment), "Error: %u (%d)", lit, reencoded ? 1 : 0);
  }
  return v;
}

// Reads the memo only and does not start the conversion, so nothing is found before the graph has
// been built. The result 0 means no entry, and it is also the literal of the constant false.
unsigned Smv2Aig_var_to_lit(Smv2Aig_ptr self, node_ptr var)
{
  auto f = self->expr_lits.find({var, false});
  return f == self->expr_lits.end() ? 0 : f->second;
}

// True for variables declared in the converter's own layer, such as property monitors. A next
// input or one of the two control latches is only a name and is not declared there.
bool Smv2Aig_is_variable_aux(Smv2Aig_ptr self, node_ptr var)
{
  return SymbLayer_is_variable_in_layer(self->layer, var);
}

bool Smv2Aig_is_from_aiger(Smv2Aig_ptr self) { return self->from_aiger; }
TarvoEnv_ptr Smv2Aig_get_environment(Smv2Aig_ptr self) { return self->environment; }

void Smv2Aig_destroy(Smv2Aig_ptr self)
{
  if (self == nullptr) return;
  Object_destroy(OBJECT(self), nullptr);
}

// With a name this converter is written to one file and props is ignored. Without one, each
// property gets a fresh converter over the environment's encoder and machine, so the additions for
// one property do not reach the next. Returns the paths actually written; the list and its copied
// strings pass to the caller.
Olist_ptr Smv2Aig_write_aig(Smv2Aig_ptr self, bool binary, const char* name, const char* dir, const char* base,
                            Olist_ptr props)
{
  const char* ext = binary ? "aig" : "aag";
  if (dir == nullptr) dir = ".";
  Olist_ptr written = Olist_create();
  ErrorMgr_ptr errors = ErrorMgr_of(self->environment);
  auto write_one = [&](Smv2Aig_ptr conv, const std::string& path) {
    FILE* f = fopen(path.c_str(), "w");
    if (f == nullptr) {
      // A file that cannot be opened gives a warning, and the remaining properties are still
      // written.
      ErrorMgr_warning_msg(errors, "File %s cannot be opened for writing\n", path.c_str());
      return false;
    }
    Smv2Aig_dump(conv, f, binary);
    fclose(f);
    Olist_append(written, util_strsav(path.c_str()));
    return true;
  };
  if (name != nullptr) {
    write_one(self, std::string(dir) + "/" + name + "." + ext);
    return written;
  }
  int count = 0;
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(self->environment, ENV_BDD_ENCODER);
  auto fsm = (BoolSexpFsm_ptr)TarvoEnv_get_value(self->environment, ENV_BOOL_FSM);
  for (Oiter it = Olist_first(props); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto p = (Prop_ptr)Oiter_element(it);
    Smv2Aig_ptr conv = Smv2Aig_create(enc, fsm);
    Smv2Aig_set_property(conv, p);
    // For example ./model_invar_0.aag for the first invariant in text form without a directory or
    // base name.
    const std::string path = std::string(dir) + "/" + (base != nullptr ? base : "model") + "_" +
                             (Prop_get_type(p) == Prop_Invar ? "invar" : "ltl") + "_" + std::to_string(count) + "." +
                             ext;
    // The number advances only after a successful write, so a property whose file could not be
    // opened leaves its number to the next one.
    if (write_one(conv, path)) ++count;
    Smv2Aig_destroy(conv);
  }
  return written;
}
