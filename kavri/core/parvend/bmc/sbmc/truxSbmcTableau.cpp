// Constraint generators of the simple-path SMT encoding (incremental and
// complete bounded model checking of LTL with past operators over lassos
// with virtual unrolling of the loop per past depth). [[n]]_t^d is the
// state-vector entry of subformula n at time index t and past depth d;
// depth d stands for the d-th pass through the loop, the last depth for
// every later pass. Every pass visits the distinct subformulas children
// first and builds its constraints with the simplifying constructors.
#include "kavri/core/parvend/bmc/sbmc/truxSbmcTableau.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Builds the lists of formulas that make the solver's translation variables mean what the temporal
// formula says on a finite path or a lasso. Time index L stands for the loop start and E for the
// end state, while real steps are mapped by trux_sbmc_real_k. InLoop_i has to be built first for
// each step, and the state vectors must exist for L, E and every step a generator reads. Base and
// invariant constraints do not mention the bound, whereas trux_sbmc_dependent ties E and step k +
// 1 to one particular k. Each list generator returns a new list that its caller destroys.
constexpr unsigned L = 0, E = 1;

// Working context of one generator call: the managers it needs, short names for the formula
// constructors, and the list being built. It cannot be copied, because two copies would destroy
// the same list.
struct Gen {
  TruxEnc_ptr enc;
  // Must stay declared before the members below, as several of them are initialised from it and
  // members are initialised in declaration order.
  TarvoEnv_ptr env;
  ExprMgr_ptr x;
  SymbTable_ptr st;
  trux_sbmc_info_map_ptr map;
  Logger_ptr logger;
  MasterPrinter_ptr printer;
  OptsHandler_ptr opts;
  // Owned by this object until take() hands it over.
  NodeList_ptr out;

  Gen(TruxEnc_ptr e, trux_sbmc_info_map_ptr m)
      : enc(e),
        env(EnvObject_get_environment(ENV_OBJECT(e))),
        x((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER)),
        st(BaseEnc_get_symb_table(BASE_ENC(e))),
        map(m),
        logger(Logger_of(env)),
        printer((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER)),
        opts(OptsHandler_of(env)),
        out(NodeList_create())
  {
  }
  // The list is the caller's once taken; an error that leaves a
  // generator before (an encoding the solver refuses) frees it here.
  ~Gen()
  {
    if (out != nullptr) NodeList_destroy(out);
  }
  Gen(const Gen&) = delete;
  Gen& operator=(const Gen&) = delete;
  NodeList_ptr take()
  {
    // Clearing the pointer stops the destructor from destroying the list that the caller now owns.
    NodeList_ptr r = out;
    out = nullptr;
    return r;
  }

  bool vb(int level) const { return opt_verbose_level_ge(opts, level); }
  node_ptr T() const { return ExprMgr_true(x); }
  node_ptr F() const { return ExprMgr_false(x); }
  node_ptr And(node_ptr a, node_ptr b) const { return ExprMgr_and(x, a, b); }
  node_ptr Or(node_ptr a, node_ptr b) const { return ExprMgr_or(x, a, b); }
  node_ptr Not(node_ptr a) const { return ExprMgr_not(x, a); }
  node_ptr Iff(node_ptr a, node_ptr b) const { return ExprMgr_iff(x, a, b); }
  node_ptr Imp(node_ptr a, node_ptr b) const { return ExprMgr_implies(x, a, b); }
  // The boolean if-then-else, as a formula the encoder needs no case for.
  node_ptr Ite(node_ptr c, node_ptr a, node_ptr b) const { return Or(And(c, a), And(Not(c), b)); }
  node_ptr at(node_ptr var, unsigned t) const { return ExprMgr_attime(x, var, (int)t, nullptr); }

  trux_sbmc_node_info* info(node_ptr n) const { return trux_sbmc_info_map_get(map, n); }
  uint32_t pd(node_ptr n) const { return info(n)->past_depth; }
  bool has_vars(node_ptr n) const { return !info(n)->trans_vars.empty(); }
  // [[n]]_t^min(d, pd(n))
  node_ptr v(node_ptr n, unsigned t, uint32_t d) const
  {
    // The time index is checked and not extended: reading a step whose state vector was never
    // initialised throws. Only the depth is clamped, so an atom can be read at the depth of its
    // parent.
    trux_sbmc_node_info* r = info(n);
    return r->trans_bes.at(t).at(std::min(d, r->past_depth));
  }
  bool input(node_ptr n) const { return trux_sbmc_atom_reads_input(enc, map, n); }

  // Prepends, so a generated list runs from the newest constraint to the oldest. note6 depends on
  // this, because it prints the first element as the one just added.
  void add(node_ptr c) { NodeList_prepend(out, c); }
  // Keeps the order of generation; a constraint added this way would not be the one note6 prints.
  void append(node_ptr c) { NodeList_append(out, c); }
  // The line at verbose level 2, followed by ": expression" at level 6.
  void log2(const std::string& line, node_ptr c) const
  {
    if (!vb(2)) return;
    Logger_log(logger, "%s", line.c_str());
    if (vb(6)) Logger_nlog(logger, printer, ": %N", c);
    Logger_log(logger, "\n");
  }
  // At level 6, a line before an auxiliary translation, with the node, to
  // the error stream.
  void doing6(const char* what, node_ptr n) const
  {
    if (!vb(6)) return;
    StreamMgr_ptr streams = StreamMgr_of(env);
    StreamMgr_print_error(streams, "%s", what);
    StreamMgr_nprint_error(streams, printer, "%N", n);
    StreamMgr_print_error(streams, "\n");
  }
  void log6(const char* what, node_ptr c) const
  {
    if (vb(6)) Logger_nlog(logger, printer, "  %s: %N\n", what, c);
  }
  // At level 6, the constraint added last, after its reading in the
  // program's notation (a printf format over step and depth numbers).
  void note6(const char* fmt, ...) const __attribute__((format(printf, 2, 3)))
  {
    // Returns before any formatting, since this is called for nearly every constraint and the text
    // is wanted only at the highest level.
    if (!vb(6)) return;
    char text[256];
    va_list args;
    va_start(args, fmt);
    // Cuts a reading that exceeds the buffer instead of overrunning it.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    Logger_nlog(logger, printer, "%s: %N\n", text, NodeList_get_elem_at(out, NodeList_get_first_iter(out)));
  }

  // Run on each visited node before its constraint is built. The pass name in `where` is not only
  // for messages: it is compared as text to select exceptions, so the strings at the call sites
  // must match the ones tested here.
  void check_nnf(node_ptr n, const char* where) const
  {
    const int t = node_get_type(n);
    if (t == IMPLIES || t == IFF || t == XOR || t == XNOR) {
      ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d: Formula not in NNF\n", __FILE__, __LINE__);
    }
    // The base constraints take no mod at all; parity tests are atoms of
    // the other passes.
    if (t == MOD && std::strcmp(where, "trux_sbmc_unroll_base") == 0) {
      ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: unexpected mod operator\n", __FILE__, __LINE__, where);
    }
    // For the remaining passes x mod 2 goes through as an atom, while x mod 3 ends in an error.
    trux_sbmc_check_mod(env, n, where);
    // The propositional variant takes what it does not know as adding
    // nothing of its own.
    if (trux_sbmc_is_known_kind(n) || std::strcmp(where, "trux_sbmc_unroll_invariant_propositional") == 0) return;
    if (std::strcmp(where, "trux_sbmc_formula_dependent") == 0) {
      ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d: Something not implemented", __FILE__, __LINE__);
    }
    print_node(printer, stderr, n);
    ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d: Something not yet implemented\n", __FILE__, __LINE__);
  }

  // Visits the formula's distinct nodes children first, each once, with an
  // explicit stack: the node on top is finished once its operands are (of
  // two, the left one is pushed first, so the right one is done first);
  // a node already finished is popped and skipped.
  template <class Visit>
  void walk(node_ptr formula, Visit&& visit) const
  {
    // The visitor can rely on the operands having been visited before the node. An explicit stack
    // keeps deeply nested formulas from exhausting the call stack.
    std::vector<node_ptr> stack{formula};
    std::unordered_set<node_ptr> finished;
    while (!stack.empty()) {
      node_ptr n = stack.back();
      if (n == nullptr) ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d: Should not happen", __FILE__, __LINE__);
      if (finished.count(n) != 0) {
        stack.pop_back();
        continue;
      }
      node_ptr left = nullptr, right = nullptr;
      trux_sbmc_operands(n, &left, &right);
      // When an operand was pushed, the node is left in place and looked at again once that
      // operand is finished.
      bool pushed = false;
      for (node_ptr c : {left, right}) {
        if (c != nullptr && finished.count(c) == 0) {
          stack.push_back(c);
          pushed = true;
        }
      }
      if (pushed) continue;
      visit(n);
      stack.pop_back();
      finished.insert(n);
    }
  }
};

// Splits the work between the two invariant passes: the future pass skips these operators and the
// past pass handles nothing else.
bool is_past(int t)
{
  return t == SINCE || t == TRIGGERED || t == OP_PREC || t == OP_NOTPRECNOT || t == OP_HISTORICAL || t == OP_ONCE;
}

}  // namespace

node_ptr trux_sbmc_equal_vectors_formula(TruxEnc_ptr enc, NodeList_ptr vars, unsigned a, unsigned b)
{
  // No information map is needed here, so this object must not be used to look up records or state
  // vectors. The result is the conjunction of one equality per variable and TRUE for an empty
  // list.
  Gen g(enc, nullptr);
  node_ptr r = g.T();
  NODE_LIST_FOREACH(vars, it)
  {
    auto v = (node_ptr)NodeList_get_elem_at(vars, it);
    SymbType_ptr type = SymbTable_get_var_type(g.st, v);
    node_ptr va = g.at(v, a), vb = g.at(v, b);
    // Booleans are compared with an equivalence; other types, and variables without a known type,
    // use the general equality.
    r = g.And(r, type != nullptr && SymbType_is_boolean(type) ? g.Iff(va, vb) : ExprMgr_equal(g.x, va, vb, g.st));
  }
  return r;
}

node_ptr trux_sbmc_build_InLoop_i(TruxEnc_ptr enc, trux_sbmc_state_vars_ptr vars, trux_sbmc_inloop_array* inloop,
                                  int i)
{
  // InLoop_i says that the loop starts at step i or earlier, so InLoop_2 is l_1 | l_2. The
  // returned constraint forbids a second start: for i = 2 it is l_1 => !l_2. Steps must be built
  // in ascending order, since each one reads its predecessor.
  Gen g(enc, nullptr);
  if ((int)inloop->size() <= i) inloop->resize((size_t)i + 1, nullptr);
  if (i == 0) {
    if ((*inloop)[0] == nullptr) {
      (*inloop)[0] = g.F();
      g.log2("Constructed InLoop_0 := FALSE", (*inloop)[0]);
    }
    // Step 0 cannot be a loop start and has no constraint, so callers must expect null here.
    return nullptr;
  }
  node_ptr prev = inloop->at((size_t)i - 1);
  if (prev == nullptr) ErrorMgr_internal_error(ErrorMgr_of(g.env), "%s:%d: Should not happen", __FILE__, __LINE__);
  node_ptr l_i = g.at(trux_sbmc_state_vars_get_l_var(vars), trux_sbmc_real_k((unsigned)i));
  node_ptr c = g.Imp(prev, g.Not(l_i));
  g.log2("Created the constraint (InLoop_" + std::to_string(i - 1) + " => !l_" + std::to_string(i) + ")", c);
  // An entry built earlier is kept, while the constraint is returned on each call.
  if ((*inloop)[(size_t)i] == nullptr) {
    (*inloop)[(size_t)i] = g.Or(prev, l_i);
    g.log2("Constructed InLoop_" + std::to_string(i) + " := InLoop_" + std::to_string(i - 1) + " | l_" + std::to_string(i),
           (*inloop)[(size_t)i]);
  }
  return c;
}

NodeList_ptr trux_sbmc_SimplePaths(TruxEnc_ptr enc, trux_sbmc_state_vars_ptr vars, trux_sbmc_inloop_array* inloop,
                                   int i)
{
  // Makes step i differ from each earlier step j. Only pairs ending in i are produced, so a path
  // is simple only if this has been asserted for each step up to the bound. For i = 0 the list is
  // empty.
  Gen g(enc, nullptr);
  const unsigned ti = trux_sbmc_real_k((unsigned)i);
  for (int j = 0; j < i; ++j) {
    const unsigned tj = trux_sbmc_real_k((unsigned)j);
    auto eq = [&](NodeList_ptr l) { return trux_sbmc_equal_vectors_formula(enc, l, tj, ti); };
    // Both InLoop entries must exist already, so trux_sbmc_build_InLoop_i has to run for step i
    // before this.
    node_ptr ilj = inloop->at((size_t)j), ili = inloop->at((size_t)i);
    // Two steps differ if their system variables differ, if just one of them is in the loop, or if
    // a depth 0 translation variable differs. Equal system states may therefore both stay on the
    // path when the formula is at another point of its evaluation.
    node_ptr first = g.Or(g.Or(g.Not(eq(trux_sbmc_state_vars_get_simple_path_system_vars(vars))), g.Not(g.Iff(ilj, ili))),
                          g.Not(eq(trux_sbmc_state_vars_get_translation_vars_pd0(vars))));
    // Deeper translation and auxiliary variables count only when both steps are in the loop. If
    // both lists are empty, their equalities are TRUE and this part becomes FALSE, leaving the
    // first part to decide.
    node_ptr second = g.And(g.And(ilj, ili), g.Or(g.Not(eq(trux_sbmc_state_vars_get_translation_vars_pdx(vars))),
                                                  g.Not(eq(trux_sbmc_state_vars_get_translation_vars_aux(vars)))));
    node_ptr c = g.Or(first, second);
    g.append(c);
    g.log2("Created SimplePath_{" + std::to_string(j) + "," + std::to_string(i) + "}", c);
  }
  return g.take();
}

NodeList_ptr trux_sbmc_unroll_base(TruxEnc_ptr enc, node_ptr formula, trux_sbmc_info_map_ptr map,
                                   node_ptr loop_exists, bool opt)
{
  // Constraints on L and E that mention neither a step nor the bound, so they can be asserted a
  // single time. The parameter `opt` adds the evaluation of each operator at the end state and
  // further implications between depths.
  Gen g(enc, map);
  node_ptr LE = loop_exists;
  if (g.vb(2)) Logger_log(g.logger, "Creating the base constraints\n");
  g.walk(formula, [&](node_ptr n) {
    const int t = node_get_type(n);
    g.check_nnf(n, "trux_sbmc_unroll_base");
    trux_sbmc_node_info* r = g.info(n);
    const uint32_t P = r->past_depth;
    // The state after the end is the loop start, one pass later, and the last depth follows
    // itself. With P = 2, depth 0 continues at 1, depth 1 at 2 and depth 2 at 2.
    auto lnext = [&](uint32_t d) { return g.v(n, L, std::min(d + 1, P)); };
    switch (t) {
      case UNTIL: case RELEASES: {
        node_ptr f = car(n), h = cdr(n);
        // Without this, f U h could hold around the loop by postponing h forever. If the until
        // still holds at the end on the last pass, h must have occurred somewhere in the loop.
        if (t == UNTIL) g.add(g.Imp(LE, g.Imp(g.v(n, E, P), g.at(g.info(h)->aux_F_node, E))));
        else g.add(g.Imp(LE, g.Imp(g.at(g.info(h)->aux_G_node, E), g.v(n, E, P))));
        if (!opt) break;
        for (uint32_t d = 0; d <= P; ++d) {
          node_ptr rhs = t == UNTIL ? g.Or(g.v(h, E, d), g.And(g.v(f, E, d), lnext(d)))
                                    : g.And(g.v(h, E, d), g.Or(g.v(f, E, d), lnext(d)));
          g.add(g.Iff(g.v(n, E, d), rhs));
        }
        break;
      }
      case OP_NEXT:
        if (!opt) break;
        for (uint32_t d = 0; d <= P; ++d) g.add(g.Iff(g.v(n, E, d), g.v(car(n), L, std::min(d + 1, P))));
        break;
      case OP_GLOBAL: {
        node_ptr f = car(n);
        g.add(g.Imp(LE, g.Imp(g.at(g.info(f)->aux_G_node, E), g.v(n, E, P))));
        if (!opt) break;
        for (uint32_t d = 0; d <= P; ++d) g.add(g.Iff(g.v(n, E, d), g.And(g.v(f, E, d), lnext(d))));
        // A later pass sees a suffix of what an earlier one sees, so G f stays true once it is
        // true. For F f the implication runs the other way.
        for (uint32_t d = 0; d < P; ++d) g.add(g.Imp(g.v(n, E, d), g.v(n, E, d + 1)));
        g.add(g.Imp(g.v(n, E, P), g.at(g.info(f)->aux_G_node, E)));
        break;
      }
      case OP_FUTURE: {
        node_ptr f = car(n);
        g.add(g.Imp(LE, g.Imp(g.v(n, E, P), g.at(g.info(f)->aux_F_node, E))));
        if (!opt) break;
        for (uint32_t d = 0; d <= P; ++d) g.add(g.Iff(g.v(n, E, d), g.Or(g.v(f, E, d), lnext(d))));
        for (uint32_t d = 0; d < P; ++d) g.add(g.Imp(g.v(n, E, d + 1), g.v(n, E, d)));
        g.add(g.Imp(g.at(g.info(f)->aux_F_node, E), g.v(n, E, P)));
        break;
      }
      case OP_HISTORICAL:
        if (opt) {
          // H f looks back over a longer history on each further pass, so truth at depth d + 1
          // requires truth at depth d. O f is the mirror image and stays true once reached.
          for (uint32_t d = 0; d < P; ++d) g.add(g.Imp(g.v(n, E, d + 1), g.v(n, E, d)));
        }
        break;
      case OP_ONCE:
        if (opt) {
          for (uint32_t d = 0; d < P; ++d) g.add(g.Imp(g.v(n, E, d), g.v(n, E, d + 1)));
        }
        break;
      case OP_PREC: case OP_NOTPRECNOT: case SINCE: case TRIGGERED: break;
      default:
        if (!opt || r->trans_vars.empty()) break;
        if (t == TRUEEXP || t == FALSEEXP) {
          g.add(g.Iff(g.v(n, E, 0), t == TRUEEXP ? g.T() : g.F()));
        } else if (t == AND || t == OR) {
          for (uint32_t d = 0; d <= P; ++d) {
            node_ptr a = g.v(car(n), E, d), b = g.v(cdr(n), E, d);
            g.add(g.Iff(g.v(n, E, d), t == OR ? g.Or(a, b) : g.And(a, b)));
          }
        } else if (t == NOT) {
          // A literal over an input gets no definition at the end state here. Its variables at E
          // are tied to step k by trux_sbmc_formula_dependent.
          if (!g.input(car(n))) {
            for (uint32_t d = 0; d <= P; ++d) g.add(g.Iff(g.v(n, E, d), g.Not(g.v(car(n), E, d))));
          }
        } else if (!g.input(n)) {
          g.add(g.Iff(g.v(n, E, 0), g.at(n, E)));
        }
        break;
    }
    // Without a loop the entries at L are forced to FALSE. As step k + 1 is equated with L,
    // nothing holds beyond the end of a finite path: at step k, X f and G f are false and f U g
    // needs g right there.
    if (!r->trans_vars.empty()) {
      if (g.vb(6)) Logger_nlog(g.logger, g.printer, " f: %N\n", n);
      for (uint32_t d = 0; d <= P; ++d) {
        g.add(g.Imp(g.Not(LE), g.Not(g.v(n, L, d))));
        if (g.vb(6)) Logger_nlog(g.logger, g.printer, "  !LoopExists => ([[f]]_L^%d <=> FALSE): %N\n", d, NodeList_get_elem_at(g.out, NodeList_get_first_iter(g.out)));
      }
    }
  });
  return g.take();
}

NodeList_ptr trux_sbmc_unroll_invariant_f(TruxEnc_ptr enc, node_ptr formula, unsigned i, trux_sbmc_info_map_ptr map,
                                          node_ptr il, node_ptr l_i, node_ptr last_state_i, node_ptr loop_exists,
                                          bool opt)
{
  Gen g(enc, map);
  // Formulas of step i refer to step i + 1, so the state vector of the next step must be
  // initialised too, even when i is the current bound.
  const unsigned S = trux_sbmc_real_k(i), N = trux_sbmc_real_k(i + 1);
  // False only at a last state without a loop, where inputs have no value; literals over inputs
  // are made false there.
  node_ptr guard = g.Or(g.Not(last_state_i), loop_exists);
  if (g.vb(2)) Logger_log(g.logger, "Unrolling k-invariant future stuff at time %u\n", i);
  g.walk(formula, [&](node_ptr n) {
    const int t = node_get_type(n);
    g.check_nnf(n, "trux_sbmc_unroll_invariant_f");
    if (g.vb(6)) Logger_nlog(g.logger, g.printer, " Translating formula %N at timestep %u\n", n, i);
    trux_sbmc_node_info* r = g.info(n);
    const uint32_t P = r->past_depth;
    switch (t) {
      case UNTIL: case RELEASES:
        for (uint32_t d = 0; d <= P; ++d) {
          // The usual one-step expansion, with the successor read at the same depth. The change to
          // the next depth happens only past the end, where step k + 1 is equated with L.
          node_ptr h = g.v(cdr(n), S, d), f = g.v(car(n), S, d), nx = g.v(n, N, d);
          g.add(g.Iff(g.v(n, S, d), t == UNTIL ? g.Or(h, g.And(f, nx)) : g.And(h, g.Or(f, nx))));
          if (t == UNTIL) {
            g.note6(" [[f U g]]_%u^%u <=> [[g]]_%u^%u | ([[f]]_%u^%u & [[f U g]]_%u^%u)", i, d, i, d, i, d, i + 1, d);
          } else {
            g.note6(" [[f R g]]_%u^%u <=> [[g]]_%u^%u & ([[f]]_%u^%u | [[f R g]]_%u^%u)", i, d, i, d, i, d, i + 1, d);
          }
        }
        break;
      case OP_NEXT:
        for (uint32_t d = 0; d <= P; ++d) {
          g.add(g.Iff(g.v(n, S, d), g.v(car(n), N, d)));
          g.note6("  [[X f]]_%u^%u <=> [[f]]_%u^%u", i, d, i + 1, d);
        }
        break;
      case OP_GLOBAL:
        for (uint32_t d = 0; d <= P; ++d) {
          g.add(g.Iff(g.v(n, S, d), g.And(g.v(car(n), S, d), g.v(n, N, d))));
          g.note6("  [[G f]]_%u^%u <=> [[f]]_%u^%u & [[G f]]_%u^%u", i, d, i, d, i + 1, d);
        }
        if (opt) {
          // If G f holds on the last pass, f holds at every loop position, so the record of f in
          // the loop so far must be true as well.
          g.add(g.Imp(g.v(n, S, P), g.at(g.info(car(n))->aux_G_node, S)));
          g.note6("  [[G f]]_%u^%u => <<G f>>_%u", i, P, i);
          for (uint32_t d = 0; d < P; ++d) {
            // Limited to loop steps, as depths above 0 stand for repeated passes and only steps
            // inside the loop are passed again.
            g.add(g.Imp(il, g.Imp(g.v(n, S, d), g.v(n, S, d + 1))));
            g.note6("  InLoop_%u => ([[G f]]_%u^%u => [[G f]]_%u^%u)", i, i, d, i, d + 1);
          }
          for (uint32_t d = 0; d < P; ++d) {
            // G f at a step carries on to the end state at the same depth. For F f the direction
            // is reversed: what is still to come at the end is also to come at each earlier step.
            g.add(g.Imp(g.v(n, S, d), g.v(n, E, d)));
            g.note6("  [[G f]]_%u^%u => [[G f]]_E^%u", i, d, d);
          }
        }
        break;
      case OP_FUTURE:
        for (uint32_t d = 0; d <= P; ++d) {
          g.add(g.Iff(g.v(n, S, d), g.Or(g.v(car(n), S, d), g.v(n, N, d))));
          g.note6("  [[F f]]_%u^%u <=> [[f]]_%u^%u | [[F f]]_%u^%u", i, d, i, d, i + 1, d);
        }
        if (opt) {
          g.add(g.Imp(g.at(g.info(car(n))->aux_F_node, S), g.v(n, S, P)));
          g.note6("  <<F f>>_%u => [[F f]]_%u^%u", i, i, P);
          for (uint32_t d = 0; d < P; ++d) {
            g.add(g.Imp(il, g.Imp(g.v(n, S, d + 1), g.v(n, S, d))));
            g.note6("  InLoop_%u => ([[F f]]_%u^%u => [[F f]]_%u^%u)", i, i, d + 1, i, d);
          }
          for (uint32_t d = 0; d < P; ++d) {
            g.add(g.Imp(g.v(n, E, d), g.v(n, S, d)));
            g.note6("  [[F f]]_E^%u => [[F f]]_%u^%u", d, i, d);
          }
        }
        break;
      default:
        // Past operators belong to trux_sbmc_unroll_invariant_p. Nodes without variables need no
        // constraint, since their state vector entry is already an expression over their children.
        if (is_past(t) || r->trans_vars.empty()) break;
        if (t == TRUEEXP || t == FALSEEXP) {
          g.add(g.Iff(g.v(n, S, 0), t == TRUEEXP ? g.T() : g.F()));
          g.note6("  [[%s]]_%u^0 <=> %s", t == TRUEEXP ? "TRUE" : "FALSE", i, t == TRUEEXP ? "TRUE" : "FALSE");
        } else if (t == AND || t == OR) {
          for (uint32_t d = 0; d <= P; ++d) {
            node_ptr a = g.v(car(n), S, d), b = g.v(cdr(n), S, d);
            g.add(g.Iff(g.v(n, S, d), t == OR ? g.Or(a, b) : g.And(a, b)));
            if (t == OR) g.note6("  [[f | g]]_%u^%u <=> [[f]]_%u^%u | [[g]]_%u^%u", i, d, i, d, i, d);
            else g.note6("  [[f & g]]_%u^%u <=> [[f]]_%u^%u & [[g]]_%u^%u", i, d, i, d, i, d);
          }
        } else if (t == NOT) {
          for (uint32_t d = 0; d <= P; ++d) {
            node_ptr e = g.Not(g.v(car(n), S, d));
            if (g.input(car(n))) e = g.And(e, guard);
            g.add(g.Iff(g.v(n, S, d), e));
            g.note6("  [[!f]]_%u^%u <=> ![[f]]_%u^%u", i, d, i, d);
          }
        } else {
          node_ptr p = g.at(n, S);
          if (g.input(n)) p = g.And(p, guard);
          g.add(g.Iff(g.v(n, S, 0), p));
          g.note6("  [[p]]_%u^0 <=> p_%u", i, i);
        }
        break;
    }
    if (r->aux_F_node != nullptr) {
      g.doing6(" Doing <<F f>> translation for ", n);
      node_ptr now = g.at(r->aux_F_node, S);
      // Records whether f has held in the loop up to step i, on the last depth. With the loop
      // starting at 2 and f true only at step 3, it is FALSE at steps 0 to 2 and TRUE at 3. S - 1
      // is used as the index of step i - 1, so step indices have to be consecutive.
      g.add(i == 0 ? g.Iff(now, g.F()) : g.Iff(now, g.Or(g.at(r->aux_F_node, S - 1), g.And(il, g.v(n, S, P)))));
      if (i == 0) g.note6("  <<F f>>_0 <=> FALSE");
      else g.note6("  <<F f>>_%u <=> <<F f>>_%u | (InLoop_%u & [[f]]_%u^%u)", i, i - 1, i, i, P);
      if (opt) {
        // Once set, the record stays set, so a true value at any step carries to the end.
        g.add(g.Imp(now, g.at(r->aux_F_node, E)));
        g.note6("  <<F f>>_%u => <<F f>>_E", i);
      }
    }
    if (r->aux_G_node != nullptr) {
      g.doing6(" Doing <<G f>> translation for ", n);
      node_ptr now = g.at(r->aux_G_node, S);
      // The dual record: it starts TRUE and drops at the first loop step where f fails. Steps
      // before the loop leave it unchanged because of !InLoop_i.
      g.add(i == 0 ? g.Iff(now, g.T()) : g.Iff(now, g.And(g.at(r->aux_G_node, S - 1), g.Or(g.Not(il), g.v(n, S, P)))));
      if (i == 0) g.note6("  <<G f>>_0 <=> TRUE");
      else g.note6("  <<G f>>_%u <=> <<G f>>_%u & (!InLoop_%u | [[f]]_%u^%u)", i, i - 1, i, i, P);
      if (opt) {
        g.add(g.Imp(g.at(r->aux_G_node, E), now));
        g.note6("  <<G f>>_E => <<G f>>_%u", i);
      }
    }
    if (!r->trans_vars.empty()) {
      if (g.vb(6)) Logger_nlog(g.logger, g.printer, " Doing binding to L for %N\n", n);
      for (uint32_t d = 0; d <= P; ++d) {
        // Copies step i to the loop start when i is the chosen start. The entry added for each
        // step is harmless for the others, as their selector is false.
        g.add(g.Imp(l_i, g.Iff(g.v(n, L, d), g.v(n, S, d))));
        g.note6("  l_%u => ([[f]]_L_%u <=> [[f]]_%u^%u)", i, d, i, d);
      }
    }
  });
  return g.take();
}

NodeList_ptr trux_sbmc_unroll_invariant_p(TruxEnc_ptr enc, node_ptr formula, unsigned i, trux_sbmc_info_map_ptr map,
                                          node_ptr il, node_ptr l_i, bool opt)
{
  Gen g(enc, map);
  // Defines past operators from the step before. The first step of the loop has two predecessors,
  // the step in front of the loop on the first pass and the end state on later passes, and the
  // past depth keeps these passes apart.
  const unsigned S = trux_sbmc_real_k(i);
  if (g.vb(2)) Logger_log(g.logger, "Unrolling k-invariant past stuff at time %u\n", i);
  g.walk(formula, [&](node_ptr n) {
    const int t = node_get_type(n);
    g.check_nnf(n, "trux_sbmc_unroll_invariant_p");
    if (!is_past(t)) return;
    const uint32_t P = g.pd(n);
    auto logged = [&](uint32_t d, node_ptr c) {
      g.add(c);
      if (g.vb(6)) Logger_nlog(g.logger, g.printer, "  Adding constraint at depth %u: %N\n", d, c);
    };
    if (i == 0) {
      // Step 0 has no predecessor and is not in a loop, so each depth gets the same value. S and T
      // reduce to their right operand, H and O to their operand, and the two previous-step
      // operators to FALSE and TRUE.
      for (uint32_t d = 0; d <= P; ++d) {
        node_ptr rhs;
        if (t == SINCE || t == TRIGGERED) rhs = g.v(cdr(n), S, 0);
        else if (t == OP_PREC) rhs = g.F();
        else if (t == OP_NOTPRECNOT) rhs = g.T();
        else rhs = g.v(car(n), S, 0);
        logged(d, g.Iff(g.v(n, S, d), rhs));
      }
    } else {
      const unsigned B = trux_sbmc_real_k(i - 1);
      for (uint32_t d = 0; d <= P; ++d) {
        // Only the predecessor's value varies between the uses below, so the expansion of each
        // operator is written once with that value as its argument.
        auto rule = [&](node_ptr prev) -> node_ptr {
          switch (t) {
            case SINCE: return g.Iff(g.v(n, S, d), g.Or(g.v(cdr(n), S, d), g.And(g.v(car(n), S, d), prev)));
            case TRIGGERED: return g.Iff(g.v(n, S, d), g.And(g.v(cdr(n), S, d), g.Or(g.v(car(n), S, d), prev)));
            case OP_HISTORICAL: return g.Iff(g.v(n, S, d), g.And(g.v(car(n), S, d), prev));
            default: return g.Iff(g.v(n, S, d), g.Or(g.v(car(n), S, d), prev));  // O
          }
        };
        if (t == OP_PREC || t == OP_NOTPRECNOT) {
          node_ptr f = car(n);
          // The operand at E is read exactly one depth lower.
          auto fE = [&](uint32_t dd) { return g.info(f)->trans_bes.at(E).at(dd); };
          if (d == 0) logged(d, g.Iff(g.v(n, S, 0), g.v(f, B, 0)));
          else logged(d, g.Iff(g.v(n, S, d), g.Ite(l_i, fE(d - 1), g.v(f, B, d))));
          // The last depth stands for its own repetition as well, so it is also tied to the end
          // state at the same settled depth. This comes on top of the constraint above.
          if (d == P) {
            const uint32_t w = std::min(P, g.pd(f));
            logged(d, g.Iff(g.v(n, S, d), g.Ite(l_i, g.v(f, E, w), g.v(f, B, w))));
          }
        } else {
          // With the loop 2..3 and P = 1, step 2 at depth 0 follows step 1, and at depth 1 it
          // follows the end state at depth 0. Step 3 at depth 1 follows step 2 at depth 1, because
          // its own selector is false.
          node_ptr prev = d == 0 ? g.v(n, B, 0) : g.Ite(l_i, g.v(n, E, d - 1), g.v(n, B, d));
          logged(d, rule(prev));
          if (d == P) logged(d, rule(g.Ite(l_i, g.v(n, E, d), g.v(n, B, d))));
        }
      }
    }
    // The rest compares neighbouring depths and the end state within the loop: H f can only turn
    // false as the history grows, and O f can only turn true.
    if (!opt) return;
    for (uint32_t d = 0; d < P; ++d) {
      if (t == OP_HISTORICAL) {
        logged(d, g.Imp(il, g.Imp(g.v(n, S, d + 1), g.v(n, S, d))));
        logged(d, g.Imp(il, g.Imp(g.v(n, E, d), g.v(n, S, d))));
      } else if (t == OP_ONCE) {
        logged(d, g.Imp(il, g.Imp(g.v(n, S, d), g.v(n, S, d + 1))));
        logged(d, g.Imp(il, g.Imp(g.v(n, S, d), g.v(n, E, d))));
      }
    }
  });
  return g.take();
}

NodeList_ptr trux_sbmc_unroll_invariant(TruxEnc_ptr enc, node_ptr formula, int prev, int k,
                                        trux_sbmc_state_vars_ptr vars, trux_sbmc_inloop_array* inloop,
                                        trux_sbmc_info_map_ptr map, node_ptr loop_exists, bool opt)
{
  // Covers the steps after prev up to k, so bounds already unrolled are not repeated. With prev =
  // 2 and k = 4 it adds steps 3 and 4, a negative prev starts at step 0, and prev = k gives an
  // empty list.
  Gen g(enc, map);
  for (int i = prev < 0 ? 0 : prev + 1; i <= k; ++i) {
    // InLoop must have been built for each step in the range; a null entry is an error and a
    // missing one throws.
    node_ptr il = inloop->at((size_t)i);
    if (il == nullptr) ErrorMgr_internal_error(ErrorMgr_of(g.env), "%s:%d: Should not happen", __FILE__, __LINE__);
    const unsigned S = trux_sbmc_real_k((unsigned)i);
    node_ptr l_i = g.at(trux_sbmc_state_vars_get_l_var(vars), S);
    node_ptr ls_i = g.at(trux_sbmc_state_vars_get_LastState_var(vars), S);
    for (bool future : {true, false}) {
      NodeList_ptr part = future ? trux_sbmc_unroll_invariant_f(enc, formula, (unsigned)i, map, il, l_i, ls_i, loop_exists, opt)
                                 : trux_sbmc_unroll_invariant_p(enc, formula, (unsigned)i, map, il, l_i, opt);
      NODE_LIST_FOREACH(part, it) g.append((node_ptr)NodeList_get_elem_at(part, it));
      // Only the list container is dropped here; its formulas live on in the combined list.
      NodeList_destroy(part);
    }
  }
  return g.take();
}

NodeList_ptr trux_sbmc_unroll_invariant_propositional(TruxEnc_ptr enc, node_ptr formula, unsigned i,
                                                      trux_sbmc_info_map_ptr map, node_ptr il, node_ptr l_i, bool opt)
{
  // Defines constants, connectives and atoms that have variables, but adds no expansion for
  // temporal operators. The auxiliary records and the binding to the loop start are still produced
  // for temporal nodes, so both can be needed from this pass.
  Gen g(enc, map);
  const unsigned S = trux_sbmc_real_k(i);
  if (g.vb(2)) StreamMgr_print_error(StreamMgr_of(g.env), "Unrolling k-invariant propositional stuff at time %u\n", i);
  g.walk(formula, [&](node_ptr n) {
    const int t = node_get_type(n);
    g.check_nnf(n, "trux_sbmc_unroll_invariant_propositional");
    trux_sbmc_node_info* r = g.info(n);
    const uint32_t P = r->past_depth;
    if (!r->trans_vars.empty()) {
      if (t == TRUEEXP || t == FALSEEXP) {
        g.add(g.Iff(g.v(n, S, 0), t == TRUEEXP ? g.T() : g.F()));
      } else if (t == AND || t == OR) {
        for (uint32_t d = 0; d <= P; ++d) {
          node_ptr a = g.v(car(n), S, d), b = g.v(cdr(n), S, d);
          g.add(g.Iff(g.v(n, S, d), t == OR ? g.Or(a, b) : g.And(a, b)));
        }
      } else if (t == NOT) {
        for (uint32_t d = 0; d <= P; ++d) g.add(g.Iff(g.v(n, S, d), g.Not(g.v(car(n), S, d))));
      } else if (trux_sbmc_is_atom(n)) {
        g.add(g.Iff(g.v(n, S, 0), g.at(n, S)));
      }
    }
    if (r->aux_F_node != nullptr) {
      node_ptr now = g.at(r->aux_F_node, S);
      // The same recurrence as in trux_sbmc_unroll_invariant_f, again reading the previous step
      // through index S - 1.
      g.add(i == 0 ? g.Iff(now, g.F()) : g.Iff(now, g.Or(g.at(r->aux_F_node, S - 1), g.And(il, g.v(n, S, P)))));
      if (opt) g.add(g.Imp(now, g.at(r->aux_F_node, E)));
    }
    if (r->aux_G_node != nullptr) {
      node_ptr now = g.at(r->aux_G_node, S);
      g.add(i == 0 ? g.Iff(now, g.T()) : g.Iff(now, g.And(g.at(r->aux_G_node, S - 1), g.Or(g.Not(il), g.v(n, S, P)))));
      if (opt) g.add(g.Imp(g.at(r->aux_G_node, E), now));
    }
    if (!r->trans_vars.empty()) {
      // Ties the loop start to step i when its selector is true, whatever the kind of the node.
      for (uint32_t d = 0; d <= P; ++d) g.add(g.Imp(l_i, g.Iff(g.v(n, L, d), g.v(n, S, d))));
    }
  });
  return g.take();
}

NodeList_ptr trux_sbmc_formula_dependent(TruxEnc_ptr enc, node_ptr formula, int k, trux_sbmc_info_map_ptr map)
{
  // Closes the formula's encoding at bound k. These constraints must be withdrawn before the next
  // bound, since otherwise E would be equated with two different steps.
  Gen g(enc, map);
  const unsigned K = trux_sbmc_real_k((unsigned)k), K1 = trux_sbmc_real_k((unsigned)k + 1);
  if (g.vb(2)) Logger_log(g.logger, "Creating the formula specific k-dependent constraints for k=%d\n", k);
  g.walk(formula, [&](node_ptr n) {
    g.check_nnf(n, "trux_sbmc_formula_dependent");
    trux_sbmc_node_info* r = g.info(n);
    const uint32_t P = r->past_depth;
    const bool log = g.vb(6);
    // Nodes without variables are skipped: their entries are expressions over their children,
    // which follow from the equalities added for the variables beneath them.
    if (!r->trans_vars.empty()) {
      for (uint32_t d = 0; d <= P; ++d) {
        node_ptr c = g.Iff(g.v(n, E, d), g.v(n, K, d));
        g.add(c);
        if (log) Logger_nlog(g.logger, g.printer, "  ([[f]]_E^%d <=> [[f]]_%u^%d): %N\n", (int)d, (unsigned)k, (int)d, c);
      }
      for (uint32_t d = 0; d <= P; ++d) {
        // The step after the bound is the loop start on the next pass. With P = 1, depth 0 at k +
        // 1 reads L at depth 1, and so does depth 1. When there is no loop, L is FALSE and so is
        // step k + 1.
        node_ptr c = g.Iff(g.v(n, K1, d), g.v(n, L, std::min(d + 1, P)));
        g.add(c);
        if (log) {
          Logger_nlog(g.logger, g.printer, "  ([[f]]_%d^%d <=> [[f]]_L^%d): %N\n", k + 1, (int)d, (int)std::min(d + 1, P), c);
        }
      }
    }
    if (r->aux_F_node != nullptr) {
      // The records at the end become those of step k, which by then have taken in the entire
      // loop. The base constraints read them at E.
      node_ptr c = g.Iff(g.at(r->aux_F_node, E), g.at(r->aux_F_node, K));
      g.add(c);
      if (log) Logger_nlog(g.logger, g.printer, "  <<Ff>>_E <=> <<Ff>>_%d: %N\n", k, c);
    }
    if (r->aux_G_node != nullptr) {
      node_ptr c = g.Iff(g.at(r->aux_G_node, E), g.at(r->aux_G_node, K));
      g.add(c);
      if (log) Logger_nlog(g.logger, g.printer, "  <<Gf>>_E <=> <<Gf>>_%d: %N\n", k, c);
    }
  });
  return g.take();
}

NodeList_ptr trux_sbmc_dependent(TruxEnc_ptr enc, node_ptr formula, int k, trux_sbmc_state_vars_ptr vars,
                                 trux_sbmc_inloop_array* inloop, node_ptr loop_exists, trux_sbmc_info_map_ptr map)
{
  // Collects what holds for this bound only: the system part first, then the formula's own
  // constraints. The InLoop entry of step k and the state vector of step k + 1 have to exist.
  Gen g(enc, map);
  const unsigned K = trux_sbmc_real_k((unsigned)k);
  // Step k + 1 lies beyond the path and cannot be chosen as its loop start.
  node_ptr c = g.Iff(g.at(trux_sbmc_state_vars_get_l_var(vars), trux_sbmc_real_k((unsigned)k + 1)), g.F());
  g.append(c);
  g.log2("Forced (l_" + std::to_string(k + 1) + " <=> FALSE)", c);
  // Makes the end state a copy of step k, so that entries at E written directly over system
  // variables get the values of the bound's last state.
  c = trux_sbmc_equal_vectors_formula(enc, trux_sbmc_state_vars_get_simple_path_system_vars(vars), E, K);
  g.append(c);
  g.log2("Forced (s_E = s_" + std::to_string(k) + ")", c);
  // A loop exists exactly when one of the selectors up to k is true. At k = 0 InLoop_0 is FALSE,
  // so only a finite path of one state is considered.
  c = g.Iff(loop_exists, inloop->at((size_t)k));
  g.append(c);
  g.log2("Forced (LoopExists <=> InLoop_" + std::to_string(k) + ")", c);
  NodeList_ptr own = trux_sbmc_formula_dependent(enc, formula, k, map);
  NODE_LIST_FOREACH(own, it) g.append((node_ptr)NodeList_get_elem_at(own, it));
  NodeList_destroy(own);
  return g.take();
}
