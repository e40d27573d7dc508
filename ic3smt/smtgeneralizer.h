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
    ~SmtGeneralizer();
    SmtGeneralizer(const SmtGeneralizer &) = delete;
    SmtGeneralizer &operator=(const SmtGeneralizer &) = delete;

    // The initial formula becomes its conjunction with init_c; trans_c is
    // asserted in the transition group, which stays current.
    void add_constraints(const Term_ *init_c, const Term_ *trans_c);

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
