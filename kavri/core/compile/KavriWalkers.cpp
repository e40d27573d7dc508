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

bool is_at_expr(int t) { return t == AT_NEXT || t == AT_LAST; }

TarvoEnv_ptr env_of(SymbTable_ptr st) { return EnvObject_get_environment(ENV_OBJECT(st)); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

[[noreturn]] void invalid(TarvoEnv_ptr env) { ErrorMgr_internal_error(ErrorMgr_of(env), "reached invalid code"); }

void pne_walker_finalize(Object_ptr object, void*)
{
  node_walker_deinit(NODE_WALKER(object));
  MMfree(object);
}

/* ------------------------------------------------------------- extraction */

Set_t throw_compute(PredicateExtractorBase_ptr self, PredicateExtractorSupport* s, node_ptr e, node_ptr context)
{
  if (NodeWalker_can_handle(NODE_WALKER(self), e)) return self->compute_preds(self, s, e, context);
  auto w = (PredicateExtractorBase_ptr)pne_find_walker(self->master, e, "extractor");
  return w->compute_preds(w, s, e, context);
}

bool is_marker(Set_t s) { return (uintptr_t)s >= 1 && (uintptr_t)s <= 4; }

/* ---------------------------------------------------------- normalisation */

node_ptr throw_normalise(PredicateNormaliserBase_ptr self, PredicateNormaliserSupport* s, node_ptr e,
                         node_ptr context, bool expand)
{
  if (NodeWalker_can_handle(NODE_WALKER(self), e)) return self->normalise_expr(self, s, e, context, expand);
  auto w = (PredicateNormaliserBase_ptr)pne_find_walker(self->master, e, "normaliser");
  return w->normalise_expr(w, s, e, context, expand);
}

void throw_get_predicates(PredicateNormaliserBase_ptr self, PredicateNormaliserSupport* s, Set_t* preds, node_ptr e)
{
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
  if (!is_at_expr(t)) invalid(EnvObject_get_environment(ENV_OBJECT(self)));
  node_ptr l = normalizer_base_throw_normalize_node(self, car(node));
  node_ptr r = normalizer_base_throw_normalize_node(self, cdr(node));
  return NodeMgr_find_node(nodes_of(EnvObject_get_environment(ENV_OBJECT(self))), t, l, r);
}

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
  return TarvoEnv_has_value(env, key) ? (MasterNodeWalker_ptr)TarvoEnv_get_value(env, key) : nullptr;
}

}  // namespace

/* ------------------------------------------------------------- dependency */

void KavriDependencyPkg_init(TarvoEnv_ptr)
{
  // NFUNCTION(name, arguments) and the at-expressions depend on both
  // children; floor, the real constants and PLUS_INFINITY (a leaf) are
  // handled by the core walk already.
  Formula_dependency_add_operand_type(NFUNCTION);
  Formula_dependency_add_operand_type(PLUS_INFINITY);
  Formula_dependency_add_operand_type(AT_NEXT);
  Formula_dependency_add_operand_type(AT_LAST);
}

void KavriDependencyPkg_quit(TarvoEnv_ptr) {}

/* -------------------------------------------------------------- flattening */

void KavriFlatteningPkg_init(TarvoEnv_ptr) {}
void KavriFlatteningPkg_quit(TarvoEnv_ptr) {}

/* --------------------------------------------------- predicate extraction */

Set_t kavri_predicate_extractor_compute_preds(PredicateExtractorBase_ptr self, PredicateExtractorSupport* s,
                                              node_ptr expr, node_ptr context)
{
  if (expr == nullptr) return Set_MakeEmpty();
  const int t = node_get_type(expr);
  if (t != PLUS_INFINITY && !is_at_expr(t)) return predicate_extractor_core_compute_preds(self, s, expr, context);
  TarvoEnv_ptr env = env_of(s->st);
  node_ptr key = NodeMgr_find_node(nodes_of(env), CONTEXT, context, expr);
  void* memo = find_assoc(s->memo, key);
  if (memo == PNE_MEMO_EMPTY_SET) return Set_MakeEmpty();
  if (memo != nullptr) return (Set_t)memo;
  Set_t result = nullptr;
  if (t == PLUS_INFINITY) {
    result = Set_MakeSingleton(NodeMgr_find_node(nodes_of(env), PLUS_INFINITY, nullptr, nullptr));
  } else {
    Set_t right = throw_compute(self, s, cdr(expr), context);
    Set_t left = throw_compute(self, s, car(expr), context);
    if (right == PREDICATES_OVERAPPROX || left == PREDICATES_OVERAPPROX) {
      result = PREDICATES_OVERAPPROX;
    } else if (!SymbType_is_boolean(TypeChecker_get_expression_type(s->checker, expr, context))) {
      result = is_marker(left) ? Set_MakeEmpty() : Set_Copy(left);
      result = Set_AddMember(result, Compile_FlattenSexp(s->st, expr, context));
    } else {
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
  node_walker_init(NODE_WALKER(self), env, name, low, num, true);
  self->finalize = pne_walker_finalize;
  self->compute_preds = kavri_predicate_extractor_compute_preds;
}

void kavri_predicate_extractor_deinit(KavriPredicateExtractor_ptr self) { node_walker_deinit(NODE_WALKER(self)); }

NodeWalker_ptr KavriPredicateExtractor_create(TarvoEnv_ptr env, const char* name)
{
  KavriPredicateExtractor_ptr self = ALLOC(KavriPredicateExtractor_TAG, 1);
  kavri_predicate_extractor_init(self, env, name, kFirst, kCount);
  return NODE_WALKER(self);
}

void KavriPredicateExtractor_destroy(KavriPredicateExtractor_ptr self) { NodeWalker_destroy(NODE_WALKER(self)); }

void KavriPredicateExtractorPkg_init(TarvoEnv_ptr env)
{
  PnePkg_unregister_predicate_extractor_walker(env, "Predicate Extractor core");
  PnePkg_unregister_predicate_extractor_walker(env, kExtractorName);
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
  node_ptr key = NodeMgr_find_node(nodes_of(env), expand ? EU : CONTEXT, context, expr);
  auto memo = (node_ptr)find_assoc(s->memo, key);
  if (memo != nullptr) return memo;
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
  node_ptr result = self->normalise_expr(self, s, spec, nullptr, true);
  TypeChecker_is_specification_wellformed(s->checker,
                                          NodeMgr_find_node(nodes_of(env_of(s->st)), SPEC, result, nullptr));
  return result;
}

void kavri_predicate_normaliser_get_predicates_only(PredicateNormaliserBase_ptr self, PredicateNormaliserSupport* s,
                                                    Set_t* preds, node_ptr expr)
{
  if (expr == nullptr || find_assoc(s->memo, expr) != nullptr) return;
  const int t = node_get_type(expr);
  if (t == PLUS_INFINITY) invalid(env_of(s->st));
  if (!is_at_expr(t)) {
    predicate_normaliser_core_get_predicates_only(self, s, preds, expr);
    return;
  }
  throw_get_predicates(self, s, preds, car(expr));
  throw_get_predicates(self, s, preds, cdr(expr));
  insert_assoc(s->memo, expr, NODE_FROM_INT(1));
}

void kavri_predicate_normaliser_init(KavriPredicateNormaliser_ptr self, TarvoEnv_ptr env, const char* name, int low,
                                     size_t num)
{
  node_walker_init(NODE_WALKER(self), env, name, low, num, true);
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
  self->normalize_node = kavri_normalizer_normalize_node;
  self->rebuilds_children = kavri_normalizer_rebuilds_children;
}

void kavri_normalizer_deinit(KavriNormalizer_ptr self) { normalizer_base_deinit(self); }

KavriNormalizer_ptr KavriNormalizer_create(TarvoEnv_ptr env, const char* name)
{
  KavriNormalizer_ptr self = ALLOC(KavriNormalizer_TAG, 1);
  kavri_normalizer_init(self, env, name, 272, 3);
  return self;
}

void KavriNormalizer_destroy(KavriNormalizer_ptr self) { NodeWalker_destroy(NODE_WALKER(self)); }

void KavriNormalizerPkg_init(TarvoEnv_ptr env)
{
  MasterNodeWalker_ptr master = env_master(env, ENV_NODE_NORMALIZER);
  if (master == nullptr) return;
  NodeWalker_ptr old = MasterNodeWalker_unregister_walker(master, "Kavri Normalizer");
  if (old != nullptr) NodeWalker_destroy(old);
  MasterNodeWalker_register_walker(master, NODE_WALKER(KavriNormalizer_create(env, "Kavri Normalizer")));
}

void KavriNormalizerPkg_quit(TarvoEnv_ptr env)
{
  MasterNodeWalker_ptr master = env_master(env, ENV_NODE_NORMALIZER);
  if (master == nullptr) return;
  NodeWalker_ptr w = MasterNodeWalker_unregister_walker(master, "Kavri Normalizer");
  if (w != nullptr) NodeWalker_destroy(w);
}
