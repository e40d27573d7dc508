// Certificate checkers: invariants of safety properties and k-liveness
// certificates of liveness properties, with the obligations that justify a
// sequential simplification of the model. All obligations of one check share
// one SAT solver and converter; each is decided under a single assumption.
#include "aigic3/proof.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>

#include "aigic3/cnf.h"
#include "aigic3/liveextract.h"
#include "aigic3/model.h"
#include "aigic3/opts.h"
#include "aigic3/satsolver.h"
#include "aigic3/seqsimpl.h"
#include "base/ScopeGuard.h"

namespace grendal {

namespace {

auto NOT = AigManager::aig_not;

Aig implies(AigManager& m, Aig a, Aig b) { return NOT(m.aig_and(a, NOT(b))); }
// a <-> b as not((a or b) and not(a and b)).
Aig iff(AigManager& m, Aig a, Aig b) {
    Aig either = NOT(m.aig_and(NOT(a), NOT(b)));
    return NOT(m.aig_and(either, NOT(m.aig_and(a, b))));
}

// e with every latch replaced by its next-state variable, after the
// renaming m (whose latch entries are overridden).
Aig next_of(Model& model, Aig e, const AigMap* m = nullptr) {
    AigMap map;
    if (m) map = *m;
    for (Aig l : model.statevars()) map[AigManager::node(l)] = model.next(l);
    return model.aigmgr().apply_subst(e, map);
}

// One solver and converter for all obligations of a check.
class Obligations {
public:
    Obligations(const Options& opts, Model& model) {
        SatSolverFactory* f = SatSolverFactory::get(opts.solver);
        if (!f) f = SatSolverFactory::get("zsat");
        solver.reset(f->new_satsolver(false));
        conv.reset(new CnfConv(model.aig_manager_ptr(), solver.get(), false, false, false));
        verbosity = opts.verb;
    }
    // Prints the message (verbosity positive, or nonzero when `always`) and
    // throws when the obligation fails.
    void require(Aig o, const std::string& msg, bool nonzero = false) {
        if (nonzero ? verbosity != 0 : verbosity > 0) std::cout << msg << std::endl;
        as.assign(1, -conv->clausify(o));
        if (solver->solve(as)) throw ProofChecker::invalid();
    }
    int verbosity;

private:
    std::unique_ptr<SatSolver> solver;
    std::unique_ptr<CnfConv> conv;
    std::vector<SatLit> as;
};

// Adds the CPU time of its scope to a counter, also when an obligation
// fails and the exception passes.
struct CheckTimer {
    double& target;
    double start = get_cpu_time_sec();
    explicit CheckTimer(double& t) : target(t) {}
    ~CheckTimer() { target += std::max(0.0, get_cpu_time_sec() - start); }
};

// Writes AIG formulas as SMT-LIB2 terms over Booleans: variables are
// declared and AND nodes defined at their first use, once per script.
// One obligation of a dump: a fresh Boolean constant equal to the negated
// term, checked under that constant alone (unsat when the obligation holds).
void PROOF_OBL(std::ostream& out, int& counter, const std::string& t) {
    out << "(declare-const proof-obligation-" << counter << " Bool)\n";
    out << "(assert (= proof-obligation-" << counter << " (not " << t << ")))\n";
    out << "(check-sat-assuming (proof-obligation-" << counter << "))\n";
    ++counter;
}

struct Smt2Writer {
    std::ostream& out;
    std::unordered_map<Aig, std::string> names;
    std::vector<Aig> stack;
    int counter = 0;

    Smt2Writer(std::ostream& o, Model& model) : out(o) {
        names[model.aigmgr().aig_true()] = "true";
        out << "(set-logic ALL)\n";
        for (Aig v : model.inputs()) declare(v, "i" + std::to_string(AigManager::var_index(v)));
        for (Aig l : model.statevars()) {
            std::string n = "l" + std::to_string(AigManager::var_index(l));
            declare(l, n);
            declare(model.next(l), n + ".next");
        }
    }
    void declare(Aig node, const std::string& name) {
        names[AigManager::node(node)] = name;
        out << "(declare-const " << name << " Bool)\n";
    }
    std::string term_of(Aig lit) {
        const std::string& n = names[AigManager::node(lit)];
        return AigManager::is_neg(lit) ? "(not " + n + ")" : n;
    }
    std::string to_smt2(Aig lit) {
        stack.push_back(AigManager::node(lit));
        while (!stack.empty()) {
            Aig n = stack.back();
            if (names.count(n)) {
                stack.pop_back();
                continue;
            }
            if (AigManager::is_var(n)) {
                stack.pop_back();
                declare(n, "v" + std::to_string(AigManager::var_index(n)));
                continue;
            }
            Aig c0 = AigManager::left(n), c1 = AigManager::right(n);
            bool n0 = names.count(AigManager::node(c0)), n1 = names.count(AigManager::node(c1));
            if (n0 && n1) {
                stack.pop_back();
                std::string name = "a" + std::to_string(AigManager::id(n));
                out << "(define-fun " << name << " () Bool (and " << term_of(c0) << " " << term_of(c1) << "))\n";
                names[n] = name;
            } else {
                if (!n1) stack.push_back(AigManager::node(c1));
                if (!n0) stack.push_back(AigManager::node(c0));
            }
        }
        return term_of(lit);
    }
    void obligation(Aig o) {
        std::string t = to_smt2(o);
        PROOF_OBL(out, counter, t);
    }
    void named(Aig f, const std::string& name) {
        std::string t = to_smt2(f);
        out << "(define-fun " << name << " () Bool " << t << ")\n";
    }
    void comment(const std::string& c) { out << ";; " << c << "\n"; }
};

struct SimplChecker {
    Model& model;
    SeqSimpl* simpl;
    Aig inv, prop;
    int td_depth;
    std::vector<Aig> frame_vars;
    AigMap subst;
    Aig unrolled_trans, unrolled_trans_simpl, trans_simpl = 0, unrolled_prop = 0, final_inv = 0, simpl_invar,
                                              simpl_ind_invar;

    SimplChecker(Model& m, SeqSimpl* s, Aig i, Aig p)
        : model(m), simpl(s), inv(i), prop(p), frame_vars(m.statevars()) {
        td_depth = s ? std::max(0, s->get_td_depth()) : 0;
        AigManager& A = m.aigmgr();
        unrolled_trans = unrolled_trans_simpl = simpl_invar = simpl_ind_invar = A.aig_true();
    }

    void setup() {
        AigManager& A = model.aigmgr();
        const auto& sv = model.statevars();
        unrolled_prop = prop;
        final_inv = inv;
        Aig T = model.trans_relation();
        if (!simpl) {
            unrolled_trans = T;
            trans_simpl = T;
            return;
        }
        simpl_invar = simpl->get_simpl_invariant(false);
        simpl_ind_invar = simpl->get_simpl_invariant(true);
        trans_simpl = A.aig_and(T, A.aig_and(simpl_invar, next_of(model, simpl_invar)));
        int d = td_depth;
        if (d <= 0) return;
        int32_t saved = model.next_var_index;
        // Every step past the first reads inputs of its own: with one set of
        // inputs for all steps only the paths whose inputs never change would
        // be checked, and a certificate could pass that misses a state some
        // other path reaches within the first d steps.
        auto fresh_inputs = [&] {
            for (Aig x : model.inputs()) subst[AigManager::node(x)] = A.aig_var(model.next_var_index++);
        };
        for (int k = 0; k < d; ++k) {
            subst.clear();
            if (k > 0) fresh_inputs();
            for (size_t i = 0; i < sv.size(); ++i) {
                Aig v = A.aig_var(model.next_var_index++);
                subst[AigManager::node(model.next(sv[i]))] = v;
                subst[AigManager::node(sv[i])] = frame_vars[i];
                frame_vars[i] = v;
            }
            Aig Tk = A.apply_subst(T, subst);
            Aig Sk = A.apply_subst(simpl_invar, subst);
            unrolled_trans = A.aig_and(unrolled_trans, Tk);
            unrolled_trans_simpl = A.aig_and(unrolled_trans_simpl, A.aig_and(Tk, Sk));
            unrolled_prop = A.aig_and(unrolled_prop, A.apply_subst(prop, subst));
        }
        subst.clear();
        fresh_inputs();
        model.next_var_index = saved;
        for (size_t i = 0; i < sv.size(); ++i) subst[AigManager::node(sv[i])] = frame_vars[i];
        final_inv = A.apply_subst(inv, subst);
        AigMap s2 = subst;
        unrolled_prop = A.aig_and(unrolled_prop, A.apply_subst(prop, s2));
    }

    void check_simpl_inv(Obligations& ob) {
        if (!simpl) return;
        AigManager& A = model.aigmgr();
        int d = td_depth;
        Aig H = simpl_ind_invar;
        if (d != 0) {
            AigMap m;
            for (size_t i = 0; i < frame_vars.size(); ++i) m[AigManager::node(model.statevars()[i])] = frame_vars[i];
            H = A.apply_subst(simpl_ind_invar, m);
        }
        ob.require(implies(A, simpl_ind_invar, simpl_invar), "checking simpl_ind_invar -> simpl_invar");
        std::string msg = d != 0 ? "checking init & /\\_{k=0}^" + std::to_string(d - 1) + " X^k trans -> X^" +
                                       std::to_string(d) + " simpl_ind_invar"
                                 : "checking init -> simpl_ind_invar";
        ob.require(implies(A, A.aig_and(model.init_relation(), unrolled_trans), H), msg);
        ob.require(implies(A, A.aig_and(simpl_ind_invar, model.trans_relation()), next_of(model, simpl_ind_invar)),
                   "checking simpl_ind_invar & trans -> X simpl_ind_invar");
    }
    void dump_simpl_inv(Smt2Writer& w) {
        if (!simpl) return;
        AigManager& A = model.aigmgr();
        int d = td_depth;
        Aig H = simpl_ind_invar;
        if (d != 0) {
            AigMap m;
            for (size_t i = 0; i < frame_vars.size(); ++i) m[AigManager::node(model.statevars()[i])] = frame_vars[i];
            H = A.apply_subst(simpl_ind_invar, m);
        }
        w.comment("preprocessing simplifications inductive invariant");
        w.named(simpl_ind_invar, "simpl_ind_invar");
        w.obligation(implies(A, simpl_ind_invar, simpl_invar));
        w.obligation(implies(A, A.aig_and(model.init_relation(), unrolled_trans), H));
        w.obligation(implies(A, A.aig_and(simpl_ind_invar, model.trans_relation()), next_of(model, simpl_ind_invar)));
    }
};

}  // namespace

Aig get_inv(Model& model, const std::vector<std::vector<Aig>>& inv) {
    AigManager& m = model.aigmgr();
    Aig b = m.aig_true();
    for (const auto& c : inv) {
        Aig d = m.aig_false();
        for (Aig l : c) {
            Aig x = m.aig_var(AigManager::var_index(l)) ^ (l & 1);
            d = NOT(m.aig_and(NOT(d), NOT(x)));
        }
        b = m.aig_and(b, d);
    }
    return b;
}

// ---------------------------------------------------------------------------
// Invariants

void InvarProofChecker::check(const Options& opts, Model& model, int prop,
                              const std::vector<std::vector<Aig>>& inv) {
    CheckTimer timer(check_time);
    AigManager& A = model.aigmgr();
    // Inputs in a certificate would read the same value in both states of a
    // transition, which makes the induction step meaningless: every literal
    // must name a latch of the model.
    for (const auto& c : inv)
        for (Aig l : c)
            if (!model.is_statevar(A.aig_var(AigManager::var_index(l)))) throw invalid();
    Obligations ob(opts, model);
    if (ob.verbosity > 0) std::cout << "checking invariant proof" << std::endl;
    Aig I = get_inv(model, inv);
    Aig P = model.prop_formula(prop);
    SimplChecker sc(model, simpl, I, P);
    sc.setup();
    Aig init = model.init_relation();
    int d = sc.td_depth;
    if (simpl && simpl->get_td_depth() > 0) {
        std::string pre = "checking init & /\\_{k=0}^" + std::to_string(d - 1) + " X^k trans";
        ob.require(implies(A, A.aig_and(init, sc.unrolled_trans), sc.unrolled_prop),
                   pre + " -> /\\_{k=0}^" + std::to_string(d) + " X^k prop", true);
        ob.require(implies(A, A.aig_and(init, sc.unrolled_trans_simpl), sc.final_inv),
                   pre + " -> X^" + std::to_string(d) + " inv", true);
    } else {
        ob.require(implies(A, init, I), "checking init -> inv");
    }
    ob.require(implies(A, A.aig_and(I, sc.trans_simpl), next_of(model, I)), "checking inv & trans -> X inv");
    ob.require(implies(A, A.aig_and(I, sc.simpl_invar), P), "checking inv -> prop");
    sc.check_simpl_inv(ob);
}

void InvarProofChecker::dump_smt2(std::ostream& out, const Options&, Model& model, int prop,
                                  const std::vector<std::vector<Aig>>& inv) {
    CheckTimer timer(check_time);
    AigManager& A = model.aigmgr();
    Smt2Writer w(out, model);
    Aig init = model.init_relation(), T = model.trans_relation(), P = model.prop_formula(prop);
    Aig I = get_inv(model, inv);
    w.comment("initial states");
    w.named(init, "init");
    w.comment("transition relation");
    w.named(T, "trans");
    w.comment("property");
    w.named(P, "prop");
    w.comment("inductive invariant");
    w.named(I, "inv");
    SimplChecker sc(model, simpl, I, P);
    sc.setup();
    w.comment("simplification invariant");
    w.named(sc.simpl_invar, "simpl-inv");
    if (simpl && simpl->get_td_depth() > 0) {
        w.obligation(implies(A, A.aig_and(init, sc.unrolled_trans), sc.unrolled_prop));
        w.obligation(implies(A, A.aig_and(init, sc.unrolled_trans_simpl), sc.final_inv));
    } else {
        w.obligation(implies(A, init, I));
    }
    w.obligation(implies(A, A.aig_and(I, sc.trans_simpl), next_of(model, I)));
    w.obligation(implies(A, A.aig_and(I, sc.simpl_invar), P));
    sc.dump_simpl_inv(w);
}

Stats InvarProofChecker::get_stats() const {
    Stats s;
    add_stat(s, "proof_check_time", check_time);
    return s;
}

// ---------------------------------------------------------------------------
// k-liveness certificates

void KLiveProofChecker::getsubst(Model& model, uint32_t k, uint32_t j, AigMap& map) {
    AigManager& A = model.aigmgr();
    map.clear();
    // The counter's latches belong to the engine's working model; the
    // certificate names them by variable index.
    for (size_t i = 0; i < counter.latches.size(); ++i)
        map[A.aig_var(AigManager::var_index(counter.latches[i]))] = i < k ? A.aig_false() : A.aig_true();
    for (size_t n = 0; n < fairness.size(); ++n)
        if (fairness[n].second) map[AigManager::node(fairness[n].second)] = n < j ? A.aig_true() : A.aig_false();
}

Aig KLiveProofChecker::instantiate(Model& model, uint32_t k, uint32_t j, Aig a) {
    getsubst(model, k, j, subst);
    return model.aigmgr().apply_subst(a, subst);
}

// Receiver of the k-liveness obligations: decided one by one by a check,
// written as a script by a dump.
struct KLiveSink {
    virtual ~KLiveSink() {}
    virtual bool dumping() const = 0;
    virtual int verbosity() const { return 0; }
    virtual void obligation(Aig o, const std::string& msg) = 0;
    virtual void named(Aig, const std::string&) {}
    virtual void comment(const std::string&) {}
    virtual void simpl_obligations(SimplChecker& sc) = 0;
};

namespace {

struct KLiveCheckSink : KLiveSink {
    Obligations& ob;
    explicit KLiveCheckSink(Obligations& o) : ob(o) {}
    bool dumping() const override { return false; }
    int verbosity() const override { return ob.verbosity; }
    void obligation(Aig o, const std::string& msg) override { ob.require(o, msg); }
    void simpl_obligations(SimplChecker& sc) override { sc.check_simpl_inv(ob); }
};

struct KLiveDumpSink : KLiveSink {
    Smt2Writer& w;
    explicit KLiveDumpSink(Smt2Writer& wr) : w(wr) {}
    bool dumping() const override { return true; }
    void obligation(Aig o, const std::string&) override { w.obligation(o); }
    void named(Aig f, const std::string& name) override { w.named(f, name); }
    void comment(const std::string& c) override { w.comment(c); }
    void simpl_obligations(SimplChecker& sc) override { sc.dump_simpl_inv(w); }
};

// Sets the model's next_var_index back when the scope ends.
}  // namespace

void KLiveProofChecker::run(KLiveSink& sink, Model& model, int prop, const std::vector<std::vector<Aig>>& inv) {
    AigManager& A = model.aigmgr();
    const int32_t saved_index = model.next_var_index;
    ScopeGuard keep_index{[&model, saved_index] { model.next_var_index = saved_index; }};
    fairness.clear();
    const Property& P = model.properties()[prop];
    // A proof of a property strengthened by a stabilising constraint S is one
    // of the strengthened property: the levels count only the completions
    // under S (encodings 1 and 2), or under the guess monitor of encoding 0,
    // whose two latches join the checked model. The stabilising-constraint
    // obligations then show that S holds from some point on forever on
    // every path that violates the given property, so the bound K applies
    // to it as well.
    bool strengthened = extractor && extractor->changed();
    AigMap imported;
    Model* xm = extractor ? extractor->get_model() : nullptr;
    auto import = [&](Aig a) { return a ? A.import(a, &xm->aigmgr(), &imported) : a; };
    Aig S = A.aig_true(), mon_ok = 0, mon_on = 0, guess = 0;
    bool renewed = false;  // the strengthened signals have monitors of their own
    if (extractor) {
        // Fresh variables must not meet the variables that the working
        // model added (counter, monitor and fairness latches).
        model.next_var_index = std::max(model.next_var_index, xm->next_var_index);
        // The fairness pairs are those of the checked model: the working
        // model's list is the same one without simplification, and a
        // simplified model may have dropped entries from it.
        if (P.fairness) fairness = *P.fairness;
        if (strengthened) {
            S = import(extractor->get_constraint());
            if (extractor->get_encoding() == 2) {
                // Every fairness signal was strengthened, and the list was
                // degeneralised anew with monitor latches of its own.
                const auto* fl = xm->properties()[prop].fairness;
                bool same = fl && fl->size() == fairness.size();
                renewed = same;
                for (size_t n = 0; n < fairness.size(); ++n) {
                    fairness[n].first = A.aig_and(fairness[n].first, S);
                    if (same) fairness[n].second = import((*fl)[n].second);
                }
            }
            if (extractor->get_monitor_ok()) {
                mon_ok = import(extractor->get_monitor_ok());
                mon_on = import(extractor->get_monitor_on());
                guess = import(extractor->get_monitor_guess());
            }
        }
    } else if (P.fairness) {
        fairness = *P.fairness;
    }
    uint32_t F = (uint32_t)fairness.size(), K = counter.count;
    // Encodings other than 1 and 2 act as 0.
    int enc = extractor ? extractor->get_encoding() : 0;
    if (enc != 1 && enc != 2) enc = 0;
    // Several fairness signals with monitor latches: the engine's
    // certificate describes the monitors as they are, and these need not
    // be set in list order (encoding 0 sets them in any order and clears
    // them on a free input), so the levels are closed under the states that
    // are at least as far: level (i, j) holds the states of the certificate
    // with counter value i whose first j monitors are set, and those with a
    // larger counter value and any monitors. Every such state has a
    // successor, taken without clearing, that is as far as the next level,
    // and a state with all monitors set accepts, so its successor counts one
    // more. Then a step at level (i, F) without the last signal must keep
    // the level too. This takes every setting of the monitors, so it is
    // used for a few of them, and only while the accepting states are
    // those with every monitor set.
    bool closed = F >= 2 && F <= 10 && !(strengthened && (enc != 2 || !renewed));
    for (auto& pr : fairness) closed = closed && pr.second;
    // Otherwise the certificate follows the construction that the engine
    // proved: the monitors of the degeneralisation (and those that the
    // stabilising constraint added) are state like any other latch, and the
    // one fairness constraint is the event that the k-liveness counter
    // counts, the negated property literal of the proved model. A level
    // (i, 0) then holds the states of the certificate with counter value i
    // or more.
    bool counted = F >= 2 && !closed;
    Aig acc = NOT(P.aig);  // the counted event
    Aig init = model.init_relation();
    // Latches of the proved model that the checked model lacks: the guess
    // monitor of encoding 0 and the monitors that encoding 2 made anew. They
    // get fresh next-state variables and their own transitions.
    AigMap extra;
    std::vector<int32_t> extra_latches;
    Aig monitor_trans = A.aig_true();
    auto add_latch = [&](Aig l, Aig init_value, Aig next_value) {
        if (model.is_statevar(l) || extra.count(l))
            throw std::runtime_error("k-liveness certificate: monitor latch " +
                                     std::to_string(AigManager::var_index(l)) +
                                     " of the proved model is a latch of the checked model");
        Aig l_next = A.aig_var(model.next_var_index++);
        monitor_trans = A.aig_and(monitor_trans, iff(A, l_next, next_value));
        init = A.aig_and(init, iff(A, l, init_value));
        extra[l] = l_next;
        extra_latches.push_back(AigManager::var_index(l));
    };
    if (mon_ok) {
        // Encoding 0: the counted event is h and (f or d) and the accepting
        // states of the given property.
        Aig on = A.aig_var(AigManager::var_index(mon_on)), ok = A.aig_var(AigManager::var_index(mon_ok));
        Aig d = A.aig_var(AigManager::var_index(guess));
        Aig m = NOT(A.aig_and(NOT(on), NOT(d)));
        add_latch(on, A.aig_false(), m);
        add_latch(ok, A.aig_true(), A.aig_and(ok, NOT(A.aig_and(m, NOT(S)))));
        Aig guarded = A.aig_and(ok, m);
        if (counted) {
            acc = A.aig_and(acc, guarded);
        } else if (F) {
            fairness[F - 1].first = A.aig_and(fairness[F - 1].first, guarded);
        }
    } else if (strengthened && enc == 1) {
        if (counted) {
            acc = A.aig_and(acc, S);
        } else if (F) {
            fairness[F - 1].first = A.aig_and(fairness[F - 1].first, S);
        }
    } else if (strengthened && counted) {
        // Encoding 2: the strengthened signals were degeneralised anew; the
        // event is the accepting literal of that degeneralisation.
        const Property& XP = xm->properties()[prop];
        acc = NOT(import(XP.aig));
        if (XP.fairness)
            for (auto& pr : *XP.fairness)
                if (pr.second)
                    add_latch(import(pr.second), import(xm->init_value(pr.second)),
                              import(xm->next_value(pr.second)));
    }
    if (counted) {
        fairness.assign(1, {acc, 0});
        F = 1;
    }
    auto X = [&](Aig e) { return next_of(model, e, &extra); };
    // Certificate literals name latches of the model, counter latches,
    // fairness monitor latches or the latches added above.
    std::vector<int32_t> allowed = extra_latches;
    for (Aig l : counter.latches) allowed.push_back(AigManager::var_index(l));
    for (auto& pr : fairness)
        if (pr.second) allowed.push_back(AigManager::var_index(pr.second));
    for (const auto& c : inv)
        for (Aig l : c) {
            int32_t v = AigManager::var_index(l);
            bool ok = std::find(allowed.begin(), allowed.end(), v) != allowed.end() ||
                      (v < saved_index && model.is_statevar(A.aig_var(v)));
            if (!ok) {
                if (sink.dumping()) continue;  // a dump decides nothing
                throw invalid();
            }
        }
    Aig certificate = get_inv(model, inv);
    auto or2 = [&](Aig a, Aig b) { return NOT(A.aig_and(NOT(a), NOT(b))); };
    std::vector<std::vector<Aig>> reach;  // reach[i][j]: level (i, j), closed
    if (closed) {
        // Under a simplifier the certificate may name a monitor by the
        // latch it was merged with; the inductive simplification invariant
        // ties the two, and is kept by every step from a state of a level.
        Aig base = simpl ? A.aig_and(certificate, simpl->get_simpl_invariant(true)) : certificate;
        uint32_t masks = 1u << F;
        std::vector<std::vector<Aig>> cof(K + 1, std::vector<Aig>(masks));
        for (uint32_t c = 0; c <= K; ++c)
            for (uint32_t m = 0; m < masks; ++m) {
                getsubst(model, c, 0, subst);
                for (uint32_t n = 0; n < F; ++n)
                    subst[AigManager::node(fairness[n].second)] = (m >> n) & 1 ? A.aig_true() : A.aig_false();
                cof[c][m] = A.apply_subst(base, subst);
            }
        reach.assign(K + 1, std::vector<Aig>(F + 1));
        Aig above = A.aig_false();  // any state with a larger counter value
        for (uint32_t c = K + 1; c-- > 0;) {
            for (uint32_t j = 0; j <= F; ++j) {
                uint32_t seen = (1u << j) - 1;
                Aig e = A.aig_false();
                for (uint32_t m = 0; m < masks; ++m)
                    if ((m & seen) == seen) e = or2(e, cof[c][m]);
                reach[c][j] = or2(e, above);
            }
            above = reach[c][0];
        }
    } else if (counted) {
        // The counted event moves a state to the next counter value, which
        // its level and the next one both take.
        reach.assign(K + 1, std::vector<Aig>(2));
        Aig above = A.aig_false();
        for (uint32_t c = K + 1; c-- > 0;) {
            above = or2(above, instantiate(model, c, 0, certificate));
            reach[c][0] = reach[c][1] = above;
        }
    }
    auto level = [&](uint32_t i, uint32_t j) {
        return closed || counted ? reach[i][j] : instantiate(model, i, j, certificate);
    };
    SimplChecker sc(model, simpl, level(0, 0), A.aig_true());
    if (sink.dumping()) {
        sink.comment("initial states");
        sink.named(init, "init");
        sink.comment("transition relation");
        sink.named(model.trans_relation(), "trans");
        sink.comment("fairness constraints");
        for (uint32_t n = 0; n < F; ++n) sink.named(fairness[n].first, "|fair[" + std::to_string(n) + "]|");
    } else if (sink.verbosity() > 0) {
        std::cout << "checking k-liveness proof with bound " << K << " and " << F << " fairness constraints"
                  << std::endl;
    }
    sc.setup();
    int d = sc.td_depth;
    sink.obligation(implies(A, A.aig_and(init, sc.unrolled_trans_simpl), sc.final_inv),
                    d != 0 ? "checking init & /\\_{k=0}^" + std::to_string(d - 1) + " X^k trans -> X^" +
                                 std::to_string(d) + " inv[0][0]"
                           : "checking init -> inv[0][0]");
    Aig R = A.aig_and(sc.trans_simpl, monitor_trans);
    for (uint32_t i = 0; i <= K; ++i) {
        for (uint32_t j = 1; j <= F; ++j) {
            Aig fair = fairness[j - 1].first;
            Aig cur = level(i, j - 1);
            std::string lvl = "inv[" + std::to_string(i) + "][" + std::to_string(j - 1) + "]";
            sink.comment(lvl);
            sink.named(cur, "|" + lvl + "|");
            std::string pre = "checking " + lvl + " ";
            sink.obligation(implies(A, A.aig_and(A.aig_and(cur, R), NOT(fair)), X(cur)),
                            pre + "& trans & !fair[" + std::to_string(j) + "] -> X " + lvl);
            Aig nxt = level(i, j);
            sink.obligation(implies(A, A.aig_and(A.aig_and(cur, R), fair), X(nxt)),
                            pre + "& trans & fair[" + std::to_string(j) + "] -> X inv[" + std::to_string(i) + "][" +
                                std::to_string(j) + "]");
        }
        // Without fairness constraints every step counts as a completed
        // round; with them, the last one completes it.
        Aig last = F ? fairness[F - 1].first : A.aig_true();
        Aig cur = level(i, F);
        Aig N = i < K ? level(i + 1, 0) : A.aig_false();
        if (closed)
            sink.obligation(implies(A, A.aig_and(A.aig_and(cur, R), NOT(last)), X(cur)),
                            "checking inv[" + std::to_string(i) + "][" + std::to_string(F) + "] & trans & !fair[" +
                                std::to_string(F) + "] -> X inv[" + std::to_string(i) + "][" + std::to_string(F) + "]");
        sink.obligation(implies(A, A.aig_and(A.aig_and(cur, R), last), X(N)),
                        "checking inv[" + std::to_string(i) + "][" + std::to_string(F) + "] & trans & fair[" +
                            std::to_string(F) + "] -> " + (i < K ? "X inv[" + std::to_string(i + 1) + "][0]" : "false"));
    }
    if (extractor && !extractor->get_trail().empty()) {
        // The derived facts in the order found, each under the earlier
        // ones; the inputs of the next step are fresh copies, and the
        // constraint holds at both steps.
        AigMap m;
        for (Aig v : xm->inputs()) m[AigManager::node(import(v))] = A.aig_var(model.next_var_index++);
        for (Aig v : model.inputs())
            if (!m.count(AigManager::node(v))) m[AigManager::node(v)] = A.aig_var(model.next_var_index++);
        Aig R6 = A.aig_and(sc.trans_simpl, next_of(model, model.constraint(), &m));
        Aig acc = A.aig_true();
        const auto& trail = extractor->get_trail();
        for (size_t n = 0; n < trail.size(); ++n) {
            Aig C = import(trail[n].lit), phi, psi;
            if (trail[n].fixed == 0) {
                // Monotonic: C never falls, so it ends with one value.
                Aig XC = next_of(model, C, &m);
                phi = implies(A, C, XC);
                psi = iff(A, C, XC);
            } else {
                // Fixed: the fairness target rules out the other value.
                Aig B = import(trail[n].target);
                phi = implies(A, B, C);
                psi = C;
            }
            std::string msg = "checking stabilizing constraint " + std::to_string(n) + " (" +
                              (trail[n].fixed == 0 ? "monotonic" : "fixed") + ")";
            sink.obligation(implies(A, A.aig_and(R6, acc), phi), msg);
            acc = A.aig_and(acc, psi);
        }
    }
    sink.simpl_obligations(sc);
}

void KLiveProofChecker::check(const Options& opts, Model& model, int prop,
                              const std::vector<std::vector<Aig>>& inv) {
    check_time = 0;
    CheckTimer timer(check_time);
    Obligations ob(opts, model);
    KLiveCheckSink sink(ob);
    run(sink, model, prop, inv);
}

void KLiveProofChecker::dump_smt2(std::ostream& out, const Options&, Model& model, int prop,
                                  const std::vector<std::vector<Aig>>& inv) {
    dump_time = 0;
    CheckTimer timer(dump_time);
    Smt2Writer w(out, model);
    KLiveDumpSink sink(w);
    run(sink, model, prop, inv);
}

Stats KLiveProofChecker::get_stats() const {
    Stats s;
    if (check_time >= 0) add_stat(s, "proof_check_time", check_time);
    if (dump_time >= 0) add_stat(s, "proof_dump_time", dump_time);
    return s;
}

}  // namespace grendal
