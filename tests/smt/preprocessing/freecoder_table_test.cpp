// Every rule of the free coder against brute force at small widths. For
// each operator the coder's tests know, each shape of operands (a free
// input, the same free input twice, every numeral, an input that the rest
// of the formula pins to a value) and the widths 1 to 4 (arrays: indices
// and elements of 1 and 2 bits), the coder may replace an application by a
// proxy only when the application takes every value of its type, whatever
// values the pinned inputs have. And when it replaces one, then for every
// wanted value and every value of the pinned inputs the model store must
// give the free inputs values under which the formula holds.
#include "smt/preprocessing/freecoder.h"

#include "smt/terms/termmanager.h"
#include "tests/smt/preprocessing/free_pipeline.h"
#include "tests/smt/preprocessing/prep_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace trux {
namespace {

using Val = uint64_t;
using Vals = std::vector<Val>;

// Bool, a bit-vector of width w, or an array from width-w bit-vectors to
// width-w bit-vectors. Every value is a number below size(): an array's
// elements are packed w bits each, index 0 lowest.
struct Sort {
    enum Kind { BOOL, BV, ARR } kind;
    unsigned w;
    // An array has 2^w elements of w bits, hence w << w: 2 bits for width 1, 8 bits and so 256
    // values for width 2. size() shifts a 64-bit one by this number, so it must stay below 64,
    // which rules out arrays of width 4.
    unsigned bits() const { return kind == BOOL ? 1 : kind == BV ? w : w << w; }
    Val size() const { return Val(1) << bits(); }
    bool operator==(const Sort &o) const { return kind == o.kind && w == o.w; }
    std::string name() const
    {
        // The name becomes part of the symbol names that input() builds, so different sorts need
        // different names: b, v3, a2.
        return kind == BOOL ? "b" : (kind == BV ? "v" : "a") + std::to_string(w);
    }
};
const Sort BOOL{Sort::BOOL, 0};
Sort bv(unsigned w) { return {Sort::BV, w}; }
Sort arr(unsigned w) { return {Sort::ARR, w}; }

Val mask(unsigned w) { return (Val(1) << w) - 1; }
// Reads the low w bits as a two's complement number: for width 3, 6 has its top bit set and gives
// 6 - 8 = -2, while 3 stays 3.
int64_t sval(Val v, unsigned w) { return (v >> (w - 1)) & 1 ? int64_t(v) - (int64_t(1) << w) : int64_t(v); }
Val neg(Val v, unsigned w) { return (~v + 1) & mask(w); }
bool msb(Val v, unsigned w) { return (v >> (w - 1)) & 1; }
// Division by zero is defined, as in SMT-LIB: the quotient is all ones and the remainder is the
// dividend. For width 3, 5 / 0 is 7 and 5 rem 0 is 5.
Val udiv(Val a, Val b, unsigned w) { return b == 0 ? mask(w) : a / b; }
Val urem(Val a, Val b) { return b == 0 ? a : a % b; }
Val sdiv(Val a, Val b, unsigned w)
{
    bool ma = msb(a, w), mb = msb(b, w);
    // Divides the magnitudes and negates the quotient if the signs differ. The zero divisor goes
    // through udiv as well: for width 3, -2 / 0 divides 2 by 0, gets 7 and negates it to 1, while
    // 2 / 0 stays 7, that is -1.
    Val q = udiv(ma ? neg(a, w) : a, mb ? neg(b, w) : b, w);
    return ma != mb ? neg(q, w) : q;
}
Val srem(Val a, Val b, unsigned w)
{
    bool ma = msb(a, w), mb = msb(b, w);
    Val r = urem(ma ? neg(a, w) : a, mb ? neg(b, w) : b);
    // The remainder takes the sign of the dividend: for width 4, -7 rem 2 computes 7 rem 2 = 1 and
    // returns 15, that is -1.
    return ma ? neg(r, w) : r;
}
Val rol(Val v, unsigned k, unsigned w)
{
    // After the reduction w - k lies between 1 and w. For k = 0 the right shift by w clears the
    // second part, as v is below 2^w, and v comes back unchanged. For width 3, rotating 6 by 1
    // gives 12 | 1 = 13, masked to 5.
    k %= w;
    return ((v << k) | (v >> (w - k))) & mask(w);
}

// make and eval describe the same operator, one as a term and one on numbers, with operands in the
// order of args. eval gets values below the size of each sort and must return one below
// result.size(): reachable() counts distinct results, so a missing mask would falsify the count.
struct Op {
    std::string name;
    std::vector<Sort> args;
    Sort result;
    std::function<const Term_ *(TermManager &, const std::vector<const Term_ *> &)> make;
    std::function<Val(const Vals &)> eval;
};

using A = const std::vector<const Term_ *> &;

void add_bv_ops(std::vector<Op> &ops, unsigned w)
{
    Sort s = bv(w);
    // The inner lambdas copy mk and ev, because the entries in ops outlive this call and its
    // locals.
    auto un = [&](std::string n, Sort r, std::function<const Term_ *(TermManager &, const Term_ *)> mk,
                  std::function<Val(Val)> ev) {
        ops.push_back({n, {s}, r, [mk](TermManager &m, A a) { return mk(m, a[0]); },
                       [ev](const Vals &v) { return ev(v[0]); }});
    };
    un("bvnot", s, [](TermManager &m, const Term_ *x) { return m.make_bv_not(x); },
       [w](Val x) { return ~x & mask(w); });
    un("bvneg", s, [](TermManager &m, const Term_ *x) { return m.make_bv_neg(x); }, [w](Val x) { return neg(x, w); });
    // k = w is included on purpose as a rotation by the full width, which must behave like k = 0.
    for (unsigned k = 0; k <= w; ++k) {
        un("rotate_left " + std::to_string(k), s, [k](TermManager &m, const Term_ *x) { return m.make_bv_rotate_left(k, x); },
           [k, w](Val x) { return rol(x, k, w); });
        // A right rotation by k is a left rotation by w - k % w: for width 3, k = 1 becomes 2, and
        // k = 3 becomes 3, which rol reduces to 0.
        un("rotate_right " + std::to_string(k), s,
           [k](TermManager &m, const Term_ *x) { return m.make_bv_rotate_right(k, x); },
           [k, w](Val x) { return rol(x, w - k % w, w); });
    }
    for (unsigned lo = 0; lo < w; ++lo)
        for (unsigned hi = lo; hi < w; ++hi)
            un("extract " + std::to_string(hi) + " " + std::to_string(lo), bv(hi - lo + 1),
               [hi, lo](TermManager &m, const Term_ *x) { return m.make_bv_extract(hi, lo, x); },
               [hi, lo](Val x) { return (x >> lo) & mask(hi - lo + 1); });
    // The result has one bit more than the operand, so at most half of its values can be reached;
    // for width 2 these are 0 to 3 out of 8. The same bound holds for sign_extend, so a proxy for
    // either would be wrong.
    un("zero_extend 1", bv(w + 1), [](TermManager &m, const Term_ *x) { return m.make_bv_zero_extend(1, x); },
       [](Val x) { return x; });
    un("sign_extend 1", bv(w + 1), [](TermManager &m, const Term_ *x) { return m.make_bv_sign_extend(1, x); },
       [w](Val x) { return msb(x, w) ? x | (Val(1) << w) : x; });

    using Mk = const Term_ *(TermManager::*)(const Term_ *, const Term_ *);
    // The sort of the second operand is a parameter of its own because concat1 needs one that
    // differs from the first; bin2 covers the operators with two equal widths.
    auto bin = [&](std::string n, Sort r, Mk mk, std::function<Val(Val, Val)> ev, Sort second) {
        ops.push_back({n, {s, second}, r, [mk](TermManager &m, A a) { return (m.*mk)(a[0], a[1]); },
                       [ev](const Vals &v) { return ev(v[0], v[1]); }});
    };
    auto bin2 = [&](std::string n, Sort r, Mk mk, std::function<Val(Val, Val)> ev) { bin(n, r, mk, ev, s); };
    Val M = mask(w);
    bin2("bvand", s, &TermManager::make_bv_and, [](Val x, Val y) { return x & y; });
    bin2("bvor", s, &TermManager::make_bv_or, [](Val x, Val y) { return x | y; });
    bin2("bvxor", s, &TermManager::make_bv_xor, [](Val x, Val y) { return x ^ y; });
    bin2("bvadd", s, &TermManager::make_bv_add, [M](Val x, Val y) { return (x + y) & M; });
    bin2("bvsub", s, &TermManager::make_bv_sub, [M](Val x, Val y) { return (x - y) & M; });
    bin2("bvmul", s, &TermManager::make_bv_mul, [M](Val x, Val y) { return (x * y) & M; });
    bin2("bvudiv", s, &TermManager::make_bv_udiv, [w](Val x, Val y) { return udiv(x, y, w); });
    bin2("bvsdiv", s, &TermManager::make_bv_sdiv, [w](Val x, Val y) { return sdiv(x, y, w); });
    bin2("bvurem", s, &TermManager::make_bv_urem, [](Val x, Val y) { return urem(x, y); });
    bin2("bvsrem", s, &TermManager::make_bv_srem, [w](Val x, Val y) { return srem(x, y, w); });
    bin2("bvshl", s, &TermManager::make_bv_lshl, [w, M](Val x, Val y) { return y >= w ? 0 : (x << y) & M; });
    bin2("bvlshr", s, &TermManager::make_bv_lshr, [w](Val x, Val y) { return y >= w ? 0 : x >> y; });
    // An amount of w or more is cut to w - 1, which already fills the result with the sign bit.
    // For width 3, 6 is -2: shifted by 1 it gives -1, masked to 7, and shifted by 5 it is shifted
    // by 2 and gives 7 too.
    bin2("bvashr", s, &TermManager::make_bv_ashr,
         [w, M](Val x, Val y) { return Val(sval(x, w) >> (y >= w ? w - 1 : y)) & M; });
    bin2("bvcomp", bv(1), &TermManager::make_bv_comp, [](Val x, Val y) { return Val(x == y); });
    bin2("bvult", BOOL, &TermManager::make_bv_ult, [](Val x, Val y) { return Val(x < y); });
    bin2("bvule", BOOL, &TermManager::make_bv_ule, [](Val x, Val y) { return Val(x <= y); });
    bin2("bvslt", BOOL, &TermManager::make_bv_slt, [w](Val x, Val y) { return Val(sval(x, w) < sval(y, w)); });
    bin2("bvsle", BOOL, &TermManager::make_bv_sle, [w](Val x, Val y) { return Val(sval(x, w) <= sval(y, w)); });
    bin2("=", BOOL, &TermManager::make_equal, [](Val x, Val y) { return Val(x == y); });
    bin2("concat", bv(2 * w), &TermManager::make_bv_concat, [w](Val x, Val y) { return (x << w) | y; });
    // Concatenation with operands of unequal width. For w = 1 both would have one bit, which the
    // plain concat above covers.
    if (w > 1)
        bin("concat1", bv(w + 1), &TermManager::make_bv_concat, [](Val x, Val y) { return (x << 1) | y; }, bv(1));
    ops.push_back({"ite", {BOOL, s, s}, s, [](TermManager &m, A a) { return m.make_term_ite(a[0], a[1], a[2]); },
                   [](const Vals &v) { return v[0] ? v[1] : v[2]; }});
}

void add_bool_ops(std::vector<Op> &ops)
{
    using Mk = const Term_ *(TermManager::*)(const Term_ *, const Term_ *);
    auto bin = [&](std::string n, Mk mk, std::function<Val(Val, Val)> ev) {
        ops.push_back({n, {BOOL, BOOL}, BOOL, [mk](TermManager &m, A a) { return (m.*mk)(a[0], a[1]); },
                       [ev](const Vals &v) { return ev(v[0], v[1]); }});
    };
    bin("and", &TermManager::make_and, [](Val x, Val y) { return x & y; });
    bin("or", &TermManager::make_or, [](Val x, Val y) { return x | y; });
    bin("iff", &TermManager::make_iff, [](Val x, Val y) { return Val(x == y); });
    ops.push_back({"not", {BOOL}, BOOL, [](TermManager &m, A a) { return m.make_not(a[0]); },
                   [](const Vals &v) { return 1 - v[0]; }});
}

void add_array_ops(std::vector<Op> &ops, unsigned w)
{
    Sort a = arr(w), s = bv(w);
    Val M = mask(w);
    // Element i starts at bit i * w. For width 2 the value 228 packs 0, 1, 2, 3 from index 0 up,
    // and reading index 2 gives (228 >> 4) & 3 = 2.
    ops.push_back({"select", {a, s}, s, [](TermManager &m, A x) { return m.make_array_read(x[0], x[1]); },
                   [w, M](const Vals &v) { return (v[0] >> (v[1] * w)) & M; }});
    // Clears the element's bits before it sets the new ones, as a bare or would mix old and new.
    // For width 2, storing 1 at index 2 of 228 clears 32 to get 196 and adds 16, which gives 212.
    ops.push_back({"store", {a, s, s}, a, [](TermManager &m, A x) { return m.make_array_write(x[0], x[1], x[2]); },
                   [w, M](const Vals &v) { return (v[0] & ~(M << (v[1] * w))) | (v[2] << (v[1] * w)); }});
    ops.push_back({"=", {a, a}, BOOL, [](TermManager &m, A x) { return m.make_equal(x[0], x[1]); },
                   [](const Vals &v) { return Val(v[0] == v[1]); }});
}

// An operand: a free input, the earlier free input of position `ref`, a
// numeral, or an input pinned by the rest of the formula.
enum Kind { FREE, SAME, NUM, PIN };
// ref counts for SAME only and value for NUM only. The value of a PIN is not part of the shape; it
// comes from the assignments that pin_values() lists.
struct Operand {
    Kind kind;
    unsigned ref = 0;
    Val value = 0;
};

// Every shape of operands for an operator's argument sorts.
void shapes(const Op &op, size_t i, std::vector<Operand> &cur, std::vector<std::vector<Operand>> &out)
{
    // Depth-first over the argument positions, with cur as the shape built so far. Two operands of
    // width 2 give 37 shapes: six choices each (free, pinned, four numerals), so 36, plus the one
    // where the second repeats a free first.
    if (i == op.args.size()) {
        out.push_back(cur);
        return;
    }
    const Sort &s = op.args[i];
    auto go = [&](Operand o) {
        cur.push_back(o);
        shapes(op, i + 1, cur, out);
        cur.pop_back();
    };
    go({FREE});
    go({PIN});
    // A repeat points straight at a FREE position of equal sort, not at another SAME, so one
    // lookup by ref finds the input. In a shape of three equal operands, two repeats both name
    // position 0.
    for (unsigned j = 0; j < i; ++j)
        if (cur[j].kind == FREE && op.args[j] == s) go({SAME, j});
    // Arrays enter as inputs only (the coder has no rule for a constant
    // array operand).
    if (s.kind != Sort::ARR)
        for (Val v = 0; v < s.size(); ++v) go({NUM, 0, v});
}

// claimed_ops is keyed by the operator name without its width, so the counts add up over all
// widths a test puts into ops. Looking up a name that was never claimed yields 0.
struct TableFixture : PrepFixture {
    int claims = 0, model_runs = 0;
    std::map<std::string, int> claimed_ops;

    const Term_ *input(const std::string &name, const Sort &s)
    {
        // The sort is part of the name, so x0 of width 2 (ft_x0_v2) and x0 of width 3 are
        // different symbols. An existing symbol is looked up and reused, which lets the many
        // formulas of a fixture speak about the same inputs.
        std::string full = "ft_" + name + "_" + s.name();
        if (const Symbol *sym = mgr.signature->get_symbol(full.c_str())) return mgr.make_constant(sym);
        return mgr.make_constant(mgr.make_symbol(full, type(s)));
    }
    const Type *type(const Sort &s)
    {
        if (s.kind == Sort::BOOL) return mgr.bool_type;
        if (s.kind == Sort::BV) return mgr.get_bv_type(s.w);
        return mgr.get_array_type(mgr.get_bv_type(s.w), mgr.get_bv_type(s.w));
    }
    const Term_ *value(const Sort &s, Val v)
    {
        if (s.kind == Sort::BOOL) return v ? mgr.true_term : mgr.false_term;
        if (s.kind == Sort::BV) return mgr.make_bv_number(static_cast<int>(v), s.w);
        // Starts from the constant array of element 0 and writes only the elements that differ
        // from it. For width 2, 85 packs 1 four times and needs no write, while 228 needs one each
        // for indices 1, 2 and 3.
        Val M = mask(s.w);
        const Term_ *r = mgr.make_array_const(type(s), mgr.make_bv_number(static_cast<int>(v & M), s.w));
        for (Val i = 1; i < (Val(1) << s.w); ++i)
            if (((v >> (i * s.w)) & M) != (v & M))
                r = mgr.make_array_write(r, mgr.make_bv_number(static_cast<int>(i), s.w),
                                         mgr.make_bv_number(static_cast<int>((v >> (i * s.w)) & M), s.w));
        return r;
    }
    // The formula: the application takes `want`, each pinned input its
    // value in `pins` (in argument order).
    const Term_ *formula(const Op &op, const Term_ *app, const std::vector<Operand> &sh,
                         const std::vector<const Term_ *> &args, const Vals &pins, Val want)
    {
        const Term_ *f;
        // A Boolean application is asserted or negated directly. Any other is set equal to the
        // constant named result, which a second equation fixes to the wanted value.
        if (op.result.kind == Sort::BOOL) {
            f = want ? app : mgr.make_not(app);
        } else {
            const Term_ *r = input("result", op.result);
            f = mgr.make_and(mgr.make_equal(app, r), mgr.make_equal(r, value(op.result, want)));
        }
        // k counts the pinned positions only, so pins has no gaps: in the shape pinned, numeral,
        // pinned the last operand reads pins[1]. reachable() must walk the shape in the same
        // order.
        size_t k = 0;
        for (size_t i = 0; i < sh.size(); ++i) {
            if (sh[i].kind != PIN) continue;
            // Through a second input k: a pin (= u V) could be the very
            // application under test, which would then occur once only.
            Val v = pins[k++];
            const Term_ *u = args[i];
            const Sort &s = op.args[i];
            const Term_ *key = input("k" + std::to_string(i), s);
            auto same = [&](const Term_ *a, const Term_ *b) {
                return s.kind == Sort::BOOL ? mgr.make_iff(a, b) : mgr.make_equal(a, b);
            };
            // Equations between Booleans are written as iff, and a Boolean value is fixed by the
            // literal itself instead of by an equation with true or false.
            const Term_ *fix = s.kind != Sort::BOOL ? same(key, value(s, v)) : v ? key : mgr.make_not(key);
            f = mgr.make_and(f, mgr.make_and(same(u, key), fix));
        }
        return f;
    }

    // Values the application takes over all values of the free inputs,
    // with the pinned inputs fixed.
    std::set<Val> reachable(const Op &op, const std::vector<Operand> &sh, const Vals &pins)
    {
        // Only the free positions are enumerated; the others follow from them. The cost is the
        // product of their sizes: a store of width 2 with three free operands takes 256 * 4 * 4 =
        // 4096 evaluations.
        std::vector<size_t> free_pos;
        for (size_t i = 0; i < sh.size(); ++i)
            if (sh[i].kind == FREE) free_pos.push_back(i);
        std::set<Val> out;
        Vals vals(sh.size());
        std::function<void(size_t)> rec = [&](size_t j) {
            if (j == free_pos.size()) {
                size_t k = 0;
                // Runs once all free positions are set, so a SAME operand finds the value of its
                // ref already in vals. k starts at 0 for each assignment, as the pins are read
                // anew.
                for (size_t i = 0; i < sh.size(); ++i) {
                    if (sh[i].kind == NUM) vals[i] = sh[i].value;
                    else if (sh[i].kind == PIN) vals[i] = pins[k++];
                    else if (sh[i].kind == SAME) vals[i] = vals[sh[i].ref];
                }
                out.insert(op.eval(vals));
                return;
            }
            for (Val v = 0; v < op.args[free_pos[j]].size(); ++v) {
                vals[free_pos[j]] = v;
                rec(j + 1);
            }
        };
        rec(0);
        return out;
    }

    // Every assignment of the pinned inputs.
    std::vector<Vals> pin_values(const Op &op, const std::vector<Operand> &sh)
    {
        // Starts with one empty assignment, not with none, so a shape without pins still yields
        // one entry. check_shape() relies on this when it reads pins[0] and when it loops over the
        // assignments. Two pinned operands of width 2 give 16 entries.
        std::vector<Vals> out{{}};
        for (size_t i = 0; i < sh.size(); ++i) {
            if (sh[i].kind != PIN) continue;
            std::vector<Vals> next;
            for (const Vals &p : out)
                for (Val v = 0; v < op.args[i].size(); ++v) {
                    next.push_back(p);
                    next.back().push_back(v);
                }
            out.swap(next);
        }
        return out;
    }

    std::string describe(const Op &op, const std::vector<Operand> &sh)
    {
        std::string d = "(" + op.name;
        for (size_t i = 0; i < sh.size(); ++i) {
            switch (sh[i].kind) {
            case FREE: d += " x" + std::to_string(i); break;
            case SAME: d += " x" + std::to_string(sh[i].ref); break;
            case NUM: d += " " + std::to_string(sh[i].value); break;
            case PIN: d += " pinned" + std::to_string(i); break;
            }
        }
        d += ") of";
        for (const Sort &s : op.args) d += " " + s.name();
        return d;
    }

    // One shape of operands: the claim of the coder, brute force and,
    // where the coder claims freedom, the model of every wanted value.
    void check_shape(const Op &op, const std::vector<Operand> &sh)
    {
        std::vector<const Term_ *> args;
        for (size_t i = 0; i < sh.size(); ++i) {
            const Sort &s = op.args[i];
            switch (sh[i].kind) {
            case FREE: args.push_back(input("x" + std::to_string(i), s)); break;
            case SAME: args.push_back(args[sh[i].ref]); break;
            case NUM: args.push_back(value(s, sh[i].value)); break;
            case PIN: args.push_back(input("u" + std::to_string(i), s)); break;
            }
        }
        // Built as written: the rules must be right for every shape, also
        // those that make-time simplification would fold.
        bool saved = mgr.simplification_enabled;
        // Switched off only while terms are built; the saved setting is back before the coder
        // runs. Otherwise a shape such as x0 xor x0 could fold and there would be no application
        // left to look up.
        mgr.simplification_enabled = false;
        const Term_ *app = op.make(mgr, args);
        std::vector<Vals> pins = pin_values(op, sh);
        // One formula, with the first pin assignment and the wanted value 0, decides whether the
        // application counts as claimed. The verdict is then held against every pin assignment and
        // every wanted value.
        const Term_ *probe = formula(op, app, sh, args, pins[0], 0);
        mgr.simplification_enabled = saved;

        RewriteStack st;
        FreeCoder fc(&mgr, &st);
        fc.open_session();
        (void)fc(probe);
        const Term_ *restored = nullptr;
        fc.close_session(restored);
        // A refusal is not an error for a single shape, even if brute force would find the
        // application free. That the coder does not refuse everything is checked by the lower
        // bounds on claimed_ops in the tests.
        if (!fc.replaceable.count(app)) return;
        ++claims;
        ++claimed_ops[op.name];
        // This loop covers all pin assignments before any model is built. Once it has passed, each
        // formula below has a solution, so an unsat answer there is a real error. A failed ASSERT
        // leaves check_shape() at once.
        for (const Vals &p : pins) {
            std::set<Val> r = reachable(op, sh, p);
            ASSERT_EQ(r.size(), op.result.size())
                << describe(op, sh) << " is replaced by a proxy, but cannot take every value";
        }
        for (const Vals &p : pins) {
            // The number of runs is the number of pin assignments times that of result values:
            // bvadd with one free and one pinned operand of width 4 takes 16 * 16 = 256 runs of
            // the whole pipeline.
            for (Val want = 0; want < op.result.size(); ++want) {
                mgr.simplification_enabled = false;
                const Term_ *f = formula(op, app, sh, args, p, want);
                mgr.simplification_enabled = saved;
                testing::FreePipelineResult res = testing::run_free_pipeline(mgr, f);
                ++model_runs;
                // The order of the three checks tells the causes apart: the pipeline leaves value
                // null both when the formula is unsat and when the model store throws, so testing
                // the value first would hide which of the two happened.
                ASSERT_TRUE(res.sat) << describe(op, sh) << " = " << want;
                ASSERT_EQ(res.error, "") << describe(op, sh) << " = " << want;
                ASSERT_EQ(res.value, mgr.true_term) << describe(op, sh) << " = " << want << ": " << f->to_str();
            }
        }
    }

    // Every shape of every operator; an operator stops at its third wrong
    // shape.
    void check_all(const std::vector<Op> &ops)
    {
        for (const Op &op : ops) {
            std::vector<std::vector<Operand>> all;
            std::vector<Operand> cur;
            shapes(op, 0, cur, all);
            int wrong = 0;
            const ::testing::TestResult *res = ::testing::UnitTest::GetInstance()->current_test_info()->result();
            for (const std::vector<Operand> &sh : all) {
                // check_shape() returns nothing and its ASSERTs leave only that function, so a
                // failure shows as a growth of the recorded test parts; passed assertions record
                // none.
                int before = res->total_part_count();
                check_shape(op, sh);
                // The counter moves only for shapes that added a failure, because && skips the
                // increment otherwise. It starts anew for each operator, so one broken rule does
                // not stop the checks of the others.
                if (res->total_part_count() > before && ++wrong >= 3) break;
            }
        }
    }
};

TEST_F(TableFixture, BitVectorOperatorsNarrow)
{
    std::vector<Op> ops;
    // All widths go into one list, so the bounds below ask for a claim at some width, not at each.
    // The slice 1 0, for one, exists only from width 2 on.
    for (unsigned w = 1; w <= 3; ++w) add_bv_ops(ops, w);
    check_all(ops);
    // The rules that admit something (the others answer no everywhere).
    for (const char *n : {"bvnot", "bvneg", "rotate_left 1", "extract 1 0", "bvand", "bvor", "bvxor", "bvadd",
                          "bvsub", "bvmul", "bvudiv", "bvsdiv", "bvshl", "bvlshr", "bvashr", "bvcomp", "bvult",
                          "bvule", "bvslt", "bvsle", "=", "concat", "ite"})
        EXPECT_GT(claimed_ops[n], 0) << n;
    // This fixes which operators the coder leaves alone and does not follow from brute force:
    // bvurem with two free operands takes every value, since a zero divisor returns the dividend.
    // A new rule for one of them means changing this list.
    for (const char *n : {"bvurem", "bvsrem", "zero_extend 1", "sign_extend 1"}) EXPECT_EQ(claimed_ops[n], 0) << n;
    RecordProperty("claims", claims);
    RecordProperty("model_runs", model_runs);
}

TEST_F(TableFixture, BitVectorOperatorsWidthFour)
{
    std::vector<Op> ops;
    add_bv_ops(ops, 4);
    // No bounds on the claims here; the test checks only that whatever is claimed at width 4 is
    // right.
    check_all(ops);
    RecordProperty("claims", claims);
    RecordProperty("model_runs", model_runs);
}

TEST_F(TableFixture, BooleanOperators)
{
    std::vector<Op> ops;
    add_bool_ops(ops);
    check_all(ops);
    for (const char *n : {"and", "or", "not"}) EXPECT_GT(claimed_ops[n], 0) << n;
    // Also a statement about the coder's rules: iff with a free operand can take both values, but
    // the coder makes no claim for it, unlike for = over bit-vectors.
    EXPECT_EQ(claimed_ops["iff"], 0);
}

TEST_F(TableFixture, ArrayOperators)
{
    std::vector<Op> ops;
    // Brute force sets the limit: an array of width 3 packs 8 elements of 3 bits, so a single free
    // array would already have 2^24 values to enumerate, against 256 for width 2.
    for (unsigned w = 1; w <= 2; ++w) add_array_ops(ops, w);
    check_all(ops);
    EXPECT_GT(claimed_ops["select"], 0);
    EXPECT_GT(claimed_ops["store"], 0);
    EXPECT_EQ(claimed_ops["="], 0);
}

} // namespace
} // namespace trux
