// Relational unrolling and interpolant extraction.
#include "aigic3/itp.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "aigic3/model.h"

namespace grendal {

// ---------------------------------------------------------------------------
// ItpUnroll

ItpUnroll::ItpUnroll(Model* m) : ModelUnroll(m, true) {}

// Copies the cone of e for step k into own_mgr, using an explicit stack instead of recursion. The
// cache is keyed by unsigned node and step; the sign of e is put back on the result.
Aig ItpUnroll::unroll(Aig e, int k) {
    // Mostly the copy is made already (latches and cube literals of the
    // frames, asked for again and again): one lookup answers.
    auto done = cache.find({AigManager::node(e), k});
    if (done != cache.end()) return done->second ^ (e & 1);
    const Aig true_node = model->aigmgr().aig_true();
    stack.clear();
    stack.push_back({AigManager::node(e), k});
    while (!stack.empty()) {
        Key key = stack.back();
        // A node shared by several parents can be pushed more than once before it is built; the
        // later entries are dropped here.
        if (cache.count(key)) {
            stack.pop_back();
            continue;
        }
        Aig d = key.node;
        int c = key.step;
        if (d == true_node) {
            cache[key] = own_mgr.aig_true();
            stack.pop_back();
        } else if (model->is_statevar(d) || model->is_inputvar(d)) {
            // At step 0 a variable keeps its model index; at other steps it gets a fresh one.
            // map_back records the origin of the copy, which base needs.
            Aig copy = own_mgr.aig_var(c == 0 ? AigManager::var_index(d) : next_var++);
            cache[key] = copy;
            map_back[copy] = d;
            stack.pop_back();
        } else if (model->is_nextstatevar(d)) {
            // The next-state variable of x at step 2 is x at step 3, so both keys share one copy.
            // This is what joins neighbouring steps.
            Key cur{model->cur(d), c + 1};
            auto it = cache.find(cur);
            if (it != cache.end()) {
                cache[key] = it->second;
                stack.pop_back();
            } else {
                stack.push_back(cur);
            }
        } else {
            Aig x = AigManager::left(d), y = AigManager::right(d);
            auto ix = cache.find({AigManager::node(x), c});
            auto iy = cache.find({AigManager::node(y), c});
            if (ix != cache.end() && iy != cache.end()) {
                cache[key] = own_mgr.aig_and(ix->second ^ (x & 1), iy->second ^ (y & 1));
                stack.pop_back();
            } else {
                // The AND node stays on the stack below its missing children and is built when it
                // comes to the top again.
                if (iy == cache.end()) stack.push_back({AigManager::node(y), c});
                if (ix == cache.end()) stack.push_back({AigManager::node(x), c});
            }
        }
    }
    return cache[{AigManager::node(e), k}] ^ (e & 1);
}

// Maps a formula of own_mgr back to the model and forgets the steps: the copies of x at steps 0
// and 3 both become x. The variables of e must be copies made by unroll, since anything else not
// yet in map_back is taken for an AND node. Finished nodes are kept in map_back too, so later
// calls reuse them.
Aig ItpUnroll::base(Aig e) {
    AigManager& m = model->aigmgr();
    nstack.clear();
    nstack.push_back(AigManager::node(e));
    while (!nstack.empty()) {
        Aig n = nstack.back();
        if (map_back.get(n)) {
            nstack.pop_back();
            continue;
        }
        if (n == own_mgr.aig_true()) {
            map_back[n] = m.aig_true();
            nstack.pop_back();
            continue;
        }
        Aig x = AigManager::left(n), y = AigManager::right(n);
        // A zero means not mapped yet.
        Aig bx = map_back.get(AigManager::node(x)), by = map_back.get(AigManager::node(y));
        if (bx && by) {
            map_back[n] = m.aig_and(bx ^ (x & 1), by ^ (y & 1));
            nstack.pop_back();
        } else {
            if (!by) nstack.push_back(AigManager::node(y));
            if (!bx) nstack.push_back(AigManager::node(x));
        }
    }
    return map_back.get(AigManager::node(e)) ^ (e & 1);
}

namespace {

// (a AND b) OR (NOT a AND NOT b).
Aig aig_iff(AigManager& m, Aig a, Aig b) {
    return AigManager::aig_not(
        m.aig_and(AigManager::aig_not(m.aig_and(a, b)), AigManager::aig_not(m.aig_and(a ^ 1, b ^ 1))));
}

// Whether o is unsatisfiable, by a new "zsat" solver over the manager.
bool refuted(AigManager& m, Aig o) {
    SatSolverFactory* f = SatSolverFactory::get("zsat");
    std::unique_ptr<SatSolver> solver(f->new_satsolver(false));
    CnfConv conv(&m, solver.get(), true, false, false);
    solver->add_clause(conv.clausify(o));
    return !solver->solve({});
}

}  // namespace

// True when copying e to step k and mapping it back gives an equivalent formula. This suits
// formulas over current variables and inputs; a next-state variable comes back as its current one.
bool ItpUnroll::debug_check_base(Aig e, int k) {
    AigManager& m = model->aigmgr();
    Aig r = base(unroll(e, k));
    return refuted(m, AigManager::aig_not(aig_iff(m, e, r)));
}

// True when the copies of e at steps j and k compute the same function: with their variables
// equated pair by pair, the two results cannot differ. Both unroll calls come first, so that the
// variables of the cone are already in the cache.
bool ItpUnroll::debug_check_unroll(Aig e, int j, int k) {
    Aig a = unroll(e, j), b = unroll(e, k);
    const Aig true_node = model->aigmgr().aig_true();
    Aig constraint = own_mgr.aig_true();
    std::unordered_set<Aig> visited;
    std::vector<Aig> todo{AigManager::node(e)};
    while (!todo.empty()) {
        Aig n = todo.back();
        todo.pop_back();
        if (n == true_node || !visited.insert(n).second) continue;
        if (AigManager::is_var(n)) {
            auto cj = cache.find({n, j}), ck = cache.find({n, k});
            if (cj != cache.end() && ck != cache.end())
                constraint = own_mgr.aig_and(constraint, aig_iff(own_mgr, cj->second, ck->second));
            continue;
        }
        todo.push_back(AigManager::node(AigManager::left(n)));
        todo.push_back(AigManager::node(AigManager::right(n)));
    }
    return refuted(own_mgr, own_mgr.aig_and(constraint, AigManager::aig_not(aig_iff(own_mgr, a, b))));
}

// ---------------------------------------------------------------------------
// ItpSatSolver: the clause sink of one group; records the variables of
// every clause it passes on to the shared solver.

class ItpSatSolver : public SatSolver {
public:
    // log points to the manager's own pointer, so logging can be switched on or off after the sink
    // has been built.
    ItpSatSolver(SatSolver* w, std::unordered_set<int>* vars, int g, std::vector<std::pair<int, int>>** log)
        : wrapped(w), group_vars(vars), group(g), member_log(log) {}
    void add_member(int v) {
        // A variable is logged on its first entry to the group and not on repeats.
        if (group_vars->insert(v).second && *member_log) (*member_log)->emplace_back(v, group);
    }
    int new_var() override {
        int v = wrapped->new_var();
        if (record) {
            // Op 0 stands for a new variable. Its template number is implied by its position and
            // is not stored.
            record->ops.push_back(0);
            ids[v] = ++num_ids;
        }
        return v;
    }
    bool add_clause(const std::vector<SatLit>& c) override {
        if (record) {
            // Op 2 is followed by the length and the literals in template numbers, so (-4 OR 1) is
            // stored as 2, 2, -4, 1. A variable without a number belongs to an earlier conversion
            // of the group; the template is then marked invalid, as another group has no
            // counterpart for it.
            record->ops.push_back(2);
            record->ops.push_back((int32_t)c.size());
            for (SatLit l : c) {
                auto it = ids.find(l < 0 ? -l : l);
                if (it == ids.end()) record->valid = false;
                else record->ops.push_back(l < 0 ? -it->second : it->second);
            }
        }
        bool r = wrapped->add_clause(c);
        for (SatLit l : c) {
            int v = l < 0 ? -l : l;
            if (v > max_var) max_var = v;
            add_member(v);
        }
        if (trace) {
            for (SatLit l : c) std::cout << l << " ";
            std::cout << "0" << std::endl;
        }
        return r;
    }
    // The sink only takes variables and clauses. Solving goes through the shared solver in
    // ItpManager::solve, so the false returned here is not a verdict.
    void set_frozen(int, bool) override {}
    bool solve(const std::vector<SatLit>&) override { return false; }
    SatValue get_model_value(SatLit) override { return satValue_Undef; }
    void get_unsat_core(SatLitSet&) override {}
    void push() override {}
    void pop() override {}
    void set_all_frozen(bool) override {}
    void preprocess() override {}
    using CnfSink::add_clause;

    SatSolver* wrapped;
    std::unordered_set<int>* group_vars;
    int group;
    std::vector<std::pair<int, int>>** member_log;  // the manager's log, when it keeps one
    int max_var = 0;
    bool trace = false;
    // While a conversion is recorded: its template and the template number
    // of each SAT variable it may write.
    ItpTemplate* record = nullptr;
    std::unordered_map<int, int> ids;
    // Numbers start at 1, because a negated literal is stored as the negative number and 0 has no
    // sign.
    int num_ids = 0;
};

// ---------------------------------------------------------------------------
// ItpManager

ItpManager::ItpManager(AigManager* m, SatSolver* s, bool flag) : mgr(m), solver(s), cnf_flag(flag) {}

ItpManager::~ItpManager() {
    // Each converter goes before the sink it writes to. The manager and the solver are borrowed
    // and are not deleted.
    for (size_t i = 0; i < convs.size(); ++i) {
        delete convs[i];
        delete sinks[i];
        delete group_vars[i];
    }
}

// The returned id indexes convs, sinks and group_vars alike, so the three must grow together.
int ItpManager::new_group() {
    int id = (int)convs.size();
    group_vars.push_back(new std::unordered_set<int>());
    sinks.push_back(new ItpSatSolver(solver, group_vars.back(), id, &member_log));
    convs.push_back(new CnfConv(mgr, sinks.back(), cnf_flag, false, false));
    if (sinks.back()->max_var > max_var) max_var = sinks.back()->max_var;
    return id;
}

SatLit ItpManager::lookup(Aig a, int group) { return convs[group]->lookup(a); }

// Leaves have one SAT variable for all groups, whereas gates get theirs from each group's own
// converter. The shared leaf variables are what an interpolant can speak about. A zero in node_var
// means none has been assigned; n must carry no sign.
int ItpManager::leaf_var(Aig n, int group) {
    int& v = node_var[n];
    if (v == 0) {
        v = solver->new_var();
        var_node[v] = n;
    }
    if (convs[group]->lookup(n) == satLit_Undef) convs[group]->set_label(n, v);
    return v;
}

// Labels the leaves of the cone before the converter sees it. Without the label the converter
// would have to create a variable of its own, unknown to var_node and different in each group. The
// order in which leaves are collected matters: clausify_recorded numbers them by it.
void ItpManager::add_vars(Aig a, int group, std::vector<Aig>* leaves) {
    visited.clear();
    cone_stack.clear();
    cone_stack.push_back(AigManager::node(a));
    CnfConv* conv = convs[group];
    while (!cone_stack.empty()) {
        Aig n = cone_stack.back();
        cone_stack.pop_back();
        if (!visited.insert(n).second) continue;
        if (mgr->is_const(n)) continue;
        if (AigManager::is_and(n)) {
            cone_stack.push_back(AigManager::node(AigManager::left(n)));
            cone_stack.push_back(AigManager::node(AigManager::right(n)));
            continue;
        }
        if (leaves) leaves->push_back(n);
        int& v = node_var[n];
        if (v == 0) {
            v = solver->new_var();
            var_node[v] = n;
        }
        if (conv->lookup(n) == satLit_Undef) conv->set_label(n, v);
    }
}

SatLit ItpManager::clausify(Aig a, int group) {
    SatLit r = lookup(a, group);
    if (r == satLit_Undef) {
        add_vars(a, group);
        r = convs[group]->clausify(a);
    }
    // The literal is asserted as the group's: its variable belongs to the
    // group even when no clause of the group holds it (a leaf of an earlier
    // cone that its encoding left out, asked for on its own now); otherwise
    // an interpolant would take it for a variable of the other side only.
    int v = r < 0 ? -r : r;
    sinks[group]->add_member(v);
    max_var = std::max({max_var, sinks[group]->max_var, v});
    return r;
}

SatLit ItpManager::clausify_recorded(Aig a, int group, ItpTemplate& t) {
    t = ItpTemplate();
    SatLit r = lookup(a, group);
    if (r != satLit_Undef) {
        int v = r < 0 ? -r : r;
        sinks[group]->add_member(v);  // as in clausify
        max_var = std::max(max_var, v);
        return r;
    }
    add_vars(a, group, &t.leaves);
    ItpSatSolver* sink = sinks[group];
    sink->ids.clear();
    sink->num_ids = 0;
    // Template numbers run over the leaves first, then the constant, then new variables as they
    // are created. With two leaves these are 1 and 2, the constant is 3 and the first gate is 4.
    // clausify_replayed fills its table in the same order.
    for (Aig n : t.leaves) sink->ids[node_var[n]] = ++sink->num_ids;
    SatLit one = convs[group]->lookup(mgr->aig_true());
    sink->ids[one < 0 ? -one : one] = ++sink->num_ids;
    t.valid = true;
    sink->record = &t;
    r = convs[group]->clausify(a);
    sink->record = nullptr;
    int v = r < 0 ? -r : r;
    auto it = sink->ids.find(v);
    if (it == sink->ids.end()) t.valid = false;
    else t.result = r < 0 ? -it->second : it->second;
    sink->ids.clear();
    sinks[group]->add_member(v);
    max_var = std::max({max_var, sink->max_var, v});
    return r;
}

// Repeats a recorded conversion on other leaves without walking a cone. The template must be
// valid, and leaves must match t.leaves in number and order, since position alone pairs them;
// signs on them are ignored. The converter learns the leaf labels but not the gates, so a later
// lookup of a replayed gate does not find it.
SatLit ItpManager::clausify_replayed(const ItpTemplate& t, const std::vector<Aig>& leaves, int group) {
    ItpSatSolver* sink = sinks[group];
    std::vector<SatLit>& vars = replay_vars;
    // Slot 0 is a filler, so that template numbers index the table directly.
    vars.assign(1, 0);
    for (Aig n : leaves) vars.push_back(leaf_var(AigManager::node(n), group));
    SatLit one = convs[group]->lookup(mgr->aig_true());
    vars.push_back(one < 0 ? -one : one);
    auto lit = [&](int32_t x) { return x < 0 ? -vars[(size_t)-x] : vars[(size_t)x]; };
    const std::vector<int32_t>& ops = t.ops;
    for (size_t i = 0; i < ops.size();) {
        if (ops[i] == 0) {
            vars.push_back(sink->new_var());
            ++i;
            continue;
        }
        size_t n = (size_t)ops[i + 1];
        replay_clause.clear();
        for (size_t j = 0; j < n; ++j) replay_clause.push_back(lit(ops[i + 2 + j]));
        // Going through the sink makes the clause's variables members of this group.
        sink->add_clause(replay_clause);
        i += 2 + n;
    }
    SatLit r = lit(t.result);
    int v = r < 0 ? -r : r;
    sinks[group]->add_member(v);
    max_var = std::max({max_var, sink->max_var, v});
    return r;
}

void ItpManager::set_group(int var, int group) {
    sinks[group]->add_member(var);
    if (var > max_var) max_var = var;
}

// Asserts lit through a fresh variable a of the group. For a group outside b_groups, a bare unit
// clause on a shared variable would look like a clause of the other side in interpolant_base; the
// literal -a prevents that. The clauses bypass the sink, so the variable of lit gains no
// membership here.
void ItpManager::assert_in_group(SatLit lit, int group) {
    int a = solver->new_var();
    set_group(a, group);
    solver->add_clause(std::vector<SatLit>{a});
    solver->add_clause(std::vector<SatLit>{-a, lit});
}

bool ItpManager::solve(const std::vector<SatLit>& assumptions) { return solver->solve(assumptions); }

void ItpManager::gc() {
    for (CnfConv* c : convs) c->gc();
}

void ItpManager::setup_groups_mask(const std::vector<int>& groups) {
    // Members can lie above max_var, so the mask is sized by both.
    int top = max_var;
    for (int g : groups)
        for (int v : *group_vars[g]) top = std::max(top, v);
    mask.assign((size_t)top + 1, false);
    for (int g : groups)
        for (int v : *group_vars[g]) mask[(size_t)v] = true;
}

// Answers from the mask alone and ignores the list, so setup_groups_mask must have run for the
// same groups. Variables beyond the mask count as outside.
bool ItpManager::in_groups(SatLit l, const std::vector<int>&) const {
    size_t v = (size_t)(l < 0 ? -l : l);
    return v < mask.size() && mask[v];
}

// Returns 0 for a variable with no AIG leaf behind it, such as a gate. With an unrolling the leaf
// is mapped back to the model, so the interpolant speaks of model variables.
Aig ItpManager::getvar(SatLit l, ItpUnroll* unroll) {
    auto it = var_node.find(l < 0 ? -l : l);
    if (it == var_node.end()) return 0;
    Aig n = unroll ? unroll->base(it->second) : it->second;
    return l < 0 ? AigManager::aig_not(n) : n;
}

Aig ItpManager::interpolant(uint64_t root, const std::vector<int>& b_groups) {
    return interpolant_base(root, b_groups, nullptr);
}

// Labels the proof from its leaves up to root; the label of root is the interpolant between the
// remaining groups and b_groups. Take {a} and {-a, x} on the first side and {-x} on the second.
// Their labels are false, x and true; resolving on a gives false OR x, then resolving on x gives x
// AND true, so the result is x.
Aig ItpManager::interpolant_base(uint64_t root, const std::vector<int>& b_groups, ItpUnroll* unroll) {
    AigManager& target = unroll ? unroll->get_model()->aigmgr() : *mgr;
    setup_groups_mask(b_groups);
    auto lor = [&](Aig a, Aig b) { return AigManager::aig_not(target.aig_and(AigManager::aig_not(a), AigManager::aig_not(b))); };
    std::unordered_map<uint64_t, Aig> label;
    std::vector<uint64_t> st{root};
    while (!st.empty()) {
        uint64_t n = st.back();
        if (label.count(n)) {
            st.pop_back();
            continue;
        }
        if (solver->proof_is_res(n)) {
            uint64_t size = solver->proof_size(n);
            bool pushed = false;
            for (uint64_t i = 0; i < size; ++i) {
                SatLit p = 0;
                uint64_t c = 0;
                solver->proof_res(n, i, p, c);
                if (!label.count(c)) {
                    st.push_back(c);
                    pushed = true;
                }
            }
            // The node waits on the stack until its antecedents are labelled; shared parts of the
            // proof are labelled once.
            if (pushed) continue;
            st.pop_back();
            SatLit p = 0;
            uint64_t c = 0;
            // Antecedent 0 starts the chain and its pivot is not used; each later one is resolved
            // in on its pivot p.
            solver->proof_res(n, 0, p, c);
            Aig L = label[c];
            for (uint64_t i = 1; i < size; ++i) {
                solver->proof_res(n, i, p, c);
                // A pivot that occurs in b_groups joins the labels with AND, a pivot local to the
                // other side with OR.
                L = in_groups(p, b_groups) ? target.aig_and(L, label[c]) : lor(L, label[c]);
            }
            label[n] = L;
        } else {
            st.pop_back();
            Aig L = target.aig_false();
            // A clause counts as belonging to b_groups when all its variables do, whichever group
            // added it, and is labelled true. Otherwise its label is the OR of its literals over
            // b_groups variables, leaving out those with no AIG leaf.
            bool all_b = true;
            uint64_t size = solver->proof_size(n);
            for (uint64_t i = 0; i < size; ++i) {
                SatLit l = solver->proof_lit(n, i);
                if (in_groups(l, b_groups)) {
                    Aig e = getvar(l, unroll);
                    if (e) L = lor(L, e);
                } else {
                    all_b = false;
                }
            }
            label[n] = all_b ? target.aig_true() : L;
        }
    }
    return label[root];
}

}  // namespace grendal
