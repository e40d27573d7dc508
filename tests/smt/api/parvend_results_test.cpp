// What the function API hands out after a check: unsat cores (also through
// a caller's core extractor), failed assumptions, all-SAT models by block
// polarity, diversification, proofs; and the term visit's marks.
#include "smt/api/parvend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

trux_env make_env(std::vector<std::pair<const char *, const char *>> options)
{
    trux_config cfg = trux_create_config();
    for (const auto &o : options) EXPECT_EQ(trux_set_option(cfg, o.first, o.second), 0) << o.first;
    trux_env env = trux_create_env(cfg);
    trux_destroy_config(cfg);
    return env;
}

trux_term boolean(trux_env env, const char *name)
{
    return trux_make_constant(env, trux_declare_function(env, name, trux_get_bool_type(env)));
}

struct CoreCalls {
    int calls = 0;
    int answer = 0;
    int size_offset = 0; // added to the clause count (positive: too many)
    bool keep_all = true;
};

int core_extractor(int *clauses, int *core, size_t *size, void *user)
{
    CoreCalls *c = static_cast<CoreCalls *>(user);
    ++c->calls;
    (void)clauses;
    if (c->size_offset != 0) {
        *size += static_cast<size_t>(c->size_offset);
        return 0;
    }
    if (!c->keep_all) *size = 0;
    (void)core;
    return c->answer;
}

// Proof-based cores through the caller's extractor: a failing callback or
// a size beyond the clause count is a failure with the store's message; a
// core already computed after the check is returned without calling the
// new callback; an empty core is a valid empty array.
TEST(ApiUnsatCore, ExternalExtractor)
{
    trux_env env = make_env({{"unsat_core_generation", "1"}});
    trux_term a = boolean(env, "a");
    trux_assert_formula(env, a);
    trux_assert_formula(env, trux_make_not(env, a));
    ASSERT_EQ(trux_solve(env), TRUX_UNSAT);
    size_t n = 99;
    for (int variant = 0; variant < 2; ++variant) {
        CoreCalls fail;
        if (variant == 0) fail.answer = 1;
        else fail.size_offset = 1;
        EXPECT_EQ(trux_get_unsat_core_ext(env, &n, core_extractor, &fail), nullptr);
        EXPECT_STREQ(trux_last_error_message(env), "failure in computing unsat core with external extractor");
        EXPECT_EQ(fail.calls, 1);
    }
    // Size 0 and success: the empty core.
    CoreCalls empty;
    empty.keep_all = false;
    trux_term *core = trux_get_unsat_core_ext(env, &n, core_extractor, &empty);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(empty.calls, 1);
    trux_free(core);
    // The same check: the cached core, the new callback never runs; the
    // plain reader gives it too.
    CoreCalls again;
    core = trux_get_unsat_core_ext(env, &n, core_extractor, &again);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(again.calls, 0);
    trux_free(core);
    core = trux_get_unsat_core(env, &n);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(n, 0u);
    trux_free(core);
    trux_destroy_env(env);

    env = make_env({});
    size_t m = 0;
    CoreCalls none;
    EXPECT_EQ(trux_get_unsat_core_ext(env, &m, core_extractor, &none), nullptr);
    EXPECT_STREQ(trux_last_error_message(env), "unsat core generation not enabled");
    EXPECT_EQ(trux_get_unsat_core(env, &m), nullptr);
    EXPECT_STREQ(trux_last_error_message(env), "unsat core generation not enabled");
    trux_destroy_env(env);
}

// The failed assumptions come back as they were given: a, and the negation
// of b built by the term manager.
TEST(ApiUnsatCore, FailedAssumptionsAsGiven)
{
    trux_env env = make_env({});
    trux_term a = boolean(env, "a"), b = boolean(env, "b"), c = boolean(env, "c");
    trux_assert_formula(env, trux_make_or(env, trux_make_not(env, a), b));
    trux_term assumptions[3] = {a, trux_make_not(env, b), c};
    ASSERT_EQ(trux_solve_with_assumptions(env, assumptions, 3), TRUX_UNSAT);
    size_t n = 0;
    trux_term *failed = trux_get_unsat_assumptions(env, &n);
    ASSERT_NE(failed, nullptr);
    std::set<void *> got;
    for (size_t i = 0; i < n; ++i) got.insert(failed[i].object);
    trux_free(failed);
    EXPECT_EQ(got, (std::set<void *>{a.object, trux_make_not(env, b).object}));
    trux_destroy_env(env);
}

struct Models {
    std::vector<std::vector<std::string>> seen;
    trux_env env;
};

int record_model(trux_term *model, int size, void *user)
{
    Models *m = static_cast<Models *>(user);
    m->seen.emplace_back();
    for (int i = 0; i < size; ++i) {
        char *s = trux_term_repr(model[i]);
        m->seen.back().push_back(s);
        trux_free(s);
    }
    return 1;
}

// The block polarity decides the literals of each reported model: 1 only
// the atoms true in it, 0 only negations; with 1 on an empty stack a model
// making both atoms true is followed only by models making one false.
TEST(ApiAllSat, BlockPolarity)
{
    for (int polarity : {1, 0, -1}) {
        trux_env env = make_env({});
        trux_term a = boolean(env, "a"), b = boolean(env, "b");
        trux_term imp[2] = {a, b};
        Models m{{}, env};
        int r = trux_all_sat_ext(env, imp, 2, polarity, record_model, &m);
        EXPECT_GE(r, 1) << polarity;
        bool both_seen = false;
        for (const auto &model : m.seen) {
            size_t negations = 0;
            for (const std::string &l : model) negations += l.find("not") != std::string::npos;
            if (polarity == 1) {
                EXPECT_EQ(negations, 0u);
            } else if (polarity == 0) {
                EXPECT_EQ(negations, model.size());
            } else {
                EXPECT_EQ(model.size(), 2u);
            }
            if (polarity == 1) {
                EXPECT_FALSE(both_seen) << "a model after the one making a and b true";
                if (model.size() == 2) both_seen = true;
            }
        }
        trux_destroy_env(env);
    }
}

// The diversification callback's iterator is over the model; stopping at
// once gives one model.
int first_pair(trux_model_iterator it, void *user)
{
    *static_cast<int *>(user) = trux_model_iterator_has_next(it);
    return 0;
}

TEST(ApiDiversify, StopAtOnceGivesOne)
{
    trux_env env = make_env({{"model_generation", "true"}});
    trux_term a = boolean(env, "a");
    trux_assert_formula(env, trux_make_or(env, a, boolean(env, "b")));
    int has_pair = 0;
    EXPECT_EQ(trux_solve_diversify(env, &a, 1, first_pair, &has_pair), 1);
    EXPECT_EQ(has_pair, 1);
    trux_destroy_env(env);
}

// Proofs: the error value without a proof (and no message); leaves and
// inner nodes through their accessors; one leaf per term; ids from 1,
// children before parents.
TEST(ApiProof, ManagerAndNodes)
{
    trux_env env = make_env({{"proof_generation", "true"}});
    trux_term a = boolean(env, "a"), b = boolean(env, "b");
    trux_assert_formula(env, trux_make_or(env, a, b));
    ASSERT_EQ(trux_solve(env), TRUX_SAT);
    EXPECT_EQ(trux_get_proof_manager(env).object, nullptr);
    EXPECT_STREQ(trux_last_error_message(env), "");
    trux_assert_formula(env, trux_make_not(env, a));
    trux_assert_formula(env, trux_make_not(env, b));
    ASSERT_EQ(trux_solve(env), TRUX_UNSAT);
    trux_proof_manager pm = trux_get_proof_manager(env);
    ASSERT_NE(pm.object, nullptr);
    trux_proof root = trux_get_proof(pm);
    ASSERT_NE(root.object, nullptr);
    EXPECT_EQ(trux_get_proof(pm).object, root.object);
    // Walk the graph: check ids and the accessors of both kinds.
    std::vector<trux_proof> stack{root};
    std::set<void *> seen;
    std::vector<std::pair<void *, size_t>> leaves;
    size_t min_id = ~size_t(0);
    while (!stack.empty()) {
        trux_proof p = stack.back();
        stack.pop_back();
        if (!seen.insert(p.object).second) continue;
        min_id = std::min(min_id, trux_proof_id(p));
        if (trux_proof_is_term(p)) {
            EXPECT_EQ(trux_proof_get_name(p), nullptr);
            EXPECT_EQ(trux_proof_get_arity(p), 0u);
            EXPECT_EQ(trux_proof_get_child(p, 0).object, nullptr);
            trux_term t = trux_proof_get_term(p);
            ASSERT_NE(t.object, nullptr);
            for (const auto &l : leaves) {
                if (l.first == t.object) {
                    EXPECT_EQ(l.second, trux_proof_id(p)) << "two leaves of one term";
                }
            }
            leaves.emplace_back(t.object, trux_proof_id(p));
            continue;
        }
        EXPECT_NE(trux_proof_get_name(p), nullptr);
        EXPECT_EQ(trux_proof_get_term(p).object, nullptr);
        size_t n = trux_proof_get_arity(p);
        EXPECT_EQ(trux_proof_get_child(p, n).object, nullptr);
        for (size_t i = 0; i < n; ++i) {
            trux_proof c = trux_proof_get_child(p, i);
            ASSERT_NE(c.object, nullptr);
            EXPECT_LT(trux_proof_id(c), trux_proof_id(p));
            stack.push_back(c);
        }
    }
    EXPECT_EQ(min_id, 1u);
    EXPECT_FALSE(leaves.empty());
    trux_destroy_proof_manager(pm);
    trux_destroy_proof_manager(trux_proof_manager{nullptr});
    trux_destroy_env(env);

    env = make_env({});
    a = boolean(env, "a");
    trux_assert_formula(env, a);
    trux_assert_formula(env, trux_make_not(env, a));
    ASSERT_EQ(trux_solve(env), TRUX_UNSAT);
    EXPECT_EQ(trux_get_proof_manager(env).object, nullptr);
    trux_destroy_env(env);
}

// A proof as deep as its terms: f^n(a) != f^n(b) with a = b is one
// congruence per application. Building it, handing it out through the
// manager and freeing both go without recursion.
TEST(ApiProof, DeepCongruenceChain)
{
    const int n = 200000;
    // Without the product-chain rewrite (mask bit 16), which walks the
    // whole term at each application of f.
    trux_env env = make_env({{"proof_generation", "true"},
                             {"preprocessor.toplevel_propagation", "false"},
                             {"preprocessor.simplification", "39"}});
    trux_type i = trux_get_integer_type(env);
    trux_decl f = trux_declare_function(env, "f", trux_get_function_type(env, &i, 1, i));
    trux_term a = trux_make_constant(env, trux_declare_function(env, "a", i));
    trux_term b = trux_make_constant(env, trux_declare_function(env, "b", i));
    trux_term fa = a, fb = b;
    for (int k = 0; k < n; ++k) {
        fa = trux_make_uf(env, f, &fa);
        fb = trux_make_uf(env, f, &fb);
    }
    trux_assert_formula(env, trux_make_equal(env, a, b));
    trux_assert_formula(env, trux_make_not(env, trux_make_equal(env, fa, fb)));
    ASSERT_EQ(trux_solve(env), TRUX_UNSAT);
    trux_proof_manager pm = trux_get_proof_manager(env);
    ASSERT_NE(pm.object, nullptr);
    std::vector<trux_proof> stack{trux_get_proof(pm)};
    std::set<void *> seen;
    while (!stack.empty()) {
        trux_proof p = stack.back();
        stack.pop_back();
        ASSERT_NE(p.object, nullptr);
        if (!seen.insert(p.object).second) continue;
        for (size_t k = 0, m = trux_proof_get_arity(p); k < m; ++k) stack.push_back(trux_proof_get_child(p, k));
    }
    EXPECT_GT(seen.size(), size_t(n));
    trux_destroy_proof_manager(pm);
    trux_destroy_env(env);
}

// Names of the leaves of a proof, sorted.
std::multiset<std::string> leaf_texts(trux_proof root)
{
    std::multiset<std::string> out;
    std::vector<trux_proof> stack{root};
    std::set<void *> seen;
    while (!stack.empty()) {
        trux_proof p = stack.back();
        stack.pop_back();
        if (!seen.insert(p.object).second) continue;
        if (trux_proof_is_term(p)) {
            char *s = trux_term_repr(trux_proof_get_term(p));
            out.insert(s);
            trux_free(s);
            continue;
        }
        for (size_t i = 0; i < trux_proof_get_arity(p); ++i) stack.push_back(trux_proof_get_child(p, i));
    }
    return out;
}

// A manager taken before the environment goes on (a reset, new atoms, new
// checks) still gives the proof of the check it was taken after.
TEST(ApiProof, ManagerOutlivesLaterChecksAndResets)
{
    trux_env env = make_env({{"proof_generation", "true"}});
    trux_term a = boolean(env, "a"), b = boolean(env, "b");
    trux_term na = trux_make_not(env, a), nb = trux_make_not(env, b);
    trux_assert_formula(env, trux_make_or(env, a, b));
    trux_assert_formula(env, trux_make_or(env, na, b));
    trux_assert_formula(env, trux_make_or(env, a, nb));
    trux_assert_formula(env, trux_make_or(env, na, nb));
    ASSERT_EQ(trux_solve(env), TRUX_UNSAT);
    trux_proof_manager early = trux_get_proof_manager(env);
    trux_proof_manager twin = trux_get_proof_manager(env);
    ASSERT_NE(early.object, nullptr);
    std::multiset<std::string> expected = leaf_texts(trux_get_proof(twin));
    trux_destroy_proof_manager(twin);
    EXPECT_EQ(trux_reset_env(env), 0);
    trux_term c = boolean(env, "c"), d = boolean(env, "d");
    trux_assert_formula(env, trux_make_or(env, c, d));
    EXPECT_EQ(trux_solve(env), TRUX_SAT);
    EXPECT_EQ(trux_reset_env(env), 0);
    trux_assert_formula(env, trux_make_and(env, c, trux_make_not(env, c)));
    EXPECT_EQ(trux_solve(env), TRUX_UNSAT);
    EXPECT_EQ(leaf_texts(trux_get_proof(early)), expected);
    trux_destroy_proof_manager(early);
    trux_destroy_env(env);
}

struct Calls {
    std::vector<std::pair<std::string, int>> seen;
    int abort_at = -1; // call number that answers abort
    int answer = TRUX_VISIT_PROCESS;
};

trux_visit_status visit(trux_env, trux_term t, int preorder, void *user)
{
    Calls *c = static_cast<Calls *>(user);
    char *s = trux_term_repr(t);
    c->seen.emplace_back(s, preorder);
    trux_free(s);
    if (static_cast<int>(c->seen.size()) == c->abort_at) return static_cast<trux_visit_status>(c->answer);
    return TRUX_VISIT_PROCESS;
}

// Each pre-order call of the outer walk runs a whole inner walk.
struct Nested {
    trux_term root;
    Calls outer, inner;
};

trux_visit_status outer_visit(trux_env env, trux_term t, int preorder, void *user)
{
    Nested *n = static_cast<Nested *>(user);
    visit(env, t, preorder, &n->outer);
    if (preorder && trux_visit_term(env, n->root, visit, &n->inner) != 0) return TRUX_VISIT_ABORT;
    return TRUX_VISIT_PROCESS;
}

// A subterm shared by several parents is called twice; an answer of 5 ends
// the walk like abort; a post-order abort at the first leaf ends it.
TEST(ApiVisit, SharedSubtermsAndAborts)
{
    trux_env env = make_env({});
    trux_term a = boolean(env, "a"), b = boolean(env, "b");
    trux_term ab = trux_make_and(env, a, b);
    trux_term root = trux_make_or(env, ab, trux_make_iff(env, ab, a));
    Calls all;
    EXPECT_EQ(trux_visit_term(env, root, visit, &all), 0);
    std::map<std::string, int> count;
    for (const auto &c : all.seen) ++count[c.first];
    for (const auto &e : count) EXPECT_EQ(e.second, 2) << e.first;
    EXPECT_EQ(count.size(), 5u);
    Calls five;
    five.abort_at = 2;
    five.answer = 5;
    EXPECT_EQ(trux_visit_term(env, root, visit, &five), 0);
    EXPECT_EQ(five.seen.size(), 2u);
    // The first post-order call ends the walk.
    size_t first_post = 0;
    while (all.seen[first_post].second) ++first_post;
    Calls post;
    post.abort_at = static_cast<int>(first_post) + 1;
    post.answer = TRUX_VISIT_ABORT;
    EXPECT_EQ(trux_visit_term(env, root, visit, &post), 0);
    ASSERT_EQ(post.seen.size(), first_post + 1);
    EXPECT_EQ(post.seen.back().second, 0);
    // The marks of the aborted walks were cleaned: the same calls again.
    Calls again;
    EXPECT_EQ(trux_visit_term(env, root, visit, &again), 0);
    EXPECT_EQ(again.seen, all.seen);
    // A visit from inside a callback works with its own marks; both walks
    // make all their calls.
    Nested nested{root, {}, {}};
    EXPECT_EQ(trux_visit_term(env, root, outer_visit, &nested), 0);
    EXPECT_EQ(nested.outer.seen, all.seen);
    EXPECT_EQ(nested.inner.seen.size(), all.seen.size() * all.seen.size() / 2);
    trux_destroy_env(env);
}

struct Echoed {
    std::string out;
};

int read_output(int in_fd, int out_fd, int err_fd, void *user)
{
    EXPECT_EQ(in_fd, -1);
    EXPECT_EQ(err_fd, -1);
    FILE *out = trux_open_fd(out_fd, "r");
    char buf[256];
    while (std::fgets(buf, sizeof buf, out)) static_cast<Echoed *>(user)->out += buf;
    std::fclose(out);
    return 0;
}

// Arguments reach the program as they are: no shell reads them. A program
// that cannot be started gives the child's failure status.
TEST(ApiSubprocess, ArgumentsAreNotInterpreted)
{
    std::string marker = ::testing::TempDir() + "popen_marker_" + std::to_string(getpid());
    std::string tricky = "$(touch " + marker + "); `touch " + marker + "` * | ; &";
    char echo[] = "/bin/echo";
    std::vector<char> arg(tricky.begin(), tricky.end());
    arg.push_back(0);
    char *argv[] = {echo, arg.data(), nullptr};
    Echoed e;
    EXPECT_EQ(trux_subprocess_popen("/bin/echo", argv, read_output, &e, 2, nullptr), 0);
    EXPECT_EQ(e.out, tricky + "\n");
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
    char missing[] = "/nonexistent/program";
    char *margv[] = {missing, nullptr};
    Echoed none;
    EXPECT_NE(trux_subprocess_popen(missing, margv, read_output, &none, 2, nullptr), 0);
    EXPECT_EQ(none.out, "");
}

// A model term given twice keeps its later value.
TEST(ApiExistElim, ModelTermGivenTwiceKeepsTheLaterValue)
{
    trux_env env = make_env({});
    trux_type it = trux_get_integer_type(env);
    trux_term x = trux_make_constant(env, trux_declare_function(env, "x", it));
    trux_term y = trux_make_constant(env, trux_declare_function(env, "y", it));
    // (x <= y or y <= -x) projected on x, at y = 0 first and then y = 5:
    // with y = 5 the first disjunct is the one that holds.
    trux_term phi = trux_make_or(env, trux_make_leq(env, x, y),
                                 trux_make_leq(env, y, trux_make_times(env, trux_make_number(env, "-1"), x)));
    trux_term keys[3] = {x, y, y};
    trux_term vals[3] = {trux_make_number(env, "3"), trux_make_number(env, "0"), trux_make_number(env, "5")};
    trux_term proj = trux_exist_elim_model(env, phi, &y, 1, keys, vals, 3);
    ASSERT_FALSE(TRUX_ERROR_TERM(proj));
    char *text = trux_term_repr(proj);
    std::string s = text;
    trux_free(text);
    // x = 3, y = 0 satisfies only the second disjunct, projected to x <= 0;
    // x = 3 breaks that, so the projection must come from y = 5.
    trux_config cfg = trux_create_config();
    trux_env check = trux_create_shared_env(cfg, env);
    trux_destroy_config(cfg);
    trux_assert_formula(check, proj);
    trux_assert_formula(check, trux_make_equal(check, x, trux_make_number(env, "3")));
    EXPECT_EQ(trux_solve(check), TRUX_SAT) << s;
    trux_destroy_env(check);
    trux_destroy_env(env);
}

} // namespace
