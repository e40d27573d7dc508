// Whether preprocessing pays: solves families of generated formulas
// through the solver environment under three pipelines and prints one CSV
// line per family and pipeline: family, pipeline, instances, sat, unsat,
// total conflicts, seconds.
//   none     top-level propagation off
//   default  the default pipeline (top-level propagation, no NNF)
//   nnf      partial NNF conversion before top-level propagation
// Families: "random", formulas over Boolean constants and equalities of
// one sort built from and, or, not, iff; "dual", x <-> C, y <-> not C,
// x <-> y for a random circuit C. NNF pushes the negation of the second
// definition into C, so C and its dual share no label and the engine has
// to rediscover that they are complementary; without NNF top-level
// propagation refutes the family outright.
// Usage: smtpre_solve [instances]   (default 200)
#include "smt/api/environment.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace trux;

namespace {

struct Env : Environment {
    using Environment::Environment;
    uint64_t conflicts() const { return dpll_->get_stats().conflicts; }
};

enum Pipeline { NONE, DEFAULT, NNF };
const char *const pipeline_names[] = {"none", "default", "nnf"};

struct Row {
    int sat = 0, unsat = 0;
    uint64_t conflicts = 0;
    double seconds = 0;
};

// Random DAG of `size` connectives over `nvars` Boolean constants and as
// many equalities between constants of sort U.
std::vector<const Term_ *> circuit(TermManager *m, std::mt19937_64 &rng, int nvars, int size)
{
    const Type *U = m->get_simple_type("U");
    std::vector<const Term_ *> pool, us;
    for (int i = 0; i < nvars; ++i) {
        pool.push_back(m->make_constant(m->make_symbol("p" + std::to_string(i), m->bool_type)));
        us.push_back(m->make_constant(m->make_symbol("u" + std::to_string(i), U)));
    }
    for (int i = 0; i < nvars; ++i)
        pool.push_back(m->make_equal(us[rng() % us.size()], us[rng() % us.size()]));
    for (int i = 0; i < size; ++i) {
        const Term_ *a = pool[rng() % pool.size()], *b = pool[rng() % pool.size()];
        switch (rng() % 5) {
        case 0: pool.push_back(m->make_and(a, b)); break;
        case 1: pool.push_back(m->make_or(a, b)); break;
        case 2: pool.push_back(m->make_not(m->make_and(a, b))); break;
        case 3: pool.push_back(m->make_iff(a, b)); break;
        default: pool.push_back(m->make_iff(m->make_not(a), b)); break;
        }
    }
    return pool;
}

void run(const std::string &family, uint64_t seed, Pipeline p, Row &row)
{
    Configuration cfg;
    cfg.preprocessor.toplevel_propagation = p != NONE;
    cfg.preprocessor.partial_nnf_conversion = p == NNF;
    auto t0 = std::chrono::steady_clock::now();
    Env env(&cfg, false);
    env.init();
    TermManager *m = env.get_term_manager();
    std::mt19937_64 rng(seed);
    if (family == "random") {
        std::vector<const Term_ *> pool = circuit(m, rng, 40, 500);
        for (int i = 0; i < 12; ++i) {
            const Term_ *f = pool[pool.size() - 1 - rng() % 250];
            if (rng() % 2)
                f = m->make_not(f);
            if (rng() % 3 == 0)
                f = m->make_iff(pool[rng() % 40], f);
            env.assert_formula(f);
        }
    } else {
        std::vector<const Term_ *> pool = circuit(m, rng, 60, 3000);
        const Term_ *c = pool.back();
        const Term_ *x = m->make_constant(m->make_symbol("x", m->bool_type));
        const Term_ *y = m->make_constant(m->make_symbol("y", m->bool_type));
        env.assert_formula(m->make_iff(x, c));
        env.assert_formula(m->make_iff(y, m->make_not(c)));
        env.assert_formula(m->make_iff(x, y));
    }
    int r = env.check();
    row.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    row.conflicts += env.conflicts();
    if (r == 1)
        ++row.sat;
    else if (r == 0)
        ++row.unsat;
}

} // namespace

int main(int argc, char **argv)
{
    int n = argc > 1 ? std::atoi(argv[1]) : 200;
    if (n < 1) {
        std::fprintf(stderr, "usage: smtpre_solve [instances]\n");
        return 1;
    }
    for (const char *family : {"random", "dual"}) {
        int count = std::string(family) == "random" ? n : std::max(1, n / 10);
        for (Pipeline p : {NONE, DEFAULT, NNF}) {
            Row row;
            for (int s = 0; s < count; ++s)
                run(family, static_cast<uint64_t>(s), p, row);
            std::printf("%s,%s,%d,%d,%d,%llu,%.3f\n", family, pipeline_names[p], count, row.sat, row.unsat,
                        static_cast<unsigned long long>(row.conflicts), row.seconds);
        }
    }
    return 0;
}
