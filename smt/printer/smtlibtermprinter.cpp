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
    if (mgr_->is_bv_type(t, &w)) {
        return "(_ BitVec " + std::to_string(w) + ")";
    }
    return quoted(t->to_str());
}

std::string SmtLibTermPrinter::to_smtlib(const Symbol *s) const
{
    QNumber q;
    unsigned long w = 0;
    if (s->arity == 0 && mgr_->is_number(s, &q) && mgr_->is_bv_type(s->type, &w)) {
        return "(_ bv" + q.to_str() + " " + std::to_string(w) + ")";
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
        return "(_ int_to_bv " + std::to_string(w) + ")";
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

void SmtLibTermPrinter::do_print_atom(const Term_ *t, std::ostream &out, const Labels &labels) const
{
    auto lab = labels.find(t);
    if (lab != labels.end()) {
        out << lab->second;
        return;
    }
    uint64_t n = t->symbol->arity;
    if (n == 0) {
        out << to_smtlib(t->symbol);
        return;
    }
    out << "(" << to_smtlib(t->symbol);
    if (mgr_->is_quantifier(t->symbol)) {
        const Term_ *v = t->children[0];
        out << " ((";
        do_print_atom(v, out, labels);
        out << " " << type_to_smtlib(v->symbol->get_output_type()) << ")) ";
        do_print_atom(t->children[1], out, labels);
        out << ")";
        return;
    }
    bool congr = mgr_->get_tag(t->symbol) == SymbolTag::INT_MOD_CONGR;
    if (congr) out << " (-";
    for (uint64_t i = 0; i < n; ++i) {
        const Term_ *a = t->children[i];
        out << " ";
        bool to_real = t->symbol->type->components[i + 1] == mgr_->real_type &&
                       a->symbol->get_output_type() == mgr_->int_type;
        if (to_real) out << "(to_real ";
        do_print_atom(a, out, labels);
        if (to_real) out << ")";
    }
    if (congr) out << ")";
    out << ")";
}

} // namespace trux
