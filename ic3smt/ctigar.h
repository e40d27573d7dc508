// CTIGAR: IC3 with counterexample-to-induction-guided abstraction
// refinement. The generic IC3 engine (IC3Core) works on abstract cubes,
// each the valuation of a growing set of state predicates in one concrete state;
// concrete cubes travel with the abstract obligations whose predecessor
// could not be lifted, and a concrete cube that is blocked while its
// abstract cube is not (a consecution abstraction failure) is the signal to
// refine, by an interpolant that separates it from the frame's successors.
// The modules below are the engine's: the predicate set, the lifting of
// predecessors to abstract cubes, the interpolating refinement step, the
// extraction of concrete states, and the obligation manager that carries
// concrete cubes and failure counts along the obligation chains.
#pragma once

#include "ic3smt/ic3core.h"
#include "ic3smt/ic3sat.h"
#include "ic3smt/ic3smt.h"
#include "smt/utils/hashtable.h"

#include <functional>
#include <memory>
#include <vector>

namespace trux::ic3 {

class IC3LabelledSolver;
class CTIGARProofObligation;
class CTIGARProofObligationManager;
class CTIGARModelExtractor;

// The initializer of CTIGAR: the predicate set, atoms (terms with their
// leading negations removed), compound formulas allowed; it never shrinks
// over the prover's life. operator() makes the run's main solver, the
// labelled SMT solver (which takes compound predicates as assumptions,
// the factory's back ends only literals), with model generation on (the
// model extractor reads its SMT model), and asserts the model under the
// initial, transition and bad labels.
class CTIGARInitializer : public IC3SatInitializer {
public:
    CTIGARInitializer(IC3SolverFactory *factory, ModelManager *model, OptionsManager *opts);
    // On the solver factory the options name.
    CTIGARInitializer(ModelManager *model, OptionsManager *opts);

    // Before each proof: liveness is refused ("liveness not yet supported by
    // CTIGAR", code -1), and the atoms of the initial
    // formula and of the property join the set, with the initial predicates
    // of the abstraction (the atoms of both, the Boolean state variables and
    // the model's own predicates) when ctigar.refine_add_extra_preds is set,
    // at most ctigar.max_init_preds of them when that is positive.
    // The state's property (its prop_idx) is the one proved; the state
    // stays bound to the module.
    void init(IC3State *st) override;
    void operator()() override;
    void add_predicates(const std::vector<const Term_ *> &terms);
    // In insertion order, which carries no meaning.
    const std::vector<const Term_ *> &predicates() const { return list_; }
    bool contains(const Term_ *t) const { return preds_.count(t) != 0; }

    int num_predicates = 0;

private:
    // Strips the leading negations first.
    bool insert(const Term_ *t);
    bool insert_as_is(const Term_ *t);

    ModelManager *model_;
    OptionsManager *opts_;
    hsh::HashSet<const Term_ *> preds_;
    std::vector<const Term_ *> list_;
};

// Turns a full concrete predecessor (one value literal per state and input
// variable) into the cube of the next proof obligation: an unsat core lifts
// the state to the literals that, with the step's inputs, violate the
// property, or that make the step to the successor state of the model a
// transition into the cube the predecessor must reach; the lifted state is
// mapped to its abstract cube, and the abstract cube is lifted in turn.
// The model stays relational, so the successor state is held fixed as the
// functional form would hold it by its inputs: a relation may leave a
// state no transition under given inputs (a guard, or the values of the
// variables the model made for its div, mod and if-then-else terms), and
// "every transition ends in the cube" alone would then lift to states that
// have none. The lifting solver, a back end of the solver factory (the IC3
// solver role, model generation on), holds the negated transition relation
// and the property under two labels, and each call the clause "the step
// fails or leaves the cube" under an activation literal of its own; it
// serves twelve calls before it is made anew.
class CTIGARModelGeneralizer : public IC3ModelGeneralizer {
public:
    CTIGARModelGeneralizer(IC3SolverFactory *factory, ModelManager *model, OptionsManager *opts,
                           const CTIGARInitializer *initializer);
    ~CTIGARModelGeneralizer() override;

    // A new proof of the property prop (a state formula): the solver is
    // made anew on the next call.
    void init(const Term_ *prop);
    // A new proof of the state's property (its prop, or the model's
    // property prop_idx when that is null), the state bound.
    void init(IC3State *st) override;
    // The engine's call: the predecessor is the extractor's last state,
    // lifted against the step to the successor state the extractor kept
    // (below); the time counts as model generalisation time.
    void operator()(int k, const Cube &cube, const Cube &inputs, const Cube *succ, Cube &out) override;
    // Predecessors are kept whole where the lifting cannot shrink them:
    // the model is taken as relational.
    bool assume_relational_model() override { return true; }
    // succ: the cube the predecessor must reach, in next-state form (the
    // obligation's cube, or its concrete cube), null when the predecessor
    // is a bad state; next: the successor state of the same model (value
    // literals over next-state variables, inside succ). out receives the
    // abstract cube. With a successor the obligation manager's pending
    // concrete cube becomes the lifted concrete cube, and is cleared again
    // when the abstract cube forces the step; a bad state's lifting tells
    // the manager nothing.
    void operator()(const Cube &cube, const Cube &inputs, const Cube *succ, const Cube &next, Cube &out);
    // The predicates that the value literals of the cube decide, as
    // literals in cube order.
    void extract_abstract_cube(const Cube &cube, Cube &out);

    unsigned num_lift_failures = 0, num_lift_successes = 0;
    double time = 0;
    // Receives the pending concrete cube (not owned).
    CTIGARProofObligationManager *po_manager = nullptr;
    // Makes the lifting solvers (not owned).
    IC3SolverFactory *factory = nullptr;
    // The successor states of the engine's predecessors (not owned).
    CTIGARModelExtractor *extractor = nullptr;

private:
    void reset_solver();
    // A literal the lifting solver can assume: one over a compound formula
    // (a predicate may be one) is taken by a name asserted equivalent to
    // the formula, one name per formula for the solver's life.
    TheoryLit assumable(const TheoryLit &l);
    // The lifting check under the assumptions: l_Undef when the solver
    // leaves it undecided (a refutation is then not read).
    lbool lift_check();
    // Unsat core of the assumptions: the literals of lits whose assumption
    // took part, in their order.
    void core_of(const Cube &lits, size_t first, Cube &out);

    ModelManager *model_;
    OptionsManager *opts_;
    const CTIGARInitializer *initializer_;
    const Term_ *prop_ = nullptr;
    // The lifting solver (null until the first call), its two control
    // literals, and the assumptions and unsat core reused from call to
    // call.
    std::unique_ptr<IC3SatSolver> lift_solver;
    TheoryLit lift_trans_label, lift_prop_label;
    std::vector<TheoryLit> lift_assumptions;
    hsh::HashSet<TheoryLit> lift_core{31};
    hsh::HashMap<const Term_ *, TheoryLit> names_;
    int solver_uses = 0;
    hsh::HashMap<const Term_ *, const Term_ *> subst_;
    std::vector<bool> marks_;
};

// The refinement step: given a concrete cube c blocked at level k while
// its abstract cube is not, an interpolant I of c' against (F_{k-1} and
// not c and T), F_0 the initial states, split into its conjuncts, and
// optionally its atoms, all over current-state variables. The refinement
// of an abstract counterexample runs such steps along its chain, and the
// new predicates go to the initializer.
// As the engine's counterexample handler it decides each abstract chain
// that reached the initial states (see operator() below); the trace of a
// real one is the SMT engine's replay.
class CTIGARCexHandler : public IC3SmtCexHandler {
public:
    CTIGARCexHandler(IC3SolverFactory *factory, ModelManager *model, OptionsManager *opts)
        : IC3SmtCexHandler(factory), model_(model), opts_(opts)
    {
    }
    // On the solver factory the options name.
    CTIGARCexHandler(ModelManager *model, OptionsManager *opts);
    using IC3SmtCexHandler::operator();
    // The chain from the queue's top obligation (at the initial states) to
    // the bad cube: true when it stands as a counterexample (state.cex
    // then holds its cubes, initial state first), false when it was
    // refined and the queue emptied.
    bool operator()(ProofObligationQueue &queue) override;
    // The abstract cube is not read. The frame of level k - 1: the initial
    // formula at k = 1, else the negations of the active cubes of every
    // frame from k - 1 up. conjuncts and atoms are appended to (atoms may
    // be null, or the conjunct vector itself); false when the query was
    // not unsatisfiable and nothing was appended.
    bool refine_step(const Cube &abstract_cube, const Cube &concrete, int k, std::vector<const Term_ *> &conjuncts,
                     std::vector<const Term_ *> *atoms);
    // An abstract counterexample whose top obligation is p: from the
    // initial end, each drop of the failure count along the chain (p
    // itself never) is refined by a step, at most ctigar.refine_max_steps
    // of them (0 no bound; negative: none); the step's conjuncts and atoms
    // become predicates. Whether a step ran.
    bool refine_abstraction(const CTIGARProofObligation *p);

    unsigned num_refinements = 0;
    double refinement_time = 0;
    // Receives the new predicates (not owned).
    CTIGARInitializer *initializer = nullptr;

private:
    // Whether the chain of state.cex (initial state first, the last cube
    // violating the property) is a path of the concrete model.
    bool realised();
    // The sequence interpolants of the spurious chain of state.cex: their
    // state atoms not yet predicates join the set. With must_add, a chain
    // without such atoms is a refinement failure (Prover::error, -5).
    // True when the chain turned out real.
    bool refine_by_interpolants(bool must_add);
    const Term_ *property() const;

    ModelManager *model_;
    OptionsManager *opts_;
    // Chains checked for sequence interpolants.
    unsigned long interpolant_checks_ = 0;
};

// The model extractor of CTIGAR: the full concrete state and inputs of the
// last model of the state's solver, one positive value literal per
// variable (the iff of a Boolean and its value, the equality otherwise, as
// the term manager makes them), in cube order.
class CTIGARModelExtractor : public IC3ModelExtractor {
public:
    bool operator()(int k, Cube &cube, Cube &inputs) override;
    // The next-state variables of the last model, the same way.
    void extract_next(Cube &next);

    // With keep_next, each extraction also reads the successor state into
    // next_state (the lifting of that predecessor holds the step to it).
    bool keep_next = false;
    Cube next_state;

private:
    void add(const Term_ *v, Cube &out);
};

// An obligation of CTIGAR: the concrete cube behind an abstract cube whose
// predecessor could not be lifted (empty when there is none), and the
// consecution abstraction failures met on the chain from the bad cube
// down to here.
class CTIGARProofObligation : public ProofObligation {
public:
    // The contents of concrete move into the obligation (concrete is left
    // empty).
    CTIGARProofObligation(const Cube *c, int lvl, int sq, Cube &concrete, int count)
        : ProofObligation(c, lvl, sq), caf_count(count)
    {
        concrete_cube.swap(concrete);
        concrete.clear();
    }
    const CTIGARProofObligation *succ() const { return static_cast<const CTIGARProofObligation *>(next); }

    Cube concrete_cube;
    int caf_count = 0;
};

// Creates CTIGAR's obligations and carries a concrete cube and a failure
// count from one obligation to the next (the pending pair, consumed by the
// next creation). When the abstract cube of an obligation has a
// predecessor, its concrete cube is tested at the same level on the
// state's solver: blocked, the abstraction was too coarse there (a
// consecution abstraction failure), counted down the chain; past
// ctigar.refine_caf_threshold the abstract cube is refined in place by the
// counterexample handler's step and reported blocked. The full states of
// the solver's models come from the model extractor; the new predicates go
// to the initializer.
class CTIGARProofObligationManager : public IC3ProofObligationManager {
public:
    // Consecution abstraction failures found.
    unsigned num_cafs = 0;
    // The pending pair: the concrete cube (empty: none) and the failure
    // count for the next obligation to be created.
    Cube pending_concrete;
    int pending_caf_count = 0;
    // Not owned.
    CTIGARInitializer *initializer = nullptr;
    CTIGARModelExtractor *extractor = nullptr;
    CTIGARCexHandler *cex_handler = nullptr;

    using IC3ProofObligationManager::operator();
    // Create: a bad cube's obligation (next null) starts with no concrete
    // cube and count 0.
    ProofObligation *operator()(const Cube *cube, int level, int seq, ProofObligation *next) override;
    // Predecessor check: l_True when the obligation's cube was refined
    // (pred then holds the refined cube, refined_core the same cube),
    // else l_False with pred, inputs and succ those of the
    // concrete cube's predecessor when it has one.
    lbool operator()(const ProofObligation *o, int k, Cube &pred, Cube &inputs, Cube &succ) override;
    // Blocked notice: an obligation queued again one level higher inherits
    // the concrete cube and the count.
    void operator()(const ProofObligation *o, int level) override;

    void set_info(const Cube *cube, int count);
    void set_concrete_cube(const Cube *cube);
    // Whether the concrete cube is blocked at k; if not, the three vectors
    // receive its predecessor.
    bool try_concrete_consecution(const Cube *cube, int k, Cube &pred, Cube &inputs, Cube &succ);
    // Debugging aid: whether the cube is blocked at level k, the
    // predecessor discarded.
    bool debug_is_refined(int k, const Cube &cube);

    // The abstract cube of an obligation at level k whose concrete cube is
    // blocked there, refined: its literals and the literals of the
    // conjuncts of the step's interpolant, sorted without repeats; the
    // conjuncts and the interpolant's atoms become predicates. False when
    // the step found no conjunct (the cube is then not taken as refined).
    bool refine_cube(int k, const Cube &cube, const Cube &concrete, Cube &out);

    // Stand-ins for the concrete query, the extraction and the refinement
    // (tests of the bookkeeping); unset, the state's solver, the model
    // extractor and refine_cube answer them.
    std::function<bool(const Cube &, int)> concrete_blocked;
    std::function<void(Cube &, Cube &)> extract;
    std::function<bool(const CTIGARProofObligation &, Cube &)> refine_stub;

    Cube refined_core;
};

// The prover of operating mode 5: the generic IC3 engine over CTIGAR's
// modules, all owned and made in this order (the engine last, with no
// liveness handler, progress printer or debugger): the solver factory the
// options name (shared), the initializer, the model extractor, the model
// generalizer, the cube generalizer (the plain one, which leaves cubes as
// they are), the counterexample handler, the cube blocker
// (ic3smt.cube_semsub) and the proof-obligation manager. The constructor
// links them: the model generalizer to the proof-obligation manager and the
// initializer's predicates; the manager to the model extractor, the
// initializer and the counterexample handler; the counterexample handler
// to the initializer.
class CTIGAR : public Prover {
public:
    CTIGAR(Logger *logger, ModelManager *model, OptionsManager *opts);
    ~CTIGAR() override;

    lbool prove(int prop_idx) override;
    int get_counterexample_trace(Witness &trace) override;
    bool get_final_invariant(Witness &clauses) override;
    // The engine's list, then the predicate, refinement, lifting and
    // consecution-failure figures.
    Stats get_stats() const override;
    void set_search_bound_callback(const SearchBoundCallback *cb) override;
    // Its frames speak of its own predicates: it neither hands on nor
    // takes learnt clauses.
    LearntInfo *get_learnt_info() override { return nullptr; }
    void set_learnt_info(LearntInfo *info) override { (void)info; }

private:
    IC3SolverFactory *factory_;
    CTIGARInitializer initializer_;
    CTIGARModelExtractor extractor_;
    CTIGARModelGeneralizer model_gen_;
    IC3SatCubeGeneralizer cube_gen_;
    CTIGARCexHandler cex_handler_;
    IC3SmtCubeBlocker cube_blocker_;
    CTIGARProofObligationManager po_manager_;
    IC3Core core_;
    // The answer of the last proof (an invariant only after l_True).
    lbool last_ = l_Undef;
};

} // namespace trux::ic3
