// Parameter synthesis of the SMT IC3 library: the cardinality network
// against its truth table, and regions of small parametric systems
// against brute force (each valuation's instance proved by plain IC3),
// with and without abstraction, layered and monotonic; regions over real
// parameters against hand-computed ones.
#include "ic3smt/ic3smtparam.h"
#include "ic3smt/ic3truxsolver.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/paramregion.h"
#include "ic3smt/transitionsystem.h"
#include "ic3smt/truxic3.h"
#include "smt/api/environment.h"
#include "tests/ic3smt/ic3smt_fixture.h"

#include <algorithm>
#include <random>
#include <sstream>
#include <set>

namespace trux::ic3::testing {
namespace {

class ParamTest : public Ic3Fixture {
protected:
    // Whether f holds under the Boolean assignment of the variables.
    bool eval(const Term_ *f, const std::vector<const Term_ *> &vars, unsigned bits)
    {
        Configuration c;
        trux::Environment e(&c, tm, false);
        e.assert_formula(f);
        for (size_t i = 0; i < vars.size(); ++i) e.assert_formula((bits >> i) & 1 ? vars[i] : tm->make_not(vars[i]));
        return e.check() == 1;
    }
    bool equivalent(const Term_ *a, const Term_ *b)
    {
        Configuration c;
        trux::Environment e(&c, tm, false);
        e.assert_formula(tm->make_not(tm->make_iff(a, b)));
        return e.check() == 0;
    }

    struct System {
        std::vector<std::pair<const Term_ *, const Term_ *>> vars;
        const Term_ *init, *trans, *prop;
        std::vector<const Term_ *> params;
    };
    ic3::Environment::PropKind prop_kind = ic3::Environment::INVARIANT;
    void load(const System &s, const Term_ *extra_init, bool with_params)
    {
        env.reset(new ic3::Environment(&solver));
        for (const auto &v : s.vars) env->add_state_var(v.first, v.second);
        env->set_init(extra_init ? tm->make_and(s.init, extra_init) : s.init);
        env->set_trans(s.trans);
        env->add_property(s.prop, prop_kind);
        if (with_params) {
            for (const Term_ *p : s.params) env->add_param(p);
        }
    }
    // The region of the system by the given mode, options as name/value.
    const Term_ *region(const System &s, int mode, const std::vector<std::pair<std::string, std::string>> &opts,
                        bool *holds = nullptr)
    {
        load(s, nullptr, true);
        for (const auto &o : opts) env->set_option(o.first, o.second);
        env->initialize(mode);
        bool r = env->prove(0);
        if (holds) *holds = r;
        if (!r) return tm->false_term;
        const Witness &w = env->witness();
        EXPECT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0].size(), 1u);
        return lit_to_term(tm, w[0][0]);
    }
    // Brute force: each valuation's instance proved by plain IC3 (the
    // parameters kept constant by the transition relation).
    std::string oracle(const System &s)
    {
        std::string out;
        const Term_ *keep = tm->true_term;
        for (const Term_ *p : s.params) keep = tm->make_and(keep, tm->make_iff(p, var(p->to_str() + ".n", tm->bool_type)));
        System inst = s;
        inst.trans = tm->make_and(s.trans, keep);
        for (const Term_ *p : s.params) inst.vars.emplace_back(p, var(p->to_str() + ".n", tm->bool_type));
        for (unsigned v = 0; v < (1u << s.params.size()); ++v) {
            const Term_ *a = tm->true_term;
            for (size_t i = 0; i < s.params.size(); ++i)
                a = tm->make_and(a, (v >> i) & 1 ? s.params[i] : tm->make_not(s.params[i]));
            load(inst, a, false);
            env->initialize(0);
            out += env->prove(0) ? "1" : "0";
        }
        return out;
    }
    std::string table(const Term_ *region, const std::vector<const Term_ *> &params)
    {
        std::string out;
        for (unsigned v = 0; v < (1u << params.size()); ++v) out += eval(region, params, v) ? "1" : "0";
        return out;
    }
};

TEST_F(ParamTest, SortingNetworkAndAtMost)
{
    std::vector<const Term_ *> vars;
    for (int i = 0; i < 9; ++i) vars.push_back(bvar("c" + std::to_string(i)));
    ModelManager mm(tm);
    auto positive = [](const std::vector<const Term_ *> &ts) {
        std::vector<TheoryLit> lits;
        for (const Term_ *t : ts) lits.emplace_back(t, false);
        return lits;
    };
    for (size_t n = 1; n <= 9; ++n) {
        std::vector<const Term_ *> in(vars.begin(), vars.begin() + n), out;
        const std::vector<TheoryLit> in_lits = positive(in);
        CardManager::make_sorting(tm, in, out);
        ASSERT_EQ(out.size(), n);
        // Every assignment for n up to 6, a sample beyond.
        for (unsigned bits = 0; bits < (1u << n); bits += n <= 6 ? 1 : 37) {
            int ones = __builtin_popcount(bits);
            for (size_t j = 0; j < n; ++j) EXPECT_EQ(eval(out[j], in, bits), static_cast<int>(j) < ones) << n << " " << j;
        }
        for (unsigned long negate : {0ul, 1ul}) {
            CardManager card{&mm, &in_lits, negate};
            for (unsigned k = 0; k <= n; ++k) {
                const Term_ *a = card.make_atmost(k);
                for (unsigned bits = 0; bits < (1u << n); bits += n <= 5 ? 1 : 29) {
                    int count = negate ? static_cast<int>(n) - __builtin_popcount(bits) : __builtin_popcount(bits);
                    EXPECT_EQ(eval(a, in, bits), count <= static_cast<int>(k)) << n << " " << k << " " << negate;
                }
            }
        }
    }
    std::vector<TheoryLit> none;
    CardManager empty{&mm, &none, 0};
    EXPECT_EQ(empty.make_atmost(0), tm->true_term);
    EXPECT_EQ(empty.make_atmost(3), tm->true_term);
    std::vector<const Term_ *> abc(vars.begin(), vars.begin() + 3);
    const std::vector<TheoryLit> abc_lits = positive(abc);
    CardManager three{&mm, &abc_lits, 1};
    EXPECT_EQ(three.make_atmost(3), tm->true_term);
    EXPECT_TRUE(equivalent(three.make_atmost(0), tm->make_and(abc[0], tm->make_and(abc[1], abc[2]))));
    // A negative input literal: without negate it counts as itself (the
    // input NOT a counted when a is false); with negate every input counts
    // as the negation of its atom, whatever its sign, so NOT a is counted
    // when a is false as well. Bound 0 without negate is the conjunction of
    // the complements in input order, the bare atom for the negative input.
    std::vector<TheoryLit> mixed{TheoryLit(abc[0], true), TheoryLit(abc[1], false), TheoryLit(abc[2], false)};
    EXPECT_EQ(CardManager({&mm, &mixed, 0}).make_atmost(0),
              tm->make_and(tm->make_and(tm->make_and(tm->true_term, abc[0]), tm->make_not(abc[1])),
                           tm->make_not(abc[2])));
    for (unsigned long negate : {0ul, 1ul}) {
        CardManager card{&mm, &mixed, negate};
        for (unsigned k = 0; k <= 3; ++k) {
            const Term_ *a = card.make_atmost(k);
            for (unsigned bits = 0; bits < 8; ++bits) {
                int count = 0;
                for (int i = 0; i < 3; ++i) {
                    const bool atom = ((bits >> i) & 1) != 0;
                    count += negate ? !atom : (i == 0 ? !atom : atom);
                }
                EXPECT_EQ(eval(a, abc, bits), count <= static_cast<int>(k)) << k << " " << negate << " " << bits;
            }
        }
    }
}

// Random systems: three Boolean parameters, two Boolean state variables
// and a counter 0..3 (a real: parameter synthesis refuses integers); each
// region (plain, abstract, with and without trace blocking) must equal the
// brute-force table.
TEST_F(ParamTest, RandomSystemsAgreeWithBruteForce)
{
    std::mt19937 rng(2718);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const Term_ *p[] = {bvar("p0"), bvar("p1"), bvar("p2")};
    const Term_ *a = bvar("a"), *b = bvar("b"), *x = rvar("x");
    const Term_ *an = bvar("a.n"), *bn = bvar("b.n"), *xn = rvar("x.n");
    auto lit = [&]() -> const Term_ * {
        const Term_ *atoms[] = {p[0], p[1], p[2], a, b, parse("(<= x 1.0)"), parse("(= x 3.0)")};
        const Term_ *t = atoms[pick(7)];
        return pick(2) ? tm->make_not(t) : t;
    };
    auto expr = [&]() {
        const Term_ *e = lit();
        for (int i = pick(3); i > 0; --i) e = pick(2) ? tm->make_and(e, lit()) : tm->make_or(e, lit());
        return e;
    };
    int checks = 0;
    for (int round = 0; round < 30; ++round) {
        System s;
        s.vars = {{a, an}, {b, bn}, {x, xn}};
        s.params = {p[0], p[1], p[2]};
        s.init = tm->make_and(tm->make_iff(a, expr()), tm->make_and(tm->make_not(b), parse("(= x 0.0)")));
        const Term_ *up = tm->make_and(expr(), parse("(< x 3.0)")), *down = tm->make_and(expr(), parse("(> x 0.0)"));
        const Term_ *xnext =
            tm->make_term_ite(up, parse("(+ x 1.0)"), tm->make_term_ite(down, parse("(- x 1.0)"), x));
        s.trans = tm->make_and(tm->make_and(tm->make_iff(an, expr()), tm->make_iff(bn, expr())), tm->make_equal(xn, xnext));
        s.prop = expr();
        const std::string expected = oracle(s);
        for (int mode : {2, 3}) {
            for (const char *ptrace : {"false", "true"}) {
                const Term_ *r = region(s, mode, {{"ic3param.param_blk_ptrace", ptrace}});
                EXPECT_EQ(table(r, s.params), expected) << "round " << round << " mode " << mode << " " << r->to_str();
                ++checks;
            }
        }
        // With abstraction the regions come from the chain's cubes, also
        // when the refiner decides only whether its last cube is reached.
        const Term_ *r = region(s, 3, {{"vexil.refine_consider_trace", "false"}});
        EXPECT_EQ(table(r, s.params), expected) << "round " << round << " without the trace " << r->to_str();
        ++checks;
    }
    RecordProperty("oracle_checks", checks);
}

// A liveness property is searched like an invariant one: a stays true
// from some step on exactly when q holds (a alternates otherwise).
TEST_F(ParamTest, LivenessPropertyRegions)
{
    prop_kind = ic3::Environment::LIVENESS;
    const Term_ *q = bvar("q"), *a = bvar("a"), *an = bvar("a.n");
    System s;
    s.vars = {{a, an}};
    s.params = {q};
    s.init = tm->make_not(a);
    s.trans = tm->make_iff(an, tm->make_or(q, tm->make_not(a)));
    s.prop = a;
    for (int mode : {2, 3}) {
        bool holds = false;
        const Term_ *r = region(s, mode, {}, &holds);
        EXPECT_TRUE(holds) << "mode " << mode;
        EXPECT_EQ(table(r, s.params), "01") << "mode " << mode << " " << r->to_str();
    }
}

// Three components (true: working); the bad state is reached once two
// have failed: monotonic, good exactly when at most one failed.
TEST_F(ParamTest, MonotonicLayersAndBound)
{
    const Term_ *c[] = {bvar("m0"), bvar("m1"), bvar("m2")};
    const Term_ *bad = bvar("bad"), *badn = bvar("bad.n");
    System s;
    s.vars = {{bad, badn}};
    s.params = {c[0], c[1], c[2]};
    s.init = tm->make_not(bad);
    const Term_ *two = tm->false_term;
    for (int i = 0; i < 3; ++i) {
        for (int j = i + 1; j < 3; ++j) two = tm->make_or(two, tm->make_and(tm->make_not(c[i]), tm->make_not(c[j])));
    }
    s.trans = tm->make_iff(badn, tm->make_or(bad, two));
    s.prop = tm->make_not(bad);
    const std::string expected = oracle(s);
    EXPECT_EQ(expected, "00010111");
    struct Regions : Prover::ParamRegionCallback {
        std::vector<const Term_ *> regions;
        std::vector<int> layers;
        bool operator()(const Term_ *r) const override
        {
            const_cast<Regions *>(this)->regions.push_back(r);
            return true;
        }
        bool operator()(int k) const override
        {
            const_cast<Regions *>(this)->layers.push_back(k);
            return true;
        }
    };
    for (int mode : {2, 3}) {
        for (const char *layering : {"false", "true"}) {
            Regions cb;
            load(s, nullptr, true);
            env->set_option("ic3param.param_monotonic", "true");
            env->set_option("ic3param.param_monotonic_layering", layering);
            env->set_param_region_callback(&cb);
            env->initialize(mode);
            ASSERT_TRUE(env->prove(0));
            const Term_ *r = lit_to_term(tm, env->witness()[0][0]);
            EXPECT_EQ(table(r, s.params), expected) << mode << layering;
            // Every reported bad region holds bad valuations only.
            for (const Term_ *b : cb.regions) {
                const std::string t = table(b, s.params);
                for (size_t i = 0; i < t.size(); ++i) EXPECT_FALSE(t[i] == '1' && expected[i] == '1') << b->to_str();
            }
            if (std::string(layering) == "true") {
                ASSERT_FALSE(cb.layers.empty());
                EXPECT_EQ(cb.layers.front(), 0);
                // Three bad regions (trace blocking reports a Boolean
                // counterexample's region a second time).
                std::set<const Term_ *> distinct(cb.regions.begin(), cb.regions.end());
                EXPECT_EQ(distinct.size(), 3u);
                // Each layer after the first starts from the clauses of the
                // one before.
                ASSERT_GE(cb.layers.size(), 2u);
                const auto *param = dynamic_cast<const IC3SmtParam *>(env->prover());
                ASSERT_NE(param, nullptr);
                EXPECT_GT(param->num_learnt_clauses_kept(), 0u);
                // The prover's figures end with the five parameter counters
                // (the library adds its own after them).
                std::vector<std::string> names;
                for (const auto &st : env->stats()) names.push_back(st.first);
                auto at = std::find(names.begin(), names.end(), "num_bad_param_regions");
                ASSERT_LE(at + 5, names.end());
                EXPECT_EQ(std::vector<std::string>(at, at + 5),
                          (std::vector<std::string>{"num_bad_param_regions", "num_bad_param_traces", "block_param_region_time",
                                                    "block_param_trace_time", "param_region_minimization_time"}));
            }
        }
    }
    // At most one false parameter: valuations with more are not asked.
    load(s, nullptr, true);
    env->set_option("ic3param.param_monotonic", "true");
    env->set_option("ic3param.param_monotonic_atmost", "0");
    env->initialize(2);
    ASSERT_TRUE(env->prove(0));
    EXPECT_EQ(table(lit_to_term(tm, env->witness()[0][0]), s.params), "11111111");
    EXPECT_EQ(env->get_property(0), s.prop);
}

TEST_F(ParamTest, RealParametersAndEdgeCases)
{
    const Term_ *x = rvar("rx"), *xn = rvar("rx.n"), *p = rvar("rp");
    // x counts up to 10 and stays: x <= p holds exactly when p >= 10.
    System s;
    s.vars = {{x, xn}};
    s.params = {p};
    s.init = parse("(= rx 0.0)");
    s.trans = parse("(= rx.n (ite (< rx 10.0) (+ rx 1.0) rx))");
    s.prop = parse("(<= rx rp)");
    EXPECT_TRUE(equivalent(region(s, 2, {}), parse("(<= 10.0 rp)")));
    // x grows by p >= 5 from 0 while below 10, bad above 20: good exactly
    // when p <= 20. The counterexample's first cube (x < 10 and x + p > 20)
    // has states of every p > 10; only those that are initial (x = 0) make
    // the bad region, p > 20.
    s.init = parse("(and (= rx 0.0) (<= 5.0 rp))");
    s.trans = parse("(= rx.n (ite (< rx 10.0) (+ rx rp) rx))");
    s.prop = parse("(<= rx 20.0)");
    EXPECT_TRUE(equivalent(region(s, 2, {{"ic3param.param_blk_ptrace", "false"}}), parse("(and (<= 5.0 rp) (<= rp 20.0))")));
    // Initial values between 0 and p, x constant: x <= 5 holds exactly
    // when p <= 5; the final region keeps only the values with an initial
    // state (p >= 0), unless ic3param.param_minreg is off.
    s.init = parse("(and (<= 0.0 rx) (<= rx rp))");
    s.trans = parse("(= rx.n rx)");
    s.prop = parse("(<= rx 5.0)");
    EXPECT_TRUE(equivalent(region(s, 2, {}), parse("(and (<= 0.0 rp) (<= rp 5.0))")));
    // A monotonic run needs Boolean parameters: the region extractor
    // refuses a real one before the solver is asked to prefer it.
    try {
        region(s, 2, {{"ic3param.param_monotonic", "true"}});
        ADD_FAILURE() << "monotonic run over a real parameter";
    } catch (std::exception &e) {
        EXPECT_NE(std::string(e.what()).find("non-Boolean parameters incompatible with monotonic option"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(equivalent(region(s, 2, {{"ic3param.param_minreg", "false"}}), parse("(<= rp 5.0)")));
    // Never good; abstraction refuses real parameters.
    s.prop = parse("(< rx 0.0)");
    bool holds = true;
    region(s, 2, {}, &holds);
    EXPECT_FALSE(holds);
    load(s, nullptr, true);
    env->initialize(3);
    try {
        env->prove(0);
        ADD_FAILURE() << "a real parameter over implicit abstraction";
    } catch (Prover::error &e) {
        EXPECT_NE(std::string(e.what()).find("Only Boolean parameters allowed with implicit abstraction"), std::string::npos)
            << e.what();
    }
    // No parameters: the first counterexample is final.
    s.params.clear();
    s.init = parse("(= rx 1.0)");
    region(s, 2, {}, &holds);
    EXPECT_FALSE(holds);
    // Always good: the region is true, minimised the values with an
    // initial state.
    s.params = {p};
    s.init = parse("(and (<= 0.0 rx) (<= rx rp))");
    s.prop = parse("(<= 0.0 rx)");
    EXPECT_EQ(region(s, 2, {{"ic3param.param_minreg", "false"}}), tm->true_term);
    EXPECT_TRUE(equivalent(region(s, 2, {}), parse("(<= 0.0 rp)")));
}

// The bad region of a whole trace (trace blocking): x grows by an input
// between 0 and p from 0, bad above 10; the trace's first cube has x = 0
// and p >= 4, its second
// x >= 3 and p >= 3. The length limit picks the target: the first cube
// (limit 0), the second at step 1 (limit 1), the bad states within three
// steps (no limit); the pivot budget stops the projection.
TEST_F(ParamTest, TraceRegionsByLengthAndPivotBudget)
{
    const Term_ *x = rvar("tx"), *xn = rvar("tx.n"), *p = rvar("tp");
    rvar("ti");
    System s;
    s.vars = {{x, xn}};
    s.params = {p};
    s.init = parse("(= tx 0.0)");
    s.trans = parse("(and (<= 0.0 ti) (<= ti tp) (= tx.n (+ tx ti)))");
    s.prop = parse("(<= tx 10.0)");
    load(s, nullptr, true);
    env->initialize(2);
    auto lits = [&](const char *text) {
        Cube c;
        std::vector<const Term_ *> conj = {parse(text)};
        while (conj.back()->symbol == tm->and_symbol) {
            const Term_ *t = conj.back();
            conj.pop_back();
            for (uint64_t i = 0; i < t->arity(); ++i) conj.push_back(t->children[i]);
        }
        for (const Term_ *t : conj) c.push_back(term_to_lit(tm, t));
        return c;
    };
    const Witness trace = {lits("(and (<= tx 0.0) (<= 0.0 tx) (<= 4.0 tp))"), lits("(and (<= 3.0 tx) (<= 3.0 tp))"),
                           lits("(< 10.0 tx)")};
    OptionsManager &o = env->options();
    auto extract = [&](const char *maxlen, const char *maxpiv) {
        o.set_option("ic3param", "param_blktrace_maxlen", maxlen);
        o.set_option("ic3param", "param_blktrace_maxpiv", maxpiv);
        o.update_options(env->model().features());
        ParamRegionExtractor ex(&env->model(), &o);
        ex.initialize(s.prop, s.params);
        return ex.extract_region(trace, false);
    };
    struct Case {
        const char *maxlen, *constraint;
    } cases[] = {{"0", "(< tp 4.0)"}, {"1", "(< tp 3.0)"}, {"4294967295", "(<= (* 3.0 tp) 10.0)"}, {"7", "(<= (* 3.0 tp) 10.0)"}};
    for (const Case &c : cases) {
        const Term_ *r = extract(c.maxlen, "0");
        ASSERT_NE(r, nullptr) << c.maxlen;
        EXPECT_TRUE(equivalent(r, parse(c.constraint))) << c.maxlen << " " << r->to_str();
    }
    // A budget of one pivot does not cover the projection of the
    // unrolled trace: no region; a generous one changes nothing.
    EXPECT_EQ(extract("4294967295", "1"), nullptr);
    EXPECT_TRUE(equivalent(extract("4294967295", "100000"), parse("(<= (* 3.0 tp) 10.0)")));
    // The enumeration reports through the logger of its solver, whose
    // verbosity the quantifier-elimination role sets.
    o.set_option("parvend-qelim", "verbosity", "4");
    o.set_option("parvend-qelim", "debug.log_sections", "EXISTELIM");
    ::testing::internal::CaptureStdout();
    extract("4294967295", "0");
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("; projecting model: 1..."), std::string::npos) << log;
}

// Trace projection over integers: x starts at 0 and grows by 0 or 2 (an
// integer input y), bad when x meets p; within two steps x is 0, 2 or 4.
// Read over the rationals the projection would call every p in [0, 4]
// bad; p = 1 and p = 3 are good. With a conditional step the eliminated
// input must not stay behind in the constraint either.
TEST_F(ParamTest, TraceRegionsOverIntegers)
{
    const Term_ *x = ivar("ix"), *xn = ivar("ix.n"), *p = ivar("ip");
    ivar("iy");
    System s;
    s.vars = {{x, xn}};
    s.params = {p};
    s.init = parse("(= ix 0)");
    s.prop = parse("(not (= ix ip))");
    const Witness trace = {{term_to_lit(tm, parse("(<= ix 0)")), term_to_lit(tm, parse("(<= 0 ix)"))},
                           {term_to_lit(tm, parse("(= ix ip)"))}};
    for (const char *trans : {"(and (<= 0 iy) (<= iy 1) (= ix.n (+ ix (* 2 iy))))",
                              "(and (<= 0 iy) (<= iy 1) (= ix.n (ite (<= ix 3) (+ ix (* 2 iy)) ix)))"}) {
        s.trans = parse(trans);
        load(s, nullptr, true);
        env->initialize(2);
        OptionsManager &o = env->options();
        o.set_option("ic3param", "param_blktrace_maxlen", "4294967295");
        o.update_options(env->model().features());
        ParamRegionExtractor ex(&env->model(), &o);
        ex.initialize(s.prop, s.params);
        const Term_ *c = ex.extract_region(trace, false);
        ASSERT_NE(c, nullptr) << trans;
        std::vector<const Term_ *> left;
        ex.get_vars(c, left);
        EXPECT_EQ(left, std::vector<const Term_ *>{p}) << c->to_str();
        EXPECT_TRUE(equivalent(c, parse("(not (or (= ip 0) (= ip 2) (= ip 4)))"))) << trans << " " << c->to_str();
    }
}

// After a blocked region the whole obligation queue goes only with
// ic3param.param_blk_preg_qflush; the region is the same either way.
TEST_F(ParamTest, QueueFlushAfterBlockedRegion)
{
    const Term_ *x = rvar("qx"), *xn = rvar("qx.n"), *p = rvar("qp");
    System s;
    s.vars = {{x, xn}};
    s.params = {p};
    // x counts up to 4 and stays: x <= p holds exactly when p >= 4.
    s.init = parse("(= qx 0.0)");
    s.trans = parse("(= qx.n (ite (< qx 4.0) (+ qx 1.0) qx))");
    s.prop = parse("(<= qx qp)");
    std::string calls[2];
    for (int flush = 0; flush < 2; ++flush) {
        const Term_ *r = region(s, 2, {{"ic3param.param_blk_preg_qflush", flush ? "true" : "false"}});
        EXPECT_TRUE(equivalent(r, parse("(<= 4.0 qp)"))) << r->to_str();
        for (const auto &st : env->stats()) {
            if (st.first == "num_try_blocking") calls[flush] = st.second;
        }
    }
    EXPECT_NE(calls[0], calls[1]);
    // The progress line ends with the regions blocked, "/" and the traces
    // (trace blocking is on), and "<bound>" only with a bound.
    load(s, nullptr, true);
    env->set_verbosity(3);
    env->initialize(2);
    ::testing::internal::CaptureStderr();
    env->prove(0);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(" [1/1]\n"), std::string::npos) << log;
    // The blocked constraint is logged at verbosity 3 in SMT-LIB text.
    EXPECT_NE(log.find("blocked bad region: (not "), std::string::npos) << log;
    EXPECT_EQ(log.find(">]"), std::string::npos);
}

// The parameter figures of the frame line: regions, traces with trace
// blocking, the bound when there is one; the text is flushed and the line
// left open. Nothing without a handler, and a muted message stays silent
// (the flush would end it, and the line's end would print alone).
TEST_F(ParamTest, ProgressFigures)
{
    struct SyncCounter : std::stringbuf {
        int syncs = 0;
        int sync() override
        {
            ++syncs;
            return std::stringbuf::sync();
        }
    } buf;
    std::ostream out(&buf);
    Logger log;
    log.set_stream(&out);
    log.set_verbosity(3);
    log.enable_all_sections(true);
    OptionsManager opts;
    IC3State st;
    st.options = &opts;
    ParamCexHandler handler(nullptr, &opts);
    handler.num_traces = 3;
    IC3SmtParamProgressPrinter<ParamCexHandler> printer;
    printer.init(&st);
    printer.cex_handler = &handler;
    struct Case {
        bool ptrace;
        int atmost;
        unsigned regions;
        const char *text;
    };
    for (const Case &c : {Case{true, 2, 12, " [12/3<2>]"}, Case{false, -1, 5, " [5]"}, Case{true, -1, 0, " [0/3]"},
                          Case{false, 0, 1, " [1<0>]"}}) {
        opts.ic3param.param_blk_ptrace = c.ptrace;
        printer.atmost = c.atmost;
        handler.num_regions = c.regions;
        buf.str("");
        const int syncs = buf.syncs;
        printer(log);
        EXPECT_EQ(buf.str(), c.text);
        EXPECT_EQ(buf.syncs, syncs + 1) << c.text;
    }
    buf.str("");
    printer.cex_handler = nullptr;
    printer(log);
    EXPECT_EQ(buf.str(), "");
    printer.cex_handler = &handler;
    log.enable_all_sections(false);
    log.enable_section("other");
    log("IC3") << "   3 : 1";
    printer(log);
    log << endlog;
    EXPECT_EQ(buf.str(), "");
}

// Binding the abstraction's parameter initializer to a run makes the
// abstraction start from the model as it is, and the options stay so; the
// concrete one leaves them. The statistics of each mode hold its own
// engine figures only.
TEST_F(ParamTest, AbstractRunsStartFromTheModelAsItIs)
{
    // Not purely Boolean: the factory keeps the abstraction.
    const Term_ *q = bvar("q"), *a = bvar("a"), *an = bvar("a.n"), *x = rvar("ax"), *xn = rvar("ax.n");
    System s;
    s.vars = {{a, an}, {x, xn}};
    s.params = {q};
    s.init = tm->make_and(tm->make_not(a), parse("(= ax 0.0)"));
    s.trans = tm->make_and(tm->make_iff(an, tm->make_and(a, q)), parse("(= ax.n (+ ax 1.0))"));
    s.prop = tm->make_or(tm->make_not(a), parse("(< ax 0.0)"));
    for (int mode : {2, 3}) {
        load(s, nullptr, true);
        env->set_option("vexil.max_init_preds", "5");
        env->set_option("vexil.add_initial_reset", "true");
        env->set_option("vexil.make_simple_property", "true");
        env->initialize(mode);
        ASSERT_TRUE(env->prove(0));
        EXPECT_EQ(lit_to_term(tm, env->witness()[0][0]), tm->true_term);
        // The engine's figures of the mode, then the parameter counters.
        std::vector<std::string> names;
        for (const auto &st : env->stats()) names.push_back(st.first);
        // The environment's own figures close the list.
        while (!names.empty() && (names.back() == "total_time" || names.back() == "mem_used_mb")) names.pop_back();
        const std::vector<std::string> mode_figures =
            mode == 3 ? std::vector<std::string>{"num_predicates", "num_refinements", "refinement_time"}
                      : std::vector<std::string>{"num_smt_generalizations", "smt_generalization_time",
                                                 "num_smt_preimages", "smt_preimage_time"};
        std::vector<std::string> tail = mode_figures;
        for (const char *n : {"num_bad_param_regions", "num_bad_param_traces", "block_param_region_time",
                              "block_param_trace_time", "param_region_minimization_time"}) {
            tail.push_back(n);
        }
        ASSERT_GE(names.size(), tail.size());
        EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<long>(tail.size()), names.end()), tail) << mode;
        for (const char *other : {"num_smt_generalizations", "num_predicates", "num_minimization_checks"}) {
            const bool expected = std::find(mode_figures.begin(), mode_figures.end(), other) != mode_figures.end();
            EXPECT_EQ(std::find(names.begin(), names.end(), other) != names.end(), expected) << mode << " " << other;
        }
        EXPECT_EQ(env->options().vexil.max_init_preds, mode == 3 ? 0 : 5);
        EXPECT_EQ(env->options().vexil.add_initial_reset, mode != 3);
        EXPECT_EQ(env->options().vexil.make_simple_property, mode != 3);
    }
}

// The initializer of a parameter run: after the engine's encoding, with
// monotonic parameters the value true of each parameter is what the
// solver tries first; without, the solver keeps its own choice.
TEST_F(ParamTest, MonotonicInitializerPrefersTrueParameters)
{
    const Term_ *p0 = bvar("ip0"), *p1 = bvar("ip1"), *r = rvar("ir"), *a = bvar("ia"), *an = bvar("ia.n");
    TransitionSystem ts(tm);
    ts.add_state_var(a, an);
    ts.set_init(tm->make_not(a));
    ts.set_trans(tm->make_iff(an, a));
    ts.add_property(tm->make_not(a), Property::INVARIANT);
    ts.add_parameter(p0);
    ts.add_parameter(p1);
    ModelManager m(tm);
    m.init(ts);
    for (bool monotonic : {true, false}) {
        OptionsManager opts;
        opts.update_options(m.features());
        opts.ic3param.param_monotonic = monotonic;
        IC3State st;
        st.options = &opts;
        st.model = &m;
        st.prop_idx = 0;
        IC3SmtParamInitializer init;
        int built = 0;
        IC3LabelledSolverAdapter *adapter = nullptr;
        init.build = [&]() {
            ++built;
            adapter = new IC3LabelledSolverAdapter(tm, 0);
            st.solver = adapter;
            adapter->trux().add(tm->make_or(p0, p1));
        };
        init.init(&st);
        init();
        ASSERT_EQ(built, 1);
        ASSERT_EQ(adapter->trux().solve({}), l_True);
        const bool both = adapter->trux().model_value(p0) == l_True && adapter->trux().model_value(p1) == l_True;
        EXPECT_EQ(both, monotonic);
    }
    // Its init, when IC3 starts, initialises the counterexample handler
    // first: bound to the run's state, with a region extractor over the
    // property at the state's index.
    OptionsManager opts;
    opts.update_options(m.features());
    {
        IC3State st;
        st.options = &opts;
        st.model = &m;
        st.prop_idx = 0;
        IC3SmtParamCexHandler handler(&m, &opts);
        EXPECT_EQ(handler.get_param_region().first, nullptr);
        IC3SmtParamInitializer init;
        init.cex_handler = &handler;
        init.init(&st);
        EXPECT_EQ(handler.state, &st);
        EXPECT_NE(handler.get_param_region().first, nullptr);
    }
    // Before any run: no region (one clause with the undefined literal),
    // no trace (the caller's vector untouched).
    IC3SmtParam prover(nullptr, &m, &opts);
    Witness w{{TheoryLit(a, false)}, {}};
    EXPECT_FALSE(prover.get_final_invariant(w));
    EXPECT_EQ(w, Witness{{TheoryLit()}});
    EXPECT_EQ(prover.get_counterexample_trace(w), -2);
    EXPECT_EQ(w, Witness{{TheoryLit()}});
    {
        // Every parameter goes to the solver in model order, the real one
        // too (a run never gets there: the region extractor refuses it
        // first); the solver refuses it.
        ModelManager mr(tm);
        ts.add_parameter(r);
        mr.init(ts);
        OptionsManager ropts;
        ropts.update_options(mr.features());
        ropts.ic3param.param_monotonic = true;
        IC3State rst;
        rst.options = &ropts;
        rst.model = &mr;
        rst.prop_idx = 0;
        IC3SmtParamInitializer rinit;
        rinit.build = [&]() { rst.solver = new IC3LabelledSolverAdapter(tm, 0); };
        rinit.init(&rst);
        EXPECT_THROW(rinit(), std::exception);
    }
}

// Trace projection through a conditional step over the reals: x starts at
// 0 and grows by an input y in [0, 1] while at most 3, bad once p <= x;
// within two steps x reaches [0, 2], so the bad region is p <= 2, with or
// without the condition. Projected with the term if-then-else left in
// place, the eliminated input stays behind in the constraint.
TEST_F(ParamTest, TraceRegionsThroughConditionalSteps)
{
    const Term_ *x = rvar("qx"), *xn = rvar("qx.n"), *p = rvar("qp");
    rvar("qy");
    System s;
    s.vars = {{x, xn}};
    s.params = {p};
    s.init = parse("(= qx 0.0)");
    s.prop = parse("(< qx qp)");
    const Witness trace = {{term_to_lit(tm, parse("(<= qx 0.0)")), term_to_lit(tm, parse("(<= 0.0 qx)"))},
                           {term_to_lit(tm, parse("(<= qp qx)"))}};
    for (const char *trans : {"(and (<= 0.0 qy) (<= qy 1.0) (= qx.n (+ qx qy)))",
                              "(and (<= 0.0 qy) (<= qy 1.0) (= qx.n (ite (<= qx 3.0) (+ qx qy) qx)))"}) {
        s.trans = parse(trans);
        load(s, nullptr, true);
        env->initialize(2);
        OptionsManager &o = env->options();
        o.set_option("ic3param", "param_blktrace_maxlen", "4294967295");
        o.update_options(env->model().features());
        ParamRegionExtractor ex(&env->model(), &o);
        ex.initialize(s.prop, s.params);
        const Term_ *c = ex.extract_region(trace, false);
        ASSERT_NE(c, nullptr) << trans;
        std::vector<const Term_ *> left;
        ex.get_vars(c, left);
        EXPECT_EQ(left, std::vector<const Term_ *>{p}) << c->to_str();
        EXPECT_TRUE(equivalent(c, parse("(not (<= qp 2.0))"))) << trans << " " << c->to_str();
    }
}

// Boolean regions are the parameter literals of the first cube: no
// parameter gives the false term, as does a monotonic cube whose parameters
// are all true; a cube p, not q gives the clause (not p) or q. The final
// region keeps one of two equal clauses and drops a clause that another
// subsumes; the raw region stays the plain conjunction.
TEST_F(ParamTest, BooleanRegionsAndFinalClauses)
{
    const Term_ *b = bvar("gb"), *bn = bvar("gb.n"), *p = bvar("gp"), *q = bvar("gq");
    System s;
    s.vars = {{b, bn}};
    s.params = {p, q};
    s.init = parse("gb");
    s.trans = parse("(= gb.n gb)");
    s.prop = parse("gb");
    auto lit = [&](const Term_ *t, bool neg) { return neg ? ~term_to_lit(tm, t) : term_to_lit(tm, t); };
    auto extractor = [&](bool monotonic, bool with_params) {
        System t = s;
        if (!with_params) t.params.clear();
        load(t, nullptr, true);
        env->initialize(2);
        OptionsManager &o = env->options();
        o.set_option("ic3param", "param_monotonic", monotonic ? "true" : "false");
        o.update_options(env->model().features());
        auto ex = std::make_unique<ParamRegionExtractor>(&env->model(), &o);
        ex->initialize(t.prop, t.params);
        return ex;
    };
    const Witness pq = {{lit(b, true), lit(p, false), lit(q, true)}};
    EXPECT_EQ(extractor(false, false)->extract_region(pq, true), tm->false_term);
    EXPECT_EQ(extractor(true, true)->extract_region({{lit(p, false), lit(q, false)}}, false), tm->false_term);
    {
        auto ex = extractor(false, true);
        EXPECT_TRUE(equivalent(ex->extract_region(pq, false), parse("(or (not gp) gq)")));
    }
    auto ex = extractor(false, true);
    const Term_ *c1 = ex->extract_region({{lit(p, true), lit(q, true)}}, false);
    const Term_ *c2 = ex->extract_region({{lit(p, true)}}, false);
    const Term_ *c3 = ex->extract_region({{lit(p, true)}}, false);
    const Term_ *raw = tm->make_and(tm->make_and(tm->make_and(tm->true_term, c1), c2), c3);
    EXPECT_EQ(ex->get_region(true), raw);
    EXPECT_EQ(ex->get_region(false), tm->make_and(tm->true_term, tm->make_or(tm->false_term, lit_to_term(tm, lit(p, false)))));
    EXPECT_EQ(ex->get_region(true), raw);
}

} // namespace
} // namespace trux::ic3::testing

namespace trux::ic3::testing {
namespace {

// A parameter must be a variable: p + 1 is refused (synthesising over it
// would keep p + 1 constant while p changed freely, and every valuation
// would come out bad although p <= 5 is good).
TEST_F(ParamTest, CompoundParameterIsRefused)
{
    const Term_ *x = rvar("cx"), *xn = rvar("cx.n"), *p = rvar("cp");
    env.reset(new ic3::Environment(&solver));
    env->add_state_var(x, xn);
    env->set_init(tm->make_equal(x, tm->make_number(0)));
    env->set_trans(tm->make_equal(xn, p));
    env->add_property(tm->make_leq(x, tm->make_number(5)), ic3::Environment::INVARIANT);
    try {
        env->add_param(tm->make_plus(p, tm->make_number(1)));
        ADD_FAILURE() << "p + 1 taken as a parameter";
    } catch (Prover::error &e) {
        EXPECT_STREQ(e.what(), "invalid param formula");
    }
    env->add_param(p);
    env->initialize(2);
    ASSERT_TRUE(env->prove(0));
    const Term_ *good = lit_to_term(tm, env->witness()[0][0]);
    EXPECT_TRUE(equivalent(good, tm->make_leq(p, tm->make_number(5)))) << good->to_str();
}

} // namespace
} // namespace trux::ic3::testing
