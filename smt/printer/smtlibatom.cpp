// Direct printing of one term on one line. With sharing on, a subterm with
// arguments that occurs at two or more argument positions is bound by a let
// (arithmetic-like operators only from four occurrences on); a binding whose
// term mentions a quantifier's variable is placed inside that quantifier.
// The writing is iterative, so deep terms do not exhaust the call stack.
#include "base/ScopeGuard.h"
#include "smt/printer/smtlibtermprinter.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <sstream>
#include "base/Sort.h"

namespace trux {

namespace {

// Operators repeated inline when they occur two or three times.
bool is_arith_like(SymbolTag::tag tag)
{
    return (tag >= SymbolTag::PLUS && tag <= SymbolTag::FLOOR) ||
           (tag >= SymbolTag::BV_NEG && tag <= SymbolTag::BV_SEXT) ||
           (tag >= SymbolTag::FP_NEG && tag <= SymbolTag::FP_AS_IEEEBV);
}

struct ParentCounter {
    const TermManager *mgr;
    hsh::HashMap<const Term_ *, uint64_t> counts;
    // The variables of the quantifiers inside the term.
    hsh::HashSet<const Symbol *> bound;
    int visit(const Term_ *t, bool preorder)
    {
        if (preorder) {
            for (uint64_t i = 0; i < t->symbol->arity; ++i) {
                ++counts[t->children[i]];
            }
            if (mgr->is_quantifier(t->symbol)) {
                bound.insert(t->children[0]->symbol);
            }
        }
        return DESCEND;
    }
};

} // namespace

void SmtLibTermPrinter::sharing_pass(std::ostream &out, const Term_ *t, Labels &labels)
{
    ParentCounter counter;
    counter.mgr = mgr_;
    TermVisitor<ParentCounter> walk(&counter);
    walk.visit(t, true);
    std::vector<const Term_ *> shared;
    for (const auto &e : counter.counts) {
        const Term_ *s = e.first;
        if (e.second < 2 || s->symbol->arity == 0) {
            continue;
        }
        if (e.second <= 3 && is_arith_like(mgr_->get_tag(s->symbol))) {
            continue;
        }
        shared.push_back(s);
    }
    trux::sortimpl::sort(shared.data(), shared.size(), print_atom_lt);
    term_symbol_sets_ = mgr_->get_free_variable_set_map(t);
    for (const Term_ *s : shared) {
        std::string label;
        get_define_label(s, label);
        labels[s] = label;
        // A term over a variable that a quantifier inside t binds is bound
        // inside that quantifier; a variable that is free in t itself
        // stands for the same thing everywhere, so such a term is bound
        // here like a closed one.
        bool scoped = false;
        for (const Symbol *v : term_symbol_sets_[s]) {
            scoped = scoped || counter.bound.count(v) != 0;
        }
        if (!scoped) {
            term_symbol_sets_[s].clear();
            print_define_start(out, label, s);
            do_print_atom(s, out, labels);
            print_define_end(out, s);
        }
    }
}

void SmtLibTermPrinter::print_atom(std::ostream &out, const Term_ *t, bool share)
{
    ScopeGuard restore{[this, saved = line_breaks_, bindings = open_bindings_] {
        term_symbol_sets_.clear();
        line_breaks_ = saved;
        single_term_mode_ = false;
        open_bindings_ = bindings;
    }};
    single_term_mode_ = true;
    line_breaks_ = false;
    open_bindings_ = 0;
    Labels labels;
    if (share) {
        sharing_pass(out, t, labels);
    }
    do_print_atom(t, out, labels);
    print_end(out);
}

// The bindings of the shared subterms over q's variable, then the body
// (already written to the scratch text).
void SmtLibTermPrinter::print_quantifier_bindings(std::ostream &out, const Term_ *q, Labels &labels)
{
    const Symbol *v = q->children[0]->symbol;
    std::vector<const Term_ *> collected;
    for (const auto &e : labels) {
        if (term_symbol_sets_[e.first].count(v)) {
            collected.push_back(e.first);
        }
    }
    trux::sortimpl::sort(collected.data(), collected.size(), print_atom_lt);
    for (const Term_ *s : collected) {
        std::string label = labels[s];
        labels.erase(s);
        print_define_start(out, label, s);
        do_print_atom(s, out, labels);
        print_define_end(out, s);
    }
}

void SmtLibTermPrinter::do_print_atom(const Term_ *root, std::ostream &root_out, Labels &labels)
{
    // One frame per open application: where its text goes, the next
    // argument to write, and, for a quantifier, the scratch stream of its
    // body and the binding count saved around it.
    struct Frame {
        const Term_ *t;
        std::ostream *out;
        uint64_t next;
        bool to_real;
        std::unique_ptr<std::ostringstream> body;
    };
    std::vector<Frame> stack;
    // Writes a term's head; pushes a frame when it has arguments.
    auto open = [&](const Term_ *t, std::ostream &out, bool to_real, bool use_label) {
        if (to_real) {
            out << "(to_real ";
        }
        auto lab = use_label ? labels.find(t) : labels.end();
        if (lab != labels.end()) {
            out << lab->second;
        } else if (t->symbol->arity == 0) {
            out << to_smtlib(t->symbol);
        } else {
            out << "(" << to_smtlib(t->symbol);
            const Type *var_sort = nullptr;
            if (mgr_->is_quantifier(t->symbol, &var_sort)) {
                out << " ((" << to_smtlib(t->children[0]->symbol) << " " << to_smtlib(var_sort) << ")) ";
                Frame f{t, &out, 1, to_real, std::make_unique<std::ostringstream>()};
                stack.push_back(std::move(f));
                return;
            }
            if (mgr_->get_tag(t->symbol) == SymbolTag::INT_MOD_CONGR) {
                out << " (-";
            }
            stack.push_back(Frame{t, &out, 0, to_real, nullptr});
            return;
        }
        if (to_real) {
            out << ")";
        }
    };
    open(root, root_out, false, false);
    while (!stack.empty()) {
        Frame &f = stack.back();
        const Term_ *t = f.t;
        uint64_t n = t->symbol->arity;
        if (f.next < n) {
            uint64_t i = f.next++;
            const Term_ *a = t->children[i];
            if (f.body) {
                // The body itself is written in full, its arguments by
                // their labels.
                open(a, *f.body, false, false);
            } else {
                *f.out << " ";
                open(a, *f.out, needs_to_real(t->symbol, i, a), true);
            }
            continue;
        }
        std::ostream &out = *f.out;
        bool to_real = f.to_real;
        if (f.body) {
            std::string body = f.body->str();
            stack.pop_back();
            int saved = open_bindings_;
            open_bindings_ = 0;
            print_quantifier_bindings(out, t, labels);
            out << body;
            // Closes exactly the bindings of this quantifier.
            bool single = single_term_mode_;
            single_term_mode_ = true;
            SmtLibTermPrinter::print_end(out);
            single_term_mode_ = single;
            open_bindings_ = saved;
            out << ")";
        } else {
            if (mgr_->get_tag(t->symbol) == SymbolTag::INT_MOD_CONGR) {
                out << ")";
            }
            out << ")";
            stack.pop_back();
        }
        if (to_real) {
            out << ")";
        }
    }
}

} // namespace trux
