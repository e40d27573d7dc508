// Help listing of an option table: entries sorted in one of five orders,
// laid out with the help text after a tab, in a wrapped column, or wrapped
// below the entry.
#include "smt/utils/optionparser.h"

#include "base/Sort.h"
#include "smt/utils/tokenizer.h"

#include <memory>
#include <ostream>
#include <vector>

namespace trux {

// Prints the option table as a help listing. print_help collects pointers to the stored options,
// sorts them with this comparator, builds a lead, name and type tag for each entry and sets the
// help text beside or below it. The column style takes its indent from tag_width, which therefore
// has to agree with type_tag. break_into_lines yields at least one line for any text, and
// print_help relies on that when it writes the first line apart from the others.
bool OptionComparator::operator()(const Option *a, const Option *b) const
{
    switch (order) {
    case OPT_ORDER_ADDED:
        return a->order < b->order;
    case OPT_ORDER_NAME:
        return a->name < b->name;
    case OPT_ORDER_TYPE:
        // Types rank by enumerator value, so Booleans (0) come first and enumerations (6) last;
        // the registration number then keeps options of one type in the order they were added.
        if (a->type != b->type) return a->type < b->type;
        return a->order < b->order;
    case OPT_ORDER_TYPE_NAME:
        if (a->type != b->type) return a->type < b->type;
        return a->name < b->name;
    case OPT_ORDER_GROUP:
        if (a->group != b->group) return a->group < b->group;
        return a->name < b->name;
    default:
        return false;
    }
}

namespace {

// Wraps text at width: newlines always cut, long paragraphs are cut between
// words, and each word is followed by one space. The width is signed: a
// column listing whose widest entry passes column 77 wraps at a negative
// width, which puts every word on a line of its own after an empty one.
void break_into_lines(const std::string &text, long width, std::vector<std::string> &lines)
{
    // Lengths are signed because width can be negative; compared with an unsigned size it would
    // become a huge limit and nothing would wrap.
    auto len = [](const std::string &s) { return static_cast<long>(s.size()); };
    if (len(text) <= width && text.find('\n') == std::string::npos) {
        lines.push_back(text);
        return;
    }
    std::vector<std::string> paragraphs;
    size_t start = 0;
    for (;;) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            paragraphs.push_back(text.substr(start));
            break;
        }
        paragraphs.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    for (const std::string &p : paragraphs) {
        if (len(p) <= width) {
            lines.push_back(p);
            continue;
        }
        std::string cur;
        std::unique_ptr<str::TokenizerBase> tok(str::new_space_tokenizer(&p));
        for (auto it = tok->begin(); it != tok->end(); ++it) {
            const std::string &w = *it;
            // The space after the word counts too: at width 10, "hello " (6) still takes "abc" (6
            // + 3 + 1 = 10), but "abcd" makes 11 and starts a new line.
            if (len(cur) + len(w) + 1 > width) {
                lines.push_back(cur);
                cur.clear();
            }
            cur += w;
            cur += ' ';
        }
        lines.push_back(cur);
    }
}

size_t tag_width(const Option &o, OptionBoolStyle bs)
{
    switch (o.type) {
    case OPT_BOOL: return bs == OPT_BOOL_VALUE ? 5 : 4;
    // The widths are the lengths of type_tag's texts: "=FLOAT" is 6, "=ENUM" 5, "=INT" and "=STR"
    // 4. Change both functions together or the help column shifts.
    case OPT_FLOAT: return 6;
    case OPT_ENUM: return 5;
    case OPT_FLAG: return 0;
    default: return 4;
    }
}

const char *type_tag(const Option &o, OptionBoolStyle bs)
{
    switch (o.type) {
    case OPT_BOOL: return bs == OPT_BOOL_VALUE ? "=BOOL" : "";
    case OPT_UINT:
    case OPT_INT: return "=INT";
    case OPT_FLOAT: return "=FLOAT";
    case OPT_STR: return "=STR";
    case OPT_ENUM: return "=ENUM";
    default: return "";
    }
}

} // namespace

void OptionParser::print_help(std::ostream &out, const std::string &header, OptionPrintOrder order,
                              OptionPrintStyle style) const
{
    if (!header.empty()) {
        out << header << "\n";
    }
    std::vector<const Option *> opts;
    for (auto it = options_.begin(); it != options_.end(); ++it) opts.push_back(&it->second);
    if (!opts.empty()) {
        sortimpl::sort(opts.data(), opts.size(), OptionComparator(order));
    }

    size_t indent = 0;
    long width = 0;
    if (style == OPT_PRINT_COLUMNS) {
        size_t widest = 0;
        for (const Option *o : opts) {
            widest = std::max(widest, o->name.size() + tag_width(*o, bool_style_));
        }
        // Indent and width add up to 80. With "depth" of type OPT_INT as the widest entry, widest
        // is 5 + 4 = 9, the help starts after 12 characters and wraps at 68.
        indent = widest + 3;
        width = 77 - static_cast<long>(widest);
    } else if (style == OPT_PRINT_BELOW) {
        indent = 10;
        width = 70;
    }
    const std::string indent_text(indent, ' ');

    bool first_entry = true;
    int prev_group = 0;
    for (const Option *o : opts) {
        // prev_group starts at 0, which is also the number of options added outside any group, so
        // first_entry is needed to give those a heading line; it is blank because group 0 has no
        // name.
        if (order == OPT_ORDER_GROUP && (first_entry || o->group != prev_group)) {
            if (!first_entry) out << "\n";
            auto g = group_names_.find(o->group);
            out << (g != group_names_.end() ? g->second : std::string()) << "\n";
        }
        // Updated before the continue statements below; otherwise an entry that ends early would
        // make the next one repeat the heading.
        first_entry = false;
        prev_group = o->group;

        std::string lead = " -";
        if (o->type == OPT_BOOL && bool_style_ == OPT_BOOL_NO_PREFIX) lead = " -[no_]";
        if (o->type == OPT_BOOL && bool_style_ == OPT_BOOL_PLUS_MINUS) lead = " (+|-)";
        std::string entry = lead + o->name + type_tag(*o, bool_style_);
        out << entry;

        std::string h = o->help;
        if (o->type == OPT_ENUM && o->enum_values && !o->enum_values->empty()) {
            h += "\nPossible values:";
            for (const auto &[vname, v] : *o->enum_values) {
                h += "\n- " + vname + " : " + v.second;
            }
        }
        if (h == "deprecated") {
            out << "\n";
            continue;
        }
        // This branch also takes any unlisted style; newlines inside the help text go out as they
        // are, without indent.
        if (style != OPT_PRINT_COLUMNS && style != OPT_PRINT_BELOW) {
            out << "\t" << h << "\n";
            continue;
        }
        std::vector<std::string> lines;
        break_into_lines(h, width, lines);
        if (style == OPT_PRINT_BELOW) {
            out << "\n" << indent_text;
        } else if (indent > entry.size()) {
            out << std::string(indent - entry.size(), ' ');
        }
        out << lines[0] << "\n";
        for (size_t i = 1; i < lines.size(); ++i) {
            out << indent_text << lines[i] << "\n";
        }
    }
    out.flush();
}

} // namespace trux
