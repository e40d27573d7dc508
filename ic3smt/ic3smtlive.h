// Liveness for the SMT IC3 engine. IC3 proves safety; for a liveness
// property (F G p: p false only finitely often) the handler turns the
// question into a sequence of safety questions and judges every
// counterexample that IC3 finds for the current one:
//   live.mode 2, k-liveness: the bad states are those where the counter K of
//     steps with p false (k-zeno: with p false and time advanced past the
//     bound) exceeds k; each counterexample raises k, unless the BMC
//     falsifier (live.klive_use_bmc) finds a real lasso first;
//   live.mode 1, liveness to safety: the encoder's abstract lassos go to
//     the refiner, which confirms them or adds predicates and ranking
//     relations, after which the problem is encoded again;
//   live.mode 0: no liveness support (every counterexample is undecided).
//
//   init(prop) --operator()()--> bad installed --cex--> judge(chain)
//        l_True: weakened / refined, search again; l_False: real lasso,
//        get_counterexample_trace gives it; l_Undef: the engine gives up.
#pragma once

#include "ic3smt/ic3core.h"
#include "ic3smt/ic3sat.h"
#include "ic3smt/ic3types.h"
#include "ic3smt/modelmanager.h"
#include "smt/utils/hashtable.h"
#include "smt/utils/qnumber.h"

#include <memory>
#include <string>
#include <vector>

namespace trux::ic3 {

class BmcProver;
class IC3SmtAbsInitializer;
class LiveEncoder;
class LiveRefiner;
class OptionsManager;
struct RankRel;
class SmtAbstractor;

// What the liveness handler needs of the IC3 engine it serves.
class LiveHost {
public:
    virtual ~LiveHost() {}
    // Retires the current bad-states formula for good and installs bad.
    virtual void set_bad(const Term_ *bad) = 0;
    // Asserts f in the engine's solver for good, under no label.
    virtual void add_formula(const Term_ *f) = 0;
    // Asserts f in conjunction with the initial formula / the transition
    // relation (liveness-to-safety encodings).
    virtual void add_init_formula(const Term_ *f) = 0;
    virtual void add_trans_formula(const Term_ *f) = 0;
    // Atoms that cubes may mention from now on.
    virtual void add_atoms(const std::vector<const Term_ *> &atoms) = 0;
    // Implicit abstraction: while held (calls nest), the atoms of the
    // formulas given to set_bad and add_formula are not made predicates;
    // the handler hands them over with hand_predicates, which adds them in
    // the order given. Without implicit abstraction hold_atoms does nothing
    // and hand_predicates is add_atoms.
    virtual void hold_atoms(bool) {}
    virtual void hand_predicates(const std::vector<const Term_ *> &ps) { add_atoms(ps); }
    // Implicit abstraction: the property the abstraction refiner decides
    // counterexamples against until the next set_bad.
    virtual void set_refiner_property(const Term_ *) {}
    // Implicit abstraction: the abstraction refiner's concrete system
    // takes a liveness-to-safety encoding (init and trans join its
    // initial formula and transition relation; its property becomes the
    // current one).
    virtual void extend_refiner_system(const Term_ *init, const Term_ *trans)
    {
        (void)init;
        (void)trans;
    }
    // The transition relation seen by preimages changed: the model
    // generaliser (its preimage computer) starts afresh.
    virtual void reset_preimage() {}
    // A liveness-to-safety encoding joins the cube generaliser's initial
    // formula and transition group (the earlier ones stay there).
    virtual void add_generalizer_constraints(const Term_ *, const Term_ *) {}
    // The last counterexample chain replayed on the concrete model, one
    // state (values of state and input variables) per step; -2 on failure.
    virtual int concrete_counterexample(Witness &trace) = 0;
    // Whether Boolean state variables are seen only through predicates
    // (implicit abstraction with vexil.abstract_bool_vars): the liveness
    // to safety encoding then tracks them only where they are predicates.
    virtual bool abstract_bool_vars() const { return false; }
    // The model the BMC falsifier searches lassos in (null: the engine's).
    virtual ModelManager *falsifier_model() const { return nullptr; }
    // The predicate abstraction of the engine (implicit abstraction), or
    // null; it lives until the engine sets up its solver again.
    virtual SmtAbstractor *live_abstractor() const { return nullptr; }
    // Whether the engine searches over the implicit abstraction (its
    // liveness steps are then logged at level 4).
    virtual bool implicit_abstraction() const { return false; }
    // With implicit abstraction: the predicates of the run (after the
    // set-up, the initial ones); null otherwise.
    virtual const std::vector<const Term_ *> *abstraction_predicates() const { return nullptr; }
};

// The liveness module of the SMT engine (bound to the engine's IC3 state;
// it reaches the engine's solver and generalisers through the host). The
// Boolean prover's handler holds k, the live formula, the liveness encoder
// and the BMC falsifier, and makes the last two.
class IC3SmtLiveHandler : public IC3SatLiveHandler {
public:
    IC3SmtLiveHandler(ModelManager *model, OptionsManager *opts, LiveHost *host);
    ~IC3SmtLiveHandler() override;

    // Binds the module to the state only; the proof is prepared by
    // init (prop_idx) once the engine's solver is set up.
    void init(IC3State *st) override;
    // Prepares a proof of liveness property prop_idx (the k-liveness record
    // must be set up already in mode 2): the base's init, then the k-zeno
    // members, the k-liveness record and, in mode 1, the refiner.
    virtual void init(int prop_idx);
    // (Re)builds the safety problem for the current mode.
    void operator()() override;
    // Judges the counterexample whose obligation chain gave these cubes
    // (initial state first): l_False real, l_True weakened or refined,
    // l_Undef not handled.
    virtual lbool judge(const std::vector<Cube> &chain);
    // The same for the chain from an obligation (at the initial states) to
    // the bad cube.
    lbool operator()(const ProofObligation *o) override;
    // The lasso of a real counterexample; its loop-back step, -2 for none.
    int operator()(Witness &trace) override;
    virtual int get_counterexample_trace(Witness &trace);
    void get_counterexample_diverging_vars(std::vector<const Term_ *> &out) override;
    const Term_ *getnext(const Term_ *t) override;
    // Installs a new bad-states formula (with the k-zeno guard when set).
    void add_new_bad(const Term_ *t) override;
    // Adds transition constraints to the engine's solver for good.
    virtual void add_to_trans(const std::vector<const Term_ *> &ts);

    // The figures of the implicit-abstraction engines: liveness
    // refinements judged and their time, the liveness-to-safety
    // predicates and ranking relations, and K at the last judgement.
    void abstraction_stats(Stats &out) const { abstraction_stats(out, mode_ == 2); }
    void abstraction_stats(Stats &out, bool with_k) const;

protected:
    // One more step of k-liveness; returns the new bad-states formula.
    const Term_ *increment_klive();
    // The k-zeno step: may change the time bound, then a k-liveness step.
    const Term_ *increment_kzeno();
    // Replays the last counterexample; true when it lets more time pass
    // than the bound allows (x: time at its end, y: the bound's value).
    bool check_time_bound_violation(QNumber &x, QNumber &y);
    void encode_l2s();
    // The encoding after a refinement (by default encode_l2s).
    virtual void extend_l2s() { encode_l2s(); }
    // Steps the BMC falsifier up to the bound; true on a real lasso.
    bool check_cex(int bound);
    // Absorbing-circuit k-liveness step (without the counter).
    const Term_ *increment_monitor();
    // Whether K grows by k-zeno steps: the model has a k-zeno time variable
    // and the property's record the k-zeno monitor's live signal.
    bool kzeno_step() const { return model_->kzeno_time_var() && klive_data_.save_var; }
    // Liveness to safety: the encoder and the refiner of the run (by
    // default the handler's own, made here).
    virtual void set_up_l2s();
    // The model the BMC falsifier searches lassos in (by default the
    // host's; null: the engine's).
    virtual ModelManager *falsifier_model() const { return host_->falsifier_model(); }

    ModelManager *model_;
    OptionsManager *opts_;
    LiveHost *host_;
    int prop_idx_ = -1;
    int mode_ = 0;
    // The encoder in use: the base's, or the abstraction initializer's.
    LiveEncoder *encoder_ = nullptr;
    ModelManager::KLiveData klive_data_;
    // k-zeno time-bound refinement state.
    bool kzeno_first_ = true;
    QNumber kzeno_mult_;
    int kzeno_count_ = 0;
    const Term_ *kzeno_guard_ = nullptr;
    Witness kzeno_cex_;
    // Liveness to safety.
    LiveRefiner *refiner_ = nullptr;
    std::unique_ptr<LiveRefiner> own_refiner_;
    std::vector<RankRel> own_rank_relations_;
    hsh::HashSet<const Term_ *> own_live_preds_;
    // The ranking relations and the predicates the encoding is built
    // over: the handler's own, or those of the abstraction initializer
    // whose encoder and refiner the run uses.
    std::vector<RankRel> *rank_relations_ = &own_rank_relations_;
    hsh::HashSet<const Term_ *> *live_preds_ = &own_live_preds_;
    // The abstraction initializer makes the first encoding (its own
    // encoder and refiner are in use).
    bool encoded_by_initializer_ = false;
    int num_live_refinements_ = 0;
    double live_refinement_time_ = 0;
};

// The liveness module of the implicit-abstraction engines: with liveness
// to safety the encoder and the refiner are the initializer's (made with
// vexil.abstract_bool_vars over the run's abstractor), and so are the
// encodings (IC3SmtAbsInitializer::encode_l2s, the first one when the run
// is built, then one after each refinement); the predicates of the
// encoding and of each counter step become abstraction predicates through
// the engine.
class IC3SmtAbsLiveHandler : public IC3SmtLiveHandler {
public:
    using IC3SmtLiveHandler::IC3SmtLiveHandler;

    IC3SmtAbsInitializer *initializer = nullptr;  // not owned

    // In mode 2 one K increment over the abstraction (k-zeno or
    // k-liveness), then last_k is k; other modes as the base.
    void operator()() override;
    using IC3SmtLiveHandler::operator();
    // One k-liveness step: the counter's atom becomes an abstraction
    // predicate.
    void handle_klive();
    // One k-zeno step: the increment's atom, and when the step replaced the
    // k-zeno condition the new condition and its bound equation, become
    // abstraction predicates; the refiner decides against the guarded
    // property.
    void handle_kzeno();

protected:
    void set_up_l2s() override;
    // With the initializer's encoder: the initializer's encode_l2s.
    void extend_l2s() override;
};

} // namespace trux::ic3
