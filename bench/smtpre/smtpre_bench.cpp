// Runs each preprocessing stage on one large generated formula and prints
// one CSV line per stage: stage, input size parameter, seconds, and the
// number of terms in the term bank afterwards. The formulas are deep on
// purpose (long chains), so a recursive walk would overflow the stack.
// Usage: smtpre_bench [n]   (default 100000)
#include "smt/preprocessing/constraintencoder.h"
#include "smt/preprocessing/freecoder.h"
#include "smt/preprocessing/nnfgenerator.h"
#include "smt/preprocessing/normalizer.h"
#include "smt/preprocessing/rewritestack.h"
#include "smt/preprocessing/toplevelpropagator.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace trux;

namespace {

struct Env {
    TermManager mgr;
    StdTermSimplifier simp{&mgr};
    Env()
    {
        mgr.simplifier = &simp;
        mgr.simplification_enabled = true;
    }
    ~Env() { mgr.simplifier = nullptr; }
    const Term_ *var(const std::string &n, const Type *t) { return mgr.make_constant(mgr.make_symbol(n, t)); }
};

double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void line(const char *stage, long n, double s, const TermManager &m)
{
    std::printf("%s,%ld,%.3f,%lu\n", stage, n, s, static_cast<unsigned long>(m.bank->size()));
}

// x0 = f(x1) & x1 = f(x2) & ... & x(n-1) = f(xn) & x0 <= y with f
// uninterpreted (linear=false), or x(i) = x(i+1) + 1 (linear=true): every
// variable is substituted. Linear definitions are solved with make-time
// simplification off, so their values grow with the chain and rebuilding
// them costs time quadratic in its length.
void toplevel(long n, bool linear)
{
    Env e;
    std::vector<const Term_ *> x;
    for (long i = 0; i <= n; ++i) x.push_back(e.var("x" + std::to_string(i), e.mgr.int_type));
    const Symbol *fs = e.mgr.make_symbol("f", e.mgr.get_function_type({e.mgr.int_type}, e.mgr.int_type));
    const Term_ *f = e.mgr.make_leq(x[0], e.var("y", e.mgr.int_type));
    for (long i = n - 1; i >= 0; --i) {
        const Term_ *v = linear ? e.mgr.make_plus(x[i + 1], e.mgr.make_number(1))
                                : e.mgr.make_uninterpreted_function(fs, {x[i + 1]});
        f = e.mgr.make_and(e.mgr.make_equal(x[i], v), f);
    }
    RewriteStack st;
    ToplevelPropagator tp(&e.mgr, &st, false, true, true);
    auto t0 = std::chrono::steady_clock::now();
    tp(f, 0);
    line(linear ? "toplevel_propagation_linear" : "toplevel_propagation", n, since(t0), e.mgr);
}

// Alternating negated conjunctions and disjunctions, n deep.
void nnf(long n)
{
    Env e;
    const Term_ *t = e.var("p", e.mgr.bool_type);
    const Term_ *i = e.var("i", e.mgr.int_type);
    for (long k = 0; k < n; ++k) {
        const Term_ *a = e.mgr.make_equal(i, e.mgr.make_number(static_cast<int>(k)));
        t = e.mgr.make_not(k % 2 ? e.mgr.make_and(t, a) : e.mgr.make_or(a, t));
    }
    NNFGenerator g(&e.mgr);
    auto t0 = std::chrono::steady_clock::now();
    g(t);
    line("nnf_full", n, since(t0), e.mgr);
}

// A sum of n if-then-else terms over distinct conditions, under a bound.
void encoder(long n)
{
    Env e;
    const Term_ *sum = e.mgr.make_number(0);
    const Term_ *x = e.var("x", e.mgr.int_type);
    for (long k = 0; k < n; ++k) {
        const Term_ *c = e.var("c" + std::to_string(k), e.mgr.bool_type);
        sum = e.mgr.make_plus(sum, e.mgr.make_term_ite(c, x, e.mgr.make_number(static_cast<int>(k))));
    }
    const Term_ *f = e.mgr.make_leq(sum, e.mgr.make_number(7));
    ConstraintEncoder::config cfg;
    cfg.ite_simplification = true;
    ConstraintEncoder enc(&e.mgr, cfg, nullptr);
    auto t0 = std::chrono::steady_clock::now();
    enc(f);
    line("constraint_encoder", n, since(t0), e.mgr);
}

// A chain of bit-vector sums of n fresh inputs compared with a numeral:
// everything collapses into one proxy.
void freecoder(long n)
{
    Env e;
    const Type *bv = e.mgr.get_bv_type(16);
    const Term_ *s = e.var("b0", bv);
    for (long k = 1; k < n; ++k) s = e.mgr.make_bv_add(s, e.var("b" + std::to_string(k), bv));
    const Term_ *f = e.mgr.make_bv_ult(s, e.mgr.make_bv_number(QNumber(100), 16));
    RewriteStack st;
    FreeCoder fc(&e.mgr, &st);
    auto t0 = std::chrono::steady_clock::now();
    fc.open_session();
    const Term_ *r = fc(f);
    const Term_ *rest = nullptr;
    fc.close_session(rest);
    line("free_coder", n, since(t0), e.mgr);
    if (r->arity() != 0) std::printf("# unexpected free coder result\n");
}

// Products of n factors in varying bracketings under the default mask.
void normalizer(long n)
{
    Env e;
    std::vector<const Term_ *> v;
    for (int k = 0; k < 16; ++k) v.push_back(e.var("m" + std::to_string(k), e.mgr.int_type));
    const Term_ *f = e.mgr.true_term;
    for (long k = 0; k < n; ++k) {
        const Term_ *p = e.mgr.make_times(e.mgr.make_times(v[k % 16], v[(k * 7) % 16]), v[(k * 3) % 16]);
        f = e.mgr.make_and(f, e.mgr.make_leq(p, e.mgr.make_number(static_cast<int>(k))));
    }
    Configuration cfg;
    TermNormalizer norm(&e.mgr);
    register_preprocessing_normalizations(&cfg, &norm, nullptr);
    auto t0 = std::chrono::steady_clock::now();
    norm(f);
    line("normalizer", n, since(t0), e.mgr);
}

} // namespace

int main(int argc, char **argv)
{
    long n = argc > 1 ? std::atol(argv[1]) : 100000;
    std::printf("stage,n,seconds,terms\n");
    toplevel(n, false);
    toplevel(n / 10, true);
    nnf(n);
    encoder(n);
    freecoder(n);
    normalizer(n / 10);
    return 0;
}
