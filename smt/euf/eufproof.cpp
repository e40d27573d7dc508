/*
 * Releases the sub-proofs held by chain and congruence nodes, picks the two sides an EqNeq states,
 * and lets an EqConflict keep just its literals until compute asks the solver for the real tree.
 */
#include "smt/euf/eufproof.h"

#include "smt/euf/eufsolver.h"
#include "smt/terms/termmanager.h"

#include <utility>

namespace trux {
namespace euf {

EqTrans::~EqTrans()
{
    for (EqProof *p : steps)
        proof::release(p);
}

EqCongr::~EqCongr()
{
    for (EqProof *p : args)
        proof::release(p);
}

const Term_ *EqNeq::get_left() const
{
    return other ? atom : atom->children[0];
}

const Term_ *EqNeq::get_right() const
{
    return other ? other : atom->children[1];
}

EqConflict::EqConflict(Solver *s, const std::vector<const Term_ *> &lits) : solver(s), literals(lits)
{
    // front and back are undefined on an empty vector, hence the test.
    if (!literals.empty())
        std::swap(literals.front(), literals.back());
}

EqConflict::EqConflict(Solver *s, const Term_ *atom, const std::vector<const Term_ *> &lits) : solver(s)
{
    literals.reserve(lits.size() + 1);
    literals = lits;
    literals.push_back(s->get_term_manager().make_not(atom));
}

EqProof *EqConflict::compute()
{
    return solver->get_real_proof(this);
}

} // namespace euf
} // namespace trux
