// A private solver for the small conjunctions of single theory lemmas:
// unsatisfiability questions, and interpolants of one part of a lemma's
// conflict against the other, each checked before it is given out. The
// interpolators use it where a proof gives no interpolant of its own; a
// result is an interpolant by construction. The questions go to private
// solver environments, which stand above the interpolators: the
// environment installs the maker of those solvers (smt/api/lemmaoracle.cpp)
// when the first environment is made.
#pragma once

#include "smt/utils/rusage.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace trux {

struct Term_;
class TermManager;

namespace itp {

// The two questions a private solver answers for the oracle; each gets a
// bounded amount of counted work. model_values: 0 unsatisfiable, 1
// satisfiable (values get the model's value of each term of watch, null
// where it gives none), -1 no answer. interpolant: an interpolant of a
// against b as the solver found it, unchecked; null when it finds none.
// work: the units of work that its questions have counted so far (the
// same on every run for the same questions).
class LemmaOracleSolver {
public:
    virtual ~LemmaOracleSolver() = default;
    virtual int model_values(const std::vector<const Term_ *> &fs, const std::vector<const Term_ *> &watch,
                             std::vector<const Term_ *> &values) = 0;
    virtual const Term_ *interpolant(const std::vector<const Term_ *> &a, const std::vector<const Term_ *> &b) = 0;
    virtual uint64_t work() const = 0;
};

// A bound on a group of questions, asked of one or more oracles: the
// units of work their questions counted, so that the group stops after
// the same questions on every machine, with CPU seconds as a backstop
// for work that polls seldom (set well above what the units take).
class WorkBound {
public:
    WorkBound(uint64_t units, double seconds) : units_(units), deadline_(seconds) {}
    bool passed() const { return used > units_ || deadline_.passed(); }
    uint64_t used = 0;

private:
    uint64_t units_;
    CpuDeadline deadline_;
};

using LemmaOracleSolverMaker = std::unique_ptr<LemmaOracleSolver> (*)(TermManager *mgr);

class LemmaOracle {
public:
    // Set by the environment; making an oracle before any is set is an
    // internal error.
    static void set_solver_maker(LemmaOracleSolverMaker make);

    explicit LemmaOracle(TermManager *mgr);
    ~LemmaOracle();
    LemmaOracle(const LemmaOracle &) = delete;
    LemmaOracle &operator=(const LemmaOracle &) = delete;

    // Whether the conjunction of the formulas is unsatisfiable (false
    // also when the solver gives no answer).
    bool unsat(const std::vector<const Term_ *> &fs);
    // The same question; when the conjunction is satisfiable, values gets
    // the truth value that the model found gives each formula of watch (1
    // true, 0 false, -1 none). Returns 0 unsatisfiable, 1 satisfiable, -1
    // no answer.
    int check(const std::vector<const Term_ *> &fs, const std::vector<const Term_ *> &watch,
              std::vector<int> &values);
    // The same question; when the conjunction is satisfiable, values gets
    // the value that the model found gives each term of watch (null when
    // it gives none).
    int model_values(const std::vector<const Term_ *> &fs, const std::vector<const Term_ *> &watch,
                     std::vector<const Term_ *> &values);
    // An interpolant of the conjunction a against the conjunction b, made
    // by an interpolating environment of its own and checked (a and not I,
    // I and b unsatisfiable, I over symbols of both); null when there is
    // none, and always inside another such computation.
    const Term_ *interpolant(const std::vector<const Term_ *> &a, const std::vector<const Term_ *> &b);

    // The work of every later question is added to the bound too.
    void count_into(WorkBound *bound) { bounds.push_back(bound); }

private:
    TermManager *mgr;
    std::unique_ptr<LemmaOracleSolver> solver;
    std::vector<WorkBound *> bounds;
    void counted(uint64_t before);
};

} // namespace itp
} // namespace trux
