// Dynamic Ackermannisation: congruence steps that keep appearing in the
// explanations behind conflicts are handed to the CDCL engine as Ackermann
// lemmas (equal arguments imply equal applications), so that the engine
// can branch on the argument equalities and learn from them.
#include "smt/euf/eufsolverinterface.h"

#include "smt/terms/termmanager.h"

namespace trux {

void EufSolverInterface::enqueue_dyn_ack_lemmas()
{
    if (config->dyn_ack_limit != 0 && active_dyn_acks >= config->dyn_ack_limit)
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
        if (info.count != static_cast<uint64_t>(config->dyn_ack_threshold))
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

TheorySolver::LemmaResult EufSolverInterface::get_lemma(std::vector<TheoryLit> &out)
{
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
    if (active_dyn_acks >= config->dyn_ack_limit)
        dyn_ack_queue.clear();
    LemmaResult r;
    r.handle = reinterpret_cast<void *>(static_cast<uintptr_t>(id));
    r.flags = LemmaResult::LEMMA_INTERFACE_EQ;
    r.term = nullptr;
    return r;
}

proof::Proof *EufSolverInterface::get_lemma_proof(void *handle)
{
    const TermPair &p = dyn_ack_lemmas[static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle))];
    return new euf::EqDynAck(p.first, p.second);
}

void EufSolverInterface::retract_lemma(void *handle)
{
    uint64_t id = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
    auto it = dyn_ack_lemmas.find(id);
    if (it == dyn_ack_lemmas.end())
        return;
    dyn_ack_info.erase(it->second);
    dyn_ack_lemmas.erase(id);
    --active_dyn_acks;
    ++dyn_acks_deleted;
}

} // namespace trux
