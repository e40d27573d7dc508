// Incremental SBMC: subformula information and translation vectors, the
// base, step and bound-dependent constraints, InLoop and simple paths, and
// the driver over increasing bounds (incremental and complete bounded model
// checking for full past-time LTL).
//
// Positions: L (state index 0), E (1), step i (i + 2); a position's state
// index is the time of its variables in the encoding. x[s] is variable x at
// the time of s; phi[s, d] the translation of subformula phi at s and past
// depth d.
#include "tarvo/core/bmc/sbmc/sbmcIncr.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/bmcCheck.h"
#include "tarvo/core/bmc/bmcModel.h"
#include "tarvo/core/bmc/bmcTrace.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/bmc/sbmc/sbmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/enc/bool/BitValues.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/sat/sat.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/lsList.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"
#include "tarvo/core/utils/OStream.h"

namespace {

constexpr const char* kLayer = "LTL translation vars";
constexpr const char* kArtifacts = "Artifacts Class";
constexpr int L_STATE = 0, E_STATE = 1;
inline int step_time(int i) { return i + 2; }

struct Info {
  unsigned pd = 0;
  std::vector<node_ptr> vars;            // per depth; empty when none
  std::vector<std::vector<be_ptr>> bes;  // by state index
  node_ptr aux_f = nullptr, aux_g = nullptr;
};

bool is_leaf(int t) {
  return t == ARRAY || t == FALSEEXP || t == TRUEEXP || t == ATOM || t == DOT || t == BIT;
}
bool is_unary(int t) {
  return t == NOT || t == OP_NEXT || t == OP_GLOBAL || t == OP_FUTURE || t == OP_PREC || t == OP_NOTPRECNOT ||
         t == OP_HISTORICAL || t == OP_ONCE;
}
bool is_binary(int t) {
  return t == AND || t == OR || t == IMPLIES || t == IFF || t == XOR || t == XNOR || t == UNTIL || t == RELEASES ||
         t == SINCE || t == TRIGGERED;
}

struct Incr {
  TarvoEnv_ptr env;
  BeFsm_ptr fsm;
  BddEnc_ptr bdd_enc;
  BeEnc_ptr enc;
  Be_Manager_ptr mgr;
  SymbTable_ptr st;
  ErrorMgr_ptr err;
  int cnf_alg;
  node_ptr phi;
  bool vu;

  std::vector<node_ptr> order;  // subformulas, operands first
  std::unordered_map<node_ptr, Info> info;
  std::vector<node_ptr> pd0, pdx, aux, sys;
  std::vector<node_ptr> trans_vars, formula_state, formula_input;
  node_ptr l_var = nullptr, le_var = nullptr, sp_var = nullptr, ls_var = nullptr, il_var = nullptr;
  std::vector<be_ptr> inloop;
  be_ptr LE = nullptr;
  unsigned counter = 0;
  SymbLayer_ptr layer = nullptr;

  SatIncSolver_ptr solver = nullptr;
  SatClauseGroup group = 0;
  bool in_volatile = false;
  BmcCheckResult* res = nullptr;

  // Runs under assumptions: the assumption nodes (names or NOT names, at
  // step 0), their formulas plus SP at time 0, the CNF literals the
  // completeness check assumes, and where a proof's conflict goes.
  Slist_ptr assumptions = nullptr;
  Slist_ptr* conflict_out = nullptr;
  std::vector<be_ptr> assume_fs;
  Slist_ptr cnf_assumps = nullptr;
  int sp_lit = 0;

  /* ------------------------------------------------------- logging */

  OptsHandler_ptr opts = nullptr;
  Logger_ptr logger = nullptr;
  MasterPrinter_ptr printer = nullptr;

  bool vb(int level) const { return opt_verbose_level_ge(opts, level); }
  // The circuit of a constraint on the log stream.
  void dump(be_ptr f) const {
    FILE* out = Logger_get_stream(logger);
    Be_DumpSexpr(mgr, f, out);
    std::fflush(out);
  }
  // A constraint line: its name, at level 6 or more ": " and its circuit,
  // then the newline.
  void log_constraint(be_ptr f) const {
    if (vb(6)) {
      Logger_log(logger, ": ");
      dump(f);
    }
    Logger_log(logger, "\n");
  }
  // Appends a constraint; at level 6 or more its name in the bracket
  // notation, its circuit and a newline go to the log.
  __attribute__((format(printf, 4, 5))) void add(std::vector<be_ptr>& out, be_ptr c, const char* fmt, ...) const {
    if (vb(6)) {
      char name[512];
      va_list ap;
      va_start(ap, fmt);
      std::vsnprintf(name, sizeof(name), fmt, ap);
      va_end(ap);
      OStream_print_text(Logger_get_ostream(logger), name);
      dump(c);
      Logger_log(logger, "\n");
    }
    out.push_back(c);
  }
  // "L", "E" or the step number of a state index.
  static std::string state_text(int s) {
    return s == L_STATE ? "L" : s == E_STATE ? "E" : std::to_string(s - 2);
  }
  void log_list(const std::vector<node_ptr>& xs) const {
    for (size_t k = 0; k < xs.size(); ++k) Logger_nlog(logger, printer, k == 0 ? "%N" : ",%N", xs[k]);
  }
  void log_var(const char* label, node_ptr x) const {
    OStream_print_text(Logger_get_ostream(logger), label);
    if (x != nullptr) Logger_nlog(logger, printer, "%N", x);
    Logger_log(logger, "\n");
  }
  // The variables of the run: those of the transition relation, the loop,
  // the translation and the formula, and those of the simple paths.
  void print_state_vars() const {
    Logger_log(logger, "The %d state variables in transition relation are: ", (int)trans_vars.size());
    log_list(trans_vars);
    Logger_log(logger, "\n");
    log_var("The l variable is: ", l_var);
    log_var("The LoopExists variable is: ", le_var);
    log_var("The LastState variable is: ", ls_var);
    const std::pair<const char*, const std::vector<node_ptr>*> lists[] = {
        {"Translation state variables at depth 0 are: ", &pd0},
        {"Translation state variables at depth d>0 are: ", &pdx},
        {"Translation state variables for aux translation are: ", &aux},
        {"State variables in formula are: ", &formula_state},
        {"Input variables in formula are: ", &formula_input}};
    for (const auto& [label, list] : lists) {
      OStream_print_text(Logger_get_ostream(logger), label);
      log_list(*list);
      Logger_log(logger, "\n");
    }
    Logger_log(logger, "The %d system variables in the simple path constraint are: ", (int)sys.size());
    log_list(sys);
    Logger_log(logger, "\n");
  }

  /* ------------------------------------------------------- helpers */

  be_ptr T() const { return Be_Truth(mgr); }
  be_ptr F() const { return Be_Falsity(mgr); }
  be_ptr and_(be_ptr a, be_ptr b) const { return Be_And(mgr, a, b); }
  be_ptr or_(be_ptr a, be_ptr b) const { return Be_Or(mgr, a, b); }
  be_ptr not_(be_ptr a) const { return Be_Not(mgr, a); }
  be_ptr iff(be_ptr a, be_ptr b) const { return Be_Iff(mgr, a, b); }
  be_ptr imp(be_ptr a, be_ptr b) const { return Be_Implies(mgr, a, b); }
  be_ptr ite(be_ptr c, be_ptr a, be_ptr b) const { return Be_Ite(mgr, c, a, b); }
  be_ptr at(node_ptr x, int time) const { return BeEnc_name_to_timed(enc, x, time); }
  be_ptr l(int i) const { return at(l_var, step_time(i)); }
  be_ptr LS(int s) const { return at(ls_var, s); }
  unsigned pd(node_ptr n) { return info.at(n).pd; }
  // phi[s, min(d, pd(phi))]
  be_ptr v(node_ptr n, int s, unsigned d) {
    Info& r = info.at(n);
    return r.bes.at((size_t)s).at(std::min(d, r.pd));
  }
  bool has_vars(node_ptr n) { return !info.at(n).vars.empty(); }
  bool is_input(node_ptr n) { return is_leaf(node_get_type(n)) && SymbTable_is_symbol_input_var(st, n); }
  be_ptr IL(int i) const { return inloop.at((size_t)i); }

  void force(be_ptr f) {
    SatSolver_ptr s = SAT_SOLVER(solver);
    SatClauseGroup g = in_volatile ? group : SatSolver_get_permanent_group(s);
    Be_Cnf_ptr cnf = Be_ConvertToCnf(mgr, Bmc_Utils_apply_inlining4inc(mgr, f), 1, cnf_alg);
    res->cnf_clauses += (long)Be_Cnf_GetClausesNumber(cnf);
    res->cnf_vars = std::max(res->cnf_vars, (long)Be_Cnf_GetMaxVarIndex(cnf));
    SatSolver_add(s, cnf, g);
    SatSolver_set_polarity(s, cnf, 1, g);
    Be_Cnf_Delete(cnf);
  }
  void force_all(const std::vector<be_ptr>& fs) {
    for (be_ptr f : fs) force(f);
  }

  [[noreturn]] void fail(const char* msg, node_ptr n = nullptr) const {
    if (n != nullptr) std::fprintf(stderr, "node type %d\n", node_get_type(n));
    ErrorMgr_internal_error(err, msg, "sbmcIncr", __LINE__);
  }

  /* ------------------------------------------------------ traversal */

  // Operands first, the right operand before the left one; each distinct
  // subformula once.
  void build_order() {
    std::list<node_ptr> work{phi};
    std::unordered_set<node_ptr> visited;
    while (!work.empty()) {
      node_ptr n = work.front();
      const int t = node_get_type(n);
      node_ptr left = nullptr, right = nullptr;
      if (is_unary(t)) left = car(n);
      else if (is_binary(t)) left = car(n), right = cdr(n);
      else if (!is_leaf(t)) fail("%s:%d: Something not yet implemented\n", n);
      bool pushed = false;
      if (left != nullptr && visited.count(left) == 0) work.push_front(left), pushed = true;
      if (right != nullptr && visited.count(right) == 0) work.push_front(right), pushed = true;
      if (pushed) continue;
      work.pop_front();
      if (visited.insert(n).second) order.push_back(n);
    }
  }

  node_ptr fresh() {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "#LTL_t%u", counter++);
    return sbmc_add_new_state_variable(env, layer, buf);
  }

  void alloc_vars(node_ptr n, Info& r) {
    for (unsigned d = 0; d <= r.pd; ++d) {
      node_ptr x = fresh();
      r.vars.push_back(x);
      (d == 0 ? pd0 : pdx).insert(d == 0 ? pd0.begin() : pdx.begin(), x);
    }
    if (vb(2)) {
      for (unsigned d = 0; d <= r.pd; ++d) Logger_nlog(logger, printer, "[[%N]]^%u = %N;\n", n, d, r.vars[d]);
    }
  }

  void init_ltl_info() {
    if (vb(4)) {
      Logger_nlog(logger, printer, "Computing the past depth information and allocating variables for %N\n", phi);
    }
    for (node_ptr n : order) {
      const int t = node_get_type(n);
      Info r;
      unsigned p = 0;
      bool vars = false;
      if (is_leaf(t)) {
        p = 0;
      } else if (t == NOT) {
        p = pd(car(n));
      } else if (t == AND || t == OR || t == IMPLIES || t == IFF || t == XOR || t == XNOR) {
        p = std::max(pd(car(n)), pd(cdr(n)));
      } else if (t == UNTIL || t == RELEASES) {
        p = std::max(pd(car(n)), pd(cdr(n)));
        vars = true;
      } else if (t == SINCE || t == TRIGGERED) {
        p = std::max(pd(car(n)), pd(cdr(n))) + 1;
        vars = true;
      } else if (t == OP_NEXT || t == OP_GLOBAL || t == OP_FUTURE) {
        p = pd(car(n));
        vars = true;
      } else {  // Y, Z, H, O
        p = pd(car(n)) + 1;
        vars = true;
      }
      r.pd = vu ? p : 0;
      Info& stored = info[n] = r;
      if (vb(6)) Logger_nlog(logger, printer, " The past depth of %N is %u\n", n, stored.pd);
      if (vars) alloc_vars(n, stored);
      if (t == OP_NEXT || t == OP_PREC || t == OP_NOTPRECNOT) {
        Info& child = info.at(car(n));
        if (child.vars.empty()) alloc_vars(car(n), child);
      }
      node_ptr gf = t == UNTIL || t == RELEASES ? cdr(n) : (t == OP_FUTURE || t == OP_GLOBAL ? car(n) : nullptr);
      if (gf != nullptr) {
        Info& g = info.at(gf);
        const bool eventually = t == UNTIL || t == OP_FUTURE;
        node_ptr& slot = eventually ? g.aux_f : g.aux_g;
        if (slot == nullptr) {
          slot = fresh();
          aux.insert(aux.begin(), slot);
          if (vb(2)) Logger_nlog(logger, printer, eventually ? "<<F %N>> = %N;\n" : "<<G %N>> = %N;\n", gf, slot);
        }
      }
    }
  }

  /* ------------------------------------------------- state vectors */

  void init_state_vector(int s) {
    const std::string st_text = state_text(s);
    const char* at_s = st_text.c_str();
    if (vb(2)) {
      Logger_log(logger, "Initializing state vector at time %s\n", at_s);
      std::fflush(Logger_get_stream(logger));
    }
    for (node_ptr n : order) {
      Info& r = info.at(n);
      if (vb(6)) Logger_nlog(logger, printer, " %N\n", n);
      if (r.bes.size() <= (size_t)s) r.bes.resize((size_t)s + 1);
      r.bes[(size_t)s].assign(r.pd + 1, nullptr);
      const int t = node_get_type(n);
      if (t == IMPLIES || t == IFF || t == XOR || t == XNOR) fail("%s:%d: Formula not in NNF\n");
      for (unsigned d = 0; d <= r.pd; ++d) {
        be_ptr val;
        if (!r.vars.empty()) {
          val = at(r.vars[is_leaf(t) ? 0 : d], s);
        } else if (t == TRUEEXP) {
          val = T();
        } else if (t == FALSEEXP) {
          val = F();
        } else if (is_leaf(t)) {
          val = at(n, s);
          if (ls_var != nullptr && is_input(n)) val = and_(val, or_(not_(LS(s)), LE));
        } else if (t == OR || t == AND) {
          be_ptr a = v(car(n), s, d), b = v(cdr(n), s, d);
          val = t == OR ? or_(a, b) : and_(a, b);
        } else if (t == NOT) {
          val = not_(v(car(n), s, d));
          if (ls_var != nullptr && is_input(car(n))) val = and_(val, or_(not_(LS(s)), LE));
        } else {
          fail("%s:%d: Something not implemented", n);
        }
        r.bes[(size_t)s][d] = val;
        if (vb(6)) {
          const bool input = ls_var != nullptr && (t == NOT ? is_input(car(n)) : is_leaf(t) && is_input(n));
          if (!r.vars.empty()) Logger_log(logger, "  at depth %u: ", is_leaf(t) ? 0u : d);
          else if (t == FALSEEXP) Logger_log(logger, "  [[FALSE]]_%s^0 := FALSE: ", at_s);
          else if (t == TRUEEXP) Logger_log(logger, "  [[TRUE]]_%s^0 := TRUE: ", at_s);
          else if (is_leaf(t) && input) Logger_log(logger, "  [[p]]_%s^0 := p_%s & (!LastState_%s | LoopExists): ", at_s, at_s, at_s);
          else if (is_leaf(t)) Logger_log(logger, "  [[p]]_%s^0 := p_%s: ", at_s, at_s);
          else if (t == OR) Logger_log(logger, "  [[f | g]]_%s^%u := [[f]]_%s^%u | [[g]]_%s^%u: ", at_s, d, at_s, d, at_s, d);
          else if (t == AND) Logger_log(logger, "  [[f & g]]_%s^%u := [[f]]_%s^%u & [[g]]_%s^%u: ", at_s, d, at_s, d, at_s, d);
          else if (input) Logger_log(logger, "  [!f]]_%s^%u := ![[f]]_%s^%u & (!LastState_%s | LoopExists): ", at_s, d, at_s, d, at_s);
          else Logger_log(logger, "  [!f]]_%s^%u := ![[f]]_%s^%u: ", at_s, d, at_s, d);
          dump(val);
          Logger_log(logger, "\n");
        }
      }
    }
  }

  be_ptr equal_vectors(const std::vector<node_ptr>& xs, int a, int b) const {
    be_ptr r = T();
    for (node_ptr x : xs) r = and_(r, iff(at(x, a), at(x, b)));
    return r;
  }

  // InLoop_i is a variable of its own, defined as InLoop_{i-1} | l_i: as a
  // nested disjunction every constraint reading it would convert the whole
  // chain back to l_1 again, a conversion growing with the bound.
  be_ptr build_inloop(int i) {
    if ((int)inloop.size() <= i) inloop.resize((size_t)i + 1, nullptr);
    if (inloop[(size_t)i] != nullptr) return nullptr;
    inloop[(size_t)i] = at(il_var, step_time(i));
    if (i == 0) {
      be_ptr d = iff(inloop[0], F());
      if (vb(2)) {
        Logger_log(logger, "Constructed InLoop_%d := FALSE", 0);
        log_constraint(d);
      }
      return d;
    }
    be_ptr c = imp(inloop.at((size_t)i - 1), not_(l(i)));
    if (vb(2)) {
      Logger_log(logger, "Created the constraint (InLoop_%d => !l_%d)", i - 1, i);
      log_constraint(c);
    }
    be_ptr d = iff(inloop[(size_t)i], or_(inloop[(size_t)i - 1], l(i)));
    if (vb(2)) {
      Logger_log(logger, "Constructed InLoop_%d := InLoop_%d | l_%d", i, i - 1, i);
      log_constraint(d);
    }
    return and_(c, d);
  }

  std::vector<be_ptr> simple_paths(int k) {
    std::vector<be_ptr> out;
    const int tk = step_time(k);
    for (int i = 0; i < k; ++i) {
      const int ti = step_time(i);
      be_ptr first = or_(or_(not_(equal_vectors(sys, ti, tk)), not_(iff(IL(i), IL(k)))),
                         not_(equal_vectors(pd0, ti, tk)));
      be_ptr second = and_(and_(IL(i), IL(k)), or_(not_(equal_vectors(pdx, ti, tk)), not_(equal_vectors(aux, ti, tk))));
      out.push_back(or_(first, second));
      if (vb(2)) {
        Logger_log(logger, "Created SimplePath_{%d,%d}", i, k);
        log_constraint(out.back());
      }
    }
    return out;
  }

  /* ------------------------------------------------------ constraints */

  std::vector<be_ptr> base() {
    std::vector<be_ptr> out;
    const int E = E_STATE, L = L_STATE;
    if (vb(2)) Logger_log(logger, "Creating the base constraints\n");
    for (node_ptr n : order) {
      if (vb(6)) Logger_nlog(logger, printer, " %N\n", n);
      const int t = node_get_type(n);
      Info& r = info.at(n);
      const unsigned P = r.pd;
      auto lnext = [&](unsigned d) { return v(n, L, std::min(d + 1, P)); };
      switch (t) {
        case UNTIL: case RELEASES: {
          node_ptr f = car(n), g = cdr(n);
          if (t == UNTIL) add(out, imp(LE, imp(v(n, E, P), at(info.at(g).aux_f, E))), "  LoopExists => ([[fUg]]_E^%u => <<Fg>>_E): ", P);
          else add(out, imp(LE, imp(at(info.at(g).aux_g, E), v(n, E, P))), "  LoopExists => (<<Gg>>_E => [[fRg]]_E^%u): ", P);
          for (unsigned d = 0; d <= P; ++d) {
            const unsigned dn = std::min(d + 1, P);
            if (t == UNTIL) {
              add(out, iff(v(n, E, d), or_(v(g, E, d), and_(v(f, E, d), lnext(d)))),
                  " [[f U g]]_E^%u <=> [[g]]_E^%u | ([[f]]_E^%u & [[f U g]]_L^%u): ", d, d, d, dn);
            } else {
              add(out, iff(v(n, E, d), and_(v(g, E, d), or_(v(f, E, d), lnext(d)))),
                  " [[f R g]]_E^%u <=> [[g]]_E^%u & ([[f]]_E^%u | [[f R g]]_L^%u): ", d, d, d, dn);
            }
          }
          break;
        }
        case OP_NEXT:
          for (unsigned d = 0; d <= P; ++d) {
            add(out, iff(v(n, E, d), v(car(n), L, std::min(d + 1, P))), " [[X f]]_E^%u <=> [[f]]_L^%u: ", d,
                std::min(d + 1, P));
          }
          break;
        case OP_GLOBAL: {
          node_ptr f = car(n);
          add(out, imp(LE, imp(at(info.at(f).aux_g, E), v(n, E, P))), "  LoopExists => (<<Gf>>_E => [[Gf]]_E^%u): ", P);
          for (unsigned d = 0; d <= P; ++d) {
            add(out, iff(v(n, E, d), and_(v(f, E, d), lnext(d))), " [[G f]]_E^%u <=> [[f]]_E^%u & [[G f]]_L^%u: ", d, d,
                std::min(d + 1, P));
          }
          for (unsigned d = 0; d < P; ++d) add(out, imp(v(n, E, d), v(n, E, d + 1)), " [[G f]]_E^%u => [[G f]]_E^%u: ", d, d + 1);
          add(out, imp(v(n, E, P), at(info.at(f).aux_g, E)), " [[G f]]_E^%u => <<Gf>>_E: ", P);
          break;
        }
        case OP_FUTURE: {
          node_ptr f = car(n);
          add(out, imp(LE, imp(v(n, E, P), at(info.at(f).aux_f, E))), "  LoopExists => ([[Ff]]_E^%u => <<Ff>>_E): ", P);
          for (unsigned d = 0; d <= P; ++d) {
            add(out, iff(v(n, E, d), or_(v(f, E, d), lnext(d))), " [[F f]]_E^%u <=> [[f]]_E^%u | [[F f]]_L^%u: ", d, d,
                std::min(d + 1, P));
          }
          for (unsigned d = 0; d < P; ++d) add(out, imp(v(n, E, d + 1), v(n, E, d)), " [[F f]]_E^%u => [[F f]]_E^%u: ", d + 1, d);
          add(out, imp(at(info.at(f).aux_f, E), v(n, E, P)), " <<Ff>>_E => [[F f]]_E^%u: ", P);
          break;
        }
        case OP_HISTORICAL:
          for (unsigned d = 0; d < P; ++d) add(out, imp(v(n, E, d + 1), v(n, E, d)), " [[H f]]_E^%u => [[H f]]_E^%u: ", d + 1, d);
          break;
        case OP_ONCE:
          for (unsigned d = 0; d < P; ++d) add(out, imp(v(n, E, d), v(n, E, d + 1)), " [[O f]]_E^%u => [[O f]]_E^%u: ", d, d + 1);
          break;
        default:
          if (!r.vars.empty()) {
            if (t == TRUEEXP || t == FALSEEXP) {
              add(out, iff(v(n, E, 0), t == TRUEEXP ? T() : F()), t == TRUEEXP ? " [[TRUE]]_E^0 <=> TRUE: " : " [[FALSE]]_E^0 <=> FALSE: ");
            } else if (is_leaf(t)) {
              if (!is_input(n)) add(out, iff(v(n, E, 0), at(n, E)), " [[p]]_E^0 <=> p_E: ");
            } else if (t == AND || t == OR) {
              for (unsigned d = 0; d <= P; ++d) {
                be_ptr a = v(car(n), E, d), b = v(cdr(n), E, d);
                if (t == OR) add(out, iff(v(n, E, d), or_(a, b)), " [[f | g]]_E^%u <=> [[f]]_E^%u | [[g]]_E^%u: ", d, d, d);
                else add(out, iff(v(n, E, d), and_(a, b)), " [[f & g]]_E^%u <=> [[f]]_E^%u & [[g]]_E^%u: ", d, d, d);
              }
            } else if (t == NOT) {
              if (!is_input(car(n))) {
                for (unsigned d = 0; d <= P; ++d) add(out, iff(v(n, E, d), not_(v(car(n), E, d))), " [[!f]]_E^%u <=> ![[f]]_E^%u: ", d, d);
              }
            }
          }
          break;
      }
      if (!r.vars.empty()) {
        for (unsigned d = 0; d <= P; ++d) add(out, imp(not_(LE), not_(v(n, L, d))), " !LoopExists => ![[f]]_L^%u: ", d);
      }
    }
    return out;
  }

  std::vector<be_ptr> invariant_f(int i) {
    std::vector<be_ptr> out;
    const int S = step_time(i), N = step_time(i + 1), E = E_STATE, L = L_STATE;
    const unsigned ui = (unsigned)i;
    be_ptr il = IL(i);
    if (vb(2)) {
      Logger_log(logger, "Unrolling k-invariant future stuff at time %u\n", (unsigned)i);
      std::fflush(Logger_get_stream(logger));
    }
    for (node_ptr n : order) {
      if (vb(6)) Logger_nlog(logger, printer, " Translating formula %N at timestep %u\n", n, (unsigned)i);
      const int t = node_get_type(n);
      Info& r = info.at(n);
      const unsigned P = r.pd;
      switch (t) {
        case UNTIL: case RELEASES:
          for (unsigned d = 0; d <= P; ++d) {
            be_ptr g = v(cdr(n), S, d), f = v(car(n), S, d), nx = v(n, N, d);
            if (t == UNTIL) {
              add(out, iff(v(n, S, d), or_(g, and_(f, nx))),
                  " [[f U g]]_%u^%d <=> [[g]]_%u^%d | ([[f]]_%u^%d & [[f U g]]_%u^%d): ", ui, (int)d, ui, (int)d, ui,
                  (int)d, ui + 1, (int)d);
            } else {
              add(out, iff(v(n, S, d), and_(g, or_(f, nx))),
                  " [[f R g]]_%u^%d <=> [[g]]_%u^%d & ([[f]]_%u^%d | [[f R g]]_%u^%d): ", ui, (int)d, ui, (int)d, ui,
                  (int)d, ui + 1, (int)d);
            }
          }
          break;
        case OP_NEXT:
          for (unsigned d = 0; d <= P; ++d) {
            add(out, iff(v(n, S, d), v(car(n), N, d)), " [[X f]]_%u^%d <=> [[f]]_%u^%d: ", ui, (int)d, ui + 1, (int)d);
          }
          break;
        case OP_GLOBAL:
          for (unsigned d = 0; d <= P; ++d) {
            add(out, iff(v(n, S, d), and_(v(car(n), S, d), v(n, N, d))), " [[G f]]_%u^%d <=> [[f]]_%u^%d & [[G f]]_%u^%d: ",
                ui, (int)d, ui, (int)d, ui + 1, (int)d);
          }
          add(out, imp(v(n, S, P), at(info.at(car(n)).aux_g, S)), " [[G f]]_%u^%d => <<G f>>_%u: ", ui, (int)P, ui);
          for (unsigned d = 0; d < P; ++d) {
            add(out, imp(il, imp(v(n, S, d), v(n, S, d + 1))), " InLoop_%u => ([[G f]]_%u^%d => [[G f]]_%u^%d): ", ui, ui,
                (int)d, ui, (int)d + 1);
          }
          for (unsigned d = 0; d < P; ++d) {
            add(out, imp(v(n, S, d), v(n, E, d)), " [[G f]]_%u^%d => [[G f]]_E^%d: ", ui, (int)d, (int)d);
          }
          break;
        case OP_FUTURE:
          for (unsigned d = 0; d <= P; ++d) {
            add(out, iff(v(n, S, d), or_(v(car(n), S, d), v(n, N, d))), " [[F f]]_%u^%d <=> [[f]]_%u^%d | [[F f]]_%u^%d: ",
                ui, (int)d, ui, (int)d, ui + 1, (int)d);
          }
          add(out, imp(at(info.at(car(n)).aux_f, S), v(n, S, P)), " <<F f>>_%u => [[F f]]_%u^%d: ", ui, ui, (int)P);
          for (unsigned d = 0; d < P; ++d) {
            add(out, imp(il, imp(v(n, S, d + 1), v(n, S, d))), " InLoop_%u => ([[F f]]_%u^%d => [[F f]]_%u^%d): ", ui, ui,
                (int)d + 1, ui, (int)d);
          }
          for (unsigned d = 0; d < P; ++d) {
            add(out, imp(v(n, E, d), v(n, S, d)), " [[F f]]_E^%d => [[F f]]_%u^%d: ", (int)d, ui, (int)d);
          }
          break;
        default:
          if (!r.vars.empty()) {
            if (t == TRUEEXP || t == FALSEEXP) {
              add(out, iff(v(n, S, 0), t == TRUEEXP ? T() : F()), t == TRUEEXP ? " [[TRUE]]_%u^0 <=> TRUE: " : " [[FALSE]]_%u^0 <=> FALSE: ", ui);
            } else if (is_leaf(t)) {
              be_ptr p = at(n, S);
              if (is_input(n)) {
                add(out, iff(v(n, S, 0), and_(p, or_(not_(LS(S)), LE))),
                    " [[p]]_%u^0 <=> p_%u & (!LastState_%u | LoopExists): ", ui, ui, ui);
              } else {
                add(out, iff(v(n, S, 0), p), " [[p]]_%u^0 <=> p_%u: ", ui, ui);
              }
            } else if (t == AND || t == OR) {
              for (unsigned d = 0; d <= P; ++d) {
                be_ptr a = v(car(n), S, d), b = v(cdr(n), S, d);
                if (t == OR) {
                  add(out, iff(v(n, S, d), or_(a, b)), " [[f | g]]_%u^%d <=> [[f]]_%u^%d | [[g]]_%u^%d: ", ui, (int)d, ui,
                      (int)d, ui, (int)d);
                } else {
                  add(out, iff(v(n, S, d), and_(a, b)), " [[f & g]]_%u^%d <=> [[f]]_%u^%d & [[g]]_%u^%d: ", ui, (int)d, ui,
                      (int)d, ui, (int)d);
                }
              }
            } else if (t == NOT) {
              for (unsigned d = 0; d <= P; ++d) {
                be_ptr x = not_(v(car(n), S, d));
                if (is_input(car(n))) {
                  add(out, iff(v(n, S, d), and_(x, or_(not_(LS(S)), LE))),
                      " [[!f]]_%u^%d <=> ![[f]]_%u^%d & (!LastState_%u | LoopExists): ", ui, (int)d, ui, (int)d, ui);
                } else {
                  add(out, iff(v(n, S, d), x), " [[!f]]_%u^%d <=> ![[f]]_%u^%d: ", ui, (int)d, ui, (int)d);
                }
              }
            }
          }
          break;
      }
    }
    for (node_ptr n : order) {
      Info& r = info.at(n);
      const unsigned P = r.pd;
      if (r.aux_f != nullptr) {
        if (vb(6)) Logger_nlog(logger, printer, " Doing <<F f>> translation for %N\n", n);
        be_ptr now = at(r.aux_f, S);
        if (i == 0) add(out, iff(now, F()), "  <<F f>>_%u <=> FALSE: ", ui);
        else add(out, iff(now, or_(at(r.aux_f, S - 1), and_(il, v(n, S, P)))), "  <<F f>>_%u <=> <<F f>>_%u | (InLoop_%u & [[f]]_%u^%d): ", ui, ui - 1, ui, ui, (int)P);
        add(out, imp(now, at(r.aux_f, E)), "  <<F f>>_%u => <<F f>>_E: ", ui);
      }
      if (r.aux_g != nullptr) {
        if (vb(6)) Logger_nlog(logger, printer, " Doing <<G f>> translation for %N\n", n);
        be_ptr now = at(r.aux_g, S);
        if (i == 0) add(out, iff(now, T()), "  <<G f>>_%u <=> TRUE: ", ui);
        else add(out, iff(now, and_(at(r.aux_g, S - 1), or_(not_(il), v(n, S, P)))), "  <<G f>>_%u <=> <<G f>>_%u & (!InLoop_%u | [[f]]_%u^%d): ", ui, ui - 1, ui, ui, (int)P);
        add(out, imp(at(r.aux_g, E), now), "  <<G f>>_E => <<G f>>_%u: ", ui);
      }
      if (!r.vars.empty()) {
        if (vb(6)) Logger_nlog(logger, printer, " Doing binding to L for %N\n", n);
        for (unsigned d = 0; d <= P; ++d) {
          add(out, imp(l(i), iff(v(n, L, d), v(n, S, d))), "  l_%u => ([[f]]_L_%d <=> [[f]]_%u^%d): ", ui, (int)d, ui, (int)d);
        }
      }
    }
    return out;
  }

  std::vector<be_ptr> invariant_p(int i) {
    std::vector<be_ptr> out;
    const int S = step_time(i), B = step_time(i - 1), E = E_STATE;
    be_ptr il = IL(i);
    if (vb(2)) {
      Logger_log(logger, "Unrolling k-invariant past stuff at time %u\n", (unsigned)i);
      std::fflush(Logger_get_stream(logger));
    }
    for (node_ptr n : order) {
      const int t = node_get_type(n);
      if (t != SINCE && t != TRIGGERED && t != OP_PREC && t != OP_NOTPRECNOT && t != OP_HISTORICAL && t != OP_ONCE) {
        continue;
      }
      const unsigned P = info.at(n).pd;
      if (vb(6)) Logger_nlog(logger, printer, " Translating formula %N at timestep %u\n", n, (unsigned)i);
      if (i == 0) {
        for (unsigned d = 0; d <= P; ++d) {
          be_ptr rhs;
          if (t == SINCE || t == TRIGGERED) rhs = v(cdr(n), S, 0);
          else if (t == OP_PREC) rhs = F();
          else if (t == OP_NOTPRECNOT) rhs = T();
          else rhs = v(car(n), S, 0);
          add(out, iff(v(n, S, d), rhs), "  Adding constraint at depth %u: ", d);
        }
      } else {
        for (unsigned d = 0; d <= P; ++d) {
          auto rule = [&](be_ptr prev) -> be_ptr {
            switch (t) {
              case SINCE: return iff(v(n, S, d), or_(v(cdr(n), S, d), and_(v(car(n), S, d), prev)));
              case TRIGGERED: return iff(v(n, S, d), and_(v(cdr(n), S, d), or_(v(car(n), S, d), prev)));
              case OP_HISTORICAL: return iff(v(n, S, d), and_(v(car(n), S, d), prev));
              default: return iff(v(n, S, d), or_(v(car(n), S, d), prev));  // O
            }
          };
          if (t == OP_PREC || t == OP_NOTPRECNOT) {
            node_ptr f = car(n);
            if (d == 0) add(out, iff(v(n, S, 0), v(f, B, 0)), "  Adding constraint at depth %u: ", d);
            else add(out, iff(v(n, S, d), ite(l(i), v(f, E, d - 1), v(f, B, d))), "  Adding constraint at depth %u: ", d);
            if (d == P) add(out, iff(v(n, S, d), ite(l(i), v(f, E, d), v(f, B, d))), "  Adding constraint at depth %u: ", d);
          } else {
            be_ptr prev = d == 0 ? v(n, B, 0) : ite(l(i), v(n, E, d - 1), v(n, B, d));
            add(out, rule(prev), "  Adding constraint at depth %u: ", d);
            if (d == P) add(out, rule(ite(l(i), v(n, E, d), v(n, B, d))), "  Adding constraint at depth %u: ", d);
          }
        }
      }
      for (unsigned d = 0; d < P; ++d) {
        if (t == OP_HISTORICAL) {
          add(out, imp(il, imp(v(n, S, d + 1), v(n, S, d))), "  Adding constraint at depth %u: ", d);
          add(out, imp(il, imp(v(n, E, d), v(n, S, d))), "  Adding constraint at depth %u: ", d);
        } else if (t == OP_ONCE) {
          add(out, imp(il, imp(v(n, S, d), v(n, S, d + 1))), "  Adding constraint at depth %u: ", d);
          add(out, imp(il, imp(v(n, S, d), v(n, E, d))), "  Adding constraint at depth %u: ", d);
        }
      }
    }
    return out;
  }

  std::vector<be_ptr> dependent(int k) {
    std::vector<be_ptr> out;
    const int K = step_time(k), E = E_STATE, L = L_STATE;
    out.push_back(iff(l(k + 1), F()));
    if (vb(2)) {
      Logger_log(logger, "Forced (l_%d <=> FALSE)", k + 1);
      log_constraint(out.back());
    }
    out.push_back(equal_vectors(sys, E, K));
    if (vb(2)) {
      Logger_log(logger, "Forced (s_E = s_%d)", k);
      log_constraint(out.back());
    }
    out.push_back(iff(LE, IL(k)));
    if (vb(2)) {
      Logger_log(logger, "Forced (LoopExists <=> InLoop_%d)", k);
      log_constraint(out.back());
    }
    if (vb(2)) {
      Logger_log(logger, "Creating the formula specific k-dependent constraints for k=%d\n", k);
      std::fflush(Logger_get_stream(logger));
    }
    for (node_ptr n : order) {
      if (vb(6)) Logger_nlog(logger, printer, " f: %N\n", n);
      Info& r = info.at(n);
      const unsigned P = r.pd;
      if (!r.vars.empty()) {
        for (unsigned d = 0; d <= P; ++d) {
          add(out, iff(v(n, E, d), v(n, K, d)), "  [[f]]_E^%d <=> [[f]]_%d^%d: ", (int)d, k, (int)d);
        }
        for (unsigned d = 0; d <= P; ++d) {
          add(out, iff(v(n, step_time(k + 1), d), v(n, L, std::min(d + 1, P))), "  [[f]]_%d^%d <=> [[f]]_L^%d: ", k + 1,
              (int)d, (int)std::min(d + 1, P));
        }
      }
      if (r.aux_f != nullptr) add(out, iff(at(r.aux_f, E), at(r.aux_f, K)), "  <<F f>>_E <=> <<F f>>_%d: ", k);
      if (r.aux_g != nullptr) add(out, iff(at(r.aux_g, E), at(r.aux_g, K)), "  <<G f>>_E <=> <<G f>>_%d: ", k);
    }
    return out;
  }

  /* ----------------------------------------------------------- layer */

  void setup_layer() {
    layer = SymbTable_create_layer(st, kLayer, SYMB_LAYER_POS_BOTTOM);
    if (!SymbTable_layer_class_exists(st, kArtifacts)) SymbTable_create_layer_class(st, kArtifacts);
    SymbTable_layer_add_to_class(st, kLayer, kArtifacts);
    l_var = sbmc_add_new_state_variable(env, layer, "#LTL_l");
    le_var = sbmc_add_new_state_variable(env, layer, "#LTL_LoopExists");
    sp_var = sbmc_add_new_state_variable(env, layer, "#LTL_ass_SimplePath");
    ls_var = sbmc_add_new_state_variable(env, layer, "#LTL_LastState");
    il_var = sbmc_add_new_state_variable(env, layer, "#LTL_InLoop");
    init_ltl_info();
    BaseEnc_commit_layer(BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(enc))), kLayer);
    BaseEnc_commit_layer(BASE_ENC(enc), kLayer);
    if (bdd_enc != nullptr) BaseEnc_commit_layer(BASE_ENC(bdd_enc), kLayer);
  }

  void shutdown_layer() {
    if (bdd_enc != nullptr) BaseEnc_remove_layer(BASE_ENC(bdd_enc), kLayer);
    BaseEnc_remove_layer(BASE_ENC(enc), kLayer);
    BaseEnc_remove_layer(BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(enc))), kLayer);
    if (SymbTable_layer_class_exists(st, kArtifacts)) SymbTable_layer_remove_from_class(st, kLayer, kArtifacts);
    SymbTable_remove_layer(st, SymbTable_get_layer(st, kLayer));
  }

  // The model variables of the transition relation: the listed uniqueness
  // variables, or every current-state variable of the encoding outside the
  // run's own layer.
  void transition_vars() {
    auto add = [&](node_ptr x) {
      if (std::find(trans_vars.begin(), trans_vars.end(), x) == trans_vars.end()) trans_vars.push_back(x);
    };
    if (res->uniqueness_vars != nullptr) {
      lsGen gen = lsStart(res->uniqueness_vars);
      lsGeneric var;
      while (lsNext(gen, &var, nullptr) == lsStatusOk) add(BeEnc_var_to_name(enc, (be_ptr)var));
      lsFinish(gen);
    } else {
      for (int i = BeEnc_get_first_untimed_var_index(enc, BE_VAR_TYPE_CURR); BeEnc_is_var_index_valid(enc, i);
           i = BeEnc_get_next_var_index(enc, i, BE_VAR_TYPE_CURR)) {
        node_ptr name = BeEnc_index_to_name(enc, i);
        if (SymbTable_get_layer(st, kLayer) != nullptr && SymbLayer_is_symbol_in_layer(layer, name)) continue;
        add(name);
      }
    }
  }

  // The model variables the simple-path and loop constraints compare: those
  // of the transition relation, then the formula's state variables, then
  // its inputs, each once.
  void relevant_vars() {
    if (vb(5)) Logger_nlog(logger, printer, "Finding vars occurring in %N\n", phi);
    for (node_ptr n : order) {
      if (!is_leaf(node_get_type(n)) || node_get_type(n) == TRUEEXP || node_get_type(n) == FALSEEXP) continue;
      if (SymbTable_is_symbol_input_var(st, n)) formula_input.push_back(n);
      else if (SymbTable_is_symbol_state_var(st, n)) formula_state.push_back(n);
    }
    for (const auto* list : {&trans_vars, &formula_state, &formula_input}) {
      for (node_ptr x : *list) {
        if (std::find(sys.begin(), sys.end(), x) == sys.end()) sys.push_back(x);
      }
    }
  }

  /* ------------------------------------------------------------ trace */

  // Steps 0..k from the model; the loop start from the selector.
  void make_trace(int k) {
    Slist_ptr model = SatSolver_get_model(SAT_SOLVER(solver));
    Bmc_CheckResult_clear(res);
    res->model = Slist_copy(model);
    int loop_start = -1;
    BoolEnc_ptr benc = BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(enc));
    auto* exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
    Trace_ptr trace = nullptr;
    std::vector<TraceIter> steps;
    if (res->trace_symbols != nullptr) {
      trace = Trace_create(st, "BMC Counterexample", TRACE_TYPE_CNTEXAMPLE, res->trace_symbols, false);
      steps.push_back(Trace_first_iter(trace));
      for (int i = 1; i <= k; ++i) steps.push_back(Trace_append_step(trace));
    }
    std::unordered_map<node_ptr, std::unordered_map<int, BitValues_ptr>> bits;
    for (Siter it = Slist_first(model); !Siter_is_end(it); it = Siter_next(it)) {
      const int be_lit = Be_CnfLiteral2BeLiteral(mgr, (int)(intptr_t)Siter_element(it));
      if (be_lit == 0) continue;
      const int idx = Be_BeLiteral2BeIndex(mgr, be_lit);
      if (idx > BeEnc_get_max_var_index(enc)) continue;
      const int untimed = BeEnc_index_to_untimed_index(enc, idx);
      const bool frozen = BeEnc_is_index_frozen_var(enc, untimed);
      int t = BeEnc_is_index_untimed(enc, idx) ? -1 : BeEnc_index_to_time(enc, idx);
      if (!frozen && (t < step_time(0) || t > step_time(k))) continue;
      node_ptr name = BeEnc_index_to_name(enc, untimed);
      const bool pos = Be_BeLiteral_IsSignPositive(mgr, be_lit);
      if (BeEnc_is_index_input_var(enc, untimed)) {
        ++t;
        if (t - 2 > k) continue;
      }
      if (name == l_var) {
        if (pos) loop_start = t - 2;
        continue;
      }
      if (trace == nullptr) continue;
      const int step = frozen || t < 0 ? 0 : t - 2;
      if (BoolEnc_is_var_bit(benc, name)) {
        node_ptr var = BoolEnc_get_scalar_var_from_bit(benc, name);
        BitValues_ptr& bv = bits[var][step];
        if (bv == nullptr) bv = BitValues_create(benc, var);
        BitValues_set(bv, BoolEnc_get_index_from_bit(benc, name), pos ? BIT_VALUE_TRUE : BIT_VALUE_FALSE);
      } else {
        Trace_step_put_value(trace, steps[(size_t)step], name, pos ? ExprMgr_true(exprs) : ExprMgr_false(exprs));
      }
    }
    // l[m] true: state m - 1 equals state k.
    res->loop = loop_start > 0 ? loop_start - 1 : -1;
    if (trace != nullptr) {
      for (auto& [var, per_step] : bits) {
        for (auto& [step, bv] : per_step) {
          Trace_step_put_value(trace, steps[(size_t)step], var, BoolEnc_get_value_from_var_bits(benc, bv));
          BitValues_destroy(bv);
        }
      }
      bmc_trace_utils_complete_trace(trace, benc);
      Trace_freeze(trace);
      if (res->loop >= 0) Trace_step_force_loopback(trace, Trace_ith_iter(trace, (unsigned)res->loop + 1));
      res->trace = trace;
    } else {
      for (auto& [var, per_step] : bits) {
        for (auto& [step, bv] : per_step) BitValues_destroy(bv);
      }
    }
  }

  void check(SatResultCode r) const {
    if (r == SAT_RESULT_SATISFIABLE || r == SAT_RESULT_UNSATISFIABLE) return;
    if (r == SAT_RESULT_INTERNAL_ERROR) {
      ErrorMgr_internal_error(err, "Sorry, solver answered with a fatal Internal Failure during problem solving.\n");
    }
    if (r == SAT_RESULT_TIMEOUT || r == SAT_RESULT_MEMOUT) {
      ErrorMgr_internal_error(err, "Sorry, solver ran out of resources and aborted the execution.\n");
    }
    ErrorMgr_internal_error(err, "Sbmc_zigzag_incr: Unexpected value in satResult");
  }

  /* ----------------------------------------------------- assumptions */

  int cnf_lit_of(be_ptr var) const {
    return Be_BeLiteral2CnfLiteral(mgr, Be_BeIndex2BeLiteral(mgr, Be_Var2Index(mgr, var)));
  }

  // Assumption formulas in the given order, SP last; CNF literals of the
  // assumptions whose variable the solver knows already, pushed in front.
  void build_assumptions() {
    cnf_assumps = Slist_create();
    for (Siter it = Slist_first(assumptions); !Siter_is_end(it); it = Siter_next(it)) {
      auto a = (node_ptr)Siter_element(it);
      const bool negated = node_get_type(a) == NOT;
      be_ptr var = at(negated ? car(a) : a, step_time(0));
      assume_fs.push_back(negated ? not_(var) : var);
      const int lit = cnf_lit_of(var);
      if (lit != 0) Slist_push(cnf_assumps, (void*)(intptr_t)(negated ? Be_CnfLiteral_Negate(mgr, lit) : lit));
    }
    assume_fs.push_back(at(sp_var, 0));
  }

  // The proof rests on the conflict's assumptions. When the simple-path
  // guard is among them, it also rests on the searches of the earlier
  // bounds, which were made under every assumption, including those that
  // had no CNF literal to assume: then it rests on all of them, in the
  // given order. Names (NOT for negative literals) are pushed in front.
  void take_conflict() {
    Slist_ptr conflicts = SatSolver_get_conflicts(SAT_SOLVER(solver));
    bool with_sp = false;
    if (conflicts != nullptr && sp_lit != 0) {
      for (Siter it = Slist_first(conflicts); !Siter_is_end(it); it = Siter_next(it)) {
        with_sp = with_sp || (int)(intptr_t)Siter_element(it) == sp_lit;
      }
    }
    auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
    Slist_ptr out = Slist_create();
    if (with_sp) {
      if (opt_verbose_level_gt(OptsHandler_of(env), 1)) {
        Logger_log(Logger_of(env), "\n\nThe conflict clause contains SimplePath.\n\n");
      }
      for (Siter it = Slist_first(assumptions); !Siter_is_end(it); it = Siter_next(it)) {
        auto a = (node_ptr)Siter_element(it);
        Slist_push(out, node_get_type(a) == NOT ? NodeMgr_find_node(nodes, NOT, car(a), nullptr) : a);
      }
      Slist_reverse(out);
    } else if (conflicts != nullptr) {
      for (Siter it = Slist_first(conflicts); !Siter_is_end(it); it = Siter_next(it)) {
        const int lit = (int)(intptr_t)Siter_element(it);
        const int be_lit = Be_CnfLiteral2BeLiteral(mgr, lit);
        if (be_lit == 0) continue;
        be_ptr var = BeEnc_var_to_untimed(enc, Be_Index2Var(mgr, Be_BeLiteral2BeIndex(mgr, be_lit)));
        node_ptr name = BeEnc_var_to_name(enc, var);
        if (!Be_BeLiteral_IsSignPositive(mgr, be_lit)) name = NodeMgr_find_node(nodes, NOT, name, nullptr);
        Slist_push(out, name);
      }
    }
    *conflict_out = out;
  }

  /* ----------------------------------------------------------- driver */

  // Forces a constraint, logged (at level 6 or more) under its name.
  void force_logged(be_ptr f, const char* fmt, int a = 0, int b = 0) {
    if (vb(6)) {
      Logger_log(logger, fmt, a, b);
      dump(f);
      Logger_log(logger, "\n");
    }
    force(f);
  }

  // The completeness check of bound k found no proof.
  void unproved(int k) const {
    if (res->on_unproved != nullptr) res->on_unproved(res->on_bound_data, k);
  }

  void run(int max_k, bool completeness) {
    const bool assume = assumptions != nullptr;
    sbmc_increment_unique_id(env);
    build_order();
    if (opt_verbose_level_gt(opts, 4)) print_state_vars();
    transition_vars();
    setup_layer();
    relevant_vars();
    if (opt_verbose_level_gt(opts, 4)) print_state_vars();
    LE = at(le_var, 0);
    init_state_vector(L_STATE);
    init_state_vector(E_STATE);
    force_logged(Bmc_Model_GetInitI(fsm, step_time(0)), "Forced initial condition: ");
    force_all(base());
    if (assume) build_assumptions();
    int p = -1000;
    bool first = true;
    for (int k = 0; k <= max_k; ++k) {
      if (opt_verbose_level_gt(opts, 0)) {
        Logger_log(logger, "\nGenerating problem with bound %d, all possible loopbacks...\n", k);
      }
      for (int i = std::max(p + 2, 0); i <= k + 1; ++i) init_state_vector(step_time(i));
      const int a = std::max(p, 0), n = p < 0 ? 0 : p + 1;
      for (int j = a; j < k; ++j) {
        be_ptr t = Bmc_Model_GetUnrolling(fsm, step_time(j), step_time(j + 1));
        if (vb(2)) {
          Logger_log(logger, "Forced T(%d,%d)", j, j + 1);
          if (assume ? vb(8) : vb(7)) {
            Logger_log(logger, ": ");
            dump(t);
          }
          Logger_log(logger, "\n");
        }
        force(t);
      }
      for (int j = n; j <= k; ++j) {
        if (j == 0) force_logged(iff(l(0), F()), "Created (l_0 <=> false): ");
        else force_logged(imp(l(j), equal_vectors(sys, step_time(j - 1), E_STATE)), "Created (l_%d => (s_%d = s_E)): ", j, j - 1);
      }
      for (int j = a; j < k; ++j) force_logged(iff(LS(step_time(j)), F()), "Created (LastState_%d <=> false): ", j);
      for (int j = n; j <= k; ++j) {
        be_ptr c = build_inloop(j);
        if (c != nullptr) force(c);
      }
      for (int j = n; j <= k; ++j) force_logged(imp(l(j), LE), "Created (l_%d => LoopExists): ", j);
      for (int i = p < 0 ? 0 : p + 1; i <= k; ++i) {
        force_all(invariant_f(i));
        force_all(invariant_p(i));
      }
      if (first) force_logged(v(phi, step_time(0), 0), "Forced [[f]]_0^0 to true: ");
      if (completeness && assume) {
        // The simple-path constraints are guarded by SP, which only the
        // assumptions switch on. SP gets its CNF literal from the first
        // constraint (or forcing) that mentions it: it is assumed from then.
        be_ptr sp = at(sp_var, 0);
        for (int j = n; j <= k; ++j) {
          for (be_ptr c : simple_paths(j)) force(imp(sp, c));
        }
        if (sp_lit == 0) {
          sp_lit = cnf_lit_of(sp);
          if (sp_lit != 0) Slist_push(cnf_assumps, (void*)(intptr_t)sp_lit);
        }
        const SatResultCode r = SatSolver_solve_all_groups_assume(SAT_SOLVER(solver), cnf_assumps);
        check(r);
        if (r == SAT_RESULT_UNSATISFIABLE) {
          res->verdict = BMC_VERDICT_TRUE;
          res->bound = k;
          take_conflict();
          return;
        }
        unproved(k);
      } else if (completeness) {
        for (int j = n; j <= k; ++j) force_all(simple_paths(j));
        const SatResultCode r = SatSolver_solve_all_groups(SAT_SOLVER(solver));
        check(r);
        if (r == SAT_RESULT_UNSATISFIABLE) {
          res->verdict = BMC_VERDICT_TRUE;
          res->bound = k;
          return;
        }
        unproved(k);
      }
      if (vb(2)) Logger_log(logger, "Adding k-dependent stuff\n");
      group = SatIncSolver_create_group(solver);
      in_volatile = true;
      force_logged(iff(LS(step_time(k)), T()), "Created (LastState_%d <=> true): ", k);
      force_all(dependent(k));
      force_all(assume_fs);
      const SatResultCode r = SatSolver_solve_all_groups(SAT_SOLVER(solver));
      check(r);
      if (r == SAT_RESULT_SATISFIABLE) {
        res->verdict = BMC_VERDICT_FALSE;
        res->bound = k;
        make_trace(k);
      }
      if (assume ? vb(3) : vb(2)) Logger_log(logger, "Deleting k-dependent stuff\n");
      SatIncSolver_destroy_group(solver, group);
      in_volatile = false;
      if (r == SAT_RESULT_SATISFIABLE) return;
      // The bound's line is out before the next bound is built.
      if (res->on_bound != nullptr) res->on_bound(res->on_bound_data, k, k);
      p = k;
      first = false;
    }
  }
};

}  // namespace

int Bmc_Check_SbmcIncAssume(const BeFsm_ptr be_fsm, BddEnc_ptr bdd_enc, const node_ptr neg_ltl_nnf,
                            node_ptr justice, int max_k, bool virtual_unrolling, bool completeness,
                            const char* solver_name, Slist_ptr assumptions, Slist_ptr* conflict,
                            BmcCheckResult* res) {
  Incr c;
  c.fsm = be_fsm;
  c.bdd_enc = bdd_enc;
  c.enc = BeFsm_get_be_encoding(be_fsm);
  c.mgr = BeEnc_get_be_manager(c.enc);
  c.env = EnvObject_get_environment(ENV_OBJECT(c.enc));
  c.st = BaseEnc_get_symb_table(BASE_ENC(c.enc));
  c.err = ErrorMgr_of(c.env);
  c.cnf_alg = get_rbc2cnf_algorithm(OptsHandler_of(c.env));
  c.opts = OptsHandler_of(c.env);
  c.logger = Logger_of(c.env);
  c.printer = (MasterPrinter_ptr)TarvoEnv_get_value(c.env, ENV_WFF_PRINTER);
  c.vu = virtual_unrolling;
  c.res = res;
  c.assumptions = assumptions;
  c.conflict_out = conflict;
  node_ptr formula = neg_ltl_nnf;
  if (justice != nullptr) {
    auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(c.env, ENV_NODE_MGR);
    node_ptr kept = Bmc_CheckFairnessListForPropositionalFormulae(c.env, justice);
    for (node_ptr j = kept; j != nullptr; j = cdr(j)) {
      formula = Wff_make_and(nodes, formula, Wff_make_globally(nodes, Wff_make_eventually(nodes, car(j))));
    }
    free_list(nodes, kept);
    formula = Wff2Nnf(c.env, formula);
  }
  c.phi = formula;
  c.solver = Sat_CreateIncSolver(c.env, solver_name);
  if (c.solver == nullptr) return 1;
  // A stopped solver or an error report unwinds the run: the solver and the
  // assumption list go with it.
  struct Release {
    Incr& c;
    ~Release() {
      if (c.cnf_assumps != nullptr) Slist_destroy(c.cnf_assumps);
      c.cnf_assumps = nullptr;
      if (c.solver != nullptr) SatIncSolver_destroy(c.solver);
      c.solver = nullptr;
    }
  };
  {
    Release release{c};
    c.run(max_k, completeness);
  }
  c.shutdown_layer();
  return 0;
}

int Bmc_Check_SbmcInc(const BeFsm_ptr be_fsm, BddEnc_ptr bdd_enc, const node_ptr neg_ltl_nnf, node_ptr justice,
                      int max_k, bool virtual_unrolling, bool completeness, const char* solver_name,
                      BmcCheckResult* res) {
  return Bmc_Check_SbmcIncAssume(be_fsm, bdd_enc, neg_ltl_nnf, justice, max_k, virtual_unrolling, completeness,
                                 solver_name, nullptr, nullptr, res);
}
