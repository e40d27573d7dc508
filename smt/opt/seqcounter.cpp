// Sequential unary counter (Sinz, CP 2005) over the inputs of one weight.
#include "smt/opt/seqcounter.h"

#include "smt/opt/optenvironment.h"
#include "smt/terms/termmanager.h"

namespace trux {
namespace opt {

SeqCounter::SeqCounter(OptEnvironment *e, const Term_ *out, const Term_ *w)
    : Circuit(e, out, w), false_term(e->get_term_manager()->false_term)
{
}

// Adds one row to a triangular table in which reg(i, j) says that at least j of the first i inputs
// are true. For a third input c, reg(3, 2) is (c and reg(2, 1)) or reg(2, 2).
void SeqCounter::push_clause(const Term_ *x)
{
    size_t m = num_inputs;
    num_inputs = m + 1;
    pending = nullptr;
    if (m == 0) {
        // With one input, "at least one" is the input itself, so no constant is needed.
        registers.push_back(x);
        return;
    }
    for (size_t j = 1; j <= m + 1; ++j) {
        const Term_ *r = mgr->make_constant(mgr->make_unique_symbol(".s_i_j", mgr->bool_type));
        const Term_ *d;
        if (j == 1) {
            d = mgr->make_or(x, reg(m, 1));
        } else {
            // The previous row ends at m, and m inputs cannot contain m + 1 true ones, hence
            // false.
            const Term_ *above = j <= m ? reg(m, j) : false_term;
            d = mgr->make_or(mgr->make_and(x, reg(m, j - 1)), above);
        }
        env->assert_formula(mgr->make_iff(r, d));
        registers.push_back(r);
    }
}

// The removed registers' definitions go with the environment's own pop.
void SeqCounter::pop_clause()
{
    --num_inputs;
    // Rows 1 to n hold n(n + 1)/2 registers: going from 3 inputs to 2 keeps 3 of 6. Only the
    // newest input can be removed.
    registers.resize(num_inputs * (num_inputs + 1) / 2);
    pending = nullptr;
}

bool SeqCounter::has_pending_push(const Term_ *&out)
{
    if (num_inputs == 0) return false;
    // The connector is kept between calls; adding or removing an input clears it, because the
    // output row changes.
    if (!pending) {
        std::vector<const Term_ *> o;
        for (size_t j = 1; j <= num_inputs; ++j) o.push_back(reg(num_inputs, j));
        pending = circuit_connector(make_circuit_bounded(num_inputs), o);
    }
    out = pending;
    return true;
}

} // namespace opt
} // namespace trux
