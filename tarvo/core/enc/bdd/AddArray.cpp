// Word arithmetic on ADD arrays (see AddArray.h). Inside an operation every
// intermediate ADD is owned by a scratch pad that releases them all when the
// operation ends (also when an error unwinds it); the result takes its own
// references.
#include "tarvo/core/enc/bdd/AddArray.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/wff/operators.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

using Bits = std::vector<add_handle>;

// Builds the arithmetic, comparison, shift and selection circuits for words whose bits are ADDs.
// An operation that needs intermediate diagrams opens a Pad, reads the operand elements without
// taking references and combines them through the pad. Before the pad goes out of scope, result_of
// duplicates the handles that form the answer, so the caller gets an array of its own and ends it
// with AddArray_destroy. Subtraction, negation, the ordering comparisons and both divisions all go
// through adder. The bit loops run over the width of one operand, so arithmetic and comparison
// need operands of equal width.
struct Pad {
  DDMgr_ptr dd;
  std::vector<add_handle> owned;
  explicit Pad(DDMgr_ptr d) : dd(d) {}
  ~Pad() {
    for (add_handle h : owned) add_free(dd, h);
  }
  // A copy would hold the same handles and free each of them a second time.
  Pad(const Pad&) = delete;
  Pad& operator=(const Pad&) = delete;

  // Takes over the reference that comes with h and gives back the bare handle, which is good until
  // the pad ends. Callers must not free it themselves.
  add_handle keep(add_handle h) {
    owned.push_back(h);
    return h;
  }
  add_handle T() { return keep(add_true(dd)); }
  add_handle F() { return keep(add_false(dd)); }
  add_handle AND(add_handle a, add_handle b) { return keep(add_and(dd, a, b)); }
  add_handle OR(add_handle a, add_handle b) { return keep(add_or(dd, a, b)); }
  add_handle XOR(add_handle a, add_handle b) { return keep(add_xor(dd, a, b)); }
  add_handle IFF(add_handle a, add_handle b) { return keep(add_iff(dd, a, b)); }
  add_handle NOT(add_handle a) { return keep(add_not(dd, a)); }
  add_handle ITE(add_handle c, add_handle t, add_handle e) { return keep(add_ifthenelse(dd, c, t, e)); }
  add_handle APPLY(NPFNNE op, add_handle a, add_handle b) { return keep(add_apply(dd, op, a, b)); }
  add_handle LEAF(node_ptr v) { return keep(add_leaf(dd, v)); }
  TarvoEnv_ptr env() const { return DDMgr_get_environment(dd); }
  node_ptr number(int v) const {
    return ExprMgr_number((ExprMgr_ptr)TarvoEnv_get_value(env(), ENV_EXPR_MANAGER), v);
  }
  // A failure leaf at the line of the expression being evaluated.
  add_handle failure(const char* msg, int code) {
    ErrorMgr_ptr errors = ErrorMgr_of(env());
    node_ptr where = ErrorMgr_get_the_node(errors);
    return LEAF(ErrorMgr_failure_make(errors, msg, code, where != nullptr ? node_get_lineno(where) : 0));
  }
};

// Takes one new reference per place, so a handle that fills several bits, such as a repeated sign
// bit, can later be freed once for each of them.
AddArray_ptr result_of(const Bits& bits) {
  auto* r = new AddArray_TAG;
  for (add_handle h : bits) r->elems.push_back(add_dup(h));
  return r;
}

AddArray_ptr single(add_handle h) { return result_of(Bits{h}); }

// Ripple-carry addition from element 0 upward, with c as the carry in. The sum is as wide as a,
// and the carry out of the top bit is handed to carry_out or dropped when that is null: 9 + 8 in 4
// bits gives sum 1 and carry 1.
Bits adder(Pad& p, const Bits& a, const Bits& b, add_handle c, add_handle* carry_out) {
  Bits sum(a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    add_handle x = p.XOR(a[i], b[i]);
    sum[i] = p.XOR(x, c);
    // A carry leaves this place when both bits are set, or when exactly one is (x) and a carry
    // came in.
    c = p.OR(p.AND(a[i], b[i]), p.AND(x, c));
  }
  if (carry_out != nullptr) *carry_out = c;
  return sum;
}

Bits not_bits(Pad& p, const Bits& a) {
  Bits r(a.size());
  for (size_t i = 0; i < a.size(); ++i) r[i] = p.NOT(a[i]);
  return r;
}

// Computes a + not b + 1, the two's complement difference. In 4 bits 3 - 5 is 3 + 10 + 1 = 14, the
// pattern of -2.
Bits minus(Pad& p, const Bits& a, const Bits& b) { return adder(p, a, not_bits(p, b), p.T(), nullptr); }
Bits negate(Pad& p, const Bits& a) { return minus(p, Bits(a.size(), p.F()), a); }

// Uses just the carry out of (not a) + b, which is set exactly when a < b. In 3 bits, 2 < 5 gives
// 5 + 5 = 10 and a carry, while 5 < 5 gives 2 + 5 = 7 and none.
add_handle u_less(Pad& p, const Bits& a, const Bits& b) {
  add_handle c = nullptr;
  adder(p, not_bits(p, a), b, p.F(), &c);
  return c;
}
// The carry in of 1 lets equality through as well: for 5 and 5 in 3 bits, 5 + 2 + 1 = 8 produces
// the carry.
add_handle u_less_equal(Pad& p, const Bits& a, const Bits& b) {
  add_handle c = nullptr;
  adder(p, b, not_bits(p, a), p.T(), &c);
  return c;
}
// Signed comparison: the sign bits exchanged, then unsigned.
add_handle s_compare(Pad& p, Bits a, Bits b, bool or_equal) {
  // For -1 < 1 in 3 bits, 111 and 001 become 011 and 101, and 3 < 5 holds unsigned. The vectors
  // come in by value, so the swap leaves the operand arrays alone.
  if (!a.empty() && !b.empty()) std::swap(a.back(), b.back());
  return or_equal ? u_less_equal(p, a, b) : u_less(p, a, b);
}

// Long division from the top dividend bit down: t is the running remainder, and b is subtracted
// whenever it fits. For 7 / 2 in 3 bits, t is 1, then 3 reduced to 1, then 3 reduced to 1, so q is
// 011 and r is 1.
void u_divmod(Pad& p, const Bits& a, const Bits& b, Bits* q_out, Bits* r_out) {
  const size_t n = a.size();
  Bits q(n);
  Bits t(n, p.F());
  for (size_t k = n; k-- > 0;) {
    // Moves from the top down so that t[j - 1] is read before it is overwritten. The bit pushed
    // out is zero, because t is no larger than the dividend bits read so far.
    for (size_t j = n - 1; j >= 1; --j) t[j] = t[j - 1];
    t[0] = a[k];
    add_handle g = u_less_equal(p, b, t);
    q[k] = g;
    Bits s(n);
    for (size_t j = 0; j < n; ++j) s[j] = p.AND(b[j], g);
    t = minus(p, t, s);
  }
  // With a zero divisor the loop above still runs, but its outcome means nothing. The bits are
  // replaced by the failure leaf just where the divisor is zero, so other assignments keep their
  // quotient and remainder.
  add_handle nz = p.F();
  for (add_handle x : b) nz = p.OR(nz, x);
  add_handle f = p.failure("Division by zero", 0);
  for (size_t j = 0; j < n; ++j) {
    q[j] = p.ITE(nz, q[j], f);
    t[j] = p.ITE(nz, t[j], f);
  }
  *q_out = q;
  *r_out = t;
}

// Signed division as the hardware does it, on the two's complement bits:
// the remainder register starts as copies of the dividend's sign; at each
// step the divisor is added or subtracted by the signs and the step is kept
// when the sign of the remainder stays (or the remainder and every dividend
// bit still to come are zero). The quotient is truncated toward zero and
// the remainder has the dividend's sign; a zero divisor gives failures.
void s_divmod(Pad& p, const Bits& a, const Bits& b, Bits* q_out, Bits* r_out) {
  const size_t n = a.size();
  if (n == 0) {
    q_out->clear();
    r_out->clear();
    return;
  }
  Bits q(n);
  Bits r(n, a[n - 1]);
  // For -7 / 2 in 4 bits, r takes the values -1, -2, -4 and -3. Adding 2 is refused in the first
  // two steps and kept in the last two, so q is 0011 and r ends at -1.
  for (size_t k = n; k-- > 0;) {
    for (size_t j = n - 1; j >= 1; --j) r[j] = r[j - 1];
    r[0] = a[k];
    Bits plus = adder(p, r, b, p.F(), nullptr);
    Bits less = minus(p, r, b);
    add_handle same = p.IFF(r[n - 1], b[n - 1]);
    Bits e(n);
    for (size_t j = 0; j < n; ++j) e[j] = p.ITE(same, less[j], plus[j]);
    add_handle any = p.F();
    for (size_t j = 0; j < n; ++j) any = p.OR(any, e[j]);
    // Dividend bits below k are still to be shifted in. While one of them is set, a step that
    // takes a negative remainder to zero must be refused, or the later bits would be divided with
    // the wrong sign.
    for (size_t j = k; j-- > 0;) any = p.OR(any, a[j]);
    add_handle keep = p.OR(p.IFF(r[n - 1], e[n - 1]), p.NOT(any));
    q[k] = keep;
    for (size_t j = 0; j < n; ++j) r[j] = p.ITE(keep, e[j], r[j]);
  }
  add_handle same_sign = p.IFF(a[n - 1], b[n - 1]);
  // The loop yields the magnitude of the quotient, so it is negated where the operand signs
  // differ: in the -7 / 2 case 0011 becomes 1101, which is -3.
  Bits nq = negate(p, q);
  for (size_t j = 0; j < n; ++j) q[j] = p.ITE(same_sign, q[j], nq[j]);
  add_handle nz = p.F();
  for (add_handle x : b) nz = p.OR(nz, x);
  add_handle f = p.failure("Division by zero", 0);
  for (size_t j = 0; j < n; ++j) {
    q[j] = p.ITE(nz, q[j], f);
    r[j] = p.ITE(nz, r[j], f);
  }
  *q_out = q;
  *r_out = r;
}

// Expects the first element to be a constant leaf with an integer, so widths and extension amounts
// cannot depend on variables.
int number_of(DDMgr_ptr dd, AddArray_ptr a) { return node_get_int(add_get_leaf(dd, AddArray_get_add(a))); }

// Whether an ADD has only TRUE and FALSE leaves.
bool is_true_false_add(DDMgr_ptr dd, add_handle f) {
  struct Acc { bool ok = true; } acc;
  // The leaf callback captures nothing, so it reaches acc through this pointer. Being
  // thread_local, it is not shared between threads.
  static thread_local Acc* current = nullptr;
  current = &acc;
  add_walkleaves(dd, [](void*, node_ptr leaf) {
    if (node_get_type(leaf) != TRUEEXP && node_get_type(leaf) != FALSEEXP) current->ok = false;
  }, f);
  current = nullptr;
  return acc.ok;
}

// The test "amount = k" for a word amount (width w > 0) or an integer one.
struct Amount {
  Bits word;          // non-empty for a word amount
  add_handle integer = nullptr;
  int width() const { return (int)word.size(); }
  bool is_word() const { return !word.empty(); }
  // Capped at 2^62 so that the shift cannot overflow for wide words. A 3-bit amount gives 7, and
  // -1 marks an integer amount.
  long long largest() const { return is_word() ? (width() >= 62 ? (1LL << 62) : (1LL << width()) - 1) : -1; }
};

Amount amount_of(DDMgr_ptr dd, AddArray_ptr a) {
  Amount r;
  // One element alone can be either kind: with TRUE and FALSE leaves it counts as a one-bit word,
  // otherwise as an integer. The array must not be empty.
  if (a->elems.size() >= 2 || is_true_false_add(dd, a->elems[0])) {
    r.word = a->elems;
  } else {
    r.integer = a->elems[0];
  }
  return r;
}

Bits const_word(Pad& p, long long k, int w) {
  Bits r(w);
  // The test on i keeps the shift count within a long long. For k = 5 and w = 4 the result is
  // TRUE, FALSE, TRUE, FALSE.
  for (int i = 0; i < w; ++i) r[i] = (i < 63 && ((k >> i) & 1)) ? p.T() : p.F();
  return r;
}

add_handle equal_bits(Pad& p, const Bits& a, const Bits& b) {
  add_handle e = p.T();
  for (size_t i = 0; i < a.size(); ++i) {
    e = p.AND(e, p.IFF(a[i], b[i]));
    // A conjunction that is already constant FALSE needs no further bits.
    if (add_is_false(p.dd, e)) break;
  }
  return e;
}

add_handle amount_is(Pad& p, const Amount& amt, long long k) {
  if (amt.is_word()) return equal_bits(p, amt.word, const_word(p, k, amt.width()));
  return p.APPLY(node_equal, amt.integer, p.LEAF(p.number((int)k)));
}

// Gives the value a result bit takes when its source falls outside the word: fill for amounts up
// to n, a failure above. For an 8-bit word a 4-bit amount reaches 15 and needs the test against 8,
// while a 3-bit one stops at 7 and gets plain fill.
add_handle shift_default(Pad& p, const Amount& amt, int n, add_handle fill, const char* msg) {
  add_handle f = p.failure(msg, 3);
  if (amt.is_word()) {
    if ((long long)n < amt.largest()) {
      return p.ITE(u_less_equal(p, amt.word, const_word(p, n, amt.width())), fill, f);
    }
    return fill;
  }
  // An integer amount can be negative as well, so both ends are tested.
  add_handle ok = p.AND(p.APPLY(node_ge, amt.integer, p.LEAF(p.number(0))),
                        p.APPLY(node_le, amt.integer, p.LEAF(p.number(n))));
  return p.ITE(ok, fill, f);
}

AddArray_ptr shift(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr amount, bool left, bool is_signed) {
  Pad p(dd);
  const Bits& x = a->elems;
  const int n = (int)x.size();
  Amount amt = amount_of(dd, amount);
  add_handle fill = (!left && is_signed && n > 0) ? x[n - 1] : p.F();
  add_handle d = shift_default(p, amt, n, fill,
                               left ? "Right operand of left-shift is out of range"
                                    : "Right operand of right-shift is out of range");
  Bits r(n);
  for (int i = 0; i < n; ++i) {
    long long top = left ? i : n - 1 - i;
    // Skips amounts that the word cannot hold. const_word would cut such a k down, so that 4 in 2
    // bits would look like 0 and select a wrong source.
    if (amt.is_word()) top = std::min(top, amt.largest());
    add_handle c = d;
    // Wraps one ITE around the default for each amount whose source lies inside the word. In a
    // 4-bit left shift, bit 2 takes x[2], x[1] or x[0] for amounts 0, 1 and 2, and the default for
    // the rest.
    for (long long k = top; k >= 0; --k) c = p.ITE(amount_is(p, amt, k), x[left ? i - k : i + k], c);
    r[i] = c;
  }
  return result_of(r);
}

AddArray_ptr rotate(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr amount, bool left) {
  Pad p(dd);
  const Bits& x = a->elems;
  const int n = (int)x.size();
  Amount amt = amount_of(dd, amount);
  // A turn by the full width n is accepted and selects the same bits as 0. Larger amounts match no
  // test and reach the failure leaf.
  long long g = n;
  if (amt.is_word()) g = std::min(g, amt.largest());
  add_handle f = p.failure("Right operand of rotate operation is out of range", 3);
  Bits r(n);
  for (int i = 0; i < n; ++i) {
    add_handle c = f;
    for (long long k = g; k >= 0; --k) {
      // Adding n turns a negative C++ remainder into an index: for a left turn by 1 in 4 bits, bit
      // 0 has -1 % 4 = -1 and takes x[3].
      const long long src = left ? ((i - k) % n + n) % n : (i + k) % n;
      c = p.ITE(amount_is(p, amt, k), x[src], c);
    }
    r[i] = c;
  }
  return result_of(r);
}

}  // namespace

AddArray_ptr AddArray_create(int n) {
  auto* r = new AddArray_TAG;
  // Reserves room but leaves the size at 0, so no element may be fetched until one has been set.
  r->elems.reserve(n);
  return r;
}

AddArray_ptr AddArray_from_add(add_handle add) {
  auto* r = new AddArray_TAG;
  r->elems.push_back(add);
  return r;
}

AddArray_ptr AddArray_duplicate(const AddArray_ptr a) {
  auto* r = new AddArray_TAG;
  for (add_handle h : a->elems) r->elems.push_back(add_dup(h));
  return r;
}

void AddArray_destroy(DDMgr_ptr dd, AddArray_ptr a) {
  for (add_handle h : a->elems) {
    // AddArray_set_n can leave null slots, which hold no reference.
    if (h != nullptr) add_free(dd, h);
  }
  delete a;
}

int AddArray_get_size(const AddArray_ptr a) { return (int)a->elems.size(); }
// An element outside the array is a caller error: the array fetch stop.
static void check_index(const AddArray_ptr a, int i) {
  if (i < 0 || (size_t)i >= a->elems.size()) {
    printf("array_t: fetch index %d not in [0,%d]\n", i, (int)a->elems.size() - 1);
    fflush(stdout);
    UTILS_UNREACHABLE();
  }
}

// Hands out the stored handle without a new reference, so it must not be freed by the caller or
// used after the array gives it up.
add_handle AddArray_get_add(const AddArray_ptr a) {
  check_index(a, 0);
  return a->elems[0];
}
add_handle AddArray_get_n(const AddArray_ptr a, int i) {
  check_index(a, i);
  return a->elems[i];
}
const std::vector<add_handle>& AddArray_get_array(const AddArray_ptr a) { return a->elems; }

void AddArray_set_n(AddArray_ptr a, int i, add_handle add) {
  // Writing past the end grows the array and puts null in the skipped slots. A handle already at i
  // is overwritten without being freed, so its reference has to be dealt with before the call.
  if ((int)a->elems.size() <= i) a->elems.resize(i + 1, nullptr);
  a->elems[i] = add;
}

int AddArray_get_add_size(const AddArray_ptr a, DDMgr_ptr dd) {
  int s = 0;
  // Nodes shared between elements are counted again for each element, so the sum can exceed the
  // number of distinct nodes.
  for (auto it = a->elems.rbegin(); it != a->elems.rend(); ++it) s += add_size(dd, *it);
  return s;
}

AddArray_ptr AddArray_from_word_number(DDMgr_ptr dd, void* word_number) {
  auto w = (WordNumber_ptr)word_number;
  auto* r = new AddArray_TAG;
  for (int i = 0; i < WordNumber_get_width(w); ++i) {
    r->elems.push_back(WordNumber_get_bit(w, i) ? add_true(dd) : add_false(dd));
  }
  return r;
}

add_handle AddArray_make_conjunction(DDMgr_ptr dd, AddArray_ptr a) {
  // An empty array gives TRUE. The caller owns the reference returned.
  add_handle r = add_true(dd);
  for (auto it = a->elems.rbegin(); it != a->elems.rend(); ++it) add_and_accumulate(dd, &r, *it);
  return r;
}

add_handle AddArray_make_disjunction(DDMgr_ptr dd, AddArray_ptr a) {
  // An empty array gives FALSE.
  add_handle r = add_false(dd);
  for (auto it = a->elems.rbegin(); it != a->elems.rend(); ++it) add_or_accumulate(dd, &r, *it);
  return r;
}

// The operators may report an error (a leaf of the wrong kind), which leaves
// by the error manager's unwinding: the elements made so far go with it.
AddArray_ptr AddArray_word_apply_unary(DDMgr_ptr dd, AddArray_ptr a, ADDPFDA op) {
  auto* r = new AddArray_TAG;
  try {
    for (add_handle h : a->elems) r->elems.push_back(op(dd, h));
  } catch (...) {
    AddArray_destroy(dd, r);
    throw;
  }
  return r;
}

AddArray_ptr AddArray_word_apply_binary(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b, ADDPFDAA op) {
  auto* r = new AddArray_TAG;
  try {
    // The checked at throws when b is shorter than a, and the handler below then frees what was
    // made. Extra elements of b are ignored.
    for (size_t i = 0; i < a->elems.size(); ++i) r->elems.push_back(op(dd, a->elems[i], b->elems.at(i)));
  } catch (...) {
    AddArray_destroy(dd, r);
    throw;
  }
  return r;
}

AddArray_ptr AddArray_word_plus(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b) {
  Pad p(dd);
  // The carry out of the top bit is dropped, so the sum wraps: 15 + 1 in 4 bits is 0.
  return result_of(adder(p, a->elems, b->elems, p.F(), nullptr));
}

AddArray_ptr AddArray_word_minus(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b) {
  Pad p(dd);
  return result_of(minus(p, a->elems, b->elems));
}

AddArray_ptr AddArray_word_unary_minus(DDMgr_ptr dd, AddArray_ptr a) {
  Pad p(dd);
  return result_of(negate(p, a->elems));
}

AddArray_ptr AddArray_word_times(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b) {
  Pad p(dd);
  const Bits& x = a->elems;
  const Bits& y = b->elems;
  const size_t n = x.size();
  Bits r(n);
  for (size_t i = 0; i < n; ++i) r[i] = p.AND(x[0], y[i]);
  for (size_t k = 1; k < n; ++k) {
    add_handle carry = p.F();
    // Row k adds y moved up by k places and gated by x[k]. Places from n up are not built, so the
    // product is modulo 2^n: 3 * 3 in 3 bits starts as 011, and row 1 turns it into 001, which is
    // 9 mod 8.
    for (size_t j = 0; j + k < n; ++j) {
      const size_t l = k + j;
      add_handle part = p.AND(x[k], y[j]);
      add_handle s = p.XOR(r[l], part);
      add_handle next = p.OR(p.AND(r[l], part), p.AND(s, carry));
      r[l] = p.XOR(s, carry);
      carry = next;
    }
  }
  return result_of(r);
}

AddArray_ptr AddArray_word_unsigned_divide(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b) {
  Pad p(dd);
  Bits q, r;
  // Quotient and remainder come out of the same circuit. The one not returned is released with the
  // pad.
  u_divmod(p, a->elems, b->elems, &q, &r);
  return result_of(q);
}
AddArray_ptr AddArray_word_unsigned_mod(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b) {
  Pad p(dd);
  Bits q, r;
  u_divmod(p, a->elems, b->elems, &q, &r);
  return result_of(r);
}
AddArray_ptr AddArray_word_signed_divide(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b) {
  Pad p(dd);
  Bits q, r;
  s_divmod(p, a->elems, b->elems, &q, &r);
  return result_of(q);
}
AddArray_ptr AddArray_word_signed_mod(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b) {
  Pad p(dd);
  Bits q, r;
  s_divmod(p, a->elems, b->elems, &q, &r);
  return result_of(r);
}

AddArray_ptr AddArray_word_unsigned_less(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b) {
  Pad p(dd);
  return single(u_less(p, a->elems, b->elems));
}
AddArray_ptr AddArray_word_unsigned_less_equal(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b) {
  Pad p(dd);
  return single(u_less_equal(p, a->elems, b->elems));
}
AddArray_ptr AddArray_word_unsigned_greater(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b) {
  Pad p(dd);
  // a > b is computed as b < a, by exchanging the operands.
  return single(u_less(p, b->elems, a->elems));
}
AddArray_ptr AddArray_word_unsigned_greater_equal(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b) {
  Pad p(dd);
  return single(u_less_equal(p, b->elems, a->elems));
}
AddArray_ptr AddArray_word_signed_less(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b) {
  Pad p(dd);
  return single(s_compare(p, a->elems, b->elems, false));
}
AddArray_ptr AddArray_word_signed_less_equal(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b) {
  Pad p(dd);
  return single(s_compare(p, a->elems, b->elems, true));
}
AddArray_ptr AddArray_word_signed_greater(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b) {
  Pad p(dd);
  return single(s_compare(p, b->elems, a->elems, false));
}
AddArray_ptr AddArray_word_signed_greater_equal(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b) {
  Pad p(dd);
  return single(s_compare(p, b->elems, a->elems, true));
}

AddArray_ptr AddArray_word_equal(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b) {
  Pad p(dd);
  return single(equal_bits(p, a->elems, b->elems));
}

AddArray_ptr AddArray_word_not_equal(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b) {
  Pad p(dd);
  add_handle d = p.F();
  for (size_t i = 0; i < a->elems.size(); ++i) d = p.OR(d, p.XOR(a->elems[i], b->elems[i]));
  return single(d);
}

static AddArray_ptr extend(DDMgr_ptr dd, AddArray_ptr a, int amount, bool is_signed) {
  Pad p(dd);
  Bits r = a->elems;
  add_handle fill = is_signed && !r.empty() ? r.back() : p.F();
  // The high bits sit at the end of the vector, so the copies go there; amount must not be
  // negative. A signed extension of 101 by 2 gives 11101, still -3.
  r.insert(r.end(), amount, fill);
  return result_of(r);
}

AddArray_ptr AddArray_word_signed_extend(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr amount) {
  return extend(dd, a, number_of(dd, amount), true);
}
AddArray_ptr AddArray_word_unsigned_extend(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr amount) {
  return extend(dd, a, number_of(dd, amount), false);
}

AddArray_ptr AddArray_word_signed_resize(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr width) {
  const int m = number_of(dd, width);
  const int n = AddArray_get_size(a);
  if (m >= n) return extend(dd, a, m - n, true);
  Pad p(dd);
  // Narrowing keeps the low m - 1 bits and the old sign bit, so m must be at least 1. From 8 bits
  // to 4, 10010110 becomes 1110 and not 0110.
  Bits r(a->elems.begin(), a->elems.begin() + (m - 1));
  r.push_back(a->elems[n - 1]);
  return result_of(r);
}

AddArray_ptr AddArray_word_unsigned_resize(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr width) {
  const int m = number_of(dd, width);
  const int n = AddArray_get_size(a);
  if (m >= n) return extend(dd, a, m - n, false);
  return result_of(Bits(a->elems.begin(), a->elems.begin() + m));
}

AddArray_ptr AddArray_word_left_shift(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr amount) {
  return shift(dd, a, amount, true, false);
}
AddArray_ptr AddArray_word_unsigned_right_shift(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr amount) {
  return shift(dd, a, amount, false, false);
}
AddArray_ptr AddArray_word_signed_right_shift(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr amount) {
  return shift(dd, a, amount, false, true);
}
AddArray_ptr AddArray_word_left_rotate(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr amount) {
  return rotate(dd, a, amount, true);
}
AddArray_ptr AddArray_word_right_rotate(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr amount) {
  return rotate(dd, a, amount, false);
}

AddArray_ptr AddArray_word_ite(DDMgr_ptr dd, AddArray_ptr c, AddArray_ptr t, AddArray_ptr e) {
  auto* r = new AddArray_TAG;
  add_handle cond = AddArray_get_add(c);
  for (size_t i = 0; i < t->elems.size(); ++i) {
    // A one-element else part serves every bit of t. Otherwise at demands an else bit for each
    // position.
    add_handle else_part = e->elems.size() == 1 ? e->elems[0] : e->elems.at(i);
    r->elems.push_back(add_ifthenelse(dd, cond, t->elems[i], else_part));
  }
  return r;
}

AddArray_ptr AddArray_word_bit_selection(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr range) {
  node_ptr r = add_get_leaf(dd, AddArray_get_add(range));
  const int high = node_get_int(car(r));
  const int low = node_get_int(cdr(r));
  // Both bounds belong to the selection, hence the + 1: high 5 and low 2 give four bits. The
  // bounds must lie inside the word, with low not above high.
  return result_of(Bits(a->elems.begin() + low, a->elems.begin() + high + 1));
}

AddArray_ptr AddArray_word_concatenation(DDMgr_ptr dd, AddArray_ptr a, AddArray_ptr b) {
  (void)dd;
  // a is the high part, so the bits of b come first: 10 joined with 011 gives 10011.
  Bits r = b->elems;
  r.insert(r.end(), a->elems.begin(), a->elems.end());
  return result_of(r);
}
