// Finite-sort cardinality: congruence closure treats every sort as
// unbounded, so a model may hold more classes of a finite sort than the
// sort has values. After a full Boolean model the checker first tries to
// repair the model (forcing each class onto its theory value); when that
// conflicts it produces lemmas: a class equals one of the sort's values
// (small sorts, once per term) or two classes coincide (large sorts).
#pragma once

#include "smt/dpll/proof.h"
#include "smt/terms/term.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"

#include <deque>
#include <vector>

namespace trux {

class Logger;
class TermManager;

namespace euf {
class Solver;
}

class CardMergeProof : public proof::Proof {};

class CardValueProof : public proof::Proof {
public:
    explicit CardValueProof(const Term_ *t) : term(t) {}
    const Term_ *term;
};

class CardinalityChecker {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, false) {}
    };

    explicit CardinalityChecker(euf::Solver *solver);
    ~CardinalityChecker();
    CardinalityChecker(const CardinalityChecker &) = delete;
    CardinalityChecker &operator=(const CardinalityChecker &) = delete;

    void add_theory_solver(TheorySolver *s) { theory_solvers.push_back(s); }
    void set_logger(Logger *l);
    Logger &log(int level);

    // True when lemmas were produced.
    bool check();
    bool has_lemmas() const { return !lemmas.empty(); }
    TheorySolver::LemmaResult get_lemma(std::vector<TheoryLit> &out);
    proof::Proof *get_lemma_proof(void *handle);
    void retract_lemma(void *) {}
    void begin_build_model();
    void end_build_model();
    const Term_ *get_value(const Term_ *t);
    bool is_enum_type(const Type *t);
    void create_numbers(const Type *t, uint64_t k, std::vector<const Term_ *> &out);
    const Term_ *get_theory_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *p);
    bool is_model_fixed() const { return model_fixed; }

    static constexpr uint64_t small_domain_limit = 256;

private:
    // Sorts are unique objects: equal sorts are one object, hashed by id.
    struct OccMap_hash_eq {
        size_t operator()(const Type *t) const { return static_cast<size_t>(t->id); }
        bool operator()(const Type *x, const Type *y) const
        {
            if (x->is_simple() || y->is_simple())
                return x->is_simple() && y->is_simple() && x->id == y->id;
            return x->components == y->components;
        }
    };
    using OccMap = hsh::HashMap<const Type *, uint64_t, OccMap_hash_eq, OccMap_hash_eq>;
    bool do_check_fix_euf_model(const std::vector<const Term_ *> &reps, const OccMap &occ);
    bool do_check_generate_lemmas(const std::vector<const Term_ *> &reps, const OccMap &occ);
    const Type *sort_of(const Term_ *t) const { return t->symbol->get_output_type(); }

    euf::Solver *euf_solver;
    TermManager *manager;
    std::vector<TheorySolver *> theory_solvers;
    Logger *logger;
    bool owns_logger = true;
    hsh::HashSet<const Term_ *> instantiated_terms;
    std::deque<std::vector<TheoryLit>> lemmas;
    std::deque<proof::Proof *> lemma_proofs;
    bool model_fixed = false;
    std::vector<const Term_ *> model_equalities;
    hsh::HashSet<const Symbol *> enum_values;
    const Type *last_enum_type = nullptr;
};

} // namespace trux
