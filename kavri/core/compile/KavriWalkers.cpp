// Predicate extraction and normalisation of the extended nodes, their
// dependencies and their flattening.
//
// Extraction: an at-expression of a non-boolean type contributes the
// values of its value operand plus the at-expression itself (flattened); a
// boolean one contributes the predicates of its value operand, an empty
// set meaning "any boolean". Normalisation rebuilds PLUS_INFINITY and the
// at-expressions from their normalised operands. Results are memoised in
// the objects the walkers work for, with the core's keys.
#include "kavri/core/compile/KavriWalkers.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

constexpr int kFirst = 100;
constexpr size_t kCount = 175;  // 100..274
const char* const kExtractorName = "Kavri Predicate Extractor";
const char* const kNormaliserName = "Kavri Predicate Normaliser";

// In both kinds of at-expression car is the value and cdr the condition.
bool is_at_expr(int t) { return t == AT_NEXT || t == AT_LAST; }

TarvoEnv_ptr env_of(SymbTable_ptr st) { return EnvObject_get_environment(ENV_OBJECT(st)); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

// Shared by the extractor and the normaliser: neither needs more than the base walker's cleanup,
// which has to run before the storage is freed.
void pne_walker_finalize(Object_ptr object, void*)
{
  node_walker_deinit(NODE_WALKER(object));
  MMfree(object);
}

/* ------------------------------------------------------------- extraction */

Set_t throw_compute(PredicateExtractorBase_ptr self, PredicateExtractorSupport* s, node_ptr e, node_ptr context)
{
  // A node in this walker's range skips the lookup in the master and goes straight to the function
  // pointer, so a derived extractor is still honoured. The range includes null, which comes back
  // as an empty set.
  if (NodeWalker_can_handle(NODE_WALKER(self), e)) return self->compute_preds(self, s, e, context);
  auto w = (PredicateExtractorBase_ptr)pne_find_walker(self->master, e, "extractor");
  return w->compute_preds(w, s, e, context);
}

// Some Set_t values are small integers used as markers, not pointers to sets. Test for them before
// calling Set_Copy or Set_IsEmpty on a result. Null isn't a marker: it falls outside 1 to 4.
bool is_marker(Set_t s) { return (uintptr_t)s >= 1 && (uintptr_t)s <= 4; }

/* ---------------------------------------------------------- normalisation */

node_ptr throw_normalise(PredicateNormaliserBase_ptr self, PredicateNormaliserSupport* s, node_ptr e,
                         node_ptr context, bool expand)
{
  // Same dispatch as in extraction, with the expand flag handed down unchanged so that a whole
  // tree is normalised in one mode.
  if (NodeWalker_can_handle(NODE_WALKER(self), e)) return self->normalise_expr(self, s, e, context, expand);
  auto w = (PredicateNormaliserBase_ptr)pne_find_walker(self->master, e, "normaliser");
  return w->normalise_expr(w, s, e, context, expand);
}

void throw_get_predicates(PredicateNormaliserBase_ptr self, PredicateNormaliserSupport* s, Set_t* preds, node_ptr e)
{
  // Nothing is returned; the predicates gather in the set behind preds, which is shared by the
  // whole walk.
  if (NodeWalker_can_handle(NODE_WALKER(self), e)) {
    self->get_predicates_only(self, s, preds, e);
    return;
  }
  auto w = (PredicateNormaliserBase_ptr)pne_find_walker(self->master, e, "normaliser");
  w->get_predicates_only(w, s, preds, e);
}

/* ------------------------------------------------------------- normalizer */

node_ptr kavri_normalizer_normalize_node(NormalizerBase_ptr self, node_ptr node)
{
  if (node == nullptr) return nullptr;
  const int t = node_get_type(node);
  // Only at-expressions may arrive here, so the set of types accepted must stay the same as in
  // kavri_normalizer_rebuilds_children.
  if (!is_at_expr(t)) UTILS_UNREACHABLE();
  // Operands go through the base dispatch because they can be nodes outside this walker's small
  // range. The node is then looked up with its old type and the normalised operands.
  node_ptr l = normalizer_base_throw_normalize_node(self, car(node));
  node_ptr r = normalizer_base_throw_normalize_node(self, cdr(node));
  return NodeMgr_find_node(nodes_of(EnvObject_get_environment(ENV_OBJECT(self))), t, l, r);
}

// True for just the types that kavri_normalizer_normalize_node rebuilds; null gives false.
bool kavri_normalizer_rebuilds_children(NormalizerBase_ptr, node_ptr node)
{
  return node != nullptr && is_at_expr(node_get_type(node));
}

void kavri_normalizer_finalize(Object_ptr object, void*)
{
  kavri_normalizer_deinit((KavriNormalizer_ptr)object);
  MMfree(object);
}

MasterNodeWalker_ptr env_master(TarvoEnv_ptr env, const char* key)
{
  // Null tells the packages that the environment has no such master, and their start and stop then
  // leave the walkers as they are.
  return TarvoEnv_has_value(env, key) ? (MasterNodeWalker_ptr)TarvoEnv_get_value(env, key) : nullptr;
}

}  // namespace

/* ------------------------------------------------------------- dependency */

namespace {

const char* const kDependencyName = "Kavri Dependency core";
const char* const kFlattenerName = "Kavri Flattener";

// Puts `walker` into `master` in place of the walker named `replaced`; an
// earlier copy of itself (the package started twice) goes too, so that the
// range is never registered twice.
void put_in_place(MasterNodeWalker_ptr master, const char* replaced, NodeWalker_ptr walker)
{
  // Both removals must come before the registration: done afterwards, the lookup by the walker's
  // own name could find the new walker and destroy it. A name that isn't registered gives null and
  // is skipped.
  for (const char* name : {replaced, NodeWalker_get_name(walker)}) {
    NodeWalker_ptr old = MasterNodeWalker_unregister_walker(master, name);
    if (old != nullptr) NodeWalker_destroy(old);
  }
  MasterNodeWalker_register_walker(master, walker);
}

void kavri_dependency_core_finalize(Object_ptr object, void*)
{
  kavri_dependency_core_deinit((KavriDependencyCore_ptr)object);
  MMfree(object);
}

void kavri_flattener_finalize(Object_ptr object, void*)
{
  kavri_flattener_deinit((KavriFlattener_ptr)object);
  MMfree(object);
}

}  // namespace

Set_t kavri_dependency_core_get_dependencies(DependencyBase_ptr self, SymbTable_ptr st, node_ptr formula,
                                             node_ptr context, int filter, bool preserve_time, int time,
                                             hash_ptr cache)
{
  // A null formula or an empty filter can yield no dependency, so the walk ends here without
  // touching the cache.
  if (formula == nullptr || filter == 0) return Set_MakeEmpty();
  // Children keep the context, filter and time of the parent, and go through the base dispatch so
  // that each reaches the walker for its type.
  auto sub = [&](node_ptr n) {
    return dependency_base_throw_get_dependencies(self, st, n, context, filter, preserve_time, time, cache);
  };
  Set_t result;
  switch (node_get_type(formula)) {
    case PLUS_INFINITY: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
      result = Set_MakeEmpty();
      break;
    case NFUNCTION: {
      // The function name is walked as well as the arguments. The union takes the place of the
      // first set, so just the second one is released.
      result = sub(car(formula));
      Set_t args = sub(cdr(formula));
      result = Set_Union(result, args);
      Set_ReleaseSet(args);
      break;
    }
    case FLOOR:
      result = sub(car(formula));
      break;
    case AT_NEXT: case AT_LAST: {
      // An at-expression depends on its condition as well as its value. Both are collected at the
      // same time value as the node itself; no step is added here.
      result = sub(cdr(formula));
      Set_t value = sub(car(formula));
      result = Set_Union(result, value);
      Set_ReleaseSet(value);
      break;
    }
    default:
      // This returns at once, so the cache step below serves only the node types handled above.
      return dependency_core_get_dependencies(self, st, formula, context, filter, preserve_time, time, cache);
  }
  if (cache != nullptr) {
    Tuple5_TAG key;
    // The key takes in filter, preserve_time and time besides formula and context, so the same
    // formula asked at time 0 and at time 1 gets two entries. An empty result is stored as a
    // marker, which keeps it distinct from an absent entry.
    formula_dependency_mk_hash_key(formula, context, filter, preserve_time, time, &key);
    formula_dependency_insert_hash(cache, &key, Set_IsEmpty(result) ? DEPENDENCY_MEMO_EMPTY : result);
  }
  return result;
}

void kavri_dependency_core_init(KavriDependencyCore_ptr self, TarvoEnv_ptr env, const char* name, int first,
                                size_t count)
{
  // The last argument lets the walker accept null, which the function above answers with an empty
  // set.
  dependency_core_init(self, env, name, first, count, true);
  self->get_dependencies = kavri_dependency_core_get_dependencies;
  OBJECT(self)->finalize = kavri_dependency_core_finalize;
}

void kavri_dependency_core_deinit(KavriDependencyCore_ptr self) { dependency_core_deinit(self); }

KavriDependencyCore_ptr KavriDependencyCore_create(TarvoEnv_ptr env, const char* name)
{
  KavriDependencyCore_ptr self = ALLOC(KavriDependencyCore_TAG, 1);
  kavri_dependency_core_init(self, env, name, kFirst, kCount);
  return self;
}

void KavriDependencyPkg_init(TarvoEnv_ptr env)
{
  // The core walk treats the extended node types of its own range in
  // place: applications and the at-expressions depend on both children,
  // floor, the real constants and PLUS_INFINITY (a leaf) are known to it.
  Formula_dependency_add_operand_type(NFUNCTION);
  Formula_dependency_add_operand_type(PLUS_INFINITY);
  Formula_dependency_add_operand_type(AT_NEXT);
  Formula_dependency_add_operand_type(AT_LAST);
  MasterNodeWalker_ptr master = env_master(env, ENV_DEPENDENCY);
  // The operand types above are added even when there is no master; only the walker depends on it.
  if (master == nullptr) return;
  put_in_place(master, "Dependency core", NODE_WALKER(KavriDependencyCore_create(env, kDependencyName)));
}

// Nothing is undone here. A later start swaps the walker for a new one through put_in_place.
void KavriDependencyPkg_quit(TarvoEnv_ptr) {}

/* -------------------------------------------------------------- flattening */

node_ptr kavri_flattener_flatten(FlattenerBase_ptr self, SymbTable_ptr st, hash_ptr def_hash, node_ptr expr,
                                 node_ptr context, int mode)
{
  if (expr == nullptr) return nullptr;
  // New nodes carry the line of the node being flattened; the previous
  // line comes back afterwards.
  struct LineScope {
    int saved = tarvo_yylineno;
    ~LineScope() { tarvo_yylineno = saved; }
  } line_scope;
  tarvo_yylineno = node_get_lineno(expr);
  const int t = node_get_type(expr);
  NodeMgr_ptr nodes = nodes_of(EnvObject_get_environment(ENV_OBJECT(self)));
  // The leaf is looked up without children, the same form that predicate extraction uses, so both
  // arrive at the same node.
  if (t == PLUS_INFINITY) return NodeMgr_find_node(nodes, PLUS_INFINITY, nullptr, nullptr);
  if (is_at_expr(t)) {
    // The operands may belong to other walkers, so they go through the base dispatch; context and
    // mode pass down unchanged.
    node_ptr l = flattener_base_throw_flatten(self, st, def_hash, car(expr), context, mode);
    node_ptr r = flattener_base_throw_flatten(self, st, def_hash, cdr(expr), context, mode);
    // The core walk of an operand leaves the operand's line current.
    tarvo_yylineno = node_get_lineno(expr);
    return NodeMgr_find_node(nodes, t, l, r);
  }
  return flattener_core_flatten(self, st, def_hash, expr, context, mode);
}

void kavri_flattener_init(KavriFlattener_ptr self, TarvoEnv_ptr env, const char* name, int first, size_t count)
{
  flattener_core_init(self, env, name, first, count, true);
  self->flatten = kavri_flattener_flatten;
  OBJECT(self)->finalize = kavri_flattener_finalize;
}

void kavri_flattener_deinit(KavriFlattener_ptr self) { flattener_core_deinit(self); }

KavriFlattener_ptr KavriFlattener_create(TarvoEnv_ptr env)
{
  KavriFlattener_ptr self = ALLOC(KavriFlattener_TAG, 1);
  kavri_flattener_init(self, env, kFlattenerName, kFirst, kCount);
  return self;
}

void KavriFlattener_destroy(KavriFlattener_ptr self) { NodeWalker_destroy(NODE_WALKER(self)); }

void KavriFlatteningPkg_init(TarvoEnv_ptr env)
{
  MasterNodeWalker_ptr master = env_master(env, ENV_FLATTENER);
  if (master == nullptr) return;
  // The core flattener is destroyed by this replacement, so the new walker passes core nodes to
  // flattener_core_flatten as a plain function, not through the master.
  put_in_place(master, "Flattener core", NODE_WALKER(KavriFlattener_create(env)));
}

void KavriFlatteningPkg_quit(TarvoEnv_ptr env)
{
  MasterNodeWalker_ptr master = env_master(env, ENV_FLATTENER);
  if (master == nullptr) return;
  // Unregistering hands the walker back, so it must be destroyed here. The core flattener isn't
  // reinstalled.
  NodeWalker_ptr w = MasterNodeWalker_unregister_walker(master, kFlattenerName);
  if (w != nullptr) NodeWalker_destroy(w);
}

/* --------------------------------------------------- predicate extraction */

Set_t kavri_predicate_extractor_compute_preds(PredicateExtractorBase_ptr self, PredicateExtractorSupport* s,
                                              node_ptr expr, node_ptr context)
{
  if (expr == nullptr) return Set_MakeEmpty();
  const int t = node_get_type(expr);
  // Core nodes leave before the memo lookup; the lookup and the store below concern just
  // PLUS_INFINITY and the at-expressions.
  if (t != PLUS_INFINITY && !is_at_expr(t)) return predicate_extractor_core_compute_preds(self, s, expr, context);
  TarvoEnv_ptr env = env_of(s->st);
  // The context is part of the key because one expression can mean different things in two
  // contexts.
  node_ptr key = NodeMgr_find_node(nodes_of(env), CONTEXT, context, expr);
  void* memo = find_assoc(s->memo, key);
  // An empty set can be a null pointer, which would look like a missing entry, so it is kept under
  // a marker of its own.
  if (memo == PNE_MEMO_EMPTY_SET) return Set_MakeEmpty();
  // The set returned is the one held by the memo. Callers must not change or release it.
  if (memo != nullptr) return (Set_t)memo;
  Set_t result = nullptr;
  if (t == PLUS_INFINITY) {
    result = Set_MakeSingleton(NodeMgr_find_node(nodes_of(env), PLUS_INFINITY, nullptr, nullptr));
  } else {
    // The condition's predicates don't enter the result; its answer is only tested for
    // over-approximation, which spreads from either operand to the whole expression.
    Set_t right = throw_compute(self, s, cdr(expr), context);
    Set_t left = throw_compute(self, s, car(expr), context);
    if (right == PREDICATES_OVERAPPROX || left == PREDICATES_OVERAPPROX) {
      result = PREDICATES_OVERAPPROX;
    } else if (!SymbType_is_boolean(TypeChecker_get_expression_type(s->checker, expr, context))) {
      // The value's set may belong to the memo, so it is copied before a member is added;
      // otherwise the operand's own entry would grow. For values {1, 2} the result is {1, 2, e},
      // where e is the flattened at-expression. If the value gave a marker there is no set to
      // copy, and the result is {e}.
      result = is_marker(left) ? Set_MakeEmpty() : Set_Copy(left);
      result = Set_AddMember(result, Compile_FlattenSexp(s->st, expr, context));
    } else {
      // A boolean at-expression shares its value's set without copying: {p} stays {p}, and a
      // marker passes through. Only a real but empty set becomes PREDICATES_ARBITRARY.
      result = left;
      if (!is_marker(left) && Set_IsEmpty(left)) result = PREDICATES_ARBITRARY;
    }
  }
  insert_assoc(s->memo, key, result == nullptr ? PNE_MEMO_EMPTY_SET : (void*)result);
  return result;
}

void kavri_predicate_extractor_init(KavriPredicateExtractor_ptr self, TarvoEnv_ptr env, const char* name, int low,
                                    size_t num)
{
  // The base initialiser is enough since core nodes are handled by calling the core function
  // directly. Null must be accepted because operands can be null.
  node_walker_init(NODE_WALKER(self), env, name, low, num, true);
  self->finalize = pne_walker_finalize;
  self->compute_preds = kavri_predicate_extractor_compute_preds;
}

void kavri_predicate_extractor_deinit(KavriPredicateExtractor_ptr self) { node_walker_deinit(NODE_WALKER(self)); }

NodeWalker_ptr KavriPredicateExtractor_create(TarvoEnv_ptr env, const char* name)
{
  KavriPredicateExtractor_ptr self = ALLOC(KavriPredicateExtractor_TAG, 1);
  // The name comes from the caller so that this function fits the descriptor used at registration.
  kavri_predicate_extractor_init(self, env, name, kFirst, kCount);
  return NODE_WALKER(self);
}

void KavriPredicateExtractor_destroy(KavriPredicateExtractor_ptr self) { NodeWalker_destroy(NODE_WALKER(self)); }

void KavriPredicateExtractorPkg_init(TarvoEnv_ptr env)
{
  // The core extractor has to go because the new one covers its nodes. Removing the walker's own
  // name as well lets the package start twice without a double registration.
  PnePkg_unregister_predicate_extractor_walker(env, "Predicate Extractor core");
  PnePkg_unregister_predicate_extractor_walker(env, kExtractorName);
  // What is registered is a name with a create function, not a finished walker.
  const PneWalkerDescriptor d{kExtractorName, KavriPredicateExtractor_create};
  PnePkg_register_predicate_extractor_walker(env, &d);
}

void KavriPredicateExtractorPkg_quit(TarvoEnv_ptr env) { PnePkg_unregister_predicate_extractor_walker(env, kExtractorName); }

/* ------------------------------------------------ predicate normalisation */

node_ptr kavri_predicate_normaliser_normalise_expr(PredicateNormaliserBase_ptr self, PredicateNormaliserSupport* s,
                                                   node_ptr expr, node_ptr context, bool expand)
{
  if (expr == nullptr) return nullptr;
  const int t = node_get_type(expr);
  if (t != PLUS_INFINITY && !is_at_expr(t)) {
    return predicate_normaliser_core_normalise_expr(self, s, expr, context, expand);
  }
  TarvoEnv_ptr env = env_of(s->st);
  // One memo serves both modes. The node type of the key tells them apart: EU for expanded
  // results, CONTEXT for the others. Without it, a result from one mode could be returned in the
  // other.
  node_ptr key = NodeMgr_find_node(nodes_of(env), expand ? EU : CONTEXT, context, expr);
  auto memo = (node_ptr)find_assoc(s->memo, key);
  if (memo != nullptr) return memo;
  // PLUS_INFINITY without children also takes this path: both calls get null, which this walker
  // accepts and returns, and the leaf is then resolved with two null operands.
  node_ptr l = throw_normalise(self, s, car(expr), context, expand);
  node_ptr r = throw_normalise(self, s, cdr(expr), context, expand);
  node_ptr result = ExprMgr_resolve(exprs_of(env), s->st, t, l, r);
  insert_assoc(s->memo, key, result);
  return result;
}

node_ptr kavri_predicate_normaliser_normalise_specification(PredicateNormaliserBase_ptr self,
                                                            PredicateNormaliserSupport* s, node_ptr spec)
{
  if (spec == nullptr) return nullptr;
  // A specification starts with no context and with expansion on. The call goes through the
  // pointer so that a derived normaliser's version is used.
  node_ptr result = self->normalise_expr(self, s, spec, nullptr, true);
  // The checker sees the result wrapped in a SPEC node. Its answer doesn't affect what is
  // returned, which is the expression without the wrapper.
  TypeChecker_is_specification_wellformed(s->checker,
                                          NodeMgr_find_node(nodes_of(env_of(s->st)), SPEC, result, nullptr));
  return result;
}

void kavri_predicate_normaliser_get_predicates_only(PredicateNormaliserBase_ptr self, PredicateNormaliserSupport* s,
                                                    Set_t* preds, node_ptr expr)
{
  // Here the memo is a record of visited expressions, keyed by the expression alone with no
  // context. A shared subexpression therefore adds its predicates once.
  if (expr == nullptr || find_assoc(s->memo, expr) != nullptr) return;
  const int t = node_get_type(expr);
  // PLUS_INFINITY isn't a predicate, and callers must not pass it here, whether directly or as an
  // operand.
  if (t == PLUS_INFINITY) UTILS_UNREACHABLE();
  if (!is_at_expr(t)) {
    predicate_normaliser_core_get_predicates_only(self, s, preds, expr);
    return;
  }
  // The at-expression itself isn't added to the set; only what its value and condition contribute
  // is.
  throw_get_predicates(self, s, preds, car(expr));
  throw_get_predicates(self, s, preds, cdr(expr));
  // Any non-null value would do, as the test at the top only asks whether an entry exists.
  insert_assoc(s->memo, expr, NODE_FROM_INT(1));
}

void kavri_predicate_normaliser_init(KavriPredicateNormaliser_ptr self, TarvoEnv_ptr env, const char* name, int low,
                                     size_t num)
{
  node_walker_init(NODE_WALKER(self), env, name, low, num, true);
  // All the pointers are set here because the base initialiser, unlike a core one, knows nothing
  // of normalisation.
  self->finalize = pne_walker_finalize;
  self->normalise_expr = kavri_predicate_normaliser_normalise_expr;
  self->normalise_specification = kavri_predicate_normaliser_normalise_specification;
  self->get_predicates_only = kavri_predicate_normaliser_get_predicates_only;
}

void kavri_predicate_normaliser_deinit(KavriPredicateNormaliser_ptr self) { node_walker_deinit(NODE_WALKER(self)); }

NodeWalker_ptr KavriPredicateNormaliser_create(TarvoEnv_ptr env, const char* name)
{
  KavriPredicateNormaliser_ptr self = ALLOC(KavriPredicateNormaliser_TAG, 1);
  kavri_predicate_normaliser_init(self, env, name, kFirst, kCount);
  return NODE_WALKER(self);
}

void KavriPredicateNormaliser_destroy(KavriPredicateNormaliser_ptr self) { NodeWalker_destroy(NODE_WALKER(self)); }

void KavriPredicateNormaliserPkg_init(TarvoEnv_ptr env)
{
  // As with the extractor, the core walker and any earlier copy of this one leave before the
  // registration.
  PnePkg_unregister_predicate_normaliser_walker(env, "Predicate Normaliser core");
  PnePkg_unregister_predicate_normaliser_walker(env, kNormaliserName);
  const PneWalkerDescriptor d{kNormaliserName, KavriPredicateNormaliser_create};
  PnePkg_register_predicate_normaliser_walker(env, &d);
}

void KavriPredicateNormaliserPkg_quit(TarvoEnv_ptr env)
{
  PnePkg_unregister_predicate_normaliser_walker(env, kNormaliserName);
}

/* -------------------------------------------------------------- normalizer */

void kavri_normalizer_init(KavriNormalizer_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num)
{
  normalizer_base_init(self, env, name, low, num, true);
  self->finalize = kavri_normalizer_finalize;
  // These two belong together: a type reported as rebuilt must be one that the normalising
  // function accepts.
  self->normalize_node = kavri_normalizer_normalize_node;
  self->rebuilds_children = kavri_normalizer_rebuilds_children;
}

void kavri_normalizer_deinit(KavriNormalizer_ptr self) { normalizer_base_deinit(self); }

KavriNormalizer_ptr KavriNormalizer_create(TarvoEnv_ptr env, const char* name)
{
  KavriNormalizer_ptr self = ALLOC(KavriNormalizer_TAG, 1);
  // The range is 272 + 3 - 1, so types 272 to 274, much narrower than the 100 to 274 of the other
  // walkers.
  kavri_normalizer_init(self, env, name, 272, 3);
  return self;
}

void KavriNormalizer_destroy(KavriNormalizer_ptr self) { NodeWalker_destroy(NODE_WALKER(self)); }

void KavriNormalizerPkg_init(TarvoEnv_ptr env)
{
  MasterNodeWalker_ptr master = env_master(env, ENV_NODE_NORMALIZER);
  if (master == nullptr) return;
  // Only an earlier copy of this walker is removed. It adds its types beside the walkers already
  // in the master and replaces none of the core ones.
  NodeWalker_ptr old = MasterNodeWalker_unregister_walker(master, "Kavri Normalizer");
  if (old != nullptr) NodeWalker_destroy(old);
  MasterNodeWalker_register_walker(master, NODE_WALKER(KavriNormalizer_create(env, "Kavri Normalizer")));
}

void KavriNormalizerPkg_quit(TarvoEnv_ptr env)
{
  MasterNodeWalker_ptr master = env_master(env, ENV_NODE_NORMALIZER);
  if (master == nullptr) return;
  // A null result means the walker was not registered, so stopping twice does no harm.
  NodeWalker_ptr w = MasterNodeWalker_unregister_walker(master, "Kavri Normalizer");
  if (w != nullptr) NodeWalker_destroy(w);
}
