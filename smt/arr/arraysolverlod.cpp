// The lemmas-on-demand array engine: registration of array terms, the trail
// of assumed literals, and the final check that propagates reads through
// the array structure under the current model.
#include "smt/arr/arraysolverlod.h"

#include "smt/arr/arrproofs.h"
#include "smt/euf/eufsolverinterface.h"
#include "smt/itp/atomclassifier.h"
#include "smt/terms/signature.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/modelcomputer.h"
#include "smt/utils/logger.h"
#include "smt/utils/qnumber.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include "base/Sort.h"

namespace trux {
namespace arr {

namespace {

const char *kind_name(int32_t k)
{
    switch (k) {
    case ArraySolverLOD::ToCheck::DOWN:
        return "DOWN";
    case ArraySolverLOD::ToCheck::UP:
        return "UP";
    case ArraySolverLOD::ToCheck::EQ:
        return "EQ";
    default:
        return "INIT";
    }
}

void write_term(std::ostream &out, const Term_ *t)
{
    if (t)
        out << t->to_shallow_str() << " (" << t->id << ") ";
    else
        out << "X";
}

} // namespace

// How many elements of the list are in the set.
size_t count(const std::vector<int> &list, const hsh::HashSet<int32_t> &set)
{
    size_t n = 0;
    for (int g : list)
        if (set.count(g))
            ++n;
    return n;
}

// Keeps in the list, in order, only the elements in the set, makes the set
// hold exactly those, and answers whether any remain.
bool intersect(std::vector<int> &list, hsh::HashSet<int32_t> &set)
{
    std::vector<int> kept;
    for (int g : list)
        if (set.count(g))
            kept.push_back(g);
    list = kept;
    set.clear();
    for (int g : kept)
        set.insert(g);
    return !kept.empty();
}

std::string ArraySolverLOD::ToCheck::to_str() const
{
    std::ostringstream out;
    out << "[r:";
    write_term(out, read);
    out << " c:";
    write_term(out, current);
    out << " p:";
    write_term(out, parent);
    out << " t: " << kind_name(kind) << " ]";
    return out.str();
}

std::ostream &operator<<(std::ostream &out, const ArraySolverLOD::ToCheck &c)
{
    return out << c.to_str();
}

// --- construction --------------------------------------------------------------

ArraySolverLOD::ArraySolverLOD(Configuration::Theory::Arr *config, TermManager *mgr, EufSolverInterface *e)
    : config(config), term_manager(mgr), logger(new Logger), euf(e), scratch_euf(*mgr)
{
    Configuration::Theory *th = config->theory.get();
    if (th && !th->euf.enabled) {
        euf = new EufSolverInterface(&own_config.theory.euf, mgr);
        own_euf = true;
    }
}

ArraySolverLOD::~ArraySolverLOD()
{
    if (lemma_proof)
        lemma_proof->decref();
    delete model_builder;
    if (own_euf)
        delete euf;
    if (own_logger)
        delete logger;
}

void ArraySolverLOD::set_logger(Logger *l)
{
    if (own_logger)
        delete logger;
    logger = l;
    own_logger = false;
}

Logger &ArraySolverLOD::log(int level)
{
    return (*logger)("ARR") << loglevel(level) << "ARR - ";
}

// --- registration --------------------------------------------------------------

bool ArraySolverLOD::is_array_eq(const Term_ *t) const
{
    return term_manager->is_equality(t->symbol) && is_array_term(term_manager, t->children[0]);
}

int ArraySolverLOD::ArrTermVisitor::visit(const Term_ *t, bool preorder)
{
    if (preorder)
        return solver->term_manager->is_term_ite(t->symbol) ? SKIP_CHILDREN : DESCEND;
    if (mode == TELL)
        owned = solver->do_tell_array_term(t, atom) || owned;
    else
        solver->do_remove_array_term(t, atom);
    return DESCEND;
}

const Term_ *ArraySolverLOD::make_witness_index(const Type *index_sort, const Term_ *eq)
{
    std::string name = std::string(".") + "array_witness" + std::to_string(eq->id);
    const Symbol *s = term_manager->signature->get_symbol(name.c_str());
    if (!s)
        s = term_manager->make_symbol(name, index_sort);
    return term_manager->make_constant(s);
}

void ArraySolverLOD::witness_reads_of(const Term_ *eq, const Term_ *&w, const Term_ *&ra, const Term_ *&rb,
                                      const Term_ *&e)
{
    bool saved = term_manager->simplification_enabled;
    term_manager->simplification_enabled = false;
    try {
        const Term_ *a = eq->children[0], *b = eq->children[1];
        w = make_witness_index(a->symbol->get_output_type()->components[1], eq);
        ra = make_read(term_manager, a, w);
        rb = make_read(term_manager, b, w);
        e = term_manager->make_equal(rb, ra);
    } catch (...) {
        term_manager->simplification_enabled = saved;
        throw;
    }
    term_manager->simplification_enabled = saved;
}

bool ArraySolverLOD::is_witness_read(const Term_ *r, const Term_ *w) const
{
    return term_manager->get_tag(r->symbol) == SymbolTag::ARRAY_READ && r->children[1] == w;
}

bool ArraySolverLOD::do_tell_array_term(const Term_ *t, const Term_ *atom)
{
    TermManager *m = term_manager;
    if (is_array_eq(t)) {
        if (array_eqs.insert(t).second) {
            const Term_ *w, *ra, *rb, *e;
            witness_reads_of(t, w, ra, rb, e);
            // Over a constant array the "read" at the witness is the
            // constant's element, a term of its own that must not be
            // skipped with the witness reads (mapped too, the model of
            // "o[a0[i2 := e1]] = const(a1[i2 := e1][i0]) and a1 = a1[1 := e1]"
            // lost a1 at i0 and was refused).
            if (is_witness_read(rb, w))
                witness_reads[rb] = t;
            if (is_witness_read(ra, w))
                witness_reads[ra] = t;
            pending_ext.emplace_back(e, t);
            // Over a small bit-vector index sort the arrays are read at
            // every index: equal arrays agree at each. Lemmas on reads alone
            // miss an equality forced by writes that cover the whole sort
            // (on one-bit arrays written over two constant arrays the
            // model printed was refused).
            unsigned long width = 0;
            const Term_ *a = t->children[0], *b = t->children[1];
            const Type *T = a->symbol->get_output_type();
            if (m->is_bv_type(T->components[1], &width) && width <= max_full_index_width) {
                for (long j = 0; j < (1L << width); ++j) {
                    const Term_ *k = m->make_bv_number(QNumber(j), width);
                    const Term_ *r = m->make_equal(make_read(m, a, k), make_read(m, b, k));
                    if (r != m->true_term)
                        pending_full.emplace_back(r, t);
                }
            }
            if (model_computer)
                model_computer->notify(w);
            return true;
        }
    }
    bool arr_sort = is_array_term(m, t);
    if (arr_sort && (m->is_constant(t->symbol) || m->is_term_ite(t->symbol)))
        return true;
    SymbolTag::tag tag = m->get_tag(t->symbol);
    if (tag == SymbolTag::ARRAY_WRITE && !write_atoms.count(t)) {
        write_atoms[t] = atom;
        writes_on[t->children[0]].insert(t);
        pending_writes.push_back(t);
        if (model_computer)
            model_computer->notify(t->children[1]);
        auto it = const_root.find(t->children[0]);
        if (it != const_root.end()) {
            const Term_ *root = it->second;
            const_root[t] = root;
        }
        return true;
    }
    if (tag == SymbolTag::ARRAY_READ) {
        auto it = read_atoms.find(t);
        if (it == read_atoms.end() && model_computer)
            model_computer->notify(t->children[1]);
        read_atoms[t].insert(atom);
        return true;
    }
    if (tag == SymbolTag::ARRAY_CONST) {
        ++const_refs[t];
        const_root[t] = t;
        if (model_computer)
            model_computer->notify(t->children[0]);
        return true;
    }
    return false;
}

void ArraySolverLOD::do_remove_array_term(const Term_ *t, const Term_ *atom)
{
    TermManager *m = term_manager;
    if (is_array_eq(t) && array_eqs.count(t)) {
        const Term_ *w, *ra, *rb, *e;
        witness_reads_of(t, w, ra, rb, e);
        if (is_witness_read(rb, w))
            witness_reads.erase(rb);
        if (is_witness_read(ra, w))
            witness_reads.erase(ra);
        array_eqs.erase(t);
        return;
    }
    SymbolTag::tag tag = m->get_tag(t->symbol);
    if (tag == SymbolTag::ARRAY_WRITE) {
        auto it = write_atoms.find(t);
        if (it != write_atoms.end() && it->second == atom) {
            auto wo = writes_on.find(t->children[0]);
            if (wo != writes_on.end()) {
                wo->second.erase(t);
                if (wo->second.empty())
                    writes_on.erase(t->children[0]);
            }
            write_atoms.erase(t);
            const_root.erase(t);
        }
    } else if (tag == SymbolTag::ARRAY_READ) {
        auto it = read_atoms.find(t);
        if (it != read_atoms.end()) {
            it->second.erase(atom);
            if (it->second.empty())
                read_atoms.erase(t);
        }
    } else if (tag == SymbolTag::ARRAY_CONST) {
        auto it = const_refs.find(t);
        if (it != const_refs.end() && --it->second == 0) {
            const_refs.erase(t);
            const_root.erase(t);
        }
    }
}

TheorySolver::TellResult ArraySolverLOD::tell_atom(const Term_ *atom)
{
    ArrTermVisitor v(this, ArrTermVisitor::TELL, atom);
    TermVisitor<ArrTermVisitor> walker(&v);
    walker.visit(atom, true);
    known_atoms.insert(atom);
    TheorySolver::TellResult r;
    r.own = v.owned;
    r.wants_values = true;
    return r;
}

void ArraySolverLOD::retract_atom(const Term_ *atom)
{
    if (own_euf)
        euf->retract_atom(atom);
    ArrTermVisitor v(this, ArrTermVisitor::REMOVE, atom);
    TermVisitor<ArrTermVisitor> walker(&v);
    walker.visit(atom, true);
    known_atoms.erase(atom);
}

// --- trail -------------------------------------------------------------------

bool ArraySolverLOD::assume(TheoryLit l)
{
    trail.push_back(l);
    if (own_euf && is_array_eq(l.atom()))
        euf->assume(l);
    return true;
}

void ArraySolverLOD::new_decision_level()
{
    trail.push_back(tlit_Undef);
    ++decision_level;
    if (own_euf)
        euf->new_decision_level();
}

void ArraySolverLOD::cancel_until(int level)
{
    conflict.clear();
    if (own_euf)
        euf->cancel_until(level);
    while (decision_level > static_cast<uint64_t>(level)) {
        while (!trail.empty()) {
            TheoryLit l = trail.back();
            trail.pop_back();
            if (l == tlit_Undef)
                break;
        }
        --decision_level;
    }
}

void ArraySolverLOD::push_backtrack_point()
{
    ++bt_level;
    if (own_euf)
        euf->push_backtrack_point();
}

void ArraySolverLOD::pop_backtrack_point()
{
    reads.clear();
    conflict.clear();
    if (bt_level > 0)
        --bt_level;
    // The lemmas given inside the popped point went with it; their terms
    // that are still known (told below it) are queued again. Dropped, the
    // write lemma of "b = a[i := e]" asserted outside two push/pop rounds
    // was never given again and a later check answered sat for an
    // unsatisfiable formula.
    for (size_t k = 0; k < given.size();) {
        const Given &g = given[k];
        if (g.level <= bt_level) {
            ++k;
            continue;
        }
        if (g.kind == 0)
            pending_writes.push_back(g.first);
        else if (g.kind == 1)
            pending_full.emplace_back(g.first, g.second);
        else
            pending_ext.emplace_back(g.first, g.second);
        given[k] = given.back();
        given.pop_back();
    }
    for (size_t k = 0; k < pending_writes.size();) {
        if (!write_atoms.count(pending_writes[k])) {
            pending_writes[k] = pending_writes.back();
            pending_writes.pop_back();
        } else {
            ++k;
        }
    }
    for (size_t k = 0; k < pending_ext.size();) {
        if (!array_eqs.count(pending_ext[k].second)) {
            pending_ext[k] = pending_ext.back();
            pending_ext.pop_back();
        } else {
            ++k;
        }
    }
    for (size_t k = 0; k < pending_full.size();) {
        if (!array_eqs.count(pending_full[k].second)) {
            pending_full[k] = pending_full.back();
            pending_full.pop_back();
        } else {
            ++k;
        }
    }
    if (own_euf)
        euf->pop_backtrack_point();
}

// --- levels --------------------------------------------------------------------

void ArraySolverLOD::assign_term_levels(const std::vector<const Term_ *> &rs)
{
    levels.clear();
    int32_t counter = 0;
    for (const TheoryLit &l : trail) {
        if (l == tlit_Undef)
            ++counter;
        else
            levels[l.atom()] = counter;
    }
    if (read_atoms.empty())
        return;
    for (const Term_ *r : rs) {
        auto it = read_atoms.find(r);
        if (it == read_atoms.end())
            continue;
        int h = model_computer ? model_computer->get_hint(r) : -1;
        if (h == -1) {
            for (const Term_ *a : it->second) {
                auto li = levels.find(a);
                if (li != levels.end() && (h == -1 || li->second < h))
                    h = li->second;
            }
        }
        levels[r] = h;
    }
}

bool ArraySolverLOD::TermLevelLt::operator()(const Term_ *x, const Term_ *y) const
{
    int32_t lx = levels[x], ly = levels[y];
    if (lx == ly)
        return x->id < y->id;
    if (lx < 0 || ly < 0)
        return ly < 0;
    return lx < ly;
}

// --- check -----------------------------------------------------------------------

bool ArraySolverLOD::build_internal_model()
{
    model_values.clear();
    eval_marks.clear();
    return model_computer ? model_computer->compute() : true;
}

const Term_ *ArraySolverLOD::compute_model_value(const Term_ *t)
{
    if (!model_computer)
        return t;
    auto it = model_values.find(t);
    if (it != model_values.end())
        return it->second;
    ModelEvaluator ev(term_manager, model_values, *model_computer);
    ev.set_known(&euf->get_solver());
    TermVisitor<ModelEvaluator> walker(&ev, &eval_marks);
    walker.visit(t, false);
    return model_values[t];
}

// Two arrays built by writes over constant arrays agree with their
// constants' elements outside the written indices. Over a finite index
// sort the writes may cover every index: the elements must be equal only
// when the written indices take fewer values than the sort has. When the
// written index terms are not fewer, the equalities that make them take
// fewer values in the current model are premises (put into conflict);
// when even the values are not fewer, no default lemma holds. Input, over
// one-bit indices and elements: (= (store (const i) q p) (store (const x) i
// i)) and (not (= i x)) is satisfiable (q and i cover both indices); the
// plain default lemma i = x refuted it.
bool ArraySolverLOD::finite_default_premises(const Type *array_sort, const std::vector<const Term_ *> &idx,
                                             euf::Solver &es)
{
    QNumber size;
    const Type *T = array_sort;
    if (T->components.size() != 3 || !term_manager->is_finite_domain_type(T->components[1], &size))
        return true;
    hsh::HashSet<const Term_ *> terms;
    for (const Term_ *j : idx)
        terms.insert(j);
    if (QNumber(static_cast<long>(terms.size())) < size)
        return true;
    hsh::HashMap<const Term_ *, const Term_ *> first;
    for (const Term_ *j : idx) {
        const Term_ *&f = first[value_key(j, es)];
        if (!f) {
            f = j;
            continue;
        }
        const Term_ *eq = term_manager->make_equal(f, j);
        if (eq != term_manager->true_term)
            conflict.push_back(TheoryLit(eq, true));
    }
    if (QNumber(static_cast<long>(first.size())) < size)
        return true;
    conflict.clear();
    return false;
}

bool ArraySolverLOD::finite_default_premises(const Term_ *a, const Term_ *b, euf::Solver &es)
{
    std::vector<const Term_ *> idx;
    for (const Term_ *x : {a, b})
        for (; term_manager->get_tag(x->symbol) == SymbolTag::ARRAY_WRITE; x = x->children[0])
            idx.push_back(x->children[1]);
    return finite_default_premises(a->symbol->get_output_type(), idx, es);
}

// The model value of t, or its class without a model.
const Term_ *ArraySolverLOD::value_key(const Term_ *t, euf::Solver &es)
{
    if (model_computer)
        return compute_model_value(t);
    const Term_ *r = es.has_node(t) ? es.get_representative(t) : nullptr;
    return r ? r : t;
}

// Constant arrays joined by equalities and writes (either way) differ at
// finitely many indices, the written ones: elsewhere they agree, so their
// elements are equal. A search from each constant array over these steps
// finds another constant array with a different element and queues the
// lemma: the equalities along the path (and, over a finite index sort,
// the index premises) imply that the elements are equal. Input:
// (= (const 0) (store a i e)) and (= (const 1) (store a i f)) over integer
// arrays: the two constants meet only through a, and without this search
// the check answered sat.
void ArraySolverLOD::check_const_paths(euf::Solver &es)
{
    struct Step {
        const Term_ *from;
        const Term_ *index; // the write index of a write step, else null
    };
    hsh::HashMap<const Term_ *, Step> parent;
    std::vector<const Term_ *> todo, members, idx;
    for (auto &e : const_refs) {
        const Term_ *c = e.first;
        const Term_ *vc = value_key(c->children[0], es);
        parent.clear();
        parent[c] = Step{nullptr, nullptr};
        todo.assign(1, c);
        const Term_ *hit = nullptr;
        for (size_t k = 0; k < todo.size() && !hit; ++k) {
            const Term_ *x = todo[k];
            if (x != c && term_manager->get_tag(x->symbol) == SymbolTag::ARRAY_CONST &&
                value_key(x->children[0], es) != vc) {
                hit = x;
                break;
            }
            auto next = [&](const Term_ *y, const Term_ *index) {
                if (!parent.count(y)) {
                    parent[y] = Step{x, index};
                    todo.push_back(y);
                }
            };
            if (term_manager->get_tag(x->symbol) == SymbolTag::ARRAY_WRITE)
                next(x->children[0], x->children[1]);
            auto wo = writes_on.find(x);
            if (wo != writes_on.end())
                for (const Term_ *w : wo->second)
                    next(w, w->children[1]);
            if (es.has_node(x)) {
                es.get_congruence_class(x, members);
                for (const Term_ *y : members)
                    next(y, nullptr);
            }
        }
        if (!hit)
            continue;
        conflict.clear();
        reasons.clear();
        idx.clear();
        for (const Term_ *y = hit; parent[y].from; y = parent[y].from) {
            const Step st = parent[y];
            if (st.index)
                idx.push_back(st.index);
            else
                es.get_congruence_reason(st.from, y, reasons);
        }
        if (!finite_default_premises(c->symbol->get_output_type(), idx, es))
            continue;
        for (const Term_ *a : reasons)
            conflict.push_back(TheoryLit(a, true));
        const Term_ *eq = term_manager->make_equal(c->children[0], hit->children[0]);
        if (eq != term_manager->false_term)
            conflict.push_back(TheoryLit(eq, false));
        lemmas.push_back(std::move(conflict));
        conflict.clear();
    }
}

bool ArraySolverLOD::check(bool approx)
{
    delete model_builder;
    model_builder = nullptr;
    if (approx) {
        if (own_euf && !euf->check(true)) {
            ++n_euf_conflicts;
            return false;
        }
        return true;
    }
    if (own_euf && !euf->check(false)) {
        ++n_euf_conflicts;
        return false;
    }
    if (!build_internal_model())
        return true;
    euf::Solver &es = euf->get_solver();
    // Constant-array defaults: two constant arrays in one class need equal
    // elements.
    std::vector<const Term_ *> cls;
    for (auto &e : const_root) {
        const Term_ *t = e.first, *root = e.second;
        const Term_ *d = root->children[0];
        const Term_ *v = compute_model_value(d);
        es.get_congruence_class(t, cls);
        std::vector<const Term_ *> members = cls;
        for (const Term_ *t2 : members) {
            if (t2 == t)
                continue;
            auto r2 = const_root.find(t2);
            if (r2 == const_root.end())
                continue;
            const Term_ *d2 = r2->second->children[0];
            if (compute_model_value(d2) == v)
                continue;
            conflict.clear();
            if (!finite_default_premises(t, t2, es))
                continue;
            reasons.clear();
            es.get_congruence_reason(t, t2, reasons);
            for (const Term_ *a : reasons)
                conflict.push_back(TheoryLit(a, true));
            const Term_ *eq = term_manager->make_equal(d, d2);
            if (eq != term_manager->false_term)
                conflict.push_back(TheoryLit(eq, false));
            lemmas.push_back(std::move(conflict));
            conflict.clear();
        }
    }
    if (lemmas.empty())
        check_const_paths(es);
    scratch_euf.push_checkpoint();
    reached.clear();
    queue.clear();
    size_t l0 = lemmas.size();
    reads.clear();
    for (auto &e : read_atoms)
        reads.push_back(e.first);
    // Arrays are followed through the classes of the EUF solver, which hold
    // the asserted array equalities and also the equalities that congruence
    // and the other theories give (f(x) = f(y) for arrays f(x), f(y) once
    // x = y); the asserted equalities alone miss the latter. Input, over
    // sorts I and E: (= (const e1) a0), (= o (store o i2 a0)) and
    // (= e1 (ite (= e0 (select (store (select o i2) i2 e0) i1)) e0
    // (select (select o i1) i2))): with the asserted equalities queued and
    // followed in the scratch solver, the model printed was invalid.
    if (!reads.empty() || !queue.empty()) {
        if (config->theory->parent->model_generation)
            model_builder = new ModelBuilder(term_manager, model_computer, &es);
        assign_term_levels(reads);
        trux::sortimpl::sort(reads.data(), reads.size(), TermLevelLt{levels});
        conflict.clear();
        int32_t u = reads.empty() ? 0 : levels[reads[0]];
        for (const Term_ *r : reads) {
            int32_t v = levels[r];
            if (v != u && !check_queue()) {
                if (retained()) {
                    lemmas.push_back(conflict);
                    if (config->lazy_lemmas && (!only_local_lemmas || locality == 1)) {
                        while (lemmas.size() > l0 + 1)
                            lemmas.pop_back();
                        queue.clear();
                        break;
                    }
                }
            }
            u = v;
            auto wi = witness_reads.find(r);
            if (wi != witness_reads.end()) {
                const Term_ *eq = wi->second;
                if (euf->equal_in_model(eq->children[0], eq->children[1]) == l_True)
                    continue;
            }
            queue.push_back(ToCheck{r, r->children[0], nullptr, ToCheck::INIT});
        }
        // The reads of the last level: the queue is worked off once more,
        // up to its first conflict.
        if (!check_queue() && retained())
            lemmas.push_back(conflict);
    }
    if (model_builder)
        record_bases();
    scratch_euf.backtrack(1);
    return true;
}

// Every array that a constant array reaches through writes (either way) and
// equalities differs from it at finitely many indices only, so its model
// keeps the constant array's element as default; the reads recorded on it
// give the values at those indices.
void ArraySolverLOD::record_bases()
{
    euf::Solver &es = euf->get_solver();
    std::vector<const Term_ *> members;
    for (auto &e : const_refs) {
        const Term_ *c = e.first;
        hsh::HashSet<const Term_ *> seen;
        std::vector<const Term_ *> todo{c};
        seen.insert(c);
        while (!todo.empty()) {
            const Term_ *x = todo.back();
            todo.pop_back();
            model_builder->add_base_value(c, x);
            auto next = [&](const Term_ *y) {
                if (seen.insert(y).second)
                    todo.push_back(y);
            };
            if (term_manager->get_tag(x->symbol) == SymbolTag::ARRAY_WRITE)
                next(x->children[0]);
            auto wo = writes_on.find(x);
            if (wo != writes_on.end())
                for (const Term_ *w : wo->second)
                    next(w);
            if (es.has_node(x)) {
                es.get_congruence_class(x, members);
                for (const Term_ *y : members)
                    next(y);
            }
        }
    }
}

bool ArraySolverLOD::check_queue()
{
    TermManager *m = term_manager;
    while (!queue.empty()) {
        ToCheck rec = queue.front();
        queue.pop_front();
        log(4) << "Handling " << rec << " .." << endlog;
        if (!rec.current) {
            const Term_ *atom = rec.read;
            if (!scratch_euf.has_node(atom))
                scratch_euf.tell_atom(atom);
            scratch_euf.push_constraint(atom, true);
            scratch_euf.check();
            const Term_ *a = atom->children[0], *b = atom->children[1];
            std::vector<ToCheck> add;
            auto ia = reached.find(a);
            if (ia != reached.end())
                for (auto &x : ia->second)
                    add.push_back(ToCheck{x.second.read, b, a, ToCheck::EQ});
            auto ib = reached.find(b);
            if (ib != reached.end())
                for (auto &x : ib->second)
                    add.push_back(ToCheck{x.second.read, a, b, ToCheck::EQ});
            queue.insert(queue.end(), add.begin(), add.end());
            continue;
        }
        const Term_ *r = rec.read, *c = rec.current;
        const Term_ *i = r->children[1];
        if (model_builder)
            model_builder->add_read(r, c);
        const Term_ *vi = compute_model_value(i), *vr = compute_model_value(r);
        if (m->get_tag(c->symbol) == SymbolTag::ARRAY_CONST && compute_model_value(c->children[0]) != vr) {
            conflict_init_status(c->children[0], r);
            conflict_add_reason(rec, i, nullptr);
            conflict_add_read_equality(c->children[0], r);
            return false;
        }
        auto &at = reached[c];
        auto xi = at.find(vi);
        if (xi != at.end()) {
            ToCheck x = xi->second;
            if (compute_model_value(x.read) == vr)
                continue;
            const Term_ *r2 = x.read, *i2 = r2->children[1];
            conflict_init_status(r2, r);
            conflict_add_reason(x, i, i2);
            conflict_add_reason(rec, i, i2);
            conflict_add_index_equality(i2, i);
            conflict_add_read_equality(r2, r);
            return false;
        }
        at[vi] = rec;
        if (m->get_tag(c->symbol) == SymbolTag::ARRAY_WRITE && compute_model_value(c->children[1]) != vi)
            queue.push_back(ToCheck{r, c->children[0], c, ToCheck::DOWN});
        auto wo = writes_on.find(c);
        if (wo != writes_on.end())
            for (const Term_ *w : wo->second)
                if (compute_model_value(w->children[1]) != vi)
                    queue.push_back(ToCheck{r, w, c, ToCheck::UP});
        euf::Solver &es = euf->get_solver();
        if (es.has_node(c)) {
            std::vector<const Term_ *> members;
            es.get_congruence_class(c, members);
            for (const Term_ *h : members)
                if (h != c)
                    queue.push_back(ToCheck{r, h, c, ToCheck::EQ});
        }
    }
    return true;
}

// --- conflict explanation ----------------------------------------------------------

void ArraySolverLOD::conflict_init_status(const Term_ *t1, const Term_ *t2)
{
    locality = 0;
    conflict.clear();
    used_index_eqs.clear();
    if (only_local_lemmas && classifier) {
        std::vector<int> g1 = classifier->get_compatible_groups(t1, true);
        std::vector<int> g2 = classifier->get_compatible_groups(t2, true);
        groups.clear();
        hsh::HashSet<int32_t> s2;
        for (int g : g2)
            s2.insert(g);
        for (int g : g1)
            if (s2.count(g))
                groups.insert(g);
        if (!groups.empty())
            locality = 1;
    }
}

void ArraySolverLOD::conflict_add_reason(const ToCheck &start, const Term_ *i1, const Term_ *i2)
{
    ToCheck rec = start;
    while (rec.parent) {
        switch (rec.kind) {
        case ToCheck::UP:
            conflict_add_index_disequality(rec.current->children[1], i1, i2);
            break;
        case ToCheck::EQ: {
            std::vector<const Term_ *> atoms;
            euf->get_solver().get_congruence_reason(rec.current, rec.parent, atoms);
            conflict_add_array_equalities(atoms);
            break;
        }
        default:
            conflict_add_index_disequality(rec.parent->children[1], i1, i2);
            break;
        }
        const Term_ *key = compute_model_value(rec.read->children[1]);
        rec = reached[rec.parent][key];
    }
}

void ArraySolverLOD::conflict_add_index_disequality(const Term_ *j, const Term_ *i1, const Term_ *i2)
{
    TermManager *m = term_manager;
    if (!i2) {
        const Term_ *e = m->make_equal(j, i1);
        if (locality != 0) {
            std::vector<int> g = classifier->get_compatible_groups(e, true);
            if (count(g, groups) > 0)
                intersect(g, groups);
            else {
                locality = 2;
                e = m->make_equal(j, compute_model_value(i1));
            }
        }
        if (e != m->true_term)
            conflict.push_back(TheoryLit(e, false));
        return;
    }
    const Term_ *h = m->make_equal(i2, j), *o = m->make_equal(i1, j);
    const Term_ *choice;
    if (locality != 0) {
        std::vector<int> gh = classifier->get_compatible_groups(h, true);
        std::vector<int> go = classifier->get_compatible_groups(o, true);
        size_t c1 = count(gh, groups), c2 = count(go, groups);
        if (c1 < c2) {
            choice = o;
            intersect(go, groups);
        } else if (c1 > 0) {
            choice = h;
            intersect(gh, groups);
        } else {
            locality = 2;
            choice = m->make_equal(j, compute_model_value(i2));
        }
    } else {
        if (h == m->false_term || used_index_eqs.count(h) || o == m->false_term || used_index_eqs.count(o))
            return;
        bool hk = known_atoms.count(h), ok = known_atoms.count(o);
        if ((hk && !ok) || (hk && ok && !(o->id < h->id)))
            choice = h;
        else
            choice = o;
    }
    conflict.push_back(TheoryLit(choice, false));
    used_index_eqs.insert(choice);
    known_atoms.insert(choice);
}

void ArraySolverLOD::conflict_add_index_equality(const Term_ *i1, const Term_ *i2)
{
    TermManager *m = term_manager;
    const Term_ *e = m->make_equal(i1, i2);
    if (locality != 0) {
        std::vector<int> g = classifier->get_compatible_groups(e, true);
        if (count(g, groups) == 0) {
            locality = 2;
            const Term_ *v = compute_model_value(i1);
            const Term_ *e1 = m->make_equal(i1, v), *e2 = m->make_equal(v, i2);
            if (e1 != m->true_term)
                conflict.push_back(TheoryLit(e1, true));
            if (e2 != m->true_term)
                conflict.push_back(TheoryLit(e2, true));
            return;
        }
        intersect(g, groups);
    }
    if (e != m->true_term)
        conflict.push_back(TheoryLit(e, true));
}

void ArraySolverLOD::conflict_add_read_equality(const Term_ *r1, const Term_ *r2)
{
    const Term_ *e = term_manager->make_equal(r1, r2);
    if (e != term_manager->true_term)
        conflict.push_back(TheoryLit(e, false));
}

void ArraySolverLOD::conflict_add_array_equalities(const std::vector<const Term_ *> &atoms)
{
    for (const Term_ *e : atoms) {
        if (locality != 0) {
            std::vector<int> g = classifier->get_compatible_groups(e, true);
            if (!intersect(g, groups))
                locality = 0;
        }
        conflict.push_back(TheoryLit(e, true));
    }
}

void ArraySolverLOD::get_conflict(std::vector<TheoryLit> &out)
{
    euf->get_conflict(out);
}

// --- lemmas ------------------------------------------------------------------------

TheorySolver::LemmaResult ArraySolverLOD::get_lemma(std::vector<TheoryLit> &out)
{
    out.clear();
    bool proofs = config->theory->parent->proof_generation;
    if (!pending_writes.empty()) {
        const Term_ *w = pending_writes.back();
        pending_writes.pop_back();
        if (bt_level > 0)
            given.push_back(Given{0, w, nullptr, bt_level});
        const Term_ *e = term_manager->make_equal(make_read(term_manager, w, w->children[1]), w->children[2]);
        log(4) << "Generate Write Lemma: " << e->to_str() << " ==> " << e->id << " .." << endlog;
        ++n_write_lemmas;
        out.push_back(TheoryLit(e, false));
        if (proofs)
            set_lemma_proof(new WriteProof(w, w->children[1]));
    } else if (!pending_full.empty()) {
        // Equal arrays over a small bit-vector index sort agree at every
        // index. Without these lemmas the model of one-bit arrays written
        // over two constant arrays was refused as invalid; input:
        // (= (store (store (store a0 v0 v3) #b1 v3) ...) (const v0)) and
        // (= (store a0 (select a0 #b0) v2) (store (const v1) v2 v0)).
        auto [e, t] = pending_full.back();
        pending_full.pop_back();
        if (bt_level > 0)
            given.push_back(Given{1, e, t, bt_level});
        out.push_back(TheoryLit(t, true));
        out.push_back(TheoryLit(e, false));
        ++n_refinement_lemmas;
        log(4) << "Generate Index Lemma: " << outtlitlist{term_manager, &out} << " .." << endlog;
        if (proofs)
            set_lemma_proof(new RoWProof(out));
    } else if (!pending_ext.empty()) {
        auto [e, t] = pending_ext.back();
        pending_ext.pop_back();
        if (bt_level > 0)
            given.push_back(Given{2, e, t, bt_level});
        out.push_back(TheoryLit(e, true));
        out.push_back(TheoryLit(t, false));
        ++n_ext_lemmas;
        log(4) << "Generate Ext Lemm: " << outtlitlist{term_manager, &out} << " ==> " << e->id << ", " << t->id << " .." << endlog;
        if (proofs)
            set_lemma_proof(new ExtProof(t->children[0], t->children[1], nullptr));
    } else {
        out = std::move(lemmas.front());
        lemmas.pop_front();
        ++n_refinement_lemmas;
        log(4) << "Generate Refinement Lemma: " << outtlitlist{term_manager, &out} << " .." << endlog;
        if (proofs)
            set_lemma_proof(new RoWProof(out));
    }
    // Index (dis)equalities between distinct numbers simplify to constants:
    // a literal that is false in every model is left out, and a repeated
    // literal is kept once (the clause database watches two different
    // literals, and two copies of one false literal kept a unit lemma from
    // propagating, so the same lemma was generated forever). Input:
    // (= (store (store (store K1 #b10 v) #b01 v) #b11 v) (store K0 #b00 v))
    // over two-bit indices, K0 and K1 the constant arrays of #b0 and #b1.
    size_t kept = 0;
    for (size_t k = 0; k < out.size(); ++k) {
        const TheoryLit &x = out[k];
        if (x.atom() == (x.negated() ? term_manager->true_term : term_manager->false_term))
            continue;
        bool seen = false;
        for (size_t j = 0; j < kept && !seen; ++j)
            seen = out[j].atom() == x.atom() && out[j].negated() == x.negated();
        if (!seen)
            out[kept++] = x;
    }
    out.resize(kept);
    TheorySolver::LemmaResult r;
    r.handle = reinterpret_cast<void *>(static_cast<uintptr_t>(next_lemma_id++));
    r.flags = TheorySolver::LemmaResult::LEMMA_PERMANENT;
    r.term = nullptr;
    return r;
}

proof::Proof *ArraySolverLOD::get_lemma_proof(void *)
{
    proof::Proof *p = lemma_proof;
    lemma_proof = nullptr;
    return p;
}

void ArraySolverLOD::set_lemma_proof(proof::Proof *p)
{
    if (lemma_proof)
        lemma_proof->decref();
    lemma_proof = p;
}

// --- model -------------------------------------------------------------------------

bool ArraySolverLOD::build_model()
{
    if (!model_builder)
        return false;
    model_builder->build_model();
    return true;
}

const Term_ *ArraySolverLOD::get_model_value(const Term_ *t)
{
    return model_builder ? model_builder->get_value(t) : nullptr;
}

std::vector<std::pair<std::string, std::string>> ArraySolverLOD::get_stats() const
{
    return {{"write lemmas added", std::to_string(n_write_lemmas)},
            {"ext lemmas added", std::to_string(n_ext_lemmas)},
            {"refinement lemmas added", std::to_string(n_refinement_lemmas)},
            {"euf conflicts", std::to_string(n_euf_conflicts)}};
}

} // namespace arr
} // namespace trux
