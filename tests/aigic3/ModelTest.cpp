/*
 * Builds small AIGER records in memory, loads them into a Model and checks what comes out:
 * properties, latch values, variable numbering and refusals. AIGER literals are twice the variable
 * number, plus one when negated, so literal 2 is variable 1 and literal 3 its negation. Other
 * tests fill a Model by hand, then degeneralise fairness signals, copy or transfer it, or print it
 * as text. The degeneralisation test simulates the resulting monitor latches on random words and
 * compares the outcome with the fairness computed directly from each word.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "aig_eval.h"
#include "aigic3/aiger/aiger.h"
#include "aigic3/model.h"
#include "aigic3/opts.h"

using namespace grendal;
using grendal_test::eval_word;

namespace {

// Owns one record and releases it at the end of the scope, also when an ASSERT_ macro leaves the
// test early.
struct Rec {
    aiger* r = aiger_init();
    ~Rec() { aiger_reset(r); }
};

Aig N(Aig a) { return AigManager::aig_not(a); }

TEST(ModelLoad, Properties) {
    {
        Rec r;
        aiger_add_input(r.r, 2, nullptr);
        aiger_add_output(r.r, 2, nullptr);
        Model m;
        ASSERT_TRUE(m.init_from_aiger(r.r));
        ASSERT_EQ(m.properties().size(), 1u);
        // A lone output counts as a bad literal when the record has no bad entry. Properties hold
        // the good condition, so output literal 2 is stored as the negation of variable 1.
        EXPECT_EQ(m.properties()[0].aig, N(m.aigmgr().aig_var(1)));
        EXPECT_EQ(m.properties()[0].kind, Property::INVARIANT);
        EXPECT_EQ(m.prop_formula(0), m.properties()[0].aig);
    }
    {
        Rec r;
        aiger_add_input(r.r, 2, nullptr);
        aiger_add_output(r.r, 2, nullptr);
        // Once a bad literal exists, the output adds no property. Bad literal 3 is NOT variable 1,
        // so its negation, the stored property, is plain variable 1.
        aiger_add_bad(r.r, 3, nullptr);
        Model m;
        m.init_from_aiger(r.r);
        ASSERT_EQ(m.properties().size(), 1u);
        EXPECT_EQ(m.properties()[0].aig, m.aigmgr().aig_var(1));
    }
    {
        Rec r;
        aiger_add_input(r.r, 2, nullptr);
        aiger_add_output(r.r, 2, nullptr);
        // With two outputs and no bad literal, neither output is taken as a property.
        aiger_add_output(r.r, 3, nullptr);
        Model m;
        m.init_from_aiger(r.r);
        EXPECT_TRUE(m.properties().empty());
    }
}

TEST(ModelLoad, RefusesMalformedRecords) {
    Rec r;
    aiger_add_input(r.r, 2, nullptr);
    aiger_add_and(r.r, 6, 2, 8);  // literal 8 is defined nowhere
    aiger_add_bad(r.r, 6, nullptr);
    Model m;
    EXPECT_FALSE(m.init_from_aiger(r.r));
    // Input 2 is valid by itself, yet it must not appear: a refused record leaves no inputs
    // behind.
    EXPECT_TRUE(m.inputs().empty());
}

// A reset value that is another defined literal becomes the latch's initial
// value; one defined nowhere refuses the record before anything is loaded.
TEST(ModelLoad, ResetValuesOverRecordLiterals) {
    Rec r;
    aiger_add_input(r.r, 2, nullptr);
    aiger_add_latch(r.r, 4, 2, nullptr);
    // Literal 3 is the negated input, so the initial value asked for below is a formula and not a
    // constant.
    aiger_add_reset(r.r, 4, 3);
    aiger_add_bad(r.r, 4, nullptr);
    Model m;
    ASSERT_TRUE(m.init_from_aiger(r.r));
    AigManager& a = m.aigmgr();
    EXPECT_EQ(m.init_value(a.aig_var(2)), N(a.aig_var(1)));
    Rec u;
    aiger_add_input(u.r, 2, nullptr);
    aiger_add_latch(u.r, 4, 2, nullptr);
    // Literal 8 would be variable 4, while this record defines only variables 1 and 2.
    aiger_add_reset(u.r, 4, 8);
    aiger_add_bad(u.r, 4, nullptr);
    Model n;
    EXPECT_FALSE(n.init_from_aiger(u.r));
    EXPECT_TRUE(n.inputs().empty());
}

TEST(ModelLoad, LatchesAndIndexes) {
    Rec r;
    aiger_add_input(r.r, 2, nullptr);
    aiger_add_latch(r.r, 4, 2, nullptr);
    aiger_add_reset(r.r, 4, 1);
    aiger_add_latch(r.r, 6, 7, nullptr);
    // A reset equal to the latch's own literal means uninitialised. The initial value is then the
    // latch itself and its initial formula is true, which constrains nothing.
    aiger_add_reset(r.r, 6, 6);
    aiger_add_and(r.r, 10, 4, 6);
    aiger_add_bad(r.r, 10, nullptr);
    Model m;
    m.init_from_aiger(r.r);
    AigManager& a = m.aigmgr();
    Aig l1 = a.aig_var(2), l2 = a.aig_var(3), in = a.aig_var(1);
    EXPECT_EQ(m.init_value(l1), a.aig_true());
    EXPECT_EQ(m.init_value(l2), l2);
    EXPECT_EQ(m.init_formula(l2), a.aig_true());
    EXPECT_EQ(m.next_value(l2), N(l2));
    // The record uses variables up to 5 (literal 10). The two latches get next-state variables 6
    // and 7 in order, which leaves 8 as the first free index.
    EXPECT_EQ(m.next_var_index, 5 + 1 + 2);
    EXPECT_EQ(m.aiger_maxvar, 5);
    EXPECT_EQ(m.next(l1), a.aig_var(6));
    EXPECT_EQ(m.cur(a.aig_var(7)), l2);
    // Zero answers a question that does not fit the variable's role: an input has no initial
    // value, next value or next-state variable, and a latch is not itself a next-state variable.
    EXPECT_EQ(m.init_value(in), 0u);
    EXPECT_EQ(m.next_value(in), 0u);
    EXPECT_EQ(m.next(in), 0u);
    EXPECT_EQ(m.cur(l1), 0u);
    EXPECT_TRUE(m.is_nextstatevar(a.aig_var(6)));
    EXPECT_TRUE(m.is_inputvar(in));
    // Adding a latch that is already known replaces its initial value, here true by false. It
    // creates neither a second state variable nor a new next-state variable, so the index stays at
    // 8.
    m.add_aiger_latch(l1, a.aig_false(), in);
    EXPECT_EQ(m.statevars().size(), 2u);
    EXPECT_EQ(m.init_value(l1), a.aig_false());
    EXPECT_EQ(m.next_var_index, 8);
}

TEST(ModelLoad, JusticeProperties) {
    struct Case {
        unsigned nlits;
        int encoding;
        // Expected totals after loading. One justice literal needs no monitor; two need two
        // latches under every encoding. Encoding 0 brings one extra input, even for an empty
        // justice set, hence 2 inputs there instead of 1.
        size_t latches, inputs;
    } cases[] = {{1, 0, 0, 1}, {2, 1, 2, 1}, {2, 2, 2, 1}, {2, 0, 2, 2}, {0, 0, 0, 2}, {0, 1, 0, 1}};
    for (const auto& c : cases) {
        Rec r;
        aiger_add_input(r.r, 2, nullptr);
        unsigned lits[2] = {2, 3};
        aiger_add_justice(r.r, c.nlits, lits, nullptr);
        Options o;
        o.live_single_fairness_encoding = c.encoding;
        Model m(&o);
        m.init_from_aiger(r.r);
        ASSERT_EQ(m.properties().size(), 1u);
        const Property& p = m.properties()[0];
        EXPECT_EQ(p.kind, Property::LIVENESS);
        EXPECT_EQ(m.statevars().size(), c.latches);
        EXPECT_EQ(m.inputs().size(), c.inputs);
        ASSERT_NE(p.fairness, nullptr);
        EXPECT_EQ(p.fairness->size(), c.nlits);
        for (Aig l : m.statevars()) EXPECT_EQ(m.init_value(l), m.aigmgr().aig_false());
        if (c.nlits == 1) {
            EXPECT_EQ(p.aig, N(m.aigmgr().aig_var(1)));
            EXPECT_EQ((*p.fairness)[0].second, 0u);
        }
        // An empty set of signals is trivially fair, so the accept condition is constant true and
        // the stored property, its negation, is false.
        if (c.nlits == 0) {
            EXPECT_EQ(p.aig, m.aigmgr().aig_false());
        }
    }
}

// The accept literal is true infinitely often exactly when every signal is:
// signals are free inputs fed with lasso-shaped words, monitors simulated.
TEST(ModelDegeneralisation, AcceptsExactlyFairLassos) {
    std::mt19937 rng(3);
    for (int enc = 0; enc <= 2; ++enc) {
        for (int round = 0; round < 200; ++round) {
            size_t n = 2 + rng() % 2;
            Model m;
            // The model is not loaded from a record, so the counter is set by hand before new_var
            // hands out the first index.
            m.next_var_index = 1;
            Property::FairnessList pairs;
            for (size_t i = 0; i < n; ++i) {
                Aig v = m.new_var();
                m.add_aiger_input(v);
                pairs.push_back({v, 0});
            }
            Aig acc = m.multi_fairness_degeneralisation(pairs, enc);
            size_t pre = rng() % 3, loop = 1 + rng() % 4;
            std::vector<std::vector<bool>> word(pre + loop, std::vector<bool>(n));
            std::vector<bool> seen(n, false);
            for (size_t t = 0; t < pre + loop; ++t)
                for (size_t i = 0; i < n; ++i) {
                    word[t][i] = rng() % 3 == 0;
                    // Only signals seen inside the loop count, since the prefix is read once and
                    // does not recur.
                    if (t >= pre && word[t][i]) seen[i] = true;
                }
            bool fair = true;
            for (bool b : seen) fair = fair && b;
            std::unordered_map<int32_t, bool> val;
            for (Aig l : m.statevars()) val[AigManager::var_index(l)] = false;
            bool late_accept = false;
            size_t total = pre + loop * 12;
            for (size_t t = 0; t < total; ++t) {
                // Folds time back into the word. With pre = 2 and loop = 3, step 7 reads position
                // 2 + 5 % 3 = 4.
                size_t w = t < pre ? t : pre + (t - pre) % loop;
                for (size_t i = 0; i < n; ++i) val[AigManager::var_index(pairs[i].first)] = word[w][i];
                // Inputs added by the encoding are not in the word, so they default to false. The
                // count check keeps the signal values just written.
                for (Aig in : m.inputs())
                    if (!val.count(AigManager::var_index(in))) val[AigManager::var_index(in)] = false;
                if (enc == 0) val[AigManager::var_index(m.inputs().back())] = false;  // reset input
                // eval_word works on whole words, so a variable is given as all ones or all zeros
                // and bit 0 of the result is read.
                auto var = [&](int32_t i) { return val.count(i) && val[i] ? ~0ull : 0ull; };
                // The first eight passes through the loop let the monitors settle; an accept left
                // over from the prefix must not count. Only the last four passes decide.
                if (t >= pre + loop * 8 && (eval_word(acc, var) & 1)) late_accept = true;
                // Latches step together. The new values are collected first, because writing them
                // straight into val would let a later latch read the next state of an earlier one.
                std::unordered_map<int32_t, bool> nv;
                for (Aig l : m.statevars()) nv[AigManager::var_index(l)] = eval_word(m.next_value(l), var) & 1;
                for (auto& [k, b] : nv) val[k] = b;
            }
            ASSERT_EQ(late_accept, fair) << "encoding " << enc << " round " << round;
        }
    }
}

TEST(ModelCopy, CopyTransferAndText) {
    Rec r;
    aiger_add_input(r.r, 2, nullptr);
    aiger_add_latch(r.r, 4, 6, nullptr);
    aiger_add_and(r.r, 6, 2, 5);
    aiger_add_bad(r.r, 6, nullptr);
    unsigned j[2] = {4, 5};
    aiger_add_justice(r.r, 1, j, nullptr);
    Model m;
    m.init_from_aiger(r.r);
    // Called for its side effect: it adds gates to m's manager that the copy does not need, which
    // is why the copy has fewer nodes below.
    Aig tr = m.trans_relation();  // gates over next-state variables
    (void)tr;
    Model c;
    m.copy_to(c);
    EXPECT_EQ(c.next_var_index, m.next_var_index + 1);
    // The record's maxvar stays with the model loaded from it.
    EXPECT_EQ(m.aiger_maxvar, 3);
    EXPECT_EQ(c.aiger_maxvar, 0);
    EXPECT_LT(c.aigmgr().num_nodes(), m.aigmgr().num_nodes());
    ASSERT_EQ(c.properties().size(), 2u);
    ASSERT_NE(c.properties()[1].fairness, nullptr);
    EXPECT_EQ((*c.properties()[1].fairness)[0].second, 0u);
    // The copy continues from the source's counter and gives its latch a fresh next-state variable
    // at that index. With one latch, its own counter ends one higher.
    EXPECT_EQ(c.next(c.statevars()[0]), c.aigmgr().aig_var(m.next_var_index));
    // The two models have separate managers, so the formulas are compared as text and not as
    // handles.
    EXPECT_EQ(c.aigmgr().aig2str(c.properties()[0].aig), m.aigmgr().aig2str(m.properties()[0].aig));
    std::ostringstream text;
    c.to_aiger(text);
    // Ids: const 1, input 2, latch 3, next var 4, AND 5.
    EXPECT_EQ(text.str(), "aag 6 1 1 0 1 1 0 1\n4\n6 8 0\n8\n1\n6\n8 4 7\n");
    Rec back;
    std::string s = text.str();
    const char* p = s.c_str();
    // Feeds the text to the reader one character at a time. The cast keeps a byte from becoming
    // negative and passing for EOF, and the pointer stays on the terminator once the end is
    // reached.
    auto get = [](void* st) -> int {
        const char** q = (const char**)st;
        return **q ? (unsigned char)*(*q)++ : EOF;
    };
    EXPECT_EQ(aiger_read_generic(back.r, &p, get), nullptr);
    Model t;
    // Taken before the transfer. Unlike a copy, the transfer keeps handles usable: the same value
    // must denote the same formula in t.
    Aig before = c.properties()[0].aig;
    std::string before_text = c.aigmgr().aig2str(before);
    c.transfer_to(t);
    EXPECT_EQ(t.properties()[0].aig, before);
    EXPECT_EQ(t.aigmgr().aig2str(before), before_text);
    EXPECT_EQ(t.inputs().size(), 1u);
    EXPECT_EQ(t.aiger_maxvar, 0);
}

// Two liveness properties: both justice sizes first, then both accept
// literals; an uninitialised latch writes its own literal as reset value.
TEST(ModelCopy, TextOfJusticeProperties) {
    Model m;
    m.next_var_index = 1;
    Aig i = m.new_var(), l = m.new_var();
    m.add_aiger_input(i);
    m.add_aiger_latch(l, l, i);
    // The writer emits the negation of each property. The input has literal 4 and the latch 6, so
    // NOT l is written as 6 and i as 5.
    m.add_aiger_property(N(l), Property::LIVENESS);
    m.add_aiger_property(i, Property::LIVENESS);
    std::ostringstream text;
    m.to_aiger(text);
    // Ids: const 1, input 2, latch 3, next-state variable 4.
    EXPECT_EQ(text.str(), "aag 5 1 1 0 0 0 0 2\n4\n6 4 6\n1\n1\n6\n5\n");
}

TEST(ModelCopy, DebugDump) {
    Model m;
    m.next_var_index = 1;
    Aig i = m.new_var(), l = m.new_var();
    m.add_aiger_input(i);
    m.add_aiger_latch(l, m.aigmgr().aig_false(), i);
    m.add_aiger_property(N(l), Property::INVARIANT);
    testing::internal::CaptureStdout();
    // The argument selects the short form, which stops after the variable lists; false adds
    // latches and properties.
    m.debug_dump(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "BEGIN MODEL DUMP\nINPUTS 1\nv1\n\nSTATEVARS 1\nv2\nEND MODEL DUMP\n");
    testing::internal::CaptureStdout();
    m.debug_dump(false);
    std::string full = testing::internal::GetCapturedStdout();
    EXPECT_NE(full.find("\nLATCHES\n-- 0 --\nINIT\naag 0 0 0 1 0\n0\nNEXT\naag 1 1 0 1 0\n2\n2\n"), std::string::npos) << full;
    // Each formula is printed as its own small circuit with fresh numbering: v2 becomes literal 2
    // there, and its negation is output 3.
    EXPECT_NE(full.find("\nPROPERTIES\n-- 0 --\naag 1 1 0 1 0\n2\n3\nEND MODEL DUMP\n"), std::string::npos) << full;
}

TEST(ModelFile, LoadsBenchmark) {
    Model m;
    const char* f = "/work/shared/bench-data/aiger/goel__opensource__h_TreeArb__h_TreeArb.aig";
    // Without the data file the whole test is skipped, including the check of a missing path
    // below.
    if (!m.init_from_aiger(f)) GTEST_SKIP() << "benchmark data not present";
    EXPECT_EQ(m.properties().size(), 1u);
    Model bad;
    EXPECT_FALSE(bad.init_from_aiger("/nonexistent/file.aag"));
    EXPECT_TRUE(bad.statevars().empty());
}

}  // namespace
