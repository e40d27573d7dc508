// Turns option texts into the values of a Configuration. Values reach an
// option parser (from single key/value calls or from a loaded configuration
// text with named sections) together with a level; update_config then checks
// ranges, applies implications between keys and stores every key that holds a
// value into a record. dump writes a record back in the configuration text
// format, which load reads.
//
// Levels: a key takes a new value only at a level lower than or equal to that
// of the value it holds (0: single options, 2: parsed texts, 3: built-in text).
#pragma once

#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"
#include "smt/utils/optionparser.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace trux {

// One entry of the key table, for tools and tests that walk it.
struct ConfigOptionInfo {
    enum Kind { BOOL, INT, UINT, FLOAT, STR, LOGS };
    enum Check { NONE, RANGE, NONZERO, MIN, MAX };
    const char *group;
    const char *key;
    Kind kind;
    Check check;
    double lo;
    double hi;
    int update_rank;
    int dump_rank; // -1: not written by dump
    const char *default_text;
    const char *help;
};

class ConfigurationSetter {
public:
    class warning : public Exception {
    public:
        explicit warning(const std::string &msg) : Exception(msg, false) {}
    };

    // One key = value line of a configuration text.
    struct OptEntry {
        std::string key;
        std::string value;
        int level;
    };

    class ConfigEntryPrinter {
    public:
        virtual ~ConfigEntryPrinter();
        virtual void operator()(std::ostream &out, const std::string &key, bool value) const = 0;
        virtual void operator()(std::ostream &out, const std::string &key, int value) const = 0;
        virtual void operator()(std::ostream &out, const std::string &key, unsigned value) const = 0;
        virtual void operator()(std::ostream &out, const std::string &key, double value) const = 0;
        virtual void operator()(std::ostream &out, const std::string &key,
                                const std::string &value) const = 0;
    };

    ConfigurationSetter();
    virtual ~ConfigurationSetter();

    // Registers the key table in the parser.
    void initialize_options();
    // Throws OptionParser::error for an unknown key or a badly formed value.
    void set_option(const std::string &key, const std::string &value, int level);
    // Carries every key holding a value into cfg. Throws OptionParser::error
    // for a value out of range (stopping there) and a warning, after all keys,
    // when the stored configuration text had errors.
    void update_config(Configuration *cfg);

    // Configuration text: "[section]" headers and key = value lines.
    void load(std::istream &in, int level);
    void load_default();
    void set_active_config(const std::string &name) { active_ = name; }
    const std::string &active_config() const { return active_; }
    // Feeds the global and the active section to the parser; throws a
    // warning listing every entry that failed.
    void parse_active_config();

    static std::ostream &dump(const Configuration *cfg, std::ostream &out,
                              const ConfigEntryPrinter &printer);
    static std::ostream &dump(const Configuration *cfg, std::ostream &out,
                              const std::string &section);

    OptionParser &parser() { return parser_; }
    const OptionParser &parser() const { return parser_; }
    // Entries stored for a section ("" is the global one); null if none.
    const std::vector<OptEntry> *section_entries(const std::string &name) const;

    static const ConfigOptionInfo *option_table(size_t *count);

protected:
    OptionParser parser_;
    hsh::HashMap<std::string, std::vector<OptEntry>> sections_;
    std::string active_;
};

} // namespace trux
