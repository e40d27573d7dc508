// Relational-to-functional pattern detection.
#include "aigic3/patterns.h"

#include <iostream>

#include "aigic3/model.h"

namespace grendal {

// Scans the model once and leaves the results in the public fields. find_init has to run before
// find_del_init and find_valid, since both give up while init_flag is unset.
PatternRel2Fn::PatternRel2Fn(Options& o, Model& m) : options(o), model(m) {
    // With several properties, or none, the index is -1 and find_valid returns without looking.
    prop_index = model.properties().size() == 1 ? 0 : -1;
    find_l2i_pairs();
    find_init();
    find_del_init();
    find_valid();
}

void PatternRel2Fn::find_l2i_pairs() {
    l2i.clear();
    for (Aig l : model.statevars()) {
        Aig n = AigManager::node(model.next_value(l));
        // The sign of the next value is dropped, so a latch storing a negated input counts too; of
        // two latches storing one input, the later wins.
        if (model.is_inputvar(n)) l2i[n] = AigManager::node(l);
    }
}

void PatternRel2Fn::find_init() {
    init_flag = false;
    for (Aig l : model.statevars())
        if (model.next_value(l) == model.aigmgr().aig_true()) {
            init_flag = true;
            init_latch = AigManager::node(l);
            return;
        }
}

void PatternRel2Fn::find_del_init() {
    del_init_flag = false;
    if (!init_flag) return;
    for (Aig l : model.statevars())
        if (model.next_value(l) == init_latch) {
            del_init_flag = true;
            del_init_latch = AigManager::node(l);
            return;
        }
}

void PatternRel2Fn::find_valid() {
    valid_flag = false;
    if (!init_flag || prop_index < 0) return;
    if ((size_t)prop_index >= model.properties().size()) {
        std::cout << "Specified a property index out of bouds" << std::endl;
        return;
    }
    AigManager& A = model.aigmgr();
    // The sign is dropped, so a conjunction and its negation both match.
    Aig p = AigManager::node(model.properties()[(size_t)prop_index].aig);
    if (A.is_const(p) || !AigManager::is_and(p)) return;
    Aig l = AigManager::left(p), r = AigManager::right(p), v;
    if (model.is_statevar(AigManager::node(l))) v = l;
    else if (model.is_statevar(AigManager::node(r))) v = r;
    else return;
    Aig n = model.next_value(AigManager::node(v));
    // By De Morgan, not(not(a and b) and not(c and d)) is (a and b) or (c and d), hence the
    // negated AND here and the two negated AND operands below.
    if (!AigManager::is_neg(n) || A.is_const(n) || !AigManager::is_and(n)) return;
    Aig q0 = AigManager::left(n), q1 = AigManager::right(n);
    for (Aig q : {q0, q1})
        if (!AigManager::is_neg(q) || A.is_const(q) || !AigManager::is_and(q)) return;
    valid_latch = v;
    valid_flag = true;
}

}  // namespace grendal
