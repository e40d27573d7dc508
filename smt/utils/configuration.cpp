// Section constructors of the configuration record and record copying.
#include "smt/utils/configuration.h"

namespace trux {

Configuration::Debug::Debug(Configuration *p) : parent(p) {}
Configuration::Preprocessor::Preprocessor(Configuration *p) : parent(p) {}
Configuration::Dpll::Preprocessor::Preprocessor(Dpll *p) : parent(p) {}
Configuration::Dpll::Dpll(Configuration *p) : preprocessor(this), parent(p) {}

void Configuration::Dpll::copy_to(Dpll *target) const
{
    if (target != this) {
        *target = *this;
    }
    target->preprocessor.parent.set(target);
}

Configuration::Theory::Euf::Euf(Theory *p) : theory(p) {}
Configuration::Theory::La::La(Theory *p) : parent(p) {}
Configuration::Theory::Arr::Arr(Theory *p) : theory(p) {}

// The nested DPLL engine of the lazy bit-vector solver is linked to the
// whole record and never picks random branches by default.
Configuration::Theory::Bv::Bv(Theory *p) : lazydpll(p->parent.get()), parent(p)
{
    lazydpll.branching_random_frequency = 0;
}

// Floating-point bit-blasting goes through logic synthesis and uses a
// Glucose-style inner DPLL.
Configuration::Theory::Fp::Fp(Theory *p) : bv(p), parent(p)
{
    bv.bit_blast_mode = 2;
    bv.lazydpll.restart_strategy = 3;
    bv.lazydpll.branching_random_frequency = 0.01;
    bv.lazydpll.branching_cache_phase = 1;
    bv.lazydpll.glucose_var_activity = true;
    bv.lazydpll.glucose_learnt_minimization = true;
}

Configuration::Theory::Na::Na(Theory *p) : parent(p) {}

Configuration::Theory::Theory(Configuration *p)
    : parent(p), euf(this), la(this), arr(this), bv(this), fp(this), na(this)
{
}

Configuration::Printer::Printer(Configuration *p) : parent(p) {}
Configuration::Optimization::Dpll::Dpll(Optimization *p) : parent(p) {}
Configuration::Optimization::MaxDpll::MaxDpll(Optimization *p) : parent(p) {}
Configuration::Optimization::Optimization(Configuration *p) : parent(p), dpll(this), max_dpll(this) {}

Configuration::Configuration()
    : debug(this), preprocessor(this), dpll(this), theory(this), printer(this), optimization(this)
{
}

Configuration::Configuration(const Configuration &other) : Configuration()
{
    other.copy_to(this);
}

Configuration::~Configuration() = default;

void Configuration::copy_to(Configuration *target) const
{
    if (target != this) {
        *target = *this;
    }
    // Assignment never copies links; set them anyway so that the target is
    // self-contained whatever happened to it before.
    Configuration *t = target;
    t->debug.parent.set(t);
    t->preprocessor.parent.set(t);
    t->dpll.parent.set(t);
    t->dpll.preprocessor.parent.set(&t->dpll);
    t->theory.parent.set(t);
    Theory &th = t->theory;
    th.euf.theory.set(&th);
    th.la.parent.set(&th);
    th.arr.theory.set(&th);
    th.bv.parent.set(&th);
    th.bv.lazydpll.parent.set(t);
    th.bv.lazydpll.preprocessor.parent.set(&th.bv.lazydpll);
    th.fp.parent.set(&th);
    th.fp.bv.parent.set(&th);
    th.fp.bv.lazydpll.parent.set(t);
    th.fp.bv.lazydpll.preprocessor.parent.set(&th.fp.bv.lazydpll);
    th.na.parent.set(&th);
    t->printer.parent.set(t);
    t->optimization.parent.set(t);
    t->optimization.dpll.parent.set(&t->optimization);
    t->optimization.max_dpll.parent.set(&t->optimization);
}

} // namespace trux
