// Flow-predicate algebra and dynamical systems: shapes from hand-written
// cases, ODE solutions checked against their equations on random systems.
#include <gtest/gtest.h>

#include <random>

#include "dravin/core/flow/DravinDynSys.h"
#include "dravin/core/flow/dravinDynUtils.h"
#include "dravin/core/flow/dravinExact.h"
#include "dravin/core/flow/dravinPoly.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "flow_env.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"

namespace {

const char* kDecls = "x : continuous; y : continuous; z : continuous; v : real; p : real; delta : real;";

node_ptr first(Pair_ptr p) { return (node_ptr)Pair_get_first(p); }
node_ptr second(Pair_ptr p) { return (node_ptr)Pair_get_second(p); }

// The value of e at x = 2, y = -3, z = 1/2, v = 5, p = 7, delta = 3/4.
mpq_class value(FlowEnv& e, node_ptr ex)
{
  std::map<node_ptr, mpq_class> at = {{e.var("x"), 2},           {e.var("y"), -3}, {e.var("z"), mpq_class(1, 2)},
                                      {e.var("v"), 5},           {e.var("p"), 7},  {e.var("delta"), mpq_class(3, 4)},
                                      {e.find(NEXT, e.var("x")), 11}};
  mpq_class r;
  EXPECT_TRUE(e.eval(ex, at, r)) << e.print(ex);
  return r;
}

TEST(DravinDynUtils, SeparateSplitAndSolve)
{
  FlowEnv e;
  ExprMgr_ptr x = e.exprs();
  node_ptr rel = e.hformula(kDecls, "3 <= der(x)");
  SymbTable_ptr st = e.st();
  Pair_ptr sep = dravin_dyn_utils_separate(x, st, rel, dravin_dyn_utils_term_is_der);
  ASSERT_EQ(node_get_type(first(sep)), UMINUS);
  EXPECT_EQ(car(first(sep)), e.find(DRAVIN_DER, e.var("x")));
  EXPECT_EQ(value(e, second(sep)), -3);
  Pair_destroy(sep);
  auto split = [&](const char* text) {
    return dravin_dyn_utils_split_constants(x, st, car(e.hformula(kDecls, (std::string(text) + " = 0").c_str())),
                                            dravin_dyn_utils_term_is_cont_var);
  };
  Pair_ptr s = split("2*x + 3*x");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(first(s), e.var("x"));
  EXPECT_EQ(value(e, second(s)), 5);
  Pair_destroy(s);
  EXPECT_EQ(split("x + y"), nullptr);
  EXPECT_EQ(split("5"), nullptr);
  s = split("x*x");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(value(e, second(s)), 1);
  Pair_destroy(s);
  EXPECT_EQ(dravin_dyn_utils_build_ode(x, st, e.hformula(kDecls, "der(x) + der(y) = 0")), nullptr);
  EXPECT_EQ(dravin_dyn_utils_build_ode(x, st, e.hformula(kDecls, "der(x) = der(y)")), nullptr);
  // Derivatives that cancel leave nothing to solve for (and no division by 0).
  e.take_err();
  EXPECT_EQ(dravin_dyn_utils_build_ode(x, st, e.hformula(kDecls, "der(x) - der(x) = 1")), nullptr);
  EXPECT_EQ(e.take_err().find("division by 0"), std::string::npos);
  // A der term under a non-constant factor does not pass the test: of
  // der(x) = 1 / (delta + 1) (der(x) * (delta + 1) - 1 = 0) only der(x) * 1
  // is accepted, and the rest still reads der(x), so it is no rate.
  for (const char* eq : {"der(x) = 1 / (delta + 1)", "der(x) + der(x) * x = 2"}) {
    EXPECT_EQ(dravin_dyn_utils_build_ode(x, st, e.hformula(kDecls, eq)), nullptr) << eq;
  }
  // 2 * der(x) + y = 5: der(x) with the rate (5 - y) / 2.
  Pair_ptr ode = dravin_dyn_utils_build_ode(x, st, e.hformula(kDecls, "2 * der(x) + y = 5"));
  ASSERT_NE(ode, nullptr);
  EXPECT_EQ(first(ode), e.find(DRAVIN_DER, e.var("x")));
  EXPECT_EQ(value(e, second(ode)), 4);
  Pair_destroy(ode);
  // next(x) - x = v * delta: next(x) = x + v * delta.
  Pair_ptr sol = dravin_dyn_utils_build_sol(x, st, e.hformula(kDecls, "next(x) - x = v * delta"));
  ASSERT_NE(sol, nullptr);
  EXPECT_EQ(e.print(first(sol)), "next(x)");
  EXPECT_EQ(value(e, second(sol)), mpq_class(2) + mpq_class(15, 4));
  Pair_destroy(sol);
}

TEST(DravinDynUtils, TermTestsAndFractionPairs)
{
  FlowEnv e;
  ExprMgr_ptr x = e.exprs();
  node_ptr f = e.hformula(kDecls, "2 * der(x) + x * der(x) + der(x) / der(y) + (x + 1) / 2 + y / 3 = 0");
  SymbTable_ptr st = e.st();
  node_ptr sum = car(f);  // ((((2 * der(x) + x * der(x)) + der(x) / der(y)) + (x + 1) / 2) + y / 3)
  node_ptr s4 = car(sum), s3 = car(s4), s2 = car(s3);
  EXPECT_TRUE(dravin_dyn_utils_term_is_der(x, st, car(s2)));
  EXPECT_FALSE(dravin_dyn_utils_term_is_der(x, st, cdr(s2)));
  EXPECT_FALSE(dravin_dyn_utils_term_is_der(x, st, cdr(s3)));
  node_ptr frac = e.find(PLUS, cdr(s4), cdr(sum));
  Pair_ptr fp = dravin_dyn_utils_distribute_sum(x, st, frac);
  EXPECT_EQ(value(e, first(fp)), 3 * 2 + 3 + 2 * -3);
  EXPECT_EQ(value(e, second(fp)), 6);
  Pair_destroy(fp);
  node_ptr nx = e.find(NEXT, e.find(DIVIDE, e.var("x"), e.var("y")));
  fp = dravin_dyn_utils_distribute_sum(x, st, nx);
  EXPECT_EQ(e.print(first(fp)), "next(x)");
  EXPECT_EQ(second(fp), e.var("y"));
  Pair_destroy(fp);
  // The expression is simplified first: a choice with a constant condition
  // is its taken branch, not a node the walk has no rule for.
  node_ptr der_x = e.find(DRAVIN_DER, e.var("x"));
  for (node_ptr choice : {e.find(IFTHENELSE, e.find(COLON, e.find(TRUEEXP), der_x), e.var("y")),
                          e.find(CASE, e.find(COLON, e.find(TRUEEXP), der_x), e.find(FAILURE))}) {
    fp = dravin_dyn_utils_distribute_sum(x, st, e.find(PLUS, choice, e.var("y")));
    ASSERT_EQ(node_get_type(first(fp)), PLUS) << e.print(first(fp));
    EXPECT_EQ(car(first(fp)), der_x) << node_get_type(car(first(fp)));
    EXPECT_EQ(cdr(first(fp)), e.var("y"));
    EXPECT_EQ(value(e, second(fp)), 1);
    Pair_destroy(fp);
  }
}

// A relation between constants (1 <= 2 is -1 <= 0) stays a relation:
// folded to TRUE it would have no sides to separate.
TEST(DravinDynUtils, ConstantRelationStillSeparates)
{
  FlowEnv e;
  node_ptr rel = e.hformula(kDecls, "1 <= 2");
  Pair_ptr sep = dravin_dyn_utils_separate(e.exprs(), e.st(), rel, dravin_dyn_utils_term_is_der);
  EXPECT_EQ(value(e, first(sep)), 0);
  EXPECT_EQ(value(e, second(sep)), 1);
  Pair_destroy(sep);
  EXPECT_EQ(dravin_dyn_utils_build_ode(e.exprs(), e.st(), e.hformula(kDecls, "x = x")), nullptr);
}

// An accepted expression in a denominator counts down and contributes the
// rational one when it is real: y / der(x) splits as der(x) with y / f'1/1.
TEST(DravinDynUtils, SplitCountsDenominators)
{
  FlowEnv e;
  node_ptr t = car(e.hformula(kDecls, "y / der(x) = 0"));
  Pair_ptr s = dravin_dyn_utils_split_constants(e.exprs(), e.st(), t, dravin_dyn_utils_term_is_der);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(first(s), e.find(DRAVIN_DER, e.var("x")));
  EXPECT_EQ(e.print(second(s)), "y / f'1/1");
  Pair_destroy(s);
}

DravinDynSys_ptr system_of(FlowEnv& e, const std::vector<std::string>& preds, const std::string& cont = "xyz")
{
  std::vector<node_ptr> ps;
  for (const auto& p : preds) ps.push_back(e.hformula(kDecls, p));
  Set_t vars = Set_MakeEmpty();
  for (char c : cont) vars = Set_AddMember(vars, (Set_Element_t)e.var(std::string(1, c).c_str()));
  DravinDynSys_ptr s = DravinDynSys_create(e.env, e.enc(), e.find(TRUEEXP), vars, e.var("delta"));
  Set_ReleaseSet(vars);
  for (node_ptr p : ps) {
    const bool sol = e.print(p).find("next(") != std::string::npos;
    DravinDynSys_add_dynamic(s, p, sol);
  }
  return s;
}

TEST(DravinDynSys, ClassificationAndMatrixForm)
{
  FlowEnv e;
  DravinDynSys_ptr s = system_of(e, {"der(x) = 3", "der(y) <= 3"});
  EXPECT_EQ(DravinDynSys_get_ode_count(s), 1);
  EXPECT_EQ(DravinDynSys_get_rel_count(s), 1);
  EXPECT_TRUE(DravinDynSys_is_lha(s));
  DravinDynSys_destroy(s);
  s = system_of(e, {"der(x) = y"});
  EXPECT_FALSE(DravinDynSys_is_lha(s));
  DravinDynSys_destroy(s);
  s = system_of(e, {"der(x) = 2*x - y + 5", "der(y) = x"});
  EXPECT_TRUE(DravinDynSys_is_lhs_with_const(s));
  // Above verbose level 2 the new form is shown, one row a line.
  set_verbose_level(OptsHandler_of(e.env), 3);
  e.take_out();
  DravinDynSys_build_matrix_repr(s);
  set_verbose_level(OptsHandler_of(e.env), 0);
  const std::string shown = e.take_out();
  EXPECT_EQ(shown.rfind("next(x) = (", 0), 0u) << shown;
  EXPECT_NE(shown.find(") * y + "), std::string::npos) << shown;
  EXPECT_NE(shown.find("\nnext(y) = ("), std::string::npos) << shown;
  DravinDynSys_simplify_matrix(s);
  ASSERT_EQ(DravinDynSys_get_vect_length(s), 2);
  node_ptr** A = DravinDynSys_get_A_matrix(s);
  node_ptr* b = DravinDynSys_get_b_vector(s);
  EXPECT_EQ(DravinDynSys_get_x_vector(s)[0], e.var("x"));
  // The entries in the SMT encoder's normal form: reals.
  EXPECT_EQ(e.print(A[0][0]), "2.0");
  EXPECT_EQ(e.print(A[0][1]), "-1.0");
  EXPECT_EQ(e.print(b[0]), "5.0");
  EXPECT_EQ(e.print(A[1][0]), "1.0");
  // Cyclic: no solution, and at verbose level 2 the variable is named.
  set_verbose_level(OptsHandler_of(e.env), 2);
  e.take_err();
  EXPECT_FALSE(DravinDynSys_solve_odes(s, false));
  set_verbose_level(OptsHandler_of(e.env), 0);
  EXPECT_NE(e.take_err().find("Cannot compute a solution for the variable "), std::string::npos);
  EXPECT_EQ(DravinDynSys_get_ode_count(s), 2);
  DravinDynSys_destroy(s);
  // A rate that reads the step length itself is no constant of the step:
  // with y's solution y / (delta + 1), integrating der(x) = y term by term
  // would give x + y * delta / (delta + 1).
  s = system_of(e, {"der(x) = y", "next(y) = y / (delta + 1)"}, "xy");
  EXPECT_FALSE(DravinDynSys_is_polynomial(s));
  EXPECT_FALSE(DravinDynSys_solve_odes(s, true));
  EXPECT_EQ(DravinDynSys_get_ode_count(s), 1);
  EXPECT_EQ(DravinDynSys_get_sol_count(s), 1);
  DravinDynSys_destroy(s);
  // The printout with no variables: the headings with empty lists.
  s = system_of(e, {}, "");
  char* text = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&text, &len);
  DravinDynSys_print(s, f);
  fclose(f);
  EXPECT_EQ(std::string(text), "Independent variable: delta\nContinuous variables:\nINVARIANT: TRUE\n"
                               "ODEs variables:\nODEs\nVars with solution:\nSolutions:\nRelational constraints:\n"
                               "No matrix representation.\n");
  free(text);
  DravinDynSys_destroy(s);
  // A duplicate ODE is refused.
  s = system_of(e, {"der(x) = 1"});
  EXPECT_TRUE(e.dies([&] { DravinDynSys_add_dynamic(s, e.hformula(kDecls, "der(x) = 2"), false); },
                     "Duplicate assignment to derivative in the same location."));
  DravinDynSys_destroy(s);
  // Reordering moves an all-zero row behind the others.
  s = system_of(e, {"der(x) = 1", "der(y) = 2", "der(z) = x"});
  DravinDynSys_order_matrix(s);
  EXPECT_EQ(DravinDynSys_get_x_vector(s)[0], e.var("z"));
  EXPECT_EQ(DravinDynSys_get_x_vector(s)[2], e.var("x"));
  EXPECT_EQ(e.print(DravinDynSys_get_A_matrix(s)[0][2]), "1.0");
  DravinDynSys_destroy(s);
  // A rate that is a quotient over a variable is filed as a relational
  // constraint, not as an ODE whose rate reads der(x).
  s = system_of(e, {"der(x) = 1 / (delta + 1)"});
  EXPECT_EQ(DravinDynSys_get_ode_count(s), 0);
  EXPECT_EQ(DravinDynSys_get_rel_count(s), 1);
  DravinDynSys_destroy(s);
  // Rate bounds: the larger upper bound, the smaller lower bound.
  s = system_of(e, {"der(x) <= 2", "der(x) <= 5", "der(x) >= 1", "der(x) >= 4"});
  node_ptr up = DravinDynSys_get_rate(s, e.var("x"), true);
  node_ptr lo = DravinDynSys_get_rate(s, e.var("x"), false);
  EXPECT_EQ(e.print(up), "5");
  EXPECT_EQ(e.print(lo), "1");
  DravinDynSys_destroy(s);
}

// der(x) = y, der(y) = 1: y + delta and x + y delta + delta^2 / 2.
TEST(DravinDynSys, SolvesNilpotentSystems)
{
  FlowEnv e;
  DravinDynSys_ptr s = system_of(e, {"der(x) = y", "der(y) = 1"}, "xy");
  EXPECT_TRUE(DravinDynSys_is_polynomial(s));
  ASSERT_TRUE(DravinDynSys_solve_odes(s, true));
  EXPECT_EQ(DravinDynSys_get_ode_count(s), 0);
  ASSERT_EQ(DravinDynSys_get_sol_count(s), 2);
  for (int i = 0; i < 2; ++i) {
    node_ptr v = DravinDynSys_get_sol_var(s, i), sol = DravinDynSys_get_sol(s, i);
    mpq_class d(3, 4);
    if (v == e.var("y")) {
      EXPECT_EQ(value(e, sol), -3 + d);
    } else {
      EXPECT_EQ(value(e, sol), 2 + -3 * d + d * d / 2) << e.print(sol);
    }
  }
  DravinDynSys_destroy(s);
}

// Random strictly triangular systems (a chain of integrators with rational
// couplings): each solution starts at the variable's value and its
// derivative in delta equals the rate over the other solutions.
TEST(DravinDynSys, RandomNilpotentSolutionsSatisfyTheirEquations)
{
  FlowEnv e;
  std::mt19937 rng(5);
  const char* names[3] = {"x", "y", "z"};
  int checks = 0;
  for (int round = 0; round < 40; ++round) {
    // der(names[i]) = sum over j > i of a_ij * names[j] + b_i
    mpq_class a[3][3], b[3];
    std::vector<std::string> preds;
    for (int i = 0; i < 3; ++i) {
      std::string rate;
      for (int j = i + 1; j < 3; ++j) {
        a[i][j] = mpq_class((int)(rng() % 7) - 3, (int)(rng() % 2) + 1);
        a[i][j].canonicalize();
        // Decimal text: the value has a denominator of 1 or 2.
        mpz_class tenths = a[i][j].get_num() * 10 / a[i][j].get_den();
        std::string text = (tenths < 0 ? "-" : "") + mpz_class(abs(tenths) / 10).get_str() + "." +
                           mpz_class(abs(tenths) % 10).get_str();
        rate += "(" + text + ") * " + names[j] + " + ";
      }
      b[i] = (int)(rng() % 9) - 4;
      rate += "(" + b[i].get_str() + ")";
      preds.push_back(std::string("der(") + names[i] + ") = " + rate);
    }
    DravinDynSys_ptr s = system_of(e, preds);
    ASSERT_TRUE(DravinDynSys_solve_odes(s, true)) << preds[0];
    std::map<node_ptr, node_ptr> sol;
    for (int i = 0; i < DravinDynSys_get_sol_count(s); ++i) sol[DravinDynSys_get_sol_var(s, i)] = DravinDynSys_get_sol(s, i);
    node_ptr t = e.var("delta");
    for (int i = 0; i < 3; ++i) {
      node_ptr si = sol[e.var(names[i])];
      ASSERT_NE(si, nullptr);
      node_ptr poly = dravin_poly_normalize(e.env, dravin_utils_normalize_expr(e.env, si), t);
      node_ptr der = dravin_poly_to_expr(e.env, dravin_poly_derive(e.env, poly));
      for (int point = 0; point < 3; ++point) {
        std::map<node_ptr, mpq_class> at;
        for (int k = 0; k < 3; ++k) at[e.var(names[k])] = (int)(rng() % 11) - 5;
        at[t] = mpq_class((int)(rng() % 9), 2);
        at[t].canonicalize();
        mpq_class lhs, rhs = b[i], start;
        ASSERT_TRUE(e.eval(der, at, lhs)) << e.print(der);
        for (int j = i + 1; j < 3; ++j) {
          mpq_class sj;
          ASSERT_TRUE(e.eval(sol[e.var(names[j])], at, sj));
          rhs += a[i][j] * sj;
        }
        EXPECT_EQ(lhs, rhs);
        std::map<node_ptr, mpq_class> at0 = at;
        at0[t] = 0;
        ASSERT_TRUE(e.eval(si, at0, start));
        EXPECT_EQ(start, at[e.var(names[i])]);
        checks += 2;
      }
    }
    DravinDynSys_destroy(s);
  }
  EXPECT_EQ(checks, 720);
}

}  // namespace
