// SMT-LIB 2 printing of single terms with let-bound shared subterms.
#include "smt/printer/smtlibtermprinter.h"

#include "smt/terms/termmanager.h"
#include "smt/utils/sort.h"

#include <cstring>
#include <ostream>
#include <sstream>

namespace trux {

SmtLibTermPrinter::SmtLibTermPrinter(TermManager *mgr, const Configuration::Printer *config,
                                     const std::string &logic, const std::string &status, bool use_defs,
                                     const Annotations *annotations)
    : mgr_(mgr), defines_prefix_(".def_"), logic_(logic), status_(status), use_defs_(use_defs),
      annotations_(annotations)
{
    if (config && !config->defines_prefix.empty()) {
        defines_prefix_ = config->defines_prefix;
    }
}

SmtLibTermPrinter::~SmtLibTermPrinter() {}

SmtLib2TermPrinter::SmtLib2TermPrinter(TermManager *mgr, const Configuration::Printer *config,
                                       const std::string &logic, const std::string &status, bool use_defs,
                                       const Annotations *annotations)
    : SmtLibTermPrinter(mgr, config, logic, status, use_defs, annotations)
{
}

SmtLib2TermPrinter::~SmtLib2TermPrinter() {}

static bool is_simple_symbol(const char *s)
{
    if (!*s || (*s >= '0' && *s <= '9')) {
        return false;
    }
    for (; *s; ++s) {
        char c = *s;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  std::strchr("~!@$%^&*_-+=<>.?/", c) != nullptr;
        if (!ok) return false;
    }
    return true;
}

static std::string quoted(const std::string &name)
{
    return is_simple_symbol(name.c_str()) ? name : "|" + name + "|";
}

std::string SmtLibTermPrinter::type_to_smtlib(const Type *t) const
{
    unsigned long w = 0;
    size_t e = 0, m = 0;
    if (mgr_->is_bv_type(t, &w)) {
        return "(_ BitVec " + std::to_string(w) + ")";
    }
    if (mgr_->is_fp_type(t, &e, &m)) {
        return "(_ FloatingPoint " + std::to_string(e) + " " + std::to_string(m + 1) + ")";
    }
    if (t == mgr_->get_fprounding_type()) {
        return "RoundingMode";
    }
    if (!t->components.empty()) {
        // (Array I E) and declared parametric sorts: (Name S1 ... Sn).
        std::string r = "(" + (t->components[0] == mgr_->array_ctor_type ? std::string("Array")
                                                                          : type_to_smtlib(t->components[0]));
        for (size_t i = 1; i < t->components.size(); ++i) {
            r += " " + type_to_smtlib(t->components[i]);
        }
        return r + ")";
    }
    return quoted(t->to_str());
}

namespace {

std::string fp_bits_text(const QNumber &bits, size_t e, size_t m)
{
    // (fp sign exponent significand), each field in binary.
    mpz_t z;
    mpz_init(z);
    bits.get_mpz_num(z);
    std::string all(e + m + 1, '0');
    for (size_t i = 0; i < e + m + 1; ++i) {
        all[e + m - i] = mpz_tstbit(z, i) ? '1' : '0';
    }
    mpz_clear(z);
    return "(fp #b" + all.substr(0, 1) + " #b" + all.substr(1, e) + " #b" + all.substr(1 + e) + ")";
}

} // namespace

std::string SmtLibTermPrinter::to_smtlib(const Symbol *s) const
{
    QNumber q;
    unsigned long w = 0;
    if (s->arity == 0 && mgr_->is_number(s, &q) && mgr_->is_bv_type(s->type, &w)) {
        return "(_ bv" + q.to_str() + " " + std::to_string(w) + ")";
    }
    size_t fe = 0, fm = 0;
    if (s->arity == 0 && mgr_->is_number(s, &q) && mgr_->is_fp_type(s->type, &fe, &fm)) {
        return fp_bits_text(q, fe, fm);
    }
    if (s->arity == 0 && s->type == mgr_->get_fprounding_type()) {
        if (mgr_->is_fprounding_even(s)) return "RNE";
        if (mgr_->is_fprounding_zero(s)) return "RTZ";
        if (mgr_->is_fprounding_plus_inf(s)) return "RTP";
        if (mgr_->is_fprounding_minus_inf(s)) return "RTN";
    }
    size_t a = 0, b = 0, c = 0, d = 0;
    switch (mgr_->get_tag(s)) {
    case SymbolTag::FP_EQ: return "fp.eq";
    case SymbolTag::FP_LT: return "fp.lt";
    case SymbolTag::FP_LE: return "fp.leq";
    case SymbolTag::FP_NEG: return "fp.neg";
    case SymbolTag::FP_ADD: return "fp.add";
    case SymbolTag::FP_SUB: return "fp.sub";
    case SymbolTag::FP_MUL: return "fp.mul";
    case SymbolTag::FP_DIV: return "fp.div";
    case SymbolTag::FP_SQRT: return "fp.sqrt";
    case SymbolTag::FP_ABS: return "fp.abs";
    case SymbolTag::FP_MIN: return "fp.min";
    case SymbolTag::FP_MAX: return "fp.max";
    case SymbolTag::FP_ROUND_TO_INT: return "fp.roundToIntegral";
    case SymbolTag::FP_ISNAN: return "fp.isNaN";
    case SymbolTag::FP_ISINF: return "fp.isInfinite";
    case SymbolTag::FP_ISZERO: return "fp.isZero";
    case SymbolTag::FP_ISSUBNORMAL: return "fp.isSubnormal";
    case SymbolTag::FP_ISNORMAL: return "fp.isNormal";
    case SymbolTag::FP_ISNEG: return "fp.isNegative";
    case SymbolTag::FP_ISPOS: return "fp.isPositive";
    case SymbolTag::FP_AS_IEEEBV: return "fp.as_ieee_bv";
    case SymbolTag::FP_CAST:
        mgr_->is_fp_cast(s, &a, &b, &c, &d);
        return "(_ to_fp " + std::to_string(c) + " " + std::to_string(d + 1) + ")";
    case SymbolTag::FP_FROM_SBV:
        mgr_->is_fp_from_sbv(s, &a, &b, &c);
        return "(_ to_fp " + std::to_string(b) + " " + std::to_string(c + 1) + ")";
    case SymbolTag::FP_FROM_UBV:
        mgr_->is_fp_from_ubv(s, &a, &b, &c);
        return "(_ to_fp_unsigned " + std::to_string(b) + " " + std::to_string(c + 1) + ")";
    case SymbolTag::FP_FROM_IEEEBV:
        mgr_->is_fp_from_ieeebv(s, &a, &b);
        return "(_ to_fp " + std::to_string(a) + " " + std::to_string(b + 1) + ")";
    case SymbolTag::FP_TO_SBV:
        mgr_->is_fp_to_sbv(s, &a, &b, &c);
        return "(_ fp.to_sbv " + std::to_string(c) + ")";
    case SymbolTag::FP_TO_UBV:
        mgr_->is_fp_to_ubv(s, &a, &b, &c);
        return "(_ fp.to_ubv " + std::to_string(c) + ")";
    case SymbolTag::ARRAY_READ: return "select";
    case SymbolTag::ARRAY_WRITE: return "store";
    case SymbolTag::ARRAY_CONST: return "(as const " + type_to_smtlib(s->get_output_type()) + ")";
    case SymbolTag::PI: return "pi";
    case SymbolTag::EXP: return "exp";
    case SymbolTag::SIN: return "sin";
    case SymbolTag::LOG: return "log";
    case SymbolTag::POW: return "pow";
    case SymbolTag::ASIN: return "asin";
    default: break;
    }
    if (s->arity == 0 && mgr_->is_number(s, &q)) {
        QNumber a = abs(q);
        std::string text = a.is_integer() ? a.to_str()
                                          : "(/ " + a.get_num().to_str() + " " + a.get_den().to_str() + ")";
        return q.sign() < 0 ? "(- " + text + ")" : text;
    }
    switch (mgr_->get_tag(s)) {
    case SymbolTag::TRUE: return "true";
    case SymbolTag::FALSE: return "false";
    case SymbolTag::AND: return "and";
    case SymbolTag::OR: return "or";
    case SymbolTag::NOT: return "not";
    case SymbolTag::IFF: return "=";
    case SymbolTag::PLUS: return "+";
    case SymbolTag::TIMES: return "*";
    case SymbolTag::DIVIDE: return "/";
    case SymbolTag::FLOOR: return "to_int";
    case SymbolTag::LEQ: return "<=";
    case SymbolTag::EQ: return "=";
    case SymbolTag::ITE: return "ite";
    case SymbolTag::FORALL: return "forall";
    case SymbolTag::EXISTS: return "exists";
    case SymbolTag::INT_MOD_CONGR: {
        QNumber m;
        mgr_->is_int_modular_congruence(s, &m);
        return "(_ divisible " + m.to_str() + ")";
    }
    case SymbolTag::BV_CONCAT: return "concat";
    case SymbolTag::BV_LSHL: return "bvshl";
    case SymbolTag::INT_FROM_UBV: return "ubv_to_int";
    case SymbolTag::INT_FROM_SBV: return "sbv_to_int";
    case SymbolTag::INT_TO_BV: {
        mgr_->is_int_to_bv(s, &w);
        return "(_ to_bv " + std::to_string(w) + ")";
    }
    case SymbolTag::BV_EXTRACT: {
        unsigned long msb = 0, lsb = 0;
        mgr_->is_bv_extract(s, &msb, &lsb);
        return "(_ extract " + std::to_string(msb) + " " + std::to_string(lsb) + ")";
    }
    case SymbolTag::BV_ROL:
    case SymbolTag::BV_ROR:
    case SymbolTag::BV_ZEXT:
    case SymbolTag::BV_SEXT: {
        unsigned long n = 0;
        const char *op = "rotate_left";
        if (mgr_->is_bv_rotate_left(s, &n)) {
        } else if (mgr_->is_bv_rotate_right(s, &n)) {
            op = "rotate_right";
        } else if (mgr_->is_bv_zero_extend(s, &n)) {
            op = "zero_extend";
        } else {
            mgr_->is_bv_sign_extend(s, &n);
            op = "sign_extend";
        }
        return std::string("(_ ") + op + " " + std::to_string(n) + ")";
    }
    default: break;
    }
    if (mgr_->get_tag(s) >= SymbolTag::BV_NOT && mgr_->get_tag(s) <= SymbolTag::BV_ASHR) {
        // bvadd_8 and the like: the operator's text without the width.
        std::string name(s->name + 1);
        return name.substr(0, name.find('_'));
    }
    size_t len = std::strlen(s->name);
    if (len >= 2 && s->name[0] == '`' && s->name[len - 1] == '`') {
        // Other interpreted operators: their own name without the quotes.
        return std::string(s->name + 1, len - 2);
    }
    if (s->name[0] == '@' && s->arity == 0) {
        // An abstract value of a model.
        return "(as " + quoted(s->name) + " " + type_to_smtlib(s->get_output_type()) + ")";
    }
    return quoted(s->name);
}

std::string SmtLibTermPrinter::get_define_label(const Term_ *t) const
{
    return defines_prefix_ + std::to_string(t->id);
}

// Operators that read better repeated inline when they occur two or three
// times.
static bool is_arith_like(SymbolTag::tag tag)
{
    return (tag >= SymbolTag::PLUS && tag <= SymbolTag::FLOOR) ||
           (tag >= SymbolTag::BV_NEG && tag <= SymbolTag::BV_SEXT) ||
           (tag >= SymbolTag::FP_NEG && tag <= SymbolTag::FP_AS_IEEEBV);
}

namespace {
// Counts, per subterm, the argument positions at which it occurs, and notes
// which subterms contain a variable (those are never bound outside the
// quantifier that binds it, so they are simply written in full).
struct SharingCounter {
    hsh::HashMap<const Term_ *, uint64_t> parents;
    hsh::HashSet<const Term_ *> has_var;
    const TermManager *mgr;

    int visit(const Term_ *t, bool preorder)
    {
        uint64_t n = t->symbol->arity;
        if (preorder) {
            for (uint64_t i = 0; i < n; ++i) {
                ++parents[t->children[i]];
            }
            return DESCEND;
        }
        bool v = n == 0 && mgr->is_variable(t->symbol);
        for (uint64_t i = 0; i < n && !v; ++i) {
            v = has_var.count(t->children[i]) != 0;
        }
        if (v) has_var.insert(t);
        return DESCEND;
    }
};
} // namespace

void SmtLibTermPrinter::print_atom(std::ostream &out, const Term_ *t, bool share)
{
    Labels labels;
    size_t open = 0;
    if (share) {
        SharingCounter counter;
        counter.mgr = mgr_;
        TermVisitor<SharingCounter> walk(&counter);
        walk.visit(t, true);
        std::vector<const Term_ *> shared;
        for (auto &e : counter.parents) {
            const Term_ *s = e.first;
            if (e.second < 2 || s->symbol->arity == 0 || counter.has_var.count(s)) continue;
            if (e.second <= 3 && is_arith_like(mgr_->get_tag(s->symbol))) continue;
            shared.push_back(s);
        }
        sortimpl::sort(shared.data(), shared.size(),
                       [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
        for (const Term_ *s : shared) {
            std::string label = get_define_label(s);
            out << "(let ((" << label << " ";
            do_print_atom(s, out, labels);
            out << ")) ";
            labels[s] = label;
            ++open;
        }
    }
    do_print_atom(t, out, labels);
    for (size_t i = 0; i < open; ++i) {
        out << ")";
    }
}

void SmtLibTermPrinter::do_print_atom(const Term_ *root, std::ostream &out, const Labels &labels) const
{
    // Explicit stack of (term, next argument): deep terms do not recurse.
    struct Frame {
        const Term_ *t;
        uint64_t next;
        bool to_real;
    };
    std::vector<Frame> stack;
    auto open = [&](const Term_ *t, bool to_real) {
        if (to_real) out << "(to_real ";
        auto lab = labels.find(t);
        if (lab != labels.end()) {
            out << lab->second;
        } else if (t->symbol->arity == 0) {
            out << var_name(t->symbol);
        } else {
            out << "(" << to_smtlib(t->symbol);
            if (mgr_->is_quantifier(t->symbol)) {
                const Term_ *v = t->children[0];
                out << " ((" << var_name(v->symbol) << " " << type_to_smtlib(v->symbol->get_output_type())
                    << ")) ";
                stack.push_back(Frame{t, 1, to_real});
                return;
            }
            if (mgr_->get_tag(t->symbol) == SymbolTag::INT_MOD_CONGR) out << " (-";
            stack.push_back(Frame{t, 0, to_real});
            return;
        }
        if (to_real) out << ")";
    };
    open(root, false);
    while (!stack.empty()) {
        Frame &f = stack.back();
        const Term_ *t = f.t;
        uint64_t n = t->symbol->arity;
        if (f.next < n) {
            uint64_t i = f.next++;
            const Term_ *a = t->children[i];
            bool quant = mgr_->is_quantifier(t->symbol);
            if (!quant) out << " ";
            bool to_real = !quant && t->symbol->type->components.size() > i + 1 &&
                           t->symbol->type->components[i + 1] == mgr_->real_type &&
                           a->symbol->get_output_type() == mgr_->int_type;
            open(a, to_real);
            continue;
        }
        if (mgr_->get_tag(t->symbol) == SymbolTag::INT_MOD_CONGR) out << ")";
        out << ")";
        if (f.to_real) out << ")";
        stack.pop_back();
    }
}

std::string SmtLibTermPrinter::var_name(const Symbol *s) const
{
    if (s->name[0] == '\'' && mgr_->is_variable(s)) {
        return quoted(s->name + 1);
    }
    return to_smtlib(s);
}

void SmtLibTermPrinter::collect(const Term_ *t, std::vector<const Symbol *> &symbols,
                                std::vector<const Type *> &sorts) const
{
    hsh::HashSet<const Symbol *> seen_symbols;
    hsh::HashSet<const Type *> seen_sorts;
    std::vector<const Type *> type_stack;
    auto add_type = [&](const Type *ty) {
        type_stack.push_back(ty);
        while (!type_stack.empty()) {
            const Type *u = type_stack.back();
            type_stack.pop_back();
            if (seen_sorts.count(u)) continue;
            seen_sorts.insert(u);
            if (u->components.empty()) {
                if (u != mgr_->bool_type && u != mgr_->int_type && u != mgr_->real_type &&
                    u != mgr_->get_fprounding_type() && u != mgr_->array_ctor_type && u != mgr_->bv_ctor_type &&
                    u != mgr_->fp_ctor_type && !mgr_->is_enum_type(u)) {
                    sorts.push_back(u);
                }
            } else if (!mgr_->is_bv_type(u) && !mgr_->is_fp_type(u)) {
                for (const Type *c : u->components) {
                    if (c != mgr_->universe->get_application_type()) type_stack.push_back(c);
                }
            }
        }
    };
    std::vector<const Term_ *> stack{t};
    hsh::HashSet<const Term_ *> seen;
    while (!stack.empty()) {
        const Term_ *u = stack.back();
        stack.pop_back();
        if (seen.count(u)) continue;
        seen.insert(u);
        const Symbol *s = u->symbol;
        add_type(s->get_output_type());
        if (!mgr_->is_interpreted(s) && !mgr_->is_number(s) && !mgr_->is_variable(s) && !mgr_->is_enum_value(s) &&
            s != mgr_->true_symbol && s != mgr_->false_symbol && !seen_symbols.count(s) &&
            s->type != mgr_->get_fprounding_type()) {
            seen_symbols.insert(s);
            symbols.push_back(s);
            add_type(s->type);
        }
        for (uint64_t i = 0; i < s->arity; ++i) stack.push_back(u->children[i]);
    }
    sortimpl::sort(symbols.data(), symbols.size(), [](const Symbol *a, const Symbol *b) { return a->id < b->id; });
    sortimpl::sort(sorts.data(), sorts.size(), [](const Type *a, const Type *b) { return a->id < b->id; });
}

void SmtLibTermPrinter::print_formula(std::ostream &out, const Term_ *t)
{
    out << "(set-info :source |printed by Parvend|)\n";
    out << "(set-info :smt-lib-version 2.6)\n";
    if (!logic_.empty()) out << "(set-logic " << logic_ << ")\n";
    std::vector<const Symbol *> symbols;
    std::vector<const Type *> sorts;
    collect(t, symbols, sorts);
    for (const Type *ty : sorts) out << "(declare-sort " << type_to_smtlib(ty) << " 0)\n";
    for (const Symbol *s : symbols) {
        out << "(declare-fun " << to_smtlib(s) << " (";
        std::vector<const Type *> args;
        const Type *result = s->type;
        if (s->arity > 0) mgr_->is_function_type(s->type, &args, &result);
        for (size_t i = 0; i < args.size(); ++i) out << (i ? " " : "") << type_to_smtlib(args[i]);
        out << ") " << type_to_smtlib(result) << ")\n";
    }
    out << "(assert ";
    print_atom(out, t, true);
    out << ")\n";
}

} // namespace trux
