// Key table registration, range checks, implications and the transfer of
// parsed values into a configuration record.
#include "smt/utils/configurationsetter.h"
#include "base/Sort.h"

#include <algorithm>
#include <sstream>
#include <type_traits>
#include <vector>

namespace trux {

namespace {

// Maps an option kind to the C++ type its field must have. The primary template has no definition,
// so a kind without a specialization does not compile. FLOAT means a double field, and LOGS a list
// of names even though its value is parsed as one text.
template <ConfigOptionInfo::Kind K> struct FieldType;
template <> struct FieldType<ConfigOptionInfo::BOOL> { using type = bool; };
template <> struct FieldType<ConfigOptionInfo::INT> { using type = int; };
template <> struct FieldType<ConfigOptionInfo::UINT> { using type = unsigned; };
template <> struct FieldType<ConfigOptionInfo::FLOAT> { using type = double; };
template <> struct FieldType<ConfigOptionInfo::STR> { using type = std::string; };
template <> struct FieldType<ConfigOptionInfo::LOGS> { using type = std::vector<std::string>; };

// Each key's field, reached through a function so that the table stays data.
using FieldFn = void *(*)(Configuration *);

// Pairs a key's description with a function that finds its field in whichever record it is given,
// so one table serves all records.
struct KeyEntry {
    ConfigOptionInfo info;
    FieldFn field;
};

#define CONFIG_GROUP(title)
// update_config and dump cast the untyped field pointer according to the kind alone. This
// assertion stops the build when a key's kind and its field type disagree; without it such a key
// would be read and written through the wrong type.
#define CONFIG_OPTION(key, kind, field, check, lo, hi, upd, dump, def, help)                    \
    static_assert(std::is_same_v<decltype(std::declval<Configuration &>().field),                \
                                 FieldType<ConfigOptionInfo::kind>::type>,                       \
                  "field type of " key);
#include "smt/utils/configoptions.def"
#undef CONFIG_OPTION
#undef CONFIG_GROUP

// Each option expands to +1, so three options would give 0 +1 +1 +1 = 3. Counting from the same
// list that fills the table keeps the two sizes equal.
constexpr size_t key_count = 0
#define CONFIG_GROUP(title)
#define CONFIG_OPTION(key, kind, field, check, lo, hi, upd, dump, def, help) +1
#include "smt/utils/configoptions.def"
#undef CONFIG_OPTION
#undef CONFIG_GROUP
    ;

KeyEntry *build_key_table()
{
    // Not const, because the group of each entry starts as "" and is filled in by the second pass
    // below.
    static KeyEntry table[key_count] = {
#define CONFIG_GROUP(title)
#define CONFIG_OPTION(key, kind, field, check, lo, hi, upd, dump, def, help)                    \
    {{"", key, ConfigOptionInfo::kind, ConfigOptionInfo::check, lo, hi, upd, dump, def, help},   \
     [](Configuration *c) -> void * { return &c->field; }},
#include "smt/utils/configoptions.def"
#undef CONFIG_OPTION
#undef CONFIG_GROUP
    };
    // Help group of each key.
    const char *cur = "";
    // The second pass expands the list as statements: a group line changes cur, and an option line
    // stores cur in the next entry. The index stays right because the initializer above used the
    // same list in the same order. Keys under one group line share one title pointer, which
    // initialize_options relies on.
    size_t i = 0;
#define CONFIG_GROUP(title) cur = title;
#define CONFIG_OPTION(key, kind, field, check, lo, hi, upd, dump, def, help) table[i++].info.group = cur;
#include "smt/utils/configoptions.def"
#undef CONFIG_OPTION
#undef CONFIG_GROUP
    return table;
}

const KeyEntry *key_table(size_t *count)
{
    // The static initializer runs once, so the group pass is not repeated on later calls.
    static const KeyEntry *table = build_key_table();
    *count = key_count;
    return table;
}

OptionType parser_type(ConfigOptionInfo::Kind k)
{
    switch (k) {
    case ConfigOptionInfo::BOOL: return OPT_BOOL;
    // Integer values are written as plain decimal digits, without a sign,
    // whether the field is signed or not.
    case ConfigOptionInfo::INT:
    case ConfigOptionInfo::UINT: return OPT_UINT;
    case ConfigOptionInfo::FLOAT: return OPT_FLOAT;
    // STR and LOGS are both parsed as plain text; update_config splits the LOGS text afterwards.
    default: return OPT_STR;
    }
}

// Bounds are inclusive, MIN looks only at lo and MAX only at hi. A double holds any 32-bit signed
// or unsigned integer exactly, so integer keys lose nothing in the comparison.
bool in_range(const ConfigOptionInfo &info, double v)
{
    switch (info.check) {
    case ConfigOptionInfo::RANGE: return v >= info.lo && v <= info.hi;
    case ConfigOptionInfo::NONZERO: return v != 0;
    case ConfigOptionInfo::MIN: return v >= info.lo;
    case ConfigOptionInfo::MAX: return v <= info.hi;
    default: return true;
    }
}

// The message shows the value as converted and printed by a stream, which may differ from the text
// the user wrote.
template <class T>
[[noreturn]] void out_of_range(const char *key, T value)
{
    std::ostringstream text;
    text << value;
    throw OptionParser::error(std::string("invalid value for option ") + key, key, text.str());
}

// A comma-separated list of section names; "ALL" alone means every section
// (the empty list).
std::vector<std::string> split_log_sections(const std::string &text)
{
    // Names are neither trimmed nor dropped when empty: "a,,b" gives "a", "" and "b", and an empty
    // text gives one empty name, not an empty list. "ALL,a" stays two ordinary names, since only a
    // lone "ALL" clears the list.
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        names.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (names.size() == 1 && names[0] == "ALL") names.clear();
    return names;
}

// Keys that switch on features other settings depend on. Applied right
// after the implying key is stored; the update order makes them override
// explicit values of proof_generation and preprocessor.toplevel_propagation.
void apply_implications(const std::string &key, Configuration *c)
{
    // Implications work in one direction: switching a key off does not restore what it changed
    // earlier.
    if (key == "interpolation" && c->interpolation) {
        c->proof_generation = true;
        c->preprocessor.toplevel_propagation = false;
    } else if (key == "bool_model_generation" && c->bool_model_generation) {
        c->preprocessor.toplevel_propagation = false;
    } else if (key == "unsat_core_generation" && c->unsat_core_generation != 0) {
        c->preprocessor.toplevel_propagation = false;
        // Mode 1 needs proofs and mode 2 stored theory lemmas; any nonzero mode has already
        // switched off top-level propagation.
        if (c->unsat_core_generation == 1) c->proof_generation = true;
        if (c->unsat_core_generation == 2) c->dpll.store_tlemmas = true;
    }
}

} // namespace

ConfigurationSetter::ConfigEntryPrinter::~ConfigEntryPrinter() = default;

const ConfigOptionInfo *ConfigurationSetter::option_table(size_t *count)
{
    // Filled on the first call and not changed afterwards, so the returned pointer stays valid for
    // later callers.
    static std::vector<ConfigOptionInfo> infos;
    if (infos.empty()) {
        size_t n;
        const KeyEntry *t = key_table(&n);
        for (size_t i = 0; i < n; ++i) infos.push_back(t[i].info);
    }
    *count = infos.size();
    return infos.data();
}

// No keys are registered here; that takes a separate call to initialize_options.
ConfigurationSetter::ConfigurationSetter() : parser_(OPT_BOOL_VALUE, false), sections_(31) {}

ConfigurationSetter::~ConfigurationSetter() = default;

void ConfigurationSetter::initialize_options()
{
    size_t n;
    const KeyEntry *t = key_table(&n);
    const char *group = nullptr;
    for (size_t i = 0; i < n; ++i) {
        const ConfigOptionInfo &info = t[i].info;
        // Comparing pointers is enough because keys of one group share the title pointer. The null
        // start value makes the first key set its group.
        if (info.group != group) {
            group = info.group;
            parser_.set_cur_help_group(group);
        }
        parser_.add_option(info.key, parser_type(info.kind), info.help);
    }
}

void ConfigurationSetter::set_option(const std::string &key, const std::string &value, int level)
{
    parser_.parse_option(key, value, level);
}

void ConfigurationSetter::update_config(Configuration *cfg)
{
    std::string kept_warning;
    bool have_warning = false;
    try {
        // Feeds the stored text to the parser first. A warning is raised only after all entries
        // were tried, so the good ones are already in the parser; it is held back so that they
        // still reach the record.
        parse_active_config();
    } catch (const warning &w) {
        kept_warning = w.get_msg();
        have_warning = true;
    }

    size_t n;
    const KeyEntry *t = key_table(&n);
    std::vector<const KeyEntry *> order;
    for (size_t i = 0; i < n; ++i) order.push_back(&t[i]);
    // The order decides who wins. With proof_generation = false and interpolation = true, the
    // false must be stored first so that the implication can replace it with true; in reverse
    // order the record would end with interpolation on and proofs off.
    trux::sortimpl::sort(order.data(), order.size(), [](const KeyEntry *a, const KeyEntry *b) {
        return a->info.update_rank < b->info.update_rank;
    });

    for (const KeyEntry *e : order) {
        const ConfigOptionInfo &info = e->info;
        void *field = e->field(cfg);
        switch (info.kind) {
        case ConfigOptionInfo::BOOL: {
            bool v;
            // A key without a value leaves the field as it was and also skips its implications,
            // even if the record already had the feature switched on.
            if (!parser_.get_bool_option(info.key, &v)) continue;
            *static_cast<bool *>(field) = v;
            break;
        }
        case ConfigOptionInfo::INT:
        case ConfigOptionInfo::UINT: {
            int v;
            if (!parser_.get_int_option(info.key, &v)) continue;
            if (info.kind == ConfigOptionInfo::INT) {
                if (!in_range(info, v)) out_of_range(info.key, v);
                *static_cast<int *>(field) = v;
            } else {
                // The parser keeps an unsigned value in the same 32 bits.
                unsigned u = static_cast<unsigned>(v);
                // The check must use the unsigned value: 3000000000 arrives as -1294967296 in v,
                // which a lower bound of 0 would refuse, while u is 3000000000 again.
                if (!in_range(info, u)) out_of_range(info.key, u);
                *static_cast<unsigned *>(field) = u;
            }
            break;
        }
        case ConfigOptionInfo::FLOAT: {
            float v;
            if (!parser_.get_float_option(info.key, &v)) continue;
            // The value comes through a float, so the double field gets single precision only: 0.1
            // becomes about 0.1000000015.
            double d = v;
            if (!in_range(info, d)) out_of_range(info.key, d);
            *static_cast<double *>(field) = d;
            break;
        }
        case ConfigOptionInfo::STR: {
            std::string v;
            if (!parser_.get_str_option(info.key, &v)) continue;
            *static_cast<std::string *>(field) = v;
            break;
        }
        case ConfigOptionInfo::LOGS: {
            std::string v;
            if (!parser_.get_str_option(info.key, &v)) continue;
            *static_cast<std::vector<std::string> *>(field) = split_log_sections(v);
            break;
        }
        }
        apply_implications(info.key, cfg);
    }

    if (have_warning) {
        // Reached only if no value was out of range. Such an error leaves the loop at once, keeps
        // the fields stored so far and drops the held warning.
        throw warning(kept_warning);
    }
}

const std::vector<ConfigurationSetter::OptEntry> *
ConfigurationSetter::section_entries(const std::string &name) const
{
    // Uses find so that asking for an unknown section does not create it. The result points into
    // the store itself, so entries loaded later can change what it refers to.
    auto it = sections_.find(name);
    return it == sections_.end() ? nullptr : &it->second;
}

// Writes every dumped key of a record through an entry printer.
std::ostream &ConfigurationSetter::dump(const Configuration *cfg, std::ostream &out,
                                        const ConfigEntryPrinter &printer)
{
    size_t n;
    const KeyEntry *t = key_table(&n);
    std::vector<const KeyEntry *> order;
    for (size_t i = 0; i < n; ++i) {
        if (t[i].info.dump_rank >= 0) order.push_back(&t[i]);
    }
    // The written order may differ from the update order, because update_config sorts the keys
    // again after the text is loaded.
    trux::sortimpl::sort(order.data(), order.size(), [](const KeyEntry *a, const KeyEntry *b) {
        return a->info.dump_rank < b->info.dump_rank;
    });
    // The field functions take a non-const record because update_config writes through them.
    Configuration *c = const_cast<Configuration *>(cfg); // fields are only read
    for (const KeyEntry *e : order) {
        const std::string key = e->info.key;
        void *field = e->field(c);
        switch (e->info.kind) {
        case ConfigOptionInfo::BOOL: printer(out, key, *static_cast<bool *>(field)); break;
        case ConfigOptionInfo::INT: printer(out, key, *static_cast<int *>(field)); break;
        case ConfigOptionInfo::UINT: printer(out, key, *static_cast<unsigned *>(field)); break;
        case ConfigOptionInfo::FLOAT: printer(out, key, *static_cast<double *>(field)); break;
        case ConfigOptionInfo::STR: printer(out, key, *static_cast<std::string *>(field)); break;
        case ConfigOptionInfo::LOGS: {
            const auto &names = *static_cast<std::vector<std::string> *>(field);
            std::string text;
            if (names.empty()) {
                // An empty list must be written as "ALL": an empty text would be split into one
                // empty name, which is a different setting. The default list holding just "" is
                // written as an empty text and splits back to the same list.
                text = "ALL";
            } else {
                for (size_t i = 0; i < names.size(); ++i) {
                    if (i) text += ",";
                    text += names[i];
                }
            }
            printer(out, key, text);
            break;
        }
        }
    }
    out.flush();
    return out;
}

} // namespace trux
