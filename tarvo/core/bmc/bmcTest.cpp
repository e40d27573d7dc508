// Tableau self-test: random formulas over the state variables, the
// tableau converted back, and formulas printed in the LTL syntax.
#include "tarvo/core/bmc/bmcTest.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/enc/be/bmcConv.h"
#include "tarvo/core/bmc/bmcTableau.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

// Writes SMV test files whose LTL properties check the tableau encodings against the formulas they
// encode. Bmc_Test_test_tableau takes a formula or draws a random one through Gen, normalises it,
// and prints either one property comparing tableau and formula, or a pair of files for comparing
// two engines. This counter numbers the properties and also decides whether a file is started
// afresh with its variable declarations or appended to, so it may rise only after the files of a
// test have been opened and their headers written.
int generated_formulas = 0;

// Random formula source. n has to be at least 1, because every branch of a formula ends in a state
// variable.
struct Gen {
  BeEnc_ptr enc;
  NodeMgr_ptr nodes;
  int n;  // state variables
  bool past;

  node_ptr var(int i) const {
    return BeEnc_index_to_name(enc, BeEnc_get_var_index_with_offset(
                                        enc, BeEnc_get_first_untimed_var_index(enc, BE_VAR_TYPE_CURR), i,
                                        BE_VAR_TYPE_CURR));
  }

  // Both limits drop by one per level and are passed on to each operand, so the smaller one bounds
  // the nesting. A limit of 0 still allows one operator; its operands arrive with -1 and become
  // variables.
  node_ptr wff(int depth, int conns) {
    // Yields 0 to n+14 for a 31-bit rand(): values up to 14 pick an operator, the rest a variable.
    // With n=3, the draws 15, 16 and 17 stand for variables 0, 1 and 2.
    auto draw = [&]() { return (int)((double)std::rand() / 2147483648.0 * (n + 15)); };
    int d = draw();
    // Values 10 to 14 are the past operators; drawing again, rather than mapping them elsewhere,
    // keeps the other choices equally likely.
    if (!past) {
      while (d >= 10 && d <= 14) d = draw();
    }
    if (depth < 0 || conns < 0) return var((int)((float)std::rand() * (float)n / 2147483648.0f));
    --depth;
    --conns;
    auto bin = [&](int type) {
      // Separate statements fix the order of the random draws. As arguments of one call they could
      // be evaluated in either order, and the same seed could give different formulas.
      node_ptr r = wff(depth, conns);
      node_ptr l = wff(depth, conns);
      return NodeMgr_find_node(nodes, type, l, r);
    };
    auto un = [&](int type) { return NodeMgr_find_node(nodes, type, wff(depth, conns), nullptr); };
    switch (d) {
      case 0: return un(NOT);
      case 1: return bin(OR);
      case 2: return bin(AND);
      case 3: return bin(IMPLIES);
      case 4: return bin(IFF);
      case 5: return un(OP_NEXT);
      case 6: return un(OP_FUTURE);
      case 7: return un(OP_GLOBAL);
      case 8: return bin(UNTIL);
      case 9: return bin(RELEASES);
      case 10: return un(OP_PREC);
      case 11: return un(OP_ONCE);
      case 12: return un(OP_HISTORICAL);
      case 13: return bin(SINCE);
      case 14: return bin(TRIGGERED);
      default: return var(d - 15);
    }
  }
};

// Parenthesises every binary operator and every unary operand, so the output does not depend on
// the reader's precedence rules.
void print_wff(BeEnc_ptr enc, ErrorMgr_ptr err, FILE* out, node_ptr f) {
  switch (node_get_type(f)) {
    case FALSEEXP: std::fprintf(out, "FALSE"); return;
    case TRUEEXP: std::fprintf(out, "TRUE"); return;
    case IMPLIES: case IFF: case OR: case AND: case SINCE: case UNTIL: case TRIGGERED: case RELEASES: {
      const char* op = "";
      switch (node_get_type(f)) {
        case IMPLIES: op = " -> "; break;
        case IFF: op = " <-> "; break;
        case OR: op = " | "; break;
        case AND: op = " & "; break;
        case SINCE: op = " S "; break;
        case UNTIL: op = " U "; break;
        case TRIGGERED: op = " T "; break;
        default: op = " V "; break;
      }
      std::fprintf(out, "(");
      print_wff(enc, err, out, car(f));
      std::fprintf(out, "%s", op);
      print_wff(enc, err, out, cdr(f));
      std::fprintf(out, ")");
      return;
    }
    case NOT:
      std::fprintf(out, "!(");
      print_wff(enc, err, out, car(f));
      std::fprintf(out, ")");
      return;
    case OP_GLOBAL: case OP_FUTURE: case OP_HISTORICAL: case OP_ONCE: {
      const int t = node_get_type(f);
      std::fprintf(out, "%s(", t == OP_GLOBAL ? "G" : t == OP_FUTURE ? "F" : t == OP_HISTORICAL ? "H" : "O");
      print_wff(enc, err, out, car(f));
      std::fprintf(out, ")");
      return;
    }
    case OP_NEXT: case OP_PREC: case OP_NOTPRECNOT: {
      // A run of the same operator is printed as nested calls.
      const int t = node_get_type(f);
      const char* op = t == OP_NEXT ? "X(" : t == OP_PREC ? "Y(" : "Z(";
      int count = 0;
      node_ptr inner = f;
      // A loop instead of recursion keeps the stack flat for the long X chains that the loop
      // formula produces when l or k - l is large. X X p0 comes out as X(X(p0)).
      while (node_get_type(inner) == t) {
        std::fprintf(out, "%s", op);
        inner = car(inner);
        ++count;
      }
      print_wff(enc, err, out, inner);
      for (int i = 0; i < count; ++i) std::fprintf(out, ")");
      return;
    }
    default: {
      // Variables are numbered by their position among the state variables,
      // as the header of the test file declares them.
      be_ptr v = BeEnc_name_to_untimed(enc, f);
      if (v == nullptr) ErrorMgr_internal_error(err, "bmc_test_bexpr_output: given wff atom isn' in BE environ\n");
      const int idx = BeEnc_var_to_index(enc, v);
      int pos = 0;
      // The walk follows the same variable order for each atom, so a given state variable keeps
      // its number throughout; the third one prints as p2.
      for (int i = BeEnc_get_first_untimed_var_index(enc, BE_VAR_TYPE_CURR); BeEnc_is_var_index_valid(enc, i) && i != idx;
           i = BeEnc_get_next_var_index(enc, i, BE_VAR_TYPE_CURR)) {
        ++pos;
      }
      std::fprintf(out, "p%d", pos);
    }
  }
}

FILE* open_test_file(const char* name, int nvars) {
  // The first property truncates a file left by an earlier run; later ones append. The
  // declarations below are likewise written once, ahead of the first property.
  FILE* f = std::fopen(name, generated_formulas > 0 ? "a" : "w");
  if (f != nullptr && generated_formulas == 0) {
    std::fprintf(f, "MODULE main\nVAR\n");
    for (int i = 0; i < nvars; ++i) std::fprintf(f, "p%d: boolean;\n", i);
  }
  return f;
}

}  // namespace

// Encodes the formula alone, without loop condition or fairness, and leaves the loop vector
// untouched. Callers have to supply the loop constraint themselves.
be_ptr Bmc_GetTestTableau(const BeEnc_ptr be_enc, const node_ptr ltl_wff, const int k, const int l) {
  OptsHandler_ptr opts = OptsHandler_of(EnvObject_get_environment(ENV_OBJECT(be_enc)));
  const bool forced =
      OptsHandler_is_option_registered(opts, "bmc_force_pltl_tableau") && opt_bmc_force_pltl_tableau(opts);
  if (!isPureFuture(ltl_wff) || forced) return Bmc_TableauPLTL_GetTableau(be_enc, ltl_wff, k, l);
  return BmcInt_Tableau_GetAtTime(be_enc, ltl_wff, 0, k, l);
}

// After a reset the next test overwrites its files and numbers its properties from 0 again.
void Bmc_TestReset(void) { generated_formulas = 0; }
void Bmc_QuitData(void) { Bmc_TestReset(); }

// wff_kind, the limits and usePastOperators shape the formula only when wff is null. Returns 0 on
// success and 1 when an output file cannot be opened.
int Bmc_Test_test_tableau(TarvoEnv_ptr env, node_ptr wff, int wff_kind, int max_depth, int max_conns,
                          bool usePastOperators, bool crossComparison, int k, int l) {
  auto* be_enc = (BeEnc_ptr)TarvoEnv_get_value(env, ENV_BE_ENCODER);
  auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  ErrorMgr_ptr err = ErrorMgr_of(env);
  const int nvars = BeEnc_get_state_vars_num(be_enc);
  if (wff == nullptr) {
    Gen g{be_enc, nodes, nvars, usePastOperators};
    auto r = [&]() { return g.wff(max_depth, max_conns); };
    auto bin = [&](int type) {
      // The first draw becomes the right operand, as in Gen, and again the order is fixed by
      // separate statements.
      node_ptr r1 = r();
      node_ptr r2 = r();
      return NodeMgr_find_node(nodes, type, r2, r1);
    };
    switch (wff_kind) {
      case 0: wff = r(); break;
      case 1: wff = Wff_make_globally(nodes, r()); break;
      case 2: wff = Wff_make_eventually(nodes, r()); break;
      case 3: wff = bin(UNTIL); break;
      case 4: wff = bin(RELEASES); break;
      case 5: wff = NodeMgr_find_node(nodes, OP_HISTORICAL, r(), nullptr); break;
      case 6: wff = NodeMgr_find_node(nodes, OP_ONCE, r(), nullptr); break;
      case 7: wff = bin(SINCE); break;
      case 8: wff = bin(TRIGGERED); break;
      default: UTILS_UNREACHABLE();
    }
  }
  // The encoders expect implications to be gone and negations to sit on variables only, which the
  // random generator does not ensure.
  wff = Wff2Nnf(env, wff);

  // The loop formula: X^l G (AND over p of (p <-> X^(k-l) p)).
  node_ptr loop_formula = nullptr;
  if (Bmc_Utils_IsSingleLoopback(l)) {
    node_ptr conj = Wff_make_truth(nodes);
    for (int i = BeEnc_get_first_untimed_var_index(be_enc, BE_VAR_TYPE_CURR); BeEnc_is_var_index_valid(be_enc, i);
         i = BeEnc_get_next_var_index(be_enc, i, BE_VAR_TYPE_CURR)) {
      node_ptr p = BeEnc_index_to_name(be_enc, i);
      // Each variable must equal itself k - l steps later. For k=3 and l=1 the finished formula is
      // X G (p <-> X X p), a period of 2 from time 1 on.
      conj = Wff_make_and(nodes, conj, Wff_make_iff(nodes, p, Wff_make_opnext_times(nodes, p, k - l)));
    }
    loop_formula = Wff_make_opnext_times(nodes, Wff_make_globally(nodes, conj), l);
  }

  char loop_text[16];
  Bmc_Utils_ConvertLoopFromInteger(l, loop_text, sizeof(loop_text));
  auto header = [&](FILE* f) {
    std::fprintf(f, "\n\n-- Property %d (k=%d, l=%s, max_depth=%d, max_conns=%d): \n", generated_formulas, k,
                 loop_text, max_depth, max_conns);
    std::fprintf(f, "LTLSPEC ");
  };
  if (crossComparison) {
    FILE* bmc = open_test_file("Bmc_TestTableau_BMC.smv", nvars);
    FILE* bdd = open_test_file("Bmc_TestTableau_BDD.smv", nvars);
    // Whichever file did open is closed, and the counter stays put, so a failed first test leaves
    // the next one to write the declarations.
    if (bmc == nullptr || bdd == nullptr) {
      if (bmc != nullptr) std::fclose(bmc);
      if (bdd != nullptr) std::fclose(bdd);
      return 1;
    }
    header(bmc);
    header(bdd);
    // Raised once for the pair, after both headers, so matching properties carry the same number
    // in the two files.
    ++generated_formulas;
    std::fprintf(bmc, "\n");
    std::fprintf(bdd, "\n");
    print_wff(be_enc, err, bmc, wff);
    // The loop becomes a premise in the BDD file only; the BMC file receives the bare formula.
    node_ptr implied = loop_formula != nullptr ? Wff_make_implies(nodes, loop_formula, wff) : wff;
    print_wff(be_enc, err, bdd, implied);
    std::fprintf(bmc, "\n\n");
    std::fprintf(bdd, "\n\n");
    std::fclose(bmc);
    std::fclose(bdd);
    return 0;
  }
  node_ptr tableau = Bmc_Conv_Be2Bexp(be_enc, Bmc_GetTestTableau(be_enc, wff, k, l));
  // The converted tableau says nothing about the loop, so without this conjunct it would also
  // admit paths that do not repeat from l, where the formula may fail.
  if (loop_formula != nullptr) tableau = Wff_make_and(nodes, tableau, loop_formula);
  FILE* f = open_test_file("Bmc_TestTableau.smv", nvars);
  if (f == nullptr) return 1;
  header(f);
  ++generated_formulas;
  std::fprintf(f, "\n");
  // The declared variables are unconstrained, so the property ranges over all their sequences. It
  // checks that whatever the tableau accepts satisfies the formula, not that the tableau finds
  // every witness.
  print_wff(be_enc, err, f, Wff_make_implies(nodes, tableau, wff));
  std::fprintf(f, "\n\n");
  std::fclose(f);
  return 0;
}
