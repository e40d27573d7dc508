// The option table of the SMT IC3 library and its parser.
#include "ic3smt/optionsmanager.h"

#include "smt/utils/exception.h"

#include <cctype>
#include <istream>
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

std::string trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}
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

OptionsManager::OptionsManager() {}

void OptionsManager::set_option(const std::string &section, const std::string &option, const std::string &value)
{
    bool known_section = false;
    for (const OptDesc &d : kOptions) {
        if (section != d.section) continue;
        known_section = true;
        if (option != d.name) continue;
        if (!valid_value(d.type, value) || !in_range(section + "." + option, value)) {
            throw Exception("invalid value for " + section + "." + option + ": " + value);
        }
        values_[section + "." + option] = value;
        return;
    }
    if (!known_section) throw Exception("unknown options section " + section);
    throw Exception("unknown option " + section + "." + option);
}

bool OptionsManager::load(std::istream &in)
{
    std::string line, section;
    try {
        while (std::getline(in, line)) {
            line = trim(line);
            if (line.empty() || line[0] == '#') continue;
            if (line.front() == '[' && line.back() == ']') {
                section = trim(line.substr(1, line.size() - 2));
                continue;
            }
            size_t eq = line.find('=');
            if (eq == std::string::npos) return false;
            std::string name = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
            std::string sec = section;
            size_t dot = name.find('.');
            if (sec.empty() && dot != std::string::npos) {
                sec = name.substr(0, dot);
                name = name.substr(dot + 1);
            }
            set_option(sec, name, value);
        }
        update_options(0);
    } catch (Exception &) {
        return false;
    }
    return true;
}

void OptionsManager::update_options(unsigned features)
{
    (void)features;
    int old_live_mode = live.mode;
    for (const OptDesc &d : kOptions) {
        auto it = values_.find(std::string(d.section) + "." + d.name);
        const std::string &v = it == values_.end() ? std::string(d.def) : it->second;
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

std::ostream &OptionsManager::print_help(std::ostream &out) const
{
    static const char *type_names[] = {"bool", "int", "int", "string"};
    bool lin_header = false;
    for (const OptDesc &d : kOptions) {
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
