/*
 * Makes `time` a leaf in three walks over expressions: collecting predicates, normalising, and
 * computing dependencies. The walkers are extended ones whose slots are overridden after the
 * extended init, and nearly every other node is passed on to the extended function. The two
 * predicate walks work on a support structure that carries the symbol table, the type checker and
 * the memo. The init functions remove the extended walker and any earlier timed copy before
 * registering the timed one, so a second start works. On quit, the dependency package puts the
 * extended walker back, while the predicate packages just remove their own.
 */
#include "kavri/core/time/walker/TimedPne.h"

#include "base/ScopeGuard.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"


namespace {

const char* const kExtractorName = "Timed Predicate Extractor";
const char* const kNormaliserName = "Timed Predicate Normaliser";
// The same range, 100 to 100 + 175 - 1 = 274, serves the extractor, the normaliser and the
// dependency walker, which are registered in different places and so do not collide.
constexpr int kFirst = 100;
constexpr size_t kCount = 175;  // 100..274

TarvoEnv_ptr env_of(SymbTable_ptr st) { return EnvObject_get_environment(ENV_OBJECT(st)); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

// Nodes made while extracting or normalising carry no line: the parser's
// line number is -1 for the call and restored on every return.
Set_t timed_compute_preds(PredicateExtractorBase_ptr self, PredicateExtractorSupport* s, node_ptr expr,
                          node_ptr context)
{
  if (expr == nullptr) return Set_MakeEmpty();
  ScopedValue line(tarvo_yylineno, -1);
  if (node_get_type(expr) != TIME) return kavri_predicate_extractor_compute_preds(self, s, expr, context);
  TarvoEnv_ptr env = env_of(s->st);
  // The memo key pairs the context with the expression, so `time` met in two contexts has two
  // entries.
  node_ptr key = NodeMgr_find_node(nodes_of(env), CONTEXT, context, expr);
  void* memo = find_assoc(s->memo, key);
  // An empty set is stored as a marker, because a null result of the lookup already means that
  // there is no entry.
  if (memo == PNE_MEMO_EMPTY_SET) return Set_MakeEmpty();
  // The set handed out is the one the memo holds, not a copy, so callers share it with later
  // lookups.
  if (memo != nullptr) return (Set_t)memo;
  TypeChecker_get_expression_type(s->checker, expr, context);  // for the errors it reports
  Set_t result = Set_MakeSingleton(ExprMgr_resolve(exprs_of(env), s->st, TIME, nullptr, nullptr));
  insert_assoc(s->memo, key, result);
  return result;
}

node_ptr timed_normalise_expr(PredicateNormaliserBase_ptr self, PredicateNormaliserSupport* s, node_ptr expr,
                              node_ptr context, bool expand)
{
  if (expr == nullptr) return nullptr;
  ScopedValue line(tarvo_yylineno, -1);
  if (node_get_type(expr) != TIME) return kavri_predicate_normaliser_normalise_expr(self, s, expr, context, expand);
  // `time` is the same in every module instance, so neither the context nor `expand` plays a part
  // here.
  return ExprMgr_resolve(exprs_of(env_of(s->st)), s->st, TIME, car(expr), cdr(expr));
}

node_ptr timed_normalise_specification(PredicateNormaliserBase_ptr self, PredicateNormaliserSupport* s, node_ptr spec)
{
  if (spec == nullptr) return nullptr;
  // The call goes through the slot, so an override of normalise_expr is respected. A specification
  // is normalised from the null context with `expand` on.
  node_ptr result = self->normalise_expr(self, s, spec, nullptr, true);
  // The check runs on the normalised expression wrapped in a SPEC node, for what the checker does
  // and reports on the way; the normalised expression is returned whatever the answer.
  TypeChecker_is_specification_wellformed(s->checker, NodeMgr_find_node(nodes_of(env_of(s->st)), SPEC, result, nullptr));
  return result;
}

void timed_get_predicates_only(PredicateNormaliserBase_ptr self, PredicateNormaliserSupport* s, Set_t* preds,
                               node_ptr expr)
{
  // `time` adds no predicate, so `preds` stays as it was. A null expression is left to the
  // extended function.
  if (expr != nullptr && node_get_type(expr) == TIME) return;
  kavri_predicate_normaliser_get_predicates_only(self, s, preds, expr);
}

}  // namespace

namespace {

const char* const kDependencyName = "Timed Dependency core";

Set_t timed_dependency_core_get_dependencies(DependencyBase_ptr self, SymbTable_ptr st, node_ptr formula,
                                             node_ptr context, int filter, bool preserve_time, int time,
                                             hash_ptr cache)
{
  // A zero filter asks for no kind of symbol, so the answer is empty without a walk.
  if (formula == nullptr || filter == 0) return Set_MakeEmpty();
  switch (node_get_type(formula)) {
    case TIME: {
      Set_t result = Set_MakeEmpty();
      // The cache is optional. The key covers all five inputs that can change the answer, and the
      // empty result goes in as a marker rather than as a set.
      if (cache != nullptr) {
        Tuple5_TAG key;
        formula_dependency_mk_hash_key(formula, context, filter, preserve_time, time, &key);
        formula_dependency_insert_hash(cache, &key, DEPENDENCY_MEMO_EMPTY);
      }
      return result;
    }
    case TIME_UNTIL: case TIME_SINCE:
      // These two operators must be gone from a formula before its dependencies are asked for;
      // meeting one is a programming error, not an empty answer.
      UTILS_UNREACHABLE();
    default:
      return kavri_dependency_core_get_dependencies(self, st, formula, context, filter, preserve_time, time, cache);
  }
}

void timed_dependency_core_finalize(Object_ptr object, void*)
{
  // The extended part releases what it holds while the object still exists; the memory goes last.
  kavri_dependency_core_deinit((KavriDependencyCore_ptr)object);
  MMfree(object);
}

}  // namespace

TimedDependencyCore_ptr TimedDependencyCore_create(TarvoEnv_ptr env, const char* name)
{
  TimedDependencyCore_ptr self = ALLOC(TimedDependencyCore_TAG, 1);
  kavri_dependency_core_init(self, env, name, kFirst, kCount);
  self->get_dependencies = timed_dependency_core_get_dependencies;
  OBJECT(self)->finalize = timed_dependency_core_finalize;
  return self;
}

void TimedDependencyPkg_init(TarvoEnv_ptr env)
{
  // The core walk meets `time` under core operators: a leaf, no dependency.
  Formula_dependency_add_operand_type(TIME);
  // `time` is registered as an operand type before this test, so that holds even in an environment
  // without a dependency master.
  if (!TarvoEnv_has_value(env, ENV_DEPENDENCY)) return;
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_DEPENDENCY);
  // In place of the extended walker (of the core one where the extended
  // packages are not installed), and of a copy of itself from an earlier
  // start.
  for (const char* name : {"Kavri Dependency core", "Dependency core", kDependencyName}) {
    // All three names are tried in turn, and a name that is not registered gives null and is
    // skipped.
    NodeWalker_ptr old = MasterNodeWalker_unregister_walker(master, name);
    if (old != nullptr) NodeWalker_destroy(old);
  }
  MasterNodeWalker_register_walker(master, NODE_WALKER(TimedDependencyCore_create(env, kDependencyName)));
}

void TimedDependencyPkg_quit(TarvoEnv_ptr env)
{
  // Puts the extended walker back: left in place, the timed walker's range
  // collides with it when the extended packages start again.
  if (!TarvoEnv_has_value(env, ENV_DEPENDENCY)) return;
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_DEPENDENCY);
  NodeWalker_ptr timed = MasterNodeWalker_unregister_walker(master, kDependencyName);
  // When the timed walker is not there, nothing is put back, so a repeated quit does not register
  // the extended walker twice.
  if (timed == nullptr) return;
  NodeWalker_destroy(timed);
  MasterNodeWalker_register_walker(master, NODE_WALKER(KavriDependencyCore_create(env, "Kavri Dependency core")));
}

// Returns the general walker type because the function is stored in a descriptor, from which the
// package creates the walker by name.
NodeWalker_ptr TimedPredicateExtractor_create(TarvoEnv_ptr env, const char* name)
{
  TimedPredicateExtractor_ptr self = ALLOC(TimedPredicateExtractor_TAG, 1);
  kavri_predicate_extractor_init(self, env, name, kFirst, kCount);
  self->compute_preds = timed_compute_preds;
  return NODE_WALKER(self);
}

NodeWalker_ptr TimedPredicateNormaliser_create(TarvoEnv_ptr env, const char* name)
{
  TimedPredicateNormaliser_ptr self = ALLOC(TimedPredicateNormaliser_TAG, 1);
  kavri_predicate_normaliser_init(self, env, name, kFirst, kCount);
  self->normalise_expr = timed_normalise_expr;
  self->normalise_specification = timed_normalise_specification;
  self->get_predicates_only = timed_get_predicates_only;
  return NODE_WALKER(self);
}

void TimedPredicateExtractorPkg_init(TarvoEnv_ptr env)
{
  if (opt_verbose_level_gt(OptsHandler_of(env), 4)) {
    Logger_log(Logger_of(env), "Instantiating the Predicate Extractor Kavri instance within the given environment...\n");
  }
  // Both names go before the new registration: the extended one on a first start, the timed one on
  // a restart.
  PnePkg_unregister_predicate_extractor_walker(env, "Kavri Predicate Extractor");
  PnePkg_unregister_predicate_extractor_walker(env, kExtractorName);
  const PneWalkerDescriptor d{kExtractorName, TimedPredicateExtractor_create};
  PnePkg_register_predicate_extractor_walker(env, &d);
}

void TimedPredicateExtractorPkg_quit(TarvoEnv_ptr env) { PnePkg_unregister_predicate_extractor_walker(env, kExtractorName); }

void TimedPredicateNormaliserPkg_init(TarvoEnv_ptr env)
{
  if (opt_verbose_level_gt(OptsHandler_of(env), 4)) {
    Logger_log(Logger_of(env), "Instantiating the Timed Predicate Normaliser instance within the given environment...\n");
  }
  PnePkg_unregister_predicate_normaliser_walker(env, "Kavri Predicate Normaliser");
  PnePkg_unregister_predicate_normaliser_walker(env, kNormaliserName);
  const PneWalkerDescriptor d{kNormaliserName, TimedPredicateNormaliser_create};
  PnePkg_register_predicate_normaliser_walker(env, &d);
}

void TimedPredicateNormaliserPkg_quit(TarvoEnv_ptr env)
{
  // Only the timed normaliser is removed; the extended one is not registered again here.
  PnePkg_unregister_predicate_normaliser_walker(env, kNormaliserName);
}
