// The theory solver for arrays: decides which atoms and terms belong to the
// theory and forwards the theory-solver protocol to the array engine chosen
// by "theory.arr.mode". Exports array lemma proofs to the external proof
// format.
#pragma once

#include "smt/theory/theorysolver.h"
#include "smt/utils/configuration.h"

namespace trux {

namespace arr {
class ArraySolverLOD;
class Interpolator;
class ModelComputer;
class Solver;
} // namespace arr

class ArrSolverInterface : public TheorySolver {
public:
    ArrSolverInterface(Configuration::Theory::Arr *config, TermManager *mgr, TheorySolver *euf);
    ~ArrSolverInterface() override;

    const char *get_name() const override { return "arr"; }
    bool is_euf_extension() const override { return true; }
    void set_logger(Logger *l) override;
    void set_termination_test(const TerminationTest *t) override;
    void set_polarity_checker(const PolarityChecker *p) override;
    void set_model_computer(arr::ModelComputer *m);
    TellResult tell_atom(const Term_ *atom) override;
    void retract_atom(const Term_ *atom) override;
    void new_decision_level() override;
    void cancel_until(int level) override;
    void push_backtrack_point() override;
    void pop_backtrack_point() override;
    bool assume(TheoryLit l) override;
    bool assume(TheoryEq *) override { return true; }
    bool check(bool approx) override;
    void get_conflict(std::vector<TheoryLit> &out) override;
    bool has_lemmas() override;
    LemmaResult get_lemma(std::vector<TheoryLit> &out) override;
    proof::Proof *get_lemma_proof(void *handle) override;
    void retract_lemma(void *handle) override;
    void build_model() override;
    const Term_ *get_model_value(const Term_ *t) override;
    void build_abstract_model() override;
    lbool equal_in_model(const Term_ *a, const Term_ *b) override;
    bool is_alien(const Term_ *t) override;
    std::vector<std::pair<std::string, std::string>> get_stats() const override;
    void set_classifier(itp::AtomClassifier *c) override;
    ExternalProof *get_external_proof(ProofManager *m, proof::Proof *p) override;
    const Term_ *get_theory_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *p) override;

    // True for an equality between arrays.
    bool should_own(const Term_ *atom) const;
    arr::ArraySolverLOD *get_lod_solver() const { return lod_solver; }
    arr::Solver *get_we_solver() const { return solver; }

private:
    Configuration::Theory::Arr *config;
    int32_t mode;
    // Exactly one of the two engines exists: the weak-equivalence engine
    // and lemmas on demand.
    arr::Solver *solver = nullptr;
    arr::ArraySolverLOD *lod_solver = nullptr;
    arr::Interpolator *interpolator = nullptr;
    bool abstract_model_built = false;
};

} // namespace trux
