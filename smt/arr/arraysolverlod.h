// The lemmas-on-demand array engine. It keeps an index of the array terms
// of the atoms told to the array theory, reads the model the other theories
// built, propagates every read through the writes and asserted equalities
// of the arrays, and where two reads that the array axioms make equal have
// different model values (or a read of a constant array differs from its
// element) it builds a lemma that the model violates. Writes give their
// read-over-write unit lemma, equalities between arrays an extensionality
// lemma over a fresh witness index, both at registration.
#pragma once

#include "smt/euf/eufsolver.h"
#include "smt/preprocessing/arrmodel.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/configuration.h"
#include "smt/utils/hashtable.h"

#include <deque>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace trux {

class EufSolverInterface;
class Type;

namespace arr {

class ModelComputer;

class ArraySolverLOD {
public:
    struct ToCheck {
        enum { DOWN = 0, UP = 1, EQ = 2, INIT = 3 };
        const Term_ *read = nullptr;
        const Term_ *current = nullptr;
        const Term_ *parent = nullptr;
        int32_t kind = DOWN;
        std::string to_str() const;
    };

    ArraySolverLOD(Configuration::Theory::Arr *config, TermManager *mgr, EufSolverInterface *euf);
    ~ArraySolverLOD();
    ArraySolverLOD(const ArraySolverLOD &) = delete;
    ArraySolverLOD &operator=(const ArraySolverLOD &) = delete;

    void set_logger(Logger *l);
    void set_termination_test(const TerminationTest *t) { termination_test = t; }
    void set_model_computer(ModelComputer *m) { model_computer = m; }
    void set_classifier(itp::AtomClassifier *c) { classifier = c; }
    void set_only_local_lemmas(bool b) { only_local_lemmas = b; }

    TheorySolver::TellResult tell_atom(const Term_ *atom);
    void retract_atom(const Term_ *atom);
    const Term_ *make_witness_index(const Type *index_sort, const Term_ *eq);

    void new_decision_level();
    void cancel_until(int level);
    void push_backtrack_point();
    void pop_backtrack_point();
    bool assume(TheoryLit l);

    bool check(bool approx);
    void get_conflict(std::vector<TheoryLit> &out);
    bool has_lemmas() const { return !lemmas.empty() || !pending_writes.empty() || !pending_ext.empty() || !pending_full.empty(); }
    TheorySolver::LemmaResult get_lemma(std::vector<TheoryLit> &out);
    proof::Proof *get_lemma_proof(void *handle);
    void set_lemma_proof(proof::Proof *p);
    void retract_lemma(void *) {}
    bool build_model();
    const Term_ *get_model_value(const Term_ *t);
    std::vector<std::pair<std::string, std::string>> get_stats() const;

private:
    // Callback of the term walk over a told or retracted atom: registers
    // (TELL) or unregisters (REMOVE) each sub-term on leaving it, and does
    // not enter if-then-else terms.
    struct ArrTermVisitor {
        enum ArrVisitMode { TELL = 0, REMOVE = 1 };
        ArraySolverLOD *solver;
        ArrVisitMode mode;
        const Term_ *atom;
        bool owned = false;
        ArrTermVisitor(ArraySolverLOD *s, ArrVisitMode m, const Term_ *a) : solver(s), mode(m), atom(a) {}
        int visit(const Term_ *t, bool preorder);
    };

    // Level order of reads: increasing level, ties by increasing id; reads
    // of level -1 (no hint and no assumed atom) last.
    struct TermLevelLt {
        hsh::HashMap<const Term_ *, int32_t> &levels;
        bool operator()(const Term_ *x, const Term_ *y) const;
    };

    bool do_tell_array_term(const Term_ *t, const Term_ *atom);
    void do_remove_array_term(const Term_ *t, const Term_ *atom);
    bool is_array_eq(const Term_ *t) const;
    bool is_witness_read(const Term_ *r, const Term_ *w) const;
    void witness_reads_of(const Term_ *eq, const Term_ *&w, const Term_ *&ra, const Term_ *&rb, const Term_ *&e);
    void assign_term_levels(const std::vector<const Term_ *> &rs);
    bool build_internal_model();
    const Term_ *compute_model_value(const Term_ *t);
    bool finite_default_premises(const Term_ *a, const Term_ *b, euf::Solver &es);
    bool finite_default_premises(const Type *array_sort, const std::vector<const Term_ *> &idx, euf::Solver &es);
    const Term_ *value_key(const Term_ *t, euf::Solver &es);
    void check_const_paths(euf::Solver &es);
    bool check_queue();
    void record_bases();
    bool retained() const { return !only_local_lemmas || locality != 0; }
    void conflict_init_status(const Term_ *t1, const Term_ *t2);
    void conflict_add_reason(const ToCheck &rec, const Term_ *i1, const Term_ *i2);
    void conflict_add_index_disequality(const Term_ *j, const Term_ *i1, const Term_ *i2);
    void conflict_add_index_equality(const Term_ *i1, const Term_ *i2);
    void conflict_add_read_equality(const Term_ *r1, const Term_ *r2);
    void conflict_add_array_equalities(const std::vector<const Term_ *> &atoms);
    Logger &log(int level);

    Configuration::Theory::Arr *config;
    TermManager *term_manager;
    ModelComputer *model_computer = nullptr;
    Logger *logger;
    bool own_logger = true;
    const TerminationTest *termination_test = nullptr;
    hsh::HashMap<const Term_ *, hsh::HashMap<const Term_ *, ToCheck>> reached;
    hsh::HashMap<const Term_ *, hsh::HashSet<const Term_ *>> writes_on;
    hsh::HashMap<const Term_ *, const Term_ *> witness_reads;
    hsh::HashMap<const Term_ *, hsh::HashSet<const Term_ *>> read_atoms;
    std::vector<const Term_ *> reads;
    hsh::HashMap<const Term_ *, const Term_ *> write_atoms;
    std::vector<const Term_ *> pending_writes;
    hsh::HashSet<const Term_ *> array_eqs;
    hsh::HashMap<const Term_ *, const Term_ *> model_values;
    std::vector<bool> eval_marks;
    hsh::HashSet<const Term_ *> used_index_eqs;
    hsh::HashSet<const Term_ *> known_atoms;
    hsh::HashMap<const Term_ *, uint64_t> const_refs;
    hsh::HashMap<const Term_ *, const Term_ *> const_root;
    hsh::HashMap<const Term_ *, int32_t> levels;
    std::vector<std::pair<const Term_ *, const Term_ *>> pending_ext;
    // Reads of equal arrays at every index of a small bit-vector index sort.
    static constexpr unsigned long max_full_index_width = 4;
    std::vector<std::pair<const Term_ *, const Term_ *>> pending_full;
    // Lemmas given from the pending queues with the backtrack level they
    // were given at: a lemma given inside a backtrack point is dropped with
    // it, so its terms are queued again when that point is popped.
    struct Given {
        int kind; // 0 write, 1 full-index, 2 extensionality
        const Term_ *first, *second;
        uint32_t level;
    };
    std::vector<Given> given;
    uint32_t bt_level = 0;
    std::vector<TheoryLit> trail;
    uint64_t decision_level = 0;
    std::deque<ToCheck> queue;
    Configuration own_config;
    EufSolverInterface *euf;
    bool own_euf = false;
    euf::Solver scratch_euf;
    std::vector<TheoryLit> conflict;
    std::vector<const Term_ *> reasons;
    std::deque<std::vector<TheoryLit>> lemmas;
    uint32_t locality = 0;
    hsh::HashSet<int32_t> groups;
    uint64_t next_lemma_id = 1;
    ModelBuilder *model_builder = nullptr;
    itp::AtomClassifier *classifier = nullptr;
    bool only_local_lemmas = false;
    proof::Proof *lemma_proof = nullptr;
    uint64_t n_write_lemmas = 0, n_ext_lemmas = 0, n_refinement_lemmas = 0, n_euf_conflicts = 0;
};

std::ostream &operator<<(std::ostream &out, const ArraySolverLOD::ToCheck &c);

size_t count(const std::vector<int> &list, const hsh::HashSet<int32_t> &set);
bool intersect(std::vector<int> &list, hsh::HashSet<int32_t> &set);

} // namespace arr
} // namespace trux
