/*
 * Exercises term rewriting inside one manager and the copying of terms, types and symbols from one
 * manager into another. Substitution runs through a subclass that counts calls to make_term, so
 * the tests see how much was rebuilt as well as the result. The map passed in serves both as the
 * list of replacements and as a cache that the walk fills, and the marks vector is reused from
 * call to call, so it is expected to come back clear. Equal terms of one manager are one object,
 * which lets results be compared by pointer; across managers the tests compare text, look names
 * up, or copy the term back.
 */
#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>

using namespace trux;

namespace {

// A TermManager::error gives its bare message and another Exception gets the "other: " prefix, so
// a test that expects the bare text also checks the class of the error. Exceptions outside these
// two classes pass through.
std::string tm_error(const std::function<void()> &f)
{
    try {
        f();
    } catch (const TermManager::error &e) {
        return e.what();
    } catch (const Exception &e) {
        return std::string("other: ") + e.what();
    }
    return "<no error>";
}

// An empty vector counts as clear, so a call that never had to grow the marks passes too.
bool all_clear(const std::vector<bool> &marks)
{
    return std::find(marks.begin(), marks.end(), true) == marks.end();
}

// Counts the rebuilds, records the type-check flag they ran under, and can
// fail on one symbol to exercise the clean-up paths.
class ProbeManager : public TermManager {
public:
    // Building an input or an expected term raises this as well, so tests zero it right before the
    // call they measure.
    int calls = 0;
    // Overwritten on each call, so it tells only how the latest rebuild ran.
    bool saw_typecheck = false;
    // Compared by address; null matches no real symbol, so nothing fails by default.
    const Symbol *fail_on = nullptr;
    const Term_ *make_term(const Symbol *s, const std::vector<const Term_ *> &args) override
    {
        ++calls;
        saw_typecheck = typecheck_enabled;
        // Comes after the counting and before the base call: a failing call is counted but makes
        // no term.
        if (s == fail_on) {
            throw error("probe failure");
        }
        return TermManager::make_term(s, args);
    }
};

struct SubstTest : ::testing::Test {
    // Must stay the first member, since the initialisers below run in declaration order and use
    // it.
    ProbeManager tm;
    const Type *I = tm.int_type;
    const Type *R = tm.real_type;
    const Symbol *f = tm.make_symbol("f", tm.get_function_type({R}, R));
    const Symbol *g = tm.make_symbol("g", tm.get_function_type({R}, R));
    const Term_ *x = tm.make_constant(tm.make_symbol("x", R));
    const Term_ *y = tm.make_constant(tm.make_symbol("y", R));
    // Int is a subtype of Real, so n is accepted where f and g want a Real, while a Real is not
    // accepted where an Int is wanted.
    const Term_ *n = tm.make_constant(tm.make_symbol("n", I));
    const Term_ *F(const Term_ *a) { return tm.make_uninterpreted_function(f, {a}); }
    const Term_ *G(const Term_ *a) { return tm.make_uninterpreted_function(g, {a}); }
    std::vector<bool> marks;
};

TEST_F(SubstTest, CoreReplacesOnceAndMemoises)
{
    // x -> (g x): the value is not walked, so x inside it stays.
    TermManager::TermMap map;
    map[x] = G(x);
    const Term_ *t = tm.make_plus(F(x), y);
    EXPECT_EQ(tm.substitute(t, map, marks, true)->to_str(), "(`+_rat` (f (g x)) y)");
    EXPECT_TRUE(all_clear(marks));
    EXPECT_EQ(map.size(), 4u); // x, (f x), y, the sum
    EXPECT_EQ(map.find(F(x))->second, F(G(x)));

    // A second call with the same map reuses the images below known terms.
    const Term_ *ft = F(t);
    // Reset after (f t) is built, so the count covers the walk alone. t is already a key of the
    // map, which leaves one rebuild, that of the outer f.
    tm.calls = 0;
    EXPECT_EQ(tm.substitute(ft, map, marks, true)->to_str(), "(f (`+_rat` (f (g x)) y))");
    EXPECT_EQ(tm.calls, 1);

    // A key at the root is answered at once and adds nothing.
    TermManager::TermMap m2;
    m2[t] = y;
    tm.calls = 0;
    EXPECT_EQ(tm.substitute(t, m2, marks, true), y);
    EXPECT_EQ(m2.size(), 1u);
    EXPECT_EQ(tm.calls, 0);

    // An outer key wins over a key below it.
    TermManager::TermMap m3;
    m3[F(x)] = y;
    m3[x] = n;
    // If the walk went below (f x), the entry for x would give (g (f n)); the answer (g y) shows
    // that it stops at the first key it meets from the top.
    EXPECT_EQ(tm.substitute(G(F(x)), m3, marks, true), G(y));
}

TEST_F(SubstTest, EmptyReplacementRebuildsTheSameTerm)
{
    const Term_ *t = tm.make_leq(F(x), tm.make_plus(y, n));
    TermManager::TermMap map;
    // With no keys nothing can change, and since equal terms are shared the result must be the
    // very same pointer, not just an equal text.
    EXPECT_EQ(tm.substitute(t, map, marks, true), t);
    EXPECT_EQ(tm.substitute(t, {}, {}), t);
    // The call above got no marks vector, so the manager's own scratch_flags are inspected here.
    EXPECT_TRUE(all_clear(tm.scratch_flags));
}

TEST_F(SubstTest, TypeChecks)
{
    TermManager::TermMap down; // Int term replaced by a Real one
    down[n] = x;
    // (f x) would be well typed, yet the call is refused: the check compares the key with its
    // value, Int against Real, and not the value with the place where it lands.
    EXPECT_EQ(tm_error([&] { tm.substitute(F(n), down, marks, true); }),
              "substitution between terms of incompatible types");
    // The refusal comes before any image is cached, so the map still holds just the caller's pair.
    EXPECT_EQ(down.size(), 1u);
    // Unchecked, the same replacement goes through with type checks off
    // (the expected term made first: its own make_term runs checked).
    const Term_ *fn = F(n), *fx = F(x);
    EXPECT_EQ(tm.substitute(fn, down, marks, false), fx);
    EXPECT_FALSE(tm.saw_typecheck);
    // The flag is off only while the walk runs and is set back afterwards.
    EXPECT_TRUE(tm.typecheck_enabled);

    TermManager::TermMap up; // Real term replaced by an Int one
    up[x] = n;
    // The allowed direction: a value may have a subtype of its key's type, here Int for Real.
    EXPECT_EQ(tm.substitute(F(x), up, marks, true), F(n));
    EXPECT_TRUE(tm.saw_typecheck);

    // Iterator form: checks each pair while typecheck_enabled is set; pairs
    // before the failing one stay in the map.
    std::vector<const Term_ *> from = {x, n}, to = {n, y};
    TermManager::TermMap m;
    EXPECT_EQ(tm_error([&] { tm.substitute(F(x), from.begin(), from.end(), to.begin(), to.end(), m, marks); }),
              "substitution between terms of incompatible types");
    EXPECT_EQ(m.size(), 1u);
    EXPECT_EQ(m.find(x)->second, n);
    tm.typecheck_enabled = false;
    // Both pairs apply at once: the n put in for x is not turned into y in its turn, otherwise the
    // sum would read y y.
    EXPECT_EQ(tm.substitute(tm.make_plus(x, n), from, to)->to_str(), "(`+_rat` n y)");
    tm.typecheck_enabled = true;
}

TEST_F(SubstTest, RangesAndVectors)
{
    std::vector<const Term_ *> from = {x, y}, to = {y};
    const Term_ *t = tm.make_plus(x, y);
    // Ranges: the shorter one decides.
    EXPECT_EQ(tm.substitute(t, from.begin(), from.end(), to.begin(), to.end()), tm.make_plus(y, y));
    // Vectors: lengths must agree, and the map stays as it was.
    TermManager::TermMap map;
    map[n] = n;
    // Two keys meet one value here. The vector form treats as an error what the range form above
    // cuts short.
    EXPECT_EQ(tm_error([&] { tm.substitute(t, from, to, map, marks); }), "Incompatible arguments to substitute");
    EXPECT_EQ(map.size(), 1u);
    // Simultaneous: swapping x and y.
    to = {y, x};
    // Replacing x first and y afterwards would give x + (f x); a true swap gives y + (f x).
    EXPECT_EQ(tm.substitute(tm.make_plus(x, F(y)), from, to), tm.make_plus(y, F(x)));
}

TEST_F(SubstTest, BinderIsReplacedToo)
{
    const Term_ *v = tm.make_named_variable("v", R);
    const Term_ *w = tm.make_named_variable("w", R);
    const Term_ *phi = tm.make_forall(v, tm.make_leq(v, x));
    // The variable is replaced in the binder and in the body together. Changing the body alone
    // would leave w free under a quantifier over v.
    EXPECT_EQ(tm.substitute(phi, {v}, {w}), tm.make_forall(w, tm.make_leq(w, x)));
}

TEST_F(SubstTest, FailureDuringWalkCleansUp)
{
    TermManager::TermMap map;
    map[x] = y;
    tm.fail_on = g;
    EXPECT_EQ(tm_error([&] { tm.substitute(tm.make_plus(F(x), G(x)), map, marks, false); }), "probe failure");
    EXPECT_TRUE(tm.typecheck_enabled);
    EXPECT_TRUE(all_clear(marks));
    EXPECT_TRUE(map.count(x));
    tm.fail_on = nullptr;
    // The probe must be disarmed before g is applied again. The same map and marks then serve a
    // new call, and x still maps to y.
    EXPECT_EQ(tm.substitute(G(x), map, marks, true), G(y));
}

TEST_F(SubstTest, ExistentiallyQuantify)
{
    const Term_ *phi = tm.make_leq(x, y);
    // With nothing to quantify, the formula itself comes back, not a copy.
    EXPECT_EQ(tm.existentially_quantify(phi, {}), phi);
    const Term_ *q = tm.existentially_quantify(phi, {x, y});
    // Quantifiers nest in list order, the first constant outermost, and each constant becomes a
    // variable named after it. phi is left as it was, so it can be quantified again below.
    EXPECT_EQ(q->to_str(), "(`exists_rat` 'x (`exists_rat` 'y (`<=_rat` 'x 'y)))");
    // A second call makes fresh names.
    EXPECT_EQ(tm.existentially_quantify(phi, {x})->to_str(), "(`exists_rat` 'x_0 (`<=_rat` 'x_0 y))");
}

// --- copying between managers -------------------------------------------------------

struct CopyTest : ::testing::Test {
    // Types, symbols and terms belong to one manager, so copy calls take the source manager along
    // with its terms.
    TermManager src, dst;
    // t must be a type of m itself, since the symbol is declared there.
    const Term_ *cst(TermManager &m, const char *name, const Type *t) { return m.make_constant(m.make_symbol(name, t)); }
};

// A term touching every kind of symbol copies to a term of the same text,
// and copying it back gives the original.
TEST_F(CopyTest, RoundTripThroughAnotherManager)
{
    TermManager &m = src;
    const Type *bv8 = m.get_bv_type(8);
    const Type *color = m.get_enum_type("Color", {"red", "green", "blue"});
    const Type *S = m.get_simple_type("S");
    const Type *arr = m.get_array_type(m.int_type, bv8);
    const Term_ *a = cst(m, "a", arr);
    const Term_ *b = cst(m, "b", bv8);
    const Term_ *i = cst(m, "i", m.int_type);
    const Term_ *s = cst(m, "s", S);
    const Term_ *col = cst(m, "col", color);
    const Term_ *v = m.make_named_variable("v", m.int_type);
    const Symbol *h = m.make_symbol("h", m.get_function_type({S, m.int_type}, m.real_type));

    const Term_ *rd = m.make_array_read(m.make_array_write(a, i, b), v);
    // The widths must agree: bits 3 to 0 of the read make 4 bits, the number 5 adds 4 more, and
    // the 8-bit sum then matches the negated 8-bit value.
    const Term_ *bv = m.make_bv_add(m.make_bv_concat(m.make_bv_extract(3, 0, rd), m.make_bv_number(5, 4)),
                                    m.make_bv_not(m.make_int_to_bv(8, i)));
    const Term_ *parts[] = {
        m.make_equal(bv, m.make_bv_rotate_left(2, b)),
        m.make_bv_ult(m.make_bv_zero_extend(0, b), m.make_bv_sign_extend(0, b)),
        m.make_leq(m.make_uninterpreted_function(h, {s, m.make_int_from_ubv(b)}), m.make_number(QNumber(7L, 2L))),
        m.make_int_modular_congruence(QNumber(3L), i, v),
        m.make_equal(col, m.make_constant(m.signature->get_symbol("green"))),
        m.make_equal(m.make_array_const(arr, b), a),
        m.make_equal(m.make_term_ite(m.true_term, i, m.make_number(-2)), i),
    };
    // Gives the fold a Boolean start, so the result is a left-nested chain of conjunctions with
    // true innermost.
    const Term_ *t = m.true_term;
    for (const Term_ *p : parts) {
        t = m.make_and(t, p);
    }
    // Binds v, which occurs in the array read and in the congruence.
    t = m.make_exists(v, t);

    const Term_ *c = dst.copy_term(&src, t);
    // Unnamed (compound) types print with their ids, which differ.
    std::regex type_id("T\\([0-9]+\\)");
    EXPECT_EQ(std::regex_replace(c->to_str(), type_id, "T"), std::regex_replace(t->to_str(), type_id, "T"));
    EXPECT_NE(c, t);
    // Color was never declared in dst directly; it arrived with the copied term. The second
    // argument asks for null instead of a new type when the name is absent.
    EXPECT_TRUE(dst.is_enum_type(dst.get_simple_type("Color", true)));
    // On the way back the names lead to the symbols src already has, and term sharing then yields
    // the original pointer.
    EXPECT_EQ(src.copy_term(&dst, c), t);
}

TEST_F(CopyTest, VariablesAndSymbolsByName)
{
    const Term_ *x = src.make_named_variable("x", src.int_type);
    const Term_ *t = src.make_leq(x, src.make_number(1));

    // Absent in the destination: declared with the same name.
    const Term_ *c1 = dst.copy_term(&src, t);
    EXPECT_EQ(c1->to_str(), "(`<=_int` 'x 1)");
    // Present: reused, no 'x_0.
    TermManager other;
    const Term_ *ox = other.make_named_variable("x", other.int_type);
    EXPECT_EQ(other.copy_term(&src, x), ox);
    EXPECT_EQ(other.signature->get_symbol("'x_0"), nullptr);

    // A fresh variable's name cannot be declared by name elsewhere.
    const Term_ *fresh = src.make_fresh_variable(src.int_type);
    // A fresh variable is named by a quote and a number, such as '1, and named variables may not
    // begin with a digit.
    EXPECT_EQ(tm_error([&] { dst.copy_term(&src, fresh); }), "Variable names can't start with a number");

    // A same-named symbol of another type is the copy.
    const Symbol *dk = dst.make_symbol("k", dst.real_type);
    std::vector<const Symbol *> out;
    dst.copy_symbols(&src, {src.make_symbol("k", src.get_bv_type(3))}, out);
    ASSERT_EQ(out.size(), 1u);
    // The lookup goes by name and does not compare types: the source k is a 3-bit vector and its
    // copy is a Real.
    EXPECT_EQ(out[0], dk);
}

TEST_F(CopyTest, NumeralsKeepTheirType)
{
    // 200 lies above 127, the largest signed 8-bit value, so a copy that went through a signed
    // reading would come out as -56.
    const Term_ *n = src.make_bv_number(200, 8);
    const Term_ *c = dst.copy_term(&src, n);
    unsigned long w = 0;
    ASSERT_TRUE(dst.is_bv_type(c->symbol->get_output_type(), &w));
    EXPECT_EQ(w, 8u);
    QNumber q;
    ASSERT_TRUE(dst.is_number(c->symbol, &q));
    EXPECT_EQ(q, QNumber(200L));
    // A negative fraction covers the sign, the denominator and the Real type in one copy.
    const Term_ *r = dst.copy_term(&src, src.make_number(QNumber(-1L, 3L)));
    EXPECT_EQ(r, dst.make_number(QNumber(-1L, 3L)));
    EXPECT_EQ(r->symbol->get_output_type(), dst.real_type);
}

TEST_F(CopyTest, ReplacementsAreUsedUnchanged)
{
    const Symbol *f = src.make_symbol("f", src.get_function_type({src.int_type}, src.int_type));
    const Term_ *x = cst(src, "x", src.int_type);
    const Term_ *fx = src.make_uninterpreted_function(f, {x});
    // Keys are terms of the source manager, values are terms of the destination.
    TermManager::TermMap repl;
    const Term_ *r = dst.make_constant(dst.make_symbol("r", dst.real_type)); // type not compared
    repl[fx] = r;
    // r is Real but takes an argument place of `+_int`, so a checked rebuild would refuse it.
    dst.typecheck_enabled = false;
    const Term_ *c = dst.copy_term_with_subst(&src, src.make_plus(fx, x), repl);
    EXPECT_EQ(c->to_str(), "(`+_int` r x)");
    // Nothing below a replaced term was copied.
    EXPECT_EQ(dst.signature->get_symbol("f"), nullptr);
}

TEST_F(CopyTest, BatchesAppendAndShareCaches)
{
    const Term_ *x = cst(src, "x", src.int_type);
    const Term_ *t1 = src.make_plus(x, src.make_number(1));
    const Term_ *t2 = src.make_leq(t1, x);

    // Each output starts with one element, so overwriting could be told from appending.
    std::vector<const Term_ *> out = {dst.true_term};
    std::vector<const Type *> tout = {dst.bool_type};
    std::vector<const Symbol *> sout = {dst.and_symbol};
    dst.copy_terms(&src, {}, out, true);
    dst.copy_types(&src, {}, tout);
    dst.copy_symbols(&src, {}, sout);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(tout.size(), 1u);
    EXPECT_EQ(sout.size(), 1u);

    // Each round appends two terms, 1 + 2 + 2 = 5, and the last argument must make no difference
    // to the terms obtained.
    for (bool shared : {true, false}) {
        dst.copy_terms(&src, {t1, t2}, out, shared);
        EXPECT_TRUE(all_clear(dst.scratch_flags));
    }
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], dst.true_term);
    EXPECT_EQ(out[1]->to_str(), "(`+_int` x 1)");
    // t1 is the first argument of t2, and its copy is shared in the same way.
    EXPECT_EQ(out[2]->children[0], out[1]);
    EXPECT_EQ(out[3], out[1]);
    EXPECT_EQ(out[4], out[2]);

    const Type *arr = src.get_array_type(src.int_type, src.get_bv_type(4));
    dst.copy_types(&src, {arr, src.int_type, src.get_function_type({arr}, src.real_type)}, tout);
    ASSERT_EQ(tout.size(), 4u);
    EXPECT_EQ(tout[1], dst.get_array_type(dst.int_type, dst.get_bv_type(4)));
    EXPECT_EQ(tout[2], dst.int_type);
    // The array type nested in the function type is the one copied on its own, so compound types
    // are shared as well.
    EXPECT_EQ(tout[3], dst.get_function_type({tout[1]}, dst.real_type));
}

TEST_F(CopyTest, EnumTypeClashPropagates)
{
    const Type *e = src.get_enum_type("E", {"a1", "a2"});
    // Same name but one value fewer, so the declaration that the copy needs in dst is refused.
    dst.get_enum_type("E", {"a1"});
    std::vector<const Type *> out;
    EXPECT_EQ(tm_error([&] { dst.copy_types(&src, {e}, out); }),
              "enum type `E' already declared, but with different domain");
    EXPECT_TRUE(out.empty());
}

TEST_F(CopyTest, CopyIntoItselfIsIdentity)
{
    const Type *S = src.get_simple_type("S");
    const Type *color = src.get_enum_type("Color", {"red", "green"});
    const Type *arr = src.get_array_type(S, src.get_bv_type(2));
    const Term_ *a = cst(src, "a", arr);
    const Term_ *s = cst(src, "s", S);
    const Term_ *t = src.make_and(src.make_equal(src.make_array_read(a, s), src.make_bv_number(1, 2)),
                                  src.make_equal(cst(src, "c", color), src.make_constant(src.signature->get_symbol("red"))));
    // Source and destination are the same, so each lookup must find what is there and declare
    // nothing new.
    EXPECT_EQ(src.copy_term(&src, t), t);
    std::vector<const Type *> types;
    src.copy_types(&src, {S, color, arr}, types);
    EXPECT_EQ(types, (std::vector<const Type *>{S, color, arr}));
    std::vector<const Symbol *> syms;
    // Covers a declared constant, the standard `and` and a symbol that belongs to one array type.
    src.copy_symbols(&src, {a->symbol, t->symbol, src.make_array_read(a, s)->symbol}, syms);
    EXPECT_EQ(syms, (std::vector<const Symbol *>{a->symbol, t->symbol, src.make_array_read(a, s)->symbol}));
}

} // namespace
