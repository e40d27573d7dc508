// Predicate normalisation: if-then-else nodes inside non-boolean operators
// are pushed up until they are boolean; boolean operands of non-boolean
// operators become if-then-else over constants. Results are memoised in the
// symbol table per (context, expression, expand flag).
#include <cstdlib>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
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
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

// The generic master plus the state its walkers share. The support struct is owned here, but the
// memo it points to is not.
struct MasterCompilePredicateNormaliser_TAG : MasterNodeWalker_TAG {
  PredicateNormaliserSupport* support;
};

namespace {

using Base = PredicateNormaliserBase_ptr;
using Support = PredicateNormaliserSupport;

TarvoEnv_ptr env_of(Support* s) { return EnvObject_get_environment(ENV_OBJECT(s->st)); }
ExprMgr_ptr exprs(Support* s) { return (ExprMgr_ptr)TarvoEnv_get_value(env_of(s), ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes(Support* s) { return (NodeMgr_ptr)TarvoEnv_get_value(env_of(s), ENV_NODE_MGR); }
node_ptr resolve(Support* s, int op, node_ptr l, node_ptr r) { return ExprMgr_resolve(exprs(s), s->st, op, l, r); }
SymbType_ptr type_of(Support* s, node_ptr e, node_ptr k) { return TypeChecker_get_expression_type(s->checker, e, k); }

// Marks a point that must not be reached. As it does not return, pred_norm_core_find_node can end
// with it and has no return value to give.
[[noreturn]] void invalid(Support*) { UTILS_UNREACHABLE(); }

// Builds the one-bit unsigned word for v, which has to be 0 or 1.
node_ptr word1(Support* s, int v) {
  WordNumberMgr_ptr w = (WordNumberMgr_ptr)TarvoEnv_get_value(env_of(s), ENV_WORD_NUMBER_MGR);
  return NodeMgr_find_node(nodes(s), NUMBER_UNSIGNED_WORD, (node_ptr)WordNumberMgr_integer_to_word_number(w, v, 1),
                           nullptr);
}

// Wraps a boolean p as case p : TRUE; else FALSE. In spite of the name the branches are the
// boolean constants, not numbers. The point is to have a CASE on top, which
// pred_norm_core_push_ite_up can then lift over the surrounding operator. Null and the two
// constants need no wrapping.
node_ptr pred_norm_core_bool2int(Support* s, node_ptr p) {
  if (p == nullptr) return p;
  const int t = node_get_type(p);
  if (t == TRUEEXP || t == FALSEEXP) return p;
  return resolve(s, CASE, resolve(s, COLON, p, ExprMgr_true(exprs(s))), ExprMgr_false(exprs(s)));
}

// bool-to-int when the operand is boolean and not a number or MOD.
node_ptr maybe_bool2int(Support* s, node_ptr p, node_ptr k) {
  // The operand must be typed in the context k it is written in; callers that have already
  // normalised it pass null, since its names are resolved by then.
  if (p == nullptr || !pne_is_bool(type_of(s, p, k))) return p;
  node_ptr inner = p;
  // One NEXT or SMALLINIT is looked through, so next of a number is left alone just like the
  // number.
  if (node_get_type(inner) == NEXT || node_get_type(inner) == SMALLINIT) inner = car(inner);
  if (inner != nullptr && (node_get_type(inner) == NUMBER || node_get_type(inner) == MOD)) return p;
  return pred_norm_core_bool2int(s, p);
}

// Turns a boolean into a one-bit word. Constants, also written as 1 or 0, become the word
// directly; another p gives case p : 1; else 0 with word constants, so the condition stays
// boolean.
node_ptr pred_norm_core_bool2word1(Support* s, node_ptr p) {
  if (p == nullptr) return p;
  if (node_get_type(p) == TRUEEXP || (node_get_type(p) == NUMBER && node_get_int(p) == 1)) return word1(s, 1);
  if (node_get_type(p) == FALSEEXP || (node_get_type(p) == NUMBER && node_get_int(p) == 0)) return word1(s, 0);
  return resolve(s, CASE, resolve(s, COLON, p, word1(s, 1)), word1(s, 0));
}

// Tells which operators pred_norm_core_find_node may build. The explicit cases settle single
// tokens before the ranges in the default are tried.
bool core_operator(int op) {
  switch (op) {
    case ATTIME: case FAILURE: case CONTEXT: case EU: case AU: case EBU: case ABU: case ARRAY: case EQDEF:
    case TWODOTS: case FALSEEXP: case TRUEEXP: case SELF: case CASE: case COLON: case ATOM: case NUMBER:
      return true;
    case COMMA: case TRIGGERED: case RELEASES:
      return false;
    case RANGE: case CONTINUOUS: case WORDARRAY: case COMPID: case ARRAY_TYPE: case ARRAY_DEF: case NFUNCTION_TYPE:
    case FUN: case WORDARRAY_TYPE: case INTERNAL_ARRAY_STRUCT: case INTARRAY: case INTARRAY_TYPE:
      return false;
    default:
      // These ranges rest on the numeric order of the parser's tokens. A token added inside one of
      // them is accepted here unless it is listed among the exceptions above.
      return (op >= IMPLIES && op <= DOT) || (op >= NUMBER_UNSIGNED_WORD && op <= CAST_TO_UNSIGNED_WORD);
  }
}

node_ptr pred_norm_core_find_node(Support* s, int op, node_ptr l, node_ptr r) {
  // Equal operands, two nulls included, skip the operator check. Building goes through resolve, so
  // the node returned need not have op as its type.
  if (l == r || core_operator(op)) return resolve(s, op, l, r);
  TarvoEnv_ptr env = env_of(s);
  print_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_SEXP_PRINTER), StreamMgr_get_error_stream(StreamMgr_of(env)),
             NodeMgr_find_node(nodes(s), op, l, r));
  invalid(s);
}

// Builds op over l and r with the if-then-else nodes on top: (case c : 1; else 2) + 3 becomes case
// c : 1 + 3; else 2 + 3. The left operand is opened first, and the recursive calls then open the
// right one. Two arms on either side thus give four leaves, so the result can grow as the product
// of the arms.
node_ptr pred_norm_core_push_ite_up(Support* s, int op, node_ptr l, node_ptr r) {
  // A CASE on the left: its branches, else-chain walked iteratively.
  if (l != nullptr && node_get_type(l) == CASE) {
    std::vector<std::pair<node_ptr, node_ptr>> arms;
    node_ptr tail = l;
    while (tail != nullptr && node_get_type(tail) == CASE) {
      node_ptr c = car(car(tail));
      // These operators move the point in time at which their operand is read, so the condition
      // must move as well: next(case c : p; else q) is case next(c) : next(p); else next(q). For
      // other operators the condition stays as it is.
      if (op == NEXT || op == SMALLINIT || op == ATTIME) c = resolve(s, op, c, r);
      // The branch may itself be a CASE, and r may be one too; the recursive call handles both.
      arms.emplace_back(c, pred_norm_core_push_ite_up(s, op, cdr(car(tail)), r));
      tail = cdr(tail);
    }
    // A FAILURE at the end of the chain means that no arm applied. It is kept as it is, since an
    // operator around it would hide it from the checks for FAILURE.
    node_ptr result = (tail != nullptr && node_get_type(tail) == FAILURE) ? tail : pred_norm_core_push_ite_up(s, op, tail, r);
    // Each CASE needs its else part first, so the chain is rebuilt from the last arm to the first,
    // which keeps the order of the conditions.
    for (auto it = arms.rbegin(); it != arms.rend(); ++it) {
      result = resolve(s, CASE, resolve(s, COLON, it->first, it->second), result);
    }
    return result;
  }
  // Reached when the left side has no CASE on top. The steps mirror those above with the operands
  // swapped, but the conditions are taken over without change.
  if (r != nullptr && node_get_type(r) == CASE) {
    std::vector<std::pair<node_ptr, node_ptr>> arms;
    node_ptr tail = r;
    while (tail != nullptr && node_get_type(tail) == CASE) {
      arms.emplace_back(car(car(tail)), pred_norm_core_push_ite_up(s, op, l, cdr(car(tail))));
      tail = cdr(tail);
    }
    node_ptr result = (tail != nullptr && node_get_type(tail) == FAILURE) ? tail : pred_norm_core_push_ite_up(s, op, l, tail);
    for (auto it = arms.rbegin(); it != arms.rend(); ++it) {
      result = resolve(s, CASE, resolve(s, COLON, it->first, it->second), result);
    }
    return result;
  }
  return pred_norm_core_find_node(s, op, l, r);
}

// Declared ahead since it and core_normalise call each other for the subexpressions.
node_ptr predicate_normaliser_base_throw_normalise_expr(Base self, Support* s, node_ptr x, node_ptr k, bool f);

// Keeps the parser's line number at -1 while nodes are built here and restores the former value on
// return, early returns included.
struct LineReset {
  int saved = tarvo_yylineno;
  LineReset() { tarvo_yylineno = -1; }
  ~LineReset() { tarvo_yylineno = saved; }
};

// Returns x in context k in normal form, with names resolved. With f set, defines are replaced by
// their normalised bodies; without it, they stay as names. Children are normalised first, and then
// the operator decides whether its node may be built directly or if-then-else nodes have to be
// lifted over it.
node_ptr core_normalise(Base self, Support* s, node_ptr x, node_ptr k, bool f) {
  if (x == nullptr) return nullptr;
  LineReset line;
  // The two settings of f give different results for the same x and k, so they use two node types,
  // CONTEXT and CONTEXT + 1, as memo keys.
  node_ptr key = NodeMgr_find_node(nodes(s), CONTEXT + (f ? 1 : 0), k, x);
  node_ptr memo = (node_ptr)find_assoc(s->memo, key);
  if (memo != nullptr) return memo;
  // This is the type of the original expression. Several cases below use it to tell a logical
  // operator from the same operator on words or numbers.
  SymbType_ptr t = type_of(s, x, k);
  auto norm = [&](node_ptr e) { return predicate_normaliser_base_throw_normalise_expr(self, s, e, k, f); };
  const int op = node_get_type(x);
  node_ptr result = nullptr;
  switch (op) {
    case ATTIME: {
      node_ptr body = norm(car(x));
      node_ptr time = NodeMgr_find_atom(nodes(s), cdr(x));
      // A boolean body may keep its CASE below ATTIME; for other types it is lifted, and the
      // conditions get the time too.
      result = pne_is_bool(t) ? pred_norm_core_find_node(s, ATTIME, body, time) : pred_norm_core_push_ite_up(s, ATTIME, body, time);
      break;
    }
    case FAILURE: case TWODOTS: case FALSEEXP: case TRUEEXP: case NUMBER: case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
      result = resolve(s, op, car(x), cdr(x));
      // These leaves are replaced by their shared copy, while TWODOTS, TRUE and FALSE keep the
      // resolved node.
      if (op == FAILURE || op == NUMBER || op == NUMBER_UNSIGNED_WORD || op == NUMBER_SIGNED_WORD || op == NUMBER_FRAC ||
          op == NUMBER_REAL || op == NUMBER_EXP) {
        result = NodeMgr_find_atom(nodes(s), x);
      }
      break;
    case CONTEXT:
      // The contexts are joined, as x is relative to k and its right child is relative to x.
      result = predicate_normaliser_base_throw_normalise_expr(self, s, cdr(x), CompileFlatten_concat_contexts(env_of(s), k, car(x)), f);
      break;
    case EBU: case ABU: case BOUNDED_UNTIL: case UMINUS: case NEXT: case SMALLINIT: case BOUNDED_SINCE: case FLOOR:
    case TYPEOF: case NOT: case EX: case AX: case EF: case AF: case EG: case AG:
    case EBF: case EBG: case ABF: case ABG: case OP_NEXT: case OP_PREC: case OP_NOTPRECNOT: case OP_GLOBAL:
    case OP_HISTORICAL: case OP_FUTURE: case OP_ONCE: {
      node_ptr l = norm(car(x));
      // The right child, where there is one, is taken over as an atom and is not normalised.
      node_ptr r = cdr(x) == nullptr ? nullptr : NodeMgr_find_atom(nodes(s), cdr(x));
      if (pne_is_bool(t)) {
        result = pred_norm_core_find_node(s, op, l, r);
      } else {
        // A minus on a boolean needs the operand as a CASE first: -b becomes case b : -TRUE; else
        // -FALSE.
        if (op == UMINUS) l = maybe_bool2int(s, l, nullptr);
        result = pred_norm_core_push_ite_up(s, op, l, r);
      }
      break;
    }
    case ARRAY: {
      ResolveSymbol_ptr r = SymbTable_resolve_symbol(s->st, x, k);
      node_ptr name = ResolveSymbol_get_resolved_name(r);
      // An element that is not declared as a symbol of its own is normalised in flattened form. A
      // declared one falls through and is treated like an atom.
      if (name == nullptr || !SymbTable_is_symbol_declared(s->st, name)) {
        node_ptr flat = Compile_FlattenSexp(s->st, x, k);
        // A read that flattening keeps as it is (an integer-indexed array
        // at a variable index, a[i] with a : array integer of integer) is
        // already in its final form: normalising it again would never end.
        result = (flat == x && k == nullptr) ? x : predicate_normaliser_base_throw_normalise_expr(self, s, flat, nullptr, f);
        break;
      }
      [[fallthrough]];
    }
    case ATOM: case DOT: case BIT: {
      ResolveSymbol_ptr r = SymbTable_resolve_symbol(s->st, x, k);
      node_ptr name = ResolveSymbol_get_resolved_name(r);
      if (ResolveSymbol_is_var(r) || ResolveSymbol_is_constant(r) || ResolveSymbol_is_function(r)) {
        // The resolved name replaces the local one, which is what lets later steps work with a
        // null context.
        result = name;
      } else if (ResolveSymbol_is_define(r)) {
        if (!f) {
          result = name;
        } else {
          auto flat_body = [&](node_ptr d) {
            // Flattening in the context of the define resolves the names in its body, so the calls
            // below pass no context.
            return Compile_FlattenSexp(s->st, SymbTable_get_define_body(s->st, d), SymbTable_get_define_context(s->st, d));
          };
          // Must match the key core_normalise builds for this body with a null context and f set,
          // hence CONTEXT + 1. With another key the test would not find finished bodies.
          auto memo_key = [&](node_ptr d) { return NodeMgr_find_node(nodes(s), CONTEXT + 1, nullptr, flat_body(d)); };
          // Inner defines first, so that chains of defines do not deepen the recursion.
          if (find_assoc(s->memo, memo_key(name)) == nullptr) {
            auto order = pne_defines_in_dependency_order(
                s->st, name, [&](node_ptr d) { return find_assoc(s->memo, memo_key(d)) != nullptr; });
            for (node_ptr d : order) {
              // Run to fill the memo. The define that was asked for is skipped here and done after
              // the loop, when the recursion finds the inner bodies finished.
              if (d != name) predicate_normaliser_base_throw_normalise_expr(self, s, flat_body(d), nullptr, true);
            }
          }
          node_ptr body = flat_body(name);
          result = predicate_normaliser_base_throw_normalise_expr(self, s, body, nullptr, true);
          // The body can be boolean while the array element is typed otherwise. It is then wrapped
          // in a CASE so that it can be lifted out of the operator around it.
          if (op == ARRAY && !pne_is_bool(t) && pne_is_bool(type_of(s, body, nullptr))) result = pred_norm_core_bool2int(s, result);
        }
      } else if (ResolveSymbol_is_parameter(r)) {
        // The argument is read in the context of the caller that supplied it, and f is passed on.
        result = predicate_normaliser_base_throw_normalise_expr(self, s, SymbTable_get_actual_parameter(s->st, name),
                                                                SymbTable_get_actual_parameter_context(s->st, name), f);
      } else if (ResolveSymbol_is_array(r) || ResolveSymbol_is_array_def(r)) {
        result = name;
      } else {
        // The text of the symbol goes into the error message; no result is produced on this path.
        char* text = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env_of(s), ENV_WFF_PRINTER), x);
        ErrorMgr_internal_error(ErrorMgr_of(env_of(s)), "Symbol is unexpectedly undefined: %s", text);
      }
      break;
    }
    case CONS: {
      node_ptr l = norm(car(x));
      // A list is turned into a conjunction. A missing rest counts as TRUE, which leaves the
      // conjunction unchanged: the list p, q is built as p & (q & TRUE).
      node_ptr r = cdr(x) == nullptr ? ExprMgr_true(exprs(s)) : norm(cdr(x));
      result = pne_is_bool(t) ? pred_norm_core_find_node(s, AND, l, r) : pred_norm_core_push_ite_up(s, AND, l, r);
      break;
    }
    case EQDEF: case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: case SETIN: {
      // Both types are asked before normalising, on the original operands and in k, where their
      // local names still resolve.
      SymbType_ptr lt = type_of(s, car(x), k);
      SymbType_ptr rt = type_of(s, cdr(x), k);
      node_ptr l = norm(car(x));
      node_ptr r = norm(cdr(x));
      // Two boolean sides form a logical equality or order, and two arrays are compared as a
      // whole. In neither case is an if-then-else lifted.
      if ((pne_is_bool_or_set(lt) && pne_is_bool_or_set(rt)) ||
          (lt != nullptr && rt != nullptr && SymbType_is_intarray(lt) && SymbType_is_intarray(rt)) ||
          (lt != nullptr && rt != nullptr && SymbType_is_wordarray(lt) && SymbType_is_wordarray(rt))) {
        result = pred_norm_core_find_node(s, op, l, r);
      } else if (pne_is_bool(lt) && rt != nullptr && SymbType_is_word_1(rt)) {
        // The side that is a one-bit word is cast to boolean, so the comparison becomes one
        // between booleans. The next branch does the same with the sides swapped.
        result = pred_norm_core_find_node(s, op, l, resolve(s, CAST_BOOL, r, nullptr));
      } else if (pne_is_bool(rt) && lt != nullptr && SymbType_is_word_1(lt)) {
        result = pred_norm_core_find_node(s, op, resolve(s, CAST_BOOL, l, nullptr), r);
      } else {
        int o = op;
        if (op == EQDEF && pne_is_bool(lt) && rt != nullptr &&
            (SymbType_is_integer(rt) || SymbType_get_tag(rt) == SYMB_TYPE_SET_INT)) {
          // Assigning an integer or a set of integers to a boolean is turned into a membership
          // test.
          o = SETIN;
        }
        // This is where lifting ends: the comparison is boolean, so the CASE above it is too.
        // Example: y = case c : 1; else 2 becomes case c : y = 1; else y = 2, whose leaves are
        // predicates.
        result = pred_norm_core_push_ite_up(s, o, maybe_bool2int(s, l, nullptr), maybe_bool2int(s, r, nullptr));
      }
      break;
    }
    case CASE: case IFTHENELSE:
      // Both kinds of node come out as CASE, the form the lifting looks for. The branches are
      // normalised but the node stays in place; an enclosing operator lifts it if needed.
      result = resolve(s, CASE, resolve(s, COLON, norm(car(car(x))), norm(cdr(car(x)))), norm(cdr(x)));
      break;
    case EU: case AU: case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND: case SINCE: case UNTIL: {
      node_ptr l = car(x) != nullptr ? norm(car(x)) : nullptr;
      node_ptr r = cdr(x) != nullptr ? norm(cdr(x)) : nullptr;
      // The same operators work bitwise on words. As logic they keep their operands as they are,
      // and on words a CASE is lifted out.
      result = pne_is_bool(t) ? pred_norm_core_find_node(s, op, l, r) : pred_norm_core_push_ite_up(s, op, l, r);
      break;
    }
    case UNION:
      // Boolean members are wrapped as CASE before the union, so that they too are lifted: {b, 3}
      // gives one set for b true and one for b false.
      result = pred_norm_core_push_ite_up(s, UNION, maybe_bool2int(s, norm(car(x)), nullptr), maybe_bool2int(s, norm(cdr(x)), nullptr));
      break;
    case MOD: case PLUS: case MINUS: case TIMES: case DIVIDE: case LSHIFT: case RSHIFT: case CAST_SIGNED:
    case CAST_UNSIGNED: case EXTEND: case WAREAD: case CONST_ARRAY: case CAST_TO_UNSIGNED_WORD: {
      node_ptr l = maybe_bool2int(s, norm(car(x)), nullptr);
      // The casts in this group may have no right child, and null is then passed on as the right
      // operand.
      node_ptr r = cdr(x) != nullptr ? maybe_bool2int(s, norm(cdr(x)), nullptr) : nullptr;
      result = pred_norm_core_push_ite_up(s, op, l, r);
      break;
    }
    case BIT_SELECTION: {
      node_ptr w = norm(car(x));
      // The bounds are normalised with f set whatever the caller asked for, so a bound given by a
      // define is replaced by its body.
      node_ptr hi = predicate_normaliser_base_throw_normalise_expr(self, s, car(cdr(x)), k, true);
      node_ptr lo = predicate_normaliser_base_throw_normalise_expr(self, s, cdr(cdr(x)), k, true);
      result = pred_norm_core_push_ite_up(s, BIT_SELECTION, w, resolve(s, COLON, hi, lo));
      break;
    }
    case CONCATENATION: {
      node_ptr l = norm(car(x));
      node_ptr r = norm(cdr(x));
      // The type is asked on the normalised operand, whose names are resolved, hence the null
      // context. A boolean joined to a word becomes a one-bit word: b :: w ends as case b : 1 ::
      // w; else 0 :: w.
      if (pne_is_bool(type_of(s, l, nullptr))) l = pred_norm_core_bool2word1(s, l);
      if (pne_is_bool(type_of(s, r, nullptr))) r = pred_norm_core_bool2word1(s, r);
      result = pred_norm_core_push_ite_up(s, CONCATENATION, l, r);
      break;
    }
    case CAST_BOOL: case CAST_TOINT:
      // The cast goes inside: bool(case c : v; else w) becomes case c : bool(v); else bool(w).
      result = pred_norm_core_push_ite_up(s, op, norm(car(x)), nullptr);
      break;
    case CAST_WORD1:
      // No cast node is left; the boolean turns into a choice between two word constants.
      result = pred_norm_core_bool2word1(s, norm(car(x)));
      break;
    case WAWRITE: {
      node_ptr a = maybe_bool2int(s, norm(car(x)), nullptr);
      node_ptr i = maybe_bool2int(s, norm(car(cdr(x))), nullptr);
      node_ptr v = maybe_bool2int(s, norm(cdr(cdr(x))), nullptr);
      // The write is nested as array and (index, value). The inner call lifts the conditions of
      // index and value to the top of the pair, where the outer call can lift them over the array
      // as well.
      result = pred_norm_core_push_ite_up(s, WAWRITE, a, pred_norm_core_push_ite_up(s, WAWRITE, i, v));
      break;
    }
    case UWCONST: case SWCONST: {
      node_ptr r = norm(cdr(x));
      node_ptr l = norm(car(x));
      result = resolve(s, op, l, r);
      break;
    }
    case WRESIZE:
      result = pred_norm_core_push_ite_up(s, WRESIZE, norm(car(x)), norm(cdr(x)));
      break;
    case WSIZEOF:
      // The flattened form has its context worked in, so it is normalised with a null one, and f
      // is set to false.
      result = predicate_normaliser_base_throw_normalise_expr(self, s, Compile_FlattenSexp(s->st, x, k), nullptr, false);
      break;
    case NFUNCTION: {
      std::vector<node_ptr> args;
      for (node_ptr l = cdr(x); l != nullptr; l = cdr(l)) args.push_back(norm(car(l)));
      node_ptr list = nullptr;
      // The list is built from its end, so going through the arguments backwards keeps their
      // order. An if-then-else within an argument stays there, as the call is not passed to
      // pred_norm_core_push_ite_up.
      for (auto it = args.rbegin(); it != args.rend(); ++it) list = NodeMgr_find_node(nodes(s), CONS, *it, list);
      result = ExprMgr_function(exprs(s), car(x), list);
      break;
    }
    case COUNT: {
      std::vector<node_ptr> args;
      for (node_ptr l = car(x); l != nullptr; l = cdr(l)) args.push_back(norm(car(l)));
      node_ptr list = nullptr;
      for (auto it = args.rbegin(); it != args.rend(); ++it) list = NodeMgr_find_node(nodes(s), CONS, *it, list);
      // The operand is a CONS list and not a CASE, so the node is built as it is and conditions
      // within the list are not lifted.
      result = pred_norm_core_push_ite_up(s, COUNT, list, nullptr);
      break;
    }
    case ITYPE: case WORDARRAY_TYPE: case INTARRAY_TYPE:
      result = x;
      break;
    case COLON:
      // A COLON is part of a CASE or of a bit selection. Those cases take it apart themselves, so
      // it should not arrive here.
      invalid(s);
    default: {
      TarvoEnv_ptr env = env_of(s);
      FILE* err = StreamMgr_get_error_stream(StreamMgr_of(env));
      print_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_SEXP_PRINTER), err, x);
      fprintf(err, "unknown token = %d\n", op);
      invalid(s);
    }
  }
  // Stored once the result is complete; the early returns above this point are for a null x and
  // for a hit in the memo.
  insert_assoc(s->memo, key, result);
  return result;
}

void core_get_predicates(Base self, Support* s, Set_t* preds, node_ptr x);

// Declared ahead, as the walk over subexpressions goes back through this dispatcher and may switch
// to another walker.
void predicate_normaliser_base_throw_get_predicates_only(Base self, Support* s, Set_t* preds, node_ptr x);

// Walks the boolean structure of a normalised expression and adds the predicates at its leaves to
// preds. The pointer to the set is passed because adding a member can move the set.
void core_get_predicates(Base self, Support* s, Set_t* preds, node_ptr x) {
  // Visited nodes are marked in the memo under the node itself, while results of normalising are
  // filed under a pair of context and expression. A subexpression that occurs several times is
  // thus walked once.
  if (x == nullptr || find_assoc(s->memo, x) != nullptr) return;
  const int op = node_get_type(x);
  auto sub = [&](node_ptr e) { predicate_normaliser_base_throw_get_predicates_only(self, s, preds, e); };
  switch (op) {
    case FAILURE: case FALSEEXP: case TRUEEXP:
      return;
    case EBU: case ABU: case NEXT: case SMALLINIT: case NOT: case EX: case AX: case EF: case AF: case EG: case AG:
    case BOUNDED_SINCE: case BOUNDED_UNTIL: case EBF: case EBG: case ABF: case ABG: case OP_NEXT: case OP_PREC:
    case OP_NOTPRECNOT: case OP_GLOBAL: case OP_HISTORICAL: case OP_FUTURE: case OP_ONCE:
      // The left child holds the formula; the right one, such as a bound, holds no predicates to
      // collect.
      sub(car(x));
      break;
    case CASE: {
      // The else-chain iteratively.
      node_ptr tail = x;
      // The loop keeps long chains from deepening the recursion. Conditions and branches are both
      // visited, as both are boolean in a normalised expression.
      while (tail != nullptr && node_get_type(tail) == CASE) {
        sub(car(car(tail)));
        sub(cdr(car(tail)));
        tail = cdr(tail);
      }
      // A final FAILURE carries no predicate and is left out.
      if (tail != nullptr && node_get_type(tail) != FAILURE) sub(tail);
      break;
    }
    case EU: case AU: case CONS: case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND: case SINCE:
    case UNTIL: case UNION:
      sub(car(x));
      sub(cdr(x));
      break;
    case EQDEF: case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: case SETIN: {
      SymbType_ptr lt = type_of(s, car(x), nullptr);
      SymbType_ptr rt = type_of(s, cdr(x), nullptr);
      // A comparison between booleans is logic, so its sides are searched: (y = 1) = b yields y =
      // 1. With another type on either side, the comparison itself is the predicate.
      if (pne_is_bool(lt) && pne_is_bool_or_set(rt)) {
        sub(car(x));
        sub(cdr(x));
      } else {
        *preds = Set_AddMember(*preds, x);
      }
      break;
    }
    // A cast to boolean is recorded in the form of a comparison, so bool(w) adds w = 1 with a
    // one-bit word constant.
    case CAST_BOOL:
      *preds = Set_AddMember(*preds, resolve(s, EQUAL, car(x), word1(s, 1)));
      break;
    // A boolean symbol is not a predicate, so nothing is added for it.
    case ATOM: case ARRAY: case DOT:
      type_of(s, x, nullptr);
      break;
    // Nothing of these stands in boolean position of a normalised
    // expression: numbers, arithmetic, word and array operators, word
    // constants.
    case CONTEXT: case TWODOTS: case COLON: case NUMBER: case MOD: case PLUS: case MINUS: case TIMES: case DIVIDE:
    case LSHIFT: case RSHIFT: case LROTATE: case RROTATE: case CONCATENATION: case BIT_SELECTION: case EXTEND:
    case WRESIZE: case WSIZEOF: case CAST_SIGNED: case CAST_UNSIGNED: case CAST_WORD1: case CAST_TO_UNSIGNED_WORD:
    case WAREAD: case WAWRITE: case CONST_ARRAY: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case UWCONST:
    case SWCONST:
      invalid(s);
    default: {
      TarvoEnv_ptr env = env_of(s);
      print_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_SEXP_PRINTER), StreamMgr_get_error_stream(StreamMgr_of(env)), x);
      ErrorMgr_internal_error(ErrorMgr_of(env), "unknown kind of an expression (see above)");
    }
  }
  // Set after the children are done. The value has no meaning beyond being non-null, which is what
  // the test at the top asks for.
  insert_assoc(s->memo, x, NODE_FROM_INT(1));
}

// Normalises a specification from the top with all defines expanded and type checks the outcome.
// The SPEC node is there for the check; the caller gets the bare expression.
node_ptr core_normalise_spec(Base self, Support* s, node_ptr spec) {
  LineReset line;
  node_ptr r = core_normalise(self, s, spec, nullptr, true);
  TypeChecker_is_specification_wellformed(s->checker, NodeMgr_find_node(nodes(s), SPEC, r, nullptr));
  return r;
}

MasterCompilePredicateNormaliser_ptr master_of(Base self) { return (MasterCompilePredicateNormaliser_ptr)self->master; }

Base find_walker(MasterCompilePredicateNormaliser_ptr m, node_ptr x) { return (Base)pne_find_walker(m, x, "Error: no compatible predicate normaliser found for expression:\n"); }

node_ptr predicate_normaliser_base_throw_normalise_expr(Base self, Support* s, node_ptr x, node_ptr k, bool f) {
  // The current walker keeps its context k. One found through the master is called with a null
  // context, while f is passed on unchanged.
  if (NodeWalker_can_handle(NODE_WALKER(self), x)) return self->normalise_expr(self, s, x, k, f);
  Base w = find_walker(master_of(self), x);
  return w->normalise_expr(w, s, x, nullptr, f);
}

void predicate_normaliser_base_throw_get_predicates_only(Base self, Support* s, Set_t* preds, node_ptr x) {
  // Same choice of walker as for normalising, without a context, because the expressions searched
  // here are already normalised.
  if (NodeWalker_can_handle(NODE_WALKER(self), x)) {
    self->get_predicates_only(self, s, preds, x);
    return;
  }
  Base w = find_walker(master_of(self), x);
  w->get_predicates_only(w, s, preds, x);
}

}  // namespace

// Gives code outside this unnamed namespace access to the core behaviour, whichever function the
// walker has in its own slot.
node_ptr predicate_normaliser_core_normalise_expr(PredicateNormaliserBase_ptr self, PredicateNormaliserSupport* s,
                                                 node_ptr expr, node_ptr context, bool expand) {
  return core_normalise(self, s, expr, context, expand);
}

void predicate_normaliser_core_get_predicates_only(PredicateNormaliserBase_ptr self, PredicateNormaliserSupport* s,
                                                   Set_t* preds, node_ptr expr) {
  core_get_predicates(self, s, preds, expr);
}

namespace {

// Being noreturn, it lets the placeholder functions below end without returning a value.
[[noreturn]] void pure(Base self, const char* text) {
  ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))), "%s", text);
}
node_ptr pure_normalise_expr(Base self, PredicateNormaliserSupport*, node_ptr, node_ptr, bool) {
  pure(self, "PredicateNormaliserBase: Pure virtual method normalise expr not implemented\n");
}
node_ptr pure_normalise_specification(Base self, PredicateNormaliserSupport*, node_ptr) {
  pure(self, "PredicateNormaliserBase: Pure virtual method normalise specification not implemented\n");
}
void pure_get_predicates_only(Base self, PredicateNormaliserSupport*, Set_t*, node_ptr) {
  pure(self, "PredicateNormaliserBase: Pure virtual method get predicates only not implemented\n");
}

}  // namespace

// Leaves the walker with three placeholders that report an internal error. A concrete walker has
// to replace the ones that will be called.
void predicate_normaliser_base_init(PredicateNormaliserBase_ptr self, TarvoEnv_ptr env, const char* name, int low,
                                    size_t num, bool can_handle_null) {
  node_walker_init(NODE_WALKER(self), env, name, low, num, can_handle_null);
  self->finalize = pne_core_walker_finalize;
  self->normalise_expr = pure_normalise_expr;
  self->normalise_specification = pure_normalise_specification;
  self->get_predicates_only = pure_get_predicates_only;
}

void predicate_normaliser_base_deinit(PredicateNormaliserBase_ptr self) { node_walker_deinit(NODE_WALKER(self)); }

void predicate_normaliser_core_init(PredicateNormaliserBase_ptr self, TarvoEnv_ptr env, const char* name, int low,
                                    size_t num, bool can_handle_null) {
  // Runs first because it writes the placeholders; the assignments after it replace all three.
  predicate_normaliser_base_init(self, env, name, low, num, can_handle_null);
  self->normalise_expr = core_normalise;
  self->normalise_specification = core_normalise_spec;
  self->get_predicates_only = core_get_predicates;
}

void predicate_normaliser_core_deinit(PredicateNormaliserBase_ptr self) { predicate_normaliser_base_deinit(self); }

NodeWalker_ptr PredicateNormaliserBase_create(TarvoEnv_ptr env, const char* name, int low, size_t num,
                                              bool can_handle_null) {
  Base self = ALLOC(PredicateNormaliserBase_TAG, 1);
  predicate_normaliser_base_init(self, env, name, low, num, can_handle_null);
  return NODE_WALKER(self);
}

NodeWalker_ptr PredicateNormaliserCore_create(TarvoEnv_ptr env, const char* name) {
  Base self = ALLOC(PredicateNormaliserBase_TAG, 1);
  // Null is accepted because absent children go through the dispatcher: normalising gives null
  // back, and collecting ignores it.
  predicate_normaliser_core_init(self, env, name, 100, 171, true);
  return NODE_WALKER(self);
}

// The memo is not created here but requested from the symbol table under a fixed name. The table
// keeps it, so results can outlast this object.
MasterCompilePredicateNormaliser_ptr MasterCompilePredicateNormaliser_create(SymbTable_ptr st) {
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  auto* self = ALLOC(MasterCompilePredicateNormaliser_TAG, 1);
  pne_master_init(self, env, false);
  self->support = new PredicateNormaliserSupport{
      SymbTable_get_handled_hash_ptr(st, "___predicate_normalizer_core_hash___", nullptr, nullptr, nullptr, nullptr,
                                     SymbTable_clear_handled_remove_action_hash, nullptr),
      SymbTable_get_type_checker(st), st};
  return self;
}

// Frees the support struct but leaves the memo alone, as it belongs to the symbol table.
void MasterCompilePredicateNormaliser_destroy(MasterCompilePredicateNormaliser_ptr self) {
  delete self->support;
  MasterNodeWalker_destroy(self);
}

// Starts at the top with no context. With expand_defines false the defines remain as names, with
// true their normalised bodies take their place.
node_ptr MasterCompilePredicateNormaliser_normalise_expr(MasterCompilePredicateNormaliser_ptr self, node_ptr expr,
                                                         bool expand_defines) {
  Base w = find_walker(self, expr);
  return w->normalise_expr(w, self->support, expr, nullptr, expand_defines);
}

node_ptr MasterCompilePredicateNormaliser_normalise_specification(MasterCompilePredicateNormaliser_ptr self,
                                                                  node_ptr spec) {
  Base w = find_walker(self, spec);
  // Dispatches on the specification itself; in the core walker this expands the defines without
  // asking the caller.
  return w->normalise_specification(w, self->support, spec);
}

// Expects an expression that is already normalised: arithmetic or an unresolved context in boolean
// position ends in invalid. The caller provides an initialised set, keeps ownership of it, and may
// collect from several expressions into it.
void MasterCompilePredicateNormaliser_get_predicates_only(MasterCompilePredicateNormaliser_ptr self, Set_t* preds,
                                                          node_ptr expr) {
  // The expression is checked before the walk, which then asks for the types of comparison
  // operands.
  TypeChecker_is_expression_wellformed(self->support->checker, expr, nullptr);
  Base w = find_walker(self, expr);
  w->get_predicates_only(w, self->support, preds, expr);
}

void MasterCompilePredicateNormaliser_print_predicates_only(MasterCompilePredicateNormaliser_ptr self, FILE* out,
                                                            node_ptr expr) {
  // A temporary set, released at the end; the predicate nodes in it belong to the node manager and
  // are not freed here.
  Set_t preds = Set_MakeEmpty();
  MasterCompilePredicateNormaliser_get_predicates_only(self, &preds, expr);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  SET_FOREACH(preds, it) {
    print_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), out, (node_ptr)Set_GetMember(preds, it));
    fprintf(out, "\n\n");
  }
  Set_ReleaseSet(preds);
}
