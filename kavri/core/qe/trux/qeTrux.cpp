// SMT quantifier elimination. Existential elimination hands the formula
// and the terms of every variable to eliminate (Boolean, integer or real)
// to the solver's own elimination (Fourier-Motzkin or virtual term
// substitution) and translates the result back; integer eliminations may
// leave congruences, which come back as divisibility by `mod`. All-SMT
// projection enumerates the kept boolean atoms' assignments with the
// solver's all-SAT search.
#include "kavri/core/qe/trux/qeTrux.h"

#include <gmp.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <string>
#include <unordered_map>
#include <vector>

#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/qe/utils/qeTimers.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// The environment hands its values back untyped, so the cast in each of these accessors has to
// match the kind of object stored under that key; the compiler cannot check it.
ExprMgr_ptr em_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
TarvoEnv_ptr env_of(TruxEnc_ptr enc) { return EnvObject_get_environment(ENV_OBJECT(enc)); }

// Tells whether the formula is timed, by looking for an ATTIME node anywhere below e. The callers
// use the answer to pick the back-translation for the whole run.
bool has_attime(node_ptr e)
{
  // Missing operands arrive here as null, for instance the second child of a unary operator, and
  // count as untimed.
  if (e == nullptr) return false;
  switch (node_get_type(e)) {
    case ATTIME: return true;
    case ATOM:
    case NUMBER:
    case NUMBER_FRAC:
    case NUMBER_REAL:
    case NUMBER_EXP:
    case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD:
    case FAILURE:
    case BDD_LEAF:
    case FALSEEXP:
    case TRUEEXP: return false;
    // The leaf kinds listed above must stop the walk, because their children hold payloads such as
    // integers or strings rather than expression nodes. A new leaf kind has to join that list
    // before it can reach this recursion.
    default: return has_attime(car(e)) || has_attime(cdr(e));
  }
}

// The variable and step a variable leaf of the elimination set stands for.
void leaf_var_time(node_ptr leaf, node_ptr* var, int* t)
{
  // For example, next(x) gives x at step 1, an ATTIME leaf of x with 3 gives x at step 3, and a
  // plain x gives x at step 0.
  switch (node_get_type(leaf)) {
    case NEXT:
      *var = car(leaf);
      *t = 1;
      return;
    case ATTIME:
      *var = car(leaf);
      *t = node_get_int(cdr(leaf));
      return;
    default:
      *var = leaf;
      *t = 0;
  }
}

// The solver terms of a set of variable leaves, through the variables the
// encoder encodes for each of them.
std::vector<trux_term> terms_of(TruxEnc_ptr enc, Set_t vars)
{
  std::vector<trux_term> out;
  for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    node_ptr var;
    int t;
    leaf_var_time((node_ptr)Set_GetMember(vars, it), &var, &t);
    NodeList_ptr names = NodeList_create_from_element(var);
    // One leaf may stand for several encoded variables, so the result can hold more terms than the
    // set has members. Both node lists belong to this loop body and are destroyed in it.
    NodeList_ptr encodable = TruxEnc_get_encodable_vars(enc, names);
    NodeList_destroy(names);
    NODE_LIST_FOREACH(encodable, i)
    {
      auto v = (node_ptr)NodeList_get_elem_at(encodable, i);
      // The steps up to t are allocated first, so that the lookup of v at step t on the next line
      // finds its variable.
      TruxEnc_allocates_vars_upto_time(enc, t);
      trux_term term = TruxEnc_term_from_timed_var(enc, v, t);
      if (!TRUX_ERROR_TERM(term)) out.push_back(term);
    }
    NodeList_destroy(encodable);
  }
  return out;
}

// Does not return, since Qe_error leaves the function; callers therefore go on after the check as
// if the term were valid.
[[noreturn]] void solver_failure(TarvoEnv_ptr env, trux_env s, const char* what)
{
  std::string msg = trux_last_error_message(s) != nullptr ? trux_last_error_message(s) : "solver failure";
  // The solver names its own step; the report names it once.
  const std::string own = "quantifier elimination: ";
  // Without this, a message beginning with the prefix would be reported as "Quantifier
  // elimination: quantifier elimination: ...". The comparison is case-sensitive and works on
  // messages shorter than the prefix too.
  if (msg.compare(0, own.size(), own) == 0) msg.erase(0, own.size());
  Qe_error(env, "%s: %s\n", what, msg.c_str());
}

// The elimination itself is the same for timed and untimed formulas. The flag only selects the log
// line and the translation of the result: the timed one keeps explicit steps, the untimed one
// writes current and next variables.
node_ptr exist_elim(TruxEnc_ptr enc, node_ptr formula, Set_t vars_set, QeTruxOptions opts, bool timed)
{
  TarvoEnv_ptr env = env_of(enc);
  if (opt_verbose_level_gt(OptsHandler_of(env), 1))
    StreamMgr_print_output(StreamMgr_of(env), timed ? "-- calling Qe_Trux_timed_exist_elim()\n"
                                                    : "-- calling Qe_Trux_untimed_exist_elim()\n");
  // All-SMT has no meaning here, as it works from the kept variables; the callers route it to
  // allsmt.
  if (opts.engine != QE_TRUX_FM && opts.engine != QE_TRUX_LW)
    ErrorMgr_internal_error(ErrorMgr_of(env), "reached invalid code");
  trux_env s = TruxEnc_get_environment(enc);
  trux_term f = TruxEnc_expr_to_term(enc, formula);
  if (TRUX_ERROR_TERM(f)) solver_failure(env, s, "Quantifier elimination");
  std::vector<trux_term> vars = terms_of(enc, vars_set);
  // The flags are passed by position, so their order must follow the fields of
  // trux_exist_elim_options.
  trux_exist_elim_options o{opts.toplevel_propagation ? 1 : 0, opts.boolean_simplifications ? 1 : 0,
                            opts.remove_redundant_constraints ? 1 : 0};
  // The solver takes the algorithm as a number: 0 for the fm engine and 1 for lw.
  f = trux_exist_elim(s, f, vars.data(), vars.size(), opts.engine == QE_TRUX_FM ? 0 : 1, o);
  if (TRUX_ERROR_TERM(f)) solver_failure(env, s, "Quantifier elimination");
  // The encoder's back-translation, which also writes the congruences of
  // integer eliminations as divisibility by `mod`.
  return timed ? TruxEnc_term_to_timed_expr(enc, f) : TruxEnc_term_to_untimed_expr_optimized(enc, f);
}

// State that allsmt passes to its callback through the solver's untyped data pointer. The
// disjunction starts as FALSE and gains one cube per reported model, so after the search it is the
// projection.
struct AllSmtAcc {
  TruxEnc_ptr enc;
  ExprMgr_ptr em;
  node_ptr disjunction;
  bool timed;
};

// Called by the solver once per assignment, with the literals of the kept atoms. With a and b
// kept, the models {a, !b} and {b} turn FALSE into (a & !b) | b.
int allsmt_callback(trux_term* model, int size, void* data)
{
  auto acc = (AllSmtAcc*)data;
  TarvoEnv_ptr env = env_of(acc->enc);
  Qe_utils_lap_mtimer(env, QE_TRUX_MTIMER_CUBES);
  node_ptr cube = nullptr;
  for (int i = 0; i < size; ++i) {
    node_ptr lit = acc->timed ? TruxEnc_term_to_timed_expr(acc->enc, model[i])
                              : TruxEnc_term_to_untimed_expr_optimized(acc->enc, model[i]);
    cube = cube == nullptr ? lit : ExprMgr_and(acc->em, cube, lit);
  }
  // A model without literals is an empty conjunction, which is TRUE and makes the whole
  // disjunction TRUE.
  if (cube == nullptr) cube = ExprMgr_true(acc->em);
  acc->disjunction = ExprMgr_or(acc->em, acc->disjunction, cube);
  return 1;
}

// Projects whatever is already asserted in the encoder's solver onto keep. There is no formula
// parameter, so the caller must assert the formula first.
node_ptr allsmt(TruxEnc_ptr enc, Set_t keep, bool timed)
{
  TarvoEnv_ptr env = env_of(enc);
  ExprMgr_ptr em = em_of(env);
  if (!timed && opt_verbose_level_gt(OptsHandler_of(env), 1))
    StreamMgr_print_output(StreamMgr_of(env), "-- calling Qe_Trux_untimed_allsmt()");
  // With nothing kept the projection is a constant, and one satisfiability check decides it:
  // exists a. (a & !a) gives FALSE, exists a. a gives TRUE.
  if (Set_IsEmpty(keep)) return TruxEnc_solve(enc) == 1 ? ExprMgr_true(em) : ExprMgr_false(em);
  trux_env s = TruxEnc_get_environment(enc);
  std::vector<trux_term> important = terms_of(enc, keep);
  // All-SAT enumerates boolean atoms only: a projection onto a theory
  // variable would silently be wrong, so it is refused (exists x : x > y &
  // x < 0 with the real y kept came out as TRUE, not y < 0;
  // QeEngines.FixedCasesAndRefusals).
  for (trux_term t : important)
    if (!trux_is_bool_type(s, trux_term_get_type(t)))
      Qe_error(env, "Quantifier elimination: all-SMT projection needs boolean kept variables\n");
  // What the search adds to the solver lies above this point and goes with the pop, while the
  // caller's assertion lies below it and stays. The refusal above comes before the push, so it
  // leaves no point open.
  TruxEnc_push_backtrack_point(enc);
  Qe_utils_start_mtimer(env, QE_TRUX_MTIMER_CUBES);
  // Starting from FALSE makes an unsatisfiable formula, for which the callback never runs, come
  // out as FALSE.
  AllSmtAcc acc{enc, em, ExprMgr_false(em), timed};
  const int res = trux_all_sat(s, important.data(), important.size(), allsmt_callback, &acc);
  Qe_utils_stop_mtimer(env, QE_TRUX_MTIMER_CUBES);
  TruxEnc_pop_backtrack_point(enc);
  // This return value stands for TRUE whatever cubes were collected, so it is tested before the
  // disjunction is used.
  if (res == -2) return ExprMgr_true(em);
  return acc.disjunction;
}

// Every variable leaf of `formula` outside `keep`.
Set_t eliminated_vars(TarvoEnv_ptr env, node_ptr formula, Set_t keep)
{
  Set_t all = qe_get_variables(env, formula);
  return Set_Difference(all, keep);
}

// Accepts a null-terminated list, a list whose last tail is itself an element, or a single bare
// variable. CONS(x, CONS(y, null)) and CONS(x, y) both add x and y, a bare x adds x, and null adds
// nothing.
void collect_list(node_ptr list, Set_t* out)
{
  for (node_ptr l = list; l != nullptr; l = cdr(l)) {
    if (node_get_type(l) != CONS) {
      *out = Set_AddMember(*out, l);
      return;
    }
    *out = Set_AddMember(*out, car(l));
  }
}

// Returns the magnitude in decimal and the sign separately, because negative numbers are written
// as a unary minus over a positive constant. The value -3/4 gives "3/4" with negative set.
std::string number_text(trux_env s, trux_term t, bool* negative)
{
  mpq_t q;
  mpq_init(q);
  trux_term_to_number(s, t, q);
  *negative = mpq_sgn(q) < 0;
  // The sign has to be read before this line, which drops it.
  mpq_abs(q, q);
  char* text = mpq_get_str(nullptr, 10, q);
  std::string r = text;
  void (*freefunc)(void*, size_t);
  mp_get_memory_functions(nullptr, nullptr, &freefunc);
  // mpq_get_str allocated the text with GMP's current allocator, so it must go back through the
  // matching free function, with its full size including the terminator.
  freefunc(text, strlen(text) + 1);
  mpq_clear(q);
  return r;
}

using TermMemo = std::unordered_map<size_t, node_ptr>;

// Declared ahead because it and term_to_expr_uncached call each other, and the public entry point
// below needs it too.
node_ptr term_to_expr(TruxEnc_ptr enc, trux_term t, bool timed, TermMemo& memo);

}  // namespace

// Solver terms share their subterms (interpolants especially): each one is
// translated once, or the translation grows with the number of paths.
node_ptr qe_trux_term_to_expr(TruxEnc_ptr enc, trux_term t, bool timed)
{
  // The memo is keyed by the term's id alone, so it is only valid for one encoder and one value of
  // timed. Keeping it local to the call ensures that.
  TermMemo memo;
  return term_to_expr(enc, t, timed, memo);
}

namespace {

// Translates the top operator of t and leaves the arguments to term_to_expr, so shared subterms go
// through the memo. A term kind without a case here ends in the refusal at the bottom.
node_ptr term_to_expr_uncached(TruxEnc_ptr enc, trux_term t, bool timed, TermMemo& memo)
{
  TarvoEnv_ptr env = env_of(enc);
  ExprMgr_ptr em = em_of(env);
  SymbTable_ptr st = st_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  trux_env s = TruxEnc_get_environment(enc);
  auto arg = [&](size_t i) { return term_to_expr(enc, trux_term_get_arg(t, i), timed, memo); };
  const size_t n = trux_term_arity(t);
  if (trux_term_is_true(s, t)) return ExprMgr_true(em);
  if (trux_term_is_false(s, t)) return ExprMgr_false(em);
  if (trux_term_is_number(s, t)) {
    bool negative = false;
    std::string text = number_text(s, t, &negative);
    node_ptr num;
    errno = 0;
    char* end = nullptr;
    const long value = strtol(text.c_str(), &end, 10);
    // All three tests matter: errno catches values beyond long, the end check catches fractions
    // ("3/4" stops at the slash), and the last bound keeps the cast to int below exact.
    const bool small = errno == 0 && *end == '\0' && value <= INT_MAX;
    if (small) {
      num = NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT((int)value), nullptr);
    } else if (text.find('/') != std::string::npos || !trux_is_integer_type(s, trux_term_get_type(t))) {
      // Rationals, and reals too large for a machine integer, as exact
      // fractions.
      if (text.find('/') == std::string::npos) text += "/1";
      // A real 5000000000 becomes the constant f'5000000000/1 and 3/4 becomes f'3/4, so no
      // precision is lost.
      num = NodeMgr_find_node(nodes, NUMBER_FRAC,
                              (node_ptr)UStringMgr_find_string((UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR), ("f'" + text).c_str()), nullptr);
    } else {
      // Integers have no fraction form to fall back on: 2147483648 is one above INT_MAX with a
      // 32-bit int and is refused rather than truncated.
      Qe_error(env, "Quantifier elimination: the integer constant %s%s of the result is too large\n", negative ? "-" : "",
               text.c_str());
    }
    return negative ? ExprMgr_unary_minus(em, num) : num;
  }
  if (trux_term_is_constant(s, t)) {
    node_ptr var = nullptr;
    int step = -1;
    TruxEnc_timed_var_from_term(enc, t, &var, &step);
    if (var == nullptr) ErrorMgr_internal_error(ErrorMgr_of(env), "qe_trux_term_to_expr: unknown solver constant");
    // Timed results carry the step explicitly, step 0 included. Untimed ones can express only the
    // current state (0) and the next (1), so any other step is an internal error.
    if (timed) return ExprMgr_attime(em, var, step, st);
    if (step == 0) return var;
    if (step == 1) return ExprMgr_next(em, var, st);
    ErrorMgr_internal_error(ErrorMgr_of(env), "qe_trux_term_to_expr: step %d in an untimed formula", step);
  }
  if (trux_term_is_not(s, t)) return ExprMgr_not(em, arg(0));
  if (trux_term_is_and(s, t)) {
    // The fold starts from the neutral element, TRUE for a conjunction and FALSE for a disjunction
    // below. Sums and products start from their first argument instead and so need at least one.
    node_ptr r = ExprMgr_true(em);
    for (size_t i = 0; i < n; ++i) r = ExprMgr_and(em, r, arg(i));
    return r;
  }
  if (trux_term_is_or(s, t)) {
    node_ptr r = ExprMgr_false(em);
    for (size_t i = 0; i < n; ++i) r = ExprMgr_or(em, r, arg(i));
    return r;
  }
  if (trux_term_is_iff(s, t)) return ExprMgr_iff(em, arg(0), arg(1));
  if (trux_term_is_term_ite(s, t)) return ExprMgr_ite(em, arg(0), arg(1), arg(2), st);
  if (trux_term_is_equal(s, t)) return ExprMgr_equal(em, arg(0), arg(1), st);
  if (trux_term_is_leq(s, t)) return ExprMgr_le(em, arg(0), arg(1), st);
  if (trux_term_is_plus(s, t)) {
    node_ptr r = arg(0);
    for (size_t i = 1; i < n; ++i) r = ExprMgr_plus(em, r, arg(i));
    return r;
  }
  if (trux_term_is_times(s, t)) {
    node_ptr r = arg(0);
    for (size_t i = 1; i < n; ++i) r = ExprMgr_times(em, r, arg(i));
    return r;
  }
  // a = b modulo m (integer eliminations): m divides a - b.
  mpz_t modulus;
  mpz_init(modulus);
  const int congruence = trux_term_is_int_modular_congruence(s, t, modulus);
  // The modulus becomes a NUMBER node, which holds a machine int, so it must be positive and fit
  // one. Otherwise the term falls through to the refusal below.
  if (congruence == 1 && n == 2 && mpz_sgn(modulus) > 0 && mpz_fits_sint_p(modulus)) {
    node_ptr m = NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT((int)mpz_get_si(modulus)), nullptr);
    mpz_clear(modulus);
    node_ptr zero = NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(0), nullptr);
    // For x = 1 modulo 3 this builds (x - 1) mod 3 = 0: x = 7 gives 6 mod 3 = 0 and holds, x = 5
    // gives 1 and does not. Comparing with zero also makes the sign convention of mod for negative
    // operands irrelevant.
    return ExprMgr_equal(em, ExprMgr_mod(em, ExprMgr_minus(em, arg(0), arg(1)), m), zero, st);
  }
  mpz_clear(modulus);
  char* repr = trux_term_repr(t);
  // The text is copied and the solver's string freed before the error is raised, because Qe_error
  // does not come back.
  std::string text = repr != nullptr ? repr : "?";
  trux_free(repr);
  Qe_error(env, "Quantifier elimination: cannot translate the solver term %s back\n", text.c_str());
}

node_ptr term_to_expr(TruxEnc_ptr enc, trux_term t, bool timed, TermMemo& memo)
{
  const size_t id = trux_term_id(t);
  auto found = memo.find(id);
  if (found != memo.end()) return found->second;
  node_ptr r = term_to_expr_uncached(enc, t, timed, memo);
  // The result is inserted with a fresh call rather than through the earlier iterator, since the
  // recursion in between adds entries and may rehash the map.
  memo.emplace(id, r);
  return r;
}

}  // namespace

node_ptr Qe_Trux_untimed_exist_elim(TruxEnc_ptr enc, node_ptr formula, Set_t vars, QeTruxOptions opts)
{
  return exist_elim(enc, formula, vars, opts, false);
}

node_ptr Qe_Trux_timed_exist_elim(TruxEnc_ptr enc, node_ptr formula, Set_t vars, QeTruxOptions opts)
{
  return exist_elim(enc, formula, vars, opts, true);
}

node_ptr Qe_Trux_untimed_allsmt(TruxEnc_ptr enc, Set_t keep) { return allsmt(enc, keep, false); }
node_ptr Qe_Trux_timed_allsmt(TruxEnc_ptr enc, Set_t keep) { return allsmt(enc, keep, true); }

node_ptr Qe_Trux_quantifier_elimination(QeTruxOptions opts, TarvoEnv_ptr env, node_ptr formula)
{
  return Qe_Trux_quantifier_elimination_extended(opts, env, nullptr, formula);
}

// Expects an EXISTS node with the quantified variables on the left and the body on the right. A
// given encoder stays the caller's; with null, one is created for this call and destroyed at the
// end.
node_ptr Qe_Trux_quantifier_elimination_extended(QeTruxOptions opts, TarvoEnv_ptr env, TruxEnc_ptr given,
                                                 node_ptr formula)
{
  if (formula == nullptr || node_get_type(formula) != EXISTS)
    Qe_error(env, "Quantifier elimination: the SMT engine expects one quantifier at the top\n");
  const bool timed = has_attime(formula);
  TruxEnc_ptr enc = given;
  if (enc == nullptr) enc = TruxEnc_create((BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER), true);
  node_ptr result = nullptr;
  Set_t set = Set_MakeEmpty();
  // The work runs under protection so that the set and a locally created encoder are released on
  // failure as well; the error is passed on only after that.
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    qe_commit_language(env, (BaseEnc_ptr)enc);
    switch (opts.engine) {
      case QE_TRUX_FM:
      case QE_TRUX_LW:
        collect_list(car(formula), &set);
        result = exist_elim(enc, cdr(formula), set, opts, timed);
        break;
      case QE_TRUX_ALLSMT:
        // The engines take opposite sets. For exists x. (x & y), fm and lw receive {x} to
        // eliminate, while all-SMT receives the free variables {y} to keep.
        set = qe_get_free_variables(env, formula);
        TruxEnc_assert_expr(enc, cdr(formula));
        result = allsmt(enc, set, timed);
        break;
      default:
        ErrorMgr_internal_error(ErrorMgr_of(env), "reached invalid code");
    }
  });
  Set_ReleaseSet(set);
  if (given == nullptr) TruxEnc_destroy(enc);
  if (!ok) Qe_pass_on_error(env);
  return result;
}

// Takes a formula without its quantifier plus the variables to keep, and returns the projection as
// a BDD. Here all-SMT uses keep directly, and fm and lw need its complement.
bdd_handle Qe_Trux_allsmt(QeTruxOptions opts, TarvoEnv_ptr env, Set_t keep, node_ptr formula)
{
  auto bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  const bool timed = has_attime(formula);
  TruxEnc_ptr enc = TruxEnc_create(bdd_enc, true);
  node_ptr result = nullptr;
  // Stays null under all-SMT, so the cleanup releases only a set computed here and never the
  // caller's keep.
  Set_t set = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    qe_commit_language(env, (BaseEnc_ptr)enc);
    switch (opts.engine) {
      case QE_TRUX_FM:
      case QE_TRUX_LW:
        set = eliminated_vars(env, formula, keep);
        result = exist_elim(enc, formula, set, opts, timed);
        break;
      case QE_TRUX_ALLSMT:
        TruxEnc_assert_expr(enc, formula);
        result = allsmt(enc, keep, timed);
        break;
      default:
        ErrorMgr_internal_error(ErrorMgr_of(env), "reached invalid code");
    }
  });
  if (set != nullptr) Set_ReleaseSet(set);
  TruxEnc_destroy(enc);
  if (!ok) Qe_pass_on_error(env);
  return BddEnc_expr_to_bdd(bdd_enc, result, nullptr);
}

namespace {

// The names are the accepted values of qe.trux.engine. The registration below passes the table's
// length as a literal 3, which must change along with the table.
const Opts_EnumRec kTruxEngineValues[] = {{"fm", QE_TRUX_FM}, {"lw", QE_TRUX_LW}, {"allsmt", QE_TRUX_ALLSMT}};
// Registration and removal both loop over this array, so a flag added here is handled by both.
const char* const kTruxFlags[] = {"qe.trux.toplevel_propagation_enabled", "qe.trux.boolean_simplifications_enabled",
                                  "qe.trux.remove_redundant_constraints_enabled"};

}  // namespace

void qe_trux_init_opts(OptsHandler_ptr opts)
{
  // The default must be one of the names in the table; the three flags below all default to off.
  OptsHandler_register_enum_option(opts, "qe.trux.engine", "allsmt", kTruxEngineValues, 3, true);
  for (const char* name : kTruxFlags) OptsHandler_register_bool_option(opts, name, false, true);
}

void qe_trux_quit_opts(OptsHandler_ptr opts)
{
  OptsHandler_unregister_option(opts, "qe.trux.engine");
  for (const char* name : kTruxFlags) OptsHandler_unregister_option(opts, name);
}

// Sets up the timer that allsmt starts and stops and that the callback laps for each cube; its
// counterpart below removes it.
void qe_trux_init_benchmark(TarvoEnv_ptr env) { Qe_utils_init_mtimer(env, QE_TRUX_MTIMER_CUBES); }
void qe_trux_quit_benchmark(TarvoEnv_ptr env) { Qe_utils_quit_mtimer(env, QE_TRUX_MTIMER_CUBES); }
