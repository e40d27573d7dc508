// Sequential simplifier stand-in and trace completion by simulation.
#include "aigic3/seqsimpl.h"

#include <unordered_map>

#include "aigic3/model.h"

namespace grendal {

namespace {

// Evaluates a literal under values of variable indexes (missing: false),
// with an explicit stack and a memo per node.
class Evaluator {
public:
    explicit Evaluator(const std::unordered_map<int32_t, bool>& v) : vars(v) {}
    bool eval(Aig a) {
        stack.push_back(AigManager::node(a));
        while (!stack.empty()) {
            Aig n = stack.back();
            if (memo.count(n)) { stack.pop_back(); continue; }
            if (AigManager::is_var(n)) {
                int32_t i = AigManager::var_index(n);
                auto it = vars.find(i);
                memo[n] = i == 0 ? true : (it != vars.end() && it->second);
                stack.pop_back();
                continue;
            }
            Aig l = AigManager::left(n), r = AigManager::right(n);
            auto il = memo.find(AigManager::node(l)), ir = memo.find(AigManager::node(r));
            if (il != memo.end() && ir != memo.end()) {
                memo[n] = (il->second ^ (l & 1)) && (ir->second ^ (r & 1));
                stack.pop_back();
            } else {
                if (ir == memo.end()) stack.push_back(AigManager::node(r));
                if (il == memo.end()) stack.push_back(AigManager::node(l));
            }
        }
        return memo[AigManager::node(a)] ^ (a & 1);
    }

private:
    const std::unordered_map<int32_t, bool>& vars;
    std::unordered_map<Aig, bool> memo;
    std::vector<Aig> stack;
};

}  // namespace

void simulate_trace(Model& m, const std::vector<std::vector<Aig>>& trace, std::vector<std::vector<Aig>>& out) {
    out.clear();
    std::unordered_map<int32_t, bool> vals;
    for (size_t k = 0; k < trace.size(); ++k) {
        std::unordered_map<int32_t, bool> given;
        for (Aig a : trace[k]) given[AigManager::var_index(a)] = !AigManager::is_neg(a);
        std::unordered_map<int32_t, bool> cur;
        for (Aig v : m.inputs()) {
            int32_t i = AigManager::var_index(v);
            cur[i] = given.count(i) ? given[i] : false;
        }
        if (k == 0) {
            for (Aig l : m.statevars()) {
                int32_t i = AigManager::var_index(l);
                Aig init = m.init_value(l);
                if (given.count(i)) cur[i] = given[i];
                else if (init == l) cur[i] = false;
                else if (AigManager::node(init) == m.aigmgr().aig_true()) cur[i] = !AigManager::is_neg(init);
                else cur[i] = false;
            }
            // Initial values given by other literals are evaluated once the
            // free part of the state is known.
            for (Aig l : m.statevars()) {
                int32_t i = AigManager::var_index(l);
                Aig init = m.init_value(l);
                if (!given.count(i) && init != l && AigManager::node(init) != m.aigmgr().aig_true()) {
                    Evaluator ev(cur);
                    cur[i] = ev.eval(init);
                }
            }
        } else {
            for (Aig l : m.statevars()) {
                int32_t i = AigManager::var_index(l);
                cur[i] = vals[i];
            }
        }
        std::vector<Aig> step;
        for (Aig v : m.inputs()) step.push_back(v ^ (cur[AigManager::var_index(v)] ? 0 : 1));
        for (Aig l : m.statevars()) step.push_back(l ^ (cur[AigManager::var_index(l)] ? 0 : 1));
        out.push_back(step);
        Evaluator ev(cur);
        vals.clear();
        for (Aig l : m.statevars()) vals[AigManager::var_index(l)] = ev.eval(m.next_value(l));
    }
}

SeqSimpl::SeqSimpl(const Options& o, Model* m) : opts(o), model(m) {}

SeqSimpl::~SeqSimpl() { delete simplified; }

Model* SeqSimpl::simplify() {
    if (!simplified) {
        simplified = new Model(model->get_options());
        model->copy_to(*simplified);
    }
    td_depth = 0;
    return simplified;
}

Model* SeqSimpl::td() {
    td_depth = 0;
    return simplify();
}

void SeqSimpl::get_trace(size_t, const std::vector<std::vector<Aig>>& trace, int loop,
                         std::vector<std::vector<Aig>>& out, int& out_loop) {
    out.clear();
    simulate_trace(*model, trace, out);
    out_loop = loop;
}

Aig SeqSimpl::get_simpl_invariant(bool) const { return model->aigmgr().aig_true(); }

}  // namespace grendal
