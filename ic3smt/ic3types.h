// Shared types of the SMT IC3 library: cubes and witnesses as vectors of
// theory literals, the abstract prover with its error class and callbacks,
// and the statistics helper. A cube is a conjunction of literals, a clause
// a disjunction; a witness is a vector of them (invariant clauses for a
// property that holds, the states of a trace for a violated one).
#pragma once

#include "smt/dpll/allsathook.h"
#include "smt/dpll/dpllclause.h"
#include "smt/utils/exception.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

// The full term type: containers keyed by term pointers need the hash
// specialisation that comes with it before they are first instantiated.
#include "smt/terms/term.h"

namespace trux {
class Logger;
class TermManager;
} // namespace trux

namespace trux::ic3 {

using Cube = std::vector<TheoryLit>;
using Witness = std::vector<Cube>;
using Stats = std::vector<std::pair<std::string, std::string>>;


// a before b: smaller atom id first, the positive literal before the
// negative one of the same atom.
bool tlit_lt(const TheoryLit &a, const TheoryLit &b);
// Terms by ascending id: the order of every sorted list of terms
// (predicates, atoms, variables to eliminate).
bool term_lt(const Term_ *a, const Term_ *b);
// The literal of a term: outer negations stripped and counted.
TheoryLit term_to_lit(TermManager *tm, const Term_ *t);
// The term of a literal: the atom, or its negation.
const Term_ *lit_to_term(TermManager *tm, const TheoryLit &l);

void add_stat(Stats &stats, const std::string &name, unsigned long value);
void add_stat(Stats &stats, const std::string &name, int value);
void add_stat(Stats &stats, const std::string &name, double value);

class ModelManager;
class OptionsManager;

// The prover interface the engines implement. prove answers l_True (the
// property holds), l_False (violated) or l_Undef (undecided).
class Prover {
public:
    // A failure with a result code: -1 generic, -2 invalid property index,
    // -3 not initialised, -4 undecided, -5 refinement failure.
    class error : public Exception {
    public:
        error(const std::string &msg, int code = -1) : Exception(msg, true), code_(code) {}
        int code() const { return code_; }

    private:
        int code_;
    };

    class SearchBoundCallback {
    public:
        virtual ~SearchBoundCallback() {}
        // Told each search bound that ends without a verdict; the IC3 core
        // does not act on the answer.
        virtual bool operator()(int bound) const = 0;
    };

    // The caller's view of parameter synthesis: each bad parameter region
    // as it is excluded (false stops the run), and each finished layer of
    // a layered run (false stops it; the base answers true).
    class ParamRegionCallback {
    public:
        virtual ~ParamRegionCallback() {}
        virtual bool operator()(const Term_ *bad_region) const = 0;
        virtual bool operator()(int layer) const
        {
            (void)layer;
            return true;
        }
    };

    // What a run learnt that a later prover on the same model may start
    // from (the caller owns what get_learnt_info returns).
    class LearntInfo {
    public:
        virtual ~LearntInfo() {}
        virtual LearntInfo *clone() const = 0;
    };

    virtual ~Prover() {}
    virtual lbool prove(int prop_idx) = 0;
    // The variables that diverge on the last lasso counterexample.
    virtual void get_counterexample_diverging_vars(std::vector<const Term_ *> &out) { (void)out; }
    // A trace of states; returns the loop-back step (-1 none, -2 no trace).
    virtual int get_counterexample_trace(Witness &trace) = 0;
    // The inductive invariant as clauses; false when there is none.
    virtual bool get_final_invariant(Witness &clauses) = 0;
    // The prover's statistics, in the order it reports them.
    virtual Stats get_stats() const = 0;
    virtual void set_search_bound_callback(const SearchBoundCallback *cb) { search_bound_cb_ = cb; }
    // False for a prover without parameter synthesis.
    virtual bool set_param_region_callback(const ParamRegionCallback *cb)
    {
        (void)cb;
        return false;
    }

    // The base ignores what it is given, and hands out null: a prover that
    // learns nothing reusable.
    virtual void set_learnt_info(LearntInfo *info) { (void)info; }
    virtual LearntInfo *get_learnt_info() { return nullptr; }

protected:
    const SearchBoundCallback *search_bound_cb_ = nullptr;
};

class IC3SatSolver;

// Cube order: the literal of the smaller term id first, the positive one
// before the negative one of the same term (the order of tlit_lt).
inline bool cube_lt(const TheoryLit &a, const TheoryLit &b) { return tlit_lt(a, b); }

// A cube stored in a frame. sig has bit (term id mod 32) set for each
// literal, whatever its sign: a cheap necessary condition for subsumption.
// An inactive cube is subsumed by a cube of the same or a higher frame; its
// clause stays in the solver (it is implied there) until the frame is
// collected. clause is the solver's handle of the frame clause, if any.
struct FrameCube {
    FrameCube() {}
    explicit FrameCube(const Cube &c) : lits(c) { calc_abstraction(); }
    void calc_abstraction();
    // Every literal of this cube occurs in o (this one is the more general:
    // its clause implies o's).
    bool subsumes(const FrameCube &o) const;
    // The literals are strictly increasing in cube order.
    bool debug_check_good() const;

    Cube lits;
    uint32_t sig = 0;
    const void *clause = nullptr;
    bool active = true;
};

// A cube to block at a level. next is the obligation whose cube this one
// reaches in one step (null for the bad cube at the root); seq numbers the
// obligations of one blocking call. The cube is not owned: it lives as long
// as the store of the blocking call. Engines hand out subclasses that carry
// more (the concrete state behind an abstract cube).
class ProofObligation {
public:
    ProofObligation(const Cube *c, int lvl, int sq) : cube(c), level(lvl), seq(sq) {}
    virtual ~ProofObligation() {}
    // The obligations from this one to the root, both included.
    int length() const
    {
        int n = 0;
        for (const ProofObligation *p = this; p; p = p->next) ++n;
        return n;
    }

    const Cube *cube;
    int level;
    int seq;
    ProofObligation *next = nullptr;
};

// The obligations to serve: the top is the one of the lowest level and,
// among equal levels, the newest (greatest seq). The queue owns nothing.
class ProofObligationQueue {
public:
    // a ranks below b (the heap order).
    static bool ProofObligation_lt(const ProofObligation *a, const ProofObligation *b)
    {
        if (a->level != b->level) return a->level > b->level;
        return a->seq < b->seq;
    }
    void push(ProofObligation *o);
    ProofObligation *top() const { return heap_.front(); }
    void pop();
    bool empty() const { return heap_.empty(); }
    size_t size() const { return heap_.size(); }
    void clear() { heap_.clear(); }

private:
    std::vector<ProofObligation *> heap_;
};

// Text of a cube: "[ ", each literal as "~" (when negative), its term's id,
// "{", the term, "} ", and "]"; a list of cubes is "[", each cube on a line
// of its own after three blanks, and "\n]". outcube and outcubelist print
// them in log lines.
std::string cube2str(ModelManager *model, const Cube &c);
struct outcube {
    ModelManager *model;
    const Cube *cube;
};
struct outcubelist {
    ModelManager *model;
    const std::vector<Cube> *cubes;
};
std::ostream &operator<<(std::ostream &out, const outcube &c);
std::ostream &operator<<(std::ostream &out, const outcubelist &l);

// The working memory of one IC3 run that its strategy modules share: the
// model and options, the property under proof, the one incremental solver
// (owned) with the activation literals of the initial formula, the
// transition relation and the negated property, the frames (cubes by the
// highest level where they are known blocked, one activation literal per
// frame, and the count of inactive cubes not yet collected), the scratch
// assumption list, the counterexample trace, and the run's counters and
// CPU times.
struct IC3State {
    explicit IC3State(uint64_t seed = 42);
    ~IC3State();
    IC3State(const IC3State &) = delete;
    IC3State &operator=(const IC3State &) = delete;

    uint64_t seed;
    Logger *logger = nullptr;
    ModelManager *model = nullptr;
    OptionsManager *options = nullptr;
    int prop_idx = -1;
    // The property in force when it is not the model's own (null: the
    // model's property prop_idx).
    const Term_ *prop = nullptr;
    IC3SatSolver *solver = nullptr;
    std::vector<std::vector<FrameCube>> frames;
    std::vector<TheoryLit> frame_labels;
    std::vector<size_t> frame_inactive;
    TheoryLit init_label, trans_label, bad_label;
    std::vector<TheoryLit> assumptions;
    uint64_t num_act_vars = 0, blocking_steps = 0, reset_frequency = 0;
    Witness cex;
    int num_solve_calls = 0, num_solve_sat_calls = 0, num_solve_unsat_calls = 0, num_added_cubes = 0,
        num_subsumed_cubes = 0, num_added_ctgs = 0, num_reset_main = 0, num_gc_frame = 0, num_try_blocking = 0;
    double solve_time = 0, solve_sat_time = 0, solve_unsat_time = 0, rec_block_cube_time = 0,
           generalize_model_time = 0, generalize_and_push_time = 0, ctg_time = 0, propagate_forward_time = 0,
           try_blocking_time = 0, gc_frame_time = 0, prove_time = 0;

    // Satisfiable under the assumptions (with approx: also when the query
    // gave up within ic3core.solve_approx_limit decisions; approximate
    // queries build no model). Counts and times the query.
    bool solve(const std::vector<TheoryLit> &assumps, bool approx);
    // The cube meets the initial states (no frame clause switched on).
    bool is_initial(const Cube &c);
    // The clause "label or not c" in the solver; its handle.
    const void *add_cube_as_clause(const Cube &c, TheoryLit label);
    // Adds the other run's counters and times to these.
    void update_stats(const IC3State &other);
    std::string cube2str(const Cube &c) const { return ic3::cube2str(model, c); }
};

} // namespace trux::ic3
