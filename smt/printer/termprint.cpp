// Stream wrappers printing terms as SMT-LIB 2 text, the compact literal
// text of proof dumps, and a debugging lookup of terms by id.
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"

#include <ostream>
#include <sstream>

namespace trux {

// Each wrapper operator funnels its terms through one helper that prints a null term as <NULL> and
// otherwise builds a fresh SMT-LIB printer, so no printer state carries over from one element to
// the next. The literal text takes another path: a recursive renderer spells out nested
// applications into a string and falls back to the shallow form for some connectives and at a
// fixed depth. The lookup by id scans the term bank.
static void print_term(std::ostream &out, const TermManager *mgr, const Term_ *t)
{
    if (!t) {
        out << "<NULL>";
        return;
    }
    SmtLib2TermPrinter printer(const_cast<TermManager *>(mgr), nullptr, "", "", true, nullptr);
    printer.print_atom(out, t, true);
}

std::ostream &operator<<(std::ostream &out, const outterm &w)
{
    print_term(out, w.mgr, w.term);
    return out;
}

std::ostream &operator<<(std::ostream &out, const outshallowterm &w)
{
    print_term(out, w.mgr, w.term);
    return out;
}

std::ostream &operator<<(std::ostream &out, const outtermlist &w)
{
    out << "[ ";
    for (const Term_ *t : *w.terms) {
        print_term(out, w.mgr, t);
        out << " ";
    }
    return out << "]";
}

std::ostream &operator<<(std::ostream &out, const outtermset &w)
{
    out << "{ ";
    for (const Term_ *t : *w.terms) {
        print_term(out, w.mgr, t);
        out << " ";
    }
    return out << "}";
}

std::ostream &operator<<(std::ostream &out, const outtermmap &w)
{
    out << "{ ";
    for (const auto &e : *w.terms) {
        out << "(";
        print_term(out, w.mgr, e.first);
        out << ", ";
        print_term(out, w.mgr, e.second);
        out << ") ";
    }
    return out << "}";
}

namespace {
struct LiteralRenderer {
    const TermManager *mgr;
    std::ostringstream out;

    // The order of the tests matters: and, or and iff terms stay shallow even at depth 0, while a
    // constant gets its full text even at depth 10.
    void render(const Term_ *u, int depth)
    {
        const Symbol *s = u->symbol;
        if (s == mgr->and_symbol || s == mgr->or_symbol || s == mgr->iff_symbol) {
            out << u->to_shallow_str();
        } else if (s->arity == 0) {
            // The depth grows by one per argument level, so recursion ends at level 10 however
            // deep the term is.
            out << u->to_str();
        } else if (depth == 10) {
            out << u->to_shallow_str();
        } else {
            out << "(" << s->name;
            // An if-then-else shows its id in place of its arguments; with id 42 the text ends in
            // <42> _ _ _).
            if (mgr->is_term_ite(s)) {
                out << "<" << u->id << "> _ _ _";
            } else {
                for (uint64_t i = 0; i < s->arity; ++i) {
                    out << " ";
                    render(u->children[i], depth + 1);
                }
            }
            out << ")";
        }
    }
};
} // namespace

std::string TermManager::to_shallow_str_literal(const Term_ *t) const
{
    LiteralRenderer r{this, {}};
    r.render(t, 0);
    return r.out.str();
}

// Linear in the size of the bank; an id that no banked term carries gives null.
const Term_ *TermManager::debug_get_term(unsigned long id)
{
    for (const Term_ *t : *bank) {
        if (t->id == id) {
            return t;
        }
    }
    return nullptr;
}

} // namespace trux
