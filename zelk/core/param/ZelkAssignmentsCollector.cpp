// Parameter assignments by SMT evaluation: the getter over the
// environment's encodings and the collector over the component hierarchy.
#include "zelk/core/param/ZelkAssignmentsCollector.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "kavri/core/parvend/enc/TruxEnc.h"
#include "smt/api/parvend.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbCache.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BitValues.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/param/ZelkInstantiator.h"
#include "zelk/core/param/ZelkParamFileHandler.h"
#include "zelk/core/param/ZelkParamUtil.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/utils/ZelkWarning.h"

// Finds parameter values by repeatedly asking the SMT solver for models of a component's
// assumptions, then combines the results over the instance hierarchy. The getter works in a fixed
// cycle: declare the open parameters in a temporary symbol layer, evaluate a formula over them,
// read the assignments, then clear the assertions and the layer before the next component. The
// collector extends the getter, so one set of encoders and one bound counter serve the whole
// recursion. For a component it first solves the component's own assumptions under the parent's
// values, then instantiates it per assignment to learn what its connections pass down, and
// descends into its instances. Instance results are cached in names relative to the instance's
// type and are prefixed with the instance name only when combined.
struct ZelkAssignmentsGetter_TAG {
  TarvoEnv_ptr env = nullptr;
  TruxEnc_ptr trux_enc = nullptr;
  BddEnc_ptr bdd_enc = nullptr;
  BoolEnc_ptr bool_enc = nullptr;
  SymbTable_ptr symb_table = nullptr;
  SymbLayer_ptr layer = nullptr;
  Set_t assignments = nullptr;
  Set_t declared = nullptr;
  int state = 3;  // 0 satisfiable, 1 unsatisfiable, 2 error, 3 not calculated
  node_ptr expr = nullptr;
  int bound = 256;
  // Evaluations the bound stopped, counted from the getter's creation.
  int bound_reached = 0;
};

struct ZelkAssignmentsCollector_TAG : ZelkAssignmentsGetter_TAG {
  // Borrowed: the collector reads it but does not free it on destruction.
  ZelkInstantiator_ptr inst = nullptr;
  // CONS(component name, assignment from the parent) -> result
  hash_ptr cache = nullptr;
  // Cache keys whose result the bound cut: a later use of such a result
  // counts as stopped by the bound as well.
  std::set<node_ptr> cut_keys;
};

namespace {

// The no-solution marker: an address no set has.
int no_solution_tag;
// Compared by address only. It must not be iterated, copied or released like a real set, so code
// receiving a result has to test for it first. It differs from an empty set, which means the
// assumptions hold with nothing left to choose.
Set_t const kNoSolution = (Set_t)&no_solution_tag;
// The cached result of an instance with nothing to assign.
int empty_tag;
// Needed because the cache lookup gives null for a missing key. Storing null for an instance with
// nothing to assign would make it look uncomputed and solve it again at each use.
Set_t const kEmpty = (Set_t)&empty_tag;

NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

// The name of a symbol as an atom (a bare name for DOT(nil, n)).
node_ptr bare_name(TarvoEnv_ptr env, node_ptr sym)
{
  if (sym != nullptr && node_get_type(sym) == DOT && car(sym) == nullptr) sym = cdr(sym);
  return NodeMgr_find_atom(nodes_of(env), sym);
}

// The two markers point at static integers, not at sets, so cached values must be freed through
// this function rather than directly with Set_ReleaseSet.
void release(Set_t s)
{
  if (s != nullptr && s != kNoSolution && s != kEmpty) Set_ReleaseSet(s);
}

// Each (term := value) of an assignment with its parameter name put under
// `context`; the values, constants of their types, stay as they are.
node_ptr contextualize_assignment(TarvoEnv_ptr env, node_ptr a, node_ptr context)
{
  NodeMgr_ptr nodes = nodes_of(env);
  std::vector<node_ptr> items;
  for (node_ptr l = a; l != nullptr; l = cdr(l)) {
    node_ptr e = car(l);
    items.push_back(NodeMgr_find_node(nodes, EQDEF, ZelkNode_concat_contexts(env, context, car(e)), cdr(e)));
  }
  node_ptr out = nullptr;
  for (auto it = items.rbegin(); it != items.rend(); ++it) out = NodeMgr_find_node(nodes, CONS, *it, out);
  return out;
}

Set_t contextualize_set(TarvoEnv_ptr env, Set_t set, node_ptr context)
{
  Set_t out = Set_MakeEmpty();
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    out = Set_AddMember(out, contextualize_assignment(env, (node_ptr)Set_GetMember(set, it), context));
  }
  return out;
}

// `a` combined with `b` as a new set of the caller's.
Set_t unify(TarvoEnv_ptr env, Set_t a, Set_t b)
{
  bool created = false;
  Set_t u = ZelkParamUtil_unify_assignment_sets(env, a, b, &created);
  return created ? u : Set_Copy(u);
}

// The values of an enumerative variable its bit values allow, each as a
// one-element assignment, over the variable's encoding tree.
void get_from_bit_values_rec(TarvoEnv_ptr env, BoolEnc_ptr enc, BitValues_ptr bits, node_ptr var, node_ptr tree,
                             Set_t* out)
{
  NodeMgr_ptr nodes = nodes_of(env);
  switch (node_get_type(tree)) {
  case FALSEEXP: case TRUEEXP: case ATOM: case DOT: case NUMBER:
    *out = Set_AddMember(*out, NodeMgr_find_node(nodes, CONS, NodeMgr_find_node(nodes, EQDEF, var, tree), nullptr));
    return;
  case IFTHENELSE: {
    node_ptr bit = car(car(tree));
    const BitValue v = BitValues_get(bits, BoolEnc_get_index_from_bit(enc, bit));
    if (v == BIT_VALUE_TRUE) {
      get_from_bit_values_rec(env, enc, bits, var, cdr(car(tree)), out);
    } else if (v == BIT_VALUE_FALSE) {
      get_from_bit_values_rec(env, enc, bits, var, cdr(tree), out);
    } else if (v == BIT_VALUE_DONTCARE) {
      // A don't-care bit means the model holds for either value, so both branches are taken. One
      // model can thus yield several values of the variable without another solver call.
      get_from_bit_values_rec(env, enc, bits, var, cdr(tree), out);
      get_from_bit_values_rec(env, enc, bits, var, cdr(car(tree)), out);
    } else {
      break;
    }
    return;
  }
  default: break;
  }
  fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, __func__);
  exit(4);
}

// Names are compared by pointer, so `sym` must be the very node used in the assignment, in the
// form the layer declares it, not a bare or dotted variant.
bool has_pair_for(node_ptr a, node_ptr sym)
{
  for (node_ptr l = a; l != nullptr; l = cdr(l)) {
    if (car(car(l)) == sym) return true;
  }
  return false;
}

}  // namespace

// The order matters: the trux encoder is built on the BDD encoder, which therefore has to be in
// the environment already.
void ZelkEnvUtils_add_trux_and_encoders_to_env(TarvoEnv_ptr env)
{
  Enc_init_bool_encoding(env);
  Enc_init_bdd_encoding(env, nullptr);
  TarvoEnv_set_value(env, ENV_TRUX_ENCODER, TruxEnc_create((BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER), true));
}

// Takes the trux encoder out before the encodings it was built on are shut down.
void ZelkEnvUtils_remove_trux_and_encoders_from_env(TarvoEnv_ptr env)
{
  if (TarvoEnv_has_value(env, ENV_TRUX_ENCODER)) TruxEnc_destroy((TruxEnc_ptr)TarvoEnv_remove_value(env, ENV_TRUX_ENCODER));
  Enc_quit_encodings(env);
}

/* ------------------------------------------------------------ getter */

namespace {

// Shared by the getter and the collector. The encoders are installed in the environment first,
// because the lines after it fetch them from there. They stay installed until getter_deinit
// removes them.
void getter_init(ZelkAssignmentsGetter_ptr self, TarvoEnv_ptr env)
{
  ZelkEnvUtils_add_trux_and_encoders_to_env(env);
  self->env = env;
  self->trux_enc = Trux_get_trux_encoding(env);
  self->bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  self->bool_enc = (BoolEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER);
  self->symb_table = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  self->state = 3;
  self->bound = 256;
}

void getter_deinit(ZelkAssignmentsGetter_ptr self)
{
  // A layer still in place has to be withdrawn while the encoders exist, since clearing it goes
  // through each of them.
  if (self->layer != nullptr) ZelkAssignmentsGetter_clear_symb_layer(self);
  release(self->assignments);
  self->assignments = nullptr;
  ZelkEnvUtils_remove_trux_and_encoders_from_env(self->env);
  Set_ReleaseSet(self->declared);
  self->declared = nullptr;
}

// The gathering loop; errors leave through the error manager.
void evaluate(ZelkAssignmentsGetter_ptr self, node_ptr expr, Set_t* gathered, std::map<node_ptr, BitValues_ptr>& bits)
{
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  ExprMgr_ptr exprs = exprs_of(env);
  MasterPrinter_ptr printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  StreamMgr_ptr streams = (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER);
  for (Set_Iterator_t it = Set_GetFirstIter(self->declared); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto p = (node_ptr)Set_GetMember(self->declared, it);
    SymbType_ptr t = SymbTable_get_var_type(self->symb_table, p);
    // Only enumeratives get a bit vector. The solver reports them bit by bit, and their values
    // have to be decoded from those bits; the other terms arrive with their value directly.
    if (SymbType_is_enum(t)) bits.emplace(p, BitValues_create(self->bool_enc, p));
  }
  // Enumeratives in declaration order.
  std::vector<node_ptr> enums;
  for (Set_Iterator_t it = Set_GetFirstIter(self->declared); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto p = (node_ptr)Set_GetMember(self->declared, it);
    if (bits.count(p) != 0) enums.push_back(p);
  }
  TruxEnc_assert_expr(self->trux_enc, expr);
  // Unsatisfiable is the starting assumption; the first model changes it to satisfiable, and later
  // failed solves leave that as it is.
  self->state = 1;
  while (TruxEnc_solve(self->trux_enc) == 1) {
    // Tested between models, so the set can end up larger than the bound. With a bound of 2 and a
    // first model whose don't-care bits allow three values, three assignments are kept and the
    // search stops at the next model.
    if (Set_GiveCardinality(*gathered) >= self->bound) break;
    self->state = 0;
    node_ptr model = nullptr;
    node_ptr conj = ExprMgr_true(exprs);
    trux_model_iterator mi = trux_create_model_iterator(TruxEnc_get_environment(self->trux_enc));
    trux_term term, value;
    while (!TRUX_ERROR_MODEL_ITERATOR(mi) && trux_model_iterator_has_next(mi) &&
           trux_model_iterator_next(mi, &term, &value) == 0) {
      node_ptr t = TruxEnc_term_to_untimed_expr(self->trux_enc, term);
      node_ptr v = TruxEnc_term_to_untimed_expr(self->trux_enc, value);
      if (BoolEnc_is_var_bit(self->bool_enc, t)) {
        auto b = bits.find(BoolEnc_get_scalar_var_from_bit(self->bool_enc, t));
        // Bits of variables that are not among the declared enumeratives have no entry here and
        // are ignored.
        if (b != bits.end()) {
          BitValues_set(b->second, BoolEnc_get_index_from_bit(self->bool_enc, t),
                        v == ExprMgr_true(exprs) ? BIT_VALUE_TRUE : BIT_VALUE_FALSE);
        }
        continue;
      }
      model = NodeMgr_find_node(nodes, CONS, NodeMgr_find_node(nodes, EQDEF, t, v), model);
      conj = ExprMgr_and(exprs, conj, ExprMgr_equal(exprs, t, v, self->symb_table));
    }
    // Stays null when the model fixes nothing that could be excluded.
    node_ptr blocking = nullptr;
    if (enums.empty()) {
      if (model != nullptr) {
        *gathered = Set_AddMember(*gathered, model);
        blocking = conj;
      }
    } else {
      // The non-enumerative part of the model is the starting point, and the allowed values of
      // each enumerative are multiplied in. With n = 1, two values for p and two for q, this gives
      // four assignments. When the model has no such part, the empty set has to act as neutral in
      // the unification.
      Set_t current = model != nullptr ? Set_MakeSingleton(model) : Set_MakeEmpty();
      for (node_ptr p : enums) {
        Set_t values = Set_MakeEmpty();
        get_from_bit_values_rec(env, self->bool_enc, bits[p], p, BoolEnc_get_var_encoding(self->bool_enc, p), &values);
        Set_t next = unify(env, current, values);
        Set_ReleaseSet(current);
        Set_ReleaseSet(values);
        current = next;
      }
      // False is the neutral start of the disjunction built below, which ends up covering each
      // assignment taken from this model. Excluding them together spares a solver call per
      // combination.
      blocking = ExprMgr_false(exprs);
      for (Set_Iterator_t it = Set_GetFirstIter(current); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
        auto a = (node_ptr)Set_GetMember(current, it);
        *gathered = Set_AddMember(*gathered, a);
        node_ptr c = ExprMgr_true(exprs);
        for (node_ptr l = a; l != nullptr; l = cdr(l)) {
          c = ExprMgr_and(exprs, c, ExprMgr_equal(exprs, car(car(l)), cdr(car(l)), self->symb_table));
        }
        blocking = ExprMgr_or(exprs, blocking, c);
      }
      Set_ReleaseSet(current);
    }
    if (!TRUX_ERROR_MODEL_ITERATOR(mi)) trux_destroy_model_iterator(mi);
    // Without this exit the same formula would be solved again unchanged and the loop would not
    // end. It is taken when there are no enumeratives and the model contains no other term, for
    // example for the formula true over parameters the solver does not mention.
    if (blocking == nullptr) break;
    TruxEnc_assert_expr(self->trux_enc, ExprMgr_not(exprs, blocking));
    // The next model may leave out bits that this one fixed; without the reset they would keep the
    // value of the old model.
    for (auto& kv : bits) BitValues_reset(kv.second);
  }
  if (Set_GiveCardinality(*gathered) >= self->bound) {
    ++self->bound_reached;
    Zelk_warning_or_error_message(env, true,
                                  "Warning: assignments bound for component type reached.\n%d assignments have been "
                                  "considered.\n",
                                  Set_GiveCardinality(*gathered));
  }
  if (self->state != 0) return;
  // The formula holds but the models named no parameter. One empty assignment is put in as the
  // seed that the completion below extends; with an empty set the loop would have nothing to
  // extend and the free parameters would get no values.
  if (Set_IsEmpty(*gathered)) *gathered = Set_AddMember(*gathered, nullptr);
  // Parameters the solver left free take every value of their types.
  std::vector<node_ptr> layer_syms;
  SymbLayerIter li;
  for (SymbLayer_gen_iter(self->layer, &li, STT_ALL); !SymbLayer_iter_is_end(self->layer, &li);
       SymbLayer_iter_next(self->layer, &li)) {
    node_ptr s = SymbLayer_iter_get_symbol(self->layer, &li);
    if (!SymbTable_is_symbol_constant(self->symb_table, s)) layer_syms.push_back(s);
  }
  Set_t result = Set_MakeEmpty();
  for (Set_Iterator_t it = Set_GetFirstIter(*gathered); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto a = (node_ptr)Set_GetMember(*gathered, it);
    // `built` grows by a factor of the number of values per missing parameter. Starting from (n =
    // 1), a free boolean gives 2 lists and a free enumerative with three values then makes 6. The
    // bound was applied to the gathered assignments before this step and does not limit the
    // expansion.
    std::vector<node_ptr> built{a};
    for (node_ptr s : layer_syms) {
      if (has_pair_for(a, s)) continue;
      SymbType_ptr t = SymbTable_get_var_type(self->symb_table, s);
      std::vector<node_ptr> values;
      // A free parameter of infinite type cannot be listed, so the evaluation is abandoned. Only
      // the local result is released here; the gathered set is released by
      // ZelkAssignmentsGetter_evaluate_expr, which also turns the state into error.
      if (SymbType_is_infinite_precision(t)) {
        StreamMgr_nprint_error(streams, printer,
                               "Error: trying to get finite numbers of assignments from expression: '%N', but '%N' "
                               "has infinite assignments.\nPlease add proper bounds for infinite precision "
                               "architectural parameters.\n",
                               expr, s);
        Set_ReleaseSet(result);
        ErrorMgr_tarvo_exit((ErrorMgr_ptr)TarvoEnv_get_value(env, ENV_ERROR_MANAGER), 1);
      } else if (SymbType_is_enum(t)) {
        for (node_ptr v = SymbType_get_enum_type_values(t); v != nullptr; v = cdr(v)) values.push_back(car(v));
      } else {
        // Whatever is neither of infinite precision nor enumerative is treated as boolean.
        values = {ExprMgr_false(exprs), ExprMgr_true(exprs)};
      }
      std::vector<node_ptr> next;
      for (node_ptr b : built) {
        for (node_ptr v : values) {
          node_ptr one = NodeMgr_find_node(nodes, CONS, NodeMgr_find_node(nodes, EQDEF, s, v), nullptr);
          next.push_back(ZelkNode_merge_cons(nodes, b, one));
        }
      }
      built.swap(next);
    }
    for (node_ptr b : built) result = Set_AddMember(result, b);
  }
  // The completed lists replace the gathered ones. An empty list, left when the layer has no
  // parameter, is dropped, so a satisfiable formula with nothing to assign ends with an empty set
  // and state 0.
  Set_ReleaseSet(*gathered);
  *gathered = Set_RemoveMember(result, nullptr);
}

}  // namespace

ZelkAssignmentsGetter_ptr ZelkAssignmentsGetter_create(TarvoEnv_ptr env)
{
  auto self = new ZelkAssignmentsGetter_TAG;
  getter_init(self, env);
  return self;
}

void ZelkAssignmentsGetter_destroy(ZelkAssignmentsGetter_ptr self)
{
  if (self == nullptr) return;
  getter_deinit(self);
  delete self;
}

// Declares those ports and parameters of the component whose bare names are in `names` as
// variables of a new layer. Any earlier layer must have been cleared, because the pointer is
// overwritten. Array symbols are skipped.
void ZelkAssignmentsGetter_set_layer_from_component(ZelkAssignmentsGetter_ptr self, ZelkComponent_ptr component,
                                                    Set_t names)
{
  TarvoEnv_ptr env = self->env;
  self->layer = SymbTable_create_layer(self->symb_table, nullptr, SYMB_LAYER_POS_BOTTOM);
  ZelkCompSymbIter_ptr it = ZelkCompSymbIter_create(component, ZELK_ITER_INTERFACE,
                                                    ZELK_KIND_PORT | ZELK_KIND_PORT2 | ZELK_KIND_PARAMETER);
  for (; !ZelkCompSymbIter_is_end(it); ZelkCompSymbIter_next(it)) {
    node_ptr sym = ZelkCompSymbIter_element(it);
    if (node_get_type(sym) == ARRAY) continue;
    if (!Set_IsMember(names, bare_name(env, sym))) continue;
    node_ptr resolved = ZelkSymbTable_resolve_symbol(self->symb_table, sym, nullptr);
    // Also guards against the same resolved name being met twice by the iterator.
    if (!SymbLayer_can_declare_var(self->layer, resolved)) continue;
    SymbType_ptr t = Compile_InstantiateType(self->symb_table, self->layer, resolved,
                                             ZelkComponent_get_symbol_node_type(component, sym), nullptr);
    SymbLayer_declare_state_var(self->layer, resolved, t);
    self->declared = Set_AddMember(self->declared, resolved);
  }
  ZelkCompSymbIter_destroy(it);
  const char* name = SymbLayer_get_name(self->layer);
  // Done after the declarations, so that the encoders see the complete layer. The boolean encoding
  // goes first, then BDD, then trux, as each was set up in that order.
  BaseEnc_commit_layer(BASE_ENC(self->bool_enc), name);
  BaseEnc_commit_layer(BASE_ENC(self->bdd_enc), name);
  trux_enc_commit_layer(self->trux_enc, name);
}

// Withdraws the layer from the encoders in the reverse of the commit order, and from the symbol
// table last. It does nothing when no layer is set, so it may be called repeatedly.
void ZelkAssignmentsGetter_clear_symb_layer(ZelkAssignmentsGetter_ptr self)
{
  if (self->layer == nullptr) return;
  const char* name = SymbLayer_get_name(self->layer);
  trux_enc_remove_layer(self->trux_enc, name);
  BaseEnc_remove_layer(BASE_ENC(self->bdd_enc), name);
  BaseEnc_remove_layer(BASE_ENC(self->bool_enc), name);
  SymbTable_remove_layer(self->symb_table, self->layer);
  self->layer = nullptr;
  Set_ReleaseSet(self->declared);
  self->declared = nullptr;
}

// Needs a layer set beforehand. Assertions made here, including the blocking ones, stay in the
// solver, so ZelkAssignmentsGetter_clear_assignments has to be called before an unrelated formula
// is evaluated; otherwise the new formula would be solved together with the old ones.
void ZelkAssignmentsGetter_evaluate_expr(ZelkAssignmentsGetter_ptr self, node_ptr expr)
{
  self->expr = expr;
  Set_t gathered = Set_MakeEmpty();
  std::map<node_ptr, BitValues_ptr> bits;
  // The evaluation can leave through the error manager at many points. Catching that here lets the
  // sets and bit vectors be freed below and turns the failure into state 2.
  const bool ok = ErrorMgr_protect((ErrorMgr_ptr)TarvoEnv_get_value(self->env, ENV_ERROR_MANAGER),
                                   [&] { evaluate(self, expr, &gathered, bits); });
  if (!ok) self->state = 2;
  release(self->assignments);
  if (self->state != 0) {
    Set_ReleaseSet(gathered);
    self->assignments = nullptr;
  } else {
    self->assignments = gathered;
  }
  for (auto& kv : bits) BitValues_destroy(kv.second);
}

// The set remains the getter's and is freed by the next evaluation or clear. It is null unless the
// last evaluation was satisfiable.
Set_t ZelkAssignmentsGetter_get_assignments(const ZelkAssignmentsGetter_ptr self) { return self->assignments; }

void ZelkAssignmentsGetter_clear_assignments(ZelkAssignmentsGetter_ptr self)
{
  release(self->assignments);
  self->assignments = nullptr;
  self->state = 3;
  TruxEnc_reset_assertions(self->trux_enc);
}

// After an evaluation one of these three predicates holds; before the first one, or after
// clearing, none does.
bool ZelkAssignmentsGetter_is_expression_sat(const ZelkAssignmentsGetter_ptr self) { return self->state == 0; }
bool ZelkAssignmentsGetter_is_expression_unsat(const ZelkAssignmentsGetter_ptr self) { return self->state == 1; }
bool ZelkAssignmentsGetter_is_expression_error(const ZelkAssignmentsGetter_ptr self) { return self->state == 2; }
bool ZelkAssignmentsGetter_is_expression_calculated(const ZelkAssignmentsGetter_ptr self) { return self->state != 3; }
int ZelkAssignmentsGetter_get_bound(const ZelkAssignmentsGetter_ptr self) { return self->bound; }
void ZelkAssignmentsGetter_set_bound(ZelkAssignmentsGetter_ptr self, int bound) { self->bound = bound; }
// Clearing does not reset this counter. To learn whether some step was cut, compare the value
// before and after it.
int ZelkAssignmentsGetter_get_bound_reached(const ZelkAssignmentsGetter_ptr self) { return self->bound_reached; }
node_ptr ZelkAssignmentsGetter_get_evaluated_expr(const ZelkAssignmentsGetter_ptr self) { return self->expr; }
SymbLayer_ptr ZelkAssignmentsGetter_get_actual_symb_layer(const ZelkAssignmentsGetter_ptr self) { return self->layer; }
SymbTable_ptr ZelkAssignmentsGetter_get_symb_table(const ZelkAssignmentsGetter_ptr self) { return self->symb_table; }

/* ------------------------------------------------------------ collector */

namespace {

// The component's assumptions under the parent's assignment `a`: its own
// assignments (a set of the caller's), none when nothing is left to assign,
// or the no-solution marker (`success` false).
Set_t zelk_collect_assignments_from_param_assump(ZelkAssignmentsCollector_ptr self, ZelkComponent_ptr c, node_ptr a,
                                                 bool* success)
{
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr f = ZelkNode_normalize(env, ZelkComponent_get_joined_parameter_assumptions(c));
  if (f == nullptr) f = ExprMgr_true(exprs_of(env));
  // A copy, because parameters that already have a value are removed from it below, while the
  // handler's set must stay complete.
  Set_t params = Set_Copy(ZelkArchParamHandler_get_component_arch_parameters(self->inst, c));
  // A list may name a parameter twice, and the first pair wins: its value has replaced the name in
  // the formula before the second is looked at. Assumptions may write the name bare or as DOT(nil,
  // name), so both forms are substituted. With n = 2, the formula n < k becomes 2 < k and only k
  // stays open.
  for (node_ptr l = a; l != nullptr; l = cdr(l)) {
    node_ptr name = bare_name(env, car(car(l)));
    node_ptr value = cdr(car(l));
    f = ZelkNode_substitute(nodes, f, name, value);
    f = ZelkNode_substitute(nodes, f, NodeMgr_find_node(nodes, DOT, nullptr, name), value);
    params = Set_RemoveMember(params, name);
  }
  ZelkAssignmentsGetter_set_layer_from_component(self, c, params);
  // The formula over the names as the layer declares them.
  for (Set_Iterator_t it = Set_GetFirstIter(self->declared); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto sym = (node_ptr)Set_GetMember(self->declared, it);
    node_ptr name = bare_name(env, sym);
    if (name != sym) f = ZelkNode_substitute(nodes, f, name, sym);
    node_ptr dotted = NodeMgr_find_node(nodes, DOT, nullptr, name);
    if (dotted != sym) f = ZelkNode_substitute(nodes, f, dotted, sym);
  }
  Set_ReleaseSet(params);
  ZelkAssignmentsGetter_evaluate_expr(self, f);
  Set_t result = nullptr;
  const bool error = ZelkAssignmentsGetter_is_expression_error(self);
  if (!error) {
    if (ZelkAssignmentsGetter_is_expression_unsat(self)) {
      *success = false;
      result = kNoSolution;
    } else {
      *success = true;
      // Parameter names as the instantiator knows them: bare atoms.
      for (Set_Iterator_t it = Set_GetFirstIter(self->assignments); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
        std::vector<node_ptr> items;
        for (node_ptr l = (node_ptr)Set_GetMember(self->assignments, it); l != nullptr; l = cdr(l)) {
          items.push_back(NodeMgr_find_node(nodes, EQDEF, bare_name(env, car(car(l))), cdr(car(l))));
        }
        node_ptr list = nullptr;
        for (auto i = items.rbegin(); i != items.rend(); ++i) list = NodeMgr_find_node(nodes, CONS, *i, list);
        result = Set_AddMember(result, list);
      }
    }
  }
  // The result was rebuilt with bare names above because this releases the getter's own set. The
  // assertions go before the layer whose variables they mention, and both go before the error is
  // raised, which leaves the getter ready for the next component.
  ZelkAssignmentsGetter_clear_assignments(self);
  ZelkAssignmentsGetter_clear_symb_layer(self);
  // The reason was printed where the evaluation failed.
  if (error) Zelk_warning_or_error_message(env, false, "");
  return result;
}

Set_t zelk_collect_assignments_rec(ZelkAssignmentsCollector_ptr self, ZelkComponent_ptr c, node_ptr a, bool r);

// The result of the instance `name` of type `sub` under the values its
// parent's connections give it (the map instance -> list of EQDEF): from
// the cache, or computed (recursively with `recurse`) and cached.
Set_t get_calculated_sub_assignments(ZelkAssignmentsCollector_ptr self, ZelkComponent_ptr sub, node_ptr name,
                                     hash_ptr from_connections, bool recurse)
{
  TarvoEnv_ptr env = self->env;
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr a = (node_ptr)find_assoc(from_connections, ZelkNode_normalize(env, name));
  // The values given for this instance by name go in front of those of
  // its connections, as the instantiation takes them. Without them a value
  // the user gives is searched again (param_assume.jov with
  // "n = 1, s[0].k = 2" gave two configurations, one with s[0].k = 1).
  ZelkParamFileHandler_ptr h = ZelkInstantiator_get_param_file_handler(self->inst);
  // The context names the path of instances down to this one, so that values given by full name
  // are found during the recursion too. It is restored before returning; otherwise the next
  // sibling would be looked up beneath this instance.
  node_ptr saved = ZelkParamFileHandler_get_context(h);
  ZelkParamFileHandler_add_instance_to_context(h, ZelkNode_normalize(env, name));
  hash_ptr given = ZelkParamFileHandler_get_subinst_parameters(
      h, ZelkArchParamHandler_get_component_arch_parameters(self->inst, sub), nullptr);
  for (auto& kv : zelk_int::entries(given)) {
    a = NodeMgr_find_node(nodes, CONS, NodeMgr_find_node(nodes, EQDEF, (node_ptr)kv.first, (node_ptr)kv.second), a);
  }
  free_assoc(given);
  // Two instances of the same type that receive the same list of values share one entry. That
  // works because the cached names are relative to the type, without the instance name.
  node_ptr key = NodeMgr_find_node(nodes, CONS, NodeMgr_find_atom(nodes, ZelkComponent_get_name(sub)), a);
  auto cached = (Set_t)find_assoc(self->cache, key);
  if (cached != nullptr && self->cut_keys.count(key) != 0) ++self->bound_reached;
  if (cached == nullptr) {
    // Recursive calls raise the same counter, so a cut deep down marks the keys above it as well.
    // If a leaf raises it from 0 to 1, both the leaf's key and that of the enclosing instance see
    // a difference and are recorded.
    const int reached = self->bound_reached;
    Set_t r = nullptr;
    if (recurse) {
      // All the way down: every instance of the hierarchy needs its values,
      // or the instantiation leaves the deeper ones parametric (the leaf r
      // of the four levels System, Mid, Low, Leaf kept no value).
      r = zelk_collect_assignments_rec(self, sub, a, false);
    } else {
      bool success = false;
      r = zelk_collect_assignments_from_param_assump(self, sub, a, &success);
      // A failed evaluation is treated as having no solution, so that it is not cached as an empty
      // result.
      if (!success && r != kNoSolution) r = kNoSolution;
    }
    cached = r == kNoSolution ? kNoSolution : Set_IsEmpty(r) ? kEmpty : r;
    insert_assoc(self->cache, key, cached);
    if (self->bound_reached != reached) self->cut_keys.insert(key);
  }
  ZelkParamFileHandler_set_context(h, saved);
  return cached == kEmpty ? nullptr : cached;
}

// The instances of `d` with their types, in the order they are declared
// (the order the sub-type table is filled in).
std::vector<std::pair<node_ptr, ZelkComponent_ptr>> sub_instances(ZelkAssignmentsCollector_ptr self,
                                                                   ZelkComponent_ptr d)
{
  std::vector<std::pair<node_ptr, ZelkComponent_ptr>> out;
  ZelkSpec_ptr spec = ZelkInstantiator_get_zelk_spec(self->inst);
  Olist_ptr subs = ZelkComponent_get_sub_list(d);
  for (Oiter it = Olist_first(subs); !Oiter_is_end(it); it = Oiter_next(it)) {
    // An element is a pair of instance name and type name. Instances whose type the specification
    // does not contain are left out.
    auto sub = (node_ptr)Oiter_element(it);
    ZelkComponent_ptr t = ZelkSpec_get_component(spec, cdr(sub));
    if (t != nullptr) out.emplace_back(car(sub), t);
  }
  return out;
}

// `start` combined with the result of every instance of d, each put under
// its instance name; the no-solution marker (`start` released) as soon as
// an instance has none.
Set_t combine_instances(ZelkAssignmentsCollector_ptr self, ZelkComponent_ptr d, hash_ptr values, bool recurse,
                        Set_t start)
{
  TarvoEnv_ptr env = self->env;
  Set_t current = start;
  for (auto& [name, sub] : sub_instances(self, d)) {
    Set_t got = get_calculated_sub_assignments(self, sub, name, values, recurse);
    if (got == kNoSolution) {
      Set_ReleaseSet(current);
      return kNoSolution;
    }
    // Builds a new set with prefixed names, since `got` is owned by the cache and may serve other
    // instances of the type.
    Set_t put = contextualize_set(env, got, name);
    Set_t next = unify(env, current, put);
    Set_ReleaseSet(put);
    Set_ReleaseSet(current);
    current = next;
  }
  return current;
}

// Returns a set the caller owns, or the no-solution marker. The parent's values `a` steer the
// search but are not repeated in the result. `r` limits the depth: when true, the direct instances
// are solved from their own assumptions only, without descending into theirs.
Set_t zelk_collect_assignments_rec(ZelkAssignmentsCollector_ptr self, ZelkComponent_ptr c, node_ptr a, bool r)
{
  TarvoEnv_ptr env = self->env;
  bool success = false;
  Set_t own = zelk_collect_assignments_from_param_assump(self, c, a, &success);
  if (!success) return own;
  const bool recurse = !r;
  Set_t result = Set_MakeEmpty();
  // Empty here means satisfiable with no open parameter. The component then has a single
  // definition, under the parent's values if there are some, and the result comes from its
  // instances alone.
  if (Set_IsEmpty(own)) {
    // The instances' results are combined as for an own assignment: a
    // configuration gives a value to every instance at once. Their union
    // gave configurations that set one instance only (two instances a, b
    // of a type with a mode: "a.mode = fast" alone).
    ZelkComponent_ptr d = a != nullptr ? ZelkParamCompDefiner_define_component(self->inst, c, a) : c;
    hash_ptr values = ZelkInstantiator_get_params_value_from_connections(self->inst, d);
    result = combine_instances(self, d, values, recurse, result);
    free_assoc(values);
    return result;
  }
  // Tells apart a component for which some assignment worked from one where each was rejected
  // below; the result set alone is not used for that.
  bool any = false;
  for (Set_Iterator_t it = Set_GetFirstIter(own); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto m = (node_ptr)Set_GetMember(own, it);
    // Defined under the parent's values as well as its own: connections
    // that read a parameter the parent set give their sub-instances values
    // (defined under its own values alone, a sub-instance whose parameter a
    // connection sets was refused as "already assigned with connections").
    node_ptr all = ZelkNode_merge_cons(nodes_of(env), m, a);
    ZelkComponent_ptr d = ZelkParamCompDefiner_define_component(self->inst, c, all);
    hash_ptr values = ZelkInstantiator_get_params_value_from_connections(self->inst, d);
    Set_t current = combine_instances(self, d, values, recurse, Set_MakeSingleton(m));
    free_assoc(values);
    // An assignment under which some instance has no solution is dropped, and the others are still
    // tried. If mode = slow makes the assumptions of a sub-instance fail, only the mode = fast
    // assignments remain.
    if (current == kNoSolution) continue;
    any = true;
    result = Set_Union(result, current);
    Set_ReleaseSet(current);
  }
  Set_ReleaseSet(own);
  if (!any) {
    Set_ReleaseSet(result);
    return kNoSolution;
  }
  return result;
}

// Returns true when there is no solution, not when one was found. `*out` is then the marker and
// must not be released; otherwise the set passes to the caller.
bool collect(ZelkAssignmentsCollector_ptr self, ZelkComponent_ptr c, node_ptr a, Set_t* out, bool r)
{
  Set_t got = zelk_collect_assignments_rec(self, c, a, r);
  *out = got;
  return got == kNoSolution;
}

}  // namespace

ZelkAssignmentsCollector_ptr ZelkAssignmentsCollector_create(ZelkInstantiator_ptr inst, TarvoEnv_ptr env)
{
  auto self = new ZelkAssignmentsCollector_TAG;
  getter_init(self, env);
  self->inst = inst;
  self->cache = new_assoc();
  return self;
}

// A collector has to be destroyed here and not through the getter's function, which would neither
// free the cache nor delete the right type. The cached sets are released through the helper that
// passes over the markers.
void ZelkAssignmentsCollector_destroy(ZelkAssignmentsCollector_ptr self)
{
  if (self == nullptr) return;
  for (auto& kv : zelk_int::entries(self->cache)) release((Set_t)kv.second);
  free_assoc(self->cache);
  getter_deinit(self);
  delete self;
}

ZelkInstantiator_ptr ZelkAssignmentsCollector_get_instantiator(const ZelkAssignmentsCollector_ptr self)
{
  return self->inst;
}

void ZelkAssignmentsCollector_set_instantiator(ZelkAssignmentsCollector_ptr self, ZelkInstantiator_ptr inst)
{
  self->inst = inst;
}

// Searches the full depth of the hierarchy. The return value is true when no configuration exists.
bool ZelkAssignmentsCollector_collect(ZelkAssignmentsCollector_ptr self, ZelkComponent_ptr component,
                                      node_ptr assignment, Set_t* result)
{
  return collect(self, component, assignment, result, false);
}

// Differs from the plain collection only in depth: the component's direct instances are covered,
// but the instances inside those are not searched. The return value has the same meaning.
bool ZelkAssignmentsCollector_collect_for_check_refinement(ZelkAssignmentsCollector_ptr self,
                                                           ZelkComponent_ptr component, node_ptr assignment,
                                                           Set_t* result)
{
  return collect(self, component, assignment, result, true);
}

// Callers outside cannot see the marker, so this is their way to recognise it before iterating or
// releasing a result. A null or empty set is not the marker.
bool ZelkAssignmentsCollector_is_no_solution(Set_t result) { return result == kNoSolution; }
