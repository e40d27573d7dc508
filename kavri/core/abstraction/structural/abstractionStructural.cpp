// The structural back end: the concrete model's symbols are copied into a
// layer of the abstract table for one call, INIT, INVAR and TRANS are made
// well-formed formulas, simplified and copied into the abstract
// environment, conditions over scalar variables whose bits are mirrors are
// rewritten over those bits, and every variable other than the predicate
// variables and mirrors is eliminated by the structural quantifier
// elimination, there. A top-level disjunction is abstracted disjunct by
// disjunct, each one under the negation of what the earlier ones gave.
// Everything the call adds to the abstract environment is removed before
// it returns; only the abstract machine remains.
#include <vector>

#include "kavri/core/abstraction/AbstractionMgr.h"
#include "kavri/core/abstraction/abstraction.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/qe/qe.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/bdd/FairnessList.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/BiMap.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"

namespace {

const char* const kConcreteLayer = "__absstructural_cnclay__";

struct StructuralAbsContext {
  TarvoEnv_ptr concrete_env;
  TarvoEnv_ptr abstract_env;
  BiMap_ptr predicates;
  NodeList_ptr mirrors;
  SymbLayer_ptr concrete_layer;
  Set_t important_vars;
  node_ptr pred_constraint;
  hash_ptr bool_cache;
  hash_ptr scalar_mirror_cache;
  MasterCompilePredicateNormaliser_ptr pred_normaliser;
  // The equivalences of the input predicates: they read the inputs or the
  // next state, so they hold on a transition, once, and not in a state.
  // Put in the state constraint (and their next copies kept), the false
  // INVARSPEC next(x) = x of Cegar.InvariantsOverInputsAndNextValues was
  // proved.
  node_ptr step_constraint;
};

SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
ExprMgr_ptr em_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
BddEnc_ptr bdd_of(TarvoEnv_ptr env) { return (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER); }
BoolEnc_ptr bool_of(TarvoEnv_ptr env) { return (BoolEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER); }

const void* const kMarked = (const void*)1;
const void* const kUnmarked = (const void*)2;

node_ptr _expr_to_wff(TarvoEnv_ptr env, node_ptr expr) { return abstraction_expr_to_wff(env, expr); }

bool is_number(int t)
{
  switch (t) {
    case NUMBER:
    case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC:
    case NUMBER_REAL:
    case NUMBER_EXP:
      return true;
    default:
      return false;
  }
}

bool is_failure(node_ptr e) { return e != nullptr && node_get_type(e) == FAILURE; }

// Whether the expression mentions a scalar variable one of whose bits is a
// mirror (the seeded marks).
bool has_scalar_mirrors(StructuralAbsContext& c, node_ptr e)
{
  if (e == nullptr) return false;
  if (auto hit = find_assoc(c.scalar_mirror_cache, e); hit != nullptr) return hit == kMarked;
  const int t = node_get_type(e);
  if (t == ARRAY || t == FALSEEXP || t == TRUEEXP || t == ATOM || t == DOT || t == BIT || is_number(t) || t == FAILURE)
    return false;
  bool r;
  if (t == CASE || t == IFTHENELSE) {
    // A case list counts by its rest alone; its conditions and values are
    // walked as formulas of their own.
    r = !is_failure(cdr(e)) && has_scalar_mirrors(c, cdr(e));
  } else {
    r = has_scalar_mirrors(c, car(e)) || has_scalar_mirrors(c, cdr(e));
  }
  insert_assoc(c.scalar_mirror_cache, e, (void*)(r ? kMarked : kUnmarked));
  return r;
}

// A condition over bits: its Boolean-encoded form when it reads a mirrored
// scalar and can be encoded (an infinite-domain operand cannot).
node_ptr booleanize_normalized(StructuralAbsContext& c, node_ptr e)
{
  if (e == nullptr) return e;
  const int t = node_get_type(e);
  if (t == FALSEEXP || t == TRUEEXP) return e;
  node_ptr key = NodeMgr_find_node(nodes_of(c.abstract_env), CONS, e, nullptr);
  if (auto hit = (node_ptr)find_assoc(c.bool_cache, key)) return hit;
  node_ptr r = e;
  if (t == CASE || t == IFTHENELSE) {
    auto walk = [&](node_ptr x) { return has_scalar_mirrors(c, x) ? booleanize_normalized(c, x) : x; };
    node_ptr rest = is_failure(cdr(e)) ? cdr(e) : walk(cdr(e));
    r = NodeMgr_find_node(nodes_of(c.abstract_env), t,
                          NodeMgr_find_node(nodes_of(c.abstract_env), COLON, walk(car(car(e))), walk(cdr(car(e)))), rest);
  } else if (has_scalar_mirrors(c, e)) {
    hash_ptr memo = new_assoc();
    const bool finite = Compile_is_expr_booleanizable(st_of(c.abstract_env), e, false, memo);
    free_assoc(memo);
    if (finite) r = Compile_detexpr2bexpr(bdd_of(c.abstract_env), e);
  }
  insert_assoc(c.bool_cache, key, r);
  return r;
}

bool is_condition(StructuralAbsContext& c, node_ptr e)
{
  switch (node_get_type(e)) {
    case EQDEF:
    case EQUAL:
    case NOTEQUAL: {
      SymbType_ptr t =
          TypeChecker_get_expression_type(SymbTable_get_type_checker(st_of(c.abstract_env)), car(e), nullptr);
      return t == nullptr || !SymbType_is_boolean(t);
    }
    case LT:
    case GT:
    case LE:
    case GE:
    case SETIN:
    case CAST_BOOL:
      return true;
    default:
      return false;
  }
}

node_ptr booleanize_formula_scalar_mirrors(StructuralAbsContext& c, node_ptr e)
{
  if (e == nullptr) return e;
  const int t = node_get_type(e);
  if (t == ARRAY || t == FALSEEXP || t == TRUEEXP || t == ATOM || t == DOT || t == BIT) return e;
  if (auto hit = (node_ptr)find_assoc(c.bool_cache, e)) return hit;
  NodeMgr_ptr nodes = nodes_of(c.abstract_env);
  node_ptr r;
  if (is_condition(c, e)) {
    r = has_scalar_mirrors(c, e)
            ? booleanize_normalized(c, MasterCompilePredicateNormaliser_normalise_expr(c.pred_normaliser, e, false))
            : e;
  } else if (t == CASE || t == IFTHENELSE) {
    node_ptr branch = NodeMgr_find_node(nodes, COLON, booleanize_formula_scalar_mirrors(c, car(car(e))),
                                        booleanize_formula_scalar_mirrors(c, cdr(car(e))));
    r = NodeMgr_find_node(nodes, t, branch, is_failure(cdr(e)) ? cdr(e) : booleanize_formula_scalar_mirrors(c, cdr(e)));
  } else {
    r = NodeMgr_find_node(nodes, t, booleanize_formula_scalar_mirrors(c, car(e)),
                          cdr(e) != nullptr ? booleanize_formula_scalar_mirrors(c, cdr(e)) : nullptr);
  }
  insert_assoc(c.bool_cache, e, r);
  return r;
}

// The projection of formula & constraint onto the important variables. A
// disjunction is projected disjunct by disjunct; each later disjunct only
// has to add what the earlier ones did not give, so it is projected under
// the negation of their result (a formula over the kept variables, which
// commutes with the elimination: the union is exact).
bdd_handle abstract_formula(StructuralAbsContext& c, QeStructuralOptions opts, node_ptr formula, node_ptr constraint)
{
  TarvoEnv_ptr aenv = c.abstract_env;
  ExprMgr_ptr em = em_of(aenv);
  BddEnc_ptr enc = bdd_of(aenv);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  if (node_get_type(formula) != OR)
    return Qe_Structural_allsmt(aenv, c.important_vars, ExprMgr_and(em, formula, constraint), opts);
  bdd_handle acc = bdd_false(dd);
  node_ptr f = formula;
  for (;;) {
    const bool last = node_get_type(f) != OR;
    bdd_handle r = Qe_Structural_allsmt(aenv, c.important_vars, ExprMgr_and(em, last ? f : car(f), constraint), opts);
    bdd_or_accumulate(dd, &acc, r);
    if (last) {
      bdd_free(dd, r);
      return acc;
    }
    constraint = ExprMgr_and(em, constraint, ExprMgr_not(em, BddEnc_bdd_to_expr(enc, r)));
    bdd_free(dd, r);
    f = cdr(f);
  }
}

// A concrete section as a simplified formula of the abstract environment.
node_ptr section(StructuralAbsContext& c, node_ptr e)
{
  TarvoEnv_ptr cenv = c.concrete_env;
  ExprMgr_ptr em = em_of(cenv);
  if (e == nullptr) return ExprMgr_true(em_of(c.abstract_env));
  e = _expr_to_wff(cenv, e);
  e = Compile_FlattenSexpExpandDefine(st_of(cenv), e, nullptr);
  e = MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(cenv, ENV_NODE_NORMALIZER), e);
  e = ExprMgr_simplify(em, st_of(cenv), e);
  return E2E_port_node(cenv, c.abstract_env, e);
}

void init_context(StructuralAbsContext& c)
{
  TarvoEnv_ptr cenv = c.concrete_env, aenv = c.abstract_env;
  SymbTable_ptr ast = st_of(aenv);
  ExprMgr_ptr aem = em_of(aenv);
  if (!SymbTable_layer_class_exists(ast, QE_LAYER_CLASS)) SymbTable_create_layer_class(ast, QE_LAYER_CLASS);
  c.concrete_layer = SymbTable_create_layer(ast, kConcreteLayer, SYMB_LAYER_POS_BOTTOM);
  SymbTable_layer_add_to_class(ast, kConcreteLayer, QE_LAYER_CLASS);
  E2E_declare_from_layer_class(st_of(cenv), ABSTRACTION_MODEL_CLASS, ast, c.concrete_layer);
  abstraction_add_layers_of_class_to_class(ast, ABSTRACTION_MODEL_CLASS, QE_LAYER_CLASS);
  abstraction_add_bool_layers_of_class_to_class(ast, ABSTRACTION_MODEL_CLASS, QE_LAYER_CLASS);
  BaseEnc_commit_layer(BASE_ENC(bool_of(aenv)), kConcreteLayer);
  BaseEnc_commit_layer(BASE_ENC(bdd_of(aenv)), kConcreteLayer);
  trux_enc_commit_layer(Trux_get_trux_encoding(aenv), kConcreteLayer);
  // The bits of the copied scalars are eliminated like the scalars: the
  // rewriting over mirrored bits encodes whole conditions. Left out of the
  // elimination, the bits stayed free and the abstract relation lost
  // concrete transitions (Abstraction.BackEndsAgreeAndOverApproximate,
  // structural, seed 2).
  const char* bits = BoolEnc_scalar_layer_to_bool_layer(bool_of(aenv), kConcreteLayer);
  if (SymbTable_has_layer(ast, bits)) SymbTable_layer_add_to_class(ast, bits, QE_LAYER_CLASS);

  c.important_vars = Set_MakeEmpty();
  c.pred_constraint = ExprMgr_true(aem);
  c.step_constraint = ExprMgr_true(aem);
  NodeList_ptr preds = BiMap_domain(c.predicates);
  for (ListIter_ptr it = NodeList_get_first_iter(preds); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto p = (node_ptr)NodeList_get_elem_at(preds, it);
    auto a = (node_ptr)BiMap_get(c.predicates, p);
    node_ptr eq = ExprMgr_iff(aem, a, E2E_port_node(cenv, aenv, p));
    c.important_vars = Set_AddMember(c.important_vars, a);
    if (SymbTable_is_symbol_input_var(ast, a)) {
      c.step_constraint = ExprMgr_and(aem, c.step_constraint, eq);
      continue;
    }
    c.important_vars = Set_AddMember(c.important_vars, ExprMgr_next(aem, a, ast));
    c.pred_constraint = ExprMgr_and(aem, c.pred_constraint, eq);
  }
  BoolEnc_ptr cbool = bool_of(cenv);
  BoolEnc_ptr abool = bool_of(aenv);
  c.scalar_mirror_cache = new_assoc();
  for (ListIter_ptr it = NodeList_get_first_iter(c.mirrors); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto m = (node_ptr)NodeList_get_elem_at(c.mirrors, it);
    const bool bit = node_get_type(m) == BIT;
    node_ptr scalar = E2E_port_node(cenv, aenv, bit ? car(m) : m);
    node_ptr am = bit ? BoolEnc_make_var_bit(abool, scalar, BoolEnc_get_index_from_bit(cbool, m)) : scalar;
    c.important_vars = Set_AddMember(c.important_vars, am);
    if (!SymbTable_is_symbol_input_var(ast, scalar)) c.important_vars = Set_AddMember(c.important_vars, ExprMgr_next(aem, am, ast));
    if (BoolEnc_is_var_bit(abool, am)) insert_assoc(c.scalar_mirror_cache, BoolEnc_get_scalar_var_from_bit(abool, am), (void*)kMarked);
  }
  c.bool_cache = new_assoc();
  c.pred_normaliser = MasterCompilePredicateNormaliser_create(ast);
}

void quit_context(StructuralAbsContext& c)
{
  TarvoEnv_ptr aenv = c.abstract_env;
  SymbTable_ptr ast = st_of(aenv);
  MasterCompilePredicateNormaliser_destroy(c.pred_normaliser);
  free_assoc(c.bool_cache);
  free_assoc(c.scalar_mirror_cache);
  Set_ReleaseSet(c.important_vars);
  const char* bits = BoolEnc_scalar_layer_to_bool_layer(bool_of(aenv), kConcreteLayer);
  if (SymbTable_has_layer(ast, bits) && SymbTable_is_layer_in_class(ast, bits, QE_LAYER_CLASS))
    SymbTable_layer_remove_from_class(ast, bits, QE_LAYER_CLASS);
  trux_enc_remove_layer(Trux_get_trux_encoding(aenv), kConcreteLayer);
  BaseEnc_remove_layer(BASE_ENC(bdd_of(aenv)), kConcreteLayer);
  BaseEnc_remove_layer(BASE_ENC(bool_of(aenv)), kConcreteLayer);
  abstraction_remove_layers_of_class_from_class(ast, ABSTRACTION_MODEL_CLASS, QE_LAYER_CLASS);
  abstraction_remove_bool_layers_of_class_from_class(ast, ABSTRACTION_MODEL_CLASS, QE_LAYER_CLASS);
  SymbTable_layer_remove_from_class(ast, kConcreteLayer, QE_LAYER_CLASS);
  SymbTable_remove_layer(ast, c.concrete_layer);
}

}  // namespace

BddFsm_ptr Abstraction_Structural_overapprox_bddfsm_from_sexpfsm(TarvoEnv_ptr concrete_env, TarvoEnv_ptr abstract_env,
                                                                 BiMap_ptr predicates, NodeList_ptr mirrors,
                                                                 SexpFsm_ptr fsm, QeStructuralOptions opts)
{
  StructuralAbsContext c{};
  c.concrete_env = concrete_env;
  c.abstract_env = abstract_env;
  c.predicates = predicates;
  c.mirrors = mirrors;
  init_context(c);
  Qe_init(abstract_env);
  DDMgr_ptr dd = BddEnc_get_dd_manager(bdd_of(abstract_env));
  JusticeList_ptr justice = JusticeList_create(dd);
  CompassionList_ptr compassion = CompassionList_create(dd);
  ExprMgr_ptr aem = em_of(abstract_env);
  bdd_handle init = nullptr, trans = nullptr;
  // Initial states and transitions; the concrete input constraints do not
  // enter (the abstraction keeps every input).
  const bool ok = ErrorMgr_protect(ErrorMgr_of(abstract_env), [&] {
    node_ptr init_f = section(c, SexpFsm_get_init(fsm));
    node_ptr invar = section(c, SexpFsm_get_invar(fsm));
    node_ptr trans_f = section(c, SexpFsm_get_trans(fsm));
    auto B = [&](node_ptr e) { return booleanize_formula_scalar_mirrors(c, e); };
    init = abstract_formula(c, opts, B(init_f), B(ExprMgr_and(aem, c.pred_constraint, invar)));
    node_ptr n = ExprMgr_and(aem, c.pred_constraint, invar);
    node_ptr step = ExprMgr_and(aem, ExprMgr_and(aem, n, abstraction_make_next(abstract_env, n)), c.step_constraint);
    trans = abstract_formula(c, opts, B(trans_f), B(step));
  });
  BddFsm_ptr result = nullptr;
  if (ok) result = abstraction_bddfsm_from_bdd(abstract_env, init, trans, justice, compassion);
  if (init != nullptr) bdd_free(dd, init);
  if (trans != nullptr) bdd_free(dd, trans);
  Qe_quit(abstract_env);
  quit_context(c);
  if (!ok) {
    FairnessList_destroy(FAIRNESS_LIST(justice));
    FairnessList_destroy(FAIRNESS_LIST(compassion));
    ErrorMgr_rpterr(ErrorMgr_of(abstract_env), nullptr);
  }
  return result;
}
