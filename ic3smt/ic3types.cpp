// Literal order, literal/term conversion and statistics of the SMT IC3 library.
#include "ic3smt/ic3types.h"

#include "smt/terms/termmanager.h"

#include <iomanip>
#include <sstream>

namespace trux::ic3 {

// Orders literals and terms by id, converts between the two, and implements the frame cubes, the
// obligation heap and the solver queries that an IC3 run shares. Strict literal order is what
// debug_check_good tests, while subsumption relies on signatures and a search and so accepts
// unsorted cubes. In IC3State, is_initial fills the shared assumption list and passes it to solve,
// which counts and times the query, so whatever the list held before is lost.
bool tlit_lt(const TheoryLit &a, const TheoryLit &b)
{
    if (a.atom()->id != b.atom()->id) return a.atom()->id < b.atom()->id;
    return !a.negated() && b.negated();
}

bool term_lt(const Term_ *a, const Term_ *b) { return a->id < b->id; }

TheoryLit term_to_lit(TermManager *tm, const Term_ *t)
{
    // Each stripped negation flips the sign, so not(not(not x)) gives x negated and not(not x)
    // gives x positive.
    bool neg = false;
    while (t->symbol == tm->not_symbol) {
        neg = !neg;
        t = t->children[0];
    }
    return TheoryLit(t, neg);
}

const Term_ *lit_to_term(TermManager *tm, const TheoryLit &l)
{
    return l.negated() ? tm->make_not(l.atom()) : l.atom();
}

void add_stat(Stats &stats, const std::string &name, unsigned long value)
{
    stats.emplace_back(name, std::to_string(value));
}

void add_stat(Stats &stats, const std::string &name, int value) { stats.emplace_back(name, std::to_string(value)); }

void add_stat(Stats &stats, const std::string &name, double value)
{
    // Fixed notation, three digits after the point (1.5 gives 1.500).
    std::ostringstream s;
    s << std::fixed << std::setprecision(3) << value;
    stats.emplace_back(name, s.str());
}

} // namespace trux::ic3

#include "ic3smt/ic3solver.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "smt/utils/rusage.h"

#include <algorithm>
#include <ostream>

namespace trux::ic3 {

void FrameCube::calc_abstraction()
{
    sig = 0;
    // Atoms 3 and 35 both set bit 3, so a shared bit proves nothing while a missing one proves
    // absence. Code that changes lits must call this again, or subsumes works on a stale
    // signature.
    for (const TheoryLit &l : lits) sig |= 1u << (l.atom()->id % 32);
}

bool FrameCube::subsumes(const FrameCube &o) const
{
    // Two cheap rejections before the search. With atoms {1, 3} here (bits 1010) and {1, 2} in o
    // (bits 0110), bit 3 survives the mask, so some literal here cannot occur in o.
    if (o.lits.size() < lits.size() || (sig & ~o.sig) != 0) return false;
    if (lits.empty()) return true;
    if (o.lits.empty()) return false;
    // A linear search per literal: the other cube need not be sorted.
    for (const TheoryLit &l : lits) {
        if (std::find(o.lits.begin(), o.lits.end(), l) == o.lits.end()) return false;
    }
    return true;
}

bool FrameCube::debug_check_good() const
{
    // The strict order also rejects duplicates. Cubes of no or one literal pass, and so does x
    // followed by not x.
    for (size_t i = 1; i < lits.size(); ++i) {
        if (!cube_lt(lits[i - 1], lits[i])) return false;
    }
    return true;
}

void ProofObligationQueue::push(ProofObligation *o)
{
    heap_.push_back(o);
    // Level and seq must stay unchanged while an obligation is queued, or the heap order breaks.
    // Pushed as (level, seq), the entries (1, 4), (2, 9), (1, 7) are served as (1, 7), (1, 4), (2,
    // 9).
    std::push_heap(heap_.begin(), heap_.end(), ProofObligation_lt);
}

void ProofObligationQueue::pop()
{
    // Moves the top to the back, where pop_back drops the pointer; the obligation itself is not
    // deleted. The queue must not be empty.
    std::pop_heap(heap_.begin(), heap_.end(), ProofObligation_lt);
    heap_.pop_back();
}

std::string cube2str(ModelManager *model, const Cube &c)
{
    // Each term in full, as the term printer writes it.
    std::ostringstream s;
    s << "[ ";
    for (const TheoryLit &l : c) {
        if (l.negated()) s << "~";
        s << l.atom()->id << "{" << outterm{model->term_manager(), l.atom()} << "} ";
    }
    s << "]";
    return s.str();
}

std::ostream &operator<<(std::ostream &out, const outcube &c) { return out << cube2str(c.model, *c.cube); }

std::ostream &operator<<(std::ostream &out, const outcubelist &l)
{
    out << "[";
    for (const Cube &c : *l.cubes) out << "\n   " << cube2str(l.model, c);
    return out << "\n]";
}

IC3State::IC3State(uint64_t s) : seed(s) {}

IC3State::~IC3State() { delete solver; }

bool IC3State::solve(const std::vector<TheoryLit> &assumps, bool approx)
{
    // Set on each call, so the choice of an earlier query does not carry over.
    solver->enable_model(!approx);
    ++num_solve_calls;
    double t0 = get_cpu_time_sec();
    int limit = options ? options->ic3core.solve_approx_limit : 0;
    bool sat;
    if (approx && limit != 0) {
        // An undecided answer counts as satisfiable, in the result as well as in the counters
        // below. With a limit of 0, or without options, an approximate query takes the full solve
        // instead, still without a model.
        sat = solver->solve_approx(assumps, static_cast<uint64_t>(limit)) != l_False;
    } else {
        sat = solver->solve(assumps);
    }
    double t = get_cpu_time_sec() - t0;
    solve_time += t;
    if (sat) {
        solve_sat_time += t;
        ++num_solve_sat_calls;
    } else {
        solve_unsat_time += t;
        ++num_solve_unsat_calls;
    }
    return sat;
}

bool IC3State::is_initial(const Cube &c)
{
    // The cube passed in must not be this scratch list itself, since it is emptied before the cube
    // is copied.
    assumptions.clear();
    assumptions.push_back(init_label);
    assumptions.push_back(~trans_label);
    assumptions.push_back(~bad_label);
    // Every frame clause off.
    for (const TheoryLit &l : frame_labels) assumptions.push_back(~l);
    assumptions.insert(assumptions.end(), c.begin(), c.end());
    return solve(assumptions, false);
}

const void *IC3State::add_cube_as_clause(const Cube &c, TheoryLit label)
{
    std::vector<TheoryLit> clause;
    clause.reserve(c.size() + 1);
    // The label goes in with the sign given, so the clause binds only while that literal is false.
    // A clause added with ~l is satisfied, hence off, when ~l is assumed, as is_initial does for
    // the frame labels.
    clause.push_back(label);
    for (const TheoryLit &l : c) clause.push_back(~l);
    return solver->add_clause(clause);
}

void IC3State::update_stats(const IC3State &o)
{
    // Sums add up, so merging the same run twice counts it twice.
    num_solve_calls += o.num_solve_calls;
    num_solve_sat_calls += o.num_solve_sat_calls;
    num_solve_unsat_calls += o.num_solve_unsat_calls;
    num_added_cubes += o.num_added_cubes;
    num_subsumed_cubes += o.num_subsumed_cubes;
    num_added_ctgs += o.num_added_ctgs;
    num_reset_main += o.num_reset_main;
    num_gc_frame += o.num_gc_frame;
    num_try_blocking += o.num_try_blocking;
    solve_time += o.solve_time;
    solve_sat_time += o.solve_sat_time;
    solve_unsat_time += o.solve_unsat_time;
    rec_block_cube_time += o.rec_block_cube_time;
    generalize_model_time += o.generalize_model_time;
    generalize_and_push_time += o.generalize_and_push_time;
    ctg_time += o.ctg_time;
    propagate_forward_time += o.propagate_forward_time;
    try_blocking_time += o.try_blocking_time;
    gc_frame_time += o.gc_frame_time;
    prove_time += o.prove_time;
}

} // namespace trux::ic3
