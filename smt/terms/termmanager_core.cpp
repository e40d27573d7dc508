// Term manager: Boolean, arithmetic, equality, term if-then-else, modular
// congruence and quantifier terms, and numerals cached by value.
#include "smt/terms/termmanager.h"

#include <cstring>

namespace trux {

// Builds terms from a symbol and its arguments, picking the symbol variant that fits the argument
// types. Operators with arguments load them into scratch_args, record the operation in op_name and
// finish in make_term, while numerals go straight to bank. Symbols that depend on a type or a
// modulus are created on first use and then served from caches, and the recognisers answer from
// caches filled at creation. scratch_args, scratch_types and name_stream are shared between calls,
// so each user must refill or reset them, and one manager must not run two makers at once.
const Term_ *TermManager::make_app(const Symbol *s, const char *op, std::initializer_list<const Term_ *> args)
{
    scratch_args.assign(args);
    op_name = op;
    return make_term(s, scratch_args);
}

const Term_ *TermManager::make_not(const Term_ *t) { return make_app(not_symbol, "make_not", {t}); }
const Term_ *TermManager::make_and(const Term_ *a, const Term_ *b) { return make_app(and_symbol, "make_and", {a, b}); }
const Term_ *TermManager::make_or(const Term_ *a, const Term_ *b) { return make_app(or_symbol, "make_or", {a, b}); }
const Term_ *TermManager::make_iff(const Term_ *a, const Term_ *b) { return make_app(iff_symbol, "make_iff", {a, b}); }

static bool both_int(const Term_ *a, const Term_ *b, const Type *int_type)
{
    // Types are compared by address. One argument that is not exactly int_type is enough to make
    // this false, so 2 + 1/2 gets plus_rat_symbol and 2 + 3 gets plus_int_symbol.
    return a->symbol->get_output_type() == int_type && b->symbol->get_output_type() == int_type;
}

const Term_ *TermManager::make_plus(const Term_ *a, const Term_ *b)
{
    return make_app(both_int(a, b, int_type) ? plus_int_symbol : plus_rat_symbol, "make_plus", {a, b});
}

const Term_ *TermManager::make_times(const Term_ *a, const Term_ *b)
{
    return make_app(both_int(a, b, int_type) ? times_int_symbol : times_rat_symbol, "make_times", {a, b});
}

const Term_ *TermManager::make_leq(const Term_ *a, const Term_ *b)
{
    return make_app(both_int(a, b, int_type) ? leq_int_symbol : leq_rat_symbol, "make_leq", {a, b});
}

// Division has a single symbol whatever the argument types, so there is no both_int choice here as
// there is in make_times.
const Term_ *TermManager::make_divide(const Term_ *a, const Term_ *b) { return make_app(divide_symbol, "make_divide", {a, b}); }
const Term_ *TermManager::make_floor(const Term_ *t) { return make_app(floor_symbol, "make_floor", {t}); }
const Term_ *TermManager::make_exp(const Term_ *t) { return make_app(exp_symbol, "make_exp", {t}); }
const Term_ *TermManager::make_sin(const Term_ *t) { return make_app(sin_symbol, "make_sin", {t}); }
const Term_ *TermManager::make_log(const Term_ *t) { return make_app(log_symbol, "make_log", {t}); }
const Term_ *TermManager::make_asin(const Term_ *t) { return make_app(asin_symbol, "make_asin", {t}); }
const Term_ *TermManager::make_pow(const Term_ *a, const Term_ *b) { return make_app(pow_symbol, "make_pow", {a, b}); }

const Term_ *TermManager::make_pi()
{
    // The buffer still holds the arguments of an earlier term. Without the clear they would be
    // passed on as arguments of pi, which has none.
    scratch_args.clear();
    return make_term(pi_symbol, scratch_args);
}

const Term_ *TermManager::make_bin(const Symbol *s, const Term_ *a, const Term_ *b, const char *op)
{
    return make_app(s, op, {a, b});
}

std::string TermManager::type_suffix(const Type *t) const
{
    // The suffix becomes part of a symbol name, so it must differ between types: real_type gives
    // ite_rat, int_type gives ite_int, and another type uses its printed form.
    if (t == real_type) return "rat";
    if (t == int_type) return "int";
    return t->to_str();
}

// Finds the per-type symbol in by_type, or registers prefix + suffix(t) with
// the function type args -> result and enters it in both caches.
const Symbol *TermManager::make_cached_symbol(const char *prefix, const Type *t, SymbolTag::tag tag,
                                              SymbolSet &all,
                                              hsh::HashMap<const Type *, const Symbol *> &by_type,
                                              const std::vector<const Type *> &args, const Type *result)
{
    // A hit returns before any string or type is built. The prefix, tag and signature are not
    // compared, so by_type must belong to one kind of symbol only.
    auto it = by_type.find(t);
    if (it != by_type.end()) {
        return it->second;
    }
    name_stream.str(std::string());
    name_stream << prefix << type_suffix(t);
    std::string name = name_stream.str();
    // args must not refer to scratch_types, because this assign wipes the buffer before args is
    // copied. The callers pass braced temporaries. The finished list is the application type, the
    // argument types, then the result, and the recognisers index into that layout.
    scratch_types.assign(1, universe->get_application_type());
    scratch_types.insert(scratch_types.end(), args.begin(), args.end());
    scratch_types.push_back(result);
    const Type *ft = universe->make_type(scratch_types);
    const Symbol *s = add_interpreted_symbol(name.c_str(), ft, tag);
    // Both caches are filled only after add_interpreted_symbol has returned, so an exception from
    // it leaves no half-entered symbol. The set serves the recognisers and the map serves the next
    // call with this type.
    all.insert(s);
    by_type[t] = s;
    return s;
}

const Symbol *TermManager::make_equality_symbol(const Type *t)
{
    // Boolean equality has its own operator, make_iff, so bool_type never enters equality_by_type
    // through this method.
    if (t == bool_type) {
        throw error("Equality arguments can't be Boolean");
    }
    return make_cached_symbol("=_", t, SymbolTag::EQ, equality_symbols, equality_by_type, {t, t}, bool_type);
}

const Term_ *TermManager::make_equal(const Term_ *a, const Term_ *b)
{
    scratch_args.assign({a, b});
    const Type *ta = a->symbol->get_output_type();
    const Type *tb = b->symbol->get_output_type();
    const Symbol *s;
    // Numeric equality uses the two ready symbols: int with int takes eq_int_symbol, int with real
    // takes eq_rat_symbol. The branch looks at the first argument's type, and the per-type symbol
    // is also made from that type alone.
    if (universe->is_subtype(ta, real_type)) {
        s = (ta == int_type && tb == int_type) ? eq_int_symbol : eq_rat_symbol;
    } else {
        s = make_equality_symbol(ta);
    }
    op_name = "make_equal";
    return make_term(s, scratch_args);
}

const Symbol *TermManager::make_term_ite_symbol(const Type *t)
{
    if (t == bool_type) {
        throw error("Term-ITE arguments can't be Boolean");
    }
    // The condition comes first, so the signature is (bool, t, t) -> t and t first appears at
    // component 2 of the function type. is_term_ite relies on that position.
    return make_cached_symbol("ite_", t, SymbolTag::ITE, ite_symbols, ite_by_type, {bool_type, t, t}, t);
}

const Term_ *TermManager::make_term_ite(const Term_ *c, const Term_ *a, const Term_ *b)
{
    scratch_args.assign({c, a, b});
    const Type *ta = a->symbol->get_output_type();
    const Type *tb = b->symbol->get_output_type();
    const Type *t = ta;
    if (universe->is_subtype(ta, real_type)) {
        // Numeric branches are widened to a common type: int and int give ite_int, while int and
        // real give ite_rat, whose result is real. For other types the then-branch decides.
        t = (ta == int_type && tb == int_type) ? int_type : real_type;
    }
    const Symbol *s = make_term_ite_symbol(t);
    op_name = "make_term_ite";
    return make_term(s, scratch_args);
}

const Symbol *TermManager::make_int_modular_congruence_symbol(const QNumber &m)
{
    // The lookup can come before the validity test because only moduli that passed the test are
    // ever stored.
    auto it = modulus_symbols.find(m);
    if (it != modulus_symbols.end()) {
        return it->second;
    }
    // The modulus must be a positive integer: 0, -3 and 1/2 are all refused, while 5 yields a
    // symbol named int_mod_congr_5 of type (int, int) -> bool.
    if (!m.is_integer() || m.sign() <= 0) {
        throw error("invalid modulus in make_int_modular_congruence_symbol: " + m.to_str());
    }
    name_stream.str(std::string());
    name_stream << "int_mod_congr_" << m;
    std::string name = name_stream.str();
    scratch_types.assign({universe->get_application_type(), int_type, int_type, bool_type});
    const Symbol *s = add_interpreted_symbol(name.c_str(), universe->make_type(scratch_types),
                                             SymbolTag::INT_MOD_CONGR);
    // The two maps are inverses. symbol_moduli lets is_int_modular_congruence recover m from the
    // symbol, and modulus_symbols lets the next request for the same m reuse it.
    symbol_moduli[s] = m;
    modulus_symbols[m] = s;
    return s;
}

const Term_ *TermManager::make_int_modular_congruence(const QNumber &m, const Term_ *a, const Term_ *b)
{
    const Symbol *s = make_int_modular_congruence_symbol(m);
    return make_app(s, "make_int_modular_congruence", {a, b});
}

const Symbol *TermManager::make_quantifier_symbol(SymbolTag::tag tag, const Type *t)
{
    // Each quantifier kind has its own set and map, since a shared map would return the forall
    // symbol for an exists over the same type. Any tag other than FORALL is taken as EXISTS.
    if (tag == SymbolTag::FORALL) {
        return make_cached_symbol("forall_", t, tag, forall_symbols, forall_by_type, {t, bool_type}, bool_type);
    }
    return make_cached_symbol("exists_", t, tag, exists_symbols, exists_by_type, {t, bool_type}, bool_type);
}

const Symbol *TermManager::make_forall_symbol(const Type *t) { return make_quantifier_symbol(SymbolTag::FORALL, t); }
const Symbol *TermManager::make_exists_symbol(const Type *t) { return make_quantifier_symbol(SymbolTag::EXISTS, t); }

const Term_ *TermManager::make_quantifier(SymbolTag::tag tag, const Term_ *v, const Term_ *body)
{
    // The bound term's output type selects the quantifier symbol below, so it has to be checked as
    // a variable first.
    if (!is_variable(v->symbol)) {
        type_error(v, " is not a variable");
    }
    scratch_args.assign({v, body});
    const Symbol *s = make_quantifier_symbol(tag, v->symbol->get_output_type());
    return make_term(s, scratch_args);
}

const Term_ *TermManager::make_forall(const Term_ *v, const Term_ *body)
{
    // op_name is set here because make_quantifier serves both kinds and does not set it itself.
    op_name = "make_forall";
    return make_quantifier(SymbolTag::FORALL, v, body);
}

const Term_ *TermManager::make_exists(const Term_ *v, const Term_ *body)
{
    op_name = "make_exists";
    return make_quantifier(SymbolTag::EXISTS, v, body);
}

const Term_ *TermManager::make_number(const QNumber &q)
{
    if (!number_terms.empty()) {
        // The caller's address is only used to probe; the stored keys point to values owned by
        // number_values.
        auto it = number_terms.find(&q);
        if (it != number_terms.end()) {
            return it->second;
        }
    }
    std::string name = q.to_str();
    const Symbol *s = signature->get_symbol(name.c_str());
    if (!s) {
        // The printed form decides the type: "1/2" contains a slash and becomes real, while "5"
        // and "-3" become int.
        const Type *t = name.find('/') == std::string::npos ? int_type : real_type;
        s = signature->add_symbol(name.c_str(), t);
        number_values[s] = q;
    } else if (!universe->is_subtype(s->type, real_type)) {
        throw error("a symbol for " + name + " already exists, but it has the wrong type: " +
                    s->type->to_str());
    }
    // A symbol of the numeral's name declared by other means is not a
    // numeral: refuse it rather than give it a value behind its owner's back.
    auto v = number_values.find(s);
    if (v == number_values.end()) {
        throw error("a symbol for " + name + " already exists, but it is not a number");
    }
    // A numeral is a constant, hence the null argument list.
    const Term_ *t = bank->make_term(s, nullptr);
    // The key is the address of the copy inside number_values, not &q, since q may be a temporary
    // that dies after the call. Entries of number_values must therefore keep their address and
    // value as long as number_terms is in use.
    number_terms.insert({&v->second, t});
    return t;
}

const Term_ *TermManager::make_number(int n)
{
    // This QNumber lives only until the call returns, which is why the overload above never stores
    // its address.
    return make_number(QNumber(static_cast<long>(n)));
}

// --- recognisers ---------------------------------------------------------------------

bool TermManager::is_number(const Symbol *s, QNumber *value) const
{
    auto it = number_values.find(s);
    if (it == number_values.end()) {
        return false;
    }
    // value is optional and stays untouched when the symbol is not a numeral. For a floating-point
    // numeral it receives the bit pattern, because make_fp_bits_number stores that in the same
    // map.
    if (value) *value = it->second;
    return true;
}

bool TermManager::is_equality(const Symbol *s, const Type **type) const
{
    if (!equality_symbols.count(s)) return false;
    // Component 0 is the application type, so component 1 is the type of the first argument.
    if (type) *type = s->type->components[1];
    return true;
}

bool TermManager::is_term_ite(const Symbol *s, const Type **type) const
{
    if (!ite_symbols.count(s)) return false;
    // Component 1 is the Boolean condition, so the branch type is read from component 2.
    if (type) *type = s->type->components[2];
    return true;
}

bool TermManager::is_int_modular_congruence(const Symbol *s, QNumber *modulus) const
{
    auto it = symbol_moduli.find(s);
    if (it == symbol_moduli.end()) return false;
    if (modulus) *modulus = it->second;
    return true;
}

bool TermManager::is_quantifier(SymbolTag::tag tag, const Symbol *s, const Type **type) const
{
    const SymbolSet &set = tag == SymbolTag::FORALL ? forall_symbols : exists_symbols;
    if (!set.count(s)) return false;
    // For a quantifier, component 1 is the type of the bound variable and component 2 that of the
    // body.
    if (type) *type = s->type->components[1];
    return true;
}

bool TermManager::is_forall(const Symbol *s, const Type **type) const { return is_quantifier(SymbolTag::FORALL, s, type); }
bool TermManager::is_exists(const Symbol *s, const Type **type) const { return is_quantifier(SymbolTag::EXISTS, s, type); }

bool TermManager::is_quantifier(const Symbol *s, const Type **type) const
{
    // A failed is_forall leaves type unwritten, so only the test that succeeds sets it.
    return is_forall(s, type) || is_exists(s, type);
}

} // namespace trux
