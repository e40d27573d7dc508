// The option table of the SMT IC3 library and its parser.
#include "ic3smt/optionsmanager.h"

#include "ic3smt/ic3log.h"
#include "ic3smt/ic3solver.h"

#include "ic3smt/modelmanager.h"
#include "smt/utils/exception.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <cstdint>
#include <fstream>
#include <istream>
#include <sstream>
#include <ostream>
#include <string>

namespace trux::ic3 {

namespace {
enum OptType { BOOL, INT, SINT, STR };

// The values an option's field takes from its section's parser.
bool fetch(const OptionParser &p, const char *name, bool &f) { return p.get_bool_option(name, &f); }
bool fetch(const OptionParser &p, const char *name, int &f) { return p.get_int_option(name, &f); }
bool fetch(const OptionParser &p, const char *name, std::string &f) { return p.get_str_option(name, &f); }

struct OptDesc {
    const char *section;
    const char *name;
    OptType type;
    const char *help;
    // Copies the option's value, when it has one, into its record field.
    void (*copy)(OptionsManager &, const OptionParser &);
};

// Registration order, copy order and help all come from this one table.
constexpr OptDesc kOptions[] = {
#define IC3_OPTION(sec, name, type, help) \
    {#sec, #name, type, help, [](OptionsManager &o, const OptionParser &p) { fetch(p, #name, o.sec.name); }},
#include "ic3smt/ic3options.def"
#undef IC3_OPTION
};

constexpr OptionType kParserTypes[] = {OPT_BOOL, OPT_UINT, OPT_INT, OPT_STR};

struct SectionDesc {
    const char *name;
    const char *title;
};
constexpr SectionDesc kSections[] = {
    {"ic3core", "\nCore IC3 options (section [ic3core]):"},
    {"ic3smt", "\nSMT-IC3 options (section [ic3smt]):"},
    {"vexil", "\nvexil options (section [vexil]):"},
    {"ic3param", "\nIC3-Param options (section [ic3param]):"},
    {"ctigar", "\nCTIGAR options (section [ctigar]):"},
    {"horn", "\nHorn Clauses options (section [horn]):"},
    {"live", "\nLiveness options (section [live]):"},
    {"bmc", "\nBMC options (section [bmc]):"},
    {"kind", "\nK-induction options (section [kind]):"},
    {"linearization", "\nLinearization options (section [linearization]):"},
};

// The options whose type admits values they refuse are checked right after
// they are copied (the liveness mode right before), in the copy order.
void check_after_copy(const OptionsManager &o, const std::string &key)
{
    if (key == "ic3core.solver") {
        const std::vector<std::string> names = IC3SolverFactory::get_names();
        if (std::find(names.begin(), names.end(), o.ic3core.solver) == names.end()) {
            throw Exception("unknown solver: " + o.ic3core.solver);
        }
    } else if (key == "ic3smt.preimage_diseq_mode") {
        if (static_cast<uint32_t>(o.ic3smt.preimage_diseq_mode) > 2) {
            throw Exception("invalid value for ic3smt.preimage_diseq_mode");
        }
    } else if (key == "vexil.refinement_mode") {
        if (static_cast<uint32_t>(o.vexil.refinement_mode) > 2) throw Exception("invalid value for vexil.refinement_mode");
    } else if (key == "linearization.refine_mode") {
        if (static_cast<uint32_t>(o.linearization.refine_mode) > 1) {
            throw Exception("invalid value for linearization.refine_mode: " + std::to_string(o.linearization.refine_mode));
        }
    } else if (key == "linearization.refine_rational_approx") {
        if (o.linearization.refine_rational_approx < 0) {
            throw Exception("invalid value for linearization.refine_rational_approx: " +
                            std::to_string(o.linearization.refine_rational_approx));
        }
    } else if (key == "linearization.refine_trig_initial_precision") {
        if (o.linearization.refine_trig_initial_precision < 1) {
            throw Exception("invalid value for linearization.refine_trig_initial_precision: " +
                            std::to_string(o.linearization.refine_trig_initial_precision));
        }
    } else if (key == "linearization.refine_exp_initial_precision") {
        if (o.linearization.refine_exp_initial_precision < 1) {
            throw Exception("invalid value for linearization.refine_exp_initial_precision: " +
                            std::to_string(o.linearization.refine_exp_initial_precision));
        }
    }
}
} // namespace

const char *const kRoleSections[OptionsManager::NUM_ROLES] = {"parvend-solver", "parvend-qelim", "parvend-itp",
                                                              "parvend-itpgen", "parvend-ic3solver"};

OptionsManager::OptionsManager()
{
    for (const SectionDesc &s : kSections) parsers[s.name] = OptionParser(OPT_BOOL_VALUE);
    for (const char *name : kRoleSections) {
        parvend_configs.v.emplace_back(new Configuration());
        parvend_config_names.push_back(name);
    }
    initialize_ic3_options();
    initialize_trux_options();
    load(std::string());
    parvend.reset_frequency = 1000;
}

OptionsManager::~OptionsManager() = default;

void OptionsManager::initialize_ic3_options()
{
    parsers["ic3core"].reset();
    for (const SectionDesc &s : kSections) {
        OptionParser &p = parsers[s.name];
        p.set_cur_help_group(s.title);
        for (const OptDesc &d : kOptions) {
            if (std::strcmp(d.section, s.name) != 0) continue;
            std::string help = d.help;
            if (std::strcmp(d.section, "ic3core") == 0 && std::strcmp(d.name, "solver") == 0) {
                for (const std::string &name : IC3SolverFactory::get_names()) help += " " + name;
                help += ".";
            }
            p.add_option(d.name, kParserTypes[d.type], help);
        }
    }
}

void OptionsManager::initialize_trux_options()
{
    parser_.reset();
    initialize_options();
    parser_.add_option("reset_frequency", OPT_INT, "Solver reset frequency in IC3.");
}

void OptionsManager::reset()
{
    for (auto &c : parvend_configs.v) c.reset(new Configuration());
}

// The section parser's error carries the option and the value in its text;
// the manager's callers get the kind of failure alone.
void OptionsManager::parse_ic3(OptionParser &parser, const std::string &option, const std::string &value, int priority)
{
    try {
        parser.parse_option(option, value, priority);
    } catch (const OptionParser::error &) {
        throw Exception(parser.has_option(option) ? "bad value for option" : "unknown option");
    }
}

void OptionsManager::set_option(const std::string &section, const std::string &option, const std::string &value)
{
    // Solver options are stored as text of their section and checked when a
    // refresh applies them.
    if (section.size() >= 7 && section.compare(0, 7, "parvend") == 0) {
        bool known = section == "parvend";
        for (const std::string &name : parvend_config_names) known |= section == name;
        if (!known) throw Exception("unknown options section " + section);
        sections_[section].push_back(OptEntry{option, value, 0});
        return;
    }
    auto it = parsers.find(section);
    if (it == parsers.end()) throw Exception("unknown options section " + section);
    parse_ic3(it->second, option, value, 0);
}

void OptionsManager::do_parse_config(const std::string &section)
{
    const std::vector<OptEntry> *entries = section_entries(section);
    if (!entries) return;
    auto it = parsers.find(section);
    if (it == parsers.end()) return;
    for (const OptEntry &e : *entries) parse_ic3(it->second, e.key, e.value, e.level);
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

bool OptionsManager::load(const std::string &filename)
{
    std::ifstream in;
    if (!filename.empty()) in.open(filename);
    return load(in);
}

void OptionsManager::update_options(unsigned features)
{
    initialize_trux_options();
    update_ic3_options(features);
    for (int role = 0; role < NUM_ROLES; ++role) update_trux_options(static_cast<ParvendMode>(role), features);
}

// Section by section: the stored text applied to its parser, then every
// option that has a value there copied into its field (an option without
// one leaves the field as it is) and checked. The first refusal ends the
// refresh: the sections before it keep their new values, the rest their
// old ones.
void OptionsManager::update_ic3_options(unsigned)
{
    for (const SectionDesc &s : kSections) {
        do_parse_config(s.name);
        const OptionParser &p = parsers[s.name];
        for (const OptDesc &d : kOptions) {
            if (std::strcmp(d.section, s.name) != 0) continue;
            const std::string key = std::string(d.section) + "." + d.name;
            if (key == "live.mode") {
                int m = 0;
                if (p.get_int_option("mode", &m) && static_cast<uint32_t>(m) > 2) {
                    throw Exception("invalid liveness mode: " + std::to_string(m));
                }
            }
            d.copy(*this, p);
            check_after_copy(*this, key);
        }
    }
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
        // input clauses: with the removal off, the refinement check of
        // e2e/zelk/ic3_mixed_split (an equality between integer products
        // over a rational shared term, -a ic3) ran 400 CPU-s without an
        // answer; with it, it ends in 15 s.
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
    activate_trux_config(parvend_config_names[role]);
    Configuration *config = parvend_configs[role].get();
    init_config(config, role, features);
    update_config(config);
    finish_config(config, role, features);
    int freq;
    if (parser_.get_int_option("reset_frequency", &freq)) parvend.reset_frequency = freq;
}

ParvendOptions &OptionsManager::parvendopts(ParvendMode role)
{
    parvend_configs[role]->copy_to(&parvend.config);
    return parvend;
}

std::ostream &OptionsManager::print_help(std::ostream &out) const { return print_help(out, true, true); }

std::ostream &OptionsManager::print_help(std::ostream &out, bool ic3, bool solver) const
{
    if (ic3) {
        out << "\n* IC3 OPTIONS:\n";
        for (const SectionDesc &s : kSections) {
            auto it = parsers.find(s.name);
            if (it != parsers.end()) it->second.print_help(out, "", OPT_ORDER_GROUP, OPT_PRINT_BELOW);
        }
    }
    if (solver) {
        std::string heading = "\n* Parvend OPTIONS (sections [parvend]";
        for (const std::string &name : parvend_config_names) heading += ", [" + name + "]";
        parser_.print_help(out, heading + "):\n", OPT_ORDER_GROUP, OPT_PRINT_BELOW);
    }
    out << "\n";
    return out;
}

Logger &ic3_logger(Logger *logger)
{
    if (logger) return *logger;
    static Logger *sink = [] {
        auto *l = new Logger();
        l->set_stream(&std::cerr);
        return l;
    }();
    return *sink;
}

} // namespace trux::ic3
