// SMT-LIB 1 reader: the sort table, the benchmark's sections and the term
// builder calls of the grammar, with the scanner's line added to messages.
#include "smt/parser/smtlib1parser.h"

#include "smt/parser/smtlibtermparser.h"
#include "smt/terms/termmanager.h"

namespace trux {

// The sort table, the section values and the scratch vectors belong to the reader; terms are built
// by builder_, which the reader owns. The destructor deletes it, and copying is disabled in the
// class, so it is deleted once. reset() fills the sort table before the first sort lookup.
SmtLib1Parser::SmtLib1Parser(TermManager *mgr) : mgr_(mgr), builder_(new SmtLibTermParser(mgr, true))
{
    reset();
}

SmtLib1Parser::~SmtLib1Parser()
{
    delete builder_;
}

// Returns the reader to the state before any benchmark. Symbols and sorts already made in the term
// manager stay there; only the reader's own records are dropped.
void SmtLib1Parser::reset()
{
    formula_ = nullptr;
    assumptions_.clear();
    logic_.clear();
    status_ = 0;
    sorts_.clear();
    sorts_["Int"] = mgr_->int_type;
    sorts_["Real"] = mgr_->real_type;
    // Without a logic that says otherwise, a plain Array maps Int to Int. handle_logic() replaces
    // this entry for QF_AX.
    sorts_["Array"] = mgr_->get_array_type(mgr_->int_type, mgr_->int_type);
    sorts_["U"] = mgr_->get_simple_type("U");
}

// Starts from reset(), so one reader can read several benchmarks in turn. The grammar calls back
// into the handle_ and make_ methods, which leave their results in formula_ and assumptions_;
// these are conjoined once the grammar returns.
const Term_ *SmtLib1Parser::parse(std::istream &in)
{
    reset();
    SmtLib1ScannerInput input;
    input.in = &in;
    void *scanner = nullptr;
    if (trux_smtlib1_parser_lex_init(&scanner) != 0) {
        throw std::bad_alloc();
    }
    trux_smtlib1_parser_set_extra(&input, scanner);
    scanner_ = scanner;
    // Runs on the normal return and when the grammar throws. It is declared after input, so the
    // scanner is destroyed while the input it refers to still exists. Clearing scanner_ keeps
    // raise_error() from asking a destroyed scanner for its line.
    struct Cleanup {
        SmtLib1Parser *self;
        void *scanner;
        ~Cleanup()
        {
            trux_smtlib1_parser_lex_destroy(scanner);
            self->scanner_ = nullptr;
        }
    } cleanup{this, scanner};
    trux_smtlib1_parser_parse(scanner, this);
    // A benchmark without :formula counts as true, so the result is then the conjunction of its
    // assumptions alone.
    const Term_ *result = formula_ ? formula_ : mgr_->true_term;
    for (const Term_ *a : assumptions_) {
        result = mgr_->make_and(result, a);
    }
    return result;
}

void SmtLib1Parser::raise_error(const std::string &msg)
{
    if (scanner_) {
        throw ParserInterface::error(msg + " (line: " + std::to_string(trux_smtlib1_parser_get_lineno(scanner_)) +
                                     ")");
    }
    throw ParserInterface::error(msg);
}

void SmtLib1Parser::handle_logic(const std::string &name)
{
    logic_ = name;
    // Index and Element become named sorts, and Array is redefined over them. Sorts are looked up
    // by name when used, so this affects only the sections read after :logic.
    if (name == "QF_AX") {
        const Type *index = mgr_->get_simple_type("Index");
        const Type *element = mgr_->get_simple_type("Element");
        sorts_["Index"] = index;
        sorts_["Element"] = element;
        sorts_["Array"] = mgr_->get_array_type(index, element);
    }
}

// The numbers are those of ParserInterface::Status, which get_status() returns as an int. A
// benchmark that gives no status keeps the 0 set by reset().
void SmtLib1Parser::handle_status(const std::string &text)
{
    if (text == "unsat") {
        status_ = 1;
    } else if (text == "sat") {
        status_ = 2;
    } else if (text == "unknown") {
        status_ = 0;
    } else {
        raise_error("unrecognized status: " + text);
    }
}

void SmtLib1Parser::handle_extrasort(const std::string &name)
{
    // The names loaded by reset() and handle_logic() count as present too, so a benchmark cannot
    // replace them.
    if (sorts_.find(name) != sorts_.end()) {
        raise_error("a sort with name `" + name + "' is already present");
    }
    sorts_[name] = mgr_->get_simple_type(name);
}

const Symbol *SmtLib1Parser::handle_declaration(const std::string &name, const Type *sort)
{
    return mgr_->make_symbol(name, sort);
}

const Type *SmtLib1Parser::make_bool_sort()
{
    return mgr_->bool_type;
}

const Type *SmtLib1Parser::make_sort(const std::string &name)
{
    auto it = sorts_.find(name);
    if (it == sorts_.end()) {
        raise_error("unknown sort: " + name);
    }
    return it->second;
}

const Type *SmtLib1Parser::make_sort(const std::string &name, int width)
{
    if (name != "BitVec") {
        raise_error("only BitVec sort can have a width");
    }
    return mgr_->get_bv_type(static_cast<unsigned long>(width));
}

const Type *SmtLib1Parser::make_sort(const std::string &name, int width1, int width2)
{
    if (name != "Array") {
        raise_error("only Array sort can have [w1:w2] widths");
    }
    return mgr_->get_array_type(mgr_->get_bv_type(static_cast<unsigned long>(width1)),
                                mgr_->get_bv_type(static_cast<unsigned long>(width2)));
}

// The last sort is the result and those before it are the arguments: Int, Int, Bool gives a
// function from two Ints to Bool. A single sort stands for itself, which makes the declared symbol
// a constant.
const Type *SmtLib1Parser::make_sort(const std::vector<const Type *> &sorts)
{
    if (sorts.empty()) {
        raise_error("parse error");
    }
    if (sorts.size() == 1) {
        return sorts[0];
    }
    std::vector<const Type *> args(sorts.begin(), sorts.end() - 1);
    return mgr_->get_function_type(args, sorts.back());
}

void SmtLib1Parser::handle_formula(const Term_ *t)
{
    if (formula_) {
        raise_error("only one :formula section can be present");
    }
    if (t->symbol->get_output_type() != mgr_->bool_type) {
        raise_error("formula must be a predicate (term: " + t->to_shallow_str() + ")");
    }
    formula_ = t;
}

void SmtLib1Parser::handle_assumption(const Term_ *t)
{
    if (t->symbol->get_output_type() != mgr_->bool_type) {
        raise_error("assumptions must be predicates (term: " + t->to_shallow_str() + ")");
    }
    assumptions_.push_back(t);
}

namespace {
// Runs f; a solver exception is raised again with the reader's line.
template <class F>
auto line_wrapped(SmtLib1Parser *reader, F f) -> decltype(f())
{
    try {
        return f();
    } catch (const Exception &e) {
        // raise_error() does not return, so the handler needs no value. Exceptions of other types,
        // such as std::bad_alloc, pass through unchanged.
        reader->raise_error(e.what());
    }
}
} // namespace

void SmtLib1Parser::push_define_namespace()
{
    builder_->push_let_namespace(false);
}

void SmtLib1Parser::define_symbol(const std::string &name, const Term_ *t)
{
    line_wrapped(this, [&] {
        builder_->define_let_binding(name, t, false);
        return 0;
    });
}

void SmtLib1Parser::pop_define_namespace()
{
    line_wrapped(this, [&] {
        builder_->pop_let_namespace(false);
        return 0;
    });
}

const Term_ *SmtLib1Parser::make_term(const std::string &name)
{
    // indices_ and no_args_ are scratch vectors kept between calls. An earlier call with index 3
    // leaves that 3 in indices_, so each overload sets the vector afresh before the builder sees
    // it.
    indices_.clear();
    no_args_.clear();
    return line_wrapped(this, [&] { return builder_->make_term(name, nullptr, indices_, no_args_); });
}

const Term_ *SmtLib1Parser::make_term(const std::string &name, const std::vector<const Term_ *> &args)
{
    indices_.clear();
    return line_wrapped(this, [&] { return builder_->make_term(name, nullptr, indices_, args); });
}

const Term_ *SmtLib1Parser::make_term(const std::string &name, const QNumber &index,
                                      const std::vector<const Term_ *> &args)
{
    indices_.assign(1, index);
    return line_wrapped(this, [&] { return builder_->make_term(name, nullptr, indices_, args); });
}

const Term_ *SmtLib1Parser::make_term(const std::string &name, const QNumber &index1, const QNumber &index2,
                                      const std::vector<const Term_ *> &args)
{
    indices_.clear();
    indices_.push_back(index1);
    indices_.push_back(index2);
    return line_wrapped(this, [&] { return builder_->make_term(name, nullptr, indices_, args); });
}

const Term_ *SmtLib1Parser::make_number_term(const std::string &text)
{
    return line_wrapped(this, [&] { return builder_->make_number_term(text, 10); });
}

const Term_ *SmtLib1Parser::make_number_term(const std::string &digits, int width, unsigned base)
{
    return line_wrapped(this, [&] {
        return builder_->make_number_term(digits, static_cast<unsigned long>(width), base);
    });
}

} // namespace trux
