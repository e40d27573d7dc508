// Option table, value checks and the three value sources (single values,
// argument vectors, configuration files).
#include "smt/utils/optionparser.h"

#include "smt/utils/tokenizer.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace trux {

// Keeps the option table and turns text into typed values. Options are declared first; then
// parse_args, which looks them up by display name, and parse_option, which looks them up by key,
// both pass through check_and_store, where types and priorities are applied. parse_config_file
// joins continued lines and hands each pair to parse_option. The getters read by key and return
// false until a value has been stored. An Option owns the text of a string value, so its copying,
// assignment and destruction all depend on type telling whether value.s is in use.
Option::Option(const Option &o)
    : name(o.name), type(o.type), help(o.help), group(o.group), is_set(o.is_set),
      order(o.order), priority(o.priority),
      enum_values(o.enum_values ? std::make_unique<EnumValues>(*o.enum_values) : nullptr),
      value()
{
    copy_value(o);
}

Option::~Option()
{
    // Only OPT_STR keeps an owned pointer in the union; for other types the same bytes are a
    // number or a bool and must not be deleted.
    if (type == OPT_STR) delete[] value.s;
}

void Option::copy_value(const Option &o)
{
    if (o.type == OPT_STR) {
        value.s = nullptr;
        // The copy gets its own buffer; with a shared pointer both destructors would delete the
        // same text.
        if (o.value.s) set_text(o.value.s);
    } else {
        value = o.value;
    }
}

void Option::set_text(const std::string &text)
{
    // The new buffer is filled before the old one is deleted, so a failed allocation leaves the
    // held text intact.
    char *copy = new char[text.size() + 1];
    text.copy(copy, text.size());
    copy[text.size()] = '\0';
    if (type == OPT_STR) delete[] value.s;
    value.s = copy;
}

Option &Option::operator=(const Option &o)
{
    if (this != &o) {
        // The old text has to go while type still says it is there. Nulling the pointer before the
        // fields change keeps the destructor correct if one of the copies below throws.
        if (type == OPT_STR) delete[] value.s;
        value.s = nullptr;
        name = o.name;
        type = o.type;
        help = o.help;
        group = o.group;
        is_set = o.is_set;
        order = o.order;
        priority = o.priority;
        enum_values = o.enum_values ? std::make_unique<EnumValues>(*o.enum_values) : nullptr;
        copy_value(o);
    }
    return *this;
}

namespace {

std::string error_text(const std::string &kind, const std::string &name, const std::string &value,
                       const std::string &cmdline)
{
    std::string s = kind + ": " + name + ", value: " + value;
    if (!cmdline.empty()) {
        s += ", command-line: " + cmdline;
    }
    return s;
}

bool all_digits(const std::string &s, size_t from)
{
    for (size_t i = from; i < s.size(); ++i) {
        // The cast matters because isdigit is undefined for a negative char, which bytes above 127
        // can be.
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    return true;
}

// Accepts no sign and no exponent: "1.5" and "2." pass, while "-1", "1e5" and "1.2.3" are refused.
bool valid_float(const std::string &s)
{
    if (s.empty()) return false;
    int dots = 0;
    for (char c : s) {
        if (c == '.') {
            if (++dots > 1) return false;
        } else if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

std::string trim(const std::string &s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string rtrim(const std::string &s)
{
    size_t e = s.size();
    while (e > 0 && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(0, e);
}

} // namespace

OptionParser::error::error(const std::string &kind, const std::string &name,
                           const std::string &value, const std::string &cmdline)
    : Exception(error_text(kind, name, value, cmdline), false), name_(name), value_(value),
      cmdline_(cmdline)
{
}

OptionParser::OptionParser(OptionBoolStyle bool_style, bool allow_unknown)
    : bool_style_(bool_style), allow_unknown_(allow_unknown)
{
}

OptionParser::~OptionParser() = default;

// Empties the table and restarts option and group numbering; the Boolean style and the handling of
// unknown options stay as constructed.
void OptionParser::reset()
{
    options_.clear();
    groups_.clear();
    group_names_.clear();
    last_order_ = 0;
    group_count_ = 0;
    cur_group_ = 0;
}

bool OptionParser::add_option(const std::string &key, const std::string &name, OptionType type,
                              const std::string &help)
{
    // Only the key has to be unique. A repeated key leaves the existing option untouched, while
    // two keys may carry the same display name.
    if (options_.find(key) != options_.end()) return false;
    Option opt;
    opt.name = name;
    opt.type = type;
    opt.help = help;
    opt.group = cur_group_;
    // Numbers start at 1, and del_option does not give them back, so sorting by them still follows
    // the order of adding after deletions.
    opt.order = last_order_ + 1;
    options_.insert(std::make_pair(key, opt));
    ++last_order_;
    return true;
}

bool OptionParser::add_option(const std::string &name, OptionType type, const std::string &help)
{
    return add_option(name, name, type, help);
}

void OptionParser::set_cur_help_group(const std::string &name)
{
    // A known name returns to its old number, so a group can be resumed later. New groups count
    // from 1, leaving 0 for options added before a group was chosen.
    auto it = groups_.find(name);
    if (it != groups_.end()) {
        cur_group_ = it->second;
        return;
    }
    ++group_count_;
    groups_[name] = group_count_;
    group_names_[group_count_] = name;
    cur_group_ = group_count_;
}

bool OptionParser::add_enum_value(const std::string &key, const std::string &value_name, int value,
                                  const std::string &help)
{
    Option *opt = get_option(key);
    if (!opt || opt->type != OPT_ENUM) return false;
    if (!opt->enum_values) {
        opt->enum_values = std::make_unique<Option::EnumValues>();
    }
    // emplace keeps an existing entry, so a repeated value name returns false and the first number
    // and help text stay.
    return opt->enum_values->emplace(value_name, std::make_pair(value, help)).second;
}

bool OptionParser::del_option(const std::string &key)
{
    if (options_.find(key) == options_.end()) return false;
    options_.erase(key);
    return true;
}

bool OptionParser::set_option_help(const std::string &key, const std::string &help)
{
    Option *opt = get_option(key);
    if (!opt) return false;
    opt->help = help;
    return true;
}

const std::string &OptionParser::get_option_help(const std::string &key) const
{
    static const std::string empty_str;
    const Option *opt = get_option(key);
    return opt ? opt->help : empty_str;
}

bool OptionParser::has_option(const std::string &key, OptionType *type) const
{
    const Option *opt = get_option(key);
    if (!opt) return false;
    if (type) *type = opt->type;
    return true;
}

Option *OptionParser::get_option(const std::string &key)
{
    auto it = options_.find(key);
    return it == options_.end() ? nullptr : &it->second;
}

const Option *OptionParser::get_option(const std::string &key) const
{
    auto it = options_.find(key);
    return it == options_.end() ? nullptr : &it->second;
}

Option *OptionParser::find_by_name(const std::string &name)
{
    // The table is indexed by key, so a display name needs a full walk; among options sharing a
    // name, the first in table order is returned.
    for (auto it = options_.begin(); it != options_.end(); ++it) {
        if (it->second.name == name) return &it->second;
    }
    return nullptr;
}

// Checks the text against the option's type and stores it unless a value
// from a stronger source (smaller priority number) is already held.
bool OptionParser::check_and_store(Option &opt, const std::string &value, int priority)
{
    // With priority 2 held, a value of priority 1 or 2 replaces it; one of priority 3 is still
    // checked and returns true, but changes nothing.
    bool store = !opt.is_set || opt.priority >= priority;
    switch (opt.type) {
    case OPT_BOOL:
        if (value != "true" && value != "false") return false;
        if (store) opt.value.b = value == "true";
        break;
    case OPT_UINT:
    case OPT_INT: {
        size_t from = (opt.type == OPT_INT && !value.empty() && value[0] == '-') ? 1 : 0;
        // strtoll alone would accept leading spaces, a plus sign and trailing text, so the
        // characters are checked first. The minus is skipped for OPT_INT only, which makes "-5"
        // fail for OPT_UINT.
        if (value.empty() || !all_digits(value, from)) return false;
        // Refuse values the field cannot hold instead of wrapping them:
        // signed options take an int, unsigned ones an unsigned int (kept
        // in the same 32 bits).
        errno = 0;
        long long v = std::strtoll(value.c_str(), nullptr, 10);
        if (errno == ERANGE) return false;
        if (opt.type == OPT_INT ? (v < INT_MIN || v > INT_MAX) : (v < 0 || v > (long long)UINT_MAX))
            return false;
        // An OPT_UINT of 4294967295 is stored as the int -1, so a reader of large unsigned options
        // must cast back to unsigned int.
        if (store) opt.value.i = static_cast<int>(static_cast<unsigned int>(v));
        break;
    }
    case OPT_FLOAT:
        if (!valid_float(value)) return false;
        if (store) opt.value.f = static_cast<float>(std::strtod(value.c_str(), nullptr));
        break;
    case OPT_STR:
        if (store) opt.set_text(value);
        break;
    case OPT_FLAG:
        // A flag writes nothing to value; is_set alone carries it, which is what get_flag_option
        // returns.
        if (!value.empty()) return false;
        break;
    case OPT_ENUM: {
        if (!opt.enum_values) return false;
        auto it = opt.enum_values->find(value);
        if (it == opt.enum_values->end()) return false;
        if (store) opt.value.i = it->second.first;
        break;
    }
    default:
        return false;
    }
    if (store) {
        opt.is_set = true;
        opt.priority = priority;
    }
    return true;
}

void OptionParser::parse_option(const std::string &key, const std::string &value, int priority)
{
    Option *opt = get_option(key);
    if (!opt) {
        throw error("unknown option", key, value);
    }
    if (!check_and_store(*opt, value, priority)) {
        throw error("bad value for option", key, value);
    }
}

void OptionParser::split_option(const std::string &arg, std::string *name, std::string *value,
                                std::string *prefix) const
{
    size_t start = 1;
    prefix->clear();
    // In this style "-no_trace" gives the prefix "no_" and the name "trace"; in the others "no_"
    // stays part of the name.
    if (bool_style_ == OPT_BOOL_NO_PREFIX && arg.size() >= 4 && arg.compare(1, 3, "no_") == 0) {
        *prefix = "no_";
        start = 4;
    }
    // The size test keeps substr from throwing on an empty argument, where start lies past the
    // end.
    std::string rest = arg.size() > start ? arg.substr(start) : std::string();
    // The first '=' splits, so "-s=a=b" gives the value "a=b"; "-s" and "-s=" both give an empty
    // value.
    size_t eq = rest.find('=');
    if (eq == std::string::npos) {
        *name = rest;
        value->clear();
    } else {
        *name = rest.substr(0, eq);
        *value = rest.substr(eq + 1);
    }
}

void OptionParser::parse_args(int argc, const char *const *argv, std::vector<std::string> &rest,
                              int priority)
{
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k] ? argv[k] : "";
        bool is_opt = !a.empty() && (a[0] == '-' || (a[0] == '+' && bool_style_ == OPT_BOOL_PLUS_MINUS));
        if (!is_opt) {
            rest.push_back(a);
            continue;
        }
        std::string name, value, prefix;
        split_option(a, &name, &value, &prefix);
        Option *found = find_by_name(name);
        if (!found) {
            if (allow_unknown_) {
                // The argument is passed on whole, with its prefix and value, so the caller can
                // interpret it.
                rest.push_back(a);
                continue;
            }
            throw error("unknown option", name, value, a);
        }
        Option &opt = *found;
        bool ok = true;
        if (bool_style_ == OPT_BOOL_NO_PREFIX || bool_style_ == OPT_BOOL_PLUS_MINUS) {
            bool negative = bool_style_ == OPT_BOOL_PLUS_MINUS ? a[0] == '-' : prefix == "no_";
            if (negative) {
                // A negated form fits only a Boolean without a value: "-no_trace" stores false,
                // while "-no_trace=true" is refused.
                ok = opt.type == OPT_BOOL && value.empty();
                value = "false";
            } else if (opt.type == OPT_BOOL) {
                ok = value.empty();
                value = "true";
            }
        } else if (opt.type == OPT_BOOL) {
            ok = !value.empty();
            // check_and_store compares with lower-case "true" and "false", so "-trace=TRUE" has to
            // be folded first.
            for (char &c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (!ok || !check_and_store(opt, value, priority)) {
            // value may have been rewritten above, so the error also carries the argument as it
            // was given.
            throw error("bad option format", name, value, a);
        }
    }
}

void OptionParser::parse_config_file(const std::string &path, int priority)
{
    std::ifstream in(path);
    if (!in) {
        throw Exception("unable to open config file: " + path, false);
    }
    int lineno = 0;
    for (;;) {
        std::string logical;
        std::string sep;
        std::string raw;
        while (std::getline(in, raw)) {
            ++lineno;
            std::string line = trim(raw);
            // Blank and comment lines are skipped without ending a continuation, so they may stand
            // between the parts of one entry.
            if (line.empty() || line[0] == '#') continue;
            bool continued = false;
            if (line.back() == '\\') {
                // "a = 1 \" followed by "2" becomes "a = 1 2": the spaces before the backslash go
                // and sep puts a single one back.
                line = rtrim(line.substr(0, line.size() - 1));
                continued = true;
            }
            logical += sep + line;
            if (!continued) break;
            sep = " ";
        }
        // The inner loop breaks only after adding a non-empty line, so an empty result means the
        // file has ended.
        if (logical.empty()) return;

        std::vector<std::string> tokens;
        std::unique_ptr<str::TokenizerBase> tok(str::new_delim_tokenizer(&logical, "=", 1));
        for (auto it = tok->begin(); it != tok->end(); ++it) tokens.push_back(*it);
        std::string where = "invalid line " + std::to_string(lineno) + " in config file: " + path;
        if (tokens.size() != 2) {
            throw Exception(where, false);
        }
        try {
            parse_option(trim(tokens[0]), trim(tokens[1]), priority);
        } catch (const std::exception &e) {
            // Errors from parse_option know the key and value but not the place, so they are
            // wrapped with the line and path.
            throw Exception(where + " (" + e.what() + ")", false);
        }
    }
}

bool OptionParser::get_bool_option(const std::string &key, bool *out) const
{
    const Option *opt = get_option(key);
    if (!opt || !opt->is_set) return false;
    *out = opt->value.b;
    return true;
}

bool OptionParser::get_int_option(const std::string &key, int *out) const
{
    // The type is not checked, here or in the other value getters, so the caller must choose the
    // one matching the declaration. This one serves OPT_INT, OPT_UINT and OPT_ENUM; out is left
    // untouched on false.
    const Option *opt = get_option(key);
    if (!opt || !opt->is_set) return false;
    *out = opt->value.i;
    return true;
}

bool OptionParser::get_float_option(const std::string &key, float *out) const
{
    const Option *opt = get_option(key);
    if (!opt || !opt->is_set) return false;
    *out = opt->value.f;
    return true;
}

bool OptionParser::get_str_option(const std::string &key, std::string *out) const
{
    const Option *opt = get_option(key);
    if (!opt || !opt->is_set) return false;
    *out = opt->value.s != nullptr ? opt->value.s : "";
    return true;
}

bool OptionParser::get_flag_option(const std::string &key) const
{
    const Option *opt = get_option(key);
    return opt && opt->is_set;
}

void OptionParser::get_options_set(hsh::HashSet<std::string> &out) const
{
    for (auto it = options_.begin(); it != options_.end(); ++it) {
        // Collects keys, not display names, and adds to whatever out already holds.
        if (it->second.is_set) out.insert(it->first);
    }
}

} // namespace trux
