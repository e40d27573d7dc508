// Configuration text: loading "[section]" headers and key = value lines into
// the section store, applying the global and the active section, and the
// entry printer that writes the same format back.
#include "smt/utils/configurationsetter.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <istream>
#include <ostream>
#include <sstream>

namespace trux {

namespace {

std::string trim(const std::string &s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

[[noreturn]] void bad_format(const std::string &line)
{
    throw OptionParser::error("bad format of configuration file", line, "");
}

// Writes "key = value" lines that load() reads back.
class ConfigFileEntryPrinter : public ConfigurationSetter::ConfigEntryPrinter {
public:
    void operator()(std::ostream &out, const std::string &key, bool value) const override
    {
        out << key << " = " << (value ? "true" : "false") << "\n";
    }
    void operator()(std::ostream &out, const std::string &key, int value) const override
    {
        out << key << " = " << value << "\n";
    }
    void operator()(std::ostream &out, const std::string &key, unsigned value) const override
    {
        out << key << " = " << value << "\n";
    }
    void operator()(std::ostream &out, const std::string &key, double value) const override
    {
        out << key << " = " << readable_double(out, value) << "\n";
    }
    void operator()(std::ostream &out, const std::string &key, const std::string &value) const override
    {
        out << key << " = " << value << "\n";
    }

private:
    // The stream's own formatting, except that a value it would write with
    // an exponent (which the value parser does not accept) is written in
    // positional notation with the same number of significant digits:
    // 0.00001 would otherwise be written 1e-05, and loading that text back
    // refuses it as a bad value, losing the setting.
    static std::string readable_double(const std::ostream &like, double v)
    {
        std::ostringstream s;
        s.copyfmt(like);
        s << v;
        std::string text = s.str();
        if (text.find_first_of("eE") == std::string::npos || !std::isfinite(v) || v == 0) {
            return text;
        }
        int exponent = static_cast<int>(std::floor(std::log10(std::fabs(v))));
        int precision = like.precision() > 0 ? static_cast<int>(like.precision()) : 6;
        int decimals = std::max(0, precision - 1 - exponent);
        char buf[512];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
        text = buf;
        if (text.find('.') != std::string::npos) {
            while (text.back() == '0') text.pop_back();
            if (text.back() == '.') text.pop_back();
        }
        return text;
    }
};

} // namespace

void ConfigurationSetter::load(std::istream &in, int level)
{
    std::vector<std::string> current{std::string()};
    std::string raw;
    while (std::getline(in, raw)) {
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            if (line.size() < 2 || line.back() != ']') bad_format(line);
            std::string name = trim(line.substr(1, line.size() - 2));
            if (name.empty()) bad_format(line);
            std::vector<std::string> names;
            if (name == "default") {
                // Only a header naming "default" alone stands for the unnamed
                // section; inside a list it is an ordinary section name.
                names.push_back(std::string());
            } else if (name.find(',') == std::string::npos) {
                names.push_back(name);
            } else {
                size_t start = 0;
                for (;;) {
                    size_t comma = name.find(',', start);
                    std::string piece = trim(name.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                    if (piece.empty()) bad_format(line);
                    names.push_back(piece);
                    if (comma == std::string::npos) break;
                    start = comma + 1;
                }
            }
            // Entries go first to the section named last, then to the others.
            current.clear();
            current.push_back(names.back());
            for (size_t i = 0; i + 1 < names.size(); ++i) current.push_back(names[i]);
            continue;
        }
        OptEntry entry;
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            entry.key = line;
        } else {
            entry.key = trim(line.substr(0, eq));
            entry.value = trim(line.substr(eq + 1));
        }
        entry.level = level;
        for (const std::string &sec : current) {
            sections_[sec].push_back(entry);
        }
    }
}

void ConfigurationSetter::load_default()
{
    std::istringstream text("# default configuration settings (empty)\n");
    load(text, 3);
}

void ConfigurationSetter::parse_active_config()
{
    std::vector<std::string> errors;
    auto apply = [this, &errors](const std::vector<OptEntry> &entries) {
        for (const OptEntry &e : entries) {
            try {
                set_option(e.key, e.value, e.level);
            } catch (const Exception &ex) {
                errors.push_back(ex.get_msg());
            }
        }
    };
    // Copies: set_option of a derived setter must not see the store change
    // under its feet.
    std::vector<OptEntry> global = sections_[std::string()];
    apply(global);
    if (!active_.empty()) {
        auto it = sections_.find(active_);
        if (it != sections_.end()) {
            std::vector<OptEntry> active = it->second;
            apply(active);
        }
    }
    if (!errors.empty()) {
        std::string msg = std::to_string(errors.size()) + " error(s) while parsing " +
                          "the configuration file:";
        for (const std::string &e : errors) msg += "\n" + e;
        throw warning(msg);
    }
}

std::ostream &ConfigurationSetter::dump(const Configuration *cfg, std::ostream &out,
                                        const std::string &section)
{
    if (!section.empty()) {
        out << "[" << section << "]\n";
    }
    out << std::boolalpha;
    return dump(cfg, out, ConfigFileEntryPrinter());
}

} // namespace trux
