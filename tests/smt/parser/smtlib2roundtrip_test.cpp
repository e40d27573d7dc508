// Terms printed as SMT-LIB 2 scripts read back to the very same terms:
// random terms of every sort the term layer has, and the formulas of the
// public SMT-LIB files.
#include "smt/api/environment.h"
#include "smt/parser/smtlib1parser.h"
#include "smt/parser/smtlib2parser.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace trux {
namespace {

// Each round trip prints a formula to text and parses that text into the TermManager that already
// holds the formula, so a faithful result is the same pointer and not merely a similar term. Gen
// supplies random terms for two of the tests, while the others build their formulas by hand or
// parse them from files. print and read_back carry SMT-LIB 2; print_v1 and read_back_v1 carry
// SMT-LIB 1, which is tried only after v1_writable accepts the formula. Quantified formulas are
// compared with alpha_equal instead of by pointer.
const Term_ *read_back(TermManager *mgr, const std::string &script)
{
    SmtLib2Parser reader(mgr, false);
    std::istringstream in(script);
    return reader.parse(in);
}

// The printed forms of a formula as complete scripts.
enum class Form { DefineFun, Let, AtomShared, AtomPlain };

std::string print(TermManager *mgr, const Term_ *t, Form form)
{
    std::ostringstream out;
    // The fifth argument is false for the let style and true for define-fun. Both Atom forms also
    // pass true, but keep only the declarations of that script.
    SmtLib2TermPrinter p(mgr, nullptr, "", "", form != Form::Let, nullptr);
    if (form == Form::DefineFun || form == Form::Let) {
        p.print_formula(out, t);
        return out.str();
    }
    // Direct printing: the declarations of a full script, then the term.
    std::ostringstream full;
    p.print_formula(full, t);
    std::string s = full.str();
    // Cuts at the first definition, then at the first assert, whichever are present: find gives
    // npos when the text is absent, and substr(0, npos) keeps the whole string. This relies on the
    // declarations being written ahead of both.
    s = s.substr(0, s.find("(define-fun "));
    s = s.substr(0, s.find("(assert "));
    out << s << "(assert ";
    p.print_atom(out, t, form == Form::AtomShared);
    out << ")\n";
    return out.str();
}

// Shorthand for the two forms used outside the loops. Form is a scoped enum, so a bool argument
// cannot slip into the other overload.
std::string print(TermManager *mgr, const Term_ *t, bool share)
{
    return print(mgr, t, share ? Form::DefineFun : Form::AtomPlain);
}

std::string print_v1(TermManager *mgr, const Term_ *t)
{
    std::ostringstream out;
    SmtLibTermPrinter p(true, mgr, nullptr, "", "");
    p.print_formula(out, t);
    return out.str();
}

const Term_ *read_back_v1(TermManager *mgr, const std::string &text)
{
    SmtLib1Parser reader(mgr);
    std::istringstream in(text);
    return reader.parse(in);
}

// Equal up to the names of bound variables (the reader makes a fresh
// variable for each quantifier it reads).
bool alpha_equal(const TermManager &m, const Term_ *a, const Term_ *b,
                 std::vector<std::pair<const Term_ *, const Term_ *>> &bound)
{
    if (a == b) return true;
    if (a->symbol->arity != b->symbol->arity) return false;
    if (a->symbol->arity == 0) {
        // Two different leaves match only if a was bound by an enclosing quantifier and b is its
        // recorded partner. With the pair (v, v2) in the list, v against v2 passes and v against
        // another leaf fails; a differing free constant fails at the end of the loop.
        for (auto &p : bound)
            if (p.first == a) return p.second == b;
        return false;
    }
    if (m.is_quantifier(a->symbol) != m.is_quantifier(b->symbol)) return false;
    if (m.is_quantifier(a->symbol)) {
        if (m.get_tag(a->symbol) != m.get_tag(b->symbol)) return false;
        // Child 0 is the bound variable and child 1 the body. The pair must be on the list before
        // the body is compared and gone afterwards, or a sibling subterm would see a variable that
        // is out of scope there.
        bound.emplace_back(a->children[0], b->children[0]);
        bool eq = alpha_equal(m, a->children[1], b->children[1], bound);
        bound.pop_back();
        return eq;
    }
    // Outside quantifiers the symbols must be identical and the children agree position by
    // position, so x and y swapped under a conjunction count as a difference.
    if (a->symbol != b->symbol) return false;
    for (uint64_t i = 0; i < a->symbol->arity; ++i)
        if (!alpha_equal(m, a->children[i], b->children[i], bound)) return false;
    return true;
}

// Pools of terms, one for each sort, which grow() extends by combining earlier entries, so later
// terms get deeper and share subterms. The choices depend only on the seed and the order of draws:
// an added or moved draw changes the terms that follow.
struct Gen {
    TermManager &m;
    std::mt19937 rng;
    const Type *U, *BV8, *F32, *ARR;
    std::vector<const Term_ *> b, u, i, r, bv, fp, arr;

    explicit Gen(TermManager &mgr, unsigned seed) : m(mgr), rng(seed)
    {
        U = m.get_simple_type("U");
        BV8 = m.get_bv_type(8);
        F32 = m.get_fp_type(8, 23);
        ARR = m.get_array_type(m.int_type, m.int_type);
        auto c = [&](const std::string &n, const Type *t) { return m.make_constant(m.make_symbol(n, t)); };
        for (int k = 0; k < 3; ++k) {
            std::string s = std::to_string(k);
            b.push_back(c("p" + s, m.bool_type));
            u.push_back(c("u" + s, U));
            i.push_back(c("i" + s, m.int_type));
            r.push_back(c("r" + s, m.real_type));
            bv.push_back(c("v" + s, BV8));
            fp.push_back(c("f" + s, F32));
        }
        arr.push_back(c("A", ARR));
        // The space makes this name illegal as a plain symbol, so SMT-LIB 2 text has to quote it,
        // and v1_writable rejects terms that contain it.
        b.push_back(c("odd name", m.bool_type));
        // SMT-LIB 2 has no negative numerals, so this value has to be written as a negation and
        // still come back as one number.
        i.push_back(m.make_number(-7));
        r.push_back(m.make_number(QNumber(3)));
        bv.push_back(m.make_bv_number(200, 8));
        // -5/4 is -1.25, which binary floating point holds exactly, so the rounding mode does not
        // change the value.
        fp.push_back(m.make_fp_rat_number(QNumber(-5, 4), 8, 23, m.make_fprounding_even()));
    }
    // Takes one draw from rng and needs a non-empty pool; the constructor fills every pool before
    // the first pick.
    const Term_ *pick(std::vector<const Term_ *> &v) { return v[rng() % v.size()]; }
    const Symbol *f = nullptr;

    // Picks in statements of their own, last operand first (the order in
    // which these tests were written and tuned; the arguments of one call
    // would be picked in an order the compiler chooses, and so would the
    // terms).
    void grow()
    {
        // Made on each call, whichever case is drawn. QuantifiedFormulas looks up "fu" in the
        // signature, so it has to call grow() first.
        const Symbol *fu = m.make_symbol("fu", m.get_function_type({U, m.int_type}, U));
        const Term_ *x, *y, *z, *w;
        switch (rng() % 16) {
        case 0: y = pick(b), x = pick(b); b.push_back(m.make_and(x, y)); break;
        case 1: y = pick(b), x = pick(b); b.push_back(m.make_or(m.make_not(x), y)); break;
        case 2: y = pick(u), x = pick(u); b.push_back(m.make_equal(x, y)); break;
        // The elements of a braced list are evaluated left to right by the language, so these two
        // picks have a fixed order without statements of their own.
        case 3: u.push_back(m.make_uninterpreted_function(fu, {pick(u), pick(i)})); break;
        case 4: y = pick(i), x = pick(i); i.push_back(m.make_plus(x, m.make_times(m.make_number(3), y))); break;
        case 5: y = pick(i), x = pick(i); b.push_back(m.make_leq(x, y)); break;
        case 6: y = pick(i), x = pick(r); r.push_back(m.make_plus(x, y)); break;
        // The second operand comes from the integer pool, so the sum mixes sorts; the result is
        // filed with the reals.
        case 7: y = pick(r), x = pick(r); b.push_back(m.make_leq(x, y)); break;
        case 8: z = pick(bv), y = pick(bv), x = pick(bv); bv.push_back(m.make_bv_add(x, m.make_bv_xor(y, z))); break;
        case 9: y = pick(bv), x = pick(bv); b.push_back(m.make_bv_slt(x, y)); break;
        case 10:
            y = pick(bv), x = pick(bv);
            // Four high bits of x joined to four low bits of y give 8 bits again, the width this
            // pool requires. For x = 0xC8 and y = 0x35 the result is 0xC5.
            bv.push_back(m.make_bv_concat(m.make_bv_extract(7, 4, x), m.make_bv_extract(3, 0, y)));
            break;
        case 11: y = pick(fp), x = pick(fp); fp.push_back(m.make_fp_add(m.make_fprounding_zero(), x, y)); break;
        case 12: y = pick(fp), x = pick(fp); b.push_back(m.make_fp_lt(x, y)); break;
        case 13:
            w = pick(i), z = pick(i), y = pick(i), x = pick(arr);
            i.push_back(m.make_array_read(m.make_array_write(x, y, z), w));
            break;
        case 14: z = pick(i), y = pick(i), x = pick(b); i.push_back(m.make_term_ite(x, y, z)); break;
        default: y = pick(fp), x = pick(b); b.push_back(m.make_iff(x, m.make_fp_isnan(y))); break;
        }
    }
};

// The terms are built without construction-time simplification, so that
// the reader's handlers, which build exactly the operators the printer
// writes, must give back the very same shapes. Fractions are written as
// divisions, which only a simplifying manager folds back into numerals
// (checked below).
// Whether SMT-LIB 1 can write t so that it reads back unchanged: no
// floating point, and names that need no rewriting.
bool v1_writable(TermManager &m, const Term_ *t)
{
    // Visitor that clears ok at the first obstacle and never sets it again.
    struct Check {
        TermManager *m;
        bool ok = true;
        // An uninterpreted name SMT-LIB 1 writes as it is.
        bool v1_name(const Symbol *s) const
        {
            if (m->is_interpreted(s) || m->is_variable(s)) return true;
            const char *n = s->name;
            // The name must start with a letter or underscore and go on with letters, digits,
            // underscores or dots. An empty name fails here, as its first character is the
            // terminator. The casts matter because isalpha and isalnum are undefined for negative
            // char values.
            if (!(std::isalpha(static_cast<unsigned char>(n[0])) || n[0] == '_')) return false;
            for (; *n; ++n)
                if (!(std::isalnum(static_cast<unsigned char>(*n)) || *n == '_' || *n == '.')) return false;
            return true;
        }
        int visit(const Term_ *u, bool preorder)
        {
            if (!preorder) return DESCEND;
            const Type *ty = u->symbol->get_output_type();
            if (m->is_fp_type(ty) || ty == m->get_fprounding_type() || !v1_name(u->symbol)) {
                ok = false;
                return STOP;
            }
            // A comparison such as make_fp_lt yields a boolean, so its own type passes the test
            // above; the types of its operands give it away.
            for (uint64_t i = 0; i < u->symbol->arity; ++i) {
                const Type *a = u->children[i]->symbol->get_output_type();
                if (m->is_fp_type(a)) ok = false;
            }
            return ok ? DESCEND : STOP;
        }
    } c{&m};
    TermVisitor<Check> w(&c);
    w.visit(t, true);
    return c.ok;
}

TEST(SmtLib2RoundTrip, RandomTermsOfEverySort)
{
    TermManager mgr;
    mgr.simplification_enabled = false;
    TermManager *m = &mgr;
    Gen g(*m, 5);
    int checked = 0, checked_v1 = 0;
    for (int round = 0; round < 400; ++round) {
        g.grow();
        // One formula mentioning a term of every sort (picked last first).
        std::vector<std::vector<const Term_ *> *> pools{&g.b, &g.u, &g.u, &g.i, &g.i, &g.r, &g.r, &g.bv, &g.bv, &g.fp, &g.fp};
        std::vector<const Term_ *> p(pools.size());
        // Counts down from the last index to 0; testing k before the decrement keeps the unsigned
        // counter from being used after it wraps.
        for (size_t k = pools.size(); k-- > 0;) p[k] = g.pick(*pools[k]);
        const Term_ *f = m->make_and(
            p[0], m->make_and(m->make_equal(p[1], p[2]),
                              m->make_and(m->make_leq(p[3], p[4]),
                                          m->make_and(m->make_leq(p[5], p[6]),
                                                      m->make_and(m->make_equal(p[7], p[8]), m->make_fp_le(p[9], p[10]))))));
        for (Form form : {Form::DefineFun, Form::Let, Form::AtomShared, Form::AtomPlain}) {
            std::string text = print(m, f, form);
            const Term_ *back = nullptr;
            try {
                back = read_back(m, text);
            } catch (std::exception &e) {
                FAIL() << e.what() << "\n" << text;
            }
            ASSERT_EQ(back, f) << text << "\nread back as\n" << print(m, back, false);
            ++checked;
        }
        // The same without floating point, through SMT-LIB 1.
        const Term_ *f1 = f->children[1];
        if (v1_writable(mgr, f->children[0])) f1 = m->make_and(f->children[0], f1);
        // Four steps down the right-hand side reach different terms. If p[0] was put back in
        // front, they end at the conjunction of the bit-vector equality and the floating-point
        // comparison, and both become true. Without p[0] they end at the floating-point comparison
        // alone, and the bit-vector equality stays.
        f1 = m->substitute(f1, std::vector<const Term_ *>{f1->children[1]->children[1]->children[1]->children[1]},
                           std::vector<const Term_ *>{m->true_term});
        // Checked again after the substitution, because the remaining operands may still hide
        // floating point, for instance in the condition of an integer ite, or the quoted name.
        if (!v1_writable(mgr, f1)) continue;
        std::string text = print_v1(m, f1);
        const Term_ *back = nullptr;
        try {
            back = read_back_v1(m, text);
        } catch (std::exception &e) {
            FAIL() << e.what() << "\n" << text;
        }
        ASSERT_EQ(back, f1) << text;
        ++checked_v1;
    }
    // 400 rounds times 4 forms. The SMT-LIB 1 count below has only a lower bound, since rounds are
    // skipped there.
    EXPECT_EQ(checked, 1600);
    EXPECT_GT(checked_v1, 80);
}

// Quantified formulas with subterms shared inside the quantifier: define-fun
// mode and direct printing read back to the same formula up to the names of
// the bound variables; let mode refuses them.
TEST(SmtLib2RoundTrip, QuantifiedFormulas)
{
    TermManager mgr;
    mgr.simplification_enabled = false;
    TermManager *m = &mgr;
    Gen g(*m, 11);
    std::mt19937 rng(3);
    int checked = 0;
    for (int round = 0; round < 150; ++round) {
        g.grow();
        const Term_ *v = m->make_named_variable("v", m->int_type);
        const Term_ *w = m->make_named_variable("w", g.U);
        const Term_ *fu = m->make_uninterpreted_function(m->signature->get_symbol("fu"), {w, v});
        // sum contains the bound v and is used twice in the body, so the printer meets a shared
        // subterm that depends on a quantified variable.
        const Term_ *sum = m->make_plus(v, g.pick(g.i));
        const Term_ *body = m->make_and(m->make_leq(sum, sum), m->make_and(m->make_equal(fu, g.pick(g.u)), g.pick(g.b)));
        if (rng() % 2) body = m->make_or(body, m->make_not(m->make_equal(fu, w)));
        const Term_ *inner = rng() % 2 ? m->make_exists(w, body) : m->make_forall(w, body);
        const Term_ *f = m->make_and(m->make_forall(v, inner), g.pick(g.b));
        for (Form form : {Form::DefineFun, Form::AtomShared, Form::AtomPlain}) {
            std::string text = print(m, f, form);
            const Term_ *back = nullptr;
            try {
                back = read_back(m, text);
            } catch (std::exception &e) {
                FAIL() << e.what() << "\n" << text;
            }
            std::vector<std::pair<const Term_ *, const Term_ *>> bound;
            ASSERT_TRUE(alpha_equal(*m, f, back, bound)) << text << "\nread back as\n" << print(m, back, false);
            ++checked;
        }
        EXPECT_THROW(print(m, f, Form::Let), TermPrinter::error);
    }
    // 150 rounds times the 3 forms that accept quantifiers.
    EXPECT_EQ(checked, 450);
}

TEST(SmtLib2RoundTrip, FractionsWithASimplifyingManager)
{
    Configuration cfg;
    Environment env(&cfg, false);
    TermManager *m = env.get_term_manager();
    const Term_ *r = m->make_constant(m->make_symbol("r", m->real_type));
    for (QNumber q : {QNumber(3, 2), QNumber(-28, 3), QNumber(1, 1000000007)}) {
        const Term_ *f = m->make_leq(m->make_number(q), r);
        EXPECT_EQ(read_back(m, print(m, f, true)), f) << q.to_str();
    }
}

// The public files: read, printed, read again into the same manager.
TEST(SmtLib2RoundTrip, PublicFiles)
{
    const std::string root = "/work/shared/bench-data/smtlib/";
    // Without the data the test is skipped, but once the directory exists the minimum counts at
    // the end must be met.
    if (!std::filesystem::exists(root)) GTEST_SKIP() << "bench data not installed";
    int n = 0, n1 = 0;
    for (const auto &dir : std::filesystem::directory_iterator(root)) {
        if (!dir.is_directory()) continue;
        for (const auto &file : std::filesystem::directory_iterator(dir.path())) {
            // A new environment for each file keeps the symbols of one benchmark apart from those
            // of the next.
            Configuration cfg;
            Environment env(&cfg, false);
            TermManager *m = env.get_term_manager();
            std::ifstream in(file.path());
            const Term_ *f = nullptr;
            try {
                SmtLib2Parser reader(m, false);
                f = reader.parse(in);
            } catch (std::exception &e) {
                ADD_FAILURE() << file.path() << ": " << e.what();
                continue;
            }
            for (Form form : {Form::DefineFun, Form::Let, Form::AtomShared}) {
                // Printing stands outside the try block, and let mode throws on quantifiers, so
                // the formulas here have to be quantifier-free. The pointer comparison below needs
                // that as well.
                std::string text = print(m, f, form);
                const Term_ *back = nullptr;
                try {
                    back = read_back(m, text);
                } catch (std::exception &e) {
                    ADD_FAILURE() << file.path() << ": " << e.what();
                    continue;
                }
                EXPECT_EQ(back, f) << file.path();
            }
            ++n;
            // SMT-LIB 1 where it can spell the formula (no floating point,
            // names that need no rewriting).
            if (!v1_writable(*m, f)) continue;
            std::string v1;
            try {
                v1 = print_v1(m, f);
            } catch (const TermPrinter::error &) {
                // A formula the SMT-LIB 1 printer refuses is passed over without a failure,
                // whereas text it did write must read back.
                continue;
            }
            const Term_ *back1 = nullptr;
            try {
                back1 = read_back_v1(m, v1);
            } catch (std::exception &e) {
                ADD_FAILURE() << file.path() << " (SMT-LIB 1): " << e.what();
                continue;
            }
            EXPECT_EQ(back1, f) << file.path() << " (SMT-LIB 1)";
            ++n1;
        }
    }
    // Lower bounds, so that files dropped by the continue statements cannot leave the test passing
    // on next to nothing.
    EXPECT_GE(n, 90);
    EXPECT_GE(n1, 40);
}

// A term nested 10^5 deep is printed and read back without deep recursion.
TEST(SmtLib2RoundTrip, DeepTerm)
{
    Configuration cfg;
    Environment env(&cfg, false);
    TermManager *m = env.get_term_manager();
    const Type *U = m->get_simple_type("U");
    const Symbol *f = m->make_symbol("f", m->get_function_type({U}, U));
    const Term_ *t = m->make_constant(m->make_symbol("c", U));
    for (int k = 0; k < 100000; ++k) t = m->make_uninterpreted_function(f, {t});
    // The equality turns the deep term of sort U into a boolean, which an assert needs.
    const Term_ *formula = m->make_equal(t, m->make_constant(m->make_symbol("d", U)));
    // The plain form runs print_formula for the declarations and then print_atom for the term, so
    // both ways of printing meet the full depth.
    EXPECT_EQ(read_back(m, print(m, formula, false)), formula);
}

} // namespace
} // namespace trux
