// Dynamic Ackermannisation: congruence steps that keep appearing in the
// explanations behind conflicts are handed to the CDCL engine as Ackermann
// lemmas (equal arguments imply equal applications), so that the engine
// can branch on the argument equalities and learn from them.
#include "smt/euf/eufsolverinterface.h"

#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"

#include <algorithm>

namespace trux {

// The threshold and the limit are unsigned 32-bit counts, compared with
// the 64-bit totals kept here.
static uint64_t as_count(unsigned v)
{
    return v;
}

void EufSolverInterface::enqueue_dyn_ack_lemmas()
{
    if (config->dyn_ack_limit != 0 && active_dyn_acks >= as_count(config->dyn_ack_limit))
        return;
    const auto &rec = solver.recorded_congruences;
    size_t n;
    if (config->dyn_ack == 1)
        n = (solver.congr_without_reasons && !rec.empty()) ? 1 : 0;
    else
        n = rec.size();
    for (size_t i = 0; i < n; ++i) {
        const TermPair &p = rec[i];
        DynAckInfo &info = dyn_ack_info[p];
        if (info.active)
            continue;
        ++info.count;
        if (info.count != as_count(config->dyn_ack_threshold))
            continue;
        if (term_manager->is_uninterpreted_function(p.first->symbol)) {
            dyn_ack_queue.push_back(p);
        } else {
            int tag = term_manager->get_tag(p.first->symbol);
            if (!dyn_ack_tags.empty() && dyn_ack_tags.count(tag))
                dyn_ack_queue.push_back(p);
        }
    }
}

uint64_t EufSolverInterface::make_dyn_ack_lemma(const TermPair &p, std::vector<TheoryLit> &out)
{
    uint64_t id = new_dyn_ack_id();
    const Term_ *a = p.first, *b = p.second;
    dyn_ack_info[p].active = true;
    dyn_ack_lemmas[id] = p;
    size_t first = out.size();
    for (uint64_t i = 0; i < a->symbol->arity; ++i) {
        const Term_ *e = term_manager->make_equal(a->children[i], b->children[i]);
        if (e->symbol != term_manager->true_term->symbol)
            out.push_back(TheoryLit(e, true));
    }
    if (a->symbol->get_output_type() != term_manager->bool_type) {
        out.push_back(TheoryLit(term_manager->make_equal(a, b), false));
        return id;
    }
    twin_lemma.assign(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
    twin_lemma_id = new_dyn_ack_id();
    out.push_back(TheoryLit(a, true));
    out.push_back(TheoryLit(b, false));
    twin_lemma.push_back(TheoryLit(b, true));
    twin_lemma.push_back(TheoryLit(a, false));
    TermPair rev(b, a);
    DynAckInfo &ri = dyn_ack_info[rev];
    ri.active = true;
    ri.count = dyn_ack_info[p].count;
    dyn_ack_lemmas[twin_lemma_id] = rev;
    return id;
}

// Transitivity steps a = b, b = c of the last conflict explanation are
// counted by their pair of atoms; at the dynamic-Ackermann threshold the
// lemma a = b & b = c -> a = c is queued (once while it is active). The
// missing equality a = c becomes an interface atom when it is new, so the
// engine can learn it (diamond chains need both ways of each link).
void EufSolverInterface::enqueue_transitivity_lemmas()
{
    uint64_t limit = std::max<uint64_t>(as_count(config->dyn_ack_limit), 4 * told_equalities);
    if (config->dyn_ack_limit != 0 && active_trans_lemmas >= limit)
        return;
    for (const euf::Solver::TransStep &t : solver.recorded_transitivity) {
        TermPair key = t.ab->id < t.bc->id ? TermPair(t.ab, t.bc) : TermPair(t.bc, t.ab);
        DynAckInfo &info = trans_info[key];
        if (info.active)
            continue;
        if (++info.count == as_count(config->dyn_ack_threshold)) {
            info.active = true;
            trans_queue.push_back(t);
        }
    }
}

TheorySolver::LemmaResult EufSolverInterface::get_lemma(std::vector<TheoryLit> &out)
{
    if (twin_lemma.empty() && dyn_ack_queue.empty() && !trans_queue.empty()) {
        euf::Solver::TransStep t = trans_queue.front();
        trans_queue.pop_front();
        uint64_t id = new_dyn_ack_id();
        trans_lemmas[id] = t;
        // The missing equality: an existing atom in either orientation, else
        // the canonical one.
        const Term_ *ac = term_manager->make_equal(t.a, t.c);
        if (!solver.has_node(ac)) {
            const Term_ *ca = term_manager->make_equal(t.c, t.a);
            ac = solver.has_node(ca) ? ca : make_interface_equality(term_manager, t.a, t.c);
        }
        out.push_back(TheoryLit(t.ab, true));
        out.push_back(TheoryLit(t.bc, true));
        out.push_back(TheoryLit(ac, false));
        ++trans_lemmas_generated;
        ++active_trans_lemmas;
        LemmaResult r;
        r.handle = reinterpret_cast<void *>(static_cast<uintptr_t>(id));
        r.flags = LemmaResult::LEMMA_INTERFACE_EQ;
        r.term = nullptr;
        return r;
    }
    uint64_t id;
    if (twin_lemma.empty()) {
        TermPair p = dyn_ack_queue.front();
        dyn_ack_queue.pop_front();
        id = make_dyn_ack_lemma(p, out);
    } else {
        out.swap(twin_lemma);
        twin_lemma.clear();
        id = twin_lemma_id;
        twin_lemma_id = 0;
    }
    ++dyn_acks_generated;
    ++active_dyn_acks;
    if (active_dyn_acks >= as_count(config->dyn_ack_limit))
        dyn_ack_queue.clear();
    LemmaResult r;
    r.handle = reinterpret_cast<void *>(static_cast<uintptr_t>(id));
    r.flags = LemmaResult::LEMMA_INTERFACE_EQ;
    r.term = nullptr;
    return r;
}

proof::Proof *EufSolverInterface::get_lemma_proof(void *handle)
{
    uint64_t id = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
    auto t = trans_lemmas.find(id);
    if (t != trans_lemmas.end()) {
        const euf::Solver::TransStep &s = t->second;
        auto *p = new euf::EqTrans(s.a, s.c);
        p->steps.push_back(solver.make_hyp_proof(s.ab));
        p->steps.push_back(solver.make_hyp_proof(s.bc));
        return p;
    }
    const TermPair &p = dyn_ack_lemmas[id];
    return new euf::EqDynAck(p.first, p.second);
}

void EufSolverInterface::retract_lemma(void *handle)
{
    uint64_t id = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
    auto t = trans_lemmas.find(id);
    if (t != trans_lemmas.end()) {
        const euf::Solver::TransStep &s = t->second;
        trans_info.erase(s.ab->id < s.bc->id ? TermPair(s.ab, s.bc) : TermPair(s.bc, s.ab));
        trans_lemmas.erase(id);
        --active_trans_lemmas;
        return;
    }
    auto it = dyn_ack_lemmas.find(id);
    if (it == dyn_ack_lemmas.end())
        return;
    dyn_ack_info.erase(it->second);
    dyn_ack_lemmas.erase(id);
    --active_dyn_acks;
    ++dyn_acks_deleted;
}

} // namespace trux
