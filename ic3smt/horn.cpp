// Horn clause text forms and the Horn-logic script printer.
#include "ic3smt/horn.h"

#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"

#include <algorithm>
#include <ostream>
#include <set>
#include <sstream>

namespace trux::ic3 {

bool symbol_term_lt(const Term_ *a, const Term_ *b)
{
    // Sorting with this puts applications of one relation next to each other. A term compared with
    // itself gives false, as a strict order must.
    if (a->symbol->id != b->symbol->id) return a->symbol->id < b->symbol->id;
    return a->id < b->id;
}

size_t Symbol_hash::operator()(const Symbol *s) const
{
    return static_cast<size_t>(s->id);
}

const Term_ *VarCache::mkvar(const Type *sort)
{
    auto it = next_index.find(sort);
    if (it != next_index.end()) {
        std::vector<const Term_ *> &p = pool[sort];
        // A variable is reused while the cursor is short of the pool's end. With .y{1} and .y{2}
        // in the pool of a sort, the counter at 3 and the cursor set back to 0, the next two calls
        // for the sort return those two and the third makes .y{3}.
        if (it->second < p.size()) return p[it->second++];
    }
    std::string name = "." + prefix + "{" + std::to_string(counter++) + "}";
    const Term_ *v = manager->make_constant(manager->make_symbol(name, sort));
    std::vector<const Term_ *> &p = pool[sort];
    p.push_back(v);
    // The cursor moves past the variable just made. Left pointing at it, the next call for this
    // sort would hand out the same variable again.
    next_index[sort] = p.size();
    return v;
}

std::string HornClause::to_str(bool include_constraint) const
{
    std::string s;
    if (include_constraint) s += constraint->to_str();
    if (!body.empty()) {
        s += " AND [";
        for (size_t i = 0; i < body.size(); ++i) s += (i ? " " : "") + body[i]->to_str();
        s += "]";
    }
    s += " => ";
    s += head ? head->to_str() : "false";
    return s;
}

namespace {
// Variables (uninterpreted constants) and uninterpreted functions of a term.
class SymbolCollector : public TermVisitorCallback {
public:
    SymbolCollector(TermManager *tm, std::vector<const Term_ *> *vars, std::vector<const Symbol *> *funs)
        : tm_(tm), vars_(vars), funs_(funs)
    {
    }
    int visit(const Term_ *t, bool preorder) override
    {
        // Work is done on the way down and skipped on the way up, so variables are listed in the
        // order they are first met.
        if (!preorder) return DESCEND;
        // A relation of arity zero is declared, not quantified.
        bool relation = std::find(funs_->begin(), funs_->end(), t->symbol) != funs_->end();
        if (tm_->is_constant(t->symbol) && !relation) {
            if (std::find(vars_->begin(), vars_->end(), t) == vars_->end()) vars_->push_back(t);
        } else if (tm_->is_uninterpreted_function(t->symbol)) {
            // The list is shared by the collectors of all clauses, so a function used in several
            // clauses is declared once.
            if (std::find(funs_->begin(), funs_->end(), t->symbol) == funs_->end()) funs_->push_back(t->symbol);
        }
        return DESCEND;
    }

private:
    TermManager *tm_;
    std::vector<const Term_ *> *vars_;
    std::vector<const Symbol *> *funs_;
};
} // namespace

void HornPrinter::print(std::ostream &out, const std::vector<HornClause> &clauses)
{
    SmtLib2TermPrinter p(tm_, nullptr, "", "", true, nullptr);
    // The relations first, then the other uninterpreted functions: a
    // transition x.n = f(x) over a function f of the model would otherwise
    // give a script that no Horn solver reads (f undeclared).
    std::vector<const Symbol *> funs;
    for (const HornClause &c : clauses) {
        for (const Term_ *b : c.body) {
            if (std::find(funs.begin(), funs.end(), b->symbol) == funs.end()) funs.push_back(b->symbol);
        }
        if (c.head && std::find(funs.begin(), funs.end(), c.head->symbol) == funs.end()) funs.push_back(c.head->symbol);
    }
    // Variables are kept per clause, since each clause has its own quantifier, while functions
    // gather in one list. This pass must finish before any output, because the declarations are
    // written ahead of the assertions that use them.
    std::vector<std::vector<const Term_ *>> vars(clauses.size());
    for (size_t i = 0; i < clauses.size(); ++i) {
        const HornClause &c = clauses[i];
        SymbolCollector cb(tm_, &vars[i], &funs);
        TermVisitor<SymbolCollector> v(&cb);
        v.visit(c.constraint, true);
        for (const Term_ *b : c.body) v.visit(b, true);
        if (c.head) v.visit(c.head, true);
    }
    out << "(set-logic HORN)\n";
    for (const Symbol *f : funs) {
        std::vector<const Type *> args;
        const Type *result = nullptr;
        // A result that stays null, as for a symbol of arity zero, is replaced below by the
        // symbol's output type.
        tm_->is_function_type(f->type, &args, &result);
        out << "(declare-fun " << p.to_smtlib(f) << " (";
        for (size_t i = 0; i < args.size(); ++i) out << (i ? " " : "") << p.to_smtlib(args[i]);
        out << ") " << p.to_smtlib(result ? result : f->get_output_type()) << ")\n";
    }
    for (size_t i = 0; i < clauses.size(); ++i) {
        const HornClause &c = clauses[i];
        out << "(assert ";
        // SMT-LIB has no quantifier over an empty variable list, so a clause without variables is
        // asserted bare. The closing parenthesis further down depends on the same test, and the
        // two must agree.
        if (!vars[i].empty()) {
            out << "(forall (";
            for (const Term_ *v : vars[i]) out << "(" << p.to_smtlib(v->symbol) << " " << p.to_smtlib(v->symbol->get_output_type()) << ") ";
            out << ") ";
        }
        // Each term in the printer's single-term form, which ends it with a
        // line break, so two terms written back to back never run together.
        out << "(=> (and ";
        p.print_single_term(out, c.constraint, true);
        for (const Term_ *b : c.body) {
            p.print_single_term(out, b, true);
        }
        out << ") ";
        if (c.head) {
            p.print_single_term(out, c.head, true);
        } else {
            out << "false";
        }
        out << ")";
        if (!vars[i].empty()) out << ")";
        out << ")\n";
    }
    out << "(check-sat)\n";
    out.flush();
}

} // namespace trux::ic3
