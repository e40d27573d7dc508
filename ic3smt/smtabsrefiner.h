// The predicate set of an implicit abstraction and the refiners of its
// abstract counterexamples. SmtAbsRefiner registers predicates (each with
// its link next(p) <-> abstract(next(p)), conjoined into the predicate
// link), computes the initial predicates of a model and keeps the concrete
// trace of the last counterexample found real; its refine fails.
// SmtItpAbsRefiner checks an abstract trace (one cube of predicate literals
// per step, the last a bad state) on the concrete unrolling: real, it keeps
// the concrete trace; spurious, the atoms of the path's sequence
// interpolants become new predicates (shrunk to those an unsat core needs
// with vexil.refine_minimize_preds). vexil.refinement_mode chooses how the
// path is checked (whole, growing prefixes, growing suffixes), and without
// vexil.refine_consider_trace only the last cube constrains it.
#pragma once

#include "ic3smt/ic3types.h"
#include "smt/utils/hashtable.h"

#include <memory>
#include <string>
#include <vector>

namespace trux {
class Configuration;
class Environment;
} // namespace trux

namespace trux::ic3 {

class ModelManager;
class OptionsManager;
class PredRefMinimizer;
class SmtAbstractor;
class Unroller;

class SmtAbsRefiner {
public:
    SmtAbsRefiner(SmtAbstractor *abstractor, OptionsManager *opts);
    virtual ~SmtAbsRefiner();

    void set_init(const Term_ *t) { init_ = t; }
    const Term_ *get_init() const { return init_; }
    const Term_ *get_trans() const { return trans_; }
    // The concrete transition relation and its abstraction.
    void set_trans(const Term_ *t);
    void set_property(const Term_ *t) { prop_ = t; }
    // The model's formulas and the property; no predicate yet.
    virtual void initialize(const Term_ *prop);
    // First call: registers and returns the initial predicates (the atoms
    // of the property and the initial formula, the model's own predicates
    // and those given, in ascending term id); later calls return the last
    // new predicates.
    virtual const std::vector<const Term_ *> &get_initial_predicates();
    // True when the trace was spurious and new predicates were registered;
    // false when it is real (a concrete trace is stored). The base fails
    // with "refinement failure: " (code -5).
    virtual bool refine(const Witness &trace);
    // The stored concrete trace: -1, or -2 (output untouched) without one.
    virtual int get_counterexample_trace(Witness &out);
    // Whether the trace (cubes over the model's atoms) is feasible in the
    // concrete system, decided by a fresh solver.
    virtual bool debug_check_concrete_bug(const Witness &trace);

    const std::vector<const Term_ *> &get_new_predicates() const { return new_preds_; }
    const std::vector<const Term_ *> &get_all_predicates() const { return all_preds_; }
    void add_initial_predicates(const std::vector<const Term_ *> &ps);
    void add_predicates(const std::vector<const Term_ *> &ps);
    void set_predicates(const std::vector<const Term_ *> &ps);
    const Term_ *predicate_link() const { return link_; }
    const Term_ *abstract_trans() const { return abs_trans_; }
    static unsigned long count_atoms(ModelManager *model, const Term_ *f);

    // Whether Boolean variables count as predicates.
    bool abstract_bool_vars = true;

protected:
    bool read_initial_predicates(std::vector<const Term_ *> &ps);
    void add_new_predicates();

    SmtAbstractor *abstractor_;
    ModelManager *model_;
    std::unique_ptr<Unroller> unroller_;
    OptionsManager *opts_;
    const Term_ *init_ = nullptr, *trans_ = nullptr, *prop_ = nullptr, *abs_trans_ = nullptr;
    const Term_ *link_ = nullptr;
    std::vector<const Term_ *> all_preds_, new_preds_, given_preds_;
    hsh::HashSet<const Term_ *> known_, candidates_;
    Witness cex_;
    bool have_initial_ = false;
};

class SmtItpAbsRefiner : public SmtAbsRefiner {
public:
    SmtItpAbsRefiner(SmtAbstractor *abstractor, OptionsManager *opts);
    ~SmtItpAbsRefiner() override;
    bool refine(const Witness &trace) override;
    // Whether the deciding check of the last refinement was undecided (it
    // then counts as satisfiable, and the stored trace may not be real).
    bool last_check_undecided() const { return last_check_ != 0 && last_check_ != 1; }
    const PredRefMinimizer *minimizer() const { return minimizer_.get(); }

    // Debugging aids, not called by the refinement. Whether every step of
    // the abstract trace has an abstract predecessor in the step before
    // (cube 0 inside the initial states), by an environment and term
    // manager of its own; the unsat assumptions of a failing step (the
    // labels of the predicate links) go to the standard output.
    bool debug_check_abstraction(const Witness &trace);
    // The interpolation problem of the trace on the concrete unrolling, as
    // the SMT-LIB 2 call trace of a solver, written to the file.
    void debug_dump_interpolation(const Witness &trace, const std::string &file);
    // One check per interpolant (over timed variables) of the same
    // problem, each unsatisfiable when it is an interpolant of the steps up
    // to its index against the rest, as a call trace written to the file.
    void debug_dump_interpolants(const Witness &trace, const std::vector<const Term_ *> &itps,
                                 const std::string &file);

private:
    bool do_refine(const Witness &trace);
    void add_concrete_step(int i);
    // The concrete transitions of steps 0 to k-1 (with the initial formula).
    void create_concrete_bmc_path(int k);
    void add_trace_elem(const Witness &trace, int i, int final_group);
    const Term_ *cube2term(const Cube &c, int t);
    void extract_new_predicates(int n, int final_group);
    void minimize_new_predicates(const Witness &trace);
    void build_cex_trace(int n);
    // One value literal per term at step i, appended to step; an
    // application of an uninterpreted function is shown over the values of
    // its arguments (eval_in_model).
    void add_to_cex(const std::vector<const Term_ *> &terms, Cube &step, int i);
    const Term_ *eval_in_model(const Term_ *t, int i);
    // The model value of t; a solver failure becomes "refinement failure: "
    // with the solver's text (code -5).
    const Term_ *get_model_value(const Term_ *t);

    std::unique_ptr<Configuration> config_;
    std::unique_ptr<Environment> env_;
    std::unique_ptr<PredRefMinimizer> minimizer_;
    std::vector<int> groups_;
    int last_check_ = -1;
};

} // namespace trux::ic3
