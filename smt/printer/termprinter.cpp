// The term printer framework: declaration order, the definition walk and
// the text map.
#include "smt/printer/termprinter.h"

#include <ostream>
#include <sstream>

namespace trux {

// Prints a formula as a script by gathering the symbols and sorts it uses, then walking its
// subterms bottom-up. The comparator orders the gathered sorts, and that order is the one in which
// they are declared. During the walk the text map carries results upwards: each finished subterm
// leaves a text there and its parents paste that text in. Definitions go straight to the output
// stream as the walk meets them, whereas the text of the formula itself is returned and printed
// once the definition section is closed.
bool TermPrinter::sym_ty_lt::operator()(const Type *a, const Type *b) const
{
    bool sa = a->components.empty(), sb = b->components.empty();
    if (sa != sb) {
        return sa;
    }
    if (sa) {
        return a->id < b->id;
    }
    if (a->components.size() != b->components.size()) {
        return a->components.size() < b->components.size();
    }
    // Lexicographic comparison needs both directions: only when neither component is less than the
    // other do they tie, and the next position decides. If each position ties, neither sort is
    // less and the set treats them as one.
    for (size_t i = 0; i < a->components.size(); ++i) {
        if ((*this)(a->components[i], b->components[i])) {
            return true;
        }
        if ((*this)(b->components[i], a->components[i])) {
            return false;
        }
    }
    return false;
}

TermPrinter::TermPrinter(TermManager *mgr, const Configuration::Printer *options) : mgr_(mgr), options_(options) {}

TermPrinter::~TermPrinter() {}

// One walk of do_print_term: a term not yet in the text map gets, once its
// arguments are done, either a definition (written to out, its text the
// label application) or an inline text embedding its arguments' texts.
class TermPrinter::VisitorCallback {
public:
    TermPrinter *printer;
    std::ostream *out;
    TermTextMap *texts;
    std::vector<std::string> children;
    std::ostringstream scratch;

    // On the way down it only asks for the arguments to be visited; the text is built on the way
    // back up, when the argument texts are in the map.
    int visit(const Term_ *t, bool preorder)
    {
        // A shared subterm, or one left in the map by an earlier call, is neither defined nor
        // expanded again.
        if (texts->count(t)) {
            return SKIP_CHILDREN;
        }
        if (preorder) {
            return DESCEND;
        }
        children.clear();
        for (uint64_t i = 0; i < t->symbol->arity; ++i) {
            children.push_back((*texts)[t->children[i]]);
        }
        std::string label;
        printer->get_define_label(t, label);
        // The stream is reused between subterms, so both its contents and its state flags are
        // reset.
        scratch.str("");
        scratch.clear();
        // A labelled term is defined once and used by its label, applied to the variables free in
        // it. An empty label means inline text, which is copied whole into each parent, so a
        // shared term without a label is repeated.
        if (!label.empty()) {
            printer->print_label_application(scratch, label, t, printer->free_vars_[t]);
            (*texts)[t] = scratch.str();
            printer->print_define_start(*out, label, t);
            printer->print_term_and_children(*out, t, children);
            printer->print_define_end(*out, t);
        } else {
            printer->print_term_and_children(scratch, t, children);
            (*texts)[t] = scratch.str();
        }
        return DESCEND;
    }
};

// The free variable map must be filled before the walk starts, because the visit reads it for each
// labelled term. Passing the same text map to several calls makes later ones write only the
// definitions that are still new.
std::string TermPrinter::do_print_term(std::ostream &out, const Term_ *t, TermTextMap &texts)
{
    free_vars_ = mgr_->get_free_variable_map(t);
    VisitorCallback cb;
    cb.printer = this;
    cb.out = &out;
    cb.texts = &texts;
    TermVisitor<VisitorCallback> walk(&cb);
    walk.visit(t, true);
    return texts[t];
}

void TermPrinter::print_formula(std::ostream &out, const Term_ *t)
{
    SymbolSet symbols;
    TypeSet types;
    collect_symbols_and_types(mgr_, t, symbols, types);
    print_start(out);
    for (const Type *ty : types) {
        print_type_declaration(out, ty);
    }
    for (const Symbol *s : symbols) {
        print_symbol_declaration(out, s);
    }
    print_define_section_start(out);
    TermTextMap texts;
    std::string text = do_print_term(out, t, texts);
    print_define_section_end(out);
    print_formula_term(out, text, t);
    print_end(out);
}

namespace {
struct CollectCallback {
    TermManager *mgr;
    TermPrinter::SymbolSet *symbols;
    TermPrinter::TypeSet *types;
    std::vector<const Type *> work;

    // Only the output sort of each symbol is taken here; the sorts of arguments come in when the
    // walk reaches the arguments themselves.
    int visit(const Term_ *t, bool preorder)
    {
        if (!preorder) {
            return DESCEND;
        }
        symbols->insert(t->symbol);
        work.push_back(t->symbol->get_output_type());
        while (!work.empty()) {
            const Type *s = work.back();
            work.pop_back();
            // A sort already in the set was expanded when it was first inserted, so it is not
            // taken apart again.
            if (!types->insert(s).second) {
                continue;
            }
            std::vector<const Type *> args;
            const Type *result = nullptr;
            if (mgr->is_function_type(s, &args, &result)) {
                work.insert(work.end(), args.begin(), args.end());
                // The first component is the array constructor, so only the index and element
                // sorts are followed.
                work.push_back(result);
            } else if (s->components.size() == 3 && s->components[0] == mgr->array_ctor_type) {
                work.push_back(s->components[1]);
                work.push_back(s->components[2]);
            } else if (s->components.size() >= 2 && s->components[0]->components.empty() &&
                       s->components[0] != mgr->bv_ctor_type && s->components[0] != mgr->fp_ctor_type &&
                       s->components[0] != mgr->array_ctor_type) {
                // An instance of a declared sort with parameters: its
                // arguments need their own declarations, or a constant of
                // sort (Pair V Int), V declared and used nowhere else, is
                // printed as a script that does not read back.
                work.insert(work.end(), s->components.begin() + 1, s->components.end());
            }
        }
        return DESCEND;
    }
};
} // namespace

void TermPrinter::collect_symbols_and_types(TermManager *mgr, const Term_ *t, SymbolSet &symbols, TypeSet &types)
{
    CollectCallback cb{mgr, &symbols, &types, {}};
    TermVisitor<CollectCallback> walk(&cb);
    walk.visit(t, true);
}

} // namespace trux
