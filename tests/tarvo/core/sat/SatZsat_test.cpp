// The SAT-solver abstraction over the CDCL solver: factory names and log
// lines, constants and clause groups, assumptions and conflicts, models,
// preferred variables, modes, the clause buffer, the invalid-code stops,
// and the CNF record helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/sat/BeCnf.h"
#include "tarvo/core/sat/sat.h"
#include "tarvo/core/sat/solvers/SatZsat_private.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Lists store void pointers, so literals and group numbers travel inside the pointer value. Going
// through intptr_t keeps negative literals intact in both directions.
#define I2P(i) ((void*)(intptr_t)(i))
#define P2I(p) ((int)(intptr_t)(p))

// An environment with options and a logger writing into a memory buffer.
struct Env {
    // Members are initialised in the order declared. buf and len have to precede log, because
    // open_memstream stores through their addresses and a later initialiser would wipe what it
    // wrote.
    TarvoEnv_ptr env = TarvoEnv_create();
    char* buf = nullptr;
    size_t len = 0;
    FILE* log = open_memstream(&buf, &len);
    Logger_ptr logger = Logger_create(log);

    Env() {
        Opt_Pkg_init(env);
        TarvoEnv_set_value(env, ENV_LOGGER, logger);
    }
    ~Env() {
        // The logger leaves the environment before it is destroyed, so env does not keep a
        // dangling pointer. The buffer is freed only after the stream that writes to it is closed.
        TarvoEnv_remove_value(env, ENV_LOGGER);
        Logger_destroy(logger);  // closes the log stream
        std::free(buf);
        Opt_Pkg_deinit(env);
        TarvoEnv_destroy(env);
    }
    void verbose(int level) { set_verbose_level(OptsHandler_of(env), level); }
    std::string logText() {
        // buf and len are brought up to date by a flush, and further writing may move the buffer,
        // so the text is returned as a copy.
        std::fflush(log);
        return std::string(buf, len);
    }
};

// A CNF record from clauses; formula literal as given.
Be_Cnf_ptr makeCnf(std::vector<std::vector<int>> clauses, int formula) {
    Be_Cnf_ptr cnf = Be_Cnf_Create(nullptr);
    int max = 0;
    for (auto it = clauses.rbegin(); it != clauses.rend(); ++it) {  // pushes go to the front
        // One extra slot holds the terminating 0; an empty clause is therefore an array with just
        // that 0.
        int* c = ALLOC(int, it->size() + 1);
        for (size_t i = 0; i < it->size(); i++) {
            c[i] = (*it)[i];
            max = std::max(max, std::abs(c[i]));
        }
        c[it->size()] = 0;
        Slist_push(Be_Cnf_GetClausesList(cnf), c);
    }
    Be_Cnf_SetMaxVarIndex(cnf, max);
    Be_Cnf_SetFormulaLiteral(cnf, formula);
    return cnf;
}

Be_Cnf_ptr constantTrue() { return makeCnf({}, BE_CNF_CONSTANT_LITERAL); }
// One empty clause, which nothing can satisfy, stands for false; no clauses at all stand for true.
// Both carry the constant literal instead of a formula literal.
Be_Cnf_ptr constantFalse() { return makeCnf({{}}, BE_CNF_CONSTANT_LITERAL); }

std::vector<int> toVector(Slist_ptr l) {
    std::vector<int> out;
    for (Siter it = Slist_first(l); !Siter_is_end(it); it = Siter_next(it)) out.push_back(P2I(Siter_element(it)));
    return out;
}

// The sign counts: looking for -10 asks whether variable 10 is false in the model.
bool modelHas(SatSolver_ptr s, int lit) {
    for (int l : toVector(SatSolver_get_model(s)))
        if (l == lit) return true;
    return false;
}

}  // namespace

TEST(SatFactory, NamesAndLogLines) {
    Env e;
    e.verbose(1);
    // Letter case does not matter in the request. The solver reports its name as Zsat, while the
    // creation lines in the log repeat the spelling that was asked for.
    for (const char* name : {"Zsat", "zsat", "ZSAT"}) {
        SatSolver_ptr s = Sat_CreateNonIncSolver(e.env, name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_STREQ(SatSolver_get_name(s), "Zsat");
        SatSolver_destroy(s);
    }
    // Zsat2 shows that the whole name has to match, not just its beginning.
    for (const char* name : {"", "nosuchsat", "Zsat2"}) EXPECT_EQ(Sat_CreateIncSolver(e.env, name), nullptr) << name;
    EXPECT_EQ(Sat_NormalizeSatSolverName(nullptr), nullptr);

    std::string log = e.logText();
    EXPECT_NE(log.find("Creating a SAT solver instance 'zsat' ...\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Created an SAT solver instance 'ZSAT'\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Destroying a SAT solver instance 'Zsat'\nDone\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Creating an incremental SAT solver instance 'nosuchsat'...\nFailed: 'nosuchsat' is not available\n"),
              std::string::npos)
        << log;

    char* names = Sat_GetAvailableSolversString();
    // A space follows the name even at the end of the string. The caller owns the string and frees
    // it.
    EXPECT_STREQ(names, "Zsat ");
    MMfree(names);
}

TEST(SatZsat, ConstantsAndUnsatisfiableGroups) {
    Env e;
    SatIncSolver_ptr s = Sat_CreateIncSolver(e.env, "Zsat");
    SatSolver_ptr ss = SAT_SOLVER(s);
    SatClauseGroup perm = SatSolver_get_permanent_group(ss);
    EXPECT_EQ(perm, -1);

    Be_Cnf_ptr t = constantTrue();
    Be_Cnf_ptr f = constantFalse();
    SatSolver_add(ss, t, perm);
    SatSolver_set_polarity(ss, t, 1, perm);
    SatSolver_add(ss, f, perm);  // constants add nothing
    EXPECT_EQ(SatSolver_solve_all_groups(ss), SAT_RESULT_SATISFIABLE);

    // TRUE forced false in a group: that group becomes unsatisfiable.
    SatClauseGroup g = SatIncSolver_create_group(s);
    SatSolver_set_polarity(ss, t, -1, g);
    EXPECT_EQ(SatSolver_solve_all_groups(ss), SAT_RESULT_UNSATISFIABLE);
    // Solving with a list of groups leaves out the contradiction held in g, so the permanent group
    // alone is still satisfiable.
    Olist_ptr only_perm = Olist_create();
    Olist_append(only_perm, I2P(perm));
    EXPECT_EQ(SatIncSolver_solve_groups(s, only_perm), SAT_RESULT_SATISFIABLE);
    // Destroying the group takes its contradiction away, so solving all groups succeeds again.
    SatIncSolver_destroy_group(s, g);
    EXPECT_EQ(SatSolver_solve_all_groups(ss), SAT_RESULT_SATISFIABLE);

    // Moving a FALSE group to the permanent group makes everything unsatisfiable.
    SatClauseGroup h = SatIncSolver_create_group(s);
    // FALSE is required to be true here, which makes h contradictory.
    SatSolver_set_polarity(ss, f, 1, h);
    SatIncSolver_move_to_permanent_and_destroy_group(s, h);
    EXPECT_EQ(SatSolver_solve_all_groups(ss), SAT_RESULT_UNSATISFIABLE);
    // The contradiction is now permanent, so choosing groups no longer avoids it, and an empty
    // list of assumptions makes no difference either.
    EXPECT_EQ(SatIncSolver_solve_groups(s, only_perm), SAT_RESULT_UNSATISFIABLE);
    Slist_ptr none = Slist_create();
    EXPECT_EQ(SatSolver_solve_all_groups_assume(ss, none), SAT_RESULT_UNSATISFIABLE);

    Slist_destroy(none);
    Olist_destroy(only_perm);
    Be_Cnf_Delete(t);
    Be_Cnf_Delete(f);
    SatIncSolver_destroy(s);
}

TEST(SatZsat, GroupsConstrainOnlyWhenIncluded) {
    Env e;
    SatIncSolver_ptr s = Sat_CreateIncSolver(e.env, "zsat");
    SatSolver_ptr ss = SAT_SOLVER(s);
    SatClauseGroup perm = SatSolver_get_permanent_group(ss);

    // Variable 10 plays a and variable 20 plays b. The permanent clause needs one of them, while
    // groups g and h each forbid one.
    Be_Cnf_ptr a_or_b = makeCnf({{10, 20}}, 10);
    SatSolver_add(ss, a_or_b, perm);
    SatClauseGroup g = SatIncSolver_create_group(s);
    Be_Cnf_ptr not_a = makeCnf({{-10}}, -10);
    SatSolver_add(ss, not_a, g);
    SatClauseGroup h = SatIncSolver_create_group(s);
    Be_Cnf_ptr not_b = makeCnf({{-20}}, -20);
    SatSolver_add(ss, not_b, h);

    EXPECT_EQ(SatSolver_solve_all_groups(ss), SAT_RESULT_UNSATISFIABLE);
    Olist_ptr without_h = Olist_create();
    Olist_append(without_h, I2P(h));
    // Without h only a is forbidden, so the permanent clause forces b: the model has -10 and 20.
    EXPECT_EQ(SatIncSolver_solve_without_groups(s, without_h), SAT_RESULT_SATISFIABLE);
    EXPECT_TRUE(modelHas(ss, -10));
    EXPECT_TRUE(modelHas(ss, 20));
    // The model names CNF variables only, never group selectors.
    std::vector<int> model = toVector(SatSolver_get_model(ss));
    EXPECT_EQ(model, (std::vector<int>{20, -10})) << "from the highest solver variable down";
    // A group number is not a CNF variable, and asking for one gives 0.
    EXPECT_EQ(SatSolver_get_cnf_var(ss, (int)g), 0);

    Olist_ptr just_h = Olist_create();
    Olist_append(just_h, I2P(perm));
    Olist_append(just_h, I2P(h));
    // With g left out and h kept, b is false and the permanent clause forces a.
    EXPECT_EQ(SatIncSolver_solve_groups(s, just_h), SAT_RESULT_SATISFIABLE);
    EXPECT_TRUE(modelHas(ss, 10));

    // Forcing the polarity of a formula within a group.
    SatClauseGroup k = SatIncSolver_create_group(s);
    SatSolver_set_polarity(ss, a_or_b, -1, k);  // formula literal 10 forced false
    Olist_append(just_h, I2P(k));
    // k forbids a and h forbids b, which contradicts the permanent clause.
    EXPECT_EQ(SatIncSolver_solve_groups(s, just_h), SAT_RESULT_UNSATISFIABLE);
    // After the move, not a holds permanently. Solving still fails because h is present; once g
    // and h are destroyed, b is free to be true and solving succeeds.
    SatIncSolver_move_to_permanent_and_destroy_group(s, k);
    EXPECT_EQ(SatSolver_solve_all_groups(ss), SAT_RESULT_UNSATISFIABLE);
    SatIncSolver_destroy_group(s, g);
    SatIncSolver_destroy_group(s, h);
    EXPECT_EQ(SatSolver_solve_all_groups(ss), SAT_RESULT_SATISFIABLE);
    EXPECT_TRUE(modelHas(ss, -10));
    EXPECT_TRUE(modelHas(ss, 20));
    EXPECT_GE(SatSolver_get_last_solving_time(ss), 0);

    Olist_destroy(without_h);
    Olist_destroy(just_h);
    Be_Cnf_Delete(a_or_b);
    Be_Cnf_Delete(not_a);
    Be_Cnf_Delete(not_b);
    SatIncSolver_destroy(s);
}

// Assumptions hold for one solve call. The second call succeeds with the same solver because the
// earlier literals 1, 2 and 3 are not kept.
TEST(SatZsat, AssumptionsGiveConflicts) {
    Env e;
    SatSolver_ptr s = Sat_CreateNonIncSolver(e.env, "Zsat");
    Be_Cnf_ptr cnf = makeCnf({{-1, -2}, {3, 4}}, 1);
    SatSolver_add(s, cnf, SatSolver_get_permanent_group(s));

    Slist_ptr assumptions = Slist_create();
    // Each push goes to the front, so the literals are pushed in reverse.
    Slist_push(assumptions, I2P(3));
    Slist_push(assumptions, I2P(2));
    Slist_push(assumptions, I2P(1));  // order: 1, 2, 3
    EXPECT_EQ(SatSolver_solve_all_groups_assume(s, assumptions), SAT_RESULT_UNSATISFIABLE);
    std::vector<int> conflicts = toVector(SatSolver_get_conflicts(s));
    std::sort(conflicts.begin(), conflicts.end());
    // Literals 1 and 2 together break the clause {-1, -2}. Literal 3 agrees with {3, 4} and has no
    // part in the conflict. The list is sorted first, so its order is not being tested.
    EXPECT_EQ(conflicts, (std::vector<int>{1, 2}));

    Slist_ptr fine = Slist_create();
    Slist_push(fine, I2P(-4));
    EXPECT_EQ(SatSolver_solve_all_groups_assume(s, fine), SAT_RESULT_SATISFIABLE);
    // With 4 assumed false, the clause {3, 4} forces 3.
    EXPECT_TRUE(modelHas(s, 3));
    EXPECT_TRUE(modelHas(s, -4));

    Slist_destroy(assumptions);
    Slist_destroy(fine);
    Be_Cnf_Delete(cnf);
    SatSolver_destroy(s);
}

TEST(SatZsat, BufferPreferredVariablesAndModes) {
    Env e;
    // The concrete solver is created directly so that its private fields can be read next to the
    // general interface.
    SatZsat_ptr z = SatZsat_create(e.env, "Zsat", false);
    SatSolver_ptr s = SAT_SOLVER(z);
    EXPECT_EQ(z->zsatClauseSize, 10);
    Be_Cnf_ptr six = makeCnf({{1, 2, 3, 4, 5, 6}}, 1);
    SatSolver_add(s, six, SatSolver_get_permanent_group(s));
    // A clause of six literals is already enough to raise the size from 10 to 21.
    EXPECT_EQ(z->zsatClauseSize, 21);

    // CNF variable 99 occurs nowhere: ignored, no solver variable made.
    int vars_before = Zsat_Nof_Variables(z->zsatSolver);
    // Pushes go to the front, so the solver is given 6 first and then the unknown 99.
    Slist_ptr prefs = Slist_create();
    Slist_push(prefs, I2P(99));
    Slist_push(prefs, I2P(6));
    SatSolver_set_preferred_variables(s, prefs);
    EXPECT_EQ(Zsat_Nof_Variables(z->zsatSolver), vars_before);
    SatSolver_set_polarity_mode(s, 0);
    EXPECT_EQ(SatSolver_get_polarity_mode(s), 0);
    EXPECT_EQ(SatSolver_solve_all_groups(s), SAT_RESULT_SATISFIABLE);
    EXPECT_TRUE(modelHas(s, 6)) << "the preferred variable is decided first, true in mode 0";
    SatSolver_clear_preferred_variables(s);

    // A random frequency of 0 replaces the mode 0 chosen above with mode 2, and a non-zero one
    // selects mode 3. The solve after that checks that an answer is still found in mode 3.
    SatSolver_set_random_mode(s, 0.0);
    EXPECT_EQ(SatSolver_get_polarity_mode(s), 2);
    SatSolver_set_random_mode(s, 17.0);
    EXPECT_EQ(SatSolver_get_polarity_mode(s), 3);
    EXPECT_EQ(SatSolver_solve_all_groups(s), SAT_RESULT_SATISFIABLE);

    Slist_destroy(prefs);
    Be_Cnf_Delete(six);
    SatZsat_destroy(z);
}

TEST(SatZsat, AbstractOperationsStop) {
    Env e;
    SatSolver_ptr s = Sat_CreateNonIncSolver(e.env, "Zsat");
    // This solver has no interpolation groups, so the request ends the process with code 4. The
    // exit happens in a child process, and s can still be destroyed normally.
    EXPECT_EXIT(SatSolver_new_itp_group(s), testing::ExitedWithCode(4), "reached invalid code");
    SatSolver_destroy(s);

    // Only the base part is initialised, with no solver behind it, so the operations a concrete
    // solver must supply reach the stop. The object lives on the stack and is therefore released
    // with sat_solver_deinit and not through destroy.
    SatSolver_TAG bare;
    sat_solver_init(&bare, e.env, nullptr);
    // A null name is replaced by Unknown.
    EXPECT_STREQ(bare.name, "Unknown");
    EXPECT_EXIT(SatSolver_solve_all_groups(&bare), testing::ExitedWithCode(4), "reached invalid code");
    EXPECT_EXIT(SatSolver_clear_preferred_variables(&bare), testing::ExitedWithCode(4), "reached invalid code");
    EXPECT_EXIT(Object_destroy(OBJECT(&bare), nullptr), testing::ExitedWithCode(4), "reached invalid code");
    sat_solver_deinit(&bare);
}

TEST(BeCnf, DuplicateLiteralsAndStatistics) {
    Be_Cnf_ptr cnf = makeCnf({{3, -4, 3, 5}, {1, 1, 1}, {-2}}, 3);
    Be_Cnf_RemoveDuplicateLiterals(cnf);
    std::vector<std::vector<int>> got;
    for (Siter it = Slist_first(Be_Cnf_GetClausesList(cnf)); !Siter_is_end(it); it = Siter_next(it)) {
        std::vector<int> c;
        for (int* p = (int*)Siter_element(it); *p != 0; p++) c.push_back(*p);
        got.push_back(c);
    }
    // The first occurrence of a literal stays in its place and later ones go: {3, -4, 3, 5}
    // becomes {3, -4, 5}, and {1, 1, 1} becomes {1}.
    EXPECT_EQ(got, (std::vector<std::vector<int>>{{3, -4, 5}, {1}, {-2}}));
    // Clauses get shorter but none is removed.
    EXPECT_EQ(Be_Cnf_GetClausesNumber(cnf), 3u);

    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    Be_Cnf_PrintStat(cnf, f, "--");
    // With no clauses the average is 0 divided by 0, which prints as a nan. An empty prefix still
    // leaves the space before each label.
    Be_Cnf_ptr empty = constantTrue();
    Be_Cnf_PrintStat(empty, f, "");
    // Closing the stream settles buf and len, so both reports must be written before this point.
    std::fclose(f);
    std::string out(buf, len);
    std::free(buf);
    // After the duplicates are gone the sizes are 3, 1 and 1, so the average is 5 / 3 = 1.67. The
    // variable count is 0 because makeCnf sets only the maximum index, not a list of variables.
    EXPECT_NE(out.find("-- Clause number: 3\n-- Var number: 0\n-- Max var index: 5\n-- Average clause size: 1.67\n"
                       "-- Max clause size: 3\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" Average clause size: -nan\n"), std::string::npos) << out;
    Be_Cnf_Delete(cnf);
    Be_Cnf_Delete(empty);
}

namespace {
// Counts each poll through the pointer registered with the test and asks for a stop at the first
// one. The count lets the caller see whether a solver polled at all.
int alwaysStop(void* calls) { return ++*(int*)calls > 0 ? 1 : 0; }
}  // namespace

// A termination test set on the factory reaches every solver made after it
// (non-incremental and incremental); a stopped solve is a time-out, not an
// unsatisfiable answer, and solvers made after the test is removed finish.
TEST(SatFactory, TerminationTestReachesNewSolvers) {
    Env e;
    // Pigeonhole 8 into 7: it needs decisions, so the first poll comes first.
    std::vector<std::vector<int>> php;
    const int n = 7;
    // Numbers the pairs of pigeon p and hole h from 1, since 0 ends a clause: v(0, 0) is 1 and
    // v(7, 6) is 56.
    auto v = [](int p, int h) { return p * n + h + 1; };
    for (int p = 0; p <= n; ++p) {
        // One clause per pigeon says that it sits in some hole; p runs to n inclusive, which gives
        // eight pigeons.
        php.emplace_back();
        for (int h = 0; h < n; ++h) php.back().push_back(v(p, h));
    }
    // For each hole, no two pigeons may share it. That is 7 holes times 28 pairs, or 196 clauses,
    // on top of the 8 above.
    for (int h = 0; h < n; ++h)
        for (int p = 0; p <= n; ++p)
            for (int q = p + 1; q <= n; ++q) php.push_back({-v(p, h), -v(q, h)});
    Be_Cnf_ptr cnf = makeCnf(php, 1);
    int calls = 0;
    // The order of these calls is the point: plain and inc are made while the test is set, later
    // only after it has been removed. calls must outlive the solvers that were given its address.
    Sat_set_termination_test(e.env, alwaysStop, &calls);
    SatSolver_ptr plain = Sat_CreateNonIncSolver(e.env, "zsat");
    SatIncSolver_ptr inc = Sat_CreateIncSolver(e.env, "zsat");
    Sat_set_termination_test(e.env, nullptr, nullptr);
    SatSolver_ptr later = Sat_CreateNonIncSolver(e.env, "zsat");
    for (SatSolver_ptr s : {plain, SAT_SOLVER(inc), later}) SatSolver_add(s, cnf, SatSolver_get_permanent_group(s));
    EXPECT_EQ(SatSolver_solve_all_groups(plain), SAT_RESULT_TIMEOUT);
    SatClauseGroup g = SatIncSolver_create_group(inc);
    Olist_ptr groups = Olist_create();
    Olist_append(groups, I2P(SatSolver_get_permanent_group(SAT_SOLVER(inc))));
    Olist_append(groups, I2P(g));
    // Solving by groups is a separate entry point, and it has to honour the termination test as
    // well.
    EXPECT_EQ(SatIncSolver_solve_groups(inc, groups), SAT_RESULT_TIMEOUT);
    EXPECT_GT(calls, 0);
    // Reset so that the check below shows that later, run to its full answer, did not poll the
    // test.
    calls = 0;
    EXPECT_EQ(SatSolver_solve_all_groups(later), SAT_RESULT_UNSATISFIABLE);
    EXPECT_EQ(calls, 0);
    Olist_destroy(groups);
    SatSolver_destroy(plain);
    SatIncSolver_destroy(inc);
    SatSolver_destroy(later);
    Be_Cnf_Delete(cnf);
}
