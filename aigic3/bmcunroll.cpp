// CNF unrolling for the bounded engines.
#include "aigic3/bmcunroll.h"

#include <algorithm>

#include "aigic3/model.h"
#include "aigic3/satsolver.h"
#include "aigic3/unroll.h"

namespace grendal {

// Builds a model's CNF in a solver step by step, by one of two schemes. Functional mode asks the
// unroller for AIG cones per step and keeps one converter, with frozen variables, for the whole
// run. Relational mode copies a clause template per step, and its converter holds the labels of
// the current step alone. The order is get_init, then get_trans and next for each further step:
// get_trans gives the next-state nodes solver variables, and next takes these over as the latches
// of the new step. Targets are encoded at the current step, held in counter.
BmcCnfUnroll::BmcCnfUnroll(Model* m, SatSolver* s, bool rel, bool simple)
    : model(m), solver(s), relational(rel), cnf_simple(simple) {
    if (!relational) {
        unroller = new ModelUnroll(model, true);
        // Later steps refer to nodes converted at earlier ones, so every
        // variable the converter makes stays frozen.
        conv = new CnfConv(&unroller->dest(), solver, cnf_simple, true, false);
    }
}

BmcCnfUnroll::~BmcCnfUnroll() {
    delete conv;
    delete unroller;
    delete trans;
}

CnfConv* BmcCnfUnroll::new_conv(CnfSink* sink) {
    return new CnfConv(model->aig_manager_ptr(), sink, cnf_simple, false, false);
}

std::vector<int>& BmcCnfUnroll::history(Aig x) {
    size_t i = (size_t)AigManager::var_index(x);
    if (i >= hist.size()) hist.resize(i + 1);
    return hist[i];
}

// The clauses read "not g or X" for a fresh g, so the initial values and the step 0 constraint
// bind once g is true.
SatLit BmcCnfUnroll::get_init() {
    SatLit g = solver->new_var();
    std::vector<SatLit> c(2);
    c[0] = -g;
    if (!relational) {
        for (Aig l : model->statevars()) {
            c[1] = conv->clausify(unroller->unroll(model->init_formula(l), 0));
            solver->add_clause(c);
        }
        c[1] = conv->clausify(unroller->unroll(model->constraint(), 0));
        solver->add_clause(c);
        return g;
    }
    delete conv;
    conv = new_conv(solver);
    if (hist.size() < (size_t)model->next_var_index) hist.resize((size_t)model->next_var_index);
    auto add_var = [&](Aig x) {
        int v = solver->new_var();
        history(x).push_back(v);
        conv->set_label(x, v);
        solver->set_frozen(v, true);
    };
    // Latches and inputs are labelled before the formulas are clausified; otherwise the walk would
    // make variables for them that history does not hold.
    for (Aig l : model->statevars()) add_var(l);
    for (Aig i : model->inputs()) add_var(i);
    for (Aig l : model->statevars()) {
        c[1] = conv->clausify(model->init_formula(l));
        solver->add_clause(c);
    }
    c[1] = conv->clausify(model->constraint());
    solver->add_clause(c);
    return g;
}

int BmcCnfUnroll::template_var(Aig v) {
    int& t = trans->var_of(AigManager::var_index(v));
    if (!t) t = trans->new_var();
    return t;
}

void BmcCnfUnroll::get_trans() {
    if (!relational) return;
    if (!trans) {
        trans = new BmcCnfSink();
        CnfConv* tc = new_conv(trans);
        for (Aig l : model->statevars()) {
            tc->set_label(l, template_var(l));
            Aig n = model->next(l);
            tc->set_label(n, template_var(n));
        }
        for (Aig i : model->inputs()) tc->set_label(i, template_var(i));
        SatLit r = tc->clausify(model->trans_relation());
        trans->add_clause(r);
        delete tc;
    }
    // Slots name solver variables of one step; a leftover would make two steps share auxiliary
    // variables.
    std::fill(trans->step_map.begin(), trans->step_map.end(), 0);
    // A latch or input made after the template was built gets its template
    // variable (and its renaming slot) now.
    auto slot = [&](Aig v) -> int& { return trans->step_var(template_var(v)); };
    for (Aig l : model->statevars()) {
        slot(l) = history(l).back();
        Aig n = model->next(l);
        int& rn = slot(n);
        // The converter remembers the variable of n, and next() looks it up there: if it is 17
        // here, 17 is also l's variable at the next step.
        SatLit s = conv->clausify(n);
        int sv = s < 0 ? -s : s;
        rn = sv;
        solver->set_frozen(sv, true);
    }
    for (Aig i : model->inputs()) slot(i) = history(i).back();
    std::vector<SatLit> cl;
    for (const auto& tcl : trans->clauses) {
        cl.clear();
        for (SatLit t : tcl) {
            // An unmapped template variable gets a fresh solver variable that later clauses of
            // this copy share. With 3 mapped to 17 and 5 unmapped, (-3 5) becomes (-17 v) for a
            // new v.
            int& v = trans->step_var(t < 0 ? -t : t);
            if (!v) v = solver->new_var();
            cl.push_back(t < 0 ? -v : v);
        }
        solver->add_clause(cl);
    }
}

void BmcCnfUnroll::next() {
    ++counter;
    if (!relational) {
        SatLit c = conv->clausify(unroller->unroll(model->constraint(), counter));
        solver->add_clause(c);
        conv->gc();
        return;
    }
    CnfConv* old = conv;
    conv = new_conv(solver);
    for (Aig l : model->statevars()) {
        SatLit c = old ? old->lookup(model->next(l)) : satLit_Undef;
        if (c == satLit_Undef) c = solver->new_var();
        int v = c < 0 ? -c : c;
        history(l).push_back(v);
        conv->set_label(l, v);
        solver->set_frozen(v, true);
    }
    for (Aig i : model->inputs()) {
        int v = solver->new_var();
        history(i).push_back(v);
        conv->set_label(i, v);
        solver->set_frozen(v, true);
    }
    delete old;
}

// Relational mode reads the recorded variables and ignores clausify; a step not yet built gives
// satLit_Undef. In functional mode the same result means that the cone has no variable and
// clausify was false.
SatLit BmcCnfUnroll::lit(Aig x, int k, bool clausify) {
    if (!relational) {
        Aig u = unroller->unroll(x, k);
        return clausify ? conv->clausify(u) : conv->lookup(u);
    }
    std::vector<int>& h = history(x);
    if ((size_t)k >= h.size()) return satLit_Undef;
    return h[(size_t)k];
}

SatLit BmcCnfUnroll::get_target(Aig a) {
    if (!relational) return conv->clausify(unroller->unroll(a, counter));
    return conv->clausify(a);
}

SatLit BmcCnfUnroll::get_prop(uint64_t index) { return get_target(model->prop_formula((size_t)index)); }

}  // namespace grendal
