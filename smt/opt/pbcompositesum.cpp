// Composite soft-formula sums: circuits per weight, sequential counters and
// odd-even merge sorting networks (Batcher, AFIPS 1968), and the connector
// that ties a circuit's output to the count of its true outputs.
#include "smt/opt/pbcompositesum.h"

#include "smt/opt/optenvironment.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace trux {
namespace opt {

// Numbers the output constants .pb_circ_0, .pb_circ_1, ... of all
// environments of the process.
static uint32_t circuit_counter = 0;

Circuit::Circuit(OptEnvironment *e, const Term_ *out, const Term_ *w)
    : env(e), mgr(e->get_term_manager()), out_term(out), weight(w), zero(mgr->make_number(0))
{
    non_negative = mgr->make_leq(zero, weight) == mgr->true_term;
}

static const Term_ *times(TermManager *mgr, const Term_ *w, size_t k)
{
    return mgr->make_times(w, mgr->make_number(static_cast<int>(k)));
}

const Term_ *Circuit::make_circuit_bounded(size_t n)
{
    const Term_ *t = out_term;
    if (n == 0) return mgr->make_equal(t, zero);
    const Term_ *m = times(mgr, weight, n);
    if (non_negative) return mgr->make_and(mgr->make_leq(zero, t), mgr->make_leq(t, m));
    return mgr->make_and(mgr->make_leq(m, t), mgr->make_leq(t, zero));
}

const Term_ *Circuit::circuit_connector(const Term_ *acc, const std::vector<const Term_ *> &o)
{
    const Term_ *t = out_term;
    for (size_t j = 1; j <= o.size(); ++j) {
        const Term_ *lo = times(mgr, weight, j - 1), *hi = times(mgr, weight, j);
        const Term_ *p, *q;
        if (non_negative) {
            p = mgr->make_leq(hi, t);
            q = mgr->make_leq(t, lo);
        } else {
            p = mgr->make_leq(t, hi);
            q = mgr->make_leq(lo, t);
        }
        const Term_ *oj = o[j - 1];
        acc = mgr->make_and(acc, mgr->make_or(mgr->make_not(oj), p));
        acc = mgr->make_and(acc, mgr->make_or(oj, q));
        acc = mgr->make_and(acc, mgr->make_or(mgr->make_not(p), mgr->make_not(q)));
        if (j >= 2) acc = mgr->make_and(acc, mgr->make_or(mgr->make_not(oj), o[j - 2]));
    }
    return acc;
}

// ---------------------------------------------------------------- sequential counter

void SeqCounter::push_clause(const Term_ *x)
{
    size_t m = num_inputs;
    num_inputs = m + 1;
    pending = nullptr;
    if (m == 0) {
        registers.push_back(x);
        return;
    }
    bool was = env->is_optimizing();
    env->set_optimizing(true);
    for (size_t j = 1; j <= m + 1; ++j) {
        const Term_ *r = mgr->make_constant(mgr->make_unique_symbol(".s_i_j", mgr->bool_type));
        const Term_ *d;
        if (j == 1) {
            d = mgr->make_or(x, reg(m, 1));
        } else {
            const Term_ *above = j <= m ? reg(m, j) : mgr->false_term;
            d = mgr->make_or(mgr->make_and(x, reg(m, j - 1)), above);
        }
        env->assert_formula(mgr->make_iff(r, d));
        registers.push_back(r);
    }
    env->set_optimizing(was);
}

void SeqCounter::pop_clause()
{
    --num_inputs;
    registers.resize(num_inputs * (num_inputs + 1) / 2);
    pending = nullptr;
}

bool SeqCounter::has_pending_push(const Term_ *&out)
{
    if (num_inputs == 0) return false;
    if (!pending) {
        std::vector<const Term_ *> o;
        for (size_t j = 1; j <= num_inputs; ++j) o.push_back(reg(num_inputs, j));
        pending = circuit_connector(make_circuit_bounded(num_inputs), o);
    }
    out = pending;
    return true;
}

// ---------------------------------------------------------------- sorting network

void CardConstr::push_clause(const Term_ *x)
{
    inputs.push_back(x);
    pending = nullptr;
}

void CardConstr::pop_clause()
{
    inputs.pop_back();
    pending = nullptr;
}

bool CardConstr::has_pending_push(const Term_ *&out)
{
    if (inputs.empty()) return false;
    if (!pending) {
        acc = make_circuit_bounded(inputs.size());
        std::vector<const Term_ *> sorted = sorting_network(inputs);
        pending = circuit_connector(acc, sorted);
    }
    out = pending;
    return true;
}

void CardConstr::two_comparator(const Term_ *a, const Term_ *b, std::vector<const Term_ *> &out)
{
    const Term_ *y1 = mgr->make_constant(mgr->make_unique_symbol(".cc_y_1", mgr->bool_type));
    const Term_ *y2 = mgr->make_constant(mgr->make_unique_symbol(".cc_y_2", mgr->bool_type));
    out.push_back(y1);
    out.push_back(y2);
    const Term_ *t = mgr->make_and(mgr->make_or(b, mgr->make_not(y2)),
                                   mgr->make_or(mgr->make_or(a, b), mgr->make_not(y1)));
    t = mgr->make_and(mgr->make_or(a, mgr->make_not(y2)), t);
    t = mgr->make_and(mgr->make_or(mgr->make_not(mgr->make_and(a, b)), y2), t);
    t = mgr->make_and(mgr->make_or(mgr->make_not(b), y1), t);
    t = mgr->make_and(mgr->make_or(mgr->make_not(a), y1), t);
    acc = mgr->make_and(acc, t);
}

std::vector<const Term_ *> CardConstr::merge_network(std::vector<const Term_ *> a, std::vector<const Term_ *> b)
{
    std::vector<const Term_ *> res;
    for (;;) {
        if (a.size() == 1 && b.size() == 1) {
            two_comparator(a[0], b[0], res);
            return res;
        }
        if (a.empty()) return b;
        if (b.empty()) return a;
        if (a.size() % 2 == 1 && b.size() % 2 == 0) {
            std::swap(a, b);
            continue;
        }
        break;
    }
    std::vector<const Term_ *> ae, be, ao, bo;
    for (size_t i = 0; i < a.size(); ++i) (i % 2 == 0 ? ae : ao).push_back(a[i]);
    for (size_t i = 0; i < b.size(); ++i) (i % 2 == 0 ? be : bo).push_back(b[i]);
    std::vector<const Term_ *> v = merge_network(ae, be);
    std::vector<const Term_ *> w = merge_network(ao, bo);
    res.push_back(v[0]);
    size_t k = std::min(v.size() - 1, w.size());
    for (size_t i = 0; i < k; ++i) two_comparator(w[i], v[i + 1], res);
    bool a_even = a.size() % 2 == 0, b_even = b.size() % 2 == 0;
    if (a_even && b_even) {
        res.push_back(w.back());
    } else if (!a_even && !b_even) {
        res.push_back(v.back());
    }
    return res;
}

std::vector<const Term_ *> CardConstr::sorting_network(const std::vector<const Term_ *> &in)
{
    if (in.size() == 1) return in;
    if (in.size() == 2) return merge_network({in[0]}, {in[1]});
    size_t h = in.size() / 2;
    std::vector<const Term_ *> l(in.begin(), in.begin() + static_cast<long>(h));
    std::vector<const Term_ *> r(in.begin() + static_cast<long>(h), in.end());
    std::vector<const Term_ *> sl = sorting_network(l);
    std::vector<const Term_ *> sr = sorting_network(r);
    return merge_network(sl, sr);
}

// ---------------------------------------------------------------- composite sum

bool PBCompositeSum::TermLt::operator()(const Term_ *a, const Term_ *b) const { return a->id < b->id; }

PBCompositeSum::PBCompositeSum(OptEnvironment *e, const Term_ *id) : PBSum(e, id)
{
    const Configuration::Optimization &o = e->get_config().optimization;
    circuit_kind = o.pb_sum_encoding;
    circuit_bound = static_cast<size_t>(static_cast<long>(o.pb_circuit_size_limit));
    bounded_circuits = circuit_bound != 0 && circuit_kind == 1;
}

PBCompositeSum::~PBCompositeSum()
{
    for (auto &c : circuits) {
        for (Circuit *x : c.second) delete x;
    }
}

Circuit *PBCompositeSum::new_circuit(const Term_ *w)
{
    std::string name = ".pb_circ_" + std::to_string(circuit_counter++);
    const Term_ *t = mgr->make_constant(mgr->make_unique_symbol(name, w->symbol->get_output_type()));
    Circuit *c;
    if (circuit_kind == 1) {
        c = new SeqCounter(env, t, w);
    } else {
        c = new CardConstr(env, t, w);
    }
    circuit_sum = circuit_sum ? mgr->make_plus(circuit_sum, t) : t;
    return c;
}

void PBCompositeSum::do_push_soft_clause(const Entry &e)
{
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

void PBCompositeSum::do_pop_soft_clause(const Entry &e)
{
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

void PBCompositeSum::push()
{
    PBSum::push();
    if (circuit_sum) saved_sums.push_back(circuit_sum);
}

void PBCompositeSum::pop()
{
    PBSum::pop();
    if (saved_sums.empty()) {
        circuit_sum = nullptr;
    } else {
        circuit_sum = saved_sums.back();
        saved_sums.pop_back();
    }
}

const Term_ *PBCompositeSum::pending_definition()
{
    if (!circuit_sum) return mgr->make_equal(id_term, zero);
    const Term_ *out = mgr->make_equal(id_term, circuit_sum);
    for (auto &c : circuits) {
        for (Circuit *x : c.second) {
            const Term_ *p;
            if (x->has_pending_push(p)) out = mgr->make_and(out, p);
        }
    }
    return out;
}

} // namespace opt
} // namespace trux
