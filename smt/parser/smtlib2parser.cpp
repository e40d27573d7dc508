// SMT-LIB 2 script reader: the script loop, declarations, definitions,
// annotations, quantifiers and the sort half (built-in, declared, defined
// and parametric sorts).
#include "smt/parser/smtlib2parser.h"

#include "smt/parser/smtlib2grammar_support.h"
#include "smt/parser/smtlib2scanner.h"
#include "smt/parser/smtlibtermparser.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"

#include <algorithm>
#include <cctype>
#include "base/Sort.h"

namespace trux {

// builder_ resolves names and builds terms, while this class keeps the sorts, the annotations and
// the collected assertions. record_named affects only whether annotate_term() also lists named
// terms for parse_named(); the names are bound either way.
SmtLib2Parser::SmtLib2Parser(TermManager *mgr, bool record_named)
    : mgr_(mgr), builder_(new SmtLibTermParser(mgr, false)), record_named_(record_named)
{
    init_builtin_sorts(builtin_sorts_, mgr_);
}

SmtLib2Parser::~SmtLib2Parser()
{
    delete builder_;
}

void SmtLib2Parser::init_builtin_sorts(hsh::HashMap<std::string, const Type *> &table, TermManager *mgr)
{
    table["Bool"] = mgr->bool_type;
    table["Int"] = mgr->int_type;
    table["Real"] = mgr->real_type;
    table["RoundingMode"] = mgr->get_fprounding_type();
    // The second width is the stored significand, without the hidden bit. Float32 is (8, 23) here
    // and (_ FloatingPoint 8 24) in a script; make_sort() subtracts the one, so both ask for the
    // same format.
    table["Float16"] = mgr->get_fp_type(5, 10);
    table["Float32"] = mgr->get_fp_type(8, 23);
    table["Float64"] = mgr->get_fp_type(11, 52);
    table["Float128"] = mgr->get_fp_type(15, 112);
}

int SmtLib2Parser::current_line() const
{
    return scanner_ ? trux_smtlib2_parser_get_lineno(scanner_) : 0;
}

// Reads commands one by one until the input ends or stop_ is set. Each grammar call reads one
// command and calls back into this reader, which changes its state as the commands come.
void SmtLib2Parser::run(std::istream &in)
{
    ScannerInput input;
    input.in = &in;
    input.text_buffer = text_buffer;
    text_buffer[0] = 0;
    void *scanner = nullptr;
    if (trux_smtlib2_parser_lex_init(&scanner) != 0) {
        throw std::bad_alloc();
    }
    trux_smtlib2_parser_set_extra(&input, scanner);
    // The scanner in use before is kept and put back by Cleanup, so a run started inside another
    // one gives the outer run its scanner back, and with it the line numbers of its messages.
    void *outer = scanner_;
    scanner_ = scanner;
    stop_ = false;
    struct Cleanup {
        SmtLib2Parser *self;
        void *scanner, *outer;
        ~Cleanup()
        {
            trux_smtlib2_parser_lex_destroy(scanner);
            self->scanner_ = outer;
            // Byte 0 marks the buffer as in use. An exception can leave a token parked there;
            // without this the mark would outlive the scanner that set it.
            self->text_buffer[0] = 0;
        }
    } cleanup{this, scanner, outer};
    while (!input.at_eof && !stop_) {
        // Counted before the command is read, so everything done within one command sees the same
        // number. declare_sort() and define_sort() rely on this to recognise sorts made by the
        // command in progress.
        ++commands_run_;
        trux_smtlib2_parser_parse(scanner, this);
    }
}

// Only the assertions are emptied. Declarations, definitions, sorts and annotations from earlier
// reads stay in force. The result refers to the reader's own list, which the next read replaces.
const std::vector<const Term_ *> &SmtLib2Parser::parse_list(std::istream &in)
{
    parsed_terms_.clear();
    run(in);
    return parsed_terms_;
}

// A single assertion is returned as it is. Otherwise the assertions are conjoined in script order
// starting from true, so a script without assertions gives true.
const Term_ *SmtLib2Parser::parse(std::istream &in)
{
    parse_list(in);
    if (parsed_terms_.size() == 1) {
        return parsed_terms_[0];
    }
    const Term_ *r = mgr_->make_constant(mgr_->true_symbol);
    for (const Term_ *t : parsed_terms_) {
        r = mgr_->make_and(r, t);
    }
    return r;
}

// The names are those that annotate_term() recorded, so the list gains nothing if the reader was
// built without record_named. This call does not empty the list before reading.
const std::vector<SmtLib2Parser::NamedTerm> &SmtLib2Parser::parse_named(std::istream &in)
{
    parse_list(in);
    return named_terms_;
}

const SmtLib2AbstractParser::AttributeList *SmtLib2Parser::get_annotations(const Term_ *t) const
{
    auto it = annotations_.find(t);
    return it == annotations_.end() ? nullptr : &it->second;
}

// out is replaced, not extended. A term appears once however often it was annotated, since
// annotations_ keeps one entry for each term.
void SmtLib2Parser::get_annotated_terms(std::vector<const Term_ *> &out) const
{
    out.clear();
    out.reserve(annotations_.size());
    for (const auto &a : annotations_) {
        out.push_back(a.first);
    }
    // Increasing term id: the order in which the terms were created.
    trux::sortimpl::sort(out.data(), out.size(), term_lt);
}

void SmtLib2Parser::raise(const std::exception &e)
{
    if (scanner_) {
        throw Exception(std::string(e.what()) + " (line: " + std::to_string(current_line()) + ")", true);
    }
    throw std::exception();
}

void SmtLib2Parser::handle_error(const char *msg)
{
    raise(ParserInterface::error(msg));
}

void SmtLib2Parser::unsupported(const std::string &command)
{
    raise(ParserInterface::error("unsupported command: " + command));
}

// The first logic clears logic_settable_, after which a further set-logic is an error and logic_
// keeps its value.
void SmtLib2Parser::set_logic(const std::string &name)
{
    if (!logic_settable_) {
        raise(ParserInterface::error("set-logic is invalid at this point"));
    }
    logic_ = name;
    logic_settable_ = false;
}

bool SmtLib2Parser::names_a_numeral(const std::string &name)
{
    // An optional minus sign is skipped, then a digit must follow, and the rest may hold only
    // digits, / and _. So 5, -5 and 1/2 are numerals, while a lone -, /2 and 5a are not. The empty
    // name fails the size test before any character is read.
    const size_t d = !name.empty() && name[0] == '-' ? 1 : 0;
    return name.size() > d && std::isdigit(static_cast<unsigned char>(name[d])) &&
           name.find_first_not_of("0123456789/_", d) == std::string::npos;
}


const Symbol *SmtLib2Parser::declare_function(const std::string &name, const Type *sort)
{
    if (builder_->is_builtin(name)) {
        raise(ParserInterface::error("`" + name + "' is a built-in function"));
    }
    if (builder_->is_predefined(name)) {
        // A script's own declaration hides the predefined constant: refused,
        // (declare-fun pi () Real) (assert (= pi 3.0)) went on with the
        // transcendental pi and answered unsat.
        builder_->drop_predefined(name);
    }
    if (builder_->get_binding(name)) {
        raise(ParserInterface::error("`" + name + "' is already defined"));
    }
    // Numerals are symbols named by their text: a declared |5| would be
    // taken for the numeral 5, or 5 for it (after (declare-fun |1/2| () Real)
    // the numeral 1/2 could no longer be made).
    if (names_a_numeral(name)) {
        raise(ParserInterface::error("`" + name + "' cannot be declared: it is the name of a numeral"));
    }
    // Names beginning with @ are the solver's abstract values in models: a
    // declared |@a| came out of get-model as (define-fun (as @a U) ...).
    if (!name.empty() && name[0] == '@') {
        raise(ParserInterface::error("`" + name + "' cannot be declared: names beginning with @ are reserved"));
    }
    // Reached only after every check above has passed, so a refused name creates no symbol.
    return mgr_->make_symbol(name, sort);
}

// A definition whose body does not have the declared sort would silently
// give the name another sort than the script says: refused (an integer
// body may define a real, Int being a subtype of Real). Accepted,
// (define-fun k () Bool 3) (assert (> k 2)) answered sat.
void SmtLib2Parser::check_definition_sort(const std::string &name, const Type *sort, const Term_ *body)
{
    const Type *has = body->symbol->get_output_type();
    // A null sort means that there is nothing to compare. The subtype test goes one way: an Int
    // body may define a Real, but a Real body for an Int is refused.
    if (!sort || has == sort || mgr_->is_subtype(has, sort)) {
        return;
    }
    SmtLibTermPrinter printer(false, mgr_, nullptr, "", "");
    raise(ParserInterface::error("sort mismatch in the definition of `" + name + "': the body has sort " +
                                 printer.type_to_smtlib(has) + ", not " + printer.type_to_smtlib(sort)));
}

// The declared sort serves for the check alone; the name is bound to the body exactly as given.
// annotate_term() also comes through here, passing the term's own sort, so its check succeeds.
void SmtLib2Parser::define_function(const std::string &name, const Type *sort, const Term_ *body)
{
    check_definition_sort(name, sort, body);
    builder_->define_binding(name, body);
}

void SmtLib2Parser::define_function(const std::string &name, const std::vector<const Term_ *> &params,
                                    const Type *sort, const Term_ *body)
{
    // A definition with an empty parameter list is bound as a plain term, the same as one made
    // through the overload without parameters.
    if (params.empty()) {
        define_function(name, sort, body);
    } else {
        check_definition_sort(name, sort, body);
        builder_->define_binding(name, params, body);
    }
}

void SmtLib2Parser::push(int)
{
    unsupported("push");
}

void SmtLib2Parser::pop(int)
{
    unsupported("pop");
}

// Asserting only collects the term, in script order, for parse() and parse_list(); nothing is
// solved here.
void SmtLib2Parser::assert_formula(const Term_ *t)
{
    parsed_terms_.push_back(t);
}

// The reader keeps no scopes itself. Let namespaces, let bindings and bound variables all go to
// the same builder that make_term() uses.
void SmtLib2Parser::push_let_namespace(bool params)
{
    builder_->push_let_namespace(params);
}

void SmtLib2Parser::pop_let_namespace(bool params)
{
    builder_->pop_let_namespace(params);
}

void SmtLib2Parser::begin_let_bindings()
{
    builder_->begin_let_bindings();
}

void SmtLib2Parser::end_let_bindings()
{
    builder_->end_let_bindings();
}

void SmtLib2Parser::push_bound_variable(const std::string &name, const Term_ *var)
{
    builder_->push_bound_variable(name, var);
}

void SmtLib2Parser::pop_bound_variables(unsigned n)
{
    builder_->pop_bound_variables(n);
}

// The shorter overloads fill in empty lists and end in the four-argument one, so a class that
// overrides that one sees every term built by name. The two empty vectors are shared members,
// cleared before use.
const Term_ *SmtLib2Parser::make_term(const std::string &name, const Type *sort)
{
    empty_indices_.clear();
    empty_args_.clear();
    return make_term(name, sort, empty_indices_, empty_args_);
}

const Term_ *SmtLib2Parser::make_term(const std::string &name, const Type *sort, const std::vector<QNumber> &indices)
{
    empty_indices_.clear();
    empty_args_.clear();
    return make_term(name, sort, indices, empty_args_);
}

const Term_ *SmtLib2Parser::make_term(const std::string &name, const Type *sort,
                                      const std::vector<const Term_ *> &args)
{
    empty_indices_.clear();
    empty_args_.clear();
    return make_term(name, sort, empty_indices_, args);
}

const Term_ *SmtLib2Parser::make_term(const std::string &name, const Type *sort, const std::vector<QNumber> &indices,
                                      const std::vector<const Term_ *> &args)
{
    return builder_->make_term(name, sort, indices, args);
}

const Term_ *SmtLib2Parser::make_number_term(const std::string &text)
{
    return builder_->make_number_term(text, 10);
}

const Term_ *SmtLib2Parser::make_number_term(const std::string &digits, unsigned long width, unsigned base)
{
    return builder_->make_number_term(digits, width, base);
}

const Term_ *SmtLib2Parser::make_fresh_variable(const Type *sort)
{
    return builder_->make_fresh_variable(sort);
}

const Term_ *SmtLib2Parser::make_named_variable(const std::string &name, const Type *sort)
{
    return builder_->make_named_variable(name, sort);
}

const Term_ *SmtLib2Parser::make_quantifier_term(const char *q, const std::vector<const Term_ *> &vars,
                                                 const Term_ *body)
{
    const Term_ *r = body;
    // Wraps from the last variable to the first, which leaves the first outermost: for x and y it
    // builds the quantifier over x around the one over y. Each step binds one variable. With no
    // variables the body comes back unchanged.
    for (size_t i = vars.size(); i-- > 0;) {
        r = make_term(q, mgr_->bool_type, std::vector<const Term_ *>{vars[i], r});
    }
    if (!vars.empty()) {
        // The variables' scope ends here, once the term is built, so the caller must have pushed
        // exactly these variables and must not pop them again.
        pop_bound_variables(static_cast<unsigned>(vars.size()));
    }
    return r;
}

const Term_ *SmtLib2Parser::make_forall_term(const std::vector<const Term_ *> &vars, const Term_ *body)
{
    return make_quantifier_term("forall", vars, body);
}

const Term_ *SmtLib2Parser::make_exists_term(const std::vector<const Term_ *> &vars, const Term_ *body)
{
    return make_quantifier_term("exists", vars, body);
}

void SmtLib2Parser::annotate_term(const Term_ *t, const AttributeList &attrs)
{
    for (const auto &a : attrs) {
        // Only :named has an effect while reading. Other attributes are just stored for
        // get_annotations().
        if (a.first != ":named") {
            continue;
        }
        const Term_ *b = builder_->get_binding(a.second);
        // An unused name is bound to the term, and listed if names are recorded. Giving the same
        // term the same name again is accepted and not listed twice; the same name on a different
        // term is an error.
        if (!b) {
            define_function(a.second, t->symbol->get_output_type(), t);
            if (record_named_) {
                named_terms_.push_back(NamedTerm{a.second, t});
            }
        } else if (b != t) {
            raise(ParserInterface::error("name `" + a.second + "' already used"));
        }
    }
    // Attributes are stored after the names have been checked, so a clash leaves the stored list
    // unchanged. Repeated annotations of a term add up in the order they were read.
    AttributeList &l = annotations_[t];
    l.insert(l.end(), attrs.begin(), attrs.end());
}

void SmtLib2Parser::define_let_binding(const std::string &name, const Term_ *t, bool params)
{
    builder_->define_let_binding(name, t, params);
}

void SmtLib2Parser::internal_set_parsed_terms(const std::vector<const Term_ *> &terms)
{
    // Replaces the collected assertions instead of adding to them. The list may be the reader's
    // own, as returned by parse_list(), and then there is nothing to do.
    if (&terms != &parsed_terms_) {
        parsed_terms_ = terms;
    }
}

// --- sorts --------------------------------------------------------------------

const Type *SmtLib2Parser::placeholder(unsigned long i, bool create)
{
    // The stream is reused, so its old text must go first; otherwise placeholder 2, asked for
    // after placeholder 1, would be named 12.
    placeholder_name_.str(std::string());
    placeholder_name_ << i;
    // The second argument asks for a lookup only: without create, a placeholder that was never
    // made comes back null instead of being added.
    return mgr_->get_simple_type(placeholder_name_.str(), !create);
}

void SmtLib2Parser::declare_sort(const std::string &name, unsigned long arity)
{
    if (arity == 0) {
        // Must be asked before the next line, which creates the sort if it is missing. Only a sort
        // that is new gets recorded, so define_sort() will not free one that was there earlier.
        bool existed = mgr_->get_simple_type(name, true) != nullptr;
        const Type *t = mgr_->get_simple_type(name);
        if (!existed) {
            created_in_command_[t] = commands_run_;
        }
        return;
    }
    if (arity > max_sort_arity) {
        raise(ParserInterface::error("arity of sort " + name + " too large: " + std::to_string(arity)));
    }
    // The template is the sort's name followed by its numbered placeholders. A sort Pair of arity
    // 2 is stored as the compound Pair 1 2, and make_parametric_sort() later puts the actual sorts
    // in place of 1 and 2.
    std::vector<const Type *> comps{mgr_->get_simple_type(name)};
    for (unsigned long i = 1; i <= arity; ++i) {
        comps.push_back(placeholder(i, true));
    }
    parametric_sorts_[name] = ParametricType(mgr_, mgr_->get_compound_type(comps), arity);
}

const Type *SmtLib2Parser::declare_enum_sort(const std::string &name, const std::vector<std::string> &values)
{
    return mgr_->get_enum_type(name, values);
}

void SmtLib2Parser::define_sort(const std::string &name, const std::vector<const Type *> &params, const Type *body)
{
    mgr_->get_simple_type(name);
    if (params.empty()) {
        // Without parameters the body itself is the template, and make_sort() returns it directly,
        // which makes the name an alias.
        parametric_sorts_[name] = ParametricType(mgr_, body, 0);
        return;
    }
    hsh::HashMap<const Type *, const Type *> map;
    for (size_t i = 0; i < params.size(); ++i) {
        // Maps each parameter to the placeholder of its position. With Pair of arity 2, defining
        // Twin over T as (Pair T T) maps T to 1 and stores Pair 1 1; (Twin Int) then gives Pair
        // Int Int.
        map.insert({params[i], placeholder(i + 1, true)});
    }
    ParametricType p(mgr_, ParametricType(mgr_, body, params.size()).instantiate(map), params.size());
    parametric_sorts_[name] = p;
    for (const Type *t : params) {
        auto it = created_in_command_.find(t);
        // Frees parameter sorts that were made for this command alone; a sort of the same name
        // declared earlier has an older number and stays. This must follow the instantiation
        // above, which still reads them. Erasing the record before freeing leaves no dangling key,
        // and a parameter listed twice is not found the second time.
        if (it != created_in_command_.end() && it->second == commands_run_) {
            created_in_command_.erase(it);
            mgr_->free_type(t);
        }
    }
}

// The order of lookup matters. Built-in sorts come first, so a script cannot hide them. Defined
// sorts come before simple ones because define_sort() also registers a simple sort under the
// defined name, which would otherwise be found in place of the body.
const Type *SmtLib2Parser::make_sort(const std::string &name)
{
    auto b = builtin_sorts_.find(name);
    if (b != builtin_sorts_.end()) {
        return b->second;
    }
    auto p = parametric_sorts_.find(name);
    if (p != parametric_sorts_.end()) {
        // A sort declared with parameters cannot stand alone: with Pair of arity 2, a bare Pair is
        // an error.
        if (p->second.nparams != 0) {
            raise(ParserInterface::error("wrong number of parameters for sort " + name));
        }
        return p->second.templ;
    }
    // Looks up without creating, so a misspelt name is reported instead of becoming a new sort.
    if (const Type *t = mgr_->get_simple_type(name, true)) {
        return t;
    }
    raise(ParserInterface::error("undeclared sort " + name));
}

const Type *SmtLib2Parser::make_sort(const std::string &name, const std::vector<unsigned> &indices)
{
    if (name == "BitVec" && indices.size() == 1) {
        return mgr_->get_bv_type(indices[0]);
    }
    // The significand width counts the hidden bit: a width of 0 has no
    // stored width to give (s - 1 would wrap around to a format no search
    // ends on). Other small widths are the term manager's to refuse.
    if (name == "FloatingPoint" && indices.size() == 2 && indices[1] > 0) {
        return mgr_->get_fp_type(indices[0], indices[1] - 1);
    }
    // Also reached when a known name has the wrong number of indices: (_ BitVec 8 8) is reported
    // as unknown indexed sort BitVec 8 8.
    std::string msg = "Unknown indexed sort " + name;
    for (unsigned i : indices) {
        msg += " " + std::to_string(i);
    }
    raise(ParserInterface::error(msg));
}

const Type *SmtLib2Parser::make_parametric_sort(const std::string &name, const std::vector<const Type *> &args)
{
    if (args.empty()) {
        raise(ParserInterface::error("parse error"));
    }
    // Array is handled before the table, so an entry of that name in parametric_sorts_ is not
    // consulted here.
    if (name == "Array") {
        if (args.size() != 2) {
            raise(ParserInterface::error("wrong number of parameters for sort Array"));
        }
        return mgr_->get_array_type(args[0], args[1]);
    }
    auto p = parametric_sorts_.find(name);
    if (p == parametric_sorts_.end()) {
        raise(ParserInterface::error("sort " + name + " is not parametric"));
    }
    // Also refuses arguments for an alias defined without parameters, whose count is 0. It must
    // precede the loop below: placeholders are known to exist only up to nparams, and a lookup
    // beyond that could give a null key.
    if (p->second.nparams != args.size()) {
        raise(ParserInterface::error("wrong number of parameters for sort " + name));
    }
    hsh::HashMap<const Type *, const Type *> map;
    for (size_t i = 0; i < args.size(); ++i) {
        map.insert({placeholder(i + 1, false), args[i]});
    }
    return p->second.instantiate(map);
}

// The last sort is the result and the others are the arguments: Int, Real, Bool is a function from
// Int and Real to Bool. A lone sort is returned as it is, for constants.
const Type *SmtLib2Parser::make_function_sort(const std::vector<const Type *> &sorts)
{
    if (sorts.empty()) {
        raise(ParserInterface::error("parse error"));
    }
    if (sorts.size() == 1) {
        return sorts[0];
    }
    return mgr_->get_function_type(std::vector<const Type *>(sorts.begin(), sorts.end() - 1), sorts.back());
}

// Rebuilds the template bottom-up with an explicit stack, so deeply nested sorts do not use up the
// call stack. With 1 mapped to Int and 2 to Bool, Pair 1 2 first gets images for its components
// and is then built as Pair Int Bool.
const Type *SmtLib2AbstractParser::ParametricType::instantiate(
    const hsh::HashMap<const Type *, const Type *> &map) const
{
    // The cache starts as a copy of the map, so a mapped sort counts as finished and is replaced
    // whole, without a look inside. The caller's map is not changed.
    hsh::HashMap<const Type *, const Type *> cache(map);
    const Type *app = mgr->universe->get_application_type();
    std::vector<const Type *> stack{templ};
    while (!stack.empty()) {
        const Type *m = stack.back();
        // A component used twice in one sort can be pushed twice before it is finished; its second
        // entry is simply dropped here.
        if (cache.find(m) != cache.end()) {
            stack.pop_back();
            continue;
        }
        // A sort without components that is not in the map, such as Int or the name Pair itself,
        // stays as it is.
        if (m->components.empty()) {
            cache[m] = m;
            stack.pop_back();
            continue;
        }
        // Function sorts carry a marker as their first component. It is skipped, because
        // get_function_type() takes only the arguments and the result.
        bool is_fun = m->components[0] == app;
        size_t first = is_fun ? 1 : 0;
        bool ready = true;
        for (size_t i = first; i < m->components.size(); ++i) {
            if (cache.find(m->components[i]) == cache.end()) {
                stack.push_back(m->components[i]);
                ready = false;
            }
        }
        // The sort stays on the stack below its unfinished components and is visited again once
        // they have images.
        if (!ready) {
            continue;
        }
        stack.pop_back();
        std::vector<const Type *> images;
        for (size_t i = first; i < m->components.size(); ++i) {
            images.push_back(cache[m->components[i]]);
        }
        if (is_fun) {
            // The last image is the result sort and the remaining ones are the arguments, in their
            // original order.
            const Type *result = images.back();
            images.pop_back();
            cache[m] = mgr->get_function_type(images, result);
        } else {
            cache[m] = mgr->get_compound_type(images);
        }
    }
    // The template leaves the stack only together with a cache entry, so its image is present once
    // the loop ends.
    return cache[templ];
}

} // namespace trux
