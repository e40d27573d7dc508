// Option table registration, text conversion and help output.
#include "aigic3/opts.h"

#include <cstdlib>
#include <ostream>
#include <sstream>

#include "aigic3/prover.h"
#include "aigic3/satsolver.h"

namespace grendal {

// Ties option names to the typed members of OptionValues and moves values between the two as text.
// Construction builds a table of member addresses from opts.def and a map from names to positions
// in it; set() and get() look a name up there and convert by the entry's kind. parse() feeds
// command-line pairs to set(), and print_help() reads the defaults from a freshly built object.
// The algorithm and solver choices bypass the table, and set() checks them against the names their
// factories list.
Options::Options() { register_all(); }

// The table holds addresses of members, so it is built anew for this object; a copied table would
// read and write the source's members.
Options::Options(const Options& o) : OptionValues(o) { register_all(); }

Options& Options::operator=(const Options& o) {
    OptionValues::operator=(o);
    return *this;
}

void Options::register_all() {
    items.clear();
    names.clear();
#define OPT(kind, member, name, alias, def, help) \
    add_opt(member, name, help);                  \
    add_alias_if(name, alias);
#define NONAME(kind, member, def)
#define ALGO()
#include "aigic3/opts.def"
#undef OPT
#undef NONAME
#undef ALGO
}

// Positions in names count from 1, because the sign tells an option from its alias and 0 could
// carry no sign. The map stores the pointer, not the text, so name must outlive the table.
void Options::add_opt(int& m, const char* name, const char* help) {
    items.push_back({0, &m, help});
    names[name] = (int)items.size();
}
void Options::add_opt(bool& m, const char* name, const char* help) {
    items.push_back({1, &m, help});
    names[name] = (int)items.size();
}
void Options::add_opt(std::string& m, const char* name, const char* help) {
    items.push_back({2, &m, help});
    names[name] = (int)items.size();
}
void Options::add_opt(double& m, const char* name, const char* help) {
    items.push_back({3, &m, help});
    names[name] = (int)items.size();
}
// An alias holds the negated position: for an option at 5 it gets -5. The option must be
// registered first, or this lookup would insert it with 0.
void Options::add_alias(const char* name, const char* alias) { names[alias] = -names[name]; }

void Options::add_alias_if(const char* name, const char* alias) {
    if (alias) add_alias(name, alias);
}

bool Options::set(const std::string& name, const std::string& value) {
    if (name == "-a") {
        for (const auto& n : Prover::getnames())
            if (n == value) { algorithm = value; return true; }
        throw error("unknown algorithm `" + value + "'");
    }
    if (name == "-s") {
        for (const auto& n : SatSolverFactory::getnames())
            if (n == value) { solver = value; return true; }
        throw error("unknown solver `" + value + "'");
    }
    auto it = names.find(name.c_str());
    if (it == names.end()) throw error("unknown option `" + name + "'");
    int idx = it->second < 0 ? -it->second : it->second;
    OptElem& e = items[idx - 1];
    switch (e.kind) {
    case 0:
    case 1: {
        if (value.empty()) throw error("missing argument for option" + name);
        // Reading is decimal and stops at the first character that fits no number, so 12x gives
        // 12; for a flag, a result other than 0 means true.
        long v = std::strtol(value.c_str(), nullptr, 10);
        if (e.kind == 0) *static_cast<int*>(e.value) = (int)v;
        else *static_cast<bool*>(e.value) = v != 0;
        break;
    }
    case 3: {
        if (value.empty()) throw error("missing argument for option" + name);
        std::istringstream in(value);
        double d = 0;
        if (!(in >> d)) d = 0;
        *static_cast<double*>(e.value) = d;
        break;
    }
    default: *static_cast<std::string*>(e.value) = value; break;
    }
    return true;
}

std::string Options::get(const std::string& name) const {
    if (name == "-a") return algorithm;
    if (name == "-s") return solver;
    auto it = names.find(name.c_str());
    if (it == names.end()) throw error("unknown option `" + name + "'");
    int idx = it->second < 0 ? -it->second : it->second;
    const OptElem& e = items[idx - 1];
    if (!e.value) return "<ERR>";
    switch (e.kind) {
    case 0: return std::to_string(*static_cast<int*>(e.value));
    case 1: return *static_cast<bool*>(e.value) ? "1" : "0";
    case 3: {
        std::ostringstream out;
        out << *static_cast<double*>(e.value);
        return out.str();
    }
    default: return *static_cast<std::string*>(e.value);
    }
}

std::vector<std::string> Options::parse(const std::vector<std::string>& args) {
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-h") {
            set(args[i], "");
            continue;
        }
        // An option takes the argument after it, and ++i then skips that value. The last argument
        // has no follower and gets an empty text, which set() refuses for number and flag options.
        std::string value = i + 1 < args.size() ? args[i + 1] : std::string();
        set(args[i], value);
        ++i;
    }
    return rest;
}

std::vector<std::string> Options::parse(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    return parse(args);
}

void Options::print_help(std::ostream& out, const std::string& header) const {
    if (!header.empty()) out << header << "\n";
    out << "  -a ALGORITHM : select algorithm to use. Available algorithms:\n";
    for (const auto& n : Prover::getnames()) out << std::string(18, ' ') << n << "\n";
    out << "  -s SOLVER : select SAT solver to use. Available solvers:\n";
    for (const auto& n : SatSolverFactory::getnames()) out << std::string(15, ' ') << n << "\n";
    Options fresh;
    static const char kinds[] = {'N', 'B', 'S', 'D'};
    for (const auto& [name, idx] : fresh.names) {
        // Aliases have negative positions; they are skipped here and printed beside their option
        // by the inner loop, which looks for -idx.
        if (idx <= 0) continue;
        const OptElem& e = fresh.items[idx - 1];
        out << "  " << name << " " << kinds[e.kind];
        for (const auto& [alias, aidx] : fresh.names)
            if (aidx == -idx) out << ", " << alias << " " << kinds[e.kind];
        out << " : " << e.help << " [default: " << fresh.get(name) << "]\n";
    }
    out.flush();
}

}  // namespace grendal
