// Unrolling with an explicit stack of (node, step) keys.
#include "aigic3/unroll.h"

#include "aigic3/model.h"

namespace grendal {

// Fresh input variables are numbered from the model's next index as it stands here, above the
// numbers that step 0 reuses.
ModelUnroll::ModelUnroll(Model* m, bool own) : model(m), use_own_mgr(own), next_var(m->next_var_index) {}

AigManager& ModelUnroll::dest() { return use_own_mgr ? own_mgr : model->aigmgr(); }

// Returns literal a as a function of the step-0 latches and the inputs of steps 0 to k; k must not
// be negative. Latches at step 0 stay free variables, so initial values are not applied here.
Aig ModelUnroll::unroll(Aig a, int k) {
    // Mostly the unrolled node is known already: one lookup answers.
    auto known = cache.find({AigManager::node(a), k});
    if (known != cache.end()) return known->second ^ (a & 1);
    AigManager& d = dest();
    const Aig true_node = model->aigmgr().aig_true();
    stack.clear();
    stack.push_back({AigManager::node(a), k});
    while (!stack.empty()) {
        // Copied, since the pops and pushes below would invalidate a reference into the stack.
        Key key = stack.back();
        // A node shared by several parents can be pushed more than once before it is solved.
        if (cache.count(key)) { stack.pop_back(); continue; }
        Aig n = key.node;
        int s = key.step;
        if (n == true_node) {
            cache[key] = d.aig_true();
            stack.pop_back();
        } else if (model->is_statevar(n)) {
            if (s == 0) {
                cache[key] = d.aig_var(AigManager::var_index(n));
                stack.pop_back();
                continue;
            }
            Aig f = model->next_value(n);
            auto it = cache.find({AigManager::node(f), s - 1});
            if (it != cache.end()) {
                // Entries hold the plain node, so the edge's complement is applied here: with next
                // value !x, the latch at step 2 is the negation of x at step 1.
                cache[key] = it->second ^ (f & 1);
                stack.pop_back();
            } else {
                stack.push_back({AigManager::node(f), s - 1});
            }
        } else if (model->is_inputvar(n)) {
            stack.pop_back();
            // Caching gives every use of an input within one step the same variable.
            if (s == 0) cache[key] = d.aig_var(AigManager::var_index(n));
            else if (use_own_mgr) cache[key] = own_mgr.aig_var(next_var++);
            else cache[key] = model->new_var();
        } else {
            Aig x = AigManager::left(n), y = AigManager::right(n);
            auto ix = cache.find({AigManager::node(x), s});
            auto iy = cache.find({AigManager::node(y), s});
            if (ix != cache.end() && iy != cache.end()) {
                Aig r = d.aig_and(ix->second ^ (x & 1), iy->second ^ (y & 1));
                cache[key] = r;
                stack.pop_back();
            } else {
                // The AND stays on the stack and is retried once its operands are cached.
                if (iy == cache.end()) stack.push_back({AigManager::node(y), s});
                if (ix == cache.end()) stack.push_back({AigManager::node(x), s});
            }
        }
    }
    return cache[{AigManager::node(a), k}] ^ (a & 1);
}

}  // namespace grendal
