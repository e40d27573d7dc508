// The private interpolating context of cube generalisation and its
// parameter-synthesis extension.
#include "ic3smt/smtgeneralizer.h"

#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"

#include "smt/api/environment.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

namespace trux::ic3 {

SmtGeneralizer::SmtGeneralizer(ModelManager *model, OptionsManager *opts)
    : config_(new Configuration(opts->parvendopts(OptionsManager::ITPGEN).config)), model_(model), opts_(opts),
      trans_(model->trans()), init_(model->init())
{
    env_.reset(new Environment(config_.get(), model->term_manager(), true));
    trans_group_ = env_->new_interpolation_group();
    env_->set_interpolation_group(trans_group_);
    env_->assert_formula(trans_);
}

SmtGeneralizer::~SmtGeneralizer() = default;

void SmtGeneralizer::add_constraints(const Term_ *init_c, const Term_ *trans_c)
{
    init_ = model_->term_manager()->make_and(init_, init_c);
    env_->set_interpolation_group(trans_group_);
    env_->assert_formula(trans_c);
}

void SmtParamGeneralizer::block_param_region(const Term_ *t)
{
    env_->set_interpolation_group(trans_group_);
    env_->assert_formula(t);
}

} // namespace trux::ic3
