// Predicate extraction: every non-boolean subexpression is evaluated to the
// set of values it can take, comparisons are applied to all combinations of
// those values, and the boolean results that are not constant are the
// model's predicates. Variables sharing a predicate form a cluster.
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/pne/pneInt.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"


namespace {

using Base = PredicateExtractorBase_ptr;
using Support = PredicateExtractorSupport;
// Upper bound on the pairs of values one binary operator may combine, applied when use_limit is
// set. The test is strict: 1000 by 600 values are still combined, 1000 by 601 are not.
constexpr double kLimit = 600000.0;
// The empty set is the null pointer: in the memo it is stored as this mark.
void* const kEmptySet = PNE_MEMO_EMPTY_SET;

// Results share one pointer type: the numbers 1 to 4 are codes, other values are real sets. A code
// points at no memory, so test for it before iterating over, copying or releasing a result. Null
// is not a code: it is the empty set.
bool is_code(Set_t s) { return (uintptr_t)s >= 1 && (uintptr_t)s <= 4; }
TarvoEnv_ptr env_of(Support* s) { return EnvObject_get_environment(ENV_OBJECT(s->st)); }
ExprMgr_ptr exprs(Support* s) { return (ExprMgr_ptr)TarvoEnv_get_value(env_of(s), ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes(Support* s) { return (NodeMgr_ptr)TarvoEnv_get_value(env_of(s), ENV_NODE_MGR); }
SymbType_ptr type_of(Support* s, node_ptr e, node_ptr k) { return TypeChecker_get_expression_type(s->checker, e, k); }
// Ends a branch that must not be reached. Being noreturn, it lets the cases that call it go
// without a break.
[[noreturn]] void invalid(Support*) { UTILS_UNREACHABLE(); }

Set_t single(node_ptr e) { return Set_MakeSingleton(e); }

// Gathers op applied to the members of a in a new set, so a stays intact for the memo that holds
// it. OVERAPPROX passes through. Callers have to filter out the other codes first, because the
// loop would read them as a set.
Set_t pred_extract_apply_unary(Support* s, int op, Set_t a) {
  if (a == PREDICATES_OVERAPPROX) return PREDICATES_OVERAPPROX;
  Set_t r = Set_MakeEmpty();
  SET_FOREACH(a, it) r = Set_AddMember(r, ExprMgr_resolve(exprs(s), s->st, op, (node_ptr)Set_GetMember(a, it), nullptr));
  return r;
}

// Combines the values of a with the values of b pairwise: {1, 2} and {10, 20} under PLUS give the
// four sums 1+10, 1+20, 2+10 and 2+20. Both operands are left unchanged and the result is a fresh
// set. As in the unary case, OVERAPPROX is the one code accepted here.
Set_t pred_extract_apply_binary(Support* s, int op, Set_t a, Set_t b) {
  if (a == PREDICATES_OVERAPPROX || b == PREDICATES_OVERAPPROX) return PREDICATES_OVERAPPROX;
  // The cardinalities are multiplied as doubles so that two large ones cannot overflow an integer.
  // The check stands before the loops, so a product that is too big costs nothing.
  if (s->use_limit && (double)Set_GiveCardinality(a) * (double)Set_GiveCardinality(b) > kLimit) {
    return PREDICATES_OVERAPPROX;
  }
  // An empty operand leaves no pairs and gives the empty set. Pairs that resolve to the same node
  // collapse into one member.
  Set_t r = Set_MakeEmpty();
  SET_FOREACH(a, i) {
    SET_FOREACH(b, j) {
      r = Set_AddMember(r, ExprMgr_resolve(exprs(s), s->st, op, (node_ptr)Set_GetMember(a, i), (node_ptr)Set_GetMember(b, j)));
    }
  }
  return r;
}

// Records the non-constant members of a set of boolean values as predicates.
Set_t pred_extract_fix_any_preds(Support* s, Set_t set) {
  // The set is consumed: it is released below, so callers must pass a fresh one and not one held
  // in the memo. An over-approximated set records no predicate and comes back as ARBITRARY.
  if (set == PREDICATES_OVERAPPROX) return PREDICATES_ARBITRARY;
  bool has_true = false, has_false = false, other = false;
  ExprMgr_ptr em = exprs(s);
  SET_FOREACH(set, it) {
    node_ptr p = (node_ptr)Set_GetMember(set, it);
    // Constants are recognised by node address, which relies on the expression manager handing out
    // one shared node for true and one for false.
    if (p == ExprMgr_true(em)) {
      has_true = true;
    } else if (p == ExprMgr_false(em)) {
      has_false = true;
    } else {
      other = true;
      // Membership in all_preds guards both sets. A predicate met before may already sit in a
      // cluster, so it must not be queued again.
      if (!Set_IsMember(s->all_preds, p)) {
        s->all_preds = Set_AddMember(s->all_preds, p);
        s->unclustered = Set_AddMember(s->unclustered, p);
      }
    }
  }
  Set_ReleaseSet(set);
  // A constant is returned when all members agree on it. A mix, a real predicate or an empty set
  // gives ARBITRARY. With constants folded, {1, 2} < {5} is {true} and gives TRUE, while {1, 2} =
  // {1} is {true, false} and gives ARBITRARY; neither records a predicate.
  if (has_true && !has_false && !other) return PREDICATES_TRUE;
  if (has_false && !has_true && !other) return PREDICATES_FALSE;
  return PREDICATES_ARBITRARY;
}

// Declared ahead because it and core_compute call each other: subexpressions go back through this
// dispatcher, so another walker can take over in the middle of an expression.
Set_t predicate_extractor_base_throw_compute_preds(Base self, Support* s, node_ptr x, node_ptr k);

// Sets the parser's global line number to -1 for the lifetime of the object and restores it on any
// return from the scope. The member initialiser runs before the constructor body, so saved holds
// the old value. Nested calls save and restore -1 until the outermost one puts the real number
// back.
struct LineReset {
  int saved = tarvo_yylineno;
  LineReset() { tarvo_yylineno = -1; }
  ~LineReset() { tarvo_yylineno = saved; }
};

// Compares two boolean codes. OVERAPPROX must have been handled by the caller, since the tests
// below would take it for a fourth truth value.
Set_t bool_compare(int op, Set_t a, Set_t b) {
  auto T = PREDICATES_TRUE, F = PREDICATES_FALSE, A = PREDICATES_ARBITRARY;
  switch (op) {
    case EQDEF: case EQUAL: case SETIN:
      return (a == A || b == A) ? A : (a == b ? T : F);
    case NOTEQUAL:
      return (a == A || b == A) ? A : (a == b ? F : T);
    // FALSE orders below TRUE, so one known side can settle the result: TRUE < b and a < FALSE are
    // false whatever the other side is, even when it is ARBITRARY. The other three orderings
    // follow the same pattern.
    case LT: return (a == T || b == F) ? F : (a == F && b == T) ? T : A;
    case LE: return (a == F || b == T) ? T : (a == T && b == F) ? F : A;
    case GT: return (b == T || a == F) ? F : (b == F && a == T) ? T : A;
    default: return (b == F || a == T) ? T : (b == T && a == F) ? F : A;  // GE
  }
}

// Gives the values x can take in context k, or a code when x is boolean or its values are unknown.
// Predicates are recorded as a side effect, at comparisons and casts to boolean. A returned set
// stays owned by the memo or the support, so callers copy it before changing it and do not release
// it.
Set_t core_compute(Base self, Support* s, node_ptr x, node_ptr k) {
  if (x == nullptr) return Set_MakeEmpty();
  LineReset line;
  // The same expression can mean different symbols in different contexts, so the memo key is the
  // pair of both, built as a shared node that can be looked up by address.
  node_ptr key = NodeMgr_find_node(nodes(s), CONTEXT, k, x);
  void* memo = find_assoc(s->memo, key);
  // A null lookup means "not computed yet", so a memoised empty set needs its own mark and is
  // turned back into null here.
  if (memo == kEmptySet) return Set_MakeEmpty();
  if (memo != nullptr) return (Set_t)memo;
  auto ext = [&](node_ptr e) { return predicate_extractor_base_throw_compute_preds(self, s, e, k); };
  const int op = node_get_type(x);
  // The type is left null for the two boolean constants; their cases do not look at it.
  SymbType_ptr t = (op == FALSEEXP || op == TRUEEXP) ? nullptr : type_of(s, x, k);
  Set_t r = nullptr;
  switch (op) {
    case FALSEEXP: r = PREDICATES_FALSE; break;
    case TRUEEXP: r = PREDICATES_TRUE; break;
    case NUMBER: case TWODOTS: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL:
    case NUMBER_EXP: case UWCONST: case SWCONST:
      // Constant leaves are their shared copies; the others are rebuilt.
      r = single(op != TWODOTS && op != UWCONST && op != SWCONST ? NodeMgr_find_atom(nodes(s), x)
                                                                  : ExprMgr_resolve(exprs(s), s->st, op, car(x), cdr(x)));
      break;
    case CONTEXT:
      // The inner expression is evaluated in the context of x appended to k, not in k alone.
      r = predicate_extractor_base_throw_compute_preds(self, s, cdr(x), CompileFlatten_concat_contexts(env_of(s), k, car(x)));
      break;
    case ARRAY: case ATOM: case DOT: case BIT: {
      ResolveSymbol_ptr res = SymbTable_resolve_symbol(s->st, x, k);
      node_ptr name = ResolveSymbol_get_resolved_name(res);
      if (op == ARRAY && (name == nullptr || !SymbTable_is_symbol_declared(s->st, name))) {
        node_ptr flat = Compile_FlattenSexp(s->st, x, k);
        // Either a new form or a dropped context counts as progress: the next round runs on the
        // flattened node with no context, hence under another memo key.
        if (flat != x || k != nullptr) {
          r = predicate_extractor_base_throw_compute_preds(self, s, flat, nullptr);
          break;
        }
        // A read that flattening keeps as it is (an integer-indexed array
        // at a variable index, as in next(y) := a[i] mod 4 with
        // a : array integer of integer): extracting the flattened form
        // again would never end. Like a WAREAD, its values are unknown:
        // a boolean element is over-approximated, any other stands for
        // itself once the predicates of the array and the index are in.
        if (pne_is_bool(t)) {
          r = PREDICATES_OVERAPPROX;
          break;
        }
        Set_t a = ext(car(x));
        Set_t b = ext(cdr(x));
        r = (a == PREDICATES_OVERAPPROX || b == PREDICATES_OVERAPPROX) ? PREDICATES_OVERAPPROX : single(x);
        break;
      }
      // A boolean variable is no predicate. It can be true or false, and nothing is recorded for
      // it.
      if (ResolveSymbol_is_var(res) && pne_is_bool(SymbTable_get_var_type(s->st, name))) {
        r = PREDICATES_ARBITRARY;
      } else if (ResolveSymbol_is_define(res)) {
        // Has to build the same key as core_compute does for the body in the context of its
        // define. Otherwise the lookups below would miss results that are already there.
        auto memo_key = [&](node_ptr d) {
          return NodeMgr_find_node(nodes(s), CONTEXT, SymbTable_get_define_context(s->st, d), SymbTable_get_define_body(s->st, d));
        };
        // Inner defines first, so that chains of defines do not deepen the recursion.
        if (find_assoc(s->memo, memo_key(name)) == nullptr) {
          auto order = pne_defines_in_dependency_order(
              s->st, name, [&](node_ptr d) { return find_assoc(s->memo, memo_key(d)) != nullptr; });
          for (node_ptr d : order) {
            // These calls are made to fill the memo. The define itself is left to the call after
            // the loop, whose result is needed and whose recursion then stops at memoised bodies.
            if (d != name) predicate_extractor_base_throw_compute_preds(self, s, SymbTable_get_define_body(s->st, d), SymbTable_get_define_context(s->st, d));
          }
        }
        r = predicate_extractor_base_throw_compute_preds(self, s, SymbTable_get_define_body(s->st, name), SymbTable_get_define_context(s->st, name));
      } else if (!ResolveSymbol_is_var(res) && !ResolveSymbol_is_define(res) && !ResolveSymbol_is_array(res) &&
                 !ResolveSymbol_is_constant(res) && !ResolveSymbol_is_function(res) && !ResolveSymbol_is_array_def(res)) {
        // What remains is taken as a formal parameter: the actual argument is evaluated in the
        // context it was written in, not in k.
        r = predicate_extractor_base_throw_compute_preds(self, s, SymbTable_get_actual_parameter(s->st, name),
                                                         SymbTable_get_actual_parameter_context(s->st, name));
      } else {
        // Non-boolean variables, constants, arrays and functions stand for themselves under their
        // resolved name, so x and its fully qualified form give the same member.
        r = single(name);
      }
      break;
    }
    case EQDEF: case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: case SETIN: {
      Set_t a = ext(car(x));
      Set_t b = ext(cdr(x));
      if (a == PREDICATES_OVERAPPROX || b == PREDICATES_OVERAPPROX) {
        r = PREDICATES_OVERAPPROX;
        break;
      }
      if (pne_is_bool_or_set(type_of(s, car(x), k)) && pne_is_bool_or_set(type_of(s, cdr(x), k))) {
        // Two boolean sides are compared as truth values. No predicate arises from the comparison
        // itself; those inside the operands were recorded while computing a and b.
        if (is_code(a) && is_code(b)) {
          r = bool_compare(op, a, b);
          break;
        }
      }
      // A code has no members to combine, so when one side is boolean and the other is not, the
      // whole comparison is the one candidate. Otherwise, for y = 3 with an integer variable y,
      // the sets {y} and {3} give the candidate y = 3.
      Set_t candidates = (is_code(a) || is_code(b)) ? single(x) : pred_extract_apply_binary(s, op, a, b);
      // The candidates are fresh in both cases, as this call releases them. If the pair limit was
      // hit, the result is ARBITRARY and no predicate is added.
      r = pred_extract_fix_any_preds(s, candidates);
      break;
    }
    case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND: {
      Set_t a = ext(car(x));
      if (a == PREDICATES_OVERAPPROX) {
        r = a;
        break;
      }
      if (pne_is_bool(t)) {
        // The left side alone can decide the result. The right side is then not visited, so its
        // predicates are not recorded from here: FALSE & y = 3 adds nothing.
        if (op == AND && a == PREDICATES_FALSE) { r = PREDICATES_FALSE; break; }
        if (op == OR && a == PREDICATES_TRUE) { r = PREDICATES_TRUE; break; }
        if (op == IMPLIES && a == PREDICATES_FALSE) { r = PREDICATES_TRUE; break; }
        Set_t b = ext(cdr(x));
        if (b == PREDICATES_OVERAPPROX) { r = b; break; }
        auto T = PREDICATES_TRUE, F = PREDICATES_FALSE, A = PREDICATES_ARBITRARY;
        // Three-valued logic: a constant comes out when the known sides force it, so ARBITRARY |
        // TRUE is TRUE but ARBITRARY | FALSE is ARBITRARY. The default covers IFF and XNOR.
        switch (op) {
          case OR: r = b == T ? T : (a == F && b == F) ? F : A; break;
          case AND: r = b == F ? F : (a == T && b == T) ? T : A; break;
          case IMPLIES: r = b == T ? T : (a == T && b == F) ? F : A; break;
          case XOR: r = (a == A || b == A) ? A : (a == b ? F : T); break;
          default: r = (a == A || b == A) ? A : (a == b ? T : F); break;
        }
      } else {
        Set_t b = ext(cdr(x));
        if (b == PREDICATES_OVERAPPROX) { r = b; break; }
        // On non-boolean operands, such as words, the operator is applied value by value. If one
        // side is a code, the expression stands for itself.
        r = (!is_code(a) && !is_code(b)) ? pred_extract_apply_binary(s, op, a, b) : single(x);
      }
      break;
    }
    case NOT: {
      Set_t b = ext(car(x));
      if (b == PREDICATES_OVERAPPROX) { r = b; break; }
      // The boolean negation swaps TRUE and FALSE and leaves ARBITRARY. The other branch negates
      // non-boolean values member by member.
      if (pne_is_bool(t)) r = b == PREDICATES_TRUE ? PREDICATES_FALSE : b == PREDICATES_FALSE ? PREDICATES_TRUE : PREDICATES_ARBITRARY;
      else r = is_code(b) ? PREDICATES_OVERAPPROX : pred_extract_apply_unary(s, NOT, b);
      break;
    }
    case EBU: case ABU: case EX: case AX: case EF: case AF: case EG: case AG: case BOUNDED_SINCE: case BOUNDED_UNTIL:
    case EBF: case EBG: case ABF: case ABG: case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case OP_PREC:
    case OP_NOTPRECNOT: case OP_HISTORICAL: case OP_ONCE:
      // Called for the predicates it records. Its value is dropped, because the truth of the
      // operand at one point does not settle the temporal formula. The right child is not visited.
      ext(car(x));
      r = PREDICATES_ARBITRARY;
      break;
    case EU: case AU: case CONS: case SINCE: case UNTIL: {
      if (ext(car(x)) == PREDICATES_OVERAPPROX) { r = PREDICATES_OVERAPPROX; break; }
      // The right child may be null. It is visited for its predicates, and the result is ARBITRARY
      // whatever it returns.
      if (cdr(x) != nullptr) ext(cdr(x));
      r = PREDICATES_ARBITRARY;
      break;
    }
    case CASE: case IFTHENELSE: {
      // A condition that simplifies to a constant selects one branch only.
      node_ptr cond = ExprMgr_simplify(exprs(s), s->st, Compile_FlattenSexp(s->st, car(car(x)), k));
      Set_t c = predicate_extractor_base_throw_compute_preds(self, s, cond, nullptr);
      if (c == PREDICATES_OVERAPPROX) { r = c; break; }
      // The test for FAILURE has to come before the one for a FALSE condition: evaluating a
      // FAILURE node ends in invalid. A branch that is not selected is not visited, so its
      // predicates are not recorded from here.
      if (c == PREDICATES_TRUE || (cdr(x) != nullptr && node_get_type(cdr(x)) == FAILURE)) { r = ext(cdr(car(x))); break; }
      if (c == PREDICATES_FALSE) { r = ext(cdr(x)); break; }
      Set_t a = ext(cdr(car(x)));
      Set_t b = ext(cdr(x));
      if (a == PREDICATES_OVERAPPROX || b == PREDICATES_OVERAPPROX) { r = PREDICATES_OVERAPPROX; break; }
      if (pne_is_bool(t)) {
        // Boolean branches that agree keep their common code, for instance TRUE and TRUE; if they
        // differ, the condition decides and the result is ARBITRARY.
        r = a == b ? a : PREDICATES_ARBITRARY;
      } else if (!is_code(a) && !is_code(b)) {
        // Set_Union changes its first argument, and a is held in the memo under its own key, hence
        // the copy. Example: case b : 1; TRUE : 2 esac with a boolean variable b gives {1, 2}.
        r = Set_Union(Set_Copy(a), b);
      } else {
        r = !is_code(a) ? a : b;
      }
      break;
    }
    case UNION: {
      Set_t a = ext(car(x));
      Set_t b = ext(cdr(x));
      if (a == PREDICATES_OVERAPPROX || b == PREDICATES_OVERAPPROX) { r = PREDICATES_OVERAPPROX; break; }
      // As for CASE, the union works on a copy so that the memoised set of the left operand does
      // not grow.
      if (!pne_is_bool_or_set(t)) r = (is_code(a) || is_code(b)) ? single(x) : Set_Union(Set_Copy(a), b);
      else r = a == b ? a : PREDICATES_ARBITRARY;
      break;
    }
    case MOD: case PLUS: case MINUS: case TIMES: case DIVIDE: case LSHIFT: case RSHIFT: case EXTEND: case WRESIZE:
    case CONST_ARRAY: {
      Set_t a = ext(car(x));
      if (a == PREDICATES_OVERAPPROX) { r = a; break; }
      Set_t b = ext(cdr(x));
      // Arithmetic on value sets: {0, 1} + {y} gives the sums for 0 and for 1. A boolean operand
      // has no set to combine, so the expression then stands for itself.
      r = (!is_code(a) && !is_code(b)) ? pred_extract_apply_binary(s, op, a, b) : single(x);
      break;
    }
    case CONCATENATION: case WAREAD: case CAST_TO_UNSIGNED_WORD: {
      // A boolean array element has unknown truth value. This returns before the array and the
      // index are visited.
      if (op == WAREAD && pne_is_bool(t)) { r = PREDICATES_OVERAPPROX; break; }
      Set_t a = ext(car(x));
      Set_t b = ext(cdr(x));
      if (a == PREDICATES_OVERAPPROX || b == PREDICATES_OVERAPPROX) { r = PREDICATES_OVERAPPROX; break; }
      r = (is_code(a) || is_code(b)) ? single(x) : pred_extract_apply_binary(s, op, a, b);
      break;
    }
    case UMINUS: case FLOOR: case TYPEOF: {
      Set_t a = ext(car(x));
      r = is_code(a) ? PREDICATES_OVERAPPROX : pred_extract_apply_unary(s, op, a);
      break;
    }
    case NEXT: case SMALLINIT: {
      Set_t a = ext(car(x));
      // A code is kept as it is: next(b) of a boolean is as arbitrary as b. For other operands the
      // operator is put on the single values, so {y} becomes {next(y)}.
      r = is_code(a) ? a : pred_extract_apply_unary(s, op, a);
      break;
    }
    case CAST_SIGNED: case CAST_UNSIGNED: case CAST_TOINT: {
      Set_t a = ext(car(x));
      if (a == PREDICATES_OVERAPPROX) r = a;
      else if (is_code(a)) r = single(op == CAST_TOINT ? Compile_FlattenSexp(s->st, x, k) : x);
      else r = pred_extract_apply_unary(s, op, a);
      break;
    }
    case ATTIME: case BIT_SELECTION: {
      Set_t a = ext(car(x));
      if (a == PREDICATES_OVERAPPROX) { r = a; break; }
      if (is_code(a)) { r = single(x); break; }
      // A helper set with the right child as its one member, so that the pairwise function can be
      // reused. It is not in the memo and has to be released here.
      Set_t other = single(op == ATTIME ? NodeMgr_find_atom(nodes(s), cdr(x)) : cdr(x));
      r = pred_extract_apply_binary(s, op, a, other);
      Set_ReleaseSet(other);
      break;
    }
    case CAST_BOOL: {
      Set_t a = ext(car(x));
      if (is_code(a)) { r = a == PREDICATES_OVERAPPROX ? PREDICATES_ARBITRARY : PREDICATES_ARBITRARY; break; }
      // The cast is treated as the comparison w = 1 on one-bit words, so bool(w) yields that
      // predicate. The product is a fresh set and is consumed; a and the shared word1 set stay.
      r = pred_extract_fix_any_preds(s, pred_extract_apply_binary(s, EQUAL, a, s->word1));
      break;
    }
    case CAST_WORD1: {
      Set_t a = ext(car(x));
      if (a == PREDICATES_OVERAPPROX) r = a;
      else if (a == PREDICATES_FALSE) r = s->word0;
      else if (a == PREDICATES_TRUE) r = s->word1;
      else r = s->word01;
      break;
    }
    case WAWRITE: {
      Set_t a = ext(car(x));
      if (is_code(a)) { r = PREDICATES_OVERAPPROX; break; }
      // The right child of a WAWRITE is a pair: index on its left, value on its right.
      Set_t i = ext(car(cdr(x)));
      Set_t v = ext(cdr(cdr(x)));
      if (i == PREDICATES_OVERAPPROX || v == PREDICATES_OVERAPPROX) { r = PREDICATES_OVERAPPROX; break; }
      if (is_code(i) || is_code(v)) { r = single(x); break; }
      // Three operands are combined in two steps: first index with value, then the array with
      // those pairs. With 2 arrays, 3 indices and 4 values that is 12 pairs, then 24 results, and
      // the pair limit is tested at both steps.
      Set_t iv = pred_extract_apply_binary(s, WAWRITE, i, v);
      r = pred_extract_apply_binary(s, WAWRITE, a, iv);
      // The intermediate set is owned here. If the limit turned it into a code there is nothing to
      // release, and the second step has passed the code on.
      if (!is_code(iv)) Set_ReleaseSet(iv);
      break;
    }
    case WSIZEOF: {
      SymbType_ptr wt = type_of(s, car(x), k);
      // The size is a plain number taken from the type of the operand. The operand itself is not
      // evaluated, so it adds no predicates.
      r = single(NodeMgr_find_node(nodes(s), NUMBER, NODE_FROM_INT(wt != nullptr && SymbType_is_word(wt) ? SymbType_get_word_width(wt) : 0), nullptr));
      break;
    }
    case NFUNCTION: {
      bool over = false;
      // The first over-approximated argument settles the result; the short circuit then skips the
      // arguments after it.
      for (node_ptr l = cdr(x); l != nullptr; l = cdr(l)) over = over || ext(car(l)) == PREDICATES_OVERAPPROX;
      // The function is not interpreted: a boolean call is ARBITRARY, and another one stands for
      // itself in flattened form, with its names resolved.
      r = over ? PREDICATES_OVERAPPROX : pne_is_bool(t) ? PREDICATES_ARBITRARY : single(Compile_FlattenSexp(s->st, x, k));
      break;
    }
    case COUNT: {
      bool over = false;
      for (node_ptr l = car(x); l != nullptr; l = cdr(l)) over = over || ext(car(l)) == PREDICATES_OVERAPPROX;
      r = over ? PREDICATES_OVERAPPROX : single(Compile_FlattenSexp(s->st, x, k));
      break;
    }
    case ITYPE:
      r = PREDICATES_OVERAPPROX;
      break;
    case FAILURE: case COLON:
      // Neither node is an expression of its own. CASE takes its COLON apart and checks for
      // FAILURE before descending.
      invalid(s);
    default: {
      TarvoEnv_ptr env = env_of(s);
      FILE* err = StreamMgr_get_error_stream(StreamMgr_of(env));
      print_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_SEXP_PRINTER), err, x);
      fprintf(err, "unknown token = %d\n", op);
      invalid(s);
    }
  }
  // Stores codes as well as sets. Several keys can end up with the same pointer, because contexts,
  // defines and selected branches pass on the result of a subexpression unchanged.
  insert_assoc(s->memo, key, r == nullptr ? kEmptySet : (void*)r);
  return r;
}

MasterCompilePredicateExtractor_ptr master_of(Base self) { return (MasterCompilePredicateExtractor_ptr)self->master; }

Base find_walker(MasterCompilePredicateExtractor_ptr m, node_ptr x) { return (Base)pne_find_walker(m, x, "Error: no compatible predicate extractor found for expression:\n"); }

// Keeps the current walker as long as it can handle x and otherwise asks the master for one that
// can.
Set_t predicate_extractor_base_throw_compute_preds(Base self, Support* s, node_ptr x, node_ptr k) {
  if (NodeWalker_can_handle(NODE_WALKER(self), x)) return self->compute_preds(self, s, x, k);
  Base w = find_walker(master_of(self), x);
  // A walker found through the master starts with no context, so k does not reach it.
  return w->compute_preds(w, s, x, nullptr);
}

// Spreads the queued predicates over clusters so that variables occurring together in a predicate
// share one. Clusters are identified by the address of their variable set: clusters holds it,
// var_to_cluster maps each variable to it, and cluster_to_preds uses it as key. All three must
// change together. Example: x = y and z = 3 give {x, y} and {z}; adding y < z merges them into one
// cluster with three predicates.
void cluster(Support* s) {
  if (Set_IsEmpty(s->unclustered)) return;
  SET_FOREACH(s->unclustered, it) {
    node_ptr p = (node_ptr)Set_GetMember(s->unclustered, it);
    Set_t vars = Formula_GetDependencies(s->st, p, nullptr);
    // A predicate without variables belongs to no cluster; it remains in all_preds.
    if (Set_IsEmpty(vars)) {
      Set_ReleaseSet(vars);
      continue;
    }
    Set_Iterator_t vi = Set_GetFirstIter(vars);
    node_ptr w = (node_ptr)Set_GetMember(vars, vi);
    Set_t c = (Set_t)find_assoc(s->var_to_cluster, w);
    if (c != nullptr) {
      // The first variable picks the cluster that receives the predicate. Adding a member can move
      // the predicate set, so the new pointer is stored again.
      insert_assoc(s->cluster_to_preds, c, Set_AddMember((Set_t)find_assoc(s->cluster_to_preds, c), p));
    } else {
      c = Set_MakeSingleton(w);
      s->clusters = Set_AddMember(s->clusters, c);
      insert_assoc(s->var_to_cluster, w, c);
      insert_assoc(s->cluster_to_preds, c, Set_MakeSingleton(p));
    }
    for (vi = Set_GetNextIter(vi); !Set_IsEndIter(vi); vi = Set_GetNextIter(vi)) {
      node_ptr v = (node_ptr)Set_GetMember(vars, vi);
      Set_t d = (Set_t)find_assoc(s->var_to_cluster, v);
      if (d == nullptr) {
        // Adding to a set may move it: every reference is updated.
        Set_t grown = Set_AddMember(c, v);
        // If the set moved, its old address is still the key and the member everywhere. The
        // predicates are taken out under the old address before they are filed under the new one,
        // and all variables are pointed at it.
        if (grown != c) {
          Set_t preds = (Set_t)remove_assoc(s->cluster_to_preds, c);
          s->clusters = Set_RemoveMember(s->clusters, c);
          s->clusters = Set_AddMember(s->clusters, grown);
          insert_assoc(s->cluster_to_preds, grown, preds);
          SET_FOREACH(grown, m) insert_assoc(s->var_to_cluster, Set_GetMember(grown, m), grown);
          c = grown;
        }
        insert_assoc(s->var_to_cluster, v, c);
      } else if (d != c) {
        // The predicate joins two clusters. Both predicate sets are detached first, while their
        // old addresses are still valid keys, and then united under the merged set.
        Set_t merged = Set_Union(d, c);
        Set_t dpreds = (Set_t)remove_assoc(s->cluster_to_preds, d);
        Set_t cpreds = (Set_t)remove_assoc(s->cluster_to_preds, c);
        dpreds = Set_Union(dpreds, cpreds);
        Set_ReleaseSet(cpreds);
        // C goes into D, which keeps its place among the clusters (the
        // variable order built from them follows that place); only a set
        // that moved on growing takes a new one.
        s->clusters = Set_RemoveMember(s->clusters, c);
        // The set may go now: its entry in cluster_to_preds and its place in clusters are gone,
        // its members are in merged, and the loop below redirects its variables.
        Set_ReleaseSet(c);
        if (merged != d) {
          s->clusters = Set_RemoveMember(s->clusters, d);
          s->clusters = Set_AddMember(s->clusters, merged);
        }
        insert_assoc(s->cluster_to_preds, merged, dpreds);
        SET_FOREACH(merged, m) insert_assoc(s->var_to_cluster, Set_GetMember(merged, m), merged);
        c = merged;
      }
    }
    Set_ReleaseSet(vars);
  }
  // The queue is emptied so that a later call adds just the new predicates to the existing
  // clusters.
  Set_ReleaseSet(s->unclustered);
  s->unclustered = Set_MakeEmpty();
}

}  // namespace

Set_t predicate_extractor_core_compute_preds(PredicateExtractorBase_ptr self, PredicateExtractorSupport* s,
                                             node_ptr expr, node_ptr context) {
  return core_compute(self, s, expr, context);
}

namespace {

// Stands in the method slot until a concrete walker puts its own function there; calling it is
// reported as an internal error.
Set_t pure_compute_preds(Base self, Support*, node_ptr, node_ptr) {
  ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))),
                          "PredicateExtractorBase: Pure virtual method compute preds not implemented\n");
}

}  // namespace

// Sets up the walker part first and then overrides its finalizer, so the order of the first two
// statements matters.
void predicate_extractor_base_init(PredicateExtractorBase_ptr self, TarvoEnv_ptr env, const char* name, int low,
                                   size_t num, bool can_handle_null) {
  node_walker_init(NODE_WALKER(self), env, name, low, num, can_handle_null);
  self->finalize = pne_core_walker_finalize;
  self->compute_preds = pure_compute_preds;
}

void predicate_extractor_base_deinit(PredicateExtractorBase_ptr self) { node_walker_deinit(NODE_WALKER(self)); }

void predicate_extractor_core_init(PredicateExtractorBase_ptr self, TarvoEnv_ptr env, const char* name, int low,
                                   size_t num, bool can_handle_null) {
  predicate_extractor_base_init(self, env, name, low, num, can_handle_null);
  // Must follow the base init, which would otherwise put the pure function back into this slot.
  self->compute_preds = core_compute;
}

void predicate_extractor_core_deinit(PredicateExtractorBase_ptr self) { predicate_extractor_base_deinit(self); }

NodeWalker_ptr PredicateExtractorBase_create(TarvoEnv_ptr env, const char* name, int low, size_t num,
                                             bool can_handle_null) {
  Base self = ALLOC(PredicateExtractorBase_TAG, 1);
  predicate_extractor_base_init(self, env, name, low, num, can_handle_null);
  return NODE_WALKER(self);
}

NodeWalker_ptr PredicateExtractorCore_create(TarvoEnv_ptr env, const char* name) {
  Base self = ALLOC(PredicateExtractorBase_TAG, 1);
  // Null has to be accepted, as absent children are passed through the dispatcher too;
  // core_compute answers them with the empty set.
  predicate_extractor_core_init(self, env, name, 100, 171, true);
  return NODE_WALKER(self);
}

// Builds the master with the state shared by its walkers: the collected predicates, the clusters
// and the memo.
MasterCompilePredicateExtractor_ptr MasterCompilePredicateExtractor_create(SymbTable_ptr st, bool use_limit) {
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  auto* self = ALLOC(MasterCompilePredicateExtractor_TAG, 1);
  pne_master_init(self, env, true);
  WordNumberMgr_ptr words = (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
  NodeMgr_ptr nm = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  // The unsigned words 0 and 1 of width one, the possible values of a boolean cast to a word.
  node_ptr w0 = NodeMgr_find_node(nm, NUMBER_UNSIGNED_WORD, (node_ptr)WordNumberMgr_integer_to_word_number(words, 0, 1), nullptr);
  node_ptr w1 = NodeMgr_find_node(nm, NUMBER_UNSIGNED_WORD, (node_ptr)WordNumberMgr_integer_to_word_number(words, 1, 1), nullptr);
  // The initialisers go by position and have to follow the field order of
  // PredicateExtractorSupport.
  self->support = new PredicateExtractorSupport{Set_MakeEmpty(), Set_MakeEmpty(), Set_MakeEmpty(), new_assoc(), new_assoc(),
                                                new_assoc(), Set_MakeSingleton(w0), Set_MakeSingleton(w1),
                                                Set_AddMember(Set_MakeSingleton(w0), w1), SymbTable_get_type_checker(st), st,
                                                use_limit};
  return self;
}

void MasterCompilePredicateExtractor_destroy(MasterCompilePredicateExtractor_ptr self) {
  Support* s = self->support;
  // Many memo entries can share one set, so the pointers are collected without repeats and each is
  // released once. The callback has no captures, as it is passed as a plain function, and gets
  // this container through arg.
  std::unordered_set<Set_t> distinct;
  assoc_foreach(
      s->memo,
      [](void*, void* value, void* arg) -> assoc_retval {
        Set_t v = (Set_t)value;
        // Codes, null and the mark for the empty set are no allocated sets and must not reach
        // Set_ReleaseSet.
        if (!is_code(v) && v != nullptr && value != kEmptySet) ((std::unordered_set<Set_t>*)arg)->insert(v);
        return ASSOC_CONTINUE;
      },
      &distinct);
  // The word sets may be in the memo too, through casts to word1. They are taken out here because
  // they are released on their own below.
  distinct.erase(s->word0);
  distinct.erase(s->word1);
  distinct.erase(s->word01);
  for (Set_t v : distinct) Set_ReleaseSet(v);
  free_assoc(s->memo);
  Set_ReleaseSet(s->word0);
  Set_ReleaseSet(s->word1);
  Set_ReleaseSet(s->word01);
  SET_FOREACH(s->clusters, it) {
    Set_t c = (Set_t)Set_GetMember(s->clusters, it);
    // The predicates are looked up by the address of the cluster, so this comes before the cluster
    // itself is released.
    Set_ReleaseSet((Set_t)find_assoc(s->cluster_to_preds, c));
    Set_ReleaseSet(c);
  }
  Set_ReleaseSet(s->clusters);
  free_assoc(s->cluster_to_preds);
  free_assoc(s->var_to_cluster);
  Set_ReleaseSet(s->unclustered);
  Set_ReleaseSet(s->all_preds);
  delete s;
  MasterNodeWalker_destroy(self);
}

// Evaluates expr from the top, with no context. The result may be a code, and a set remains the
// property of the extractor.
PredicateSetOrCode MasterCompilePredicateExtractor_compute_preds(MasterCompilePredicateExtractor_ptr self, node_ptr expr) {
  Base w = find_walker(self, expr);
  return w->compute_preds(w, self->support, expr, nullptr);
}

void MasterCompilePredicateExtractor_compute_preds_from_hierarchy(MasterCompilePredicateExtractor_ptr self,
                                                                  FlatHierarchy_ptr fh) {
  // The results are dropped here; what counts are the predicates recorded in the support. Parts
  // the hierarchy leaves null are skipped.
  for (node_ptr e : {FlatHierarchy_get_init(fh), FlatHierarchy_get_invar(fh), FlatHierarchy_get_trans(fh),
                     FlatHierarchy_get_input(fh), FlatHierarchy_get_justice(fh), FlatHierarchy_get_compassion(fh)}) {
    if (e != nullptr) MasterCompilePredicateExtractor_compute_preds(self, e);
  }
  SymbTable_ptr st = self->support->st;
  NodeMgr_ptr nm = (NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(st)), ENV_NODE_MGR);
  array_t* layers = SymbTable_get_class_layer_names(st, nullptr);
  for (int i = 0; layers != nullptr && i < array_count(layers); ++i) {
    SymbLayer_ptr layer = SymbTable_get_layer(st, array_fetch(char*, layers, i));
    if (layer == nullptr) continue;
    SymbLayerIter iter;
    SymbLayer_gen_iter(layer, &iter, STT_VAR);
    for (; !SymbLayer_iter_is_end(layer, &iter); SymbLayer_iter_next(layer, &iter)) {
      node_ptr v = SymbLayer_iter_get_symbol(layer, &iter);
      // A variable may have up to three assignments: to itself, to its initial and to its next
      // value.
      for (node_ptr key : {v, NodeMgr_find_node(nm, SMALLINIT, v, nullptr), NodeMgr_find_node(nm, NEXT, v, nullptr)}) {
        node_ptr a = FlatHierarchy_lookup_assign(fh, key);
        // The assignment is rebuilt as an EQDEF so that it is treated as a comparison. For an
        // integer y, next(y) := case b : 1; TRUE : 2 esac gives the predicates next(y) := 1 and
        // next(y) := 2.
        if (a != nullptr) MasterCompilePredicateExtractor_compute_preds(self, NodeMgr_find_node(nm, EQDEF, key, a));
      }
    }
  }
}

// Hands out the set kept in the support, which may move when more predicates are added; do not
// release it.
Set_t MasterCompilePredicateExtractor_get_all_preds(MasterCompilePredicateExtractor_ptr self) {
  return self->support->all_preds;
}

Set_t MasterCompilePredicateExtractor_get_all_clusters(MasterCompilePredicateExtractor_ptr self) {
  // Clustering is put off until it is asked for. A cluster pointer obtained earlier can become
  // stale here, since clusters grow and merge.
  cluster(self->support);
  return self->support->clusters;
}

Set_t MasterCompilePredicateExtractor_get_var_cluster(MasterCompilePredicateExtractor_ptr self, node_ptr var) {
  cluster(self->support);
  // Null when no recorded predicate mentions the variable, for instance a boolean used in logic
  // alone.
  return (Set_t)find_assoc(self->support->var_to_cluster, var);
}

// The lookup goes by address, so c has to be a pointer obtained from the cluster getters, not an
// equal set built elsewhere. No clustering is triggered here.
Set_t MasterCompilePredicateExtractor_get_preds_of_a_cluster(MasterCompilePredicateExtractor_ptr self, Set_t c) {
  return (Set_t)find_assoc(self->support->cluster_to_preds, c);
}

void MasterCompilePredicateExtractor_print(MasterCompilePredicateExtractor_ptr self, FILE* out, bool print_predicates,
                                           bool print_clusters) {
  Support* s = self->support;
  TarvoEnv_ptr env = env_of(s);
  MasterPrinter_ptr printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  if (!print_predicates && !print_clusters) {
    ErrorMgr_rpterr(ErrorMgr_of(env),
                    "Function MasterCompilePredicateExtractor_print needs at least one  of printPredicates and "
                    "printClusters to be true.");
  }
  // The plain list needs no clusters, so this path returns before they are computed.
  if (!print_clusters) {
    fprintf(out, "\nPredicates are :\n-------------------------------\n");
    SET_FOREACH(s->all_preds, it) {
      fprintf(out, "\n   ");
      print_node(printer, out, (node_ptr)Set_GetMember(s->all_preds, it));
    }
    fprintf(out, "\n------------------------------------\n");
    return;
  }
  // Brings the clusters up to date before they are walked; the numbers printed follow the order of
  // that set, starting at 0.
  cluster(s);
  int n = 0;
  SET_FOREACH(s->clusters, it) {
    Set_t c = (Set_t)Set_GetMember(s->clusters, it);
    fprintf(out, "\n--------------------------------------------------\n---- Cluster %d \n \t [\n", n);
    SET_FOREACH(c, v) {
      node_ptr var = (node_ptr)Set_GetMember(c, v);
      fprintf(out, " \t   ");
      print_node(printer, out, var);
      fprintf(out, " : ");
      SymbType_print(SymbTable_get_var_type(s->st, var), printer, out);
      fprintf(out, "\n");
    }
    fprintf(out, " \t ]\n");
    if (print_predicates) {
      fprintf(out, " \t Predicates for Cluster %d\n \t (\n", n);
      Set_t preds = (Set_t)find_assoc(s->cluster_to_preds, c);
      SET_FOREACH(preds, p) {
        fprintf(out, " \t   ");
        print_node(printer, out, (node_ptr)Set_GetMember(preds, p));
        fprintf(out, "\n");
      }
      fprintf(out, " \t )\n\n");
    }
    ++n;
  }
}
