// Model semantics of the operators whose result the solver's options fix
// only in models, and the value helpers of model reconstruction.
#include "smt/preprocessing/modelvalues.h"

#include "smt/numbers/bvnumber.h"
#include "smt/numbers/ieeefloat.h"
#include "smt/termsimplifications/termsimpl.h"

#include <algorithm>
#include <string>
#include <utility>
#include "base/Sort.h"

namespace trux {

ModelTermSimplifier::ModelTermSimplifier(TermManager *m, const Configuration::Theory *cfg)
    : manager(m), theory_config(cfg), next(m->simplifier)
{
    manager->simplifier = this;
}

ModelTermSimplifier::~ModelTermSimplifier() { manager->simplifier = next; }

const Term_ *ModelTermSimplifier::call_next(const Symbol *s, const std::vector<const Term_ *> &args)
{
    return next ? (*next)(s, args) : nullptr;
}

namespace {

bool is_zero_numeral(const TermManager *m, const Term_ *t)
{
    QNumber v;
    return t->symbol->arity == 0 && m->is_number(t->symbol, &v) && v.is_zero();
}

// Array values in one form: each index written once (the outermost write
// wins), no write of the default element, the writes ordered by index
// (numerals by value, before other values, which go by id). Two values of
// the same array are then the same term, so that the model solver, which
// knows no extensionality, sees f(a) and f(b) as one application when a
// and b are equal arrays. Null when the write is not one over values.
const Term_ *normal_array_value(TermManager *m, const Symbol *w, const std::vector<const Term_ *> &args)
{
    if (args.size() != 3 || !termsimpl::is_value(m, args[1], true) || !termsimpl::is_value(m, args[2], true) ||
        !termsimpl::is_value(m, args[0], true)) {
        return nullptr;
    }
    std::vector<std::pair<const Term_ *, const Term_ *>> writes{{args[1], args[2]}};
    const Term_ *base = args[0];
    while (m->is_array_write(base->symbol)) {
        writes.emplace_back(base->children[1], base->children[2]);
        base = base->children[0];
    }
    const Term_ *dflt = base->children[0];
    std::vector<std::pair<const Term_ *, const Term_ *>> entries;
    hsh::HashSet<const Term_ *> seen;
    for (const auto &e : writes) {
        if (seen.insert(e.first).second && e.second != dflt) {
            entries.push_back(e);
        }
    }
    auto before = [m](const Term_ *a, const Term_ *b) {
        QNumber x, y;
        bool na = m->is_number(a->symbol, &x), nb = m->is_number(b->symbol, &y);
        if (na != nb) {
            return na;
        }
        if (na && x != y) {
            return x < y;
        }
        return a->id < b->id;
    };
    // Over a finite index sort whose indices the writes nearly cover, the
    // base is the element most indices hold (ties: the first in value
    // order), so that one function from indices to elements has one form
    // whatever writes built it.
    std::vector<const Term_ *> domain;
    const Type *at = args[0]->symbol->get_output_type();
    const Type *it = at->get_component(1);
    unsigned long width = 0;
    TermManager::SymbolSet enum_values;
    if (m->is_bv_type(it, &width) && width < 62 && (2 * entries.size()) >= (size_t(1) << width)) {
        for (unsigned long k = 0; k < (1ul << width); ++k)
            domain.push_back(m->make_bv_number(QNumber(static_cast<long>(k)), width));
    } else if (m->is_enum_type(it, &enum_values) && 2 * entries.size() >= enum_values.size()) {
        for (const Symbol *v : enum_values)
            domain.push_back(m->make_constant(v));
    }
    if (!domain.empty()) {
        hsh::HashMap<const Term_ *, const Term_ *> held;
        for (const auto &e : writes)
            if (!held.count(e.first))
                held[e.first] = e.second;
        std::vector<std::pair<const Term_ *, size_t>> counts;
        std::vector<std::pair<const Term_ *, const Term_ *>> table;
        for (const Term_ *x : domain) {
            auto h = held.find(x);
            const Term_ *v = h == held.end() ? dflt : h->second;
            table.emplace_back(x, v);
            auto c = std::find_if(counts.begin(), counts.end(), [v](const auto &p) { return p.first == v; });
            if (c == counts.end())
                counts.emplace_back(v, 1);
            else
                ++c->second;
        }
        const Term_ *best = dflt;
        size_t most = 0;
        for (const auto &c : counts)
            if (c.second > most || (c.second == most && before(c.first, best))) {
                best = c.first;
                most = c.second;
            }
        if (best != dflt) {
            base = m->make_array_const(at, best);
            entries.clear();
            for (const auto &e : table)
                if (e.second != best)
                    entries.push_back(e);
        }
    }
    trux::sortimpl::sort(entries.data(), entries.size(), [&](const auto &a, const auto &b) { return before(a.first, b.first); });
    const Term_ *t = base;
    for (const auto &e : entries) {
        t = m->do_make_term(w, {t, e.first, e.second});
    }
    return t;
}

// A read of an array value at a value index, abstract values included
// (the make-time read rule leaves those open): the last write at an equal
// index, else the constant's element. Null when an index comparison stays
// open.
const Term_ *read_array_value(TermManager *m, const std::vector<const Term_ *> &args)
{
    if (args.size() != 2 || !termsimpl::is_value(m, args[0], true) || !termsimpl::is_value(m, args[1], true)) {
        return nullptr;
    }
    const Term_ *c = args[0];
    while (m->is_array_write(c->symbol)) {
        // Built through the term manager, so that this simplifier decides
        // two abstract values.
        const Term_ *e = m->make_equal(c->children[1], args[1]);
        if (e == m->true_term) {
            return c->children[2];
        }
        if (e != m->false_term) {
            return nullptr;
        }
        c = c->children[0];
    }
    return c->children[0];
}

} // namespace

const Term_ *ModelTermSimplifier::operator()(const Symbol *s, const std::vector<const Term_ *> &args)
{
    TermManager *m = manager;
    const Configuration::Theory *tc = theory_config;
    SymbolTag::tag tag = m->get_tag(s);
    switch (tag) {
    case SymbolTag::EQ:
        if (args.size() == 2 && args[0]->symbol->name[0] == '@' && args[1]->symbol->name[0] == '@') {
            return args[0]->symbol == args[1]->symbol ? m->true_term : m->false_term;
        }
        break;
    case SymbolTag::DIVIDE:
        if (!tc || !is_zero_numeral(m, args[1])) break;
        if (tc->na.div_by_zero_mode == 0) return args[1];
        // Left to an uninterpreted function, a quotient by zero is the
        // value of the division encoder's function at the dividend: the
        // constraints the encoder added speak of that application, so
        // the model gives it the value the search chose.
        if (const Symbol *d = m->signature->get_symbol(".uf.DIVIDE")) {
            if (d->arity == 1) return m->make_uninterpreted_function(d, {args[0]});
        }
        break;
    case SymbolTag::BV_UDIV:
    case SymbolTag::BV_SDIV:
    case SymbolTag::BV_UREM:
    case SymbolTag::BV_SREM: {
        if (!tc || tc->bv.div_by_zero_mode != 0 || !is_zero_numeral(m, args[1])) break;
        unsigned long w = 0;
        const Type *t2 = args[1]->symbol->get_output_type();
        if (t2->components.size() >= 1 && t2->get_component(0) == m->bv_ctor_type) m->is_bv_type(t2, &w);
        if (tag == SymbolTag::BV_UREM || tag == SymbolTag::BV_SREM) return args[0];
        if (w == 0) break;
        const Term_ *ones = m->make_bv_number(BVNumber::pow2(w) - 1, w);
        if (tag == SymbolTag::BV_UDIV) return ones;
        const Term_ *bit = m->make_bv_extract(w - 1, w - 1, args[0]);
        QNumber b;
        if (!m->is_number(bit->symbol, &b)) break;
        return b.is_zero() ? ones : m->make_bv_neg(ones);
    }
    case SymbolTag::FP_MIN:
    case SymbolTag::FP_MAX: {
        if (!tc || tc->fp.minmax_zero_mode == 4 || args[0] == args[1]) break;
        QNumber ba, bb;
        size_t e = 0, mw = 0;
        if (!m->is_number(args[0]->symbol, &ba) || !m->is_number(args[1]->symbol, &bb)) break;
        if (!m->is_fp_type(args[0]->symbol->get_output_type(), &e, &mw)) break;
        IEEEFloat::format fmt(e, mw);
        IEEEFloat a = IEEEFloat::from_bits(ba, fmt), b = IEEEFloat::from_bits(bb, fmt);
        if (!a.is_zero() || !b.is_zero()) break;
        bool is_min = tag == SymbolTag::FP_MIN;
        switch (tc->fp.minmax_zero_mode) {
        case 0:
            return (is_min ? a.get_sign() : !a.get_sign()) ? args[0] : args[1];
        case 1:
            return !a.get_sign() ? args[0] : args[1];
        case 2:
            return args[0];
        case 3:
            return args[1];
        default:
            break;
        }
        break;
    }
    case SymbolTag::ARRAY_READ:
        if (const Term_ *v = read_array_value(m, args)) return v;
        break;
    case SymbolTag::ARRAY_WRITE:
        if (const Term_ *v = normal_array_value(m, s, args)) return v;
        break;
    case SymbolTag::FP_TO_SBV:
        if (tc && tc->fp.to_bv_overflow_mode == 0) return termsimpl::FpToSBvSimpl(false)(m, s, args);
        break;
    case SymbolTag::FP_TO_UBV:
        if (tc && tc->fp.to_bv_overflow_mode == 0) return termsimpl::FpToUBvSimpl(false)(m, s, args);
        break;
    default:
        break;
    }
    return call_next(s, args);
}

bool is_good_model_value(TermManager *mgr, const Term_ *t) { return termsimpl::is_value(mgr, t, true); }

bool is_quotient_by_zero(const TermManager *mgr, const Term_ *t)
{
    return mgr->get_tag(t->symbol) == SymbolTag::DIVIDE && t->arity() == 2 && is_zero_numeral(mgr, t->children[1]);
}

const Term_ *model_make_number(TermManager *mgr, const QNumber &q, const Type *t)
{
    if (t == mgr->int_type || t == mgr->real_type) return mgr->make_number(q);
    unsigned long w = 0;
    if (mgr->is_bv_type(t, &w)) return mgr->make_bv_number(q, w);
    size_t e = 0, m = 0;
    mgr->is_fp_type(t, &e, &m);
    return mgr->make_fp_bits_number(q, e, m);
}

const Symbol *get_abstract(TermManager *mgr, const Type *t, int32_t &n)
{
    std::string s = t->to_str();
    std::string name = "@" + std::to_string(n) + "." + s;
    for (const Symbol *sym; (sym = mgr->signature->get_symbol(name.c_str())) && sym->type != t;) {
        ++n;
        name = "@" + std::to_string(n) + "." + s;
    }
    return mgr->make_symbol(name, t);
}

const Term_ *AbstractValues::get_abstract_model_value(const Term_ *term)
{
    const Type *t = term->symbol->get_output_type();
    if (t == mgr_->bool_type) return mgr_->true_term;
    if (t == mgr_->int_type || t == mgr_->real_type || mgr_->is_bv_type(t) || mgr_->is_fp_type(t)) {
        return model_make_number(mgr_, QNumber(0), t);
    }
    auto it = values_.find(t);
    if (it != values_.end()) return it->second;
    const Symbol *sym = nullptr;
    for (long i = 0;; ++i) {
        std::string name = "@" + std::to_string(i);
        const Symbol *s = mgr_->signature->get_symbol(name.c_str());
        if (!s) {
            sym = mgr_->make_symbol(name, t);
            break;
        }
        if (s->type == t) {
            sym = s;
            break;
        }
    }
    const Term_ *k = mgr_->make_constant(sym);
    values_[t] = k;
    return k;
}

} // namespace trux
