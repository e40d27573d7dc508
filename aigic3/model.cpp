// Model building, loading from an AIGER record (with fairness
// degeneralisation of justice properties), copy, transfer and text dumps.
#include "aigic3/model.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>

#include "aigic3/aiger/aiger.h"
#include "aigic3/opts.h"
#include "base/Sort.h"

namespace grendal {

// ---------------------------------------------------------------------------
// Property

Property::Property(const Property& o) : aig(o.aig), kind(o.kind) {
    // Witness and fairness lists are owned, so they are copied in full; with shared pointers both
    // destructors would delete them.
    if (o.witness) witness = new Steps(*o.witness);
    if (o.fairness) fairness = new FairnessList(*o.fairness);
}

Property& Property::operator=(const Property& o) {
    if (this == &o) return *this;
    aig = o.aig;
    kind = o.kind;
    delete witness;
    delete fairness;
    witness = o.witness ? new Steps(*o.witness) : nullptr;
    fairness = o.fairness ? new FairnessList(*o.fairness) : nullptr;
    return *this;
}

Property::~Property() {
    delete witness;
    delete fairness;
}

void Property::set_fairness(const FairnessList& pairs) {
    if (fairness) *fairness = pairs;
    else fairness = new FairnessList(pairs);
}

void Property::set_witness(const Steps& steps) {
    if (witness) *witness = steps;
    else witness = new Steps(steps);
}

// ---------------------------------------------------------------------------
// Model

Model::Model(Options* opts) : aig_manager(new AigManager()), options(opts) {
    constraint_lit = aig_manager->aig_true();
}

Model::~Model() { delete aig_manager; }

// Zero stands for no literal and is returned for anything not registered as a latch. The lookup
// wants the literal given to add_aiger_latch, not its negation.
Aig Model::init_value(Aig l) const {
    auto it = latch_info.find(l);
    return it == latch_info.end() ? 0 : it->second.first;
}

Aig Model::next_value(Aig l) const {
    auto it = latch_info.find(l);
    return it == latch_info.end() ? 0 : it->second.second;
}

Aig Model::next(Aig l) const {
    auto it = cur2next.find(l);
    return it == cur2next.end() ? 0 : it->second;
}

Aig Model::cur(Aig n) const {
    auto it = next2cur.find(n);
    return it == next2cur.end() ? 0 : it->second;
}

Aig Model::equiv(Aig a, Aig b) {
    AigManager& m = *aig_manager;
    Aig nn = m.aig_and(AigManager::aig_not(a), AigManager::aig_not(b));
    Aig pp = m.aig_and(a, b);
    return AigManager::aig_not(m.aig_and(AigManager::aig_not(pp), AigManager::aig_not(nn)));
}

Aig Model::init_formula(Aig l) {
    if (!is_statevar(l)) return 0;
    // A latch whose initial value is itself gives a formula that is true either way, so it starts
    // free.
    return equiv(l, init_value(l));
}

Aig Model::init_relation() {
    Aig r = constraint_lit;
    for (Aig l : state_vars) r = aig_manager->aig_and(r, equiv(l, init_value(l)));
    return r;
}

// Ties each latch's next-state variable to its next function. The constraint is demanded of the
// current state only.
Aig Model::trans_relation() {
    Aig r = constraint_lit;
    for (Aig l : state_vars) r = aig_manager->aig_and(r, equiv(next(l), next_value(l)));
    return r;
}

// States that break the constraint satisfy the formula, so they cannot count as violations.
Aig Model::prop_formula(size_t i) {
    return AigManager::aig_not(
        aig_manager->aig_and(constraint_lit, AigManager::aig_not(props[i].aig)));
}

void Model::add_aiger_input(Aig v) {
    input_vars.push_back(v);
    input_set.insert(v);
}

void Model::add_aiger_latch(Aig l, Aig init, Aig nxt) {
    // Adding a known latch again replaces its initial and next values but keeps its place and its
    // next-state variable. A new latch takes a fresh variable, so the order of calls decides the
    // numbering.
    if (!is_statevar(l)) {
        state_vars.push_back(l);
        Aig n = new_var();
        cur2next[l] = n;
        next2cur[n] = l;
    }
    latch_info[l] = {init, nxt};
}

void Model::add_aiger_constraint(Aig c) { constraint_lit = aig_manager->aig_and(constraint_lit, c); }

void Model::set_aiger_constraint(Aig c) { constraint_lit = c; }

void Model::add_aiger_property(Aig p, enum Property::kind k) { props.emplace_back(p, k); }

// Reduces a list of fairness formulas to one accepting literal by giving each a monitor latch that
// remembers it was seen. The monitor variables are written into pairs for the caller to store; a
// single formula needs none, gets monitor 0 and is returned as it is.
Aig Model::multi_fairness_degeneralisation(Property::FairnessList& pairs, int encoding) {
    AigManager& m = *aig_manager;
    auto NOT = AigManager::aig_not;
    auto OR = [&](Aig a, Aig b) { return NOT(m.aig_and(NOT(a), NOT(b))); };
    size_t n = pairs.size();
    if (n == 1) {
        pairs[0].second = 0;
        return pairs[0].first;
    }
    if (n == 0 && (encoding == 1 || encoding == 2)) return m.aig_true();
    // All monitors are numbered before the first latch is added, because add_aiger_latch takes
    // variables too and a needs every monitor.
    for (auto& p : pairs) p.second = new_var();
    if (encoding == 1 || encoding == 2) {
        Aig a = m.aig_true();
        for (auto& p : pairs) a = m.aig_and(a, p.second);
        // d_i = m_0 and ... and m_(i-1), requested at the start of monitor i
        // (after the previous monitor's next-state variable), so that the
        // node ids follow the order in which the formulas are written.
        Aig d = m.aig_true();
        for (size_t i = 0; i < n; ++i) {
            Aig f = pairs[i].first, mi = pairs[i].second;
            Aig fx;
            // Monitor i can become set only when all earlier ones are, so the formulas are awaited
            // in list order: while m_0 is false, f_1 is ignored. In an accepting state all
            // monitors return to false, as g is constant false.
            if (encoding == 2) {
                if (i > 0) d = m.aig_and(d, pairs[i - 1].second);
                Aig fm = OR(f, mi);
                Aig nd = m.aig_and(NOT(d), mi);
                Aig dd = m.aig_and(d, fm);
                Aig X = OR(dd, nd);
                Aig y = m.aig_and(NOT(a), X);
                Aig g = m.aig_and(a, m.aig_false());
                fx = OR(g, y);
            } else {
                // Monitors fill in any order and, in an accepting state, restart from the formulas
                // true there. With two pairs, f_0 at step 0 and f_1 at step 1 give (1,0) and then
                // (1,1), so step 2 accepts.
                Aig fm = OR(f, mi);
                Aig y = m.aig_and(NOT(a), fm);
                Aig g = m.aig_and(a, f);
                fx = OR(g, y);
            }
            add_aiger_latch(mi, m.aig_false(), fx);
        }
        return a;
    }
    // Here a formula counts in the state where it holds: with monitors (1,0) and f_1 true, that
    // state already accepts. The monitors then clear, and the free input r can clear them at any
    // other step.
    std::vector<Aig> s(n);
    Aig a = m.aig_true();
    for (size_t i = 0; i < n; ++i) {
        s[i] = OR(pairs[i].first, pairs[i].second);
        a = m.aig_and(a, s[i]);
    }
    Aig r = new_var();
    add_aiger_input(r);
    Aig ra = OR(r, a);
    for (size_t i = 0; i < n; ++i) add_aiger_latch(pairs[i].second, m.aig_false(), m.aig_and(NOT(ra), s[i]));
    return a;
}

bool Model::init_from_aiger(aiger* rec) {
    // An undefined or cyclic literal has no translation: such a record is
    // refused instead of being loaded half-way.
    if (aiger_check(rec)) return false;
    // So is a latch whose reset value is a literal that the record defines
    // nowhere (the record's building operations store any value, unchecked);
    // 0, 1, the latch itself and every input, latch or gate literal load.
    for (unsigned i = 0; i < rec->num_latches; ++i) {
        const aiger_symbol& s = rec->latches[i];
        if (s.reset <= 1 || s.reset == s.lit) continue;
        unsigned v = s.reset & ~1u;
        if (!aiger_is_input(rec, v) && !aiger_is_latch(rec, v) && !aiger_is_and(rec, v)) return false;
    }
    AigManager& m = *aig_manager;
    aiger_maxvar = (int32_t)rec->maxvar;
    // New variables start above the record's highest, so monitors and next-state variables cannot
    // take the number of an AIGER variable.
    next_var_index = (int32_t)rec->maxvar + 1;
    aiger_coi(rec);
    std::unordered_map<unsigned, Aig> map;
    // Translates the even literal and puts the sign back: 7 becomes the negated entry of 6. A
    // literal without an entry makes at() throw.
    auto tr = [&](unsigned lit) { return map.at(lit & ~1u) ^ (lit & 1); };
    for (unsigned i = 0; i < rec->num_inputs; ++i) {
        Aig v = m.aig_var((int32_t)(rec->inputs[i].lit / 2));
        add_aiger_input(v);
        map[rec->inputs[i].lit] = v;
    }
    // Only the variables are entered now. Next and reset literals may name gates, so the latches
    // are registered after the gate walk.
    for (unsigned i = 0; i < rec->num_latches; ++i)
        map[rec->latches[i].lit] = m.aig_var((int32_t)(rec->latches[i].lit / 2));
    // Literal 1 gets its entry in the walk below, as the negation of 0, when a gate uses it.
    map[0] = m.aig_false();
    // Gates may come in any order, so each waits on an explicit stack until both fan-ins have
    // entries, without recursion on deep circuits. For 6 = 8 and 3 with 8 = 2 and 4, the stack
    // takes 6, then 8 and 3, and 6 is built last. A cycle would never end here, so aiger_check has
    // to come first.
    std::vector<unsigned> stack;
    for (unsigned i = 0; i < rec->num_ands; ++i) {
        stack.push_back(rec->ands[i].lhs);
        while (!stack.empty()) {
            unsigned l = stack.back();
            if (map.count(l)) { stack.pop_back(); continue; }
            if (l & 1) {
                auto it = map.find(l & ~1u);
                if (it != map.end()) {
                    map[l] = it->second ^ 1;
                    stack.pop_back();
                } else {
                    stack.push_back(l & ~1u);
                }
                continue;
            }
            aiger_and* a = aiger_is_and(rec, l);
            bool h0 = map.count(a->rhs0), h1 = map.count(a->rhs1);
            if (h0 && h1) {
                map[l] = m.aig_and(map[a->rhs0], map[a->rhs1]);
                stack.pop_back();
            } else {
                if (!h0) stack.push_back(a->rhs0);
                if (!h1) stack.push_back(a->rhs1);
            }
        }
    }
    for (unsigned i = 0; i < rec->num_latches; ++i) {
        const aiger_symbol& s = rec->latches[i];
        Aig l = map[s.lit];
        // A reset equal to the latch's own literal makes the latch its own initial value, the
        // AIGER form for an uninitialised latch.
        Aig init = s.reset == 0 ? m.aig_false() : s.reset == 1 ? m.aig_true() : tr(s.reset);
        add_aiger_latch(l, init, tr(s.next));
    }
    // A lone output without bad or justice entries is read as the bad state, the convention of the
    // older AIGER format. Properties store what must hold, hence the negation.
    if (rec->num_outputs == 1 && rec->num_bad == 0 && rec->num_justice == 0) {
        add_aiger_property(AigManager::aig_not(tr(rec->outputs[0].lit)), Property::INVARIANT);
    } else {
        for (unsigned i = 0; i < rec->num_bad; ++i)
            add_aiger_property(AigManager::aig_not(tr(rec->bad[i].lit)), Property::INVARIANT);
    }
    for (unsigned i = 0; i < rec->num_constraints; ++i) add_aiger_constraint(tr(rec->constraints[i].lit));
    int encoding = options ? options->live_single_fairness_encoding : 0;
    for (unsigned i = 0; i < rec->num_justice; ++i) {
        Property::FairnessList pairs;
        // The record's global fairness constraints apply to every justice property, so each gets
        // its own copy of them in front.
        for (unsigned k = 0; k < rec->num_fairness; ++k) pairs.push_back({tr(rec->fairness[k].lit), 0});
        for (unsigned k = 0; k < rec->justice[i].size; ++k)
            pairs.push_back({tr(rec->justice[i].lits[k]), 0});
        // Encoding 2 waits for the formulas in list order, so sorting makes that order follow the
        // literals instead of their places in the record.
        if (encoding == 2) trux::sortimpl::sort(pairs.data(), pairs.size(), std::less<>());
        Aig a = multi_fairness_degeneralisation(pairs, encoding);
        add_aiger_property(AigManager::aig_not(a), Property::LIVENESS);
        props.back().set_fairness(pairs);
    }
    return true;
}

bool Model::init_from_aiger(const char* file_name) {
    // The record goes also when reading or loading runs out of memory.
    std::unique_ptr<aiger, void (*)(aiger*)> rec(aiger_init(), aiger_reset);
    const char* err = aiger_open_and_read_from_file(rec.get(), file_name);
    bool ok = err == nullptr;
    if (ok) init_from_aiger(rec.get());
    return ok;
}

// ---------------------------------------------------------------------------
// Copy, transfer, dumps

void Model::copy_to(Model& t) const {
    // t must be another model: its old manager goes first, and with it the meaning of every
    // literal t held.
    delete t.aig_manager;
    t.aig_manager = new AigManager();
    t.options = options;
    // Set before the latches are added, so that the fresh next-state variables made for t do not
    // collide with copied variables.
    t.next_var_index = next_var_index;
    t.input_vars.clear();
    t.state_vars.clear();
    t.props.clear();
    t.latch_info.clear();
    t.cur2next.clear();
    t.next2cur.clear();
    t.input_set.clear();
    AigManager& dst = *t.aig_manager;
    std::unordered_map<Aig, Aig> map;
    for (Aig v : input_vars) map[AigManager::node(v)] = dst.aig_var(AigManager::var_index(v));
    for (Aig v : state_vars) map[AigManager::node(v)] = dst.aig_var(AigManager::var_index(v));
    map[aig_manager->aig_true()] = dst.aig_true();
    std::vector<Aig> ands(aig_manager->begin(), aig_manager->end());
    // Taken by id, fan-ins come before the gates that use them and are already mapped.
    trux::sortimpl::sort(ands.data(), ands.size(), [](Aig x, Aig y) { return AigManager::id(x) < AigManager::id(y); });
    for (Aig n : ands) {
        auto il = map.find(AigManager::node(AigManager::left(n)));
        auto ir = map.find(AigManager::node(AigManager::right(n)));
        // Gates over variables that are neither input nor latch, such as next-state variables,
        // have no counterpart in t and are left out; carry gives 0 for them.
        if (il == map.end() || ir == map.end()) continue;
        map[n] = dst.aig_and(il->second ^ (AigManager::left(n) & 1), ir->second ^ (AigManager::right(n) & 1));
    }
    auto carry = [&](Aig a) -> Aig {
        if (!a) return 0;
        auto it = map.find(AigManager::node(a));
        return it == map.end() ? 0 : it->second ^ (a & 1);
    };
    for (Aig v : input_vars) t.add_aiger_input(carry(v));
    for (Aig l : state_vars) t.add_aiger_latch(carry(l), carry(init_value(l)), carry(next_value(l)));
    t.set_aiger_constraint(carry(constraint_lit));
    for (const Property& p : props) {
        t.add_aiger_property(carry(p.aig), p.kind);
        if (p.fairness) {
            Property::FairnessList fl;
            for (auto& [f, mon] : *p.fairness) fl.push_back({carry(f), mon ? carry(mon) : 0});
            t.props.back().set_fairness(fl);
        }
    }
}

// Moves the content without translating a literal, since the manager moves along. This model is
// left without a manager and can serve again only after copy_to or transfer_to fills it.
void Model::transfer_to(Model& t) {
    delete t.aig_manager;
    t.aig_manager = aig_manager;
    aig_manager = nullptr;
    std::swap(options, t.options);
    std::swap(input_vars, t.input_vars);
    std::swap(state_vars, t.state_vars);
    std::swap(props, t.props);
    std::swap(latch_info, t.latch_info);
    std::swap(cur2next, t.cur2next);
    std::swap(next2cur, t.next2cur);
    std::swap(input_set, t.input_set);
    t.constraint_lit = constraint_lit;
    t.next_var_index = next_var_index;
}

void Model::to_aiger(std::ostream& out) const {
    const AigManager& m = *aig_manager;
    // Numbers come from node ids, not from variable indices: id 5 negated is written as 11. The
    // constants take the format's fixed literals.
    auto lit = [&](Aig a) -> uint64_t {
        if (AigManager::node(a) == m.aig_true()) return AigManager::is_neg(a) ? 0 : 1;
        return 2 * AigManager::id(a) + (a & 1);
    };
    std::vector<Aig> ands(m.begin(), m.end());
    trux::sortimpl::sort(ands.data(), ands.size(), [](Aig x, Aig y) { return AigManager::id(x) < AigManager::id(y); });
    size_t B = 0, J = 0;
    for (const Property& p : props) (p.kind == Property::INVARIANT ? B : J)++;
    bool C = constraint_lit != m.aig_true();
    out << "aag " << m.get_next_id() << " " << input_vars.size() << " " << state_vars.size() << " 0 "
        << ands.size() << " " << B << " " << (C ? 1 : 0) << " " << J << "\n";
    for (Aig v : input_vars) out << lit(v) << "\n";
    for (Aig l : state_vars) out << lit(l) << " " << lit(next_value(l)) << " " << lit(init_value(l)) << "\n";
    for (const Property& p : props)
        if (p.kind == Property::INVARIANT) out << lit(p.aig ^ 1) << "\n";
    if (C) out << lit(constraint_lit) << "\n";
    // The format lists all justice sizes before the literals. Each size is 1, because a property
    // holds a single accepting literal, already reduced from its fairness formulas.
    for (size_t i = 0; i < J; ++i) out << "1\n";
    for (const Property& p : props)
        if (p.kind != Property::INVARIANT) out << lit(p.aig ^ 1) << "\n";
    for (Aig n : ands) out << lit(n) << " " << lit(AigManager::left(n)) << " " << lit(AigManager::right(n)) << "\n";
}

void Model::debug_dump_aiger() const { to_aiger(std::cout); }

void Model::debug_dump(bool short_dump) const {
    std::ostream& out = std::cout;
    const AigManager& m = *aig_manager;
    out << "BEGIN MODEL DUMP\nINPUTS " << input_vars.size() << "\n";
    for (Aig v : input_vars) out << m.aig2str(v) << "\n";
    out << "\nSTATEVARS " << state_vars.size() << "\n";
    for (Aig v : state_vars) out << m.aig2str(v) << "\n";
    // The short form stops after the variable lists and leaves out every formula.
    if (!short_dump) {
        out << "\nLATCHES\n";
        for (size_t k = 0; k < state_vars.size(); ++k) {
            out << "-- " << k << " --\nINIT\n";
            m.aig2aiger(init_value(state_vars[k]), out, false);
            out << "NEXT\n";
            m.aig2aiger(next_value(state_vars[k]), out, false);
        }
        out << "\nCONSTRAINT\n";
        m.aig2aiger(constraint_lit, out, false);
        out << "\nPROPERTIES\n";
        for (size_t l = 0; l < props.size(); ++l) {
            out << "-- " << l << " --\n";
            m.aig2aiger(props[l].aig, out, false);
        }
    }
    out << "END MODEL DUMP\n";
    out.flush();
}

}  // namespace grendal
