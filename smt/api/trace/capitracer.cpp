// C-program call tracer: header, type and symbol declarations, term
// statements in id order, one statement group per call, footer.
#include "smt/api/trace/capitracer.h"

#include "smt/terms/termmanager.h"
#include "smt/terms/typeuniverse.h"
#include "smt/utils/configuration.h"
#include "smt/utils/configurationsetter.h"
#include "smt/utils/qnumber.h"
#include "base/Sort.h"

#include <ctime>

namespace trux {

namespace str {

std::string replace(char c, const std::string &with, const std::string &text)
{
    std::string r;
    r.reserve(text.size());
    for (char x : text) {
        if (x == c) {
            r += with;
        } else {
            r += x;
        }
    }
    return r;
}

} // namespace str

namespace {

// One trux_set_option line per option, the tracing keys left out.
class TraceConfigPrinter : public ConfigurationSetter::ConfigEntryPrinter {
public:
    explicit TraceConfigPrinter(std::string p) : prefix(std::move(p)) {}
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
        std::ostringstream s;
        s << value;
        line(out, key, s.str());
    }
    void operator()(std::ostream &out, const std::string &key, const std::string &value) const override
    {
        line(out, key, str::replace('"', "\\\"", value));
    }

private:
    void line(std::ostream &out, const std::string &key, const std::string &v) const
    {
        if (key.compare(0, 20, "debug.api_call_trace") == 0) return;
        out << prefix << "trux_set_option(cfg, \"" << key << "\", \"" << v << "\");\n";
    }

    std::string prefix;
};

// Decimal text of a numeral: "-3/4", "5".
std::string number_text(const QNumber &v)
{
    return v.to_str();
}

// Constructor call starts of the tagged symbols without parameters.
const char *plain_call(SymbolTag::tag tag)
{
    switch (tag) {
    case SymbolTag::TRUE: return "trux_make_true(env)";
    case SymbolTag::FALSE: return "trux_make_false(env)";
    case SymbolTag::AND: return "trux_make_and(env";
    case SymbolTag::OR: return "trux_make_or(env";
    case SymbolTag::NOT: return "trux_make_not(env";
    case SymbolTag::IFF: return "trux_make_iff(env";
    case SymbolTag::PLUS: return "trux_make_plus(env";
    case SymbolTag::TIMES: return "trux_make_times(env";
    case SymbolTag::DIVIDE: return "trux_make_divide(env";
    case SymbolTag::FLOOR: return "trux_make_floor(env";
    case SymbolTag::LEQ: return "trux_make_leq(env";
    case SymbolTag::EQ: return "trux_make_equal(env";
    case SymbolTag::ITE: return "trux_make_term_ite(env";
    case SymbolTag::BV_CONCAT: return "trux_make_bv_concat(env";
    case SymbolTag::BV_NOT: return "trux_make_bv_not(env";
    case SymbolTag::BV_AND: return "trux_make_bv_and(env";
    case SymbolTag::BV_OR: return "trux_make_bv_or(env";
    case SymbolTag::BV_XOR: return "trux_make_bv_xor(env";
    case SymbolTag::BV_ULT: return "trux_make_bv_ult(env";
    case SymbolTag::BV_SLT: return "trux_make_bv_slt(env";
    case SymbolTag::BV_ULE: return "trux_make_bv_uleq(env";
    case SymbolTag::BV_SLE: return "trux_make_bv_sleq(env";
    case SymbolTag::BV_COMP: return "trux_make_bv_comp(env";
    case SymbolTag::BV_NEG: return "trux_make_bv_neg(env";
    case SymbolTag::BV_ADD: return "trux_make_bv_add(env";
    case SymbolTag::BV_SUB: return "trux_make_bv_sub(env";
    case SymbolTag::BV_MUL: return "trux_make_bv_mul(env";
    case SymbolTag::BV_UDIV: return "trux_make_bv_udiv(env";
    case SymbolTag::BV_SDIV: return "trux_make_bv_sdiv(env";
    case SymbolTag::BV_UREM: return "trux_make_bv_urem(env";
    case SymbolTag::BV_SREM: return "trux_make_bv_srem(env";
    case SymbolTag::BV_LSHL: return "trux_make_bv_lshl(env";
    case SymbolTag::BV_LSHR: return "trux_make_bv_lshr(env";
    case SymbolTag::BV_ASHR: return "trux_make_bv_ashr(env";
    case SymbolTag::ARRAY_READ: return "trux_make_array_read(env";
    case SymbolTag::ARRAY_WRITE: return "trux_make_array_write(env";
    default: return nullptr;
    }
}

} // namespace

bool CApiTracer::print_lt::operator()(const std::pair<const Term_ *, std::string> &a,
                                      const std::pair<const Term_ *, std::string> &b) const
{
    return a.first->id < b.first->id;
}

CApiTracer::CApiTracer(const Configuration *c, TermManager *m, std::ostream &o, bool dump_config)
    : config(c), term_manager(m), out(o)
{
    print_header(dump_config ? c : nullptr);
}

CApiTracer::CApiTracer(const Configuration *c, TermManager *m, std::ostream &o, DeferHeader)
    : config(c), term_manager(m), out(o)
{
}

CApiTracer::~CApiTracer()
{
    print_footer();
}

std::string CApiTracer::do_get_parvend_include()
{
    return "#include \"parvend.h\"\n";
}

std::string CApiTracer::do_get_make_env()
{
    return "env = trux_create_env(cfg);\n";
}

std::string CApiTracer::term_var(const Term_ *t)
{
    return "t" + std::to_string(t->id);
}

void CApiTracer::print_header(const Configuration *cfg)
{
    out << "/* C API trace generated by Parvend */\n";
    char date[255];
    std::time_t now = std::time(nullptr);
    std::tm local;
    if (localtime_r(&now, &local) && std::strftime(date, sizeof date, "%c", &local) > 0) {
        out << "/* on " << date << " */\n";
    }
    out << "#include <stdio.h>\n"
           "#include <stdlib.h>\n"
           "#include <assert.h>\n"
           "#include <gmp.h>\n"
        << do_get_parvend_include() << "\n";
    out << "static int allsat_callback(trux_term *model, int size, void *user_data)\n"
           "{\n"
           "    static int numcalls = 0;\n"
           "    int i;\n"
           "    FILE *out = (FILE *)user_data;\n"
           "    fprintf(out, \"allsat_callback(%d): \", ++numcalls);\n"
           "    for (i = 0; i < size; ++i) {\n"
           "        fprintf(out, \"%lu \", (unsigned long)trux_term_id(model[i]));\n"
           "    }\n"
           "    fprintf(out, \"\\n\");\n"
           "    fflush(out);\n"
           "    return 1;\n"
           "}\n\n";
    out << "static void set_config(trux_config cfg)\n{\n";
    if (cfg) {
        ConfigurationSetter::dump(cfg, out, TraceConfigPrinter("    "));
    } else {
        out << "    /* set config settings here */\n";
    }
    out << "}\n\n";
    out << "static void get_model(trux_env env)\n{\n"
           "    trux_model_iterator it = trux_create_model_iterator(env);\n"
           "    assert(!TRUX_ERROR_MODEL_ITERATOR(it));\n"
           "    while (trux_model_iterator_has_next(it)) {\n"
           "        trux_term t, v;\n"
           "        int res;\n"
           "        res = trux_model_iterator_next(it, &t, &v);\n"
           "        assert(res == 0);\n"
           "    }\n"
           "    trux_destroy_model_iterator(it);\n"
           "}\n\n";
    out << "static void print_result(FILE *out, trux_result res)\n{\n"
           "    switch (res) {\n"
           "    case TRUX_SAT: fprintf(out, \"sat\\n\"); break;\n"
           "    case TRUX_UNSAT: fprintf(out, \"unsat\\n\"); break;\n"
           "    default: fprintf(out, \"unknown\\n\"); break;\n"
           "    }\n"
           "    fflush(out);"
           "\n}\n\n";
    out << "int main(int argc, const char **argv)\n"
           "{\n"
           "    int res;\n"
           "    trux_result status;\n"
           "    FILE *out;\n"
           "    mpz_t num;\n"
           "    trux_type *tps;\n"
           "    trux_term *args;\n"
           "    trux_term *important;\n"
           "    trux_config cfg;\n"
           "    trux_env env;\n"
           "    trux_term formula;\n"
           "    trux_term val;\n\n"
           "    out = stdout;\n"
           "    mpz_init(num);\n"
           "    tps = NULL;\n"
           "    args = NULL;\n"
           "    important = NULL;\n\n"
           "    cfg = trux_create_config();\n"
           "    set_config(cfg);\n"
        << "    " << do_get_make_env() << "    trux_destroy_config(cfg);\n\n";
    out.flush();
}

void CApiTracer::print_footer()
{
    out << "    if (tps) { free(tps); }\n"
           "    if (args) { free(args); }\n"
           "    if (important) { free(important); }\n"
           "    trux_destroy_env(env);\n"
           "    mpz_clear(num);\n"
           "    return 0;\n"
           "}\n";
    out.flush();
}

std::string CApiTracer::do_get_type(const Type *type)
{
    auto known = type_names.find(type);
    if (known != type_names.end()) return known->second;
    std::vector<const Type *> stack{type};
    std::vector<const Type *> args;
    const Type *result = nullptr;
    while (!stack.empty()) {
        const Type *r = stack.back();
        if (type_names.count(r)) {
            stack.pop_back();
            continue;
        }
        scratch.str(std::string());
        scratch << "tp" << next_type_id++;
        std::string name = scratch.str();
        scratch.str(std::string());
        unsigned long width = 0;
        size_t e = 0, m = 0;
        // Components without a name are pushed in their order, once per
        // place; r waits below them.
        auto wait_for = [&](const std::vector<const Type *> &parts) {
            bool missing = false;
            for (const Type *p : parts) {
                if (!type_names.count(p)) {
                    stack.push_back(p);
                    missing = true;
                }
            }
            return missing;
        };
        if (r == term_manager->bool_type) {
            scratch << "    trux_type " << name << " = trux_get_bool_type(env);\n";
        } else if (r == term_manager->real_type) {
            scratch << "    trux_type " << name << " = trux_get_rational_type(env);\n";
        } else if (r == term_manager->int_type) {
            scratch << "    trux_type " << name << " = trux_get_integer_type(env);\n";
        } else if (term_manager->is_bv_type(r, &width)) {
            scratch << "    trux_type " << name << " = trux_get_bv_type(env, " << width << ");\n";
        } else if (r->components.size() == 3 && r->components[0] == term_manager->array_ctor_type) {
            if (wait_for({r->components[1], r->components[2]})) continue;
            scratch << "    trux_type " << name << " = trux_get_array_type(env, " << type_names[r->components[1]]
                    << ", " << type_names[r->components[2]] << ");\n";
        } else if (term_manager->is_function_type(r, &args, &result)) {
            std::vector<const Type *> parts(args);
            parts.push_back(result);
            if (wait_for(parts)) continue;
            scratch << "    if (tps) { free(tps); }\n"
                    << "    tps = (trux_type *)malloc(sizeof(trux_type) * " << args.size() << ");\n";
            for (size_t i = 0; i < args.size(); ++i) {
                scratch << "    tps[" << i << "] = " << type_names[args[i]] << ";\n";
            }
            scratch << "    trux_type " << name << " = trux_get_function_type(env, tps, " << args.size() << ", "
                    << type_names[result] << ");\n";
        } else if (term_manager->is_fp_type(r, &e, &m)) {
            // A compound type without a name of its own: made by its format.
            scratch << "    trux_type " << name << " = trux_get_fp_type(env, " << e << ", " << m << ");\n";
        } else if (r == term_manager->fprounding_type) {
            scratch << "    trux_type " << name << " = trux_get_fp_roundingmode_type(env);\n";
        } else {
            scratch << "    trux_type " << name << " = trux_get_simple_type(env, \"" << r->name << "\");\n";
        }
        pending_type_lines.push_back(scratch.str());
        stack.pop_back();
        type_names[r] = name;
    }
    return type_names[type];
}

std::string CApiTracer::declaration(const Symbol *s)
{
    declared_symbols.insert(s);
    std::string tname = do_get_type(s->type);
    std::string name = str::replace('\\', "\\\\", s->name);
    name = str::replace('"', "\\\"", name);
    return "    trux_decl d" + std::to_string(s->id) + " = trux_declare_function(env, \"" + name + "\", " + tname +
           ");\n";
}

std::string CApiTracer::do_get_str(const Symbol *s)
{
    QNumber v;
    unsigned long width = 0, a = 0, b = 0;
    size_t e = 0, m = 0;
    if (term_manager->is_number(s, &v)) {
        if (term_manager->is_fp_type(s->get_output_type(), &e, &m)) {
            return "trux_make_fp_bits_number(env, \"" + number_text(v) + "\", " + std::to_string(e) + ", " +
                   std::to_string(m) + ")";
        }
        if (term_manager->is_bv_type(s->get_output_type(), &width)) {
            return "trux_make_bv_number(env, \"" + number_text(v) + "\", " + std::to_string(width) + ", 10)";
        }
        return "trux_make_number(env, \"" + number_text(v) + "\")";
    }
    SymbolTag::tag tag = term_manager->get_tag(s);
    if (const char *call = plain_call(tag)) return call;
    std::string extended = extended_call(s, tag);
    if (!extended.empty()) return extended;
    switch (tag) {
    case SymbolTag::INT_MOD_CONGR:
        term_manager->is_int_modular_congruence(s, &v);
        pending_decls.emplace_back(s, "    mpz_set_str(num, \"" + number_text(v) + "\", 10);\n");
        return "trux_make_int_modular_congruence(env, num";
    case SymbolTag::BV_EXTRACT:
        term_manager->is_bv_extract(s, &a, &b);
        return "trux_make_bv_extract(env, " + std::to_string(a) + ", " + std::to_string(b);
    case SymbolTag::BV_ROL:
        term_manager->is_bv_rotate_left(s, &a);
        return "trux_make_bv_rol(env, " + std::to_string(a);
    case SymbolTag::BV_ROR:
        term_manager->is_bv_rotate_right(s, &a);
        return "trux_make_bv_ror(env, " + std::to_string(a);
    case SymbolTag::BV_ZEXT:
        term_manager->is_bv_zero_extend(s, &a);
        return "trux_make_bv_zext(env, " + std::to_string(a);
    case SymbolTag::BV_SEXT:
        term_manager->is_bv_sign_extend(s, &a);
        return "trux_make_bv_sext(env, " + std::to_string(a);
    case SymbolTag::ARRAY_CONST:
        return "trux_make_array_const(env, " + do_get_type(s->get_output_type());
    default:
        break;
    }
    if (!declared_symbols.count(s)) pending_decls.emplace_back(s, declaration(s));
    if (s->arity == 0) return "trux_make_constant(env, d" + std::to_string(s->id) + ")";
    return "trux_make_function(env, d" + std::to_string(s->id);
}

// Floating-point, conversion, transcendental and quantifier symbols: the
// constructor of the operation, so that the program builds the interpreted
// term rather than a function of the same name. "" for any other symbol.
// Declared as functions under their own names over simple types (with the
// floating-point numerals as plain numbers), the floating-point session of
// seed 3 in CApiTracer.TracedSessionsReplayWithTheSameAnswers (fp_lt over
// fp_plus with a rounding mode, fp_isnan of fp_div) no longer replays: the
// program stops on the assertion after its first floating-point formula.
std::string CApiTracer::extended_call(const Symbol *s, SymbolTag::tag tag)
{
    TermManager *tm = term_manager;
    if (tm->is_fprounding_even(s)) return "trux_make_fp_roundingmode_nearest_even(env)";
    if (tm->is_fprounding_zero(s)) return "trux_make_fp_roundingmode_zero(env)";
    if (tm->is_fprounding_plus_inf(s)) return "trux_make_fp_roundingmode_plus_inf(env)";
    if (tm->is_fprounding_minus_inf(s)) return "trux_make_fp_roundingmode_minus_inf(env)";
    size_t e = 0, m = 0, w = 0, se = 0, sm = 0;
    unsigned long uw = 0;
    auto sz = [](size_t x) { return std::to_string(x); };
    switch (tag) {
    case SymbolTag::FP_EQ: return "trux_make_fp_equal(env";
    case SymbolTag::FP_LT: return "trux_make_fp_lt(env";
    case SymbolTag::FP_LE: return "trux_make_fp_leq(env";
    case SymbolTag::FP_NEG: return "trux_make_fp_neg(env";
    case SymbolTag::FP_ADD: return "trux_make_fp_plus(env";
    case SymbolTag::FP_SUB: return "trux_make_fp_minus(env";
    case SymbolTag::FP_MUL: return "trux_make_fp_times(env";
    case SymbolTag::FP_DIV: return "trux_make_fp_div(env";
    case SymbolTag::FP_SQRT: return "trux_make_fp_sqrt(env";
    case SymbolTag::FP_ABS: return "trux_make_fp_abs(env";
    case SymbolTag::FP_MIN: return "trux_make_fp_min(env";
    case SymbolTag::FP_MAX: return "trux_make_fp_max(env";
    case SymbolTag::FP_ROUND_TO_INT: return "trux_make_fp_round_to_int(env";
    case SymbolTag::FP_CAST:
        if (!tm->is_fp_cast(s, &se, &sm, &e, &m)) break;
        return "trux_make_fp_cast(env, " + sz(e) + ", " + sz(m);
    case SymbolTag::FP_FROM_SBV:
        if (!tm->is_fp_from_sbv(s, &w, &e, &m)) break;
        return "trux_make_fp_from_sbv(env, " + sz(e) + ", " + sz(m);
    case SymbolTag::FP_FROM_UBV:
        if (!tm->is_fp_from_ubv(s, &w, &e, &m)) break;
        return "trux_make_fp_from_ubv(env, " + sz(e) + ", " + sz(m);
    case SymbolTag::FP_TO_SBV:
        if (!tm->is_fp_to_sbv(s, &e, &m, &w)) break;
        return "trux_make_fp_to_sbv(env, " + sz(w);
    case SymbolTag::FP_TO_UBV:
        if (!tm->is_fp_to_ubv(s, &e, &m, &w)) break;
        return "trux_make_fp_to_ubv(env, " + sz(w);
    case SymbolTag::FP_AS_IEEEBV: return "trux_make_fp_as_ieeebv(env";
    case SymbolTag::FP_FROM_IEEEBV:
        if (!tm->is_fp_from_ieeebv(s, &e, &m)) break;
        return "trux_make_fp_from_ieeebv(env, " + sz(e) + ", " + sz(m);
    case SymbolTag::FP_ISNAN: return "trux_make_fp_isnan(env";
    case SymbolTag::FP_ISINF: return "trux_make_fp_isinf(env";
    case SymbolTag::FP_ISZERO: return "trux_make_fp_iszero(env";
    case SymbolTag::FP_ISSUBNORMAL: return "trux_make_fp_issubnormal(env";
    case SymbolTag::FP_ISNORMAL: return "trux_make_fp_isnormal(env";
    case SymbolTag::FP_ISNEG: return "trux_make_fp_isneg(env";
    case SymbolTag::FP_ISPOS: return "trux_make_fp_ispos(env";
    case SymbolTag::INT_FROM_UBV: return "trux_make_int_from_ubv(env";
    case SymbolTag::INT_FROM_SBV: return "trux_make_int_from_sbv(env";
    case SymbolTag::INT_TO_BV:
        if (!tm->is_int_to_bv(s, &uw)) break;
        return "trux_make_int_to_bv(env, " + std::to_string(uw);
    case SymbolTag::PI: return "trux_make_pi(env)";
    case SymbolTag::EXP: return "trux_make_exp(env";
    case SymbolTag::SIN: return "trux_make_sin(env";
    case SymbolTag::LOG: return "trux_make_log(env";
    case SymbolTag::POW: return "trux_make_pow(env";
    case SymbolTag::ASIN: return "trux_make_asin(env";
    case SymbolTag::FORALL: return "trux_make_forall(env";
    case SymbolTag::EXISTS: return "trux_make_exists(env";
    default: break;
    }
    return "";
}

void CApiTracer::do_print_formula(const Term_ *root)
{
    term_texts.clear();
    pending_decls.clear();
    pending_type_lines.clear();
    dfs_stack.clear();
    dfs_stack.push_back(root);
    while (!dfs_stack.empty()) {
        const Term_ *t = dfs_stack.back();
        if (printed_terms.count(t)) {
            dfs_stack.pop_back();
            continue;
        }
        const uint64_t n = t->arity();
        bool pushed = false;
        for (uint64_t i = 0; i < n; ++i) {
            if (!printed_terms.count(t->children[i])) {
                dfs_stack.push_back(t->children[i]);
                pushed = true;
            }
        }
        if (pushed) continue;
        dfs_stack.pop_back();
        printed_terms.insert(t);
        pending_decls.clear();
        std::string p = do_get_str(t->symbol);
        scratch.str(std::string());
        for (const auto &d : pending_decls) scratch << d.second;
        pending_decls.clear();
        if (n == 0) {
            scratch << "    trux_term " << term_var(t) << " = " << p << ";\n";
        } else if (term_manager->is_uninterpreted_function(t->symbol)) {
            scratch << "    if (args) { free(args); }\n"
                    << "    args = (trux_term *)malloc(sizeof(trux_term) * " << n << ");\n";
            for (uint64_t j = 0; j < n; ++j) {
                scratch << "    args[" << j << "] = " << term_var(t->children[j]) << ";\n";
            }
            scratch << "    trux_term " << term_var(t) << " = " << p << ", args);\n";
        } else {
            scratch << "    trux_term " << term_var(t) << " = " << p;
            for (uint64_t j = 0; j < n; ++j) scratch << ", " << term_var(t->children[j]);
            scratch << ");\n";
        }
        term_texts.emplace_back(t, scratch.str());
    }
    for (const std::string &line : pending_type_lines) out << line;
    pending_type_lines.clear();
    if (!term_texts.empty()) sortimpl::sort(term_texts.data(), term_texts.size(), print_lt());
    for (const auto &tt : term_texts) out << tt.second;
    term_texts.clear();
}

void CApiTracer::trace_type_declaration(const Type *t)
{
    pending_type_lines.clear();
    do_get_type(t);
    for (const std::string &line : pending_type_lines) out << line;
    pending_type_lines.clear();
}

void CApiTracer::trace_symbol_declaration(const Symbol *s)
{
    pending_type_lines.clear();
    if (declared_symbols.count(s)) return;
    std::string decl = declaration(s);
    for (const std::string &line : pending_type_lines) out << line;
    pending_type_lines.clear();
    out << decl;
}

void CApiTracer::trace_push_backtrack_point()
{
    out << "    res = trux_push_backtrack_point(env);\n"
           "    assert(res == 0);\n\n";
    out.flush();
}

void CApiTracer::trace_pop_backtrack_point()
{
    out << "    res = trux_pop_backtrack_point(env);\n"
           "    assert(res == 0);\n\n";
    out.flush();
}

void CApiTracer::trace_assert_formula(const Term_ *t)
{
    do_print_formula(t);
    out << "    formula = " << term_var(t) << ";\n"
        << "    assert(!TRUX_ERROR_TERM(formula));\n"
           "    res = trux_assert_formula(env, formula);\n"
           "    assert(res == 0);\n\n";
    out.flush();
}

void CApiTracer::trace_check()
{
    out << "    status = trux_solve(env);\n"
           "    print_result(out, status);\n\n";
    out.flush();
}

void CApiTracer::trace_check_allsat(const std::vector<const Term_ *> &terms)
{
    for (const Term_ *t : terms) do_print_formula(t);
    out << "    if (important) { free(important); }\n"
        << "    important = (trux_term *)malloc(sizeof(trux_term) * " << terms.size() << ");\n";
    for (size_t i = 0; i < terms.size(); ++i) out << "    important[" << i << "] = " << term_var(terms[i]) << ";\n";
    out << "    res = trux_all_sat(env, important, " << terms.size()
        << ", (trux_all_sat_model_callback)allsat_callback, out);\n"
           "    assert(res != -1);\n"
           "    if (res == 0) {\n"
           "        fprintf(out, \"unsat\\n\");\n"
           "    } else {\n"
           "        fprintf(out, \"sat\\n\");\n"
           "    }\n"
           "    fflush(out);\n\n";
    out.flush();
}

void CApiTracer::trace_check_with_assumptions(const std::vector<TheoryLit> &lits)
{
    for (const TheoryLit &l : lits) do_print_formula(l.atom());
    out << "    if (important) { free(important); }\n"
        << "    important = (trux_term *)malloc(sizeof(trux_term) * " << lits.size() << ");\n";
    for (size_t i = 0; i < lits.size(); ++i) {
        out << "    important[" << i << "] = ";
        if (lits[i].negated()) {
            out << "trux_make_not(env, t" << lits[i].atom()->id << ")";
        } else {
            out << term_var(lits[i].atom());
        }
        out << ";\n";
    }
    out << "    status = trux_solve_with_assumptions(env, important, " << lits.size() << ");\n"
        << "    print_result(out, status);\n\n";
    out.flush();
}

void CApiTracer::trace_reset_assertions()
{
    out << "    res = trux_reset_env(env);\n"
           "    assert(res == 0);\n\n";
    out.flush();
}

void CApiTracer::trace_new_interpolation_group()
{
    out << "    res = trux_create_itp_group(env);\n"
           "    assert(res >= 0);\n\n";
    out.flush();
}

void CApiTracer::trace_set_interpolation_group(int g)
{
    out << "    res = trux_set_itp_group(env, " << g << ");\n"
        << "    assert(res == 0);\n\n";
    out.flush();
}

void CApiTracer::trace_get_interpolant(const std::vector<int> &groups)
{
    out << "    {\n"
        << "        int groups_of_a[" << groups.size() << "] = {\n";
    for (size_t i = 0; i < groups.size(); ++i) {
        out << "            " << groups[i] << (i + 1 < groups.size() ? "," : "") << "\n";
    }
    out << "        };\n"
        << "        trux_term itp = trux_get_interpolant(env, groups_of_a, " << groups.size() << ");\n"
        << "        assert(!TRUX_ERROR_TERM(itp));\n"
           "    }\n\n";
    out.flush();
}

void CApiTracer::trace_get_unsat_core()
{
    out << "    {\n"
           "        trux_term *unsatcore;\n"
           "        size_t core_size;\n"
           "        unsatcore = trux_get_unsat_core(env, &core_size);\n"
           "        assert(unsatcore != NULL);\n"
           "        trux_free(unsatcore);\n"
           "    }\n\n";
    out.flush();
}

void CApiTracer::trace_get_unsat_assumptions()
{
    out << "    {\n"
           "        trux_term *unsat_assumptions;\n"
           "        size_t assumps_size;\n"
           "        unsat_assumptions = trux_get_unsat_assumptions(env, &assumps_size);\n"
           "        assert(unsat_assumptions != NULL);\n"
           "        trux_free(unsat_assumptions);\n"
           "    }\n\n";
    out.flush();
}

void CApiTracer::trace_get_model()
{
    out << "    get_model(env);\n\n";
    out.flush();
}

void CApiTracer::trace_get_model_value(const Term_ *t)
{
    do_print_formula(t);
    out << "    val = trux_get_model_value(env, t" << t->id << ");\n"
        << "    assert(!TRUX_ERROR_TERM(val));\n\n";
    out.flush();
}

} // namespace trux
