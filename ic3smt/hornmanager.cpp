// Horn clause manager: rewrites the clauses down to one relation, reads
// the initial, transition and bad formulas off the three kinds of clause
// and loads them into the model manager as a transition system with one
// invariant property.
#include "ic3smt/hornmanager.h"

#include "ic3smt/hornparser.h"
#include "ic3smt/hornrewriter.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/transitionsystem.h"
#include "ic3smt/varscollector.h"
#include "smt/preprocessing/constraintencoder.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

#include <istream>
#include <memory>

namespace trux::ic3 {

namespace {
// The constraint of a clause with every local variable (a variable that
// is no argument of its relation applications) renamed to a variable of
// its own: the initial and bad conditions of different clauses, and the
// transition relation, must not share local names by accident. (Without
// it, I(x) <- 0 <= x < l <= 2 and false <- I(x) & x >= l & l >= 1 share l
// as one extra state variable, and the clauses, which have no model, are
// reported to hold.)
const Term_ *rename_locals(TermManager *cm, const HornClause &c, VarCache &cache)
{
    // Arguments are exempt from renaming, because the caller still has to find them in order to
    // replace them by the state variables.
    hsh::HashSet<const Term_ *> args;
    for (const Term_ *b : c.body) {
        for (uint64_t i = 0; i < b->symbol->arity; ++i) args.insert(b->children[i]);
    }
    if (c.head) {
        for (uint64_t i = 0; i < c.head->symbol->arity; ++i) args.insert(c.head->children[i]);
    }
    std::vector<const Term_ *> from, to;
    for (const Term_ *v : vars_in_order(cm, c.constraint)) {
        if (args.count(v)) continue;
        from.push_back(v);
        to.push_back(cache.mkvar(v->symbol->get_output_type()));
    }
    return from.empty() ? c.constraint : cm->substitute(c.constraint, from, to);
}
} // namespace

void HornManager::parse(std::istream &in)
{
    // The clauses live in a term manager of their own, which lasts as long as this call. What the
    // model keeps must therefore be copied into the model's manager, as init does.
    auto tm = std::make_unique<TermManager>();
    auto simplifier = std::make_unique<StdTermSimplifier>(tm.get());
    tm->simplifier = simplifier.get();
    tm->simplification_enabled = true;
    tm->bool_args_forbidden = false;
    {
        Smt2HornParser parser(tm.get());
        parser.parse(in);
        init(tm.get(), parser.clauses, parser.param_map);
    }
    // The simplifier is declared after the manager and so is destroyed before it; clearing the
    // pointer keeps the manager from holding a dangling one.
    tm->simplifier = nullptr;
}

void HornManager::init(TermManager *cm, const std::vector<HornClause> &clauses, const TermMap &param_map)
{
    (*logger)("IC3") << loglevel(3) << "initializing from " << clauses.size() << " horn clauses" << endlog;
    HornRewriter::Options ro;
    ro.binary_pass = ro.collapse_pass = ro.single_pass = ro.coi_pass = true;
    ro.level = options->horn.optimization_level;
    HornRewriter rewriter(logger, cm, ro, param_map);
    rewriter(clauses);
    const std::vector<HornClause> &rc = rewriter.result;

    const Symbol *rel = nullptr;
    for (const HornClause &c : rc) {
        // A transition starts from one current state, so a clause with two applications in its
        // body cannot be expressed as a step.
        if (c.body.size() > 1) throw Exception("non-unary clause found", true);
        for (const Term_ *b : c.body) {
            if (rel && b->symbol != rel) throw Exception("multiple relations found", true);
            rel = b->symbol;
        }
        if (c.head) {
            if (rel && c.head->symbol != rel) throw Exception("multiple relations found", true);
            rel = c.head->symbol;
        }
    }
    const HornClause *init_c = nullptr, *trans_c = nullptr, *bad_c = nullptr;
    // Sorts the clauses by form: no head is the bad condition, a head without a body the initial
    // states, both a transition. With at most one of each, the loops below need not combine
    // formulas. A query with a body and one without have different shapes, so they are not
    // collapsed together and end in the exception.
    for (const HornClause &c : rc) {
        if (!c.head) {
            if (bad_c) throw Exception("multiple bad not collapsed", true);
            bad_c = &c;
        } else if (c.body.empty()) {
            if (init_c) throw Exception("multiple init not collapsed", true);
            init_c = &c;
        } else {
            if (trans_c) throw Exception("multiple trans not collapsed", true);
            trans_c = &c;
        }
    }

    // Two managers are in play: cm owns the clauses and m the model's formulas. Substitution is
    // done in cm and the result copied to m.
    TermManager *m = model->term_manager();
    TermMap statevars;
    statevar_order_.clear();
    // With no clauses left these defaults stand: bad is false, so the property is true and holds.
    const Term_ *init_f = m->true_term, *trans_f = m->true_term, *bad_f = m->false_term;
    auto enter = [&](const Term_ *cur, const Term_ *next) {
        // The vector keeps the order in which variables were entered, for adding them to the
        // system later; a variable entered twice keeps its first next-state partner.
        if (statevars.insert({cur, next}).second) statevar_order_.push_back(cur);
    };
    VarCache init_locals(cm, "xil"), bad_locals(cm, "xbl");
    // The constraint of c over the arguments of its one application, put
    // in place of the state variables.
    auto over_state = [&](const HornClause &c, const Term_ *app, const std::vector<const Term_ *> &state,
                          VarCache &cache) {
        // Locals are renamed before the arguments are replaced. If the state variable is x and the
        // clause is I(a) with a local x, replacing a by x first would merge the two.
        const Term_ *f = rename_locals(cm, c, cache);
        std::vector<const Term_ *> from(app->children, app->children + app->symbol->arity);
        return m->copy_term(cm, cm->substitute(f, from, state));
    };
    if (!rc.empty()) {
        if (bad_c && bad_c->body.empty()) {
            (*logger)("IC3") << loglevel(3) << "combinational problem detected "
                             << "(bad state does not involve unknown relations)" << endlog;
            // The bad condition needs no reachable state, so init and trans stay true and the
            // property fails exactly when the constraint can be satisfied. Its variables become
            // state variables through add_extra_prop_vars.
            bad_f = m->copy_term(cm, bad_c->constraint);
        } else if (!trans_c && !bad_c) {
            trans_f = m->false_term;
            (*logger)("IC3") << loglevel(3) << "transition relation not found, assuming FALSE" << endlog;
        } else {
            std::vector<const Term_ *> state;
            if (trans_c) {
                const Term_ *b = trans_c->body[0], *h = trans_c->head;
                // The transition's body arguments serve as the current state and its head
                // arguments as the next state, paired by position. The transition constraint can
                // thus be copied without substitution.
                state.assign(b->children, b->children + b->symbol->arity);
                for (uint64_t i = 0; i < b->symbol->arity; ++i) {
                    enter(m->copy_term(cm, b->children[i]), m->copy_term(cm, h->children[i]));
                }
                trans_f = m->copy_term(cm, trans_c->constraint);
            } else {
                // A query over the relation but no transition: the states
                // are the query's arguments, with free next-state copies.
                const Term_ *b = bad_c->body[0];
                state.assign(b->children, b->children + b->symbol->arity);
                VarCache next(m, "xnv");
                for (const Term_ *v : state) {
                    const Term_ *cur = m->copy_term(cm, v);
                    enter(cur, next.mkvar(cur->symbol->get_output_type()));
                }
                trans_f = m->false_term;
                (*logger)("IC3") << loglevel(3) << "transition relation not found, assuming FALSE" << endlog;
            }
            if (init_c) {
                init_f = over_state(*init_c, init_c->head, state, init_locals);
            } else {
                // Without an initial clause the relation is empty, so no state is initial and no
                // bad state can be reached.
                init_f = m->false_term;
                (*logger)("IC3") << loglevel(3) << "initial states not found, assuming FALSE" << endlog;
            }
            if (bad_c) bad_f = over_state(*bad_c, bad_c->body[0], state, bad_locals);
        }
    }
    size_t original = statevars.size();
    // This runs after the formulas are final, since it looks for the variables they still contain
    // that are not state variables.
    add_extra_init_vars(m, statevars, init_f, trans_f, bad_f);
    add_extra_prop_vars(m, statevars, init_f, trans_f, bad_f);
    (*logger)("IC3") << loglevel(3) << "converting to model with " << statevars.size() << " state vars ("
                     << original << " original, " << statevars.size() - original << " extra)" << endlog;
    TransitionSystem ts(m);
    for (const Term_ *cur : statevar_order_) ts.add_state_var(cur, statevars.find(cur)->second);
    ts.set_init(init_f);
    ts.set_trans(trans_f);
    // The property is the negation of the bad condition, so a violation is a reachable state that
    // satisfies the body of the query.
    ts.add_property(m->make_not(bad_f), Property::INVARIANT);
    model->init(ts);
}

void HornManager::add_extra_init_vars(TermManager *tm, TermMap &statevars, const Term_ *&init, const Term_ *&trans,
                                      const Term_ *&bad)
{
    add_extra_state_vars(tm, statevars, init, trans, bad, true);
}

void HornManager::add_extra_prop_vars(TermManager *tm, TermMap &statevars, const Term_ *&init, const Term_ *&trans,
                                      const Term_ *&bad)
{
    add_extra_state_vars(tm, statevars, init, trans, bad, false);
}

void HornManager::add_extra_state_vars(TermManager *tm, TermMap &statevars, const Term_ *&init, const Term_ *&,
                                       const Term_ *&bad, bool is_init)
{
    std::vector<const Term_ *> extra;
    // The initial and bad formulas must speak of state variables, so their remaining locals are
    // promoted. If the state is x and bad is x >= l, then l becomes a state variable too.
    for (const Term_ *v : vars_in_order(tm, is_init ? init : bad)) {
        if (statevars.find(v) == statevars.end()) extra.push_back(v);
    }
    if (extra.empty()) return;
    VarCache cache(tm, is_init ? "xiv" : "xpv");
    for (const Term_ *v : extra) {
        // The next-state partner is a new variable that trans does not mention, so the promoted
        // variable may take a different value at each step. That suits a local, for which some
        // value has to exist in the one state looked at.
        statevars[v] = cache.mkvar(v->symbol->get_output_type());
        statevar_order_.push_back(v);
    }
}

void HornManager::encode_constraints(TermManager *tm, const Term_ *&init, const Term_ *&trans, const Term_ *&bad)
{
    ConstraintEncoder::config cfg;
    cfg.constr_abstraction = true;
    cfg.ite_simplification = true;
    cfg.div_by_zero_uf = true;
    cfg.fp_to_bv_overflow_uf = true;
    ConstraintEncoder enc(tm, cfg, nullptr);
    ConstraintEncoder::TermList side;
    bad = enc.encode(bad, &side);
    init = enc.encode(init, &side);
    trans = enc.encode(trans, nullptr);
    // Side constraints collected from the bad and initial formulas are joined to all three
    // formulas below; with none, the encoded formulas are left as they are.
    if (side.empty()) return;
    const Term_ *c = tm->true_term;
    for (const Term_ *s : side) c = tm->make_and(c, s);
    init = tm->make_and(init, c);
    trans = tm->make_and(trans, c);
    bad = tm->make_and(bad, c);
}

} // namespace trux::ic3
