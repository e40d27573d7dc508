// Under-approximated preimages by exact substitution and model-based
// projection of linear constraints.
#include "ic3smt/smtpreimage.h"

#include "ic3smt/ic3truxsolver.h"
#include "ic3smt/modelmanager.h"
#include "smt/existelim/fmelim.h"
#include "smt/terms/termmanager.h"

#include <algorithm>
#include <map>

namespace trux::ic3 {

using existelim::LinCons;

namespace {
class AtomCollector : public TermVisitorCallback {
public:
    AtomCollector(TermManager *tm, std::vector<const Term_ *> *out) : tm_(tm), out_(out) {}
    int visit(const Term_ *t, bool preorder) override
    {
        if (!preorder) return DESCEND;
        const Symbol *s = t->symbol;
        if (s->get_output_type() != tm_->bool_type) return SKIP_CHILDREN;
        if (s == tm_->true_symbol || s == tm_->false_symbol || s == tm_->and_symbol || s == tm_->or_symbol ||
            s == tm_->not_symbol || s == tm_->iff_symbol) {
            return DESCEND;
        }
        out_->push_back(t);
        return SKIP_CHILDREN;
    }

private:
    TermManager *tm_;
    std::vector<const Term_ *> *out_;
};
} // namespace

SmtPreimage::SmtPreimage(ModelManager *model) : model_(model)
{
    AtomCollector cb(model->term_manager(), &trans_atoms_);
    TermVisitor<AtomCollector> v(&cb);
    v.visit(model->trans(), true);
}

// Keeps the cube small: a disequality becomes the strict inequality that
// holds in the model (a smaller set, still around the model), each
// constraint is scaled so that its first coefficient is 1 or -1, and of the
// constraints with the same left side only the tightest bound stays (an
// equality makes every other bound on its left side redundant).
bool SmtPreimage::simplify(IC3TruxSolver &solver, std::vector<LinCons> &cons)
{
    TermManager *tm = model_->term_manager();
    existelim::ValueMap values;
    for (LinCons &c : cons) {
        if (c.op != LinCons::NE) continue;
        for (const auto &vc : c.coeffs) {
            if (values.count(vc.first)) continue;
            const Term_ *val = solver.value(vc.first);
            QNumber q;
            if (!val || !tm->is_number(val->symbol, &q)) return false;
            values[vc.first] = q;
        }
        if (c.value(values) < QNumber(0L)) {
            c.op = LinCons::LT;
        } else {
            LinCons n;
            n.add(c, QNumber(-1L));
            c = n;
            c.op = LinCons::LT;
        }
    }
    // Left side (scaled coefficients) -> index of the kept constraint.
    std::map<std::vector<std::pair<uint64_t, QNumber>>, size_t> best;
    std::vector<LinCons> out;
    for (LinCons c : cons) {
        if (c.coeffs.empty()) {
            if (!c.holds(values)) return false;
            continue;
        }
        QNumber f = c.coeffs.begin()->second;
        if (f < QNumber(0L)) f = -f;
        if (!(f == QNumber(1L))) {
            LinCons n;
            n.add(c, QNumber(1L) / f);
            n.op = c.op;
            c = n;
        }
        std::vector<std::pair<uint64_t, QNumber>> key;
        for (const auto &vc : c.coeffs) key.emplace_back(vc.first->id, vc.second);
        auto it = best.find(key);
        if (it == best.end()) {
            best[key] = out.size();
            out.push_back(c);
            continue;
        }
        LinCons &o = out[it->second];
        if (o.op == LinCons::EQ) continue;
        // sum + k <= 0 (or < 0): a larger k is tighter.
        if (c.op == LinCons::EQ || o.k < c.k || (o.k == c.k && c.op == LinCons::LT)) o = c;
    }
    cons.swap(out);
    return true;
}

bool SmtPreimage::operator()(IC3TruxSolver &solver, const Cube &target, Cube &out)
{
    TermManager *tm = model_->term_manager();
    std::vector<LinCons> cons;
    Cube keep;
    // A literal true in the model; false when it cannot be handled.
    auto take = [&](const Term_ *atom, bool negated) {
        LinCons lc;
        if (existelim::literal_constraint(tm, atom, negated, lc)) {
            for (const auto &vc : lc.coeffs) {
                if (!model_->has_var(vc.first)) return false;
            }
            cons.push_back(lc);
            return true;
        }
        if (!model_->is_state_predicate(atom, false)) return false;
        keep.push_back(TheoryLit(atom, negated));
        return true;
    };
    bool ok = true;
    for (const Term_ *a : trans_atoms_) {
        lbool v = solver.model_value(a);
        if (v == l_Undef || !take(a, v == l_False)) {
            ok = false;
            break;
        }
    }
    for (size_t i = 0; ok && i < target.size(); ++i) {
        TheoryLit l = term_to_lit(tm, model_->next(lit_to_term(tm, target[i])));
        ok = take(l.atom(), l.negated());
    }
    if (!ok) {
        ++num_failed;
        return false;
    }
    std::vector<const Term_ *> elim(model_->inputs().begin(), model_->inputs().end());
    elim.insert(elim.end(), model_->nextstatevars().begin(), model_->nextstatevars().end());
    for (const Term_ *v : elim) {
        bool is_int = v->symbol->get_output_type() == tm->int_type;
        size_t def = cons.size();
        for (size_t j = 0; j < cons.size() && def == cons.size(); ++j) {
            if (cons[j].op != LinCons::EQ) continue;
            auto it = cons[j].coeffs.find(v);
            if (it == cons[j].coeffs.end()) continue;
            if (!is_int || it->second == QNumber(1L) || it->second == QNumber(-1L)) def = j;
        }
        if (def < cons.size()) {
            LinCons eq = cons[def];
            QNumber c = eq.coeffs.find(v)->second;
            cons.erase(cons.begin() + def);
            for (LinCons &o : cons) {
                auto it = o.coeffs.find(v);
                if (it == o.coeffs.end()) continue;
                QNumber d = it->second;
                o.add(eq, -(d / c));
                o.coeffs.erase(v);
            }
            continue;
        }
        bool occurs = false;
        for (const LinCons &o : cons) occurs |= o.coeffs.count(v) != 0;
        if (!occurs) continue;
        if (is_int || v->symbol->get_output_type() != tm->real_type) {
            ++num_failed;
            return false;
        }
        existelim::ValueMap values;
        for (const LinCons &o : cons) {
            for (const auto &vc : o.coeffs) {
                if (values.count(vc.first)) continue;
                const Term_ *val = solver.value(vc.first);
                QNumber q;
                if (!val || !tm->is_number(val->symbol, &q)) {
                    ++num_failed;
                    return false;
                }
                values[vc.first] = q;
            }
        }
        existelim::project(cons, {v}, &values);
    }
    if (!simplify(solver, cons)) {
        ++num_failed;
        return false;
    }
    out = keep;
    for (const LinCons &c : cons) {
        const Term_ *t = existelim::constraint_term(tm, c);
        if (t == tm->true_term) continue;
        if (t == tm->false_term) {
            ++num_failed;
            return false;
        }
        TheoryLit l = term_to_lit(tm, t);
        if (l.atom()->symbol == tm->and_symbol || l.atom()->symbol == tm->or_symbol ||
            !model_->is_state_predicate(l.atom(), false)) {
            ++num_failed;
            return false;
        }
        out.push_back(l);
    }
    ++num_computed;
    return true;
}

} // namespace trux::ic3
