// The generic IC3 engine: the initial check, the bad-cube search with
// recursive blocking through a queue of proof obligations, consecution by
// relative induction with core-reduced blocked cubes, inductive
// generalisation (literal dropping, optionally guided by counterexamples
// to generalisation), pushing forward, frames with subsumption and
// collection, propagation to a fixpoint, and the run's statistics.
#include "ic3smt/ic3core.h"
#include "ic3smt/ic3log.h"

#include "ic3smt/ic3solver.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/unroller.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/rusage.h"
#include "base/Sort.h"

#include <algorithm>
#include <deque>
#include <iomanip>
#include <sstream>

namespace trux::ic3 {

// Copies the trace stored in the state. The result is -2 when no trace is stored and -1 when one
// was copied out.
int IC3CexHandler::operator()(Witness &trace)
{
    trace = state->cex;
    return trace.empty() ? -2 : -1;
}

namespace {
// Appends the value of each variable at the step as a literal over the
// untimed variable; variables without a value are left out.
void append_step_values(const std::vector<const Term_ *> &vars, Unroller *u, IC3SatSolver *solver, int step,
                        Cube &out)
{
    // The literal's second argument is its sign: a variable v that is true at the step gives v, a
    // false one gives ~v. The timed copy is used only to read the model, so cubes of different
    // steps share the same untimed atoms. Values are appended, which lets a caller extend a cube
    // it has already filled.
    for (const Term_ *v : vars) {
        lbool val = solver->get_model_value(TheoryLit(u->at_time(v, step), false));
        if (val == l_Undef) continue;
        out.push_back(TheoryLit(v, val == l_False));
    }
}
} // namespace

void IC3CexHandler::get_cex_state(Unroller *u, IC3SatSolver *solver, int step, Cube &out)
{
    append_step_values(state->model->statevars(), u, solver, step, out);
}

void IC3CexHandler::get_cex_inputs(const Cube &cube, Unroller *u, IC3SatSolver *solver, int step, Cube &out)
{
    // The result starts as the state cube and the input values follow it, so one cube describes
    // both the state and the step taken from it.
    out = cube;
    append_step_values(state->model->inputs(), u, solver, step, out);
}

namespace {
// Adds the CPU time since construction to a counter however the scope is
// left (also by an exception).
struct CpuTimer {
    // Timers of nested calls overlap: the time of a blocking query made while a cube is being
    // blocked counts in try_blocking_time, in rec_block_cube_time and in prove_time. The counters
    // therefore do not add up to the total.
    explicit CpuTimer(double *acc) : t0(get_cpu_time_sec()), acc(acc) {}
    ~CpuTimer() { *acc += get_cpu_time_sec() - t0; }
    double t0;
    double *acc;
};

bool contains(const Cube &c, const TheoryLit &l) { return std::find(c.begin(), c.end(), l) != c.end(); }
} // namespace

// The live handler, obligation manager, progress printer and debugger may be null and are tested
// before use. The other six components are called without a test and must be given.
IC3Core::IC3Core(Logger *lg, ModelManager *m, OptionsManager *o, IC3Initializer *init, IC3ModelExtractor *extractor,
                 IC3ModelGeneralizer *mgen, IC3CubeGeneralizer *cgen, IC3CexHandler *cex, IC3CubeBlocker *blocker,
                 IC3LiveHandler *live, IC3ProofObligationManager *pom, IC3ProgressPrinter *printer,
                 IC3Debugger *dbg)
    : logger(lg), model(m), options(o), initializer(init), model_extractor(extractor), model_generalizer(mgen),
      cube_generalizer(cgen), cex_handler(cex), cube_blocker(blocker), live_handler(live), po_manager(pom),
      progress_printer(printer), debugger(dbg), state(42)
{
    state.logger = logger;
    state.model = m;
    state.options = o;
}

// Takes the clauses by swapping, so the caller's list is empty afterwards. A null pointer leaves
// earlier clauses in place. prove uses them up once, when frame 1 is first there to hold them.
void IC3Core::set_initial_clauses(Witness *clauses)
{
    if (!clauses) return;
    initial_clauses.clear();
    initial_clauses.swap(*clauses);
}

// A property index that is negative or past the end counts as not liveness, so callers need not
// check the range first.
bool IC3Core::is_liveness() const
{
    return state.prop_idx >= 0 && static_cast<size_t>(state.prop_idx) < model->properties().size() &&
           model->properties()[state.prop_idx].kind == Property::LIVENESS;
}

void IC3Core::initialize(int p)
{
    state.prop_idx = p;
    state.prop = nullptr;
    // The encoding is built anew (its labels may be the same terms as the
    // last one's).
    disjoint_.clear();
    // Each component gets the state before the initializer itself runs, so any of them can be
    // reached through a state that is already set. The live handler's own set-up comes last, and
    // only for a liveness property.
    initializer->init(&state);
    model_extractor->init(&state);
    model_generalizer->init(&state);
    cube_generalizer->init(&state);
    cex_handler->init(&state);
    cube_blocker->init(&state);
    if (live_handler) live_handler->init(&state);
    if (po_manager) po_manager->init(&state);
    if (debugger) debugger->init(&state);
    if (progress_printer) progress_printer->init(&state);
    (*initializer)();
    if (live_handler && is_liveness()) (*live_handler)();
}

// Resetting the activation variable count restarts the countdown to the next reset in
// rec_block_cube. That caller closes the temporary clause section before the call and opens a new
// one after it.
void IC3Core::reset_main()
{
    ++state.num_reset_main;
    state.solver->reset_heuristics();
    state.num_act_vars = 0;
}

bool IC3Core::extract_model(int k, Cube &state_cube, Cube &inputs)
{
    return (*model_extractor)(k, state_cube, inputs);
}

void IC3Core::generalize_model(int k, const Cube &state_cube, const Cube &inputs, const Cube *next, Cube &out)
{
    (*model_generalizer)(k, state_cube, inputs, next, out);
}

// The obligation refers to the cube by pointer, so the cube must outlive it. The caller deletes
// the obligation. next links to the obligation one step nearer the bad states, or is null for the
// bad cube itself.
ProofObligation *IC3Core::make_obligation(const Cube *c, int level, int seq, ProofObligation *next)
{
    if (po_manager) return (*po_manager)(c, level, seq, next);
    auto *o = new ProofObligation(c, level, seq);
    o->next = next;
    return o;
}

// --- main loop ---

lbool IC3Core::prove(int p)
{
    // Returns l_True when propagation reaches a fixpoint, l_False when a counterexample is left in
    // state.cex, and l_Undef when the frame limit is passed. Frame 0 is created before the initial
    // check, so the first turn of the loop searches at depth 0 and frame 1 appears after it.
    CpuTimer timer(&state.prove_time);
    initialize(p);
    new_frame();
    int verbosity = ic3_verbosity(logger);
    if (!check_init()) {
        if (verbosity >= 5) ic3log(logger, 5) << "[prove:92] property violated by initial states" << endlog;
        return l_False;
    }
    for (;;) {
        Cube bad;
        if (get_bad_cube(bad)) {
            if (verbosity >= 5) {
                ic3log(logger, 5) << "[prove:101] got bad cube of size " << bad.size() << " at depth " << top() << endlog;
            }
            if (!rec_block_cube(bad, top())) return l_False;
        } else {
            if (verbosity >= 5) {
                ic3log(logger, 5) << "[prove:108] current frame satisfies the property, propagate forward" << endlog;
            }
            state.blocking_steps = 0;
            // The callback is told the bound; its answer does not end the search.
            if (search_bound_callback) (*search_bound_callback)(top());
            new_frame();
            if (!initial_clauses.empty()) {
                // The clauses are negated into cubes because frames store blocked cubes;
                // add_frame_clause negates them back. No query tests them here, so the caller has
                // to supply clauses that hold in frame 1. They are added before propagation, which
                // may then push them further.
                for (Cube &clause : initial_clauses) {
                    for (TheoryLit &l : clause) l = ~l;
                    FrameCube fc(clause);
                    add_frame_clause(1, fc);
                }
                initial_clauses.clear();
            }
            bool fix = propagate_blocked_cubes();
            print_frames(top());
            if (fix) return l_True;
        }
        // The limit counts frames including frame 0: with max_frames = 5 the search stops once
        // there are 6 frames, that is, at depth 5. Zero or a negative value means no limit.
        int max_frames = options->ic3core.max_frames;
        if (max_frames > 0 && static_cast<size_t>(max_frames) < state.frames.size()) return l_Undef;
    }
}

// Asks for a state that is both initial and bad, with the transition relation switched off. When
// the handler rejects the candidate, the query is asked again, so the loop ends only if each
// rejection refines the encoding enough to exclude that candidate.
bool IC3Core::check_init()
{
    for (;;) {
        state.assumptions.clear();
        state.assumptions.push_back(~state.trans_label);
        state.assumptions.push_back(state.init_label);
        state.assumptions.push_back(state.bad_label);
        if (!state.solve(state.assumptions, false)) return true;
        state.cex.clear();
        state.cex.emplace_back();
        Cube inputs;
        extract_model(0, state.cex.back(), inputs);
        // Inputs are joined to the state because the violation may depend on them, and this single
        // cube is the whole trace.
        state.cex.back().insert(state.cex.back().end(), inputs.begin(), inputs.end());
        // The handler may refine and clear state.cex: the obligation keeps
        // its own copy of the cube.
        Cube cube = state.cex.back();
        ProofObligation *o = make_obligation(&cube, 0, 0, nullptr);
        ProofObligationQueue queue;
        queue.push(o);
        bool real;
        try {
            // The queue holds one obligation at level 0, so the level test in is_cex passes and
            // the handlers decide. They may empty the queue, but the obligation is still owned and
            // deleted here.
            real = is_cex(queue);
        } catch (...) {
            delete o;
            throw;
        }
        delete o;
        if (real) {
            state.cex.assign(1, cube);
            return false;
        }
        // The spurious candidate is no trace: a proof that follows must
        // still hand out its invariant.
        state.cex.clear();
    }
}

// Looks for a bad state in the top frame. A label assumed true switches its frame's clauses on.
// With top() = 3 the query assumes ~f0, ~f1, ~f2 and f3, since a cube is stored only at the
// highest level it was blocked at. At depth 0 the initial states take the place of the frame's
// clauses.
bool IC3Core::get_bad_cube(Cube &out)
{
    int n = top();
    state.assumptions.clear();
    for (int i = 0; i < n; ++i) state.assumptions.push_back(~state.frame_labels[i]);
    state.assumptions.push_back(~state.trans_label);
    state.assumptions.push_back(n == 0 ? state.init_label : ~state.init_label);
    state.assumptions.push_back(state.frame_labels[n]);
    state.assumptions.push_back(state.bad_label);
    if (!state.solve(state.assumptions, false)) return false;
    Cube cur, inputs;
    if (!extract_model(n, cur, inputs)) return false;
    generalize_model(n, cur, inputs, nullptr, out);
    return true;
}

// Tells whether the top obligation closes a real counterexample; the queue must not be empty. Only
// level 0 can close one. On a liveness property the live handler has the last word: l_False
// confirms the trace, l_Undef is an error, and otherwise the trace is refuted and the queue
// emptied, so that the search restarts on the refined encoding.
bool IC3Core::is_cex(ProofObligationQueue &queue)
{
    if (queue.top()->level != 0) return false;
    if (!(*cex_handler)(queue)) return false;
    if (!live_handler || !is_liveness()) return true;
    // What the handler adds stays for good, also when it ends the proof
    // with an error: the permanent section is closed on every way out.
    struct PermSection {
        IC3SatSolver *solver;
        ~PermSection() { solver->end_perm_clauses(); }
    };
    state.solver->begin_perm_clauses();
    lbool r;
    {
        PermSection section{state.solver};
        r = (*live_handler)(queue.top());
    }
    if (r == l_False) return true;
    if (r == l_Undef) throw Prover::error("live refinement failure", -5);
    queue.clear();
    return false;
}

// Blocks the cube at the level, or returns false with the trace in state.cex. The lowest
// obligation is treated first: a predecessor found for it is queued one level down, and a blocked
// cube is generalised and added to the frames. An obligation stays queued until it is blocked, so
// it is tried again after its predecessors are dealt with.
bool IC3Core::rec_block_cube(const Cube &cube, int level)
{
    CpuTimer timer(&state.rec_block_cube_time);
    int verbosity = ic3_verbosity(logger);
    // Every obligation and predecessor cube of this call, freed at its end.
    std::vector<ProofObligation *> obligations;
    // A deque leaves its elements in place when it grows at the end, so the pointers the
    // obligations hold into it stay valid. A vector would move the cubes.
    std::deque<Cube> cubes;
    struct Cleanup {
        std::vector<ProofObligation *> &obligations;
        IC3SatSolver *solver;
        ~Cleanup()
        {
            for (ProofObligation *o : obligations) delete o;
            solver->end_temp_clauses();
        }
    };
    ProofObligationQueue queue;
    cubes.push_back(cube);
    obligations.push_back(make_obligation(&cubes.back(), level, 0, nullptr));
    queue.push(obligations.back());
    state.solver->begin_temp_clauses();
    // Declared after the cubes and the obligation list, and therefore destroyed before them. It is
    // built after the temporary section is opened, so its end call has a section to close.
    Cleanup cleanup{obligations, state.solver};
    int d = 1;
    bool first = true;
    for (;;) {
        if (state.blocking_steps == 200) {
            state.blocking_steps = 0;
            print_frames(0);
        } else {
            ++state.blocking_steps;
        }
        // Each query with relative induction uses up one activation variable; after
        // reset_frequency of them the solver's heuristics are reset. A frequency of 0 turns this
        // off.
        if (state.reset_frequency != 0 && state.num_act_vars >= state.reset_frequency) {
            state.solver->end_temp_clauses();
            reset_main();
            state.solver->begin_temp_clauses();
        }
        if (queue.empty()) return true;
        if (is_cex(queue)) {
            if (verbosity >= 5) ic3log(logger, 5) << "[rec_block_cube:395] found counterexample" << endlog;
            state.cex.clear();
            // The chain starts at the level 0 obligation and follows next towards the bad cube, so
            // the trace comes out in time order.
            for (const ProofObligation *p = queue.top(); p; p = p->next) state.cex.push_back(*p->cube);
            return false;
        }
        // The queue is tested a second time because is_cex may have emptied it while refining.
        if (queue.empty()) return true;
        ProofObligation *o = queue.top();
        // The first cube was drawn from a model of the top frame, so no active cube there can
        // subsume it. Later ones may have been blocked meanwhile by a cube learnt for another
        // obligation.
        if (!first && is_blocked(*o->cube, o->level)) {
            if (verbosity >= 5) {
                ic3log(logger, 5) << "[rec_block_cube:456] cube of size " << o->cube->size() << " at depth " << o->level
                          << " is already blocked, dequeuing" << endlog;
            }
            queue.pop();
            continue;
        }
        first = false;
        Cube q;
        int out_level = 0;
        // Three outcomes: l_False gives a predecessor in q, l_Undef means blocked with q to be
        // learnt at out_level, and l_True, which only the obligation manager can give, also drops
        // the remaining obligations.
        lbool r = try_blocking(*o->cube, o->level, &q, &out_level, true, o);
        if (r == l_False) {
            int l = o->level - 1;
            if (verbosity >= 5) {
                ic3log(logger, 5) << "[rec_block_cube:445] enqueuing proof obligation for cube of size " << q.size()
                          << " at depth " << l << endlog;
            }
            cubes.push_back(std::move(q));
            obligations.push_back(make_obligation(&cubes.back(), l, d++, o));
            queue.push(obligations.back());
            continue;
        }
        queue.pop();
        generalize_and_push_forward(q, out_level);
        // The learnt clause must outlast this call, so it is added between two temporary sections.
        // Added inside one, it would go when the section ends.
        state.solver->end_temp_clauses();
        add_blocked_cube(q, out_level);
        state.solver->begin_temp_clauses();
        if (r == l_True) {
            queue.clear();
        } else if (!options->ic3core.short_cex && o->level < top()) {
            obligations.push_back(make_obligation(o->cube, o->level + 1, d++, o->next));
            queue.push(obligations.back());
        }
    }
}

// --- blocking queries ---

lbool IC3Core::try_blocking(const Cube &c, int k, Cube *out, int *out_level, bool compute_model, ProofObligation *o)
{
    // Asks whether a state of frame k-1 can step into c. l_False means yes, l_Undef means c is
    // blocked, and other answers come from the obligation manager. With out given, it receives a
    // predecessor or the reduced blocked cube, and out_level the highest level shown for it.
    // Without compute_model a satisfiable query leaves out untouched.
    CpuTimer timer(&state.try_blocking_time);
    ++state.num_try_blocking;
    int n = top();
    std::vector<TheoryLit> &as = state.assumptions;
    as.clear();
    as.push_back(~state.bad_label);
    // Frame 0 is the initial states, so their label is on only for k = 1. For k = 3 and top() = 5
    // the loop assumes ~f0 and ~f1, then f2 to f5: cubes stored at higher levels are blocked in
    // frame 2 as well.
    as.push_back(k == 1 ? state.init_label : ~state.init_label);
    as.push_back(state.trans_label);
    // Frames k-1 and above on; with k = 0 every frame off (any predecessor).
    for (int i = 0; i <= n; ++i) {
        as.push_back(k == 0 || i < k - 1 ? ~state.frame_labels[i] : state.frame_labels[i]);
    }
    // c is copied before out is written, because callers such as generalize pass one cube as both.
    // p is built in the order of s, so p[i] is the next-state copy of s[i]; the core tests below
    // rely on these matching positions.
    Cube &s = tb_sorted_;
    s.assign(c.begin(), c.end());
    sortimpl::sort(s.data(), s.size(), cube_lt);
    Cube &p = tb_primed_;
    p.clear();
    for (const TheoryLit &l : s) p.push_back(TheoryLit(model->next(l.atom()), l.negated()));
    as.insert(as.end(), p.begin(), p.end());
    TheoryLit a;
    bool have_act = false;
    // Relative induction: the clause ~a or ~s, with a assumed, excludes c itself as a predecessor.
    // The unit clause ~a switches it off for good after the query; each path below reads its model
    // or core first and then adds that unit.
    if (options->ic3core.use_relind) {
        a = state.solver->new_var();
        have_act = true;
        state.add_cube_as_clause(s, ~a);
        ++state.num_act_vars;
        as.push_back(a);
    }
    bool sat = state.solve(as, !compute_model);
    if (sat) {
        if (!compute_model) {
            if (have_act) state.solver->add_clause(~a);
            return l_False;
        }
        Cube cur, inputs;
        extract_model(k - 1, cur, inputs);
        if (have_act) state.solver->add_clause(~a);
        // p may be rewritten by the manager: it holds its own copy.
        Cube next = p;
        if (o && po_manager) {
            lbool v = (*po_manager)(o, k, cur, inputs, next);
            // The manager settled the obligation itself. The cube handed back is then the
            // extracted state, not a reduced form of c, and the level stays k.
            if (v != l_False) {
                if (out_level) *out_level = k;
                if (out) *out = cur;
                return v;
            }
        }
        if (out) {
            out->clear();
            generalize_model(k - 1, cur, inputs, &next, *out);
        }
        return l_False;
    }
    if (!out) {
        if (have_act) state.solver->add_clause(~a);
        return l_Undef;
    }
    // core_ must be read before meets_initial asks further queries. Those write their cores to
    // disjoint_core_, so core_ still describes this query in the loops below.
    state.solver->get_unsat_core(core_);
    if (have_act) state.solver->add_clause(~a);
    Cube &r = tb_kept_;
    r.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        // The core holds negated assumptions, so ~p[i] in it means that p[i] was needed. With s =
        // {x, ~y, z} and only the primed x and z used, r = {x, z}. The refutation also holds
        // relative to r, since excluding r excludes s too, but r covers more states and may now
        // include an initial one.
        if (core_.count(~p[i])) r.push_back(s[i]);
    }
    // The initial-state check of r.
    if (meets_initial(r)) {
        // r meets the initial states: from the whole cube, drop each
        // literal the core did not use while the rest stays disjoint. The
        // scan starts over after each drop; a literal found needed stays
        // needed (the cube without it only grows as more literals go, and
        // keeps meeting the initial states), so it is not asked again:
        // asking again changes the solver's phases and learnt clauses, and
        // with them the abstract counterexamples drawn next (see
        // meets_initial for the checks that then do not end).
        std::vector<bool> kept(s.size(), true), needed(s.size(), false);
        Cube rest;
        for (bool again = true; again;) {
            again = false;
            for (size_t i = 0; i < s.size(); ++i) {
                if (!kept[i] || needed[i] || core_.count(~p[i])) continue;
                rest.clear();
                for (size_t j = 0; j < s.size(); ++j) {
                    if (kept[j] && j != i) rest.push_back(s[j]);
                }
                if (!meets_initial(rest)) {
                    kept[i] = false;
                    again = true;
                    break;
                }
                needed[i] = true;
            }
        }
        out->clear();
        for (size_t i = 0; i < s.size(); ++i) {
            if (kept[i]) out->push_back(s[i]);
        }
        if (out_level) *out_level = k;
    } else {
        out->assign(r.begin(), r.end());
        // The lowest frame label in the core gives the level: a refutation that needs frame i and
        // nothing below it holds up to level i + 1. With k = 2, n = 5 and f3 the lowest label
        // used, the cube is blocked at 4. If no label below n was used, it is blocked at n. The
        // initial label binds it to level 1.
        int level = n;
        for (int i = k - 1; i >= 0 && i < n; ++i) {
            if (core_.count(~state.frame_labels[i])) {
                level = i + 1;
                break;
            }
            if (i == 0 && core_.count(~state.init_label)) {
                level = 1;
                break;
            }
        }
        if (out_level) *out_level = level;
    }
    if (o && po_manager) (*po_manager)(o, out_level ? *out_level : k);
    return l_Undef;
}

// Scans from the given level upwards, because a cube stored at a higher level is blocked at the
// lower ones too. The frames are compared by subsumption without a solver call; the cube blocker
// is asked only when none matches.
bool IC3Core::is_blocked(const Cube &c, int level)
{
    FrameCube fc(c);
    for (int j = std::max(level, 0); j <= top(); ++j) {
        for (const FrameCube &g : state.frames[j]) {
            if (g.active && g.subsumes(fc)) return true;
        }
    }
    return (*cube_blocker)(c, level);
}

bool IC3Core::is_initial(const Cube &c)
{
    // The state's query, unless an earlier refutation settles it (see
    // meets_initial for why the query is not asked all the same).
    if (disjoint_known(c)) return false;
    if (state.is_initial(c)) return true;
    // Reads the core of the refutation just made, so no other query may come between the two
    // calls.
    note_disjoint(c);
    return false;
}

bool IC3Core::meets_initial(const Cube &lits)
{
    // Answered without a query where earlier refutations or the initial
    // formula's literals settle it. Asking the solver all the same changes
    // its saved phases and learnt clauses, and with them the predecessors
    // drawn next. With every query asked (and the repair scan asking again
    // about needed literals), the refinement check of "square_late" in
    // tests/e2e/zelk/hybrid_square_clock ran past 900 CPU seconds without
    // an answer, where it takes 8; with only some of the three shortcuts,
    // either that check or the one of tests/e2e/zelk/ic3_mixed_split ran
    // past its 60 seconds.
    if (contradicts_init(lits)) return false;
    if (disjoint_known(lits)) return false;
    std::vector<TheoryLit> &as = state.assumptions;
    as.clear();
    as.push_back(~state.trans_label);
    as.push_back(~state.bad_label);
    for (const TheoryLit &l : state.frame_labels) as.push_back(~l);
    as.push_back(state.init_label);
    as.insert(as.end(), lits.begin(), lits.end());
    if (state.solve(as, true)) return true;
    note_disjoint(lits);
    return false;
}

// True means the cube surely misses the initial states; false means only that this test cannot
// tell. For init = x & ~y & ~(a & b) the literals x and ~y are collected, while the negated
// conjunction is skipped because it fixes neither a nor b. The cube {y, z} is then refuted by ~y.
// The set is rebuilt only when the init term changes.
bool IC3Core::contradicts_init(const Cube &c)
{
    const Term_ *init = model->init();
    if (init != init_lits_of_) {
        init_lits_.clear();
        init_lits_of_ = init;
        TermManager *tm = model->term_manager();
        std::vector<std::pair<const Term_ *, bool>> todo{{init, false}};
        while (!todo.empty()) {
            auto [t, neg] = todo.back();
            todo.pop_back();
            SymbolTag::tag tag = tm->get_tag(t->symbol);
            if (tag == SymbolTag::NOT) {
                todo.push_back({t->children[0], !neg});
            } else if (tag == SymbolTag::AND && !neg) {
                for (uint64_t i = 0; i < t->symbol->arity; ++i) todo.push_back({t->children[i], false});
            } else if (tag != SymbolTag::AND) {
                init_lits_.insert(TheoryLit(t, neg));
            }
        }
    }
    if (init_lits_.empty()) return false;
    for (const TheoryLit &l : c) {
        if (init_lits_.count(~l)) return true;
    }
    return false;
}

// A recorded cube that shares no state with init rules out each cube containing its literals.
// Records belong to one initial label and are dropped when it changes.
bool IC3Core::disjoint_known(const Cube &c)
{
    if (disjoint_label_ != state.init_label) {
        disjoint_.clear();
        disjoint_label_ = state.init_label;
    }
    if (disjoint_.empty()) return false;
    FrameCube fc;
    fc.lits.assign(c.begin(), c.end());
    sortimpl::sort(fc.lits.data(), fc.lits.size(), cube_lt);
    fc.calc_abstraction();
    for (const FrameCube &g : disjoint_) {
        if (g.subsumes(fc)) return true;
    }
    return false;
}

// Must follow an unsatisfiable query directly, since it reads that query's core. For c = {p, q, r}
// and a core using init, p and r, the record is {p, r}, and a later {p, r, s} needs no query. A
// core with any other assumption, such as a frame label, is not recorded, because the refutation
// would depend on it.
void IC3Core::note_disjoint(const Cube &c)
{
    if (disjoint_label_ != state.init_label) {
        disjoint_.clear();
        disjoint_label_ = state.init_label;
    }
    state.solver->get_unsat_core(disjoint_core_);
    Cube &part = disjoint_scratch_;
    part.clear();
    for (const TheoryLit &l : disjoint_core_) {
        if (l == ~state.init_label) continue;
        // Only a refutation by the initial formula and literals of c is
        // recorded.
        if (!contains(c, ~l)) return;
        part.push_back(~l);
    }
    FrameCube fc(part);
    sortimpl::sort(fc.lits.data(), fc.lits.size(), cube_lt);
    fc.lits.erase(std::unique(fc.lits.begin(), fc.lits.end()), fc.lits.end());
    fc.calc_abstraction();
    // No record subsumes another: a new one already covered is not added, and those it covers are
    // removed, which keeps the list short to scan.
    for (const FrameCube &g : disjoint_) {
        if (g.subsumes(fc)) return;
    }
    // Records that the new one subsumes go.
    size_t kept = 0;
    for (size_t i = 0; i < disjoint_.size(); ++i) {
        if (fc.subsumes(disjoint_[i])) continue;
        if (kept != i) disjoint_[kept] = std::move(disjoint_[i]);
        ++kept;
    }
    disjoint_.resize(kept);
    disjoint_.push_back(std::move(fc));
}

// --- generalisation ---

bool IC3Core::is_required(const TheoryLit &l) const
{
    auto it = required.find(l);
    return it != required.end() && it->second;
}

void IC3Core::generalize_and_push_forward(Cube &cube, int &level)
{
    CpuTimer timer(&state.generalize_and_push_time);
    (*cube_generalizer)(cube, level);
    if (options->ic3core.use_ctg) generalize_ctg(cube, level, 1);
    else generalize(cube, level);
    push_forward(cube, level);
}

// Drops one literal at a time while the rest stays disjoint from init and blocked. A literal whose
// removal meets init is marked required: removing more literals only adds states, so it would fail
// again. A failed blocking query leaves no mark, and that literal is tried again after the next
// drop.
void IC3Core::generalize(Cube &cube, int &level)
{
    Cube list = cube;
    size_t n = list.size();
    int maxiter = options->ic3core.indgen_maxiter;
    int drops = 0;
    size_t start = 0;
    while (cube.size() > 1) {
        bool dropped = false;
        for (size_t i = 0; i < n; ++i) {
            size_t pos = (start + i) % n;
            const TheoryLit l = list[pos];
            // The core can remove several literals at once, so the fixed list may name some that
            // the cube no longer has.
            if (is_required(l) || !contains(cube, l)) continue;
            Cube cand;
            for (const TheoryLit &m : cube) {
                if (m != l) cand.push_back(m);
            }
            if (is_initial(cand)) {
                required[l] = true;
                continue;
            }
            int nl = level;
            if (try_blocking(cand, level, &cand, &nl, false, nullptr) == l_False) continue;
            if (ic3_verbosity(logger) >= 5) {
                ic3log(logger, 5) << "[generalize:767] generalized from size " << cube.size() << " at depth " << level
                          << " to size " << cand.size() << " at depth " << nl << endlog;
            }
            cube.swap(cand);
            level = nl;
            ++drops;
            // The next round continues behind the dropped literal: with four literals and a drop
            // at position 1, the order is 2, 3, 0, 1. Literals not yet tried come before those
            // that have just failed.
            start = pos + 1;
            dropped = true;
            break;
        }
        if (!dropped || (maxiter > 0 && drops >= maxiter)) break;
    }
    for (const TheoryLit &l : list) required[l] = false;
}

// Makes one pass over the literals, giving each to ctg_down on a copy, so a failed attempt leaves
// the cube and level unchanged. A failed literal is marked required, which stops later joins from
// removing it. maxfail limits failures in a row, as each success resets the count.
void IC3Core::generalize_ctg(Cube &cube, int &level, int depth)
{
    Cube list = cube;
    int maxfail = options->ic3core.indgen_down_maxfail;
    int fails = 0;
    for (size_t i = 0; i < list.size() && cube.size() > 1; ++i) {
        const TheoryLit l = list[i];
        if (!contains(cube, l)) continue;
        Cube cand;
        for (const TheoryLit &m : cube) {
            if (m != l) cand.push_back(m);
        }
        int lvl = level;
        if (ctg_down(cand, lvl, depth)) {
            if (ic3_verbosity(logger) >= 5) {
                ic3log(logger, 5) << "[generalize_ctg:815] generalized from size " << cube.size() << " at depth " << lvl
                          << " to size " << cand.size() << " at depth " << lvl << endlog;
            }
            cube.swap(cand);
            level = lvl;
            fails = 0;
        } else {
            required[l] = true;
            if (maxfail > 0 && ++fails >= maxfail) break;
        }
    }
    for (const TheoryLit &l : list) required[l] = false;
}

// Tries to make the candidate inductive. When a predecessor s stands in the way, it first tries to
// block s one level lower and then repeats the query; otherwise the candidate shrinks to the
// literals it shares with s. The caller must have a temporary clause section open, since it is
// closed and reopened here.
bool IC3Core::ctg_down(Cube &cube, int &level, int depth)
{
    int ctgs = 0;
    for (;;) {
        if (is_initial(cube)) return false;
        Cube s;
        int nl = level;
        // The blocked result goes to s as well: cube stays the candidate.
        Cube blocked;
        if (try_blocking(cube, level, &blocked, &nl, true, nullptr) != l_False) {
            cube.swap(blocked);
            level = nl;
            return true;
        }
        s.swap(blocked);
        // A nested call only tests its candidate and neither blocks predecessors nor joins, so the
        // recursion stops at depth 2.
        if (depth > 1) return false;
        // At most three predecessors are blocked between two joins, and a predecessor of level 0
        // has no frame below to block it in.
        if (ctgs < 3 && level >= 1) {
            CpuTimer timer(&state.ctg_time);
            int sl = level - 1;
            if (!is_initial(s) && try_blocking(s, level - 1, &s, &sl, false, nullptr) != l_False) {
                ++state.num_added_ctgs;
                push_forward(s, sl);
                generalize_ctg(s, sl, depth + 1);
                state.solver->end_temp_clauses();
                add_blocked_cube(s, sl);
                state.solver->begin_temp_clauses();
                ++ctgs;
                continue;
            }
        }
        ctgs = 0;
        if (cube.empty()) continue;
        // The merge needs both cubes in cube_lt order. From cube {a, b, d} and s {a, c, d} it
        // keeps {a, d}: b is dropped, unless it is marked required, in which case the attempt
        // fails.
        sortimpl::sort(s.data(), s.size(), cube_lt);
        Cube joined;
        size_t i = 0, j = 0;
        while (i < cube.size() && j < s.size()) {
            if (cube[i] == s[j]) {
                joined.push_back(cube[i]);
                ++i;
                ++j;
            } else if (cube_lt(cube[i], s[j])) {
                if (is_required(cube[i])) return false;
                ++i;
            } else {
                ++j;
            }
        }
        // A join that keeps the whole cube would meet the same
        // counterexample again, for ever (without relative induction a
        // counterexample can hold every literal of the candidate).
        if (joined.size() == cube.size()) return false;
        cube.swap(joined);
    }
}

// Moves the cube up level by level while it stays blocked. Each query may shrink it and may raise
// it by more than one level. Without push_to_top it stops one short of the top, so with top() = 5
// the loop goes no higher than asking for level 4.
void IC3Core::push_forward(Cube &cube, int &level)
{
    int last = push_to_top ? top() : top() - 1;
    while (level >= 0 && level < last) {
        Cube out;
        int nl = level + 1;
        if (try_blocking(cube, level + 1, &out, &nl, false, nullptr) == l_False) break;
        if (ic3_verbosity(logger) >= 5) {
            ic3log(logger, 5) << "[push_forward:908] pushed forward from size " << cube.size() << " at depth " << level
                      << " to size " << out.size() << " at depth " << nl << endlog;
        }
        cube.swap(out);
        level = nl;
    }
}

// --- frames ---

void IC3Core::new_frame()
{
    // The three lists are indexed by frame number and must grow together.
    state.frames.emplace_back();
    state.frame_inactive.push_back(0);
    state.frame_labels.push_back(state.solver->new_var());
}

void IC3Core::add_frame_clause(int i, FrameCube &fc)
{
    // The clause is guarded by the frame's label and binds only queries that assume the label. Its
    // handle is stored in the cube before the copy into the frame, because gc_frame hands it back
    // to the solver.
    fc.clause = state.add_cube_as_clause(fc.lits, ~state.frame_labels[i]);
    state.frames[i].push_back(fc);
}

// Call it outside a temporary section, or the new clause goes with the section. A cube blocked at
// this level is blocked in the lower frames as well, so weaker cubes in frames 1 to level become
// redundant and are made inactive.
void IC3Core::add_blocked_cube(const Cube &cube, int level)
{
    FrameCube fc(cube);
    for (int i = 1; i <= level; ++i) {
        std::vector<FrameCube> &frame = state.frames[i];
        if (frame.empty()) {
            gc_frame(i);
            continue;
        }
        for (FrameCube &g : frame) {
            if (g.active && fc.subsumes(g)) {
                ++state.num_subsumed_cubes;
                g.active = false;
                ++state.frame_inactive[i];
            }
        }
        // A frame is collected once at least half of its cubes are inactive, for instance 3 of 6.
        // A frame whose cubes are all inactive therefore becomes empty, which get_final_invariant
        // relies on.
        if (2 * state.frame_inactive[i] >= frame.size()) gc_frame(i);
    }
    add_frame_clause(level, fc);
    ++state.num_added_cubes;
}

// Rebuilds one frame's clauses in the solver and closes the gaps in its cube list. The solver sees
// both active and inactive clauses and returns a handle for each, which replaces the old one on
// the cubes kept. A cube without a stored handle is passed as literals instead.
void IC3Core::gc_frame(int i)
{
    CpuTimer timer(&state.gc_frame_time);
    ++state.num_gc_frame;
    std::vector<FrameCube> &frame = state.frames[i];
    state.solver->begin_gc_clauses(state.frame_labels[i]);
    size_t kept = 0;
    std::vector<TheoryLit> clause;
    for (size_t j = 0; j < frame.size(); ++j) {
        FrameCube &fc = frame[j];
        const std::vector<TheoryLit> *lits = nullptr;
        if (!fc.clause) {
            clause.clear();
            for (const TheoryLit &l : fc.lits) clause.push_back(~l);
            lits = &clause;
        }
        const void *h = state.solver->gc_mark_clause(fc.clause, lits, fc.active);
        if (fc.active) {
            fc.clause = h;
            if (kept != j) frame[kept] = std::move(fc);
            ++kept;
        }
    }
    frame.resize(kept);
    state.frame_inactive[i] = 0;
    TheoryLit label = state.solver->end_gc_clauses();
    // The solver may give the frame a new label, so frame labels must be read afresh after a
    // collection and not kept in copies.
    if (label != tlit_Undef) state.frame_labels[i] = label;
}

bool IC3Core::propagate_blocked_cubes()
{
    CpuTimer timer(&state.propagate_forward_time);
    if (ic3_verbosity(logger) >= 5) ic3log(logger, 5) << "[propagate_blocked_cubes:990] forward propagation" << endlog;
    state.solver->begin_temp_clauses();
    // With fewer than two frames above frame 0 there is no pair to compare.
    if (top() < 2) {
        state.solver->end_temp_clauses();
        return false;
    }
    std::vector<std::pair<Cube, int>> kept;
    for (int k = 2;; ++k) {
        kept.clear();
        size_t total = state.frames[k - 1].size();
        for (size_t i = 0; i < state.frames[k - 1].size(); ++i) {
            if (!state.frames[k - 1][i].active) continue;
            Cube c = state.frames[k - 1][i].lits, out;
            int lvl = k;
            // Results are gathered first and added after the scan, because add_blocked_cube
            // changes and collects the very frame being walked, and its clauses must not fall into
            // the temporary section.
            if (try_blocking(c, k, &out, &lvl, false, nullptr) != l_False) kept.emplace_back(std::move(out), lvl);
        }
        if (!kept.empty()) {
            if (ic3_verbosity(logger) >= 5) {
                ic3log(logger, 5) << "[propagate_blocked_cubes:1010] propagating " << kept.size() << "/" << total
                          << " cubes from " << k - 1 << " to " << k << endlog;
            }
            state.solver->end_temp_clauses();
            for (auto &kc : kept) add_blocked_cube(kc.first, kc.second);
            state.solver->begin_temp_clauses();
        }
        // Each pushed cube made its original inactive, because it has the same literals or fewer.
        // If nothing active is left in frame k-1, it equals frame k and the property is proved. An
        // emptied frame passes the test as 0 >= 0.
        if (state.frame_inactive[k - 1] >= state.frames[k - 1].size()) {
            state.solver->end_temp_clauses();
            return true;
        }
        if (k >= top()) {
            state.solver->end_temp_clauses();
            return false;
        }
    }
}

// Appends to out without clearing it. Each active cube is negated back into the clause that holds
// in its frame.
void IC3Core::get_all_clauses(Witness &out, int first) const
{
    for (int i = std::max(first, 0); i <= top(); ++i) {
        for (const FrameCube &fc : state.frames[i]) {
            if (!fc.active) continue;
            Cube clause;
            for (const TheoryLit &l : fc.lits) clause.push_back(~l);
            out.push_back(std::move(clause));
        }
    }
}

// A stored counterexample means there is no invariant. Otherwise the first empty frame marks the
// fixpoint: it equals the next one, whose clauses are those stored above it. If frame 3 is empty,
// the invariant is made of the clauses of frames 4 and up.
bool IC3Core::get_final_invariant(Witness &out) const
{
    if (!state.cex.empty()) return false;
    for (int i = 1; i <= top(); ++i) {
        if (state.frames[i].empty()) {
            get_all_clauses(out, i + 1);
            return true;
        }
    }
    get_all_clauses(out, 0);
    return true;
}

void IC3Core::print_frames(int k) const
{
    if (ic3_verbosity(logger) < 3) return;
    std::ostringstream line;
    // A bound of 0 marks an interim line printed during long blocking, shown with dots in place of
    // the number.
    if (k != 0) line << std::setw(4) << k << " :";
    else line << " ... :";
    for (int i = 1; i <= top(); ++i) line << " " << active_count(i);
    Logger &log = ic3log(logger, 0);
    log << line.str();
    if (progress_printer) (*progress_printer)(log);
    log << endlog;
}

Stats IC3Core::get_stats() const
{
    Stats out;
    // The live handler adds its own entries first, and only for a liveness property. The entries
    // on counterexamples to generalisation appear only when that option is on, so readers must not
    // expect a fixed set of names.
    if (live_handler && is_liveness()) live_handler->get_stats(out);
    const IC3State &s = state;
    bool ctg = options->ic3core.use_ctg;
    add_stat(out, "num_solve_calls", static_cast<unsigned long>(s.num_solve_calls));
    add_stat(out, "num_solve_sat_calls", static_cast<unsigned long>(s.num_solve_sat_calls));
    add_stat(out, "num_solve_unsat_calls", static_cast<unsigned long>(s.num_solve_unsat_calls));
    add_stat(out, "num_added_cubes", static_cast<unsigned long>(s.num_added_cubes));
    add_stat(out, "num_subsumed_cubes", static_cast<unsigned long>(s.num_subsumed_cubes));
    if (ctg) add_stat(out, "num_added_ctgs", static_cast<unsigned long>(s.num_added_ctgs));
    add_stat(out, "num_gc_frame", static_cast<unsigned long>(s.num_gc_frame));
    add_stat(out, "num_reset_main", static_cast<unsigned long>(s.num_reset_main));
    add_stat(out, "num_try_blocking", static_cast<unsigned long>(s.num_try_blocking));
    add_stat(out, "rec_block_cube_time", s.rec_block_cube_time);
    add_stat(out, "propagate_forward_time", s.propagate_forward_time);
    add_stat(out, "generalize_model_time", s.generalize_model_time);
    add_stat(out, "generalize_and_push_time", s.generalize_and_push_time);
    if (ctg) add_stat(out, "ctg_time", s.ctg_time);
    add_stat(out, "try_blocking_time", s.try_blocking_time);
    add_stat(out, "gc_frame_time", s.gc_frame_time);
    add_stat(out, "solve_time", s.solve_time);
    add_stat(out, "solve_sat_time", s.solve_sat_time);
    add_stat(out, "solve_unsat_time", s.solve_unsat_time);
    add_stat(out, "prove_time", s.prove_time);
    return out;
}

void IC3Core::get_counterexample_diverging_vars(std::vector<const Term_ *> &out)
{
    if (live_handler) live_handler->get_counterexample_diverging_vars(out);
}

int IC3Core::get_counterexample_trace(Witness &trace)
{
    // A liveness trace comes from the live handler, since the stored trace alone belongs to the
    // reduced safety check.
    if (live_handler && is_liveness()) return (*live_handler)(trace);
    return (*cex_handler)(trace);
}

} // namespace trux::ic3
