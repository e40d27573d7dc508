/*
 * Keeps for each key term the three terms of its split, and announces the two equalities that come
 * out of it to a classifier, one for A and one for B. A split is announced when it is inserted, or
 * later when a classifier is attached. Attaching null detaches the current one and keeps the
 * entries.
 */
#include "smt/dpll/eqitpmap.h"

#include "smt/itp/tclassifier.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"

#include <iostream>

namespace trux {
namespace itp {

void EqItpMap::register_halves(const EqItpInfo &info)
{
    classifier->add_A_atom(make_interface_equality(mgr, info.a_term, info.c_term));
    classifier->add_B_atom(make_interface_equality(mgr, info.b_term, info.c_term));
}

void EqItpMap::insert(const Term_ *key, const EqItpInfo &info)
{
    entries[key] = info;
    if (classifier)
        register_halves(info);
}

void EqItpMap::set_classifier(TheoryAtomClassifier *c)
{
    // Attaching the same classifier twice would announce the halves again.
    if (c == classifier)
        return;
    classifier = c;
    if (!c)
        return;
    for (auto &e : entries)
        register_halves(e.second);
}

std::ostream &EqItpMap::debug_dump()
{
    std::ostream &o = std::cout;
    o << "BEGING EQ ITP MAP\n";
    for (auto &e : entries) {
        o << outterm{mgr, e.first} << " ->" << "\n    A: " << outterm{mgr, e.second.a_term} << "\n    B: "
          << outterm{mgr, e.second.b_term} << "\n    C: " << outterm{mgr, e.second.c_term} << "\n";
    }
    o << "END EQ ITP MAP" << std::endl;
    return o;
}

} // namespace itp
} // namespace trux
