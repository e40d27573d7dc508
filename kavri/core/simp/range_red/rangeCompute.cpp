// Abstract evaluation of expressions over variable domains. Cheap operators
// are evaluated on interval bounds, products, quotients, remainders, shifts
// and bit selections value by value while the operands are small, and
// everything else gives an undefined domain (every value): a sound answer.
// Integer bounds are computed on 128 bits; a result beyond the 32-bit
// integer constants is undefined. Word sums and differences whose spread
// covers the width give the whole width, not a wrapped (too small) interval.
#include <cstdlib>

#include "kavri/core/simp/range_red/rangeRed.h"
#include "kavri/core/simp/range_red/rangeRedInt.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/wff/ExprMgr.h"

// Computes a domain covering the values an expression can take, and manages the table of variable
// ranges it starts from. Simp_range_compute_range packs its arguments into a Ctx and calls eval,
// which recurses over the expression and passes operators on to unary, binary and word_op. Each of
// these returns a new domain that belongs to its caller, and operand domains are destroyed once
// they are used. The table maps a variable to a domain it owns:
// Simp_RangeRed_extract_var_ranges_from_preds fills it, lookups lend out its pointers, and
// Simp_RangeRed_free_var_ranges releases both.
typedef __int128 wide;

namespace {

// Caps the work of value-by-value evaluation. It applies to one pair of intervals at a time, not
// to the whole domain.
const wide kValueLimit = 1000;

// Holds borrowed pointers only; it is passed by reference through the recursion and owns nothing.
struct Ctx {
  TarvoEnv_ptr env;
  SymbTable_ptr st;
  hash_ptr ranges;
  ExprMgr_ptr exprs;
};

VarDomain_ptr undef(Ctx& c)
{
  VarDomain_ptr d = VarDomain_create(c.env);
  VarDomain_set_undef(d);
  return d;
}

VarDomain_ptr single(Ctx& c, node_ptr v)
{
  VarDomain_ptr d = VarDomain_create(c.env);
  // VarDomain_add_value also accepts a range node, so a TWODOTS expression becomes an interval by
  // this path and not a single value.
  VarDomain_add_value(d, v);
  return d;
}

bool is_int(node_ptr n) { return n != nullptr && node_get_type(n) == NUMBER; }
bool is_word(node_ptr n)
{
  return n != nullptr && (node_get_type(n) == NUMBER_UNSIGNED_WORD || node_get_type(n) == NUMBER_SIGNED_WORD);
}
// Has to be asked before a wide value is cast to int, as the cast would cut off the high bits
// silently.
bool fits_int(wide v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Wraps v into the range of the word kind of `like`.
wide wrap(node_ptr like, wide v)
{
  const wide lo = range_kind_min(like);
  const wide m = range_kind_max(like) - lo + 1;
  // The remainder in C++ keeps the sign of the dividend, hence the added m and the second
  // remainder. For a 4-bit unsigned word -3 gives -3 + 16 = 13; for a signed one 9 is 17 above -8,
  // so 17 mod 16 = 1 and the result is -7.
  return ((v - lo) % m + m) % m + lo;
}

void report_unhandled(Ctx& c, node_ptr e)
{
  StreamMgr_ptr streams = StreamMgr_of(c.env);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(c.env, ENV_WFF_PRINTER);
  FILE* err = StreamMgr_get_error_stream(streams);
  fputs("range_compute_range: found unhandled case (TODO):\n", err);
  print_node(printer, err, e);
  fprintf(err, "\nNode Type: %d\n", node_get_type(e));
  // The raw node, as the s-expression printer writes it.
  print_node((MasterPrinter_ptr)TarvoEnv_get_value(c.env, ENV_SEXP_PRINTER), err, e);
  fputs("\n", err);
}

VarDomain_ptr eval(Ctx& c, node_ptr e);

// Each interval of a domain (a literal stands for the interval from itself to
// itself) as a pair of bounds.
template <typename F>
void for_each_interval(VarDomain_ptr d, F&& f)
{
  // The callback returns false to stop the walk. An undefined domain would produce no call at all
  // and look empty, so callers test for it first. The callback must not change d.
  VDIter it;
  for (VarDomain_first(d, &it); VDIter_is_valid_interval(&it); VDIter_next_interval(&it)) {
    RRInterval_ptr i;
    node_ptr lit;
    VDIter_interval(&it, &i, &lit);
    if (!(i != nullptr ? f(RRInterval_get_low_bound(i), RRInterval_get_high_bound(i)) : f(lit, lit))) return;
  }
}

wide size_of(node_ptr lo, node_ptr hi)
{
  // A literal is one value and has no number to subtract.
  if (!range_is_bound(lo)) return 1;
  return range_bound_value(hi) - range_bound_value(lo) + 1;
}

// Adds the value of `op` on one pair of constants; false when the domain had
// to become undefined.
bool add_pointwise(Ctx& c, VarDomain_ptr r, int op, node_ptr a, node_ptr b)
{
  if (is_int(a) && is_int(b)) {
    // The operands are 32-bit constants, so even their product is exact in 128 bits and the range
    // test below sees the true result.
    const wide x = node_get_int(a), y = node_get_int(b);
    wide v = 0;
    switch (op) {
      case TIMES: v = x * y; break;
      case DIVIDE:
        // A zero divisor gives no value, so the pair is skipped and the walk goes on: 6 divided by
        // 0..2 contributes just 6 and 3.
        if (y == 0) return true;
        v = x / y;
        break;
      case MOD:
        if (y == 0) return true;
        v = x % y;
        break;
      default: VarDomain_set_undef(r); return false;
    }
    // Besides large products this catches INT32_MIN / -1, whose result 2^31 is one above the
    // largest integer constant.
    if (!fits_int(v)) {
      VarDomain_set_undef(r);
      return false;
    }
    VarDomain_add_value(r, ExprMgr_number(c.exprs, (int)v));
    return true;
  }
  if (is_word(a) && is_word(b) && node_get_type(a) == node_get_type(b) &&
      WordNumber_get_width((WordNumber_ptr)car(a)) == WordNumber_get_width((WordNumber_ptr)car(b))) {
    if ((op == DIVIDE || op == MOD) && WordNumber_is_zero((WordNumber_ptr)car(b))) return true;
    node_ptr v = nullptr;
    switch (op) {
      case TIMES: v = ExprMgr_times(c.exprs, a, b); break;
      case DIVIDE: v = ExprMgr_divide(c.exprs, a, b); break;
      case MOD: v = ExprMgr_mod(c.exprs, a, b); break;
      default: break;
    }
    // Covers operators without a case above, where v is still null, as well as results that did
    // not fold to a word constant.
    if (!is_word(v)) {
      VarDomain_set_undef(r);
      return false;
    }
    VarDomain_add_value(r, v);
    return true;
  }
  if (is_word(a) && (is_word(b) || is_int(b)) && (op == LSHIFT || op == RSHIFT)) {
    const wide amount = range_bound_value(b);
    // A shift by the full width is still accepted: an 8-bit word may be shifted by 8 but not by 9.
    if (amount < 0 || amount > WordNumber_get_width((WordNumber_ptr)car(a))) {
      VarDomain_set_undef(r);
      return false;
    }
    // The amount may arrive as a word or as an integer; turning it into an integer constant lets
    // one call serve both.
    node_ptr n = ExprMgr_number(c.exprs, (int)amount);
    node_ptr v = op == LSHIFT ? ExprMgr_word_left_shift(c.exprs, a, n) : ExprMgr_word_right_shift(c.exprs, a, n);
    if (!is_word(v)) {
      VarDomain_set_undef(r);
      return false;
    }
    VarDomain_add_value(r, v);
    return true;
  }
  VarDomain_set_undef(r);
  return false;
}

VarDomain_ptr binary(Ctx& c, node_ptr e)
{
  const int op = node_get_type(e);
  VarDomain_ptr l = eval(c, car(e));
  VarDomain_ptr r = eval(c, cdr(e));
  VarDomain_ptr res = VarDomain_create(c.env);
  // AND and OR are not evaluated on ranges and give every value. An undefined operand does the
  // same for any operator here.
  if (VarDomain_is_undef(l) || VarDomain_is_undef(r) || op == AND || op == OR) {
    VarDomain_set_undef(res);
  } else {
    for_each_interval(l, [&](node_ptr lo1, node_ptr hi1) {
      for_each_interval(r, [&](node_ptr lo2, node_ptr hi2) {
        const bool ints = is_int(lo1) && is_int(lo2);
        const bool words = is_word(lo1) && is_word(lo2) && node_get_type(lo1) == node_get_type(lo2) &&
                           WordNumber_get_width((WordNumber_ptr)car(lo1)) ==
                               WordNumber_get_width((WordNumber_ptr)car(lo2));
        if (op == PLUS || op == MINUS) {
          // Literals, or words that differ in kind or width, have no common arithmetic here, so
          // the whole result becomes undefined.
          if (!ints && !words) {
            VarDomain_set_undef(res);
            return false;
          }
          const wide a1 = range_bound_value(lo1), b1 = range_bound_value(hi1);
          const wide a2 = range_bound_value(lo2), b2 = range_bound_value(hi2);
          // The smallest difference takes the largest right operand: 1..3 minus 10..20 runs from 1
          // - 20 = -19 to 3 - 10 = -7, while the sum runs from 11 to 23.
          wide lo = op == PLUS ? a1 + a2 : a1 - b2;
          wide hi = op == PLUS ? b1 + b2 : b1 - a2;
          if (ints) {
            if (!fits_int(lo) || !fits_int(hi)) {
              VarDomain_set_undef(res);
              return false;
            }
            VarDomain_add_interval(res, ExprMgr_number(c.exprs, (int)lo), ExprMgr_number(c.exprs, (int)hi));
            return true;
          }
          // 4-bit unsigned 0..9 plus 0..9 spans 0..18, which is 19 values for a width of 16.
          // Wrapping the ends alone would give 0..2, so the whole width is taken instead.
          if (hi - lo + 1 >= range_kind_max(lo1) - range_kind_min(lo1) + 1) {
            lo = range_kind_min(lo1);
            hi = range_kind_max(lo1);
          }
          // After wrapping, the low end may be above the high end, which VarDomain_add_interval
          // splits for words: 4-bit unsigned 12..14 plus 3 is 15..17, wraps to 15..1 and is stored
          // as 15..15 and 0..1.
          VarDomain_add_interval(res, range_bound_make(c.env, lo1, wrap(lo1, lo)),
                                 range_bound_make(c.env, lo1, wrap(lo1, hi)));
          return true;
        }
        // An unsigned right shift grows with its left operand and shrinks
        // with its amount: [lo1 >> hi2, hi1 >> lo2], whatever the sizes.
        // Left shifts and signed right shifts stay value by value: on bounds
        // they lose values (unsigned word[8] x in 64..192, x << 1 reaches 130
        // but not the bounds' 128..128; signed word[8] x = -8, x >> 1..3
        // reaches -2 outside -1 wrapping to -4).
        if (op == RSHIFT && lo1 != nullptr && node_get_type(lo1) == NUMBER_UNSIGNED_WORD &&
            (is_word(lo2) || is_int(lo2))) {
          const wide a2 = range_bound_value(lo2), b2 = range_bound_value(hi2);
          // This test must come before the shifts below, because a negative amount or one beyond
          // the bits of wide is not defined in C++.
          if (a2 < 0 || b2 > WordNumber_get_width((WordNumber_ptr)car(lo1))) {
            VarDomain_set_undef(res);
            return false;
          }
          // With x in 16..64 and an amount in 1..2 the result is 16 >> 2 = 4 up to 64 >> 1 = 32.
          const wide lo = range_bound_value(lo1) >> b2, hi = range_bound_value(hi1) >> a2;
          VarDomain_add_interval(res, range_bound_make(c.env, lo1, lo), range_bound_make(c.env, lo1, hi));
          return true;
        }
        // Value by value, bounded.
        const wide s1 = size_of(lo1, hi1), s2 = size_of(lo2, hi2);
        // Each size is tested before the product, so the multiplication cannot overflow: two sizes
        // of 2^64 would exceed 128 bits. 40 by 30 values is refused as well, since 1200 pairs are
        // too many.
        if (s1 > kValueLimit || s2 > kValueLimit || s1 * s2 > kValueLimit) {
          VarDomain_set_undef(res);
          return false;
        }
        for (wide i = 0; i < s1; ++i) {
          // The first value is the node itself, which also covers literals: their size is 1, so
          // range_bound_make is not reached with a node it cannot handle.
          node_ptr a = i == 0 ? lo1 : range_bound_make(c.env, lo1, range_bound_value(lo1) + i);
          for (wide j = 0; j < s2; ++j) {
            node_ptr b = j == 0 ? lo2 : range_bound_make(c.env, lo2, range_bound_value(lo2) + j);
            if (!add_pointwise(c, res, op, a, b)) return false;
          }
        }
        return true;
      });
      // Returning false from the inner callback ends only the inner walk, so the outer one has to
      // look at the result to stop too.
      return !VarDomain_is_undef(res);
    });
  }
  VarDomain_destroy(l);
  VarDomain_destroy(r);
  return res;
}

VarDomain_ptr unary(Ctx& c, node_ptr e)
{
  const int op = node_get_type(e);
  VarDomain_ptr d = eval(c, car(e));
  VarDomain_ptr res = VarDomain_create(c.env);
  if (VarDomain_is_undef(d)) {
    VarDomain_set_undef(res);
  } else {
    for_each_interval(d, [&](node_ptr lo, node_ptr hi) {
      // Only numeric bounds can be negated and only words complemented; boolean constants are
      // literals and lead to an undefined result.
      if (!range_is_bound(lo) || (op == NOT && !is_word(lo))) {
        VarDomain_set_undef(res);
        return false;
      }
      wide a, b;
      if (op == UMINUS) {
        // Negation reverses the order, so the ends change places: 2..5 becomes -5..-2. Word ends
        // are wrapped afterwards, which takes 4-bit unsigned 1..3 to 13..15.
        a = -range_bound_value(hi);
        b = -range_bound_value(lo);
        if (is_word(lo)) {
          a = wrap(lo, a);
          b = wrap(lo, b);
        }
      } else {  // bitwise not: -v - 1 in the word's signedness
        // Complement reverses the order as well: in 4 unsigned bits 2..5 gives -6 and -3, which
        // wrap to 10..13.
        a = wrap(lo, -range_bound_value(hi) - 1);
        b = wrap(lo, -range_bound_value(lo) - 1);
      }
      // Ends that cross over after wrapping are not split but answered with every value: 4-bit
      // unsigned 0..3 negates to 13 and 0. For integers the test stops INT32_MIN, whose negation
      // does not fit.
      if (a > b || (is_int(lo) && (!fits_int(a) || !fits_int(b)))) {
        VarDomain_set_undef(res);
        return false;
      }
      VarDomain_add_interval(res, range_bound_make(c.env, lo, a), range_bound_make(c.env, lo, b));
      return true;
    });
  }
  VarDomain_destroy(d);
  return res;
}

// Bit selection and extension: a constant right operand.
VarDomain_ptr word_op(Ctx& c, node_ptr e)
{
  const int op = node_get_type(e);
  VarDomain_ptr d = eval(c, car(e));
  VarDomain_ptr res = VarDomain_create(c.env);
  if (VarDomain_is_undef(d)) {
    VarDomain_set_undef(res);
  } else {
    for_each_interval(d, [&](node_ptr lo, node_ptr hi) {
      if (!is_word(lo)) {
        VarDomain_set_undef(res);
        return false;
      }
      if (op == BIT_SELECTION) {
        if (size_of(lo, hi) > kValueLimit) {
          VarDomain_set_undef(res);
          return false;
        }
        // Selection does not keep the order, so the ends are not enough: the two lowest bits of 3
        // and 4 are 3 and 0. Every value is therefore selected by itself, up to kValueLimit.
        for (wide v = range_bound_value(lo); v <= range_bound_value(hi); ++v) {
          node_ptr x = ExprMgr_word_bit_select(c.exprs, range_bound_make(c.env, lo, v), cdr(e));
          if (!is_word(x)) {
            VarDomain_set_undef(res);
            return false;
          }
          VarDomain_add_value(res, x);
        }
        return true;
      }
      // Extension keeps the order of the values, so extending the two ends is enough, whatever the
      // size of the interval.
      node_ptr a = ExprMgr_word_extend(c.exprs, lo, cdr(e), c.st);
      node_ptr b = ExprMgr_word_extend(c.exprs, hi, cdr(e), c.st);
      if (!is_word(a) || !is_word(b)) {
        VarDomain_set_undef(res);
        return false;
      }
      VarDomain_add_interval(res, a, b);
      return true;
    });
  }
  VarDomain_destroy(d);
  return res;
}

VarDomain_ptr eval(Ctx& c, node_ptr e)
{
  // A missing expression yields the empty domain, which adds nothing to a union, in contrast to
  // the undefined one.
  if (e == nullptr) return VarDomain_create(c.env);
  switch (node_get_type(e)) {
    // A failure branch produces no value, so a case expression ending in one keeps the range of
    // its other branches.
    case FAILURE: return VarDomain_create(c.env);
    case ATOM:
    case DOT:
    case ARRAY: {
      // Parameters and defines have no range of their own; the flattened expression behind them is
      // evaluated in their place.
      if (SymbTable_is_symbol_parameter(c.st, e)) return eval(c, SymbTable_get_flatten_actual_parameter(c.st, e));
      if (SymbTable_is_symbol_define(c.st, e)) return eval(c, SymbTable_get_define_flatten_body(c.st, e));
      if (SymbTable_is_symbol_var(c.st, e)) {
        VarDomain_ptr d = Simp_RangeRed_get_var_range(c.ranges, e);
        // The table keeps its domain, so the caller receives a copy it may change and destroy. A
        // variable without an entry may take any value.
        return d != nullptr ? VarDomain_copy(d) : undef(c);
      }
      if (SymbTable_is_symbol_constant(c.st, e)) return single(c, e);
      // An element under a variable index of an integer-indexed array
      // (a : array integer of integer, a[i] @F~ c) stays an array node after
      // flattening and is no symbol: every value, not an impossible case
      // that would end the check of a valid model.
      if (node_get_type(e) == ARRAY) return undef(c);
      fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, __func__);
      exit(4);
    }
    case NUMBER:
    case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC:
    case NUMBER_REAL:
    case NUMBER_EXP:
    case TRUEEXP:
    case FALSEEXP:
    case TWODOTS: return single(c, e);
    case CASE:
    case IFTHENELSE: {
      // The condition, in the car of car(e), is not evaluated: both branches count as possible and
      // their ranges are joined. Nested cases in the last branch are handled by the recursion.
      VarDomain_ptr a = eval(c, cdr(car(e)));
      VarDomain_ptr b = eval(c, cdr(e));
      VarDomain_union(a, b);
      VarDomain_destroy(b);
      return a;
    }
    // The next value of an expression is given the same range as its current value.
    case NEXT: return eval(c, car(e));
    case UMINUS:
    case NOT: return unary(c, e);
    case PLUS:
    case MINUS:
    case TIMES:
    case DIVIDE:
    case MOD:
    case LSHIFT:
    case RSHIFT:
    case AND:
    case OR: return binary(c, e);
    case BIT_SELECTION:
    case EXTEND: return word_op(c, e);
    case FLOOR: {
      FILE* err = StreamMgr_get_error_stream(StreamMgr_of(c.env));
      fputs("\nError in range_unary_op_on_range: unsupported expression :", err);
      print_node((MasterPrinter_ptr)TarvoEnv_get_value(c.env, ENV_WFF_PRINTER), err, e);
      return undef(c);
    }
    case SIN_FUN:
    case COS_FUN:
    case TAN_FUN:
    case LN_FUN:
    case EXP_FUN:
    case POW_FUN:
    case ASIN_FUN:
    case ACOS_FUN:
    case ATAN_FUN:
    case SQRT_FUN: return undef(c);
    // An unknown operator is reported on the error stream, but evaluation continues with every
    // value, so the answer still covers the real one.
    default: report_unhandled(c, e); return undef(c);
  }
}

// Strips one NEXT, so that a variable and its next form share a single table entry. Reading and
// writing both go through here and have to agree.
node_ptr var_key(node_ptr v) { return v != nullptr && node_get_type(v) == NEXT ? car(v) : v; }

}  // namespace

VarDomain_ptr Simp_range_compute_range(TarvoEnv_ptr env, SymbTable_ptr st, hash_ptr ranges, node_ptr expr)
{
  Ctx c{env, st, ranges, (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER)};
  return eval(c, expr);
}

VarDomain_ptr Simp_RangeRed_get_var_range(hash_ptr ranges, node_ptr var)
{
  // Returns the table's own domain, or null when the variable has no entry. The caller must not
  // destroy it and has to copy it before keeping it longer than the table.
  return (VarDomain_ptr)find_assoc(ranges, var_key(var));
}

void Simp_range_set_var_range(hash_ptr ranges, node_ptr var, VarDomain_ptr domain)
{
  // The table takes over the domain. A previous entry is not freed here, so the caller has to
  // fetch and destroy it first, as the extraction below does.
  insert_assoc(ranges, var_key(var), domain);
}

static assoc_retval free_domain(void*, void* value, void*)
{
  if (value != nullptr) VarDomain_destroy((VarDomain_ptr)value);
  // ST_DELETE tells the table to drop the entry, whose domain has just been freed.
  return ST_DELETE;
}

void Simp_RangeRed_free_var_ranges(hash_ptr ranges)
{
  if (ranges == nullptr) return;
  // The domains have to go first, as free_assoc is given no function to release them.
  clear_assoc_and_free_entries(ranges, free_domain);
  free_assoc(ranges);
}

hash_ptr Simp_RangeRed_extract_var_ranges_from_preds(TarvoEnv_ptr env, SymbTable_ptr st, Set_t bounds)
{
  hash_ptr ranges = new_assoc();
  for (Set_Iterator_t it = Set_GetFirstIter(bounds); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    node_ptr b = (node_ptr)Set_GetMember(bounds, it);
    // Each member is a pair of a variable and its upper bound. The bound has to be an integer or
    // word constant, since range_bound_value ends the process for anything else.
    node_ptr var = car(b), upper = cdr(b);
    SymbType_ptr type = SymbTable_get_var_type(st, var);
    VarDomain_ptr d = VarDomain_create(env);
    // Words start at their smallest value, enumerations and integers at the
    // smallest integer constant.
    (void)type;
    node_ptr low = is_word(upper) ? range_bound_make(env, upper, range_kind_min(upper))
                                  : ExprMgr_number((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER), INT32_MIN);
    // The upper bound is included: a 4-bit unsigned bound of 9 gives 0..9, a signed bound of 3
    // gives -8..3.
    if (range_bound_value(low) <= range_bound_value(upper)) VarDomain_add_interval(d, low, upper);
    VarDomain_ptr old = Simp_RangeRed_get_var_range(ranges, var);
    // When a variable occurs in several pairs, the last one in set order replaces the earlier
    // ones; the ranges are not intersected. The old domain is freed before its entry is
    // overwritten.
    if (old != nullptr) VarDomain_destroy(old);
    Simp_range_set_var_range(ranges, var, d);
  }
  return ranges;
}
