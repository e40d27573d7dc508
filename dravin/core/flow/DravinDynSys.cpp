/*
 * Holds the dynamics of one mode as three lists: equations for a derivative, equations that give a
 * variable explicitly, and relations that were stored as neither. Predicates are sorted into the
 * lists as they are added. The derivative equations can then be laid out as x' = A x + b,
 * simplified, reordered, and integrated symbolically into explicit solutions. That matrix is a
 * snapshot taken on demand: adding an equation does not refresh it, so equations belong in before
 * it is built. The shape tests work on the lists, and the iterators are plain positions in them.
 */
#include "dravin/core/flow/DravinDynSys.h"

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "dravin/core/compile/dravinCompileUtils.h"
#include "dravin/core/flow/dravinDynUtils.h"
#include "dravin/core/flow/dravinExact.h"
#include "dravin/core/flow/dravinPoly.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

// The vectors keep insertion order while the maps hold the right-hand sides keyed by node address,
// so a variable in ode_vars needs its entry in rates, and one in sol_vars its entry in sols. Of
// what the members point to, destruction releases only the cont_vars set and the matrix arrays.
struct DravinDynSys_TAG {
  TruxEnc_ptr enc;  // not owned: normalises the entries and decides which are zero
  TarvoEnv_ptr env;
  SymbTable_ptr st;  // the encoder's
  ExprMgr_ptr x;
  node_ptr ind_var;
  Set_t cont_vars;
  node_ptr invariant;
  std::vector<node_ptr> ode_vars;
  std::map<node_ptr, node_ptr> rates;
  std::vector<node_ptr> sol_vars;
  std::map<node_ptr, node_ptr> sols;
  // Inequalities, equalities that could not be turned into a solved equation, and second equations
  // let in by add_dynamic_or_relation.
  std::vector<node_ptr> rels;
  // Zero is a valid dimension, that of a system built without ODEs, so a test for a matrix has to
  // be n >= 0 and not n > 0.
  int n = -1;  // dimension of the matrix form, -1 without one
  // Arrays of length n owned by the system, with A holding a separate array per row. Row i
  // describes xv[i], which may differ from ode_vars[i] once order_matrix has run.
  node_ptr* xv = nullptr;
  node_ptr** A = nullptr;
  node_ptr* b = nullptr;
};

namespace {

using Self = DravinDynSys_ptr;

// Compares addresses, not structure, so it relies on a variable being represented by one shared
// node.
bool contains(const std::vector<node_ptr>& v, node_ptr e) { return std::find(v.begin(), v.end(), e) != v.end(); }

// Does nothing without a matrix. The rows are freed before the array that points at them, and n
// goes back to -1 so that the next build starts from the current equations.
void drop_matrix(Self s)
{
  if (s->n < 0) return;
  for (int i = 0; i < s->n; ++i) delete[] s->A[i];
  delete[] s->A;
  delete[] s->xv;
  delete[] s->b;
  s->A = nullptr;
  s->xv = s->b = nullptr;
  s->n = -1;
}

bool reads_vars(Self s, node_ptr e)
{
  Set_t deps = Formula_GetDependencies(s->st, e, nullptr);
  const bool some = !Set_IsEmpty(deps);
  Set_ReleaseSet(deps);
  return some;
}

// An expression that reads no variable passes whatever the allowed list holds.
bool all_vars_in(Self s, node_ptr e, const std::vector<node_ptr>& allowed)
{
  Set_t deps = Formula_GetDependencies(s->st, e, nullptr);
  bool all = true;
  SET_FOREACH(deps, it) {
    if (!contains(allowed, (node_ptr)Set_GetMember(deps, it))) all = false;
  }
  Set_ReleaseSet(deps);
  return all;
}

// Matrix entries grow as sums such as 0 + 1 - 1, which are zero in value but not as nodes. The
// comparison therefore goes through the encoder instead of looking at the node.
bool is_zero(Self s, node_ptr e) { return dravin_utils_compare_node_num_zero(s->enc, e) == 0; }

bool rels_are_lha(Self s)
{
  for (node_ptr r : s->rels) {
    if (!dravin_compile_utils_is_pred_linear(s->env, s->st, r)) return false;
    const int k = node_get_type(r);
    // A constant relation has no flow variables to collect, so it is accepted before the query.
    if (k == TRUEEXP || k == FALSEEXP) continue;
    Pair_ptr fv = dravin_compile_utils_get_flow_var(s->env, s->st, r);
    auto ders = (Set_t)Pair_get_first(fv), vars = (Set_t)Pair_get_second(fv);
    // A relation may bound derivatives but not read flow variables outside them: der(x) <= 2
    // passes, der(x) <= y does not. Both sets and the pair are released before the early return.
    const bool plain = Set_IsEmpty(vars);
    Set_ReleaseSet(ders);
    Set_ReleaseSet(vars);
    Pair_destroy(fv);
    if (!plain) return false;
  }
  return true;
}

bool verbose(Self s, int level) { return opt_verbose_level_ge(OptsHandler_of(s->env), level); }

// True when some sub-expression of e is the node t.
bool mentions(node_ptr e, node_ptr t)
{
  if (e == nullptr) return false;
  if (e == t) return true;
  // Leaves and atoms end the walk here, because their car and cdr are not sub-expressions to
  // descend into.
  if (node_is_leaf(e) || node_get_type(e) == ATOM) return false;
  return mentions(car(e), t) || mentions(cdr(e), t);
}

// The polynomial in the step length of an expression of start values, or
// null when some coefficient would still depend on the step length (a
// division by an expression over it), where integration term by term
// would be wrong: der(x) = y with y's solution y / (delta + 1) would give
// x + y * delta / (delta + 1).
node_ptr as_poly(Self s, node_ptr e)
{
  node_ptr nf = dravin_utils_normalize_expr(s->env, e);
  node_ptr p = dravin_poly_normalize(s->env, nf, s->ind_var);
  // Walks the sums of the normalised polynomial and inspects the coefficient, the car, of every
  // product with a power. A single coefficient that mentions the step variable rejects the whole
  // expression. It is a std::function because it calls itself.
  std::function<bool(node_ptr)> clean = [&](node_ptr q) -> bool {
    switch (node_get_type(q)) {
      case PLUS: case MINUS: return clean(car(q)) && clean(cdr(q));
      case DRAVIN_COEF_TIMES: return !mentions(car(q), s->ind_var);
      default: return true;
    }
  };
  return clean(p) ? p : nullptr;
}

}  // namespace

// The encoder is borrowed and must outlive the system. The continuous variables are taken through
// Set_Copy, which the release in destroy pairs with.
DravinDynSys_ptr DravinDynSys_create(TarvoEnv_ptr env, TruxEnc_ptr enc, node_ptr invariant, Set_t cont_vars,
                                     node_ptr ind_var)
{
  auto s = new DravinDynSys_TAG();
  s->enc = enc;
  s->env = env;
  s->st = BaseEnc_get_symb_table(BASE_ENC(enc));
  s->x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  s->invariant = invariant;
  s->cont_vars = Set_Copy(cont_vars);
  s->ind_var = ind_var;
  return s;
}

void DravinDynSys_destroy(DravinDynSys_ptr self)
{
  drop_matrix(self);
  Set_ReleaseSet(self->cont_vars);
  delete self;
}

// Tries to read an equality as a solved equation and stores it under its variable; the rest lands
// in rels. For example der(x) = 2 becomes rates[x] = 2, while der(x) <= 2 stays a relation.
void DravinDynSys_add_dynamic(DravinDynSys_ptr self, node_ptr pred, bool solution)
{
  if (node_get_type(pred) == EQUAL) {
    Pair_ptr p = solution ? dravin_dyn_utils_build_sol(self->x, self->st, pred)
                          : dravin_dyn_utils_build_ode(self->x, self->st, pred);
    if (p != nullptr) {
      // The first member is the left side, such as der(x), so its car is the variable itself. Both
      // members are read before the pair is destroyed.
      node_ptr v = car((node_ptr)Pair_get_first(p));
      node_ptr rhs = (node_ptr)Pair_get_second(p);
      Pair_destroy(p);
      auto& vars = solution ? self->sol_vars : self->ode_vars;
      auto& map = solution ? self->sols : self->rates;
      // Duplicates are looked for only within the same kind, so one variable may own both an ODE
      // and a solution. The queries that cannot cope with that test for it themselves.
      if (contains(vars, v)) {
        ErrorMgr_internal_error(ErrorMgr_of(self->env), "Duplicate assignment to derivative in the same location.\n");
      }
      vars.push_back(v);
      map[v] = rhs;
      return;
    }
  }
  self->rels.push_back(pred);
}

// The tolerant variant of add_dynamic: after der(x) = 1, a further der(x) = y is kept as a
// relation instead of raising the duplicate error.
void DravinDynSys_add_dynamic_or_relation(DravinDynSys_ptr self, node_ptr pred, bool solution)
{
  if (node_get_type(pred) == EQUAL) {
    Pair_ptr p = solution ? dravin_dyn_utils_build_sol(self->x, self->st, pred)
                          : dravin_dyn_utils_build_ode(self->x, self->st, pred);
    if (p != nullptr) {
      node_ptr v = car((node_ptr)Pair_get_first(p));
      Pair_destroy(p);
      if (contains(solution ? self->sol_vars : self->ode_vars, v)) {
        self->rels.push_back(pred);
        return;
      }
    }
  }
  DravinDynSys_add_dynamic(self, pred, solution);
}

// Membership in the declared continuous variables; it says nothing about whether the variable has
// an equation here.
bool DravinDynSys_has_var(DravinDynSys_ptr self, node_ptr var) { return Set_IsMember(self->cont_vars, (Set_Element_t)var); }
node_ptr DravinDynSys_get_invariant(DravinDynSys_ptr self) { return self->invariant; }
// Hands out the system's own set, which destroy releases, so the caller must not release it.
Set_t DravinDynSys_get_cont_vars(DravinDynSys_ptr self) { return self->cont_vars; }
node_ptr DravinDynSys_get_ind_var(DravinDynSys_ptr self) { return self->ind_var; }

// Uses the solutions known at the time of the call. An ODE variable without a solution stays in
// the expression until solve_odes commits one for it.
node_ptr DravinDynSys_replace_var_with_sol(DravinDynSys_ptr self, node_ptr e)
{
  hash_ptr map = new_assoc();
  for (auto& [v, sol] : self->sols) insert_assoc(map, v, sol);
  node_ptr r = dravin_utils_replace_expr(self->env, e, map);
  free_assoc(map);
  return r;
}

// Derivatives must be constant: der(x) = 2 passes, but der(x) = y fails although it is linear,
// because it reads a variable. Explicit solutions need only be linear combinations.
bool DravinDynSys_is_lha(DravinDynSys_ptr self)
{
  for (auto& [v, r] : self->rates) {
    if (!dravin_compile_utils_is_linear_comb(self->env, self->st, r) || reads_vars(self, r)) return false;
  }
  for (auto& [v, sol] : self->sols) {
    if (!dravin_compile_utils_is_linear_comb(self->env, self->st, sol)) return false;
  }
  return rels_are_lha(self);
}

// Weaker than is_lha in that a rate may read variables, provided each of them has an ODE here. It
// is stricter in that no variable may have both an ODE and a solution.
bool DravinDynSys_is_lhs_with_const(DravinDynSys_ptr self)
{
  for (node_ptr v : self->ode_vars) {
    if (contains(self->sol_vars, v)) return false;
  }
  for (auto& [v, r] : self->rates) {
    if (!dravin_compile_utils_is_linear_comb(self->env, self->st, r) || !all_vars_in(self, r, self->ode_vars)) {
      return false;
    }
  }
  for (auto& [v, sol] : self->sols) {
    if (!dravin_compile_utils_is_linear_comb(self->env, self->st, sol)) return false;
  }
  return rels_are_lha(self);
}

bool DravinDynSys_is_polynomial(DravinDynSys_ptr self)
{
  // build_matrix_repr keeps an existing matrix, so the old one is dropped first to take in
  // equations added since.
  drop_matrix(self);
  DravinDynSys_build_matrix_repr(self);
  bool every_var_has_dynamics = true;
  SET_FOREACH(self->cont_vars, it) {
    auto v = (node_ptr)Set_GetMember(self->cont_vars, it);
    const bool ode = contains(self->ode_vars, v), sol = contains(self->sol_vars, v);
    // Equal flags mean that the variable has neither form or both; exactly one is required.
    if (ode == sol) every_var_has_dynamics = false;
  }
  if (!every_var_has_dynamics) return false;
  // A trial run without commit: the equations stay as they are, and the fresh matrix remains
  // behind.
  return DravinDynSys_solve_odes(self, false);
}

namespace {

// x' = A x + b, one row a line: next(x) = (a1) * x1 + ... + b.
void print_matrix(DravinDynSys_ptr self, FILE* out)
{
  if (self->n < 0) {
    fputs("The system does NOT have a matrix representation!\n", out);
    return;
  }
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(self->env, ENV_WFF_PRINTER);
  auto pr = [&](node_ptr n) {
    char* t = sprint_node(printer, n);
    fputs(t, out);
    free(t);
  };
  for (int i = 0; i < self->n; ++i) {
    fputs("next(", out);
    pr(self->xv[i]);
    fputs(") = ", out);
    for (int j = 0; j < self->n; ++j) {
      fputs(j == 0 ? "(" : " + (", out);
      pr(self->A[i][j]);
      fputs(") * ", out);
      pr(self->xv[j]);
    }
    fputs(" + ", out);
    pr(self->b[i]);
    fputs("\n", out);
  }
}

}  // namespace

// Splits each rate into signed terms and files every term under a column of A or under b. With
// ODEs for x and y, der(x) = 2 * x - (y - 3) puts 2 in the x column, the negated y in the y column
// and 3 in b, since the two minus signs cancel.
void DravinDynSys_build_matrix_repr(DravinDynSys_ptr self)
{
  if (self->n >= 0) return;
  const int n = (int)self->ode_vars.size();
  ExprMgr_ptr x = self->x;
  node_ptr fzero = dravin_utils_num_frac(x, "0", "1");
  self->n = n;
  self->xv = new node_ptr[n];
  self->b = new node_ptr[n];
  self->A = new node_ptr*[n];
  for (int i = 0; i < n; ++i) {
    self->xv[i] = self->ode_vars[i];
    self->b[i] = fzero;
    self->A[i] = new node_ptr[n];
    for (int j = 0; j < n; ++j) self->A[i][j] = fzero;
  }
  for (int k = 0; k < n; ++k) {
    // Work list of terms still to be split, each with the sign it inherits from the minuses above
    // it.
    std::vector<std::pair<node_ptr, bool>> stack{{self->rates[self->xv[k]], true}};
    while (!stack.empty()) {
      auto [t, positive] = stack.back();
      stack.pop_back();
      const int kind = node_get_type(t);
      if (kind == PLUS) {
        // The right operand is pushed first so that the left one is popped first, which adds the
        // terms in reading order.
        stack.push_back({cdr(t), positive});
        stack.push_back({car(t), positive});
        continue;
      }
      if (kind == MINUS) {
        stack.push_back({cdr(t), !positive});
        stack.push_back({car(t), positive});
        continue;
      }
      // The sign is folded into the term before the split, so the coefficient taken out below
      // already carries it. A term that is itself a negation just loses its minus.
      if (!positive) t = kind == UMINUS ? car(t) : ExprMgr_unary_minus(x, t);
      Pair_ptr split = dravin_dyn_utils_split_constants(x, self->st, t, dravin_dyn_utils_term_is_cont_var);
      if (split == nullptr) {
        // No continuous variable could be split off, so the whole term counts as part of the
        // constant.
        self->b[k] = ExprMgr_plus(x, self->b[k], t);
        continue;
      }
      auto v = (node_ptr)Pair_get_first(split), c = (node_ptr)Pair_get_second(split);
      Pair_destroy(split);
      auto at = std::find(self->ode_vars.begin(), self->ode_vars.end(), v);
      if (at != self->ode_vars.end()) {
        const int l = (int)(at - self->ode_vars.begin());
        self->A[k][l] = ExprMgr_plus(x, self->A[k][l], c);
      } else {
        // The variable has no ODE and hence no column, so its product goes to b. As a result b may
        // still read continuous variables.
        self->b[k] = ExprMgr_plus(x, self->b[k], ExprMgr_times(x, c, v));
      }
    }
  }
  // (a check that gives its own verdict line detaches the output stream
  // while it runs: the printout then has nowhere to go)
  if (verbose(self, 3)) {
    if (FILE* out = StreamMgr_get_output_stream(StreamMgr_of(self->env))) print_matrix(self, out);
  }
}

bool DravinDynSys_has_matrix_repr(DravinDynSys_ptr self) { return self->n >= 0; }
int DravinDynSys_get_vect_length(DravinDynSys_ptr self) { return self->n; }
// This and the next two accessors return the internal arrays, null without a matrix. They become
// invalid when the matrix is dropped, as is_polynomial and a committing solve_odes do.
node_ptr* DravinDynSys_get_x_vector(DravinDynSys_ptr self) { return self->xv; }
node_ptr** DravinDynSys_get_A_matrix(DravinDynSys_ptr self) { return self->A; }
node_ptr* DravinDynSys_get_b_vector(DravinDynSys_ptr self) { return self->b; }

// Rewrites the entries in place; without a matrix n is -1 and the loops do not run.
void DravinDynSys_simplify_matrix(DravinDynSys_ptr self)
{
  for (int i = 0; i < self->n; ++i) {
    self->b[i] = TruxEnc_normalize_expr(self->enc, self->b[i]);
    for (int j = 0; j < self->n; ++j) self->A[i][j] = TruxEnc_normalize_expr(self->enc, self->A[i][j]);
  }
}

// Moves the rows with a nonzero entry in A to the front and the all-zero rows, whose rate is b
// alone, to the back. For x' = 1, y' = x the order x, y becomes y, x.
void DravinDynSys_order_matrix(DravinDynSys_ptr self)
{
  DravinDynSys_build_matrix_repr(self);
  DravinDynSys_simplify_matrix(self);
  const int n = self->n;
  auto row_nonzero = [&](int i) {
    for (int j = 0; j < n; ++j) {
      if (!is_zero(self, self->A[i][j])) return true;
    }
    return false;
  };
  // Rows from last onwards are known to be zero, so neither the scan nor the search goes there
  // again.
  int last = n;
  for (int i = 0; i < last; ++i) {
    if (row_nonzero(i)) continue;
    int found = -1;
    for (int k = last - 1; k > i; --k) {
      if (row_nonzero(k)) {
        found = k;
        break;
      }
    }
    if (found < 0) break;
    // Columns, rows, xv and b have to be exchanged together; otherwise the matrix would describe a
    // different system. Swapping columns does not change which rows are zero.
    for (int r = 0; r < n; ++r) std::swap(self->A[r][i], self->A[r][found]);
    std::swap(self->A[i], self->A[found]);
    std::swap(self->xv[i], self->xv[found]);
    std::swap(self->b[i], self->b[found]);
    last = found;
  }
}

// Integrates the ODEs by substitution, solving the variables a rate reads before the rate itself.
// For x' = y, y' = 2, y gives y + 2 * delta, and integrating that gives x + y * delta + delta^2.
// It returns false when a variable depends on itself, directly or through others, or when a rate
// is no polynomial in the step.
bool DravinDynSys_solve_odes(DravinDynSys_ptr self, bool commit)
{
  DravinDynSys_build_matrix_repr(self);
  const int n = self->n;
  std::vector<int> count(n, 0);
  std::vector<int> order(n);
  for (int r = 0; r < n; ++r) {
    order[r] = r;
    for (int j = 0; j < n; ++j) count[r] += is_zero(self, self->A[r][j]) ? 0 : 1;
  }
  // Rows with few dependencies come first, constant rates before the others. The recursion copes
  // with other orders too, and the stable sort keeps ties in matrix order.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return count[a] < count[b]; });
  std::vector<node_ptr> solution(n, nullptr);
  std::vector<bool> busy(n, false);
  std::function<node_ptr(int)> solve = [&](int r) -> node_ptr {
    if (solution[r] != nullptr) return solution[r];
    // Reaching a row that is still being solved means a cycle, as in x' = x or in x' = y, y' = x,
    // which this method cannot integrate.
    if (busy[r]) {
      if (verbose(self, 2)) {
        auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(self->env, ENV_WFF_PRINTER);
        StreamMgr_nprint_error(StreamMgr_of(self->env), printer, "Cannot compute a solution for the variable %N.\n",
                               self->xv[r]);
      }
      return nullptr;
    }
    // Left set on the failing paths, which does no harm: the first null travels up and ends the
    // whole call.
    busy[r] = true;
    node_ptr sum = dravin_utils_num_frac(self->x, "0", "1");
    for (int i = 0; i < n; ++i) {
      if (is_zero(self, self->A[r][i])) continue;
      node_ptr si = solve(i);
      if (si == nullptr) return nullptr;
      sum = ExprMgr_plus(self->x, sum, ExprMgr_times(self->x, self->A[r][i], si));
    }
    sum = ExprMgr_plus(self->x, sum, self->b[r]);
    sum = DravinDynSys_replace_var_with_sol(self, sum);
    node_ptr rate = as_poly(self, sum);
    if (rate == nullptr) return nullptr;
    // The variable itself, standing for its value at the start of the step, serves as the constant
    // of integration.
    node_ptr start = dravin_poly_normalize(self->env, self->xv[r], self->ind_var);
    solution[r] = dravin_poly_to_expr(self->env, dravin_poly_integrate(self->env, rate, start));
    busy[r] = false;
    return solution[r];
  };
  for (int r : order) {
    if (solve(r) == nullptr) return false;
  }
  // Nothing is stored until every row is solved, so a failed call leaves the equations untouched.
  if (commit) {
    for (int i = 0; i < n; ++i) {
      self->sols[self->xv[i]] = solution[i];
      if (!contains(self->sol_vars, self->xv[i])) self->sol_vars.push_back(self->xv[i]);
    }
    self->ode_vars.clear();
    self->rates.clear();
    // Must follow the loop above, which still reads xv. The matrix describes equations that have
    // just been cleared.
    drop_matrix(self);
  }
  return true;
}

// Starts from the rate of the variable's ODE, if there is one, and folds in the bounds found among
// the relations. The result is null when neither supplies anything.
node_ptr DravinDynSys_get_rate(DravinDynSys_ptr self, node_ptr var, bool upper)
{
  ExprMgr_ptr x = self->x;
  auto hit = self->rates.find(var);
  node_ptr result = hit != self->rates.end() ? hit->second : nullptr;
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(self->env, ENV_NODE_MGR);
  // Fetches the shared node for der(var), so the separated part can be matched by address below.
  node_ptr der = NodeMgr_find_node(nodes, DRAVIN_DER, var, nullptr);
  for (node_ptr r : self->rels) {
    if (!mentions(r, var)) continue;
    Pair_ptr sep = dravin_dyn_utils_separate(x, self->st, r, dravin_dyn_utils_term_is_der);
    auto part = (node_ptr)Pair_get_first(sep), rest = (node_ptr)Pair_get_second(sep);
    Pair_destroy(sep);
    // -der(v) op rest bounds der(v) by -rest in the other direction.
    bool dir = upper;
    if (part != der) {
      if (node_get_type(part) != UMINUS || car(part) != der) continue;
      rest = ExprMgr_unary_minus(x, rest);
      dir = !dir;
    }
    switch (node_get_type(r)) {
      case LT: case GT: break;
      case LE:
        if (dir) {
          result = result == nullptr ? rest
                                     : ExprMgr_ite(x, ExprMgr_ge(x, result, rest, self->st), result, rest, self->st);
        }
        break;
      case GE:
        if (!dir) {
          result = result == nullptr ? rest
                                     : ExprMgr_ite(x, ExprMgr_le(x, result, rest, self->st), result, rest, self->st);
        }
        break;
      default: UTILS_UNREACHABLE();
    }
  }
  return result;
}

// Prints the lists in insertion order, while the matrix rows follow xv and may come in another
// order. The strings from sprint_node are owned by the caller, hence the free after each one.
void DravinDynSys_print(DravinDynSys_ptr self, FILE* out)
{
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(self->env, ENV_WFF_PRINTER);
  auto pr = [&](node_ptr n) {
    char* t = sprint_node(printer, n);
    fputs(t, out);
    free(t);
  };
  auto list = [&](const char* head, const std::vector<node_ptr>& vs) {
    fputs(head, out);
    for (size_t i = 0; i < vs.size(); ++i) {
      fputs(i == 0 ? " " : ", ", out);
      pr(vs[i]);
    }
    fputs("\n", out);
  };
  fputs("Independent variable: ", out);
  pr(self->ind_var);
  fputs("\n", out);
  std::vector<node_ptr> cv;
  SET_FOREACH(self->cont_vars, it) cv.push_back((node_ptr)Set_GetMember(self->cont_vars, it));
  list("Continuous variables:", cv);
  fputs("INVARIANT: ", out);
  pr(self->invariant);
  fputs("\n", out);
  list("ODEs variables:", self->ode_vars);
  fputs("ODEs\n", out);
  for (node_ptr v : self->ode_vars) {
    pr(v);
    fputs(": ", out);
    pr(self->rates[v]);
    fputs("\n", out);
  }
  list("Vars with solution:", self->sol_vars);
  fputs("Solutions:\n", out);
  for (node_ptr v : self->sol_vars) {
    pr(v);
    fputs(": ", out);
    pr(self->sols[v]);
    fputs("\n", out);
  }
  fputs("Relational constraints:\n", out);
  for (node_ptr r : self->rels) {
    pr(r);
    fputs("\n", out);
  }
  if (self->n < 0) {
    fputs("No matrix representation.\n", out);
    return;
  }
  fputs("Matrix representation:\n", out);
  print_matrix(self, out);
}

// The indexed accessors below do not check their index, which must lie between 0 and count - 1.
// ODE positions follow ode_vars and must not be used as matrix rows after order_matrix.
int DravinDynSys_get_ode_count(DravinDynSys_ptr self) { return (int)self->ode_vars.size(); }
node_ptr DravinDynSys_get_ode_var(DravinDynSys_ptr self, int i) { return self->ode_vars[i]; }
node_ptr DravinDynSys_get_ode(DravinDynSys_ptr self, int i) { return self->rates[self->ode_vars[i]]; }
int DravinDynSys_get_sol_count(DravinDynSys_ptr self) { return (int)self->sol_vars.size(); }
node_ptr DravinDynSys_get_sol_var(DravinDynSys_ptr self, int i) { return self->sol_vars[i]; }
node_ptr DravinDynSys_get_sol(DravinDynSys_ptr self, int i) { return self->sols[self->sol_vars[i]]; }
int DravinDynSys_get_rel_count(DravinDynSys_ptr self) { return (int)self->rels.size(); }
node_ptr DravinDynSys_get_rel(DravinDynSys_ptr self, int i) { return self->rels[i]; }

// An iterator is a value of system and position, so advancing yields a new one and needs no
// cleanup.
DravinDynSysODEIter DravinDynSysODEIter_get_first(DravinDynSys_ptr self) { return {self, 0}; }
// The count is read afresh on each test: entries appended during a walk are visited, and a
// committing solve_odes, which empties the ODE list, ends the walk.
bool DravinDynSysODEIter_is_end(DravinDynSysODEIter it) { return it.pos >= DravinDynSys_get_ode_count(it.sys); }
DravinDynSysODEIter DravinDynSysODEIter_get_next(DravinDynSysODEIter it) { return {it.sys, it.pos + 1}; }
node_ptr DravinDynSysODEIter_get_var(DravinDynSysODEIter it) { return DravinDynSys_get_ode_var(it.sys, it.pos); }
node_ptr DravinDynSysODEIter_get_ode(DravinDynSysODEIter it) { return DravinDynSys_get_ode(it.sys, it.pos); }
// Ends a walk early by moving the position to the current end; the system's equations are not
// touched.
void DravinDynSysODEIter_clear(DravinDynSysODEIter* it) { it->pos = DravinDynSys_get_ode_count(it->sys); }
DravinDynSysSolIter DravinDynSysSolIter_get_first(DravinDynSys_ptr self) { return {self, 0}; }
bool DravinDynSysSolIter_is_end(DravinDynSysSolIter it) { return it.pos >= DravinDynSys_get_sol_count(it.sys); }
DravinDynSysSolIter DravinDynSysSolIter_get_next(DravinDynSysSolIter it) { return {it.sys, it.pos + 1}; }
node_ptr DravinDynSysSolIter_get_var(DravinDynSysSolIter it) { return DravinDynSys_get_sol_var(it.sys, it.pos); }
node_ptr DravinDynSysSolIter_get_sol(DravinDynSysSolIter it) { return DravinDynSys_get_sol(it.sys, it.pos); }
void DravinDynSysSolIter_clear(DravinDynSysSolIter* it) { it->pos = DravinDynSys_get_sol_count(it->sys); }
DravinDynSysRelIter DravinDynSysRelIter_get_first(DravinDynSys_ptr self) { return {self, 0}; }
bool DravinDynSysRelIter_is_end(DravinDynSysRelIter it) { return it.pos >= DravinDynSys_get_rel_count(it.sys); }
DravinDynSysRelIter DravinDynSysRelIter_get_next(DravinDynSysRelIter it) { return {it.sys, it.pos + 1}; }
node_ptr DravinDynSysRelIter_get_rel(DravinDynSysRelIter it) { return DravinDynSys_get_rel(it.sys, it.pos); }
