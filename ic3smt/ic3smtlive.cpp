// Liveness handler of the SMT IC3 engine: k-liveness with an optional BMC
// falsifier, and liveness to safety with abstract lassos and refinement.
#include "ic3smt/ic3smtlive.h"
#include "ic3smt/ic3log.h"

#include "ic3smt/bmc.h"
#include "ic3smt/ic3smt.h"
#include "ic3smt/ic3solver.h"
#include "ic3smt/liveness.h"
#include "ic3smt/optionsmanager.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/rusage.h"

#include <algorithm>

namespace trux::ic3 {

namespace {

// Holds the host's atoms back for a scope (when on).
class AtomHold {
public:
    AtomHold(LiveHost *host, bool on) : host_(on ? host : nullptr)
    {
        if (host_) host_->hold_atoms(true);
    }
    ~AtomHold()
    {
        if (host_) host_->hold_atoms(false);
    }
    AtomHold(const AtomHold &) = delete;
    AtomHold &operator=(const AtomHold &) = delete;

private:
    LiveHost *host_;
};

const Term_ *strip_negations(TermManager *tm, const Term_ *t)
{
    while (t->symbol == tm->not_symbol && t->arity() == 1) t = t->children[0];
    return t;
}

} // namespace

// The encoding keeps the ranking layer: the liveness refiner adds ranking
// relations to it.
IC3SmtLiveHandler::IC3SmtLiveHandler(ModelManager *model, OptionsManager *opts, LiveHost *host)
    : IC3SatLiveHandler(nullptr, false), model_(model), opts_(opts), host_(host), kzeno_mult_(0)
{
}

IC3SmtLiveHandler::~IC3SmtLiveHandler() = default;

void IC3SmtLiveHandler::init(IC3State *st) { IC3LiveHandler::init(st); }

void IC3SmtLiveHandler::init(int prop_idx)
{
    prop_idx_ = prop_idx;
    mode_ = opts_->live.mode;
    // The base: k = 0, the live formula, the liveness encoder in mode 1 and
    // the BMC falsifier in mode 2 with live.klive_use_bmc.
    IC3SatLiveHandler::init(state);
    last_k = 0;
    encoder_ = nullptr;
    refiner_ = nullptr;
    rank_relations_ = &own_rank_relations_;
    live_preds_ = &own_live_preds_;
    encoded_by_initializer_ = false;
    own_refiner_.reset();
    own_rank_relations_.clear();
    own_live_preds_.clear();
    kzeno_cex_.clear();
    ModelManager *fm = falsifier_model();
    if (bmc && fm && fm != state->model) {
        // The falsifier searches lassos in the host's model (the concrete
        // one of a linearized run: a lasso of the linearized model need not
        // be one of the concrete model), whatever the BMC option says.
        delete bmc;
        bmc = nullptr;
        bool saved = opts_->bmc.use_kliveness;
        opts_->bmc.use_kliveness = false;
        try {
            bmc = new BmcProver(state->logger, fm, opts_);
            bmc->initialize(prop_idx);
        } catch (...) {
            opts_->bmc.use_kliveness = saved;
            throw;
        }
        opts_->bmc.use_kliveness = saved;
    }
    num_live_refinements_ = 0;
    live_refinement_time_ = 0;
    kzeno_first_ = true;
    kzeno_count_ = 0;
    kzeno_guard_ = nullptr;
    kzeno_mult_ = QNumber(0);
    klive_data_ = model_->get_klive_data(prop_idx);
    if (mode_ == 1) set_up_l2s();
}

void IC3SmtLiveHandler::set_up_l2s()
{
    if (host_->abstract_bool_vars()) {
        // Boolean state variables are seen through predicates only.
        delete encoder;
        encoder = nullptr;
        encoder = new LiveEncoder(state->logger, model_, opts_, live_prop, true);
    }
    encoder_ = encoder;
    own_refiner_.reset(new LiveRefiner(state->logger, model_, opts_, host_->live_abstractor(), encoder_, live_prop,
                                       host_->abstract_bool_vars()));
    refiner_ = own_refiner_.get();
}

void IC3SmtAbsLiveHandler::set_up_l2s()
{
    if (!initializer || !initializer->live_encoder || !initializer->live_refiner) {
        IC3SmtLiveHandler::set_up_l2s();
        return;
    }
    encoder_ = initializer->live_encoder.get();
    refiner_ = initializer->live_refiner.get();
    rank_relations_ = &initializer->rankrels;
    live_preds_ = &initializer->live_preds;
    // The encodings are the initializer's: the first over the run's
    // initial predicates, once the run is built, then one after each
    // refinement.
    initializer->live_host = host_;
    encoded_by_initializer_ = true;
}

void IC3SmtAbsLiveHandler::extend_l2s()
{
    if (encoded_by_initializer_) initializer->encode_l2s();
    else IC3SmtLiveHandler::extend_l2s();
}

void IC3SmtAbsLiveHandler::operator()()
{
    if (mode_ != 2) {
        IC3SmtLiveHandler::operator()();
        return;
    }
    host_->reset_preimage();
    if (kzeno_step()) handle_kzeno();
    else handle_klive();
    last_k = k;
}

void IC3SmtAbsLiveHandler::handle_klive()
{
    TermManager *tm = model_->term_manager();
    ic3log(state->logger, 4) << "incrementing k-liveness counter" << endlog;
    // The step's formula, its negations stripped, is the one new predicate
    // (the engine's own atom hand-over is held back meanwhile).
    const Term_ *t = nullptr;
    {
        AtomHold hold(host_, true);
        t = increment_klive();
    }
    host_->hand_predicates({strip_negations(tm, t)});
}

void IC3SmtAbsLiveHandler::handle_kzeno()
{
    TermManager *tm = model_->term_manager();
    const Term_ *c0 = kzeno_guard_;
    const Term_ *d = nullptr;
    {
        // The step's predicates are handed over below, the counter's atom
        // first.
        AtomHold hold(host_, opts_->live.klive_use_counter);
        d = increment_kzeno();
    }
    // No condition yet is the condition true.
    ic3log(state->logger, 4) << "incrementing k-zeno, with condition: " << outterm{tm, c0 ? c0 : tm->true_term}
                     << " and increment: " << outterm{tm, d ? d : tm->true_term} << endlog;
    std::vector<const Term_ *> preds;
    if (d) preds.push_back(strip_negations(tm, d));
    const Term_ *c1 = kzeno_guard_;
    if (c1 != c0) {
        // The new condition and the bound it fixes.
        preds.push_back(c1);
        preds.push_back(
            tm->make_equal(klive_data_.bound_copy, tm->make_times(tm->make_number(kzeno_mult_), klive_data_.bound)));
    }
    host_->set_refiner_property(c1 ? tm->make_or(tm->make_not(c1), live_prop) : live_prop);
    host_->hand_predicates(preds);
}

void IC3SmtLiveHandler::operator()()
{
    // Then liveness to safety has nothing left to do here.
    if (mode_ == 1 && encoded_by_initializer_) return;
    // Each new encoding or bound changes the transition relation that the
    // preimage computer sees.
    host_->reset_preimage();
    if (mode_ == 1) {
        // Over the implicit abstraction the encoding starts from the run's
        // initial predicates.
        if (const std::vector<const Term_ *> *ps = host_->abstraction_predicates()) {
            for (const Term_ *p : *ps) live_preds_->insert(p);
        } else {
            TermManager *tm = model_->term_manager();
            get_predicates(tm, model_->init(), *live_preds_, false);
            get_predicates(tm, live_prop, *live_preds_, false);
        }
        encode_l2s();
    } else if (mode_ == 2) {
        // k-zeno counts the record's live signal; a record set up without
        // the k-zeno monitor (live.use_kzeno off) has none, and its steps
        // are the plain ones.
        if (kzeno_step()) increment_kzeno();
        else increment_klive();
        last_k = k;
    }
}

lbool IC3SmtLiveHandler::operator()(const ProofObligation *o)
{
    std::vector<Cube> chain;
    for (const ProofObligation *p = o; p; p = p->next) chain.push_back(*p->cube);
    return judge(chain);
}

int IC3SmtLiveHandler::operator()(Witness &trace) { return get_counterexample_trace(trace); }

void IC3SmtLiveHandler::abstraction_stats(Stats &out, bool with_k) const
{
    if (encoder_) {
        add_stat(out, "num_liveness_predicates", static_cast<unsigned long>(live_preds_->size()));
        add_stat(out, "num_liveness_rankrels", static_cast<unsigned long>(rank_relations_->size()));
    }
    add_stat(out, "num_liveness_refinements", num_live_refinements_);
    add_stat(out, "liveness_refinement_time", live_refinement_time_);
    if (with_k) add_stat(out, "liveness_klive_reached_k", last_k);
}

lbool IC3SmtLiveHandler::judge(const std::vector<Cube> &chain)
{
    // The refinement count and time are figures of the implicit-abstraction
    // engines, which count every obligation they are asked to judge, also
    // in mode 0 (no liveness support), where the answer is l_Undef; the
    // plain engine's handler keeps no such count.
    const bool counted = host_->implicit_abstraction();
    if (counted) ++num_live_refinements_;
    double unused_time = 0;
    CpuTimer timer(counted ? live_refinement_time_ : unused_time);
    if (host_->implicit_abstraction() && ic3_verbosity(state->logger) >= 4) {
        ic3log(state->logger, 4) << "performing liveness refinement with "
                  << (mode_ == 1 ? "abstract liveness-to-safety" : mode_ == 2 ? "k-liveness (or k-zeno)" : "") << endlog;
    }
    if (mode_ == 1) {
        // The abstract lasso: the cubes of the chain.
        Witness abstract(chain.begin(), chain.end());
        lbool r = refiner_->refine(abstract, *live_preds_, *rank_relations_);
        if (r == l_True) {
            // The new encoding goes in outside the temporary clauses of the
            // blocking that found the lasso.
            IC3SatSolver *solver = state ? state->solver : nullptr;
            if (solver) solver->end_temp_clauses();
            for (const Term_ *p : refiner_->predicates()) live_preds_->insert(p);
            host_->add_atoms(refiner_->predicates());
            for (const RankRel &rr : refiner_->rank_rels()) rank_relations_->push_back(rr);
            extend_l2s();
            if (solver) solver->begin_temp_clauses();
        }
        return r;
    }
    if (mode_ == 2) {
        if (check_cex(static_cast<int>(chain.size()))) return l_False;
        if (opts_->live.klive_max_k > 0 && k >= opts_->live.klive_max_k) {
            throw Prover::error("exceeded maximum K for K-liveness: " + std::to_string(k), -4);
        }
        (*this)();
        return l_True;
    }
    return l_Undef;
}

int IC3SmtLiveHandler::get_counterexample_trace(Witness &trace)
{
    if (mode_ == 1) return refiner_ ? refiner_->counterexample(trace) : -2;
    if (mode_ == 2 && bmc) return bmc->get_counterexample_trace(trace);
    return -2;
}

void IC3SmtLiveHandler::get_counterexample_diverging_vars(std::vector<const Term_ *> &out)
{
    if (mode_ == 1 && refiner_) refiner_->get_counterexample_diverging_vars(out);
    else if (bmc) bmc->get_counterexample_diverging_vars(out);
}

const Term_ *IC3SmtLiveHandler::getnext(const Term_ *t) { return model_->next(t); }

void IC3SmtLiveHandler::add_new_bad(const Term_ *t)
{
    if (kzeno_guard_) t = model_->term_manager()->make_and(kzeno_guard_, t);
    host_->set_bad(t);
}

void IC3SmtLiveHandler::add_to_trans(const std::vector<const Term_ *> &ts)
{
    for (const Term_ *t : ts) host_->add_formula(t);
}

bool IC3SmtLiveHandler::check_cex(int bound)
{
    if (!opts_->live.klive_use_bmc || !bmc) return false;
    while (bmc->reached_k() < bound) {
        if (bmc->step() == l_False) return true;
    }
    return false;
}

const Term_ *IC3SmtLiveHandler::increment_klive()
{
    if (!opts_->live.klive_use_counter) return increment_monitor();
    TermManager *tm = model_->term_manager();
    ++k;
    live_prop = tm->make_leq(klive_data_.counter, tm->make_number(k));
    const Term_ *bad = tm->make_not(live_prop);
    add_new_bad(bad);
    return bad;
}

// The monitor v starts true and stays true while the live formula holds;
// after k monitors the bad states are those where the formula has failed
// k + 1 times.
const Term_ *IC3SmtLiveHandler::increment_monitor()
{
    TermManager *tm = model_->term_manager();
    ++k;
    const Term_ *v = model_->new_state_var("sv");
    const Term_ *next = tm->make_and(tm->make_or(tm->make_not(live_prop), v), tm->make_or(live_prop, tm->false_term));
    const Term_ *vn = getnext(v);
    model_->add_init_constraint(tm->make_iff(v, tm->true_term));
    model_->add_trans_constraint(tm->make_iff(vn, next));
    host_->add_init_formula(tm->make_iff(v, tm->true_term));
    host_->add_trans_formula(tm->make_iff(vn, next));
    host_->add_atoms({v});
    live_prop = tm->make_or(live_prop, v);
    add_new_bad(tm->make_not(live_prop));
    return v;
}

void IC3SmtLiveHandler::encode_l2s()
{
    TermManager *tm = model_->term_manager();
    encoder_->encode(*live_preds_, *rank_relations_);
    // The encoding joins the model too, so that preimages, counterexample
    // replays, the abstraction refiner's system (rebuilt from the model)
    // and witness checks see the encoded system: an invariant over the
    // encoding's variables is no witness of a model without them, and an
    // abstraction refiner without the encoding never ends its refinements.
    model_->add_init_constraint(encoder_->init_formula());
    model_->add_trans_constraint(encoder_->trans_formula());
    host_->reset_preimage();
    host_->add_init_formula(encoder_->init_formula());
    host_->add_trans_formula(encoder_->trans_formula());
    host_->set_bad(tm->make_not(encoder_->prop_formula()));
    host_->add_generalizer_constraints(encoder_->init_formula(), encoder_->trans_formula());
    // Over the implicit abstraction the encoding's own predicates join
    // the abstraction; the concrete engine takes every atom of it.
    if (host_->implicit_abstraction()) {
        host_->add_atoms(encoder_->predicates());
        host_->extend_refiner_system(encoder_->init_formula(), encoder_->trans_formula());
        return;
    }
    hsh::HashSet<const Term_ *> atoms;
    get_predicates(tm, encoder_->init_formula(), atoms, true);
    get_predicates(tm, encoder_->trans_formula(), atoms, true);
    get_predicates(tm, encoder_->prop_formula(), atoms, true);
    std::vector<const Term_ *> v;
    for (const Term_ *a : atoms) v.push_back(a);
    host_->add_atoms(v);
}

} // namespace trux::ic3
