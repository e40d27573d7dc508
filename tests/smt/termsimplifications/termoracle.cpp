// Reader, SMT-LIB writer and z3 batch for the simplifier tests.
//
// Reader syntax: SMT-LIB-like prefix terms. Variables are named by sort:
// letters a-h, t-z followed by a width (x8, a4, y1, x65) are bit-vectors;
// p, q Bool; i, j, k Int; r, s Real; fx, fy FP(3, 4); gx, gy FP(8, 23);
// rm a rounding mode; A, B arrays Int -> Int; F (Int -> Int) and G
// (Real -> Real) functions. Numerals: 5:8 is the bit-vector 5 of width 8
// (-1:8 is 255); 5, -3, 1/2 are Int/Real numerals; fp3.4:bits is the
// floating-point numeral with that bit pattern; fr8.23:3/2 the nearest
// one to 3/2. RNE RTZ RTP RTN are the rounding constants.
#include "oracles.h"
#include "termoracle.h"

#include "smt/numbers/bvnumber.h"

#include <cctype>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace trux {
namespace testing {

// The simplifier is installed in the manager but starts switched off, so terms built directly in a
// test keep the shape they were written in; parse and simplified turn it on for the length of one
// call.
SimpFixture::SimpFixture() : simp(new StdTermSimplifier(&mgr))
{
    mgr.simplifier = simp;
    mgr.simplification_enabled = false;
}

SimpFixture::~SimpFixture()
{
    // The manager is still alive here, so its pointer is cleared before the delete and it never
    // holds a simplifier that is gone.
    mgr.simplifier = nullptr;
    delete simp;
}

const Term_ *SimpFixture::var(const std::string &name)
{
    // The signature is asked before the naming rules, so x8 read twice, even in two separate texts
    // on one fixture, gives the same symbol. A name a test has already declared itself keeps its
    // own sort.
    if (const Symbol *s = mgr.signature->get_symbol(name.c_str())) {
        return mgr.make_constant(s);
    }
    const Type *t = nullptr;
    char c = name[0];
    // The fixed names cannot clash with the bit-vector rule below, which needs a digit as second
    // character. There stoul stops at the first non-digit, so x8 and x8b are two distinct
    // variables of width 8.
    if (name == "p" || name == "q") t = mgr.bool_type;
    else if (name == "i" || name == "j" || name == "k") t = mgr.int_type;
    else if (name == "r" || name == "s") t = mgr.real_type;
    else if (name == "fx" || name == "fy" || name == "fz") t = mgr.get_fp_type(3, 4);
    else if (name == "gx" || name == "gy") t = mgr.get_fp_type(8, 23);
    else if (name == "rm") t = mgr.fprounding_type;
    else if (name == "A" || name == "B") t = mgr.get_array_type(mgr.int_type, mgr.int_type);
    else if (((c >= 'a' && c <= 'h') || (c >= 't' && c <= 'z')) && name.size() > 1 && isdigit(name[1])) {
        t = mgr.get_bv_type(std::stoul(name.substr(1)));
    }
    if (!t) throw std::runtime_error("unknown variable " + name);
    return mgr.make_constant(mgr.make_symbol(name, t));
}

namespace {

// Recursive descent reader over its own copy of the text. The methods share pos, the index of the
// next unread character, which only moves forward. The fixture is held by reference and supplies
// variables and the term manager.
struct Reader {
    SimpFixture &f;
    TermManager &m;
    std::string s;
    size_t pos = 0;

    Reader(SimpFixture &fx, const std::string &text) : f(fx), m(fx.mgr), s(text) {}

    void skip()
    {
        while (pos < s.size() && isspace(static_cast<unsigned char>(s[pos]))) ++pos;
    }
    // An atom runs to the next blank or parenthesis, so characters such as ':', '.', '/' and '-'
    // stay inside it and leaf can take it apart. Finding no character is an error, and that is
    // also what ends the loops in term when a closing parenthesis is missing.
    std::string atom()
    {
        skip();
        size_t b = pos;
        while (pos < s.size() && !isspace(static_cast<unsigned char>(s[pos])) && s[pos] != '(' && s[pos] != ')') ++pos;
        if (b == pos) throw std::runtime_error("expected an atom at " + std::to_string(b) + " in " + s);
        return s.substr(b, pos - b);
    }
    void expect(char c)
    {
        skip();
        if (pos >= s.size() || s[pos] != c) throw std::runtime_error(std::string("expected ") + c + " in " + s);
        ++pos;
    }
    // Skips blanks but leaves the character itself unread. At the end of the text the answer is
    // false for whatever character is asked.
    bool peek(char c)
    {
        skip();
        return pos < s.size() && s[pos] == c;
    }
    unsigned long num() { return std::stoul(atom()); }

    // The order of the tests matters: constants and numerals are recognised first, and what
    // remains is taken as a variable name, which var rejects if it fits no rule.
    const Term_ *leaf(const std::string &a)
    {
        if (a == "true") return m.true_term;
        if (a == "false") return m.false_term;
        if (a == "RNE") return m.make_fprounding_even();
        if (a == "RTZ") return m.make_fprounding_zero();
        if (a == "RTP") return m.make_fprounding_plus_inf();
        if (a == "RTN") return m.make_fprounding_minus_inf();
        size_t colon = a.find(':');
        // The colon is required as well as the prefix. For fp3.4:17 the dot is at 3 and the colon
        // at 5, giving e = 3 and mm = 4; the pattern 17 is then sign 0, exponent 001, fraction
        // 0001. The fraction width leaves out the hidden bit.
        if (a.rfind("fp", 0) == 0 && colon != std::string::npos) {
            size_t dot = a.find('.');
            size_t e = std::stoul(a.substr(2, dot - 2)), mm = std::stoul(a.substr(dot + 1, colon - dot - 1));
            return m.make_fp_bits_number(QNumber::from_str(a.substr(colon + 1)), e, mm);
        }
        if (a.rfind("fr", 0) == 0 && colon != std::string::npos) {
            size_t dot = a.find('.');
            size_t e = std::stoul(a.substr(2, dot - 2)), mm = std::stoul(a.substr(dot + 1, colon - dot - 1));
            // Unlike the fp form, the text after the colon is a rational value, not a pattern, and
            // it is rounded to nearest even where the format cannot hold it.
            return m.make_fp_rat_number(QNumber::from_str(a.substr(colon + 1)), e, mm, m.make_fprounding_even());
        }
        // A lone "-" is not a numeral and falls through to var, which throws.
        if (isdigit(static_cast<unsigned char>(a[0])) || (a[0] == '-' && a.size() > 1)) {
            if (colon != std::string::npos) {
                unsigned long w = std::stoul(a.substr(colon + 1));
                // For -1:8 the value is -1 and the width 8, and twos_complement brings it into the
                // range 0 to 255, here 255. Bit-vector numerals are thus stored as unsigned
                // values.
                QNumber v = QNumber::from_str(a.substr(0, colon));
                return m.make_bv_number(BVNumber::twos_complement(v, w), w);
            }
            return m.make_number(QNumber::from_str(a));
        }
        return f.var(a);
    }

    // A term is an atom, (op args) or ((_ op indices) args). Arguments are read recursively and
    // built before the operator is applied, so with simplification on the innermost terms are made
    // first.
    const Term_ *term()
    {
        if (!peek('(')) return leaf(atom());
        expect('(');
        std::string op;
        std::vector<unsigned long> idx;
        // A second parenthesis right after the first marks an indexed operator: ((_ extract 7 4)
        // x8) gives op "extract", idx {7, 4} and one argument.
        if (peek('(')) {
            expect('(');
            std::string u = atom();
            if (u != "_") throw std::runtime_error("expected _ in " + s);
            op = atom();
            while (!peek(')')) idx.push_back(num());
            expect(')');
        } else {
            op = atom();
        }
        std::vector<const Term_ *> a;
        while (!peek(')')) a.push_back(term());
        expect(')');
        return apply(op, idx, a);
    }

    // Maps an operator name to the manager's constructor. Argument counts are checked by need,
    // while a missing index is caught by ix.at, which throws std::out_of_range.
    const Term_ *apply(const std::string &op, const std::vector<unsigned long> &ix, const std::vector<const Term_ *> &a)
    {
        // Used on the left of a comma operator, so the count is checked before a[0] and its
        // neighbours are read. Operators such as and, + and * take exactly two arguments here;
        // longer sums must be nested.
        auto need = [&](size_t n) {
            if (a.size() != n) throw std::runtime_error(op + ": wrong number of arguments in " + s);
        };
        if (op == "not") return need(1), m.make_not(a[0]);
        if (op == "and") return need(2), m.make_and(a[0], a[1]);
        if (op == "or") return need(2), m.make_or(a[0], a[1]);
        if (op == "iff") return need(2), m.make_iff(a[0], a[1]);
        if (op == "ite") return need(3), m.make_term_ite(a[0], a[1], a[2]);
        if (op == "=") return need(2), m.make_equal(a[0], a[1]);
        if (op == "<=") return need(2), m.make_leq(a[0], a[1]);
        if (op == "+") return need(2), m.make_plus(a[0], a[1]);
        if (op == "*") return need(2), m.make_times(a[0], a[1]);
        if (op == "/") return need(2), m.make_divide(a[0], a[1]);
        if (op == "floor") return need(1), m.make_floor(a[0]);
        if (op == "pow") return need(2), m.make_pow(a[0], a[1]);
        // The modulus is an index, not an argument: ((_ congr 3) i j) says that i and j are
        // congruent modulo 3.
        if (op == "congr") return need(2), m.make_int_modular_congruence(QNumber(static_cast<long>(ix.at(0))), a[0], a[1]);
        if (op == "select") return need(2), m.make_array_read(a[0], a[1]);
        if (op == "store") return need(3), m.make_array_write(a[0], a[1], a[2]);
        // The constant array takes its sort from this line and not from the argument, so K builds
        // Int to Int arrays only, matching the variables A and B.
        if (op == "K") return need(1), m.make_array_const(m.get_array_type(m.int_type, m.int_type), a[0]);
        if (op == "F" || op == "G") {
            need(1);
            const Type *t = op == "F" ? m.int_type : m.real_type;
            // The function symbol is declared on first use and found again later, so every F in a
            // fixture is the same function and congruence between its applications can be tested.
            const Symbol *fs = m.signature->get_symbol(op.c_str());
            if (!fs) fs = m.make_symbol(op, m.get_function_type({t}, t));
            std::vector<const Term_ *> args(a);
            return m.make_uninterpreted_function(fs, args);
        }
// Each BIN expands to a complete if with its own return, which is why the uses need no separators.
// The names may differ between the two sides: bvshl goes to make_bv_lshl.
#define BIN(NAME, FN) if (op == NAME) return need(2), m.FN(a[0], a[1]);
        BIN("bvadd", make_bv_add) BIN("bvsub", make_bv_sub) BIN("bvmul", make_bv_mul)
        BIN("bvudiv", make_bv_udiv) BIN("bvsdiv", make_bv_sdiv) BIN("bvurem", make_bv_urem)
        BIN("bvsrem", make_bv_srem) BIN("bvshl", make_bv_lshl) BIN("bvlshr", make_bv_lshr)
        BIN("bvashr", make_bv_ashr) BIN("bvand", make_bv_and) BIN("bvor", make_bv_or)
        BIN("bvxor", make_bv_xor) BIN("bvult", make_bv_ult) BIN("bvule", make_bv_ule)
        BIN("bvslt", make_bv_slt) BIN("bvsle", make_bv_sle) BIN("bvcomp", make_bv_comp)
        BIN("concat", make_bv_concat) BIN("fp.eq", make_fp_equal) BIN("fp.lt", make_fp_lt)
        BIN("fp.leq", make_fp_le) BIN("fp.min", make_fp_min) BIN("fp.max", make_fp_max)
#undef BIN
        if (op == "bvneg") return need(1), m.make_bv_neg(a[0]);
        if (op == "bvnot") return need(1), m.make_bv_not(a[0]);
        if (op == "extract") return need(1), m.make_bv_extract(ix.at(0), ix.at(1), a[0]);
        if (op == "zero_extend") return need(1), m.make_bv_zero_extend(ix.at(0), a[0]);
        if (op == "sign_extend") return need(1), m.make_bv_sign_extend(ix.at(0), a[0]);
        if (op == "rotate_left") return need(1), m.make_bv_rotate_left(ix.at(0), a[0]);
        if (op == "rotate_right") return need(1), m.make_bv_rotate_right(ix.at(0), a[0]);
        if (op == "int2bv") return need(1), m.make_int_to_bv(ix.at(0), a[0]);
        if (op == "ubv2int") return need(1), m.make_int_from_ubv(a[0]);
        if (op == "sbv2int") return need(1), m.make_int_from_sbv(a[0]);
        // The arithmetic operations take the rounding mode as first argument, hence three
        // arguments for a binary operation and two for fp.sqrt and fp.rti. fp.min, fp.max and the
        // comparisons above take none.
        if (op == "fp.add") return need(3), m.make_fp_add(a[0], a[1], a[2]);
        if (op == "fp.sub") return need(3), m.make_fp_sub(a[0], a[1], a[2]);
        if (op == "fp.mul") return need(3), m.make_fp_mul(a[0], a[1], a[2]);
        if (op == "fp.div") return need(3), m.make_fp_div(a[0], a[1], a[2]);
        if (op == "fp.sqrt") return need(2), m.make_fp_sqrt(a[0], a[1]);
        if (op == "fp.rti") return need(2), m.make_fp_round_to_int(a[0], a[1]);
        if (op == "fp.neg") return need(1), m.make_fp_neg(a[0]);
        if (op == "fp.abs") return need(1), m.make_fp_abs(a[0]);
        if (op == "fp.isNaN") return need(1), m.make_fp_isnan(a[0]);
        if (op == "fp.isInfinite") return need(1), m.make_fp_isinf(a[0]);
        if (op == "fp.isZero") return need(1), m.make_fp_iszero(a[0]);
        if (op == "fp.isSubnormal") return need(1), m.make_fp_issubnormal(a[0]);
        if (op == "fp.isNormal") return need(1), m.make_fp_isnormal(a[0]);
        if (op == "fp.isNegative") return need(1), m.make_fp_isneg(a[0]);
        if (op == "fp.isPositive") return need(1), m.make_fp_ispos(a[0]);
        if (op == "fp.as_bv") return need(1), m.make_fp_as_ieeebv(a[0]);
        // The format indices go to the manager as written, without SMT-LIB's hidden bit; it is
        // Writer that adds one when printing.
        if (op == "to_fp") return need(2), m.make_fp_cast(ix.at(0), ix.at(1), a[0], a[1]);
        if (op == "to_sbv") return need(2), m.make_fp_to_sbv(ix.at(0), a[0], a[1]);
        if (op == "to_ubv") return need(2), m.make_fp_to_ubv(ix.at(0), a[0], a[1]);
        if (op == "sbv_to_fp") return need(2), m.make_fp_from_sbv(ix.at(0), ix.at(1), a[0], a[1]);
        if (op == "ubv_to_fp") return need(2), m.make_fp_from_ubv(ix.at(0), ix.at(1), a[0], a[1]);
        if (op == "bv_to_fp") return need(1), m.make_fp_from_ieeebv(ix.at(0), ix.at(1), a[0]);
        // The arguments have been read by now, so an error inside one of them is reported before
        // an unknown operator around it.
        throw std::runtime_error("unknown operator " + op + " in " + s);
    }
};

} // namespace

// Builds the term with simplification set as asked and puts the previous setting back on both ways
// out, so a test that expects a parse error does not leave the fixture in the wrong mode.
const Term_ *SimpFixture::parse(const std::string &text, bool simplify)
{
    bool saved = mgr.simplification_enabled;
    mgr.simplification_enabled = simplify;
    try {
        Reader r(*this, text);
        const Term_ *t = r.term();
        mgr.simplification_enabled = saved;
        return t;
    } catch (...) {
        mgr.simplification_enabled = saved;
        throw;
    }
}

// Simplifies a term that was built plain, by running it through the manager's substitution with
// the simplifier enabled. Together with parse(text, true) this gives tests two routes to a
// simplified term: after the fact and during construction.
const Term_ *SimpFixture::simplified(const Term_ *plain)
{
    bool saved = mgr.simplification_enabled;
    mgr.simplification_enabled = true;
    // The map is empty, so no subterm is replaced; the call is made for the rebuilding alone.
    TermManager::TermMap map;
    std::vector<bool> marks;
    const Term_ *r = mgr.substitute(plain, map, marks, true);
    mgr.simplification_enabled = saved;
    return r;
}

// --- SMT-LIB text --------------------------------------------------------------------------

namespace {

// An uninterpreted sort is declared through decls (its key sorts before
// every function name).
std::string sort_text(const TermManager &m, const Type *t, std::map<std::string, std::string> *decls = nullptr)
{
    unsigned long w = 0;
    size_t e = 0, mm = 0;
    if (t == m.bool_type) return "Bool";
    if (t == m.int_type) return "Int";
    if (t == m.real_type) return "Real";
    if (t == m.fprounding_type) return "RoundingMode";
    if (m.is_bv_type(t, &w)) return "(_ BitVec " + std::to_string(w) + ")";
    // SMT-LIB counts the hidden bit in the significand and the manager does not, so FP(3, 4) is
    // written (_ FloatingPoint 3 5) and FP(8, 23) as (_ FloatingPoint 8 24).
    if (m.is_fp_type(t, &e, &mm)) return "(_ FloatingPoint " + std::to_string(e) + " " + std::to_string(mm + 1) + ")";
    // Component 0 is the array constructor, 1 the index sort and 2 the element sort. Both are
    // written recursively, so nested arrays work and pass decls on.
    if (t->components.size() == 3 && t->components[0] == m.array_ctor_type) {
        return "(Array " + sort_text(m, t->components[1], decls) + " " + sort_text(m, t->components[2], decls) + ")";
    }
    // Without decls there is nowhere to put the declaration, so an uninterpreted sort then ends in
    // the exception below. The key matters because callers emit the map in key order and function
    // declarations may mention the sort.
    if (decls && t->components.empty() && !t->name.empty()) {
        (*decls)[" sort " + t->name] = "(declare-sort " + t->name + " 0)";
        return t->name;
    }
    throw std::runtime_error("no SMT-LIB sort for " + t->to_str());
}

// Writes n bits of v starting at bit from, most significant first. bits(17, 4, 3) looks at 17
// shifted right by 6, 5 and 4, whose lowest bits are 0, 0 and 1, and returns "#b001".
std::string bits(const QNumber &v, unsigned long from, unsigned long n)
{
    std::string r = "#b";
    // The decrement sits in the condition so that the unsigned counter visits n-1 down to 0 and
    // stops without wrapping.
    for (unsigned long i = n; i-- > 0;) {
        QNumber x = BVNumber::bit_right_shift(v, from + i);
        QNumber q, rem;
        x.divmod(QNumber(2L), q, rem);
        r += rem.is_zero() ? '0' : '1';
    }
    return r;
}

// SMT-LIB has no negative literals, so the sign becomes an application around the absolute value:
// -3/2 is written (- (/ 3 2)).
std::string rational(const QNumber &q)
{
    QNumber a = abs(q);
    std::string t = a.is_integer() ? a.to_str() : "(/ " + a.get_num().to_str() + " " + a.get_den().to_str() + ")";
    return q.sign() < 0 ? "(- " + t + ")" : t;
}

// Turns terms into SMT-LIB text and, as a side effect, records in decls what that text needs
// declared. Callers must therefore finish all calls of w before they put the declarations in front
// of the query. The map is keyed by printed name, so a symbol used many times is declared once.
struct Writer {
    const TermManager &m;
    std::map<std::string, std::string> &decls;

    // "(div x k)" for a product (1/k) * x of an integer x and a positive
    // integer k, else empty.
    std::string integer_quotient(const Term_ *p)
    {
        // Both orders of the product are tried, since the numeral may be either child. A factor of
        // 1/3 passes and gives (div x 3); 2/3 fails the numerator test and a negative factor the
        // sign test. The rounding agrees for negative x too: with x = -7 and k = 2, floor(-3.5)
        // and (div -7 2) are both -4.
        if (m.get_tag(p->symbol) != SymbolTag::TIMES || p->symbol->arity != 2) return "";
        for (int c = 0; c < 2; ++c) {
            QNumber q;
            const Term_ *x = p->children[1 - c];
            if (m.is_number(p->children[c]->symbol, &q) && q.sign() > 0 && q.get_num() == 1 &&
                x->symbol->get_output_type() == m.int_type) {
                return "(div " + w(x) + " " + q.get_den().to_str() + ")";
            }
        }
        return "";
    }

    // Writes t as a tree, so a shared subterm is repeated at each place it occurs. With want_real
    // set, a term of sort Int is wrapped in to_real, because the place it goes to expects a Real.
    std::string w(const Term_ *t, bool want_real = false)
    {
        const Symbol *s = t->symbol;
        const Type *ty = s->get_output_type();
        QNumber v;
        unsigned long bw = 0;
        size_t e = 0, mm = 0;
        if (s->arity == 0) {
            if (t == m.true_term) return "true";
            if (t == m.false_term) return "false";
            if (m.is_fprounding_even(s)) return "RNE";
            if (m.is_fprounding_zero(s)) return "RTZ";
            if (m.is_fprounding_plus_inf(s)) return "RTP";
            if (m.is_fprounding_minus_inf(s)) return "RTN";
            // Numerals of all sorts share one test and the type picks the notation: 255 of width 8
            // becomes (_ bv255 8), while an Int or Real goes through rational.
            if (m.is_number(s, &v)) {
                if (m.is_bv_type(ty, &bw)) return "(_ bv" + v.to_str() + " " + std::to_string(bw) + ")";
                if (m.is_fp_type(ty, &e, &mm)) {
                    // The stored pattern is cut into sign, exponent and fraction from the top
                    // down. For FP(3, 4) the sign is bit 7, the exponent bits 6 to 4 and the
                    // fraction bits 3 to 0, so 17 is written (fp #b0 #b001 #b0001).
                    return "(fp " + bits(v, e + mm, 1) + " " + bits(v, mm, e) + " " + bits(v, 0, mm) + ")";
                }
                std::string r = rational(v);
                return want_real && ty == m.int_type ? "(to_real " + r + ")" : r;
            }
            // The bars quote the symbol, so names with characters that a plain SMT-LIB symbol may
            // not contain can still be written, and a variable cannot be mistaken for a built-in
            // operator.
            std::string name = std::string("|") + s->name + "|";
            decls[name] = "(declare-fun " + name + " () " + sort_text(m, ty, &decls) + ")";
            return want_real && ty == m.int_type ? "(to_real " + name + ")" : name;
        }
        std::vector<std::string> a;
        for (uint64_t k = 0; k < s->arity; ++k) {
            // Argument k has its sort in component k + 1 of the symbol's type. Only a Real slot
            // asks for coercion, so an Int child there gets its to_real.
            bool real_arg = s->type->components[k + 1] == m.real_type;
            a.push_back(w(t->children[k], real_arg));
        }
        auto app = [&](const std::string &head) {
            std::string r = "(" + head;
            for (auto &x : a) r += " " + x;
            return r + ")";
        };
        size_t x1 = 0, x2 = 0, x3 = 0, x4 = 0;
        unsigned long n = 0, n2 = 0;
        std::string r;
        switch (m.get_tag(s)) {
        case SymbolTag::AND: return app("and");
        case SymbolTag::OR: return app("or");
        case SymbolTag::NOT: return app("not");
        case SymbolTag::IFF: return app("=");
        // Results that can be of sort Int, such as sums and products, are kept in r and leave the
        // switch by break, so that the last line of the method can still wrap them in to_real.
        case SymbolTag::PLUS: r = app("+"); break;
        case SymbolTag::TIMES: r = app("*"); break;
        case SymbolTag::DIVIDE: return app("/");
        case SymbolTag::FLOOR:
            // floor(x / k) of an integer x and a positive integer k is
            // integer division: z3 decides it at once, where the same
            // floor through the reals can take it seconds.
            if (const std::string d = integer_quotient(t->children[0]); !d.empty()) {
                r = d;
                break;
            }
            // to_int rounds towards minus infinity in SMT-LIB, so it is exactly floor.
            r = app("to_int");
            break;
        case SymbolTag::POW: return app("^");
        case SymbolTag::LEQ: return app("<=");
        case SymbolTag::EQ: return app("=");
        case SymbolTag::ITE: r = app("ite"); break;
        case SymbolTag::INT_MOD_CONGR: {
            QNumber mod;
            m.is_int_modular_congruence(s, &mod);
            // SMT-LIB's mod is never negative for a positive modulus, so comparing with 0 works
            // for either sign of the difference: i = -1 and j = 2 give -3, which is 0 modulo 3.
            return "(= (mod (- " + a[0] + " " + a[1] + ") " + mod.to_str() + ") 0)";
        }
        case SymbolTag::BV_CONCAT: return app("concat");
        case SymbolTag::BV_EXTRACT:
            // The tag has already settled which operator this is. The is_ calls here and below are
            // made for the parameters they write through their pointers, so their results are not
            // looked at.
            m.is_bv_extract(s, &n, &n2);
            return app("(_ extract " + std::to_string(n) + " " + std::to_string(n2) + ")");
        case SymbolTag::BV_ROL: m.is_bv_rotate_left(s, &n); return app("(_ rotate_left " + std::to_string(n) + ")");
        case SymbolTag::BV_ROR: m.is_bv_rotate_right(s, &n); return app("(_ rotate_right " + std::to_string(n) + ")");
        case SymbolTag::BV_ZEXT: m.is_bv_zero_extend(s, &n); return app("(_ zero_extend " + std::to_string(n) + ")");
        case SymbolTag::BV_SEXT: m.is_bv_sign_extend(s, &n); return app("(_ sign_extend " + std::to_string(n) + ")");
        case SymbolTag::BV_NOT: return app("bvnot");
        case SymbolTag::BV_AND: return app("bvand");
        case SymbolTag::BV_OR: return app("bvor");
        case SymbolTag::BV_XOR: return app("bvxor");
        case SymbolTag::BV_ULT: return app("bvult");
        case SymbolTag::BV_SLT: return app("bvslt");
        case SymbolTag::BV_ULE: return app("bvule");
        case SymbolTag::BV_SLE: return app("bvsle");
        case SymbolTag::BV_COMP: return app("bvcomp");
        case SymbolTag::BV_NEG: return app("bvneg");
        case SymbolTag::BV_ADD: return app("bvadd");
        case SymbolTag::BV_SUB: return app("bvsub");
        case SymbolTag::BV_MUL: return app("bvmul");
        case SymbolTag::BV_UDIV: return app("bvudiv");
        case SymbolTag::BV_SDIV: return app("bvsdiv");
        case SymbolTag::BV_UREM: return app("bvurem");
        case SymbolTag::BV_SREM: return app("bvsrem");
        case SymbolTag::BV_LSHL: return app("bvshl");
        case SymbolTag::BV_LSHR: return app("bvlshr");
        case SymbolTag::BV_ASHR: return app("bvashr");
        case SymbolTag::ARRAY_READ: return app("select");
        case SymbolTag::ARRAY_WRITE: return app("store");
        // The element alone does not determine the array sort, so it has to be spelled out with
        // "as const".
        case SymbolTag::ARRAY_CONST: return "((as const " + sort_text(m, ty, &decls) + ") " + a[0] + ")";
        case SymbolTag::INT_FROM_UBV: return app("bv2nat");
        case SymbolTag::INT_FROM_SBV: {
            m.is_int_from_sbv(s, &n);
            // Signed value as the unsigned one minus 2^n when the top bit is set: at width 8, 255
            // becomes 255 - 256 = -1 and 127 stays 127. The argument's text appears twice, so
            // nesting this operator doubles the text at each level.
            return "(- (bv2nat " + a[0] + ") (ite (= ((_ extract " + std::to_string(n - 1) + " " +
                   std::to_string(n - 1) + ") " + a[0] + ") #b1) " + BVNumber::pow2(n).to_str() + " 0))";
        }
        case SymbolTag::INT_TO_BV: m.is_int_to_bv(s, &n); return app("(_ int2bv " + std::to_string(n) + ")");
        case SymbolTag::FP_EQ: return app("fp.eq");
        case SymbolTag::FP_LT: return app("fp.lt");
        case SymbolTag::FP_LE: return app("fp.leq");
        case SymbolTag::FP_NEG: return app("fp.neg");
        case SymbolTag::FP_ADD: return app("fp.add");
        case SymbolTag::FP_SUB: return app("fp.sub");
        case SymbolTag::FP_MUL: return app("fp.mul");
        case SymbolTag::FP_DIV: return app("fp.div");
        case SymbolTag::FP_SQRT: return app("fp.sqrt");
        case SymbolTag::FP_ABS: return app("fp.abs");
        case SymbolTag::FP_MIN: return app("fp.min");
        case SymbolTag::FP_MAX: return app("fp.max");
        case SymbolTag::FP_ROUND_TO_INT: return app("fp.roundToIntegral");
        case SymbolTag::FP_CAST:
            m.is_fp_cast(s, &x1, &x2, &x3, &x4);
            // Only the target format, x3 and x4, is printed; the source format follows from the
            // argument's sort. to_fp is overloaded in SMT-LIB: with a rounding mode it converts a
            // float or a signed bit-vector, and with a lone bit-vector, as for FP_FROM_IEEEBV
            // below, it reinterprets the bits.
            return app("(_ to_fp " + std::to_string(x3) + " " + std::to_string(x4 + 1) + ")");
        case SymbolTag::FP_FROM_SBV:
            m.is_fp_from_sbv(s, &x1, &x2, &x3);
            return app("(_ to_fp " + std::to_string(x2) + " " + std::to_string(x3 + 1) + ")");
        case SymbolTag::FP_FROM_UBV:
            m.is_fp_from_ubv(s, &x1, &x2, &x3);
            // Unsigned conversion needs its own operator name, since to_fp would read the same
            // bit-vector as signed.
            return app("(_ to_fp_unsigned " + std::to_string(x2) + " " + std::to_string(x3 + 1) + ")");
        case SymbolTag::FP_TO_SBV: m.is_fp_to_sbv(s, &x1, &x2, &x3); return app("(_ fp.to_sbv " + std::to_string(x3) + ")");
        case SymbolTag::FP_TO_UBV: m.is_fp_to_ubv(s, &x1, &x2, &x3); return app("(_ fp.to_ubv " + std::to_string(x3) + ")");
        // This operator is a z3 extension; the SMT-LIB floating-point theory has no function from
        // a float back to its bits.
        case SymbolTag::FP_AS_IEEEBV: return app("fp.to_ieee_bv");
        case SymbolTag::FP_FROM_IEEEBV:
            m.is_fp_from_ieeebv(s, &x1, &x2);
            return app("(_ to_fp " + std::to_string(x1) + " " + std::to_string(x2 + 1) + ")");
        case SymbolTag::FP_ISNAN: return app("fp.isNaN");
        case SymbolTag::FP_ISINF: return app("fp.isInfinite");
        case SymbolTag::FP_ISZERO: return app("fp.isZero");
        case SymbolTag::FP_ISSUBNORMAL: return app("fp.isSubnormal");
        case SymbolTag::FP_ISNORMAL: return app("fp.isNormal");
        case SymbolTag::FP_ISNEG: return app("fp.isNegative");
        case SymbolTag::FP_ISPOS: return app("fp.isPositive");
        // Uninterpreted functions, F and G among them. The declaration is built from the symbol's
        // type: F gives (declare-fun |F| (Int) Int). sort_text may add a sort declaration to the
        // same map on the way.
        case SymbolTag::UNKNOWN: {
            std::string name = std::string("|") + s->name + "|";
            std::string d = "(declare-fun " + name + " (";
            for (uint64_t k = 0; k < s->arity; ++k) d += (k ? " " : "") + sort_text(m, s->type->components[k + 1], &decls);
            decls[name] = d + ") " + sort_text(m, ty, &decls) + ")";
            r = app(name);
            break;
        }
        // An operator without a translation stops the test here, so no query with a wrong meaning
        // is sent.
        default: throw std::runtime_error("no SMT-LIB text for " + std::string(s->name));
        }
        return want_real && ty == m.int_type ? "(to_real " + r + ")" : r;
    }
};

} // namespace

// Returns only the text of the term. Declarations are added to the caller's map, so several terms
// can share one map and be put in a single query.
std::string to_smtlib(const TermManager &mgr, const Term_ *t, std::map<std::string, std::string> &decls)
{
    Writer wr{mgr, decls};
    return wr.w(t);
}

bool Z3Batch::available() { return zelk_test::have_oracle("z3"); }

// Queues the claim that a and b are equal for all values of their variables. The negation is
// asserted, so "unsat" means proved and "sat" means there is a counterexample.
void Z3Batch::add_equivalence(const TermManager &mgr, const Term_ *a, const Term_ *b, const std::string &label)
{
    std::map<std::string, std::string> decls;
    const Type *ta = a->symbol->get_output_type(), *tb = b->symbol->get_output_type();
    // The two sides may differ in sort, one Int and one Real, and "=" needs both alike. The flag
    // then makes the writer lift the Int side with to_real and leaves the Real one as it is.
    bool real = ta != tb && (ta == mgr.real_type || tb == mgr.real_type);
    Writer wr{mgr, decls};
    std::string sa = wr.w(a, real), sb = wr.w(b, real);
    std::string q;
    for (auto &d : decls) q += d.second + "\n";
    // The echoed "#" marks the end of this query's output for run_blocks. The reset also drops the
    // declarations, so the next query can declare the same names again, even with other sorts.
    q += "(assert (not (= " + sa + " " + sb + ")))\n(check-sat)\n(echo \"#\")\n(reset)\n";
    queries_.push_back(q);
    labels_.push_back(label);
}

// Queues the claim that f holds for all values of its free variables, where those in exists need
// only have some suitable value. As in add_equivalence the negation is asserted, so "unsat" means
// valid.
void Z3Batch::add_valid(const TermManager &mgr, const Term_ *f, const std::vector<const Term_ *> &exists,
                        const std::string &label)
{
    std::map<std::string, std::string> decls;
    Writer wr{mgr, decls};
    std::string body = wr.w(f);
    std::string bound;
    for (const Term_ *v : exists) {
        std::string name = wr.w(v);
        // Writing the body, and v itself just above, has recorded v as a global constant. The
        // quantifier binds it instead, so its declaration is removed; this works because the
        // printed name is also the map key.
        decls.erase(name);
        bound += "(" + name + " " + sort_text(mgr, v->symbol->get_output_type()) + ")";
    }
    std::string q;
    for (auto &d : decls) q += d.second + "\n";
    // A quantifier needs at least one bound variable, so with none the body is negated directly.
    if (bound.empty()) q += "(assert (not " + body + "))\n";
    else q += "(assert (not (exists (" + bound + ") " + body + ")))\n";
    q += "(check-sat)\n(echo \"#\")\n(reset)\n";
    queries_.push_back(q);
    labels_.push_back(label);
}

// Asserts f as it is, not negated, so "sat" here means that f has a model. Such queries suit
// run_answers; run would list every answer other than "unsat" as a failure.
void Z3Batch::add_check(const TermManager &mgr, const Term_ *f, const std::string &label)
{
    std::map<std::string, std::string> decls;
    Writer wr{mgr, decls};
    std::string body = wr.w(f);
    std::string q;
    for (auto &d : decls) q += d.second + "\n";
    q += "(assert " + body + ")\n(check-sat)\n(echo \"#\")\n(reset)\n";
    queries_.push_back(q);
    labels_.push_back(label);
}

// What z3 printed for each query, in order, each block of lines ending in
// a newline; queries it did not answer have no block.
// Each query stands alone, ended by a reset rather than inside push/pop:
// z3 gives a lone query its one-shot solver (preprocessing, bit-blasting),
// a scoped one its incremental core, which took minutes on non-linear
// bit-vector equivalences the one-shot solver proves at once.
std::vector<std::string> Z3Batch::run_blocks(double timeout_per_query_s)
{
    std::vector<std::string> blocks;
    if (queries_.empty()) return blocks;
    // mkstemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/zelk_z3_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) throw std::runtime_error("cannot create a temporary file");
    close(fd);
    {
        // The inner scope closes the stream, which flushes the queries to disk before z3 opens the
        // file.
        std::ofstream out(path);
        for (auto &q : queries_) out << q;
    }
    // z3 takes -t in milliseconds and applies it to each check, so 2.5 seconds become 2500;
    // fractions of a millisecond are cut off. Error output is merged in, so that messages end up
    // in the blocks too.
    std::string cmd = "z3 -smt2 -t:" + std::to_string(static_cast<long>(timeout_per_query_s * 1000)) + " " + path + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    std::string output;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    // The output has been read to its end by now, so z3 cannot be stuck on a full pipe while
    // pclose waits for it. The file is removed only after z3 has finished with it.
    pclose(p);
    unlink(path);
    std::istringstream in(output);
    std::string line, block;
    while (std::getline(in, line)) {
        // A block counts only once its marker is seen. If z3 stops in the middle of a query, the
        // lines after the last marker are dropped and that query has no block.
        if (line == "#") {
            blocks.push_back(block);
            block.clear();
        } else {
            block += line + "\n";
        }
    }
    return blocks;
}

// Gives one answer per label, in the order the queries were added, for tests that expect something
// other than "unsat".
std::vector<std::string> Z3Batch::run_answers(double timeout_per_query_s)
{
    std::vector<std::string> answers = run_blocks(timeout_per_query_s);
    if (queries_.empty()) return answers;
    for (auto &a : answers)
        if (!a.empty()) a.pop_back();
    // Blocks come in query order and can only be missing at the end, so padding the tail keeps
    // answer k with label k.
    answers.resize(labels_.size(), "no answer");
    return answers;
}

// Returns a line for each query that was not proved, so an empty result means that all of them
// were. The queue is not cleared, and a second call runs every query again.
std::vector<std::string> Z3Batch::run(double timeout_per_query_s)
{
    const std::vector<std::string> blocks = run_blocks(timeout_per_query_s);
    std::vector<std::string> failed;
    for (size_t k = 0; k < labels_.size() && !queries_.empty(); ++k) {
        // The whole block must be exactly "unsat". An "unknown" after a timeout fails, and so does
        // an error message printed before the answer, which would otherwise hide a badly formed
        // query.
        if (k >= blocks.size()) failed.push_back(labels_[k] + " -> no answer");
        else if (blocks[k] != "unsat\n") failed.push_back(labels_[k] + " -> " + blocks[k]);
    }
    return failed;
}

} // namespace testing
} // namespace trux
