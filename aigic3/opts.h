// The option record of the AIG engine library: typed members that engines
// read directly, plus a name table (options and one-letter aliases) through
// which the function interface sets and reads them as text.
#pragma once

#include <cstring>
#include <iosfwd>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace grendal {

// The option values, one member per entry of opts.def.
struct OptionValues {
#define OPT_INT int
#define OPT_BOOL bool
#define OPT_STR std::string
#define OPT_DBL double
#define OPT(kind, member, name, alias, def, help) OPT_##kind member = def;
#define NONAME(kind, member, def) OPT_##kind member = def;
#define ALGO()                   \
    std::string algorithm = "ic3"; \
    std::string solver = "zsat";
#include "aigic3/opts.def"
#undef OPT
#undef NONAME
#undef ALGO
#undef OPT_INT
#undef OPT_BOOL
#undef OPT_STR
#undef OPT_DBL
};

class Options : public OptionValues {
public:
    class error : public std::exception {
    public:
        explicit error(std::string m) : msg(std::move(m)) {}
        const char* what() const noexcept override { return msg.c_str(); }
        std::string msg;
    };

    struct OptElem {
        int kind;  // 0 int, 1 bool, 2 text, 3 double
        void* value;
        const char* help;
    };
    struct OptName_lt {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };

    Options();
    Options(const Options& o);
    Options& operator=(const Options& o);

    void add_opt(int& member, const char* name, const char* help);
    void add_opt(bool& member, const char* name, const char* help);
    void add_opt(std::string& member, const char* name, const char* help);
    void add_opt(double& member, const char* name, const char* help);
    void add_alias(const char* name, const char* alias);

    bool set(const std::string& name, const std::string& value);
    std::string get(const std::string& name) const;
    std::vector<std::string> parse(const std::vector<std::string>& args);
    std::vector<std::string> parse(int argc, const char* const* argv);
    void print_help(std::ostream& out, const std::string& header) const;

    std::vector<OptElem> items;
    std::map<const char*, int, OptName_lt> names;

private:
    void register_all();
    void add_alias_if(const char* name, const char* alias);
};

}  // namespace grendal
