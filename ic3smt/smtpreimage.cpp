// Under-approximated preimages by exact substitution and model-based
// projection of linear constraints, over the rationals and the integers.
#include "ic3smt/smtpreimage.h"

#include "ic3smt/ic3truxsolver.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "smt/existelim/existelim.h"
#include "smt/existelim/fmelim.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/exception.h"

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

SmtPreimage::SmtPreimage(ModelManager *model, OptionsManager *opts) : model_(model)
{
    // Integer variables are eliminated exactly or not at all; the
    // Fourier-Motzkin path is for real arithmetic.
    use_fm_ = !opts->ic3smt.preimage_use_vts && !(model->features() & FEAT_INT);
    diseq_mode_ = opts->ic3smt.preimage_diseq_mode;
    max_pivots_ = opts->ic3smt.preimage_qelim_maxpivots;
    collect_atoms();
}

void SmtPreimage::collect_atoms()
{
    trans_ = model_->trans();
    trans_atoms_.clear();
    AtomCollector cb(model_->term_manager(), &trans_atoms_);
    TermVisitor<AtomCollector> v(&cb);
    v.visit(trans_, false);
    // The marks stay between the walks: each atom is taken once.
    for (const Term_ *f : constraints_) v.visit(f, false);
}

void SmtPreimage::add_constraint(const Term_ *f)
{
    constraints_.push_back(f);
    collect_atoms();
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

bool SmtPreimage::strict_disequalities(IC3TruxSolver &solver, std::vector<LinCons> &cons)
{
    TermManager *tm = model_->term_manager();
    for (LinCons &c : cons) {
        if (c.op != LinCons::NE) continue;
        existelim::ValueMap values;
        for (const auto &vc : c.coeffs) {
            const Term_ *val = solver.value(vc.first);
            QNumber q;
            if (!val || !tm->is_number(val->symbol, &q)) return false;
            values[vc.first] = q;
        }
        LinCons n;
        n.add(c, c.value(values) < QNumber(0L) ? QNumber(1L) : QNumber(-1L));
        n.op = LinCons::LT;
        c = n;
    }
    return true;
}

bool SmtPreimage::fix_disequality_vars(IC3TruxSolver &solver, std::vector<LinCons> &cons)
{
    TermManager *tm = model_->term_manager();
    std::vector<LinCons> fixes;
    for (const LinCons &c : cons) {
        if (c.op != LinCons::NE) continue;
        bool has_state = false;
        for (const auto &vc : c.coeffs) has_state |= model_->is_statevar(vc.first);
        if (!has_state) continue;
        for (const auto &vc : c.coeffs) {
            const Term_ *v = vc.first;
            if (!model_->is_inputvar(v) && !model_->is_nextstatevar(v)) continue;
            const Term_ *val = solver.value(v);
            QNumber q;
            if (!val || !tm->is_number(val->symbol, &q)) return false;
            LinCons e;  // v - q = 0
            e.coeffs[v] = QNumber(1L);
            e.k = -q;
            e.op = LinCons::EQ;
            fixes.push_back(e);
        }
    }
    cons.insert(cons.end(), fixes.begin(), fixes.end());
    return true;
}

bool SmtPreimage::project_integers(IC3TruxSolver &solver, std::vector<LinCons> &cons,
                                   const std::vector<const Term_ *> &vars, const Cube &keep, Cube &out)
{
    TermManager *tm = model_->term_manager();
    if (!simplify(solver, cons)) return false;
    hsh::HashMap<const Term_ *, const Term_ *> values;
    const Term_ *f = tm->true_term;
    for (const LinCons &c : cons) {
        for (const auto &vc : c.coeffs) {
            if (values.find(vc.first) != values.end()) continue;
            const Term_ *val = solver.value(vc.first);
            if (!val) return false;
            values[vc.first] = val;
        }
        f = tm->make_and(f, existelim::constraint_term(tm, c));
    }
    // A failure of the projection (such as "bad model for formula") is the
    // caller's.
    const Term_ *p = existelim::exist_elim_model(tm, nullptr, f, vars, values);
    // The projection of a conjunction is a conjunction of literals over the
    // state: bounds, and the congruences of the eliminated variables'
    // residues.
    Cube lits;
    std::vector<const Term_ *> stack{p};
    while (!stack.empty()) {
        const Term_ *t = stack.back();
        stack.pop_back();
        if (t == tm->true_term) continue;
        if (t == tm->false_term) return false;
        if (t->symbol == tm->and_symbol) {
            for (uint64_t i = t->arity(); i-- > 0;) stack.push_back(t->children[i]);
            continue;
        }
        TheoryLit l = term_to_lit(tm, t);
        const Term_ *a = l.atom();
        if (a->symbol == tm->and_symbol || a->symbol == tm->or_symbol || a->symbol == tm->iff_symbol ||
            a->symbol->get_output_type() != tm->bool_type || !model_->is_state_predicate(a, false))
            return false;
        lits.push_back(l);
    }
    out = keep;
    out.insert(out.end(), lits.begin(), lits.end());
    return true;
}

bool SmtPreimage::operator()(IC3TruxSolver &solver, const Cube &target, Cube &out)
{
    TermManager *tm = model_->term_manager();
    // A relation that lost atoms would make the literals below imply less
    // than a transition (a Boolean next-state variable dropped although a
    // new constraint ties it to the state).
    if (model_->trans() != trans_) collect_atoms();
    std::vector<LinCons> cons;
    Cube keep;
    // A literal true in the model; false when it cannot be handled.
    auto take = [&](const Term_ *atom, bool negated) {
        // A Boolean input or next-state variable is an atom of its own (no
        // other atom mentions it), so projecting it away drops its literal.
        if (atom->arity() == 0 && atom->symbol->get_output_type() == tm->bool_type &&
            (model_->is_inputvar(atom) || model_->is_nextstatevar(atom))) {
            return true;
        }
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
    if (ok && diseq_mode_ == 1) ok = fix_disequality_vars(solver, cons);
    // Exact elimination would drop a disequality: the model's side of it
    // is kept instead.
    if (ok && use_fm_) ok = strict_disequalities(solver, cons);
    if (!ok) {
        ++num_failed;
        return false;
    }
    int64_t pivots = 0;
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
        if (is_int) {
            // An integer variable without a unit equality: the rest of the
            // elimination is a model-based projection over the integers,
            // which keeps the residues that the model's values take.
            std::vector<const Term_ *> rest;
            for (const Term_ *w : elim) {
                for (const LinCons &o : cons) {
                    if (o.coeffs.count(w)) {
                        rest.push_back(w);
                        break;
                    }
                }
            }
            if (!project_integers(solver, cons, rest, keep, out)) {
                ++num_failed;
                return false;
            }
            ++num_computed;
            return true;
        }
        if (v->symbol->get_output_type() != tm->real_type) {
            ++num_failed;
            return false;
        }
        if (use_fm_) {
            // Each pair of a lower and an upper bound on v makes one
            // constraint of the projection.
            int64_t lows = 0, ups = 0;
            for (const LinCons &o : cons) {
                auto it = o.coeffs.find(v);
                if (it == o.coeffs.end()) continue;
                (it->second < QNumber(0L) ? lows : ups) += 1;
            }
            pivots += lows * ups;
            if (max_pivots_ >= 0 && pivots > max_pivots_) {
                ++num_failed;
                return false;
            }
            existelim::project(cons, {v}, nullptr);
            continue;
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
