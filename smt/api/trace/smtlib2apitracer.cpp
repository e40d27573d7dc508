// SMT-LIB 2 call tracer: header, declarations by scope, commands.
#include "smt/api/trace/smtlib2apitracer.h"

#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"
#include "smt/terms/typeuniverse.h"
#include "smt/utils/configuration.h"
#include "smt/utils/configurationsetter.h"

#include <algorithm>
#include <ctime>
#include <ostream>
#include <sstream>
#include "base/Sort.h"

namespace trux {

// The printer with its declaration writers opened to the tracer.
class SmtLib2ApiTracer::Printer : public SmtLib2TermPrinter {
public:
    using SmtLib2TermPrinter::SmtLib2TermPrinter;
    using SmtLib2TermPrinter::print_symbol_declaration;
    using SmtLib2TermPrinter::print_type_declaration;
};

namespace {

// All the overloads hand their text to line(), so the key filter and the output form are kept in
// one place. A new value type needs an overload that does the same.
class TraceConfigPrinter : public ConfigurationSetter::ConfigEntryPrinter {
public:
    // Matches by prefix: 20 is the length of the literal, so a key that continues after it is
    // skipped too, while a shorter key compares unequal and is written. Change the number together
    // with the text. Leaving these options out means a replayed script does not set them.
    static bool skipped(const std::string &key) { return key.compare(0, 20, "debug.api_call_trace") == 0; }
    void line(std::ostream &out, const std::string &key, const std::string &v) const
    {
        if (!skipped(key)) out << "(set-option :config \"" << key << "=" << v << "\")\n";
    }
    void operator()(std::ostream &out, const std::string &key, bool value) const override
    {
        line(out, key, value ? "true" : "false");
    }
    void operator()(std::ostream &out, const std::string &key, int value) const override
    {
        line(out, key, std::to_string(value));
    }
    void operator()(std::ostream &out, const std::string &key, unsigned value) const override
    {
        line(out, key, std::to_string(value));
    }
    void operator()(std::ostream &out, const std::string &key, double value) const override
    {
        // A stream is used here rather than std::to_string, which writes a fixed six decimals:
        // 1e-9 would come out as 0.000000, whereas the stream gives 1e-09.
        std::ostringstream s;
        s << value;
        line(out, key, s.str());
    }
    void operator()(std::ostream &out, const std::string &key, const std::string &value) const override
    {
        std::string v;
        for (char c : value) {
            if (c == '"') v += '\\';
            v += c;
        }
        line(out, key, v);
    }
};

} // namespace

// Orders by id instead of by address, so that declarations come out in the same order from run to
// run when the ids are the same.
bool SmtLib2ApiTracer::SymbolLt::operator()(const Symbol *a, const Symbol *b) const
{
    return a->id < b->id;
}

// A strict order by structure. Types without components come first, by id; the others follow, the
// shorter component list first and then component by component through recursion. Two type objects
// with equal component lists are equivalent, so a set using this order holds one of them.
bool SmtLib2ApiTracer::TypeLt::operator()(const Type *a, const Type *b) const
{
    if (a->components.empty() != b->components.empty())
        return a->components.empty();
    if (a->components.empty())
        return a->id < b->id;
    if (a->components.size() != b->components.size())
        return a->components.size() < b->components.size();
    for (size_t i = 0; i < a->components.size(); ++i) {
        if ((*this)(a->components[i], b->components[i]))
            return true;
        if ((*this)(b->components[i], a->components[i]))
            return false;
    }
    return false;
}

SmtLib2ApiTracer::SmtLib2ApiTracer(const Configuration *c, TermManager *m, std::ostream *o, bool global, bool dump)
    : config(c), term_manager(m), out(o), global_declarations(global)
{
    // Without a configuration (a debugging dump of the solver's own) the
    // printer runs on its defaults and no options are dumped.
    printer = std::make_unique<Printer>(term_manager, config ? &config->printer : nullptr, "", "", global, nullptr);
    *out << ";; Parvend API call trace\n";
    char buf[255];
    std::time_t now = std::time(nullptr);
    // A result of zero means the text did not fit and the buffer's content is unspecified, so the
    // date line is then left out.
    if (std::strftime(buf, sizeof buf, "%c", std::localtime(&now)) > 0)
        *out << ";; generated on " << buf << "\n";
    // SMT-LIB accepts this option only at the start of a script, so it has to be written before
    // the first declaration.
    if (global)
        *out << "(set-option :global-declarations true)\n";
    if (dump && config) {
        ConfigurationSetter::dump(config, *out, TraceConfigPrinter());
        *out << "\n";
    }
    flush();
}

SmtLib2ApiTracer::~SmtLib2ApiTracer() = default;

// Called at the end of the command writers, so that the finished commands have left the stream's
// buffer even if the process dies in the solver call that follows.
void SmtLib2ApiTracer::flush()
{
    out->flush();
}

void SmtLib2ApiTracer::trace_type_declaration(const Type *t)
{
    // The insertion is both the test and the record, so a type already declared writes nothing.
    // The trail is kept in scoped mode alone, where a pop has to know what to forget.
    if (declared_types.insert(t).second) {
        printer->print_type_declaration(*out, t);
        if (!global_declarations)
            type_trail.push_back(t);
    }
    flush();
}

// Adds to acc the sorts that need a declaration before t can be used, and descends through arrays,
// functions and instances of sorts with parameters. It adds sorts whether or not they are already
// declared; trace_type_declaration filters out the repeats.
void SmtLib2ApiTracer::visit_type(const Type *t, std::set<const Type *, TypeLt> &acc) const
{
    // A sort without components is added when looking up its name in the term manager gives back
    // this same object.
    if (t->components.empty() && term_manager->get_simple_type(t->name, true) == t)
        acc.insert(t);
    if (term_manager->is_enum_type(t))
        acc.insert(t);
    // The array sort itself is not added, just what its index and element sorts need. The early
    // return also keeps it from reaching the instance case below, which would add it.
    if (t->components.size() == 3 && t->components[0] == term_manager->array_ctor_type) {
        visit_type(t->components[1], acc);
        visit_type(t->components[2], acc);
        return;
    }
    std::vector<const Type *> args;
    if (term_manager->is_function_type(t, &args)) {
        const Type *res = t->components.back();
        for (const Type *a : args) {
            visit_type(a, acc);
            visit_type(res, acc);
        }
        return;
    }
    // An instance of a declared sort with parameters, such as (S U): the
    // instance stands for its constructor's declaration (the printer writes
    // (declare-sort S 1) for it), and its arguments need theirs too, or the
    // replay refuses every declaration over a sort like U that the script
    // uses only as an argument. Bit-vector and floating-point sorts carry
    // widths, not sorts, in their components.
    if (t->components.size() >= 2 && !term_manager->is_bv_type(t) && !term_manager->is_fp_type(t)) {
        // For (S U) this adds the instance and then, through component 1, U; component 0 is the
        // constructor. TypeLt sorts U, which has no components, ahead of the instance, so
        // iterating the set declares the argument first.
        acc.insert(t);
        for (size_t i = 1; i < t->components.size(); ++i)
            visit_type(t->components[i], acc);
    }
}

// Declares the symbol's sorts first and then the symbol, so it can be called directly as well as
// from do_print_new_declarations. It overwrites pending_types, so a caller that still needs the
// content of that set must have copied it.
void SmtLib2ApiTracer::trace_symbol_declaration(const Symbol *s)
{
    if (declared_symbols.insert(s).second) {
        pending_types.clear();
        visit_type(s->type, pending_types);
        // The sort slot may be overridden: iterate over a copy.
        std::vector<const Type *> types(pending_types.begin(), pending_types.end());
        for (const Type *t : types)
            trace_type_declaration(t);
        printer->print_symbol_declaration(*out, s);
        if (!global_declarations)
            symbol_trail.push_back(s);
    }
    flush();
}

// Walks the term depth first with an explicit stack, so deep terms do not exhaust the call stack,
// and collects into pending_symbols and pending_types. Nothing is written here.
void SmtLib2ApiTracer::find_symbols_and_types_to_declare(const Term_ *t)
{
    pending_symbols.clear();
    pending_types.clear();
    auto mark = [this](size_t bit) {
        if (bit >= visit_marks.size())
            visit_marks.resize(std::max((bit | 1) + 1, 2 * visit_marks.size()), false);
        // The size is rounded up so that both bits of a term fit: id 5 uses bits 10 and 11, and
        // (10 | 1) + 1 gives 12. The cleanup below relies on this, since it writes both bits
        // without a range check. Doubling keeps repeated growth cheap.
        visit_marks[bit] = true;
    };
    auto marked = [this](size_t bit) { return bit < visit_marks.size() && visit_marks[bit]; };
    std::vector<const Term_ *> entered;
    std::vector<const Term_ *> stack{t};
    // Clears the marks of the entered terms on every way out, exceptions included, at a cost that
    // follows the size of the term and not of the whole vector. It is declared after entered, so
    // it is destroyed first, while that list still exists.
    struct Clean {
        std::vector<bool> &marks;
        std::vector<const Term_ *> &entered;
        ~Clean()
        {
            for (const Term_ *u : entered) {
                marks[2 * u->id] = false;
                marks[2 * u->id + 1] = false;
            }
        }
    } clean{visit_marks, entered};
    while (!stack.empty()) {
        const Term_ *u = stack.back();
        size_t in = 2 * static_cast<size_t>(u->id);
        // A term can be on the stack more than once: for f(x, x) both copies of x are pushed
        // before either is entered. The second copy finds the finished bit and is dropped.
        if (marked(in + 1)) {
            stack.pop_back();
            continue;
        }
        if (!marked(in)) {
            mark(in);
            entered.push_back(u);
            // Interpreted symbols belong to the theories and get no declaration. The output sort
            // is visited for them as well, since a built-in operator can yield a declared sort.
            if (!term_manager->is_interpreted(u->symbol) && !declared_symbols.count(u->symbol))
                pending_symbols.insert(u->symbol);
            visit_type(u->symbol->get_output_type(), pending_types);
            bool pushed = false;
            for (uint64_t i = 0; i < u->symbol->arity; ++i) {
                if (!marked(2 * static_cast<size_t>(u->children[i]->id))) {
                    stack.push_back(u->children[i]);
                    pushed = true;
                }
            }
            // The term stays on the stack below its children. When it is on top again its entered
            // bit is set, so it skips the collecting and is marked finished.
            if (pushed)
                continue;
        }
        stack.pop_back();
        mark(in + 1);
    }
}

// Declares what t needs, sorts before symbols. It has to run before the command that mentions t is
// begun, because the declarations go to the same stream and would otherwise land inside that
// command.
void SmtLib2ApiTracer::do_print_new_declarations(const Term_ *t)
{
    find_symbols_and_types_to_declare(t);
    // The slots may be overridden and may walk again: iterate over copies.
    std::vector<const Type *> types(pending_types.begin(), pending_types.end());
    std::vector<const Symbol *> symbols(pending_symbols.begin(), pending_symbols.end());
    for (const Type *ty : types)
        trace_type_declaration(ty);
    for (const Symbol *s : symbols)
        trace_symbol_declaration(s);
}

std::string SmtLib2ApiTracer::label(const Term_ *t) const
{
    // The dot stands in when there is no configuration or its prefix is empty. A term with id 7
    // then becomes .7, and with the prefix p it becomes p7.
    const std::string prefix = config ? config->printer.defines_prefix : std::string();
    return (prefix.empty() ? std::string(".") : prefix) + std::to_string(t->id);
}

void SmtLib2ApiTracer::outlabel(const Term_ *t, std::ostream *stream) const
{
    *(stream ? stream : out) << label(t);
}

std::string SmtLib2ApiTracer::symbol_text(const Symbol *s) { return printer->to_smtlib(s); }

// Scoped mode writes the term by the printer's single-term form, every
// subterm with arguments bound by a let. Its bindings all come before the
// term, so one over a variable bound inside would land outside the
// quantifier that binds it: a term with a quantifier is written by the
// printer's direct form instead, which places each binding inside the
// quantifier whose variable it mentions.
void SmtLib2ApiTracer::print_item(const Term_ *t)
{
    if (global_declarations)
        outlabel(t);
    else if (has_quantifier(t))
        printer->print_atom(*out, t, true);
    else
        printer->print_term(*out, t, false);
}

bool SmtLib2ApiTracer::has_quantifier(const Term_ *t) const
{
    std::vector<const Term_ *> stack{t};
    // Terms share subterms, so without this set a shared part would be walked once for each path
    // to it, which can grow exponentially with depth.
    hsh::HashSet<const Term_ *> seen;
    while (!stack.empty()) {
        const Term_ *u = stack.back();
        stack.pop_back();
        if (!seen.insert(u).second)
            continue;
        if (term_manager->is_quantifier(u->symbol))
            return true;
        for (uint64_t i = 0; i < u->symbol->arity; ++i)
            stack.push_back(u->children[i]);
    }
    return false;
}

// Each subterm's definition names its arguments by their labels, applied
// to the variables (bound by a quantifier above) that occur free in them;
// a definition's parameters are its own free variables.
void SmtLib2ApiTracer::do_print_formula(const Term_ *t)
{
    // In scoped mode terms are written in full inside their command, so callers can call this in
    // either mode.
    if (!global_declarations)
        return;
    TermManager::FreeVariableMap free_vars = term_manager->get_free_variable_map(t);
    auto vars_of = [&](const Term_ *u) -> const std::vector<const Symbol *> & {
        // Static because the lambda returns a reference, which has to outlive the call when the
        // term has no entry in the map.
        static const std::vector<const Symbol *> none;
        auto it = free_vars.find(u);
        return it == free_vars.end() ? none : it->second;
    };
    // A term without free variables is used by its bare label, such as .7; with x free it becomes
    // (.7 x), matching the parameter list its define-fun was given.
    auto application = [&](const Term_ *u) {
        const std::vector<const Symbol *> &vs = vars_of(u);
        if (vs.empty())
            return label(u);
        std::string s = "(" + label(u);
        for (const Symbol *v : vs)
            s += " " + printer->to_smtlib(v);
        return s + ")";
    };
    pending_definitions.clear();
    visit_stack.clear();
    visit_stack.push_back(t);
    std::vector<std::string> children;
    while (!visit_stack.empty()) {
        const Term_ *h = visit_stack.back();
        // Catches both copies pushed twice in this walk and terms defined by earlier commands. The
        // set is not cut back on a pop, since global declarations keep definitions alive across
        // scopes.
        if (defined_terms.count(h)) {
            visit_stack.pop_back();
            continue;
        }
        bool pushed = false;
        for (uint64_t i = 0; i < h->arity(); ++i) {
            if (!defined_terms.count(h->children[i])) {
                visit_stack.push_back(h->children[i]);
                pushed = true;
            }
        }
        if (pushed)
            continue;
        visit_stack.pop_back();
        // At this point all arguments are in defined_terms, so the walk finishes subterms before
        // the terms built from them.
        defined_terms.insert(h);
        definition_buffer.str(std::string());
        definition_buffer << "(define-fun " << label(h) << " (";
        printer->print_free_variable_list(definition_buffer, h, vars_of(h));
        definition_buffer << ") " << printer->to_smtlib(h->symbol->get_output_type()) << " ";
        children.clear();
        // In a quantifier, child 0 is the bound variable and child 1 the body. The variable must
        // appear by name, because a label cannot stand in a binder.
        bool quantifier = term_manager->is_quantifier(h->symbol);
        for (uint64_t i = 0; i < h->arity(); ++i) {
            // The bound variable of a quantifier is written by its name.
            children.push_back(quantifier && i == 0 ? printer->to_smtlib(h->children[0]->symbol)
                                                    : application(h->children[i]));
        }
        // The body: a constant by its name; a quantifier over its bound
        // variable and the label of its body; the modular congruence with
        // its arguments inside " (-" and ")"; any other term its operator
        // applied to the labels of its arguments.
        const Type *var_sort = nullptr;
        if (h->arity() == 0) {
            definition_buffer << printer->to_smtlib(h->symbol);
        } else if (quantifier && term_manager->is_quantifier(h->symbol, &var_sort)) {
            definition_buffer << "(" << printer->to_smtlib(h->symbol) << " ((" << children[0] << " "
                              << printer->to_smtlib(var_sort) << ")) " << children[1] << ")";
        } else {
            // Two numbers are congruent when the modulus divides their difference, so arguments
            // labelled .4 and .5 are written as the operator applied to (- .4 .5).
            bool congruence = term_manager->get_tag(h->symbol) == SymbolTag::INT_MOD_CONGR;
            definition_buffer << "(" << printer->to_smtlib(h->symbol) << (congruence ? " (-" : "");
            for (const std::string &c : children) {
                definition_buffer << " " << c;
            }
            definition_buffer << (congruence ? "))" : ")");
        }
        definition_buffer << ")\n";
        pending_definitions.emplace_back(h, definition_buffer.str());
    }
    // The script is written in order of id, not in the order of the walk. A definition must
    // precede its uses, so this relies on a subterm having a smaller id than any term built over
    // it.
    trux::sortimpl::sort(pending_definitions.data(), pending_definitions.size(), [](const auto &a, const auto &b) { return a.first->id < b.first->id; });
    for (const auto &def : pending_definitions)
        *out << def.second;
    pending_definitions.clear();
}

void SmtLib2ApiTracer::trace_push_backtrack_point()
{
    *out << "(push 1)\n";
    // A null entry marks where the scope starts. Both trails get one, so that a pop cuts them at
    // the same scope.
    if (!global_declarations) {
        type_trail.push_back(nullptr);
        symbol_trail.push_back(nullptr);
    }
    flush();
}

void SmtLib2ApiTracer::trace_pop_backtrack_point()
{
    *out << "(pop 1)\n";
    if (!global_declarations) {
        // Without a mark the loops below would run to the bottom of the trail and forget the
        // outermost declarations, so a trail with no open scope is left alone.
        auto has_mark = [](const auto &trail) {
            for (const auto *e : trail)
                if (!e)
                    return true;
            return false;
        };
        if (has_mark(symbol_trail)) {
            // Forgets what was declared since the last mark and removes the mark too. From a,
            // null, b, c the entries c, b and null go and a stays declared; b is declared again on
            // its next use.
            while (!symbol_trail.empty()) {
                const Symbol *s = symbol_trail.back();
                symbol_trail.pop_back();
                if (!s)
                    break;
                declared_symbols.erase(s);
            }
        }
        if (has_mark(type_trail)) {
            while (!type_trail.empty()) {
                const Type *t = type_trail.back();
                type_trail.pop_back();
                if (!t)
                    break;
                declared_types.erase(t);
            }
        }
    }
    flush();
}

// Writes in the order the reader needs: declarations, then the definitions in global mode, then
// the assertion. With group 2 active and term 7 this ends in (assert (! .7 :interpolation-group
// .g2)).
void SmtLib2ApiTracer::trace_assert_formula(const Term_ *t)
{
    do_print_new_declarations(t);
    std::string annotation = current_group >= 0 ? ":interpolation-group .g" + std::to_string(current_group) : "";
    if (global_declarations) {
        do_print_formula(t);
        if (annotation.empty())
            *out << "(assert " << label(t) << ")\n";
        else
            *out << "(assert (! " << label(t) << " " << annotation << "))\n";
    } else {
        printer->apitracer_print_term(*out, t, annotation);
    }
    flush();
}

void SmtLib2ApiTracer::trace_check()
{
    *out << "(check-sat)\n";
    flush();
}

void SmtLib2ApiTracer::trace_check_allsat(const std::vector<const Term_ *> &terms)
{
    // Two full passes, both finished before the command is opened: declarations and definitions
    // are commands of their own and cannot stand inside the parentheses of check-allsat.
    for (const Term_ *t : terms)
        do_print_new_declarations(t);
    for (const Term_ *t : terms)
        do_print_formula(t);
    *out << "(check-allsat (";
    for (size_t i = 0; i < terms.size(); ++i) {
        if (i)
            *out << " ";
        print_item(terms[i]);
    }
    *out << "))\n";
    flush();
}

void SmtLib2ApiTracer::trace_check_with_assumptions(const std::vector<TheoryLit> &lits)
{
    // Declarations and definitions are made for the atom, and the sign is added around it in the
    // command. Assuming 7 and the negation of 9 gives (check-sat-assuming (.7 (not .9))).
    for (const TheoryLit &l : lits)
        do_print_new_declarations(l.atom());
    for (const TheoryLit &l : lits)
        do_print_formula(l.atom());
    *out << "(check-sat-assuming (";
    for (size_t i = 0; i < lits.size(); ++i) {
        if (i)
            *out << " ";
        if (lits[i].negated())
            *out << "(not ";
        print_item(lits[i].atom());
        if (lits[i].negated())
            *out << ")";
    }
    *out << "))\n";
    flush();
}

void SmtLib2ApiTracer::trace_reset_assertions()
{
    if (!global_declarations) {
        // Cuts the trail at its first mark, which closes all open scopes at once: a, null, b,
        // null, c shrinks to a, and b and c are forgotten. Inner marks are null and have nothing
        // to erase. The type trail below is treated in the same way.
        for (size_t i = 0; i < symbol_trail.size(); ++i) {
            if (!symbol_trail[i]) {
                for (size_t j = i + 1; j < symbol_trail.size(); ++j)
                    if (symbol_trail[j])
                        declared_symbols.erase(symbol_trail[j]);
                symbol_trail.resize(i);
                break;
            }
        }
        for (size_t i = 0; i < type_trail.size(); ++i) {
            if (!type_trail[i]) {
                for (size_t j = i + 1; j < type_trail.size(); ++j)
                    if (type_trail[j])
                        declared_types.erase(type_trail[j]);
                type_trail.resize(i);
                break;
            }
        }
    }
    // Back to no group, so later assertions carry no annotation until a group is set again.
    current_group = -1;
    *out << "(reset-assertions)\n";
    flush();
}

void SmtLib2ApiTracer::trace_set_interpolation_group(int g)
{
    // Puts the formula true into the group being left, so its name occurs in the script even if
    // nothing was asserted in it. Going from group 2 to 3 writes this for .g2; leaving the state
    // without a group, -1, or setting the same group again writes nothing.
    if (g != current_group && current_group != -1)
        *out << "(assert (! true :interpolation-group .g" << current_group << "))\n";
    current_group = g;
}

void SmtLib2ApiTracer::trace_get_interpolant(const std::vector<int> &groups)
{
    *out << "(get-interpolant (";
    // The names are formed as in the assertion annotations, .g followed by the number, and the two
    // places must stay in step for the reader to match them.
    for (size_t i = 0; i < groups.size(); ++i)
        *out << (i ? " " : "") << ".g" << groups[i];
    *out << "))\n";
    flush();
}

void SmtLib2ApiTracer::trace_get_unsat_core()
{
    *out << "(get-unsat-core)\n";
    flush();
}

void SmtLib2ApiTracer::trace_get_unsat_assumptions()
{
    *out << "(get-unsat-assumptions)\n";
    flush();
}

void SmtLib2ApiTracer::trace_get_model()
{
    *out << "(get-model)\n";
    flush();
}

void SmtLib2ApiTracer::trace_get_model_value(const Term_ *t)
{
    // The term may never have been asserted, so its symbols and, in global mode, its definitions
    // are written before the query opens.
    do_print_new_declarations(t);
    do_print_formula(t);
    *out << "(get-value (";
    print_item(t);
    *out << "))\n";
    flush();
}

} // namespace trux
