// Liveness to safety with abstract loop closing, and its refinement.
//
// LiveEncoder turns "P holds from some point on, for ever" into a safety
// problem over the model extended by fresh state variables: a bad state is
// reached when the run comes back to the values of a set of tracked
// predicates that it had at a remembered earlier state, after P was false
// since then. Such an abstract lasso may be spurious; LiveRefiner then
// confirms it with the BMC lasso search or removes it with new predicates
// (interpolants of the lasso's prefix and unrolled loop), a ranking
// relation (a linear ranking function of the loop, by Farkas' lemma) or a
// larger k-liveness bound, and the engine asks for a new encoding, which
// keeps everything asserted by the earlier ones.
#pragma once

#include "ic3smt/ic3types.h"
#include "smt/utils/hashtable.h"

#include <iosfwd>
#include <memory>
#include <utility>
#include <vector>

namespace trux {
class Environment;
}

namespace trux::ic3 {

class BmcProver;
class ModelManager;
class OptionsManager;
class PredRefMinimizer;
class SmtAbstractor;
class Unroller;

// A ranking relation: function decreases (by at least a positive delta, or
// 1 over the integers) wherever invariant holds. Null fields: none.
struct RankRel {
    const Term_ *function = nullptr;
    const Term_ *invariant = nullptr;
    bool none() const { return !function || !invariant; }
};

// Term-visitor callback collecting the atoms of a formula into a set:
// Boolean subterms other than true, false, and, or, not, iff, with
// arguments (or, with include_bool_vars, Boolean variables). Given a
// vector instead, it appends them in the order of the walk.
class PredExtractor : public TermVisitorCallback {
public:
    PredExtractor(TermManager *tm, hsh::HashSet<const Term_ *> *out, bool include_bool_vars)
        : tm_(tm), out_(out), include_bool_vars_(include_bool_vars)
    {
    }
    PredExtractor(TermManager *tm, std::vector<const Term_ *> *list, bool include_bool_vars)
        : tm_(tm), list_(list), include_bool_vars_(include_bool_vars)
    {
    }
    int visit(const Term_ *t, bool preorder) override;

private:
    TermManager *tm_;
    hsh::HashSet<const Term_ *> *out_ = nullptr;
    std::vector<const Term_ *> *list_ = nullptr;
    bool include_bool_vars_;
};

// Adds the atoms of formula to out (those of PredExtractor).
void get_predicates(TermManager *tm, const Term_ *formula, hsh::HashSet<const Term_ *> &out, bool include_bool_vars);

class LiveEncoder {
public:
    LiveEncoder(Logger *logger, ModelManager *model, OptionsManager *opts, const Term_ *prop, bool abstract_bool_vars);

    // The next encoding over preds and every ranking relation so far.
    void encode(const hsh::HashSet<const Term_ *> &preds, const std::vector<RankRel> &rels);
    // The k-liveness bound of the ranking layer, from the next encoding on.
    void set_klive_counter(uint64_t k);
    // The loop start of an abstract counterexample trace, or -2.
    int get_loop_index(const Witness &trace, const hsh::HashSet<const Term_ *> &preds);

    const Term_ *init_formula() const { return init_formula_; }
    const Term_ *trans_formula() const { return trans_formula_; }
    const Term_ *prop_formula() const { return prop_formula_; }
    const std::vector<const Term_ *> &predicates() const { return predicates_; }
    const Term_ *fair_var() const { return fair_var_; }
    const Term_ *ranked_var() const { return ranked_var_; }
    const Term_ *saved_var() const { return saved_var_; }
    const Term_ *l2s_bad() const { return l2s_bad_; }
    bool use_ranking() const { return use_ranking_; }
    const Term_ *rank_delta() const { return rank_delta_; }

private:
    void encode_l2s(const hsh::HashSet<const Term_ *> &preds);
    void encode_kliveness();
    const Term_ *eq(const Term_ *a, const Term_ *b);
    TermManager *tm() const;

    // The message sink (section "IC3"), also installed into the options.
    Logger *logger_;
    ModelManager *model_;
    [[maybe_unused]] OptionsManager *opts_;
    const Term_ *fair_var_ = nullptr;
    const Term_ *live_prop_;
    bool abstract_bool_vars_;
    std::vector<const Term_ *> statevars_;
    bool first_encoding_ = true;
    bool use_ranking_;
    bool use_klive_;
    hsh::HashMap<const Term_ *, const Term_ *> init_copy_, saved_copy_, pred_copy_;
    const Term_ *init_formula_ = nullptr, *trans_formula_ = nullptr, *prop_formula_ = nullptr;
    const Term_ *ranked_var_ = nullptr, *saved_var_ = nullptr;
    const Term_ *rank_delta_ = nullptr;
    const Term_ *l2s_init_ = nullptr, *l2s_trans_ = nullptr, *l2s_bad_ = nullptr, *l2s_triggered_ = nullptr,
                *l2s_seen_ = nullptr;
    const Term_ *klive_counter_ = nullptr, *klive_bound_ = nullptr, *klive_init_ = nullptr, *klive_trans_ = nullptr;
    std::vector<const Term_ *> predicates_;
    std::vector<const Term_ *> tracked_preds_;
    hsh::HashSet<const Term_ *> pred_set_;  // working set of the predicates
};

// Linear ranking functions of simple lassos by Farkas' lemma: an affine
// supporting invariant SI = s.x + s0 that the stem establishes and the loop
// preserves, and an affine f = r.x + r0 that each loop pass decreases by a
// positive delta (while SI holds) and that stays non-negative. The unknown
// coefficients are solver constants of the model's term manager, made once
// by the constructor and shared by every call (and by every finder over
// the same term manager, since the names repeat).
class LassoRankFinder {
public:
    // sum over coeffs of coefficient * term, compared (< when strict, else
    // <=) with rhs. Coefficients are numerals in rows read from formulas,
    // terms over the unknown constants in the targets built here.
    struct Leq {
        hsh::HashMap<const Term_ *, const Term_ *> coeffs;
        const Term_ *rhs = nullptr;
        bool strict = false;
    };
    // Prints "(<= (+ (* c t) ...) rhs)", "<" for a strict row.
    struct outleq {
        TermManager *mgr;
        const Leq &leq;
    };
    // Collects the <= literals (and their negations) of a formula as rows.
    class LeqVisitor : public TermVisitorCallback {
    public:
        LeqVisitor(LassoRankFinder *finder, std::vector<Leq> *rows) : finder_(finder), rows_(rows) {}
        int visit(const Term_ *t, bool preorder) override;

    private:
        LassoRankFinder *finder_;
        std::vector<Leq> *rows_;
    };
    struct pair_hash_eq {
        size_t operator()(const std::pair<int, int> &p) const
        {
            return static_cast<size_t>((static_cast<uint64_t>(static_cast<int64_t>(p.first)) << 32) +
                                       static_cast<uint64_t>(static_cast<int64_t>(p.second)));
        }
        bool operator()(const std::pair<int, int> &a, const std::pair<int, int> &b) const { return a == b; }
    };

    LassoRankFinder(Logger *logger, ModelManager *model, OptionsManager *opts);
    ~LassoRankFinder();
    LassoRankFinder(const LassoRankFinder &) = delete;
    LassoRankFinder &operator=(const LassoRankFinder &) = delete;

    // (f, invariant) or (null, null). stem and loop are over current- and
    // next-state variables (and possibly other constants).
    std::pair<const Term_ *, const Term_ *> operator()(const Term_ *stem, const Term_ *loop);

    // A new constant ".text.N" of the type, N the counter (which grows).
    const Term_ *fresh_var(const char *text, const Type *type);
    // The multiplier of row in condition cond, made on first request.
    const Term_ *get_lambda(int row, int cond);
    // The k-th of the finder's four epsilon constants, k from 1.
    const Term_ *get_epsilon(int k) const;
    // Appends the rows of formula (its <= literals, each distinct one once).
    void get_matrix(const Term_ *formula, std::vector<Leq> &rows);
    // The row of a <= b or of not (a <= b); the caller checks the shape.
    static Leq mk_leq(TermManager *tm, const Term_ *atom);
    // A target: x_i with coefficient cur[i], x_i' with next[i] (each when
    // given), at most rhs.
    Leq get_ineq(const std::vector<const Term_ *> *cur, const std::vector<const Term_ *> *next, const Term_ *rhs);
    // Asserts in env the Farkas conditions under which rows imply target.
    void assert_farkas(Environment &env, const std::vector<Leq> &rows, const Leq &target, int cond);

private:
    Logger *logger_;
    ModelManager *model_;
    OptionsManager *opts_;
    TermManager *tm_;
    int counter_ = 1;
    std::vector<const Term_ *> vars_;
    std::vector<const Term_ *> epsilons_;
    std::vector<const Term_ *> s_, r_;
    const Term_ *s0_, *r0_, *delta_;
    const Term_ *lbl_r0_, *lbl_s0_;
    hsh::HashMap<std::pair<int, int>, const Term_ *, pair_hash_eq, pair_hash_eq> lambdas_;
};

std::ostream &operator<<(std::ostream &out, const LassoRankFinder::outleq &l);

class LiveRefiner {
public:
    // abstractor: the predicate abstraction of the engine (implicit
    // abstraction), or null; only with it are new prefix predicates
    // minimised.
    LiveRefiner(Logger *logger, ModelManager *model, OptionsManager *opts, SmtAbstractor *abstractor, LiveEncoder *encoder,
                const Term_ *prop, bool abstract_bool_vars);
    ~LiveRefiner();

    // l_True refined (predicates() and rank_rels() hold what is new),
    // l_False the property is violated (counterexample() gives the lasso),
    // l_Undef no refinement found.
    lbool refine(const Witness &trace, const hsh::HashSet<const Term_ *> &preds, const std::vector<RankRel> &rels);
    int counterexample(Witness &trace);
    void get_counterexample_diverging_vars(std::vector<const Term_ *> &out);
    const std::vector<const Term_ *> &predicates() const { return predicates_; }
    const std::vector<RankRel> &rank_rels() const { return rank_rels_; }

private:
    lbool refine_prefix(const Witness &p, const hsh::HashSet<const Term_ *> &preds, int loop);
    void minimize_prefix_predicates(const Witness &p, int loop, int last, const hsh::HashSet<const Term_ *> &preds);
    RankRel refine_ranking(const Witness &p, const hsh::HashSet<const Term_ *> &preds,
                           const std::vector<RankRel> &rels, int liveloop);
    void init_ranking_templates();
    RankRel refine_ranking_templates(trux::Environment &env, const Witness &p, int liveloop,
                                     const hsh::HashSet<const Term_ *> &preds, const std::vector<RankRel> &rels);

    // The message sink (section "IC3"), also installed into the options.
    Logger *logger_;
    ModelManager *model_;
    OptionsManager *opts_;
    SmtAbstractor *abstractor_;
    LiveEncoder *encoder_;
    TermManager *tm_;
    std::vector<const Term_ *> statevars_;
    hsh::HashSet<const Term_ *> bool_vars_;
    int max_unroll_;
    bool eager_refine_;
    std::unique_ptr<Unroller> unroller_;
    std::unique_ptr<LassoRankFinder> rank_finder_;
    bool use_ranking_;
    std::vector<const Term_ *> predicates_;
    std::vector<RankRel> rank_rels_;
    hsh::HashSet<const Term_ *> new_preds_;
    const Term_ *trans_;
    bool use_bmc_;
    std::unique_ptr<BmcProver> bmc_;
    bool use_klive_;
    uint64_t klive_k_ = 0;
    // Null without an abstractor.
    std::unique_ptr<PredRefMinimizer> minimizer_;
    bool abstract_bool_vars_;
    const Term_ *prop_;
    // Ranking templates (live.l2s_refine_ranktemplates), made at the
    // first ranking attempt, sorted by term id; they only shrink.
    bool use_templates_;
    bool templates_pending_ = true;
    std::vector<const Term_ *> templates_;
};

} // namespace trux::ic3
