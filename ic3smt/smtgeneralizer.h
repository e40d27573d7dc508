// The solver context of interpolation-based cube generalisation: a private
// SMT environment (the interpolating-generalisation solver role) sharing
// the model's term manager, whose construction-time interpolation group
// holds the transition relation and every permanent constraint. Each
// generalisation runs in a backtrack point opened on top of it, so what it
// asserts goes when that point is popped.
//
// SmtParamGeneralizer adds the exclusions of parameter synthesis: every
// bad parameter region becomes a permanent constraint of that group.
#pragma once

#include "ic3smt/ic3types.h"

#include <memory>

namespace trux {
class Configuration;
class Environment;
struct Term_;
} // namespace trux

namespace trux::ic3 {

class ModelManager;
class OptionsManager;

class SmtGeneralizer {
public:
    SmtGeneralizer(ModelManager *model, OptionsManager *opts);
    virtual ~SmtGeneralizer();
    SmtGeneralizer(const SmtGeneralizer &) = delete;
    SmtGeneralizer &operator=(const SmtGeneralizer &) = delete;

    // The initial formula becomes its conjunction with init_c; trans_c is
    // asserted in the transition group, which stays current.
    void add_constraints(const Term_ *init_c, const Term_ *trans_c);

    // One generalisation: begin_compute opens a backtrack point and the
    // frame group; add_init (a cube blocked at frame 1) or add_frame_cube
    // for each active cube of the frames from the cube's frame minus one
    // upwards; compute; end_compute removes all of it again.
    void begin_compute();
    void add_init();
    void add_frame_cube(const Cube &cube);
    // The interpolant of the primed cube against the frame group and the
    // transition group, read back as a cube over current-state variables;
    // false when interpolation is off, the cube is empty, the query is not
    // unsatisfiable, the interpolation fails or gives nothing, or the
    // interpolant is no conjunction of literals (out then holds the
    // literals read before).
    bool compute(const Cube &cube, Cube *out);
    void end_compute();

    // The conjunction of the literals (each atom in next-state form with
    // prime), negated with negate.
    const Term_ *cube2term(const Cube &cube, bool negate, bool prime) const;
    // The literals of a conjunction (each atom in current-state form with
    // unprime); false at the first conjunct that is not a literal over a
    // Boolean atom (true, false, and, or, not and iff are none).
    bool term2cube(const Term_ *t, bool unprime, Cube &out) const;

    Environment *environment() const { return env_.get(); }
    int trans_group() const { return trans_group_; }
    const Term_ *init() const { return init_; }
    const Term_ *trans() const { return trans_; }

protected:
    std::unique_ptr<Configuration> config_;
    ModelManager *model_;
    OptionsManager *opts_;
    std::unique_ptr<Environment> env_;
    const Term_ *trans_;
    const Term_ *init_;
    int trans_group_ = 0;
    int frame_group_ = 0;
};

class SmtParamGeneralizer : public SmtGeneralizer {
public:
    SmtParamGeneralizer(ModelManager *model, OptionsManager *opts) : SmtGeneralizer(model, opts) {}

    // Asserts the constraint of a bad parameter region (as given) in the
    // construction-time group, so that later generalisations answer under
    // every region blocked so far. Inside an open backtrack point of the
    // context it goes when that point is popped. Errors of the context
    // (interpolation off, an unknown group) reach the caller.
    void block_param_region(const Term_ *t);
};

} // namespace trux::ic3
