// Whole-expression operations of the expression manager. The simplifier
// memoises non-leaf results in a hash owned by the symbol table (emptied
// when symbols are removed); the time analyses memoise per call.
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Walks expression trees to simplify them, to read the times in their ATTIME marks, to turn those
// marks into plain or NEXT expressions, and to move or drop NEXT. The work sits in small structs
// which the public functions further down build for one call. ExprMgr_untimed chains two of them:
// TimeOf finds the reference time and Untimer rewrites relative to it. Names are looked up without
// a context, so expressions have to be flattened first. The syntax check and the arithmetic on
// constants keep no state.
TarvoEnv_ptr env_of(const ExprMgr_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self)); }
ErrorMgr_ptr errors_of(const ExprMgr_ptr self) { return ErrorMgr_of(env_of(self)); }
NodeMgr_ptr nodes_of(const ExprMgr_ptr self) { return ExprMgr_get_node_manager(self); }

node_ptr find(const ExprMgr_ptr self, int type, node_ptr l, node_ptr r) {
  return NodeMgr_find_node(nodes_of(self), type, l, r);
}

// The text is copied into a string so that the buffer can be freed here; a null result gives an
// empty string.
std::string printed(const ExprMgr_ptr self, node_ptr n) {
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env_of(self), ENV_WFF_PRINTER);
  char* s = sprint_node(printer, n);
  std::string out = s != nullptr ? s : "";
  free(s);
  return out;
}

// The range test relies on the word, fraction, real and exponent literals being numbered in one
// run, from NUMBER_UNSIGNED_WORD to NUMBER_EXP.
bool is_number_leaf(int t) {
  return t == NUMBER || (t >= NUMBER_UNSIGNED_WORD && t <= NUMBER_EXP);
}

/* ------------------------------------------------------------ simplifier */

// Bottom-up rebuild with an explicit stack: long operator chains (a
// conjunction of many thousand constraints is a left-deep tree) must not
// exhaust the call stack. Each frame goes through stages as its children
// are done; `ret` carries the value of the frame just finished.
struct Simplifier {
  ExprMgr_ptr self;
  SymbTable_ptr st;
  hash_ptr memo;

  struct Frame {
    node_ptr x;
    int stage;
    node_ptr a;  // first child done (or the case condition)
    node_ptr b;  // second child done (or the case value)
  };

  // The kind decides in which order the children are simplified, which of them are left alone, and
  // whether the result goes through ExprMgr_resolve.
  enum Kind { RIGHT_FIRST, LEFT_FIRST, UNARY, BOUNDED, CASES, SHORT_CIRCUIT, PLAIN };

  // The range tests depend on the numbering of the node types: a new type placed between EQUAL and
  // DIVIDE, or between LSHIFT and EXTEND, becomes RIGHT_FIRST without any change here, unless it
  // is one of the bounded operators tested before.
  static Kind kind_of(int t) {
    if (t == EBU || t == ABU || t == EBF || t == EBG || t == ABF || t == ABG) return BOUNDED;
    if (t == TWODOTS || t == IFF || t == XOR || t == XNOR || (t >= EQUAL && t <= DIVIDE) ||
        (t >= LSHIFT && t <= EXTEND))
      return RIGHT_FIRST;
    if (t == UWCONST || t == SWCONST || t == WRESIZE) return LEFT_FIRST;
    if (t == NOT || t == UMINUS || t == NEXT || t == WSIZEOF || t == CAST_TOINT || t == FLOOR) return UNARY;
    if (t == CASE || t == IFTHENELSE) return CASES;
    if (t == IMPLIES || t == OR || t == AND) return SHORT_CIRCUIT;
    return PLAIN;  // rebuilt from both children, right first, without resolving
  }

  // The value of a node that needs no frame, or false when it needs one.
  bool immediate(node_ptr x, node_ptr* out) {
    if (x == nullptr) {
      *out = nullptr;
      return true;
    }
    // A null from find_assoc means "not seen yet", so a node whose result is null would be worked
    // out again at each visit.
    if (node_ptr hit = (node_ptr)find_assoc(memo, x)) {
      *out = hit;
      return true;
    }
    const int t = node_get_type(x);
    switch (t) {
      case FAILURE: case ATOM: case NUMBER: case BIT: case NUMBER_UNSIGNED_WORD:
      case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
        *out = find(self, t, car(x), cdr(x));
        return true;
      case FALSEEXP: *out = ExprMgr_false(self); return true;
      case TRUEEXP: *out = ExprMgr_true(self); return true;
      default: return false;
    }
  }

  // Drives the frames until the root is done. A frame is revisited once for each child it asked
  // for, and finds that child's value in ret.
  node_ptr run(node_ptr root) {
    node_ptr ret = nullptr;
    if (immediate(root, &ret)) return ret;
    std::vector<Frame> stack;
    stack.push_back({root, 0, nullptr, nullptr});
    // Asks for the value of a child and names the stage in which the parent resumes. The stage is
    // written first, because after push_back the top frame is the child. An immediate child gets
    // no frame: ret is set and the loop comes straight back to the parent.
    auto push = [&](node_ptr child, int next_stage) {
      stack.back().stage = next_stage;
      node_ptr v;
      if (immediate(child, &v)) {
        ret = v;
        return;
      }
      stack.push_back({child, 0, nullptr, nullptr});
    };
    // The memo key is read from the top frame, so the insertion has to come before the pop.
    auto finish = [&](node_ptr res, bool memoise) {
      if (memoise) insert_assoc(memo, stack.back().x, res);
      ret = res;
      stack.pop_back();
    };
    while (!stack.empty()) {
      // An index is used instead of a reference, since push can grow the vector and move its
      // frames.
      const size_t top = stack.size() - 1;
      const node_ptr x = stack[top].x;
      const int t = node_get_type(x);
      const int stage = stack[top].stage;
      // The shared nodes built for x keep the line they are first made
      // with: x's own, not the one some earlier reader left behind.
      if (node_get_lineno(x) > 0) tarvo_yylineno = node_get_lineno(x);
      // ARRAY and DOT build names and not operations, so they are put together again as they are,
      // with no resolving and no memo entry.
      const bool structural = t == ARRAY || t == DOT;
      switch (structural ? RIGHT_FIRST : kind_of(t)) {
        case RIGHT_FIRST:
        case PLAIN:
          // For PLUS(x, 3) the frame runs three times: stage 0 asks for 3, stage 1 stores it in b
          // and asks for x, and stage 2 stores x in a and resolves the pair.
          if (stage == 0) {
            push(cdr(x), 1);
          } else if (stage == 1) {
            stack[top].b = ret;
            push(car(x), 2);
          } else {
            stack[top].a = ret;
            node_ptr l = stack[top].a, r = stack[top].b;
            if (structural) finish(find(self, t, l, r), false);
            else if (kind_of(t) == PLAIN) finish(find(self, t, l, r), true);
            else finish(ExprMgr_resolve(self, st, t, l, r), true);
          }
          break;
        case LEFT_FIRST:
          if (stage == 0) {
            push(car(x), 1);
          } else if (stage == 1) {
            // The left value has to be saved here, because ret is overwritten by the right one.
            stack[top].a = ret;
            push(cdr(x), 2);
          } else {
            finish(ExprMgr_resolve(self, st, t, stack[top].a, ret), true);
          }
          break;
        case UNARY:
        case BOUNDED:
          // Just the first child is simplified. For a bounded operator the second child, its
          // bounds, is handed to the resolver untouched; the unary ones pass null instead.
          if (stage == 0) push(car(x), 1);
          else finish(ExprMgr_resolve(self, st, t, ret, kind_of(t) == BOUNDED ? cdr(x) : nullptr), true);
          break;
        case CASES:
          // stage 1: condition done; 2: value done, rest kept; 3: rest
          // done; 4: value done, rest to do.
          if (stage == 0) {
            // The node has the form CASE(COLON(condition, value), rest), so the condition is two
            // steps down on the left. In a chain of cases the rest is again such a node and gets a
            // frame of its own.
            push(car(car(x)), 1);
          } else if (stage == 1) {
            stack[top].a = ret;
            // A condition known to be false makes the value irrelevant, so it is stored without
            // being simplified and the frame goes directly to the rest. The stages are then 0, 1,
            // 3.
            if (ExprMgr_is_false(self, ret)) {
              stack[top].b = cdr(car(x));
              push(cdr(x), 3);
            } else {
              // With a true condition the rest is irrelevant: the stages are 0, 1, 2 and the rest
              // is passed on unsimplified. With an undecided condition both parts are needed, and
              // the stages are 0, 1, 4, 3.
              push(cdr(car(x)), ExprMgr_is_true(self, ret) ? 2 : 4);
            }
          } else if (stage == 2) {
            finish(ExprMgr_resolve(self, st, t, find(self, COLON, stack[top].a, ret), cdr(x)), true);
          } else if (stage == 4) {
            // The value is parked in b while the rest is done; stage 3 reads it there whether it
            // was simplified or skipped.
            stack[top].b = ret;
            push(cdr(x), 3);
          } else {
            finish(ExprMgr_resolve(self, st, t, find(self, COLON, stack[top].a, stack[top].b), ret),
                   true);
          }
          break;
        case SHORT_CIRCUIT:
          if (stage == 0) {
            push(car(x), 1);
          } else if (stage == 1) {
            stack[top].a = ret;
            // When the left side decides the result, the right side is not visited at all: false
            // -> y gives true, true | y gives true and false & y gives false. Otherwise both sides
            // go to the resolver.
            if (t == IMPLIES && ExprMgr_is_false(self, ret)) finish(ExprMgr_true(self), true);
            else if (t == OR && ExprMgr_is_true(self, ret)) finish(ret, true);
            else if (t == AND && ExprMgr_is_false(self, ret)) finish(ret, true);
            else push(cdr(x), 2);
          } else {
            finish(ExprMgr_resolve(self, st, t, stack[top].a, ret), true);
          }
          break;
      }
    }
    return ret;
  }
};

/* ------------------------------------------------------------ times */

bool is_untimed_leaf(int t) {
  // ATOM and DOT count as leaves here, so a walker that treats frozen variables differently has to
  // test for names before it calls this function.
  switch (t) {
    case FAILURE: case ARRAY: case FALSEEXP: case TRUEEXP: case ATOM: case NUMBER: case DOT:
    case BIT: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC:
    case NUMBER_REAL: case NUMBER_EXP: case WORDARRAY: case UWCONST: case SWCONST:
      return true;
    default: return false;
  }
}

// Looks for an ATTIME in the tree, stopping at the first one found. The search does not go below
// NEXT.
bool timed(node_ptr e, hash_ptr memo) {
  if (e == nullptr) return false;
  const int t = node_get_type(e);
  if (is_untimed_leaf(t) || t == NEXT) return false;
  if (t == ATTIME) return true;
  // The memo holds 1 for untimed and 2 for timed, since a stored 0 could not be told from a
  // missing entry.
  if (auto v = (intptr_t)find_assoc(memo, e)) return v == 2;
  const bool res = timed(car(e), memo) || timed(cdr(e), memo);
  insert_assoc(memo, e, (void*)(intptr_t)(res ? 2 : 1));
  return res;
}

bool is_frozen(SymbTable_ptr st, node_ptr id) {
  ResolveSymbol_ptr rs = SymbTable_resolve_symbol(st, id, nullptr);
  return SymbTable_is_symbol_frozen_var(st, ResolveSymbol_get_resolved_name(rs));
}

// Merges the times of two operands. Don't care yields to the other side, current yields to
// anything but don't care, and otherwise the lower number wins: current with 3 gives 3, and 3 with
// 5 gives 3.
int combine(int l, int r) {
  if (l == EXPR_UNTIMED_DONTCARE) return r;
  if (r == EXPR_UNTIMED_DONTCARE) return l;
  if (l == EXPR_UNTIMED_CURRENT) return r;
  if (r == EXPR_UNTIMED_CURRENT) return l;
  return std::min(l, r);
}

struct TimeOf {
  ExprMgr_ptr self;
  SymbTable_ptr st;
  std::unordered_map<node_ptr, int> memo;

  // A tree such as AND(ATTIME(x, 4), ATTIME(y, 2)) over state variables gives 2. An empty child
  // gives don't care, which leaves the other operand's time unchanged in combine.
  int run(node_ptr e) {
    if (e == nullptr) return EXPR_UNTIMED_DONTCARE;
    const int t = node_get_type(e);
    // A frozen variable has the same value at all times, so it must not pull the result towards
    // the current time.
    if (t == ATOM || t == DOT) return is_frozen(st, e) ? EXPR_UNTIMED_DONTCARE : EXPR_UNTIMED_CURRENT;
    if (is_untimed_leaf(t)) return EXPR_UNTIMED_CURRENT;
    auto it = memo.find(e);
    if (it != memo.end()) return it->second;
    int res;
    if (t == ATTIME) {
      // The expression under an ATTIME has to be untimed itself. A frozen operand stays don't care
      // whatever time is attached, a current one takes the attached time, and one that already
      // carries a time is an internal error.
      const int inner = run(car(e));
      if (inner == EXPR_UNTIMED_DONTCARE) res = EXPR_UNTIMED_DONTCARE;
      else if (inner == EXPR_UNTIMED_CURRENT) res = node_get_int(cdr(e));
      else if (inner == EXPR_UNTIMED_NEXT)
        ErrorMgr_internal_error(errors_of(self), "%s:%d:%s: Unexpected NEXT", __FILE__, __LINE__, __func__);
      else
        ErrorMgr_internal_error(errors_of(self), "%s:%d:%s: Invalid nested ATTIME", __FILE__, __LINE__,
                                __func__);
    } else {
      res = combine(run(car(e)), run(cdr(e)));
    }
    memo[e] = res;
    return res;
  }
};

struct IntervalOf {
  ExprMgr_ptr self;
  SymbTable_ptr st;
  std::unordered_map<node_ptr, std::pair<int, int>> memo;

  // Works like TimeOf but keeps the lowest and the highest time, as first and second of the pair.
  std::pair<int, int> run(node_ptr e) {
    const std::pair<int, int> dc{EXPR_UNTIMED_DONTCARE, EXPR_UNTIMED_DONTCARE};
    const std::pair<int, int> cur{EXPR_UNTIMED_CURRENT, EXPR_UNTIMED_CURRENT};
    if (e == nullptr) return dc;
    const int t = node_get_type(e);
    if (t == ATOM || t == DOT) return is_frozen(st, e) ? dc : cur;
    if (is_untimed_leaf(t)) return cur;
    auto it = memo.find(e);
    if (it != memo.end()) return it->second;
    std::pair<int, int> res;
    if (t == NEXT || t == ATTIME) {
      const int first = run(car(e)).first;
      if (first == EXPR_UNTIMED_DONTCARE) {
        res = dc;
      } else if (first == EXPR_UNTIMED_CURRENT) {
        // NEXT and ATTIME both turn a current operand into a single point, so the two ends are
        // equal.
        const int at = t == NEXT ? EXPR_UNTIMED_NEXT : node_get_int(cdr(e));
        res = {at, at};
      } else if (first == EXPR_UNTIMED_NEXT) {
        ErrorMgr_internal_error(errors_of(self), "%s:%d:%s: Unexpected NEXT", __FILE__, __LINE__, __func__);
      } else {
        ErrorMgr_internal_error(errors_of(self),
                                t == NEXT ? "%s:%d:%s: Invalid nexted ATTIME" : "%s:%d:%s: Invalid nested ATTIME",
                                __FILE__, __LINE__, __func__);
      }
    } else {
      std::pair<int, int> a = run(car(e)), b = run(cdr(e));
      // Don't care drops out first. An interval whose upper end is negative holds no explicit time
      // and gives way to one that does. What remains is joined by its outer ends: (2, 2) with (5,
      // 5) gives (2, 5).
      if (a.first == EXPR_UNTIMED_DONTCARE) res = b;
      else if (b.first == EXPR_UNTIMED_DONTCARE) res = a;
      else if (a.second < 0 && b.second >= 0) res = b;
      else if (a.second >= 0 && b.second < 0) res = a;
      else res = {std::min(a.first, b.first), std::max(a.second, b.second)};
    }
    memo[e] = res;
    return res;
  }
};

struct Untimer {
  ExprMgr_ptr self;
  SymbTable_ptr st;
  int now;
  std::unordered_map<node_ptr, node_ptr> memo;  // keyed by e, or NEXT(e) inside a NEXT

  // Rewrites e relative to the time now. The flag in_next tells that a NEXT already encloses e, so
  // that a second one is refused and not built.
  node_ptr run(node_ptr e, bool in_next) {
    if (e == nullptr) return nullptr;
    const int t = node_get_type(e);
    if (is_untimed_leaf(t)) return e;
    node_ptr key = in_next ? find(self, NEXT, e, nullptr) : e;
    auto it = memo.find(key);
    if (it != memo.end()) return it->second;
    node_ptr res;
    if (t == NEXT) {
      if (in_next) {
        ErrorMgr_internal_error(errors_of(self), "%s:%d:%s: Invalid nested NEXT (%s)", __FILE__,
                                __LINE__, __func__, printed(self, e).c_str());
      }
      res = find(self, NEXT, run(car(e), true), nullptr);
    } else if (t == ATTIME) {
      const int at = node_get_int(cdr(e));
      node_ptr x = car(e);
      // The attached time of a frozen variable carries no information, so the mark is dropped even
      // when it lies outside the two times that can be expressed.
      const bool frozen = (node_get_type(x) == ATOM || node_get_type(x) == DOT) && is_frozen(st, x);
      // With now = 3, ATTIME(x, 3) becomes x and ATTIME(x, 4) becomes NEXT(x). ATTIME(x, 5) is an
      // internal error for a state variable, because one NEXT reaches just one step ahead.
      if (frozen || at == EXPR_UNTIMED_CURRENT || at == now) {
        res = run(x, in_next);
      } else if (at == EXPR_UNTIMED_NEXT || at == now + 1) {
        if (in_next) {
          ErrorMgr_internal_error(errors_of(self), "%s:%d:%s: Invalid nested NEXT (%s)", __FILE__,
                                  __LINE__, __func__, printed(self, e).c_str());
        }
        res = find(self, NEXT, run(x, true), nullptr);
      } else {
        ErrorMgr_internal_error(errors_of(self), "%s:%d:%s: Invalid ATTIME node (%s)", __FILE__,
                                __LINE__, __func__, printed(self, e).c_str());
      }
    } else {
      // The left side is done in its own statement because C++ does not fix the order in which
      // arguments are evaluated; this way the nodes of the left side are always made first.
      node_ptr l = run(car(e), in_next);
      res = find(self, t, l, run(cdr(e), in_next));
    }
    memo[key] = res;
    return res;
  }
};

/* ------------------------------------------------------------ next */

struct NextMover {
  ExprMgr_ptr self;
  SymbTable_ptr st;
  bool keep_next;  // false: NEXT is dropped

  // Carries the fact that a NEXT was passed down to the leaves: NEXT(a + 1) becomes NEXT(a) + 1
  // for a state variable a, or a + 1 when keep_next is false.
  node_ptr run(node_ptr e, bool under_next) {
    if (e == nullptr) return nullptr;
    const int t = node_get_type(e);
    if (t == FAILURE || t == FALSEEXP || t == TRUEEXP || is_number_leaf(t)) return e;
    if (t == ARRAY || t == ATOM || t == DOT || t == BIT) {
      // The category decides at the leaf. Constants and frozen variables do not change, so NEXT
      // vanishes on them; state variables take it. An input under NEXT is an error even when NEXT
      // is to be dropped, and any other category means that the expression was not prepared as
      // required.
      const SymbCategory cat = SymbTable_get_symbol_category(st, e);
      switch (cat) {
        case SYMBOL_CONSTANT:
        case SYMBOL_FROZEN_VAR: return e;
        case SYMBOL_STATE_VAR: return under_next && keep_next ? ExprMgr_next(self, e, st) : e;
        case SYMBOL_INPUT_VAR:
          if (under_next) {
            ErrorMgr_internal_error(errors_of(self), "%s:%d:%s: Invalid next arounf an input", __FILE__,
                                    __LINE__, __func__);
          }
          return e;
        default:
          ErrorMgr_internal_error(errors_of(self),
                                  "%s:%d:%s: Expression not flattened and/or define not inlined.\n \"%s\"\n",
                                  __FILE__, __LINE__, __func__, printed(self, e).c_str());
      }
    }
    // The node itself disappears here and survives only as the flag.
    if (t == NEXT) return run(car(e), true);
    node_ptr l = run(car(e), under_next);
    // Operators are rebuilt through the resolver, so the result can come out simpler than the
    // input and not just rearranged.
    return ExprMgr_resolve(self, st, t, l, run(cdr(e), under_next));
  }
};

WordNumberMgr_ptr words_of(const ExprMgr_ptr self) {
  return (WordNumberMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_WORD_NUMBER_MGR);
}

bool is_word_constant(node_ptr n) {
  return n != nullptr &&
         (node_get_type(n) == NUMBER_UNSIGNED_WORD || node_get_type(n) == NUMBER_SIGNED_WORD);
}

// The word number of a 32-bit value at the given width (two's complement,
// cut to the width). Above 64 bits every 32-bit value fits, and its pattern
// is built from the magnitude: a negative v is ~(-v - 1).
WordNumber_ptr word_number_of(const ExprMgr_ptr self, int64_t value, int width) {
  WordNumberMgr_ptr words = words_of(self);
  // At width 8 the value -1 becomes 255, and at width 4 the value 17 is cut to 1.
  if (width <= 64) return WordNumberMgr_signed_integer_to_word_number(words, value, width);
  if (value >= 0) return WordNumberMgr_integer_to_word_number(words, (uint64_t)value, width);
  // For -3 the magnitude is 2, and inverting 2 gives ones everywhere except in bit 1, which is -3
  // at any width. The value is 64 bits wide, so negating the lowest 32-bit number does not
  // overflow.
  return WordNumberMgr_not(words, WordNumberMgr_integer_to_word_number(words, (uint64_t)(-value - 1), width));
}

// Takes the node type from an existing constant, so the new one is signed or unsigned to match it.
node_ptr word_like(const ExprMgr_ptr self, node_ptr like, WordNumber_ptr v) {
  return find(self, node_get_type(like), (node_ptr)v, nullptr);
}

// The argument must be a word constant: its left child is read as a WordNumber without a check.
int width_of(node_ptr word_constant) { return WordNumber_get_width((WordNumber_ptr)car(word_constant)); }

// 32-bit two's complement sum of NUMBER values, without a trap on overflow.
int wrap_add(int a, int b) { return (int)((uint32_t)a + (uint32_t)b); }

}  // namespace

node_ptr ExprMgr_simplify(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr expr) {
  // The table is found by its name, so later calls with the same symbol table reuse earlier
  // results.
  hash_ptr memo = SymbTable_get_handled_hash_ptr(st, "___expr_simplifier_hash___", nullptr, nullptr,
                                                 nullptr, nullptr,
                                                 SymbTable_clear_handled_remove_action_hash, nullptr);
  Simplifier s{self, st, memo};
  node_ptr res = nullptr;
  // The run moves tarvo_yylineno from node to node. The caller's line is put back on both paths,
  // and on failure before the error is reported.
  const int saved_line = tarvo_yylineno;
  if (!ErrorMgr_protect(errors_of(self), [&] { res = s.run(expr); })) {
    tarvo_yylineno = saved_line;
    ErrorMgr_rpterr(errors_of(self), "An error occurred during Expr_simplify");
  }
  tarvo_yylineno = saved_line;
  return res;
}

// An ATTIME node keeps its expression on the left and its time, as a number node, on the right.
// Neither accessor checks the node type.
int ExprMgr_attime_get_time(const ExprMgr_ptr, node_ptr attime) { return node_get_int(cdr(attime)); }
node_ptr ExprMgr_attime_get_untimed(const ExprMgr_ptr, node_ptr attime) { return car(attime); }

// A caller that asks about many expressions can pass one memo to share the work between calls. It
// must hold nothing but entries made by this function, because the values are its own 1 and 2
// codes.
bool ExprMgr_is_timed(const ExprMgr_ptr, node_ptr expr, hash_ptr memo) {
  if (memo != nullptr) return timed(expr, memo);
  hash_ptr own = new_assoc();
  const bool res = timed(expr, own);
  free_assoc(own);
  return res;
}

int ExprMgr_get_time(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr expr) {
  TimeOf t{self, st, {}};
  return t.run(expr);
}

// The result is a fresh array of two, lowest time first, which is not kept here and so is the
// caller's to release. For an expression without explicit times both entries hold EXPR_UNTIMED_
// codes, so test them before using them as numbers.
int32_t* ExprMgr_get_time_interval(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr expr) {
  IntervalOf t{self, st, {}};
  std::pair<int, int> r = t.run(expr);
  int32_t* res = ALLOC(int32_t, 2);
  res[0] = r.first;
  res[1] = r.second;
  return res;
}

bool ExprMgr_time_is_dont_care(int time) { return time == EXPR_UNTIMED_DONTCARE; }
bool ExprMgr_time_is_current(int time) { return time == EXPR_UNTIMED_CURRENT; }
bool ExprMgr_time_is_next(int time) { return time == EXPR_UNTIMED_NEXT; }

node_ptr ExprMgr_untimed_explicit_time(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr expr,
                                       int now) {
  Untimer u{self, st, now, {}};
  return u.run(expr, false);
}

// The lowest time becomes the present one: AND(ATTIME(x, 2), ATTIME(y, 3)) over state variables
// gives AND(x, NEXT(y)). State variables more than one step apart cannot be expressed and end in
// an internal error.
node_ptr ExprMgr_untimed(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr expr) {
  return ExprMgr_untimed_explicit_time(self, st, expr, ExprMgr_get_time(self, st, expr));
}

node_ptr ExprMgr_move_next_to_leaves(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr expr) {
  NextMover m{self, st, true};
  return m.run(expr, false);
}

node_ptr ExprMgr_remove_next(const ExprMgr_ptr self, SymbTable_ptr st, node_ptr expr) {
  NextMover m{self, st, false};
  return m.run(expr, false);
}

// Checks whether e is allowed at level k: CTL, LTL, NEXT or simple. Operators either keep the
// level for their operands, lower it, or demand a certain one.
bool ExprMgr_is_syntax_correct(node_ptr e, int k) {
  if (e == nullptr) return true;
  const int t = node_get_type(e);
  // The level below an operator that is not a logical connective. Temporal operators are no longer
  // allowed there, but within LTL a NEXT still is: NEXT(x) + 1 passes in LTL and fails in CTL.
  auto sub = [k]() { return k == EXPR_CTL ? EXPR_SIMPLE : k == EXPR_LTL ? EXPR_NEXT : k; };
  switch (t) {
    case FAILURE: case ARRAY: case TWODOTS: case FALSEEXP: case TRUEEXP: case SELF: case ATOM:
    case NUMBER: case DOT: case UWCONST: case SWCONST: case COUNT: case ITYPE:
      return true;
    case EU: case AU:
      return k == EXPR_CTL && ExprMgr_is_syntax_correct(car(e), EXPR_CTL) &&
             ExprMgr_is_syntax_correct(cdr(e), EXPR_CTL);
    case EBU: case ABU: case EX: case AX: case EF: case AF: case EG: case AG: case EBF: case EBG:
    case ABF: case ABG:
      // Only the left child is checked; for the bounded operators the bounds on the right are not
      // looked at.
      return k == EXPR_CTL && ExprMgr_is_syntax_correct(car(e), EXPR_CTL);
    case SINCE: case UNTIL:
      return k == EXPR_LTL && ExprMgr_is_syntax_correct(car(e), EXPR_LTL) &&
             ExprMgr_is_syntax_correct(cdr(e), EXPR_LTL);
    case BOUNDED_SINCE: case BOUNDED_UNTIL: return false;
    case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case OP_PREC: case OP_NOTPRECNOT:
    case OP_HISTORICAL: case OP_ONCE:
      return k == EXPR_LTL && ExprMgr_is_syntax_correct(car(e), EXPR_LTL);
    case NEXT:
      // The operand is checked as a simple expression, which rules out a NEXT inside another NEXT.
      return (k == EXPR_NEXT || k == EXPR_LTL) && ExprMgr_is_syntax_correct(car(e), EXPR_SIMPLE);
    case NOT: case UMINUS: return ExprMgr_is_syntax_correct(car(e), k);
    // Logical connectives keep the level, so temporal formulas can be combined freely beneath
    // them.
    case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND:
      return ExprMgr_is_syntax_correct(car(e), k) && ExprMgr_is_syntax_correct(cdr(e), k);
    case CASE: case COLON: case IFTHENELSE: case LSHIFT: case RSHIFT: case LROTATE: case RROTATE:
    case BIT_SELECTION: case CONCATENATION: case EXTEND: case WAREAD: case WAWRITE: case WRESIZE:
    case CONST_ARRAY: case CAST_TO_UNSIGNED_WORD:
      return ExprMgr_is_syntax_correct(car(e), sub()) && ExprMgr_is_syntax_correct(cdr(e), sub());
    case CAST_BOOL: case CAST_WORD1: case CAST_SIGNED: case CAST_UNSIGNED: case WSIZEOF:
    case CAST_TOINT: case TYPEOF:
      return ExprMgr_is_syntax_correct(car(e), sub());
    default:
      if (t >= NUMBER_UNSIGNED_WORD && t <= NUMBER_EXP) return true;
      if (t >= EQUAL && t <= DIVIDE)
        return ExprMgr_is_syntax_correct(car(e), sub()) && ExprMgr_is_syntax_correct(cdr(e), sub());
      // A node type that is not listed is rejected, so a new operator has to be added here before
      // expressions using it pass.
      return false;
  }
}

node_ptr ExprMgr_plus_one(const ExprMgr_ptr self, node_ptr c) {
  // Integers wrap at 32 bits: 2147483647 plus one gives -2147483648.
  if (node_get_type(c) == NUMBER) return ExprMgr_number(self, wrap_add(node_get_int(c), 1));
  // The one is built with the type and width of c, so that both operands match. Anything but a
  // NUMBER is taken to be a word constant.
  return ExprMgr_plus(self, c, word_like(self, c, WordNumberMgr_integer_to_word_number(words_of(self), 1, width_of(c))));
}

node_ptr ExprMgr_minus_one(const ExprMgr_ptr self, node_ptr c) {
  if (node_get_type(c) == NUMBER) return ExprMgr_number(self, wrap_add(node_get_int(c), -1));
  return ExprMgr_minus(self, c, word_like(self, c, WordNumberMgr_integer_to_word_number(words_of(self), 1, width_of(c))));
}

node_ptr ExprMgr_plus_number(const ExprMgr_ptr self, node_ptr c, node_ptr n) {
  if (node_get_type(c) == NUMBER) return ExprMgr_number(self, wrap_add(node_get_int(c), node_get_int(n)));
  // A negative n works for words as well: -1 at width 8 is the pattern 255, and adding that modulo
  // 256 is the same as taking one off.
  return ExprMgr_plus(self, c, word_like(self, c, word_number_of(self, node_get_int(n), width_of(c))));
}

// Accepts integer and word constants; null or any other node is an impossible case.
bool ExprMgr_is_equal_to_zero(const ExprMgr_ptr, node_ptr c) {
  if (c != nullptr && node_get_type(c) == NUMBER) return node_get_int(c) == 0;
  if (is_word_constant(c)) return WordNumber_is_zero((WordNumber_ptr)car(c));
  UTILS_UNREACHABLE();
}

bool ExprMgr_is_ge_to_number(const ExprMgr_ptr self, node_ptr c, node_ptr n) {
  if (c != nullptr && node_get_type(c) == NUMBER) return node_get_int(c) >= node_get_int(n);
  if (!is_word_constant(c)) UTILS_UNREACHABLE();
  auto w = (WordNumber_ptr)car(c);
  // The comparison needs equal widths, so n is converted to the width of c and keeps just its low
  // bits if it does not fit.
  WordNumber_ptr v = word_number_of(self, node_get_int(n), WordNumber_get_width(w));
  // The type of c selects the ordering. The four bits 1111 are -1 when signed and 15 when
  // unsigned, so the test against 0 fails in the first case and holds in the second.
  return node_get_type(c) == NUMBER_SIGNED_WORD ? WordNumber_signed_greater_or_equal(w, v)
                                                : WordNumber_unsigned_greater_or_equal(w, v);
}
