// Predicate records, variable clusters and counter-invariant guesses.
#include "kavri/core/simp/simpClusters.h"

#include <vector>

#include "tarvo/core/mc/bmcProp.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Turns a model's constraints and assignments into predicates, groups variables that occur
// together, cuts a model down to one group, and guesses upper bounds for unsigned word counters.
// Clusters come by two routes: the library's extractor, which also supplies each cluster's
// predicates, and a merge done here over the extracted predicates. The bound guesses use the first
// route, and each guess is then handed to a checker callback that decides whether it is kept.
// Nodes obtained with find are shared and are not freed here, while the pair nodes made with new
// belong to whoever receives them.
TarvoEnv_ptr env_of(SymbTable_ptr st) { return EnvObject_get_environment(ENV_OBJECT(st)); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

// Depth-first search for a node of kind `type`. The leaf kinds return before car and cdr are
// followed, because their fields hold strings or numbers rather than subexpressions; asking for
// one of those kinds therefore gives false.
bool contains(node_ptr e, int type)
{
  if (e == nullptr) return false;
  switch (node_get_type(e)) {
    case FAILURE:
    case ATOM:
    case NUMBER:
    case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC:
    case NUMBER_REAL:
    case NUMBER_EXP: return false;
    default: break;
  }
  if (node_get_type(e) == type) return true;
  // Only the first field of a BIT node is followed; the second is not treated as an expression.
  if (node_get_type(e) == BIT) return contains(car(e), type);
  return contains(car(e), type) || contains(cdr(e), type);
}

// The constraint with its assignment conjuncts replaced by TRUE.
node_ptr _remove_assign(TarvoEnv_ptr env, node_ptr e)
{
  ExprMgr_ptr em = exprs_of(env);
  if (e == nullptr) return ExprMgr_true(em);
  // Descends through AND only, so an EQDEF below any other operator stays. For EQDEF(x, 1) AND (y
  // > 2), the left half becomes TRUE and y > 2 is kept.
  if (node_get_type(e) == AND) return ExprMgr_and(em, _remove_assign(env, car(e)), _remove_assign(env, cdr(e)));
  if (node_get_type(e) == EQDEF) return ExprMgr_true(em);
  return e;
}

}  // namespace

// Gathers from two places: the constraint sections, then the assignments, which the hierarchy
// stores per variable and which are therefore looked up one by one. One normaliser serves both and
// is destroyed before the set is returned.
Set_t _extract_predicates(SymbTable_ptr st, FlatHierarchy_ptr fh)
{
  TarvoEnv_ptr env = env_of(st);
  NodeMgr_ptr nm = nodes_of(env);
  MasterCompilePredicateNormaliser_ptr pn = MasterCompilePredicateNormaliser_create(st);
  Set_t preds = Set_MakeEmpty();
  node_ptr sections[] = {FlatHierarchy_get_init(fh),    FlatHierarchy_get_invar(fh),   FlatHierarchy_get_trans(fh),
                         FlatHierarchy_get_input(fh),   FlatHierarchy_get_justice(fh), FlatHierarchy_get_compassion(fh)};
  for (node_ptr s : sections) {
    if (s == nullptr) continue;
    node_ptr n = MasterCompilePredicateNormaliser_normalise_expr(pn, s, true);
    // Takes the address of the set because adding members can replace its pointer.
    MasterCompilePredicateNormaliser_get_predicates_only(pn, &preds, n);
  }
  array_t* layers = SymbTable_get_class_layer_names(st, nullptr);
  for (int i = 0; layers != nullptr && i < array_count(layers); ++i) {
    SymbLayer_ptr layer = SymbTable_get_layer(st, array_fetch(const char*, layers, i));
    if (layer == nullptr) continue;
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(layer, &iter, STT_VAR); !SymbLayer_iter_is_end(layer, &iter);
         SymbLayer_iter_next(layer, &iter)) {
      node_ptr v = SymbLayer_iter_get_symbol(layer, &iter);
      // An assignment can be stored under the variable itself, its init or its next, so all three
      // keys are tried. They are built as shared nodes so that they match the keys in the
      // hierarchy.
      node_ptr keys[] = {v, NodeMgr_find_node(nm, SMALLINIT, v, nullptr), NodeMgr_find_node(nm, NEXT, v, nullptr)};
      for (node_ptr k : keys) {
        node_ptr a = FlatHierarchy_lookup_assign(fh, k);
        if (a == nullptr) continue;
        // The key is joined to its right-hand side again, so the predicate also mentions the
        // assigned variable. The counter search below relies on this shape when it looks for EQDEF
        // over init or next.
        node_ptr n = MasterCompilePredicateNormaliser_normalise_expr(pn, NodeMgr_find_node(nm, EQDEF, k, a), true);
        MasterCompilePredicateNormaliser_get_predicates_only(pn, &preds, n);
      }
    }
  }
  MasterCompilePredicateNormaliser_destroy(pn);
  return preds;
}

// Accepts null, and gives false for signed word constants.
bool is_uword_const(node_ptr e) { return e != nullptr && node_get_type(e) == NUMBER_UNSIGNED_WORD; }


// Built from shared nodes throughout, so equal name, expression and time give the same node. A
// name made here is the printed text as an ATOM under a DOT with an empty left side.
node_ptr pred_create(TarvoEnv_ptr env, node_ptr name, node_ptr expr, int time)
{
  NodeMgr_ptr nm = nodes_of(env);
  if (name == nullptr) {
    char* text = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), expr);
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
    name = NodeMgr_find_node(nm, DOT, nullptr,
                             NodeMgr_find_node(nm, ATOM, (node_ptr)UStringMgr_find_string(strings, text), nullptr));
    FREE(text);
  }
  return NodeMgr_find_node(nm, PRED, NodeMgr_find_node(nm, EQDEF, name, expr),
                           NodeMgr_find_node(nm, NUMBER, NODE_FROM_INT(time), nullptr));
}
// The accessors follow the layout built above: car is the EQDEF of name and expression, cdr the
// NUMBER holding the time. They do not check the node kind, so pass only nodes from pred_create.
node_ptr pred_get_eqdef(node_ptr pred) { return car(pred); }
node_ptr pred_get_name(node_ptr pred) { return car(car(pred)); }
node_ptr pred_get_expr(node_ptr pred) { return cdr(car(pred)); }
int pred_get_time(node_ptr pred) { return node_get_int(cdr(pred)); }

bool expr_contains_next(node_ptr e) { return contains(e, NEXT); }
bool expr_contains_init(node_ptr e) { return contains(e, SMALLINIT); }

Set_t Simp_Abs_get_clusters_and_predicates(TarvoEnv_ptr env, FlatHierarchy_ptr hierarchy)
{
  NodeMgr_ptr nm = nodes_of(env);
  MasterCompilePredicateExtractor_ptr pe =
      MasterCompilePredicateExtractor_create(FlatHierarchy_get_symb_table(hierarchy), false);
  MasterCompilePredicateExtractor_compute_preds_from_hierarchy(pe, hierarchy);
  Set_t result = Set_MakeEmpty();
  Set_t clusters = MasterCompilePredicateExtractor_get_all_clusters(pe);
  SET_FOREACH(clusters, it)
  {
    Set_t cluster = (Set_t)Set_GetMember(clusters, it);
    Set_t preds = MasterCompilePredicateExtractor_get_preds_of_a_cluster(pe, cluster);
    // Both sets are copied because the extractor is destroyed before the result is returned. The
    // pair is a new node rather than a shared one, so the receiver can free it without affecting
    // other users.
    result = Set_AddMember(result, NodeMgr_new_node(nm, CONS, (node_ptr)Set_Copy(cluster), (node_ptr)Set_Copy(preds)));
  }
  if (opt_verbose_level_gt(OptsHandler_of(env), 1)) {
    Logger_log(Logger_of(env), "\nNEW predicate computation is done:\n  computation %d preds,  %d cluster\n",
               Set_GiveCardinality(MasterCompilePredicateExtractor_get_all_preds(pe)), Set_GiveCardinality(clusters));
  }
  MasterCompilePredicateExtractor_destroy(pe);
  return result;
}

// Merges clusters as it reads the predicates. `owner` maps each variable seen so far to the slot
// of its current cluster; the slot's address stays fixed while the set inside it may move. After
// each predicate, all of its variables map to one slot.
Set_t Simp_Abs_compute_clusters(FlatHierarchy_ptr hierarchy)
{
  SymbTable_ptr st = FlatHierarchy_get_symb_table(hierarchy);
  Set_t preds = _extract_predicates(st, hierarchy);
  hash_ptr owner = new_assoc();
  Set_t clusters = Set_MakeEmpty();
  // The clusters are kept in a list of their own as well: merging replaces
  // a set's pointer (sets are values that grow by reallocation).
  std::vector<Set_t*> live;
  SET_FOREACH(preds, it)
  {
    node_ptr p = (node_ptr)Set_GetMember(preds, it);
    Set_t deps = Formula_GetDependencies(st, p, nullptr);
    // A predicate without variables joins nothing, and it has no first member to start from.
    if (Set_IsEmpty(deps)) {
      Set_ReleaseSet(deps);
      continue;
    }
    Set_Iterator_t di = Set_GetFirstIter(deps);
    node_ptr first = (node_ptr)Set_GetMember(deps, di);
    // The cluster of the first variable, found or created, is the one the predicate's other
    // variables are joined to.
    auto q = (Set_t*)find_assoc(owner, first);
    if (q == nullptr) {
      q = new Set_t(Set_MakeSingleton(first));
      live.push_back(q);
      insert_assoc(owner, first, q);
    }
    for (di = Set_GetNextIter(di); !Set_IsEndIter(di); di = Set_GetNextIter(di)) {
      node_ptr w = (node_ptr)Set_GetMember(deps, di);
      auto r = (Set_t*)find_assoc(owner, w);
      if (r == nullptr) {
        *q = Set_AddMember(*q, w);
        insert_assoc(owner, w, q);
      } else if (r != q) {
        // Two clusters meet: everything in `q` moves to `r` and is mapped there. After {a, b} and
        // {c, d}, a predicate over b and c that starts with b moves a and b into the second
        // cluster, leaving {a, b, c, d}.
        SET_FOREACH(*q, m)
        {
          node_ptr v = (node_ptr)Set_GetMember(*q, m);
          *r = Set_AddMember(*r, v);
          insert_assoc(owner, v, r);
        }
        // The null left in the slot marks it as merged away, so the final loop does not add it.
        Set_ReleaseSet(*q);
        *q = nullptr;
        // The predicate's remaining variables must join the surviving cluster, as the old slot is
        // now empty.
        q = r;
      }
    }
    Set_ReleaseSet(deps);
  }
  for (Set_t* s : live) {
    // The set itself passes to the result; only the slot that held it is deleted.
    if (*s != nullptr) clusters = Set_AddMember(clusters, *s);
    delete s;
  }
  // Its values now point to deleted slots, so no lookup in `owner` may follow the loop above.
  free_assoc(owner);
  Set_ReleaseSet(preds);
  return clusters;
}

// Has the builder make a machine for the cluster and copies the relevant parts of that machine's
// hierarchy. Assignments are stripped from the constraints and entered again below as assignments,
// for the cluster's variables only.
FlatHierarchy_ptr Simp_Abs_ComputeClusterFlatHierarchy(SymbTable_ptr st, FsmBuilder_ptr builder,
                                                       FlatHierarchy_ptr hierarchy, Set_t cluster)
{
  TarvoEnv_ptr env = env_of(st);
  NodeMgr_ptr nm = nodes_of(env);
  SexpFsm_ptr fsm = FsmBuilder_create_scalar_sexp_fsm(builder, hierarchy, cluster);
  FlatHierarchy_ptr h = SexpFsm_get_hierarchy(fsm);
  FlatHierarchy_ptr result = FlatHierarchy_create_from_members_timed(
      st, _remove_assign(env, FlatHierarchy_get_init(h)), _remove_assign(env, FlatHierarchy_get_invar(h)),
      _remove_assign(env, FlatHierarchy_get_trans(h)), _remove_assign(env, FlatHierarchy_get_urgent(h)),
      FlatHierarchy_get_input(h), FlatHierarchy_get_justice(h), FlatHierarchy_get_compassion(h));
  // Read from the unstripped constraints, so variables that occur only inside an assignment are
  // added too, even when they lie outside the cluster.
  node_ptr parts[] = {FlatHierarchy_get_init(h),  FlatHierarchy_get_trans(h),   FlatHierarchy_get_invar(h),
                      FlatHierarchy_get_input(h), FlatHierarchy_get_justice(h), FlatHierarchy_get_compassion(h)};
  for (node_ptr part : parts) {
    Set_t deps = Formula_GetDependencies(st, part, nullptr);
    SET_FOREACH(deps, it) FlatHierarchy_add_var(result, (node_ptr)Set_GetMember(deps, it));
    Set_ReleaseSet(deps);
  }
  SET_FOREACH(cluster, it)
  {
    node_ptr v = (node_ptr)Set_GetMember(cluster, it);
    node_ptr a = FlatHierarchy_lookup_assign(h, v);
    // An assignment to the variable itself is copied alone. Otherwise init and next are looked up
    // separately, and either, both or neither may exist.
    if (a != nullptr) {
      FlatHierarchy_insert_assign(result, v, a);
      continue;
    }
    node_ptr iv = NodeMgr_find_node(nm, SMALLINIT, v, nullptr);
    node_ptr nv = NodeMgr_find_node(nm, NEXT, v, nullptr);
    if ((a = FlatHierarchy_lookup_assign(h, iv)) != nullptr) FlatHierarchy_insert_assign(result, iv, a);
    if ((a = FlatHierarchy_lookup_assign(h, nv)) != nullptr) FlatHierarchy_insert_assign(result, nv, a);
  }
  // `h` comes from this machine, so it is destroyed only after the last lookup in `h`.
  SexpFsm_destroy(fsm);
  return result;
}

// Looks at clusters of a single unsigned word variable and takes the largest constant it is
// initialised to, set to or compared with as the bound. With init(c) := 0, next(c) := 0 and c <
// 10, the guess is c <= 10. Nothing is proved here, so a guess may be false.
Set_t Simp_RangeRed_detect_counter_invariants(TarvoEnv_ptr env, FlatHierarchy_ptr hierarchy)
{
  NodeMgr_ptr nm = nodes_of(env);
  auto words = (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
  SymbTable_ptr st = FlatHierarchy_get_symb_table(hierarchy);
  Set_t clusters = Simp_Abs_get_clusters_and_predicates(env, hierarchy);
  Set_t result = Set_MakeEmpty();
  SET_FOREACH(clusters, it)
  {
    node_ptr element = (node_ptr)Set_GetMember(clusters, it);
    Set_t vars = (Set_t)car(element);
    Set_t preds = (Set_t)cdr(element);
    if (Set_GiveCardinality(vars) == 1) {
      node_ptr v = (node_ptr)Set_GetMember(vars, Set_GetFirstIter(vars));
      SymbType_ptr t = SymbTable_is_symbol_var(st, v) ? SymbTable_get_var_type(st, v) : nullptr;
      if (t != nullptr && SymbType_is_unsigned_word(t)) {
        const int w = SymbType_get_word_width(t);
        // Zero at the variable's own width is the starting point for the maximum; if every
        // constant is 0, the guess is v <= 0.
        WordNumber_ptr M = WordNumberMgr_integer_to_word_number(words, 0, w);
        bool init_seen = false, next_seen = false, compared = false;
        SET_FOREACH(preds, pi)
        {
          node_ptr p = (node_ptr)Set_GetMember(preds, pi);
          node_ptr k = nullptr;
          const int type = node_get_type(p);
          if (type == EQDEF && node_get_type(car(p)) == SMALLINIT && is_uword_const(cdr(p))) {
            k = cdr(p);
            init_seen = true;
          } else if (type == EQDEF && node_get_type(car(p)) == NEXT && is_uword_const(cdr(p))) {
            k = cdr(p);
            next_seen = true;
          } else if ((type == EQUAL || type == NOTEQUAL || type == LT || type == GT || type == LE || type == GE) &&
                     is_uword_const(cdr(p))) {
            Set_t deps = Formula_GetDependencies(st, p, nullptr);
            if (Set_GiveCardinality(deps) == 1 && Set_IsMember(deps, v)) {
              k = cdr(p);
              compared = true;
            }
            Set_ReleaseSet(deps);
          }
          // Other predicates neither add a constant nor rule out the guess.
          if (k == nullptr) continue;
          auto kn = (WordNumber_ptr)car(k);
          // Cuts a wider constant to its low `w` bits so that it can be compared with M. At width
          // 4, the 5-bit constant 18 (10010) becomes 2 (0010).
          if (WordNumber_get_width(kn) > w) kn = WordNumberMgr_bit_select(words, kn, w - 1, 0);
          // Keeps the running maximum: M changes whenever the constant is at least as large.
          if (!WordNumber_unsigned_greater(M, kn)) M = kn;
        }
        // All three kinds of evidence are required; a variable that is initialised and compared
        // but has no constant next value gives no guess.
        if (init_seen && next_seen && compared)
          result = Set_AddMember(result, NodeMgr_find_node(nm, LE, v,
                                                           NodeMgr_find_node(nm, NUMBER_UNSIGNED_WORD, (node_ptr)M, nullptr)));
      }
    }
    // These are the copies and the pair node made by Simp_Abs_get_clusters_and_predicates, and
    // ownership ends here. The guesses do not point into them.
    Set_ReleaseSet(vars);
    Set_ReleaseSet(preds);
    NodeMgr_free_node(nm, element);
  }
  Set_ReleaseSet(clusters);
  return result;
}

// Returns only the guesses the checker accepts, so a null checker gives an empty set rather than
// the unchecked guesses. The four untyped pointers are passed on unread, in the order a, d, b, c
// that the callback type expects.
Set_t Simp_RangeRed_detect_and_check_counter_invariants(TarvoEnv_ptr env, FlatHierarchy_ptr hierarchy, void* a, void* b,
                                                        void* c, void* d, SimpCounterChecker checker)
{
  Set_t guesses = Simp_RangeRed_detect_counter_invariants(env, hierarchy);
  Set_t result = Set_MakeEmpty();
  if (checker != nullptr) {
    const bool log = opt_verbose_level_ge(OptsHandler_of(env), 2);
    auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
    SET_FOREACH(guesses, it)
    {
      node_ptr g = (node_ptr)Set_GetMember(guesses, it);
      if (checker(a, hierarchy, d, b, c, g)) {
        result = Set_AddMember(result, g);
        if (log) Logger_nlog(Logger_of(env), printer, "Guessed Invariant '%N' Holds\n", g);
      } else if (log) {
        // A rejected guess is only unproved, which is why the message leaves open that it may
        // hold.
        Logger_nlog(Logger_of(env), printer, "Guessed Invariant '%N'\nHas not been proved to hold. However it might hold.\n", g);
      }
    }
  }
  Set_ReleaseSet(guesses);
  return result;
}

// A checker for the function above; its caller must pass the symbol table as `b`, since the
// environment is taken from it. False covers both a disproved guess and an undecided one.
bool Simp_RangeRed_detect_cnt_check_invar(void*, FlatHierarchy_ptr, void*, void* b, void*, node_ptr guess)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT((SymbTable_ptr)b));
  // Without the model's bit-level machine nothing can be proved: the dual
  // algorithm would run on a missing machine and crash (a model that was
  // read and flattened but never built into a boolean model).
  if (!TarvoEnv_has_value(env, ENV_BE_FSM)) return false;
  Prop_ptr prop = Prop_create_partial(env, guess, Prop_Invar);
  Bmc_GenSolveInvarDual(env, prop, 3, 1);
  // The verdict is read from the property's status, so this has to come before the property is
  // destroyed.
  const bool holds = Prop_get_status(prop) == Prop_True;
  Prop_destroy(prop);
  return holds;
}
