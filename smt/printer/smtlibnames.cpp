// How SMT-LIB text spells names, operators, numerals, literals and sorts,
// in SMT-LIB 1 and 2. Texts of fixed-form symbols and of sorts are computed
// once per printer and kept in its tables.
#include "smt/printer/smtlibtermprinter.h"

#include "smt/numbers/ieeefloat.h"
#include "smt/utils/qnumber.h"

#include <cctype>
#include <cstring>
#include <gmp.h>

namespace trux {

// SMT-LIB 1 has no quoting here, so unsuitable characters are rewritten; SMT-LIB 2 keeps the
// characters and wraps the name in bars when it could not stand as a plain symbol. The result is
// computed anew on each call and is not put in the tables.
std::string SmtLibTermPrinter::to_smtlib(const std::string &name) const
{
    if (smtlib1_) {
        std::string r;
        // An SMT-LIB 1 identifier has to begin with a letter, and this printer also lets an
        // underscore stand there. The name 1x becomes _1x, and an empty name becomes a lone
        // underscore.
        if (name.empty() || !(name[0] == '_' || std::isalpha(static_cast<unsigned char>(name[0])))) {
            r += "_";
        }
        for (char c : name) {
            unsigned char u = static_cast<unsigned char>(c);
            if (std::isalnum(u) || c == '_' || c == '.') {
                r += c;
            } else {
                // The character is replaced by its decimal code between _h and _. A space has code
                // 32, so "a b" is written a_h32_b.
                r += "_h" + std::to_string(static_cast<int>(static_cast<signed char>(c))) + "_";
            }
        }
        return r;
    }
    if (name.find('|') != std::string::npos) {
        std::string r = "|";
        for (char c : name) {
            if (c == '|') {
                r += '\\';
            }
            r += c;
        }
        return r + "|";
    }
    // A leading digit forces quoting even when every character is allowed, because 1x would
    // otherwise start like a numeral.
    bool quote = !name.empty() && std::isdigit(static_cast<unsigned char>(name[0]));
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        // strchr also finds the terminating zero of its string, so a zero byte would count as an
        // allowed character without the separate u == 0 test. The u < 128 test keeps letters of
        // the current locale beyond ASCII from passing unquoted.
        if (!(u < 128 && std::isalnum(u)) && (u == 0 || !std::strchr("~!@$%^&*_-+=<>.?/", c))) {
            quote = true;
            break;
        }
    }
    return quote ? "|" + name + "|" : name;
}

// Literals carry no sign of their own, so the text is built from the absolute value and the sign
// becomes an application around it. For -3/2 this gives (- (/ 3 2)) in SMT-LIB 2 and (~ (/ 3 2))
// in SMT-LIB 1.
std::string SmtLibTermPrinter::to_smtlib(const QNumber &n) const
{
    QNumber a = abs(n);
    std::string text = a.is_integer() ? a.to_str() : "(/ " + a.get_num().to_str() + " " + a.get_den().to_str() + ")";
    if (n.sign() < 0) {
        return (smtlib1_ ? "(~ " : "(- ") + text + ")";
    }
    return text;
}

// Writes exactly width digits, from bit width - 1 down to bit 0. Bits above the width are dropped
// and missing ones read as 0: value 5 at width 4 gives #b0101. numeral_text relies on the dropping
// to cut fields out of a floating-point pattern.
std::string SmtLibTermPrinter::to_smtlib_bin(const QNumber &value, unsigned long width)
{
    mpz_t z;
    mpz_init(z);
    value.get_mpz_num(z);
    std::string r = "#b";
    for (unsigned long i = width; i-- > 0;) {
        r += mpz_tstbit(z, i) ? '1' : '0';
    }
    mpz_clear(z);
    return r;
}

// Pads with zeros to width / 4 digits, so value 10 at width 8 gives #x0a. Unlike to_smtlib_bin it
// does not cut larger values, and the width has to be a multiple of 4, which numeral_text checks
// before calling.
std::string SmtLibTermPrinter::to_smtlib_hex(const QNumber &value, unsigned long width)
{
    mpz_t z;
    mpz_init(z);
    value.get_mpz_num(z);
    char *digits = mpz_get_str(nullptr, 16, z);
    std::string d(digits);
    // mpz_get_str given a null buffer allocates through GMP's current allocator. The block must go
    // back through the matching GMP function, with its size including the final zero; plain free
    // would be wrong under custom allocators.
    void (*release)(void *, size_t) = nullptr;
    mp_get_memory_functions(nullptr, nullptr, &release);
    release(digits, std::strlen(digits) + 1);
    mpz_clear(z);
    if (d.size() < width / 4) {
        d.insert(0, width / 4 - d.size(), '0');
    }
    return "#x" + d;
}

void SmtLibTermPrinter::cannot_print(const Symbol *s) const
{
    throw error(std::string("can't print interpreted symbol ") + s->name + " in SMT-LIB format");
}

// The output type of the symbol decides the form: bit-vector, floating-point, or a plain
// arithmetic literal for the rest. For a floating-point type, value is the bit pattern of the
// number and not its numeric value.
std::string SmtLibTermPrinter::numeral_text(const Symbol *s, const QNumber &value)
{
    const Type *t = s->get_output_type();
    unsigned long w = 0;
    size_t e = 0, f = 0;
    if (mgr_->is_bv_type(t, &w)) {
        if (smtlib1_) {
            return "bv" + to_smtlib(value) + "[" + std::to_string(w) + "]";
        }
        // Without options the binary form is used. Format 1 is binary, 2 is hexadecimal, and other
        // values give the decimal form, such as (_ bv5 8).
        int format = options_ ? options_->bv_number_format : 1;
        if (format == 1) {
            return to_smtlib_bin(value, w);
        }
        if (format == 2) {
            // One hexadecimal digit stands for four bits, so a width such as 6 has no hexadecimal
            // literal and falls back to binary.
            return w % 4 == 0 ? to_smtlib_hex(value, w) : to_smtlib_bin(value, w);
        }
        return "(_ bv" + value.to_str() + " " + std::to_string(w) + ")";
    }
    if (mgr_->is_fp_type(t, &e, &f)) {
        if (smtlib1_) {
            cannot_print(s);
        }
        IEEEFloat v = IEEEFloat::from_bits(value, IEEEFloat::format(e, f));
        // f counts the stored fraction bits, while SMT-LIB counts the hidden bit too, hence f + 1.
        // Double precision has e = 11 and f = 52 and is written 11 53.
        std::string fmt = std::to_string(e) + " " + std::to_string(f + 1);
        // NaN and the infinities are handled before the format option is read, so they have the
        // same text in every format.
        if (v.is_nan()) {
            return "(_ NaN " + fmt + ")";
        }
        if (v.is_inf()) {
            return std::string(v.get_sign() ? "(_ -oo " : "(_ +oo ") + fmt + ")";
        }
        int format = options_ ? options_->fp_number_format : 1;
        if (format == 2) {
            // The sign is taken off before conversion and written as an application, since a
            // decimal literal cannot carry one.
            bool negative = v.get_sign();
            v.set_sign(false);
            std::string text = v.to_float_str();
            return "((_ to_fp " + fmt + ") RNE " + (negative ? "(- " + text + ")" : text) + ")";
        }
        if (format == 0) {
            // The whole pattern is given as one bit-vector of sign, exponent and fraction, e + f +
            // 1 bits wide: 8 + 23 + 1 = 32 for single precision.
            return "((_ to_fp " + fmt + ") (_ bv" + value.to_str() + " " + std::to_string(e + f + 1) + "))";
        }
        mpz_t z;
        mpz_init(z);
        value.get_mpz_num(z);
        // The sign is bit e + f. Shifting right by f leaves sign and exponent, and printing that
        // at width e drops the sign again; printing value at width f keeps just the fraction.
        // Single precision 1.0 gives #b0, #b01111111 and 23 zeros.
        bool sign = mpz_tstbit(z, e + f) != 0;
        mpz_fdiv_q_2exp(z, z, f);
        QNumber exponent = QNumber::from_mpz(z);
        mpz_clear(z);
        return std::string("(fp ") + (sign ? "#b1" : "#b0") + " " + to_smtlib_bin(exponent, e) + " " +
               to_smtlib_bin(value, f) + ")";
    }
    return to_smtlib(value);
}

std::string SmtLibTermPrinter::interpreted_symbol_text(const Symbol *s)
{
    SymbolTag::tag tag = mgr_->get_tag(s);
    // This table is keyed by tag, not by symbol, so one entry such as bvadd serves the symbols of
    // every width. Numerals, enum values and operators with indices depend on the symbol itself
    // and are cached in symbol_names_ further down.
    auto op = operator_names_.find(static_cast<int>(tag));
    if (op != operator_names_.end()) {
        return op->second;
    }
    QNumber value;
    // Once cached, a numeral keeps its text for the life of the printer, so a later change of the
    // number format options does not reach it.
    if (mgr_->is_number(s, &value)) {
        return symbol_names_[s] = numeral_text(s, value);
    }
    if (mgr_->is_enum_value(s)) {
        return symbol_names_[s] = "|" + std::string(s->name) + "|";
    }
    std::string text;
    unsigned long a = 0, b = 0;
    size_t e1 = 0, f1 = 0, e2 = 0, f2 = 0;
    // Builds an operator with one or two indices: extract with 7 and 0 is extract[7:0] in SMT-LIB
    // 1 and (_ extract 7 0) in SMT-LIB 2. A null i2 means there is one index.
    auto idx = [&](const std::string &op, const std::string &i1, const std::string *i2 = nullptr) {
        if (smtlib1_) {
            return op + "[" + i1 + (i2 ? ":" + *i2 : "") + "]";
        }
        return "(_ " + op + " " + i1 + (i2 ? " " + *i2 : "") + ")";
    };
    // Lets text through in SMT-LIB 2 and throws in SMT-LIB 1. INT_TO_BV uses it as well, so it is
    // not limited to floating-point operators.
    auto fp_only = [&](const std::string &t) {
        if (smtlib1_) {
            cannot_print(s);
        }
        return t;
    };
    switch (tag) {
    case SymbolTag::INT_MOD_CONGR: {
        QNumber m;
        mgr_->is_int_modular_congruence(s, &m);
        // divisible takes one argument, but the congruence relates terms to each other.
        // print_term_and_children therefore writes the arguments as a difference, and the two
        // places must change together.
        text = idx("divisible", m.to_str());
        break;
    }
    case SymbolTag::BV_EXTRACT: {
        mgr_->is_bv_extract(s, &a, &b);
        std::string lo = std::to_string(b);
        text = idx("extract", std::to_string(a), &lo);
        break;
    }
    case SymbolTag::BV_ROL:
        mgr_->is_bv_rotate_left(s, &a);
        text = smtlib1_ ? "rotate_left[" + std::to_string(a) + "]" : "(_ rotate_left " + std::to_string(a) + ")";
        break;
    case SymbolTag::BV_ROR:
        mgr_->is_bv_rotate_right(s, &a);
        text = smtlib1_ ? "rotate_right[" + std::to_string(a) + "]" : "(_ rotate_right " + std::to_string(a) + ")";
        break;
    case SymbolTag::BV_ZEXT:
        mgr_->is_bv_zero_extend(s, &a);
        text = smtlib1_ ? "zero_extend[" + std::to_string(a) + "]" : "(_ zero_extend " + std::to_string(a) + ")";
        break;
    case SymbolTag::BV_SEXT:
        mgr_->is_bv_sign_extend(s, &a);
        text = smtlib1_ ? "sign_extend[" + std::to_string(a) + "]" : "(_ sign_extend " + std::to_string(a) + ")";
        break;
    case SymbolTag::ARRAY_CONST: {
        const Type *t = s->get_output_type();
        if (!smtlib1_) {
            // The constant's argument fixes just the element sort, so the full array sort has to
            // be written for a reader to know the index sort.
            text = "(as const " + to_smtlib(t) + ")";
            break;
        }
        unsigned long wi = 0, we = 0;
        // Component 0 of an array type is its constructor, 1 the index type and 2 the element
        // type. SMT-LIB 1 gets text for Int to Int and for bit-vector to bit-vector; other pairs
        // throw.
        if (t->components[1] == mgr_->int_type && t->components[2] == mgr_->int_type) {
            text = "const";
        } else if (mgr_->is_bv_type(t->components[1], &wi) && mgr_->is_bv_type(t->components[2], &we)) {
            text = "const[" + std::to_string(wi) + ":" + std::to_string(we) + "]";
        } else {
            cannot_print(s);
        }
        break;
    }
    case SymbolTag::FP_CAST:
        mgr_->is_fp_cast(s, &e1, &f1, &e2, &f2);
        // Just the target format is printed, because the source format is known from the
        // argument's sort.
        text = fp_only("(_ to_fp " + std::to_string(e2) + " " + std::to_string(f2 + 1) + ")");
        break;
    case SymbolTag::FP_FROM_SBV:
        mgr_->is_fp_from_sbv(s, &e1, &e2, &f2);
        text = fp_only("(_ to_fp " + std::to_string(e2) + " " + std::to_string(f2 + 1) + ")");
        break;
    case SymbolTag::FP_FROM_UBV:
        mgr_->is_fp_from_ubv(s, &e1, &e2, &f2);
        // to_fp reads a bit-vector argument as signed, so the unsigned conversion needs its own
        // name.
        text = fp_only("(_ to_fp_unsigned " + std::to_string(e2) + " " + std::to_string(f2 + 1) + ")");
        break;
    case SymbolTag::FP_TO_SBV:
        mgr_->is_fp_to_sbv(s, &e1, &f1, &e2);
        text = fp_only("(_ fp.to_sbv " + std::to_string(e2) + ")");
        break;
    case SymbolTag::FP_TO_UBV:
        mgr_->is_fp_to_ubv(s, &e1, &f1, &e2);
        text = fp_only("(_ fp.to_ubv " + std::to_string(e2) + ")");
        break;
    case SymbolTag::FP_FROM_IEEEBV:
        mgr_->is_fp_from_ieeebv(s, &e2, &f2);
        text = fp_only("(_ to_fp " + std::to_string(e2) + " " + std::to_string(f2 + 1) + ")");
        break;
    case SymbolTag::INT_TO_BV:
        mgr_->is_int_to_bv(s, &a);
        text = fp_only("(_ to_bv " + std::to_string(a) + ")");
        break;
    default:
        cannot_print(s);
    }
    return symbol_names_[s] = text;
}

std::string SmtLibTermPrinter::to_smtlib(const Symbol *s)
{
    // The table is asked first, so names seeded by the constructor win over all the tests below.
    // Bound variables and uninterpreted symbols are spelled afresh each time and never enter it.
    auto known = symbol_names_.find(s);
    if (known != symbol_names_.end()) {
        return known->second;
    }
    if (mgr_->equality_symbols.count(s)) {
        return symbol_names_[s] = "=";
    }
    if (mgr_->is_term_ite(s)) {
        return symbol_names_[s] = "ite";
    }
    if (mgr_->is_variable(s)) {
        // A bound variable: its name without the apostrophe, quoted like
        // any name: unquoted, a variable named |a b| would be written as
        // two names and the printed formula would not read back.
        return to_smtlib(std::string(s->name + 1));
    }
    if (is_interpreted(s)) {
        return interpreted_symbol_text(s);
    }
    if (s->name[0] == '@') {
        // The name alone does not tell the sort of such a constant, so it is qualified, as in (as
        // @a |S|). A declaration cannot use this form; print_symbol_declaration asks for the bare
        // name instead.
        return "(as " + to_smtlib(std::string(s->name)) + " " + to_smtlib(s->get_output_type()) + ")";
    }
    return to_smtlib(std::string(s->name));
}

std::string SmtLibTermPrinter::to_smtlib(const Type *tp)
{
    // Besides the built-in sorts, this finds names stored by print_type_declaration, so uses match
    // the declaration. Other sorts are built from their components by recursion and then kept.
    auto known = sort_names_.find(tp);
    if (known != sort_names_.end()) {
        return known->second;
    }
    std::string text;
    unsigned long w = 0;
    size_t e = 0, f = 0;
    std::vector<const Type *> args;
    const Type *result = nullptr;
    bool is_array = tp->components.size() == 3 && tp->components[0] == mgr_->array_ctor_type;
    if (smtlib1_) {
        if (tp == mgr_->bool_type) {
            throw error("SMT-LIB v1 format doesn't have an explicit Bool type");
        }
        // SMT-LIB 1 writes a signature as a flat list of sorts. The result is left out for
        // predicates, since Bool has no name there: a function from Int to Int gives "Int Int".
        if (mgr_->is_function_type(tp, &args, &result)) {
            for (const Type *a : args) {
                text += to_smtlib(a) + " ";
            }
            if (result != mgr_->bool_type) {
                text += to_smtlib(result);
            }
        } else if (is_array) {
            unsigned long wi = 0, we = 0;
            if (tp->components[1] == mgr_->int_type && tp->components[2] == mgr_->int_type) {
                text = "Array";
            } else if (!mgr_->is_bv_type(tp->components[1], &wi)) {
                throw error("unsupported index type for Array: " + tp->components[1]->to_str());
            } else if (!mgr_->is_bv_type(tp->components[2], &we)) {
                throw error("unsupported element type for Array: " + tp->components[2]->to_str());
            } else {
                // Index width comes first, then element width: 32-bit indices with 8-bit elements
                // give Array[32:8].
                text = "Array[" + std::to_string(wi) + ":" + std::to_string(we) + "]";
            }
        } else if (mgr_->is_bv_type(tp, &w)) {
            text = "BitVec[" + std::to_string(w) + "]";
        } else if (mgr_->is_fp_type(tp) || tp == mgr_->get_fprounding_type()) {
            throw error("type " + tp->to_str() + " unsupported in SMT-LIB v1");
        } else if (tp->components.empty()) {
            text = tp->get_name();
        } else {
            throw error("type " + tp->to_str() + " unsupported in SMT-LIB v1");
        }
        return sort_names_[tp] = text;
    }
    if (is_array) {
        text = "(Array " + to_smtlib(tp->components[1]) + " " + to_smtlib(tp->components[2]) + ")";
    } else if (mgr_->is_bv_type(tp, &w)) {
        text = "(_ BitVec " + std::to_string(w) + ")";
    } else if (mgr_->is_fp_type(tp, &e, &f)) {
        text = "(_ FloatingPoint " + std::to_string(e) + " " + std::to_string(f + 1) + ")";
    } else if (tp->components.empty()) {
        text = "|" + tp->get_name() + "|";
    } else if (!mgr_->is_function_type(tp) && tp->components[0]->components.empty()) {
        // An instance of a declared sort with parameters.
        text = "(" + to_smtlib(tp->components[0]);
        // Component 0 is the constructor, already written, so the arguments start at 1.
        for (size_t i = 1; i < tp->components.size(); ++i) {
            text += " " + to_smtlib(tp->components[i]);
        }
        text += ")";
    }
    return sort_names_[tp] = text;
}

} // namespace trux
