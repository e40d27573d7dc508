// Incremental SBMC (incremental and complete bounded model checking for
// full past-time LTL): the subformula information and translation vectors,
// InLoop and simple paths, the base, step and bound-dependent constraints of
// every operator, and the drivers over increasing bounds.
//
// Positions: L (state index 0), E (1), step i (i + 2); a position's state
// index is the time of its variables in the encoding. x[s] is variable x at
// the time of s; phi[s, d] the translation of subformula phi at s and past
// depth d, entry d of its vector at s.
#include "tarvo/core/bmc/sbmc/sbmcIncr.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/bmcCheck.h"
#include "tarvo/core/bmc/bmcModel.h"
#include "tarvo/core/bmc/sbmc/sbmcUtils.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropRewriter.h"
#include "tarvo/core/sat/sat.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/lsList.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

// The layer is created, committed, removed and looked up by this name, so setup and shutdown must
// use the same constant.
constexpr const char* kLayer = "LTL translation vars";
constexpr const char* kArtifacts = "Artifacts Class";

/* ------------------------------------------------------------ context */

// What every builder reads from its encoding.
struct Ctx {
  TarvoEnv_ptr env;
  BeEnc_ptr enc;
  Be_Manager_ptr mgr;
  SymbTable_ptr st;
  OptsHandler_ptr opts;
  Logger_ptr logger;
  MasterPrinter_ptr printer;
  ErrorMgr_ptr err;

  // Collects borrowed pointers and owns nothing, so each builder can make its own on the stack. A
  // Ctx is valid as long as its encoding is.
  explicit Ctx(BeEnc_ptr e) : enc(e) {
    env = EnvObject_get_environment(ENV_OBJECT(enc));
    mgr = BeEnc_get_be_manager(enc);
    st = BaseEnc_get_symb_table(BASE_ENC(enc));
    opts = OptsHandler_of(env);
    logger = Logger_of(env);
    printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
    err = ErrorMgr_of(env);
  }

  bool ge(int level) const { return opt_verbose_level_ge(opts, level); }
  bool gt(int level) const { return opt_verbose_level_gt(opts, level); }
  void flush_log() const { std::fflush(Logger_get_stream(logger)); }
  void dump(be_ptr f) const {
    FILE* out = Logger_get_stream(logger);
    Be_DumpSexpr(mgr, f, out);
    std::fflush(out);
  }
  // The end of a constraint's log line: at level 6 or more ": " and its
  // circuit, then the newline.
  void end_constraint(be_ptr f) const {
    if (ge(6)) {
      Logger_log(logger, ": ");
      dump(f);
    }
    Logger_log(logger, "\n");
  }
  // At level 6 or more: the constraint's name, its circuit and a newline.
  void trace_constraint(be_ptr f, const char* fmt, va_list ap) const {
    if (!ge(6)) return;
    // Names longer than 511 characters are cut in the log; the constraint itself is not affected.
    // Below level 6 the variable arguments are never read.
    char name[512];
    std::vsnprintf(name, sizeof(name), fmt, ap);
    OStream_print_text(Logger_get_ostream(logger), name);
    dump(f);
    Logger_log(logger, "\n");
  }
  // Puts a constraint at the front of a list (traced at level 6).
  __attribute__((format(printf, 4, 5))) void front(lsList out, be_ptr f, const char* fmt, ...) const {
    va_list ap;
    va_start(ap, fmt);
    trace_constraint(f, fmt, ap);
    va_end(ap);
    // Adding at the front means that a builder's list comes out in reverse order of creation. The
    // list is read as a conjunction, so the order does not change its meaning.
    lsNewBegin(out, (lsGeneric)f, nullptr);
  }
  // Appends a constraint to a list (traced at level 6).
  __attribute__((format(printf, 4, 5))) void back(lsList out, be_ptr f, const char* fmt, ...) const {
    va_list ap;
    va_start(ap, fmt);
    trace_constraint(f, fmt, ap);
    va_end(ap);
    lsNewEnd(out, (lsGeneric)f, nullptr);
  }

  be_ptr T() const { return Be_Truth(mgr); }
  be_ptr F() const { return Be_Falsity(mgr); }
  be_ptr and_(be_ptr a, be_ptr b) const { return Be_And(mgr, a, b); }
  be_ptr or_(be_ptr a, be_ptr b) const { return Be_Or(mgr, a, b); }
  be_ptr not_(be_ptr a) const { return Be_Not(mgr, a); }
  be_ptr iff(be_ptr a, be_ptr b) const { return Be_Iff(mgr, a, b); }
  be_ptr imp(be_ptr a, be_ptr b) const { return Be_Implies(mgr, a, b); }
  be_ptr ite(be_ptr c, be_ptr a, be_ptr b) const { return Be_Ite(mgr, c, a, b); }
  // The time is a state index and not a step of the path: callers convert a step with sbmc_real_k
  // first. Passing step 0 as it is would address the position L.
  be_ptr at(node_ptr x, unsigned time) const { return BeEnc_name_to_timed(enc, x, (int)time); }
  bool is_input(node_ptr n) const { return SymbTable_is_symbol_input_var(st, n); }

  [[noreturn]] void should_not_happen(int line) const {
    ErrorMgr_internal_error(err, "%s:%d: Should not happen", __FILE__, line);
  }
  [[noreturn]] void not_nnf(int line) const { ErrorMgr_internal_error(err, "%s:%d: Formula not in NNF\n", __FILE__, line); }
  [[noreturn]] void not_implemented(node_ptr n, const char* text, int line) const {
    StreamMgr_nprint_error(StreamMgr_of(env), printer, "%N", n);
    ErrorMgr_internal_error(err, text, __FILE__, line);
  }

  /* subformula records and their vectors */

  sbmc_node_info* info(hash_ptr map, node_ptr n) const {
    sbmc_node_info* r = sbmc_node_info_assoc_find(map, n);
    // A missing record means that the walk met a node which sbmc_init_LTL_info did not see, for
    // instance because the formula was rebuilt in between.
    if (r == nullptr) should_not_happen(__LINE__);
    return r;
  }
  unsigned pd(hash_ptr map, node_ptr n) const { return sbmc_node_info_get_past_depth(info(map, n)); }
  bool has_vars(hash_ptr map, node_ptr n) const { return sbmc_node_info_get_trans_vars(info(map, n)) != nullptr; }
  node_ptr var(hash_ptr map, node_ptr n, unsigned d) const {
    return array_fetch(node_ptr, sbmc_node_info_get_trans_vars(info(map, n)), (int)d);
  }
  // n[s, min(d, pd(n))]
  be_ptr tr(hash_ptr map, node_ptr n, unsigned s, unsigned d) const {
    // The vector at s must have been made by sbmc_init_state_vector before. Depths beyond the
    // operand's own are clamped, because its value no longer changes there: in p & O q the
    // conjunction has depth 1, and its entry 1 reads entry 1 of O q but entry 0 of p.
    sbmc_node_info* r = info(map, n);
    auto* vec = array_fetch(array_t*, sbmc_node_info_get_trans_bes(r), (int)s);
    if (vec == nullptr) should_not_happen(__LINE__);
    return array_fetch(be_ptr, vec, (int)std::min(d, sbmc_node_info_get_past_depth(r)));
  }
  // Auxiliary variables hang on the operand and not on the operator. They exist only for operands
  // of F and G and for right operands of U and R, so AF and AG may be asked for those alone.
  be_ptr AF(hash_ptr map, node_ptr n, unsigned s) const { return at(sbmc_node_info_get_aux_F_node(info(map, n)), s); }
  be_ptr AG(hash_ptr map, node_ptr n, unsigned s) const { return at(sbmc_node_info_get_aux_G_node(info(map, n)), s); }
};

bool is_atom(int t) { return t == ARRAY || t == ATOM || t == DOT || t == BIT; }
bool is_unary(int t) {
  return t == NOT || t == OP_NEXT || t == OP_GLOBAL || t == OP_FUTURE || t == OP_PREC || t == OP_NOTPRECNOT ||
         t == OP_HISTORICAL || t == OP_ONCE;
}
bool is_binary(int t) {
  return t == AND || t == OR || t == IMPLIES || t == IFF || t == XOR || t == XNOR || t == UNTIL || t == RELEASES ||
         t == SINCE || t == TRIGGERED;
}
// These operators count as binary, so the walk descends into them and the depth computation
// accepts them, yet the constraint builders stop with an error when they meet one. The formula
// must be in negation normal form by then.
bool is_outside_nnf(int t) { return t == IMPLIES || t == IFF || t == XOR || t == XNOR; }

/* ---------------------------------------------------------- traversal */

// The worklist walk shared by every builder: the front item pushes its
// unhandled operands to the front (left, then right, so the right one is
// handled first) and stays; a node whose operands are handled is handled
// and removed. `handled` tells (the visited set, or the map of records).
template <class Handled, class Handle>
void walk(ErrorMgr_ptr err, node_ptr phi, Handled handled, Handle handle) {
  // The worklist is released on every way out, an error report too.
  struct Work {
    lsList list = lsCreate();
    ~Work() { lsDestroy(list, nullptr); }
  } w;
  lsList work = w.list;
  lsNewBegin(work, (lsGeneric)phi, nullptr);
  while (lsLength(work) > 0) {
    lsGeneric front = nullptr;
    if (lsFirstItem(work, &front, nullptr) != lsStatusOk || front == nullptr) {
      ErrorMgr_internal_error(err, "%s:%d: Should not happen", __FILE__, __LINE__);
    }
    auto n = (node_ptr)front;
    // A node can be on the worklist twice, as the operand of p U p is. The second copy finds the
    // node handled and is just removed.
    if (!handled(n)) {
      const int t = node_get_type(n);
      // A node type that is neither unary nor binary is treated as a leaf and passed to the
      // handler, which has to reject the types it does not know.
      node_ptr left = is_unary(t) || is_binary(t) ? car(n) : nullptr;
      node_ptr right = is_binary(t) ? cdr(n) : nullptr;
      bool pushed = false;
      if (left != nullptr && !handled(left)) {
        lsNewBegin(work, (lsGeneric)left, nullptr);
        pushed = true;
      }
      if (right != nullptr && !handled(right)) {
        lsNewBegin(work, (lsGeneric)right, nullptr);
        pushed = true;
      }
      if (pushed) continue;
      // After this call handled(n) must be true. The item is removed either way, but a parent
      // still waiting on the list would otherwise push it again and the loop would not end.
      handle(n);
    }
    lsGeneric removed = nullptr;
    if (lsDelBegin(work, &removed) != lsStatusOk) ErrorMgr_internal_error(err, "%s:%d: Should not happen", __FILE__, __LINE__);
  }
}

// The walk with a visited set.
template <class Handle>
void walk_once(const Ctx& c, node_ptr phi, Handle handle) {
  struct Visited {
    hash_ptr set = sbmc_set_create();
    ~Visited() { sbmc_set_destroy(set); }
  } v;
  hash_ptr visited = v.set;
  walk(c.err, phi, [&](node_ptr n) { return sbmc_set_is_in(visited, n); },
       [&](node_ptr n) {
         // The node is marked after the handler returns, and the mark does not depend on what the
         // handler did: an early return inside it, as for future operators in
         // sbmc_unroll_invariant_p, still counts as handled.
         handle(n);
         sbmc_set_insert(visited, n);
       });
}

}  // namespace

/* ------------------------------------------------------------ information */

hash_ptr sbmc_init_LTL_info(TarvoEnv_ptr env, SymbLayer_ptr layer, node_ptr ltl_formula, lsList state_vars_pd0,
                            lsList state_vars_pdx, lsList state_vars_aux, bool force_state_vars,
                            bool do_virtual_unrolling) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  Logger_ptr logger = Logger_of(env);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  ErrorMgr_ptr err = ErrorMgr_of(env);
  hash_ptr map = sbmc_node_info_assoc_create();
  if (opt_verbose_level_ge(opts, 4)) {
    Logger_nlog(logger, printer, "Computing the past depth information and allocating variables for %N\n",
                ltl_formula);
  }
  // One counter serves translation and auxiliary variables alike, so that the numbering of fresh
  // variables runs on over the whole formula.
  unsigned counter = 0;
  auto pd = [&](node_ptr n) {
    sbmc_node_info* r = sbmc_node_info_assoc_find(map, n);
    if (r == nullptr) ErrorMgr_internal_error(err, "%s:%d: Should not happen", __FILE__, __LINE__);
    return sbmc_node_info_get_past_depth(r);
  };
  auto give_vars = [&](node_ptr n, sbmc_node_info* r) {
    sbmc_allocate_trans_vars(env, r, layer, state_vars_pd0, state_vars_pdx, &counter);
    sbmc_print_varmap(env, nullptr, n, r);
  };
  // The walk of the other builders, with "handled" meaning "has a record".
  auto handled = [&](node_ptr n) { return sbmc_node_info_assoc_find(map, n) != nullptr; };
  walk(err, ltl_formula, handled, [&](node_ptr n) {
    // The past depth says how many passes of the loop can differ before the value of a subformula
    // repeats. Each past operator adds one to its operands' maximum, and the others take the
    // maximum over. For F (p S O q): O q has 1, the S has max(0, 1) + 1 = 2, and the F has 2.
    const int t = node_get_type(n);
    unsigned depth = 0;
    bool vars = false;
    switch (t) {
      case ARRAY: case FALSEEXP: case TRUEEXP: case ATOM: case DOT: case BIT: break;
      case AND: case OR: case IMPLIES: case IFF: case XOR: case XNOR: depth = std::max(pd(car(n)), pd(cdr(n))); break;
      case NOT: depth = pd(car(n)); break;
      case UNTIL: case RELEASES: depth = std::max(pd(car(n)), pd(cdr(n))); vars = true; break;
      case SINCE: case TRIGGERED: depth = std::max(pd(car(n)), pd(cdr(n))) + 1; vars = true; break;
      case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: depth = pd(car(n)); vars = true; break;
      case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL: case OP_ONCE: depth = pd(car(n)) + 1; vars = true; break;
      default: ErrorMgr_internal_error(err, "%s:%d: Something not yet implemented\n", __FILE__, __LINE__);
    }
    sbmc_node_info* r = sbmc_alloc_node_info();
    // Without virtual unrolling all records get depth 0. Vectors then have a single entry, and
    // each loop through the depths in the builders runs once.
    sbmc_node_info_set_past_depth(r, do_virtual_unrolling ? depth : 0);
    sbmc_node_info_assoc_insert(map, n, r);
    if (opt_verbose_level_ge(opts, 6)) {
      Logger_nlog(logger, printer, " The past depth of %N is %u\n", n, sbmc_node_info_get_past_depth(r));
    }
    if (vars || force_state_vars) give_vars(n, r);
    // These three operators read their operand at a neighbouring step. The operand therefore needs
    // variables of its own, so that its values at E and at step k+1 can be tied to the loop; a
    // plain atom would be unconstrained at k+1. The null test keeps an operand that already has
    // variables from getting a second set.
    if (t == OP_NEXT || t == OP_PREC || t == OP_NOTPRECNOT) {
      sbmc_node_info* f = sbmc_node_info_assoc_find(map, car(n));
      if (sbmc_node_info_get_trans_vars(f) == nullptr) give_vars(car(n), f);
    }
    if (t == UNTIL || t == OP_FUTURE) {
      node_ptr g = t == UNTIL ? cdr(n) : car(n);
      sbmc_node_info* gi = sbmc_node_info_assoc_find(map, g);
      // One auxiliary variable serves all operators over the same operand: in (p U q) & F q both
      // read the one attached to q. It records whether q has held at some step inside the loop so
      // far.
      if (sbmc_node_info_get_aux_F_node(gi) == nullptr) {
        node_ptr x = sbmc_1_fresh_state_var(env, layer, &counter);
        sbmc_node_info_set_aux_F_node(gi, x);
        lsNewBegin(state_vars_aux, (lsGeneric)x, nullptr);
        sbmc_print_Fvarmap(env, nullptr, x, g);
      }
    }
    if (t == RELEASES || t == OP_GLOBAL) {
      node_ptr g = t == RELEASES ? cdr(n) : car(n);
      sbmc_node_info* gi = sbmc_node_info_assoc_find(map, g);
      // The dual case: the variable records whether the operand has held at all steps of the loop
      // so far.
      if (sbmc_node_info_get_aux_G_node(gi) == nullptr) {
        node_ptr x = sbmc_1_fresh_state_var(env, layer, &counter);
        sbmc_node_info_set_aux_G_node(gi, x);
        lsNewBegin(state_vars_aux, (lsGeneric)x, nullptr);
        sbmc_print_Gvarmap(env, nullptr, x, g);
      }
    }
  });
  return map;
}

/* ---------------------------------------------------- translation vectors */

void sbmc_init_state_vector(const BeEnc_ptr be_enc, const node_ptr ltl_formula, const hash_ptr info_map,
                            const unsigned i_real, const node_ptr LastState_var, const be_ptr be_LoopExists) {
  const Ctx c(be_enc);
  // The step's text goes on every way out, an error report too.
  const std::unique_ptr<char, void (*)(void*)> at_text(sbmc_real_k_string(i_real), std::free);
  char* at_s = at_text.get();
  if (c.ge(2)) {
    Logger_log(c.logger, "Initializing state vector at time %s\n", at_s);
    std::fflush(StreamMgr_get_error_stream(StreamMgr_of(c.env)));
  }
  // p[s], masked at the last state when p is an input.
  auto masked = [&](be_ptr v) { return c.and_(v, c.or_(c.not_(c.at(LastState_var, i_real)), be_LoopExists)); };
  // Operands come first in the walk, so their entries at this position are filled when an AND, OR
  // or NOT combines them below. Vectors at other positions are not read here.
  walk_once(c, ltl_formula, [&](node_ptr n) {
    sbmc_node_info* r = c.info(info_map, n);
    if (c.ge(6)) Logger_nlog(c.logger, c.printer, " %N\n", n);
    const int t = node_get_type(n);
    if (is_outside_nnf(t)) c.not_nnf(__LINE__);
    const unsigned P = sbmc_node_info_get_past_depth(r);
    array_t* bes = sbmc_node_info_get_trans_bes(r);
    while (array_count(bes) <= (int)i_real) array_insert_last(array_t*, bes, (array_t*)nullptr);
    auto* vec = array_fetch(array_t*, bes, (int)i_real);
    // Padding and reuse make the call repeatable for a position: an existing vector is kept and
    // its entries are overwritten with the same values.
    if (vec == nullptr) {
      vec = array_alloc(be_ptr, (int)P + 1);
      for (unsigned d = 0; d <= P; ++d) array_insert(be_ptr, vec, (int)d, (be_ptr)nullptr);
      array_insert(array_t*, bes, (int)i_real, vec);
    }
    array_t* vars = sbmc_node_info_get_trans_vars(r);
    const bool leaf = is_atom(t) || t == TRUEEXP || t == FALSEEXP;
    for (unsigned d = 0; d <= P; ++d) {
      be_ptr val = nullptr;
      // A subformula with variables is represented by those variables here, and what they mean is
      // laid down by the base, step and bound-dependent constraints. One without variables is
      // represented directly by its circuit, which needs no constraint.
      if (vars != nullptr && (leaf || is_unary(t) || is_binary(t))) {
        val = c.at(array_fetch(node_ptr, vars, leaf ? 0 : (int)d), i_real);
        if (c.ge(6)) Logger_log(c.logger, "  at depth %u: ", leaf ? 0u : d);
      } else if (t == FALSEEXP || t == TRUEEXP) {
        val = t == TRUEEXP ? c.T() : c.F();
        if (c.ge(6)) Logger_log(c.logger, t == TRUEEXP ? "  [[TRUE]]_%s^0 := TRUE: " : "  [[FALSE]]_%s^0 := FALSE: ", at_s);
      } else if (is_atom(t)) {
        val = c.at(n, i_real);
        // An input at the last state belongs to a transition that exists only if the path loops
        // back. Without a loop the atom therefore reads false there, whatever the solver gives to
        // the variable.
        if (LastState_var != nullptr && c.is_input(n)) {
          val = masked(val);
          if (c.ge(6)) Logger_log(c.logger, "  [[p]]_%s^0 := p_%s & (!LastState_%s | LoopExists): ", at_s, at_s, at_s);
        } else if (c.ge(6)) {
          Logger_log(c.logger, "  [[p]]_%s^0 := p_%s: ", at_s, at_s);
        }
      } else if (t == OR || t == AND) {
        be_ptr a = c.tr(info_map, car(n), i_real, d), b = c.tr(info_map, cdr(n), i_real, d);
        val = t == OR ? c.or_(a, b) : c.and_(a, b);
        if (c.ge(6)) {
          Logger_log(c.logger, t == OR ? "  [[f | g]]_%s^%d := [[f]]_%s^%d | [[g]]_%s^%d: "
                                       : "  [[f & g]]_%s^%d := [[f]]_%s^%d & [[g]]_%s^%d: ",
                     at_s, (int)d, at_s, (int)d, at_s, (int)d);
        }
      } else if (t == NOT) {
        val = c.not_(c.tr(info_map, car(n), i_real, d));
        // The negation is masked as well, so that without a loop neither p nor !p holds at the
        // last state. With p true and the mask false, the entry of p is false, its negation is
        // true, and the mask brings the result back to false.
        if (LastState_var != nullptr && c.is_input(car(n))) {
          val = masked(val);
          if (c.ge(6)) {
            Logger_log(c.logger, "  [!f]]_%s^%d := ![[f]]_%s^%d & (!LastState_%s | LoopExists): ", at_s, (int)d, at_s,
                       (int)d, at_s);
          }
        } else if (c.ge(6)) {
          Logger_log(c.logger, "  [!f]]_%s^%d := ![[f]]_%s^%d: ", at_s, (int)d, at_s, (int)d);
        }
      } else {
        c.not_implemented(n, "%s:%d: Something not implemented", __LINE__);
      }
      array_insert(be_ptr, vec, (int)d, val);
      if (c.ge(6)) {
        c.dump(val);
        Logger_log(c.logger, "\n");
      }
    }
  });
}

// The conjunction of x[i] <-> x[j] over the list, both given as state indexes. An empty list gives
// TRUE, so "the vectors differ" is then FALSE and contributes nothing to a simple-path constraint.
be_ptr sbmc_equal_vectors_formula(const BeEnc_ptr be_enc, lsList vars, const unsigned i_real,
                                  const unsigned j_real) {
  const Ctx c(be_enc);
  be_ptr r = c.T();
  lsGen gen = lsStart(vars);
  lsGeneric x;
  while (lsNext(gen, &x, nullptr) == lsStatusOk) {
    r = c.and_(r, c.iff(c.at((node_ptr)x, i_real), c.at((node_ptr)x, j_real)));
  }
  lsFinish(gen);
  return r;
}

// InLoop_i means that the loop starts at step i or earlier. The returned constraint InLoop_(i-1)
// => !l_i allows at most one start: with l_2 true, InLoop_1 is false, InLoop_2 and InLoop_3 are
// true, and l_3 is ruled out. Steps must be built in ascending order, since each uses the one
// before.
be_ptr sbmc_build_InLoop_i(const BeEnc_ptr be_enc, const state_vars_struct_ptr state_vars, array_t* InLoop_array,
                           const unsigned i_model) {
  const Ctx c(be_enc);
  const int i = (int)i_model;
  while (array_count(InLoop_array) <= i) array_insert_last(be_ptr, InLoop_array, (be_ptr)nullptr);
  if (i == 0) {
    // Step 0 cannot be inside the loop, so its entry is the constant FALSE and there is no
    // constraint to return; the caller has to expect null.
    if (array_fetch(be_ptr, InLoop_array, 0) != nullptr) return nullptr;
    array_insert(be_ptr, InLoop_array, 0, c.F());
    if (c.ge(2)) {
      Logger_log(c.logger, "Constructed InLoop_%d := FALSE", 0);
      c.end_constraint(c.F());
    }
    return nullptr;
  }
  be_ptr prev = array_fetch(be_ptr, InLoop_array, i - 1);
  if (prev == nullptr) c.should_not_happen(__LINE__);
  be_ptr l_i = c.at(sbmc_state_vars_get_l_var(state_vars), sbmc_real_k(i_model));
  be_ptr result = c.imp(prev, c.not_(l_i));
  if (c.ge(2)) {
    Logger_log(c.logger, "Created the constraint (InLoop_%d => !l_%d)", i - 1, i);
    c.end_constraint(result);
  }
  // The array works as a cache: asking for the same step again returns the constraint but keeps
  // the stored circuit.
  if (array_fetch(be_ptr, InLoop_array, i) == nullptr) {
    be_ptr il = c.or_(prev, l_i);
    array_insert(be_ptr, InLoop_array, i, il);
    if (c.ge(2)) {
      Logger_log(c.logger, "Constructed InLoop_%d := InLoop_%d | l_%d", i, i - 1, i);
      c.end_constraint(il);
    }
  }
  return result;
}

// Returns one constraint per earlier step i, saying that i and k are not the same in everything
// that matters for continuing the path. For k = 2 these are the pairs (0,2) and (1,2); for k = 0
// the list is empty. InLoop must have been built up to k.
lsList sbmc_SimplePaths(const BeEnc_ptr be_enc, const state_vars_struct_ptr state_vars, array_t* InLoop_array,
                        const unsigned k) {
  const Ctx c(be_enc);
  lsList out = lsCreate();
  const unsigned tk = sbmc_real_k(k);
  be_ptr il_k = array_fetch(be_ptr, InLoop_array, (int)k);
  for (unsigned i = 0; i < k; ++i) {
    const unsigned ti = sbmc_real_k(i);
    be_ptr il_i = array_fetch(be_ptr, InLoop_array, (int)i);
    auto differ = [&](lsList vars) { return c.not_(sbmc_equal_vectors_formula(be_enc, vars, ti, tk)); };
    // Two steps count as different when the system state, their being inside the loop or the
    // depth-0 translation differs.
    be_ptr first = c.or_(c.or_(differ(sbmc_state_vars_get_simple_path_system_vars(state_vars)),
                               c.not_(c.iff(il_i, il_k))),
                         differ(sbmc_state_vars_get_translation_vars_pd0(state_vars)));
    // Deeper entries and auxiliary variables describe later passes of the loop, so a difference in
    // them counts only when both steps are inside it.
    be_ptr second = c.and_(c.and_(il_i, il_k), c.or_(differ(sbmc_state_vars_get_translation_vars_pdx(state_vars)),
                                                     differ(sbmc_state_vars_get_translation_vars_aux(state_vars))));
    be_ptr sp = c.or_(first, second);
    lsNewEnd(out, (lsGeneric)sp, nullptr);
    if (c.ge(2)) {
      Logger_log(c.logger, "Created SimplePath_{%d,%d}", (int)i, (int)k);
      c.end_constraint(sp);
    }
  }
  return out;
}

/* ---------------------------------------------------- base constraints */

lsList sbmc_unroll_base(const BeEnc_ptr be_enc, const node_ptr ltl_formula, const hash_ptr info_map,
                        const be_ptr be_LoopExists, const bool do_optimization) {
  // Builds the constraints over L and E alone. They do not mention the bound, so they can be
  // forced once and stay in the solver for the whole run.
  const Ctx c(be_enc);
  const hash_ptr m = info_map;
  const be_ptr LE = be_LoopExists;
  const unsigned E = sbmc_E_state(), L = sbmc_L_state();
  lsList out = lsCreate();
  if (c.gt(1)) Logger_log(c.logger, "Creating the base constraints\n");
  walk_once(c, ltl_formula, [&](node_ptr n) {
    if (c.ge(6)) Logger_nlog(c.logger, c.printer, " %N\n", n);
    const int t = node_get_type(n);
    if (is_outside_nnf(t)) c.not_nnf(__LINE__);
    const bool vars = c.has_vars(m, n);
    const unsigned P = c.pd(m, n);
    const bool add = do_optimization;
    // The successor of E is L, one pass of the loop later, hence the next depth. With P = 2,
    // depths 0, 1 and 2 read L at 1, 2 and 2: after the deepest pass the values repeat.
    auto lnext = [&](unsigned d) { return c.tr(m, n, L, std::min(d + 1, P)); };
    node_ptr f = is_unary(t) || is_binary(t) ? car(n) : nullptr;
    node_ptr g = is_binary(t) ? cdr(n) : nullptr;
    switch (t) {
      case ARRAY: case ATOM: case DOT: case BIT:
        // Without variables the entry already is the atom itself, and the equivalence would say
        // nothing. Inputs are left out because their entries are masked at the last state.
        if (vars && add && !c.is_input(n)) c.front(out, c.iff(c.tr(m, n, E, 0), c.at(n, E)), " [[p]]_E^0 <=> p_E: ");
        break;
      case FALSEEXP: case TRUEEXP:
        if (vars && add) {
          c.front(out, c.iff(c.tr(m, n, E, 0), t == TRUEEXP ? c.T() : c.F()),
                  t == TRUEEXP ? " [[TRUE]]_E^0 <=> TRUE: " : " [[FALSE]]_E^0 <=> FALSE: ");
        }
        break;
      case OR: case AND:
        if (vars && add) {
          for (unsigned d = 0; d <= P; ++d) {
            be_ptr a = c.tr(m, f, E, d), b = c.tr(m, g, E, d);
            if (t == OR) c.front(out, c.iff(c.tr(m, n, E, d), c.or_(a, b)), " [[f | g]]_E^%u <=> [[f]]_E^%u | [[g]]_E^%u: ", d, d, d);
            else c.front(out, c.iff(c.tr(m, n, E, d), c.and_(a, b)), " [[f & g]]_E^%u <=> [[f]]_E^%u & [[g]]_E^%u: ", d, d, d);
          }
        }
        break;
      case NOT:
        if (vars && add && !c.is_input(f)) {
          for (unsigned d = 0; d <= P; ++d) {
            c.front(out, c.iff(c.tr(m, n, E, d), c.not_(c.tr(m, f, E, d))), " [[!f]]_E^%u <=> ![[f]]_E^%u: ", d, d);
          }
        }
        break;
      case UNTIL:
        // The step rule for U alone would accept a path on which f holds forever and g never
        // comes, each step passing the promise to the next. Requiring the auxiliary variable at E,
        // which is tied to step k, demands that g really occurs inside the loop.
        c.front(out, c.imp(LE, c.imp(c.tr(m, n, E, P), c.AF(m, g, E))), "  LoopExists => ([[fUg]]_E^%u => <<Fg>>_E): ", P);
        if (add) {
          for (unsigned d = 0; d <= P; ++d) {
            c.front(out, c.iff(c.tr(m, n, E, d), c.or_(c.tr(m, g, E, d), c.and_(c.tr(m, f, E, d), lnext(d)))),
                    " [[f U g]]_E^%u <=> [[g]]_E^%u | ([[f]]_E^%u & [[f U g]]_L^%u): ", d, d, d, std::min(d + 1, P));
          }
        }
        break;
      case RELEASES:
        // The dual guard: when g holds all around the loop, R must be true. The step rule alone
        // would also accept the solution in which R is false at each step.
        c.front(out, c.imp(LE, c.imp(c.AG(m, g, E), c.tr(m, n, E, P))), "  LoopExists => (<<Gg>>_E => [[fRg]]_E^%u): ", P);
        if (add) {
          for (unsigned d = 0; d <= P; ++d) {
            c.front(out, c.iff(c.tr(m, n, E, d), c.and_(c.tr(m, g, E, d), c.or_(c.tr(m, f, E, d), lnext(d)))),
                    " [[f R g]]_E^%u <=> [[g]]_E^%u & ([[f]]_E^%u | [[f R g]]_L^%u): ", d, d, d, std::min(d + 1, P));
          }
        }
        break;
      case OP_NEXT:
        // From E the next state is L in the following pass, so X reads its operand there and not
        // at a step of the path.
        if (add) {
          for (unsigned d = 0; d <= P; ++d) {
            c.front(out, c.iff(c.tr(m, n, E, d), c.tr(m, f, L, std::min(d + 1, P))), " [[X f]]_E^%u <=> [[f]]_L^%u: ", d,
                    std::min(d + 1, P));
          }
        }
        break;
      case OP_GLOBAL:
        c.front(out, c.imp(LE, c.imp(c.AG(m, f, E), c.tr(m, n, E, P))), "  LoopExists => (<<Gf>>_E => [[Gf]]_E^%u): ", P);
        if (add) {
          for (unsigned d = 0; d <= P; ++d) {
            c.front(out, c.iff(c.tr(m, n, E, d), c.and_(c.tr(m, f, E, d), lnext(d))),
                    " [[G f]]_E^%u <=> [[f]]_E^%u & [[G f]]_L^%u: ", d, d, std::min(d + 1, P));
          }
          // A deeper entry at E lies later on the unrolled path. What holds globally from an
          // earlier point holds from a later one too, so for P = 2 the chain is 0 => 1 => 2, and
          // the deepest entry implies that the operand holds throughout the loop.
          for (unsigned d = 0; d < P; ++d) {
            c.front(out, c.imp(c.tr(m, n, E, d), c.tr(m, n, E, d + 1)), " [[G f]]_E^%u => [[G f]]_E^%u: ", d, d + 1);
          }
          c.front(out, c.imp(c.tr(m, n, E, P), c.AG(m, f, E)), " [[G f]]_E^%u => <<Gf>>_E: ", P);
        }
        break;
      case OP_FUTURE:
        c.front(out, c.imp(LE, c.imp(c.tr(m, n, E, P), c.AF(m, f, E))), "  LoopExists => ([[Ff]]_E^%u => <<Ff>>_E): ", P);
        if (add) {
          for (unsigned d = 0; d <= P; ++d) {
            c.front(out, c.iff(c.tr(m, n, E, d), c.or_(c.tr(m, f, E, d), lnext(d))),
                    " [[F f]]_E^%u <=> [[f]]_E^%u | [[F f]]_L^%u: ", d, d, std::min(d + 1, P));
          }
          // For F the chain runs the other way: what is still to come from a later pass is also to
          // come from an earlier one, so depth 2 implies 1 and 1 implies 0.
          for (unsigned d = 0; d < P; ++d) {
            c.front(out, c.imp(c.tr(m, n, E, d + 1), c.tr(m, n, E, d)), " [[F f]]_E^%u => [[F f]]_E^%u: ", d + 1, d);
          }
          c.front(out, c.imp(c.AF(m, f, E), c.tr(m, n, E, P)), " <<Ff>>_E => [[F f]]_E^%u: ", P);
        }
        break;
      case OP_HISTORICAL:
        if (add) {
          // A deeper entry has a longer past behind it, so H there is the stronger statement and
          // implies the shallower one. O below is the dual and runs upwards.
          for (unsigned d = 0; d < P; ++d) {
            c.front(out, c.imp(c.tr(m, n, E, d + 1), c.tr(m, n, E, d)), " [[H f]]_E^%u => [[H f]]_E^%u: ", d + 1, d);
          }
        }
        break;
      case OP_ONCE:
        if (add) {
          for (unsigned d = 0; d < P; ++d) {
            c.front(out, c.imp(c.tr(m, n, E, d), c.tr(m, n, E, d + 1)), " [[O f]]_E^%u => [[O f]]_E^%u: ", d, d + 1);
          }
        }
        break;
      // The remaining past operators get no base constraint; sbmc_unroll_invariant_p defines them
      // step by step.
      case SINCE: case TRIGGERED: case OP_PREC: case OP_NOTPRECNOT: break;
      default: c.not_implemented(n, "%s:%d: Something not yet implemented\n", __LINE__);
    }
    if (vars) {
      if (c.ge(6)) Logger_nlog(c.logger, c.printer, " f: %N\n", n);
      for (unsigned d = 0; d <= P; ++d) {
        // Without a loop nothing may be assumed about the future after the last state, so the
        // values at L, which step k+1 copies, are false. A loop-free path can therefore witness F
        // p, but not G p, whose value would have to come from beyond the bound.
        c.front(out, c.imp(c.not_(LE), c.not_(c.tr(m, n, L, d))), " !LoopExists => ![[f]]_L^%u: ", d);
      }
    }
  });
  return out;
}

/* ---------------------------------------------------- step constraints */

lsList sbmc_unroll_invariant_f(const BeEnc_ptr be_enc, const node_ptr ltl_formula, const unsigned i_model,
                               const hash_ptr info_map, const be_ptr InLoop_i, const be_ptr l_i,
                               const be_ptr LastState_i, const be_ptr LoopExists, const bool do_optimization) {
  // Defines the future operators at step i from their operands at i and their own value at i + 1.
  // These constraints stay true for larger bounds, and the vectors must already exist for both i
  // and i + 1.
  const Ctx c(be_enc);
  const hash_ptr m = info_map;
  const unsigned i = i_model, S = sbmc_real_k(i), N = sbmc_real_k(i + 1), E = sbmc_E_state(), L = sbmc_L_state();
  lsList out = lsCreate();
  if (c.ge(2)) {
    Logger_log(c.logger, "Unrolling k-invariant future stuff at time %u\n", i);
    std::fflush(StreamMgr_get_error_stream(StreamMgr_of(c.env)));
  }
  walk_once(c, ltl_formula, [&](node_ptr n) {
    if (c.ge(6)) Logger_nlog(c.logger, c.printer, " Translating formula %N at timestep %u\n", n, i);
    const int t = node_get_type(n);
    if (is_outside_nnf(t)) c.not_nnf(__LINE__);
    const bool vars = c.has_vars(m, n);
    const unsigned P = c.pd(m, n);
    node_ptr f = is_unary(t) || is_binary(t) ? car(n) : nullptr;
    node_ptr g = is_binary(t) ? cdr(n) : nullptr;
    switch (t) {
      case ARRAY: case ATOM: case DOT: case BIT:
        if (vars) {
          // The masking of sbmc_init_state_vector is repeated here, because an input that has
          // variables of its own is represented by those and not by the masked circuit.
          if (c.is_input(n)) {
            c.front(out, c.iff(c.tr(m, n, S, 0), c.and_(c.at(n, S), c.or_(c.not_(LastState_i), LoopExists))),
                    " [[p]]_%u^0 <=> p_%u & (!LastState_%u | LoopExists): ", i, i, i);
          } else {
            c.front(out, c.iff(c.tr(m, n, S, 0), c.at(n, S)), " [[p]]_%u^0 <=> p_%u: ", i, i);
          }
        }
        break;
      case FALSEEXP: case TRUEEXP:
        if (vars) {
          c.front(out, c.iff(c.tr(m, n, S, 0), t == TRUEEXP ? c.T() : c.F()),
                  t == TRUEEXP ? " [[TRUE]]_%u^0 <=> TRUE: " : " [[FALSE]]_%u^0 <=> FALSE: ", i);
        }
        break;
      case OR: case AND:
        if (vars) {
          for (unsigned d = 0; d <= P; ++d) {
            be_ptr a = c.tr(m, f, S, d), b = c.tr(m, g, S, d);
            if (t == OR) {
              c.front(out, c.iff(c.tr(m, n, S, d), c.or_(a, b)), " [[f | g]]_%u^%d <=> [[f]]_%u^%d | [[g]]_%u^%d: ", i,
                      (int)d, i, (int)d, i, (int)d);
            } else {
              c.front(out, c.iff(c.tr(m, n, S, d), c.and_(a, b)), " [[f & g]]_%u^%d <=> [[f]]_%u^%d & [[g]]_%u^%d: ", i,
                      (int)d, i, (int)d, i, (int)d);
            }
          }
        }
        break;
      case NOT:
        if (vars) {
          for (unsigned d = 0; d <= P; ++d) {
            be_ptr x = c.not_(c.tr(m, f, S, d));
            // A negated input is masked separately, for the same reason as in the vectors:
            // negating a masked false would otherwise make !p true at the end of a loop-free path.
            if (c.is_input(f)) {
              c.front(out, c.iff(c.tr(m, n, S, d), c.and_(x, c.or_(c.not_(LastState_i), LoopExists))),
                      " [[!f]]_%u^%d <=> ![[f]]_%u^%d & (!LastState_%u | LoopExists): ", i, (int)d, i, (int)d, i);
            } else {
              c.front(out, c.iff(c.tr(m, n, S, d), x), " [[!f]]_%u^%d <=> ![[f]]_%u^%d: ", i, (int)d, i, (int)d);
            }
          }
        }
        break;
      case UNTIL:
        // Within one pass of the loop the depth stays the same from a step to the next. It moves
        // on only between the end of a pass and L.
        for (unsigned d = 0; d <= P; ++d) {
          c.front(out, c.iff(c.tr(m, n, S, d), c.or_(c.tr(m, g, S, d), c.and_(c.tr(m, f, S, d), c.tr(m, n, N, d)))),
                  " [[f U g]]_%u^%d <=> [[g]]_%u^%d | ([[f]]_%u^%d & [[f U g]]_%u^%d): ", i, (int)d, i, (int)d, i, (int)d,
                  i + 1, (int)d);
        }
        break;
      case RELEASES:
        for (unsigned d = 0; d <= P; ++d) {
          c.front(out, c.iff(c.tr(m, n, S, d), c.and_(c.tr(m, g, S, d), c.or_(c.tr(m, f, S, d), c.tr(m, n, N, d)))),
                  " [[f R g]]_%u^%d <=> [[g]]_%u^%d & ([[f]]_%u^%d | [[f R g]]_%u^%d): ", i, (int)d, i, (int)d, i, (int)d,
                  i + 1, (int)d);
        }
        break;
      case OP_NEXT:
        for (unsigned d = 0; d <= P; ++d) {
          // For i = k this reads step k+1, whose values the bound-dependent constraints take from
          // L; that is why the operand of X was given variables.
          c.front(out, c.iff(c.tr(m, n, S, d), c.tr(m, f, N, d)), " [[X f]]_%u^%d <=> [[f]]_%u^%d: ", i, (int)d, i + 1,
                  (int)d);
        }
        break;
      case OP_GLOBAL:
        for (unsigned d = 0; d <= P; ++d) {
          c.front(out, c.iff(c.tr(m, n, S, d), c.and_(c.tr(m, f, S, d), c.tr(m, n, N, d))),
                  " [[G f]]_%u^%d <=> [[f]]_%u^%d & [[G f]]_%u^%d: ", i, (int)d, i, (int)d, i + 1, (int)d);
        }
        if (do_optimization) {
          // The three groups below relate G at this step to the auxiliary variable, to its own
          // deeper entries and to E. The InLoop guard is needed for the second group, because
          // entries of different depths are comparable only at steps that are passed more than
          // once.
          c.front(out, c.imp(c.tr(m, n, S, P), c.AG(m, f, S)), " [[G f]]_%u^%d => <<G f>>_%u: ", i, (int)P, i);
          for (unsigned d = 0; d < P; ++d) {
            c.front(out, c.imp(InLoop_i, c.imp(c.tr(m, n, S, d), c.tr(m, n, S, d + 1))),
                    " InLoop_%u => ([[G f]]_%u^%d => [[G f]]_%u^%d): ", i, i, (int)d, i, (int)d + 1);
          }
          for (unsigned d = 0; d < P; ++d) {
            // E stands for the end of the path, so what holds globally from step i holds globally
            // from there too.
            c.front(out, c.imp(c.tr(m, n, S, d), c.tr(m, n, E, d)), " [[G f]]_%u^%d => [[G f]]_E^%d: ", i, (int)d, (int)d);
          }
        }
        break;
      case OP_FUTURE:
        for (unsigned d = 0; d <= P; ++d) {
          c.front(out, c.iff(c.tr(m, n, S, d), c.or_(c.tr(m, f, S, d), c.tr(m, n, N, d))),
                  " [[F f]]_%u^%d <=> [[f]]_%u^%d | [[F f]]_%u^%d: ", i, (int)d, i, (int)d, i + 1, (int)d);
        }
        if (do_optimization) {
          // Mirrors the case of G with the implications turned round: having seen the operand
          // inside the loop makes F true at the deepest entry, and F at E makes F true at the
          // earlier step.
          c.front(out, c.imp(c.AF(m, f, S), c.tr(m, n, S, P)), " <<F f>>_%u => [[F f]]_%u^%d: ", i, i, (int)P);
          for (unsigned d = 0; d < P; ++d) {
            c.front(out, c.imp(InLoop_i, c.imp(c.tr(m, n, S, d + 1), c.tr(m, n, S, d))),
                    " InLoop_%u => ([[F f]]_%u^%d => [[F f]]_%u^%d): ", i, i, (int)d + 1, i, (int)d);
          }
          for (unsigned d = 0; d < P; ++d) {
            c.front(out, c.imp(c.tr(m, n, E, d), c.tr(m, n, S, d)), " [[F f]]_E^%d => [[F f]]_%u^%d: ", (int)d, i, (int)d);
          }
        }
        break;
      case SINCE: case TRIGGERED: case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL: case OP_ONCE: break;
      default: c.not_implemented(n, "%s:%d: Something not yet implemented\n", __LINE__);
    }
    sbmc_node_info* r = c.info(m, n);
    if (sbmc_node_info_get_aux_F_node(r) != nullptr) {
      if (c.ge(6)) Logger_nlog(c.logger, c.printer, " Doing <<F f>> translation for %N\n", n);
      be_ptr now = c.AF(m, n, S);
      // Step 0 is outside any loop, so nothing has been seen there yet. This is the start value of
      // the running disjunction.
      if (i == 0) {
        c.front(out, c.iff(now, c.F()), "  <<F f>>_%u <=> FALSE: ", i);
      } else {
        // S - 1 is the state index of step i - 1. If the loop starts at step 2 and the operand
        // holds at steps 1 and 3, the variable is false up to step 2, because step 1 does not
        // count, and true from step 3 on.
        c.front(out, c.iff(now, c.or_(c.AF(m, n, S - 1), c.and_(InLoop_i, c.tr(m, n, S, P)))),
                "  <<F f>>_%u <=> <<F f>>_%u | (InLoop_%u & [[f]]_%u^%d): ", i, i - 1, i, i, (int)P);
      }
      // The variable can only go from false to true along the path and E copies its value at step
      // k, so a true value at any step carries over to E.
      if (do_optimization) c.front(out, c.imp(now, c.AF(m, n, E)), "  <<F f>>_%u => <<F f>>_E: ", i);
    }
    if (sbmc_node_info_get_aux_G_node(r) != nullptr) {
      if (c.ge(6)) Logger_nlog(c.logger, c.printer, " Doing <<G f>> translation for %N\n", n);
      be_ptr now = c.AG(m, n, S);
      if (i == 0) {
        // The running conjunction starts at TRUE, and steps before the loop leave it unchanged, so
        // at step k it tells whether the operand held at each step of the loop.
        c.front(out, c.iff(now, c.T()), "  <<G f>>_%u <=> TRUE: ", i);
      } else {
        c.front(out, c.iff(now, c.and_(c.AG(m, n, S - 1), c.or_(c.not_(InLoop_i), c.tr(m, n, S, P)))),
                "  <<G f>>_%u <=> <<G f>>_%u & (!InLoop_%u | [[f]]_%u^%d): ", i, i - 1, i, i, (int)P);
      }
      if (do_optimization) c.front(out, c.imp(c.AG(m, n, E), now), "  <<G f>>_E => <<G f>>_%u: ", i);
    }
    if (vars) {
      if (c.ge(6)) Logger_nlog(c.logger, c.printer, " Doing binding to L for %N\n", n);
      for (unsigned d = 0; d <= P; ++d) {
        // L stands for the first state of the loop, so the chosen start hands its values over at
        // all depths. At most one l_i is true, hence L is bound to a single step; when none is,
        // the base constraints have set L to false.
        c.front(out, c.imp(l_i, c.iff(c.tr(m, n, L, d), c.tr(m, n, S, d))), "  l_%u => ([[f]]_L_%d <=> [[f]]_%u^%d): ",
                i, (int)d, i, (int)d);
      }
    }
  });
  return out;
}

// Defines the past operators at step i from step i - 1, or from E when the loop starts at i.
// Future operators and propositional nodes are passed over here, as sbmc_unroll_invariant_f deals
// with them.
lsList sbmc_unroll_invariant_p(const BeEnc_ptr be_enc, const node_ptr ltl_formula, const unsigned i_model,
                               const hash_ptr info_map, const be_ptr InLoop_i, const be_ptr l_i,
                               const bool do_optimization) {
  const Ctx c(be_enc);
  const hash_ptr m = info_map;
  const unsigned i = i_model, S = sbmc_real_k(i), E = sbmc_E_state();
  lsList out = lsCreate();
  if (c.gt(1)) {
    Logger_log(c.logger, "Unrolling k-invariant past stuff at time %u\n", i);
    std::fflush(StreamMgr_get_error_stream(StreamMgr_of(c.env)));
  }
  walk_once(c, ltl_formula, [&](node_ptr n) {
    if (c.ge(6)) Logger_nlog(c.logger, c.printer, " Translating formula %N at timestep %u\n", n, i);
    const int t = node_get_type(n);
    if (is_outside_nnf(t)) c.not_nnf(__LINE__);
    switch (t) {
      case ARRAY: case ATOM: case DOT: case BIT: case FALSEEXP: case TRUEEXP: case AND: case OR: case NOT:
      case UNTIL: case RELEASES: case OP_NEXT: case OP_GLOBAL: case OP_FUTURE:
        return;
      case SINCE: case TRIGGERED: case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL: case OP_ONCE: break;
      default: c.not_implemented(n, "%s:%d: Something not yet implemented\n", __LINE__);
    }
    const unsigned P = c.pd(m, n);
    node_ptr f = car(n);
    node_ptr g = is_binary(t) ? cdr(n) : nullptr;
    auto add = [&](be_ptr cst, unsigned d) { c.front(out, cst, "  Adding constraint at depth %u: ", d); };
    // Nothing precedes step 0: a plain "previous" is false there and its weak form true, while the
    // other four reduce to one of their operands. No loop has been passed yet, so all depths get
    // the same value.
    if (i == 0) {
      for (unsigned d = 0; d <= P; ++d) {
        be_ptr rhs = nullptr;
        if (t == SINCE || t == TRIGGERED) rhs = c.tr(m, g, S, 0);
        else if (t == OP_PREC) rhs = c.F();
        else if (t == OP_NOTPRECNOT) rhs = c.T();
        else rhs = c.tr(m, f, S, 0);
        add(c.iff(c.tr(m, n, S, d), rhs), d);
      }
    } else {
      const unsigned B = sbmc_real_k(i - 1);
      // phi[i, d] defined from the value before step i.
      auto rule = [&](unsigned d, be_ptr prev) -> be_ptr {
        // The value before the step is a parameter because it has two possible sources: the
        // preceding step, or E when the path has come back to the loop's first state.
        be_ptr now = c.tr(m, n, S, d);
        switch (t) {
          case SINCE: return c.iff(now, c.or_(c.tr(m, g, S, d), c.and_(c.tr(m, f, S, d), prev)));
          case TRIGGERED: return c.iff(now, c.and_(c.tr(m, g, S, d), c.or_(c.tr(m, f, S, d), prev)));
          case OP_HISTORICAL: return c.iff(now, c.and_(c.tr(m, f, S, d), prev));
          default: return c.iff(now, c.or_(c.tr(m, f, S, d), prev));  // O
        }
      };
      for (unsigned d = 0; d <= P; ++d) {
        if (t == OP_PREC || t == OP_NOTPRECNOT) {
          // Depth 0 is the first time through, where the predecessor is plainly step i - 1. At
          // depth d > 0 the loop's first state is entered from the end of the pass before, which
          // is E at depth d - 1; the other steps keep the depth.
          if (d == 0) add(c.iff(c.tr(m, n, S, 0), c.tr(m, f, B, 0)), d);
          else add(c.iff(c.tr(m, n, S, d), c.ite(l_i, c.tr(m, f, E, d - 1), c.tr(m, f, B, d))), d);
          // The deepest pass stands for itself and all later ones, so its first state must also
          // agree with E at the same depth. With P = 1 the constraints are one for depth 0, one
          // for depth 1 reading E at 0, and one for depth 1 reading E at 1.
          if (d == P) add(c.iff(c.tr(m, n, S, d), c.ite(l_i, c.tr(m, f, E, d), c.tr(m, f, B, d))), d);
        } else {
          // The same choice of predecessor as for the two "previous" operators, except that the
          // operator reads its own earlier value and not that of its operand.
          add(rule(d, d == 0 ? c.tr(m, n, B, 0) : c.ite(l_i, c.tr(m, n, E, d - 1), c.tr(m, n, B, d))), d);
          if (d == P) add(rule(d, c.ite(l_i, c.tr(m, n, E, d), c.tr(m, n, B, d))), d);
        }
      }
    }
    if (do_optimization) {
      for (unsigned d = 0; d < P; ++d) {
        if (t == OP_HISTORICAL) {
          // Inside the loop a deeper entry of H covers more past than a shallower one, and E
          // covers more than step i at the same depth, so both imply the entry here. The
          // implications for O are reversed.
          add(c.imp(InLoop_i, c.imp(c.tr(m, n, S, d + 1), c.tr(m, n, S, d))), d);
          add(c.imp(InLoop_i, c.imp(c.tr(m, n, E, d), c.tr(m, n, S, d))), d);
        } else if (t == OP_ONCE) {
          add(c.imp(InLoop_i, c.imp(c.tr(m, n, S, d), c.tr(m, n, S, d + 1))), d);
          add(c.imp(InLoop_i, c.imp(c.tr(m, n, S, d), c.tr(m, n, E, d))), d);
        }
      }
    }
  });
  return out;
}

lsList sbmc_unroll_invariant(const BeEnc_ptr be_enc, const node_ptr bltlspec, const int previous_k, const int new_k,
                             const state_vars_struct_ptr state_vars, array_t* InLoop_array, const hash_ptr info_map,
                             const be_ptr be_LoopExists, const bool opt_do_optimization) {
  const Ctx c(be_enc);
  lsList out = lsCreate();
  // Moves the constraints over in their order and destroys the emptied list; the expressions
  // themselves belong to the manager.
  auto append = [&](lsList part) {
    lsGen gen = lsStart(part);
    lsGeneric x;
    while (lsNext(gen, &x, nullptr) == lsStatusOk) lsNewEnd(out, x, nullptr);
    lsFinish(gen);
    lsDestroy(part, nullptr);
  };
  // Covers the steps that are new since the previous bound. A negative previous_k means that there
  // was none: -1000 and 0 give step 0, then 0 and 1 give step 1. InLoop must already be built up
  // to new_k.
  for (int i = previous_k < 0 ? 0 : previous_k + 1; i <= new_k; ++i) {
    const unsigned ui = (unsigned)i;
    be_ptr il = array_fetch(be_ptr, InLoop_array, i);
    be_ptr l_i = c.at(sbmc_state_vars_get_l_var(state_vars), sbmc_real_k(ui));
    be_ptr ls_i = c.at(sbmc_state_vars_get_LastState_var(state_vars), sbmc_real_k(ui));
    append(sbmc_unroll_invariant_f(be_enc, bltlspec, ui, info_map, il, l_i, ls_i, be_LoopExists, opt_do_optimization));
    append(sbmc_unroll_invariant_p(be_enc, bltlspec, ui, info_map, il, l_i, opt_do_optimization));
  }
  return out;
}

/* ------------------------------------------ bound-dependent constraints */

lsList sbmc_dependent(const BeEnc_ptr be_enc, const node_ptr bltlspec, const unsigned k,
                      const state_vars_struct_ptr state_vars, array_t* InLoop_array, const be_ptr be_LoopExists,
                      const hash_ptr info_map) {
  // All constraints made here hold for the bound k alone. The driver puts them into the solver's
  // volatile group and drops them before it goes on to k + 1.
  const Ctx c(be_enc);
  lsList out = lsCreate();
  auto put = [&](be_ptr f) {
    lsNewEnd(out, (lsGeneric)f, nullptr);
    if (c.gt(1)) c.end_constraint(f);
  };
  // A loop start after the last step would have no meaning. The variable already occurs in
  // circuits that reach beyond k, so it is pinned for this bound.
  be_ptr no_loop_after = c.iff(c.at(sbmc_state_vars_get_l_var(state_vars), sbmc_real_k(k + 1)), c.F());
  if (c.gt(1)) Logger_log(c.logger, "Forced (l_%d <=> FALSE)", (int)k + 1);
  put(no_loop_after);
  // E is a copy of the last state. Together with l_j => (s_(j-1) = s_E) it makes the state before
  // the loop start equal to the last state, so the path can go on from step k as it did from step
  // j - 1.
  be_ptr same_state = sbmc_equal_vectors_formula(be_enc, sbmc_state_vars_get_simple_path_system_vars(state_vars),
                                                 sbmc_E_state(), sbmc_real_k(k));
  if (c.gt(1)) Logger_log(c.logger, "Forced (s_E = s_%d)", (int)k);
  put(same_state);
  // LoopExists is one variable for the whole run, while whether a loop has started depends on how
  // far the path reaches; here the two are joined.
  be_ptr loop = c.iff(be_LoopExists, array_fetch(be_ptr, InLoop_array, (int)k));
  if (c.gt(1)) Logger_log(c.logger, "Forced (LoopExists <=> InLoop_%d)", (int)k);
  put(loop);
  lsList formula = sbmc_formula_dependent(be_enc, bltlspec, k, info_map);
  lsGen gen = lsStart(formula);
  lsGeneric x;
  while (lsNext(gen, &x, nullptr) == lsStatusOk) lsNewEnd(out, x, nullptr);
  lsFinish(gen);
  lsDestroy(formula, nullptr);
  return out;
}

// Closes the translation at the bound: E takes the values of step k, and step k+1 takes those of
// L. The result is a list that the caller destroys.
lsList sbmc_formula_dependent(const BeEnc_ptr be_enc, const node_ptr bltlspec, const unsigned k_model,
                              const hash_ptr info_map) {
  const Ctx c(be_enc);
  const hash_ptr m = info_map;
  const unsigned k = k_model, K = sbmc_real_k(k), K1 = sbmc_real_k(k + 1), E = sbmc_E_state(), L = sbmc_L_state();
  lsList out = lsCreate();
  if (c.gt(1)) {
    Logger_log(c.logger, "Creating the formula specific k-dependent constraints for k=%d\n", (int)k);
    std::fflush(StreamMgr_get_error_stream(StreamMgr_of(c.env)));
  }
  walk_once(c, bltlspec, [&](node_ptr n) {
    if (c.ge(6)) Logger_nlog(c.logger, c.printer, " f: %N\n", n);
    const int t = node_get_type(n);
    if (is_outside_nnf(t)) c.not_nnf(__LINE__);
    if (!is_atom(t) && !is_unary(t) && !is_binary(t) && t != TRUEEXP && t != FALSEEXP) {
      c.not_implemented(n, "%s:%d: Something not implemented", __LINE__);
    }
    sbmc_node_info* r = c.info(m, n);
    const unsigned P = sbmc_node_info_get_past_depth(r);
    if (sbmc_node_info_get_trans_vars(r) != nullptr) {
      for (unsigned d = 0; d <= P; ++d) {
        // Operators without variables need no such link, since their circuits are built from
        // operands that have been tied already.
        c.front(out, c.iff(c.tr(m, n, E, d), c.tr(m, n, K, d)), "  [[f]]_E^%d <=> [[f]]_%d^%d: ", (int)d, (int)k, (int)d);
      }
      for (unsigned d = 0; d <= P; ++d) {
        // Going from step k to k + 1 passes the end of the loop, so the depth goes up by one until
        // the last. With P = 1, both entries at k + 1 equal entry 1 at L.
        c.front(out, c.iff(c.tr(m, n, K1, d), c.tr(m, n, L, std::min(d + 1, P))), "  [[f]]_%d^%d <=> [[f]]_L^%d: ",
                (int)k + 1, (int)d, (int)std::min(d + 1, P));
      }
    }
    if (sbmc_node_info_get_aux_F_node(r) != nullptr) {
      // At step k the running value has seen the whole loop, and the fairness conditions at E of
      // sbmc_unroll_base read it from there.
      c.front(out, c.iff(c.AF(m, n, E), c.AF(m, n, K)), "  <<F f>>_E <=> <<F f>>_%d: ", (int)k);
    }
    if (sbmc_node_info_get_aux_G_node(r) != nullptr) {
      c.front(out, c.iff(c.AG(m, n, E), c.AG(m, n, K)), "  <<G f>>_E <=> <<G f>>_%d: ", (int)k);
    }
  });
  return out;
}

/* ------------------------------------------------------------------ layer */

hash_ptr sbmc_bmc_inc_setup_layer(TarvoEnv_ptr env, const BeFsm_ptr be_fsm, const BddEnc_ptr bdd_enc,
                                  const state_vars_struct_ptr state_vars, const node_ptr ltl_formula,
                                  const bool do_virtual_unrolling, node_ptr* sp_var_out) {
  // Declares the run's own variables in a new layer and makes them known to the encodings. The
  // returned map and the layer must both be given back through sbmc_bmc_inc_shutdown_layer.
  BeEnc_ptr be_enc = BeFsm_get_be_encoding(be_fsm);
  BoolEnc_ptr bool_enc = BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(be_enc));
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(be_enc));
  SymbLayer_ptr layer = SymbTable_create_layer(st, kLayer, SYMB_LAYER_POS_BOTTOM);
  if (!SymbTable_layer_class_exists(st, kArtifacts)) SymbTable_create_layer_class(st, kArtifacts);
  SymbTable_layer_add_to_class(st, kLayer, kArtifacts);
  sbmc_state_vars_set_l_var(state_vars, sbmc_add_new_state_variable(env, layer, "#LTL_l"));
  sbmc_state_vars_set_LoopExists_var(state_vars, sbmc_add_new_state_variable(env, layer, "#LTL_LoopExists"));
  *sp_var_out = sbmc_add_new_state_variable(env, layer, "#LTL_ass_SimplePath");
  sbmc_state_vars_set_LastState_var(state_vars, sbmc_add_new_state_variable(env, layer, "#LTL_LastState"));
  hash_ptr map = sbmc_init_LTL_info(env, layer, ltl_formula, sbmc_state_vars_get_translation_vars_pd0(state_vars),
                                    sbmc_state_vars_get_translation_vars_pdx(state_vars),
                                    sbmc_state_vars_get_translation_vars_aux(state_vars), false, do_virtual_unrolling);
  // Variables are committed after all of them have been declared, and first to the boolean
  // encoding, on which the other one is built. Shutdown removes the layer in the opposite order.
  BaseEnc_commit_layer(BASE_ENC(bool_enc), kLayer);
  BaseEnc_commit_layer(BASE_ENC(be_enc), kLayer);
  if (bdd_enc != nullptr) BaseEnc_commit_layer(BASE_ENC(bdd_enc), kLayer);
  return map;
}

// The map pointer is passed by value, so the caller's copy is no longer valid afterwards. The
// layer has to leave each encoding it was committed to before the symbol table can drop it.
void sbmc_bmc_inc_shutdown_layer(const BeFsm_ptr be_fsm, const BddEnc_ptr bdd_enc, hash_ptr info_map) {
  if (info_map != nullptr) sbmc_node_info_assoc_free(&info_map);
  BeEnc_ptr be_enc = BeFsm_get_be_encoding(be_fsm);
  BoolEnc_ptr bool_enc = BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(be_enc));
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(be_enc));
  if (bdd_enc != nullptr) BaseEnc_remove_layer(BASE_ENC(bdd_enc), kLayer);
  BaseEnc_remove_layer(BASE_ENC(be_enc), kLayer);
  BaseEnc_remove_layer(BASE_ENC(bool_enc), kLayer);
  if (SymbTable_layer_class_exists(st, kArtifacts)) SymbTable_layer_remove_from_class(st, kLayer, kArtifacts);
  SymbTable_remove_layer(st, SymbTable_get_layer(st, kLayer));
}

/* ---------------------------------------------------------------- drivers */

namespace {

// The property as the model checkers print it (print_spec of the layer
// above).
void print_property(OStream_ptr stream, Prop_ptr prop, PropPrintFormat format) {
  OStream_printf(stream, "specification ");
  Prop_print(prop, stream, format);
  OStream_printf(stream, " ");
}

// One run of the zig-zag search. With a property (`prop`) it prints its
// lines and verdict and sets the property's status; with a result record
// (`res`) it answers there. Everything it created goes when it ends, also
// when an error unwinds it.
struct Zigzag {
  TarvoEnv_ptr env;
  OptsHandler_ptr opts;
  Logger_ptr logger;
  StreamMgr_ptr streams;
  OStream_ptr out;
  // May be null in the engine form; layer setup and shutdown then skip this encoding. Both must be
  // called with the same value.
  BddEnc_ptr bdd_enc = nullptr;
  BeFsm_ptr fsm = nullptr;
  BeEnc_ptr enc = nullptr;
  Be_Manager_ptr mgr = nullptr;
  Prop_ptr prop = nullptr;  // as the caller gave it: the lines print this one
  Prop_Rewriter_ptr rewriter = nullptr;
  // Verdict and trace number are recorded on this property; the original receives them when the
  // run object is destroyed.
  Prop_ptr rewritten = nullptr;
  BmcCheckResult* res = nullptr;
  node_ptr phi = nullptr;
  bool vu = false;
  bool completeness = false;
  bool assume = false;
  Slist_ptr assumptions = nullptr;
  Slist_ptr* conflict_out = nullptr;
  int cnf_alg = 0;

  sbmc_MetaSolver* ms = nullptr;
  state_vars_struct_ptr svs = nullptr;
  hash_ptr info_map = nullptr;
  // Tells the destructor which way to release the map: with the layer in place, shutting the layer
  // down frees it too.
  bool layer_up = false;
  array_t* inloop = nullptr;
  be_ptr LE = nullptr;
  node_ptr sp_var = nullptr;
  // The assumptions as circuits, complete, used in the search for counterexamples at each bound.
  // The list next to it holds literals for the completeness check.
  lsList assume_fs = nullptr;
  Slist_ptr cnf_assumps = nullptr;

  explicit Zigzag(TarvoEnv_ptr e) : env(e) {
    opts = OptsHandler_of(env);
    logger = Logger_of(env);
    streams = StreamMgr_of(env);
    out = StreamMgr_get_output_ostream(streams);
    cnf_alg = get_rbc2cnf_algorithm(opts);
  }
  Zigzag(const Zigzag&) = delete;
  Zigzag& operator=(const Zigzag&) = delete;
  ~Zigzag() {
    // The order matters: the layer is removed while machine and encoding are still there, and the
    // rewriter goes last, since the machine may come from the rewritten property. Updating the
    // original property before destroying the rewriter is what hands the caller the status.
    destroy_assumptions();
    if (layer_up) sbmc_bmc_inc_shutdown_layer(fsm, bdd_enc, info_map);
    else if (info_map != nullptr) sbmc_node_info_assoc_free(&info_map);
    if (inloop != nullptr) array_free(inloop);
    if (ms != nullptr) sbmc_MS_destroy(ms);
    if (svs != nullptr) sbmc_state_vars_destroy(svs);
    if (rewriter != nullptr) {
      Prop_Rewriter_update_original_property(rewriter);
      Prop_Rewriter_destroy(rewriter);
    }
  }

  bool gt(int level) const { return opt_verbose_level_gt(opts, level); }
  bool ge(int level) const { return opt_verbose_level_ge(opts, level); }
  void dump(be_ptr f) const {
    FILE* s = Logger_get_stream(logger);
    Be_DumpSexpr(mgr, f, s);
    std::fflush(s);
  }
  be_ptr at(node_ptr x, unsigned time) const { return BeEnc_name_to_timed(enc, x, (int)time); }
  be_ptr l(unsigned j) const { return at(sbmc_state_vars_get_l_var(svs), sbmc_real_k(j)); }
  be_ptr LS(unsigned j) const { return at(sbmc_state_vars_get_LastState_var(svs), sbmc_real_k(j)); }
  void force(be_ptr f) const { sbmc_MS_force_true(ms, f, cnf_alg); }
  // Takes over the list and destroys it. A list that is needed again, such as the assumptions,
  // must go to the solver's function directly.
  void force_list(lsList l) const {
    sbmc_MS_force_constraint_list(ms, l, cnf_alg);
    lsDestroy(l, nullptr);
  }
  // Forces a constraint, logged at level 6 or more with its circuit.
  void force_logged(be_ptr f, const char* fmt, int a = 0, int b = 0) const {
    if (ge(6)) {
      Logger_log(logger, fmt, a, b);
      dump(f);
      Logger_log(logger, "\n");
    }
    force(f);
  }
  PropPrintFormat print_format() const { return (PropPrintFormat)get_prop_print_method(opts); }
  // A bound's line: " for " and the property on the log at level 3 or
  // more, then the newline.
  void line(const char* fmt, int k) const {
    OStream_printf(out, fmt, k);
    if (gt(2)) {
      OStream_ptr log = Logger_get_ostream(logger);
      OStream_printf(log, " for ");
      print_property(log, prop, print_format());
    }
    OStream_printf(out, "\n");
  }
  void verdict(int k, bool holds) const {
    OStream_printf(out, "-- terminating with bound %d.\n", k);
    OStream_printf(out, "-- ");
    print_property(out, prop, print_format());
    OStream_printf(out, holds ? "  is true\n" : "  is false\n");
    // Callers of the property form learn the outcome from this status and not from the return
    // value, which is 0 for a proof as for a counterexample.
    Prop_set_status(rewritten, holds ? Prop_True : Prop_False);
    StreamMgr_flush_streams(streams);
  }
  SexpFsm_ptr bool_fsm() const {
    BoolSexpFsm_ptr b = Prop_get_bool_sexp_fsm(rewritten);
    if (b == nullptr) b = (BoolSexpFsm_ptr)TarvoEnv_get_value(env, ENV_BOOL_FSM);
    return SEXP_FSM(b);
  }

  void destroy_assumptions() {
    if (assume_fs != nullptr) lsDestroy(assume_fs, nullptr);
    assume_fs = nullptr;
    if (cnf_assumps != nullptr) Slist_destroy(cnf_assumps);
    cnf_assumps = nullptr;
  }

  // The answer is 0 for a variable that has not yet appeared in any CNF, so callers test for it
  // before they use the literal.
  int cnf_lit_of(be_ptr var) const {
    return Be_BeLiteral2CnfLiteral(mgr, Be_BeIndex2BeLiteral(mgr, Be_Var2Index(mgr, var)));
  }
  int sp_lit() const { return cnf_lit_of(at(sp_var, 0)); }

  // The assumptions at step 0, SP at time 0 last; the CNF literals of
  // those whose variable has one, pushed in front.
  void build_assumptions() {
    // Must run after start: whether a variable has a CNF literal depends on the constraints that
    // have been forced by then.
    assume_fs = lsCreate();
    cnf_assumps = Slist_create();
    for (Siter it = Slist_first(assumptions); !Siter_is_end(it); it = Siter_next(it)) {
      auto a = (node_ptr)Siter_element(it);
      const bool negated = node_get_type(a) == NOT;
      // Assumptions speak about the initial state. Step 0 has its own state index, because the
      // indexes before it belong to L and E.
      be_ptr var = at(negated ? car(a) : a, sbmc_real_k(0));
      lsNewEnd(assume_fs, (lsGeneric)(negated ? Be_Not(mgr, var) : var), nullptr);
      const int lit = cnf_lit_of(var);
      if (lit != 0) Slist_push(cnf_assumps, (void*)(intptr_t)(negated ? Be_CnfLiteral_Negate(mgr, lit) : lit));
    }
    lsNewEnd(assume_fs, (lsGeneric)at(sp_var, 0), nullptr);
  }

  // The assumptions a proof rests on, as names or NOT names. The solve ran
  // under the CNF literals only; when SP is in its conflict, the proof also
  // rests on the searches of the earlier bounds, which were made under
  // every assumption, those without a CNF literal too: then all of them
  // are returned, in the given order.
  void take_conflict() {
    Slist_ptr conflicts = sbmc_MS_get_conflicts(ms);
    // The simple-path literal is a helper of this engine, so it is looked for first and never
    // handed to the caller as an assumption.
    const int sp = sp_lit();
    bool with_sp = false;
    if (conflicts != nullptr && sp != 0) {
      for (Siter it = Slist_first(conflicts); !Siter_is_end(it); it = Siter_next(it)) {
        with_sp = with_sp || (int)(intptr_t)Siter_element(it) == sp;
      }
    }
    auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
    Slist_ptr result = Slist_create();
    if (with_sp) {
      if (gt(1)) Logger_log(logger, "\n\nThe conflict clause contains SimplePath.\n\n");
      for (Siter it = Slist_first(assumptions); !Siter_is_end(it); it = Siter_next(it)) {
        auto a = (node_ptr)Siter_element(it);
        Slist_push(result, node_get_type(a) == NOT ? NodeMgr_find_node(nodes, NOT, car(a), nullptr) : a);
      }
      // Slist_push adds at the front, so the list is turned round to give back the caller's order.
      Slist_reverse(result);
    } else if (conflicts != nullptr) {
      for (Siter it = Slist_first(conflicts); !Siter_is_end(it); it = Siter_next(it)) {
        const int lit = (int)(intptr_t)Siter_element(it);
        if (lit == sp) continue;
        const int be_lit = Be_CnfLiteral2BeLiteral(mgr, lit);
        if (be_lit == 0) continue;
        // The solver speaks of the variable at step 0, whereas the caller gave a name without a
        // time; the step is removed before the name is looked up.
        be_ptr var = BeEnc_var_to_untimed(enc, Be_Index2Var(mgr, Be_BeLiteral2BeIndex(mgr, be_lit)));
        node_ptr name = BeEnc_var_to_name(enc, var);
        if (!Be_BeLiteral_IsSignPositive(mgr, be_lit)) name = NodeMgr_find_node(nodes, NOT, name, nullptr);
        Slist_push(result, name);
      }
    }
    destroy_assumptions();
    // The caller takes over the list. It is written only when a proof ends the run; after a
    // counterexample or at the last bound the variable stays as the caller set it.
    if (conflict_out != nullptr) *conflict_out = result;
    else Slist_destroy(result);
  }

  // Returns only for a definite answer, so the code after a check can treat "not satisfiable" as
  // unsatisfiable.
  void check(int r) const {
    if (r == SAT_RESULT_SATISFIABLE || r == SAT_RESULT_UNSATISFIABLE) return;
    ErrorMgr_ptr err = ErrorMgr_of(env);
    if (r == SAT_RESULT_INTERNAL_ERROR) {
      ErrorMgr_internal_error(err, "Sorry, solver answered with a fatal Internal Failure during problem solving.\n");
    }
    if (r == SAT_RESULT_TIMEOUT || r == SAT_RESULT_MEMOUT) {
      ErrorMgr_internal_error(err, "Sorry, solver ran out of resources and aborted the execution.\n");
    }
    ErrorMgr_internal_error(err, "Sbmc_zigzag_incr: Unexpected value in satResult");
  }

  // A counterexample at bound k.
  void counterexample(int k) {
    // Has to be called before the volatile group is dropped, while the solver still holds the
    // model of this bound.
    node_ptr l_var = sbmc_state_vars_get_l_var(svs);
    if (prop != nullptr) {
      verdict(k, false);
      if (!opt_counter_examples(opts)) return;
      auto tm = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
      SexpFsm_ptr b = bool_fsm();
      NodeList_ptr symbols = b != nullptr ? SexpFsm_get_symbols_list(b) : nullptr;
      if (symbols == nullptr) return;
      Trace_ptr trace = Sbmc_Utils_generate_and_print_cntexample(enc, tm, ms, l_var, k, "BMC Counterexample", symbols);
      Prop_set_trace(rewritten, Trace_get_id(trace));
      caveat(trace, k);
      return;
    }
    res->verdict = BMC_VERDICT_FALSE;
    res->bound = k;
    // The record outlives the solver, which is destroyed with the run, so it gets its own copy of
    // the model.
    res->model = Slist_copy(sbmc_MS_get_model(ms));
    if (res->trace_symbols == nullptr) return;
    res->trace = Sbmc_Utils_generate_cntexample(enc, ms, l_var, k, "BMC Counterexample", res->trace_symbols);
    int i = 0;
    TraceIter step;
    TRACE_FOREACH(res->trace, step) {
      // The loop is given as the index of the marked step, counted from 0 and with the last mark
      // winning. A trace without a loop leaves the field as the caller set it.
      if (Trace_step_is_loopback(res->trace, step)) res->loop = i;
      ++i;
    }
  }
  // A counterexample without loop shows a violation only when its last
  // state can be continued forever; where the model may deadlock, a
  // search for a continuation says whether it can.
  void caveat(Trace_ptr trace, int k) const {
    if (Trace_has_loopback(trace) || model_is_total()) return;
    const char* solver = get_sat_solver(opts);
    be_ptr state = TraceUtils_fetch_as_be(trace, Trace_last_iter(trace), TRACE_ITER_SF_VARS, enc, bdd_enc);
    const int horizon = Bmc_Check_continuation_horizon(k);
    Bmc_Check_warn_continuation(streams, Bmc_Check_continuation(fsm, state, horizon, solver), horizon);
  }
  bool model_is_total() const {
    // Errs on the side of searching: true is answered only when transition relation, invariant and
    // input constraint are all absent or the constant TRUE. A missing flat hierarchy counts as
    // possibly deadlocking.
    if (!TarvoEnv_has_value(env, ENV_FLAT_HIERARCHY)) return false;
    auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
    auto trivial = [](node_ptr e) { return e == nullptr || node_get_type(e) == TRUEEXP; };
    return trivial(FlatHierarchy_get_trans(fh)) && trivial(FlatHierarchy_get_invar(fh)) &&
           trivial(FlatHierarchy_get_input(fh));
  }

  // The rest of the start, once the record of the run's variables holds
  // its transition variables: the layer, the vectors at L and
  // E, the initial condition and the base.
  void start() {
    info_map = sbmc_bmc_inc_setup_layer(env, fsm, bdd_enc, svs, phi, vu, &sp_var);
    layer_up = true;
    sbmc_find_relevant_vars(svs, fsm, phi);
    if (gt(4)) sbmc_state_vars_print(svs, Logger_get_stream(logger));
    // LoopExists is read at time 0 throughout, which makes a single truth value for the whole path
    // out of a state variable.
    LE = at(sbmc_state_vars_get_LoopExists_var(svs), 0);
    inloop = array_alloc(be_ptr, 1);
    node_ptr ls_var = sbmc_state_vars_get_LastState_var(svs);
    // The base constraints read the vectors at L and E, so these two positions are filled first.
    // The steps of the path are added bound by bound.
    sbmc_init_state_vector(enc, phi, info_map, sbmc_L_state(), ls_var, LE);
    sbmc_init_state_vector(enc, phi, info_map, sbmc_E_state(), ls_var, LE);
    force_logged(Bmc_Model_GetInitI(fsm, (int)sbmc_real_k(0)), "Forced initial condition: ");
    force_list(sbmc_unroll_base(enc, phi, info_map, LE, true));
  }

  // The bounds 0 .. max_k.
  void bounds(int max_k) {
    if (assume) {
      build_assumptions();
      if (max_k < 0) {
        destroy_assumptions();
        if (prop != nullptr) OStream_printf(out, "-- terminating with bound %d.\n", -1000);
        return;
      }
    }
    // p is the last bound done. The sentinel is low enough for the maxima below to give 0, so the
    // first round starts from the beginning: with k = 0, n is 0 and no transition is added. In the
    // next round p = 0 and k = 1 give a = 0 and n = 1, hence the transition from 0 to 1 and the
    // constraints of step 1.
    int p = -1000, k = 0;
    bool first_done = false;
    bool sp_pushed = false;
    for (;;) {
      if (!assume && k > max_k) {
        if (prop != nullptr) OStream_printf(out, "-- terminating with bound %d.\n", p);
        return;
      }
      const unsigned uk = (unsigned)k;
      if (gt(0)) Logger_log(logger, "\nGenerating problem with bound %d, all possible loopbacks...\n", k);
      // Vectors are made one step ahead, since the rules for step k read k + 1. The first round
      // makes steps 0 and 1, the second just step 2.
      for (int i = std::max(p + 2, 0); i <= k + 1; ++i) {
        sbmc_init_state_vector(enc, phi, info_map, sbmc_real_k((unsigned)i), sbmc_state_vars_get_LastState_var(svs), LE);
      }
      const int a = std::max(p, 0), n = p < 0 ? 0 : p + 1;
      for (int j = a; j < k; ++j) {
        be_ptr t = Bmc_Model_GetUnrolling(fsm, (int)sbmc_real_k((unsigned)j), (int)sbmc_real_k((unsigned)j + 1));
        if (gt(1)) {
          Logger_log(logger, "Forced T(%d,%d)", j, j + 1);
          if (assume ? gt(7) : ge(7)) {
            Logger_log(logger, ": ");
            dump(t);
          }
          Logger_log(logger, "\n");
        }
        force(t);
      }
      lsList sys = sbmc_state_vars_get_simple_path_system_vars(svs);
      for (int j = n; j <= k; ++j) {
        // The loop start l_j refers to the state before step j, and step 0 has none, so it is
        // excluded for good.
        if (j == 0) {
          force_logged(Be_Iff(mgr, l(0), Be_Falsity(mgr)), "Created (l_0 <=> false): ");
        } else {
          be_ptr same = sbmc_equal_vectors_formula(enc, sys, sbmc_real_k((unsigned)j - 1), sbmc_E_state());
          force_logged(Be_Implies(mgr, l((unsigned)j), same), "Created (l_%d => (s_%d = s_E)): ", j, j - 1);
        }
      }
      // Step j can be called "not last" permanently as soon as a later step exists. That step k is
      // the last one is true for one bound only, so it is forced further down in the volatile
      // group.
      for (int j = a; j < k; ++j) {
        force_logged(Be_Iff(mgr, LS((unsigned)j), Be_Falsity(mgr)), "Created (LastState_%d <=> false): ", j);
      }
      // Runs before the step constraints and the simple paths, both of which fetch InLoop from the
      // array.
      for (int j = n; j <= k; ++j) {
        be_ptr c = sbmc_build_InLoop_i(enc, svs, inloop, (unsigned)j);
        if (c != nullptr) force(c);
      }
      for (int j = n; j <= k; ++j) force_logged(Be_Implies(mgr, l((unsigned)j), LE), "Created (l_%d => LoopExists): ", j);
      force_list(sbmc_unroll_invariant(enc, phi, p, k, svs, inloop, info_map, LE, true));
      // Requires the formula to hold at the initial state: depth 0 at step 0. Once is enough, as
      // the permanent group keeps it for all later bounds.
      if (!first_done) {
        sbmc_node_info* r = sbmc_node_info_assoc_find(info_map, phi);
        auto* vec = array_fetch(array_t*, sbmc_node_info_get_trans_bes(r), (int)sbmc_real_k(0));
        force_logged(array_fetch(be_ptr, vec, 0), "Forced [[f]]_0^0 to true: ");
      }
      // Asks whether a path of this length without repetition still exists under the permanent
      // constraints alone. If not, longer bounds have nothing new to offer, and as the earlier
      // bounds gave no counterexample, the property holds.
      if (completeness) {
        int r = 0;
        if (assume) {
          be_ptr sp = at(sp_var, 0);
          for (int j = n; j <= k; ++j) {
            lsList paths = sbmc_SimplePaths(enc, svs, inloop, (unsigned)j);
            lsGen gen = lsStart(paths);
            lsGeneric c;
            while (lsNext(gen, &c, nullptr) == lsStatusOk) force(Be_Implies(mgr, sp, (be_ptr)c));
            lsFinish(gen);
            lsDestroy(paths, nullptr);
          }
          // SP is pushed once, at the first check where it has a CNF
          // literal: at bound 0 no simple-path constraint mentions it yet.
          if (!sp_pushed) {
            const int lit = sp_lit();
            if (lit != 0) Slist_push(cnf_assumps, (void*)(intptr_t)lit);
            sp_pushed = lit != 0;
          }
          r = sbmc_MS_solve_assume(ms, cnf_assumps);
        } else {
          for (int j = n; j <= k; ++j) force_list(sbmc_SimplePaths(enc, svs, inloop, (unsigned)j));
          r = sbmc_MS_solve(ms);
        }
        check(r);
        if (r == SAT_RESULT_SATISFIABLE) {
          if (prop != nullptr) line("-- could not terminate yet with bound %d", k);
          if (res != nullptr && res->on_unproved != nullptr) res->on_unproved(res->on_bound_data, k);
        } else {
          if (prop != nullptr) verdict(k, true);
          if (res != nullptr) {
            res->verdict = BMC_VERDICT_TRUE;
            res->bound = k;
          }
          if (assume) take_conflict();
          return;
        }
      }
      if (gt(1)) Logger_log(logger, "Adding k-dependent stuff\n");
      // What is forced from here until the permanent group is selected again belongs to bound k
      // and is removed with the group. A permanent constraint placed in between would be lost.
      sbmc_MS_goto_volatile_group(ms);
      force_logged(Be_Iff(mgr, LS(uk), Be_Truth(mgr)), "Created (LastState_%d <=> true): ", k);
      force_list(sbmc_dependent(enc, phi, uk, svs, inloop, LE, info_map));
      // Not done through force_list, which would destroy the list: the same assumptions are needed
      // again at the next bound.
      if (assume) sbmc_MS_force_constraint_list(ms, assume_fs, cnf_alg);
      const int r = sbmc_MS_solve(ms);
      check(r);
      const bool deleting = assume ? gt(2) : gt(1);
      if (r == SAT_RESULT_SATISFIABLE) {
        counterexample(k);
        if (deleting) Logger_log(logger, "Deleting k-dependent stuff\n");
        sbmc_MS_goto_permanent_group(ms);
        return;
      }
      if (prop != nullptr) line("-- no counterexample found with bound %d", k);
      if (res != nullptr && res->on_bound != nullptr) res->on_bound(res->on_bound_data, k, k);
      if (deleting) Logger_log(logger, "Deleting k-dependent stuff\n");
      sbmc_MS_goto_permanent_group(ms);
      // Both variables move on together, so the next round adds only what is new. With max_k = 2
      // the last bound searched is 2, and that is the number in the closing line.
      p = k;
      k = k + 1;
      first_done = true;
      if (assume && k > max_k) {
        destroy_assumptions();
        if (prop != nullptr) OStream_printf(out, "-- terminating with bound %d.\n", p);
        return;
      }
    }
  }
};

// The transition variables of a run: the uniqueness variables of the
// property's machine, each once.
void fill_trans_state_vars(state_vars_struct_ptr svs, BeEnc_ptr enc, lsList vars) {
  lsList names = sbmc_state_vars_get_trans_state_vars(svs);
  lsGen gen = lsStart(vars);
  lsGeneric var;
  while (lsNext(gen, &var, nullptr) == lsStatusOk) {
    node_ptr name = BeEnc_var_to_name(enc, (be_ptr)var);
    // A linear search per variable keeps the order of the first occurrences and avoids comparing
    // the same variable twice in the simple-path constraints.
    bool there = false;
    lsGen g2 = lsStart(names);
    lsGeneric x;
    while (!there && lsNext(g2, &x, nullptr) == lsStatusOk) there = (node_ptr)x == name;
    lsFinish(g2);
    if (!there) lsNewEnd(names, (lsGeneric)name, nullptr);
  }
  lsFinish(gen);
}

// The engine form without a uniqueness list compares every current-state
// variable of the encoding.
void fill_all_state_vars(state_vars_struct_ptr svs, BeEnc_ptr enc) {
  lsList names = sbmc_state_vars_get_trans_state_vars(svs);
  for (int i = BeEnc_get_first_untimed_var_index(enc, BE_VAR_TYPE_CURR); BeEnc_is_var_index_valid(enc, i);
       i = BeEnc_get_next_var_index(enc, i, BE_VAR_TYPE_CURR)) {
    lsNewEnd(names, (lsGeneric)BeEnc_index_to_name(enc, i), nullptr);
  }
}

int zigzag_prop(TarvoEnv_ptr env, Prop_ptr prop, int max_k, bool do_virtual_unrolling, bool do_completeness_check,
                Slist_ptr assumptions, Slist_ptr* conflict, bool assume) {
  Zigzag z(env);
  z.bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  // A property that already has a status is left alone, and the call still returns 0. The
  // destructor copes with the early exit, because the pointers of the run are still null.
  if (Prop_get_status(prop) != Prop_Unchecked) return 0;
  z.prop = prop;
  z.vu = do_virtual_unrolling;
  z.completeness = do_completeness_check;
  z.assume = assume;
  z.assumptions = assumptions;
  z.conflict_out = conflict;
  // The machine of the original property is computed before the rewriting, to stand in when the
  // rewritten property carries none of its own.
  BeFsm_ptr ground = Prop_compute_ground_be_fsm(env, prop);
  z.rewriter = Prop_Rewriter_create(env, prop, PROP_REWRITE_METHOD_DEADLOCK_FREE, PROP_REWRITE_INPUT_NEXT,
                                    PROP_FSM_BE, z.bdd_enc);
  z.rewritten = Prop_Rewriter_rewrite(z.rewriter);
  z.fsm = Prop_get_be_fsm(z.rewritten);
  if (z.fsm == nullptr) z.fsm = ground;
  z.enc = BeFsm_get_be_encoding(z.fsm);
  z.mgr = BeEnc_get_be_manager(z.enc);
  z.phi = sbmc_make_boolean_formula(z.bdd_enc, z.rewritten);
  z.ms = sbmc_MS_create(z.enc);
  if (z.ms == nullptr) return 1;
  z.svs = sbmc_state_vars_create(env);
  if (z.gt(4)) sbmc_state_vars_print(z.svs, Logger_get_stream(z.logger));
  // The list is needed just to fill the record of the run's variables, which stores names; it must
  // be filled before start, where the layer and the relevant variables are set up.
  lsList uniq = Bmc_Utils_get_vars_list_for_uniqueness(z.enc, z.rewritten);
  fill_trans_state_vars(z.svs, z.enc, uniq);
  lsDestroy(uniq, nullptr);
  z.start();
  z.bounds(max_k);
  return 0;
}

}  // namespace

int Sbmc_zigzag_incr(TarvoEnv_ptr env, Prop_ptr prop, int max_k, bool do_virtual_unrolling,
                     bool do_completeness_check) {
  return zigzag_prop(env, prop, max_k, do_virtual_unrolling, do_completeness_check, nullptr, nullptr, false);
}

int Sbmc_zigzag_incr_assume(TarvoEnv_ptr env, Prop_ptr prop, int max_k, bool do_virtual_unrolling,
                            bool do_completeness_check, Slist_ptr assumptions, Slist_ptr* conflict) {
  // An empty list keeps the run in assumption mode, where the conflict is still reported and
  // simple paths are still guarded. The run only borrows the list, so it is destroyed here.
  Slist_ptr empty = assumptions == nullptr ? Slist_create() : nullptr;
  const int r = zigzag_prop(env, prop, max_k, do_virtual_unrolling, do_completeness_check,
                            assumptions != nullptr ? assumptions : empty, conflict, true);
  if (empty != nullptr) Slist_destroy(empty);
  return r;
}

// Here a null assumption list means an ordinary run, unlike in the property form above, which
// replaces it by an empty one. The formula is the negated property; results go to res, and the
// return value 1 says only that no solver could be created.
int Bmc_Check_SbmcIncAssume(const BeFsm_ptr be_fsm, BddEnc_ptr bdd_enc, const node_ptr neg_ltl_nnf,
                            node_ptr justice, int max_k, bool virtual_unrolling, bool completeness,
                            const char* solver_name, Slist_ptr assumptions, Slist_ptr* conflict,
                            BmcCheckResult* res) {
  BeEnc_ptr enc = BeFsm_get_be_encoding(be_fsm);
  Zigzag z(EnvObject_get_environment(ENV_OBJECT(enc)));
  z.bdd_enc = bdd_enc;
  z.fsm = be_fsm;
  z.enc = enc;
  z.mgr = BeEnc_get_be_manager(enc);
  z.res = res;
  z.vu = virtual_unrolling;
  z.completeness = completeness;
  z.assume = assumptions != nullptr;
  z.assumptions = assumptions;
  z.conflict_out = conflict;
  node_ptr formula = neg_ltl_nnf;
  if (justice != nullptr) {
    auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(z.env, ENV_NODE_MGR);
    node_ptr kept = Bmc_CheckFairnessListForPropositionalFormulae(z.env, justice);
    for (node_ptr j = kept; j != nullptr; j = cdr(j)) {
      // A counterexample must satisfy each fairness constraint infinitely often, so for
      // constraints a and b the searched formula becomes neg & G F a & G F b. Constraints with
      // temporal operators have been dropped from the list before.
      formula = Wff_make_and(nodes, formula, Wff_make_globally(nodes, Wff_make_eventually(nodes, car(j))));
    }
    free_list(nodes, kept);
    // The builders accept negation normal form only, so the extended formula is converted again.
    // Without fairness constraints the caller's formula is used as it is and must already have
    // that form.
    formula = Wff2Nnf(z.env, formula);
  }
  z.phi = formula;
  SatIncSolver_ptr solver = Sat_CreateIncSolver(z.env, solver_name);
  if (solver == nullptr) return 1;
  // The wrapper is filled by hand because the solver was chosen by name. From here on it belongs
  // to the run, whose destructor releases it through sbmc_MS_destroy.
  z.ms = (sbmc_MetaSolver*)std::calloc(1, sizeof(sbmc_MetaSolver));
  z.ms->be_enc = enc;
  z.ms->solver = solver;
  z.ms->permanent_group = SatSolver_get_permanent_group(SAT_SOLVER(solver));
  z.svs = sbmc_state_vars_create(z.env);
  if (z.gt(4)) sbmc_state_vars_print(z.svs, Logger_get_stream(z.logger));
  // The choice decides which variables tell two states apart, for the simple paths as for closing
  // the loop. The caller keeps ownership of its list.
  if (res->uniqueness_vars != nullptr) fill_trans_state_vars(z.svs, enc, res->uniqueness_vars);
  else fill_all_state_vars(z.svs, enc);
  z.start();
  z.bounds(max_k);
  return 0;
}

int Bmc_Check_SbmcInc(const BeFsm_ptr be_fsm, BddEnc_ptr bdd_enc, const node_ptr neg_ltl_nnf, node_ptr justice,
                      int max_k, bool virtual_unrolling, bool completeness, const char* solver_name,
                      BmcCheckResult* res) {
  return Bmc_Check_SbmcIncAssume(be_fsm, bdd_enc, neg_ltl_nnf, justice, max_k, virtual_unrolling, completeness,
                                 solver_name, nullptr, nullptr, res);
}
