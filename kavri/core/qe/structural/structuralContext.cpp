// The structural engine's working state (context and elimination
// environment) and its expression tools: BDD-leaf reference handling,
// NEXT pushed to the leaves, and the context-variable tests.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/qe/structural/structural.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trans/bdd/ClusterList.h"
#include "tarvo/core/compile/symb_table/SymbCache.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/parser/ord/ParserOrd.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

// Holds the state that one quantifier elimination run shares, and rewrites the formula nodes the
// run works on. A context is created from a BDD encoder and layer names; it resolves the pivot,
// owns an SMT encoder, and caches variable sets and results until it is destroyed. An elimination
// environment collects the assertions of a problem, while assumptions and entered quantifiers are
// kept as two stacks in the context. Formulas may hold BDD leaves, whose references
// Structural_expr_dup takes and Structural_expr_free gives back. Substitution and reduction
// rebuild formulas bottom up and memoise by node pointer.
struct StructuralContext_TAG {
  // True when the formula holds no ATTIME node; compute_abstraction then picks the untimed variant
  // of the projection or elimination instead of the timed one.
  bool assume_time_01;
  QeStructuralOptions options;
  node_ptr pivot_var;
  // Borrowed from the caller of StructuralContext_create, not copied, so the string must live as
  // long as anyone reads it through the context.
  const char* pivot_values;
  // Frozen sets owned by the context and released in StructuralContext_destroy. Callers borrow
  // them and must copy before changing one, as kept_of does.
  std::unordered_map<node_ptr, Set_t> occurring;
  BddEnc_ptr bdd_encoder;
  array_t* layer_names;
  TruxEnc_ptr trux_encoder;
  Olist_ptr split_vars;
  Olist_ptr split_vars_values;
  // Maps a formula to its quantifier-free result. A stored value holds BDD references of its own,
  // which are given back when the context is destroyed.
  hash_ptr memoization_hash;
  int memoization_hits;
  hash_ptr simplify_hash;
  // Assumptions with the number of quantifiers entered when each was made.
  std::vector<std::pair<node_ptr, size_t>> assumptions;
  // The variable sets of the quantifiers entered so far, outermost first. The sets are borrowed,
  // and the length of this stack is the depth recorded with an assumption.
  std::vector<Set_t> bound;
  bool sampling = false;
  StructuralStats stats{};
};

// The assertions of one problem with their backtrack points. The list is kept even when the solver
// is not used, because the hybrid and the exact engines read the problem as one conjunction; with
// use_solver the encoder mirrors it step by step.
struct StructuralElimEnv_TAG {
  std::vector<node_ptr> assertions;
  // The number of assertions at each open push, innermost last.
  std::vector<size_t> sizes;
  TruxEnc_ptr trux_encoder;
  bool use_solver;
};

namespace {

TarvoEnv_ptr env_of(StructuralContext_ptr c) { return EnvObject_get_environment(ENV_OBJECT(c->bdd_encoder)); }
ExprMgr_ptr em_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }

bool is_numeric_constant(int type)
{
  switch (type) {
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

// Called for each entry of the memo table: gives back the BDD references of the stored result, and
// ST_DELETE then drops the entry. The key owns no references, so it is left alone.
st_retval free_result(void*, void* value, void* arg)
{
  Structural_expr_free((DDMgr_ptr)arg, (node_ptr)value);
  return ST_DELETE;
}

}  // namespace

// Tells the tree walks where to stop. The children of an ATOM or a number are not formula nodes,
// so descending into them would read other data as nodes; NEXT, ATTIME, DOT, BIT and ARRAY count
// as whole variables. BDD_LEAF is not terminal here although its car is a BDD handle, so a walk
// must test for it before it recurses.
bool node_is_terminal(node_ptr n)
{
  if (n == nullptr) return true;
  switch (node_get_type(n)) {
    case ATTIME:
    case FAILURE:
    case ARRAY:
    case BDD:
    case FALSEEXP:
    case TRUEEXP:
    case ATOM:
    case NEXT:
    case DOT:
    case BIT:
      return true;
    default:
      return is_numeric_constant(node_get_type(n));
  }
}

/* ----------------------------------------------------------- context */

StructuralContext_ptr StructuralContext_create(BddEnc_ptr enc, array_t* layer_names, const char* pivot_var,
                                               const char* pivot_values, bool untimed, QeStructuralOptions opts)
{
  auto self = new StructuralContext_TAG;
  self->options = opts;
  self->assume_time_01 = untimed;
  // The context takes over this array and frees it in StructuralContext_destroy; make_context
  // therefore passes a copy of the environment's list.
  self->layer_names = layer_names;
  self->bdd_encoder = enc;
  self->memoization_hash = new_assoc();
  self->memoization_hits = 0;
  self->split_vars = Olist_create();
  self->split_vars_values = Olist_create();
  self->simplify_hash = new_assoc();
  self->pivot_var = nullptr;
  self->pivot_values = nullptr;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  if (pivot_var != nullptr) {
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
    NodeMgr_ptr nodes = nodes_of(env);
    // The whole pivot text becomes one atom under a DOT with an empty left side, the form of a
    // top-level name. Nodes are shared, so this pointer can be compared with the variables found
    // in formulas.
    self->pivot_var = NodeMgr_find_node(
        nodes, DOT, nullptr, NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, pivot_var), nullptr));
    // The variables to split on: the pivot text read as a variable order.
    ParserOrd_ptr order = ParserOrd_create(env);
    ParserOrd_parse_from_string(order, pivot_var);
    NodeList_ptr read = ParserOrd_get_vars_list(order);
    for (ListIter_ptr it = NodeList_get_first_iter(read); !ListIter_is_end(it); it = ListIter_get_next(it)) {
      // Reduced so that the split variables are the same node pointers as the normalised leaves of
      // the formulas; the membership tests in sampling compare pointers.
      node_ptr v = reduce(st_of(env), (node_ptr)NodeList_get_elem_at(read, it));
      if (!Olist_contains(self->split_vars, v)) Olist_append(self->split_vars, v);
    }
    ParserOrd_destroy(order);
    self->pivot_values = pivot_values;
    if (pivot_values != nullptr && *pivot_values != '\0') {
      std::string text = pivot_values;
      size_t start = 0;
      // Cuts the text at its commas and turns each piece into an equation with the pivot. For
      // "1,2" the first piece ends at 1 and start becomes 2; no comma follows, so the second piece
      // runs to the end, start becomes 4 and the loop stops. With pivot p the list then holds p =
      // 1 and p = 2, in the order given.
      while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string piece = text.substr(start, comma - start);
        node_ptr value =
            NodeMgr_find_node(nodes, NUMBER_REAL, (node_ptr)UStringMgr_find_string(strings, piece.c_str()), nullptr);
        Olist_append(self->split_vars_values, ExprMgr_equal(em_of(env), self->pivot_var, value, st_of(env)));
        start = comma + 1;
      }
    }
  }
  // Must come last: the encoder is built from the BDD encoder and the layer names already stored
  // in the context.
  self->trux_encoder = StructuralContext_create_TruxEnc(self);
  return self;
}

void StructuralContext_destroy(StructuralContext_ptr self)
{
  TarvoEnv_ptr env = env_of(self);
  for (auto& kv : self->occurring) Set_ReleaseSet(kv.second);
  // The stored results have to give back their references while the table still exists; free_assoc
  // alone would drop the entries and leave the BDDs referenced.
  st_foreach(self->memoization_hash, free_result, (void*)BddEnc_get_dd_manager(self->bdd_encoder));
  free_assoc(self->memoization_hash);
  if (opt_verbose_level_ge(OptsHandler_of(env), 1))
    Logger_log(Logger_of(env), "StructuralAbstraction: memoize hits = %d\n", self->memoization_hits);
  array_free(self->layer_names);
  TruxEnc_destroy(self->trux_encoder);
  Olist_destroy(self->split_vars);
  Olist_destroy(self->split_vars_values);
  free_assoc(self->simplify_hash);
  delete self;
}

// Builds a new encoder that knows the context's layers, and hands it to the caller, who must
// destroy it. Besides the context's own encoder, the high level makes one for each problem, and
// the sampling loops make one to search for models without disturbing the problem's assertions.
TruxEnc_ptr StructuralContext_create_TruxEnc(StructuralContext_ptr self)
{
  TarvoEnv_ptr env = env_of(self);
  TruxEnc_ptr enc = TruxEnc_create(self->bdd_encoder, true);
  TruxEnc_reset_assertions(enc);
  auto bool_enc = (BaseEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER);
  for (int i = 0; self->layer_names != nullptr && i < array_count(self->layer_names); ++i) {
    const char* name = array_fetch(const char*, self->layer_names, i);
    // The occurrence tests keep a layer from being committed twice, since the boolean encoder is
    // shared through the environment and may already hold it.
    if (bool_enc != nullptr && !BaseEnc_layer_occurs(bool_enc, name)) BaseEnc_commit_layer(bool_enc, name);
    if (!BaseEnc_layer_occurs((BaseEnc_ptr)enc, name)) BaseEnc_commit_layer((BaseEnc_ptr)enc, name);
  }
  // A second reset after the commits, so that the caller starts without assertions whatever
  // committing the layers may have added.
  TruxEnc_reset_assertions(enc);
  return enc;
}

void StructuralContext_reset_TruxEnc(StructuralContext_ptr, TruxEnc_ptr enc) { TruxEnc_reset_assertions(enc); }

// Looks through one NEXT and then one ATTIME, so next(x) counts as a variable when x is one. Only
// variables of the context's layers qualify; a constant, or a name from another layer, gives
// false.
bool StructuralContext_is_var(StructuralContext_ptr self, node_ptr e)
{
  if (e == nullptr) return false;
  if (node_get_type(e) == NEXT) e = car(e);
  if (e != nullptr && node_get_type(e) == ATTIME) e = car(e);
  if (e == nullptr) return false;
  SymbTable_ptr st = st_of(env_of(self));
  for (int i = 0; self->layer_names != nullptr && i < array_count(self->layer_names); ++i) {
    SymbLayer_ptr layer = SymbTable_get_layer(st, array_fetch(const char*, self->layer_names, i));
    if (layer != nullptr && SymbLayer_is_variable_in_layer(layer, e)) return true;
  }
  return false;
}

// Collects variables bottom up and caches the set for each node, so a subformula shared by several
// parents is walked once. Both children are visited for a quantifier too, so its bound variables
// are part of the result. For x & next(x) the set has two members, x and next(x), because a NEXT
// leaf is entered as it stands.
Set_t StructuralContext_occurring(StructuralContext_ptr self, node_ptr e)
{
  auto it = self->occurring.find(e);
  if (it != self->occurring.end()) return it->second;
  Set_t s = Set_MakeEmpty();
  if (e == nullptr) {
  } else if (node_is_terminal(e) || node_get_type(e) == BDD_LEAF) {
    // A BDD leaf yields the empty set, as its variables cannot be seen from the node. A caller
    // that needs them must expand the leaf first, as eliminate_exists_ll does with its body.
    if (node_get_type(e) != BDD_LEAF && StructuralContext_is_var(self, e)) s = Set_AddMember(s, e);
  } else {
    Set_t l = StructuralContext_occurring(self, car(e));
    Set_t r = StructuralContext_occurring(self, cdr(e));
    for (Set_Iterator_t i = Set_GetFirstIter(l); !Set_IsEndIter(i); i = Set_GetNextIter(i))
      s = Set_AddMember(s, Set_GetMember(l, i));
    for (Set_Iterator_t i = Set_GetFirstIter(r); !Set_IsEndIter(i); i = Set_GetNextIter(i))
      s = Set_AddMember(s, Set_GetMember(r, i));
  }
  // Frozen because the same set is returned on each later call; a change made through one caller
  // would alter the cached answer for the others.
  s = Set_Freeze(s);
  self->occurring[e] = s;
  return s;
}

// Carries the flag down until a leaf is met and puts NEXT there. For example next(x + 1 = y)
// becomes next(x) + 1 = next(y) when x and y are variables of the layers. Operators are rebuilt
// without simplification.
node_ptr StructuralContext_next_to_leaves(StructuralContext_ptr self, node_ptr e, bool under_next)
{
  if (e == nullptr) return e;
  TarvoEnv_ptr env = env_of(self);
  const int t = node_get_type(e);
  if (t == FAILURE || t == FALSEEXP || t == TRUEEXP || is_numeric_constant(t) || t == BDD_LEAF) return e;
  switch (t) {
    case ARRAY:
    case ATOM:
    case DOT:
    case BIT: {
      MasterCompilePredicateNormaliser_ptr pn = MasterCompilePredicateNormaliser_create(st_of(env));
      node_ptr leaf = MasterCompilePredicateNormaliser_normalise_expr(pn, e, false);
      MasterCompilePredicateNormaliser_destroy(pn);
      // The test uses the normalised leaf, since the layers are searched by full name. A leaf that
      // is not a variable, such as a symbolic constant, has the same value in the next state and
      // stays bare.
      if (under_next && StructuralContext_is_var(self, leaf)) return ExprMgr_next(em_of(env), leaf, st_of(env));
      return leaf;
    }
    case NEXT:
      return StructuralContext_next_to_leaves(self, car(e), true);
    default:
      return NodeMgr_find_node(nodes_of(env), t, StructuralContext_next_to_leaves(self, car(e), under_next),
                               StructuralContext_next_to_leaves(self, cdr(e), under_next));
  }
}

BddEnc_ptr StructuralContext_get_bdd_encoder(StructuralContext_ptr self) { return self->bdd_encoder; }
TruxEnc_ptr StructuralContext_get_trux_encoder(StructuralContext_ptr self) { return self->trux_encoder; }
SymbTable_ptr StructuralContext_get_symb_table(StructuralContext_ptr self) { return st_of(env_of(self)); }
bool StructuralContext_get_option_assume_time_01(StructuralContext_ptr self) { return self->assume_time_01; }
bool StructuralContext_get_option_hybrid(StructuralContext_ptr self) { return self->options.core_engine == QE_CORE_HYBRID; }
// True for the two engines that eliminate the quantified variables directly. When this and the
// hybrid option are both false, the problem goes to the all-SMT projection, the only engine that
// reads assertions from the encoder.
bool StructuralContext_get_option_trux_exist_elim(StructuralContext_ptr self)
{
  return self->options.core_engine == QE_CORE_TRUX &&
         (self->options.trux.engine == QE_TRUX_FM || self->options.trux.engine == QE_TRUX_LW);
}
QeHybridOptions StructuralContext_get_hybrid_cfg(StructuralContext_ptr self) { return self->options.hybrid; }
QeTruxOptions StructuralContext_get_trux_cfg(StructuralContext_ptr self) { return self->options.trux; }
const QeStructuralOptions* StructuralContext_get_options(StructuralContext_ptr self) { return &self->options; }
hash_ptr StructuralContext_get_memoization_hash(StructuralContext_ptr self) { return self->memoization_hash; }
void StructuralContext_increment_memoization_hits(StructuralContext_ptr self) { self->memoization_hits++; }
int StructuralContext_get_memoization_hits(StructuralContext_ptr self) { return self->memoization_hits; }
node_ptr StructuralContext_get_pivot_var(StructuralContext_ptr self) { return self->pivot_var; }
const char* StructuralContext_get_pivot_values(StructuralContext_ptr self) { return self->pivot_values; }
Olist_ptr StructuralContext_get_split_vars(StructuralContext_ptr self) { return self->split_vars; }
Olist_ptr StructuralContext_get_split_vars_values(StructuralContext_ptr self) { return self->split_vars_values; }
hash_ptr StructuralContext_get_simplify_hash(StructuralContext_ptr self) { return self->simplify_hash; }
bool StructuralContext_get_option_preassert_conjuncts(StructuralContext_ptr self)
{
  return self->options.preassert_conjuncts;
}
bool StructuralContext_get_option_incremental(StructuralContext_ptr self) { return self->options.incremental; }
bool StructuralContext_get_option_inline(StructuralContext_ptr self) { return self->options.inline_; }
bool StructuralContext_get_option_analyze_conjuncts(StructuralContext_ptr self)
{
  return self->options.analyze_conjuncts;
}
bool StructuralContext_get_option_assert_conjuncts(StructuralContext_ptr self) { return self->options.assert_conjuncts; }
bool StructuralContext_get_option_variable_sampling(StructuralContext_ptr self)
{
  return self->options.variable_sampling;
}
bool StructuralContext_get_option_dnf(StructuralContext_ptr self) { return self->options.dnf; }
bool StructuralContext_get_option_generate_bdds(StructuralContext_ptr self) { return self->options.generate_bdds; }
bool StructuralContext_get_option_dagostino(StructuralContext_ptr self) { return self->options.dagostino; }
int StructuralContext_get_inline_num(StructuralContext_ptr self) { return self->options.inline_num; }

// Lists the variables layer by layer, in the order of the layer names. The list is new and the
// caller destroys it; the symbols in it are not copies.
NodeList_ptr StructuralContext_get_all_vars(StructuralContext_ptr self)
{
  SymbTable_ptr st = st_of(env_of(self));
  NodeList_ptr vars = NodeList_create();
  for (int i = 0; self->layer_names != nullptr && i < array_count(self->layer_names); ++i) {
    SymbLayer_ptr layer = SymbTable_get_layer(st, array_fetch(const char*, self->layer_names, i));
    if (layer == nullptr) continue;
    SymbLayerIter it;
    for (SymbLayer_gen_iter(layer, &it, STT_VAR); !SymbLayer_iter_is_end(layer, &it); SymbLayer_iter_next(layer, &it))
      NodeList_append(vars, SymbLayer_iter_get_symbol(layer, &it));
  }
  return vars;
}

namespace {

// The top-level conjuncts of `e`, left to right; a conjunct met twice is
// listed twice (one cluster each).
void top_conjuncts(node_ptr e, std::vector<node_ptr>& out)
{
  if (e != nullptr && node_get_type(e) == AND) {
    top_conjuncts(car(e), out);
    top_conjuncts(cdr(e), out);
    return;
  }
  out.push_back(e);
}

}  // namespace

// Turns the top-level conjuncts into one BDD cluster each. With a and b not constant, a & TRUE & b
// gives two clusters, TRUE & TRUE gives a single true cluster, and a formula that is not a
// conjunction gives one cluster even if it is true. The caller receives the list.
ClusterList_ptr StructuralContext_create_clusters(StructuralContext_ptr self, node_ptr expr)
{
  DDMgr_ptr dd = BddEnc_get_dd_manager(self->bdd_encoder);
  ClusterList_ptr list = ClusterList_create(dd);
  std::vector<node_ptr> conjuncts;
  top_conjuncts(expr, conjuncts);
  const bool conjunction = expr != nullptr && node_get_type(expr) == AND;
  auto append = [&](bdd_handle b) {
    Cluster_ptr cluster = Cluster_create(dd);
    Cluster_set_trans(cluster, dd, b);
    ClusterList_append_cluster(list, cluster);
  };
  for (node_ptr c : conjuncts) {
    // Both branches yield a handle that this loop owns, so the bdd_free below is right for either;
    // without bdd_dup it would release the reference held by the leaf.
    bdd_handle b = node_get_type(c) == BDD_LEAF ? bdd_dup((bdd_handle)car(c)) : BddEnc_expr_to_bdd(self->bdd_encoder, c, nullptr);
    // A true conjunct of a conjunction constrains nothing.
    if (!conjunction || !bdd_is_true(dd, b)) append(b);
    bdd_free(dd, b);
  }
  // Reached when every conjunct was true and skipped; the list then still gets one cluster, so
  // users of it need not handle an empty one.
  if (ClusterList_length(list) == 0) {
    bdd_handle t = bdd_true(dd);
    append(t);
    bdd_free(dd, t);
  }
  return list;
}

// Destroys the clusters after printing, so the caller must not use the list again.
void StructuralContext_print_information(StructuralContext_ptr self, ClusterList_ptr clusters)
{
  ClusterList_print_short_info(clusters, StreamMgr_get_output_stream(StreamMgr_of(env_of(self))));
  ClusterList_destroy(clusters);
}

/* ----------------------------------------------------------- assumptions */

StructuralStats* StructuralContext_get_statistics(StructuralContext_ptr self) { return &self->stats; }
bool StructuralContext_is_sampling(StructuralContext_ptr self) { return self->sampling; }
void StructuralContext_set_sampling(StructuralContext_ptr self, bool on) { self->sampling = on; }

bool StructuralContext_push_assumption(StructuralContext_ptr self, node_ptr f)
{
  // The negated results reach a problem only through the SMT encoder, which
  // holds the problems' assertions for the all-SMT projection alone.
  const bool all_smt = !StructuralContext_get_option_hybrid(self) && !StructuralContext_get_option_trux_exist_elim(self);
  // The result tells the caller whether something was pushed. Callers count the true answers and
  // pass that number to pop_assumptions, which keeps the stack balanced when an assumption is
  // refused.
  if (f == nullptr || node_get_type(f) == TRUEEXP || !all_smt) return false;
  self->assumptions.emplace_back(f, self->bound.size());
  return true;
}

void StructuralContext_pop_assumptions(StructuralContext_ptr self, int count)
{
  // Removes the newest assumptions first, so an inner problem must drop its own before an outer
  // one does. A count larger than the stack simply empties it.
  for (; count > 0 && !self->assumptions.empty(); --count) self->assumptions.pop_back();
}

int StructuralContext_assumption_count(StructuralContext_ptr self) { return (int)self->assumptions.size(); }

// Called before a quantifier's body is eliminated and matched by leave_quantifier on success and
// failure alike. The set is borrowed, so it must outlive the matching call; sets from
// StructuralContext_occurring do.
void StructuralContext_enter_quantifier(StructuralContext_ptr self, Set_t quantified)
{
  self->bound.push_back(quantified);
}

void StructuralContext_leave_quantifier(StructuralContext_ptr self)
{
  if (!self->bound.empty()) self->bound.pop_back();
}

// An assumption that speaks of a variable the problem quantifies (or that a
// quantifier between it and the problem rebinds) is another variable there:
// applied anyway, (x > 0) | (E x. x > 5 & b) with disjunct pruning gave
// x > 0 in place of x > 0 | b.
node_ptr StructuralContext_applicable_assumptions(StructuralContext_ptr self, Set_t quantified)
{
  // Conjoins the assumptions that still mean the same inside the problem; the result is true when
  // there are none.
  ExprMgr_ptr em = em_of(env_of(self));
  node_ptr r = ExprMgr_true(em);
  for (auto& [f, depth] : self->assumptions) {
    Set_t vars = StructuralContext_occurring(self, f);
    bool blocked = Set_Intersects(vars, quantified);
    // Only quantifiers entered after the assumption can rebind its variables. If it was pushed at
    // depth 1 and three quantifiers are now open, bound[1] and bound[2] are checked; bound[0]
    // already enclosed the assumption, so its variables are the same in both places.
    for (size_t i = depth; i < self->bound.size() && !blocked; ++i) blocked = Set_Intersects(vars, self->bound[i]);
    if (!blocked) r = ExprMgr_and(em, r, f);
  }
  return r;
}

/* ----------------------------------------------- elimination environment */

StructuralElimEnv_ptr StructuralElimEnv_create(TruxEnc_ptr enc, bool use_solver)
{
  return new StructuralElimEnv_TAG{{}, {}, enc, use_solver};
}

void StructuralElimEnv_destroy(StructuralElimEnv_ptr self) { delete self; }

void StructuralElimEnv_assert(StructuralElimEnv_ptr self, node_ptr expr)
{
  self->assertions.push_back(expr);
  if (self->use_solver) TruxEnc_assert_expr(self->trux_encoder, expr);
}

// Marks the current length, so that pop can cut back to it. With two assertions, push records 2; a
// third assertion makes the length 3, and pop resizes the list to 2 and takes back the encoder's
// point as well.
void StructuralElimEnv_push(StructuralElimEnv_ptr self)
{
  self->sizes.push_back(self->assertions.size());
  if (self->use_solver) TruxEnc_push_backtrack_point(self->trux_encoder);
}

void StructuralElimEnv_pop(StructuralElimEnv_ptr self)
{
  // Returns before the encoder is touched, so a pop without a matching push cannot take away a
  // backtrack point that this environment did not set.
  if (self->sizes.empty()) return;
  self->assertions.resize(self->sizes.back());
  self->sizes.pop_back();
  if (self->use_solver) TruxEnc_pop_backtrack_point(self->trux_encoder);
}

// Drops the assertions together with all open backtrack points, so a pop for an earlier push does
// nothing afterwards. The encoder is reset even when use_solver is false. solve_clusters uses this
// between clusters and then asserts the result so far again.
void StructuralElimEnv_reset(StructuralElimEnv_ptr self)
{
  self->assertions.clear();
  self->sizes.clear();
  TruxEnc_reset_assertions(self->trux_encoder);
}

bool StructuralElimEnv_use_parvend(StructuralElimEnv_ptr self) { return self->use_solver; }
TruxEnc_ptr StructuralElimEnv_get_trux_encoder(StructuralElimEnv_ptr self) { return self->trux_encoder; }
BddEnc_ptr StructuralElimEnv_get_bdd_enc(StructuralElimEnv_ptr self) { return TruxEnc_get_bdd_enc(self->trux_encoder); }
int StructuralElimEnv_get_assertion_count(StructuralElimEnv_ptr self) { return (int)self->assertions.size(); }

const std::vector<node_ptr>& StructuralElimEnv_get_assertions(StructuralElimEnv_ptr self) { return self->assertions; }

node_ptr StructuralElimEnv_get_asserted_conjunction(StructuralElimEnv_ptr self)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self->trux_encoder));
  ExprMgr_ptr em = em_of(env);
  node_ptr r = ExprMgr_true(em);
  // Goes from the newest assertion to the oldest: a, b, c asserted in that order are joined as c,
  // then b, then a. With no assertions the result is true.
  for (auto it = self->assertions.rbegin(); it != self->assertions.rend(); ++it) r = ExprMgr_and(em, r, *it);
  return r;
}

/* ------------------------------------------------- BDD-leaf references */

node_ptr Structural_expr_dup(SymbTable_ptr st, node_ptr e)
{
  if (e == nullptr || node_is_terminal(e)) return e;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  if (node_get_type(e) == BDD_LEAF) {
    bdd_ref((bdd_handle)car(e));
    return e;
  }
  switch (node_get_type(e)) {
    case EBU:
    case ABU:
    case EBF:
    case EBG:
    case ABF:
    case ABG:
      // The cdr of a bounded operator is its bound and not a formula, so it is passed on
      // untouched.
      return ExprMgr_resolve(em_of(env), st, node_get_type(e), Structural_expr_dup(st, car(e)), cdr(e));
    case EXISTS:
      // The variable list in the car holds no BDD leaves; Structural_expr_free skips it in the
      // same way.
      return NodeMgr_find_node(nodes_of(env), EXISTS, car(e), Structural_expr_dup(st, cdr(e)));
    default:
      return ExprMgr_resolve(em_of(env), st, node_get_type(e), Structural_expr_dup(st, car(e)),
                             Structural_expr_dup(st, cdr(e)));
  }
}

// Gives back one reference for each path that leads to a BDD leaf. The nodes themselves belong to
// the node manager and are not freed, so the pointer stays readable, but its leaves must not be
// used unless someone else holds a reference.
void Structural_expr_free(DDMgr_ptr dd, node_ptr e)
{
  if (e == nullptr || node_is_terminal(e)) return;
  if (node_get_type(e) == BDD_LEAF) {
    bdd_free(dd, (bdd_handle)car(e));
    return;
  }
  if (node_get_type(e) == EXISTS) {
    Structural_expr_free(dd, cdr(e));
    return;
  }
  Structural_expr_free(dd, car(e));
  Structural_expr_free(dd, cdr(e));
}

/* ------------------------------------------------------- substitution */

namespace {

// Rebuilds a node of `type` over new children: connectives and operators
// through the simplifying constructors, the structural nodes (lists,
// branches, quantifiers, marks) as they are.
node_ptr rebuild_node(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr e, node_ptr l, node_ptr r)
{
  const int t = node_get_type(e);
  switch (t) {
    case EBU:
    case ABU:
    case EBF:
    case EBG:
    case ABF:
    case ABG:
      // Keeps the bound from the original node and ignores r.
      return ExprMgr_resolve(em_of(env), st, t, l, cdr(e));
    case CONS:
    case COLON:
    case CASE:
    case IFTHENELSE:
    case EXISTS:
    case SUBST_MARK:
    case BDD_LEAF:
      return NodeMgr_find_node(nodes_of(env), t, l, r);
    default:
      return ExprMgr_resolve(em_of(env), st, t, l, r);
  }
}

// The variable a leaf stands for, without its NEXT or ATTIME wrapper.
node_ptr untimed_leaf(node_ptr v)
{
  while (v != nullptr && (node_get_type(v) == NEXT || node_get_type(v) == ATTIME)) v = car(v);
  return v;
}

// Gathers the variables of a formula without their NEXT or ATTIME wrappers, so x and next(x) are
// entered as the same name. Numbers and truth values add nothing.
void collect_leaves(node_ptr e, std::unordered_set<node_ptr>& out)
{
  if (e == nullptr || node_get_type(e) == BDD_LEAF) return;
  switch (node_get_type(e)) {
    case ATOM:
    case DOT:
    case ARRAY:
    case BIT:
    case NEXT:
    case ATTIME:
      out.insert(untimed_leaf(e));
      return;
    default:
      if (node_is_terminal(e)) return;
      collect_leaves(car(e), out);
      collect_leaves(cdr(e), out);
  }
}

// A quantifier that binds a name of a pair: below it the name is another
// variable, so no pair applies there.
bool rebinds(node_ptr exists, const std::unordered_set<node_ptr>& names)
{
  // The variable list is normally a CONS chain, but a single variable without a CONS is accepted
  // as well: it is tested and the loop ends.
  for (node_ptr l = car(exists); l != nullptr; l = node_get_type(l) == CONS ? cdr(l) : nullptr) {
    node_ptr v = node_get_type(l) == CONS ? car(l) : l;
    if (names.count(untimed_leaf(v)) != 0) return true;
  }
  return false;
}

bool is_comparison(int t)
{
  switch (t) {
    case EQDEF:
    case EQUAL:
    case NOTEQUAL:
    case LT:
    case GT:
    case LE:
    case GE:
      return true;
    default:
      return false;
  }
}

// Applies the pairs of a table to a formula. The caller's table also serves as the memo, so after
// a run it holds results for the inner nodes besides the pairs; the bound names are therefore
// gathered in the constructor, before run adds anything.
struct Substitution {
  TarvoEnv_ptr env;
  SymbTable_ptr st;
  hash_ptr table;
  std::unordered_set<node_ptr> names;  // the leaves of the pairs
  TruxEnc_ptr own = nullptr;

  Substitution(SymbTable_ptr s, hash_ptr t) : env(EnvObject_get_environment(ENV_OBJECT(s))), st(s), table(t)
  {
    st_generator* gen = st_init_gen(table);
    void* key;
    void* value;
    while (st_gen(gen, &key, &value)) {
      collect_leaves((node_ptr)key, names);
      // The variables of the replacements count too. Replacing x by y + 1 must not reach into a
      // quantifier over y, where the inserted y would be captured.
      collect_leaves((node_ptr)value, names);
    }
    st_free_gen(gen);
  }

  // Works bottom up and asks the table first, so a pair for a whole subterm wins over pairs for
  // its parts. A replacement is not searched again: with the pair x to x + 1, the formula x > 0
  // becomes x + 1 > 0 and the run ends.
  node_ptr run(node_ptr e)
  {
    if (e == nullptr) return e;
    if (auto hit = (node_ptr)find_assoc(table, e); hit != nullptr) return hit;
    if (node_is_terminal(e) || node_get_type(e) == BDD_LEAF) return e;
    // Returned as it is and not stored, so nothing below this quantifier is changed.
    if (node_get_type(e) == EXISTS && rebinds(e, names)) return e;
    node_ptr r = node_get_type(e) == EXISTS ? NodeMgr_find_node(nodes_of(env), EXISTS, car(e), run(cdr(e)))
                                            : rebuild_node(env, st, e, run(car(e)), run(cdr(e)));
    // Tested on the rebuilt node, because a comparison may have two numbers only after the
    // substitution: x < 1.5 with x replaced by 0.5 becomes 0.5 < 1.5, which evaluate turns into
    // true.
    if (is_comparison(node_get_type(r)) && is_number(car(r)) && is_number(cdr(r))) r = evaluate(r);
    insert_assoc(table, e, r);
    return r;
  }

  static bool is_number(node_ptr e) { return e != nullptr && is_numeric_constant(node_get_type(e)); }

  // A comparison of two numbers as its truth value, by the environment's
  // SMT encoder (or one of this substitution's own when there is none):
  // the simplifying constructors fold integers only.
  node_ptr evaluate(node_ptr comparison)
  {
    TruxEnc_ptr enc = Trux_get_trux_encoding(env);
    if (enc == nullptr) {
      // Created at the first comparison that needs it and kept for the later ones; the destructor
      // releases it.
      if (own == nullptr) own = TruxEnc_create((BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER), true);
      enc = own;
    }
    node_ptr r = TruxEnc_normalize_expr(enc, comparison);
    const int t = r != nullptr ? node_get_type(r) : -1;
    // If the encoder does not settle on a truth value, the comparison itself is returned, so the
    // formula keeps its meaning.
    return t == TRUEEXP || t == FALSEEXP ? r : comparison;
  }

  ~Substitution()
  {
    if (own != nullptr) TruxEnc_destroy(own);
  }
  // A copy would share the encoder in own, and both destructors would destroy it.
  Substitution(const Substitution&) = delete;
  Substitution& operator=(const Substitution&) = delete;

  // Substitutes only below a SUBST_MARK and removes the mark there; the rest is rebuilt unchanged.
  // With the pair x to 3, a marked x becomes 3 while an unmarked x elsewhere in the formula stays.
  node_ptr marked(node_ptr e)
  {
    if (e == nullptr || node_is_terminal(e) || node_get_type(e) == BDD_LEAF) return e;
    if (node_get_type(e) == SUBST_MARK) return run(car(e));
    return rebuild_node(env, st, e, marked(car(e)), marked(cdr(e)));
  }
};

}  // namespace

// Normalises the leaves and rebuilds the operators above them through the simplifying
// constructors. The memo lives for one call and makes a shared subformula cost one visit. BDD
// leaves are passed through without taking a reference, so the result borrows those of e.
node_ptr reduce(SymbTable_ptr st, node_ptr e)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  std::unordered_map<node_ptr, node_ptr> memo;
  // One predicate normaliser for the terminals of this call, released on
  // every way out.
  struct Normaliser {
    MasterCompilePredicateNormaliser_ptr pn = nullptr;
    ~Normaliser()
    {
      if (pn != nullptr) MasterCompilePredicateNormaliser_destroy(pn);
    }
  } normaliser;
  MasterCompilePredicateNormaliser_ptr& pn = normaliser.pn;
  auto rec = [&](auto&& self, node_ptr x) -> node_ptr {
    if (x == nullptr || node_get_type(x) == BDD_LEAF) return x;
    if (auto it = memo.find(x); it != memo.end()) return it->second;
    if (node_is_terminal(x)) {
      // Made when the first terminal is met, so a formula that needs no normalising does not pay
      // for one.
      if (pn == nullptr) pn = MasterCompilePredicateNormaliser_create(st);
      node_ptr r = MasterCompilePredicateNormaliser_normalise_expr(pn, x, false);
      memo.emplace(x, r);
      return r;
    }
    // The quantifier's variable list is kept as given; only the body is reduced.
    node_ptr r = node_get_type(x) == EXISTS ? NodeMgr_find_node(nodes_of(env), EXISTS, car(x), self(self, cdr(x)))
                                            : rebuild_node(env, st, x, self(self, car(x)), self(self, cdr(x)));
    memo.emplace(x, r);
    return r;
  };
  return rec(rec, e);
}

node_ptr substitute_recur(SymbTable_ptr st, node_ptr e, hash_ptr subst)
{
  Substitution s(st, subst);
  return s.run(e);
}

// Uses a table of its own for the single pair, so the memo entries of the run disappear with it.
node_ptr substitute(SymbTable_ptr st, node_ptr e, node_ptr from, node_ptr to)
{
  hash_ptr table = new_assoc();
  insert_assoc(table, from, to);
  node_ptr r = substitute_recur(st, e, table);
  free_assoc(table);
  return r;
}

node_ptr substitute_marked_recur(SymbTable_ptr st, node_ptr e, hash_ptr subst)
{
  Substitution s(st, subst);
  return s.marked(e);
}

/* ------------------------------------------- node tests and constants */

bool node_is_const(SymbTable_ptr st, node_ptr n) { return n != nullptr && SymbTable_is_symbol_constant(st, n); }

namespace {

SymbType_ptr type_of(SymbTable_ptr st, node_ptr e)
{
  // A null expression has no type, and the tests below then answer false.
  return e != nullptr ? TypeChecker_get_expression_type(SymbTable_get_type_checker(st), e, nullptr) : nullptr;
}

}  // namespace

bool node_is_boolean(SymbTable_ptr st, node_ptr e)
{
  SymbType_ptr t = type_of(st, e);
  return t != nullptr && SymbType_is_boolean(t);
}

bool node_is_real(SymbTable_ptr st, node_ptr e)
{
  SymbType_ptr t = type_of(st, e);
  return t != nullptr && SymbType_is_real(t);
}

// Integers are not matched, and neither is a negative value written as UMINUS over a number, since
// only the top node is looked at.
bool node_is_real_constant(node_ptr n)
{
  if (n == nullptr) return false;
  const int t = node_get_type(n);
  return t == NUMBER_FRAC || t == NUMBER_REAL || t == NUMBER_EXP;
}

trux_term real_constant_node_to_term(TarvoEnv_ptr env, trux_env solver, node_ptr n)
{
  // The text of a fraction starts with the two characters f', which the solver's number syntax
  // lacks: "f'3/4" is passed on as "3/4".
  if (n != nullptr && node_get_type(n) == NUMBER_FRAC)
    return trux_make_number(solver, UStringMgr_get_string_text((string_ptr)car(n)) + 2);
  if (n != nullptr && (node_get_type(n) == NUMBER_REAL || node_get_type(n) == NUMBER_EXP)) {
    char* text = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
    trux_term t = trux_make_number(solver, text);
    free(text);
    return t;
  }
  ErrorMgr_rpterr(ErrorMgr_of(env), "Unknown real constant found, this is a bug!");
}

// Converts the numeral's text into a NUMBER_FRAC node, with the sign kept outside as UMINUS. "5"
// becomes f'5/1, and "-3/4" becomes UMINUS over f'3/4.
node_ptr real_constant_term_to_node(TarvoEnv_ptr env, trux_term t)
{
  char* repr = trux_term_repr(t);
  std::string text = repr != nullptr ? repr : "";
  // The text is copied into a std::string first, because repr belongs to the solver library and
  // must be released with its own function.
  trux_free(repr);
  // The numeral's text: "k", "-k", "a/b" or "-a/b".
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.erase(0, 1);
  // A whole number gets the denominator 1, so the node has the form of a fraction in both cases.
  if (text.find('/') == std::string::npos) text += "/1";
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  node_ptr num = NodeMgr_find_node(nodes_of(env), NUMBER_FRAC,
                                   (node_ptr)UStringMgr_find_string(strings, ("f'" + text).c_str()), nullptr);
  return negative ? NodeMgr_find_node(nodes_of(env), UMINUS, num, nullptr) : num;
}

node_ptr boolean_constant_term_to_node(TarvoEnv_ptr env, trux_env solver, trux_term t)
{
  // Only an answer of 1 counts as yes. A term that is neither constant ends in the error below
  // instead of being taken for false.
  if (trux_term_is_true(solver, t) == 1) return ExprMgr_true(em_of(env));
  if (trux_term_is_false(solver, t) == 1) return ExprMgr_false(em_of(env));
  ErrorMgr_rpterr(ErrorMgr_of(env), "boolean_constant_term_to_node() called with a not boolean-constant term");
}
