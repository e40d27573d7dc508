// The interpreted-symbol handlers of the SMT-LIB readers: one object per
// symbol name, checking the number of arguments and indices and building
// the term with the term manager's constructors. n-ary and chainable uses
// are folded into the two-argument constructors.
#include "smt/parser/parserinterface.h"
#include "smt/parser/smtlibtermparser.h"

#include "smt/numbers/ieeefloat.h"

#include <functional>

namespace trux {

using Args = std::vector<const Term_ *>;
using Indices = std::vector<QNumber>;
using Handler = SmtLibTermParser::SymbolHandler;

const Term_ *Handler::operator()(TermManager *, const char *, const Type *, const Args &) const
{
    return nullptr;
}

const Term_ *Handler::operator()(TermManager *, const char *, const Type *, const Indices &, const Args &) const
{
    return nullptr;
}

void Handler::check_arity(const char *sym, size_t n, const Args &args, bool exact) const
{
    if (exact ? args.size() != n : args.size() < n) {
        SmtLibTermParser::raise_error(std::string("ERROR: ") + sym + " takes " + (exact ? "exactly " : "at least ") +
                                      std::to_string(n) + " arguments (" + std::to_string(args.size()) + " given)");
    }
}

void Handler::check_idx_arity(const char *sym, size_t n, const Indices &indices) const
{
    if (indices.size() != n) {
        SmtLibTermParser::raise_error(std::string("ERROR: ") + sym + " takes exactly " + std::to_string(n) +
                                      " index arguments (" + std::to_string(indices.size()) + " given)");
    }
}

int Handler::check_idx_int(const char *sym, const Indices &indices, size_t i) const
{
    int v;
    if (!indices[i].get_int(&v)) {
        SmtLibTermParser::raise_error("ERROR: " + std::to_string(i) + "-th index value of " + sym +
                                      " must be a native integer (" + indices[i].to_str() + " given)");
    }
    return v;
}

namespace {

bool is_bool(TermManager *m, const Term_ *t)
{
    return t->symbol->get_output_type() == m->bool_type;
}

const Term_ *neg_one_times(TermManager *m, const Term_ *a)
{
    return m->make_times(m->make_number(-1), a);
}

using Bin = std::function<const Term_ *(TermManager *, const Term_ *, const Term_ *)>;
using Un = std::function<const Term_ *(TermManager *, const Term_ *)>;

// Left fold of a binary constructor over at least min arguments.
class FoldHandler : public Handler {
public:
    FoldHandler(const char *n, size_t min, Bin f) : name(n), min_args(min), op(std::move(f)) {}
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Args &a) const override
    {
        check_arity(name, min_args, a, false);
        const Term_ *acc = a[0];
        for (size_t i = 1; i < a.size(); ++i) {
            acc = op(m, acc, a[i]);
        }
        return acc;
    }
    using Handler::operator();

private:
    const char *name;
    size_t min_args;
    Bin op;
};

// Conjunction of rel(a_i, a_i+1), at least two arguments.
class ChainHandler : public Handler {
public:
    ChainHandler(const char *n, Bin f) : name(n), rel(std::move(f)) {}
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Args &a) const override
    {
        check_arity(name, 2, a, false);
        const Term_ *acc = rel(m, a[0], a[1]);
        for (size_t i = 2; i < a.size(); ++i) {
            acc = m->make_and(acc, rel(m, a[i - 1], a[i]));
        }
        return acc;
    }
    using Handler::operator();

private:
    const char *name;
    Bin rel;
};

// Exactly one argument.
class UnaryHandler : public Handler {
public:
    UnaryHandler(const char *n, Un f) : name(n), op(std::move(f)) {}
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Args &a) const override
    {
        check_arity(name, 1, a, true);
        return op(m, a[0]);
    }
    using Handler::operator();

private:
    const char *name;
    Un op;
};

// Exactly two arguments.
class BinaryHandler : public Handler {
public:
    BinaryHandler(const char *n, Bin f) : name(n), op(std::move(f)) {}
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Args &a) const override
    {
        check_arity(name, 2, a, true);
        return op(m, a[0], a[1]);
    }
    using Handler::operator();

private:
    const char *name;
    Bin op;
};

// Any plain form given as a function of the argument list.
class PlainHandler : public Handler {
public:
    using F = std::function<const Term_ *(const Handler &, TermManager *, const Type *, const Args &)>;
    explicit PlainHandler(F f) : op(std::move(f)) {}
    const Term_ *operator()(TermManager *m, const char *, const Type *s, const Args &a) const override
    {
        return op(*this, m, s, a);
    }
    using Handler::operator();
    // Gives the functions access to the protected checks.
    void arity(const char *sym, size_t n, const Args &a, bool exact) const { check_arity(sym, n, a, exact); }

private:
    F op;
};

// Any indexed form.
class IndexedHandler : public Handler {
public:
    using F = std::function<const Term_ *(const IndexedHandler &, TermManager *, const Indices &, const Args &)>;
    explicit IndexedHandler(F f) : op(std::move(f)) {}
    const Term_ *operator()(TermManager *m, const char *, const Type *, const Indices &i, const Args &a) const override
    {
        return op(*this, m, i, a);
    }
    using Handler::operator();
    void arity(const char *sym, size_t n, const Args &a, bool exact) const { check_arity(sym, n, a, exact); }
    void idx_arity(const char *sym, size_t n, const Indices &i) const { check_idx_arity(sym, n, i); }
    int idx_int(const char *sym, const Indices &i, size_t k) const { return check_idx_int(sym, i, k); }

private:
    F op;
};

const Term_ *bool_ite(TermManager *m, const Term_ *c, const Term_ *a, const Term_ *b)
{
    return m->make_and(m->make_or(m->make_not(c), a), m->make_or(c, b));
}

const Term_ *int_div_step(TermManager *m, const Term_ *acc, const Term_ *d)
{
    const Term_ *zero = m->make_number(0);
    return m->make_term_ite(m->make_leq(zero, d), m->make_floor(m->make_divide(acc, d)),
                            neg_one_times(m, m->make_floor(m->make_divide(acc, neg_one_times(m, d)))));
}

const Term_ *negate(TermManager *m, const Term_ *a)
{
    QNumber v;
    if (m->is_number(a->symbol, &v)) {
        return m->make_number(v.neg());
    }
    return neg_one_times(m, a);
}

const Term_ *subtract(const Args &a, TermManager *m)
{
    const Term_ *acc = a[0];
    for (size_t i = 1; i < a.size(); ++i) {
        acc = m->make_plus(acc, neg_one_times(m, a[i]));
    }
    return acc;
}

const Term_ *bv_smod(TermManager *m, const Term_ *s, const Term_ *t)
{
    for (const Term_ *x : {s, t}) {
        if (!m->is_bv_type(x->symbol->get_output_type())) {
            throw TermManager::error("type error. term " + x->to_shallow_str() + " is not a bit-vector");
        }
    }
    unsigned long w = 0;
    m->is_bv_type(s->symbol->get_output_type(), &w);
    const Term_ *z1 = m->make_bv_number(0, 1);
    const Term_ *ps = m->make_equal(m->make_bv_extract(w - 1, w - 1, s), z1);
    const Term_ *pt = m->make_equal(m->make_bv_extract(w - 1, w - 1, t), z1);
    const Term_ *u = m->make_bv_urem(m->make_term_ite(ps, s, m->make_bv_neg(s)), m->make_term_ite(pt, t, m->make_bv_neg(t)));
    const Term_ *nu = m->make_bv_neg(u);
    return m->make_term_ite(
        m->make_or(m->make_equal(u, m->make_bv_number(0, w)), m->make_and(ps, pt)), u,
        m->make_term_ite(m->make_and(m->make_not(ps), pt), m->make_bv_add(nu, t),
                         m->make_term_ite(m->make_and(ps, m->make_not(pt)), m->make_bv_add(u, t), nu)));
}

unsigned long bv_width_or_zero(TermManager *m, const Term_ *a)
{
    unsigned long w = 0;
    if (!m->is_bv_type(a->symbol->get_output_type(), &w)) {
        w = 0;
    }
    return w;
}

bool is_bv_sort(TermManager *m, const Term_ *a)
{
    return m->is_bv_type(a->symbol->get_output_type());
}

bool is_rm_sort(TermManager *m, const Term_ *a)
{
    return a->symbol->get_output_type() == m->get_fprounding_type();
}

// Indexed handler with exactly k integer indices, checked after the
// arguments (arguments_first) or before.
IndexedHandler *int_indexed(const char *name, size_t nargs, size_t nidx, bool arguments_first,
                            std::function<const Term_ *(TermManager *, const std::vector<int> &, const Args &)> f)
{
    return new IndexedHandler([=](const IndexedHandler &h, TermManager *m, const Indices &i, const Args &a) {
        std::vector<int> v;
        if (arguments_first) {
            h.arity(name, nargs, a, true);
        }
        h.idx_arity(name, nidx, i);
        for (size_t k = 0; k < nidx; ++k) {
            v.push_back(h.idx_int(name, i, k));
        }
        if (!arguments_first) {
            h.arity(name, nargs, a, true);
        }
        return f(m, v, a);
    });
}

// The term manager's significand width of an SMT-LIB format index; widths
// that leave no significand bit are refused here, before any size_t
// arithmetic wraps around.
size_t sig(int sb)
{
    if (sb < 2) {
        SmtLibTermParser::raise_error("ERROR: floating-point significand width must be at least 2 (" +
                                      std::to_string(sb) + " given)");
    }
    return static_cast<size_t>(sb) - 1;
}

size_t expw(int eb)
{
    if (eb < 2) {
        SmtLibTermParser::raise_error("ERROR: floating-point exponent width must be at least 2 (" +
                                      std::to_string(eb) + " given)");
    }
    return static_cast<size_t>(eb);
}

} // namespace

void SmtLibTermParser::init_symbol_handlers(bool smtlib1)
{
    auto add = [this](const char *n, SymbolHandler *h) { handlers_[n] = h; };
    auto fold = [&](const char *n, size_t min, Bin f) { add(n, new FoldHandler(n, min, std::move(f))); };
    auto unary = [&](const char *n, Un f) { add(n, new UnaryHandler(n, std::move(f))); };
    auto binary = [&](const char *n, Bin f) { add(n, new BinaryHandler(n, std::move(f))); };
    auto chain = [&](const char *n, Bin f) { add(n, new ChainHandler(n, std::move(f))); };

    fold("and", 1, [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_and(a, b); });
    fold("or", 1, [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_or(a, b); });
    unary("not", [](TermManager *m, const Term_ *a) { return m->make_not(a); });
    auto implies = new PlainHandler([](const Handler &h, TermManager *m, const Type *, const Args &a) {
        static_cast<const PlainHandler &>(h).arity("=>", 2, a, false);
        const Term_ *acc = a.back();
        for (size_t i = a.size() - 1; i-- > 0;) {
            acc = m->make_or(m->make_not(a[i]), acc);
        }
        return acc;
    });
    add(smtlib1 ? "implies" : "=>", implies);
    if (smtlib1) {
        binary("iff", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_iff(a, b); });
        add("if_then_else", new PlainHandler([](const Handler &h, TermManager *m, const Type *, const Args &a) {
                static_cast<const PlainHandler &>(h).arity("if_then_else", 3, a, true);
                return bool_ite(m, a[0], a[1], a[2]);
            }));
        add("ite", new PlainHandler([](const Handler &h, TermManager *m, const Type *, const Args &a) {
                static_cast<const PlainHandler &>(h).arity("ite", 3, a, true);
                return m->make_term_ite(a[0], a[1], a[2]);
            }));
    } else {
        add("ite", new PlainHandler([](const Handler &h, TermManager *m, const Type *, const Args &a) {
                static_cast<const PlainHandler &>(h).arity("ite", 3, a, true);
                return is_bool(m, a[1]) ? bool_ite(m, a[0], a[1], a[2]) : m->make_term_ite(a[0], a[1], a[2]);
            }));
    }
    fold("+", 2, [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_plus(a, b); });
    fold("*", 2, [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_times(a, b); });
    fold("/", 2, [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_divide(a, b); });
    if (smtlib1) {
        add("-", new PlainHandler([](const Handler &h, TermManager *m, const Type *, const Args &a) {
                static_cast<const PlainHandler &>(h).arity("-", 2, a, false);
                return subtract(a, m);
            }));
    } else {
        add("-", new PlainHandler([](const Handler &, TermManager *m, const Type *, const Args &a) {
                return a.size() == 1 ? negate(m, a[0]) : subtract(a, m);
            }));
    }
    unary("~", [](TermManager *m, const Term_ *a) { return negate(m, a); });
    unary("to_int", [](TermManager *m, const Term_ *a) { return m->make_floor(a); });
    unary("to_real", [](TermManager *, const Term_ *a) { return a; });
    chain("<=", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_leq(a, b); });
    chain("<", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_not(m->make_leq(b, a)); });
    chain(">=", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_leq(b, a); });
    chain(">", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_not(m->make_leq(a, b)); });
    if (smtlib1) {
        chain("=", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_equal(a, b); });
    } else {
        add("=", new PlainHandler([](const Handler &h, TermManager *m, const Type *, const Args &a) {
                static_cast<const PlainHandler &>(h).arity("=", 2, a, false);
                bool b = is_bool(m, a[0]);
                auto rel = [&](const Term_ *x, const Term_ *y) { return b ? m->make_iff(x, y) : m->make_equal(x, y); };
                const Term_ *acc = rel(a[0], a[1]);
                for (size_t i = 2; i < a.size(); ++i) {
                    acc = m->make_and(acc, rel(a[i - 1], a[i]));
                }
                return acc;
            }));
    }
    add("distinct", new PlainHandler([](const Handler &, TermManager *m, const Type *, const Args &a) -> const Term_ * {
            if (a.size() < 2) {
                return nullptr;
            }
            bool b = is_bool(m, a[0]);
            auto d = [&](const Term_ *x, const Term_ *y) {
                return m->make_not(b ? m->make_iff(x, y) : m->make_equal(x, y));
            };
            const Term_ *r = nullptr;
            for (size_t i = 0; i < a.size(); ++i) {
                for (size_t j = i + 1; j < a.size(); ++j) {
                    r = r ? m->make_and(r, d(a[i], a[j])) : d(a[i], a[j]);
                }
            }
            return r;
        }));
    fold("xor", 2, [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_not(m->make_iff(a, b)); });
    binary("nand", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_not(m->make_and(a, b)); });
    add("divisible", new IndexedHandler([](const IndexedHandler &h, TermManager *m, const Indices &i, const Args &a) {
            h.arity("divisible", 1, a, true);
            h.idx_arity("divisible", 1, i);
            return m->make_int_modular_congruence(i[0], a[0], m->make_number(0));
        }));
    auto is_int = [](TermManager *m, const Term_ *a) { return m->make_equal(a, m->make_floor(a)); };
    add("is_int", new UnaryHandler("is_int", is_int));
    if (smtlib1) {
        add("IsInt", new UnaryHandler("is_int", is_int));
    } else {
        unary("abs", [](TermManager *m, const Term_ *a) {
            return m->make_term_ite(m->make_leq(m->make_number(0), a), a, neg_one_times(m, a));
        });
        fold("div", 2, int_div_step);
        binary("mod", [](TermManager *m, const Term_ *a, const Term_ *b) {
            const Term_ *q = int_div_step(m, a, b);
            const Term_ *r = m->make_plus(a, neg_one_times(m, m->make_times(b, q)));
            QNumber v;
            if (m->is_number(b->symbol, &v) && !v.is_zero()) {
                return r;
            }
            // The remainder by zero is left unspecified: a function of the
            // dividend of its own, not the dividend (which a - 0 * q is) nor
            // tied to the quotient by zero.
            const Symbol *f = m->make_symbol(".uf.mod", m->get_function_type({m->int_type}, m->int_type));
            return m->make_term_ite(m->make_equal(b, m->make_number(0)), m->make_uninterpreted_function(f, {a}), r);
        });
    }
    add("extract", new IndexedHandler([](const IndexedHandler &h, TermManager *m, const Indices &i, const Args &a) {
            h.arity("extract", 1, a, true);
            h.idx_arity("extract", 2, i);
            int hi = h.idx_int("extract", i, 0), lo = h.idx_int("extract", i, 1);
            if (hi < 0 || lo < 0) {
                SmtLibTermParser::raise_error("ERROR: extract indices must not be negative");
            }
            return m->make_bv_extract(static_cast<unsigned long>(hi), static_cast<unsigned long>(lo), a[0]);
        }));
    binary("concat", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_concat(a, b); });
    unary("bvnot", [](TermManager *m, const Term_ *a) { return m->make_bv_not(a); });
    unary("bvneg", [](TermManager *m, const Term_ *a) { return m->make_bv_neg(a); });
    fold("bvand", 1, [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_and(a, b); });
    fold("bvor", 1, [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_or(a, b); });
    binary("bvnand", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_not(m->make_bv_and(a, b)); });
    binary("bvnor", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_not(m->make_bv_or(a, b)); });
    fold("bvxor", 2, [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_xor(a, b); });
    fold("bvxnor", 2, [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_not(m->make_bv_xor(a, b)); });
    fold("bvadd", 2, [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_add(a, b); });
    fold("bvmul", 2, [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_mul(a, b); });
    fold("bvudiv", 2, [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_udiv(a, b); });
    fold("bvurem", 2, [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_urem(a, b); });
    fold("bvshl", 2, [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_lshl(a, b); });
    fold("bvlshr", 2, [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_lshr(a, b); });
    binary("bvsub", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_sub(a, b); });
    binary("bvsdiv", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_sdiv(a, b); });
    binary("bvsrem", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_srem(a, b); });
    binary("bvashr", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_ashr(a, b); });
    binary("bvcomp", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_comp(a, b); });
    binary("bvsmod", bv_smod);
    binary("bvult", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_ult(a, b); });
    binary("bvule", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_ule(a, b); });
    binary("bvslt", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_slt(a, b); });
    binary("bvsle", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_sle(a, b); });
    binary("bvugt", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_ult(b, a); });
    binary("bvuge", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_ule(b, a); });
    binary("bvsgt", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_slt(b, a); });
    binary("bvsge", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_bv_sle(b, a); });
    // Each copy is one concatenation; a count beyond this bound would only
    // exhaust memory.
    constexpr int max_repeat = 1 << 20;
    add("repeat", int_indexed("repeat", 1, 1, true, [](TermManager *m, const std::vector<int> &n, const Args &a) {
            if (n[0] < 0 || n[0] > max_repeat) {
                SmtLibTermParser::raise_error("ERROR: repeat count " + std::to_string(n[0]) + " out of range");
            }
            const Term_ *acc = a[0];
            for (int k = 1; k < n[0]; ++k) {
                acc = m->make_bv_concat(acc, a[0]);
            }
            return acc;
        }));
    auto nonneg = [](const char *name, int n) {
        if (n < 0) {
            SmtLibTermParser::raise_error(std::string("ERROR: 0-th index value of ") + name + " must not be negative");
        }
        return static_cast<unsigned long>(n);
    };
    add("zero_extend", int_indexed("zero_extend", 1, 1, true, [nonneg](TermManager *m, const std::vector<int> &n, const Args &a) {
            return m->make_bv_zero_extend(nonneg("zero_extend", n[0]), a[0]);
        }));
    add("sign_extend", int_indexed("sign_extend", 1, 1, true, [nonneg](TermManager *m, const std::vector<int> &n, const Args &a) {
            return m->make_bv_sign_extend(nonneg("sign_extend", n[0]), a[0]);
        }));
    add("rotate_left", int_indexed("rotate_left", 1, 1, true, [nonneg](TermManager *m, const std::vector<int> &n, const Args &a) {
            return m->make_bv_rotate_left(nonneg("rotate_left", n[0]), a[0]);
        }));
    add("rotate_right", int_indexed("rotate_right", 1, 1, true, [nonneg](TermManager *m, const std::vector<int> &n, const Args &a) {
            return m->make_bv_rotate_right(nonneg("rotate_right", n[0]), a[0]);
        }));
    unary("bvredor", [](TermManager *m, const Term_ *a) {
        const Term_ *z = m->make_bv_number(0, bv_width_or_zero(m, a));
        return m->make_bv_not(m->make_bv_comp(a, z));
    });
    unary("bvredand", [](TermManager *m, const Term_ *a) {
        const Term_ *z = m->make_bv_number(0, bv_width_or_zero(m, a));
        return m->make_bv_comp(a, m->make_bv_not(z));
    });
    binary("select", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_array_read(a, b); });
    add("store", new PlainHandler([](const Handler &h, TermManager *m, const Type *, const Args &a) {
            static_cast<const PlainHandler &>(h).arity("store", 3, a, true);
            return m->make_array_write(a[0], a[1], a[2]);
        }));
    unary("exp", [](TermManager *m, const Term_ *a) { return m->make_exp(a); });
    unary("sin", [](TermManager *m, const Term_ *a) { return m->make_sin(a); });
    unary("log", [](TermManager *m, const Term_ *a) { return m->make_log(a); });
    unary("asin", [](TermManager *m, const Term_ *a) { return m->make_asin(a); });
    binary("pow", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_pow(a, b); });
    binary("forall", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_forall(a, b); });
    binary("exists", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_exists(a, b); });
    if (smtlib1) {
        return;
    }

    add("const", new PlainHandler([](const Handler &h, TermManager *m, const Type *sort, const Args &a) {
            static_cast<const PlainHandler &>(h).arity("const", 1, a, true);
            if (!sort) {
                SmtLibTermParser::raise_error("unqualified const identifier, please use (as const sort)");
            }
            if (sort->components.size() != 3 || sort->components[0] != m->array_ctor_type) {
                SmtLibTermParser::raise_error("qualifier for const identifier must be an Array sort");
            }
            return m->make_array_const(sort, a[0]);
        }));
    add("to_bv", int_indexed("to_bv", 1, 1, true, [nonneg](TermManager *m, const std::vector<int> &n, const Args &a) {
            return m->make_int_to_bv(nonneg("to_bv", n[0]), a[0]);
        }));
    unary("ubv_to_int", [](TermManager *m, const Term_ *a) { return m->make_int_from_ubv(a); });
    unary("sbv_to_int", [](TermManager *m, const Term_ *a) { return m->make_int_from_sbv(a); });

    // Floating point. A format (eb, sb) counts the hidden bit in sb; the
    // term manager's widths do not.
    auto fp3 = [&](const char *n, const Term_ *(TermManager::*f)(const Term_ *, const Term_ *, const Term_ *)) {
        add(n, new PlainHandler([n, f](const Handler &h, TermManager *m, const Type *, const Args &a) {
                static_cast<const PlainHandler &>(h).arity(n, 3, a, true);
                return (m->*f)(a[0], a[1], a[2]);
            }));
    };
    fp3("fp.add", &TermManager::make_fp_add);
    fp3("fp.sub", &TermManager::make_fp_sub);
    fp3("fp.mul", &TermManager::make_fp_mul);
    fp3("fp.div", &TermManager::make_fp_div);
    binary("fp.sqrt", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_fp_sqrt(a, b); });
    binary("fp.roundToIntegral", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_fp_round_to_int(a, b); });
    unary("fp.neg", [](TermManager *m, const Term_ *a) { return m->make_fp_neg(a); });
    unary("fp.abs", [](TermManager *m, const Term_ *a) { return m->make_fp_abs(a); });
    binary("fp.min", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_fp_min(a, b); });
    binary("fp.max", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_fp_max(a, b); });
    chain("fp.eq", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_fp_equal(a, b); });
    chain("fp.lt", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_fp_lt(a, b); });
    chain("fp.leq", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_fp_le(a, b); });
    chain("fp.gt", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_fp_lt(b, a); });
    chain("fp.geq", [](TermManager *m, const Term_ *a, const Term_ *b) { return m->make_fp_le(b, a); });
    unary("fp.isNaN", [](TermManager *m, const Term_ *a) { return m->make_fp_isnan(a); });
    unary("fp.isInfinite", [](TermManager *m, const Term_ *a) { return m->make_fp_isinf(a); });
    unary("fp.isZero", [](TermManager *m, const Term_ *a) { return m->make_fp_iszero(a); });
    unary("fp.isSubnormal", [](TermManager *m, const Term_ *a) { return m->make_fp_issubnormal(a); });
    unary("fp.isNormal", [](TermManager *m, const Term_ *a) { return m->make_fp_isnormal(a); });
    unary("fp.isPositive", [](TermManager *m, const Term_ *a) { return m->make_fp_ispos(a); });
    unary("fp.isNegative", [](TermManager *m, const Term_ *a) { return m->make_fp_isneg(a); });
    unary("fp.as_ieee_bv", [](TermManager *m, const Term_ *a) { return m->make_fp_as_ieeebv(a); });
    add("fp", new PlainHandler([](const Handler &h, TermManager *m, const Type *, const Args &a) {
            static_cast<const PlainHandler &>(h).arity("fp", 3, a, true);
            unsigned long w[3] = {0, 0, 0};
            for (int i = 0; i < 3; ++i) {
                if (!m->is_bv_type(a[i]->symbol->get_output_type(), &w[i])) {
                    throw Exception("ERROR: fp argument " + std::to_string(i + 1) + " must be a bit-vector term (" +
                                        a[i]->to_shallow_str() + " given)",
                                    true);
                }
            }
            if (w[0] != 1) {
                SmtLibTermParser::raise_error("ERROR: fp argument 1 must have width 1");
            }
            QNumber vs, ve, vm;
            if (m->is_number(a[0]->symbol, &vs) && m->is_number(a[1]->symbol, &ve) && m->is_number(a[2]->symbol, &vm)) {
                mpz_t bits, t;
                mpz_init(bits);
                mpz_init(t);
                ve.get_mpz_num(bits);
                mpz_mul_2exp(bits, bits, w[2]);
                vm.get_mpz_num(t);
                mpz_ior(bits, bits, t);
                if (!vs.is_zero()) {
                    mpz_setbit(bits, w[2] + w[1]);
                }
                QNumber q = QNumber::from_mpz(bits);
                mpz_clear(bits);
                mpz_clear(t);
                return m->make_fp_bits_number(q, w[1], w[2]);
            }
            return m->make_fp_from_ieeebv(w[1], w[2], m->make_bv_concat(a[0], m->make_bv_concat(a[1], a[2])));
        }));
    using Special = const Term_ *(TermManager::*)(size_t, size_t);
    auto special = [&](const char *n, Special f) {
        add(n, int_indexed(n, 0, 2, true, [f](TermManager *m, const std::vector<int> &i, const Args &) {
                return (m->*f)(expw(i[0]), sig(i[1]));
            }));
    };
    special("NaN", &TermManager::make_fp_nan);
    special("+oo", &TermManager::make_fp_plus_inf);
    special("-oo", &TermManager::make_fp_minus_inf);
    for (bool negzero : {false, true}) {
        const char *n = negzero ? "-zero" : "+zero";
        add(n, int_indexed(n, 0, 2, true, [negzero](TermManager *m, const std::vector<int> &i, const Args &) {
                // Zero is all bits clear; the negative one has the sign bit.
                size_t eb = expw(i[0]), sb = sig(i[1]);
                QNumber bits;
                if (negzero) {
                    mpz_t z;
                    mpz_init(z);
                    mpz_setbit(z, eb + sb);
                    bits = QNumber::from_mpz(z);
                    mpz_clear(z);
                }
                return m->make_fp_bits_number(bits, eb, sb);
            }));
    }
    add("to_fp", new IndexedHandler([](const IndexedHandler &h, TermManager *m, const Indices &i, const Args &a) -> const Term_ * {
            h.idx_arity("to_fp", 2, i);
            size_t eb = expw(h.idx_int("to_fp", i, 0));
            size_t sb = sig(h.idx_int("to_fp", i, 1));
            if (a.size() == 1 && is_bv_sort(m, a[0])) {
                return m->make_fp_from_ieeebv(eb, sb, a[0]);
            }
            if (a.size() == 2 && is_rm_sort(m, a[0])) {
                const Type *t = a[1]->symbol->get_output_type();
                if (m->is_fp_type(t)) {
                    return m->make_fp_cast(eb, sb, a[0], a[1]);
                }
                if (t == m->real_type || m->is_subtype(t, m->real_type)) {
                    QNumber q;
                    if (!m->is_number(a[1]->symbol, &q)) {
                        SmtLibTermParser::raise_error("ERROR: fprat argument 2 must be a positive rational literal (" +
                                                      a[1]->to_shallow_str() + " given)");
                    }
                    const Term_ *rm = a[0];
                    if (rm == m->make_fprounding_even() || rm == m->make_fprounding_zero() ||
                        rm == m->make_fprounding_plus_inf() || rm == m->make_fprounding_minus_inf()) {
                        return m->make_fp_rat_number(q, eb, sb, rm);
                    }
                    auto lit = [&](const Term_ *r) { return m->make_fp_rat_number(q, eb, sb, r); };
                    const Term_ *even = m->make_fprounding_even(), *zero = m->make_fprounding_zero();
                    const Term_ *plus = m->make_fprounding_plus_inf(), *minus = m->make_fprounding_minus_inf();
                    return m->make_term_ite(
                        m->make_equal(rm, even), lit(even),
                        m->make_term_ite(m->make_equal(rm, zero), lit(zero),
                                         m->make_term_ite(m->make_equal(rm, plus), lit(plus), lit(minus))));
                }
                if (is_bv_sort(m, a[1])) {
                    return m->make_fp_from_sbv(eb, sb, a[0], a[1]);
                }
            }
            SmtLibTermParser::raise_error("wrong arguments for to_fp");
        }));
    add("to_fp_unsigned", int_indexed("to_fp_unsigned", 2, 2, false, [](TermManager *m, const std::vector<int> &i, const Args &a) {
            return m->make_fp_from_ubv(expw(i[0]), sig(i[1]), a[0], a[1]);
        }));
    add("fp.to_ubv", int_indexed("fp.to_ubv", 2, 1, true, [nonneg](TermManager *m, const std::vector<int> &i, const Args &a) {
            return m->make_fp_to_ubv(nonneg("fp.to_ubv", i[0]), a[0], a[1]);
        }));
    add("fp.to_sbv", int_indexed("fp.to_sbv", 2, 1, true, [nonneg](TermManager *m, const std::vector<int> &i, const Args &a) {
            return m->make_fp_to_sbv(nonneg("fp.to_sbv", i[0]), a[0], a[1]);
        }));
}

} // namespace trux
