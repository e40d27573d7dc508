// The weak-equivalence array engine: term registration, the check loop and
// the lemma queue, the write, constant-array and read-over-write lemmas,
// the bowtie relation and the extensionality lemmas.
#include "smt/arr/arrsolver.h"

#include "smt/arr/arrproofs.h"
#include "smt/euf/eufsolver.h"
#include "smt/itp/atomclassifier.h"
#include "smt/utils/qnumber.h"
#include "smt/terms/polaritychecker.h"
#include "smt/dpll/proof.h"
#include "smt/terms/signature.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/theory/modelcomputer.h"
#include "smt/utils/logger.h"
#include "smt/utils/terminationtest.h"

#include <iostream>

namespace trux {
namespace arr {

namespace {

// One occurrence less of t; an absent term is left alone.
void remove_inst(Solver::TermCounts &m, const Term_ *t) { m.erase(t); }

} // namespace

Solver::ExtLemma::ExtLemma(const Term_ *a, const Term_ *b) : first(a), second(b)
{
    if (first && second && second->id < first->id)
        std::swap(first, second);
}

size_t Solver::ExtLemmaHash::operator()(const ExtLemma &e) const
{
    uint64_t a = e.first ? e.first->id : 0, b = e.second ? e.second->id : 0;
    return static_cast<size_t>((a << 32) + b);
}

Solver::Solver(Configuration::Theory::Arr *config, TermManager *mgr, euf::Solver *euf)
    : config(config), term_manager(mgr), euf(euf), logger(new Logger)
{
}

Solver::~Solver()
{
    if (last_lemma_proof)
        last_lemma_proof->decref();
    for (Lemma &l : lemmas)
        if (l.proof)
            l.proof->decref();
    delete model_builder;
    if (own_logger)
        delete logger;
}

void Solver::set_logger(Logger *l)
{
    if (own_logger)
        delete logger;
    logger = l;
    own_logger = false;
}

bool Solver::logs(int level) const { return logger->verbosity() >= level; }

// Starts a message of the section at the level; a shown message begins
// with the section's name.
Logger &Solver::log(int level, const char *section)
{
    return (*logger)(section) << loglevel(level) << section << " - ";
}

void Solver::poll() const
{
    if (overrides_poll(termination_test))
        (*termination_test)();
}

bool Solver::is_array(const Term_ *t) const { return is_array_term(term_manager, t); }

// A term the congruence closure never saw stands for itself.
const Term_ *Solver::rep(const Term_ *t)
{
    const Term_ *r = euf->get_representative(t);
    return r ? r : t;
}

void Solver::class_of(const Term_ *t, std::vector<const Term_ *> &out)
{
    if (euf->has_node(t))
        euf->get_congruence_class(t, out);
    else
        out.assign(1, t);
}

// Whether a disequality (or two distinct values) keeps the classes of s and
// t apart. The closure's own probe for this marks it inconsistent, as it
// serves conflict detection; the node-level test leaves it as it is.
bool Solver::unmergeable(const Term_ *s, const Term_ *t)
{
    if (!euf->has_node(s) || !euf->has_node(t))
        return false;
    return euf->unmergeable(euf->node_of_term(s, false), euf->node_of_term(t, false));
}

// Appends the asserted equalities that make s and t congruent.
void Solver::add_reason(const Term_ *s, const Term_ *t)
{
    if (s == t || !euf->has_node(s) || !euf->has_node(t))
        return;
    proof::release(euf->get_congruence_reason(s, t, reasons));
}

// --- registration ------------------------------------------------------------------

int Solver::ArrTermVisitor::visit(const Term_ *t, bool preorder)
{
    if (preorder)
        return solver->term_manager->is_term_ite(t->symbol) ? SKIP_CHILDREN : DESCEND;
    bool r = tell ? solver->do_tell_term(t) : solver->do_remove_term(t);
    found = r || found;
    return DESCEND;
}

// Over a small bit-vector index sort equal arrays are read at every index.
// The weak-equivalence lemmas and the model's defaults presume an index
// outside every write, which writes covering the whole sort leave none of;
// with a read at each index the reads decide every element.
void Solver::add_full_read_lemmas(const Term_ *atom)
{
    TermManager *m = term_manager;
    if (!m->is_equality(atom->symbol) || !is_array(atom->children[0]) || !full_done.insert(atom).second)
        return;
    const Term_ *a = atom->children[0], *b = atom->children[1];
    const Type *T = a->symbol->get_output_type();
    unsigned long width = 0;
    if (T->components.size() != 3 || !m->is_bv_type(T->components[1], &width) || width > max_full_index_width)
        return;
    for (long j = 0; j < (1L << width); ++j) {
        const Term_ *k = m->make_bv_number(QNumber(j), width);
        const Term_ *r = m->make_equal(make_read(m, a, k), make_read(m, b, k));
        if (r == m->true_term)
            continue;
        Lemma l;
        l.lits.push_back(TheoryLit(atom, true));
        if (r != m->false_term)
            l.lits.push_back(TheoryLit(r, false));
        finish(l, new RoWProof(l.lits));
        l.term = atom;
        lemmas.push_back(std::move(l));
    }
}

bool Solver::tell_atom(const Term_ *atom)
{
    ArrTermVisitor v(this, true);
    TermVisitor<ArrTermVisitor> walker(&v, &term_manager->scratch_flags);
    walker.visit(atom, true);
    bool found = v.found;
    add_full_read_lemmas(atom);
    if (logs(5))
        log(5) << "tell_atom: " << atom->to_shallow_str() << ": " << (found ? "taken" : "passed") << endlog;
    return found;
}

bool Solver::retract_atom(const Term_ *atom)
{
    full_done.erase(atom);
    ArrTermVisitor v(this, false);
    TermVisitor<ArrTermVisitor> walker(&v, &term_manager->scratch_flags);
    walker.visit(atom, true);
    bool found = v.found;
    if (logs(5))
        log(5) << "remove_atom: " << atom->to_shallow_str() << ": " << (found ? "removed" : "passed") << endlog;
    return found;
}

bool Solver::add_read(const Term_ *a, const Term_ *r)
{
    if (!reads[a].insert(r))
        return false;
    if (model_computer)
        model_computer->notify(r->children[1]);
    read_terms.insert(r);
    return true;
}

bool Solver::add_write(const Term_ *a, const Term_ *w)
{
    if (!writes_on[a].insert(w))
        return false;
    if (model_computer)
        model_computer->notify(w->children[1]);
    return true;
}

bool Solver::remove_read(const Term_ *a, const Term_ *r)
{
    auto it = reads.find(a);
    if (it == reads.end())
        return false;
    remove_inst(it->second, r);
    if (it->second.count(r))
        return false;
    if (it->second.empty())
        reads.erase(a);
    read_terms.erase(r);
    return true;
}

bool Solver::remove_write(const Term_ *a, const Term_ *w)
{
    auto it = writes_on.find(a);
    if (it == writes_on.end())
        return false;
    remove_inst(it->second, w);
    if (it->second.count(w))
        return false;
    if (it->second.empty())
        writes_on.erase(a);
    return true;
}

bool Solver::do_tell_term(const Term_ *t)
{
    TermManager *m = term_manager;
    bool result = false;
    if (is_array(t)) {
        arrays.insert(t);
        if (logs(5))
            log(5) << "tell_term: take array output: " << t->to_shallow_str() << "." << endlog;
        result = true;
    }
    SymbolTag::tag tag = m->get_tag(t->symbol);
    if (tag == SymbolTag::ARRAY_WRITE) {
        bool first = writes.insert(t);
        add_write(t->children[0], t);
        add_read(t, make_read(m, t, t->children[1]));
        if (logs(5))
            log(5) << "tell_term: take array write:" << t->to_shallow_str() << "." << endlog;
        if (first) {
            lemmas.push_back(write_lemma(t, t->children[1]));
            write_lemma_done.insert(t);
        }
        return true;
    }
    if (tag == SymbolTag::ARRAY_READ) {
        add_read(t->children[0], t);
        if (logs(5))
            log(5) << "tell_term: take array read:" << t->to_shallow_str() << "." << endlog;
        return true;
    }
    if (tag == SymbolTag::ARRAY_CONST) {
        if (logs(5))
            log(5) << "tell_term: added const array" << endlog;
        const_arrays.insert(t);
        return true;
    }
    if (t->arity() > 0 && m->is_uninterpreted_function(t->symbol)) {
        for (uint64_t p = 0; p < t->arity(); ++p) {
            const Term_ *x = t->children[p];
            if (!is_array(x))
                continue;
            fun_args[x][t] = p;
            if (logs(5))
                log(5) << "tell_term: take function argument array output: " << x->to_shallow_str() << "." << endlog;
            result = true;
        }
    }
    return result;
}

bool Solver::do_remove_term(const Term_ *t)
{
    TermManager *m = term_manager;
    bool result = false;
    SymbolTag::tag tag = m->get_tag(t->symbol);
    if (tag == SymbolTag::ARRAY_WRITE) {
        remove_write(t->children[0], t);
        remove_inst(writes, t);
        remove_read(t, make_read(m, t, t->children[1]));
        if (logs(5))
            log(5) << "remove_term: remove array write:" << t->to_shallow_str() << "." << endlog;
        result = true;
    } else if (tag == SymbolTag::ARRAY_READ) {
        remove_read(t->children[0], t);
        if (logs(5))
            log(5) << "remove_term: remove array read:" << t->to_shallow_str() << "." << endlog;
        result = true;
    } else if (tag == SymbolTag::ARRAY_CONST) {
        remove_inst(const_arrays, t);
        result = true;
    } else if (t->arity() > 0 && m->is_uninterpreted_function(t->symbol)) {
        for (uint64_t p = 0; p < t->arity(); ++p) {
            const Term_ *x = t->children[p];
            if (!is_array(x))
                continue;
            auto it = fun_args.find(x);
            if (it != fun_args.end()) {
                it->second.erase(t);
                if (it->second.empty())
                    fun_args.erase(x);
            }
            if (logs(5))
                log(5) << "remove_term: remove function argument array output: " << x->to_shallow_str() << "."
                       << endlog;
            result = true;
        }
    }
    if (is_array(t)) {
        remove_inst(arrays, t);
        if (logs(5))
            log(5) << "remove_term: remove array output: " << t->to_shallow_str() << "." << endlog;
        return true;
    }
    return result;
}

// --- the check loop and the lemma queue ----------------------------------------------

bool Solver::check(bool approx)
{
    if (approx || !ready || !lemmas.empty())
        return true;
    if (generate_write_lemmas())
        return true;
    if (generate_const_lemmas())
        return true;
    if (config->mode == 2) {
        if (generate_row_lemmas_frugal())
            return true;
        // The frugal phase searches nothing, so the reads would never reach
        // the model builder: the searches run for it (a conflict they still
        // find gives its lemma like in the lazy mode). Without them the
        // model of "(is_int r), a = (store b (to_int r) e), (select a k)
        // distinct from (select b k)" fails with "Invalid model".
        if (model_builder && generate_row_lemmas())
            return true;
    } else if (generate_row_lemmas()) {
        return true;
    }
    generate_ext_lemmas();
    return true;
}

TheorySolver::LemmaResult Solver::get_lemma(std::vector<TheoryLit> &out)
{
    Lemma &l = lemmas.front();
    out.swap(l.lits);
    if (last_lemma_proof)
        last_lemma_proof->decref();
    last_lemma_proof = l.proof;
    TheorySolver::LemmaResult r;
    r.handle = const_cast<Term_ *>(l.term);
    // While lemmas must be local the lemma's new atoms join the groups
    // whose symbols they use (atoms over a witness index get the witness's
    // side).
    r.flags = only_local_lemmas ? 9 : 1;
    r.term = nullptr;
    lemmas.pop_front();
    if (logs(4)) log(4) << "LEMMA: " << outtlitlist{term_manager, &out} << endlog;
    return r;
}

LemmaProof *Solver::get_last_lemma_proof()
{
    LemmaProof *p = last_lemma_proof;
    last_lemma_proof = nullptr;
    return p;
}

void Solver::retract_lemma(void *id)
{
    const Term_ *t = static_cast<const Term_ *>(id);
    if (!t)
        return;
    full_done.erase(t);
    if (term_manager->is_equality(t->symbol))
        ext_done.erase(ExtLemma(t->children[0], t->children[1]));
    else if (frugal_done.count(t))
        frugal_done.erase(t);
    else
        write_lemma_done.erase(t);
}

void Solver::finish(Lemma &l, LemmaProof *p)
{
    Configuration::Theory *th = config->theory.get();
    if (th && th->parent.get() && th->parent->proof_generation)
        l.proof = p;
    else
        delete p;
}

// --- models ------------------------------------------------------------------------

void Solver::build_abstract_model()
{
    log(5) << "build_abstract_model()" << endlog;
    if (!model_computer)
        return;
    delete model_builder;
    model_builder = new ModelBuilder(term_manager, model_computer, euf);
}

void Solver::build_model()
{
    log(5) << "build_model()" << endlog;
    if (model_builder)
        model_builder->build_model();
}

const Term_ *Solver::get_model_value(const Term_ *t) { return model_builder ? model_builder->get_value(t) : nullptr; }

bool Solver::equal_in_model(const Term_ *a, const Term_ *b) { return rep(a) == rep(b); }

std::vector<std::pair<std::string, std::string>> Solver::get_stats() const
{
    return {{"write lemmas added", std::to_string(n_write_lemmas)},
            {"row lemmas added", std::to_string(n_row_lemmas)},
            {"ext lemmas added", std::to_string(n_ext_lemmas)},
            {"const lemmas added", std::to_string(n_const_lemmas)}};
}

// --- write lemmas ------------------------------------------------------------------

Solver::Lemma Solver::write_lemma(const Term_ *w, const Term_ *i)
{
    Lemma l;
    const Term_ *lhs = make_read(term_manager, w, i);
    l.lits.push_back(TheoryLit(term_manager->make_equal(lhs, w->children[2]), false));
    finish(l, new WriteProof(w, i));
    l.term = w;
    ++n_write_lemmas;
    return l;
}

bool Solver::generate_write_lemmas()
{
    poll();
    bool queued = false;
    for (auto &e : writes) {
        const Term_ *w = e;
        if (write_lemma_done.insert(w).second) {
            lemmas.push_back(write_lemma(w, w->children[1]));
            queued = true;
        }
    }
    return queued;
}

// --- the weak-equivalence graph ------------------------------------------------------

// The steps out of class x: from each member that is a write to the class
// of its base (to_base), and from each member to the class of every write
// over it. step(y, w, to_base) gets the representative y reached.
template <class Step>
void Solver::expand(const Term_ *x, Step &&step)
{
    class_of(x, expand_members);
    bool trace = logs(5);
    for (const Term_ *t : expand_members) {
        if (trace)
            log(5) << "    looking at: " << t->to_str() << endlog;
        if (writes.count(t))
            step(rep(t->children[0]), t, true);
        auto wo = writes_on.find(t);
        if (wo != writes_on.end())
            for (auto &e : wo->second)
                step(rep(e), e, false);
    }
}

// --- constant-array lemmas ------------------------------------------------------------

Solver::Lemma Solver::const_lemma(const Term_ *p, const Term_ *q)
{
    Lemma l;
    if (p != term_manager->true_term)
        l.lits.push_back(TheoryLit(p, true));
    if (q != term_manager->false_term)
        l.lits.push_back(TheoryLit(q, false));
    finish(l, new ConstProof(p, q));
    ++n_const_lemmas;
    return l;
}

bool Solver::generate_const_lemmas()
{
    poll();
    if (const_arrays.empty())
        return false;
    TermManager *m = term_manager;
    bool queued = false;
    std::vector<const Term_ *> members;
    for (auto &e : const_arrays) {
        const Term_ *k = e, *v = k->children[0];
        if (reads.empty())
            break;
        const Term_ *rv = rep(v);
        class_of(k, members);
        for (const Term_ *t : members) {
            if (t == k)
                continue;
            auto ri = reads.find(t);
            if (ri == reads.end())
                continue;
            for (auto &re : ri->second) {
                const Term_ *r = re;
                if (rep(r) == rv)
                    continue;
                // Both atoms stay equalities of the two terms: an equality
                // rewritten into an arithmetic atom (v - r = 0) would never
                // merge v and r in the closure, and the same lemma would be
                // asked for again at every complete check (M0 = K(-s0 - s1),
                // a0 - s0 - s1 > 1, M0[a0] != M1[a0] without top-level
                // propagation answered unknown at the time limit).
                const Term_ *p = make_interface_equality(m, k, t), *q = make_interface_equality(m, v, r);
                if (only_local_lemmas && !(classifier && classifier->are_compatible(p, q, false)))
                    continue;
                lemmas.push_back(const_lemma(p, q));
                queued = true;
            }
        }
    }
    if (queued)
        return true;
    for (auto &e : const_arrays) {
        if (!check_propagate_const(e)) {
            queued = true;
            if (config->lazy_lemmas)
                return true;
        }
    }
    return queued;
}

bool Solver::check_propagate_const(const Term_ *k)
{
    poll();
    if (logs(4))
        log(4) << "propagating const: " << k->to_str() << endlog;
    const Term_ *rk = rep(k), *rv = rep(k->children[0]);
    search_queue.clear();
    edges.clear();
    edges[rk] = WriteEdge();
    search_queue.push_back(rk);
    while (!search_queue.empty()) {
        const Term_ *x = search_queue.front();
        search_queue.pop_front();
        if (model_builder)
            model_builder->add_base_value(k, x);
        // The class of k itself too: two constant arrays with different
        // values may meet there, and nothing else relates them. Skipping
        // it answered sat for M0 = K(-s0), M1 = K(s1 + 1), M0 = M1, s0 = s1
        // (without top-level propagation), which is unsat.
        {
            bool trace = logs(5);
            if (trace)
                log(5) << "  checking class of: " << x->to_str() << endlog;
            class_of(x, search_members);
            for (const Term_ *t : search_members) {
                if (trace)
                    log(5) << "    looking at: " << t->to_str() << endlog;
                if (!const_arrays.count(t) || rep(t->children[0]) == rv)
                    continue;
                if (logs(4))
                    log(4) << "conflict on const: " << t->to_str() << endlog;
                if (add_consteq_lemma(x, t, k))
                    return false;
            }
        }
        if (logs(5))
            log(5) << "  propagating the const" << endlog;
        expand(x, [&](const Term_ *y, const Term_ *w, bool to_base) {
            if (logs(5))
                log(5) << "      found: " << y->to_str() << " -> " << rep(w->children[1])->to_str() << endlog;
            if (edges.count(y))
                return;
            edges[y] = WriteEdge{x, w, to_base};
            search_queue.push_back(y);
            if (logs(5))
                log(5) << "       propagating" << endlog;
        });
    }
    return true;
}

bool Solver::add_consteq_lemma(const Term_ *x, const Term_ *k2, const Term_ *k)
{
    TermManager *m = term_manager;
    const Term_ *u = k2->children[0], *v = k->children[0];
    const Term_ *sv = v, *sk = k;
    if (!are_local_compatible(u, v, &sv))
        return false;
    Lemma l;
    reasons.clear();
    const Term_ *q = m->make_equal(u, sv);
    if (q != m->false_term)
        l.lits.push_back(TheoryLit(q, false));
    add_reason(v, sv);
    if (!are_local_compatible(k2, k, &sk))
        return false;
    add_reason(k, sk);
    add_reason(k2, x);
    path_indices.clear();
    index_eqs.clear();
    const Term_ *start = x;
    for (;;) {
        const WriteEdge e = edges[x];
        if (!e.from) {
            start = x;
            break;
        }
        const Term_ *w = e.write, *f = w->children[0];
        path_indices.insert(rep(w->children[1]));
        index_eqs.push_back(w->children[1]);
        if (e.to_base) {
            add_reason(x, f);
            add_reason(e.from, w);
        } else {
            add_reason(x, w);
            add_reason(e.from, f);
        }
        x = e.from;
    }
    add_reason(start, sk);
    // Over a finite index sort the writes along the path may cover every
    // index, and then the two constant arrays need not have equal values.
    // The current classes leave some index unwritten when they are fewer
    // than the sort's values; when the written index terms are not fewer,
    // the equalities that merge them into those classes are premises.
    // Without them the satisfiable one-bit formula s[q := p] =
    // K(x)[s[i] := i], s = K(i)[s[i] := s[x]], i != x was answered unsat.
    QNumber size;
    const Type *T = k->symbol->get_output_type()->components[1];
    if (m->is_finite_domain_type(T, &size)) {
        if (!(QNumber(static_cast<long>(path_indices.size())) < size))
            return false;
        TermSet terms;
        for (const Term_ *j : index_eqs)
            terms.insert(j);
        if (!(QNumber(static_cast<long>(terms.size())) < size)) {
            hsh::HashMap<const Term_ *, const Term_ *> first;
            for (const Term_ *j : index_eqs) {
                const Term_ *&f = first[rep(j)];
                if (f)
                    add_reason(f, j);
                else
                    f = j;
            }
        }
    }
    for (const Term_ *a : reasons)
        l.lits.push_back(TheoryLit(a, true));
    finish(l, new RoWProof(l.lits));
    ++n_const_lemmas;
    lemmas.push_back(std::move(l));
    return true;
}

// --- read-over-write lemmas --------------------------------------------------------

bool Solver::generate_row_lemmas()
{
    if (arrays.empty())
        return false;
    bool queued = false;
    // The searches may register nothing, but copy the reads: a lemma
    // never changes the table while it is walked.
    scratch.clear();
    for (const Term_ *r : read_terms)
        scratch.push_back(r);
    for (const Term_ *r : scratch) {
        if (!check_propagate_read(r)) {
            if (config->lazy_lemmas)
                return true;
            queued = true;
        }
    }
    return queued;
}

bool Solver::check_propagate_read(const Term_ *r)
{
    poll();
    if (logs(4))
        log(4) << "propagating read: " << r->to_str() << endlog;
    const Term_ *ra = rep(r->children[0]), *ri = rep(r->children[1]), *rr = rep(r);
    search_queue.clear();
    edges.clear();
    edges[ra] = WriteEdge();
    search_queue.push_back(ra);
    while (!search_queue.empty()) {
        const Term_ *x = search_queue.front();
        search_queue.pop_front();
        if (model_builder)
            model_builder->add_read(r, x);
        if (x != ra) {
            bool trace = logs(5);
            if (trace)
                log(5) << "  checking class of: " << x->to_str() << endlog;
            class_of(x, search_members);
            for (const Term_ *t : search_members) {
                if (trace)
                    log(5) << "    looking at: " << t->to_str() << endlog;
                auto rt = reads.find(t);
                if (rt != reads.end()) {
                    for (auto &e : rt->second) {
                        const Term_ *r2 = e;
                        if (trace)
                            log(5) << "      found read: " << r2->to_str() << " on index: "
                                   << rep(r2->children[1])->to_str() << endlog;
                        if (rep(r2->children[1]) != ri || rep(r2) == rr)
                            continue;
                        if (logs(4))
                            log(4) << "conflict on index: " << ri->to_str() << endlog;
                        if (add_row_lemma(x, r2, r))
                            return false;
                    }
                }
                if (const_arrays.count(t) && rep(t->children[0]) != rr) {
                    if (logs(4))
                        log(4) << "conflict on const: " << t->to_str() << endlog;
                    if (add_row_lemma(x, t, r))
                        return false;
                }
            }
        }
        if (logs(5))
            log(5) << "  propagating the read" << endlog;
        expand(x, [&](const Term_ *y, const Term_ *w, bool to_base) {
            const Term_ *rj = rep(w->children[1]);
            if (logs(5))
                log(5) << "      found: " << y->to_str() << " -> " << rj->to_str() << endlog;
            if (rj == ri || edges.count(y))
                return;
            edges[y] = WriteEdge{x, w, to_base};
            search_queue.push_back(y);
            if (logs(5))
                log(5) << "       propagating" << endlog;
        });
    }
    return true;
}

bool Solver::add_row_lemma(const Term_ *x, const Term_ *r2, const Term_ *r)
{
    TermManager *m = term_manager;
    bool is_const = m->get_tag(r2->symbol) == SymbolTag::ARRAY_CONST;
    const Term_ *s2 = r2, *sr = r;
    if (is_const) {
        if (!are_local_compatible(r2, r, &sr))
            return false;
        s2 = r2->children[0];
    } else if (!are_local_compatible(r2, r, &s2, &sr)) {
        return false;
    }
    const Term_ *a = r->children[0], *i = r->children[1];
    Lemma l;
    l.lits.push_back(TheoryLit(m->make_equal(s2, sr), false));
    const Term_ *d = is_const ? r2 : r2->children[0];
    const Term_ *idx = i;
    reasons.clear();
    index_eqs.clear();
    add_reason(d, x);
    add_reason(r, sr);
    if (!is_const) {
        add_reason(r2, s2);
        add_reason(r2->children[1], i);
        idx = r2->children[1];
    }
    for (;;) {
        const WriteEdge e = edges[x];
        if (!e.from)
            break;
        const Term_ *w = e.write, *j = w->children[1], *f = w->children[0];
        const Term_ *sidx = idx, *sj = j;
        if (!are_local_compatible(idx, j, &sidx, &sj))
            return false;
        const Term_ *q = m->make_equal(sidx, sj);
        if (q != m->false_term)
            index_eqs.push_back(q);
        add_reason(idx, sidx);
        add_reason(j, sj);
        if (e.to_base) {
            add_reason(x, f);
            add_reason(e.from, w);
        } else {
            add_reason(x, w);
            add_reason(e.from, f);
        }
        x = e.from;
    }
    add_reason(x, a);
    for (const Term_ *t : reasons)
        l.lits.push_back(TheoryLit(t, true));
    for (const Term_ *t : index_eqs)
        l.lits.push_back(TheoryLit(t, false));
    finish(l, new RoWProof(l.lits));
    ++n_row_lemmas;
    debug_check_row_lemma(l.lits);
    lemmas.push_back(std::move(l));
    return true;
}

// The read-over-write axiom instance at i: the index equality and the
// equality of the two reads, both always, also when the index equality
// folds to false.
Solver::Lemma Solver::row_lemma(const Term_ *w, const Term_ *i)
{
    TermManager *m = term_manager;
    Lemma l;
    const Term_ *rr = make_read(m, w, i);
    l.lits.push_back(TheoryLit(m->make_equal(i, w->children[1]), false));
    l.lits.push_back(TheoryLit(m->make_equal(make_read(m, w->children[0], i), rr), false));
    finish(l, new RoWProof(l.lits));
    l.term = rr;
    ++n_row_lemmas;
    return l;
}

bool Solver::generate_row_lemmas_frugal()
{
    if (arrays.empty())
        return false;
    TermSet done;
    for (const Term_ *t : frugal_done) {
        const Term_ *a = t->children[0];
        done.insert(make_read(term_manager, a, rep(t->children[1])));
    }
    bool queued = false;
    scratch.clear();
    for (auto &e : writes)
        scratch.push_back(e);
    for (const Term_ *w : scratch) {
        poll();
        queued = generate_row_lemmas_frugal(w, w->children[0], done) || queued;
        queued = generate_row_lemmas_frugal(w, w, done) || queued;
    }
    return queued;
}

bool Solver::generate_row_lemmas_frugal(const Term_ *w, const Term_ *t, TermSet &done)
{
    if (reads.empty())
        return false;
    bool queued = false;
    class_of(t, search_members);
    for (const Term_ *mb : search_members) {
        auto it = reads.find(mb);
        if (it == reads.end())
            continue;
        // Queueing a lemma registers nothing, so the reads are walked in
        // place.
        for (auto &e : it->second) {
            const Term_ *r = e;
            if (!euf->has_node(r->children[1]))
                continue;
            const Term_ *ri = rep(r->children[1]);
            if (ri == w->children[1])
                continue;
            const Term_ *si = ri;
            if (!are_local_compatible(w, ri, &si))
                continue;
            // Instances are told apart by the class of their index: a
            // substitute index (interpolation) must not make the same
            // instance new at every check. Keyed by the substitute, the
            // frugal checks of the random partitioned interpolation problems
            // over (Array U U) never ended.
            if (!done.insert(make_read(term_manager, w, ri)).second)
                continue;
            Lemma l = row_lemma(w, si);
            frugal_done.insert(l.term);
            lemmas.push_back(std::move(l));
            queued = true;
        }
    }
    return queued;
}

// --- bowtie relation and extensionality ----------------------------------------------

void Solver::compute_bowtie_relation()
{
    bowtie.clear();
    hsh::HashMap<const Term_ *, std::vector<const Term_ *>> members;
    std::vector<const Term_ *> reps, cls;
    euf->get_all_representatives(reps);
    for (const Term_ *r : reps) {
        euf->get_congruence_class(r, cls);
        std::vector<const Term_ *> &m = members[r];
        for (const Term_ *t : cls) {
            m.push_back(t);
            bowtie[t] = r;
        }
    }
    for (auto &e : writes) {
        const Term_ *w = e;
        const Term_ *&ra_ref = bowtie[w->children[0]];
        const Term_ *ra = ra_ref;
        const Term_ *rw = bowtie[w];
        if (ra == rw)
            continue;
        // Terms unknown to the closure are classes of their own.
        if (!ra) {
            ra = w->children[0];
            bowtie[ra] = ra;
            members[ra].push_back(ra);
        }
        if (!rw) {
            rw = w;
            bowtie[rw] = rw;
            members[rw].push_back(rw);
        }
        if (ra == rw)
            continue;
        const Term_ *keep = ra, *gone = rw;
        if (members[ra].size() < members[rw].size())
            std::swap(keep, gone);
        std::vector<const Term_ *> moved;
        moved.swap(members[gone]);
        std::vector<const Term_ *> &into = members[keep];
        for (const Term_ *t : moved) {
            bowtie[t] = keep;
            into.push_back(t);
        }
    }
}

const Term_ *Solver::bowtie_representative(const Term_ *t) const
{
    auto it = bowtie.find(t);
    return it == bowtie.end() || !it->second ? t : it->second;
}

bool Solver::generate_ext_lemmas()
{
    poll();
    if (arrays.empty() || only_local_lemmas)
        return false;
    compute_bowtie_relation();
    subterm_target = nullptr;
    has_subterm.clear();
    occurs_by_class.clear();
    ExtSet examined;
    for (const ExtLemma &e : ext_done)
        examined.insert(ExtLemma(e.first ? euf->get_representative(e.first) : nullptr,
                                 e.second ? euf->get_representative(e.second) : nullptr));
    bool r = generate_ext_lemmas(examined, false);
    if (!r)
        r = generate_ext_lemmas(examined, true);
    return r;
}

bool Solver::generate_ext_lemmas(ExtSet &examined, bool second_pass)
{
    TermManager *m = term_manager;
    int32_t max = config->lazy_lemmas ? config->max_ext_lemmas : 0;
    if (config->enable_ext_arg) {
        fun_args_by_rep.clear();
        for (auto &e : fun_args) {
            auto &slot = fun_args_by_rep[rep(e.first)];
            for (auto &f : e.second)
                if (!slot.count(f.first))
                    slot[f.first] = f.second;
        }
    }
    int32_t count = 0;
    std::vector<const Term_ *> as;
    for (auto &e : arrays)
        as.push_back(e);
    for (size_t ia = 0; ia < as.size(); ++ia) {
        poll();
        const Term_ *A = as[ia];
        const Term_ *ra = rep(A);
        for (size_t ib = ia + 1; ib < as.size(); ++ib) {
            const Term_ *B = as[ib];
            if (A->symbol->get_output_type() != B->symbol->get_output_type())
                continue;
            const Term_ *rb = rep(B);
            ExtLemma pair(ra, rb);
            if (bowtie_representative(ra) != bowtie_representative(rb)) {
                if (!second_pass)
                    continue;
                const Type *T = bowtie_representative(ra)->symbol->get_output_type();
                bool finite = T->components.size() == 3 && T->components[0] == m->array_ctor_type &&
                              m->is_finite_domain_type(T->components[1]);
                if (!finite && !model_computer)
                    continue;
            }
            if (!examined.insert(pair).second)
                continue;
            if (config->enable_witness && find_witness(ra, rb))
                continue;
            if (unmergeable(ra, rb)) {
                if (can_ignore_ext_lemma(ra, rb))
                    continue;
                ext_done.insert(pair);
                lemmas.push_back(ext_lemma(pair));
                ++count;
                continue;
            }
            if (ra == rb)
                continue;
            if (check_ext_arg_condition(ra, rb)) {
                ext_done.insert(pair);
                lemmas.push_back(ext_lemma(pair));
                if (max > 0 && count >= max)
                    return true;
                ++count;
            }
        }
    }
    return count > 0;
}

Solver::Lemma Solver::ext_lemma(ExtLemma p)
{
    TermManager *m = term_manager;
    const Term_ *x = p.first, *y = p.second;
    const Type *ty = x->symbol->get_output_type();
    const Type *I = ty->components.size() == 3 && ty->components[0] == m->array_ctor_type ? ty->components[1] : nullptr;
    Lemma l;
    const Term_ *e = m->make_equal(x, y);
    l.term = e;
    // The index is named after the equality, so that the same pair gets
    // the same index. An equality of two array values folds to true or
    // false, which every such pair shares: one index for all of them would
    // have to witness every difference at once (a wrong unsat), so those
    // pairs are named after both arrays. Named after the equality alone,
    // the pairs (store K1 0 0, K1) and (store K4 -1 0, K4) shared one index
    // and a satisfiable formula was answered unsat.
    std::string name = std::string(".") + "idx" + std::to_string(e->id);
    if (e == m->false_term || e == m->true_term)
        name += "." + std::to_string(x->id) + "." + std::to_string(y->id);
    const Symbol *s = m->signature->get_symbol(name.c_str());
    if (!s)
        s = m->make_symbol(name, I);
    const Term_ *k = m->make_constant(s);
    const Term_ *e2 = m->make_equal(make_read(m, x, k), make_read(m, y, k));
    if (e != m->false_term)
        l.lits.push_back(TheoryLit(e, false));
    if (e2 != m->true_term)
        l.lits.push_back(TheoryLit(e2, true));
    finish(l, new ExtProof(x, y, k));
    ++n_ext_lemmas;
    return l;
}

bool Solver::find_witness(const Term_ *a, const Term_ *b)
{
    TermSet ia, ib;
    std::vector<const Term_ *> members;
    for (int side = 0; side < 2; ++side) {
        const Term_ *x = side ? b : a;
        TermSet &into = side ? ib : ia;
        if (logs(5))
            log(5) << (side ? "find_witness: for b=" : "find_witness: for a=") << x->to_str() << endlog;
        class_of(x, members);
        for (const Term_ *t : members) {
            auto it = reads.find(t);
            if (it != reads.end())
                for (auto &e : it->second)
                    into.insert(e);
        }
    }
    bool r = have_different_elem(ia, ib, bowtie_representative(a));
    if (r && logs(5))
        log(5) << "find_witness: " << "Unmergeable indices prevented an instantiation." << endlog;
    return r;
}

bool Solver::have_different_elem(const TermSet &ia, const TermSet &ib, const Term_ *c)
{
    poll();
    bool trace = logs(5);
    for (const Term_ *r1 : ia) {
        for (const Term_ *r2 : ib) {
            const Term_ *i1 = rep(r1->children[1]), *i2 = rep(r2->children[1]);
            if (trace)
                log(5) << "unmergeable_indicies: " << "Compare representatives:" << i1->to_str() << " == "
                       << i2->to_str() << endlog;
            if (i1 != i2)
                continue;
            if (trace)
                log(5) << "unmergeable_indicies: " << "Check merging terms:" << r1->to_str() << " <=merge=> "
                       << r2->to_str() << endlog;
            if (!unmergeable(r1, r2))
                continue;
            if (occurs_in_class(c, r1) || occurs_in_class(c, r2))
                continue;
            if (trace)
                log(5) << "unmergeable indicies: " << "cannot merge. " << endlog;
            return true;
        }
    }
    return false;
}

// Whether c is a subterm of a member of t's class. The answers depend on
// the classes of this phase only through the members: whether c is a
// subterm of a term is memoised for the whole phase (for one c at a time),
// so the pair loops of the witness search walk each term once, not once
// per pair.
bool Solver::occurs_in_class(const Term_ *c, const Term_ *t)
{
    if (subterm_target != c) {
        subterm_target = c;
        has_subterm.clear();
        occurs_by_class.clear();
    }
    auto known = occurs_by_class.find(rep(t));
    if (known != occurs_by_class.end())
        return known->second;
    bool found = false;
    class_of(t, occurs_members);
    for (const Term_ *u : occurs_members) {
        if (u == c || (c->id < u->id && contains_subterm(c, u))) {
            found = true;
            break;
        }
    }
    occurs_by_class[rep(t)] = found;
    return found;
}

// Whether c is a subterm of u: an iterative walk in post order, memoised in
// has_subterm. A term with a lower id than c cannot contain it.
bool Solver::contains_subterm(const Term_ *c, const Term_ *u)
{
    auto known = has_subterm.find(u);
    if (known != has_subterm.end())
        return known->second;
    subterm_stack.assign(1, {u, false});
    while (!subterm_stack.empty()) {
        auto [z, expanded] = subterm_stack.back();
        if (!expanded) {
            subterm_stack.back().second = true;
            if (z == c || z->id < c->id) {
                has_subterm[z] = z == c;
                subterm_stack.pop_back();
                continue;
            }
            if (has_subterm.count(z)) {
                subterm_stack.pop_back();
                continue;
            }
            for (uint64_t k = 0; k < z->arity(); ++k)
                if (!has_subterm.count(z->children[k]))
                    subterm_stack.emplace_back(z->children[k], false);
            continue;
        }
        subterm_stack.pop_back();
        bool found = false;
        for (uint64_t k = 0; k < z->arity() && !found; ++k) {
            auto it = has_subterm.find(z->children[k]);
            found = it != has_subterm.end() && it->second;
        }
        has_subterm[z] = found;
    }
    return has_subterm[u];
}

bool Solver::can_ignore_ext_lemma(const Term_ *a, const Term_ *b)
{
    if (!config->enable_ext_polarity || !polarity_checker)
        return false;
    std::vector<const Term_ *> diseqs;
    euf->collect_disequalities(a, b, diseqs);
    for (const Term_ *d : diseqs)
        if ((*polarity_checker)(d) != POLARITY_POSITIVE)
            return false;
    return true;
}

bool Solver::check_ext_arg_condition(const Term_ *a, const Term_ *b)
{
    if (fun_args_by_rep.empty())
        return false;
    auto fa = fun_args_by_rep.find(a), fb = fun_args_by_rep.find(b);
    if (fa == fun_args_by_rep.end() || fb == fun_args_by_rep.end() || fa->second.empty() || fb->second.empty())
        return false;
    for (auto &x : fa->second) {
        for (auto &y : fb->second) {
            const Term_ *f1 = x.first, *f2 = y.first;
            int64_t s1 = 0, s2 = 0;
            if (!euf->get_node_symbol_id(f1, s1))
                s1 = 0;
            if (!euf->get_node_symbol_id(f2, s2))
                s2 = 0;
            if (s1 != s2 || x.second != y.second)
                continue;
            uint64_t n = f1->arity();
            if (n == 0)
                return true;
            bool all = true;
            for (uint64_t j = 0; j < n && all; ++j)
                if (j != x.second && bowtie_representative(f1->children[j]) != bowtie_representative(f2->children[j]))
                    all = false;
            if (all)
                return true;
        }
    }
    return false;
}

// --- locality ------------------------------------------------------------------------

// b, or a member of b's class, that the classifier accepts together with a
// while lemmas must be local.
bool Solver::are_local_compatible(const Term_ *a, const Term_ *b, const Term_ **out_b)
{
    if (out_b)
        *out_b = b;
    if (!only_local_lemmas)
        return true;
    if (classifier && classifier->are_compatible(a, b, false))
        return true;
    if (!out_b || !classifier)
        return false;
    std::vector<const Term_ *> members;
    class_of(b, members);
    for (const Term_ *u : members) {
        if (u != b && classifier->are_compatible(a, u, false)) {
            *out_b = u;
            return true;
        }
    }
    return false;
}

bool Solver::are_local_compatible(const Term_ *a, const Term_ *b, const Term_ **out_a, const Term_ **out_b)
{
    if (!only_local_lemmas || (classifier && classifier->are_compatible(a, b, false))) {
        *out_a = a;
        *out_b = b;
        return true;
    }
    if (are_local_compatible(a, b, out_b)) {
        *out_a = a;
        return true;
    }
    std::vector<const Term_ *> members;
    class_of(a, members);
    for (const Term_ *u : members) {
        if (u != a && are_local_compatible(u, b, out_b)) {
            *out_a = u;
            return true;
        }
    }
    return false;
}

void Solver::debug_dump()
{
    std::cout << "BEGIN ARRAY DUMP\n" << "ARRAYS:\n";
    for (auto &e : arrays)
        std::cout << "  " << e->to_str() << "\n";
    std::cout << "BOWTIE:\n";
    for (auto &e : writes)
        std::cout << "  " << e->to_str() << "\n";
    std::cout << "READS:\n";
    for (auto &e : reads) {
        std::cout << "  " << e.first->to_str() << ":\n";
        for (auto &r : e.second)
            std::cout << "    " << r->to_str() << "\n";
    }
    std::cout << "END ARRAY DUMP" << std::endl;
}

} // namespace arr
} // namespace trux
