// Formula rewriters: the base walker, the core walker (rules per node type)
// and the master with the general rewrite, the invariant-shape
// classification and the LTL-to-invariant translation.
#include "tarvo/core/compile/wff/WffRewriter.h"

#include <cstdio>
#include <cstdlib>

#include "base/ScopeGuard.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

// The environment hangs on the object itself, so the helpers below reach the shared managers from
// a rewriter alone, without a separate parameter.
TarvoEnv_ptr env_of(void* object) { return EnvObject_get_environment(ENV_OBJECT(object)); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr expr_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

// True when the code carries an input or next bit, meaning that the expression reads something a
// temporal operator must not see directly and has to be replaced by a monitor.
bool needs_monitor(int code) { return (code & WFF_REWRITER_CODE_INPUT_NEXT) != 0; }

// A range test: it relies on the specification types being numbered consecutively from SPEC to
// COMPUTE.
bool is_spec_type(int type) { return type >= SPEC && type <= COMPUTE; }

// Installed as the finalizer by wff_rewriter_base_init, so it runs when the object is destroyed.
// It frees the object's own memory too, hence the object must come from the heap. A rewriter that
// owns further resources has to install a finalizer of its own.
void wff_rewriter_base_finalize(Object_ptr object, void*) {
  wff_rewriter_base_deinit((WffRewriterBase_ptr)object);
  MMfree(object);
}

/* ------------------------------------------------------------ core rules */

struct CoreRewrite {
  // The fields are the arguments of one rewriting call and stay the same during the walk. What
  // grows is the list behind vars: it collects (monitor, expression) pairs, is shared with the
  // other rewriters reached through the master, and is owned by general_rewrite.
  WffRewriterBase_ptr self;
  int method;
  SymbLayer_ptr layer;
  FlatHierarchy_ptr fh;
  int spec_type;
  NodeList_ptr vars;

  TarvoEnv_ptr env() { return env_of(self); }
  node_ptr find(int type, node_ptr l, node_ptr r) { return NodeMgr_find_node(nodes_of(env()), type, l, r); }

  // Rewrites an operand through the caller's local copy, so the parent node is not modified; the
  // parent is then rebuilt around the result. Types this walker handles go straight to run, not
  // through the rewrite_formula pointer, so an override of that pointer is not consulted for them.
  // Other types, and null, go to the master. Unary nodes such as casts have a null right side, so
  // some registered walker has to accept null.
  int sub(node_ptr* x) {
    if (*x != nullptr && NodeWalker_can_handle(NODE_WALKER(self), *x)) return run(x);
    return master_wff_rewriter_rewrite_formula((MasterWffRewriter_ptr)NODE_WALKER(self)->master,
                                               method, layer, fh, x, spec_type, vars);
  }
  node_ptr monitor(node_ptr x) { return wff_rewriter_make_monitor(env(), method, fh, x, spec_type, vars); }

  // Combines operand codes for operators that are not boolean connectives. Just the input and next
  // bits survive: an input on one side and a next on the other give both bits, and two operands
  // without either give PLAIN.
  static int join(int l, int r) {
    const int bits = (l | r) & WFF_REWRITER_CODE_INPUT_NEXT;
    return bits != 0 ? bits : WFF_REWRITER_CODE_PLAIN;
  }

  // Rewrites *e bottom up and returns a code for the result: PLAIN, some of the input and next
  // bits, or TEMPORAL. The bits travel upwards until a temporal operator, or a connective with a
  // temporal sibling, turns the subformula into a monitor. This way the monitor covers the largest
  // non-temporal piece instead of one monitor standing for each input.
  int run(node_ptr* e) {
    node_ptr x = *e;
    if (x == nullptr) return WFF_REWRITER_CODE_PLAIN;
    const int t = node_get_type(x);
    SymbTable_ptr st = FlatHierarchy_get_symb_table(fh);
    switch (t) {
      case FAILURE: case FALSEEXP: case TRUEEXP: case NUMBER: case NUMBER_UNSIGNED_WORD:
      case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case UWCONST:
      case SWCONST: case WSIZEOF:
        return WFF_REWRITER_CODE_PLAIN;
      case ATOM: case ARRAY: case DOT:
        if (SymbTable_is_symbol_input_var(st, x)) return WFF_REWRITER_CODE_INPUT;
        if (SymbTable_is_symbol_state_var(st, x) || SymbTable_is_symbol_constant(st, x) ||
            SymbTable_is_symbol_frozen_var(st, x)) {
          return WFF_REWRITER_CODE_PLAIN;
        }
        Logger_log(Logger_of(env()), "%s: ", "wff_rewriter_core_rewrite_formula");
        Logger_nlog(Logger_of(env()), (MasterPrinter_ptr)TarvoEnv_get_value(env(), ENV_WFF_PRINTER),
                    "Internal error: Unknown identifier %N is met during PROP REWRITE\n", x);
        // This case has no return of its own: control must not come back from the call, or it
        // would run on into the NEXT case.
        ErrorMgr_tarvo_exit(ErrorMgr_of(env()), 1);
      // The operand is not walked. A next() is handed upwards as a unit, and its code makes an
      // enclosing temporal operator put the whole of it into a monitor.
      case NEXT:
        *e = find(NEXT, car(x), nullptr);
        return WFF_REWRITER_CODE_NEXT;
      case NOT: case UMINUS: case CAST_TOINT: case FLOOR: {
        node_ptr l = car(x);
        const int code = sub(&l);
        *e = find(t, l, nullptr);
        return code;
      }
      // Only the right side is an expression to rewrite here; the left side is carried over
      // untouched.
      case CONTEXT: case NFUNCTION: {
        node_ptr r = cdr(x);
        const int code = sub(&r);
        *e = find(t, car(x), r);
        return code;
      }
      // Here it is the left side that is walked; the right side is carried over as it stands.
      case WRESIZE: case BIT: {
        node_ptr l = car(x);
        const int code = sub(&l);
        *e = find(t, l, cdr(x));
        return code;
      }
      case TWODOTS: case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND: {
        node_ptr l = car(x), r = cdr(x);
        const int lc = sub(&l), rc = sub(&r);
        // A monitor is needed as soon as one side is temporal, because the mixed formula can no
        // longer be wrapped as a whole further up. For an input i and a state variable s, i & F s
        // becomes m & F s with code TEMPORAL, while i & s keeps its shape and reports INPUT to its
        // parent.
        if (needs_monitor(lc) && rc == WFF_REWRITER_CODE_TEMPORAL) {
          *e = find(t, monitor(l), r);
          return WFF_REWRITER_CODE_TEMPORAL;
        }
        if (needs_monitor(rc) && lc == WFF_REWRITER_CODE_TEMPORAL) {
          *e = find(t, l, monitor(r));
          return WFF_REWRITER_CODE_TEMPORAL;
        }
        *e = find(t, l, r);
        if (lc == rc) return lc;
        if (lc == WFF_REWRITER_CODE_TEMPORAL || rc == WFF_REWRITER_CODE_TEMPORAL)
          return WFF_REWRITER_CODE_TEMPORAL;
        // The codes differ and neither is TEMPORAL, so at least one side brings an input or next
        // bit. Plain with input gives input; input with next gives both.
        return (lc | rc) & WFF_REWRITER_CODE_INPUT_NEXT;
      }
      case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case OP_PREC: case OP_NOTPRECNOT:
      case OP_HISTORICAL: case OP_ONCE: case BOUNDED_SINCE: case BOUNDED_UNTIL: {
        node_ptr l = car(x);
        if (needs_monitor(sub(&l))) l = monitor(l);
        *e = find(t, l, nullptr);
        return WFF_REWRITER_CODE_TEMPORAL;
      }
      // Each operand is judged by itself: for inputs i and a state variable s, i U s becomes m U s
      // and s is left alone. The result is TEMPORAL whether or not a monitor was made, so a parent
      // does not try to wrap it.
      case SINCE: case UNTIL: case TRIGGERED: case RELEASES: {
        node_ptr l = car(x), r = cdr(x);
        if (needs_monitor(sub(&l))) l = monitor(l);
        if (needs_monitor(sub(&r))) r = monitor(r);
        *e = find(t, l, r);
        return WFF_REWRITER_CODE_TEMPORAL;
      }
      default:
        // EQUAL to DIVIDE is a numeric range over the node type constants, so a type inserted
        // between these two would be accepted here without further notice.
        if (t == CONS || t == CASE || t == COLON || t == IFTHENELSE || (t >= EQUAL && t <= DIVIDE) ||
            t == LSHIFT || t == RSHIFT || t == BIT_SELECTION || t == CONCATENATION ||
            t == CAST_BOOL || t == CAST_WORD1 || t == CAST_SIGNED || t == CAST_UNSIGNED ||
            t == EXTEND || t == WAREAD || t == WAWRITE) {
          node_ptr l = car(x), r = cdr(x);
          const int lc = sub(&l), rc = sub(&r);
          *e = find(t, l, r);
          return join(lc, rc);
        }
        StreamMgr_print_error(StreamMgr_of(env()), "Error: %s:%d:%s: unexpected operator of type %d\n",
                              __FILE__, __LINE__, __func__, t);
        ErrorMgr_tarvo_exit(ErrorMgr_of(env()), 1);
    }
  }
};

int core_rewrite_formula(WffRewriterBase_ptr self, int method, SymbLayer_ptr layer,
                         FlatHierarchy_ptr outfh, node_ptr* expr, int spec_type,
                         NodeList_ptr new_vars) {
  CoreRewrite r{self, method, layer, outfh, spec_type, new_vars};
  return r.run(expr);
}

// Tells whether a formula reads inputs or next values. Translation to an invariant is a change of
// shape, not of variables, so that kind is answered with true without looking at the formula.
bool core_is_rewriting_needed(WffRewriterBase_ptr, SymbTable_ptr st, int kind, node_ptr expr,
                              node_ptr context) {
  if (kind == WFF_REWRITER_LTL_2_INVAR) return true;
  // Defines are expanded first, so that an input or a next() hidden behind a define is counted
  // too.
  node_ptr flat = Compile_FlattenSexpExpandDefine(st, expr, context);
  Set_t deps = Formula_GetDependenciesByType(st, flat, nullptr, VFT_INPUT | VFT_NEXT, false);
  const bool res = !Set_IsEmpty(deps);
  Set_ReleaseSet(deps);
  return res;
}

/* ------------------------------------------------------------ invariant shapes */

enum Shape { PROP = 0, INVARIANT = 1, CONJ = 2, P_IMPL_GQ = 3, GP_IMPL_GQ = 4, PGR_IMPL_GQ = 5, OTHER = 6 };

// Classifies a formula by structure without changing it. With need_invariant set, as below a G, a
// conjunction must itself count as an invariant, and implications and disjunctions that are not
// propositional are refused. The comparisons with CONJ and INVARIANT rely on the order of the
// enum, where every implication shape and OTHER come after CONJ. A null formula counts as
// propositional.
int shape(SymbTable_ptr st, node_ptr f, node_ptr ctx, bool need_invariant) {
  if (f == nullptr || Wff_is_propositional(st, f, ctx, true)) return PROP;
  switch (node_get_type(f)) {
    // The context node supplies the context in which the names below it are resolved, replacing
    // the one passed in.
    case CONTEXT: return shape(st, cdr(f), car(f), need_invariant);
    case OP_GLOBAL: {
      const int a = shape(st, car(f), ctx, true);
      return a == PROP || a == INVARIANT ? INVARIANT : OTHER;
    }
    case AND: {
      const int a = shape(st, car(f), ctx, need_invariant);
      if (a > CONJ) return OTHER;
      const int b = shape(st, cdr(f), ctx, need_invariant);
      // Under a G, p & G q is as good as an invariant, since G (p & G q) equals G p & G q. Outside
      // a G, p concerns the first step alone, so the same conjunction is CONJ.
      if ((a == PROP && (b == PROP || b == INVARIANT)) || (b == PROP && a == INVARIANT))
        return need_invariant ? INVARIANT : CONJ;
      if (a == INVARIANT && b == INVARIANT) return INVARIANT;
      if (b > CONJ) return OTHER;
      return need_invariant ? OTHER : CONJ;
    }
    // Trace for (p & G q) -> G r: the left side has a propositional and an invariant part and
    // gives CONJ, the right side gives INVARIANT, and the result is PGR_IMPL_GQ.
    case IMPLIES: {
      if (need_invariant) return OTHER;
      const int a = shape(st, car(f), ctx, false);
      if (a > CONJ) return OTHER;
      const int b = shape(st, cdr(f), ctx, false);
      if (a == PROP && b == PROP) return PROP;
      if (a == PROP && b == INVARIANT) return P_IMPL_GQ;
      if (a == INVARIANT && b == INVARIANT) return GP_IMPL_GQ;
      if (a == CONJ && b == INVARIANT) return PGR_IMPL_GQ;
      return OTHER;
    }
    case OR: {
      if (need_invariant) return OTHER;
      node_ptr neg = nullptr, other = nullptr;
      // !p | G q is read as p -> G q. The left operand is tried first, and
      // MasterWffRewriter_rewrite_formula makes the same choice when it builds the implication;
      // the two must agree on which operand is the antecedent.
      if (car(f) != nullptr && node_get_type(car(f)) == NOT) {
        neg = car(car(f));
        other = cdr(f);
      } else if (cdr(f) != nullptr && node_get_type(cdr(f)) == NOT) {
        neg = car(cdr(f));
        other = car(f);
      } else {
        return OTHER;
      }
      const int a = shape(st, neg, ctx, false);
      // Stricter than the implication case: a CONJ antecedent is not accepted in disjunctive form,
      // so PGR_IMPL_GQ arises from IMPLIES alone.
      if (a > INVARIANT) return OTHER;
      const int b = shape(st, other, ctx, false);
      if (a == PROP && b == PROP) return PROP;
      if (a == PROP && b == INVARIANT) return P_IMPL_GQ;
      if (a == INVARIANT && b == INVARIANT) return GP_IMPL_GQ;
      return OTHER;
    }
    default: return OTHER;
  }
}

// Files the propositional pieces of an antecedent as INIT (not under G),
// INVAR (under G, no input or next) or TRANS (under G otherwise).
void distribute(SymbTable_ptr st, FlatHierarchy_ptr fh, node_ptr f, bool under_g) {
  if (f == nullptr) return;
  if (Wff_is_propositional(st, f, nullptr, true)) {
    if (!under_g) {
      FlatHierarchy_add_init(fh, f);
      return;
    }
    // The dependency set decides the target: a piece over current state values can be an INVAR,
    // whereas one that reads an input or a next value speaks about a transition and goes to TRANS.
    Set_t deps = Formula_GetDependenciesByType(st, f, nullptr, VFT_INPUT | VFT_NEXT, false);
    if (Set_IsEmpty(deps)) FlatHierarchy_add_invar(fh, f);
    else FlatHierarchy_add_trans(fh, f);
    Set_ReleaseSet(deps);
    return;
  }
  switch (node_get_type(f)) {
    case AND: case IMPLIES: case OR:
      distribute(st, fh, car(f), under_g);
      distribute(st, fh, cdr(f), under_g);
      return;
    case OP_GLOBAL: distribute(st, fh, car(f), true); return;
    // The pieces are examined with a null context, so names must already be absolute. Callers pass
    // a flattened formula.
    case CONTEXT:
      fprintf(stderr, "Expression expected to be already flattened");
      UTILS_UNREACHABLE();
    default:
      fprintf(stderr, "Unexpected expression structure");
      UTILS_UNREACHABLE();
  }
}

// Runs the walk, then turns the collected pairs into model parts: a boolean state variable per
// monitor in fh and layer, and the constraints that tie it to its expression. Returns a new pair
// of the rewritten formula and its type, which passes to the caller.
Pair_ptr general_rewrite(MasterWffRewriter_ptr master, int method, SymbLayer_ptr layer,
                         FlatHierarchy_ptr fh, node_ptr f, int type, bool init_value) {
  TarvoEnv_ptr env = env_of(master);
  NodeMgr_ptr nodes = nodes_of(env);
  ExprMgr_ptr exprs = expr_of(env);
  SymbTable_ptr st = FlatHierarchy_get_symb_table(fh);
  NodeList_ptr vars = NodeList_create();
  // The monitor list and its pairs are released also when an error unwinds.
  ScopeGuard release{[vars] {
    NODE_LIST_FOREACH(vars, it) Pair_destroy((Pair_ptr)NodeList_get_elem_at(vars, it));
    NodeList_destroy(vars);
  }};
  f = Compile_FlattenSexpExpandDefine(st, f, nullptr);
  int code;
  if (type == INVARSPEC) {
    // An invariant is wrapped in G so that the walk meets a temporal operator and places the
    // monitor below it: for an input i, G i becomes G m, and car gives m. The wrapper is made with
    // new_node so that it can be freed here, and car(rewritten) is read before that happens.
    node_ptr wrapper = NodeMgr_new_node(nodes, OP_GLOBAL, f, nullptr);
    node_ptr rewritten = wrapper;
    code = master_wff_rewriter_rewrite_formula(master, method, layer, fh, &rewritten, type, vars);
    f = car(rewritten);
    NodeMgr_free_node(nodes, wrapper);
  } else {
    code = master_wff_rewriter_rewrite_formula(master, method, layer, fh, &f, type, vars);
  }
  // Catches a formula that has no temporal operator on top: an LTL formula that is just an input i
  // returns INPUT and becomes a monitor as a whole.
  if (needs_monitor(code)) f = wff_rewriter_make_monitor(env, method, fh, f, type, vars);

  NODE_LIST_FOREACH(vars, it) {
    auto pair = (Pair_ptr)NodeList_get_elem_at(vars, it);
    node_ptr monitor = (node_ptr)Pair_get_first(pair);
    node_ptr e = (node_ptr)Pair_get_second(pair);
    // Until this point a monitor is merely a name inside the formula. It is registered both with
    // the hierarchy and with the layer before the constraints that mention it are built.
    FlatHierarchy_add_var(fh, monitor);
    SymbLayer_declare_state_var(layer, monitor, SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
    if (method == WFF_REWRITE_METHOD_STANDARD) {
      // The monitor equals its expression in the same step. A state whose monitor value no
      // outgoing transition can match is thereby left without a successor.
      FlatHierarchy_add_trans(fh, ExprMgr_iff(exprs, monitor, e));
    } else if (method == WFF_REWRITE_METHOD_DEADLOCK_FREE) {
      // The monitor lags one step behind: it starts with init_value, and its next value copies the
      // expression. If e is true at step 3, the monitor is true at step 4. The current monitor
      // value does not restrict the transition, so no state loses its successors through it.
      FlatHierarchy_add_init(fh, init_value ? monitor : ExprMgr_not(exprs, monitor));
      FlatHierarchy_add_trans(fh, ExprMgr_iff(exprs, ExprMgr_next(exprs, monitor, st), e));
    } else {
      UTILS_UNREACHABLE();
    }
  }
  // The type is stored as an integer in the pointer slot of the pair and has to be read back
  // through intptr_t.
  return Pair_create(f, (void*)(intptr_t)type);
}

}  // namespace

/* ------------------------------------------------------------ base */

void wff_rewriter_base_init(WffRewriterBase_ptr self, TarvoEnv_ptr env, const char* name, int low,
                            size_t num, bool can_handle_null) {
  node_walker_init(NODE_WALKER(self), env, name, low, num, can_handle_null);
  // Set after node_walker_init, so this finalizer stands whatever that call installed.
  OBJECT(self)->finalize = wff_rewriter_base_finalize;
  // Both methods are abstract at this level. A derived init has to fill them in before the
  // dispatch functions below are used, since those call through the pointers unchecked.
  self->rewrite_formula = nullptr;
  self->is_rewriting_needed = nullptr;
}

void wff_rewriter_base_deinit(WffRewriterBase_ptr self) { node_walker_deinit(NODE_WALKER(self)); }

// A copy needs the method pointers as well as the walker part; without them the copy could not be
// called.
void wff_rewriter_base_copy_aux(const WffRewriterBase_ptr self, WffRewriterBase_ptr copy) {
  node_walker_copy_aux(NODE_WALKER(self), NODE_WALKER(copy));
  copy->rewrite_formula = self->rewrite_formula;
  copy->is_rewriting_needed = self->is_rewriting_needed;
}

// For rewriters that meet a subexpression of unknown type: this walker gets the first chance, then
// the master looks for another. Unlike CoreRewrite::sub, it puts a null expression to this walker
// as well.
int wff_rewriter_base_throw_rewrite_formula(WffRewriterBase_ptr self, int method, SymbLayer_ptr layer,
                                            FlatHierarchy_ptr outfh, node_ptr* expr, int spec_type,
                                            NodeList_ptr new_vars) {
  if (NodeWalker_can_handle(NODE_WALKER(self), *expr))
    return WffRewriterBase_rewrite_formula(self, method, layer, outfh, expr, spec_type, new_vars);
  return master_wff_rewriter_rewrite_formula((MasterWffRewriter_ptr)NODE_WALKER(self)->master, method, layer,
                                             outfh, expr, spec_type, new_vars);
}

void WffRewriterBase_destroy(WffRewriterBase_ptr self) { Object_destroy(OBJECT(self), nullptr); }

int WffRewriterBase_rewrite_formula(WffRewriterBase_ptr self, int method, SymbLayer_ptr layer,
                                    FlatHierarchy_ptr outfh, node_ptr* expr, int spec_type,
                                    NodeList_ptr new_vars) {
  return self->rewrite_formula(self, method, layer, outfh, expr, spec_type, new_vars);
}

bool WffRewriterBase_is_rewriting_needed(WffRewriterBase_ptr self, SymbTable_ptr st, int kind,
                                         node_ptr expr, node_ptr context) {
  return self->is_rewriting_needed(self, st, kind, expr, context);
}

/* ------------------------------------------------------------ core */

void wff_rewriter_core_init(WffRewriterCore_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num,
                            bool can_handle_null) {
  wff_rewriter_base_init(self, env, name, low, num, can_handle_null);
  self->rewrite_formula = core_rewrite_formula;
  self->is_rewriting_needed = core_is_rewriting_needed;
}

void wff_rewriter_core_deinit(WffRewriterCore_ptr self) { wff_rewriter_base_deinit(self); }

// An externally visible entry to the file-local core rules, so that other rewriters can fall back
// on them with their own self.
int wff_rewriter_core_rewrite_formula(WffRewriterBase_ptr self, int method, SymbLayer_ptr layer,
                                      FlatHierarchy_ptr outfh, node_ptr* expr, int spec_type,
                                      NodeList_ptr new_vars) {
  return core_rewrite_formula(self, method, layer, outfh, expr, spec_type, new_vars);
}

bool wff_rewriter_core_is_rewriting_needed(WffRewriterBase_ptr self, SymbTable_ptr st, int kind, node_ptr expr,
                                           node_ptr context) {
  return core_is_rewriting_needed(self, st, kind, expr, context);
}

WffRewriterBase_ptr WffRewriterCore_create(TarvoEnv_ptr env) {
  WffRewriterCore_ptr self = ALLOC(WffRewriterCore_TAG, 1);
  // The core node types 100 to 270, empty nodes included.
  wff_rewriter_core_init(self, env, "Wff rewriter core", TARVO_CORE_SYMBOL_FIRST,
                         TARVO_CORE_SYMBOL_LAST - TARVO_CORE_SYMBOL_FIRST, true);
  return self;
}

void WffRewriterCore_destroy(WffRewriterCore_ptr self) { WffRewriterBase_destroy(self); }

/* ------------------------------------------------------------ master */

MasterWffRewriter_ptr MasterWffRewriter_create(TarvoEnv_ptr env) {
  MasterWffRewriter_ptr self = ALLOC(MasterWffRewriter_TAG, 1);
  master_node_walker_init(MASTER_NODE_WALKER(self), env);
  OBJECT(self)->copy = object_copy;  // a master rewriter is not copied
  // The list holds factory functions stored as plain pointers. They are called once, here, so a
  // factory added to the list later has no effect on this master. With no list the master has no
  // rewriters, and the first lookup ends in no_rewriter.
  auto list = (Slist_ptr)TarvoEnv_get_value(env, ENV_WFF_REWRITER_LIST);
  if (list != nullptr) {
    SLIST_FOREACH(list, it) {
      auto factory = reinterpret_cast<WffRewriterFactory>(Siter_element(it));
      MasterNodeWalker_register_walker(MASTER_NODE_WALKER(self), NODE_WALKER(factory(env)));
    }
  }
  return self;
}

void MasterWffRewriter_destroy(MasterWffRewriter_ptr self) {
  MasterNodeWalker_destroy(MASTER_NODE_WALKER(self));
}

namespace {

// Prints the expression with both the formula printer and the s-expression printer, then ends the
// program.
[[noreturn]] void no_rewriter(TarvoEnv_ptr env, node_ptr expr) {
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* err = StreamMgr_get_error_stream(streams);
  StreamMgr_print_error(streams, "Error: no compatible wff rewriter found for expression:\n");
  print_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), err, expr);
  StreamMgr_print_error(streams, "\n");
  print_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_SEXP_PRINTER), err, expr);
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

// In an LTL formula next(p), for a predicate p, is X p. A next() over a
// predicate that reads input variables would become a monitor tied to the
// input of the following step, which a transition relation over one step
// (the BDD and SAT encodings, the IC3 systems) does not have: such a next()
// is written as X, so that its monitor reads the input of its own step.
// The boolean and temporal structure is walked, and a comparison whose
// variables are all read under next() is taken as X of the comparison; any
// other next() inside a predicate stays as it is.
// p with every next() taken off, when every variable of p is read under a
// next() (p at the following step); none otherwise.
node_ptr strip_next(SymbTable_ptr st, NodeMgr_ptr nodes, node_ptr p, bool* under) {
  if (p == nullptr) return p;
  switch (node_get_type(p)) {
    case NEXT: {
      // In next(next(i)), taking off the outer next() would leave a formula that still refers to
      // the following step, so nested forms are refused.
      Set_t nexts = Formula_GetDependenciesByType(st, car(p), nullptr, VFT_NEXT, false);
      const bool nested = !Set_IsEmpty(nexts);
      Set_ReleaseSet(nexts);
      if (nested) return nullptr;
      *under = true;
      return car(p);
    }
    case ATOM: case DOT: case ARRAY: case BIT:
      // Constants have the same value at every step and may stand outside next(). A variable read
      // here is at the current step, so next(i) = s is refused, while next(i) = 3 gives i = 3.
      return SymbTable_is_symbol_constant(st, p) ? p : nullptr;
    case TRUEEXP: case FALSEEXP: case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC:
    case NUMBER_REAL: case NUMBER_EXP:
      return p;
    case EQUAL: case NOTEQUAL: case LT: case LE: case GT: case GE: case PLUS: case MINUS: case TIMES: case DIVIDE:
    case MOD: case UMINUS: case NOT: case AND: case OR: case IMPLIES: case IFF: case XOR: case XNOR: {
      node_ptr l = strip_next(st, nodes, car(p), under);
      // Null is both the failure value and the result for an absent operand. It counts as failure
      // only if the operand was there, which keeps unary nodes with a null right side working.
      if (car(p) != nullptr && l == nullptr) return nullptr;
      node_ptr r = strip_next(st, nodes, cdr(p), under);
      if (cdr(p) != nullptr && r == nullptr) return nullptr;
      return NodeMgr_find_node(nodes, node_get_type(p), l, r);
    }
    default: return nullptr;
  }
}

bool reads_inputs(SymbTable_ptr st, node_ptr p) {
  Set_t inputs = Formula_GetDependenciesByType(st, p, nullptr, VFT_INPUT, false);
  const bool yes = !Set_IsEmpty(inputs);
  Set_ReleaseSet(inputs);
  return yes;
}

// Rebuilds the boolean and temporal structure around the replaced predicates. Node types that are
// not listed are returned as they are, including names, so defines have to be expanded beforehand
// for a next() inside them to be found.
node_ptr next_of_inputs_as_x(SymbTable_ptr st, NodeMgr_ptr nodes, node_ptr f) {
  if (f == nullptr) return f;
  switch (node_get_type(f)) {
    case EQUAL: case NOTEQUAL: case LT: case LE: case GT: case GE: {
      // A comparison of next values only, such as next(i) = FALSE.
      bool under = false;
      node_ptr p = strip_next(st, nodes, f, &under);
      // All three conditions count: p is null if some variable is read at the current step, under
      // is false if there was no next() at all, and next(s) = 0 over a state variable s is left
      // alone because it reads no input.
      if (p != nullptr && under && reads_inputs(st, p)) return NodeMgr_find_node(nodes, OP_NEXT, p, nullptr);
      return f;
    }
    case NEXT: return reads_inputs(st, car(f)) ? NodeMgr_find_node(nodes, OP_NEXT, car(f), nullptr) : f;
    case CONTEXT:
      return NodeMgr_find_node(nodes, CONTEXT, car(f), next_of_inputs_as_x(st, nodes, cdr(f)));
    case NOT: case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL:
    case OP_ONCE:
      return NodeMgr_find_node(nodes, node_get_type(f), next_of_inputs_as_x(st, nodes, car(f)), cdr(f));
    case AND: case OR: case IMPLIES: case IFF: case XOR: case XNOR: case UNTIL: case RELEASES: case SINCE:
    case TRIGGERED:
      return NodeMgr_find_node(nodes, node_get_type(f), next_of_inputs_as_x(st, nodes, car(f)),
                               next_of_inputs_as_x(st, nodes, cdr(f)));
    default: return f;
  }
}

}  // namespace

// Takes the node manager from the environment of the symbol table, so callers need no rewriter
// object.
node_ptr Wff_next_of_inputs_as_x(SymbTable_ptr st, node_ptr f) {
  return next_of_inputs_as_x(st, (NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(st)), ENV_NODE_MGR),
                             f);
}

// The dispatch point of the recursion: the walker found for the top node rewrites it and comes
// back here for operands it does not handle. All of them share method, layer, outfh and new_vars,
// so monitors made by different walkers end up in one list.
int master_wff_rewriter_rewrite_formula(MasterWffRewriter_ptr self, int method, SymbLayer_ptr layer,
                                        FlatHierarchy_ptr outfh, node_ptr* expr, int spec_type,
                                        NodeList_ptr new_vars) {
  NodeWalker_ptr w = master_node_walker_find_walker(MASTER_NODE_WALKER(self), *expr);
  if (w == nullptr) no_rewriter(env_of(self), *expr);
  return WffRewriterBase_rewrite_formula((WffRewriterBase_ptr)w, method, layer, outfh, expr,
                                         spec_type, new_vars);
}

bool master_wff_rewriter_is_rewriting_needed(MasterWffRewriter_ptr self, SymbTable_ptr st, int kind,
                                             node_ptr expr, node_ptr context) {
  NodeWalker_ptr w = master_node_walker_find_walker(MASTER_NODE_WALKER(self), expr);
  if (w == nullptr) no_rewriter(env_of(self), expr);
  return WffRewriterBase_is_rewriting_needed((WffRewriterBase_ptr)w, st, kind, expr, context);
}

bool MasterWffRewriter_is_rewriting_needed(MasterWffRewriter_ptr self, SymbTable_ptr st, int kind,
                                           node_ptr expr, node_ptr context) {
  // True for every formula of this kind. MasterWffRewriter_rewrite_formula therefore asks again
  // with WFF_REWRITER_REWRITE_INPUT_NEXT when it needs to know whether inputs or next values are
  // really read.
  if (kind == WFF_REWRITER_LTL_2_INVAR) return true;
  if (kind != WFF_REWRITER_REWRITE_INPUT_NEXT) {
    printf("Unrecognized rewriting of expected input property");
    UTILS_UNREACHABLE();
  }
  return master_wff_rewriter_is_rewriting_needed(self, st, kind, expr, context);
}

node_ptr master_wff_rewriter_create_substitution(MasterWffRewriter_ptr self, int method,
                                                 FlatHierarchy_ptr outfh, node_ptr expr, int spec_type,
                                                 NodeList_ptr new_vars) {
  return wff_rewriter_make_monitor(env_of(self), method, outfh, expr, spec_type, new_vars);
}

node_ptr wff_rewriter_make_monitor(TarvoEnv_ptr env, int method, FlatHierarchy_ptr outfh,
                                   node_ptr expr, int spec_type, NodeList_ptr new_vars) {
  // One monitor per distinct subformula of a rewriting: a formula that
  // repeats a subformula over inputs (as PSL operators expand into) would
  // otherwise get a state variable for each copy, and the copies, though
  // always equal, multiply the state space the engines search (a hybrid
  // IC3 refinement check that ends in seconds with shared monitors did not
  // end in minutes with one monitor per copy).
  node_ptr name = nullptr;
  NODE_LIST_FOREACH(new_vars, it) {
    auto pair = (Pair_ptr)NodeList_get_elem_at(new_vars, it);
    // Expressions are compared by node pointer, so sharing depends on equal subformulas being the
    // same node, as those built through NodeMgr_find_node are. A pair is appended only when no
    // match exists, so at most one entry fits.
    if ((node_ptr)Pair_get_second(pair) == expr) name = (node_ptr)Pair_get_first(pair);
  }
  if (name == nullptr) {
    name = SymbTable_get_fresh_symbol_name(FlatHierarchy_get_symb_table(outfh), "__WFF_MONITOR_");
    NodeList_append(new_vars, Pair_create(name, expr));
  }
  // The deadlock-free monitor shows the value of its expression one step late, so the formula
  // reads it through X: with e true at step 3, the monitor is true at step 4, and X monitor is
  // true at step 3. An invariant cannot hold an X, so it gets the bare name and sees init_value in
  // the first state.
  if (method == WFF_REWRITE_METHOD_DEADLOCK_FREE && spec_type != INVARSPEC)
    return NodeMgr_find_node(nodes_of(env), OP_NEXT, name, nullptr);
  return name;
}

// Main entry. Returns a new pair of formula and type, or null for a null formula; the type changes
// to INVARSPEC when an LTL formula is translated to an invariant. New variables and constraints go
// into layer and outfh. The negate flag is applied only on the branches that produce such an
// invariant.
Pair_ptr MasterWffRewriter_rewrite_formula(MasterWffRewriter_ptr self, int method, int kind,
                                           SymbLayer_ptr layer, FlatHierarchy_ptr outfh,
                                           node_ptr f, int type, bool init_value, bool negate) {
  if (!is_spec_type(type)) {
    printf("Unrecognized specification type");
    UTILS_UNREACHABLE();
  }
  if (f == nullptr) return nullptr;
  TarvoEnv_ptr env = env_of(self);
  SymbTable_ptr st = FlatHierarchy_get_symb_table(outfh);
  ExprMgr_ptr exprs = expr_of(env);
  if (!MasterWffRewriter_is_rewriting_needed(self, st, kind, f, nullptr))
    return Pair_create(f, (void*)(intptr_t)type);
  // next() over inputs as X before any monitor is made: left inside a
  // monitor, G (next(i) -> X X x) got a false counterexample from SMT
  // bounded model checking.
  if (type == LTLSPEC) {
    node_ptr expanded = Compile_FlattenSexpExpandDefine(st, f, nullptr);
    // If the walk hands back the very same node, nothing was replaced and f stays in its
    // unexpanded form; otherwise the expanded, rewritten formula takes its place.
    node_ptr x = next_of_inputs_as_x(st, nodes_of(env), expanded);
    if (x != expanded) f = x;
  }

  if (kind == WFF_REWRITER_LTL_2_INVAR && type != INVARSPEC) {
    const int s = shape(st, f, nullptr, false);
    if (s == OTHER || s == PROP) {
      // These shapes are not translated and keep their type. If the formula also reads no inputs
      // or next values, it is returned unchanged; otherwise it drops through to the general
      // rewrite at the end.
      if (!MasterWffRewriter_is_rewriting_needed(self, st, WFF_REWRITER_REWRITE_INPUT_NEXT, f, nullptr))
        return Pair_create(f, (void*)(intptr_t)type);
    } else if (s == INVARIANT) {
      node_ptr flat = Compile_FlattenSexpExpandDefine(st, f, nullptr);
      while (flat != nullptr && node_get_type(flat) == CONTEXT) flat = cdr(flat);
      f = car(flat);
      if (negate) f = ExprMgr_not(exprs, f);
      type = INVARSPEC;
    } else if (s == P_IMPL_GQ || s == GP_IMPL_GQ || s == PGR_IMPL_GQ) {
      node_ptr flat = Compile_FlattenSexpExpandDefine(st, f, nullptr);
      if (node_get_type(flat) != IMPLIES) {
        // The disjunctive shapes (!p | G q, G q | !p) are read as p -> G q.
        node_ptr neg = node_get_type(car(flat)) == NOT ? car(flat) : cdr(flat);
        // Picks the operand that was not chosen as the negation. The comparison is by pointer, and
        // the left operand wins if both are negated.
        node_ptr other = neg == car(flat) ? cdr(flat) : car(flat);
        flat = NodeMgr_find_node(nodes_of(env), IMPLIES, car(neg), other);
      }
      // Holds the constraints from the antecedent apart from outfh until the invariant has been
      // dealt with; it is then merged and freed.
      FlatHierarchy_ptr extra = FlatHierarchy_create(st);
      // For (p & G q) -> G r this files p as INIT, because it is not under a G, and q as INVAR, or
      // as TRANS if q reads an input or a next value.
      distribute(st, extra, car(flat), false);
      node_ptr invariant = car(cdr(flat));
      if (negate) invariant = ExprMgr_not(exprs, invariant);
      Pair_ptr res;
      // The antecedent now lives in constraints, so only the invariant decides whether monitors
      // are needed. An invariant over plain state variables is returned directly.
      if (MasterWffRewriter_is_rewriting_needed(self, st, WFF_REWRITER_REWRITE_INPUT_NEXT, invariant,
                                                nullptr)) {
        res = general_rewrite(self, method, layer, outfh, invariant, INVARSPEC, init_value);
      } else {
        res = Pair_create(invariant, (void*)(intptr_t)INVARSPEC);
      }
      FlatHierarchy_mergeinto(outfh, extra);
      FlatHierarchy_destroy(extra);
      return res;
    } else {
      printf("Unexpected expression kind");
      UTILS_UNREACHABLE();
    }
  }
  return general_rewrite(self, method, layer, outfh, f, type, init_value);
}
