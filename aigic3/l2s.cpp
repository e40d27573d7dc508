// The liveness-to-safety wrapper and its three encodings.
#include "aigic3/l2s.h"

#include <algorithm>
#include <unordered_map>

namespace grendal {

L2S::L2S(const std::string& name, Options opts, Model* m, uint64_t prop)
    : inner_name(name), options(std::move(opts)), model(m), prop_index(prop) {}

L2S::~L2S() { inner.reset(); }

namespace {
Aig l2s_equiv(AigManager& A, Aig a, Aig b) {
    return AigManager::aig_not(A.aig_and(AigManager::aig_not(A.aig_and(a, b)),
                                         AigManager::aig_not(A.aig_and(AigManager::aig_not(a), AigManager::aig_not(b)))));
}
Aig l2s_or(AigManager& A, Aig a, Aig b) {
    return AigManager::aig_not(A.aig_and(AigManager::aig_not(a), AigManager::aig_not(b)));
}
}  // namespace

bool L2S::initialize() {
    if (model->properties()[prop_index].kind != Property::LIVENESS) return false;
    const int kind = options.l2s_kind;
    if ((unsigned)kind > 2) return false;
    model->copy_to(l2s_model);
    copies.clear();
    Aig bad = kind == 0 ? encode_0() : kind == 1 ? encode_1() : encode_2();
    l2s_model.add_aiger_property(AigManager::aig_not(bad), Property::INVARIANT);
    inner.reset();
    inner.reset(Prover::get(inner_name, options, &l2s_model, l2s_model.properties().size() - 1));
    if (!inner) throw Prover::error("no engine available for algorithm `" + inner_name + "'");
    return true;
}

Aig L2S::encode_0() {
    Model& M = l2s_model;
    AigManager& A = M.aigmgr();
    Aig acc = AigManager::aig_not(M.properties()[prop_index].aig);
    std::vector<Aig> ls = M.statevars();
    Aig save = M.new_var();
    M.add_aiger_input(save);
    oracle = save;
    for (Aig l : ls) {
        Aig s = M.new_var();
        copies.push_back(s);
        M.add_aiger_latch(s, M.init_value(l), l2s_or(A, A.aig_and(save, l), A.aig_and(AigManager::aig_not(save), s)));
    }
    Aig seen = M.new_var();
    Aig seen_next = l2s_or(A, acc, A.aig_and(AigManager::aig_not(save), seen));
    M.add_aiger_latch(seen, A.aig_false(), seen_next);
    // The next state equals the saved one, with an accepting state between.
    Aig bad = A.aig_true();
    for (size_t i = 0; i < ls.size(); ++i)
        bad = A.aig_and(bad, l2s_equiv(A, M.next_value(ls[i]), M.next_value(copies[i])));
    return A.aig_and(bad, M.next_value(seen));
}

// Steps shared by encodings 1 and 2: the guessed copies, eq, trig and seen.
void L2S::encode_guess(Aig& eq, Aig& seen) {
    Model& M = l2s_model;
    AigManager& A = M.aigmgr();
    Aig acc = AigManager::aig_not(M.properties()[prop_index].aig);
    std::vector<Aig> ls = M.statevars();
    // The copies keep their free initial values: the guessed loop state.
    for (size_t i = 0; i < ls.size(); ++i) {
        Aig c = M.new_var();
        copies.push_back(c);
        M.add_aiger_latch(c, c, c);
    }
    eq = A.aig_true();
    for (size_t i = 0; i < ls.size(); ++i) eq = A.aig_and(eq, l2s_equiv(A, ls[i], copies[i]));
    Aig trig = M.new_var();
    Aig f = l2s_or(A, eq, trig);
    M.add_aiger_latch(trig, A.aig_false(), f);
    seen = M.new_var();
    Aig seen_next = l2s_or(A, A.aig_and(acc, f), seen);
    M.add_aiger_latch(seen, A.aig_false(), seen_next);
}

Aig L2S::encode_1() {
    Model& M = l2s_model;
    AigManager& A = M.aigmgr();
    const size_t n = M.statevars().size();
    Aig eq = 0, seen = 0;
    encode_guess(eq, seen);
    Aig bad = A.aig_true();
    for (size_t i = 0; i < n; ++i) bad = A.aig_and(bad, l2s_equiv(A, M.next_value(M.statevars()[i]), copies[i]));
    return A.aig_and(bad, M.next_value(seen));
}

Aig L2S::encode_2() {
    Aig eq = 0, seen = 0;
    encode_guess(eq, seen);
    return l2s_model.aigmgr().aig_and(eq, seen);
}

int L2S::prove() {
    if (!initialize()) return 2;
    return inner->prove();
}

Stats L2S::get_stats() { return inner ? inner->get_stats() : Stats(); }

int L2S::get_counterexample_trace(std::vector<std::vector<Aig>>* out) {
    if (!inner) return -2;
    const int kind = options.l2s_kind;
    std::vector<std::vector<Aig>> T;
    if (inner->get_counterexample_trace(&T) != -1) return -2;
    const std::vector<Aig>& ls = model->statevars();
    // The latches of the given model open the latch list of the copy; their
    // nodes, like those of the copies, ascend in list order, as do the
    // literals of a step, so both walks below are merges by node id.
    const std::vector<Aig>& ll = l2s_model.statevars();
    const size_t n = copies.size();
    auto id_of = [](Aig a) { return AigManager::id(AigManager::node(a)); };
    // The loop state: the guessed copies in the last step.
    std::vector<Aig> S(n, 0);
    if (!T.empty()) {
        size_t i = 0;
        for (Aig x : T.back()) {
            while (i < n && id_of(copies[i]) < id_of(x)) ++i;
            if (i == n) break;
            if (AigManager::node(copies[i]) == AigManager::node(x)) {
                S[i] = ls[i] ^ (x & 1);
                ++i;
            }
        }
    }
    int result = -2;
    AigManager& A = model->aigmgr();
    const int32_t limit = model->next_var_index;
    for (size_t t = 0; t < T.size(); ++t) {
        if (kind == 0) {
            for (Aig x : T[t])
                if (x == oracle) result = (int)t;
        } else if (result == -2) {
            bool all = true;
            size_t i = 0;
            for (Aig x : T[t]) {
                while (i < n && id_of(ll[i]) < id_of(x)) ++i;
                if (i == n) break;
                if (AigManager::node(ll[i]) != AigManager::node(x)) continue;
                // A latch whose copy the last step leaves open agrees with no value.
                if (!S[i] || S[i] != (ls[i] ^ (x & 1))) all = false;
                ++i;
            }
            if (all) result = (int)t;
        }
        std::vector<Aig> step;
        for (Aig x : T[t]) {
            // The variables of the encoding come last in a sorted step.
            int32_t v = AigManager::var_index(x);
            if (v >= limit) break;
            step.push_back(A.aig_var(v) ^ (x & 1));
        }
        out->push_back(step);
    }
    if (kind == 0 && result == -2) result = 0;
    if (kind == 2 && !out->empty()) out->pop_back();
    return result;
}

namespace {
Prover* make_l2s(const std::string& name, const Options& o, Model* m, uint64_t p) {
    return new L2S(name.substr(4), o, m, p);
}
}  // namespace

void register_l2s_engine() { Prover::set_factory("l2s-", make_l2s); }

}  // namespace grendal
