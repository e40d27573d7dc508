// The transcendental checker, normalizer, flattener and dependency walkers
// and their packages.
#include "kavri/core/parvend/transc/TranscendentalWalkers.h"

#include <cstdio>
#include <cstdlib>

#include "kavri/core/parvend/transc/TranscendentalPrinter.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/dependency/DependencyBase.h"
#include "tarvo/core/compile/flattening/FlattenerBase.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/compile/type_checking/checkers/CheckerBase.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/node/normalizers/NormalizerBase.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Gives the transcendental node types their meaning at four stages: types, normal forms, flattened
// copies and variable dependencies. Each stage is a walker record whose function pointer is set in
// a create or init routine; it sends operands back to its master and builds its own result from
// theirs. The package init routines put the walkers into the masters found in the environment, and
// the quit routines take them out by name and destroy them. The checker package also declares pi
// in a symbol layer of its own, which has to leave the encodings before it leaves the symbol
// table.
const char* const kCheckerName = "Transcendental Checker";
const char* const kNormalizerName = "Trascendental Normalizer";
const char* const kFlattenerName = "Transcendental Flattener";
const char* const kDependencyName = "Transcendental Dependency Calculator";
const char* const kArtifacts = "Artifacts Class";
// Indexed by node type minus SIN_FUN, so a new function must go in at the position its node type
// has.
const char* const kOperators[] = {"sin", "cos", "tan", "ln", "exp", "pow", "asin", "acos", "atan", "sqrt", "PI"};

TarvoEnv_ptr env_of(void* walker) { return EnvObject_get_environment(ENV_OBJECT(walker)); }
// POW_FUN lies inside the range but has two operands; letting it pass as unary would lose the
// exponent.
bool is_unary(int t) { return t >= SIN_FUN && t <= SQRT_FUN && t != POW_FUN; }

/* ----------------------------------------------------------- checker */

bool transcendental_checker_viol_handler(CheckerBase_ptr self, TypeViolationKind kind, node_ptr expr)
{
  // The return value tells check_expr how to go on: true gives the expression the error type,
  // false lets it pass as real.
  auto tc = (TypeChecker_ptr)NODE_WALKER(self)->master;
  OptsHandler_ptr opts = OptsHandler_of(env_of(self));
  node_ptr context = nullptr;
  // The memo key passed in may be a CONTEXT node round the expression. It is taken apart because
  // the operator lookup needs the bare expression and the operand types need the context.
  if (expr != nullptr && node_get_type(expr) == CONTEXT) {
    context = car(expr);
    expr = cdr(expr);
  }
  // TC_VIOLATION_PARAMS_TYPE_ERROR, the kind raised by check_expr below, matches neither test and
  // so is an error. A back-compatibility violation is a warning with the backward option and an
  // error without it.
  const bool warning = kind == TC_VIOLATION_TYPE_WARNING || (kind == TC_VIOLATION_TYPE_BACK_COMP && opt_backward_comp(opts));
  FILE* err = type_checker_err_file(tc);
  if (warning) {
    if (!opt_type_checking_warning_on(opts)) return false;
    type_checker_print_error_message(tc, expr, false);
    fprintf(err, "potentially incorrect ");
  } else {
    type_checker_print_error_message(tc, expr, true);
    fprintf(err, "illegal ");
  }
  const int t = node_get_type(expr);
  if (t == PI_CONST) {
    fprintf(err, "\n");
  } else {
    fprintf(err, "operand types of: %s\" : ", kOperators[t - SIN_FUN]);
    checker_base_print_type(self, err, car(expr), context);
    if (t == POW_FUN) {
      fprintf(err, ",");
      checker_base_print_type(self, err, cdr(expr), context);
    }
    fprintf(err, "\n");
  }
  return !warning;
}

// Looks the type up by expression and context, and on a miss derives it from the operand types.
// pow of 2 and 3 is integer, pow of 2.5 and 3 is real, and pow of 2 and 0.5 goes to the violation
// handler.
SymbType_ptr transcendental_checker_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context)
{
  auto tc = (TypeChecker_ptr)NODE_WALKER(self)->master;
  TarvoEnv_ptr env = env_of(self);
  node_ptr key = type_checker_memo_key(tc, expr, context);
  SymbType_ptr memo = tc_lookup_expr_type(tc, key);
  if (memo != nullptr) return memo;
  const int t = node_get_type(expr);
  auto numeric = [](SymbType_ptr ty) { return SymbType_is_integer(ty) || SymbType_is_real(ty); };
  SymbType_ptr result = nullptr;
  if (is_unary(t)) {
    SymbType_ptr a = checker_base_throw_check_expr(self, car(expr), context);
    // An operand of the error type is reported here too: only integer and
    // real operands are accepted.
    if (numeric(a)) result = SymbTablePkg_real_type(env);
    else if (self->viol_handler(self, TC_VIOLATION_PARAMS_TYPE_ERROR, key)) result = SymbTablePkg_error_type(env);
    else result = SymbTablePkg_real_type(env);
  } else if (t == POW_FUN) {
    // Both operands are checked before either type is judged, so errors inside the exponent are
    // reported even when the base is already unusable.
    SymbType_ptr b = checker_base_throw_check_expr(self, car(expr), context);
    SymbType_ptr e = checker_base_throw_check_expr(self, cdr(expr), context);
    if (SymbType_is_integer(b) && SymbType_is_integer(e)) result = SymbTablePkg_integer_type(env);
    else if (SymbType_is_real(b) && SymbType_is_integer(e)) result = SymbTablePkg_real_type(env);
    else if (self->viol_handler(self, TC_VIOLATION_PARAMS_TYPE_ERROR, key)) result = SymbTablePkg_error_type(env);
    else result = SymbTablePkg_real_type(env);
  } else if (t == PI_CONST) {
    result = SymbTablePkg_real_type(env);
  } else {
    ErrorMgr_internal_error(ErrorMgr_of(env), "transcendental_checker_check_expr: not supported type");
  }
  // The error type is stored too, so a later check of the same key returns at the lookup and does
  // not report again.
  return tc_set_expression_type(tc, key, result);
}

/* -------------------------------------------------------- normalizer */

node_ptr transcendental_normalizer_normalize_node(NormalizerBase_ptr self, node_ptr n)
{
  // NodeMgr_find_node returns the existing node for the same type and children, so equal terms
  // become one pointer once their operands are normalised.
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_NODE_MGR);
  const int t = node_get_type(n);
  if (is_unary(t)) return NodeMgr_find_node(nodes, t, normalizer_base_throw_normalize_node(self, car(n)), nullptr);
  if (t == POW_FUN) {
    node_ptr e = normalizer_base_throw_normalize_node(self, cdr(n));
    node_ptr b = normalizer_base_throw_normalize_node(self, car(n));
    return NodeMgr_find_node(nodes, POW_FUN, b, e);
  }
  if (t == PI_CONST) return NodeMgr_find_node(nodes, PI_CONST, nullptr, nullptr);
  // There is no normal form for another type, such as the reserved TRANSCENDENTAL_FIRST, so the
  // process ends with status 4 instead of returning a node.
  fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, __func__);
  exit(4);
}

void normalizer_finalize(Object_ptr object, void*)
{
  // The base part lives inside the record and must be released before its memory goes; the other
  // two finalizers keep the same order.
  normalizer_base_deinit(NORMALIZER_BASE(object));
  free(object);
}

/* --------------------------------------------------------- flattener */

node_ptr transcendental_flattener_flatten(FlattenerBase_ptr self, SymbTable_ptr st, hash_ptr def_hash, node_ptr expr,
                                          node_ptr context, int mode)
{
  if (expr == nullptr) return nullptr;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_NODE_MGR);
  const int t = node_get_type(expr);
  if (is_unary(t)) {
    node_ptr operand = flattener_base_throw_flatten(self, st, def_hash, car(expr), context, mode);
    // NodeMgr_new_node does not look for an equal node: flattening sin(x) twice gives two
    // pointers, so results cannot be compared by address.
    return NodeMgr_new_node(nodes, t, operand, nullptr);
  }
  if (t == POW_FUN) {
    node_ptr base = flattener_base_throw_flatten(self, st, def_hash, car(expr), context, mode);
    node_ptr exponent = flattener_base_throw_flatten(self, st, def_hash, cdr(expr), context, mode);
    return NodeMgr_new_node(nodes, POW_FUN, base, exponent);
  }
  if (t == PI_CONST) return NodeMgr_find_node(nodes, PI_CONST, nullptr, nullptr);
  return nullptr;
}

void flattener_finalize(Object_ptr object, void*)
{
  flattener_base_deinit(FLATTENER_BASE(object));
  free(object);
}

/* -------------------------------------------------------- dependency */

SymbTable_ptr symbols_of(TarvoEnv_ptr env);

// The operand's own walker finds the symbols; this one passes filter and time settings through
// unchanged and hands back that set. A cache, if given, is written at the end but not consulted
// here.
Set_t transcendental_dependency_get_dependencies(DependencyBase_ptr self, SymbTable_ptr st, node_ptr expr,
                                                 node_ptr context, int filter, bool preserve_time, int time,
                                                 hash_ptr cache)
{
  // A zero filter asks for no kind of symbol, so the answer is known without visiting the
  // operands. Nothing is cached on this path.
  if (expr == nullptr || filter == 0) return Set_MakeEmpty();
  TarvoEnv_ptr env = env_of(self);
  Tuple5_TAG key;
  formula_dependency_mk_hash_key(expr, context, filter, preserve_time, time, &key);
  const int t = node_get_type(expr);
  Set_t result = nullptr;
  if (t == POW_FUN) {
    // The exponent is resolved, and the base's dependencies are computed,
    // over the environment's symbol table.
    SymbTable_ptr est = symbols_of(env);
    if (est == nullptr) est = st;
    node_ptr k = CompileFlatten_resolve_number(est, cdr(expr), context);
    // The exponent is resolved just to learn that it is a constant. One that resolves to 2 adds
    // nothing to the set; one that does not resolve to a NUMBER is reported as an error.
    if (k == nullptr || node_get_type(k) != NUMBER) {
      ErrorMgr_error_not_constant_number_expression(ErrorMgr_of(env), cdr(expr));
    }
    result = dependency_base_throw_get_dependencies(self, est, car(expr), context, filter, preserve_time, time, cache);
  } else if (is_unary(t)) {
    result = dependency_base_throw_get_dependencies(self, st, car(expr), context, filter, preserve_time, time, cache);
  } else if (t == PI_CONST) {
    result = Set_MakeEmpty();
  } else {
    StreamMgr_print_error(StreamMgr_of(env), "\ntranscendental_dependency_get_dependencies: Reached undefined connective (%d)\n", t);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  if (cache != nullptr) {
    // An empty set is stored as DEPENDENCY_MEMO_EMPTY, so code reading the cache must turn that
    // marker back into an empty set.
    formula_dependency_insert_hash(cache, &key, Set_IsEmpty(result) ? DEPENDENCY_MEMO_EMPTY : result);
  }
  return result;
}

void dependency_finalize(Object_ptr object, void*)
{
  dependency_base_deinit(DEPENDENCY_BASE(object));
  free(object);
}

// Registers a new walker in the master under `key` unless a walker of that
// name is there already.
void register_in(TarvoEnv_ptr env, const char* key, const char* name, NodeWalker_ptr (*make)(TarvoEnv_ptr, const char*))
{
  // Without a master under this key the call does nothing. The `make` argument is a plain function
  // pointer, so a lambda given for it must not capture.
  if (!TarvoEnv_has_value(env, key)) return;
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, key);
  if (MasterNodeWalker_get_walker(master, name) != nullptr) return;
  // A range another walker covers is refused by the master with its error;
  // the refused walker is freed on the way out.
  NodeWalker_ptr walker = make(env, name);
  try {
    // Unlike the normalizer package, this path does not ask about a collision beforehand, so an
    // overlap reaches the caller as an exception.
    MasterNodeWalker_register_walker(master, walker);
  } catch (...) {
    NodeWalker_destroy(walker);
    throw;
  }
}

void unregister_from(TarvoEnv_ptr env, const char* key, const char* name)
{
  if (!TarvoEnv_has_value(env, key)) return;
  NodeWalker_ptr w = MasterNodeWalker_unregister_walker((MasterNodeWalker_ptr)TarvoEnv_get_value(env, key), name);
  if (w != nullptr) NodeWalker_destroy(w);
}

// Null means that the environment holds no symbol table: the checker package then does nothing,
// and the dependency walker uses the table it was given.
SymbTable_ptr symbols_of(TarvoEnv_ptr env)
{
  return TarvoEnv_has_value(env, ENV_SYMB_TABLE) ? (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE) : nullptr;
}

}  // namespace

// Works on a record the caller has allocated. check_expr reaches the handler through the record,
// so replacing viol_handler changes what is reported or tolerated and keeps the typing rules.
void transcendental_checker_init(CheckerBase_ptr self, TarvoEnv_ptr env)
{
  checker_base_init(self, env, kCheckerName, TRANSCENDENTAL_FIRST, TRANSCENDENTAL_COUNT);
  self->check_expr = transcendental_checker_check_expr;
  self->viol_handler = transcendental_checker_viol_handler;
}

CheckerBase_ptr TranscendentalChecker_create(TarvoEnv_ptr env)
{
  CheckerBase_ptr self = ALLOC(CheckerBase_TAG, 1);
  transcendental_checker_init(self, env);
  return self;
}

void TranscendentalChecker_destroy(CheckerBase_ptr self) { NodeWalker_destroy(NODE_WALKER(self)); }

// Does nothing for a null type checker or one that already has this walker. On a collision the new
// walker is destroyed here and the exception goes on to the caller.
void TranscendentalChecker_register(TypeChecker_ptr checker)
{
  auto tc = (MasterNodeWalker_ptr)checker;
  if (tc == nullptr || MasterNodeWalker_get_walker(tc, kCheckerName) != nullptr) return;
  CheckerBase_ptr walker = TranscendentalChecker_create(env_of(tc));
  try {
    MasterNodeWalker_register_walker(tc, NODE_WALKER(walker));
  } catch (...) {
    TranscendentalChecker_destroy(walker);
    throw;
  }
}

NormalizerBase_ptr TranscendentalNormalizer_create(TarvoEnv_ptr env, const char* name)
{
  NormalizerBase_ptr self = ALLOC(NormalizerBase_TAG, 1);
  normalizer_base_init(self, env, name, TRANSCENDENTAL_FIRST, TRANSCENDENTAL_COUNT, true);
  self->normalize_node = transcendental_normalizer_normalize_node;
  OBJECT(self)->finalize = normalizer_finalize;
  return self;
}

void TranscendentalNormalizer_destroy(NormalizerBase_ptr self) { NodeWalker_destroy(NODE_WALKER(self)); }

// Sets up the pi layer, then the checker. Either part is skipped when it is already there, so a
// repeated init adds nothing.
void TranscendentalCheckerPkg_init(TarvoEnv_ptr env)
{
  SymbTable_ptr st = symbols_of(env);
  if (st == nullptr) return;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  if (SymbTable_get_layer(st, TRANSCENDENTAL_PI_LAYER) == nullptr) {
    SymbLayer_ptr layer = SymbTable_create_layer(st, TRANSCENDENTAL_PI_LAYER, SYMB_LAYER_POS_BOTTOM);
    // The class may hold other layers, so it is created only when missing; quit takes this layer
    // out and leaves the class.
    if (!SymbTable_layer_class_exists(st, kArtifacts)) SymbTable_create_layer_class(st, kArtifacts);
    SymbTable_layer_add_to_class(st, TRANSCENDENTAL_PI_LAYER, kArtifacts);
    // The constant is the shared PI_CONST node, the same pointer the normalizer and the flattener
    // return for pi, so their results refer to the declared symbol.
    SymbLayer_declare_constant(layer, NodeMgr_find_node(nodes, PI_CONST, nullptr, nullptr));
  }
  TranscendentalChecker_register(SymbTable_get_type_checker(st));
}

// Works from the users of the layer inwards: encodings, layer class, symbol table, then the
// checker walker. Removing the layer from the table first would leave the encodings referring to a
// layer that is gone.
void TranscendentalCheckerPkg_quit(TarvoEnv_ptr env)
{
  SymbTable_ptr st = symbols_of(env);
  if (st == nullptr) return;
  SymbLayer_ptr layer = SymbTable_get_layer(st, TRANSCENDENTAL_PI_LAYER);
  if (layer != nullptr) {
    if (TarvoEnv_has_value(env, ENV_BDD_ENCODER)) {
      auto bdd = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
      BaseEnc_ptr boolean = BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(bdd)));
      // The two encodings are tested separately because the layer may have been committed to one
      // and not the other.
      if (BaseEnc_layer_occurs(BASE_ENC(bdd), TRANSCENDENTAL_PI_LAYER)) BaseEnc_remove_layer(BASE_ENC(bdd), TRANSCENDENTAL_PI_LAYER);
      if (BaseEnc_layer_occurs(boolean, TRANSCENDENTAL_PI_LAYER)) BaseEnc_remove_layer(boolean, TRANSCENDENTAL_PI_LAYER);
    }
    if (SymbTable_layer_class_exists(st, kArtifacts)) SymbTable_layer_remove_from_class(st, TRANSCENDENTAL_PI_LAYER, kArtifacts);
    SymbTable_remove_layer(st, layer);
  }
  NodeWalker_ptr w = MasterNodeWalker_unregister_walker((MasterNodeWalker_ptr)SymbTable_get_type_checker(st), kCheckerName);
  if (w != nullptr) NodeWalker_destroy(w);
}

void TranscendentalNormalizerPkg_init(TarvoEnv_ptr env)
{
  if (!TarvoEnv_has_value(env, ENV_NODE_NORMALIZER)) return;
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  if (MasterNodeWalker_get_walker(master, kNormalizerName) != nullptr) return;
  NormalizerBase_ptr n = TranscendentalNormalizer_create(env, kNormalizerName);
  // The hybrid front end normalises the function terms when it started
  // first (its normaliser stands in only where none covers the range):
  // its walker then stays. Registering over it would abort the hybrid
  // engines' checks with a collision report (the process ends in start-up
  // when another normaliser of the range was registered first).
  if (master_node_walker_find_colliding(master, NODE_WALKER(n)) != nullptr) {
    TranscendentalNormalizer_destroy(n);
    return;
  }
  MasterNodeWalker_register_walker(master, NODE_WALKER(n));
}

void TranscendentalNormalizerPkg_quit(TarvoEnv_ptr env)
{
  if (!TarvoEnv_has_value(env, ENV_NODE_NORMALIZER)) return;
  // If init left another walker in charge, nothing is registered under kNormalizerName and that
  // walker stays.
  NodeWalker_ptr w =
      MasterNodeWalker_unregister_walker((MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER), kNormalizerName);
  if (w != nullptr) NodeWalker_destroy(w);
}

FlattenerBase_ptr TranscendentalFlattener_create(TarvoEnv_ptr env, const char* name)
{
  FlattenerBase_ptr self = ALLOC(FlattenerBase_TAG, 1);
  flattener_base_init(self, env, name, TRANSCENDENTAL_FIRST, TRANSCENDENTAL_COUNT, true);
  self->flatten = transcendental_flattener_flatten;
  OBJECT(self)->finalize = flattener_finalize;
  return self;
}

void TranscendentalFlattener_destroy(FlattenerBase_ptr self) { NodeWalker_destroy(NODE_WALKER(self)); }

void TranscendentalFlattenerPkg_init(TarvoEnv_ptr env)
{
  // The lambda adapts the typed create function to the NodeWalker_ptr result that register_in
  // expects.
  register_in(env, ENV_FLATTENER, kFlattenerName,
              [](TarvoEnv_ptr e, const char* n) { return NODE_WALKER(TranscendentalFlattener_create(e, n)); });
}

void TranscendentalFlattenerPkg_quit(TarvoEnv_ptr env) { unregister_from(env, ENV_FLATTENER, kFlattenerName); }

DependencyBase_ptr TranscendentalDependency_create(TarvoEnv_ptr env, const char* name)
{
  DependencyBase_ptr self = ALLOC(DependencyBase_TAG, 1);
  dependency_base_init(self, env, name, TRANSCENDENTAL_FIRST, TRANSCENDENTAL_COUNT, true);
  self->get_dependencies = transcendental_dependency_get_dependencies;
  OBJECT(self)->finalize = dependency_finalize;
  return self;
}

void TranscendentalDependency_destroy(DependencyBase_ptr self) { NodeWalker_destroy(NODE_WALKER(self)); }

void TranscendentalDependencyPkg_init(TarvoEnv_ptr env)
{
  register_in(env, ENV_DEPENDENCY, kDependencyName,
              [](TarvoEnv_ptr e, const char* n) { return NODE_WALKER(TranscendentalDependency_create(e, n)); });
}

void TranscendentalDependencyPkg_quit(TarvoEnv_ptr env) { unregister_from(env, ENV_DEPENDENCY, kDependencyName); }
