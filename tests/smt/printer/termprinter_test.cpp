// The printer framework with a recording printer: which sorts and symbols
// reach the declaration hooks and in which order, the order of definitions,
// shared subterms, and a term text map shared by two prints.
#include "smt/printer/termprinter.h"

#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace trux {
namespace {

// Labels every application (arity > 0) as "d<id>"; constants stay inline.
// Each hook writes a short mark, so the output shows the order of calls.
class Recorder : public TermPrinter {
public:
    explicit Recorder(TermManager *m) : TermPrinter(m, nullptr) {}
    std::vector<const Type *> sorts;
    std::vector<const Symbol *> symbols;
    std::vector<std::vector<std::string>> children_seen;
    std::string run(const Term_ *t)
    {
        std::ostringstream out;
        print_formula(out, t);
        return out.str();
    }

protected:
    void print_type_declaration(std::ostream &, const Type *t) override
    {
        EXPECT_TRUE(symbols.empty());
        sorts.push_back(t);
    }
    void print_symbol_declaration(std::ostream &, const Symbol *s) override { symbols.push_back(s); }
    void print_single_term(std::ostream &out, const Term_ *, bool) override { out << "single"; }
    void get_define_label(const Term_ *t, std::string &label) override
    {
        if (t->symbol->arity > 0) label = "d" + std::to_string(t->id);
    }
    void print_label_application(std::ostream &out, const std::string &label, const Term_ *,
                                 const std::vector<const Symbol *> &) override
    {
        out << label;
    }
    void print_term_and_children(std::ostream &out, const Term_ *t, const std::vector<std::string> &children) override
    {
        children_seen.push_back(children);
        out << t->symbol->name;
        for (const std::string &c : children) out << " " << c;
    }
    void print_define_start(std::ostream &out, const std::string &label, const Term_ *) override { out << "[" << label << "="; }
    void print_define_end(std::ostream &out, const Term_ *) override { out << "]"; }
    void print_formula_term(std::ostream &out, const std::string &text, const Term_ *) override { out << "<" << text << ">"; }
};

struct TermPrinterFramework : ::testing::Test {
    TermManager m;
    const Type *U = m.get_simple_type("U");
    const Symbol *g = m.make_symbol("g", m.get_function_type({U, U}, U));
    const Symbol *h = m.make_symbol("h", m.get_function_type({U}, U));
    const Term_ *a = m.make_constant(m.make_symbol("a", U));
    const Term_ *b = m.make_constant(m.make_symbol("b", U));
    const Term_ *app(const Symbol *s, std::vector<const Term_ *> args) { return m.make_uninterpreted_function(s, args); }
    static std::string d(const Term_ *t) { return "d" + std::to_string(t->id); }
};

TEST_F(TermPrinterFramework, DefinitionsComeAfterTheirArgumentsLastArgumentFirst)
{
    const Term_ *ha = app(h, {a}), *hb = app(h, {b});
    const Term_ *top = app(g, {ha, hb});
    Recorder r(&m);
    // hb before ha, the top term last; its label is what the formula gets.
    EXPECT_EQ(r.run(top), "[" + d(hb) + "=h b][" + d(ha) + "=h a][" + d(top) + "=g " + d(ha) + " " + d(hb) + "]<" +
                              d(top) + ">");
    // A single constant is printed inline, with no children.
    Recorder c(&m);
    EXPECT_EQ(c.run(a), "<a>");
    ASSERT_EQ(c.children_seen.size(), 1u);
    EXPECT_TRUE(c.children_seen[0].empty());
}

TEST_F(TermPrinterFramework, SharedSubtermsAndSharedTextMaps)
{
    const Term_ *ha = app(h, {a});
    const Term_ *gaa = app(g, {ha, ha});
    Recorder r(&m);
    EXPECT_EQ(r.run(gaa), "[" + d(ha) + "=h a][" + d(gaa) + "=g " + d(ha) + " " + d(ha) + "]<" + d(gaa) + ">");
    // Two prints with one text map: the second defines only what is new.
    Recorder s(&m);
    TermPrinter::TermTextMap texts;
    std::ostringstream out1, out2;
    EXPECT_EQ(s.do_print_term(out1, ha, texts), d(ha));
    const Term_ *top = app(g, {ha, b});
    EXPECT_EQ(s.do_print_term(out2, top, texts), d(top));
    EXPECT_EQ(out2.str(), "[" + d(top) + "=g " + d(ha) + " b]");
}

TEST_F(TermPrinterFramework, DeclaredSortsAndSymbols)
{
    const Type *arr = m.get_array_type(m.int_type, m.real_type);
    const Term_ *k = m.make_constant(m.make_symbol("k", arr));
    const Type *bv = m.get_bv_type(8);
    const Term_ *w = m.make_constant(m.make_symbol("w", bv));
    Recorder r(&m);
    r.run(m.make_and(m.make_equal(k, k), m.make_equal(w, w)));
    // Simple sorts first (by creation), then the compound ones; the width of
    // a bit-vector sort is not collected.
    std::vector<const Type *> want{m.bool_type, m.int_type, m.real_type};
    std::sort(want.begin(), want.end(), [](const Type *x, const Type *y) { return x->id < y->id; });
    want.push_back(bv->components.size() < arr->components.size() ? bv : arr);
    want.push_back(bv->components.size() < arr->components.size() ? arr : bv);
    EXPECT_EQ(r.sorts, want);
    // Every symbol once, by id, operators included.
    for (size_t i = 1; i < r.symbols.size(); ++i) EXPECT_LT(r.symbols[i - 1]->id, r.symbols[i]->id);
    const Term_ *top = m.make_and(m.make_equal(k, k), m.make_equal(w, w));
    for (const Symbol *y : {top->symbol, top->children[0]->symbol, top->children[1]->symbol, k->symbol, w->symbol})
        EXPECT_EQ(std::count(r.symbols.begin(), r.symbols.end(), y), 1) << y->name;
}

} // namespace
} // namespace trux
