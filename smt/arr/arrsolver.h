// The weak-equivalence array engine. It registers the array terms of the
// atoms it is told and, at a complete check on a complete Boolean model,
// reads the congruence classes of the EUF solver and queues lemmas in four
// phases, each run only when the earlier ones found nothing: write lemmas
// (read(write(a, i, e), i) = e), constant-array lemmas, read-over-write
// lemmas (lazily, along weak-equivalence paths from each read, or, in the
// frugal mode, as axiom instances next to each write) and extensionality
// lemmas between weakly equivalent arrays. It keeps no per-level state and
// never asserts anything into the congruence closure.
#pragma once

#include "smt/dpll/allsathook.h"
#include "smt/preprocessing/arrmodel.h"
// The term hash (hash by id) must be seen before the term maps below.
#include "smt/terms/term.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/configuration.h"
#include "smt/utils/hashtable.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace trux {

class Logger;
class PolarityChecker;
class TerminationTest;
class TermManager;
struct Term_;

namespace euf {
class Solver;
}
namespace itp {
class AtomClassifier;
}
namespace proof {
class Proof;
}

namespace arr {

class LemmaProof;
class ModelBuilder;
class ModelComputer;

class Solver {
public:
    struct WriteEdge {
        const Term_ *from = nullptr;
        const Term_ *write = nullptr;
        bool to_base = false;
    };
    struct Lemma {
        std::vector<TheoryLit> lits;
        LemmaProof *proof = nullptr;
        const Term_ *term = nullptr;
    };
    // An unordered pair of arrays, the lower term id first.
    struct ExtLemma {
        ExtLemma(const Term_ *a, const Term_ *b);
        const Term_ *first;
        const Term_ *second;
        bool operator==(const ExtLemma &o) const { return first == o.first && second == o.second; }
    };
    struct ExtLemmaHash {
        size_t operator()(const ExtLemma &e) const;
    };
    // Registered terms with their registration counts.
    using TermCounts = HashMultiSet<const Term_ *>;
    using TermSet = hsh::HashSet<const Term_ *>;
    using ExtSet = hsh::HashSet<ExtLemma, ExtLemmaHash>;

    Solver(Configuration::Theory::Arr *config, TermManager *mgr, euf::Solver *euf);
    ~Solver();
    Solver(const Solver &) = delete;
    Solver &operator=(const Solver &) = delete;

    void set_logger(Logger *l);
    void set_termination_test(const TerminationTest *t) { termination_test = t; }
    void set_polarity_checker(const PolarityChecker *p) { polarity_checker = p; }
    void set_classifier(itp::AtomClassifier *c) { classifier = c; }
    void set_model_computer(ModelComputer *m) { model_computer = m; }
    void set_only_local_lemmas(bool b) { only_local_lemmas = b; }
    void set_ready(bool b) { ready = b; }

    bool tell_atom(const Term_ *atom);
    bool retract_atom(const Term_ *atom);
    bool check(bool approx);
    bool has_lemmas() const { return !lemmas.empty(); }
    TheorySolver::LemmaResult get_lemma(std::vector<TheoryLit> &out);
    LemmaProof *get_last_lemma_proof();
    void retract_lemma(void *id);
    void build_model();
    void build_abstract_model();
    const Term_ *get_model_value(const Term_ *t);
    bool equal_in_model(const Term_ *a, const Term_ *b);
    std::vector<std::pair<std::string, std::string>> get_stats() const;

    // Locality of lemma terms under interpolation: b, or a member of b's
    // class, that the classifier accepts together with a.
    bool are_local_compatible(const Term_ *a, const Term_ *b, const Term_ **out_b);
    bool are_local_compatible(const Term_ *a, const Term_ *b, const Term_ **out_a, const Term_ **out_b);
    void debug_dump();

    // Callback of the term walk over a told or retracted atom: registers
    // (tell) or unregisters each sub-term on leaving it, and does not enter
    // if-then-else terms.
    struct ArrTermVisitor {
        bool found = false;
        Solver *solver;
        bool tell;
        ArrTermVisitor(Solver *s, bool t) : solver(s), tell(t) {}
        int visit(const Term_ *t, bool preorder);
    };

private:
    bool do_tell_term(const Term_ *t);
    void add_full_read_lemmas(const Term_ *atom);
    bool do_remove_term(const Term_ *t);
    bool add_read(const Term_ *a, const Term_ *r);
    bool add_write(const Term_ *a, const Term_ *w);
    bool remove_read(const Term_ *a, const Term_ *r);
    bool remove_write(const Term_ *a, const Term_ *w);
    bool is_array(const Term_ *t) const;
    const Term_ *rep(const Term_ *t);
    void class_of(const Term_ *t, std::vector<const Term_ *> &out);
    void add_reason(const Term_ *s, const Term_ *t);
    bool unmergeable(const Term_ *s, const Term_ *t);
    void poll() const;
    bool logs(int level) const;
    Logger &log(int level, const char *section = "ARR");

    // Write, constant and read-over-write phases.
    bool generate_write_lemmas();
    Lemma write_lemma(const Term_ *w, const Term_ *i);
    bool generate_const_lemmas();
    Lemma const_lemma(const Term_ *p, const Term_ *q);
    bool check_propagate_const(const Term_ *k);
    bool add_consteq_lemma(const Term_ *x, const Term_ *k2, const Term_ *k);
    bool generate_row_lemmas();
    bool check_propagate_read(const Term_ *r);
    bool add_row_lemma(const Term_ *x, const Term_ *r2, const Term_ *r);
    bool generate_row_lemmas_frugal();
    bool generate_row_lemmas_frugal(const Term_ *w, const Term_ *t, TermSet &done);
    Lemma row_lemma(const Term_ *w, const Term_ *i);
    // Debugging hook, given the literals of every finished path lemma.
    void debug_check_row_lemma(const std::vector<TheoryLit> &) {}
    template <class Step>
    void expand(const Term_ *x, Step &&step);
    void finish(Lemma &l, LemmaProof *p);

    // Extensionality phase.
    bool generate_ext_lemmas();
    bool generate_ext_lemmas(ExtSet &examined, bool second_pass);
    void compute_bowtie_relation();
    const Term_ *bowtie_representative(const Term_ *t) const;
    Lemma ext_lemma(ExtLemma e);
    bool find_witness(const Term_ *a, const Term_ *b);
    bool have_different_elem(const TermSet &ia, const TermSet &ib, const Term_ *c);
    bool occurs_in_class(const Term_ *c, const Term_ *t);
    bool contains_subterm(const Term_ *c, const Term_ *u);
    bool can_ignore_ext_lemma(const Term_ *a, const Term_ *b);
    bool check_ext_arg_condition(const Term_ *a, const Term_ *b);

    Configuration::Theory::Arr *config;
    TermManager *term_manager;
    euf::Solver *euf;
    Logger *logger;
    bool own_logger = true;
    const TerminationTest *termination_test = nullptr;
    ModelComputer *model_computer = nullptr;
    ModelBuilder *model_builder = nullptr;
    itp::AtomClassifier *classifier = nullptr;
    bool only_local_lemmas = false;
    bool ready = false;
    const PolarityChecker *polarity_checker = nullptr;
    TermCounts arrays;
    TermCounts writes;
    hsh::HashMap<const Term_ *, TermCounts> reads;
    TermSet read_terms;
    hsh::HashMap<const Term_ *, TermCounts> writes_on;
    hsh::HashMap<const Term_ *, hsh::HashMap<const Term_ *, uint64_t>> fun_args;
    hsh::HashMap<const Term_ *, hsh::HashMap<const Term_ *, uint64_t>> fun_args_by_rep;
    hsh::HashMap<const Term_ *, const Term_ *> bowtie;
    TermCounts const_arrays;
    ExtSet ext_done;
    TermSet write_lemma_done;
    TermSet frugal_done;
    // Array equalities whose arrays are read at every index of a small
    // bit-vector index sort.
    static constexpr unsigned long max_full_index_width = 4;
    TermSet full_done;
    std::deque<Lemma> lemmas;
    LemmaProof *last_lemma_proof = nullptr;
    std::deque<const Term_ *> search_queue;
    hsh::HashMap<const Term_ *, WriteEdge> edges;
    std::vector<const Term_ *> reasons;
    std::vector<const Term_ *> index_eqs;
    TermSet path_indices;
    std::vector<const Term_ *> scratch;
    // Class members of the searches and of the frugal phase, and of one
    // step of a search.
    std::vector<const Term_ *> search_members, expand_members;
    // Scratch of occurs_in_class: the memo of "c is a subterm of" for the
    // term subterm_target, of terms and of classes (by representative),
    // valid for one extensionality phase.
    const Term_ *subterm_target = nullptr;
    hsh::HashMap<const Term_ *, bool> has_subterm;
    hsh::HashMap<const Term_ *, bool> occurs_by_class;
    std::vector<std::pair<const Term_ *, bool>> subterm_stack;
    std::vector<const Term_ *> occurs_members;
    uint64_t n_write_lemmas = 0, n_row_lemmas = 0, n_ext_lemmas = 0, n_const_lemmas = 0;
};

} // namespace arr
} // namespace trux
