// Expression-level model simplifier: learning the facts of a model and the
// pass that builds the simplified symbol table and flat hierarchy.
#include "kavri/core/simp/fsm/ModelSimplifierExpr.h"

#include <cstring>

#include "kavri/core/compile/KavriSymbTable.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/fsm/sexp/SexpInliner.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/st.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"
#include "tarvo/core/compile/wff/WffRewriter.h"

namespace {

// Simplifies a model by substitution. It collects facts of the form variable := expression, keeps
// them in three inliners (every state, initial state, transitions), and rebuilds the symbol table
// and flat hierarchy with the replaced variables turned into DEFINEs. Facts must be learned before
// ModelSimplifierExpr_simplify_model runs, because the language is built from the learned table
// and ASSIGN, INIT, TRANS, INVAR and the properties are then rewritten against it. Rewriting can
// turn an INIT or TRANS equality into a trivial one, so those equalities are stored apart and
// conjoined back at the end. The source table and hierarchy are read throughout, and property
// handling adds a layer to the source table for a while.
const char* const kModelLayer = "model";
const char* const kModelClass = "Model Class";
const char* const kTmpLayer = "simp_tmp_layer";

TarvoEnv_ptr env_of(ModelSimplifierExpr_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self->source_symb_table)); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

node_ptr normalize(TarvoEnv_ptr env, node_ptr e)
{
  // Tables keyed by nodes, such as forced_equivalences, are filled with normalised nodes, so a
  // lookup must normalise its key the same way to find the entry.
  return MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER), e);
}

bool verbose(TarvoEnv_ptr env, int level) { return get_verbose_level(OptsHandler_of(env)) >= level; }

// "[ModelSimplifierExpr] " + message + "\n" on the output stream; `%s` in
// the format is filled with `text` and, when `expr` is given, `%s` is
// filled with the printed expression.
void say(TarvoEnv_ptr env, const char* fmt, const char* text = "", node_ptr expr = nullptr)
{
  FILE* out = StreamMgr_get_output_stream(StreamMgr_of(env));
  fputs("[ModelSimplifierExpr] ", out);
  if (expr != nullptr) {
    // The printed text is a fresh string owned here, so it is freed after use. A format used with
    // an expression needs exactly one %s.
    char* s = sprint_node(printer_of(env), expr);
    fprintf(out, fmt, s);
    FREE(s);
  } else {
    fprintf(out, fmt, text);
  }
  fputs("\n", out);
}

// Strips next() or init() from the left side of an assignment: next(x) and init(x) both give x,
// and a plain x is returned as it is. The learned table is keyed by the bare variable, hence the
// lookups through this.
node_ptr var_of_lhs(node_ptr lhs)
{
  return node_get_type(lhs) == NEXT || node_get_type(lhs) == SMALLINIT ? car(lhs) : lhs;
}

SexpInliner_ptr fresh_inliner(SymbTable_ptr st) { return SexpInliner_create(st, 0); }

// Stores the fact that removes a variable. A second fact for the same key replaces the first in
// the table, while learned_order keeps one entry per key, so build_language declares one DEFINE
// for it and in a repeatable order.
void record_learned(ModelSimplifierExpr_ptr self, node_ptr key, node_ptr fact)
{
  if (find_assoc(self->learned, key) == nullptr) Olist_append(self->learned_order, key);
  insert_assoc(self->learned, key, fact);
}

// Learns the invariants and equivalences of `expr` as facts of every state;
// when `restricted`, only facts over the variables of `vars` (an empty set
// is a null pointer).
void model_simplifier_learn_invar_on_vars(ModelSimplifierExpr_ptr self, node_ptr expr, bool restricted, Set_t vars)
{
  TarvoEnv_ptr env = env_of(self);
  node_ptr n = normalize(env, expr);
  // Learning runs in a throwaway inliner so that the facts can be filtered one by one before the
  // three lasting inliners see them.
  SexpInliner_ptr fresh = fresh_inliner(self->source_symb_table);
  InlineRes_ptr res = SexpInliner_inline(fresh, n, nullptr);
  Set_t invariants = InlineRes_get_invariants(res);
  Set_t equivalences = InlineRes_get_equivalences(res);

  auto admitted = [&](node_ptr f) {
    // With restricted set and vars = {k}, the fact k := 3 is admitted, while x := k is refused
    // because x itself is outside the set. With no frozen variables the set is empty, and a fact
    // about a variable is refused.
    if (!restricted) return true;
    // Both sides: the dependencies of an assignment node leave out its
    // left side.
    Set_t deps = Formula_GetDependencies(self->source_symb_table, car(f), nullptr);
    Set_t rhs = Formula_GetDependencies(self->source_symb_table, cdr(f), nullptr);
    deps = Set_Union(deps, rhs);
    Set_ReleaseSet(rhs);
    bool ok = true;
    SET_FOREACH(deps, it)
    {
      if (!Set_IsMember(vars, Set_GetMember(deps, it))) {
        ok = false;
        break;
      }
    }
    Set_ReleaseSet(deps);
    return ok;
  };
  // A fact true in every state is also true in the initial state and on both ends of a transition,
  // so it goes into all three inliners. Leaving one out would let the removed variable survive in
  // the section which that inliner rewrites.
  auto force_all = [&](node_ptr f) {
    SexpInliner_force_invariant(self->inliner, car(f), cdr(f));
    SexpInliner_force_invariant(self->init_inliner, car(f), cdr(f));
    SexpInliner_force_invariant(self->trans_inliner, car(f), cdr(f));
  };

  if (verbose(env, 3)) say(env, "Learned invariants: %s", Set_IsEmpty(invariants) ? "no learned invariants" : "");
  SET_FOREACH(invariants, it)
  {
    node_ptr f = (node_ptr)Set_GetMember(invariants, it);
    if (!admitted(f)) continue;
    force_all(f);
    record_learned(self, car(f), f);
    if (verbose(env, 3)) say(env, "-- %s", "", f);
  }
  if (verbose(env, 3)) fputs("\n", StreamMgr_get_output_stream(StreamMgr_of(env)));
  if (verbose(env, 3))
    say(env, "Learned equivalences: %s", Set_IsEmpty(equivalences) ? "no learned equivalences" : "");
  // An equivalence found in an invariant expression holds in every state too, so it is forced as
  // an invariant and removes its variable just as the facts above do.
  SET_FOREACH(equivalences, it)
  {
    node_ptr e = (node_ptr)Set_GetMember(equivalences, it);
    if (!admitted(e)) continue;
    record_learned(self, car(e), e);
    force_all(e);
    if (verbose(env, 3)) say(env, "-- %s", "", e);
  }
  // Both fact sets were obtained from res and are not released separately, so res is destroyed
  // only after the two loops.
  InlineRes_destroy(res);
  SexpInliner_destroy(fresh);
}

// Learns the INIT (kind INIT) or TRANS (kind TRANS) equivalences of `expr`.
void mode_simplifier_learn_from(ModelSimplifierExpr_ptr self, node_ptr expr, int kind)
{
  TarvoEnv_ptr env = env_of(self);
  const char* kind_name = kind == INIT ? "INIT" : "TRANS";
  // Known invariants are substituted first, without learning, so that the fresh inliner below
  // reports only what INIT or TRANS adds. This is why prepare learns the invariants before it
  // calls this function.
  node_ptr n = SexpInliner_inline_no_learning(self->inliner, normalize(env, expr), nullptr);
  SexpInliner_ptr fresh = fresh_inliner(self->source_symb_table);
  InlineRes_ptr res = SexpInliner_inline(fresh, n, nullptr);
  // Every invariant of the model was learned before: INIT and TRANS carry
  // only init(v) and next(v) assignments, which are equivalences.
  if (!Set_IsEmpty(InlineRes_get_invariants(res))) {
    StreamMgr_print_error(StreamMgr_of(env), "Found invariants while inlining %s\n", kind_name);
    UTILS_UNREACHABLE();
  }
  Set_t facts = InlineRes_get_equivalences(res);
  if (!Set_IsEmpty(facts) && verbose(env, 2)) say(env, "Found equivalences while inlining %s", kind_name);
  SexpInliner_ptr target = kind == INIT ? self->init_inliner : self->trans_inliner;
  SET_FOREACH(facts, it)
  {
    node_ptr q = (node_ptr)Set_GetMember(facts, it);
    if (verbose(env, 5)) say(env, "Learned equivalence: %s", "", q);
    node_ptr nq = normalize(env, q);
    node_ptr v = var_of_lhs(car(nq));
    // A variable that already has a fact is being removed and is replaced everywhere by its
    // expression. Storing another equality on it would bring the variable back into INIT or TRANS.
    if (find_assoc(self->learned, v) != nullptr) continue;
    const bool accepted = SexpInliner_force_equivalence(target, car(nq), cdr(nq));
    // The table serves as a set of left sides that the target inliner now replaces.
    // add_assigns_recur consults it to decide whether an assignment to the same left side must
    // become a constraint.
    if (accepted && node_get_type(nq) != EQDEF) insert_assoc(self->forced_equivalences, car(nq), (void*)1);
    // A fact that came from an assignment is carried by the ASSIGN section, so it is not stored
    // for conjoining back. An equality written as a constraint has no other carrier and goes on to
    // the lists below.
    if (node_get_type(nq) == EQDEF) continue;
    if (kind == INIT) {
      Olist_prepend(self->init_equivalences, nq);
    } else if (SymbTable_is_symbol_input_var(self->source_symb_table, v)) {
      if (verbose(env, 3)) say(env, "Found equivalence over inputs: %s", "", v);
      // An input is read on transitions, so an equality that TRANS states for it holds wherever
      // the input is used. Once accepted by the main inliner it is recorded like an invariant: the
      // input disappears and becomes a DEFINE.
      if (SexpInliner_force_equivalence(self->inliner, car(nq), cdr(nq))) record_learned(self, car(nq), nq);
    } else {
      Olist_prepend(self->trans_equivalences, nq);
    }
  }
  InlineRes_destroy(res);
  SexpInliner_destroy(fresh);
}

/* -------------------------------------------------------------- the pass */

node_ptr remove_assignments(ExprMgr_ptr em, node_ptr e)
{
  // Replaces each assignment reached through nested conjunctions by TRUE and keeps the other
  // conjuncts. For example, x := 1 & y > 0 is rebuilt from TRUE and y > 0. An empty section counts
  // as TRUE, and an assignment below another operator is not looked for.
  if (e == nullptr) return ExprMgr_true(em);
  if (node_get_type(e) == AND) return ExprMgr_and(em, remove_assignments(em, car(e)), remove_assignments(em, cdr(e)));
  if (node_get_type(e) == EQDEF) return ExprMgr_true(em);
  return e;
}

// Tells whether an expression denotes one value rather than a choice. A union or a range anywhere
// in a value position makes it false; an empty expression is deterministic.
bool is_expr_deterministic(node_ptr e)
{
  if (e == nullptr) return true;
  switch (node_get_type(e)) {
    case UNION:
    case TWODOTS: return false;
    // These kinds end the recursion. It must stop at an ATOM in particular, since its left field
    // holds a string and not a node.
    case FAILURE:
    case ARRAY:
    case FALSEEXP:
    case TRUEEXP:
    case ATOM:
    case NUMBER:
    case DOT:
    case BIT:
    case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC:
    case NUMBER_REAL:
    case NUMBER_EXP:
    case UWCONST:
    case SWCONST: return true;
    case CASE:
    // The left child pairs the condition with its value, and the right child is the rest of the
    // case. Conditions are skipped because a set used in a test does not make the result a choice:
    // case x in {1,2} : 5; TRUE : 6 is deterministic, while case c : {1,2}; TRUE : 3 is not.
    case IFTHENELSE: return is_expr_deterministic(cdr(car(e))) && is_expr_deterministic(cdr(e));
    default: return is_expr_deterministic(car(e)) && is_expr_deterministic(cdr(e));
  }
}

// The constraint that replaces the assignment lhs := rhs.
node_ptr handle_assign_to_trans(ModelSimplifierExpr_ptr self, node_ptr lhs, node_ptr rhs)
{
  TarvoEnv_ptr env = env_of(self);
  ExprMgr_ptr em = exprs_of(env);
  SymbTable_ptr st = self->source_symb_table;
  // The left side is a variable, next(v), or the fact of a removed
  // variable (an expression, under next for a next-state assignment).
  SymbType_ptr t = TypeChecker_get_expression_type(SymbTable_get_type_checker(st), lhs, nullptr);
  const bool word = t != nullptr && SymbType_is_word(t);
  // With rhs = y + 1 the constraint is lhs = y + 1; with rhs = {0, 1} it is lhs in {0, 1}, which
  // keeps both choices open. Word-typed left sides take the equality whatever the right side is. A
  // left side without a known type is treated as not a word.
  node_ptr c = word || is_expr_deterministic(rhs) ? ExprMgr_equal(em, lhs, rhs, st) : ExprMgr_setin(em, lhs, rhs, st);
  return ExprMgr_simplify(em, st, c);
}

node_ptr substitute(ModelSimplifierExpr_ptr self, SexpInliner_ptr inliner, node_ptr e, bool* changed = nullptr)
{
  // Uses the inliner without letting it learn from e, so the facts applied are the ones forced
  // earlier and rewriting one expression cannot affect the next.
  return SexpInliner_inline_no_learning(inliner, normalize(env_of(self), e), changed);
}

// normalise, substitute, simplify in the source table.
node_ptr simplify_with(ModelSimplifierExpr_ptr self, SexpInliner_ptr inliner, node_ptr e)
{
  return ExprMgr_simplify(exprs_of(env_of(self)), self->source_symb_table, substitute(self, inliner, e));
}

// Rewrites the right sides of a conjunction of assignments and leaves the left sides alone, so
// that add_assigns_recur can still recognise a removed variable by name. Results are cached per
// node, which spares shared subtrees a second pass.
node_ptr simplify_assigns(ModelSimplifierExpr_ptr self, node_ptr a)
{
  TarvoEnv_ptr env = env_of(self);
  ExprMgr_ptr em = exprs_of(env);
  if (a == nullptr || node_get_type(a) == TRUEEXP) return a;
  node_ptr cached = (node_ptr)find_assoc(self->assign_cache, a);
  if (cached != nullptr) return cached;
  node_ptr result;
  if (node_get_type(a) == AND) {
    result = ExprMgr_and(em, simplify_assigns(self, car(a)), simplify_assigns(self, cdr(a)));
  } else {
    node_ptr lhs = car(a);
    // The left side decides which facts may be used. If INIT says y = 3, then init(x) := y + 1 may
    // use y = 3, but a plain x := y + 1 holds in every state and may use only the facts of the
    // main inliner.
    SexpInliner_ptr inl = node_get_type(lhs) == NEXT        ? self->trans_inliner
                          : node_get_type(lhs) == SMALLINIT ? self->init_inliner
                                                            : self->inliner;
    node_ptr rhs = simplify_with(self, inl, cdr(a));
    result = ExprMgr_resolve(em, self->source_symb_table, EQDEF, lhs, rhs);
  }
  insert_assoc(self->assign_cache, a, result);
  return result;
}

// Builds the condition under which a process is the one running: _process_selector_ = name. The
// unnamed entry of the ASSIGN list stands for main, so a null name is compared with the atom main.
// A given name is first resolved in the source table.
node_ptr process_selector_guard(ModelSimplifierExpr_ptr self, node_ptr name)
{
  TarvoEnv_ptr env = env_of(self);
  NodeMgr_ptr nm = nodes_of(env);
  UStringMgr_ptr strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  node_ptr sel = NodeMgr_find_node(
      nm, DOT, nullptr,
      NodeMgr_find_node(nm, ATOM, (node_ptr)UStringMgr_find_string(strings, "_process_selector_"), nullptr));
  node_ptr p = name != nullptr
                   ? ResolveSymbol_get_resolved_name(SymbTable_resolve_symbol(self->source_symb_table, name, nullptr))
                   : NodeMgr_find_node(nm, ATOM, (node_ptr)UStringMgr_find_string(strings, "main"), nullptr);
  return ExprMgr_equal(exprs_of(env), sel, p, self->source_symb_table);
}

// Decides for each assignment whether it stays in ASSIGN, moves to INIT or TRANS as a constraint,
// or waits in cases to be merged with those of other processes. The returned tree is what remains
// for ASSIGN, with TRUE in place of what moved. The learned table and forced_equivalences must be
// complete by now.
node_ptr add_assigns_recur(ModelSimplifierExpr_ptr self, bool processes, node_ptr name, node_ptr a,
                           Olist_ptr init_add, Olist_ptr trans_add, hash_ptr cases)
{
  TarvoEnv_ptr env = env_of(self);
  ExprMgr_ptr em = exprs_of(env);
  NodeMgr_ptr nm = nodes_of(env);
  if (a == nullptr || node_get_type(a) == TRUEEXP) return a;
  if (node_get_type(a) == AND) {
    node_ptr l = add_assigns_recur(self, processes, name, car(a), init_add, trans_add, cases);
    node_ptr r = add_assigns_recur(self, processes, name, cdr(a), init_add, trans_add, cases);
    return ExprMgr_simplify(em, self->simplified_symb_table, ExprMgr_and_nil(em, l, r));
  }
  node_ptr lhs = car(a);
  node_ptr rhs = cdr(a);
  node_ptr v = var_of_lhs(lhs);
  node_ptr fact = (node_ptr)find_assoc(self->learned, v);
  // With several processes, a variable may have a next() assignment in each, so they are folded
  // into one case expression. If p1 has next(x) := 1 and p2, visited later, has next(x) := 2, the
  // entry for x becomes case selector = p2 : 2; selector = p1 : 1; x.
  if (processes && node_get_type(lhs) == NEXT) {
    node_ptr guard = process_selector_guard(self, name);
    node_ptr prev = (node_ptr)find_assoc(cases, v);
    // The innermost default is the current value, so the variable keeps it when none of the listed
    // processes runs. A removed variable has no current value of its own and is represented by its
    // fact's expression.
    if (prev == nullptr) prev = fact != nullptr ? cdr(fact) : v;
    insert_assoc(cases, v, NodeMgr_find_node(nm, CASE, NodeMgr_find_node(nm, COLON, guard, rhs), prev));
    // The assignment stays in the section's tree, but nothing is inserted into the assignment
    // table yet: simplify_model does that once the case is complete.
    return a;
  }
  // The variable no longer exists, so its assignment must constrain the expression that replaced
  // it. With the fact x := y + 1, next(x) := 0 becomes the TRANS constraint next(y + 1) = 0, and
  // init(x) := 0 becomes the INIT constraint y + 1 = 0.
  if (fact != nullptr) {
    if (node_get_type(lhs) == NEXT) {
      Olist_append(trans_add, handle_assign_to_trans(self, ExprMgr_next(em, cdr(fact), self->source_symb_table), rhs));
    } else if (node_get_type(lhs) == SMALLINIT) {
      Olist_append(init_add, handle_assign_to_trans(self, cdr(fact), rhs));
    } else {
      // v := rhs is the very fact that removed v (or one implied with it):
      // the DEFINE carries it.
    }
    return ExprMgr_true(em);
  }
  node_ptr nlhs = normalize(env, lhs);
  // Here a constraint and an assignment both fix the same left side. Given TRANS next(x) = y and
  // ASSIGN next(x) := z, the assignment turns into a constraint and inlining reduces it to y = z;
  // next(x) = y itself comes back through trans_equivalences.
  if (find_assoc(self->forced_equivalences, nlhs) != nullptr) {
    if (node_get_type(lhs) == NEXT) {
      node_ptr c = handle_assign_to_trans(self, lhs, rhs);
      Olist_append(trans_add, simplify_with(self, self->trans_inliner, c));
      return ExprMgr_true(em);
    }
    if (node_get_type(lhs) == SMALLINIT) {
      // The constraint is built over the bare variable, without init(), because it joins INIT,
      // which already speaks of the initial state.
      node_ptr c = handle_assign_to_trans(self, v, rhs);
      Olist_append(init_add, SexpInliner_inline_no_learning(self->init_inliner, c, nullptr));
      return ExprMgr_true(em);
    }
    // A plain v := rhs next to an INIT equivalence on v: the assignment
    // stays as it is; the equivalence is conjoined back into INIT anyway.
  }
  // A surviving assignment is recorded twice: in the hierarchy's table under its normalised left
  // side, and in the returned tree for the ASSIGN section.
  FlatHierarchy_insert_assign(self->simplified_hierarchy, nlhs, rhs);
  return a;
}

// INIT or TRANS: the section with its assignments removed, the additions
// conjoined in front, normalised, inlined and simplified.
node_ptr simplify_section(ModelSimplifierExpr_ptr self, node_ptr section, Olist_ptr additions, SexpInliner_ptr inl)
{
  ExprMgr_ptr em = exprs_of(env_of(self));
  // Assignments are dropped here since the ASSIGN section already carries them. The additions must
  // have been collected by add_assigns_recur before this call.
  node_ptr acc = remove_assignments(em, section);
  OLIST_FOREACH(additions, it) acc = ExprMgr_and(em, (node_ptr)Oiter_element(it), acc);
  return simplify_with(self, inl, acc);
}

// Re-inlines the simplified INIT or TRANS over the simplified table and
// keeps every fact inlining removed, plus the stored equivalences, as
// explicit conjuncts; `frozen`, when given, is substituted into the stored
// equivalences first.
void simplify_locally(ModelSimplifierExpr_ptr self, int kind, SexpInliner_ptr frozen)
{
  ExprMgr_ptr em = exprs_of(env_of(self));
  SymbTable_ptr st = self->simplified_symb_table;
  FlatHierarchy_ptr fh = self->simplified_hierarchy;
  node_ptr e = kind == INIT ? FlatHierarchy_get_init(fh) : FlatHierarchy_get_trans(fh);
  // The new inliner works over the simplified table and starts without facts, so what it reports
  // was stated by this section itself.
  SexpInliner_ptr fresh = fresh_inliner(st);
  InlineRes_ptr res = SexpInliner_inline(fresh, e, nullptr);
  node_ptr acc = ExprMgr_true(em);
  Set_t invariants = InlineRes_get_invariants(res);
  // The inlined expression has these facts substituted into it and no longer states them. Without
  // conjoining them again, the section would allow more behaviours than before.
  SET_FOREACH(invariants, i) acc = ExprMgr_and(em, acc, (node_ptr)Set_GetMember(invariants, i));
  Set_t equivalences = InlineRes_get_equivalences(res);
  SET_FOREACH(equivalences, i) acc = ExprMgr_and(em, acc, (node_ptr)Set_GetMember(equivalences, i));
  Olist_ptr stored = kind == INIT ? self->init_equivalences : self->trans_equivalences;
  OLIST_FOREACH(stored, it)
  {
    node_ptr q = (node_ptr)Oiter_element(it);
    // Substitution comes before simplification so that an equality such as next(k) = k, reduced to
    // k = k by the frozen variables, can still be simplified away.
    if (frozen != nullptr) q = SexpInliner_inline_no_learning(frozen, q, nullptr);
    acc = ExprMgr_and(em, acc, ExprMgr_simplify(em, st, q));
  }
  node_ptr result = ExprMgr_and(em, acc, InlineRes_get_inlined_expr(res));
  if (kind == INIT) FlatHierarchy_set_init(fh, result);
  else FlatHierarchy_set_trans(fh, result);
  InlineRes_destroy(res);
  SexpInliner_destroy(fresh);
}

void declare_enum_values(SymbTable_ptr src, SymbLayer_ptr layer, NodeMgr_ptr nm, SymbType_ptr t)
{
  for (node_ptr l = SymbType_get_enum_type_values(t); l != nullptr; l = cdr(l)) {
    node_ptr c = car(l);
    node_ptr name = node_get_type(c) == DOT
                        ? ResolveSymbol_get_resolved_name(SymbTable_resolve_symbol(src, c, nullptr))
                        : NodeMgr_find_atom(nm, c);
    // Two enumerations may share a value such as idle; the check keeps the second from declaring
    // it again.
    if (SymbLayer_can_declare_constant(layer, name)) SymbLayer_declare_constant(layer, name);
  }
}

// Copies the symbols of the source model layer into the new layer, leaves out variables that have
// a fact, and then declares those variables as DEFINEs. A source table without a model layer
// leaves the new layer empty.
void build_language(ModelSimplifierExpr_ptr self, SymbLayer_ptr layer)
{
  TarvoEnv_ptr env = env_of(self);
  NodeMgr_ptr nm = nodes_of(env);
  ExprMgr_ptr em = exprs_of(env);
  SymbTable_ptr src = self->source_symb_table;
  FILE* out = StreamMgr_get_output_stream(StreamMgr_of(env));
  FILE* err = StreamMgr_get_error_stream(StreamMgr_of(env));
  SymbLayer_ptr model = SymbTable_get_layer(src, kModelLayer);
  if (model == nullptr) return;
  SymbLayerIter iter;
  for (SymbLayer_gen_iter(model, &iter, STT_ALL); !SymbLayer_iter_is_end(model, &iter);
       SymbLayer_iter_next(model, &iter)) {
    node_ptr sym = SymbLayer_iter_get_symbol(model, &iter);
    if (SymbTable_is_symbol_var(src, sym)) {
      SymbType_ptr t = SymbTable_get_var_type(src, sym);
      // Enumeration values are declared even when the variable is about to be removed, because its
      // DEFINE and the rewritten constraints may still mention them.
      if (SymbType_is_enum(t)) declare_enum_values(src, layer, nm, t);
      if (find_assoc(self->learned, sym) != nullptr) {
        if (verbose(env, 3)) say(env, "Removed variable \"%s\"", "", sym);
        continue;
      }
      // The new layer receives its own copy, so the two tables do not share a type object.
      SymbType_ptr copy = SymbType_copy(t);
      if (SymbTable_is_symbol_state_var(src, sym)) {
        SymbLayer_declare_state_var(layer, sym, copy);
      } else if (SymbTable_is_symbol_frozen_var(src, sym)) {
        SymbLayer_declare_frozen_var(layer, sym, copy);
      } else if (SymbTable_is_symbol_state_frozen_var(src, sym)) {
        fprintf(stdout, "Unhandled state frozen variable");
        UTILS_UNREACHABLE();
      } else if (SymbTable_is_symbol_input_var(src, sym)) {
        SymbLayer_declare_input_var(layer, sym, copy);
      } else {
        fprintf(stdout, "Unhandled variable type");
        UTILS_UNREACHABLE();
      }
    } else if (SymbTable_is_symbol_constant(src, sym)) {
      if (SymbLayer_can_declare_constant(layer, sym)) SymbLayer_declare_constant(layer, sym);
    } else if (SymbTable_is_symbol_variable_array(src, sym)) {
      SymbType_ptr t = SymbTable_get_variable_array_type(src, sym);
      if (!SymbType_is_array(t)) SymbLayer_declare_variable_array(layer, sym, SymbType_copy(t));
    } else if (SymbTable_is_symbol_array_define(src, sym)) {
      if (self->defines_enabled) {
        node_ptr body = SymbTable_get_array_define_body(src, sym);
        node_ptr ctx = SymbTable_get_array_define_context(src, sym);
        if (self->defines_inlining) {
          bool changed = false;
          // Flattening resolves the body's names in ctx, so the new symbol is declared with a null
          // context. The branch without inlining keeps the raw body and must therefore pass ctx
          // along.
          node_ptr flat = Compile_FlattenSexp(src, body, ctx);
          node_ptr nb = substitute(self, self->inliner, flat, &changed);
          if (changed && verbose(env, 3)) say(env, "Warning: an ARRAY DEFINE has been altered by the model simplifier");
          SymbLayer_declare_array_define(layer, sym, nullptr, nb);
        } else {
          SymbLayer_declare_array_define(layer, sym, ctx, body);
        }
      }
      Flatten_remove_symbol_info(env, sym);
    } else if (SymbTable_is_symbol_define(src, sym)) {
      if (self->defines_enabled) {
        // The body is flattened in both modes, so the new DEFINE never needs a context. Inlining
        // then decides only whether learned facts are substituted into it.
        node_ptr body = Compile_FlattenSexp(src, SymbTable_get_define_body(src, sym), SymbTable_get_define_context(src, sym));
        if (self->defines_inlining) {
          bool changed = false;
          body = substitute(self, self->inliner, body, &changed);
          if (changed && verbose(env, 3)) say(env, "Warning: a DEFINE has been altered by the model simplifier");
        }
        SymbLayer_declare_define(layer, sym, nullptr, body);
      }
      // Both tables share one environment and the same symbol names, so flattening data kept for
      // this name from the source table must not be applied to the new definition. The name is
      // also remembered so that ModelSimplifierExpr_clean can repeat the removal.
      Flatten_remove_symbol_info(env, sym);
      self->defines = Set_AddMember(self->defines, sym);
    } else if (SymbTable_is_symbol_parameter(src, sym)) {
      SymbLayer_declare_parameter(layer, sym, SymbTable_get_actual_parameter_context(src, sym),
                                  SymbTable_get_actual_parameter(src, sym));
    } else if (SymbTable_is_symbol_function(src, sym)) {
      SymbLayer_declare_function(layer, sym, SymbTable_get_function_context(src, sym),
                                 SymbType_copy(SymbTable_get_function_type(src, sym)));
    } else {
      fputs("Symbol ", out);
      print_node(printer_of(env), err, sym);
      fputs(" not handled\n", out);
      UTILS_UNREACHABLE();
    }
  }

  // The removed variables become DEFINEs of their facts.
  OLIST_FOREACH(self->learned_order, it)
  {
    node_ptr v = (node_ptr)Oiter_element(it);
    node_ptr f = (node_ptr)find_assoc(self->learned, v);
    // The name has to be free, which holds because the loop above skipped the variable. The check
    // comes before the test of defines_enabled, so it also runs when no DEFINE will be declared.
    if (!SymbLayer_can_declare_define(layer, v)) {
      fputs("Cannot define \"", out);
      print_node(printer_of(env), err, v);
      fputs(" := ", out);
      print_node(printer_of(env), err, cdr(f));
      fputs("\n", out);
      UTILS_UNREACHABLE();
    }
    if (!self->defines_enabled) continue;
    // A fact may refer to another removed variable, so its body is substituted as well. With a :=
    // b + 1 and b := c, the DEFINE of a becomes c + 1 instead of depending on b.
    node_ptr body = substitute(self, self->inliner, cdr(f));
    if (verbose(env, 3)) {
      char* vs = sprint_node(printer_of(env), v);
      char* bs = sprint_node(printer_of(env), body);
      FILE* o = StreamMgr_get_output_stream(StreamMgr_of(env));
      fputs("[ModelSimplifierExpr] ", o);
      fprintf(o, "Adding DEFINE \"%s\" := \"%s\", based on previously removed variable", vs, bs);
      fputs("\n", o);
      FREE(vs);
      FREE(bs);
    }
    SymbLayer_declare_define(layer, v, nullptr, body);
    self->defines = Set_AddMember(self->defines, v);
  }
  (void)em;
}

// Rewrites the properties of the source hierarchy. It must run after simplify_model has set INIT,
// TRANS and INVAR, because property rewriting conjoins new parts onto them and a later set would
// discard those parts. Each list is rebuilt by prepending, so its order is reversed.
void simplify_specs(ModelSimplifierExpr_ptr self)
{
  TarvoEnv_ptr env = env_of(self);
  ExprMgr_ptr em = exprs_of(env);
  NodeMgr_ptr nm = nodes_of(env);
  SymbTable_ptr src = self->source_symb_table;
  FlatHierarchy_ptr sh = self->source_hierarchy;
  FlatHierarchy_ptr fh = self->simplified_hierarchy;
  // Property rewriting may need new variables while formulas are still built over the source
  // table. They live in this temporary layer, are copied to the simplified model below, and vanish
  // from the source table when the layer is removed.
  SymbLayer_ptr tmp = SymbTable_create_layer(src, kTmpLayer, SYMB_LAYER_POS_DEFAULT);

  node_ptr ltl = nullptr;
  for (node_ptr l = FlatHierarchy_get_ltlspec(sh); l != nullptr; l = cdr(l)) {
    node_ptr spec = car(l);
    node_ptr formula = Compile_FlattenSexpExpandDefine(src, car(spec), nullptr);
    if (self->property_rewriting) {
      // The scratch hierarchy catches just the INIT, TRANS and INVAR that the rewriter adds for
      // this formula. They are then substituted on their own and merged into the sections already
      // simplified.
      FlatHierarchy_ptr scratch = FlatHierarchy_create(src);
      MasterWffRewriter_ptr rw = MasterWffRewriter_create(env);
      Pair_ptr p = MasterWffRewriter_rewrite_formula(rw, 1, 0, tmp, scratch, formula, LTLSPEC, true, false);
      formula = (node_ptr)Pair_get_first(p);
      Pair_destroy(p);
      FlatHierarchy_set_init(fh, ExprMgr_and_nil(em, substitute(self, self->inliner, FlatHierarchy_get_init(scratch)),
                                                 FlatHierarchy_get_init(fh)));
      FlatHierarchy_set_trans(fh, ExprMgr_and_nil(em, substitute(self, self->inliner, FlatHierarchy_get_trans(scratch)),
                                                  FlatHierarchy_get_trans(fh)));
      FlatHierarchy_set_invar(fh, ExprMgr_and_nil(em, substitute(self, self->inliner, FlatHierarchy_get_invar(scratch)),
                                                  FlatHierarchy_get_invar(fh)));
      FlatHierarchy_destroy(scratch);
      MasterWffRewriter_destroy(rw);
    }
    node_ptr body = substitute(self, self->inliner, formula);
    ltl = NodeMgr_cons(nm, NodeMgr_find_node(nm, LTLSPEC, body, cdr(spec)), ltl);
  }
  FlatHierarchy_set_ltlspec(fh, ltl);

  node_ptr invar = nullptr;
  for (node_ptr l = FlatHierarchy_get_invarspec(sh); l != nullptr; l = cdr(l)) {
    node_ptr spec = car(l);
    node_ptr formula = Compile_FlattenSexpExpandDefine(src, car(spec), nullptr);
    if (self->property_rewriting) {
      // A formula that mentions an input or next() speaks of a transition and not of a single
      // state, so it is replaced by a state variable that records its truth.
      Set_t deps = Formula_GetDependenciesByType(src, formula, nullptr, VFT_NEXT | VFT_INPUT, true);
      const bool needs_monitor = !Set_IsEmpty(deps);
      Set_ReleaseSet(deps);
      if (needs_monitor) {
        node_ptr m = SymbTable_get_fresh_symbol_name(src, "invar_monitor_var");
        SymbLayer_declare_state_var(tmp, m, SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
        // The monitor m starts TRUE and next(m) equals the formula. For INVARSPEC i > 0 over an
        // input i, a transition with i = 0 makes m FALSE in the following state, so the property m
        // fails one step later than the original.
        FlatHierarchy_set_init(fh, ExprMgr_and_nil(em, substitute(self, self->inliner, ExprMgr_equal(em, m, ExprMgr_true(em), src)),
                                                   FlatHierarchy_get_init(fh)));
        FlatHierarchy_set_trans(
            fh, ExprMgr_and_nil(em, substitute(self, self->inliner, ExprMgr_equal(em, ExprMgr_next(em, m, src), formula, src)),
                                FlatHierarchy_get_trans(fh)));
        // This assignment has to follow the TRANS conjunct, which still needs the original
        // formula.
        formula = m;
      }
    }
    node_ptr body = substitute(self, self->inliner, formula);
    invar = NodeMgr_cons(nm, NodeMgr_find_node(nm, INVARSPEC, body, cdr(spec)), invar);
  }
  FlatHierarchy_set_invarspec(fh, invar);

  SymbLayer_ptr model = SymbTable_get_layer(self->simplified_symb_table, kModelLayer);
  SymbLayerIter iter;
  // Copies the temporary variables into the simplified model as state variables and registers them
  // with the hierarchy. It must happen before the layer is removed, as their names and types are
  // read from there.
  for (SymbLayer_gen_iter(tmp, &iter, STT_ALL); !SymbLayer_iter_is_end(tmp, &iter); SymbLayer_iter_next(tmp, &iter)) {
    node_ptr sym = SymbLayer_iter_get_symbol(tmp, &iter);
    if (!SymbTable_is_symbol_var(src, sym)) continue;
    SymbLayer_declare_state_var(model, sym, SymbType_copy(SymbTable_get_var_type(src, sym)));
    FlatHierarchy_add_var(fh, sym);
  }

  // Rebuilds a property list without monitors or formula rewriting. The body is simplified,
  // wrapped again in its original context, or a null one if it had none, and the second field of
  // each entry is kept.
  auto carry = [&](node_ptr list, int type) {
    node_ptr result = nullptr;
    for (node_ptr l = list; l != nullptr; l = cdr(l)) {
      node_ptr spec = car(l);
      node_ptr body = car(spec);
      node_ptr ctx = node_get_type(body) == CONTEXT ? car(body) : nullptr;
      node_ptr s = ModelSimplifierExpr_simplify_expression(self, body, nullptr);
      result = NodeMgr_cons(nm, NodeMgr_find_node(nm, type, NodeMgr_find_node(nm, CONTEXT, ctx, s), cdr(spec)), result);
    }
    return result;
  };
  FlatHierarchy_set_spec(fh, carry(FlatHierarchy_get_spec(sh), SPEC));
  // This drops the PSL entries of the source hierarchy only; a PSL property registered through
  // ModelSimplifierExpr_add_property is still handled by simplify_added_properties.
  if (FlatHierarchy_get_pslspec(sh) != nullptr) {
    FILE* err = StreamMgr_get_error_stream(StreamMgr_of(env));
    fputs("WARNING: PSLSPECs are not supported by the ModelSimplifier\n", err);
    fputs("WARNING: PSLSPECs will not be available in the simplified model\n", err);
  }
  FlatHierarchy_set_compute(fh, carry(FlatHierarchy_get_compute(sh), COMPUTE));
  SymbTable_remove_layer(src, tmp);
}

// Adds the registered properties in front of the lists that simplify_specs has just set; run
// earlier, they would be overwritten. They are simplified but not given monitors, whatever
// property_rewriting says. simplified_props maps each property to its new entry.
void simplify_added_properties(ModelSimplifierExpr_ptr self)
{
  NodeMgr_ptr nm = nodes_of(env_of(self));
  FlatHierarchy_ptr fh = self->simplified_hierarchy;
  SET_FOREACH(self->properties, it)
  {
    Prop_ptr p = (Prop_ptr)Set_GetMember(self->properties, it);
    // The core expression is what gets simplified, while the context is taken from the property's
    // full expression, and is null when that has no CONTEXT node.
    node_ptr s = ModelSimplifierExpr_simplify_expression(self, Prop_get_expr_core(p), nullptr);
    node_ptr e = Prop_get_expr(p);
    node_ptr ctx = e != nullptr && node_get_type(e) == CONTEXT ? car(e) : nullptr;
    node_ptr body = NodeMgr_find_node(nm, CONTEXT, ctx, s);
    int type;
    node_ptr (*get)(const FlatHierarchy_ptr);
    void (*set)(FlatHierarchy_ptr, node_ptr);
    switch (Prop_get_type(p)) {
      case Prop_Ctl: type = SPEC, get = FlatHierarchy_get_spec, set = FlatHierarchy_set_spec; break;
      case Prop_Ltl: type = LTLSPEC, get = FlatHierarchy_get_ltlspec, set = FlatHierarchy_set_ltlspec; break;
      case Prop_Psl: type = PSLSPEC, get = FlatHierarchy_get_pslspec, set = FlatHierarchy_set_pslspec; break;
      case Prop_Invar: type = INVARSPEC, get = FlatHierarchy_get_invarspec, set = FlatHierarchy_set_invarspec; break;
      case Prop_Compute: type = COMPUTE, get = FlatHierarchy_get_compute, set = FlatHierarchy_set_compute; break;
      default: fprintf(stdout, "Invalid property type"); UTILS_UNREACHABLE();
    }
    node_ptr spec = NodeMgr_find_node(nm, type, body, Prop_get_name(p));
    set(fh, NodeMgr_cons(nm, spec, get(fh)));
    insert_assoc(self->simplified_props, p, spec);
  }
}

}  // namespace

/* ---------------------------------------------------------------- object */

ModelSimplifierExpr_ptr ModelSimplifierExpr_create(SexpFsm_ptr fsm)
{
  auto self = ALLOC(ModelSimplifierExpr_TAG, 1);
  self->prepared = false;
  self->source_fsm = fsm;
  self->source_hierarchy = SexpFsm_get_hierarchy(fsm);
  self->source_symb_table = SexpFsm_get_symb_table(fsm);
  self->simplified_hierarchy = nullptr;
  self->simplified_symb_table = nullptr;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self->source_symb_table));
  self->fsm_builder = (FsmBuilder_ptr)TarvoEnv_get_value(env, ENV_FSM_BUILDER);
  self->inliner = fresh_inliner(self->source_symb_table);
  self->init_inliner = fresh_inliner(self->source_symb_table);
  self->trans_inliner = fresh_inliner(self->source_symb_table);
  self->simplified_props = new_assoc();
  self->learned = new_assoc();
  self->forced_equivalences = new_assoc();
  self->init_equivalences = Olist_create();
  self->trans_equivalences = Olist_create();
  self->assign_cache = new_assoc();
  self->defines = Set_MakeEmpty();
  self->properties = Set_MakeEmpty();
  // By default DEFINEs are kept with the learned facts substituted into them, and property
  // rewriting is off.
  self->defines_enabled = true;
  self->defines_inlining = true;
  self->property_rewriting = false;
  self->learned_order = Olist_create();
  return self;
}

// Releases the inliners, the tables and the simplified hierarchy, so pointers obtained from the
// getters for the hierarchy and the learned facts end here. The source objects and the simplified
// symbol table are not released.
void ModelSimplifierExpr_destroy(ModelSimplifierExpr_ptr self)
{
  Set_ReleaseSet(self->defines);
  Set_ReleaseSet(self->properties);
  free_assoc(self->learned);
  free_assoc(self->simplified_props);
  free_assoc(self->forced_equivalences);
  Olist_destroy(self->init_equivalences);
  Olist_destroy(self->trans_equivalences);
  Olist_destroy(self->learned_order);
  SexpInliner_destroy(self->inliner);
  SexpInliner_destroy(self->init_inliner);
  SexpInliner_destroy(self->trans_inliner);
  if (self->simplified_hierarchy != nullptr) FlatHierarchy_destroy(self->simplified_hierarchy);
  free_assoc(self->assign_cache);
  FREE(self);
}

// Learns from the machine in a fixed order: facts valid in every state first, then those of INIT
// and TRANS. The second group is read after substituting the first, and mode_simplifier_learn_from
// stops the program if an invariant turns up there.
void ModelSimplifierExpr_prepare(ModelSimplifierExpr_ptr self)
{
  SymbTable_ptr st = self->source_symb_table;
  // Frozen variables keep their initial values: an initial constraint over
  // them alone holds in every state.
  Set_t frozen = Set_MakeEmpty();
  SymbTableIter iter;
  SYMB_TABLE_FOREACH(st, iter, STT_FROZEN_VAR) frozen = Set_AddMember(frozen, SymbTable_iter_get_symbol(st, &iter));
  model_simplifier_learn_invar_on_vars(self, SexpFsm_get_init(self->source_fsm), true, frozen);
  Set_ReleaseSet(frozen);
  model_simplifier_learn_invar_on_vars(self, SexpFsm_get_invar(self->source_fsm), false, nullptr);
  mode_simplifier_learn_from(self, SexpFsm_get_init(self->source_fsm), INIT);
  mode_simplifier_learn_from(self, SexpFsm_get_trans(self->source_fsm), TRANS);
  self->prepared = true;
}

// Also uses the INVARSPECs already proved true, since such a formula holds in every reachable
// state. They are learned before ModelSimplifierExpr_prepare so that INIT and TRANS are read with
// them substituted.
void ModelSimplifierExpr_prepare_with_invarspec(ModelSimplifierExpr_ptr self)
{
  TarvoEnv_ptr env = env_of(self);
  if (TarvoEnv_has_value(env, ENV_PROP_DB)) {
    PropDbAccessor_ptr db = PropDbAccessor_of(env);
    int first = -1, last = -1;
    ProblemDbAccessor_get_indices_range(PROBLEM_DB_ACCESSOR(db), &first, &last);
    // A range that starts at -1 means there are no properties, and the loop is skipped.
    for (int i = first; first >= 0 && i <= last; ++i) {
      Prop_ptr p = PropDbAccessor_get_prop_at_index(db, i);
      if (p != nullptr && Prop_get_type(p) == Prop_Invar && Prop_get_status(p) == Prop_True)
        model_simplifier_learn_invar_on_vars(self, Prop_get_expr_core(p), false, nullptr);
    }
  }
  ModelSimplifierExpr_prepare(self);
}

// Treats expr as true in every state without checking it. Only the facts extracted from it take
// effect; a part such as x > 0 that yields no fact changes nothing. Call it before
// ModelSimplifierExpr_prepare if INIT and TRANS are to be read with these facts.
void ModelSimplifierExpr_add_assumption(ModelSimplifierExpr_ptr self, node_ptr expr)
{
  node_ptr flat = Compile_FlattenSexp(self->source_symb_table, expr, nullptr);
  model_simplifier_learn_invar_on_vars(self, normalize(env_of(self), flat), false, nullptr);
}

void ModelSimplifierExpr_add_property(ModelSimplifierExpr_ptr self, Prop_ptr prop)
{
  self->properties = Set_AddMember(self->properties, prop);
}

// The switches from here on are read while the simplified model is being built, so they must be
// set before ModelSimplifierExpr_simplify_model.
void ModelSimplifierExpr_enable_defines(ModelSimplifierExpr_ptr self) { self->defines_enabled = true; }
// Without DEFINEs a removed variable leaves no name behind in the simplified model, though its
// expression still replaces it in the sections and properties.
void ModelSimplifierExpr_disable_defines(ModelSimplifierExpr_ptr self) { self->defines_enabled = false; }
// This has an effect only while DEFINEs are enabled. It concerns source DEFINEs; those made from
// removed variables are substituted in any case.
void ModelSimplifierExpr_enable_defines_inlining(ModelSimplifierExpr_ptr self) { self->defines_inlining = true; }
void ModelSimplifierExpr_disable_defines_inlining(ModelSimplifierExpr_ptr self) { self->defines_inlining = false; }
void ModelSimplifierExpr_enable_property_rewriting(ModelSimplifierExpr_ptr self) { self->property_rewriting = true; }
void ModelSimplifierExpr_disable_property_rewriting(ModelSimplifierExpr_ptr self) { self->property_rewriting = false; }

// Accepts an expression with or without a CONTEXT wrapper and returns the flattened, substituted
// body without the wrapper; callers that need the context add it again. changed may be null.
node_ptr ModelSimplifierExpr_simplify_expression(ModelSimplifierExpr_ptr self, node_ptr expr, bool* changed)
{
  node_ptr ctx = nullptr;
  node_ptr body = expr;
  if (expr != nullptr && node_get_type(expr) == CONTEXT) {
    ctx = car(expr);
    body = cdr(expr);
  }
  node_ptr flat = Compile_FlattenSexp(self->source_symb_table, body, ctx);
  bool any = false;
  // Only the main inliner is used, because a property is read in arbitrary states, where an INIT
  // or TRANS equality need not hold.
  node_ptr r = SexpInliner_inline_no_learning(self->inliner, normalize(env_of(self), flat), &any);
  if (changed != nullptr) *changed = any;
  return r;
}

// Builds the simplified model from the learned facts. The steps depend on each other: the language
// comes first, ASSIGN fills the lists that INIT and TRANS consume, properties add to finished
// sections, and the frozen variables and local passes work on the result.
void ModelSimplifierExpr_simplify_model(ModelSimplifierExpr_ptr self)
{
  TarvoEnv_ptr env = env_of(self);
  ExprMgr_ptr em = exprs_of(env);
  NodeMgr_ptr nm = nodes_of(env);
  FlatHierarchy_ptr sh = self->source_hierarchy;

  if (verbose(env, 1)) say(env, "Building new language");
  SymbTable_ptr nst = KavriSymbTable_create(env);
  SymbLayer_ptr layer = SymbTable_create_layer(nst, kModelLayer, SYMB_LAYER_POS_DEFAULT);
  SymbTable_create_layer_class(nst, kModelClass);
  SymbTable_layer_add_to_class(nst, kModelLayer, kModelClass);
  SymbTable_set_default_layers_class_name(nst, kModelClass);
  build_language(self, layer);

  // Set before ASSIGN is handled, because add_assigns_recur simplifies in this table and inserts
  // into this hierarchy.
  self->simplified_symb_table = nst;
  self->simplified_hierarchy = FlatHierarchy_create(nst);
  FlatHierarchy_ptr fh = self->simplified_hierarchy;
  {
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(layer, &iter, STT_VAR); !SymbLayer_iter_is_end(layer, &iter);
         SymbLayer_iter_next(layer, &iter))
      FlatHierarchy_add_var(fh, SymbLayer_iter_get_symbol(layer, &iter));
  }

  if (verbose(env, 1)) say(env, "Simplifying the FSM");
  Olist_ptr init_add = Olist_create();
  Olist_ptr trans_add = Olist_create();

  if (verbose(env, 2)) say(env, "Simplifying ASSIGN");
  node_ptr assigns = FlatHierarchy_get_assign(sh);
  node_ptr result = nullptr;
  // Each list entry pairs a process name with its assignments. When the list or the first entry's
  // assignments are missing, the new ASSIGN section stays null.
  if (assigns != nullptr && car(assigns) != nullptr && cdr(car(assigns)) != nullptr) {
    bool processes = false;
    // A named entry means the model has processes, so next() assignments must be guarded by the
    // selector. With only the unnamed main entry they are inserted directly.
    for (node_ptr l = assigns; l != nullptr; l = cdr(l))
      if (car(car(l)) != nullptr) processes = true;
    hash_ptr cases = new_assoc();
    Olist_ptr case_order = Olist_create();
    for (node_ptr l = assigns; l != nullptr; l = cdr(l)) {
      node_ptr name = car(car(l));
      node_ptr s = simplify_assigns(self, cdr(car(l)));
      node_ptr r = add_assigns_recur(self, processes, name, s, init_add, trans_add, cases);
      result = NodeMgr_cons(nm, NodeMgr_cons(nm, name, r), result);
    }
    st_generator* gen;
    void* v;
    void* c;
    // The keys are copied out first, so the work below does not run inside the hash table's
    // generator.
    st_foreach_item(cases, gen, &v, &c) Olist_append(case_order, v);
    OLIST_FOREACH(case_order, it)
    {
      node_ptr var = (node_ptr)Oiter_element(it);
      node_ptr ce = (node_ptr)find_assoc(cases, var);
      node_ptr f = (node_ptr)find_assoc(self->learned, var);
      if (f != nullptr) {
        // The merged case of a removed variable constrains the next value of its fact's
        // expression. The constraint uses membership instead of equality if a branch, for example
        // p : {0, 1}, offers a choice.
        Olist_append(trans_add, handle_assign_to_trans(self, ExprMgr_next(em, cdr(f), self->source_symb_table), ce));
      } else {
        FlatHierarchy_insert_assign(fh, ExprMgr_next(em, var, self->source_symb_table), ce);
      }
    }
    Olist_destroy(case_order);
    free_assoc(cases);
  }
  FlatHierarchy_set_assign(fh, result);

  if (verbose(env, 2)) say(env, "Simplifying INIT");
  FlatHierarchy_set_init(fh, simplify_section(self, FlatHierarchy_get_init(sh), init_add, self->init_inliner));
  if (verbose(env, 2)) say(env, "Simplifying TRANS");
  FlatHierarchy_set_trans(fh, simplify_section(self, FlatHierarchy_get_trans(sh), trans_add, self->trans_inliner));
  if (verbose(env, 2)) say(env, "Simplifying INPUT");
  FlatHierarchy_set_input(fh, simplify_with(self, self->inliner, FlatHierarchy_get_input(sh)));
  if (verbose(env, 2)) say(env, "Simplifying INVAR");
  // Facts that inlining makes trivial here need not be conjoined back, unlike those of INIT and
  // TRANS: their variables are gone, replaced by their expressions throughout the model.
  FlatHierarchy_set_invar(fh, simplify_with(self, self->inliner, remove_assignments(em, FlatHierarchy_get_invar(sh))));
  if (verbose(env, 2)) say(env, "Simplifying COMPASSION");
  FlatHierarchy_set_compassion(fh, simplify_with(self, self->inliner, FlatHierarchy_get_compassion(sh)));
  if (verbose(env, 2)) say(env, "Simplifying JUSTICE");
  FlatHierarchy_set_justice(fh, simplify_with(self, self->inliner, FlatHierarchy_get_justice(sh)));
  Olist_destroy(init_add);
  Olist_destroy(trans_add);

  simplify_specs(self);
  simplify_added_properties(self);

  // A frozen variable keeps its value: next(k) = k for each of them.
  if (verbose(env, 1)) say(env, "Simplifying frozen variables");
  SexpInliner_ptr frozen = fresh_inliner(nst);
  SymbLayer_ptr model = SymbTable_get_layer(nst, kModelLayer);
  SymbLayerIter fi;
  for (SymbLayer_gen_iter(model, &fi, STT_FROZEN_VAR); !SymbLayer_iter_is_end(model, &fi);
       SymbLayer_iter_next(model, &fi)) {
    node_ptr k = SymbLayer_iter_get_symbol(model, &fi);
    // Makes next(k) read as k, so a TRANS conjunct next(k) > x becomes k > x.
    SexpInliner_force_equivalence(frozen, ExprMgr_next(em, k, nst), k);
  }
  node_ptr trans = SexpInliner_inline_no_learning(frozen, normalize(env, FlatHierarchy_get_trans(fh)), nullptr);
  FlatHierarchy_set_trans(fh, ExprMgr_simplify(em, nst, trans));

  // The stored TRANS equivalences come back as conjuncts of the TRANS:
  // they get the frozen variables' next(k) = k too, or next(k) would be
  // back in the simplified TRANS.
  simplify_locally(self, INIT, nullptr);
  simplify_locally(self, TRANS, frozen);
  SexpInliner_destroy(frozen);
}

// Runs the whole sequence for one machine without using property results. The new machine is built
// before the simplifier is destroyed, because building reads the simplified hierarchy that
// destruction frees.
SexpFsm_ptr ModelSimplifierExpr_SimplifyModel(SexpFsm_ptr fsm)
{
  ModelSimplifierExpr_ptr self = ModelSimplifierExpr_create(fsm);
  ModelSimplifierExpr_prepare(self);
  ModelSimplifierExpr_simplify_model(self);
  SexpFsm_ptr result = ModelSimplifierExpr_build_simplified_fsm(self);
  ModelSimplifierExpr_clean(self);
  ModelSimplifierExpr_destroy(self);
  return result;
}

// Removes the flattening data of the DEFINEs once more. simplify_specs flattens formulas against
// the source table after build_language did its own removal, and the names are shared with the
// simplified table.
void ModelSimplifierExpr_clean(ModelSimplifierExpr_ptr self)
{
  TarvoEnv_ptr env = env_of(self);
  SET_FOREACH(self->defines, it) Flatten_remove_symbol_info(env, (node_ptr)Set_GetMember(self->defines, it));
}

// Writes the model as a flat MODULE main and flushes the stream, which stays open for the caller.
// ModelSimplifierExpr_simplify_model must have run, since the simplified table and hierarchy are
// null before it.
void ModelSimplifierExpr_write_simplified_model(ModelSimplifierExpr_ptr self, FILE* out)
{
  ModelSimplifierExpr_clean(self);
  SymbTable_ptr st = self->simplified_symb_table;
  Compile_WriteFlattenModel(env_of(self), out, st, SymbTable_get_class_layer_names(st, nullptr), "MODULE main",
                            self->simplified_hierarchy, false);
  fflush(out);
}

// Needs the hierarchy made by ModelSimplifierExpr_simplify_model. The variables passed are those
// registered there, including monitors and other variables added for properties.
SexpFsm_ptr ModelSimplifierExpr_build_simplified_fsm(ModelSimplifierExpr_ptr self)
{
  return FsmBuilder_create_scalar_sexp_fsm(self->fsm_builder, self->simplified_hierarchy,
                                           FlatHierarchy_get_vars(self->simplified_hierarchy));
}

// Null until the model has been simplified. The object keeps ownership, so the pointer must not be
// used after ModelSimplifierExpr_destroy.
FlatHierarchy_ptr ModelSimplifierExpr_get_simplified_hierarchy(ModelSimplifierExpr_ptr self)
{
  return self->simplified_hierarchy;
}
SymbTable_ptr ModelSimplifierExpr_get_simplified_symbol_table(ModelSimplifierExpr_ptr self)
{
  return self->simplified_symb_table;
}
// Returns the live table and not a copy. Each key is a removed variable and its value is the whole
// fact node, whose right child is the replacing expression. Besides invariants it holds input
// equalities learned from TRANS.
hash_ptr ModelSimplifierExpr_get_invariants(ModelSimplifierExpr_ptr self) { return self->learned; }
