// Constrained Horn clauses: the Horn-mode reader, the rewriter's passes and
// the encoding of clauses as a transition system that IC3 decides.
#include "ic3smt/hornmanager.h"
#include "ic3smt/hornparser.h"
#include "ic3smt/hornrewriter.h"
#include "ic3smt/witnesschecker.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/utils/logger.h"
#include "tests/ic3smt/ic3smt_fixture.h"
#include "base/Sort.h"

namespace trux::ic3::testing {
namespace {

// A term manager set up as the Horn reader wants it.
class HornTest : public ::testing::Test {
protected:
    HornTest() : simplifier(&tm)
    {
        tm.simplifier = &simplifier;
        tm.simplification_enabled = true;
        tm.bool_args_forbidden = false;
    }
    ~HornTest() override { tm.simplifier = nullptr; }

    // Parses a script; the parser stays alive for inspection.
    Smt2HornParser &read(const std::string &text)
    {
        parser.reset(new Smt2HornParser(&tm));
        std::istringstream in(text);
        parser->parse(in);
        return *parser;
    }
    std::string read_error(const std::string &text)
    {
        try {
            read(text);
        } catch (Exception &e) {
            return e.what();
        }
        return "";
    }
    const Term_ *var(const std::string &name, const Type *t) { return tm.make_constant(tm.make_symbol(name, t)); }
    // The clause's constraint is equivalent to the formula.
    bool equivalent(const Term_ *a, const Term_ *b)
    {
        HornRewriter rw(&logger, &tm, HornRewriter::Options(), TermMap_());
        return rw.is_unsat(&tm, tm.make_not(tm.make_iff(a, b)));
    }

    TermManager tm;
    StdTermSimplifier simplifier;
    Logger logger;
    std::unique_ptr<Smt2HornParser> parser;
};

const char *kDecl = "(set-logic HORN)(declare-fun inv (Int) Bool)";

// The one-line text of a clause: constraint, " AND [" body "]", " => ",
// head or false; without the constraint it begins with " AND [".
TEST_F(HornTest, ClauseText)
{
    Smt2HornParser &p = read(std::string(kDecl) + "(assert (forall ((x Int)) (=> (and (inv x) (> x 5)) false)))");
    ASSERT_EQ(p.clauses.size(), 1u);
    const HornClause &q = p.clauses[0];
    const std::string app = q.body[0]->to_str();
    EXPECT_EQ(q.to_str(), q.constraint->to_str() + " AND [" + app + "] => false");
    EXPECT_EQ(q.to_str(false), " AND [" + app + "] => false");
    HornClause fact;
    fact.constraint = tm.true_term;
    fact.head = q.body[0];
    EXPECT_EQ(fact.to_str(), tm.true_term->to_str() + " => " + app);
}

TEST_F(HornTest, ReaderNormalisesClauses)
{
    Smt2HornParser &p = read(std::string(kDecl) +
                             "(assert (forall ((x Int)) (=> (and (inv x) (< x 10)) (inv (+ x 1)))))"
                             "(assert (not (exists ((x Int)) (and (inv x) (> x 5)))))");
    ASSERT_TRUE(p.horn_mode);
    ASSERT_EQ(p.clauses.size(), 2u);
    const Term_ *x = var("x", tm.int_type);
    const HornClause &step = p.clauses[0];
    ASSERT_EQ(step.body.size(), 1u);
    EXPECT_EQ(step.body[0]->children[0], x);
    ASSERT_NE(step.head, nullptr);
    const Term_ *h = step.head->children[0];
    EXPECT_EQ(std::string(h->symbol->name), ".x{1}");
    EXPECT_TRUE(equivalent(step.constraint,
                           tm.make_and(tm.make_not(tm.make_leq(tm.make_number(10), x)),
                                       tm.make_equal(h, tm.make_plus(x, tm.make_number(1))))));
    const HornClause &query = p.clauses[1];
    EXPECT_EQ(query.head, nullptr);
    ASSERT_EQ(query.body.size(), 1u);
    EXPECT_EQ(query.body[0]->children[0], x);
    EXPECT_TRUE(equivalent(query.constraint, tm.make_not(tm.make_leq(x, tm.make_number(5)))));
}

TEST_F(HornTest, ReaderReplacesRepeatedAndNonVariableArguments)
{
    Smt2HornParser &p = read(
        "(set-logic HORN)(declare-fun r (Int Int) Bool)(declare-fun s (Bool Real) Bool)"
        "(assert (forall ((x Int)) (=> (r x x) (r 0 x))))"
        "(assert (forall ((b Bool)) (=> (s b 1.5) (s (not b) 2))))");
    ASSERT_EQ(p.clauses.size(), 2u);
    const HornClause &c = p.clauses[0];
    const Term_ *x = var("x", tm.int_type);
    // The body keeps its first x; the second x and the numeral become
    // fresh variables tied by the constraint (the head's x repeats the
    // body's as well).
    ASSERT_EQ(c.body.size(), 1u);
    EXPECT_EQ(c.body[0]->children[0], x);
    const Term_ *b1 = c.body[0]->children[1], *h0 = c.head->children[0], *h1 = c.head->children[1];
    EXPECT_NE(b1, x);
    EXPECT_NE(h1, x);
    EXPECT_TRUE(equivalent(c.constraint, tm.make_and(tm.make_equal(b1, x),
                                                     tm.make_and(tm.make_equal(h0, tm.make_number(0)),
                                                                 tm.make_equal(h1, x)))));
    // A Boolean argument is tied by IFF; an integer numeral where the
    // relation takes a real gets a real variable.
    const HornClause &d = p.clauses[1];
    const Term_ *hb = d.head->children[0], *hr = d.head->children[1];
    EXPECT_EQ(hr->symbol->get_output_type(), tm.real_type);
    EXPECT_TRUE(equivalent(d.constraint,
                           tm.make_and(tm.make_iff(hb, tm.make_not(var("b", tm.bool_type))),
                                       tm.make_and(tm.make_equal(hr, tm.make_number(2)),
                                                   tm.make_equal(d.body[0]->children[1],
                                                                 tm.make_number(QNumber::from_str("3/2")))))));
}

TEST_F(HornTest, ReaderModes)
{
    // No HORN logic (or another spelling): plain SMT-LIB 2, no clauses.
    for (const char *logic : {"", "(set-logic horn)", "(set-logic QF_LIA)"}) {
        Smt2HornParser &p = read(std::string(logic) + "(declare-fun x () Int)(assert (> x 0))");
        EXPECT_FALSE(p.horn_mode) << logic;
        EXPECT_TRUE(p.clauses.empty()) << logic;
    }
    Smt2HornParser &p = read("(set-logic HORN)(declare-fun p () Bool)(assert (=> p false))");
    ASSERT_EQ(p.clauses.size(), 1u);
    EXPECT_EQ(p.clauses[0].body.size(), 1u);
}

TEST_F(HornTest, ReaderErrors)
{
    struct Case {
        const char *script;
        const char *message;
    } cases[] = {
        {"(declare-fun x () Int)", "non-Boolean function declared: x"},
        {"(declare-fun q (Int) Bool)(assert (forall ((x Int)) (=> (inv x) (or (inv x) (q x)))))",
         "make_horn_clause: clause is not horn (line: 1)"},
        {"(assert (forall ((x Int)) (=> (and (inv x) (forall ((y Int)) (> y x))) false)))",
         "quantifiers found in the constraint part of a clause"},
        {"(assert (forall ((x Int)) (=> (and (inv x) (exists ((y Int)) (> y x))) false)))",
         "quantifiers found in the constraint part of a clause"},
        {"(assert (forall ((x Int)) (=> (= (inv x) (> x 0)) false)))",
         "make_horn_clause: relation application inside the constraint part of a clause (line: 1)"},
        {"(assert (forall ((x Int)) (=> (and (inv x) (= x 0) (xor (not (inv x)) (> x 5))) false)))",
         "make_horn_clause: relation application inside the constraint part of a clause (line: 1)"},
        {"(assert 5)", "make_horn_clause: term is not of Bool type (line: 1)"},
    };
    for (const Case &c : cases) EXPECT_EQ(read_error(std::string(kDecl) + c.script), c.message) << c.script;
}

// A bound name spelled like a numeral stays a variable, also when the
// numeral was made first: the clause keeps its constraint |5| = 4.
TEST_F(HornTest, ReaderKeepsBoundNamesSpelledLikeNumeralsApart)
{
    Smt2HornParser &p = read(std::string(kDecl) +
                             "(assert (forall ((x Int)) (=> (and (inv x) (= x 5)) false)))"
                             "(assert (forall ((|5| Int)) (=> (and (inv |5|) (= |5| 4)) false)))");
    ASSERT_EQ(p.clauses.size(), 2u);
    const HornClause &c = p.clauses[1];
    ASSERT_EQ(c.body.size(), 1u);
    const Term_ *v = c.body[0]->children[0];
    EXPECT_TRUE(p.vars.count(v));
    EXPECT_TRUE(equivalent(c.constraint, tm.make_equal(v, tm.make_number(4))));
}

TEST_F(HornTest, VarCacheNumbersAcrossSorts)
{
    VarCache cache(&tm, "xiv");
    EXPECT_EQ(std::string(cache.mkvar(tm.int_type)->symbol->name), ".xiv{1}");
    EXPECT_EQ(std::string(cache.mkvar(tm.real_type)->symbol->name), ".xiv{2}");
    EXPECT_EQ(std::string(cache.mkvar(tm.int_type)->symbol->name), ".xiv{3}");
}

TEST_F(HornTest, PipelineEdges)
{
    Logger logger;
    HornRewriter::Options none;
    EXPECT_EQ(none.level, 0);
    EXPECT_FALSE(none.binary_pass || none.collapse_pass || none.single_pass || none.coi_pass);
    HornRewriter rw(&logger, &tm, none, TermMap_());
    EXPECT_TRUE(rw(HornClauses()));
    EXPECT_TRUE(rw.result.empty());
    EXPECT_EQ(rw.get_max_vars(HornClauses()), 0u);
    // With every switch off only clauses with a false constraint go.
    Smt2HornParser &p = read(std::string(kDecl) + "(assert (forall ((x Int)) (=> (and (> x 1) (< x 0)) false)))"
                                                  "(assert (forall ((x Int)) (=> false (inv x))))"
                                                  "(assert (forall ((x Int)) (=> (inv x) false)))");
    ASSERT_EQ(p.clauses.size(), 3u);
    rw(p.clauses);
    EXPECT_EQ(rw.result.size(), 2u);
    // At level 1 the unsatisfiable body-less query goes too.
    HornRewriter::Options one;
    one.level = 1;
    HornRewriter rw1(&logger, &tm, one, TermMap_());
    rw1(p.clauses);
    EXPECT_EQ(rw1.result.size(), 1u);
    HornClauses out;
    EXPECT_FALSE(rw.rename_arguments(p.clauses, out));
    EXPECT_EQ(out.size(), 3u);
}

// Inlining replaces a local defined by a top-level equality and keeps the
// relation arguments; a 0-ary body application is protected as a whole. A
// satisfiable body-less query survives the tautology pass at level 1.
TEST_F(HornTest, InliningAndTautologies)
{
    Smt2HornParser &p = read(std::string(kDecl) +
                             "(assert (forall ((x Int) (y Int)) (=> (and (= y (+ x 1)) (> y 0)) (inv x))))"
                             "(assert (forall ((x Int)) (=> (> x 0) (inv x))))"
                             "(assert (forall ((x Int)) (=> (> x 3) false)))");
    HornRewriter::Options one;
    one.level = 1;
    HornRewriter rw(&logger, &tm, one, TermMap_());
    const Term_ *x = var("x", tm.int_type);
    HornClauses out;
    EXPECT_TRUE(rw.inline_locals(p.clauses, out));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].head, p.clauses[0].head);
    EXPECT_TRUE(equivalent(out[0].constraint, tm.make_not(tm.make_leq(tm.make_plus(x, tm.make_number(1)), tm.make_number(0)))))
        << out[0].to_str();
    HornRewriter::Options none;
    HornRewriter plain(&logger, &tm, none, TermMap_());
    HornClauses rest(p.clauses.begin() + 1, p.clauses.end()), same;
    EXPECT_FALSE(plain.inline_locals(rest, same));
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(same[0].constraint, rest[0].constraint);
    HornClauses kept;
    EXPECT_FALSE(rw.remove_tautologies(rest, kept));
    EXPECT_EQ(kept.size(), 2u);
    // r() in the body is protected: the equivalence with the local b turns
    // into r itself, not into true.
    const Term_ *r = var("r", tm.bool_type), *b = var("b", tm.bool_type);
    HornClause c;
    c.constraint = tm.make_and(tm.make_iff(r, b), b);
    c.body = {r};
    HornClause w;
    plain.do_inline_locals(c, w);
    EXPECT_NE(w.constraint, tm.true_term) << w.to_str();
    EXPECT_EQ(w.body, c.body);
}

// A false constraint is dropped at every level, whatever its head; a
// body-less query is dropped only from level 1 on, and only when its
// constraint is unsatisfiable.
TEST_F(HornTest, TautologiesByLevel)
{
    Smt2HornParser &p = read(std::string(kDecl) + "(assert (forall ((x Int)) (=> (> x 0) (inv x))))");
    const Term_ *x = var("x", tm.int_type);
    HornClause dead = p.clauses[0];
    dead.constraint = tm.false_term;
    HornClause unsat, sat;
    unsat.constraint = tm.make_and(tm.make_leq(x, tm.make_number(0)), tm.make_not(tm.make_leq(x, tm.make_number(1))));
    sat.constraint = tm.make_leq(x, tm.make_number(0));
    const HornClauses in = {dead, unsat, sat};
    for (int level : {0, 1}) {
        HornRewriter::Options o;
        o.level = level;
        HornRewriter rw(&logger, &tm, o, TermMap_());
        HornClauses out;
        EXPECT_TRUE(rw.remove_tautologies(in, out));
        ASSERT_EQ(out.size(), level == 0 ? 2u : 1u) << "level " << level;
        EXPECT_EQ(out.back().constraint, sat.constraint);
    }
}

// The pipeline's order with every switch on at level 2; collapse only
// follows a make_single that combined relations.
TEST_F(HornTest, PipelineOrder)
{
    HornRewriter::Options all;
    all.binary_pass = all.collapse_pass = all.single_pass = all.coi_pass = true;
    all.level = 2;
    auto passes = [&](const std::string &script) {
        Smt2HornParser &p = read(script);
        HornRewriter rw(&logger, &tm, all, p.param_map);
        std::string names;
        rw.set_observer([](const char *pass, const HornClauses &, void *data) {
            *static_cast<std::string *>(data) += std::string(pass) + " ";
        }, &names);
        EXPECT_TRUE(rw(p.clauses));
        return names;
    };
    const std::string front = "coi inline_locals tautologies coi elim_nonrec elim_nonrec binary single ";
    EXPECT_EQ(passes(std::string(kDecl) + "(assert (inv 0))"
                                          "(assert (forall ((x Int) (y Int)) (=> (and (inv x) (= y (+ x 1))) (inv y))))"
                                          "(assert (forall ((x Int)) (=> (and (inv x) (< x 0)) false)))"),
              front + "tautologies ");
    EXPECT_EQ(passes("(set-logic HORN)(declare-fun p (Int) Bool)(declare-fun q (Int) Bool)"
                     "(assert (p 0))(assert (q 0))"
                     "(assert (forall ((x Int) (y Int)) (=> (and (p x) (= y (+ x 1))) (p y))))"
                     "(assert (forall ((x Int) (y Int)) (=> (and (q x) (= y (+ x 1))) (q y))))"
                     "(assert (forall ((x Int) (y Int)) (=> (and (p x) (q y) (< x y)) false)))"),
              front + "collapse tautologies ");
}

// Resolving a definition into a clause renames the definition's local
// variables that the clause uses anywhere, its head and body arguments
// included: R(y) <- P(w) with P(x) <- x = y + 1 and Q(y) must not tie the
// head's y to the local y of the definition.
TEST_F(HornTest, ResolutionRenamesLocalsUsedOnlyInRelationArguments)
{
    Logger logger;
    const Type *rel = tm.get_function_type({tm.int_type}, tm.bool_type);
    const Symbol *R = tm.make_symbol("R", rel), *P = tm.make_symbol("P", rel), *Q = tm.make_symbol("Q", rel);
    const Term_ *x = var("x", tm.int_type), *y = var("y", tm.int_type), *w = var("w", tm.int_type);
    HornClause user, def;
    user.constraint = tm.true_term;
    user.head = tm.make_uninterpreted_function(R, {y});
    user.body = {tm.make_uninterpreted_function(P, {w})};
    def.constraint = tm.make_equal(x, tm.make_plus(y, tm.make_number(QNumber(1))));
    def.head = tm.make_uninterpreted_function(P, {x});
    def.body = {tm.make_uninterpreted_function(Q, {y})};
    HornRewriter rw(&logger, &tm, HornRewriter::Options(), TermMap_());
    HornClause out;
    uint64_t counter = 0;
    ASSERT_TRUE(rw.do_resolve(user, def, out, counter));
    EXPECT_EQ(out.head, user.head);
    ASSERT_EQ(out.body.size(), 1u);
    EXPECT_EQ(out.body[0]->symbol, Q);
    const Term_ *local = out.body[0]->children[0];
    EXPECT_NE(local, y) << out.to_str();
    EXPECT_TRUE(equivalent(out.constraint, tm.make_equal(w, tm.make_plus(local, tm.make_number(QNumber(1))))))
        << out.to_str();
}

// Non-recursive elimination: P (one defining clause, no fact, no query)
// goes into both users, each with its own copy of the local k where the
// user's constraint has a k and the name k where it has none; relations
// with two definitions, facts and queries stay; a two-relation cycle
// becomes a self-loop of the relation that closes it.
TEST_F(HornTest, NonRecursiveElimination)
{
    auto mentions = [&](const HornClause &c, const char *name) {
        TermSet_ vars;
        HornRewriter(&logger, &tm, HornRewriter::Options(), TermMap_()).collect_vars(c, vars);
        for (const Term_ *v : vars)
            if (std::string(v->symbol->name) == name) return true;
        return false;
    };
    auto uses = [](const HornClauses &cs, const char *rel) {
        for (const HornClause &c : cs) {
            if (c.head && std::string(c.head->symbol->name) == rel) return true;
            for (const Term_ *b : c.body)
                if (std::string(b->symbol->name) == rel) return true;
        }
        return false;
    };
    Smt2HornParser &p = read(
        "(set-logic HORN)(declare-fun S (Int) Bool)(declare-fun P (Int) Bool)(declare-fun U (Int) Bool)"
        "(declare-fun V (Int) Bool)(declare-fun W (Int) Bool)"
        "(assert (forall ((u Int)) (S u)))"
        "(assert (forall ((x Int) (u Int) (k Int)) (=> (and (S u) (= x (+ u 1)) (> k x)) (P x))))"
        "(assert (forall ((a Int) (k Int)) (=> (and (P a) (< k a)) (U a))))"
        "(assert (forall ((b Int)) (=> (and (P b) (> b 3)) (V b))))"
        "(assert (forall ((b Int)) (=> (and (S b) (> b 3)) (W b))))"
        "(assert (forall ((b Int)) (=> (and (S b) (< b 3)) (W b))))"
        "(assert (forall ((a Int)) (=> (U a) false)))"
        "(assert (forall ((b Int)) (=> (and (V b) (W b)) false)))");
    HornRewriter rw(&logger, &tm, HornRewriter::Options(), TermMap_());
    HornClauses out;
    EXPECT_TRUE(rw.elim_nonrec(p.clauses, out));
    ASSERT_EQ(out.size(), p.clauses.size() - 1);
    EXPECT_FALSE(uses(out, "P"));
    EXPECT_TRUE(uses(out, "S") && uses(out, "U") && uses(out, "V") && uses(out, "W"));
    // Input order without the definition: S, U's clause, V's clause, ...
    ASSERT_NE(out[1].head, nullptr);
    EXPECT_EQ(std::string(out[1].head->symbol->name), "U");
    EXPECT_FALSE(mentions(out[1], ".z{0}") && mentions(out[2], ".z{0}"));
    EXPECT_TRUE(mentions(out[1], "k"));
    EXPECT_TRUE(mentions(out[2], "k")) << out[2].to_str();
    EXPECT_TRUE(mentions(out[1], ".z{0}")) << out[1].to_str();
    // Nothing left to eliminate: false, and the same clauses.
    HornClauses again;
    EXPECT_FALSE(rw.elim_nonrec(out, again));
    ASSERT_EQ(again.size(), out.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(again[i].constraint, out[i].constraint);

    Smt2HornParser &q = read("(set-logic HORN)(declare-fun A (Int) Bool)(declare-fun B (Int) Bool)"
                             "(assert (A 0))"
                             "(assert (forall ((x Int) (y Int)) (=> (and (B x) (= y (+ x 1))) (A y))))"
                             "(assert (forall ((x Int) (y Int)) (=> (and (A x) (= y (+ x 2))) (B y))))"
                             "(assert (forall ((x Int)) (=> (and (A x) (< x 0)) false)))");
    std::vector<const Symbol *> order;
    SymbolSet_ back;
    rw.get_topo_order(q.clauses, order, &back);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(std::string(order[0]->name), "B");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(std::string((*back.begin())->name), "A");
    HornClauses loop;
    EXPECT_TRUE(rw.elim_nonrec(q.clauses, loop));
    ASSERT_EQ(loop.size(), 3u);
    EXPECT_FALSE(uses(loop, "B"));
    ASSERT_EQ(loop[1].body.size(), 1u);
    EXPECT_EQ(loop[1].body[0]->symbol, loop[1].head->symbol);
}

// Each occurrence of the resolved relation gets its own substitution: a
// parameter mapped at the first occurrence (x to a) is not mapped again at
// a later one whose argument is the parameter itself, and the definition's
// local gets a fresh copy for the second occurrence only.
TEST_F(HornTest, ResolutionSubstitutesEachOccurrenceOnItsOwn)
{
    Logger logger;
    const Type *rel = tm.get_function_type({tm.int_type}, tm.bool_type);
    const Symbol *T = tm.make_symbol("T", rel), *P = tm.make_symbol("P", rel), *S = tm.make_symbol("S", rel);
    const Term_ *x = var("x", tm.int_type), *a = var("a", tm.int_type), *u = var("u", tm.int_type);
    const Term_ *one = tm.make_number(QNumber(1));
    HornClause user, def;
    user.constraint = tm.make_not(tm.make_leq(tm.make_number(QNumber(0)), x));
    user.head = tm.make_uninterpreted_function(T, {a});
    user.body = {tm.make_uninterpreted_function(P, {a}), tm.make_uninterpreted_function(P, {x})};
    sortimpl::sort(user.body.data(), user.body.size(), symbol_term_lt);
    def.constraint = tm.make_equal(x, tm.make_plus(u, one));
    def.head = tm.make_uninterpreted_function(P, {x});
    def.body = {tm.make_uninterpreted_function(S, {u})};
    HornRewriter rw(&logger, &tm, HornRewriter::Options(), TermMap_());
    HornClause out;
    uint64_t counter = 0;
    ASSERT_TRUE(rw.do_resolve(user, def, out, counter));
    ASSERT_EQ(out.body.size(), 2u);
    const Term_ *u1 = out.body[0]->children[0], *u2 = out.body[1]->children[0];
    EXPECT_NE(u1, u2) << out.to_str();
    // Whichever occurrence came first, one copy ties a and the other x.
    auto copies = [&](const Term_ *ua, const Term_ *ux) {
        return tm.make_and(user.constraint,
                           tm.make_and(tm.make_equal(a, tm.make_plus(ua, one)), tm.make_equal(x, tm.make_plus(ux, one))));
    };
    EXPECT_TRUE(equivalent(out.constraint, copies(u1, u2)) || equivalent(out.constraint, copies(u2, u1)))
        << out.to_str();
}

// A parameter equal to its argument stays as it is even where the user's
// constraint mentions it: R(x) <- Q(x) & x = 5 with Q(x) <- P(y) & x = y + 1
// keeps x tied to the definition (renaming x there cut Q loose from its
// argument, and a safe script became unsafe).
TEST_F(HornTest, ResolutionKeepsAParameterEqualToItsArgument)
{
    Logger logger;
    const Type *rel = tm.get_function_type({tm.int_type}, tm.bool_type);
    const Symbol *R = tm.make_symbol("R", rel), *Q = tm.make_symbol("Q", rel), *P = tm.make_symbol("P", rel);
    const Term_ *x = var("x", tm.int_type), *y = var("y", tm.int_type);
    const Term_ *five = tm.make_number(QNumber(5)), *one = tm.make_number(QNumber(1));
    HornClause user, def;
    user.constraint = tm.make_equal(x, five);
    user.head = tm.make_uninterpreted_function(R, {x});
    user.body = {tm.make_uninterpreted_function(Q, {x})};
    def.constraint = tm.make_equal(x, tm.make_plus(y, one));
    def.head = tm.make_uninterpreted_function(Q, {x});
    def.body = {tm.make_uninterpreted_function(P, {y})};
    HornRewriter rw(&logger, &tm, HornRewriter::Options(), TermMap_());
    HornClause out;
    uint64_t counter = 0;
    ASSERT_TRUE(rw.do_resolve(user, def, out, counter));
    ASSERT_EQ(out.body.size(), 1u);
    EXPECT_EQ(out.body[0]->symbol, P);
    const Term_ *local = out.body[0]->children[0];
    EXPECT_TRUE(equivalent(out.constraint, tm.make_and(user.constraint, tm.make_equal(x, tm.make_plus(local, one)))))
        << out.to_str();
}

// The variable cache names fresh copies ".z{n}" from a counter that
// starts at 0 in every run: a name that one of the two clauses already
// uses, as an input variable or from an earlier run, is passed over.
TEST_F(HornTest, ResolutionPassesOverFreshNamesInUse)
{
    const Type *rel = tm.get_function_type({tm.int_type}, tm.bool_type);
    const Symbol *P = tm.make_symbol("P", rel), *S = tm.make_symbol("S", rel);
    const Term_ *x = var("x", tm.int_type), *a = var("a", tm.int_type), *z = var(".z{0}", tm.int_type);
    const Term_ *zero = tm.make_number(QNumber(0)), *one = tm.make_number(QNumber(1));
    const Symbol *Q = tm.make_symbol("Q", rel);
    HornClause fact, def, query, goal;
    goal.constraint = tm.true_term;
    goal.body = {tm.make_uninterpreted_function(Q, {a})};
    fact.constraint = tm.true_term;
    fact.head = tm.make_uninterpreted_function(S, {x});
    def.constraint = tm.make_and(tm.make_equal(x, tm.make_plus(z, one)), tm.make_not(tm.make_leq(z, zero)));
    def.head = tm.make_uninterpreted_function(P, {x});
    def.body = {tm.make_uninterpreted_function(S, {z})};
    query.constraint = tm.make_and(tm.make_not(tm.make_leq(zero, z)), tm.make_not(tm.make_leq(a, z)));
    query.body = {tm.make_uninterpreted_function(P, {a})};
    query.head = tm.make_uninterpreted_function(Q, {a});
    HornRewriter rw(&logger, &tm, HornRewriter::Options(), TermMap_());
    HornClauses out;
    // The resolvent keeps a step of Q to 2 (S(1), P(2), the user's .z{0} at
    // -1); a captured .z{0} would make it unsatisfiable.
    ASSERT_TRUE(rw.elim_nonrec({fact, def, query, goal}, out));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FALSE(rw.is_unsat(&tm, out[1].constraint)) << out[1].to_str();
}

TEST_F(HornTest, ConeAndOrder)
{
    Smt2HornParser &p = read(
        "(set-logic HORN)(declare-fun a (Int) Bool)(declare-fun b (Int) Bool)(declare-fun c (Int) Bool)"
        "(assert (forall ((x Int)) (=> (a x) (b x))))"   // taken in the second pass
        "(assert (forall ((x Int)) (=> (= x 0) (c x))))" // never relevant
        "(assert (forall ((x Int)) (=> (= x 0) (a x))))"
        "(assert (forall ((x Int)) (=> (b x) (a x))))"
        "(assert (forall ((x Int)) (=> (a x) false)))");
    HornRewriter rw(&logger, &tm, HornRewriter::Options(), TermMap_());
    HornClauses out;
    EXPECT_TRUE(rw.remove_not_in_coi(p.clauses, out));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].head, nullptr);
    EXPECT_EQ(std::string(out[1].head->symbol->name), "a");
    EXPECT_EQ(std::string(out[3].head->symbol->name), "b");
    std::vector<const Symbol *> order;
    SymbolSet_ back;
    rw.get_topo_order(out, order, &back);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(back.size(), 1u);
    // No query: nothing is in the cone; queries alone have no order.
    HornClauses facts(p.clauses.begin() + 1, p.clauses.begin() + 3), none;
    EXPECT_TRUE(rw.remove_not_in_coi(facts, none));
    EXPECT_TRUE(none.empty());
    order.clear();
    rw.get_topo_order(HornClauses(p.clauses.end() - 1, p.clauses.end()), order, nullptr);
    EXPECT_TRUE(order.empty());
}

// The summaries of the passes at level 3 and the per-clause line of local
// inlining at level 5, in pass order; a pass that changes nothing writes
// nothing.
TEST_F(HornTest, PassMessages)
{
    Smt2HornParser &p = read(
        "(set-logic HORN)(declare-fun a (Int) Bool)(declare-fun c (Int) Bool)"
        "(assert (forall ((x Int)) (=> (= x 0) (c x))))"                              // not in the cone
        "(assert (forall ((x Int) (y Int)) (=> (and (= y (+ x 1)) (> y 0)) (a x))))" // y is inlined
        "(assert (forall ((x Int)) (=> (and (a x) (> x 3)) false)))"
        "(assert (forall ((x Int)) (=> (and (> x 2) (< x 1)) false)))");              // unsatisfiable query
    std::ostringstream text;
    Logger log;
    log.set_stream(&text);
    log.enable_section("IC3");
    log.set_verbosity(5);
    HornRewriter::Options o;
    o.level = 1;
    o.coi_pass = true;
    HornRewriter rw(&log, &tm, o, TermMap_());
    rw(p.clauses);
    EXPECT_EQ(rw.result.size(), 2u);
    EXPECT_EQ(text.str(), "removed 1 / 4 clauses not in cone\n"
                          // The cone puts the two queries first.
                          "[inline_locals:1348] inlined locals in clause 2\n"
                          "simplified 1 / 3 clauses via inlining\n"
                          "removed 1 / 3 tautologies\n");
}

TEST_F(HornTest, BinaryAndSingleForms)
{
    Smt2HornParser &p = read(
        "(set-logic HORN)(declare-fun P (Int Real) Bool)(declare-fun Q (Real Int) Bool)(declare-fun R () Bool)"
        "(assert (forall ((x Int) (y Real)) (=> (and (P x y) (Q y x) R) false)))"
        "(assert (forall ((x Int) (y Real)) (=> (and (> x 0) (> y 0.0)) (P x y))))"
        "(assert (forall ((x Int) (y Real)) (=> (P x y) (Q y x))))"
        "(assert R)");
    HornRewriter rw(&logger, &tm, HornRewriter::Options(), TermMap_());
    HornClauses bin;
    EXPECT_TRUE(rw.make_binary(p.clauses, bin));
    ASSERT_EQ(bin.size(), 5u);
    EXPECT_EQ(bin[0].body.size(), 2u);
    const HornClause &def = bin.back();
    EXPECT_EQ(def.body.size(), 2u);
    EXPECT_EQ(def.constraint, tm.true_term);
    EXPECT_EQ(def.head->symbol, bin[0].body[1]->symbol);
    HornClauses same;
    EXPECT_FALSE(rw.make_binary(bin, same));
    // Two clauses that end in the same pair of relations share one binary
    // relation and one definition.
    HornClauses twice;
    for (const HornClause &c : p.clauses) {
        if (c.body.size() == 3) twice = {c, c};
    }
    ASSERT_EQ(twice.size(), 2u);
    HornClauses shared;
    EXPECT_TRUE(rw.make_binary(twice, shared));
    ASSERT_EQ(shared.size(), 3u);
    EXPECT_EQ(shared[0].body[1]->symbol, shared[1].body[1]->symbol);
    EXPECT_EQ(shared[2].head->symbol, shared[0].body[1]->symbol);
    HornClauses single;
    EXPECT_TRUE(rw.make_single(bin, single));
    // Four relations: slots Int, Real, Int (P, Q and the binary relation
    // share them greedily) and two location bits.
    const Symbol *rel = single[1].head->symbol;
    EXPECT_EQ(std::string(rel->name), ".{rel}");
    for (const HornClause &c : single) {
        for (const Term_ *b : c.body) EXPECT_EQ(b->symbol, rel);
    }
    EXPECT_GE(rel->arity, 5u);
    const Term_ *b0 = var("b0", tm.bool_type), *b1 = var("b1", tm.bool_type);
    EXPECT_TRUE(equivalent(rw.make_loc_val({b0, b1}, 2), tm.make_and(tm.make_not(b0), b1)));
}

TEST_F(HornTest, CollapseFactorsCommonConjuncts)
{
    Smt2HornParser &p = read(std::string(kDecl) +
                             "(assert (forall ((x Int) (y Int)) (=> (and (inv x) (> x 0) (= y (+ x 1))) (inv y))))"
                             "(assert (forall ((u Int) (v Int)) (=> (and (inv u) (> u 0) (= v (+ u 2))) (inv v))))"
                             "(assert (forall ((x Int)) (=> (inv x) false)))");
    HornRewriter::Options o;
    o.level = 1;
    HornRewriter rw(&logger, &tm, o, TermMap_());
    HornClauses out;
    EXPECT_TRUE(rw.collapse(p.clauses, out));
    ASSERT_EQ(out.size(), 2u);
    const Term_ *x = out[0].body[0]->children[0], *y = out[0].head->children[0];
    const Term_ *one = tm.make_number(1), *two = tm.make_number(2);
    EXPECT_TRUE(equivalent(out[0].constraint,
                           tm.make_and(tm.make_not(tm.make_leq(x, tm.make_number(0))),
                                       tm.make_or(tm.make_equal(y, tm.make_plus(x, one)),
                                                  tm.make_equal(y, tm.make_plus(x, two))))));
    HornClauses again;
    EXPECT_FALSE(rw.collapse(out, again));
}

// Merging renames onto the target: the source's arguments become the
// target's, a source local takes a free target local of its sort, and
// with none left it keeps its own name unless a target argument has that
// name (then it would be captured: I(z) -> I(w) with the local y merged
// onto I(x) -> I(y) would read x < y < y). A negated disjunction gives the
// negations of its operands as conjuncts.
TEST_F(HornTest, CollapseRenamesLocalsOntoTheTarget)
{
    const Type *rel = tm.get_function_type({tm.int_type}, tm.bool_type);
    const Symbol *I = tm.make_symbol("I", rel);
    const Term_ *y = var("y", tm.int_type), *z = var("z", tm.int_type), *w = var("w", tm.int_type),
                *m = var("m", tm.int_type);
    const Term_ *one = tm.make_number(QNumber(1));
    auto lt = [&](const Term_ *a, const Term_ *b) { return tm.make_not(tm.make_leq(b, a)); };
    auto clause = [&](const Term_ *from, const Term_ *to, const Term_ *constraint) {
        HornClause c;
        c.constraint = constraint;
        c.body = {tm.make_uninterpreted_function(I, {from})};
        c.head = tm.make_uninterpreted_function(I, {to});
        return c;
    };
    // The first source's local y has no target local to take and would be
    // captured by the target's head argument y: it is renamed and joins the
    // target's locals, where the second source's local m finds it. The new
    // name is not one the target already uses (its body argument named
    // ".w{0}", the first name of the renaming).
    const Term_ *plus = tm.make_plus(m, tm.make_number(QNumber(5)));
    for (const Term_ *x : {var("x", tm.int_type), var(".w{0}", tm.int_type)}) {
        const HornClauses in = {clause(x, y, tm.make_equal(y, tm.make_plus(x, one))),
                                clause(z, w, tm.make_and(lt(z, y), lt(y, w))),
                                clause(z, w, tm.make_and(lt(z, m), lt(plus, w)))};
        HornRewriter rw(&logger, &tm, HornRewriter::Options(), TermMap_());
        HornClauses out;
        EXPECT_TRUE(rw.collapse(in, out));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].body, in[0].body);
        EXPECT_EQ(out[0].head, in[0].head);
        TermSet_ vars;
        rw.collect_vars(out[0], vars);
        EXPECT_EQ(vars.size(), 3u) << out[0].to_str();
        EXPECT_TRUE(!vars.count(m) && !vars.count(z) && !vars.count(w)) << out[0].to_str();
        // Steps of 3 (first source) and 7 (second source) stay possible.
        for (int d : {3, 7}) {
            const Term_ *step = tm.make_equal(y, tm.make_plus(x, tm.make_number(QNumber(d))));
            EXPECT_FALSE(rw.is_unsat(&tm, tm.make_and(out[0].constraint, step))) << d << ": " << out[0].to_str();
        }
    }

    HornRewriter rw(&logger, &tm, HornRewriter::Options(), TermMap_());
    TermSet_ conjuncts;
    const Term_ *a = var("a", tm.bool_type), *b = var("b", tm.bool_type), *c = var("c", tm.bool_type);
    rw.collect_conjuncts(tm.make_and(a, tm.make_not(tm.make_or(b, c))), conjuncts);
    EXPECT_EQ(conjuncts.size(), 3u);
    EXPECT_TRUE(conjuncts.count(a) && conjuncts.count(tm.make_not(b)) && conjuncts.count(tm.make_not(c)));
}

// Horn scripts decided through the library; the expected answers agree
// with z3. The cases of locals fail when the passes let variables of one clause
// capture same-named variables of another.
class HornSolveTest : public Ic3Fixture {};

TEST_F(HornSolveTest, VerdictsAndInvariants)
{
    struct Case {
        const char *name;
        const char *script;
        bool safe;
    } cases[] = {
        {"loop", "(set-logic HORN)(declare-fun inv (Int) Bool)"
                 "(assert (forall ((x Int)) (=> (= x 0) (inv x))))"
                 "(assert (forall ((x Int) (y Int)) (=> (and (inv x) (< x 10) (= y (+ x 1))) (inv y))))"
                 "(assert (forall ((x Int)) (=> (and (inv x) (> x 10)) false)))",
         true},
        {"loop reaching 10", "(set-logic HORN)(declare-fun inv (Int) Bool)"
                             "(assert (forall ((x Int)) (=> (= x 0) (inv x))))"
                             "(assert (forall ((x Int) (y Int)) (=> (and (inv x) (< x 10) (= y (+ x 1))) (inv y))))"
                             "(assert (forall ((x Int)) (=> (and (inv x) (> x 9)) false)))",
         false},
        {"two relations", "(set-logic HORN)(declare-fun p (Int Int) Bool)(declare-fun q (Int) Bool)"
                          "(assert (forall ((x Int) (y Int)) (=> (and (= x 0) (= y 5)) (p x y))))"
                          "(assert (forall ((x Int) (y Int) (z Int)) (=> (and (p x y) (< x y) (= z (+ x 1))) (p z y))))"
                          "(assert (forall ((x Int) (y Int)) (=> (and (p x y) (>= x y)) (q x))))"
                          "(assert (forall ((x Int) (z Int)) (=> (and (q x) (= z (* 2 x))) (q z))))"
                          "(assert (forall ((x Int)) (=> (and (q x) (< x 5)) false)))",
         true},
        {"no query", "(set-logic HORN)(declare-fun inv (Int) Bool)(assert (forall ((x Int)) (inv x)))", true},
        {"combinational", "(set-logic HORN)(declare-fun inv (Int) Bool)"
                          "(assert (forall ((x Int)) (=> (and (> x 1) (< x 3)) false)))",
         false},
        {"resolution keeps a shared parameter name",
         "(set-logic HORN)(declare-fun P (Int) Bool)(declare-fun Q (Int) Bool)(declare-fun R (Int) Bool)"
         "(assert (forall ((x Int)) (=> (= x 0) (P x))))"
         "(assert (forall ((x Int) (y Int)) (=> (and (P y) (= x (+ y 1))) (Q x))))"
         "(assert (forall ((x Int)) (=> (and (Q x) (= x 5)) (R x))))"
         "(assert (forall ((x Int)) (=> (R x) false)))",
         true},
        {"initial and bad locals of one name",
         "(set-logic HORN)(declare-fun I (Int) Bool)"
         "(assert (forall ((x Int) (l Int)) (=> (and (<= 0 x) (< x l) (<= l 2)) (I x))))"
         "(assert (forall ((x Int) (y Int)) (=> (and (I x) (> x 5) (= y x)) (I y))))"
         "(assert (forall ((x Int) (l Int)) (=> (and (I x) (>= x l) (>= l 1)) false)))",
         false},
        {"merged local named like a target argument",
         "(set-logic HORN)(declare-fun I (Int) Bool)(declare-fun J (Int) Bool)"
         "(assert (forall ((x Int)) (=> (= x 0) (I x))))"
         "(assert (forall ((x Int) (y Int)) (=> (and (I x) (< x 0) (= y (+ x 1))) (I y))))"
         "(assert (forall ((z Int) (y Int) (w Int)) (=> (and (I z) (< z y) (< y w) (< w 10)) (I w))))"
         "(assert (forall ((x Int)) (=> (I x) (J x))))"
         "(assert (forall ((x Int) (y Int)) (=> (and (J x) (= y x)) (J y))))"
         "(assert (forall ((x Int)) (=> (and (J x) (= x 5)) false)))",
         false},
        {"an input variable named like a fresh copy",
         "(set-logic HORN)(declare-fun S (Int) Bool)(declare-fun P (Int) Bool)(declare-fun Q (Int) Bool)"
         "(assert (forall ((u Int)) (S u)))"
         "(assert (forall ((x Int) (|.z{0}| Int)) (=> (and (S |.z{0}|) (= x (+ |.z{0}| 1)) (> |.z{0}| 0)) (P x))))"
         "(assert (forall ((a Int) (|.z{0}| Int)) (=> (and (P a) (< |.z{0}| 0) (< |.z{0}| a)) (Q a))))"
         "(assert (forall ((b Int)) (=> (Q b) false)))",
         false},
        {"a variable named like a numeral is not the numeral",
         "(set-logic HORN)(declare-fun inv (Int) Bool)"
         "(assert (forall ((x Int)) (=> (= x 0) (inv x))))"
         "(assert (forall ((|5| Int)) (=> (and (inv |5|) (= |5| 5)) false)))",
         true},
        {"a variable named like a numeral reaches its states",
         "(set-logic HORN)(declare-fun inv (Int) Bool)"
         "(assert (forall ((|5| Int)) (=> (= |5| 3) (inv |5|))))"
         "(assert (forall ((x Int)) (=> (and (inv x) (= x 3)) false)))",
         false},
    };
    for (const Case &c : cases) {
        load(c.script);
        ASSERT_EQ(env->num_properties(), 1u) << c.name;
        env->initialize(0);
        EXPECT_EQ(env->prove(0), c.safe) << c.name;
        if (c.safe) {
            env->witness();
            WitnessChecker checker(&env->model(), IC3SolverFactory::get("parvend"));
            EXPECT_TRUE(checker.check(0)) << c.name;
        }
    }
}

// An integer numeral where a relation takes a real: its fresh variable
// has the relation's sort, so the clause stays well sorted and the script
// is decided.
TEST_F(HornSolveTest, IntegerNumeralForARealArgument)
{
    load("(set-logic HORN)(declare-fun s (Real) Bool)(assert (s 2))"
         "(assert (forall ((r Real)) (=> (and (s r) (> r 1.5)) false)))");
    ASSERT_EQ(env->num_properties(), 1u);
    env->initialize(0);
    EXPECT_FALSE(env->prove(0));
}

TEST_F(HornSolveTest, ScriptWithoutHornLogicGivesTheEmptySystem)
{
    Logger logger;
    ModelManager model(tm);
    HornManager hm(&logger, &model, &env->options());
    std::istringstream in("(declare-fun x () Int)(assert (> x 0))");
    hm.parse(in);
    EXPECT_TRUE(model.statevars().empty());
    EXPECT_EQ(model.init(), tm->true_term);
    EXPECT_EQ(model.trans(), tm->true_term);
    ASSERT_EQ(model.properties().size(), 1u);
    EXPECT_EQ(model.properties()[0].formula, tm->true_term);
}

// A variable of the bad condition that is no argument of the relation
// becomes an extra state variable with a fresh next-state copy of the .xpv
// series, and the summary counts it; the state variables of the relation
// pair the transition's body arguments with its head arguments.
TEST_F(HornSolveTest, ExtraStateVariablesOfTheBadCondition)
{
    std::ostringstream log;
    Logger logger;
    logger.set_stream(&log);
    logger.enable_section("IC3");
    logger.set_verbosity(3);
    ModelManager model(tm);
    HornManager hm(&logger, &model, &env->options());
    std::istringstream in("(set-logic HORN)(declare-fun inv (Int) Bool)"
                          "(assert (forall ((x Int)) (=> (= x 0) (inv x))))"
                          "(assert (forall ((x Int) (y Int)) (=> (and (inv x) (< x 10) (= y (+ x 1))) (inv y))))"
                          "(assert (forall ((x Int) (w Int)) (=> (and (inv x) (> x w) (> w 10)) false)))");
    hm.parse(in);
    ASSERT_EQ(model.statevars().size(), 2u);
    int xpv = 0;
    for (size_t i = 0; i < model.statevars().size(); ++i) {
        xpv += std::string(model.nextstatevars()[i]->symbol->name) == ".xpv{1}";
    }
    EXPECT_EQ(xpv, 1);
    EXPECT_NE(log.str().find("converting to model with 2 state vars (1 original, 1 extra)"), std::string::npos)
        << log.str();
    EXPECT_NE(log.str().find("initializing from 3 horn clauses"), std::string::npos) << log.str();
}

TEST_F(HornSolveTest, OneRelationLeftAsItIsIsRefused)
{
    // With one derived relation the clauses are neither combined nor
    // collapsed: two transition clauses stay two, and a query over a
    // relation that no clause derives (J's only clause is a tautology)
    // keeps a second relation.
    struct Case {
        const char *script, *error;
    } cases[] = {
        {"(set-logic HORN)(declare-fun I (Int) Bool)"
         "(assert (forall ((x Int)) (=> (= x 0) (I x))))"
         "(assert (forall ((x Int) (y Int)) (=> (and (I x) (= y (+ x 1))) (I y))))"
         "(assert (forall ((x Int) (y Int)) (=> (and (I x) (= y (+ x 2))) (I y))))"
         "(assert (forall ((x Int)) (=> (and (I x) (< x 0)) false)))",
         "multiple trans not collapsed"},
        {"(set-logic HORN)(declare-fun I (Int) Bool)(declare-fun J (Int) Bool)"
         "(assert (I 0))"
         "(assert (forall ((x Int) (y Int)) (=> (and (I x) (= y (+ x 1))) (I y))))"
         "(assert (forall ((x Int)) (=> (and (J x) (< x x)) (J x))))"
         "(assert (forall ((x Int)) (=> (J x) false)))"
         "(assert (forall ((x Int)) (=> (and (I x) (< x 0)) false)))",
         "multiple relations found"},
    };
    for (const Case &c : cases) {
        try {
            load(c.script);
            ADD_FAILURE() << "no error: " << c.error;
        } catch (Prover::error &e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST_F(HornSolveTest, NonLinearLeftoverIsRefused)
{
    // Two applications of a recursive relation in one body survive every
    // pass: no transition system reads them.
    const char *script = "(set-logic HORN)(declare-fun f (Int) Bool)"
                         "(assert (f 0))"
                         "(assert (forall ((x Int) (y Int) (z Int)) (=> (and (f x) (f y) (= z (+ x y 1))) (f z))))"
                         "(assert (forall ((x Int)) (=> (and (f x) (< x 0)) false)))";
    try {
        load(script);
        FAIL() << "no error";
    } catch (Prover::error &e) {
        EXPECT_STREQ(e.what(), "non-unary clause found");
    }
}

} // namespace
} // namespace trux::ic3::testing
