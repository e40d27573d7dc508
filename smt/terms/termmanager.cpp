// Term manager: construction, the standard signature, types, symbols,
// variables and the type-checked term path.
#include "smt/terms/termmanager.h"

#include <cstring>

namespace trux {

// Creates types in a universe, names in a signature and term nodes in a bank, and keeps tables
// that classify symbols and types by pointer. The first character of a name also classifies it: a
// backquote marks a built-in symbol and an apostrophe a variable, which is why make_symbol refuses
// both. make_term checks the arguments, offers the application to an installed simplifier and
// otherwise takes the node from the bank. scratch_types, scratch_args, name_stream and op_name are
// shared between calls, so each user resets them first and one manager must not be used from two
// threads at once.
TermManager::TermManager()
    : universe(nullptr), signature(nullptr), bank(nullptr), bool_type(nullptr), real_type(nullptr),
      int_type(nullptr), array_ctor_type(nullptr), bv_ctor_type(nullptr), fprounding_type(nullptr),
      fp_ctor_type(nullptr), true_symbol(nullptr), false_symbol(nullptr), and_symbol(nullptr),
      or_symbol(nullptr), not_symbol(nullptr), iff_symbol(nullptr), eq_rat_symbol(nullptr),
      leq_rat_symbol(nullptr), plus_rat_symbol(nullptr), times_rat_symbol(nullptr),
      divide_symbol(nullptr), eq_int_symbol(nullptr), leq_int_symbol(nullptr),
      plus_int_symbol(nullptr), times_int_symbol(nullptr), floor_symbol(nullptr),
      pi_symbol(nullptr), exp_symbol(nullptr), sin_symbol(nullptr), log_symbol(nullptr),
      pow_symbol(nullptr), asin_symbol(nullptr), true_term(nullptr), false_term(nullptr),
      fprounding_even_symbol(nullptr), fprounding_zero_symbol(nullptr),
      fprounding_plus_inf_symbol(nullptr), fprounding_minus_inf_symbol(nullptr), op_name(""),
      typecheck_enabled(true), simplification_enabled(false), bool_args_forbidden(true),
      simplifier(nullptr), fresh_var_counter(1)
{
    // The destructor does not run when a constructor throws, so the handler frees what was built.
    // The three pointers start null, which makes deleting one that was not reached a no-op.
    try {
        universe = new TypeUniverse();
        signature = new Signature(universe);
        bank = new TermBank();
        initialize_standard_signature();
    } catch (...) {
        delete bank;
        delete signature;
        delete universe;
        throw;
    }
}

TermManager::~TermManager()
{
    // Dependants go first: terms point to symbols, and symbols point to types.
    delete bank;
    delete signature;
    delete universe;
}

// Stores "true" as `true` with the backquotes included, so a name accepted by make_symbol can't
// clash with it.
const Symbol *TermManager::add_interpreted_symbol(const char *name, const Type *t, SymbolTag::tag tag)
{
    name_stream.str(std::string());
    name_stream << '`' << name << '`';
    const Symbol *s = signature->add_symbol(name_stream.str().c_str(), t);
    symbol_tags[s] = tag;
    return s;
}

// UNKNOWN does not prove that a symbol is uninterpreted: the rounding-mode symbols are registered
// with that very tag.
SymbolTag::tag TermManager::get_tag(const Symbol *s) const
{
    auto it = symbol_tags.find(s);
    return it == symbol_tags.end() ? SymbolTag::UNKNOWN : it->second;
}

void TermManager::initialize_standard_signature()
{
    // These types go straight to the universe and get no entry in simple_types here. They must
    // exist before the function types and symbols below are built from them.
    bool_type = universe->make_type("Bool");
    real_type = universe->make_type("Real");
    int_type = universe->make_type("Int");
    array_ctor_type = universe->make_type("Array");
    bv_ctor_type = universe->make_type("BitVec");
    fprounding_type = universe->make_type("FPRounding");
    fp_ctor_type = universe->make_type("FP");
    // Sets up the subtype link between Real and Int that typecheck and get_supertype consult
    // through is_subtype.
    universe->set_subtype(real_type, int_type);

    const Type *app = universe->get_application_type();
    // Builds [application type, arguments..., result] in scratch_types. It bypasses
    // get_function_type, which would refuse the Bool arguments of the connectives because
    // bool_args_forbidden starts out true.
    auto fun = [&](std::initializer_list<const Type *> comps) {
        std::vector<const Type *> &v = scratch_types;
        v.assign(1, app);
        v.insert(v.end(), comps);
        return universe->make_type(v);
    };
    // In these names the letters before the underscore are the arguments and the one after it is
    // the result: rr_b takes two Reals and gives a Bool.
    const Type *b_b = fun({bool_type, bool_type});
    const Type *bb_b = fun({bool_type, bool_type, bool_type});
    const Type *rr_r = fun({real_type, real_type, real_type});
    const Type *rr_b = fun({real_type, real_type, bool_type});
    const Type *ii_i = fun({int_type, int_type, int_type});
    const Type *ii_b = fun({int_type, int_type, bool_type});
    const Type *r_i = fun({real_type, int_type});
    const Type *r_r = fun({real_type, real_type});

    true_symbol = add_interpreted_symbol("true", bool_type, SymbolTag::TRUE);
    false_symbol = add_interpreted_symbol("false", bool_type, SymbolTag::FALSE);
    // Taken directly from the bank, without type check or simplifier. The virtual make_term would
    // not reach an override while the base constructor runs.
    true_term = bank->make_term(true_symbol, nullptr);
    false_term = bank->make_term(false_symbol, nullptr);
    not_symbol = add_interpreted_symbol("not", b_b, SymbolTag::NOT);
    and_symbol = add_interpreted_symbol("and", bb_b, SymbolTag::AND);
    or_symbol = add_interpreted_symbol("or", bb_b, SymbolTag::OR);
    iff_symbol = add_interpreted_symbol("iff", bb_b, SymbolTag::IFF);
    plus_rat_symbol = add_interpreted_symbol("+_rat", rr_r, SymbolTag::PLUS);
    times_rat_symbol = add_interpreted_symbol("*_rat", rr_r, SymbolTag::TIMES);
    divide_symbol = add_interpreted_symbol("/_rat", rr_r, SymbolTag::DIVIDE);
    leq_rat_symbol = add_interpreted_symbol("<=_rat", rr_b, SymbolTag::LEQ);
    eq_rat_symbol = make_equality_symbol(real_type);
    plus_int_symbol = add_interpreted_symbol("+_int", ii_i, SymbolTag::PLUS);
    times_int_symbol = add_interpreted_symbol("*_int", ii_i, SymbolTag::TIMES);
    leq_int_symbol = add_interpreted_symbol("<=_int", ii_b, SymbolTag::LEQ);
    eq_int_symbol = make_equality_symbol(int_type);
    floor_symbol = add_interpreted_symbol("floor", r_i, SymbolTag::FLOOR);
    // The type is plain Real, not a function type, so pi takes no arguments.
    pi_symbol = add_interpreted_symbol("pi", real_type, SymbolTag::PI);
    exp_symbol = add_interpreted_symbol("exp", r_r, SymbolTag::EXP);
    sin_symbol = add_interpreted_symbol("sin", r_r, SymbolTag::SIN);
    log_symbol = add_interpreted_symbol("log", r_r, SymbolTag::LOG);
    asin_symbol = add_interpreted_symbol("asin", r_r, SymbolTag::ASIN);
    pow_symbol = add_interpreted_symbol("pow", rr_r, SymbolTag::POW);
    // The rounding modes are told apart by comparing symbol pointers, as is_fprounding_even does,
    // so they need no tag of their own.
    fprounding_even_symbol = add_interpreted_symbol("fprounding_even", fprounding_type, SymbolTag::UNKNOWN);
    fprounding_zero_symbol = add_interpreted_symbol("fprounding_zero", fprounding_type, SymbolTag::UNKNOWN);
    fprounding_plus_inf_symbol =
        add_interpreted_symbol("fprounding_plus_inf", fprounding_type, SymbolTag::UNKNOWN);
    fprounding_minus_inf_symbol =
        add_interpreted_symbol("fprounding_minus_inf", fprounding_type, SymbolTag::UNKNOWN);
}

// --- types --------------------------------------------------------------------

const Type *TermManager::get_simple_type(const std::string &name, bool dont_create)
{
    auto it = simple_types.find(name);
    if (it != simple_types.end()) {
        return it->second;
    }
    // Null tells the caller that the name is not registered here; get_enum_type uses this to probe
    // for an earlier declaration.
    if (dont_create) {
        return nullptr;
    }
    const Type *t = universe->make_type(name);
    simple_types[name] = t;
    return t;
}

// The application type leads the component list and the result ends it: arguments {Real, Int} with
// result Bool give [app, Real, Int, Bool]. A throw halfway leaves scratch_types partly filled,
// which does no harm since its users assign it afresh.
const Type *TermManager::get_function_type(const std::vector<const Type *> &args, const Type *result)
{
    scratch_types.assign(1, universe->get_application_type());
    for (const Type *a : args) {
        if (is_function_type(a)) {
            throw error("Higher-order functions not supported");
        }
        // Only arguments are restricted; a Bool result is accepted, as predicates need it.
        if (a == bool_type && bool_args_forbidden) {
            throw error("Functions with Bool arguments not supported");
        }
        scratch_types.push_back(a);
    }
    if (is_function_type(result)) {
        throw error("Higher-order functions not supported");
    }
    scratch_types.push_back(result);
    return universe->make_type(scratch_types);
}

// Components are used as given, with the type constructor first, for example [Array, Int, Real].
const Type *TermManager::get_compound_type(const std::vector<const Type *> &components)
{
    for (const Type *c : components) {
        if (is_function_type(c) || (c == bool_type && bool_args_forbidden)) {
            throw error("Higher-order compound types not supported");
        }
    }
    return universe->make_type(components);
}

bool TermManager::is_function_type(const Type *t, std::vector<const Type *> *args, const Type **result) const
{
    const auto &c = t->components;
    // The shortest function type has three components: the application type, one argument and the
    // result.
    if (c.size() < 3 || c[0] != universe->get_application_type()) {
        return false;
    }
    if (args) {
        // For [app, Real, Int, Bool] args becomes {Real, Int} and result Bool. Neither output is
        // written when the answer is false.
        args->assign(c.begin() + 1, c.end() - 1);
    }
    if (result) {
        *result = c.back();
    }
    return true;
}

// One of the two types must be a subtype of the other; no common ancestor of two unrelated types
// is searched for.
const Type *TermManager::get_supertype(const Type *a, const Type *b) const
{
    if (is_subtype(a, b)) {
        return b;
    }
    if (is_subtype(b, a)) {
        return a;
    }
    throw error("unrelated types: " + a->to_str() + " and " + b->to_str());
}

// Sets bit k of a zero big integer, so k = 3 gives 8, and k may exceed the width of a machine
// word.
static QNumber power_of_two(unsigned long k)
{
    mpz_t z;
    mpz_init(z);
    mpz_setbit(z, k);
    QNumber q = QNumber::from_mpz(z);
    mpz_clear(z);
    return q;
}

// The number of values is worked out only when size is given, and size stays untouched when the
// answer is false.
bool TermManager::is_finite_domain_type(const Type *t, QNumber *size) const
{
    unsigned long w = 0;
    if (t == bool_type) {
        if (size) *size = QNumber(2L);
        return true;
    }
    if (is_bv_type(t, size ? &w : nullptr)) {
        if (size) *size = power_of_two(w);
        return true;
    }
    if (t == fprounding_type) {
        // One value for each of the four rounding-mode symbols.
        if (size) *size = QNumber(4L);
        return true;
    }
    // An FP type is [FP, index type]. The count covers bit patterns, with one more bit for the
    // sign: exponent width 8 and mantissa width 23 give 2^32, each NaN pattern counted separately.
    if (t->components.size() == 2 && t->components[0] == fp_ctor_type) {
        if (size) {
            auto it = fp_index_formats.find(t->components[1]);
            IEEEFloat::format f = it == fp_index_formats.end() ? IEEEFloat::format() : it->second;
            *size = power_of_two(f.exp_width + f.mant_width + 1);
        }
        return true;
    }
    auto it = enum_types.find(t);
    if (it != enum_types.end()) {
        if (size) *size = QNumber(static_cast<long>(it->second.size()));
        return true;
    }
    return false;
}

// Declaring the same enum again returns the existing type if the number of values agrees and each
// one is a symbol of that type; their order does not matter.
const Type *TermManager::get_enum_type(const std::string &name, const std::vector<std::string> &values)
{
    const Type *t = get_simple_type(name, true);
    if (t) {
        auto it = enum_types.find(t);
        if (it == enum_types.end()) {
            throw error("type `" + name + "' already declared");
        }
        bool same = values.size() == it->second.size();
        for (size_t i = 0; same && i < values.size(); ++i) {
            const Symbol *s = signature->get_symbol(values[i].c_str());
            same = s && s->type == t;
        }
        if (!same) {
            throw error("enum type `" + name + "' already declared, but with different domain");
        }
        return t;
    }
    t = get_simple_type(name, false);
    // The reference stays valid through the loop because nothing in it adds to enum_types.
    SymbolSet &set = enum_types[t];
    for (const std::string &v : values) {
        // A value listed twice is refused too, as its first occurrence is in the signature by
        // then.
        if (signature->get_symbol(v.c_str())) {
            throw error("symbol `" + v + "' already declared");
        }
        set.insert(signature->add_symbol(v.c_str(), t));
    }
    return t;
}

bool TermManager::is_enum_type(const Type *t, SymbolSet *values) const
{
    auto it = enum_types.find(t);
    if (it == enum_types.end()) {
        return false;
    }
    if (values) {
        *values = it->second;
    }
    return true;
}

// Having an enum type is not enough: a constant or variable of that type is no value, so the
// symbol must be in the type's set.
bool TermManager::is_enum_value(const Symbol *s) const
{
    if (enum_types.empty()) {
        return false;
    }
    auto it = enum_types.find(s->type);
    return it != enum_types.end() && it->second.count(s) != 0;
}

// Only types without components can have entries in these two tables. The entries go first because
// t->name is read from the type that remove_type then takes away.
void TermManager::free_type(const Type *t)
{
    if (t->components.empty()) {
        simple_types.erase(t->name);
        enum_types.erase(t);
    }
    universe->remove_type(t);
}

// --- symbols and variables -------------------------------------------------------

const Symbol *TermManager::make_symbol(const std::string &name, const Type *t)
{
    if (name.empty()) {
        throw error("Empty name for symbol");
    }
    // is_interpreted and is_variable judge by these characters, so a user symbol starting with one
    // would be misclassified.
    if (name[0] == '`' || name[0] == '\'') {
        throw error(std::string("Symbols can't start with the \"") + name[0] + "\" character");
    }
    return signature->add_symbol(name.c_str(), t);
}

// Tries the name itself, then name_0, name_1 and so on: with x and x_0 taken it returns x_1.
// Nothing is reserved, so the symbol must be added before the next request.
std::string TermManager::get_unused_symbol_name(const std::string &name)
{
    name_stream.str(std::string());
    name_stream << name;
    std::string candidate = name_stream.str();
    for (unsigned long i = 0; signature->get_symbol(candidate.c_str()); ++i) {
        name_stream.str(std::string());
        name_stream << name << '_' << i;
        candidate = name_stream.str();
    }
    return candidate;
}

const Symbol *TermManager::make_unique_symbol(const std::string &name, const Type *t)
{
    return make_symbol(get_unused_symbol_name(name), t);
}

// Names variables '1, '2 and so on. The counter advances before the checks, so a refused call
// still uses up a number. If the 32-bit counter wraps around, the signature lookup catches a name
// still in use.
const Term_ *TermManager::make_fresh_variable(const Type *t)
{
    std::string name = "'" + std::to_string(fresh_var_counter++);
    if (signature->get_symbol(name.c_str())) {
        throw error("impossible to create variable " + name +
                    ", because there's already a symbol with the same name");
    }
    if (is_function_type(t)) {
        throw error("Higher-order variables are not supported");
    }
    const Symbol *s = signature->add_symbol(name.c_str(), t);
    return bank->make_term(s, nullptr);
}

// Adds the apostrophe and makes the name unique, so asking for "x" twice gives two different
// variables, 'x and 'x_0.
const Term_ *TermManager::make_named_variable(const std::string &name, const Type *t)
{
    // Names of an apostrophe followed by digits belong to make_fresh_variable; a user name such as
    // "1" would block its numbering.
    if (!name.empty() && name[0] >= '0' && name[0] <= '9') {
        throw error("Variable names can't start with a number");
    }
    if (is_function_type(t)) {
        throw error("Higher-order variables are not supported");
    }
    std::string unique = get_unused_symbol_name("'" + name);
    const Symbol *s = signature->add_symbol(unique.c_str(), t);
    return bank->make_term(s, nullptr);
}

bool TermManager::is_variable(const Symbol *s) const
{
    return s->arity == 0 && s->name[0] == '\'';
}

// Functions are recognised by the backquote alone. Symbols without arguments also need the tables,
// since enum values are stored under their plain names.
bool TermManager::is_interpreted(const Symbol *s) const
{
    if (s->arity > 0) {
        return s->name[0] == '`';
    }
    return number_values.count(s) != 0 || is_enum_value(s) || s->name[0] == '`';
}

// Symbols without arguments that are neither variables, numerals, enum values nor built-in, in
// other words the free constants of the user.
bool TermManager::is_constant(const Symbol *s) const
{
    return s->arity == 0 && !is_interpreted(s) && !is_variable(s);
}

bool TermManager::is_uninterpreted_function(const Symbol *s) const
{
    return s->arity > 0 && !is_interpreted(s);
}

// op_name is set just before make_term so that a type error names this operation. A symbol that
// expects arguments fails the arity check while type checking is on.
const Term_ *TermManager::make_constant(const Symbol *s)
{
    scratch_args.clear();
    op_name = "make_constant";
    return make_term(s, scratch_args);
}

const Term_ *TermManager::make_uninterpreted_function(const Symbol *s, const std::vector<const Term_ *> &args)
{
    op_name = "make_uninterpreted_function";
    return make_term(s, args);
}

// Removes the signature entry only; symbol_tags and the other caches are not touched here. No term
// still in use may refer to s, since terms reach their symbol by pointer.
void TermManager::free_symbol(const Symbol *s)
{
    signature->remove_symbol(s->name);
}

// --- the term path ---------------------------------------------------------------------

const Term_ *TermManager::make_term(const Symbol *s, const std::vector<const Term_ *> &args)
{
    // The check comes before the simplifier, so while checking is on the hook sees only well-typed
    // applications. A term the hook returns is passed on without a further check here.
    typecheck(s, args);
    if (simplification_enabled && simplifier) {
        if (const Term_ *t = (*simplifier)(s, args)) {
            return t;
        }
    }
    return do_make_term(s, args);
}

// Builds the node with neither check nor simplifier. The bank reads as many children as the
// symbol's arity, so args must have exactly that length.
const Term_ *TermManager::do_make_term(const Symbol *s, const std::vector<const Term_ *> &args)
{
    return bank->make_term(s, args.empty() ? nullptr : args.data());
}

void TermManager::typecheck(const Symbol *s, const std::vector<const Term_ *> &args)
{
    if (!typecheck_enabled) {
        return;
    }
    if (args.size() != s->arity) {
        throw error("wrong arity for symbol " + std::string(s->name) + ". expected " +
                    std::to_string(s->arity) + ", got " + std::to_string(args.size()));
    }
    // An empty op_name means make_term was called directly rather than through a named operation;
    // the symbol's own name then serves as the error location.
    bool borrowed = op_name[0] == '\0';
    if (borrowed) {
        op_name = s->name;
    }
    try {
        for (size_t i = 0; i < args.size(); ++i) {
            // Component 0 is the application type, so argument i is matched with component i + 1:
            // for [app, Real, Int, Bool] argument 0 must fit Real and argument 1 Int.
            typecheck(args[i], s->type->components[i + 1], op_name);
        }
    } catch (...) {
        // A failed check keeps its location as op_name until the next
        // operation sets one. When that location is the symbol's own name it
        // is kept as a copy: the symbol's text dies with the symbol (a
        // collection or free_symbol), and the next check reads op_name
        // (make_term(g, {i}) failing, then gc without g, then make_term read
        // freed memory).
        if (borrowed) {
            // Copying the name may itself fail for lack of memory. The fallback is a literal, so
            // op_name never keeps pointing into the symbol, and the rethrow below still passes on
            // the original type error.
            try {
                op_name_kept.assign(s->name);
                op_name = op_name_kept.c_str();
            } catch (...) {
                op_name = "";
            }
        }
        throw;
    }
    // Cleared after success so that a later direct make_term is not blamed on this operation.
    op_name = "";
}

void TermManager::type_error(const Term_ *t, const std::string &complaint) const
{
    throw error("type error. term " + t->to_shallow_str() + complaint);
}

// Compares the result type of the argument's top symbol with the expected type; a subtype passes,
// not just the identical type. The location ends the message in parentheses.
void TermManager::typecheck(const Term_ *t, const Type *expected, const char *location) const
{
    const Type *actual = t->symbol->get_output_type();
    if (!universe->is_subtype(actual, expected)) {
        type_error(t, " has type " + actual->to_str() + ", but " + expected->to_str() +
                          " was expected. (" + location + ")");
    }
}

} // namespace trux
