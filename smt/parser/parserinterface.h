// The interfaces of the SMT-LIB readers. ParserInterface is what both
// readers offer their callers; its error class is the exception of every
// reading error. SmtLib2AbstractParser is the set of operations through which
// the SMT-LIB 2 grammar drives a reader: one per command, per way of building
// a sort and per step of building a term. It also holds the reader's token
// text buffer, where the scanner parks one short token text at a time.
#pragma once

#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"
#include "smt/utils/qnumber.h"

#include <istream>
#include <string>
#include <utility>
#include <vector>

namespace trux {

struct Term_;
struct Symbol;
class Type;

namespace opt {
// Attributes of an optimisation command: weight, id and signedness. (The
// record belongs to the optimisation layer; it lives here because the
// reader, below that layer, fills it.)
class OptAttributes {
public:
    // Null weight, empty id, not signed.
    void reset() { *this = OptAttributes(); }
    void set_weight(const Term_ *w) { weight = w; }
    void set_id(const std::string &i) { id = i; }
    void set_signed(bool s) { is_signed = s; }
    const Term_ *get_weight() const { return weight; }
    std::string get_id() const { return id; }
    bool get_signed() const { return is_signed; }

private:
    const Term_ *weight = nullptr;
    std::string id;
    bool is_signed = false;
};
} // namespace opt

class ParserInterface {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, true) {}
    };
    enum Status { UNKNOWN = 0, UNSAT = 1, SAT = 2 };

    virtual ~ParserInterface() {}
    virtual const Term_ *parse(std::istream &in) = 0;
    virtual std::string get_logic() const = 0;
    virtual int get_status() const = 0;

    // Fills buf with at most max characters of in: what the stream has
    // buffered, else one character at a time as they come. 0 means end of
    // input (or a failed stream).
    static int flex_get_input(std::istream *in, char *buf, int max);
};

class SmtLib2AbstractParser {
public:
    using AttributeList = std::vector<std::pair<std::string, std::string>>;

    // A declared sort of non-zero arity or a defined sort: a template in
    // which the placeholder sorts "1", "2", ... stand for the parameters.
    struct ParametricType {
        class TermManager *mgr = nullptr;
        const Type *templ = nullptr;
        unsigned long nparams = 0;
        ParametricType() {}
        ParametricType(class TermManager *m, const Type *t, unsigned long n) : mgr(m), templ(t), nparams(n) {}
        const Type *instantiate(const hsh::HashMap<const Type *, const Type *> &map) const;
    };

    SmtLib2AbstractParser() { text_buffer[0] = 0; }
    virtual ~SmtLib2AbstractParser() {}

    virtual void set_logic(const std::string &name) = 0;
    virtual void declare_sort(const std::string &name, unsigned long arity) = 0;
    virtual const Type *declare_enum_sort(const std::string &name, const std::vector<std::string> &values) = 0;
    virtual void define_sort(const std::string &name, const std::vector<const Type *> &params,
                             const Type *body) = 0;
    virtual const Symbol *declare_function(const std::string &name, const Type *sort) = 0;
    virtual void define_function(const std::string &name, const Type *sort, const Term_ *body) = 0;
    virtual void define_function(const std::string &name, const std::vector<const Term_ *> &params,
                                 const Type *sort, const Term_ *body) = 0;
    virtual void push(int n) = 0;
    virtual void pop(int n) = 0;
    virtual void assert_formula(const Term_ *t) = 0;
    virtual void check_sat() = 0;
    virtual void get_assertions() = 0;
    virtual void get_unsat_core() = 0;
    virtual void get_proof() = 0;
    virtual void set_option(const std::string &key, const std::string &value) = 0;
    virtual void set_option(const std::string &key, int value) = 0;
    virtual void set_option(const std::string &key, double value) = 0;
    virtual void get_info(const std::string &key) = 0;
    virtual void set_info(const std::string &key, const std::string &value) = 0;
    virtual void get_assignment() = 0;
    virtual void get_model() = 0;
    virtual void get_value(const std::vector<const char *> &terms) = 0;
    virtual void exit() = 0;
    virtual void get_interpolant(const std::vector<const char *> &groups) = 0;
    virtual void check_allsat(const std::vector<const Term_ *> &terms) = 0;
    virtual void check_sat_assumptions(const std::vector<const Term_ *> &terms) = 0;
    virtual void get_unsat_assumptions() = 0;
    virtual void reset_assertions() = 0;
    virtual void generic_command(const std::string &name) = 0;
    virtual void generic_command(const std::string &name, const std::vector<const char *> &args) = 0;
    [[noreturn]] virtual void handle_error(const char *msg) = 0;
    virtual void push_let_namespace(bool params) = 0;
    virtual void pop_let_namespace(bool params) = 0;
    // The bindings list of the innermost let starts / ends (its bindings
    // are made in parallel); readers without such lists ignore them.
    virtual void begin_let_bindings() {}
    virtual void end_let_bindings() {}
    virtual void push_bound_variable(const std::string &name, const Term_ *var) = 0;
    virtual void pop_bound_variables(unsigned n) = 0;
    virtual const Term_ *make_term(const std::string &name, const Type *sort) = 0;
    virtual const Term_ *make_term(const std::string &name, const Type *sort, const std::vector<QNumber> &indices) = 0;
    virtual const Term_ *make_term(const std::string &name, const Type *sort,
                                   const std::vector<const Term_ *> &args) = 0;
    virtual const Term_ *make_term(const std::string &name, const Type *sort, const std::vector<QNumber> &indices,
                                   const std::vector<const Term_ *> &args) = 0;
    virtual const Term_ *make_number_term(const std::string &text) = 0;
    virtual const Term_ *make_number_term(const std::string &digits, unsigned long width, unsigned base) = 0;
    virtual const Term_ *make_fresh_variable(const Type *sort) = 0;
    virtual const Term_ *make_named_variable(const std::string &name, const Type *sort) = 0;
    virtual const Term_ *make_forall_term(const std::vector<const Term_ *> &vars, const Term_ *body) = 0;
    virtual const Term_ *make_exists_term(const std::vector<const Term_ *> &vars, const Term_ *body) = 0;
    virtual void annotate_term(const Term_ *t, const AttributeList &attrs) = 0;
    virtual void define_let_binding(const std::string &name, const Term_ *t, bool params) = 0;
    virtual const Type *make_sort(const std::string &name) = 0;
    virtual const Type *make_sort(const std::string &name, const std::vector<unsigned> &indices) = 0;
    virtual const Type *make_parametric_sort(const std::string &name, const std::vector<const Type *> &args) = 0;
    virtual const Type *make_function_sort(const std::vector<const Type *> &sorts) = 0;
    virtual void internal_set_parsed_terms(const std::vector<const Term_ *> &terms) = 0;
    virtual void push_minimize(const Term_ *t, const opt::OptAttributes &a) = 0;
    virtual void push_maximize(const Term_ *t, const opt::OptAttributes &a) = 0;
    virtual void push_minmax(const std::vector<const Term_ *> &t, const opt::OptAttributes &a) = 0;
    virtual void push_maxmin(const std::vector<const Term_ *> &t, const opt::OptAttributes &a) = 0;
    virtual void assert_soft_formula(const Term_ *t, const opt::OptAttributes &a) = 0;
    virtual void get_objectives() = 0;
    virtual void load_objective_model(const std::string &text) = 0;

    // Byte 0: in-use mark; then one token text of at most 255 characters.
    char text_buffer[257];
};

} // namespace trux
