// Typed option table: options are declared once (key, display name, type,
// help text, help group) and receive text values from an argument vector, a
// configuration file or one key at a time. Each stored value remembers the
// priority of its source; a smaller number is stronger, and a value from a
// weaker source is checked but never replaces one from a stronger source.
#pragma once

#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"

#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace trux {

enum OptionType {
    OPT_BOOL = 0,  // "true" or "false"
    OPT_UINT = 1,  // decimal digits
    OPT_INT = 2,   // decimal digits, optionally after a leading '-'
    OPT_FLOAT = 3, // digits with at most one '.'
    OPT_STR = 4,   // any text
    OPT_FLAG = 5,  // no value at all
    OPT_ENUM = 6,  // one of the registered value names
};

// How a Boolean option is written on the command line.
enum OptionBoolStyle {
    OPT_BOOL_NO_PREFIX = 0,  // -NAME / -no_NAME
    OPT_BOOL_PLUS_MINUS = 1, // +NAME / -NAME
    OPT_BOOL_VALUE = 2,      // -NAME=true|false (any letter case)
};

enum OptionPrintOrder {
    OPT_ORDER_ADDED = 0,
    OPT_ORDER_NAME = 1,
    OPT_ORDER_TYPE = 2,
    OPT_ORDER_TYPE_NAME = 3,
    OPT_ORDER_GROUP = 4,
};

enum OptionPrintStyle {
    OPT_PRINT_TAB = 0,
    OPT_PRINT_COLUMNS = 1,
    OPT_PRINT_BELOW = 2,
};

struct Option {
    // Enumeration values by name: (value, help text).
    using EnumValues = std::map<std::string, std::pair<int, std::string>>;

    Option() = default;
    Option(const Option &o);
    Option &operator=(const Option &o);
    ~Option();

    std::string name;
    OptionType type = OPT_BOOL;
    std::string help;
    int group = 0;
    bool is_set = false;
    int order = 0;
    int priority = 0;
    std::unique_ptr<EnumValues> enum_values; // null until a value is registered
    // Read according to `type`; `s` is the option's own copy of the text of
    // an OPT_STR option (null until a value is stored; the first member, so
    // that the whole field starts zero).
    union {
        char *s;
        bool b;
        int i;
        float f;
    } value{};

    void set_text(const std::string &text);

private:
    void copy_value(const Option &o);
};

// Orders options for the help listing.
struct OptionComparator {
    explicit OptionComparator(OptionPrintOrder o) : order(o) {}
    bool operator()(const Option *a, const Option *b) const;
    OptionPrintOrder order;
};

class OptionParser {
public:
    class error : public Exception {
    public:
        error(const std::string &kind, const std::string &name, const std::string &value,
              const std::string &cmdline = std::string());
        const std::string &option() const { return name_; }
        const std::string &value() const { return value_; }
        const std::string &cmdline() const { return cmdline_; }

    private:
        std::string name_;
        std::string value_;
        std::string cmdline_;
    };

    explicit OptionParser(OptionBoolStyle bool_style = OPT_BOOL_NO_PREFIX, bool allow_unknown = false);
    OptionParser(const OptionParser &o) = default;
    OptionParser &operator=(const OptionParser &o) = default;
    ~OptionParser();

    void reset();

    bool add_option(const std::string &key, const std::string &name, OptionType type,
                    const std::string &help);
    bool add_option(const std::string &name, OptionType type, const std::string &help);
    void set_cur_help_group(const std::string &name);
    bool add_enum_value(const std::string &key, const std::string &value_name, int value,
                        const std::string &help);
    bool del_option(const std::string &key);
    bool set_option_help(const std::string &key, const std::string &help);
    const std::string &get_option_help(const std::string &key) const;
    bool has_option(const std::string &key, OptionType *type = nullptr) const;
    Option *get_option(const std::string &key);
    const Option *get_option(const std::string &key) const;

    // Stores one value by key; throws error "unknown option" or
    // "bad value for option".
    void parse_option(const std::string &key, const std::string &value, int priority);
    // Reads argv[1..argc); arguments that are not options go to rest.
    void parse_args(int argc, const char *const *argv, std::vector<std::string> &rest, int priority);
    // Reads "key = value" lines; '#' starts a comment line, a trailing
    // backslash continues a line.
    void parse_config_file(const std::string &path, int priority);
    void split_option(const std::string &arg, std::string *name, std::string *value,
                      std::string *prefix) const;

    bool get_bool_option(const std::string &key, bool *out) const;
    bool get_int_option(const std::string &key, int *out) const;
    bool get_float_option(const std::string &key, float *out) const;
    bool get_str_option(const std::string &key, std::string *out) const;
    bool get_flag_option(const std::string &key) const;
    void get_options_set(hsh::HashSet<std::string> &out) const;

    // Writes the help listing of all options and flushes the stream.
    void print_help(std::ostream &out, const std::string &header, OptionPrintOrder order,
                    OptionPrintStyle style) const;

    OptionBoolStyle bool_style() const { return bool_style_; }

private:
    bool check_and_store(Option &opt, const std::string &value, int priority);
    Option *find_by_name(const std::string &name);

    hsh::HashMap<std::string, Option> options_;
    OptionBoolStyle bool_style_;
    bool allow_unknown_;
    int last_order_ = 0;
    hsh::HashMap<std::string, int> groups_;
    hsh::HashMap<int, std::string> group_names_;
    int group_count_ = 0;
    int cur_group_ = 0;
};

} // namespace trux
