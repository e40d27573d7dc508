// The option table of the SMT IC3 library and its parser.
#include "ic3smt/optionsmanager.h"

#include "ic3smt/modelmanager.h"
#include "smt/utils/exception.h"

#include <cctype>
#include <istream>
#include <sstream>
#include <ostream>
#include <string>

namespace trux::ic3 {

namespace {
enum OptType { BOOL, INT, SINT, STR };

struct OptDesc {
    const char *section;
    const char *name;
    OptType type;
    const char *def;
    const char *help;
};

constexpr OptDesc kOptions[] = {
#define IC3_OPTION(sec, name, type, def, help) {#sec, #name, type, def, help},
#include "ic3smt/ic3options.def"
#undef IC3_OPTION
};

bool valid_value(OptType t, const std::string &v)
{
    switch (t) {
    case BOOL:
        return v == "true" || v == "false";
    case INT:
    case SINT: {
        size_t i = (t == SINT && !v.empty() && v[0] == '-') ? 1 : 0;
        if (i >= v.size() || v.size() - i > 9) return false;
        for (; i < v.size(); ++i)
            if (!std::isdigit(static_cast<unsigned char>(v[i]))) return false;
        return true;
    }
    case STR:
        return true;
    }
    return false;
}

void assign(bool &f, const std::string &v) { f = v == "true"; }
void assign(int &f, const std::string &v) { f = std::stoi(v); }
void assign(std::string &f, const std::string &v) { f = v; }

// Range checks of the options whose type admits values they refuse.
bool in_range(const std::string &key, const std::string &v)
{
    if (key == "linearization.refine_mode") return v == "0" || v == "1";
    if (key == "vexil.refinement_mode" || key == "ic3smt.preimage_diseq_mode") return v == "0" || v == "1" || v == "2";
    if (key == "linearization.refine_rational_approx") return std::stoi(v) >= 0;
    if (key == "linearization.refine_trig_initial_precision" || key == "linearization.refine_exp_initial_precision") {
        return std::stoi(v) >= 1;
    }
    return true;
}
} // namespace

const char *const kRoleSections[OptionsManager::NUM_ROLES] = {"parvend-solver", "parvend-qelim", "parvend-itp",
                                                              "parvend-itpgen", "parvend-ic3solver"};
const char *const kIc3Sections[] = {"ic3core", "ic3smt", "vexil", "ic3param", "ctigar",
                                    "horn",    "live",   "bmc",   "kind",     "linearization"};

OptionsManager::OptionsManager()
{
    for (const char *name : kRoleSections) {
        parvend_configs_.v.emplace_back(new Configuration());
        parvend_config_names_.push_back(name);
    }
    initialize_trux_options();
    std::istringstream empty;
    load(empty);
    parvend.reset_frequency = 1000;
}

OptionsManager::~OptionsManager() = default;

void OptionsManager::initialize_trux_options()
{
    parser_.reset();
    initialize_options();
    parser_.add_option("reset_frequency", OPT_UINT, "Solver reset frequency in IC3.");
}

void OptionsManager::reset()
{
    for (auto &c : parvend_configs_.v) c.reset(new Configuration());
}

void OptionsManager::set_ic3_option(const std::string &section, const std::string &option, const std::string &value,
                                    int level)
{
    bool known_section = false;
    for (const OptDesc &d : kOptions) {
        if (section != d.section) continue;
        known_section = true;
        if (option != d.name) continue;
        if (!valid_value(d.type, value) || !in_range(section + "." + option, value)) {
            throw Exception("invalid value for " + section + "." + option + ": " + value);
        }
        auto it = values_.find(section + "." + option);
        if (it == values_.end() || level <= it->second.level) values_[section + "." + option] = Value{value, level};
        return;
    }
    if (!known_section) throw Exception("unknown options section " + section);
    throw Exception("unknown option " + section + "." + option);
}

void OptionsManager::set_option(const std::string &section, const std::string &option, const std::string &value)
{
    // Solver options are stored as text of their section and checked when a
    // refresh applies them.
    if (section.compare(0, 7, "parvend") == 0) {
        bool known = section == "parvend";
        for (const std::string &name : parvend_config_names_) known |= section == name;
        if (!known) throw Exception("unknown options section " + section);
        sections_[section].push_back(OptEntry{option, value, 0});
        return;
    }
    set_ic3_option(section, option, value, 0);
}

void OptionsManager::do_parse_config(const std::string &section)
{
    const std::vector<OptEntry> *entries = section_entries(section);
    if (!entries) return;
    for (const OptEntry &e : *entries) set_ic3_option(section, e.key, e.value, e.level);
}

bool OptionsManager::load(std::istream &in)
{
    reset();
    load_default();
    try {
        ConfigurationSetter::load(in, 2);
        update_options(0);
    } catch (Exception &) {
        return false;
    }
    return true;
}

void OptionsManager::update_options(unsigned features)
{
    initialize_trux_options();
    update_ic3_options(features);
    for (int role = 0; role < NUM_ROLES; ++role) update_trux_options(static_cast<ParvendMode>(role), features);
}

void OptionsManager::update_ic3_options(unsigned)
{
    for (const char *section : kIc3Sections) do_parse_config(section);
    int old_live_mode = live.mode;
    for (const OptDesc &d : kOptions) {
        auto it = values_.find(std::string(d.section) + "." + d.name);
        const std::string &v = it == values_.end() ? std::string(d.def) : it->second.text;
        std::string key = std::string(d.section) + "." + d.name;
#define IC3_OPTION(sec, name, type, def, help) \
    if (key == #sec "." #name) assign(sec.name, v);
#include "ic3smt/ic3options.def"
#undef IC3_OPTION
    }
    if (live.mode < 0 || live.mode > 2) {
        int bad = live.mode;
        live.mode = old_live_mode;
        throw Exception("invalid liveness mode: " + std::to_string(bad));
    }
    if (ic3core.solver != "parvend") throw Exception("unknown solver: " + ic3core.solver);
}

void OptionsManager::activate_trux_config(const std::string &section)
{
    if (sections_.empty()) return;
    const std::vector<OptEntry> *entries = section_entries(section);
    if (!entries) return;
    const std::vector<OptEntry> copy = *entries;
    for (const OptEntry &e : copy) ConfigurationSetter::set_option(e.key, e.value, e.level);
}

void OptionsManager::init_config(Configuration *config, ParvendMode role, unsigned features)
{
    Configuration().copy_to(config);
    const bool euf = features == 0 || (features & (FEAT_UF | FEAT_ARRAY | FEAT_NONLINEAR)) != 0;
    if (role == SOLVER || role == IC3SOLVER) config->theory.bv.eager = true;
    if (role == SOLVER || role == IC3SOLVER || role == ITP || role == ITPGEN) {
        config->theory.la.split_rat_eq = false;
        config->theory.la.pure_equality_filtering = true;
        config->dpll.ghost_filtering = true;
        if (!euf) config->theory.euf.enabled = false;
    }
    if (role == ITPGEN) config->theory.la.interpolation_mode = 2;
}

void OptionsManager::finish_config(Configuration *config, ParvendMode role, unsigned features)
{
    config->preprocessor.simplification &= ~16;
    switch (role) {
    case QELIM:
        config->theory.eq_propagation = false;
        config->theory.euf.enabled = false;
        config->theory.arr.enabled = false;
        config->theory.bv.enabled = false;
        config->theory.fp.enabled = false;
        config->dpll.allsat_minimize_model = true;
        config->model_generation = true;
        config->preprocessor.toplevel_propagation = false;
        config->dpll.drop_satisfied_clauses = false;
        config->theory.la.split_rat_eq = true;
        break;
    case ITP:
    case ITPGEN:
        config->preprocessor.toplevel_propagation = false;
        config->proof_generation = true;
        config->interpolation = true;
        config->theory.bv.eager = false;
        config->preprocessor.interpolation_ite_elimination = true;
        break;
    case IC3SOLVER:
        // Over a non-linear model the main solvers keep removing satisfied
        // input clauses: without it the abstract counterexamples of the
        // IC3 loop change so that the linearization refinement of a k-zeno
        // proof over a clock's square no longer ends.
        if (!(features & FEAT_NONLINEAR)) config->dpll.drop_satisfied_clauses = false;
        config->preprocessor.toplevel_propagation = false;
        config->preprocessor.simplification &= ~1;
        break;
    case SOLVER:
        break;
    }
}

// The solver option table is cleared once per refresh, not between roles:
// a value given for one role stays for the roles built after it unless
// their own sections give the key again.
void OptionsManager::update_trux_options(ParvendMode role, unsigned features)
{
    activate_trux_config("parvend");
    activate_trux_config(parvend_config_names_[role]);
    Configuration *config = parvend_configs_[role].get();
    init_config(config, role, features);
    update_config(config);
    finish_config(config, role, features);
    int freq;
    if (parser_.get_int_option("reset_frequency", &freq)) parvend.reset_frequency = freq;
}

ParvendOptions &OptionsManager::parvendopts(ParvendMode role)
{
    parvend_configs_[role]->copy_to(&parvend.config);
    return parvend;
}

std::ostream &OptionsManager::print_help(std::ostream &out) const { return print_help(out, true, true); }

std::ostream &OptionsManager::print_help(std::ostream &out, bool ic3, bool solver) const
{
    if (solver) {
        std::string heading = "\n* Parvend OPTIONS (sections [parvend]";
        for (const std::string &name : parvend_config_names_) heading += ", [" + name + "]";
        parser_.print_help(out, heading + "):", OPT_ORDER_GROUP, OPT_PRINT_BELOW);
    }
    if (!ic3) {
        out << "\n";
        return out;
    }

    static const char *type_names[] = {"bool", "int", "int", "string"};
    bool lin_header = false, param_header = false;
    for (const OptDesc &d : kOptions) {
        if (!param_header && std::string(d.section) == "ic3param") {
            out << "\nIC3-Param options (section [ic3param]):\n";
            param_header = true;
        }
        if (!lin_header && std::string(d.section) == "linearization") {
            out << "\nLinearization options (section [linearization]):\n";
            lin_header = true;
        }
        out << d.section << "." << d.name << " (" << type_names[d.type] << ", default " << d.def << "): " << d.help
            << "\n";
    }
    return out;
}

} // namespace trux::ic3
