// The transcendental predicate normaliser and extractor walkers. Operands
// go back to the master, so nested expressions of any language are handled
// by their own walkers; results are memoised in the master's tables under
// the same keys as the core walkers use.
#include "kavri/core/parvend/transc/TranscendentalPne.h"

#include <cstdio>
#include <cstdlib>

#include "kavri/core/parvend/transc/TranscendentalPrinter.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/pne/pneInt.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/wff/WffRewriter.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

// The package functions at the end of the file register and unregister the walkers under these
// names, so init and quit must use the same constant for the old descriptor to be found.
const char* const kNormaliserName = "Transcendental Predicate Normaliser";
const char* const kExtractorName = "Transcendental Predicate Extractor";

// Takes void* so that normalisers, extractors and rewriters can share it. The cast is unchecked,
// so the pointer must be to an environment object.
TarvoEnv_ptr env_of(void* walker) { return EnvObject_get_environment(ENV_OBJECT(walker)); }
NodeMgr_ptr nodes_of(void* walker) { return (NodeMgr_ptr)TarvoEnv_get_value(env_of(walker), ENV_NODE_MGR); }
// Relies on the numeric order of the token codes: the functions lie between SIN_FUN and SQRT_FUN,
// and POW_FUN is excluded because it has two operands. PI_CONST is tested separately by the
// callers.
bool is_unary(int t) { return t >= SIN_FUN && t <= SQRT_FUN && t != POW_FUN; }

// Ends the process with status 4. Being noreturn, it can stand as the last statement of a function
// that returns a value. The printed file and line are those of this helper, so the where argument
// is what identifies the caller.
[[noreturn]] void invalid_code(const char* where)
{
  fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, where);
  exit(4);
}

// Nodes made here carry no source line.
struct LineReset {
  // A member initialiser runs before the constructor body, so this holds the caller's line number
  // before it is overwritten with -1.
  int saved = tarvo_yylineno;
  LineReset() { tarvo_yylineno = -1; }
  // Restores on scope exit, so guards nest: an inner one, created when a foreign walker calls back
  // into this one, saves -1 and puts -1 back, and only the outermost restores the real line.
  ~LineReset() { tarvo_yylineno = saved; }
};

/* -------------------------------------------------------- normaliser */

using NBase = PredicateNormaliserBase_ptr;

node_ptr normalise(NBase self, PredicateNormaliserSupport* s, node_ptr x, node_ptr k, bool f);

// Dispatch for operands. A node this walker handles recurses directly, without going through the
// master or setting a new line guard; any other node goes to the walker the master finds for it.
// The walker must therefore be attached to a master before it meets a foreign operand.
node_ptr throw_normalise(NBase self, PredicateNormaliserSupport* s, node_ptr x, node_ptr k, bool f)
{
  if (x == nullptr) return nullptr;
  if (NodeWalker_can_handle(NODE_WALKER(self), x)) return normalise(self, s, x, k, f);
  auto w = (NBase)pne_find_walker((MasterNodeWalker_ptr)NODE_WALKER(self)->master, x, "normaliser");
  return w->normalise_expr(w, s, x, k, f);
}

// The memoised recursion behind both normaliser entries. x must not be null, because its type is
// read without a check, and it must be a function, a power or pi, otherwise the process ends. The
// callers keep the line guard.
node_ptr normalise(NBase self, PredicateNormaliserSupport* s, node_ptr x, node_ptr k, bool f)
{
  // The flag is folded into the type of the key node, so the same expression in the same context
  // has two separate entries, one under CONTEXT for false and one under CONTEXT + 1 for true.
  node_ptr key = NodeMgr_find_node(nodes_of(self), CONTEXT + (f ? 1 : 0), k, x);
  auto memo = (node_ptr)find_assoc(s->memo, key);
  if (memo != nullptr) return memo;
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_EXPR_MANAGER);
  const int t = node_get_type(x);
  node_ptr r = nullptr;
  if (is_unary(t)) {
    // The second operand is null for a unary function. The expression is rebuilt from its
    // normalised operand even when that operand came back unchanged.
    r = ExprMgr_resolve(exprs, nullptr, t, throw_normalise(self, s, car(x), k, f), nullptr);
  } else if (t == POW_FUN) {
    node_ptr b = throw_normalise(self, s, car(x), k, f);
    node_ptr e = throw_normalise(self, s, cdr(x), k, f);
    r = ExprMgr_resolve(exprs, nullptr, POW_FUN, b, e);
  } else if (t == PI_CONST) {
    r = x;
  } else {
    invalid_code("transcendental_predicate_normaliser_normalise_expr");
  }
  insert_assoc(s->memo, key, r);
  return r;
}

node_ptr transcendental_predicate_normaliser_normalise_expr(NBase self, PredicateNormaliserSupport* s, node_ptr x,
                                                            node_ptr k, bool f)
{
  if (x == nullptr) return nullptr;
  LineReset line;
  return normalise(self, s, x, k, f);
}

// Calls the recursion directly instead of the dispatcher, so the root of the specification must
// itself be a transcendental node. It is normalised with a null context and the flag set to true.
node_ptr transcendental_predicate_normaliser_normalise_specification(NBase self, PredicateNormaliserSupport* s, node_ptr x)
{
  LineReset line;
  node_ptr r = normalise(self, s, x, nullptr, true);
  // The type check sees the normalised result, wrapped in a SPEC node, not the expression that was
  // passed in.
  TypeChecker_is_specification_wellformed(s->checker, NodeMgr_find_node(nodes_of(self), SPEC, r, nullptr));
  return r;
}

void throw_get_predicates(NBase self, PredicateNormaliserSupport* s, Set_t* preds, node_ptr x);

// Walks down to operands so that walkers of other languages can add their predicates to preds;
// this walker adds nothing itself. The memo serves as a visited mark, so an expression shared by
// several parents is walked once.
void transcendental_predicate_normaliser_get_predicates_only(NBase self, PredicateNormaliserSupport* s, Set_t* preds,
                                                             node_ptr x)
{
  if (x == nullptr || find_assoc(s->memo, x) != nullptr) return;
  const int t = node_get_type(x);
  if (is_unary(t) || t == POW_FUN) {
    throw_get_predicates(self, s, preds, car(x));
  } else if (t != PI_CONST) {
    TarvoEnv_ptr env = env_of(self);
    StreamMgr_nprint_error(StreamMgr_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_SEXP_PRINTER), "%N", x);
    ErrorMgr_internal_error(ErrorMgr_of(env), "unknown kind of an expression (see above)");
  }
  // Maps the expression to itself, since just the presence of an entry matters. The key is the
  // bare expression, without the context node that normalise uses for its keys.
  insert_assoc(s->memo, x, x);
}

void throw_get_predicates(NBase self, PredicateNormaliserSupport* s, Set_t* preds, node_ptr x)
{
  if (x == nullptr) return;
  if (NodeWalker_can_handle(NODE_WALKER(self), x)) {
    transcendental_predicate_normaliser_get_predicates_only(self, s, preds, x);
    return;
  }
  auto w = (NBase)pne_find_walker((MasterNodeWalker_ptr)NODE_WALKER(self)->master, x, "normaliser");
  w->get_predicates_only(w, s, preds, x);
}

/* --------------------------------------------------------- extractor */

using EBase = PredicateExtractorBase_ptr;

Set_t throw_compute(EBase self, PredicateExtractorSupport* s, node_ptr x, node_ptr k);

// A function of numbers has no predicate of its own and no finite set of
// values the extractor could name: over-approximated, unless its operand
// already was (then the function adds nothing).
Set_t transcendental_predicate_extractor_compute_preds(EBase self, PredicateExtractorSupport* s, node_ptr x, node_ptr k)
{
  if (x == nullptr) return Set_MakeEmpty();
  LineReset line;
  node_ptr key = NodeMgr_find_node(nodes_of(self), CONTEXT, k, x);
  void* memo = find_assoc(s->memo, key);
  // A null result from the table means "not computed yet", so a computed set that is null needs
  // its own marker. The marker must be tested before the cast below, because it is not a real set.
  if (memo == PNE_MEMO_EMPTY_SET) return Set_MakeEmpty();
  if (memo != nullptr) return (Set_t)memo;
  TypeChecker_get_expression_type(s->checker, x, k);
  const int t = node_get_type(x);
  Set_t r = nullptr;
  if (is_unary(t) || t == POW_FUN) {
    // PREDICATES_OVERAPPROX is a marker compared by identity, not by content. For sin(pi), the
    // operand gives PREDICATES_ARBITRARY, which is a different marker, so the sine gives
    // PREDICATES_OVERAPPROX.
    r = throw_compute(self, s, car(x), k) == PREDICATES_OVERAPPROX ? Set_MakeEmpty() : PREDICATES_OVERAPPROX;
  } else if (t == PI_CONST) {
    r = PREDICATES_ARBITRARY;
  } else {
    invalid_code("transcendental_predicate_extractor_compute_preds");
  }
  insert_assoc(s->memo, key, r == nullptr ? PNE_MEMO_EMPTY_SET : (void*)r);
  return r;
}

Set_t throw_compute(EBase self, PredicateExtractorSupport* s, node_ptr x, node_ptr k)
{
  if (x == nullptr) return Set_MakeEmpty();
  if (NodeWalker_can_handle(NODE_WALKER(self), x)) return transcendental_predicate_extractor_compute_preds(self, s, x, k);
  auto w = (EBase)pne_find_walker((MasterNodeWalker_ptr)NODE_WALKER(self)->master, x, "extractor");
  return w->compute_preds(w, s, x, k);
}

/* ---------------------------------------------------------- rewriter */

int transcendental_wff_rewriter_rewrite_formula(WffRewriterBase_ptr self, int method, SymbLayer_ptr layer,
                                                FlatHierarchy_ptr outfh, node_ptr* expr, int spec_type, NodeList_ptr new_vars)
{
  node_ptr e = *expr;
  if (e == nullptr) return WFF_REWRITER_CODE_PLAIN;
  TarvoEnv_ptr env = env_of(self);
  auto master = (MasterWffRewriter_ptr)NODE_WALKER(self)->master;
  // Fixes the arguments shared by all operands. A null operand counts as plain and never reaches
  // the master.
  auto rewrite = [&](node_ptr* x) {
    if (*x == nullptr) return (int)WFF_REWRITER_CODE_PLAIN;
    return master_wff_rewriter_rewrite_formula(master, method, layer, outfh, x, spec_type, new_vars);
  };
  const int t = node_get_type(e);
  if (is_unary(t)) {
    node_ptr op = car(e);
    // A unary function adds nothing temporal and no input or next, so the operand's code passes up
    // unchanged.
    const int code = rewrite(&op);
    *expr = NodeMgr_find_node(nodes_of(self), t, op, nullptr);
    return code;
  }
  if (t == POW_FUN) {
    // The operands are copied to locals, so rewriting them leaves the original power node
    // untouched; a new node is built from them below.
    node_ptr b = car(e), x = cdr(e);
    // The base is completely rewritten before the exponent, so additions to the layer, the
    // hierarchy and new_vars come in that order.
    const int cb = rewrite(&b), cx = rewrite(&x);
    int code;
    // INPUT_NEXT is tested as a bit, TEMPORAL as the exact code. With an input in the base and a
    // temporal exponent, the base is replaced by its substitute and the power becomes temporal.
    // The next branch is the mirror case.
    if ((cb & WFF_REWRITER_CODE_INPUT_NEXT) != 0 && cx == WFF_REWRITER_CODE_TEMPORAL) {
      b = master_wff_rewriter_create_substitution(master, method, outfh, b, spec_type, new_vars);
      code = WFF_REWRITER_CODE_TEMPORAL;
    } else if ((cx & WFF_REWRITER_CODE_INPUT_NEXT) != 0 && cb == WFF_REWRITER_CODE_TEMPORAL) {
      x = master_wff_rewriter_create_substitution(master, method, outfh, x, spec_type, new_vars);
      code = WFF_REWRITER_CODE_TEMPORAL;
    } else if (cb == cx) {
      code = cb;
    } else if (cb == WFF_REWRITER_CODE_TEMPORAL || cx == WFF_REWRITER_CODE_TEMPORAL) {
      code = WFF_REWRITER_CODE_TEMPORAL;
    } else {
      // Neither side is temporal and the codes differ. Just the INPUT_NEXT bit survives, so a base
      // that mentions an input and a plain exponent give INPUT_NEXT.
      code = (cb | cx) & WFF_REWRITER_CODE_INPUT_NEXT;
    }
    *expr = NodeMgr_find_node(nodes_of(self), POW_FUN, b, x);
    return code;
  }
  if (t == PI_CONST) return WFF_REWRITER_CODE_PLAIN;
  StreamMgr_print_error(StreamMgr_of(env), "Error: %s:%d:%s: unexpected operator of type %d\n", __FILE__, __LINE__,
                        "transcendental_wff_rewriter_rewrite_formula", t);
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

bool transcendental_wff_rewriter_is_rewriting_needed(WffRewriterBase_ptr self, SymbTable_ptr st, int kind, node_ptr expr,
                                                     node_ptr context)
{
  if (kind == WFF_REWRITER_REWRITE_INPUT_NEXT) {
    // Defines are expanded first, so an input or a next hidden behind a define is found as well.
    node_ptr flat = Compile_FlattenSexpExpandDefine(st, expr, context);
    Set_t deps = Formula_GetDependenciesByType(st, flat, nullptr, VFT_NEXT | VFT_INPUT, true);
    // The answer is taken before the set is released, as the set must not be read afterwards.
    const bool needed = !Set_IsEmpty(deps);
    Set_ReleaseSet(deps);
    return needed;
  }
  if (kind == WFF_REWRITER_LTL_2_INVAR) return true;
  StreamMgr_print_error(StreamMgr_of(env_of(self)), "Unrecognized rewriting of expected input property");
  invalid_code("transcendental_wff_rewriter_is_rewriting_needed");
}

void rewriter_finalize(Object_ptr object, void*)
{
  // The base part is torn down while the record still exists; the memory is freed last. The
  // finalisers of the normaliser and the extractor keep the same order.
  wff_rewriter_base_deinit((WffRewriterBase_ptr)object);
  free(object);
}

// A new rewriter like this one: the walker's record (name, range, slots)
// and the two rewriting slots; the copy is not registered anywhere.
Object_ptr transcendental_wff_rewriter_copy(const Object_ptr object)
{
  auto self = (WffRewriterBase_ptr)object;
  // The new record does not go through the base init; the copy helper is what fills it.
  auto copy = ALLOC(WffRewriterBase_TAG, 1);
  wff_rewriter_base_copy_aux(self, copy);
  return OBJECT(copy);
}

void normaliser_finalize(Object_ptr object, void*)
{
  predicate_normaliser_base_deinit((NBase)object);
  free(object);
}

void extractor_finalize(Object_ptr object, void*)
{
  predicate_extractor_base_deinit((EBase)object);
  free(object);
}

}  // namespace

NodeWalker_ptr TranscendentalPredicateNormaliser_create(TarvoEnv_ptr env, const char* name)
{
  NBase self = ALLOC(PredicateNormaliserBase_TAG, 1);
  // The base init comes first, so the slots assigned below cannot be overwritten by it. The token
  // range passed here sets which nodes belong to this walker.
  predicate_normaliser_base_init(self, env, name, TRANSCENDENTAL_FIRST, TRANSCENDENTAL_COUNT, true);
  self->finalize = normaliser_finalize;
  self->normalise_expr = transcendental_predicate_normaliser_normalise_expr;
  self->normalise_specification = transcendental_predicate_normaliser_normalise_specification;
  self->get_predicates_only = transcendental_predicate_normaliser_get_predicates_only;
  return NODE_WALKER(self);
}

NodeWalker_ptr TranscendentalPredicateExtractor_create(TarvoEnv_ptr env, const char* name)
{
  EBase self = ALLOC(PredicateExtractorBase_TAG, 1);
  predicate_extractor_base_init(self, env, name, TRANSCENDENTAL_FIRST, TRANSCENDENTAL_COUNT, true);
  self->finalize = extractor_finalize;
  self->compute_preds = transcendental_predicate_extractor_compute_preds;
  return NODE_WALKER(self);
}

void TranscendentalPredicateNormaliserPkg_init(TarvoEnv_ptr env)
{
  if (opt_verbose_level_gt(OptsHandler_of(env), 4)) {
    Logger_log(Logger_of(env), "Instantiating the Predicate Normaliser Kavri instance within the given environment...\n");
  }
  // Unregistering first keeps a repeated init from leaving two descriptors with the same name. The
  // extractor's init does the same.
  PnePkg_unregister_predicate_normaliser_walker(env, kNormaliserName);
  const PneWalkerDescriptor d{kNormaliserName, TranscendentalPredicateNormaliser_create};
  PnePkg_register_predicate_normaliser_walker(env, &d);
}

void TranscendentalPredicateNormaliserPkg_quit(TarvoEnv_ptr env)
{
  if (opt_verbose_level_gt(OptsHandler_of(env), 4)) {
    Logger_log(Logger_of(env), "Clearing the Predicate Normaliser Kavri instance in the given environment...\n");
  }
  PnePkg_unregister_predicate_normaliser_walker(env, kNormaliserName);
}

void TranscendentalPredicateExtractorPkg_init(TarvoEnv_ptr env)
{
  if (opt_verbose_level_gt(OptsHandler_of(env), 4)) {
    Logger_log(Logger_of(env), "Instantiating the Predicate Extractor Kavri instance within the given environment...\n");
  }
  PnePkg_unregister_predicate_extractor_walker(env, kExtractorName);
  const PneWalkerDescriptor d{kExtractorName, TranscendentalPredicateExtractor_create};
  PnePkg_register_predicate_extractor_walker(env, &d);
}

void TranscendentalPredicateExtractorPkg_quit(TarvoEnv_ptr env)
{
  if (opt_verbose_level_gt(OptsHandler_of(env), 4)) {
    Logger_log(Logger_of(env), "Clearing the Predicate Extractor Kavri instance in the given environment...\n");
  }
  PnePkg_unregister_predicate_extractor_walker(env, kExtractorName);
}

WffRewriterBase_ptr TranscendentalWffRewriter_create(TarvoEnv_ptr env)
{
  auto self = ALLOC(WffRewriterBase_TAG, 1);
  wff_rewriter_base_init(self, env, "Wff rewriter transcendental", TRANSCENDENTAL_FIRST, TRANSCENDENTAL_COUNT, true);
  self->finalize = rewriter_finalize;
  self->copy = transcendental_wff_rewriter_copy;
  self->rewrite_formula = transcendental_wff_rewriter_rewrite_formula;
  self->is_rewriting_needed = transcendental_wff_rewriter_is_rewriting_needed;
  return self;
}

void TranscendentalWffRewriterPkg_init(TarvoEnv_ptr env)
{
  // Rewriters are identified by their create function rather than by name, so quit must pass the
  // same function. Removing it first keeps a repeated init from registering it twice.
  WffPkg_unregister_rewriter(env, TranscendentalWffRewriter_create);
  WffPkg_register_rewriter(env, TranscendentalWffRewriter_create);
}

void TranscendentalWffRewriterPkg_quit(TarvoEnv_ptr env) { WffPkg_unregister_rewriter(env, TranscendentalWffRewriter_create); }
