// The prime-implicant search: the Boolean abstraction becomes a BDD A over
// the atoms, covered by prime implicants grown from the largest cube still
// to cover. Each implicant's concrete formula is checked for a fair path: a
// satisfiable one ends the search, an unsatisfiable one is removed from the
// assignments still to cover, an undecided one (the bounded search reached
// its bound) waits for the next round with a larger bound. When nothing is
// left to cover the formula is unsatisfiable.
#include <algorithm>
#include <climits>
#include <cstdio>

#include "kavri/core/bapsl/BaPsl_Ba.h"
#include "kavri/core/bapsl/bapslInt.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/utils.h"

namespace {

TarvoEnv_ptr env_of(BaPsl_Ba_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self)); }
NodeMgr_ptr nodes_of(BaPsl_Ba_ptr self) { return (NodeMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_NODE_MGR); }
bool verbose_ge(BaPsl_Ba_ptr self, int level) { return opt_verbose_level_ge(OptsHandler_of(env_of(self)), level); }

// The abstraction with the PSL connectives in their core form, for the BDD
// encoding (atoms and constant comparisons are shared with the core).
node_ptr to_core(NodeMgr_ptr nodes, node_ptr f)
{
  if (f == nullptr) return nullptr;
  switch (node_get_type(f)) {
    case NOT: case PSL_TILDE: return NodeMgr_find_node(nodes, NOT, to_core(nodes, car(f)), nullptr);
    case PSL_OR: return NodeMgr_find_node(nodes, OR, to_core(nodes, car(f)), to_core(nodes, cdr(f)));
    case PSL_CARET: return NodeMgr_find_node(nodes, XOR, to_core(nodes, car(f)), to_core(nodes, cdr(f)));
    case PSL_EQEQ: return NodeMgr_find_node(nodes, EQUAL, car(f), cdr(f));
    case IMPLIES: case IFF: case OR: case XOR: case AND:
      return NodeMgr_find_node(nodes, node_get_type(f), to_core(nodes, car(f)), to_core(nodes, cdr(f)));
    default: return f;
  }
}

// Holds the changed forward-emptiness options for one check and puts the old ones back when it
// goes out of scope, on each return path. A null saved means nothing was changed, and the
// destructor then does nothing.
struct ElFwdOptions {
  TarvoEnv_ptr env = nullptr;
  BddELFwdSavedOptions_ptr saved = nullptr;
  void set(TarvoEnv_ptr e)
  {
    // The options are touched only when a flat hierarchy exists, it has no compassion constraints
    // and the forward algorithm is the selected one. Each early return leaves saved null.
    if (!TarvoEnv_has_value(e, ENV_FLAT_HIERARCHY)) return;
    auto h = (FlatHierarchy_ptr)TarvoEnv_get_value(e, ENV_FLAT_HIERARCHY);
    if (FlatHierarchy_get_compassion(h) != nullptr) return;
    if (get_oreg_justice_emptiness_bdd_algorithm(OptsHandler_of(e)) != BDD_OREG_JUSTICE_EMPTINESS_BDD_ALGORITHM_EL_FWD) {
      return;
    }
    // env is kept because the destructor needs it to restore. A second call on the same object
    // would overwrite the saved options and lose the first ones.
    env = e;
    saved = Bdd_elfwd_check_set_and_save_options(e, 15);
  }
  ~ElFwdOptions()
  {
    if (saved != nullptr) Bdd_elfwd_restore_options(env, 15, saved);
  }
};

// The fair states of f by the chosen method.
int fair_states(BaPsl_Ba_ptr self, bool use_bdd, node_ptr f, bdd_handle* s, node_ptr pairs, bool assume, bool date07,
                bool separated, bool l_flag, bool autlib, int k)
{
  // The BDD method has no use for pairs, assume or k: its answer does not depend on a bound. Only
  // the SAT method can be affected by the round's limit.
  if (use_bdd) return bapsl_ba_compute_fair_states_pi_bdds(self, f, s, date07, separated, l_flag, autlib);
  return bapsl_ba_compute_fair_states_pi_sat(self, f, s, true, pairs, assume, date07, separated, l_flag, autlib, k);
}

// Counts the primes of f, or with low those computed for the part low of f. The primes are listed
// one by one and each handle is released before the array. Their number can grow exponentially
// with the variables, so callers ask for it only at verbosity 3.
int primes_count(DDMgr_ptr dd, bdd_handle f, bdd_handle low)
{
  array_t* primes = low == nullptr ? bdd_compute_primes(dd, f) : bdd_compute_primes_low(dd, f, low);
  const int n = array_count(primes);
  for (int i = 0; i < n; ++i) bdd_free(dd, array_fetch(bdd_handle, primes, i));
  array_free(primes);
  return n;
}

// Releases what the search holds and ends the check through the error
// manager: the bounded search failed, so there is no verdict.
[[noreturn]] void search_failed(BaPsl_Ba_ptr self, bdd_handle a, bdd_handle e, bdd_handle model_cube, array_t* layers)
{
  DDMgr_ptr dd = self->dd_manager;
  for (bdd_handle f : {a, e, model_cube}) {
    if (f != nullptr) bdd_free(dd, f);
  }
  array_free(layers);
  ErrorMgr_rpterr(ErrorMgr_of(env_of(self)), "The bounded search for a fair path failed: the formula has no verdict.\n");
}

}  // namespace

int BaPsl_Ba_check(BaPsl_Ba_ptr self, bool use_bdd, bool feedback, bool date07, bool separated, bool l_flag,
                   bool autlib)
{
  TarvoEnv_ptr env = env_of(self);
  BaPslTrace trace(env, "BaPsl_Ba_check", 0);
  DDMgr_ptr dd = self->dd_manager;
  NodeMgr_ptr nodes = nodes_of(self);
  MasterPrinter_ptr printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  StreamMgr_ptr streams = StreamMgr_of(env);
  ElFwdOptions elfwd;
  if (use_bdd) elfwd.set(env);

  array_t* layers = array_alloc(const char*, 1);
  array_insert_last(const char*, layers, kBaPslBaLayer);
  SymbLayer_ptr model_layer = SymbTable_get_layer(self->symb_table, "model");
  // The variables to quantify away when fair states are reduced to atom values. Without a model
  // layer the cube is TRUE, and quantifying over it changes nothing.
  bdd_handle model_cube = model_layer != nullptr ? BddEnc_get_layer_vars_cube(self->bdd_enc, model_layer, 15)
                                                 : bdd_true(dd);
  bdd_handle a = BddEnc_expr_to_bdd(self->bdd_enc, to_core(nodes, self->ba_formula), nullptr);
  // The minterm counts below are taken over exactly this many variables. For x & (y | z) with
  // three atoms the count is 3.
  const int natoms = Olist_get_size(self->ba_sat_atoms) + Olist_get_size(self->ba_theory_atoms);
  // The atoms' layer is already in the table here, so this total includes the atoms; they are
  // subtracted where model variables are reported.
  const int table_vars = SymbTable_get_vars_num(self->symb_table);
  int total = 0;
  if (verbose_ge(self, 3)) {
    total = primes_count(dd, a, nullptr);
    BaPsl_Log(env, 3, "The Boolean abstraction is covered by %d prime implicant(s).\n\n", total);
  }
  const double count_a = bdd_count_minterm(dd, a, natoms);
  BaPsl_Log(env, 1, "The Boolean abstraction is covered by %f minterm(s).\n\n", count_a);
  double remaining = count_a;
  // Keeps the smallest count seen. Quantifying the essentials away can raise a count: x & (y | z)
  // has 3 minterms over three atoms, but y | z has 6 over the same three. Such a larger value is
  // ignored, so remaining does not exceed count_a.
  auto note = [&](double count) {
    if (count < remaining) remaining = count;
  };
  // Counting minterms costs a BDD traversal, so nothing is counted below verbosity 2. The flag
  // current marks counts of the current round's set, which alone update remaining.
  auto log_count = [&](const char* fmt, bdd_handle f, bool current) {
    if (!verbose_ge(self, 2)) return;
    const double c = bdd_count_minterm(dd, f, natoms);
    BaPsl_Log(env, 2, fmt, c);
    if (current) note(c);
  };

  int result = 0;
  int examined = 0;
  bool searched = false;
  bdd_handle e = nullptr;
  node_ptr ess = nullptr;
  if (bdd_is_true(dd, a)) {
    BaPsl_Log(env, 1, "%s", "The formula is equivalent to TRUE.\n\n\n");
    result = 1;
  } else if (bdd_is_false(dd, a)) {
    BaPsl_Log(env, 1, "%s", "The formula is equivalent to FALSE.\n\n\n");
    // No assignment to the atoms satisfies the abstraction, so no path can satisfy the formula,
    // whatever the atoms stand for.
    result = 0;
  } else {
    searched = true;
    // Essentials are the literals that each satisfying assignment of the abstraction contains: for
    // x & (y | z) that is x. They are checked once on their own before any implicant is built.
    e = bdd_compute_essentials(dd, a);
    bool essentials_ok = true;
    if (!bdd_is_true(dd, e)) {
      node_ptr pairs = bapsl_ba_convert_pi_bdd_to_listpairs(self, layers, e);
      ess = bapsl_ba_convert_pi_listpairs_to_pslnode(self, pairs, false);
      bdd_handle s = nullptr;
      // The essentials get the largest bound at once, because there is no later round in which
      // this check could be repeated.
      const int r = fair_states(self, use_bdd, ess, &s, pairs, false, date07, separated, l_flag, autlib, INT_MAX);
      // An essentials check without a verdict (an undecided or a failed
      // search) is an impossible case.
      if (r != 0) UTILS_UNREACHABLE();
      if (!bdd_is_false(dd, s)) {
        BaPsl_Log(env, 2, "%s", "The essentials are satisfiable.\n\n\n");
        bdd_handle support = bdd_support(dd, e);
        // The essential atoms are quantified away, so x & (y | z) becomes y | z and the implicants
        // no longer mention x. Its concrete meaning is kept in ess and joined to each implicant's
        // formula below.
        bdd_handle rest = bdd_forsome(dd, a, support);
        bdd_free(dd, support);
        bdd_free(dd, a);
        a = rest;
      } else {
        BaPsl_Log(env, 2, "%s", "The essentials are unsatisfiable.\n\n\n");
        // Each satisfying assignment contains the essentials, so if they have no fair path the
        // formula has none. The rounds are skipped and result keeps its 0.
        essentials_ok = false;
        searched = false;
      }
      bdd_free(dd, s);
    } else {
      ess = nullptr;
    }
    bdd_free(dd, e);

    if (essentials_ok) {
      // all holds the assignments not yet refuted, over all rounds; cur, copied from it, holds
      // those still to visit in this round. An undecided implicant leaves cur only, so the next
      // round meets it again.
      bdd_handle all = bdd_dup(a);
      int round = 0;
      long k = 5;
      bool satisfiable = false;
      while (!bdd_is_false(dd, all) && !satisfiable) {
        round += 1;
        // Starting from 5, the rounds use the bounds 11, 23, 47 and so on, capped at INT_MAX.
        // Cheap searches thus come first, and an implicant that is hard to decide does not hold up
        // the others.
        k = std::min<long>(2 * k + 1, INT_MAX);
        bdd_handle cur = bdd_dup(all);
        if (verbose_ge(self, 2)) BaPsl_Log(env, 2, "\n\nEntering round %d with maximum k=%d.\n\n", round, (int)k);
        int i = 0;
        while (!bdd_is_false(dd, cur) && !satisfiable) {
          ++i;
          int bound = (int)k;
          // The prime is taken from a, not from cur: it may cover assignments already dealt with,
          // which gives it fewer literals and a weaker concrete formula. cur only steers the
          // choice towards what is still to visit.
          bdd_handle p = bdd_compute_prime_low(dd, a, cur);
          node_ptr pairs = bapsl_ba_convert_pi_bdd_to_listpairs(self, layers, p);
          node_ptr f = bapsl_ba_convert_pi_listpairs_to_pslnode(self, pairs, feedback);
          if (ess != nullptr) {
            BaPslTrace t(env, "bapsl_add_essentials", 1);
            // Both formulas carry a context node, so their bodies are joined and a single context
            // is put around the conjunction.
            f = PslNode_new_context(nodes, car(f), psl_new_node(nodes, AND, cdr(ess), cdr(f)));
          }
          if (!use_bdd) {
            BaPslTrace t(env, "bapsl_dd_has_at_least_k_pis_low", 1);
            bdd_handle not_p = bdd_not(dd, p);
            bdd_handle without = bdd_and(dd, all, not_p);
            bdd_free(dd, not_p);
            // When p covers all that is left, no other implicant could settle the matter sooner,
            // so the bound is lifted. With y | z left and p = y, the part !y & z remains and the
            // bound stays; once y is refuted, p = z leaves nothing and gets INT_MAX. k is raised
            // too, so a further round would not fall back to a small bound.
            if (bdd_is_false(dd, without)) {
              k = INT_MAX;
              bound = INT_MAX;
              if (verbose_ge(self, 2)) {
                BaPsl_Log(env, 2, "\n\nOnly one prime implicant left. Setting maximum k=%d.\n\n", bound);
              }
            }
            bdd_free(dd, without);
          }
          if (verbose_ge(self, 2)) {
            BaPsl_Log(env, 2,
                      "Computing the set of fair states for abstract prime implicant %d in round %d with maximum "
                      "k=%d:\n\n",
                      i, round, bound);
            {
              BaPslTrace t(env, "bapsl_ba_print_ba_listpairs", 1);
              for (node_ptr l = pairs; l != nullptr; l = cdr(l)) {
                const bool positive = NODE_TO_INT(car(cdr(car(l)))) != 0;
                StreamMgr_nprint_error(streams, printer, "%s%N, ", positive ? "" : "-", car(car(l)));
              }
            }
            StreamMgr_print_error(streams, "\n\n");
            StreamMgr_print_error(streams, "corresponding to concrete prime implicant:\n\n");
            StreamMgr_nprint_error(streams, printer, "%N", f);
            StreamMgr_print_error(streams, "\n\n");
            Set_t vars = (Set_t)bapsl_ba_get_vars_pi(self, f);
            int model_vars = 0;
            for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
              auto v = (node_ptr)Set_GetMember(vars, it);
              // With feedback the formula also mentions the atoms. Their variables have the form
              // DOT(context, atom), so the cdr is looked up in the atom map and a hit is not
              // counted as a model variable.
              if (!(node_get_type(v) == DOT && find_assoc(self->ba_map_atom_expr, cdr(v)) != nullptr)) ++model_vars;
            }
            Set_ReleaseSet(vars);
            BaPsl_Log(env, 2, "The number of model variables in the prime implicant is %d out of %d.\n\n", model_vars,
                      table_vars - natoms);
          }
          bdd_handle s = nullptr;
          const int r = fair_states(self, use_bdd, f, &s, pairs, feedback, date07, separated, l_flag, autlib, bound);
          StreamMgr_flush_streams(streams);
          // The complement is needed to take p out of the sets. It is made before the result is
          // examined and freed on both the error path and the normal one.
          bdd_handle not_p = bdd_not(dd, p);
          if (r == 2) {
            // A failed search decides nothing and fails again in every
            // round: taken as undecided, the implicant stays in `all` and
            // the rounds never end (the SAT method without the machines of
            // bounded model checking on "(eventually! (x = 3)) | (always
            // (b))"). The check ends with an error instead.
            bdd_free(dd, not_p);
            bdd_free(dd, p);
            bdd_free(dd, cur);
            bdd_free(dd, all);
            // The essentials' BDD was released before the rounds began, so null is passed in its
            // place; a, model_cube and layers are still held and are released by the call.
            search_failed(self, a, nullptr, model_cube, layers);
          }
          // Code 2 has been dealt with above, so this is the undecided case. p leaves cur, which
          // lets the round go on, but stays in all.
          if (r != 0) {
            if (verbose_ge(self, 2)) {
              BaPsl_Log(env, 2, "The prime implicant %d is undecided in round %d with maximum k=%d.\n\n\n", i, round,
                        bound);
            }
            log_count("The number of remaining minterms in the current round before removing the current pi is %f.\n\n",
                      cur, true);
            bdd_and_accumulate(dd, &cur, not_p);
            log_count("The number of remaining minterms in the current round after removing the current pi is %f.\n\n",
                      cur, true);
          } else {
            bdd_handle s_abs = nullptr;
            bdd_handle kset;
            if (feedback) {
              // With feedback s ranges over model and atom variables. Quantifying the model
              // variables away leaves the atom assignments that some fair path can realize, and p
              // has a solution only if one of them lies inside p.
              s_abs = bdd_forsome(dd, s, model_cube);
              kset = bdd_and(dd, s_abs, p);
            } else {
              kset = bdd_dup(s);
            }
            const bool sat = !bdd_is_false(dd, kset);
            if (!sat) {
              if (verbose_ge(self, 2)) {
                BaPsl_Log(env, 2, "The prime implicant %d is unsatisfiable in round %d with maximum k=%d.\n\n\n", i,
                          round, bound);
              }
              log_count("The number of remaining minterms in all rounds before removing the current pi is %f.\n\n",
                        all, false);
              log_count(
                  "The number of remaining minterms in the current round before removing the current pi is %f.\n\n",
                  cur, true);
              // A refuted implicant is removed from both sets, so neither this round nor a later
              // one has to cover its assignments again. When all becomes empty, the formula is
              // unsatisfiable.
              bdd_and_accumulate(dd, &all, not_p);
              bdd_and_accumulate(dd, &cur, not_p);
              log_count("The number of remaining minterms in all rounds after removing the current pi is %f.\n\n", all,
                        false);
              log_count(
                  "The number of remaining minterms in the current round after removing the current pi is %f.\n\n",
                  cur, true);
            } else {
              if (verbose_ge(self, 2)) {
                BaPsl_Log(env, 2, "The prime implicant %d is satisfiable in round %d with maximum k=%d.\n\n\n", i,
                          round, bound);
              }
              satisfiable = true;
            }
            if (feedback && !bdd_is_false(dd, all)) {
              log_count("The number of remaining minterms in all rounds before feedback is %f.\n\n", all, false);
              log_count("The number of remaining minterms in the current round before feedback is %f.\n\n", cur, true);
              if (verbose_ge(self, 3)) {
                BaPsl_Log(env, 3, "The number of remaining prime implicants before feedback is %d.\n\n",
                          primes_count(dd, a, cur));
              }
              // Feedback can refute more than p. If p is a & b and the concrete A has no fair path
              // by itself, a -> A excludes each assignment with a true, so a & !b goes as well
              // although p does not cover it. s_abs is set here, since this branch runs only with
              // feedback.
              bdd_and_accumulate(dd, &all, s_abs);
              bdd_and_accumulate(dd, &cur, s_abs);
              log_count("The number of remaining minterms in all rounds after feedback is %f.\n\n", all, false);
              log_count("The number of remaining minterms in the current round after feedback is %f.\n\n", cur, true);
              if (verbose_ge(self, 3)) {
                BaPsl_Log(env, 3, "The number of remaining prime implicants after feedback is %d.\n\n",
                          primes_count(dd, a, cur));
              }
            }
            if (s_abs != nullptr) bdd_free(dd, s_abs);
            bdd_free(dd, kset);
          }
          // An undecided search leaves s null, so it is freed only when a set was delivered.
          if (s != nullptr) bdd_free(dd, s);
          bdd_free(dd, not_p);
          bdd_free(dd, p);
        }
        // Only the first round's number is reported at the end; later rounds go again over what
        // stayed undecided, and adding them would count the same work repeatedly.
        if (round == 1) examined = i;
        if (verbose_ge(self, 2)) {
          BaPsl_Log(env, 2, "\n\nExiting round %d after looking at %d prime implicants.\n\n", round, i);
        }
        bdd_free(dd, cur);
      }
      result = satisfiable ? 1 : 0;
      bdd_free(dd, all);
    }
  }
  bdd_free(dd, a);
  bdd_free(dd, model_cube);
  if (!searched) remaining = count_a;
  if (verbose_ge(self, 1)) {
    // With count_a at 8 and 2 minterms remaining, the lines report 2 remaining, 6 covered and 75 %
    // of the total.
    BaPsl_Log(env, 1, "The search stopped with %f remaining minterm(s).\n", remaining);
    BaPsl_Log(env, 1, "The search covered %f minterm(s).\n", count_a - remaining);
    // An abstraction without minterms (the contradiction "b & !b") has
    // covered none of them: 0 %, not the quotient 0 / 0.
    BaPsl_Log(env, 1, "The search covered %f %% of all minterm(s).\n\n",
              count_a > 0 ? (count_a - remaining) * 100.0 / count_a : 0.0);
  }
  // The original number of primes is computed only at verbosity 3, so only this message may print
  // total.
  if (verbose_ge(self, 3)) {
    BaPsl_Log(env, 3,
              result != 0 ? "The formula is satisfiable after looking at %d out of originally %d prime implicants.\n\n\n"
                          : "The formula is unsatisfiable after looking at %d out of originally %d prime implicants.\n\n\n",
              examined, total);
  } else if (verbose_ge(self, 1)) {
    BaPsl_Log(env, 1,
              result != 0 ? "The formula is satisfiable after looking at %d prime implicants.\n\n\n"
                          : "The formula is unsatisfiable after looking at %d prime implicants.\n\n\n",
              examined);
  } else {
    BaPsl_Log(env, 0, "%s", result != 0 ? "The formula is satisfiable.\n\n\n" : "The formula is unsatisfiable.\n\n\n");
  }
  StreamMgr_flush_streams(streams);
  array_free(layers);
  return result;
}

// Searches for a fair path of the whole concrete formula in one step, without atoms, implicants or
// rounds. A return value of -1 means there is no verdict, so callers must not treat the result as
// a plain truth value.
int BaPsl_Ba_check_noba(BaPsl_Ba_ptr self, bool use_bdd, bool date07, bool separated, bool l_flag, bool autlib)
{
  TarvoEnv_ptr env = env_of(self);
  BaPslTrace trace(env, "BaPsl_Ba_check_noba", 0);
  ElFwdOptions elfwd;
  if (use_bdd) elfwd.set(env);
  bdd_handle s = nullptr;
  int r;
  // No atoms are added and no pairs are passed, as generate_ba need not have run. The SAT method
  // gets INT_MAX because there is no later round with a larger bound.
  if (use_bdd) r = bapsl_ba_compute_fair_states_pi_bdds(self, self->formula, &s, date07, separated, l_flag, autlib);
  else r = bapsl_ba_compute_fair_states_pi_sat(self, self->formula, &s, false, nullptr, false, date07, separated, l_flag,
                                               autlib, INT_MAX);
  // An undecided bounded search (which the unbounded completeness check
  // should never leave) is reported as such instead of as a verdict.
  int result = 0;
  // A failed search (code 2) ends here as undecided as well, whereas BaPsl_Ba_check reports it
  // through the error manager.
  if (r != 0 || s == nullptr) {
    BaPsl_Log(env, 0, "%s", "The formula is undecided.\n\n\n");
    result = -1;
  } else {
    result = bdd_is_false(self->dd_manager, s) ? 0 : 1;
    BaPsl_Log(env, 0, "%s", result != 0 ? "The formula is satisfiable.\n\n\n" : "The formula is unsatisfiable.\n\n\n");
  }
  if (s != nullptr) bdd_free(self->dd_manager, s);
  StreamMgr_flush_streams(StreamMgr_of(env));
  return result;
}
