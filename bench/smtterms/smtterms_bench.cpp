// Builds 10^6 bit-vector terms (random operators over a sliding window of
// earlier terms, variables and the numerals the rules care about) with
// make-time simplification off and on, and prints one CSV line per mode:
// constructions, terms stored, nanoseconds per construction, bytes of
// resident memory per stored term. Usage: smtterms_bench [constructions]
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <unistd.h>

using namespace trux;

// Takes the second field of statm, which Linux gives as resident pages, and scales it by the page
// size, so 2500 pages of 4096 bytes give 10240000. A file that cannot be opened or parsed yields
// 0.
static long resident_bytes()
{
    long pages = 0, rss = 0;
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &rss) != 2) rss = 0;
        std::fclose(f);
    }
    return rss * sysconf(_SC_PAGESIZE);
}

// Both modes use the same seed, and the pool grows by one entry per iteration even when the result
// is a term that already exists. They therefore draw the same sequence of operators and pool
// positions.
static void run(bool simplify, long n)
{
    long rss0 = resident_bytes();
    auto *m = new TermManager();
    auto *simp = new StdTermSimplifier(m);
    m->simplifier = simp;
    m->simplification_enabled = simplify;
    std::mt19937_64 rng(42);
    const unsigned long w = 32;
    std::vector<const Term_ *> pool;
    for (int v = 0; v < 16; ++v) {
        pool.push_back(m->make_constant(m->make_symbol("v" + std::to_string(v), m->get_bv_type(w))));
    }
    const Term_ *nums[] = {m->make_bv_number(0, w), m->make_bv_number(1, w), m->make_bv_number(2, w),
                           m->make_bv_number(QNumber(4294967295L), w), m->make_bv_number(8, w)};
    // Counted once the variables and numerals exist, so only terms added by the loop enter the
    // stored figure.
    uint64_t terms0 = m->bank->size();
    auto operand = [&]() -> const Term_ * {
        // One draw in 16 picks a numeral; the others pick among the newest 4096 entries. With 5000
        // entries the index runs from 904 to 4999.
        unsigned r = rng() % 16;
        if (r == 0) return nums[rng() % 5];
        size_t window = pool.size() < 4096 ? pool.size() : 4096;
        return pool[pool.size() - 1 - rng() % window];
    };
    auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < n; ++i) {
        const Term_ *a = operand(), *b = operand(), *t;
        switch (rng() % 12) {
        case 0: t = m->make_bv_add(a, b); break;
        case 1: t = m->make_bv_sub(a, b); break;
        case 2: t = m->make_bv_mul(a, b); break;
        case 3: t = m->make_bv_and(a, b); break;
        case 4: t = m->make_bv_or(a, b); break;
        case 5: t = m->make_bv_xor(a, b); break;
        case 6: t = m->make_bv_not(a); break;
        case 7: t = m->make_bv_neg(a); break;
        case 8: t = m->make_bv_lshr(a, b); break;
        // Two 16-bit halves join to 32 bits again, because each result goes back into the pool as
        // an operand of width w.
        case 9: t = m->make_bv_concat(m->make_bv_extract(15, 0, a), m->make_bv_extract(31, 16, b)); break;
        case 10: t = m->make_term_ite(m->make_bv_ult(a, b), a, b); break;
        default: t = m->make_bv_udiv(a, b); break;
        }
        pool.push_back(t);
    }
    auto t1 = std::chrono::steady_clock::now();
    double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(n);
    uint64_t stored = m->bank->size() - terms0;
    long rss1 = resident_bytes();
    std::printf("%s,%ld,%lu,%.1f,%.1f\n", simplify ? "simplification_on" : "simplification_off", n,
                static_cast<unsigned long>(stored), ns,
                stored ? static_cast<double>(rss1 - rss0) / static_cast<double>(stored) : 0.0);
    // The simplifier was built on m and m points back at it, so the link is cleared first and simp
    // is deleted before its manager.
    m->simplifier = nullptr;
    delete simp;
    delete m;
}

int main(int argc, char **argv)
{
    long n = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::printf("mode,constructions,terms_stored,ns_per_construction,bytes_per_stored_term\n");
    run(false, n);
    run(true, n);
    return 0;
}
