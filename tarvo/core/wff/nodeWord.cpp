// Bit-list words and the word arithmetic over them (see nodeWord.h). Inside
// this file a word is handled as a vector of bit expressions indexed by
// significance (index 0 the least significant bit); the shared node form is
// rebuilt at the end of each operation.
#include "tarvo/core/wff/nodeWord.h"

#include <cstdlib>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

using Bits = std::vector<node_ptr>;

NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

// Prints to stderr and ends the process with status 4, without going through the error manager.
// The func argument names the operation that was refused.
[[noreturn]] void invalid_code(const char* func) {
  fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, __LINE__, func);
  exit(4);
}

bool is_word_node(node_ptr w) {
  if (w == nullptr) return false;
  const int t = node_get_type(w);
  return t == UNSIGNED_WORD || t == SIGNED_WORD || t == NUMBER_UNSIGNED_WORD || t == NUMBER_SIGNED_WORD;
}

void require_words(node_ptr a, node_ptr b, const char* func) {
  if (!is_word_node(a) || !is_word_node(b)) invalid_code(func);
}

// Bits of a bit-list word, least significant first.
Bits bits_of(node_ptr w) {
  Bits msb_first;
  for (node_ptr l = car(w); l != nullptr; l = cdr(l)) msb_first.push_back(car(l));
  return Bits(msb_first.rbegin(), msb_first.rend());
}

// Consing from index 0 upward leaves the last bit, the most significant, at the head: {b0, b1, b2}
// becomes (b2, b1, b0) with width 3. All nodes are shared ones, so equal bit vectors yield the
// same word node.
node_ptr make_word(const Bits& bits, TarvoEnv_ptr env) {
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr list = nullptr;
  for (node_ptr b : bits) list = NodeMgr_find_node(nodes, CONS, b, list);
  return NodeMgr_find_node(nodes, UNSIGNED_WORD, list,
                           NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT((int)bits.size()), nullptr));
}

node_ptr tt(TarvoEnv_ptr env) { return ExprMgr_true(exprs_of(env)); }
node_ptr ff(TarvoEnv_ptr env) { return ExprMgr_false(exprs_of(env)); }

// Ripple-carry addition on bit vectors; the loop stops at the shorter one.
Bits add_bits(const Bits& a, const Bits& b, node_ptr carry, node_ptr* carry_out, TarvoEnv_ptr env) {
  ExprMgr_ptr e = exprs_of(env);
  Bits sum;
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  sum.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // Full adder for one position: x is the half sum, and the carry is set when both bits are set
    // or when exactly one is and a carry came in. The sum bit must be pushed before carry is
    // overwritten.
    node_ptr x = ExprMgr_xor(e, a[i], b[i]);
    sum.push_back(ExprMgr_xor(e, x, carry));
    carry = ExprMgr_or(e, ExprMgr_and(e, a[i], b[i]), ExprMgr_and(e, x, carry));
  }
  // This is the carry out of the highest position added. With zero width it is simply the carry
  // that came in, which makes "less" FALSE and "less or equal" TRUE on empty words.
  if (carry_out != nullptr) *carry_out = carry;
  return sum;
}

Bits not_bits(const Bits& a, TarvoEnv_ptr env) {
  Bits r;
  r.reserve(a.size());
  for (node_ptr b : a) r.push_back(ExprMgr_not(exprs_of(env), b));
  return r;
}

// Two's complement negation as !a + 0 + 1. With 3 bits, 3 is 011, its complement 100, and adding
// one gives 101, which reads as -3. The most negative value maps to itself.
Bits neg_bits(const Bits& a, TarvoEnv_ptr env) {
  return add_bits(not_bits(a, env), Bits(a.size(), ff(env)), tt(env), nullptr, env);
}

// Computes a - b as a + !b + 1 modulo the width. With 4 bits, 5 - 3 is 0101 + 1100 + 1 = 1 0010,
// and dropping the carry leaves 2.
Bits minus_bits(const Bits& a, const Bits& b, TarvoEnv_ptr env) {
  return add_bits(a, not_bits(b, env), tt(env), nullptr, env);
}

// Carry out of a + !b + c: a >= b with c TRUE, a > b with c FALSE. Used
// with swapped operands for the "less" forms.
node_ptr carry_of(const Bits& a, const Bits& b, node_ptr c, TarvoEnv_ptr env) {
  node_ptr carry = nullptr;
  // The complemented operand is a, so the sum is !a + b + c and it carries out when a < b (c
  // FALSE) or a <= b (c TRUE). With 2 bits, a = 2 and b = 3 give 1 + 3 = 4, a carry; a = b = 2
  // gives 1 + 2 = 3, which carries only once c adds one.
  add_bits(not_bits(a, env), b, c, &carry, env);
  return carry;
}

node_ptr unsigned_less(const Bits& a, const Bits& b, TarvoEnv_ptr env) { return carry_of(a, b, ff(env), env); }
node_ptr unsigned_less_equal(const Bits& a, const Bits& b, TarvoEnv_ptr env) {
  return carry_of(a, b, tt(env), env);
}

node_ptr signed_compare(const Bits& a, const Bits& b, bool or_equal, TarvoEnv_ptr env) {
  ExprMgr_ptr e = exprs_of(env);
  // back() is undefined on an empty vector, and two empty words count as equal.
  if (a.empty() || b.empty()) return or_equal ? tt(env) : ff(env);
  node_ptr s1 = a.back();
  node_ptr s2 = b.back();
  node_ptr u = or_equal ? unsigned_less_equal(a, b, env) : unsigned_less(a, b, env);
  // With equal signs the unsigned order is also the signed order: -3 and -2 are 1101 and 1110 in 4
  // bits, 13 < 14. With different signs a is smaller exactly when a is the negative one.
  return ExprMgr_or(e, ExprMgr_and(e, ExprMgr_iff(e, s1, s2), u), ExprMgr_and(e, s1, ExprMgr_not(e, s2)));
}

// Restoring division of a by b (both of a's width n): the quotient and the
// remainder, each bit guarded by "b is not zero" with a failure leaf.
void unsigned_divmod(const Bits& a, const Bits& b, Bits* q_out, Bits* r_out, TarvoEnv_ptr env) {
  ExprMgr_ptr e = exprs_of(env);
  const size_t n = a.size();
  Bits q(n, nullptr);
  Bits r(n, ff(env));
  // Takes the dividend bits from the top, one quotient bit per round. For 7 / 2 in 3 bits the
  // partial remainder goes 1 (q2 = 0), 3 (q1 = 1, leaving 1), 3 (q0 = 1, leaving 1), so the
  // quotient is 3 and the remainder 1.
  for (size_t k = n; k-- > 0;) {
    // Runs downward so that each bit is read before it is overwritten. The bit shifted out at the
    // top is zero: before the last round the remainder is built from at most n - 1 dividend bits.
    for (size_t j = n - 1; j >= 1; --j) r[j] = r[j - 1];
    r[0] = a[k];
    node_ptr g = unsigned_less_equal(b, r, env);
    // The difference wraps when b is larger than r; the selection below then keeps the old r.
    Bits d = minus_bits(r, b, env);
    q[k] = g;
    for (size_t j = 0; j < n; ++j) r[j] = ExprMgr_ite(e, g, d[j], r[j], nullptr);
  }
  // TRUE when some divisor bit is set. With a zero divisor the loop above still runs, but its
  // result is replaced by the failure leaf.
  node_ptr nz = ff(env);
  for (size_t i = b.size(); i-- > 0;) nz = ExprMgr_or(e, b[i], nz);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  node_ptr where = ErrorMgr_get_the_node(errors);
  // The failure carries the line of the node the error manager currently holds, or 0 when there is
  // none.
  node_ptr fail = ErrorMgr_failure_make(errors, "Division by zero", 0, where != nullptr ? node_get_lineno(where) : 0);
  for (size_t j = 0; j < n; ++j) {
    q[j] = ExprMgr_ite(e, nz, q[j], fail, nullptr);
    r[j] = ExprMgr_ite(e, nz, r[j], fail, nullptr);
  }
  *q_out = q;
  *r_out = r;
}

// Divides the magnitudes and then restores the signs: the quotient is negated when the signs
// differ, the remainder when the dividend is negative. In 4 bits, -7 / 2 divides 7 by 2 into 3 and
// 1, then gives -3 and -1. For -8 / -1 the magnitude 1000 is read as 8, and the quotient 1000
// wraps back to -8.
void signed_divmod(const Bits& a, const Bits& b, Bits* q_out, Bits* r_out, TarvoEnv_ptr env) {
  ExprMgr_ptr e = exprs_of(env);
  // Leaves before back() is called on an empty vector. The divisor is expected to have the
  // dividend's width, so it is not empty past this point.
  if (a.empty()) {
    q_out->clear();
    r_out->clear();
    return;
  }
  node_ptr s1 = a.back();
  node_ptr s2 = b.back();
  Bits na = neg_bits(a, env);
  Bits nb = neg_bits(b, env);
  Bits abs_a(a.size());
  Bits abs_b(b.size());
  for (size_t j = 0; j < a.size(); ++j) abs_a[j] = ExprMgr_ite(e, s1, na[j], a[j], nullptr);
  for (size_t j = 0; j < b.size(); ++j) abs_b[j] = ExprMgr_ite(e, s2, nb[j], b[j], nullptr);
  Bits q;
  Bits r;
  unsigned_divmod(abs_a, abs_b, &q, &r, env);
  Bits nr = neg_bits(r, env);
  Bits nq = neg_bits(q, env);
  node_ptr sq = ExprMgr_xor(e, s1, s2);
  for (size_t j = 0; j < r.size(); ++j) r[j] = ExprMgr_ite(e, s1, nr[j], r[j], nullptr);
  for (size_t j = 0; j < q.size(); ++j) q[j] = ExprMgr_ite(e, sq, nq[j], q[j], nullptr);
  *q_out = q;
  *r_out = r;
}

}  // namespace

// Repeats one bit over the whole word: FALSE gives zero and TRUE gives all ones. The width must
// not be negative, since it becomes a vector size.
node_ptr node_word_create(node_ptr bit, int width, TarvoEnv_ptr env) { return make_word(Bits(width, bit), env); }

// Takes the list as it stands, so it must already run from the most significant bit down and hold
// exactly width elements; neither is checked.
node_ptr node_word_create_from_list(node_ptr bits, int width, TarvoEnv_ptr env) {
  NodeMgr_ptr nodes = nodes_of(env);
  return NodeMgr_find_node(nodes, UNSIGNED_WORD, bits, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(width), nullptr));
}

node_ptr node_word_create_from_wordnumber(void* number, TarvoEnv_ptr env) {
  auto w = (WordNumber_ptr)number;
  const int width = WordNumber_get_width(w);
  Bits bits(width);
  // Index i has weight 2^i: the value 6 in 4 bits fills FALSE, TRUE, TRUE, FALSE from index 0, and
  // make_word turns that into the list for 0110.
  for (int i = 0; i < width; ++i) bits[i] = WordNumber_get_bit(w, i) ? tt(env) : ff(env);
  return make_word(bits, env);
}

node_ptr node_word_create_from_integer(unsigned long long value, int width, TarvoEnv_ptr env) {
  auto* words = (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
  return node_word_create_from_wordnumber(WordNumberMgr_integer_to_word_number(words, value, width), env);
}

node_ptr node_word_create_from_array(array_t* arr, TarvoEnv_ptr env) {
  Bits bits;
  for (int i = 0; i < array_count(arr); ++i) bits.push_back(array_fetch(node_ptr, arr, i));
  return make_word(bits, env);
}

// Reads the stored NUMBER instead of counting the list, so it suits only bit-list words. A word
// constant as built by node_word_selection has a null right child.
int node_word_get_width(node_ptr word) { return node_get_int(cdr(word)); }

array_t* node_word_to_array(node_ptr word) {
  Bits bits = bits_of(word);
  array_t* arr = array_alloc(node_ptr, (int)bits.size());
  for (node_ptr b : bits) array_insert_last(node_ptr, arr, b);
  return arr;
}

node_ptr node_word_apply_unary(node_ptr w, int op, TarvoEnv_ptr env) {
  Bits bits = bits_of(w);
  for (node_ptr& b : bits) {
    b = op == NOT ? ExprMgr_not(exprs_of(env), b) : NodeMgr_find_node(nodes_of(env), op, b, nullptr);
  }
  return make_word(bits, env);
}

node_ptr node_word_apply_attime(node_ptr w, int time, TarvoEnv_ptr env) {
  Bits bits = bits_of(w);
  for (node_ptr& b : bits) b = ExprMgr_attime(exprs_of(env), b, time, nullptr);
  return make_word(bits, env);
}

node_ptr node_word_apply_binary(node_ptr w1, node_ptr w2, int op, TarvoEnv_ptr env) {
  require_words(w1, w2, "node_word_apply_binary");
  ExprMgr_ptr e = exprs_of(env);
  Bits a = bits_of(w1);
  Bits b = bits_of(w2);
  // Sized by w1, so higher bits of a wider w2 are not read.
  Bits r(a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    node_ptr y = i < b.size() ? b[i] : nullptr;
    switch (op) {
      case AND: r[i] = ExprMgr_and(e, a[i], y); break;
      case OR: r[i] = ExprMgr_or(e, a[i], y); break;
      case XOR: r[i] = ExprMgr_xor(e, a[i], y); break;
      case XNOR: r[i] = ExprMgr_xnor(e, a[i], y); break;
      case IMPLIES: r[i] = ExprMgr_implies(e, a[i], y); break;
      case IFF: r[i] = ExprMgr_iff(e, a[i], y); break;
      default: r[i] = NodeMgr_find_node(nodes_of(env), op, a[i], y); break;
    }
  }
  return make_word(r, env);
}

node_ptr node_word_not(node_ptr w, TarvoEnv_ptr env) { return node_word_apply_unary(w, NOT, env); }
node_ptr node_word_and(node_ptr a, node_ptr b, TarvoEnv_ptr env) { return node_word_apply_binary(a, b, AND, env); }
node_ptr node_word_or(node_ptr a, node_ptr b, TarvoEnv_ptr env) { return node_word_apply_binary(a, b, OR, env); }
node_ptr node_word_xor(node_ptr a, node_ptr b, TarvoEnv_ptr env) { return node_word_apply_binary(a, b, XOR, env); }
node_ptr node_word_xnor(node_ptr a, node_ptr b, TarvoEnv_ptr env) { return node_word_apply_binary(a, b, XNOR, env); }
node_ptr node_word_implies(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  return node_word_apply_binary(a, b, IMPLIES, env);
}
node_ptr node_word_iff(node_ptr a, node_ptr b, TarvoEnv_ptr env) { return node_word_apply_binary(a, b, IFF, env); }

// Folds from the top bit down, each bit joining on the left of the result so far: (b2, b1, b0)
// becomes b0 & (b1 & (b2 & TRUE)). An empty word gives TRUE.
node_ptr node_word_make_conjuction(node_ptr w, TarvoEnv_ptr env) {
  ExprMgr_ptr e = exprs_of(env);
  node_ptr c = tt(env);
  for (node_ptr l = car(w); l != nullptr; l = cdr(l)) c = ExprMgr_and(e, car(l), c);
  return c;
}

// Same fold as the conjunction, but starting from FALSE, which is also the result for an empty
// word.
node_ptr node_word_make_disjunction(node_ptr w, TarvoEnv_ptr env) {
  ExprMgr_ptr e = exprs_of(env);
  node_ptr c = ff(env);
  for (node_ptr l = car(w); l != nullptr; l = cdr(l)) c = ExprMgr_or(e, car(l), c);
  return c;
}

// The head of the list is the top bit, which for a one-bit word is the whole value. The word must
// have at least one bit.
node_ptr node_word_cast_bool(node_ptr w, TarvoEnv_ptr) { return car(car(w)); }

// Equal when each pair of bits agrees; node_word_notequal is the dual, TRUE when at least one pair
// differs.
node_ptr node_word_equal(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  return node_word_make_conjuction(node_word_iff(a, b, env), env);
}

node_ptr node_word_notequal(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  return node_word_make_disjunction(node_word_xor(a, b, env), env);
}

node_ptr node_word_concat(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  Bits low = bits_of(b);
  Bits high = bits_of(a);
  // Vectors start at the least significant bit, so b comes first and a is appended above it: a =
  // 10 and b = 011 give 10011, with the widths added.
  low.insert(low.end(), high.begin(), high.end());
  return make_word(low, env);
}

node_ptr node_word_selection(node_ptr word, node_ptr range, TarvoEnv_ptr env) {
  const int high = node_get_int(car(range));
  const int low = node_get_int(cdr(range));
  const int type = node_get_type(word);
  // Constants are handled before the width is read, because they hold a word number where a
  // bit-list word has its list. The result stays a constant.
  if (type == NUMBER_UNSIGNED_WORD || type == NUMBER_SIGNED_WORD) {
    auto* words = (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
    WordNumber_ptr w = WordNumberMgr_bit_select(words, (WordNumber_ptr)car(word), high, low);
    return NodeMgr_find_node(nodes_of(env), NUMBER_UNSIGNED_WORD, NODE_PTR(w), nullptr);
  }
  const int width = node_word_get_width(word);
  // Without this check the iterators below could run outside the vector.
  if (low < 0 || high < low || high >= width) {
    ErrorMgr_internal_error(ErrorMgr_of(env), "node_word_selection: bit range out of the word");
  }
  Bits bits = bits_of(word);
  // The end iterator is exclusive, hence high + 1: a range of 5 to 2 takes indices 2, 3, 4 and 5,
  // four bits.
  return make_word(Bits(bits.begin() + low, bits.begin() + high + 1), env);
}

node_ptr node_word_extend(node_ptr w, node_ptr delta, bool is_signed, TarvoEnv_ptr env) {
  Bits bits = bits_of(w);
  node_ptr fill = is_signed && !bits.empty() ? bits.back() : ff(env);
  // Appending to the vector adds bits at the most significant end. Extending 10 by 2 gives 1110
  // when signed, still -2, and 0010 when unsigned, still 2. A delta of 0 leaves the word
  // unchanged; a negative one is not allowed, since it is used as a count.
  bits.insert(bits.end(), node_get_int(delta), fill);
  return make_word(bits, env);
}

node_ptr node_word_adder(node_ptr a, node_ptr b, node_ptr carry_in, node_ptr* carry_out, TarvoEnv_ptr env) {
  require_words(a, b, "node_word_adder");
  Bits sum = add_bits(bits_of(a), bits_of(b), carry_in, carry_out, env);
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr list = nullptr;
  for (node_ptr s : sum) list = NodeMgr_find_node(nodes, CONS, s, list);
  // The width node of a is reused while the list is as long as the shorter operand, so both words
  // must have the same width for the two to agree.
  return NodeMgr_find_node(nodes, UNSIGNED_WORD, list, cdr(a));
}

node_ptr node_word_plus(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  return node_word_adder(a, b, ff(env), nullptr, env);
}

// Same identity as minus_bits, a + !b + 1, but on word nodes, so it wraps modulo the width.
node_ptr node_word_minus(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  return node_word_adder(a, node_word_not(b, env), tt(env), nullptr, env);
}

node_ptr node_word_uminus(node_ptr w, TarvoEnv_ptr env) {
  return node_word_adder(node_word_not(w, env), node_word_create(ff(env), node_word_get_width(w), env), tt(env),
                         nullptr, env);
}

// Shift and add, keeping only the low n bits, so the same product serves signed and unsigned
// words. In 3 bits, 3 * 3 starts as 011; adding 011 shifted by one leaves 001, which is 9 modulo
// 8. The second word must be at least as wide as the first.
node_ptr node_word_times(node_ptr w1, node_ptr w2, TarvoEnv_ptr env) {
  require_words(w1, w2, "node_word_times");
  ExprMgr_ptr e = exprs_of(env);
  Bits a = bits_of(w1);
  Bits b = bits_of(w2);
  const size_t n = a.size();
  Bits r(n);
  for (size_t i = 0; i < n; ++i) r[i] = ExprMgr_and(e, a[0], b[i]);
  for (size_t k = 1; k < n; ++k) {
    node_ptr carry = ff(env);
    // Row k starts at position k, and the bound drops partial products of weight 2^n and above,
    // along with the row's last carry.
    for (size_t m = 0; m + k < n; ++m) {
      const size_t l = k + m;
      node_ptr p = ExprMgr_and(e, a[k], b[m]);
      node_ptr x = ExprMgr_xor(e, r[l], p);
      // Computed before r[l] changes, because the carry needs the old sum bit.
      node_ptr next = ExprMgr_or(e, ExprMgr_and(e, r[l], p), ExprMgr_and(e, x, carry));
      r[l] = ExprMgr_xor(e, x, carry);
      carry = next;
    }
  }
  return make_word(r, env);
}

node_ptr node_word_unsigned_less(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  return unsigned_less(bits_of(a), bits_of(b), env);
}
node_ptr node_word_unsigned_less_equal(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  return unsigned_less_equal(bits_of(a), bits_of(b), env);
}
// a > b is evaluated as b < a, so one carry chain serves both directions; the other "greater"
// forms swap their operands in the same way.
node_ptr node_word_unsigned_greater(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  return unsigned_less(bits_of(b), bits_of(a), env);
}
node_ptr node_word_unsigned_greater_equal(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  return unsigned_less_equal(bits_of(b), bits_of(a), env);
}

// The node type does not tell signed from unsigned, so the choice of function decides how the top
// bit is read: 11 against 01 is less here (-1 < 1), but not in node_word_unsigned_less (3 < 1).
node_ptr node_word_signed_less(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  require_words(a, b, "node_word_signed_op");
  return signed_compare(bits_of(a), bits_of(b), false, env);
}
node_ptr node_word_signed_less_equal(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  require_words(a, b, "node_word_signed_op");
  return signed_compare(bits_of(a), bits_of(b), true, env);
}
node_ptr node_word_signed_greater(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  require_words(a, b, "node_word_signed_op");
  return signed_compare(bits_of(b), bits_of(a), false, env);
}
node_ptr node_word_signed_greater_equal(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  require_words(a, b, "node_word_signed_op");
  return signed_compare(bits_of(b), bits_of(a), true, env);
}

// Builds quotient and remainder together and returns only the quotient; node_word_unsigned_mod
// repeats the same construction and keeps the other half. Both words are expected to have the same
// width, as require_words looks only at node types.
node_ptr node_word_unsigned_divide(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  require_words(a, b, "node_word_unsigned_divide_reminder");
  Bits q;
  Bits r;
  unsigned_divmod(bits_of(a), bits_of(b), &q, &r, env);
  return make_word(q, env);
}
node_ptr node_word_unsigned_mod(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  require_words(a, b, "node_word_unsigned_divide_reminder");
  Bits q;
  Bits r;
  unsigned_divmod(bits_of(a), bits_of(b), &q, &r, env);
  return make_word(r, env);
}
node_ptr node_word_signed_divide(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  require_words(a, b, "node_word_signed_divide_reminder_simple");
  Bits q;
  Bits r;
  signed_divmod(bits_of(a), bits_of(b), &q, &r, env);
  return make_word(q, env);
}
// The divisor's sign does not affect the result: in 4 bits, 7 mod -2 is 1 and -7 mod 2 is -1.
node_ptr node_word_signed_mod(node_ptr a, node_ptr b, TarvoEnv_ptr env) {
  require_words(a, b, "node_word_signed_divide_reminder_simple");
  Bits q;
  Bits r;
  signed_divmod(bits_of(a), bits_of(b), &q, &r, env);
  return make_word(r, env);
}
