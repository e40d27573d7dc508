// SMT-LIB2 dumps of certificates, confirmed by z3 run as a black box: every
// check-sat-assuming of a valid certificate's script answers unsat.
#include "oracles.h"
#include "peer_session.h"
#include <gtest/gtest.h>
#include "campaign.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include "aigic3/grendal_state.h"
#include "aigic3/ic3.h"
#include "aigic3/liveextract.h"
#include "aigic3/model.h"
#include "aigic3/proof.h"
#include "ic3_oracle.h"

using namespace ic3_test;

namespace {

// The answers of z3 on a script, or "" when z3 can't be run.
std::string run_z3(const std::string& file) {
    return zelk_test::z3_file_output(file, 0);
}

TEST(Smt2Dump, CertificatesAreConfirmedByZ3) {
    if (!zelk_test::have_oracle("z3")) GTEST_SKIP() << "z3 is not installed";
    std::mt19937 rng(4242);
    const std::string file = testing::TempDir() + "grendal_cert.smt2";
    int dumped = 0, live = 0;
    for (int n = 0; n < 60; ++n) {
        Rec r;
        unsigned ni = rng() % 3, nl = 1 + rng() % 5, na = rng() % 12;
        random_circuit(r.r, rng, ni, nl, na, rng() % 3 == 0);
        bool liveness = n % 3 == 2;
        if (liveness) {
            unsigned top = ni + nl + na;
            // Twice a variable index plus a sign bit makes an AIGER literal, and variable 0 stands
            // for the constants. With ni = 1, nl = 2 and na = 3, top is 6 and the draw ranges from
            // 0 (false) and 1 (true) up to 13.
            unsigned lit = 2 * (unsigned)(rng() % (top + 1)) + (unsigned)(rng() % 2);
            // random_circuit puts one bad literal into every record, so the count is zeroed to
            // leave the justice property as the record's only one.
            r.r->num_bad = 0;
            aiger_add_justice(r.r, 1, &lit, nullptr);
            if (fair_cycle(r.r)) continue;
        } else if (reachable_bad(r.r)) {
            continue;
        }
        Handle h;
        ASSERT_EQ(grendal_init(h.h, r.r), 0);
        if (n % 2) grendal_setopt(h.h, "-simpl", "3");
        if (liveness) grendal_setopt(h.h, "-ic3-klive-max", "6");
        if (grendal_prove(h.h, 0) != 0) continue;
        if (grendal_check_witness(h.h) != 1) continue;  // only valid certificates are dumped
        ASSERT_EQ(grendal_dump_check_witness(h.h, file.c_str()), 0) << grendal_last_error_message(h.h);
        std::string out = run_z3(file);
        ASSERT_NE(out, "");
        std::istringstream in(out);
        std::string line;
        int unsat = 0;
        while (std::getline(in, line)) {
            // The comparison is with the whole line, so an error message from z3 fails the test
            // just as sat does.
            EXPECT_EQ(line, "unsat") << "circuit " << n;
            unsat += line == "unsat";
        }
        EXPECT_GE(unsat, 3) << "circuit " << n;
        ++dumped;
        live += liveness;
    }
    std::remove(file.c_str());
    // Since rounds can end early in several ways, these floors make sure that scripts were really
    // confirmed, some of them for liveness.
    EXPECT_GT(dumped, 15);
    EXPECT_GT(live, 3);
}

// Liveness proofs of properties strengthened by stabilizing constraints:
// the script of a valid certificate is unsat throughout; the same
// certificate on a mutated circuit with a fair cycle gets at least one sat.
TEST(Smt2Dump, StrengthenedLivenessCertificatesAreConfirmedByZ3) {
    if (!zelk_test::have_oracle("z3")) GTEST_SKIP() << "z3 is not installed";
    using namespace grendal;
    std::mt19937 rng(777);
    const std::string file = testing::TempDir() + "grendal_live_cert.smt2";
    int dumped = 0, simplified_dumped = 0, refuted = 0;
    const char* encs[] = {"0", "1", "2"};
    for (int n = 0; n < 400 && dumped < 50; ++n) {
        unsigned ni = 1 + rng() % 2, nl = 1 + rng() % 4, na = rng() % 10;
        bool con = rng() % 4 == 0;
        unsigned seed = (unsigned)rng();
        unsigned top = ni + nl + na;
        unsigned lit = 2 * (unsigned)(rng() % (top + 1)) + (unsigned)(rng() % 2);
        // Seeding a generator of its own from the saved seed makes each call yield the same
        // circuit and leaves rng untouched. The mutations below depend on this, as they change one
        // latch of an otherwise identical record.
        auto build = [&](Rec& r) {
            std::mt19937 g(seed);
            random_circuit(r.r, g, ni, nl, na, con);
            r.r->num_bad = 0;
            aiger_add_justice(r.r, 1, &lit, nullptr);
        };
        Rec a;
        build(a);
        if (fair_cycle(a.r)) continue;
        Handle h;
        ASSERT_EQ(grendal_init(h.h, a.r), 0);
        grendal_setopt(h.h, "-simpl-live-extract", n % 2 ? "2" : "1");
        grendal_setopt(h.h, "-live-extract-encoding", encs[n % 3]);
        grendal_setopt(h.h, "-ic3-klive-max", "6");
        // Rounds 3, 7, 11 and so on are all odd, so the simplified ones run with the extraction
        // option at 2, while their encodings still rotate through 0, 1 and 2.
        bool simplified = n % 4 == 3;
        if (simplified) grendal_setopt(h.h, "-simpl", "3");
        if (grendal_prove(h.h, 0) != 0) continue;
        if (!h.h->live_extractor || !h.h->live_extractor->changed()) continue;
        // Unlike in the first test, a proof whose certificate the checker refuses is a failure,
        // not a skipped round.
        ASSERT_EQ(grendal_check_witness(h.h), 1) << "circuit " << n;
        ASSERT_EQ(grendal_dump_check_witness(h.h, file.c_str()), 0) << grendal_last_error_message(h.h);
        std::istringstream in(run_z3(file));
        std::string line;
        int unsat = 0;
        while (std::getline(in, line)) {
            EXPECT_EQ(line, "unsat") << "circuit " << n;
            unsat += line == "unsat";
        }
        EXPECT_GE(unsat, 3) << "circuit " << n;
        ++dumped;
        simplified_dumped += simplified;
        // The simplifier's invariants belong to the handle's model.
        if (simplified) continue;
        auto* ic3 = dynamic_cast<IC3*>(h.h->prover);
        ASSERT_NE(ic3, nullptr);
        for (int t = 0; t < 4; ++t) {
            Rec b;
            // Each try starts from a fresh copy, so that a mutated record differs from the proved
            // one in at most one latch and changes don't pile up.
            build(b);
            aiger_symbol& l = b.r->latches[rng() % b.r->num_latches];
            // Only the next-state literal is redrawn. Variable numbers stay as they were, which
            // lets a certificate for the old circuit be read against the new one.
            l.next = 2 * (unsigned)(rng() % (top + 1)) + (unsigned)(rng() % 2);
            // Without a fair cycle the property still holds and the old certificate may even
            // remain valid, so a sat answer can be demanded only when the search finds a cycle.
            if (!fair_cycle(b.r)) continue;
            Model mb(&h.h->options);
            ASSERT_TRUE(mb.init_from_aiger(b.r));
            KLiveProofChecker chk(*ic3->get_klive_counter(), h.h->live_extractor, nullptr);
            {
                // The inner block destroys the stream, which flushes and closes the file before z3
                // opens it. Truncation drops the confirmed script that the same path still holds.
                std::ofstream out(file, std::ios::trunc);
                chk.dump_smt2(out, h.h->options, mb, 0, h.h->witness);
            }
            std::string answers = run_z3(file);
            // The word unsat contains sat, so the search is for sat on a line of its own. The
            // newline put in front lets the first line match too: the answers sat, unsat match at
            // once, while unsat, unsat match nowhere.
            EXPECT_NE(("\n" + answers).find("\nsat\n"), std::string::npos) << "circuit " << n << ": " << answers;
            ++refuted;
            break;
        }
    }
    std::remove(file.c_str());
    std::cout << "dumped " << dumped << " (" << simplified_dumped << " simplified), refuted " << refuted << std::endl;
    EXPECT_GT(dumped, 20);
    EXPECT_GT(simplified_dumped, 3);
    EXPECT_GT(refuted, 5);
}

// Liveness properties with two or three justice literals under every
// degeneralisation of them, some strengthened by a stabilising constraint
// or simplified: the verdict agrees with the fair-cycle search, every
// proof's certificate passes the checker (z3 confirms its script), and the
// certificate moved onto a mutated circuit with a fair cycle is refused.
TEST(Smt2Dump, SeveralJusticeLiteralsAreCertified) {
    using namespace grendal;
    bool z3 = zelk_test::have_oracle("z3");
    // The first pair labels the setting in failure messages, and its name also decides whether the
    // mutations are skipped, so -simpl has to come first in a setting that uses it.
    const std::vector<std::vector<std::pair<const char*, const char*>>> settings = {
        {{"-live-single-fairness-encoding", "0"}},
        {{"-live-single-fairness-encoding", "1"}},
        {{"-live-single-fairness-encoding", "2"}},
        {{"-simpl-live-extract", "1"}, {"-live-extract-encoding", "2"}},
        {{"-simpl-live-extract", "2"}, {"-live-extract-encoding", "2"}, {"-live-single-fairness-encoding", "1"}},
        {{"-simpl", "3"}},
    };
    const std::string file = testing::TempDir() + "grendal_justice_cert.smt2";
    // The floors after the loops are scaled by count / full in integer arithmetic, multiplying
    // first: with a count of 15, 100 * 15 / 150 asks for more than 10 proofs.
    const int full = 150, count = zelk_test::campaign_rounds(15, full);
    unsigned seed = 4100;
    int proved = 0, confirmed = 0, refuted = 0, lassos = 0;
    for (const auto& st : settings) {
        // Every setting has a generator and a seed of its own, so a setting added at the end
        // leaves the circuits of the earlier ones unchanged.
        std::mt19937 rng(seed++);
        for (int n = 0; n < count; ++n) {
            unsigned ni = rng() % 3, nl = 1 + rng() % 4, na = rng() % 10;
            bool con = rng() % 4 == 0;
            unsigned g = (unsigned)rng(), top = ni + nl + na, k = 2 + rng() % 2;
            unsigned lits[3];
            // All three literals are drawn even when k is 2, but the property takes only the first
            // k of them.
            for (unsigned& l : lits) l = 2 * (unsigned)(rng() % (top + 1)) + (unsigned)(rng() % 2);
            auto build = [&](Rec& r) {
                std::mt19937 gr(g);
                random_circuit(r.r, gr, ni, nl, na, con);
                r.r->num_bad = 0;
                aiger_add_justice(r.r, k, lits, nullptr);
            };
            Rec a;
            build(a);
            bool has_fair_cycle = fair_cycle(a.r);
            Handle h;
            ASSERT_EQ(grendal_init(h.h, a.r), 0);
            for (auto& [o, v] : st) ASSERT_EQ(grendal_setopt(h.h, o, v), 0) << o;
            ASSERT_EQ(grendal_setopt(h.h, "-ic3-klive-max", "8"), 0);
            int res = grendal_prove(h.h, 0);
            if (res == 2) continue;  // k-liveness bound
            ASSERT_EQ(res, has_fair_cycle ? 1 : 0) << st[0].second << " circuit " << n;
            if (res == 1) {
                ++lassos;
                continue;
            }
            ++proved;
            ASSERT_EQ(grendal_check_witness(h.h), 1) << st[0].first << " " << st[0].second << " circuit " << n;
            if (z3 && n % 4 == 0) {
                ASSERT_EQ(grendal_dump_check_witness(h.h, file.c_str()), 0) << grendal_last_error_message(h.h);
                std::istringstream in(run_z3(file));
                std::string line;
                int unsat = 0;
                while (std::getline(in, line)) {
                    EXPECT_EQ(line, "unsat") << st[0].second << " circuit " << n;
                    unsat += line == "unsat";
                }
                EXPECT_GE(unsat, 4) << "circuit " << n;
                ++confirmed;
            }
            // The simplifier's invariants belong to the handle's model.
            if (std::string(st[0].first) == "-simpl") continue;
            auto* ic3 = dynamic_cast<IC3*>(h.h->prover);
            ASSERT_NE(ic3, nullptr);
            // No break ends this loop, so one proof can add up to four refusals to the total.
            for (int t = 0; t < 4; ++t) {
                Rec b;
                build(b);
                aiger_symbol& l = b.r->latches[rng() % b.r->num_latches];
                if (rng() % 3 == 0) {
                    // A reset of 0 becomes 1 and a reset of 1 becomes 0. An uninitialised latch,
                    // whose reset is its own literal, becomes 0 and so loses one of its two start
                    // values.
                    l.reset = l.reset == 0 ? 1 : 0;
                } else {
                    l.next = 2 * (unsigned)(rng() % (top + 1)) + (unsigned)(rng() % 2);
                }
                if (!fair_cycle(b.r)) continue;
                Model mb(&h.h->options);
                ASSERT_TRUE(mb.init_from_aiger(b.r));
                KLiveProofChecker chk(*ic3->get_klive_counter(), h.h->live_extractor, nullptr);
                // Just this exception type passes: a check that returns normally has accepted a
                // false proof, and an exception of another type is not a refusal.
                EXPECT_THROW(chk.check(h.h->options, mb, 0, h.h->witness), ProofChecker::invalid)
                    << st[0].second << " circuit " << n << " try " << t;
                ++refuted;
            }
        }
    }
    std::remove(file.c_str());
    std::cout << "proved " << proved << " (" << confirmed << " confirmed by z3), lassos " << lassos
              << ", transplants refused " << refuted << std::endl;
    EXPECT_GT(proved, 100 * count / full);
    EXPECT_GT(lassos, 100 * count / full);
    EXPECT_GT(refuted, 50 * count / full);
    if (z3) {
        EXPECT_GT(confirmed, 20 * count / full);
    }
}

}  // namespace

namespace {

// Liveness properties with several justice literals, strengthened by
// stabilising constraints under each of their encodings, and properties with
// eleven to fourteen justice literals under each degeneralisation: every
// k-liveness proof's certificate passes the checker, the verdict agrees with
// the fair-cycle search, and the certificate moved onto a mutated circuit
// with a fair cycle is refused.
TEST(Smt2Dump, CertificatesFollowEveryFairnessEncoding) {
    using namespace grendal;
    bool z3 = zelk_test::have_oracle("z3");
    const std::string file = testing::TempDir() + "grendal_fairness_cert.smt2";
    using Setting = std::vector<std::pair<const char*, const char*>>;
    struct Case {
        // The first option begins the label of each message and the last one is tested for -simpl,
        // so the order matters and the list can't be empty.
        Setting opts;
        // Both ends are included, and min_lits may not exceed max_lits. For 11 and 14, 11 + rng()
        // % 4 gives 11 to 14.
        unsigned min_lits, max_lits;
    };
    const std::vector<Case> cases = {
        {{{"-simpl-live-extract", "1"}, {"-live-extract-encoding", "0"}}, 2, 3},
        {{{"-simpl-live-extract", "2"}, {"-live-extract-encoding", "0"}, {"-live-single-fairness-encoding", "1"}}, 2, 3},
        {{{"-simpl-live-extract", "1"}, {"-live-extract-encoding", "1"}}, 2, 3},
        {{{"-simpl-live-extract", "2"}, {"-live-extract-encoding", "1"}, {"-live-single-fairness-encoding", "2"}}, 2, 3},
        {{{"-simpl-live-extract", "2"}, {"-live-extract-encoding", "2"}, {"-live-single-fairness-encoding", "0"}}, 2, 3},
        {{{"-simpl-live-extract", "1"}, {"-live-extract-encoding", "0"}, {"-simpl", "3"}}, 2, 3},
        {{{"-live-single-fairness-encoding", "0"}}, 11, 14},
        {{{"-live-single-fairness-encoding", "1"}}, 11, 14},
        {{{"-live-single-fairness-encoding", "2"}}, 11, 14},
        {{{"-simpl-live-extract", "1"}, {"-live-extract-encoding", "0"}}, 11, 14},
        {{{"-simpl-live-extract", "2"}, {"-live-extract-encoding", "1"}}, 11, 14},
        {{{"-simpl-live-extract", "1"}, {"-live-extract-encoding", "2"}}, 11, 14},
        {{{"-simpl-live-extract", "2"}, {"-live-extract-encoding", "2"}, {"-live-single-fairness-encoding", "2"}}, 11, 14},
        {{{"-simpl", "3"}}, 11, 14},
    };
    const int full = 120, count = zelk_test::campaign_rounds(6, full);
    unsigned seed = 9100;
    int proved = 0, strengthened = 0, lassos = 0, refuted = 0, undecided = 0, confirmed = 0;
    for (const auto& c : cases) {
        std::mt19937 rng(seed++);
        int case_proved = 0, case_strengthened = 0, case_counted = 0, case_refuted = 0;
        for (int n = 0; n < count; ++n) {
            unsigned ni = rng() % 3, nl = 1 + rng() % 4, na = rng() % 10;
            bool con = rng() % 4 == 0;
            unsigned g = (unsigned)rng(), top = ni + nl + na;
            unsigned k = c.min_lits + rng() % (c.max_lits - c.min_lits + 1);
            // Many signals are drawn from a few literals (and the constant
            // true), so that fair cycles stay as likely as with a few.
            std::vector<unsigned> pool(std::min(k, 3u)), lits(k);
            for (unsigned& l : pool) l = 2 * (unsigned)(rng() % (top + 1)) + (unsigned)(rng() % 2);
            // The first entries take each pool literal once, so none is lost. Of the rest, about
            // three in four repeat a pool literal and the others are 1, the constant true. With k
            // = 12, three come straight from the pool and nine are drawn this way.
            for (unsigned i = 0; i < k; ++i) lits[i] = i < pool.size() ? pool[i] : rng() % 4 ? pool[rng() % pool.size()] : 1;
            // The shuffle keeps the pool literals from always standing first. How it uses rng is
            // left to the standard library, so the circuits of a given seed can differ between
            // platforms.
            std::shuffle(lits.begin(), lits.end(), rng);
            // A third of the circuits see every signal at their first steps,
            // so that proofs need the counter more often: while a latch
            // chain set initially empties (a phase that stabilising
            // constraints exclude), or while a two-bit counter counts up to
            // three (one whose middle steps they keep).
            unsigned prefix = rng() % 6;
            // What build changes besides its record is local: js copies lits and v starts at top +
            // 3 on each call, so that repeated calls give identical records.
            auto build = [&](Rec& r) {
                std::mt19937 gr(g);
                random_circuit(r.r, gr, ni, nl, na, con);
                r.r->num_bad = 0;
                std::vector<unsigned> js = lits;
                // The added latches take the two variables above the circuit, and new ANDs the
                // ones after them. With top = 6, c1 is 14, c2 is 16 and the first AND gets literal
                // 18.
                unsigned c1 = 2 * (top + 1), c2 = 2 * (top + 2), v = top + 3;
                auto AND = [&](unsigned x, unsigned y) {
                    aiger_add_and(r.r, 2 * v, x, y);
                    return 2 * v++;
                };
                // Literal 0 is the constant false, so it doubles as the mark that no prefix is
                // wanted.
                unsigned busy = 0;  // the first steps
                if (prefix == 0) {
                    // Both latches start at 1. c1 runs 1, 0, 0 and c2 follows one step behind with
                    // 1, 1, 0, so busy holds at steps 0 and 1 and never again.
                    aiger_add_latch(r.r, c1, 0, nullptr);
                    aiger_add_reset(r.r, c1, 1);
                    aiger_add_latch(r.r, c2, c1, nullptr);
                    aiger_add_reset(r.r, c2, 1);
                    busy = c2;
                } else if (prefix == 1) {
                    // c1 the low bit, c2 the high bit: 00, 01, 10, 11, 11, ...
                    aiger_add_latch(r.r, c1, AND(c1, c2 ^ 1u) ^ 1u, nullptr);
                    // The next high bit is c1 or c2, so it stays set once reached: 01 goes to 10,
                    // then to 11, which leads back to itself.
                    aiger_add_latch(r.r, c2, AND(c1 ^ 1u, c2 ^ 1u) ^ 1u, nullptr);
                    // busy is false only in state 11, so it holds for the first three steps.
                    busy = AND(c1, c2) ^ 1u;
                }
                // busy never returns once it is false, and no cycle can contain a busy step. The
                // OR therefore makes every signal hold early on without creating or removing a
                // fair cycle.
                if (busy)
                    for (unsigned& j : js) j = AND(j ^ 1u, busy ^ 1u) ^ 1u;  // j or busy
                aiger_add_justice(r.r, k, js.data(), nullptr);
            };
            Rec a;
            build(a);
            bool has_fair_cycle = fair_cycle(a.r);
            Handle h;
            ASSERT_EQ(grendal_init(h.h, a.r), 0);
            for (auto& [o, v] : c.opts) ASSERT_EQ(grendal_setopt(h.h, o, v), 0) << o;
            ASSERT_EQ(grendal_setopt(h.h, "-ic3-klive-max", "8"), 0);
            std::string what = std::string(c.opts[0].first) + " " + c.opts[0].second + " (" +
                               std::to_string(c.opts.size()) + " options, " + std::to_string(k) +
                               " literals) circuit " + std::to_string(n);
            int res = grendal_prove(h.h, 0);
            if (res == 2) {
                ++undecided;
                continue;
            }
            ASSERT_EQ(res, has_fair_cycle ? 1 : 0) << what;
            if (res == 1) {
                ++lassos;
                continue;
            }
            ++proved;
            ++case_proved;
            bool changed = h.h->live_extractor && h.h->live_extractor->changed();
            strengthened += changed;
            case_strengthened += changed;
            auto* ic3 = dynamic_cast<IC3*>(h.h->prover);
            ASSERT_NE(ic3, nullptr);
            case_counted += ic3->get_klive_counter()->count > 0;
            ASSERT_EQ(grendal_check_witness(h.h), 1) << what << ": " << grendal_last_error_message(h.h);
            // z3 gets the proofs of circuits 0, 8, 16 and so on, and also those of 1, 5, 9 and so
            // on where the property was strengthened.
            if (z3 && (n % 8 == 0 || (changed && n % 4 == 1))) {
                ASSERT_EQ(grendal_dump_check_witness(h.h, file.c_str()), 0) << grendal_last_error_message(h.h);
                std::istringstream in(run_z3(file));
                std::string line;
                int unsat = 0;
                while (std::getline(in, line)) {
                    EXPECT_EQ(line, "unsat") << what;
                    unsat += line == "unsat";
                }
                EXPECT_GE(unsat, 4) << what;
                ++confirmed;
            }
            // Here the last option is looked at, so a case with -simpl must end in it; one that
            // listed it earlier would go on to the mutations.
            if (std::string(c.opts.back().first) == "-simpl") continue;
            for (int t = 0; t < 3; ++t) {
                Rec b;
                build(b);
                // With a prefix, the draw can also hit c1 or c2. Their new next-state literal
                // comes from the variables up to top, which can bring busy back after the first
                // steps.
                aiger_symbol& l = b.r->latches[rng() % b.r->num_latches];
                if (rng() % 3 == 0) {
                    l.reset = l.reset == 0 ? 1 : 0;
                } else {
                    l.next = 2 * (unsigned)(rng() % (top + 1)) + (unsigned)(rng() % 2);
                }
                if (!fair_cycle(b.r)) continue;
                Model mb(&h.h->options);
                ASSERT_TRUE(mb.init_from_aiger(b.r));
                KLiveProofChecker chk(*ic3->get_klive_counter(), h.h->live_extractor, nullptr);
                EXPECT_THROW(chk.check(h.h->options, mb, 0, h.h->witness), ProofChecker::invalid)
                    << what << " try " << t;
                ++refuted;
                ++case_refuted;
            }
        }
        std::cout << c.opts[0].first << " " << c.opts[0].second << " (" << c.opts.size() << " options, "
                  << c.min_lits << "-" << c.max_lits << " literals): proved " << case_proved << ", strengthened "
                  << case_strengthened << ", with a counter " << case_counted << ", transplants refused " << case_refuted << std::endl;
    }
    std::remove(file.c_str());
    std::cout << "proved " << proved << " (" << strengthened << " strengthened, " << confirmed
              << " confirmed by z3), lassos " << lassos << ", undecided " << undecided << ", transplants refused "
              << refuted << std::endl;
    EXPECT_GT(proved, 300 * count / full);
    EXPECT_GT(strengthened, 50 * count / full);
    EXPECT_GT(lassos, 100 * count / full);
    EXPECT_GT(refuted, 50 * count / full);
    if (z3) {
        EXPECT_GT(confirmed, 50 * count / full);
    }
}

}  // namespace

namespace {

// The monitor latches that a stabilising constraint added to the proved
// model must be fresh in the checked model: a model whose own latches take
// their indices gets an error that says so, not a verdict.
TEST(Smt2Dump, MonitorLatchesOfTheProofMustBeFreshInTheCheckedModel) {
    using namespace grendal;
    std::mt19937 rng(31337);
    // One strengthened proof is enough: the return at the bottom of the loop ends the test, and
    // 200 circuits are just the limit of the search for it.
    for (int n = 0; n < 200; ++n) {
        unsigned ni = 1 + rng() % 2, nl = 1 + rng() % 4, na = rng() % 10;
        unsigned g = (unsigned)rng(), top = ni + nl + na;
        unsigned lits[2];
        for (unsigned& l : lits) l = 2 * (unsigned)(rng() % (top + 1)) + (unsigned)(rng() % 2);
        auto build = [&](Rec& r) {
            std::mt19937 gr(g);
            random_circuit(r.r, gr, ni, nl, na, false);
            r.r->num_bad = 0;
            aiger_add_justice(r.r, 2, lits, nullptr);
        };
        Rec a;
        build(a);
        if (fair_cycle(a.r)) continue;
        Handle h;
        ASSERT_EQ(grendal_init(h.h, a.r), 0);
        grendal_setopt(h.h, "-simpl-live-extract", "1");
        grendal_setopt(h.h, "-live-extract-encoding", "0");
        if (grendal_prove(h.h, 0) != 0 || !h.h->live_extractor->changed()) continue;
        ASSERT_EQ(grendal_check_witness(h.h), 1);
        // The same circuit with forty more latches, numbered above it.
        Rec b;
        build(b);
        // Every addition raises maxvar, so the new latches are numbered without gaps. With top = 6
        // they take the literals 14 to 92.
        for (unsigned i = 1; i <= 40; ++i) aiger_add_latch(b.r, 2 * (b.r->maxvar + 1), 0, nullptr);
        Model mb(&h.h->options);
        ASSERT_TRUE(mb.init_from_aiger(b.r));
        auto* ic3 = dynamic_cast<IC3*>(h.h->prover);
        KLiveProofChecker chk(*ic3->get_klive_counter(), h.h->live_extractor, nullptr);
        // Handlers are tried in order, so a refusal as invalid is told apart from the expected
        // runtime_error even if the one type derives from the other.
        try {
            chk.check(h.h->options, mb, 0, h.h->witness);
            FAIL() << "no error";
        } catch (const ProofChecker::invalid&) {
            FAIL() << "refused as invalid";
        } catch (const std::runtime_error& e) {
            // The exception type alone is too broad to show the cause, so the message is searched
            // for the clash itself.
            EXPECT_NE(std::string(e.what()).find("is a latch of the checked model"), std::string::npos) << e.what();
        }
        return;
    }
    // Getting here means that no circuit led to the check, which has to fail, since the test would
    // otherwise pass without testing anything.
    FAIL() << "no strengthened proof";
}

}  // namespace
