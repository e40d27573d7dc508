/*
 * Prepares a symbol table layer with its boolean and BDD encodings, and computes the value of an
 * expression by independent routes. The add methods declare variables in the layer and record
 * their domains in vars; commit then builds the encodings, and assignments enumerates the recorded
 * domains. ref_eval works on the original expression, bexpr_value_at on its booleanised form and
 * add_value_at on its decision diagrams. The last two depend on bit_value, directly or through
 * index_values, to turn a variable's value into encoding bits. All three return a Val, so a test
 * can compare them directly.
 */
#include "enc_fixture.h"

#include "tarvo/core/enc/utils/OrdGroups.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Shifting a 64-bit value by 64 is undefined in C++, so full width is handled apart with all ones;
// mask(3) is 7.
int64_t mask(int w) { return w >= 64 ? -1 : (int64_t(1) << w) - 1; }
// Expects v to be cut to w bits already: sext(5, 3) is 5 - 8 = -3, while sext(3, 3) stays 3.
int64_t sext(int64_t v, int w) { return w < 64 && ((v >> (w - 1)) & 1) ? v - (int64_t(1) << w) : v; }

Val fail() { return Val{}; }
Val vbool(bool b) { Val r; r.kind = Val::Bool; r.v = b; return r; }
// Integers are kept to 32 bits, so a larger result is cut down here.
Val vint(int64_t i) { Val r; r.kind = Val::Int; r.v = (int32_t)i; return r; }
// v holds the bare bit pattern, not the signed value: word(-1, 3, true) stores 7. Comparisons and
// bit lookups depend on this form.
Val word(int64_t bits, int w, bool s) {
  Val r;
  r.kind = Val::Word;
  r.v = bits & mask(w);
  r.width = w;
  r.is_signed = s;
  return r;
}

}  // namespace

EncFixture::EncFixture() {
  Dd_init(t.env);
  dd = (DDMgr_ptr)TarvoEnv_get_value(t.env, ENV_DD_MGR);
  // The baseline for the destructor, taken before any encoding holds a reference.
  refs_at_start = dd_checkzeroref(dd);
  model = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
}

EncFixture::~EncFixture() {
  // enc was built on top of benc, so it goes first, and the diagram manager goes last. Both
  // pointers stay null in a test that does not call commit.
  if (enc != nullptr) BddEnc_destroy(enc);
  if (benc != nullptr) BoolEnc_destroy(benc);
  // Every reference the encodings took has been given back (errors may
  // leave theirs: nothing is rolled back when an operation unwinds).
  if (balanced_refs) {
    EXPECT_EQ(dd_checkzeroref(dd), refs_at_start);
  }
  Dd_quit(t.env);
}

node_ptr EncFixture::T() const { return ExprMgr_true(t.expr()); }
node_ptr EncFixture::F() const { return ExprMgr_false(t.expr()); }

node_ptr EncFixture::add_bool(const char* name) {
  SymbLayer_declare_state_var(model, top(name), boolean());
  vars.push_back(VarDecl{top(name), Val::Bool, {}, 0, false});
  return top(name);
}

node_ptr EncFixture::add_enum(const char* name, std::vector<node_ptr> values) {
  SymbLayer_declare_state_var(model, top(name), SymbType_create(t.env, SYMB_TYPE_ENUM, list(values)));
  // The first value decides the kind for the whole domain, so the list must not be empty and must
  // not mix numbers with symbols.
  const bool ints = node_get_type(values[0]) == NUMBER;
  vars.push_back(VarDecl{top(name), ints ? Val::Int : Val::Sym, values, 0, false});
  return top(name);
}

node_ptr EncFixture::add_word(const char* name, int width, bool is_signed) {
  SymbLayer_declare_state_var(model, top(name),
                              SymbType_create(t.env, is_signed ? SYMB_TYPE_SIGNED_WORD : SYMB_TYPE_UNSIGNED_WORD,
                                              t.num(width)));
  vars.push_back(VarDecl{top(name), Val::Word, {}, width, is_signed});
  return top(name);
}

// Call it after the last declaration. The boolean encoding gets the layer first, because the BDD
// encoding is created from it.
void EncFixture::commit() {
  benc = BoolEnc_create(st);
  BaseEnc_commit_layer(BASE_ENC(benc), "model");
  auto* vh = (VarsHandler_ptr)TarvoEnv_get_value(t.env, ENV_DD_VARS_HANDLER);
  enc = BddEnc_create(st, benc, vh, nullptr);
  BaseEnc_commit_layer(BASE_ENC(enc), "model");
}

std::vector<std::map<node_ptr, Val>> EncFixture::assignments() const {
  // Starts with one empty assignment, which each variable multiplies by its domain: a boolean and
  // then a three-valued enumeration give 2 and then 6. Wide words make this grow quickly.
  std::vector<std::map<node_ptr, Val>> all(1);
  for (const VarDecl& d : vars) {
    std::vector<Val> dom;
    switch (d.kind) {
      case Val::Bool: dom = {vbool(false), vbool(true)}; break;
      case Val::Int: for (node_ptr v : d.values) dom.push_back(vint(node_get_int(v))); break;
      case Val::Sym:
        for (node_ptr v : d.values) { Val s; s.kind = Val::Sym; s.sym = v; dom.push_back(s); }
        break;
      case Val::Word: for (int64_t x = 0; x < (int64_t(1) << d.width); ++x) dom.push_back(word(x, d.width, d.is_signed)); break;
      default: break;
    }
    std::vector<std::map<node_ptr, Val>> next;
    for (const auto& a : all) {
      for (const Val& v : dom) {
        auto b = a;
        b[d.name] = v;
        next.push_back(b);
      }
    }
    all = next;
  }
  return all;
}

bool EncFixture::bit_value(node_ptr bit, const std::map<node_ptr, Val>& asg) const {
  // Anything but a BIT node is taken as a boolean variable; at() throws if the assignment lacks
  // it.
  if (node_get_type(bit) != BIT) return asg.at(bit).v != 0;
  node_ptr var = car(bit);
  const int n = NODE_TO_INT(cdr(bit));
  const Val& v = asg.at(var);
  if (v.kind == Val::Word) return (v.v >> n) & 1;
  // Enumeration: bit t - j carries bit j of the value's position.
  const VarDecl* d = nullptr;
  for (const VarDecl& x : vars) if (x.name == var) d = &x;
  int pos = 0;
  for (size_t i = 0; i < d->values.size(); ++i) {
    if ((v.kind == Val::Sym && d->values[i] == v.sym) || (v.kind == Val::Int && node_get_int(d->values[i]) == v.v)) pos = (int)i;
  }
  const size_t c = d->values.size() == 1 ? 1 : d->values.size() - 1;
  int top_bit = 0;
  while ((size_t(1) << (top_bit + 1)) <= c) ++top_bit;
  // Enumeration bits are numbered from the top, unlike those of words. With five values the
  // largest position is 4 and top_bit is 2, so position 1 has bit 2 set and bits 0 and 1 clear.
  return (pos >> (top_bit - n)) & 1;
}

std::vector<int> EncFixture::index_values(const std::map<node_ptr, Val>& asg) {
  std::vector<int> values(dd_get_size(dd) + 1, 0);
  for (const VarDecl& d : vars) {
    // A variable missing from the assignment leaves its entries at 0.
    if (!asg.count(d.name)) continue;
    std::vector<node_ptr> bits;
    if (d.kind == Val::Bool) {
      bits.push_back(d.name);
    } else {
      NodeList_ptr l = BoolEnc_get_var_bits(benc, d.name);
      for (ListIter_ptr it = NodeList_get_first_iter(l); !ListIter_is_end(it); it = ListIter_get_next(it)) {
        bits.push_back((node_ptr)NodeList_get_elem_at(l, it));
      }
      // The list is released here; the bit nodes were copied out of it first.
      NodeList_destroy(l);
    }
    for (node_ptr b : bits) {
      const int i = BddEnc_get_var_index_from_name(enc, b);
      values.at(i) = bit_value(b, asg) ? 1 : 0;
    }
  }
  return values;
}

namespace {

// Follows one path from the root, taking the then branch where the variable at that index is 1. A
// constant diagram is returned at once.
node_ptr leaf_at(DDMgr_ptr dd, add_handle f, const std::vector<int>& values) {
  while (!add_isleaf(f)) f = values.at(add_index(dd, f)) ? add_then(dd, f) : add_else(dd, f);
  return add_get_leaf(dd, f);
}

Val val_of_leaf(node_ptr leaf) {
  switch (node_get_type(leaf)) {
    case TRUEEXP: return vbool(true);
    case FALSEEXP: return vbool(false);
    case NUMBER: return vint(node_get_int(leaf));
    case FAILURE: return fail();
    default: { Val s; s.kind = Val::Sym; s.sym = leaf; return s; }
  }
}

}  // namespace

Val EncFixture::add_value_at(AddArray_ptr a, const std::vector<int>& values, bool is_word, int width, bool is_signed) {
  if (!is_word) return val_of_leaf(leaf_at(dd, AddArray_get_add(a), values));
  int64_t bits = 0;
  for (int i = 0; i < AddArray_get_size(a); ++i) {
    // Element i is bit i, lowest first, the reverse of the list in bexpr_value_at. A leaf that is
    // not boolean makes the whole word a failure.
    Val b = val_of_leaf(leaf_at(dd, AddArray_get_n(a, i), values));
    if (b.kind != Val::Bool) return fail();
    bits |= (b.v ? int64_t(1) : 0) << i;
  }
  return word(bits, width, is_signed);
}

Val EncFixture::bexpr_value_at(node_ptr b, const std::map<node_ptr, Val>& asg, bool is_word, int width, bool is_signed) {
  auto var = [&](node_ptr x) { return bit_value(x, asg); };
  if (!is_word) {
    BVal r = eval_bexpr(b, var);
    return r.failed ? fail() : vbool(r.value);
  }
  // A word folded to a constant has no list of bits, so its value is read from the number.
  if (node_get_type(b) == NUMBER_UNSIGNED_WORD || node_get_type(b) == NUMBER_SIGNED_WORD) {
    return word((int64_t)WordNumber_get_unsigned_value((WordNumber_ptr)car(b)), width, is_signed);
  }
  int64_t bits = 0;
  for (node_ptr l = car(b); l != nullptr; l = cdr(l)) {
    BVal r = eval_bexpr(car(l), var);
    if (r.failed) return fail();
    // The list starts with the highest bit: 1, 1, 0 builds up 1, 3, 6.
    bits = (bits << 1) | (r.value ? 1 : 0);
  }
  return word(bits, width, is_signed);
}

Val EncFixture::ref_eval(node_ptr e, const std::map<node_ptr, Val>& asg) const {
  auto R = [&](node_ptr x) { return ref_eval(x, asg); };
  switch (node_get_type(e)) {
    case TRUEEXP: return vbool(true);
    case FALSEEXP: return vbool(false);
    case NUMBER: return vint(node_get_int(e));
    // A bare atom is an enumeration value and stands for itself; variables are DOT nodes and are
    // looked up in the assignment.
    case ATOM: { Val s; s.kind = Val::Sym; s.sym = e; return s; }
    case DOT: return asg.at(e);
    case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: {
      auto w = (WordNumber_ptr)car(e);
      return word((int64_t)WordNumber_get_unsigned_value(w), WordNumber_get_width(w), node_get_type(e) == NUMBER_SIGNED_WORD);
    }
    case NOT: {
      Val a = R(car(e));
      if (a.kind == Val::Fail) return a;
      if (a.kind == Val::Word) return word(~a.v, a.width, a.is_signed);
      return vbool(!a.v);
    }
    case UMINUS: {
      Val a = R(car(e));
      if (a.kind == Val::Fail) return a;
      if (a.kind == Val::Word) return word(-a.v, a.width, a.is_signed);
      return vint(-a.v);
    }
    case CASE: case IFTHENELSE: {
      Val c = R(car(car(e)));
      if (c.kind == Val::Fail) return c;
      // Just the selected branch is evaluated, so a failure in the other one does not count.
      return c.v ? R(cdr(car(e))) : R(cdr(e));
    }
    default: break;
  }
  // Both operands are evaluated before the operator is looked at, so a failure on either side wins
  // even where the other operand would decide the result.
  Val a = R(car(e));
  Val b = R(cdr(e));
  if (a.kind == Val::Fail) return a;
  if (b.kind == Val::Fail) return b;
  const int op = node_get_type(e);
  if (a.kind == Val::Word) {
    const int w = a.width;
    const bool s = a.is_signed;
    // The signed readings are needed for order, division and shift amounts. Sums, products and
    // bitwise operators can use the raw patterns: in 3 bits 7 + 7 is cut to 6, which is -2, the
    // same as -1 + -1.
    const int64_t x = s ? sext(a.v, w) : a.v;
    const int64_t y = b.kind == Val::Word ? (b.is_signed ? sext(b.v, b.width) : b.v) : b.v;
    switch (op) {
      case PLUS: return word(a.v + b.v, w, s);
      case MINUS: return word(a.v - b.v, w, s);
      case TIMES: return word(a.v * b.v, w, s);
      // Rounds towards zero. In 3 signed bits -4 / -1 gives 4, which word() stores as pattern 4,
      // that is -4 again.
      case DIVIDE: return y == 0 ? fail() : word(x / y, w, s);
      case MOD: return y == 0 ? fail() : word(x % y, w, s);
      case AND: return word(a.v & b.v, w, s);
      case OR: return word(a.v | b.v, w, s);
      case XOR: return word(a.v ^ b.v, w, s);
      case XNOR: case IFF: return word(~(a.v ^ b.v), w, s);
      case IMPLIES: return word(~a.v | b.v, w, s);
      case EQUAL: return vbool(a.v == b.v);
      case NOTEQUAL: return vbool(a.v != b.v);
      case LT: return vbool(x < y);
      case GT: return vbool(x > y);
      case LE: return vbool(x <= y);
      case GE: return vbool(x >= y);
      case CONCATENATION: return word((a.v << b.width) | b.v, w + b.width, false);
      // An amount equal to the width is allowed and shifts every bit out. The test against 64
      // avoids an undefined C++ shift for a 64-bit word.
      case LSHIFT: return y < 0 || y > w ? fail() : word(y >= 64 ? 0 : a.v << y, w, s);
      case RSHIFT:
        if (y < 0 || y > w) return fail();
        // Signed words fill with the sign: in 3 bits -4 shifted by 1 is -2, pattern 110, and a
        // shift by the full width leaves all sign bits. Unsigned words fill with zeros.
        return word(s ? (y >= w ? (x < 0 ? -1 : 0) : x >> y) : (y >= w ? 0 : a.v >> y), w, s);
      case LROTATE: case RROTATE: {
        if (y < 0 || y > w) return fail();
        // A right rotation by y is a left rotation by w - y: for w = 3 and y = 1, k is 2 and 001
        // becomes 100. The outer remainder turns a full turn into 0.
        const int k = (int)(op == LROTATE ? y % w : (w - y % w) % w);
        return word(k == 0 ? a.v : ((a.v << k) | (a.v >> (w - k))), w, s);
      }
      default: ADD_FAILURE() << "ref_eval: word op " << op; return fail();
    }
  }
  switch (op) {
    case AND: return vbool(a.v && b.v);
    case OR: return vbool(a.v || b.v);
    case XOR: return vbool(a.v != b.v);
    case XNOR: case IFF: return vbool(a.v == b.v);
    case IMPLIES: return vbool(!a.v || b.v);
    // Uses the comparison of whole Val objects, because an enumeration value is held in sym and
    // not in v.
    case EQUAL: return vbool(a == b);
    case NOTEQUAL: return vbool(!(a == b));
    case LT: return vbool(a.v < b.v);
    case GT: return vbool(a.v > b.v);
    case LE: return vbool(a.v <= b.v);
    case GE: return vbool(a.v >= b.v);
    case PLUS: return vint(a.v + b.v);
    case MINUS: return vint(a.v - b.v);
    case TIMES: return vint(a.v * b.v);
    case DIVIDE: return b.v == 0 ? fail() : vint(a.v / b.v);
    case MOD: return b.v == 0 ? fail() : vint(a.v % b.v);
    default: ADD_FAILURE() << "ref_eval: op " << op; return fail();
  }
}
