// Formula translation: maps, walkers and the translator.
#include "zelk/core/walkers/MasterTransWff.h"

#include <cstdio>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"
#include "zelk/core/ZelkEnvKeys.h"

/* ---------------------------------------------------------------- maps */

namespace {

// Translates formulas bottom-up, letting registered walkers replace compound expressions, and
// carries out what their maps ask for. MasterTransWff_translate calls translate, which hands
// identifiers to translate_define and looks compound expressions up in the cache before passing
// them to translate_compound. That function asks a walker for a map, declares its new symbols and
// files its constraints. Local constraints wait in a set of the translator until translate reaches
// a boolean expression on the way up. Global ones go straight into the hierarchy node, or wait for
// MasterTransWff_translate to make them premises. The cache and the set of declared symbols last
// as long as the translator.
void trans_wff_map_finalize(Object_ptr object, void*);

void trans_wff_map_init(TransWffMap_ptr self)
{
  object_init(OBJECT(self));
  self->finalize = trans_wff_map_finalize;
  self->new_symbols = Set_MakeEmpty();
  self->rewriting = nullptr;
  self->global_constraints = Set_MakeEmpty();
  self->local_constraint = nullptr;
}

void trans_wff_map_deinit(TransWffMap_ptr self)
{
  // The map owns just its two sets; the nodes in rewriting and local_constraint are left alone, so
  // they can be used after the map is gone.
  Set_ReleaseSet(self->new_symbols);
  Set_ReleaseSet(self->global_constraints);
}

void trans_wff_map_finalize(Object_ptr object, void*)
{
  auto self = static_cast<TransWffMap_ptr>(object);
  trans_wff_map_deinit(self);
  // Pairs with the new in TransWffMap_create, whereas walkers and the translator end with FREE.
  delete self;
}

}  // namespace

TransWffMap_ptr TransWffMap_create(void)
{
  auto self = new TransWffMap_TAG;
  trans_wff_map_init(self);
  return self;
}

void TransWffMap_destroy(TransWffMap_ptr self)
{
  if (self == nullptr) return;
  Object_destroy(OBJECT(self), nullptr);
}

node_ptr TransWffMap_get_rewriting(const TransWffMap_ptr self) { return self->rewriting; }
void TransWffMap_set_rewriting(TransWffMap_ptr self, node_ptr rewriting) { self->rewriting = rewriting; }
node_ptr TransWffMap_get_local_constraint(const TransWffMap_ptr self) { return self->local_constraint; }
void TransWffMap_set_local_constraint(TransWffMap_ptr self, node_ptr c) { self->local_constraint = c; }
Set_t TransWffMap_get_global_constraints(const TransWffMap_ptr self) { return self->global_constraints; }
void TransWffMap_add_global_constraint(TransWffMap_ptr self, node_ptr c)
{
  // Set_AddMember returns the set to keep, so its result must be stored back into the field.
  self->global_constraints = Set_AddMember(self->global_constraints, c);
}
Set_t TransWffMap_get_new_symbols(const TransWffMap_ptr self) { return self->new_symbols; }
void TransWffMap_add_new_symbol(TransWffMap_ptr self, node_ptr d)
{
  self->new_symbols = Set_AddMember(self->new_symbols, d);
}

/* ------------------------------------------------------------- walkers */

namespace {

// Being noreturn is what lets base_compute end without returning a map.
[[noreturn]] void not_implemented(TarvoEnv_ptr env)
{
  StreamMgr_print_output(StreamMgr_of(env), "Virtual method non implemented");
  UTILS_UNREACHABLE();
}

TransWffMap_ptr base_compute(TransWffBase_ptr self, node_ptr) { not_implemented(EnvObject_get_environment(ENV_OBJECT(self))); }
void base_print(TransWffBase_ptr self) { not_implemented(EnvObject_get_environment(ENV_OBJECT(self))); }

void trans_wff_base_finalize(Object_ptr object, void*)
{
  auto self = (TransWffBase_ptr)object;
  trans_wff_base_deinit(self);
  FREE(self);
}

}  // namespace

void trans_wff_base_init(TransWffBase_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num,
                         bool handle_null)
{
  node_walker_init(NODE_WALKER(self), env, name, low, num, handle_null);
  // These assignments replace whatever node_walker_init put there, and would equally overwrite a
  // concrete walker's own functions: such a walker must set its own after calling this
  // initialiser.
  self->finalize = trans_wff_base_finalize;
  self->compute_trans_wff_map = base_compute;
  self->print = base_print;
}

void trans_wff_base_deinit(TransWffBase_ptr self) { node_walker_deinit(NODE_WALKER(self)); }

TransWffMap_ptr TransWffBase_compute_trans_wff_map(TransWffBase_ptr self, node_ptr expr)
{
  return self->compute_trans_wff_map(self, expr);
}

void TransWffBase_destroy(TransWffBase_ptr self) { NodeWalker_destroy(NODE_WALKER(self)); }

/* ---------------------------------------------------------- translator */

namespace {

TarvoEnv_ptr env_of_t(MasterTransWff_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self)); }

// Progress lines at verbose level 3 on the contract logger.
void trace(MasterTransWff_ptr self, const char* where, const char* fmt, node_ptr a, node_ptr b = nullptr)
{
  TarvoEnv_ptr env = env_of_t(self);
  if (!opt_verbose_level_ge(OptsHandler_of(env), 3)) return;
  auto logger = (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER);
  if (logger == nullptr) return;
  // The indent is raised by one step per level of depth and lowered by the same number after the
  // line, which leaves the shared logger as it was found.
  for (int i = 0; i < self->depth; ++i) Logger_inc_indent_size(logger);
  Logger_log(logger, "%s: ", where);
  Logger_nlog(logger, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), fmt, a, b);
  for (int i = 0; i < self->depth; ++i) Logger_dec_indent_size(logger);
}

// A BIT or ARRAY access counts as a single name here, so translate does not descend into its
// index.
bool is_identifier(node_ptr e)
{
  const int t = node_get_type(e);
  return t == ATOM || t == DOT || t == BIT || t == ARRAY;
}

void declare(MasterTransWff_ptr self, node_ptr decl)
{
  TarvoEnv_ptr env = env_of_t(self);
  const int t = node_get_type(decl);
  if (t != VAR && t != FROZENVAR && t != IVAR) UTILS_UNREACHABLE();
  // The declaration's left child is the pair (name, type). The hierarchy node takes it whole; the
  // symbol table needs the two halves separately.
  node_ptr pair = car(decl);
  if (self->hrc_mode) {
    if (t == VAR) HrcNode_add_state_variable(self->hrc, pair);
    else if (t == FROZENVAR) HrcNode_add_frozen_variable(self->hrc, pair);
    else HrcNode_add_input_variable(self->hrc, pair);
    return;
  }
  // Outside hierarchy mode the table must already have a layer named "model"; without it the
  // program reports an error and exits.
  SymbLayer_ptr layer = SymbTable_get_layer(self->st, "model");
  if (layer == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Error: the symbol table has no layer for the auxiliary variables\n");
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  SymbType_ptr type = Compile_InstantiateType(self->st, layer, car(pair), cdr(pair), nullptr);
  // The last argument selects the kind of variable: 0 for VAR, 1 for FROZENVAR and 2 for IVAR.
  Compile_DeclareVariable(self->st, layer, car(pair), type, nullptr, t == VAR ? 0 : t == FROZENVAR ? 1 : 2);
}

void add_global(MasterTransWff_ptr self, node_ptr c)
{
  TarvoEnv_ptr env = env_of_t(self);
  if (self->hrc_mode) {
    HrcNode_add_trans_expr(self->hrc, c);
    trace(self, "master_trans_wff_add_global_constraint", "added trans %N\n", c);
    return;
  }
  // Each constraint c is stored as G c already, so the final premise is a plain conjunction of the
  // set's members.
  self->global_constraints =
      Set_AddMember(self->global_constraints, Wff_make_globally((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), c));
}

bool is_boolean(MasterTransWff_ptr self, node_ptr e)
{
  TypeChecker_ptr tc = SymbTable_get_type_checker(self->st);
  // Without a type checker nothing counts as boolean, and pending local constraints stay pending.
  if (tc == nullptr) return false;
  // A type error is the user's: it leaves through the error manager, it
  // does not make the expression count as not boolean.
  SymbType_ptr t = TypeChecker_get_expression_type(tc, e, nullptr);
  return t != nullptr && SymbType_is_boolean(t);
}

node_ptr translate(MasterTransWff_ptr self, node_ptr e);

// The name itself is returned in every case; a rewriting shows up in the define's stored body
// instead.
node_ptr translate_define(MasterTransWff_ptr self, node_ptr e)
{
  if (!SymbTable_is_symbol_define(self->st, e)) return e;
  node_ptr body = SymbTable_get_define_flatten_body(self->st, e);
  ++self->depth;
  node_ptr t = translate(self, body);
  --self->depth;
  // An untouched body comes back as the same pointer, and then the define is not declared again.
  if (t == body) return e;
  if (!self->hrc_mode) {
    // The layer is looked up before the removal because the lookup goes by the symbol. The old
    // define must go before the same name is declared with the new body.
    SymbLayer_ptr layer = SymbTable_symbol_get_layer(self->st, e);
    SymbLayer_remove_symbol(layer, e);
    SymbLayer_declare_define(layer, e, nullptr, t);
    return e;
  }
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env_of_t(self), ENV_NODE_MGR);
  for (Oiter it = HrcNode_get_defines_iter(self->hrc); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto entry = (node_ptr)Oiter_element(it);
    if (entry == nullptr || car(entry) != e) continue;
    // The entry is replaced in place, keeping its node type and name and changing just the body.
    // The loop runs on after a match, so further entries for the same name are updated too.
    Oiter_set_element(it, NodeMgr_find_node(nodes, node_get_type(entry), car(entry), t));
    trace(self, "master_trans_wff_translate", "Updated body of define %N\n", e);
  }
  return e;
}

// The children translated, then the first walker that handles the node
// decides, with a map or none.
node_ptr translate_compound(MasterTransWff_ptr self, node_ptr e)
{
  TarvoEnv_ptr env = env_of_t(self);
  ++self->depth;
  node_ptr l = car(e) != nullptr ? translate(self, car(e)) : nullptr;
  node_ptr rr = cdr(e) != nullptr ? translate(self, cdr(e)) : nullptr;
  --self->depth;
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  // When neither child changed, e itself is reused instead of a looked-up node; the pointer
  // comparisons in the callers depend on this to see that nothing was rewritten.
  node_ptr q = l == car(e) && rr == cdr(e) ? e : NodeMgr_find_node(nodes, node_get_type(e), l, rr);
  // The search uses q, not e, so a walker sees children that are already translated.
  auto walker = (TransWffBase_ptr)master_node_walker_find_walker(self, q);
  if (walker == nullptr) return q;
  TransWffMap_ptr map = TransWffBase_compute_trans_wff_map(walker, q);
  // A walker may accept a node and still return no map; the node then keeps its translated
  // children and nothing is declared.
  if (map == nullptr) return q;
  trace(self, "master_trans_wff_translate", "Processing %N\n", q);
  q = TransWffMap_get_rewriting(map);
  if (TransWffMap_get_local_constraint(map) != nullptr) {
    self->local_constraints = Set_AddMember(self->local_constraints, TransWffMap_get_local_constraint(map));
  }
  Set_t symbols = TransWffMap_get_new_symbols(map);
  for (Set_Iterator_t it = Set_GetFirstIter(symbols); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto d = (node_ptr)Set_GetMember(symbols, it);
    // Different maps can ask for the same declaration, also across several formulas, so the
    // translator's set makes sure that it is declared once.
    if (Set_IsMember(self->declared, d)) continue;
    declare(self, d);
    trace(self, "master_trans_wff_translate", "added symbol %N\n", d);
    self->declared = Set_AddMember(self->declared, d);
  }
  Set_t globals = TransWffMap_get_global_constraints(map);
  for (Set_Iterator_t it = Set_GetFirstIter(globals); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    add_global(self, (node_ptr)Set_GetMember(globals, it));
  }
  // The map is destroyed after both loops because they iterate over sets it owns. The rewriting in
  // q is a node and stays usable.
  TransWffMap_destroy(map);
  return q;
}

node_ptr translate(MasterTransWff_ptr self, node_ptr e)
{
  TarvoEnv_ptr env = env_of_t(self);
  if (e == nullptr) return e;
  if (node_get_type(e) == COLON) {
    trace(self, "master_trans_wff_translate", "Traversing %s\n", (node_ptr) "unprintable colon expression");
  } else {
    trace(self, "master_trans_wff_translate", "Traversing %N\n", e);
  }
  // Leaves and identifiers are not rewritten (a define's body is); only
  // compound expressions go through the cache and the walkers.
  node_ptr q = e;
  node_ptr r = nullptr;
  // Leaves keep q equal to e and r null, so they are neither rewritten nor cached.
  if (node_is_leaf(e)) {
  } else if (is_identifier(e)) {
    // The result is dropped on purpose: q stays the identifier, and the call matters for its
    // effect on the define's body.
    translate_define(self, e);
  } else {
    auto normalizer = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
    // The key has defines expanded, so an expression that names a define and one that spells out
    // its body can share a cache entry.
    r = MasterNormalizer_normalize_node(normalizer, Compile_FlattenSexpExpandDefine(self->st, e, nullptr));
    if (r != e && node_get_type(r) != COLON) trace(self, "master_trans_wff_translate", "Considering flattened %N\n", r);
    q = (node_ptr)find_assoc(self->cache, r);
    if (q != nullptr) {
      trace(self, "master_trans_wff_translate", "%s\n", (node_ptr) "Reusing cached value");
    } else {
      // The walk goes over e and not over the flattened r, so defines stay as names in the result
      // and are handled by translate_define.
      q = translate_compound(self, e);
    }
  }
  // Pending local constraints go on the nearest boolean expression.
  if (!Set_IsEmpty(self->local_constraints) && is_boolean(self, e)) {
    auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
    node_ptr all = ExprMgr_true(exprs);
    for (Set_Iterator_t it = Set_GetFirstIter(self->local_constraints); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      all = ExprMgr_and(exprs, all, (node_ptr)Set_GetMember(self->local_constraints, it));
    }
    q = ExprMgr_and(exprs, q, all);
    // Emptied once attached, so that enclosing expressions do not receive the same constraints
    // again.
    Set_ReleaseSet(self->local_constraints);
    self->local_constraints = Set_MakeEmpty();
  }
  // The cached translation carries the constraints attached here: a later
  // occurrence reads the same, constrained, expression.
  if (r != nullptr) insert_assoc(self->cache, r, q);
  if (q != e) trace(self, "master_trans_wff_translate", "rewritten as %N\n", q);
  return q;
}

void master_trans_wff_deinit(MasterTransWff_ptr self)
{
  free_assoc(self->cache);
  Set_ReleaseSet(self->local_constraints);
  Set_ReleaseSet(self->global_constraints);
  Set_ReleaseSet(self->declared);
  master_node_walker_deinit(self);
}

void master_trans_wff_finalize(Object_ptr object, void*)
{
  auto self = (MasterTransWff_ptr)object;
  master_trans_wff_deinit(self);
  FREE(self);
}

// In hierarchy mode the table is the hierarchy node's.
void master_trans_wff_init(MasterTransWff_ptr self, TarvoEnv_ptr env, HrcNode_ptr hrc, SymbTable_ptr st,
                           bool hrc_mode)
{
  master_node_walker_init(self, env);
  self->finalize = master_trans_wff_finalize;
  self->hrc = hrc;
  self->cache = new_assoc();
  self->local_constraints = Set_MakeEmpty();
  self->global_constraints = Set_MakeEmpty();
  self->declared = Set_MakeEmpty();
  self->hrc_mode = hrc_mode;
  self->st = hrc_mode ? HrcNode_get_symbol_table(hrc) : st;
  self->depth = 0;
}

}  // namespace

MasterTransWff_ptr MasterTransWff_create(TarvoEnv_ptr env, HrcNode_ptr hrc, SymbTable_ptr st, bool hrc_mode)
{
  // The finalizer releases this memory with FREE. A field added to the struct also needs its
  // starting value in master_trans_wff_init.
  MasterTransWff_ptr self = ALLOC(MasterTransWff_TAG, 1);
  master_trans_wff_init(self, env, hrc, st, hrc_mode);
  return self;
}

void MasterTransWff_destroy(MasterTransWff_ptr self) { Object_destroy(OBJECT(self), nullptr); }

node_ptr MasterTransWff_translate(MasterTransWff_ptr self, node_ptr formula)
{
  TarvoEnv_ptr env = env_of_t(self);
  node_ptr q = translate(self, formula);
  node_ptr result = q;
  // In hierarchy mode the constraints are already in the module, so the translation is returned
  // without premises.
  if (!self->hrc_mode) {
    auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
    node_ptr premise = ExprMgr_true(exprs);
    for (Set_Iterator_t it = Set_GetFirstIter(self->global_constraints); !Set_IsEndIter(it);
         it = Set_GetNextIter(it)) {
      auto g = (node_ptr)Set_GetMember(self->global_constraints, it);
      trace(self, "MasterTransWff_translate", "added global constraint %N\n", g);
      premise = ExprMgr_and(exprs, premise, g);
    }
    // With pending constraints c1 and c2 the result is (G c1 & G c2) -> q. With none, the premise
    // is just true.
    result = ExprMgr_implies(exprs, premise, q);
    // The set starts afresh so that the next formula does not take over these premises.
    Set_ReleaseSet(self->global_constraints);
    self->global_constraints = Set_MakeEmpty();
  }
  if (result != formula) trace(self, "MasterTransWff_translate", "rewritten as %N\n", result);
  return result;
}

HrcNode_ptr MasterTransWff_get_hrc(const MasterTransWff_ptr self) { return self->hrc; }
SymbTable_ptr MasterTransWff_get_symb_table(const MasterTransWff_ptr self) { return self->st; }
// This is the translator's own set, not a copy: the caller must not release it, and it goes when
// the translator is destroyed.
Set_t MasterTransWff_get_new_symbols(const MasterTransWff_ptr self) { return self->declared; }
