// The solver environment for optimisation modulo theories: besides hard
// assertions it holds objectives (searches on an objective stack with
// backtrack points of its own) and soft formulas (groups kept by the
// pseudo-Boolean manager). A check with objectives optimises them by
// repeated incremental solver calls under tightening bounds: each on its own
// (priority 0, box), in order (1, lexicographic) or as Pareto points (2).
//
//   make_minimize/... --> search (caller's reference)
//   assert_optsearch --> on the objective stack, definition asserted
//   assert_soft_formula --> group of its id (a pseudo-Boolean sum)
//   check --> soft-formula sums asserted in a temporary level, searches
//             reset, engine run; each search keeps status, value, model
//   push/pop_obj_backtrack_point --> objective levels (independent of the
//             base backtrack points; push them before, pop them before the
//             base's)
//   push/pop_backtrack_point --> the caller's level, after closing the
//             temporary level of the soft-formula sums
#pragma once

#include "smt/api/environment.h"
#include "smt/opt/optsearchfactory.h"
#include "smt/opt/optsearchstack.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace trux {

class OptModelFoundHook;
namespace dpll {
class MaxSatInterface;
}

namespace opt {

class OptNotify;
class BoxEngine;
class UniLexEngine;
class IteLexEngine;
class ParetoGiaEngine;
class ParetoLexEngine;
class MaxResEngine;
class OBVBSEngine;
class OBVWAEngine;
class LemLiftEngine;
class OFPBSEngine;
class OFPBLSEngine;
class PBManager;

class OptEnvironment : public Environment, public ObjectiveBacktracking {
public:
    typedef std::vector<OptSearch *>::iterator iterator;
    typedef std::vector<OptNotify *>::iterator notify_iterator;

    OptEnvironment(Configuration *config, bool tracing);
    OptEnvironment(const Configuration *config, TermManager *shared, bool tracing);
    ~OptEnvironment() override;

    void assert_formula(const Term_ *formula) override;
    // Outside an optimisation, the level the soft-formula sums keep open
    // after a check is closed first, so that the caller's own level moves.
    void push_backtrack_point() override;
    void pop_backtrack_point() override;
    int check() override;
    int allsat(AllSatModelFoundHook *hook, const std::vector<const Term_ *> &important, lbool polarity) override;
    void init() override;
    void do_reset() override;
    void reset_after_interrupted() override;

    virtual OptSearch *make_minimize(const Term_ *t, const std::string &id, bool is_signed);
    virtual OptSearch *make_maximize(const Term_ *t, const std::string &id, bool is_signed);
    virtual OptSearch *make_minmax(const std::vector<const Term_ *> &terms, const std::string &id, bool is_signed);
    virtual OptSearch *make_maxmin(const std::vector<const Term_ *> &terms, const std::string &id, bool is_signed);
    virtual void assert_optsearch(OptSearch *s);
    virtual void destroy_optsearch(OptSearch *s);
    virtual void assert_soft_formula(const Term_ *formula, const Term_ *weight, const std::string &id);
    virtual void get_objectives(std::ostream &out);
    virtual void load_objective_model(int index);
    virtual void load_objective_model(OptSearch *s, bool force);
    virtual iterator optsearch_begin() { return objectives.begin(); }
    virtual iterator optsearch_end() { return objectives.end(); }
    void push_obj_backtrack_point() override;
    void pop_obj_backtrack_point() override;
    virtual void set_maxsat_interface(dpll::MaxSatInterface *m);
    virtual void set_pareto_model_handler(OptModelFoundHook *h);
    virtual void set_partial_model_handler(OptModelFoundHook *h);
    virtual bool is_optimizing() const { return optimizing; }
    virtual int do_allsat(AllSatModelFoundHook *hook, const std::vector<const Term_ *> &important, lbool polarity);
    // The current model store with one reference for the caller (made and
    // computed when needed); with reset, rebuilt from the solver first.
    virtual ModelStore *build_model_store(bool reset);
    virtual notify_iterator notify_begin() { return notify_targets.begin(); }
    virtual notify_iterator notify_end() { return notify_targets.end(); }

    // The plain check, without optimisation and without tracing.
    int do_check() { return Environment::check(); }
    int do_check_optimize();
    int do_box_optimize(iterator first, iterator last);
    int do_lex_optimize(iterator first, iterator last);
    int do_pareto_lex_optimize(iterator first, iterator last);
    int do_par_optimize(iterator first, iterator last);
    int do_maxres_optimize(iterator it);
    int do_lemlift_optimize(iterator it);
    int do_obvbs_optimize(iterator it);
    int do_obvwa_optimize(iterator it);
    int do_ofpbs_optimize(iterator it);
    int do_ofpbls_optimize(iterator it);

    // Components, for the engines.
    PBManager *get_pb_manager() const { return pb_manager; }
    MaxResEngine *get_maxres_engine() const { return maxres_engine; }
    OBVBSEngine *get_obvbs_engine() const { return obvbs_engine; }
    OBVWAEngine *get_obvwa_engine() const { return obvwa_engine; }
    // The engines' own settings for the time of their check.
    Configuration &get_mutable_config() { return config_; }
    LemLiftEngine *get_lemlift_engine() const { return lemlift_engine; }
    OFPBSEngine *get_ofpbs_engine() const { return ofpbs_engine; }
    OFPBLSEngine *get_ofpbls_engine() const { return ofpbls_engine; }
    void set_optimizing(bool b) { optimizing = b; }
    // Marks the environment interrupted: its next operation first recovers.
    void set_interrupted() { interrupted_ = true; }
    // Installs a model store as the environment's current model (one
    // reference taken; null leaves no model).
    void set_model_store(ModelStore *m);
    size_t num_objectives() const { return objectives.size(); }
    // Keeps a term from being substituted away by top-level propagation.
    void protect_term(const Term_ *t);
    // Whether making, asserting and destroying objectives is traced (a
    // front end turns it off for objectives it makes on its own).
    void set_trace_objectives(bool b) { trace_objectives = b; }

private:
    void construct_engines();
    void init_api_tracer();
    void trace_ignore(bool ignore);
    void close_soft_formula_level();
    template <class F>
    void notify(F f);

    OptSearchStack objectives;
    OptSearchFactory factory;
    // Whether the tracer currently leaves calls out (trace_ignore).
    bool trace_ignored_ = false;
    bool optimizing = false;
    bool reset_objectives = true;
    bool trace_objectives = true;
    BoxEngine *box_engine = nullptr;
    UniLexEngine *uni_lex_engine = nullptr;
    IteLexEngine *ite_lex_engine = nullptr;
    ParetoGiaEngine *pareto_gia_engine = nullptr;
    ParetoLexEngine *pareto_lex_engine = nullptr;
    MaxResEngine *maxres_engine = nullptr;
    LemLiftEngine *lemlift_engine = nullptr;
    OBVBSEngine *obvbs_engine = nullptr;
    OBVWAEngine *obvwa_engine = nullptr;
    OFPBSEngine *ofpbs_engine = nullptr;
    OFPBLSEngine *ofpbls_engine = nullptr;
    PBManager *pb_manager = nullptr;
    std::vector<OptNotify *> notify_targets;
};

} // namespace opt
} // namespace trux
