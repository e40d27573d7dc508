// Terms printed as SMT-LIB 2 scripts read back to the very same terms:
// random terms of every sort the term layer has, and the formulas of the
// public SMT-LIB files.
#include "smt/api/environment.h"
#include "smt/parser/smtlib2parser.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace trux {
namespace {

const Term_ *read_back(TermManager *mgr, const std::string &script)
{
    SmtLib2Parser reader(mgr, false);
    std::istringstream in(script);
    return reader.parse(in);
}

std::string print(TermManager *mgr, const Term_ *t, bool share)
{
    std::ostringstream out;
    SmtLib2TermPrinter p(mgr, nullptr, "", "", share, nullptr);
    if (share) {
        p.print_formula(out, t);
    } else {
        // Without sharing: declarations, then the plain term.
        std::ostringstream full;
        p.print_formula(full, t);
        std::string s = full.str();
        s = s.substr(0, s.rfind("(assert "));
        out << s << "(assert ";
        p.print_atom(out, t, false);
        out << ")\n";
    }
    return out.str();
}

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
        b.push_back(c("odd name", m.bool_type));
        i.push_back(m.make_number(-7));
        r.push_back(m.make_number(QNumber(3)));
        bv.push_back(m.make_bv_number(200, 8));
        fp.push_back(m.make_fp_rat_number(QNumber(-5, 4), 8, 23, m.make_fprounding_even()));
    }
    const Term_ *pick(std::vector<const Term_ *> &v) { return v[rng() % v.size()]; }
    const Symbol *f = nullptr;

    void grow()
    {
        const Symbol *fu = m.make_symbol("fu", m.get_function_type({U, m.int_type}, U));
        switch (rng() % 16) {
        case 0: b.push_back(m.make_and(pick(b), pick(b))); break;
        case 1: b.push_back(m.make_or(m.make_not(pick(b)), pick(b))); break;
        case 2: b.push_back(m.make_equal(pick(u), pick(u))); break;
        case 3: u.push_back(m.make_uninterpreted_function(fu, {pick(u), pick(i)})); break;
        case 4: i.push_back(m.make_plus(pick(i), m.make_times(m.make_number(3), pick(i)))); break;
        case 5: b.push_back(m.make_leq(pick(i), pick(i))); break;
        case 6: r.push_back(m.make_plus(pick(r), pick(i))); break;
        case 7: b.push_back(m.make_leq(pick(r), pick(r))); break;
        case 8: bv.push_back(m.make_bv_add(pick(bv), m.make_bv_xor(pick(bv), pick(bv)))); break;
        case 9: b.push_back(m.make_bv_slt(pick(bv), pick(bv))); break;
        case 10: bv.push_back(m.make_bv_concat(m.make_bv_extract(7, 4, pick(bv)), m.make_bv_extract(3, 0, pick(bv)))); break;
        case 11: fp.push_back(m.make_fp_add(m.make_fprounding_zero(), pick(fp), pick(fp))); break;
        case 12: b.push_back(m.make_fp_lt(pick(fp), pick(fp))); break;
        case 13: i.push_back(m.make_array_read(m.make_array_write(pick(arr), pick(i), pick(i)), pick(i))); break;
        case 14: i.push_back(m.make_term_ite(pick(b), pick(i), pick(i))); break;
        default: b.push_back(m.make_iff(pick(b), m.make_fp_isnan(pick(fp)))); break;
        }
    }
};

// The terms are built without construction-time simplification, so that
// the reader's handlers, which build exactly the operators the printer
// writes, must give back the very same shapes. Fractions are written as
// divisions, which only a simplifying manager folds back into numerals
// (checked below).
TEST(SmtLib2RoundTrip, RandomTermsOfEverySort)
{
    TermManager mgr;
    mgr.simplification_enabled = false;
    TermManager *m = &mgr;
    Gen g(*m, 5);
    int checked = 0;
    for (int round = 0; round < 400; ++round) {
        g.grow();
        // One formula mentioning a term of every sort.
        const Term_ *f = m->make_and(
            g.pick(g.b),
            m->make_and(m->make_equal(g.pick(g.u), g.pick(g.u)),
                        m->make_and(m->make_leq(g.pick(g.i), g.pick(g.i)),
                                    m->make_and(m->make_leq(g.pick(g.r), g.pick(g.r)),
                                                m->make_and(m->make_equal(g.pick(g.bv), g.pick(g.bv)),
                                                            m->make_fp_le(g.pick(g.fp), g.pick(g.fp)))))));
        for (bool share : {true, false}) {
            std::string text = print(m, f, share);
            const Term_ *back = nullptr;
            try {
                back = read_back(m, text);
            } catch (std::exception &e) {
                FAIL() << e.what() << "\n" << text;
            }
            ASSERT_EQ(back, f) << text << "\nread back as\n" << print(m, back, false);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 800);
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
    if (!std::filesystem::exists(root)) GTEST_SKIP() << "bench data not installed";
    int n = 0;
    for (const auto &dir : std::filesystem::directory_iterator(root)) {
        if (!dir.is_directory()) continue;
        for (const auto &file : std::filesystem::directory_iterator(dir.path())) {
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
            std::string text = print(m, f, true);
            const Term_ *back = nullptr;
            try {
                back = read_back(m, text);
            } catch (std::exception &e) {
                ADD_FAILURE() << file.path() << ": " << e.what();
                continue;
            }
            EXPECT_EQ(back, f) << file.path();
            ++n;
        }
    }
    EXPECT_GE(n, 90);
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
    const Term_ *formula = m->make_equal(t, m->make_constant(m->make_symbol("d", U)));
    EXPECT_EQ(read_back(m, print(m, formula, false)), formula);
}

} // namespace
} // namespace trux
