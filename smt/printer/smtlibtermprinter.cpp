// The SMT-LIB term printer: its name tables and the hooks of the printer
// framework, in SMT-LIB 1 and SMT-LIB 2 syntax.
#include "base/ScopeGuard.h"
#include "smt/printer/smtlibtermprinter.h"

#include <algorithm>
#include <ostream>
#include "base/Sort.h"

namespace trux {

// Fills the tables with the spellings that do not depend on a term. to_smtlib looks there before
// it analyses a symbol or sort, so an entry made here overrides the general rules.
SmtLibTermPrinter::SmtLibTermPrinter(bool smtlib1, TermManager *mgr, const Configuration::Printer *options,
                                     const std::string &logic, const std::string &status)
    : TermPrinter(mgr, options), smtlib1_(smtlib1), logic_(logic), status_(status)
{
    sort_names_[mgr->real_type] = "Real";
    sort_names_[mgr->int_type] = "Int";
    // Bool is left out for SMT-LIB 1 on purpose of the lookup: to_smtlib then misses the table and
    // reaches its error, instead of writing a sort the format lacks.
    if (!smtlib1) {
        sort_names_[mgr->bool_type] = "Bool";
        sort_names_[mgr->get_fprounding_type()] = "RoundingMode";
    }
    symbol_names_[mgr->true_symbol] = "true";
    symbol_names_[mgr->false_symbol] = "false";
    symbol_names_[mgr->and_symbol] = "and";
    symbol_names_[mgr->or_symbol] = "or";
    symbol_names_[mgr->not_symbol] = "not";
    // SMT-LIB 2 has no separate connective for equivalence; equality over Bool takes its place.
    symbol_names_[mgr->iff_symbol] = smtlib1 ? "iff" : "=";
    symbol_names_[mgr->plus_rat_symbol] = "+";
    symbol_names_[mgr->plus_int_symbol] = "+";
    symbol_names_[mgr->times_rat_symbol] = "*";
    symbol_names_[mgr->times_int_symbol] = "*";
    symbol_names_[mgr->leq_rat_symbol] = "<=";
    symbol_names_[mgr->leq_int_symbol] = "<=";
    symbol_names_[mgr->floor_symbol] = "to_int";
    symbol_names_[mgr->divide_symbol] = "/";
    symbol_names_[mgr->pi_symbol] = "pi";
    if (!smtlib1) {
        symbol_names_[mgr->get_fprounding_even()] = "RNE";
        symbol_names_[mgr->get_fprounding_zero()] = "RTZ";
        symbol_names_[mgr->get_fprounding_plus_inf()] = "RTP";
        symbol_names_[mgr->get_fprounding_minus_inf()] = "RTN";
    }
    // One row per operator whose text depends on the tag alone. both tells whether the row also
    // holds for SMT-LIB 1; operators with indices are spelled in interpreted_symbol_text.
    struct Op {
        SymbolTag::tag tag;
        const char *text;
        bool both;
    };
    static const Op ops[] = {
        {SymbolTag::EQ, "=", true},
        {SymbolTag::ITE, "ite", true},
        {SymbolTag::BV_CONCAT, "concat", true},
        {SymbolTag::BV_NOT, "bvnot", true},
        {SymbolTag::BV_AND, "bvand", true},
        {SymbolTag::BV_OR, "bvor", true},
        {SymbolTag::BV_XOR, "bvxor", true},
        {SymbolTag::BV_ULT, "bvult", true},
        {SymbolTag::BV_SLT, "bvslt", true},
        {SymbolTag::BV_ULE, "bvule", true},
        {SymbolTag::BV_SLE, "bvsle", true},
        {SymbolTag::BV_COMP, "bvcomp", true},
        {SymbolTag::BV_NEG, "bvneg", true},
        {SymbolTag::BV_ADD, "bvadd", true},
        {SymbolTag::BV_SUB, "bvsub", true},
        {SymbolTag::BV_MUL, "bvmul", true},
        {SymbolTag::BV_UDIV, "bvudiv", true},
        {SymbolTag::BV_SDIV, "bvsdiv", true},
        {SymbolTag::BV_UREM, "bvurem", true},
        {SymbolTag::BV_SREM, "bvsrem", true},
        {SymbolTag::BV_LSHL, "bvshl", true},
        {SymbolTag::BV_LSHR, "bvlshr", true},
        {SymbolTag::BV_ASHR, "bvashr", true},
        {SymbolTag::ARRAY_READ, "select", true},
        {SymbolTag::ARRAY_WRITE, "store", true},
        {SymbolTag::FP_EQ, "fp.eq", false},
        {SymbolTag::FP_LT, "fp.lt", false},
        {SymbolTag::FP_LE, "fp.leq", false},
        {SymbolTag::FP_NEG, "fp.neg", false},
        {SymbolTag::FP_ADD, "fp.add", false},
        {SymbolTag::FP_SUB, "fp.sub", false},
        {SymbolTag::FP_MUL, "fp.mul", false},
        {SymbolTag::FP_DIV, "fp.div", false},
        {SymbolTag::FP_SQRT, "fp.sqrt", false},
        {SymbolTag::FP_ABS, "fp.abs", false},
        {SymbolTag::FP_MIN, "fp.min", false},
        {SymbolTag::FP_MAX, "fp.max", false},
        {SymbolTag::FP_ROUND_TO_INT, "fp.roundToIntegral", false},
        {SymbolTag::FP_AS_IEEEBV, "fp.as_ieee_bv", false},
        {SymbolTag::FP_ISNAN, "fp.isNaN", false},
        {SymbolTag::FP_ISINF, "fp.isInfinite", false},
        {SymbolTag::FP_ISZERO, "fp.isZero", false},
        {SymbolTag::FP_ISSUBNORMAL, "fp.isSubnormal", false},
        {SymbolTag::FP_ISNORMAL, "fp.isNormal", false},
        {SymbolTag::FP_ISNEG, "fp.isNegative", false},
        {SymbolTag::FP_ISPOS, "fp.isPositive", false},
        {SymbolTag::INT_FROM_UBV, "ubv_to_int", false},
        {SymbolTag::INT_FROM_SBV, "sbv_to_int", false},
        {SymbolTag::EXP, "exp", true},
        {SymbolTag::SIN, "sin", true},
        {SymbolTag::LOG, "log", true},
        {SymbolTag::POW, "pow", true},
        {SymbolTag::ASIN, "asin", true},
        {SymbolTag::FORALL, "forall", true},
        {SymbolTag::EXISTS, "exists", true},
    };
    for (const Op &op : ops) {
        // An operator skipped here has no entry, so interpreted_symbol_text falls through to
        // cannot_print. Setting both for a new row thus turns an error into SMT-LIB 1 output.
        if (op.both || !smtlib1) {
            operator_names_[static_cast<int>(op.tag)] = op.text;
        }
    }
}

SmtLibTermPrinter::~SmtLibTermPrinter() {}

SmtLib1TermPrinter::~SmtLib1TermPrinter() {}

bool SmtLibTermPrinter::is_interpreted(const Symbol *s) const
{
    return mgr_->is_interpreted(s);
}

// --- labels and bindings ------------------------------------------------------------

std::string SmtLibTermPrinter::make_label(const Term_ *t)
{
    // A label is a marker, a prefix and the term's id. Term 12 is .def_12 in SMT-LIB 2, or p12
    // with defines_prefix set to p; in SMT-LIB 1 with options and no prefix it is $12 for a
    // formula and ?12 for another term.
    std::string label;
    if (smtlib1_) {
        // SMT-LIB 1 tells formula variables, marked $, from term variables, marked ?. The same
        // Bool test picks flet or let in print_define_start, and the two must agree.
        label = t->symbol->get_output_type() == mgr_->bool_type ? "$" : "?";
    }
    if (options_ && !options_->defines_prefix.empty()) {
        label += options_->defines_prefix;
    } else if (!(smtlib1_ && options_)) {
        label += ".def_";
    }
    label += std::to_string(t->id);
    // A label must not capture a symbol of the same name in the signature, so underscores are
    // added until the name is free. They follow the id, so terms with different ids still get
    // different labels.
    while (mgr_->signature->get_symbol(label.c_str())) {
        label += "_";
    }
    return label;
}

void SmtLibTermPrinter::get_define_label(const Term_ *t, std::string &label)
{
    // A term without arguments leaves label untouched and gets no binding; its own name is as
    // short as a label would be.
    if (t->symbol->arity > 0) {
        label = make_label(t);
    }
}

void SmtLibTermPrinter::print_label_application(std::ostream &out, const std::string &label, const Term_ *,
                                                const std::vector<const Symbol *> &)
{
    // A let-bound name takes no parameters, so the free variables are not needed here.
    out << label;
}

void SmtLibTermPrinter::print_define_start(std::ostream &out, const std::string &label, const Term_ *t)
{
    // Opens a binding up to the place of its value. With print_define_end the SMT-LIB 2 text is
    // (let ((.def_3 value)), and in SMT-LIB 1 it is (let (?3 value), where the parenthesis before
    // let stays open in both.
    out << "(";
    if (smtlib1_ && t->symbol->get_output_type() == mgr_->bool_type) {
        out << "flet";
    } else {
        out << "let";
    }
    out << " ";
    if (!smtlib1_) {
        out << "(";
    }
    out << "(" << label << " ";
    // Counts the let left open, because the following bindings and the formula are nested in it.
    // print_end writes one closing parenthesis for each.
    ++open_bindings_;
}

void SmtLibTermPrinter::print_define_end(std::ostream &out, const Term_ *)
{
    // Closes the binding, and in SMT-LIB 2 also the list around it, but not the let itself.
    out << (smtlib1_ ? ")" : "))") << (line_breaks_ ? "\n" : " ");
}

// --- header, sections, formula -----------------------------------------------------------

void SmtLibTermPrinter::print_start(std::ostream &out)
{
    // print_end resets the count too, but a print that ended in an exception never gets there, and
    // its leftover count would add stray parentheses to the next one.
    open_bindings_ = 0;
    // Each print has to declare the constructors it uses, so the record of an earlier print must
    // not suppress them.
    declared_constructors_.clear();
    if (single_term_mode_) {
        return;
    }
    if (smtlib1_) {
        // The parenthesis opened here encloses the whole benchmark and is closed in print_end.
        out << "(benchmark unnamed\n";
        if (!status_.empty()) {
            out << ":status " << status_ << "\n";
        }
        if (!logic_.empty()) {
            out << ":logic " << logic_ << "\n";
        }
        out << ":source { printed by Parvend }\n";
    } else {
        if (!logic_.empty()) {
            out << "(set-logic " << logic_ << ")\n";
        }
        if (!status_.empty()) {
            out << "(set-info :status " << status_ << ")\n";
        }
        out << "(set-info :source |printed by Parvend|)\n";
    }
}

void SmtLibTermPrinter::print_end(std::ostream &out)
{
    // The lets close first, then the enclosing assert of SMT-LIB 2 or the benchmark of SMT-LIB 1.
    // In single-term mode neither was opened, so just the lets are closed.
    for (int i = 0; i < open_bindings_; ++i) {
        out << ")";
    }
    if (!single_term_mode_) {
        out << (smtlib1_ ? "\n)\n" : ")\n");
    }
    open_bindings_ = 0;
}

void SmtLibTermPrinter::print_define_section_start(std::ostream &out)
{
    if (single_term_mode_) {
        return;
    }
    // The bindings are part of the formula, so the assertion has to be opened before the first let
    // is written.
    out << (smtlib1_ ? "\n:formula\n" : "(assert\n");
}

void SmtLibTermPrinter::print_formula_term(std::ostream &out, const std::string &text, const Term_ *)
{
    if (line_breaks_) {
        if (smtlib1_) {
            out << "\n" << text << "\n";
        } else {
            out << text << "\n";
        }
    } else {
        out << text;
    }
}

// --- terms -------------------------------------------------------------------------------

bool SmtLibTermPrinter::needs_to_real(const Symbol *s, uint64_t i, const Term_ *arg) const
{
    // Parameter i of a function type is component i + 1. The size test must come first, since it
    // keeps the access within bounds for types with fewer components.
    return !smtlib1_ && s->type->components.size() > i + 1 && s->type->components[i + 1] == mgr_->real_type &&
           arg->symbol->get_output_type() == mgr_->int_type;
}

void SmtLibTermPrinter::print_term_and_children(std::ostream &out, const Term_ *t,
                                                const std::vector<std::string> &children)
{
    const Symbol *s = t->symbol;
    // The name is fetched before this term's parenthesis is written, so a symbol that cannot be
    // printed throws without leaving a half-written application.
    std::string name = to_smtlib(s);
    if (s->arity > 0) {
        out << "(";
    }
    out << name;
    const Type *var_sort = nullptr;
    // A quantifier has its variable as child 0 and its body as child 1. The variable goes into a
    // sorted binding list, as in (forall ((x Int)) body), so the general argument loop cannot be
    // used and the closing parenthesis is written here.
    if (mgr_->is_quantifier(s, &var_sort)) {
        out << " ((" << children[0] << " " << to_smtlib(var_sort) << ")) " << children[1] << ")";
        return;
    }
    // Arguments a and b congruent modulo 3 are written ((_ divisible 3) (- a b)): the difference
    // is the one argument that divisible takes.
    bool congr = mgr_->get_tag(s) == SymbolTag::INT_MOD_CONGR;
    if (congr) {
        out << " (-";
    }
    for (uint64_t i = 0; i < s->arity; ++i) {
        if (needs_to_real(s, i, t->children[i])) {
            // SMT-LIB 2 keeps Int and Real apart, so an Int x in a Real sum is written (+ (to_real
            // x) y). The stored term itself is not changed.
            out << " (to_real " << children[i] << ")";
        } else {
            out << " " << children[i];
        }
    }
    if (congr) {
        out << ")";
    }
    if (s->arity > 0) {
        out << ")";
    }
}

// --- declarations ---------------------------------------------------------------------------

void SmtLibTermPrinter::print_symbol_declaration(std::ostream &out, const Symbol *s)
{
    // Interpreted symbols are known to the reader, and bound variables are introduced by their
    // quantifier, so neither may be declared.
    if (single_term_mode_ || is_interpreted(s) || mgr_->is_variable(s)) {
        return;
    }
    // For these names to_smtlib(s) would give the (as ...) form, which is not allowed where a
    // declaration expects a plain symbol.
    std::string name = s->name[0] == '@' ? to_smtlib(std::string(s->name)) : to_smtlib(s);
    if (smtlib1_) {
        out << (s->get_output_type() == mgr_->bool_type ? ":extrapreds ((" : ":extrafuns ((") << name;
        // A Bool constant is declared by name alone, as in :extrapreds ((p)). Asking for its sort
        // would throw in SMT-LIB 1. A function f from Int to Int gives :extrafuns ((f Int Int)).
        if (s->type != mgr_->bool_type) {
            out << " " << to_smtlib(s->type);
        }
        out << "))\n";
        return;
    }
    out << "(declare-fun " << name;
    std::vector<const Type *> args;
    const Type *result = nullptr;
    if (mgr_->is_function_type(s->type, &args, &result)) {
        out << " (";
        for (size_t i = 0; i < args.size(); ++i) {
            out << (i ? " " : "") << to_smtlib(args[i]);
        }
        out << ") " << to_smtlib(result) << ")\n";
    } else {
        // A constant is declared as a function with an empty parameter list, as in (declare-fun c
        // () Int).
        out << " () " << to_smtlib(s->type) << ")\n";
    }
}

void SmtLibTermPrinter::print_type_declaration(std::ostream &out, const Type *tp)
{
    // This return also skips the storing of names, so in single-term mode to_smtlib spells the
    // sorts without help from a declaration.
    if (single_term_mode_) {
        return;
    }
    if (tp == mgr_->bool_type || tp == mgr_->real_type || tp == mgr_->int_type ||
        tp == mgr_->get_fprounding_type() || mgr_->is_bv_type(tp) || mgr_->is_fp_type(tp) ||
        (tp->components.size() == 3 && tp->components[0] == mgr_->array_ctor_type)) {
        return;
    }
    if (!tp->components.empty()) {
        // An instance of a sort with parameters: its constructor is
        // declared once per print, with the instance's arity. The name of
        // an instance is not a simple name; asking for it would end the
        // print, and a traced script with (declare-sort S 1) and
        // (declare-fun x () (S U)) would replay with nothing declared over
        // S and answer sat.
        const Type *ctor = tp->components[0];
        if (!smtlib1_ && ctor->components.empty() && declared_constructors_.insert(ctor).second) {
            std::string name = "|" + ctor->get_name() + "|";
            // Component 0 is the constructor itself, so the arity is one less than the number of
            // components: an instance S U has two and gives (declare-sort |S| 1).
            out << "(declare-sort " << name << " " << tp->components.size() - 1 << ")\n";
            sort_names_[ctor] = name;
        }
        return;
    }
    TermManager::SymbolSet values;
    bool is_enum = mgr_->is_enum_type(tp, &values);
    if (smtlib1_) {
        if (is_enum) {
            throw error("can't print enum type " + tp->to_str() + " in SMT-LIB format");
        }
        // U is known to every SMT-LIB 1 reading, which refuses a second
        // declaration: a benchmark over U with ":extrasorts (U)" could not
        // be read back.
        // The name is spelled like a symbol: a sort named "a b" written
        // as it stands would read as two sorts a and b.
        if (tp->get_name() != "U") {
            out << ":extrasorts (" << to_smtlib(tp->get_name()) << ")\n";
        }
        // The rewritten name is stored so that later symbol declarations refer to the sort exactly
        // as declared. It is stored for U too, although U gets no declaration.
        sort_names_[tp] = to_smtlib(tp->get_name());
        return;
    }
    std::string name = "|" + tp->get_name() + "|";
    if (is_enum) {
        std::vector<const Symbol *> vals;
        for (const Symbol *v : values) {
            vals.push_back(v);
        }
        // A hash set gives no dependable order. Sorting by symbol id makes the list of values the
        // same for the same ids.
        trux::sortimpl::sort(vals.data(), vals.size(), symbol_lt);
        out << "(declare-enum-sort " << name << " (";
        for (size_t i = 0; i < vals.size(); ++i) {
            out << (i ? " " : "") << to_smtlib(vals[i]);
        }
        out << "))\n";
    } else {
        out << "(declare-sort " << name << " 0)\n";
    }
    sort_names_[tp] = name;
}

void SmtLibTermPrinter::print_single_term(std::ostream &out, const Term_ *t, bool line_breaks)
{
    // The guard is set up before the flags change and holds a copy of the old line_breaks_, so the
    // printer returns to normal output even when print_formula throws on a symbol it cannot spell.
    ScopeGuard restore{[this, saved = line_breaks_] {
        line_breaks_ = saved;
        single_term_mode_ = false;
    }};
    // With this flag the hooks leave out header, declarations and assertion, so just the term with
    // its let bindings is written.
    single_term_mode_ = true;
    line_breaks_ = line_breaks;
    print_formula(out, t);
}

} // namespace trux
