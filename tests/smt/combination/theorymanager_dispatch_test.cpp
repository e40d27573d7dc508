// The theory manager's bookkeeping with scripted solvers: atom
// classification and table growth, dispatch by solver bits, conflicts,
// cheap and complete checks, implied literals, lemma ids, the equality hub
// and the interface-equality atom.
#include "smt/combination/theorymanager.h"

#include "smt/bv/bvsolverinterface.h"
#include "smt/bv/fpbvcombination.h"
#include "smt/dpll/dpllproof.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/eqitpmap.h"
#include "smt/itp/atomclassifier.h"
#include "smt/itp/tclassifier.h"
#include "smt/euf/eufsolverinterface.h"
#include "smt/fp/fpsolverinterface.h"
#include "smt/proof/proofmanager.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/theory/theoryeqpropagator.h"
#include "smt/utils/configuration.h"
#include "smt/utils/logger.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

namespace trux {
namespace {

// A solver whose answers are set by the test; it records what it is told.
class ScriptSolver : public TheorySolver {
public:
    explicit ScriptSolver(TermManager *m) : TheorySolver(m) {}
    const char *get_name() const override { return "la"; }
    // The answer carries the value `wants` has at this moment, so changing `wants` later affects
    // atoms told from then on, not those already told.
    TellResult tell_atom(const Term_ *t) override
    {
        told.push_back(t);
        TellResult r;
        r.wants_values = wants;
        return r;
    }
    void retract_atom(const Term_ *t) override { retracted.push_back(t); }
    // The literal is recorded before the verdict is returned, so a refused literal is counted in
    // `assumed` as well.
    bool assume(TheoryLit l) override
    {
        assumed.push_back(l);
        return !fail_assume;
    }
    // Both kinds of check give the same scripted `check_result`; `approx` merely picks which
    // counter goes up.
    bool check(bool approx) override
    {
        (approx ? approx_checks : complete_checks)++;
        return check_result;
    }
    void get_conflict(std::vector<TheoryLit> &out) override { out = conflict; }
    // Hands out `implied` front first and removes what it returns, ending with tlit_Undef once the
    // vector is empty. A test that needs the same literals again has to refill it.
    TheoryLit get_next_implied() override
    {
        if (implied.empty())
            return tlit_Undef;
        TheoryLit l = implied.front();
        implied.erase(implied.begin());
        return l;
    }
    // When no explanation is required, the solver declines and leaves `out` untouched.
    // ImpliedLiteralsSkipAssignedAndAreExplainedByTheirSolver relies on this to see that the
    // caller's vector survives a refusal.
    bool get_explanation(TheoryLit, bool required, std::vector<TheoryLit> &out) override
    {
        if (!required)
            return false;
        out = explanation;
        return true;
    }
    bool has_lemmas() override { return !lemmas.empty(); }
    // Needs a non-empty `lemmas`, because front() of an empty vector is undefined; has_lemmas() is
    // the guard.
    LemmaResult get_lemma(std::vector<TheoryLit> &out) override
    {
        out = lemmas.front();
        lemmas.erase(lemmas.begin());
        LemmaResult r;
        // The handle is a plain count dressed as a pointer. Incrementing first makes the first
        // handle 1, so no lemma carries a null handle, and retract_lemma() can turn it back into
        // the number the test compares.
        r.handle = reinterpret_cast<void *>(++handle_counter);
        r.flags = lemma_flags;
        return r;
    }
    void retract_lemma(void *h) override { retracted_lemmas.push_back(reinterpret_cast<uintptr_t>(h)); }
    bool is_alien(const Term_ *) override { return true; }
    void build_abstract_model() override {}
    // Every proof of this solver exports as one "la-lemma" node; null
    // proofs do not export.
    ExternalProof *get_external_proof(ProofManager *m, proof::Proof *p) override
    {
        return p ? m->new_ExternalProof("la-lemma", {}) : nullptr;
    }

    // Interpolation: each proof's interpolant is looked up in itps; a
    // proof in `mixed` splits into two fresh halves (interpolants half_a,
    // half_b) after recording its equality's split in the map; any other
    // proof splits into a fresh A part with the proof's own interpolant.
    const Term_ *get_theory_interpolant(itp::TheoryAtomClassifier *, proof::Proof *p) override { return itps.at(p); }
    // A proof found in neither `mixed` nor `itps` makes at() throw std::out_of_range, so a test
    // has to register each proof it expects to be split. A null second half means that the proof
    // did not divide.
    std::pair<proof::Proof *, proof::Proof *> split_mixed_proof(itp::TheoryAtomClassifier *, proof::Proof *p,
                                                                itp::EqItpMap &m) override
    {
        auto *pa = new proof::Proof;
        auto it = mixed.find(p);
        if (it == mixed.end()) {
            itps[pa] = itps.at(p);
            return {pa, nullptr};
        }
        // The split is entered in the caller's map under the equality term, which is how the two
        // sides and the middle term get back to whoever asked for the split.
        m.insert(it->second.first, it->second.second);
        auto *pb = new proof::Proof;
        // The fresh halves are registered like any other proof, so a later
        // get_theory_interpolant() on either of them finds its entry.
        itps[pa] = half_a;
        itps[pb] = half_b;
        return {pa, pb};
    }
    // Keyed by proof address, so two proofs with the same content still have separate
    // interpolants.
    std::map<const proof::Proof *, const Term_ *> itps;
    std::map<const proof::Proof *, std::pair<const Term_ *, itp::EqItpInfo>> mixed;
    const Term_ *half_a = nullptr, *half_b = nullptr;

    // The defaults describe a solver that asks for values, accepts each literal and passes each
    // check; a test changes just the answers it is about.
    bool wants = true, fail_assume = false, check_result = true;
    int approx_checks = 0, complete_checks = 0;
    std::vector<const Term_ *> told, retracted;
    std::vector<TheoryLit> assumed, conflict, implied, explanation;
    std::vector<std::vector<TheoryLit>> lemmas;
    int32_t lemma_flags = 0;
    uintptr_t handle_counter = 0;
    std::vector<uintptr_t> retracted_lemmas;
};

// Returns null for the other slots. They are filled all the same, as
// SixSolversAlwaysBuiltOnlyAvailableOnesEnabled shows, so null leaves the choice of solver to the
// manager.
TheorySolver *script_factory(TheorySolverContext &ctx, int index)
{
    return index == TheoryManager::LA ? new ScriptSolver(ctx.mgr) : nullptr;
}

// Member order matters here: members are destroyed in reverse, so the theory manager goes before
// the engine it points to, and both go before the configuration and the terms they were built on.
struct Dispatch : ::testing::Test {
    TermManager mgr;
    Configuration cfg;
    const Type *S = mgr.get_simple_type("S");
    const Symbol *p = mgr.make_symbol("p", mgr.get_function_type({S}, mgr.bool_type));
    const Term_ *a = mgr.make_constant(mgr.make_symbol("a", S));
    const Term_ *b = mgr.make_constant(mgr.make_symbol("b", S));
    std::unique_ptr<DpllSolver> dpll;
    std::unique_ptr<TheoryManager> th;

    // Called by the tests rather than by a constructor, so that `cfg` can be edited first. The two
    // objects need each other: the manager takes the engine at construction, and the engine learns
    // of the manager afterwards. A test that builds twice has to reset `th` first, because
    // replacing `dpll` destroys the engine the old manager still points to.
    void build()
    {
        dpll.reset(new DpllSolver(&cfg.dpll, &mgr));
        th.reset(new TheoryManager(&cfg.theory, &mgr, dpll.get(), script_factory));
        dpll->set_theory_manager(th.get());
    }
    // The cast is unchecked and holds only for a manager made with script_factory; tests that use
    // another factory must not call this.
    ScriptSolver &la() { return *static_cast<ScriptSolver *>(th->get_solver(TheoryManager::LA)); }
    // Creating the proxy also makes the engine pass the atom on to the theory manager, and from
    // there to the enabled solvers. Script settings that influence tell_atom(), such as `wants`,
    // therefore have to be in place before this call.
    int proxy(const Term_ *t)
    {
        int v;
        dpll->make_proxy(t, &v);
        return v;
    }
};

TEST_F(Dispatch, SixSolversAlwaysBuiltOnlyAvailableOnesEnabled)
{
    build();
    // Listed in slot order, so index i is both the position in this array and the solver index.
    const char *names[] = {"euf", "la", "bv", "fp", "arr", "na"};
    for (int i = 0; i < TheoryManager::NUM_SOLVERS; ++i)
        EXPECT_STREQ(th->get_solver(i)->get_name(), names[i]);
    EXPECT_TRUE(th->is_enabled(0));
    EXPECT_TRUE(th->is_enabled(1));
    for (int i = 2; i < TheoryManager::NUM_SOLVERS; ++i)
        EXPECT_FALSE(th->is_enabled(i));
    // Lookup by name respects enabling, unlike get_solver(): the "bv" solver exists in its slot,
    // yet get_tsolver() gives null for it.
    EXPECT_NE(th->get_tsolver("la"), nullptr);
    EXPECT_EQ(th->get_tsolver("bv"), nullptr);
    EXPECT_NE(th->get_cardinality_checker(), nullptr);
}

// The solvers of disabled theories are built all the same (they get the
// setters and the retraction of interface terms); they only take no part.
TEST_F(Dispatch, DisabledTheoriesStillHaveTheirSolvers)
{
    cfg.theory.la.enabled = false;
    cfg.theory.bv.enabled = false;
    cfg.theory.fp.enabled = false;
    cfg.theory.arr.enabled = false;
    cfg.theory.na.enabled = false;
    // Built without a factory, so the slots hold the manager's own solvers and the casts to the BV
    // and FP interfaces below mean something. The engine is not linked back to the manager, since
    // no atom is created here.
    dpll.reset(new DpllSolver(&cfg.dpll, &mgr));
    th.reset(new TheoryManager(&cfg.theory, &mgr, dpll.get()));
    EXPECT_NE(dynamic_cast<BVSolverInterface *>(th->get_solver(TheoryManager::BV)), nullptr);
    EXPECT_NE(dynamic_cast<FPSolverInterface *>(th->get_solver(TheoryManager::FP)), nullptr);
    const char *names[] = {"euf", "la", "bv", "fp", "arr", "na"};
    for (int i = 0; i < TheoryManager::NUM_SOLVERS; ++i) {
        EXPECT_STREQ(th->get_solver(i)->get_name(), names[i]);
        EXPECT_EQ(th->is_enabled(i), i == TheoryManager::EUF) << names[i];
    }
    EXPECT_EQ(th->get_tsolver("bv"), nullptr);
    EXPECT_NE(th->get_tsolver("euf"), nullptr);
}

// The FP/BV hub logs to the manager's logger, and a logger given to the
// manager later replaces it there too.
struct HubListener : ScriptSolver, FpBvCombListener {
    explicit HubListener(TermManager *m, const char *n) : ScriptSolver(m), name(n) {}
    const char *get_name() const override { return name; }
    // Keeps the hub so that the test can read its logger. The downcast is unchecked and relies on
    // the manager handing over an FpBvDpllCombination.
    void set_fp_bv_combination(FpBvCombination *c) override { hub = static_cast<FpBvDpllCombination *>(c); }
    void fp_bv_comb_notify_tell(const Term_ *) override {}
    void fp_bv_comb_notify_retract(const Term_ *) override {}
    void fp_bv_comb_get_bits(const Term_ *, bv::BvLitList &) override {}
    const char *name;
    FpBvDpllCombination *hub = nullptr;
};

// Both listeners have to derive from FpBvCombListener as well as being solvers, which ScriptSolver
// alone does not; hence a factory of its own for the BV and FP slots.
TheorySolver *hub_factory(TheorySolverContext &ctx, int index)
{
    if (index == TheoryManager::BV)
        return new HubListener(ctx.mgr, "bv");
    if (index == TheoryManager::FP)
        return new HubListener(ctx.mgr, "fp");
    return nullptr;
}

TEST_F(Dispatch, FpBvHubUsesTheManagersLogger)
{
    // The hub needs both theories and the combination switch, so all three are set before the
    // manager is constructed.
    cfg.theory.bv.enabled = true;
    cfg.theory.fp.enabled = true;
    cfg.theory.fp.bv_combination_enabled = true;
    dpll.reset(new DpllSolver(&cfg.dpll, &mgr));
    th.reset(new TheoryManager(&cfg.theory, &mgr, dpll.get(), hub_factory));
    auto *bvl = static_cast<HubListener *>(th->get_solver(TheoryManager::BV));
    auto *fpl = static_cast<HubListener *>(th->get_solver(TheoryManager::FP));
    ASSERT_NE(bvl->hub, nullptr);
    EXPECT_EQ(bvl->hub, fpl->hub);
    // Streaming endlog yields the logger itself by reference, so its address can be compared with
    // the pointer the hub holds.
    EXPECT_EQ(bvl->hub->logger, &(th->log(100) << endlog));
    Logger mine;
    th->set_logger(&mine);
    EXPECT_EQ(bvl->hub->logger, &mine);
}

TEST_F(Dispatch, AllTheoriesDisabledStillClassifyAtoms)
{
    cfg.theory.euf.enabled = false;
    cfg.theory.la.enabled = false;
    build();
    // With EUF and LA both off there is no cardinality checker, whereas the default configuration
    // has one.
    EXPECT_EQ(th->get_cardinality_checker(), nullptr);
    int v = proxy(mgr.make_uninterpreted_function(p, {a}));
    // Being a theory atom follows from the term's form, not from a solver accepting it: p(a) is
    // classified as one although no solver was told about it or receives its value.
    EXPECT_TRUE(th->is_theory_atom(v));
    EXPECT_TRUE(la().told.empty());
    th->do_assume(dpll::mk_lit(v), false);
    EXPECT_TRUE(la().assumed.empty());
}

TEST_F(Dispatch, AtomClassification)
{
    build();
    const Term_ *q = mgr.make_constant(mgr.make_symbol("q", mgr.bool_type));
    // Predicate applications and equalities over S belong to the theories. Boolean constants,
    // true, and terms made with Boolean connectives stay with the engine, even though each of them
    // gets a proxy variable too.
    struct Case {
        const Term_ *t;
        bool theory;
    } cases[] = {
        {mgr.make_uninterpreted_function(p, {a}), true},
        {mgr.make_equal(a, b), true},
        {q, false},
        {mgr.true_term, false},
        {mgr.make_and(q, mgr.make_not(q)), false},
        {mgr.make_not(q), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(th->is_theory_atom(proxy(c.t)), c.theory) << c.t->to_str();
}

TEST_F(Dispatch, TablesGrowToDoubleOrNeeded)
{
    build();
    // Variable 7 needs entries 0 to 7, hence 8. The term may be null here because the test is
    // about table sizes alone.
    th->tell_atom(nullptr, 7);
    EXPECT_EQ(th->num_var_entries(), 8u);
    // Doubling 8 gives 16, too few for variable 1000, so the needed 1001 is taken instead.
    th->tell_atom(nullptr, 1000);
    EXPECT_EQ(th->num_var_entries(), 1001u);
    // Retracting a variable cuts the table at its index: 1001 entries become 1000 here, and
    // retracting 600 below drops everything from 600 upwards.
    th->retract_atom(nullptr, 1000);
    EXPECT_EQ(th->num_var_entries(), 1000u);
    EXPECT_TRUE(th->interface_terms_changed_flag());
    th->retract_atom(nullptr, 600);
    EXPECT_EQ(th->num_var_entries(), 600u);
    // Variable 700 needs 701 entries, but doubling 600 gives 1200, and the larger number wins.
    th->tell_atom(nullptr, 700);
    EXPECT_EQ(th->num_var_entries(), 1200u);
}

TEST_F(Dispatch, InterfaceEqBatchSizeZeroMeansNoLimit)
{
    cfg.theory.interface_eq_batch_size = 0;
    build();
    EXPECT_EQ(th->get_interface_eq_batch_limit(), std::numeric_limits<uint64_t>::max());
    // The manager has to go first, since it points to the engine. The limit is read from the
    // configuration that build() passes on, so the new value is set before building again.
    th.reset();
    dpll.reset();
    cfg.theory.interface_eq_batch_size = 5;
    build();
    EXPECT_EQ(th->get_interface_eq_batch_limit(), 5u);
}

TEST_F(Dispatch, AssumeReachesOnlyAskingSolversAndStopsAtConflict)
{
    build();
    // Atom v1 is told while the solver declines values and v2 while it asks for them, so the two
    // atoms differ just in what was recorded for them at that time.
    la().wants = false;
    int v1 = proxy(mgr.make_uninterpreted_function(p, {a}));
    la().wants = true;
    int v2 = proxy(mgr.make_uninterpreted_function(p, {b}));
    th->do_assume(dpll::mk_lit(v1), false);
    EXPECT_TRUE(la().assumed.empty());
    la().fail_assume = true;
    th->do_assume(dpll::mk_lit(v2), false);
    // The one entry is the refused literal v2 itself; the conflict arises from that refusal and is
    // counted against LA.
    EXPECT_EQ(la().assumed.size(), 1u);
    EXPECT_TRUE(th->conflict());
    EXPECT_EQ(th->get_basic_stats(1).conflicts, 1u);
    // While a conflict stands, further literals are not passed on, so the count stays at 1 until
    // cancel_until() clears the conflict.
    th->do_assume(dpll::mk_lit(v2, true), false);
    EXPECT_EQ(la().assumed.size(), 1u);
    th->cancel_until(0);
    EXPECT_FALSE(th->conflict());
}

TEST_F(Dispatch, ChecksCountCallsAndLowPriorityRunsOthersFirst)
{
    cfg.theory.euf.low_priority = true;
    build();
    th->check_approx();
    // With EUF at low priority, a single approximate check calls LA twice and EUF once: the other
    // solvers get a turn before the round that includes EUF.
    EXPECT_EQ(th->get_basic_stats(1).total_calls, 2u);
    EXPECT_EQ(th->get_basic_stats(0).total_calls, 1u);
    th->check_complete();
    EXPECT_EQ(th->get_basic_stats(1).complete_calls, 1u);
    EXPECT_EQ(th->get_basic_stats(0).complete_calls, 1u);
    la().check_result = false;
    th->check_approx();
    // The 2 is made up of one call from the first approximate check and one from the complete
    // check, which counts towards the total as well. The failing LA call ends this round before
    // EUF could add a third.
    EXPECT_EQ(th->get_basic_stats(0).total_calls, 2u); // EUF not reached
    EXPECT_TRUE(th->conflict());
}

TEST_F(Dispatch, ConflictIsConvertedAndLogged)
{
    build();
    std::ostringstream log;
    Logger lg;
    // The stream, the verbosity and the section all have to be set for the conflict line to reach
    // `log`.
    lg.set_stream(&log);
    lg.set_verbosity(1);
    lg.enable_section("TMANAGER");
    th->set_logger(&lg);
    std::vector<const Term_ *> atoms;
    for (int i = 0; i < 8; ++i) {
        const Term_ *c = mgr.make_constant(mgr.make_symbol("c" + std::to_string(i), S));
        atoms.push_back(mgr.make_uninterpreted_function(p, {c}));
    }
    std::vector<int> vars;
    for (const Term_ *t : atoms)
        vars.push_back(proxy(t));
    // The variable numbers are taken from the engine and not assumed to be 3 and 7, so the test
    // does not depend on how many variables exist beforehand.
    int x3 = vars[3], x7 = vars[7];
    // The second argument of TheoryLit is the negation flag. The conflict comes back with the same
    // order and the same signs, so the negated atom 3 becomes mk_lit(x3, true) and is logged with
    // "~".
    la().conflict = {TheoryLit(atoms[3], true), TheoryLit(atoms[7], false)};
    la().check_result = false;
    th->check_approx();
    trux::ReallocVector<dpll::Lit> out;
    th->get_conflict(out);
    EXPECT_EQ(out, (std::vector<dpll::Lit>{dpll::mk_lit(x3, true), dpll::mk_lit(x7)}));
    EXPECT_NE(log.str().find("TMANAGER - Conflict: ~" + std::to_string(x3) + " " + std::to_string(x7) + " .."),
              std::string::npos)
        << log.str();
}

TEST_F(Dispatch, ImpliedLiteralsSkipAssignedAndAreExplainedByTheirSolver)
{
    build();
    const Term_ *pa = mgr.make_uninterpreted_function(p, {a}), *pb = mgr.make_uninterpreted_function(p, {b});
    int va = proxy(pa), vb = proxy(pb);
    dpll->new_var(); // keep the engine consistent for value reads
    la().implied = {TheoryLit(pa, false), TheoryLit(pb, true)};
    la().explanation = {TheoryLit(pa, false)};
    th->check_approx();
    EXPECT_EQ(th->get_next_implied(), dpll::mk_lit(va));
    EXPECT_EQ(th->get_next_implied(), dpll::mk_lit(vb, true));
    EXPECT_EQ(th->get_next_implied(), dpll::lit_Undef);
    trux::ReallocVector<dpll::Lit> out;
    // The 42 is a marker: a declined explanation has to leave it in place, while a given one
    // replaces the contents instead of appending, so the marker is gone afterwards.
    out.push_back(42);
    EXPECT_FALSE(th->get_explanation(dpll::mk_lit(vb, true), false, out));
    EXPECT_EQ(out, std::vector<dpll::Lit>{42});
    EXPECT_TRUE(th->get_explanation(dpll::mk_lit(vb, true), true, out));
    EXPECT_EQ(out, std::vector<dpll::Lit>{dpll::mk_lit(va)});
    EXPECT_EQ(th->get_basic_stats(1).implications, 2u);
    // Two explanations were requested but one was given; the declined request is not counted.
    EXPECT_EQ(th->get_basic_stats(1).explanations, 1u);
}

TEST_F(Dispatch, LemmaIdsAreRecycledLastFirst)
{
    build();
    const Term_ *pa = mgr.make_uninterpreted_function(p, {a});
    // Five lemmas cover the three fetched first and the two fetched after the retractions.
    for (int i = 0; i < 5; ++i)
        la().lemmas.push_back({TheoryLit(pa, false)});
    la().lemma_flags = TheorySolver::LemmaResult::LEMMA_PERMANENT;
    trux::ReallocVector<dpll::Lit> out;
    bool tracked, permanent;
    std::vector<unsigned> ids;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(th->has_lemmas());
        ids.push_back(th->get_lemma(out, &tracked, &permanent));
    }
    EXPECT_EQ(ids, (std::vector<unsigned>{1, 2, 3}));
    EXPECT_TRUE(permanent);
    EXPECT_TRUE(tracked);
    th->retract_lemma(1);
    th->retract_lemma(3);
    // Freed ids form a stack: 1 was released first and 3 last, so 3 is handed out again before 1,
    // and no id 4 appears.
    EXPECT_EQ(th->get_lemma(out, &tracked, &permanent), 3u);
    EXPECT_EQ(th->get_lemma(out, &tracked, &permanent), 1u);
    // These are solver handles, not ids. For the first three lemmas the two coincide; the lemmas
    // that reuse ids 3 and 1 carry handles 4 and 5.
    EXPECT_EQ(la().retracted_lemmas, (std::vector<uintptr_t>{1, 3}));
}

TEST_F(Dispatch, InterfaceLemmaAtomsAreNotScanned)
{
    build();
    const Term_ *e = mgr.make_equal(a, b);
    la().lemmas.push_back({TheoryLit(e, false)});
    // The flag is assigned alone, without LEMMA_PERMANENT. Such a lemma is reported as neither
    // permanent nor tracked, unlike the permanent ones in LemmaIdsAreRecycledLastFirst.
    la().lemma_flags = TheorySolver::LemmaResult::LEMMA_INTERFACE_EQ;
    trux::ReallocVector<dpll::Lit> out;
    bool tracked, permanent;
    ASSERT_TRUE(th->has_lemmas());
    th->get_lemma(out, &tracked, &permanent);
    EXPECT_FALSE(permanent);
    EXPECT_FALSE(tracked);
    // Nobody made a proxy for the equality beforehand: converting the lemma created its variable
    // and marked it as an interface equality.
    EXPECT_TRUE(th->is_interface_eq_var(dpll->proxy_for_term(e)));
}

// --- equality hub ----------------------------------------------------------------

class Receiver : public TheorySolver {
public:
    // Receivers share one trace, so it shows the order of deliveries across all of them and not
    // just within one.
    Receiver(TermManager *m, bool ok, std::vector<std::string> *trace, std::string n)
        : TheorySolver(m), ok(ok), trace(trace), name(std::move(n))
    {
    }
    // The delivery is written down before the callback runs and before the verdict, so rejected
    // equalities appear in the trace, and anything the callback sets off comes after the entry
    // that caused it.
    bool assume(TheoryEq *e) override
    {
        trace->push_back(name + ":" + e->lhs->to_str() + "=" + e->rhs->to_str());
        if (on_assume)
            on_assume();
        return ok;
    }
    bool ok;
    std::vector<std::string> *trace;
    std::string name;
    std::function<void()> on_assume;
};

TEST(EqHub, PropagateDeliversToOthersAndStopsAtRejection)
{
    TermManager mgr;
    const Type *S = mgr.get_simple_type("S");
    const Term_ *a = mgr.make_constant(mgr.make_symbol("a", S)), *b = mgr.make_constant(mgr.make_symbol("b", S));
    std::vector<std::string> trace;
    Receiver r1(&mgr, true, &trace, "r1"), r2(&mgr, false, &trace, "r2"), r3(&mgr, true, &trace, "r3");
    TheoryEqPropagator hub;
    hub.subscribe(&r1);
    // The sender is skipped, so with r1 as the sole subscriber nothing is delivered, and that
    // counts as success.
    EXPECT_TRUE(hub.propagate(&r1, TheoryEq(a, b)));
    EXPECT_TRUE(trace.empty());
    hub.subscribe(&r2);
    hub.subscribe(&r3);
    // Immediate delivery follows subscription order and ends at the first refusal: r2 rejects, so
    // r3 hears nothing.
    EXPECT_FALSE(hub.propagate(&r1, TheoryEq(a, b)));
    EXPECT_EQ(trace, (std::vector<std::string>{"r2:a=b"}));
    trace.clear();
    hub.hold();
    // On hold, the equality is queued and true is returned whatever the receivers would say; the
    // refusal surfaces in flush().
    EXPECT_TRUE(hub.propagate(&r1, TheoryEq(b, a)));
    EXPECT_TRUE(trace.empty());
    // Unlike immediate delivery, a flush carries on past the refusal: r3 still receives the
    // equality, and the result is false because of r2.
    EXPECT_FALSE(hub.flush());
    // The queued copy is canonical: smaller id first.
    EXPECT_EQ(trace, (std::vector<std::string>{"r2:a=b", "r3:a=b"}));
    hub.unsubscribe(&r1);
    // Removing a solver that is no longer subscribed does nothing, so three subscribers become
    // two, not one.
    hub.unsubscribe(&r1);
    EXPECT_EQ(hub.get_subscribers().size(), 2u);
}

TEST(EqHub, EqualityPropagatedDuringFlushIsDeliveredInTheSameFlush)
{
    TermManager mgr;
    const Type *S = mgr.get_simple_type("S");
    const Term_ *a = mgr.make_constant(mgr.make_symbol("a", S)), *b = mgr.make_constant(mgr.make_symbol("b", S)),
                *c = mgr.make_constant(mgr.make_symbol("c", S));
    std::vector<std::string> trace;
    Receiver r1(&mgr, true, &trace, "r1"), r2(&mgr, true, &trace, "r2");
    TheoryEqPropagator hub;
    hub.subscribe(&r1);
    hub.subscribe(&r2);
    bool once = false;
    // The callback reenters the hub while it is flushing. Its new equality comes from r2, so it
    // goes to r1 alone, and the guard limits the reaction to the first delivery.
    r2.on_assume = [&] {
        if (!once) {
            once = true;
            hub.propagate(&r2, TheoryEq(b, c));
        }
    };
    hub.hold();
    hub.propagate(&r1, TheoryEq(a, b));
    EXPECT_TRUE(hub.flush());
    EXPECT_EQ(trace, (std::vector<std::string>{"r2:a=b", "r1:b=c"}));
    EXPECT_EQ(hub.num_pending(), 0u);
    EXPECT_EQ(TheoryEq(a, b).to_str(), "Teq(= a b)");
}

// --- proofs ---------------------------------------------------------------------

TEST_F(Dispatch, CombinationProofsExportAsNelsonOppenNodes)
{
    build();
    ProofManager pm;
    const Term_ *eq = make_interface_equality(&mgr, a, b);
    auto *root = new dpll::proof::TheoryProof(&la(), new proof::Proof);
    auto *k = new proof::TheoryCombinationChain(root);
    // A combination proof belongs to no single solver, so it is wrapped with a null one and
    // recognised by the chain inside. The plain proof with a null solver at the end of this test
    // has no such chain and does not export.
    dpll::proof::TheoryProof wrapped(nullptr, k);
    // No steps: the node's only child is the root's export.
    ExternalProof *e = th->get_external_proof(&pm, &wrapped);
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->get_name(), "nelson-oppen");
    ASSERT_EQ(e->get_arity(), 1u);
    EXPECT_STREQ(e->get_child(0)->get_name(), "la-lemma");
    // The combination node is not cached: a second request builds a new
    // node of the same shape; a node the cache holds for the chain is
    // returned as it is.
    ExternalProof *again = th->get_external_proof(&pm, &wrapped);
    ASSERT_TRUE(again);
    EXPECT_NE(again, e);
    EXPECT_STREQ(again->get_name(), "nelson-oppen");
    EXPECT_EQ(pm.find_in_cache(k), nullptr);
    pm.store_in_cache(k, e);
    EXPECT_EQ(th->get_external_proof(&pm, &wrapped), e);

    // One step: root, the equality's term leaf, the step's export.
    auto *k2 = new proof::TheoryCombinationChain(new dpll::proof::TheoryProof(&la(), new proof::Proof));
    // The step holds b = a, yet its leaf has to be the term built from (a, b): the export goes
    // through the canonical form. The arity is one for the root plus two for the step, hence 3.
    k2->add_to_chain(new TheoryEq(b, a), new dpll::proof::TheoryProof(&la(), new proof::Proof));
    dpll::proof::TheoryProof wrapped2(nullptr, k2);
    ExternalProof *e2 = th->get_external_proof(&pm, &wrapped2);
    ASSERT_TRUE(e2);
    ASSERT_EQ(e2->get_arity(), 3u);
    EXPECT_EQ(e2->get_child(1)->get_term(), eq);
    EXPECT_STREQ(e2->get_child(2)->get_name(), "la-lemma");

    // A step that does not export makes the whole chain not export.
    auto *k3 = new proof::TheoryCombinationChain(new dpll::proof::TheoryProof(&la(), new proof::Proof));
    // A null proof is what ScriptSolver refuses to export.
    k3->add_to_chain(new TheoryEq(a, b), new dpll::proof::TheoryProof(&la(), nullptr));
    dpll::proof::TheoryProof wrapped3(nullptr, k3);
    EXPECT_EQ(th->get_external_proof(&pm, &wrapped3), nullptr);
    // A cardinality-checker proof (no solver) does not export either.
    dpll::proof::TheoryProof checker(nullptr, new proof::Proof);
    EXPECT_EQ(th->get_external_proof(&pm, &checker), nullptr);
}

TEST_F(Dispatch, InterpolationWithoutClassifierIsRefused)
{
    build();
    dpll::proof::TheoryProof p(&la(), new proof::Proof);
    itp::EqItpMap map(&mgr);
    // Returns the error text, or a marker when nothing was thrown, so a missing error shows up as
    // a readable mismatch. Exceptions of other types pass through and fail the test.
    auto msg = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const TheoryManager::error &e) {
            return std::string(e.what());
        }
        return std::string("<no error>");
    };
    EXPECT_EQ(msg([&] { th->get_theory_interpolant(nullptr, &p); }), "no AtomClassifier available");
    EXPECT_EQ(msg([&] { th->split_mixed_proof(nullptr, &p, map); }), "no AtomClassifier available");
}

// The interpolant of a combination chain: a step over a mixed equality
// a = b, split at the middle term m, gives its A half and its B half in
// that order; the root's interpolant is joined with each recorded half by
// the colour of its equality: disjunction for an A-local one, conjunction
// for a B-local or a common one.
TEST_F(Dispatch, CombinationInterpolantsJoinTheSplitHalvesByTheirColours)
{
    build();
    const Term_ *m = mgr.make_constant(mgr.make_symbol("m", S));
    const Term_ *n = mgr.make_constant(mgr.make_symbol("n", S));
    // Distinct Boolean constants serve as interpolants, so the shape of the result shows which
    // part was joined where and by which connective.
    auto boolc = [&](const char *name) { return mgr.make_constant(mgr.make_symbol(name, mgr.bool_type)); };
    const Term_ *i_root = boolc("i_root"), *i_a = boolc("i_a"), *i_b = boolc("i_b"), *i_c = boolc("i_c");
    itp::AtomClassifier ac;
    ac.solver = dpll.get();
    // Without a classifier set, both interpolation calls are refused, as
    // InterpolationWithoutClassifierIsRefused shows.
    th->set_classifier(&ac);
    itp::TheoryAtomClassifier tc(&ac);
    const Term_ *am = make_interface_equality(&mgr, a, m), *bm = make_interface_equality(&mgr, b, m);
    const Term_ *mn = make_interface_equality(&mgr, m, n);
    // Colours come from these registrations: a = m is A-local, b = m is B-local, and m = n is on
    // both sides and so common. The mixed a = b itself is given no colour.
    tc.add_A_atom(am);
    tc.add_B_atom(bm);
    tc.add_A_atom(mn);
    tc.add_B_atom(mn);

    auto *root = new proof::Proof, *mixed_step = new proof::Proof, *common_step = new proof::Proof;
    la().itps[root] = i_root;
    la().itps[common_step] = i_c;
    // mixed_step has no entry in `itps`, so asking for its interpolant directly would throw; the
    // manager has to split it first and use the halves.
    la().mixed[mixed_step] = {make_interface_equality(&mgr, a, b), itp::EqItpInfo{a, b, m}};
    la().half_a = i_a;
    la().half_b = i_b;
    auto *k = new proof::TheoryCombinationChain(new dpll::proof::TheoryProof(&la(), root));
    k->add_to_chain(new TheoryEq(a, b), new dpll::proof::TheoryProof(&la(), mixed_step));
    k->add_to_chain(new TheoryEq(m, n), new dpll::proof::TheoryProof(&la(), common_step));
    dpll::proof::TheoryProof wrapped(nullptr, k);
    // Read from the inside out: i_root is joined by "or" with i_a for the A-local a = m, by "and"
    // with i_b for the B-local b = m, and by "and" with i_c for the common m = n.
    const Term_ *expected = mgr.make_and(mgr.make_and(mgr.make_or(i_root, i_a), i_b), i_c);
    EXPECT_EQ(th->get_theory_interpolant(&tc, &wrapped), expected);

    // Split as a proof, the chain keeps its root's split alone in the B
    // chain (the root does not split here); the mixed step becomes its A
    // half (a = m) and then its B half (b = m), the common step stays.
    itp::EqItpMap map(&mgr);
    auto parts = th->split_mixed_proof(&tc, &wrapped, map);
    ASSERT_TRUE(parts.first);
    EXPECT_EQ(parts.second, nullptr);
    auto *ka = dynamic_cast<proof::TheoryCombinationChain *>(parts.first->get_proof());
    ASSERT_TRUE(ka);
    // The mixed step contributes two steps and the common one a single step.
    ASSERT_EQ(ka->get_steps().size(), 3u);
    // Rebuilds each step's equality in canonical form, so the comparison does not depend on which
    // side the step stores first.
    auto eq_of = [&](size_t i) {
        const TheoryEq *e = ka->get_steps()[i].first;
        return make_interface_equality(&mgr, e->lhs, e->rhs);
    };
    EXPECT_EQ(eq_of(0), am);
    EXPECT_EQ(eq_of(1), bm);
    EXPECT_EQ(eq_of(2), mn);
    // The split of a = b is found in the map the caller passed in, not just in one internal to the
    // manager.
    EXPECT_NE(map.lookup(make_interface_equality(&mgr, a, b)), nullptr);
    proof::release(parts.first);
    // `ac` is local and dies at the end of this test, before the fixture's manager, so the manager
    // must let go of its pointer here.
    th->set_classifier(nullptr);
}

// --- interface equality atom ------------------------------------------------------

TEST(InterfaceEquality, CanonicalAndTrivialForms)
{
    TermManager mgr;
    // Building the equality must leave the term manager's simplification settings as they were;
    // both are saved here and compared after normal calls and after one that throws.
    bool flag = mgr.simplification_enabled;
    TermSimplifier *simp = mgr.simplifier;
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", mgr.int_type));
    const Term_ *y = mgr.make_constant(mgr.make_symbol("y", mgr.int_type));
    const Term_ *five = mgr.make_number(5);
    EXPECT_EQ(make_interface_equality(&mgr, x, x), mgr.true_term);
    EXPECT_EQ(make_interface_equality(&mgr, mgr.make_number(2), mgr.make_number(3)), mgr.false_term);
    const Term_ *e = make_interface_equality(&mgr, five, x);
    EXPECT_EQ(e->children[0], x);
    EXPECT_EQ(e->children[1], five);
    EXPECT_EQ(make_interface_equality(&mgr, x, five), e);
    // Between two constants the one with the smaller id comes first. x was created before y, so
    // either argument order yields the same term with x on the left.
    EXPECT_EQ(make_interface_equality(&mgr, y, x), make_interface_equality(&mgr, x, y));
    EXPECT_EQ(make_interface_equality(&mgr, y, x)->children[0], x);
    const Term_ *x1 = mgr.make_plus(x, mgr.make_number(1));
    const Term_ *g = make_interface_equality(&mgr, x1, five);
    // The sides are ordered but not solved: x + 1 = 5 keeps its two sides and does not turn into x
    // = 4. The expected first child is worked out from the ids, so the test does not depend on
    // creation order.
    EXPECT_EQ(g->children[0], x1->id < five->id ? x1 : five);
    EXPECT_EQ(mgr.simplification_enabled, flag);
    EXPECT_EQ(mgr.simplifier, simp);
    const Type *S = mgr.get_simple_type("S");
    const Term_ *s = mgr.make_constant(mgr.make_symbol("s", S));
    // Sides of different types, S and int, are rejected by an exception, and the settings have to
    // be restored on that path too.
    EXPECT_THROW(make_interface_equality(&mgr, s, x), Exception);
    EXPECT_EQ(mgr.simplification_enabled, flag);
    EXPECT_EQ(mgr.simplifier, simp);
}

} // namespace
} // namespace trux
