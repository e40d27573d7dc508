// Composite soft-formula sums: circuits per weight, their output constants
// summed into the id term.
#include "smt/opt/pbcompositesum.h"

#include "smt/opt/cardconstr.h"
#include "smt/opt/optenvironment.h"
#include "smt/opt/seqcounter.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <cstdint>
#include <string>

namespace trux {
namespace opt {

// Numbers the output constants .pb_circ_0, .pb_circ_1, ... of all
// environments of the process.
static uint32_t circuit_counter = 0;

// Weights in the order of their terms' ids: a fixed order for the
// conjuncts of the pending definition.
bool PBCompositeSum::TermLt::operator()(const Term_ *a, const Term_ *b) const { return a->id < b->id; }

PBCompositeSum::PBCompositeSum(OptEnvironment *e, const Term_ *id) : PBSum(e, id)
{
    const Configuration::Optimization &o = e->get_config().optimization;
    circuit_kind = o.pb_sum_encoding;
    circuit_bound = static_cast<size_t>(static_cast<int64_t>(o.pb_circuit_size_limit));
    bounded_circuits = circuit_bound != 0 && circuit_kind == 1;
}

PBCompositeSum::~PBCompositeSum()
{
    for (auto &c : circuits) {
        for (Circuit *x : c.second) delete x;
    }
}

const std::vector<Circuit *> *PBCompositeSum::get_circuits(const Term_ *w) const
{
    auto it = circuits.find(w);
    return it == circuits.end() ? nullptr : &it->second;
}

// The weight variable of the shared step is not used here: the circuits
// count the violated literals of each weight.
void PBCompositeSum::assert_soft_formula(const Term_ *clause, const Term_ *weight)
{
    const Term_ *l = nullptr, *nl = nullptr, *x = nullptr, *d = nullptr;
    if (do_assert_soft_formula(clause, weight, l, nl, x, d)) env->assert_formula(d);
}

Circuit *PBCompositeSum::new_circuit(const Term_ *w)
{
    std::string name = ".pb_circ_" + std::to_string(circuit_counter++);
    const Term_ *t = mgr->make_constant(mgr->make_unique_symbol(name, w->symbol->get_output_type()));
    env->protect_term(t);
    Circuit *c;
    if (circuit_kind == 1) {
        c = new SeqCounter(env, t, w);
    } else {
        c = new CardConstr(env, t, w);
    }
    circuit_sum = circuit_sum ? mgr->make_plus(circuit_sum, t) : t;
    return c;
}

void PBCompositeSum::do_push_soft_clause(const SoftEntry &e)
{
    PBSum::do_push_soft_clause(e);
    const Term_ *l = e.first, *w = e.second;
    if (l == mgr->true_term) return;
    std::vector<Circuit *> &list = circuits[w];
    Circuit *c;
    if (list.empty() || (bounded_circuits && list.back()->size() > circuit_bound)) {
        c = new_circuit(w);
        list.push_back(c);
    } else {
        c = list.back();
    }
    c->push_clause(mgr->make_not(l));
}

void PBCompositeSum::do_pop_soft_clause(const SoftEntry &e)
{
    PBSum::do_pop_soft_clause(e);
    const Term_ *l = e.first, *w = e.second;
    if (l == mgr->true_term) return;
    std::vector<Circuit *> &list = circuits[w];
    if (list.empty()) return;
    list.back()->pop_clause();
    if (list.back()->is_empty()) {
        delete list.back();
        list.pop_back();
    }
}

bool PBCompositeSum::has_pending_push(const Term_ *&out)
{
    if (!circuit_sum) {
        out = mgr->make_equal(id_term, zero);
        return true;
    }
    out = mgr->make_equal(id_term, circuit_sum);
    for (auto &c : circuits) {
        for (Circuit *x : c.second) {
            const Term_ *p = nullptr;
            if (x->has_pending_push(p)) out = mgr->make_and(out, p);
        }
    }
    return true;
}

void PBCompositeSum::push()
{
    PBSum::push();
    saved_sums.save(circuit_sum);
}

void PBCompositeSum::pop()
{
    PBSum::pop();
    circuit_sum = saved_sums.restore();
}

} // namespace opt
} // namespace trux
