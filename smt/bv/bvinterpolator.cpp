// Bit-vector lemma interpolation: the front with its order of
// interpolators, the side split, equality substitution, the bit level and
// the splitting of mixed interface equalities.
#include "smt/bv/bvinterpolator.h"

#include "smt/aig/aig.h"
#include "smt/aig/clausesink.h"
#include "smt/bv/bvlazyinterface.h"
#include "smt/bv/bvliainterpolator.h"
#include "smt/bv/wordclausifier.h"
#include "smt/dpll/dpllproof.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/eqitpmap.h"
#include "smt/theory/iesimplifier.h"
#include "smt/itp/tclassifier.h"
#include "smt/preprocessing/eqsubstinterpolator.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termaig.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/configuration.h"

#include <fstream>
#include <sstream>
#include <string>

namespace trux {
namespace bv {
namespace lazy {

using itp::TheoryAtomClassifier;

// All users of the split (partition, the bit level and both dump methods) ask here, so a literal
// lands on the same side in each of them.
bool literal_is_of_B(const TermManager *mgr, const TheoryAtomClassifier *c, TheoryLit l)
{
    TheoryAtomClassifier::status s = c->classify_atom(l.atom());
    // B is asked first because a common atom can pass both tests; with the order reversed the
    // common atoms would move to A.
    if (TheoryAtomClassifier::is_B_colorable(s))
        return true;
    if (TheoryAtomClassifier::is_A_colorable(s))
        return false;
    std::ostringstream msg;
    msg << "Bad classification for lit " << outtlit{mgr, l} << ": " << TheoryAtomClassifier::to_str(s);
    throw Exception(msg.str(), false);
}

// --- equality substitution -------------------------------------------------------

void EqSubstInterpolator::partition(const BvProof *p, std::vector<TheoryLit> &a, std::vector<TheoryLit> &b)
{
    for (TheoryLit l : p->lits) {
        bool in_b = literal_is_of_B(mgr, classifier, l);
        (in_b ? b : a).push_back(l);
        // Level and section are tested before anything is printed, so terms are not turned into
        // text when this logging is off.
        if (logger && logger->verbosity() >= 4 && logger->section_enabled("BV"))
            (*logger)("BV") << loglevel(4) << outtlit{mgr, l} << (in_b ? " B" : " A") << endlog;
    }
}

const Term_ *EqSubstInterpolator::get_interpolant(TheoryAtomClassifier *c, const BvProof *p)
{
    // Must be set before partition, which reads the classifier from the member and not from a
    // parameter.
    classifier = c;
    std::vector<TheoryLit> a, b;
    partition(p, a, b);
    // The class in itp does the substitution itself. It is made anew for each lemma, so no
    // substitution carries over, and its null result is passed on so that the front can try its
    // next interpolator.
    itp::EqSubstInterpolator eqs(mgr, c);
    return eqs.get_interpolant(a, b);
}

// --- bit level ---------------------------------------------------------------------

namespace {

// The clauses of the bit-blasted sides into the private engine, each with
// its variables in the classifier's current group.
class DpllResSink : public ClauseSink {
public:
    DpllResSink(DpllSolver *d, itp::AtomClassifier *c) : solver(d), classifier(c) {}
    BvLit new_atom() override { return BvLit::of_var(solver->new_var()); }
    // Answers false and leaves the output untouched: this sink holds no ready-made literals for
    // terms.
    bool get_proxy(const Term_ *, BvLit *) override { return false; }
    void add_clause() override
    {
        // After an empty clause the contradiction is already known, so later clauses are dropped
        // and ok stays false. The pending literals are still cleared, because the blaster reuses
        // the same buffer for its next clause.
        if (!ok) {
            lits.clear();
            return;
        }
        scratch.clear();
        for (BvLit l : lits) {
            // A false literal adds nothing to a disjunction: {F, 3, ~5} reaches the engine as {3,
            // ~5}.
            if (l == l_false)
                continue;
            if (l == l_true) {
                // Satisfied: no clause.
                lits.clear();
                scratch.clear();
                return;
            }
            // Done at each occurrence and not just when the variable is created: a leaf bit used
            // in clauses of both sides must be registered in both groups, or the proof walk would
            // take it for a variable of one side.
            classifier->add_atom(l.var(), -1);
            scratch.push_back(l.dpll_lit());
        }
        lits.clear();
        // Every literal was false, so the side now being added contradicts itself. The clause is
        // not given to the engine; get_interpolant reads ok after each side and answers with a
        // constant.
        if (scratch.empty()) {
            ok = false;
            return;
        }
        dpll::Clause *c = solver->add_clause_inplace(scratch, false, true);
        scratch.clear();
        // Without a clause object there is nothing to put in the group.
        if (c)
            classifier->add_clause(c, -1);
    }

    bool ok = true;

private:
    DpllSolver *solver;
    itp::AtomClassifier *classifier;
    std::vector<dpll::Lit> scratch;
};

// Where the walk stops: uninterpreted symbols (constants, functions,
// numerals), term if-then-else, array reads and writes.
bool is_leaf(const TermManager *mgr, const Term_ *t)
{
    // A leaf is kept whole and its children are not visited. For (bvadd x (ite c y z)) the leaves
    // are x and the whole if-then-else; c, y and z are not reached through it.
    SymbolTag::tag tag = mgr->get_tag(t->symbol);
    return tag == SymbolTag::UNKNOWN || tag == SymbolTag::ITE || tag == SymbolTag::ARRAY_READ ||
           tag == SymbolTag::ARRAY_WRITE;
}

// Text of a bit for the log: a negative literal of variable 7 gives "~7". The constants are
// compared first, since only a real literal has a variable to print.
std::string bit_text(BvLit b)
{
    if (b == l_undef)
        return "?";
    if (b == l_true)
        return "T";
    if (b == l_false)
        return "F";
    return (b.negative() ? "~" : "") + std::to_string(b.var());
}

} // namespace

// Uses find, not the index operator: indexing would insert a null entry, and the walk in
// get_bit_interpolant would then count the step as finished.
const Term_ *BitInterpolator::find_in_cache(proof::Proof *p) const
{
    auto it = cache.find(p);
    return it == cache.end() ? nullptr : it->second;
}

const Term_ *BitInterpolator::leaf_bit(const Term_ *leaf, unsigned long i)
{
    // A Boolean leaf has one bit, which is the leaf itself, read as a 1-bit
    // term. An extract of it is a type error ("term p is not a bit-vector")
    // that would fail the interpolation of a valid lemma; input: A = {a,
    // a <-> p}, B = {not p}, p shared (BitItp.SharedBooleanLeaf).
    if (leaf->symbol->get_output_type() == mgr->bool_type)
        return mgr->make_term_ite(leaf, mgr->make_bv_number(1, 1), mgr->make_bv_number(0, 1));
    // Both branches yield a term of width 1, as make_global needs to join the results with
    // bit-vector not and or. Index i selects a single bit, so bit 2 of x is ((_ extract 2 2) x).
    return mgr->make_bv_extract(i, i, leaf);
}

// Works in five steps: collect the leaves of all literals, bit-blast them once, add the A literals
// and then the B literals as unit clauses in separate groups, refute the whole, and hand the
// refutation to get_bit_interpolant. The classifier c only decides the side of each literal; the
// sides of the propositional variables are kept by a second classifier local to this call.
const Term_ *BitInterpolator::get_interpolant(TheoryAtomClassifier *c, const BvProof *p)
{
    // Declared before the solver, which is given a pointer into it, so that it is destroyed after
    // the solver.
    Configuration cfg;
    // The refutation is read back with get_unsat_proof below, so the private engine has to record
    // its proof whatever the outer solver's options say.
    cfg.proof_generation = true;
    cfg.interpolation = true;
    cfg.dpll.proof_simplification = proof_simplification;
    DpllSolver solver(&cfg.dpll, mgr);
    itp::AtomClassifier own;
    own.solver = &solver;
    // make_global and get_bit_interpolant read the member, which points at a local object from
    // here on; reset takes the pointer away before that object dies.
    classifier = &own;
    // Also runs when an exception leaves the method, for instance a badly classified literal in
    // the middle of the walk. Marks or cached proof steps left behind would corrupt the next call,
    // which starts with the same containers.
    struct Reset {
        BitInterpolator *self;
        ~Reset()
        {
            self->classifier = nullptr;
            self->bit_map.clear();
            self->cache.clear();
            std::fill(self->visit_marks.begin(), self->visit_marks.end(), false);
        }
    } reset{this};

    // The leaves of every literal, each once, in the order the walk first
    // reaches them; then the literals by side.
    std::vector<const Term_ *> leaves, stack;
    std::vector<TheoryLit> a, b;
    // Two marks for each term: slot 2*id says it is finished, slot 2*id+1 that its children were
    // pushed. The vector grows on demand: id 5 uses slots 10 and 11 and needs a size of 12.
    auto mark = [this](const Term_ *t, int k) -> std::vector<bool>::reference {
        if (visit_marks.size() < 2 * (t->id + 1))
            visit_marks.resize(2 * (t->id + 1));
        return visit_marks[2 * t->id + k];
    };
    bool log4 = logger && logger->verbosity() >= 4 && logger->section_enabled("BV");
    for (TheoryLit l : p->lits) {
        stack.assign(1, l.atom());
        while (!stack.empty()) {
            const Term_ *t = stack.back();
            // A term shared by several parents can be on the stack more than once; the later
            // copies are dropped here.
            if (mark(t, 0)) {
                stack.pop_back();
                continue;
            }
            bool ready = true;
            // The first visit pushes the unfinished children and leaves the term on the stack.
            // When it comes to the top again this mark is set, ready stays true and the term is
            // finished.
            if (!mark(t, 1)) {
                mark(t, 1) = true;
                if (is_leaf(mgr, t)) {
                    leaves.push_back(t);
                } else {
                    for (uint64_t i = 0; i < t->arity(); ++i)
                        if (!mark(t->children[i], 0)) {
                            stack.push_back(t->children[i]);
                            ready = false;
                        }
                }
            }
            if (ready) {
                mark(t, 0) = true;
                stack.pop_back();
            }
        }
        bool in_b = literal_is_of_B(mgr, c, l);
        (in_b ? b : a).push_back(l);
        if (log4)
            (*logger)("BV") << loglevel(4) << "TLIT: " << outtlit{mgr, l} << (in_b ? " B" : " A") << endlog;
    }
    // The marks are indexed by term id and last across calls, so they have to be false again
    // before another lemma is walked.
    std::fill(visit_marks.begin(), visit_marks.end(), false);

    DpllResSink sink(&solver, &own);
    WordClausifier blaster(mgr, nullptr);
    // Without a logger (a bit level made on its own, never given one by a
    // front: BitInterpolator(mgr, nullptr, false).get_interpolant in the
    // tests) the private engine keeps its own: it reads its logger on every
    // search, and a null one would crash it.
    if (logger)
        solver.set_logger(logger, "BVITP", "");

    bit_map.clear();
    BvLitList bits;
    // The leaves go first, before either side, so that both sides find the same variables for
    // them. These are the variables an interpolant can speak about.
    for (const Term_ *leaf : leaves) {
        blaster.bit_blast(leaf, &sink);
        bits.clear();
        blaster.get_bits(leaf, bits);
        // Records the way back from an engine variable to its term: if a 4-bit leaf x has the
        // variables 3 to 6, bit_map[5] is {x, 2}. Constant bits have no variable and need no
        // entry.
        for (size_t i = 0; i < bits.size(); ++i)
            if (bits[i].is_var())
                bit_map[bits[i].var()] = {leaf, i};
    }

    int ga = own.new_group_index(), gb = own.new_group_index();
    auto side = [&](const std::vector<TheoryLit> &lits, const char *name) {
        for (TheoryLit l : lits) {
            BvLit x = blaster.bit_blast(l.atom(), &sink);
            // A negated theory literal asserts the complement of its atom's bit.
            if (l.negated())
                x = -x;
            // Blasting the atom sent its own clauses through the same buffer, so it is cleared
            // before the unit clause is built. If x is the constant false, the sink drops it,
            // finds the clause empty and sets ok to false.
            sink.lits.clear();
            sink.lits.push_back(x);
            sink.add_clause();
            if (log4)
                (*logger)("BV") << loglevel(4) << "TLIT: " << outtlit{mgr, l} << " BvLit: " << bit_text(x) << " "
                                << name << endlog;
        }
    };
    own.cur_group = ga;
    side(a, "A");
    // A contradicts itself without B, so false follows from A and is an interpolant; no search is
    // needed.
    if (!sink.ok)
        return mgr->false_term;
    // A gate variable common to both sides would count as one of B but has no entry in bit_map,
    // and make_global would throw on it.
    if (!a.empty()) {
        // B bit-blasts every term again, with variables of its own; only the
        // leaves, bit-blasted before, keep theirs.
        blaster.retract_upto(a.front().atom());
    }
    own.cur_group = gb;
    side(b, "B");
    // B contradicts itself, so true, which follows from anything, is already inconsistent with B.
    if (!sink.ok)
        return mgr->true_term;
    // The two sides contradict each other: the answer is not examined, and
    // a missing refutation ends in the walk's own failure.
    solver.solve(false);
    // Fixes where A ends before the proof is walked, since the walk asks of each clause and pivot
    // which side it belongs to.
    own.set_frontier(ga);
    return get_bit_interpolant(solver.get_unsat_proof());
}

// Example: in the A clause {3, ~5, 9} let 3 occur only in A, 5 be bit 2 of x and 9 be bit 0 of y.
// Variable 3 is skipped and the result is (bvor (bvnot x[2]) y[0]), with x[2] and y[0] standing
// for the 1-bit extracts.
const Term_ *BitInterpolator::make_global(const dpll::proof::ClauseHyp *h)
{
    const Term_ *res = nullptr;
    for (dpll::Lit l : *h->get_clause()) {
        int v = dpll::var(l);
        if (!classifier->atom_is_of_B(v))
            continue;
        // A variable that B knows has to be a leaf bit, as nothing else is meant to be shared; any
        // other has no term to stand for it.
        auto it = bit_map.find(v);
        if (it == bit_map.end())
            throw Exception("Unknown bit variable in hypothesis: " + std::to_string(v), false);
        const Term_ *t = leaf_bit(it->second.first, it->second.second);
        if (dpll::sign(l))
            t = mgr->make_bv_not(t);
        res = res ? mgr->make_bv_or(res, t) : t;
    }
    // No literal is shared with B: the empty disjunction is false, written #b0.
    return res ? res : mgr->make_bv_number(0, 1);
}

// Walks the proof bottom-up with an explicit stack, so a deep refutation cannot exhaust the call
// stack. The cache gives each step one partial interpolant, however many later steps use it.
const Term_ *BitInterpolator::get_bit_interpolant(proof::Proof *root)
{
    const Term_ *one = mgr->make_bv_number(1, 1);
    // Holds a reference to the root while its steps are used as raw pointers; Release gives it
    // back on each way out, exceptions included.
    proof::share(root);
    struct Release {
        proof::Proof *p;
        ~Release() { proof::release(p); }
    } release{root};
    std::vector<proof::Proof *> stack{root};
    while (!stack.empty()) {
        proof::Proof *p = stack.back();
        // A step used by several others can be pushed more than once before it is computed.
        if (cache.count(p)) {
            stack.pop_back();
            continue;
        }
        if (auto *h = dynamic_cast<dpll::proof::ClauseHyp *>(p)) {
            stack.pop_back();
            // A hypothesis of A contributes its shared literals, one of B contributes #b1.
            if (classifier->is_of_A(h->get_clause()))
                cache[p] = make_global(h);
            else if (classifier->is_of_B(h->get_clause()))
                cache[p] = one;
            else
                throw Interpolator::error("Hypothesis belongs neither to A nor to B");
            continue;
        }
        auto *r = dynamic_cast<dpll::proof::BooleanResolutionChain *>(p);
        if (!r)
            throw Interpolator::error("Unknown proof step in resolution");
        // The step stays on the stack below its missing premises and is looked at again once they
        // are cached.
        bool ready = true;
        if (!cache.count(r->get_start())) {
            stack.push_back(r->get_start());
            ready = false;
        }
        for (auto &st : r->get_steps())
            if (!cache.count(st.second)) {
                stack.push_back(st.second);
                ready = false;
            }
        if (!ready)
            continue;
        stack.pop_back();
        const Term_ *itp = cache[r->get_start()];
        // The chain is folded from its start clause, one pivot at a time. With A = {p}, B = {not
        // p} and p being bit 0 of x, the A clause gives x[0] and the B clause #b1; p is known to
        // B, so the step yields their and, x[0], and the final answer is x[0] = #b1.
        for (auto &st : r->get_steps()) {
            int v = dpll::var(st.first);
            const Term_ *j = cache[st.second];
            // B is asked first because a pivot that both sides know must join with and; or is
            // meant for pivots that occur in A alone.
            if (classifier->atom_is_of_B(v))
                itp = mgr->make_bv_and(itp, j);
            else if (classifier->atom_is_of_A(v))
                itp = mgr->make_bv_or(itp, j);
            else
                throw Interpolator::error("Unclassified pivot variable");
        }
        cache[p] = itp;
    }
    const Term_ *itp = find_in_cache(root);
    cache.clear();
    std::vector<const Term_ *> conjuncts;
    extract_toplevel_conjuncts(itp, conjuncts);
    // Starts from true, the neutral element, and turns each 1-bit conjunct into a Boolean formula
    // by equating it with #b1.
    const Term_ *res = mgr->true_term;
    for (const Term_ *c : conjuncts)
        res = mgr->make_and(res, mgr->make_equal(c, one));
    return res;
}

void BitInterpolator::extract_toplevel_conjuncts(const Term_ *t, std::vector<const Term_ *> &out)
{
    // The caller's vector may already hold terms; only the entries appended from this index on are
    // simplified below.
    size_t first = out.size();
    conjunct_seen.clear();
    conjunct_stack.assign(1, t);
    while (!conjunct_stack.empty()) {
        const Term_ *u = conjunct_stack.back();
        conjunct_stack.pop_back();
        if (!conjunct_seen.insert(u).second) {
            out.push_back(u);
            continue;
        }
        if (mgr->get_tag(u->symbol) == SymbolTag::BV_AND) {
            for (uint64_t i = 0; i < u->arity(); ++i)
                conjunct_stack.push_back(u->children[i]);
        } else {
            out.push_back(u);
        }
    }
    conjunct_seen.clear();

    // Each conjunct through an and-inverter graph and back: 1-bit not, and,
    // or and equality become gates, every other term an input.
    const Term_ *one = mgr->make_bv_number(1, 1), *zero = mgr->make_bv_number(0, 1);
    // One graph serves all conjuncts, so equal subterms in different conjuncts map to the same
    // inputs and nodes; only the two translation maps are cleared for each conjunct.
    TermAigSimplifier simp(mgr);
    AigManager &g = *simp.aig();
    using Edge = AigManager::Edge;
    auto one_bit = [this](const Term_ *x) {
        unsigned long w = 0;
        return mgr->is_bv_type(x->symbol->get_output_type(), &w) && w == 1;
    };
    hsh::HashMap<const Term_ *, Edge> to_aig;
    hsh::HashMap<Edge, const Term_ *> to_term;
    for (size_t k = first; k < out.size(); ++k) {
        to_aig.clear();
        to_aig[one] = g.aig_true();
        to_aig[zero] = g.aig_false();
        std::vector<const Term_ *> st{out[k]};
        while (!st.empty()) {
            const Term_ *u = st.back();
            if (to_aig.count(u)) {
                st.pop_back();
                continue;
            }
            SymbolTag::tag tag = mgr->get_tag(u->symbol);
            // Equality needs the width test because its operands may be wide: (= x y) over 8 bits
            // has to stay an input, as an edge carries one truth value. Not, and and or need none:
            // the root is 1 bit wide and they keep the width of their operands.
            bool gate = tag == SymbolTag::BV_NOT || tag == SymbolTag::BV_AND || tag == SymbolTag::BV_OR ||
                        (tag == SymbolTag::EQ && one_bit(u->children[0]));
            if (!gate) {
                to_aig[u] = simp.aig_var(u);
                st.pop_back();
                continue;
            }
            bool ready = true;
            for (uint64_t i = 0; i < u->arity(); ++i)
                if (!to_aig.count(u->children[i])) {
                    st.push_back(u->children[i]);
                    ready = false;
                }
            if (!ready)
                continue;
            st.pop_back();
            Edge x = to_aig[u->children[0]];
            Edge e;
            if (tag == SymbolTag::BV_NOT) {
                e = AigManager::aig_not(x);
            } else {
                // And, or and equality are folded from left to right over all operands, so more
                // than two are accepted.
                e = x;
                for (uint64_t i = 1; i < u->arity(); ++i) {
                    Edge y = to_aig[u->children[i]];
                    // The graph has only and-nodes and complement marks. Or is built as not (not e
                    // and not y), equality as (e and y) or (not e and not y). For e = 1, y = 0
                    // both inner ands are 0, so the equality gives 0; for e = y = 0 the second is
                    // 1 and it gives 1.
                    if (tag == SymbolTag::BV_AND)
                        e = g.aig_and(e, y);
                    else if (tag == SymbolTag::BV_OR)
                        e = AigManager::aig_not(g.aig_and(AigManager::aig_not(e), AigManager::aig_not(y)));
                    else
                        e = AigManager::aig_not(g.aig_and(AigManager::aig_not(g.aig_and(e, y)),
                                                          AigManager::aig_not(g.aig_and(AigManager::aig_not(e),
                                                                                        AigManager::aig_not(y)))));
                }
            }
            to_aig[u] = e;
        }
        Edge root = to_aig[out[k]];
        to_term.clear();
        // Both constants are entered beforehand: they have no operands to descend to, and every
        // path of the way back ends at them or at an input.
        to_term[g.aig_true()] = one;
        to_term[g.aig_false()] = zero;
        std::vector<Edge> es{root};
        while (!es.empty()) {
            Edge e = es.back();
            if (to_term.count(e)) {
                es.pop_back();
                continue;
            }
            // A complemented edge is read from its positive counterpart, which is pushed first if
            // it has no term yet.
            if (AigManager::is_complemented(e)) {
                Edge pos = AigManager::aig_not(e);
                auto it = to_term.find(pos);
                if (it == to_term.end()) {
                    es.push_back(pos);
                    continue;
                }
                es.pop_back();
                const Term_ *s = it->second;
                // not (not p and not q) reads as p or q.
                if (mgr->get_tag(s->symbol) == SymbolTag::BV_AND && s->arity() == 2 &&
                    mgr->get_tag(s->children[0]->symbol) == SymbolTag::BV_NOT &&
                    mgr->get_tag(s->children[1]->symbol) == SymbolTag::BV_NOT)
                    to_term[e] = mgr->make_bv_or(s->children[0]->children[0], s->children[1]->children[0]);
                else
                    to_term[e] = mgr->make_bv_not(s);
                continue;
            }
            const AigManager::Node *n = AigManager::node_of(e);
            // An input node keeps its variable number in the left field, so it has to be
            // recognised before left and right are followed as edges.
            if (AigManager::is_input(n)) {
                es.pop_back();
                to_term[e] = simp.aig_term(static_cast<int>(n->left));
                continue;
            }
            auto l = to_term.find(n->left), r = to_term.find(n->right);
            if (l == to_term.end() || r == to_term.end()) {
                if (l == to_term.end())
                    es.push_back(n->left);
                if (r == to_term.end())
                    es.push_back(n->right);
                continue;
            }
            es.pop_back();
            to_term[e] = mgr->make_bv_and(l->second, r->second);
        }
        // Replaced in place: simplification changes neither the number nor the order of the
        // conjuncts.
        out[k] = to_term[root];
    }
}

// --- the front ---------------------------------------------------------------------

Interpolator::Mode Interpolator::mode_of_option(int value)
{
    // The option's numbers are not those of the enum, so a cast would pick the wrong mode: option
    // 1 means LIA_BITS, whose enum value is 3. Zero and unlisted values select EQ_LIA_BITS.
    switch (value) {
    case 1: return LIA_BITS;
    case 2: return BITS;
    case 3: return LIA_EQ_BITS;
    case 4: return EQ_BITS;
    default: return EQ_LIA_BITS;
    }
}

Interpolator::Interpolator(TermManager *m, AtomMap *atoms, Mode md, bool proof_simplification)
    : mgr(m), bits(new BitInterpolator(m, atoms, proof_simplification)), mode(md)
{
    // The optional interpolators exist only in the modes that use them. These conditions must
    // agree with those in get_interpolant, which dereferences eq and lia without a null test.
    if (mode == EQ_LIA_BITS || mode == LIA_EQ_BITS || mode == LIA_BITS)
        lia.reset(new LiaInterpolator(m));
    if (mode == EQ_LIA_BITS || mode == LIA_EQ_BITS || mode == EQ_BITS)
        eq.reset(new EqSubstInterpolator(m));
    // Starts with a logger of its own, so the parts have one before a caller sets another.
    set_logger(&own_logger);
}

Interpolator::~Interpolator()
{
    eq.reset();
    lia.reset();
    bits.reset();
}

void Interpolator::set_logger(Logger *l)
{
    logger = l;
    bits->set_logger(l);
    if (lia)
        lia->set_logger(l);
    if (eq)
        eq->set_logger(l);
}

const Term_ *Interpolator::get_interpolant(TheoryAtomClassifier *c, BvProof *p)
{
    if (mode == EQ_LIA_BITS || mode == EQ_BITS)
        if (const Term_ *t = eq->get_interpolant(c, p))
            return t;
    // init has to come before the question, as get_interpolant is not given the lemma. The
    // equality interpolator is asked after it only in the mode that puts integers first.
    if (mode == EQ_LIA_BITS || mode == LIA_EQ_BITS || mode == LIA_BITS) {
        lia->init(c, p);
        if (const Term_ *t = lia->get_interpolant(false))
            return t;
        if (mode == LIA_EQ_BITS)
            if (const Term_ *t = eq->get_interpolant(c, p))
                return t;
    }
    return bits->get_interpolant(c, p);
}

proof::Proof *Interpolator::split_mixed_proof(TheoryAtomClassifier *c, BvProof *p, itp::EqItpMap &m)
{
    std::vector<TheoryLit> out;
    for (TheoryLit l : p->lits) {
        // An equality a = b with terms from both sides is replaced by a = c and b = c, where c is
        // the middle term recorded in the map; each half can then be coloured by itself.
        if (const itp::EqItpInfo *e = m.lookup(l.atom())) {
            // The negation of a = b does not give the negation of either half by itself, so it
            // cannot be replaced by two literals.
            if (l.negated())
                throw error("can't handle negated AB-mixed equality");
            out.push_back(TheoryLit(make_interface_equality(mgr, e->a_term, e->c_term), false));
            out.push_back(TheoryLit(make_interface_equality(mgr, e->b_term, e->c_term), false));
            continue;
        }
        TheoryAtomClassifier::status s = c->classify(l.atom(), false);
        if (!TheoryAtomClassifier::is_A_colorable(s) && !TheoryAtomClassifier::is_B_colorable(s))
            throw error("splitting of AB-mixed terms not supported");
        out.push_back(l);
    }
    // Created after all the checks that can throw, so a refused lemma leaks nothing; the given
    // proof stays as it was.
    auto *q = new BvProof();
    q->lits = std::move(out);
    return q;
}

namespace {
const Term_ *lit_formula(TermManager *mgr, TheoryLit l) { return l.negated() ? mgr->make_not(l.atom()) : l.atom(); }

const Term_ *conjunction(TermManager *mgr, const std::vector<TheoryLit> &lits)
{
    // An empty side becomes true, so the dumps stay well formed.
    const Term_ *f = mgr->true_term;
    for (TheoryLit l : lits)
        f = mgr->make_and(f, lit_formula(mgr, l));
    return f;
}
} // namespace

void Interpolator::dump_interpolation_problem(TheoryAtomClassifier *c, const BvProof *p)
{
    static int counter = 0;
    const std::vector<TheoryLit> &lemma = p->lits;
    std::vector<TheoryLit> a, b;
    for (TheoryLit l : lemma)
        (literal_is_of_B(mgr, c, l) ? b : a).push_back(l);
    std::ofstream out("itp_query." + std::to_string(++counter) + ".smt");
    // The declarations and definitions of the whole lemma, without its
    // assertion; then each side's formulas in their groups.
    std::ostringstream text;
    // Printed for its preamble alone: the loop below copies the lines up to the first one that
    // begins with the seven characters "(assert".
    SmtLib2TermPrinter(mgr, nullptr, "", "", true, nullptr).print_formula(text, conjunction(mgr, lemma));
    std::istringstream lines(text.str());
    for (std::string line; std::getline(lines, line) && line.compare(0, 7, "(assert") != 0;)
        out << line << "\n";
    SmtLib2TermPrinter printer(mgr, nullptr, "", "", true, nullptr);
    auto side = [&](const std::vector<TheoryLit> &lits, const char *group_end) {
        for (TheoryLit l : lits) {
            out << "(assert (! ";
            printer.print_term(out, lit_formula(mgr, l), false);
            out << group_end;
        }
    };
    out << "; A\n";
    side(a, " :interpolation-group .gA))\n");
    out << "; B\n";
    side(b, " :interpolation-group .gB))\n");
    out << "\n(check-sat)\n(get-interpolant (gA))\n";
}

void Interpolator::dump_interpolation_check(TheoryAtomClassifier *c, const BvProof *p, const Term_ *itp)
{
    static int counter = 0;
    std::vector<TheoryLit> a, b;
    for (TheoryLit l : p->lits)
        (literal_is_of_B(mgr, c, l) ? b : a).push_back(l);
    const std::string n = std::to_string(++counter);
    auto write = [&](const std::string &name, const std::vector<TheoryLit> &lits, const char *head,
                     const Term_ *asserted) {
        std::ofstream out(name + "." + n + ".smt");
        SmtLib2TermPrinter printer(mgr, nullptr, "", "", true, nullptr);
        // Writes a whole formula for the side and then appends one more assertion, so the solver
        // is asked about the conjunction of both.
        printer.print_formula(out, conjunction(mgr, lits));
        out << head;
        printer.print_term(out, asserted, true);
        out << ")\n(check-sat)\n";
    };
    // A together with the negated interpolant tests that A implies it; B together with the
    // interpolant tests that the two are inconsistent.
    write("a_implies_itp", a, "; negated interpolant\n(assert\n", mgr->make_not(itp));
    write("b_and_itp", b, "; interpolant\n(assert\n", itp);
}

} // namespace lazy
} // namespace bv
} // namespace trux
