// SMT-LIB2 dumps of certificates, confirmed by z3 run as a black box: every
// check-sat-assuming of a valid certificate's script answers unsat.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "ic3_oracle.h"

using namespace ic3_test;

namespace {

// The answers of z3 on a script, or "" when z3 can't be run.
std::string run_z3(const std::string& file) {
    std::string cmd = "z3 -smt2 " + file + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (pclose(p) != 0 && out.empty()) return "";
    return out;
}

TEST(Smt2Dump, CertificatesAreConfirmedByZ3) {
    if (system("z3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "z3 is not installed";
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
            unsigned lit = 2 * (unsigned)(rng() % (top + 1)) + (unsigned)(rng() % 2);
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
            EXPECT_EQ(line, "unsat") << "circuit " << n;
            unsat += line == "unsat";
        }
        EXPECT_GE(unsat, 3) << "circuit " << n;
        ++dumped;
        live += liveness;
    }
    std::remove(file.c_str());
    EXPECT_GT(dumped, 15);
    EXPECT_GT(live, 3);
}

}  // namespace
