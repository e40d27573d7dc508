/*
 * Drives a TermNormalizer with small rules wrapped around lambdas and checks the terms it returns,
 * the entries it leaves in its cache and the terms a rule was shown. A full run, norm(t), works
 * from the arguments up until no rule applies, while norm_single takes one step; several tests
 * turn on that difference. Rules, global rules and session handlers report back through vectors
 * and strings that live in the test body. Results are compared by pointer, since building an equal
 * term again in the same manager yields the same object.
 */
#include "smt/terms/termnormalizer.h"

#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace trux;

namespace {

using RewriteFn = std::function<const Term_ *(TermManager *, const Term_ *)>;

// A rule built from a function; records every term it is shown. A null
// answer means "does not apply".
struct FnRule : TermNormalizer::norm_fun {
    // UNKNOWN covers applications of uninterpreted functions, so a rule registered under it has to
    // tell f from g by itself.
    SymbolTag::tag applicant;
    // Matters for EQ rules: an equality is shown only to the rules of the group that its argument
    // type selects.
    TermNormalizer::norm_group group;
    std::string name;
    RewriteFn fn;
    // Borrowed, and may be null, in which case nothing is recorded. The vector has to outlive the
    // runs that use the rule.
    std::vector<const Term_ *> *seen;

    FnRule(SymbolTag::tag a, std::string n, RewriteFn f, std::vector<const Term_ *> *s = nullptr,
           TermNormalizer::norm_group g = TermNormalizer::NORM_GROUP_OTHER)
        : applicant(a), group(g), name(std::move(n)), fn(std::move(f)), seen(s)
    {
    }
    SymbolTag::tag get_applicant() override { return applicant; }
    bool operator()(TermManager *m, const Term_ *t, const Term_ **out) const override
    {
        // Recorded before fn is asked, so a term that the rule declines, or on which fn throws, is
        // still in the list.
        if (seen) seen->push_back(t);
        const Term_ *r = fn(m, t);
        // *out is left untouched when the rule does not apply.
        if (!r) return false;
        *out = r;
        return true;
    }
    std::string get_signature() override { return name; }
    TermNormalizer::norm_group get_group() const override { return group; }
};

// Wraps a function as FnRule does, but for rules tried on the root of a formula. seen is used
// without a null test here, so a vector has to be passed.
struct FnGlobalRule : TermNormalizer::global_norm_fun {
    SymbolTag::tag applicant;
    RewriteFn fn;
    std::vector<const Term_ *> *seen;
    FnGlobalRule(SymbolTag::tag a, RewriteFn f, std::vector<const Term_ *> *s)
        : applicant(a), fn(std::move(f)), seen(s)
    {
    }
    SymbolTag::tag get_applicant() override { return applicant; }
    bool operator()(TermManager *m, const Term_ *t, const Term_ **out) const override
    {
        seen->push_back(t);
        const Term_ *r = fn(m, t);
        if (!r) return false;
        *out = r;
        return true;
    }
    std::string get_signature() override { return "global"; }
};

// Appends b or e and its id to a string shared by the handlers of a test. One string for several
// handlers shows their relative order: handlers 1 and 2 around one run give b1b2e2e1.
struct Handler : TermNormalizer::session_fun {
    std::string *trace;
    char id;
    Handler(std::string *t, char i) : trace(t), id(i) {}
    void begin() override { *trace += std::string("b") + id; }
    void end() override { *trace += std::string("e") + id; }
};

// Makes a rule that is tried and records its terms but never rewrites, so the rules after it still
// get their turn.
const Term_ *never(TermManager *, const Term_ *) { return nullptr; }

// (not (not x)) -> x
const Term_ *double_neg(TermManager *m, const Term_ *t)
{
    // Needs a term with an argument, which registration under NOT provides. For (not (not p)) c is
    // (not p) and p is returned; for (not p) c is p, whose tag is not NOT, so its children are not
    // read.
    const Term_ *c = t->children[0];
    return m->get_tag(c->symbol) == SymbolTag::NOT ? c->children[0] : nullptr;
}

// (and x true) -> x, (and true x) -> x
const Term_ *and_true(TermManager *m, const Term_ *t)
{
    // Comparing pointers is enough because the manager holds one true term. For (and true true)
    // the first test already answers, and the argument it returns is true as well.
    if (t->children[1] == m->true_term) return t->children[0];
    if (t->children[0] == m->true_term) return t->children[1];
    return nullptr;
}

// Members are initialised in the order written, and each line relies on earlier ones: norm takes
// the address of tm, s needs S, and f and g need both. The normalizer is also destroyed before the
// manager it points to.
struct TermNormalizerTest : ::testing::Test {
    TermManager tm;
    TermNormalizer norm{&tm};
    const Type *S = tm.get_simple_type("S");
    const Term_ *var(const char *name, const Type *t) { return tm.make_constant(tm.make_symbol(name, t)); }
    const Term_ *p = var("p", tm.bool_type);
    const Term_ *q = var("q", tm.bool_type);
    const Term_ *s = var("s", S);
    const Term_ *s2 = var("s2", S);
    const Symbol *f = tm.make_symbol("f", tm.get_function_type({S}, S));
    const Symbol *g = tm.make_symbol("g", tm.get_function_type({S}, S));
    // Only for unary symbols such as f and g, since exactly one argument is passed.
    const Term_ *app(const Symbol *h, const Term_ *a) { return tm.make_uninterpreted_function(h, {a}); }
};

// Shows the baseline for cache contents: a full run records even terms that no rule touched,
// mapped to themselves, while a single step that changes nothing leaves no entry.
TEST_F(TermNormalizerTest, EmptyNormalizerMapsEveryVisitedTermToItself)
{
    const Term_ *t = tm.make_and(p, tm.make_not(q));
    EXPECT_EQ(norm.norm_single(t), t);
    // Checked before the full run below, which would fill the cache and hide an entry made by
    // norm_single.
    EXPECT_EQ(norm.cache().size(), 0u);
    EXPECT_EQ(norm(t), t);
    for (const Term_ *x : {t, p, q, t->children[1]}) {
        auto it = norm.cache().find(x);
        ASSERT_NE(it, norm.cache().end());
        EXPECT_EQ(it->second, x);
    }
    // The conjunction, p, (not q) and q make four; the size rules out entries for anything else.
    EXPECT_EQ(norm.cache().size(), 4u);
}

TEST_F(TermNormalizerTest, RewritesBottomUpToFixpoint)
{
    norm.register_rule(new FnRule(SymbolTag::NOT, "not-not", double_neg));
    norm.register_rule(new FnRule(SymbolTag::AND, "and-true", and_true));
    // (and (not (not (and p true))) q): the inner rewrite exposes a new one
    // only after the argument is rebuilt.
    const Term_ *inner = tm.make_not(tm.make_not(tm.make_and(p, tm.true_term)));
    const Term_ *t = tm.make_and(tm.make_and(inner, tm.true_term), q);
    // From the inside out: (and p true) -> p, then (not (not p)) -> p, then the rebuilt (and p
    // true) -> p, which leaves (and p q). The last two matches do not exist in the input; they
    // appear as the arguments are replaced.
    EXPECT_EQ(norm(t), tm.make_and(p, q));
    // Subterms keep their own results, so inner can be looked up although only t was passed in.
    EXPECT_EQ(norm.find_in_cache(inner), p);
    EXPECT_EQ(norm.find_in_cache(t), tm.make_and(p, q));
}

TEST_F(TermNormalizerTest, RewriteChainsAreFollowedAndCached)
{
    // f(x) -> g(x), g(x) -> x: f(f(s)) normalises to s.
    auto f_to_g = [this](TermManager *, const Term_ *t) -> const Term_ * {
        // Both rules are registered under UNKNOWN and are offered f and g terms alike, hence the
        // test of the symbol before rewriting.
        return t->symbol == f ? app(g, t->children[0]) : nullptr;
    };
    auto drop_g = [this](TermManager *, const Term_ *t) -> const Term_ * {
        return t->symbol == g ? t->children[0] : nullptr;
    };
    std::vector<const Term_ *> seen;
    norm.register_rule(new FnRule(SymbolTag::UNKNOWN, "f-to-g", f_to_g, &seen));
    norm.register_rule(new FnRule(SymbolTag::UNKNOWN, "drop-g", drop_g));
    const Term_ *ffs = app(f, app(f, s));
    EXPECT_EQ(norm(ffs), s);
    // Uninterpreted applications reach UNKNOWN rules; their constants do not.
    for (const Term_ *x : seen) {
        // Constants such as s carry a symbol of arity 0, so a constant shown to the rule would be
        // caught here.
        EXPECT_GT(x->symbol->arity, 0u);
    }
    EXPECT_FALSE(seen.empty());
    // The cache stores the direct result of one step, g(s); find_in_cache follows the links f(s)
    // -> g(s) -> s to the end.
    EXPECT_EQ(norm.cache().find(app(f, s))->second, app(g, s));
    EXPECT_EQ(norm.find_in_cache(app(f, s)), s);

    // norm_single makes exactly one step and caches it.
    const Term_ *fs2 = app(f, s2);
    EXPECT_EQ(norm.norm_single(fs2), app(g, s2));
    EXPECT_EQ(norm.cache().find(fs2)->second, app(g, s2));
    // No entry for g(s2) means that the second step, which drop-g could have made, was not taken.
    EXPECT_EQ(norm.cache().find(app(g, s2)), norm.cache().end());
    // A cached term is answered through its chain.
    EXPECT_EQ(norm.norm_single(app(f, s)), s);
    // A constant is never shown to a rule.
    seen.clear();
    // seen was emptied just above because the earlier calls had filled it with applications.
    EXPECT_EQ(norm.norm_single(s2), s2);
    EXPECT_TRUE(seen.empty());
}

TEST_F(TermNormalizerTest, RuleReturningItsInputDoesNotApply)
{
    std::vector<const Term_ *> seen2;
    auto identity = [](TermManager *, const Term_ *t) { return t; };
    // Registered first and therefore tried first. Its answer is the term itself, which must count
    // as no rewrite: otherwise not-not would not get its turn, or the same step would repeat
    // without end.
    norm.register_rule(new FnRule(SymbolTag::NOT, "identity", identity));
    norm.register_rule(new FnRule(SymbolTag::NOT, "not-not", double_neg, &seen2));
    const Term_ *t = tm.make_not(tm.make_not(p));
    EXPECT_EQ(norm.norm_single(t), p);
    // The single entry shows that not-not was reached, once, after the identity rule had been
    // passed over.
    EXPECT_EQ(seen2.size(), 1u);

    // A rule claiming success without storing a result is skipped too.
    struct NoResult : FnRule {
        // The base class wants a function, but the operator below replaces the one that would call
        // it.
        NoResult() : FnRule(SymbolTag::AND, "no-result", never) {}
        bool operator()(TermManager *, const Term_ *, const Term_ **) const override { return true; }
    };
    norm.register_rule(new NoResult());
    norm.register_rule(new FnRule(SymbolTag::AND, "and-true", and_true));
    // Gets past no-result to and-true, which turns (and q true) into q.
    EXPECT_EQ(norm(tm.make_and(q, tm.true_term)), q);
}

TEST_F(TermNormalizerTest, DeepTermsDoNotUseTheCallStack)
{
    auto drop_f = [this](TermManager *, const Term_ *t) -> const Term_ * {
        return t->symbol == f ? t->children[0] : nullptr;
    };
    norm.register_rule(new FnRule(SymbolTag::UNKNOWN, "drop-f", drop_f));
    const Term_ *t = s;
    for (int i = 0; i < 200000; ++i) {
        // Even i adds g and odd i adds f, so g is innermost, f is outermost and each occurs 100000
        // times.
        t = app(i % 2 ? f : g, t);
    }
    // A recursive walk would take a stack frame or more for each of the 200000 layers.
    const Term_ *r = norm(t);
    // Only the g layers survive: 100000 of them above s.
    int depth = 0;
    for (; r != s; r = r->children[0]) {
        // Has to stop the test at once: a layer with another symbol might be a constant, whose
        // children[0] the loop would then read.
        ASSERT_EQ(r->symbol, g);
        ++depth;
    }
    EXPECT_EQ(depth, 100000);
}

TEST_F(TermNormalizerTest, EqualitiesGoOnlyToRulesOfTheirGroup)
{
    using G = TermNormalizer::norm_group;
    std::vector<const Term_ *> seen[4];
    for (int k = 0; k < 4; ++k) {
        // k is used both as the group, through the cast G(k), and as the index into seen, so the
        // numbers in the rows below are the enum values 0 to 3. The rules never rewrite, which
        // lets the equality stay as it is while they are tried.
        norm.register_rule(new FnRule(SymbolTag::EQ, "eq", never, &seen[k], G(k)));
    }
    const Type *bv8 = tm.get_bv_type(8);
    const Type *arr = tm.get_array_type(tm.int_type, tm.int_type);
    struct Row {
        const Term_ *eq;
        int group;
    } rows[] = {
        {tm.make_equal(var("i", tm.int_type), var("j", tm.int_type)), 1},
        {tm.make_equal(var("r", tm.real_type), var("r2", tm.real_type)), 1},
        {tm.make_equal(var("b", bv8), var("c", bv8)), 2},
        {tm.make_equal(var("a", arr), var("a2", arr)), 3},
        {tm.make_equal(s, s2), 0},
    };
    for (const Row &row : rows) {
        // An equality that make_equal had turned into something else would reach none of the EQ
        // rules, and the counts below would mean nothing.
        ASSERT_EQ(tm.get_tag(row.eq->symbol), SymbolTag::EQ);
        // The four lists are shared by the rows, so they start empty for each one.
        for (auto &v : seen) v.clear();
        norm.norm_single(row.eq);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(seen[k].size(), k == row.group ? 1u : 0u) << row.eq->to_str() << " group " << k;
        }
    }
}

TEST_F(TermNormalizerTest, GlobalRulesSeeOnlyTheRoot)
{
    std::vector<const Term_ *> seen_and, seen_var;
    // (and x y) at the root -> y
    norm.register_global_rule(new FnGlobalRule(
        SymbolTag::AND, [](TermManager *, const Term_ *t) { return t->children[1]; }, &seen_and));
    // A root constant p -> q; applied after the AND rule, on its result.
    norm.register_global_rule(new FnGlobalRule(
        SymbolTag::UNKNOWN, [this](TermManager *, const Term_ *t) { return t == p ? q : nullptr; },
        &seen_var));

    const Term_ *nested = tm.make_not(tm.make_and(p, q));
    EXPECT_EQ(norm(nested), nested);
    // The conjunction sits below a negation and p is deeper still, so neither rule is asked
    // although both would match inside the term.
    EXPECT_TRUE(seen_and.empty());
    EXPECT_TRUE(seen_var.empty());

    // The root (and q p) becomes its second argument p, and the second rule then turns p into q.
    EXPECT_EQ(norm(tm.make_and(q, p)), q);
    EXPECT_EQ(seen_and.size(), 1u);
    ASSERT_EQ(seen_var.size(), 1u);
    // Holds p and not the conjunction, so the second rule ran on the result of the first. It also
    // shows that a constant at the root does reach a global UNKNOWN rule, unlike an ordinary one.
    EXPECT_EQ(seen_var[0], p);
    // The rewritten root itself is never entered in the cache.
    EXPECT_EQ(norm.cache().find(tm.make_and(q, p)), norm.cache().end());
}

TEST_F(TermNormalizerTest, HandlersBracketEveryRunEvenWhenCached)
{
    std::string trace;
    norm.register_session_handler(new Handler(&trace, '1'));
    norm.register_session_handler(new Handler(&trace, '2'));
    std::vector<const Term_ *> seen;
    norm.register_rule(new FnRule(SymbolTag::NOT, "not-not", double_neg, &seen));
    const Term_ *t = tm.make_and(tm.make_not(tm.make_not(p)), q);
    const Term_ *r = norm(t);
    EXPECT_EQ(r, tm.make_and(p, q));
    // begin runs in the order of registration and end in reverse, so the handlers nest.
    EXPECT_EQ(trace, "b1b2e2e1");
    size_t calls = seen.size();
    EXPECT_EQ(norm(t), r);
    EXPECT_EQ(trace, "b1b2e2e1b1b2e2e1");
    // The second run finds t in the cache and asks no rule again, yet the handlers were called as
    // before.
    EXPECT_EQ(seen.size(), calls);
}

TEST_F(TermNormalizerTest, ExceptionLeavesWorkForTheNextRun)
{
    std::string trace;
    norm.register_session_handler(new Handler(&trace, 'h'));
    bool fail = true;
    // Captures fail by reference, so the same registered rule can throw in the first run and work
    // in the second.
    auto maybe_throw = [&fail, this](TermManager *, const Term_ *t) -> const Term_ * {
        if (fail) throw TermManager::error("rule failed");
        return t->symbol == f ? t->children[0] : nullptr;
    };
    norm.register_rule(new FnRule(SymbolTag::UNKNOWN, "f", maybe_throw));
    norm.register_rule(new FnRule(SymbolTag::NOT, "not-not", double_neg));
    const Term_ *fs = app(f, s);
    EXPECT_THROW(norm(fs), Exception);
    // No eh follows: end is not called for a run that an exception cuts short.
    EXPECT_EQ(trace, "bh");
    // The constant below was finished before the failure.
    EXPECT_EQ(norm.cache().find(s)->second, s);

    fail = false;
    // A different formula: the left-over f(s) is finished in the same run.
    EXPECT_EQ(norm(tm.make_not(tm.make_not(p))), p);
    EXPECT_EQ(trace, "bhbheh");
    // fs was not part of the second call, so this result, f(s) -> s, can only come from the work
    // left pending by the first.
    EXPECT_EQ(norm.find_in_cache(fs), s);
}

// Make-time use: every built term passes once through norm_single, and a
// rule that builds its result with the manager's constructors re-enters it.
struct NormalizingSimplifier : TermSimplifier {
    TermManager *tm;
    TermNormalizer *norm;
    const Term_ *operator()(const Symbol *s, const std::vector<const Term_ *> &args) override
    {
        // Uses do_make_term because the public constructors lead back into this operator; the
        // finished term is then offered to the rules once.
        return norm->norm_single(tm->do_make_term(s, args));
    }
};

TEST_F(TermNormalizerTest, NormSingleReentersThroughTheManager)
{
    // f(x) -> g(g(x)) built through the manager; g(g(x)) -> x.
    auto f_rule = [this](TermManager *m, const Term_ *t) -> const Term_ * {
        if (t->symbol != f) return nullptr;
        // This call already passes through norm_single: g(s) matches neither rule and comes back
        // as it is. The next call builds g(g(s)), which the gg rule reduces to s, so the f rule
        // itself returns s.
        const Term_ *gx = m->make_uninterpreted_function(g, {t->children[0]});
        return m->make_uninterpreted_function(g, {gx});
    };
    auto gg_rule = [this](TermManager *, const Term_ *t) -> const Term_ * {
        // The argument is read before the symbol is known, which relies on UNKNOWN rules being
        // shown applications and never constants.
        const Term_ *c = t->children[0];
        return t->symbol == g && c->symbol == g ? c->children[0] : nullptr;
    };
    norm.register_rule(new FnRule(SymbolTag::UNKNOWN, "f", f_rule));
    norm.register_rule(new FnRule(SymbolTag::UNKNOWN, "gg", gg_rule));
    NormalizingSimplifier simp;
    simp.tm = &tm;
    simp.norm = &norm;
    tm.simplifier = &simp;
    tm.simplification_enabled = true;
    EXPECT_EQ(app(f, s), s);
    // The inner g(s) was untouched and left no entry; the rewritten f(s)
    // was recorded against its direct result.
    EXPECT_EQ(norm.cache().find(app(g, s)), norm.cache().end());
    // Full normalisation rebuilds through make_term and the same cache.
    tm.simplification_enabled = false;
    // Built with simplification off, since otherwise each app call would be rewritten at once and
    // raw would already be s2.
    const Term_ *raw = app(f, app(f, s2));
    tm.simplification_enabled = true;
    EXPECT_EQ(norm(raw), s2);
    // simp is a local of this test while tm belongs to the fixture and lives longer, so the
    // pointer is cleared before simp goes away.
    tm.simplifier = nullptr;
    tm.simplification_enabled = false;
}

TEST_F(TermNormalizerTest, LogsRewritesToTheNormSection)
{
    std::ostringstream out;
    Logger logger;
    logger.set_stream(&out);
    logger.set_verbosity(4);
    logger.enable_section("NORM");
    norm.set_logger(&logger);
    Logger other;
    // Both loggers are locals on the stack, so the normalizer may only borrow them.
    norm.set_logger(&other); // must not delete the first
    EXPECT_EQ(norm.logger(), &other);
    norm.set_logger(&logger);

    norm.register_rule(new FnRule(SymbolTag::NOT, "not-not", double_neg));
    const Term_ *t = tm.make_not(tm.make_not(p));
    norm(t);
    std::ostringstream want_step;
    // The terms are printed with the same wrapper as the log uses, which keeps symbol spelling and
    // ids out of the expected text.
    want_step << "TermNormalizer - normalizing with not-not\n"
              << outshallowterm{&tm, t} << " ===> " << outshallowterm{&tm, p} << "\n\n";
    EXPECT_EQ(out.str(), "TermNormalizer - normalizing ...\n" + want_step.str() +
                             "TermNormalizer - done normalizing\n");

    // Level 3 only: the run's bracketing lines are dropped.
    out.str("");
    logger.set_verbosity(3);
    // Built over q because (not (not p)) is already in the cache and would be answered without a
    // rewrite or a log line.
    const Term_ *u = tm.make_not(tm.make_not(q));
    norm.norm_single(u);
    EXPECT_NE(out.str().find("TermNormalizer - normalizing with not-not\n"), std::string::npos);
    EXPECT_EQ(out.str().find("done"), std::string::npos);
}

} // namespace
