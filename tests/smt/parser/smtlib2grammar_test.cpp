// The SMT-LIB 2 grammar's productions: a reader that logs the operations
// the grammar calls, and for each command form the calls it must make, in
// order, with the arguments as the grammar builds them (bars of quoted
// names removed where a name is declared or looked up and kept elsewhere,
// literal widths and bases, verbatim texts, optimisation attributes, the
// order of let bindings and of define-fun parameters).
#include "smt/parser/smtlib2parser.h"

#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace trux {
namespace {

// Feeds small scripts to the real grammar and compares the calls it makes with an expected list.
// The reader under test is a subclass whose overrides append one line per call to a shared log.
// Overrides for declarations, sorts, let scopes and term building then hand over to the base
// reader, because later text has to find the names and terms they create. Commands such as push,
// assert and get-value stop at the log. Terms are built from the inside out, so arguments are
// logged before the term that holds them. A case passes when the whole log matches in content and
// order.
class LoggingReader : public SmtLib2Parser {
public:
    // The false turns off the recording of :named terms. The names are still defined, so the
    // named-term case still logs its define_function call.
    explicit LoggingReader(TermManager *m) : SmtLib2Parser(m, false) {}
    std::vector<std::string> log;

    // Null is accepted because push_minimize passes the weight of the attributes on without
    // checking it. Other terms are printed in the printer's form, not as typed: the input #xFF
    // appears in the log as #b11111111.
    std::string text(const Term_ *t)
    {
        if (!t) return "null";
        std::ostringstream o;
        printer.print_atom(o, t, false);
        return o.str();
    }
    // The initialiser reads mgr_, which belongs to the base class and is therefore set before this
    // member is built.
    SmtLib2TermPrinter printer{mgr_, nullptr, "", "", true, nullptr};
    // Puts commas without spaces between the elements and lets the overloads of item choose the
    // text for the element type. An empty list gives an empty string, which is why a command
    // without arguments is logged with a bare [].
    template <class L>
    std::string join(const L &l) const
    {
        std::string r;
        for (const auto &x : l) r += (r.empty() ? "" : ",") + item(x);
        return r;
    }
    std::string item(const char *s) const { return s; }
    std::string item(const std::string &s) const { return s; }
    // join is const, but text uses the printer member and is not, so constness is cast away here.
    std::string item(const Term_ *t) const { return const_cast<LoggingReader *>(this)->text(t); }
    // Indices are printed as numbers and not as typed, so the 008 in (_ bv5 008) is logged as 8.
    std::string item(const QNumber &q) const { return q.to_str(); }
    std::string item(unsigned u) const { return std::to_string(u); }
    // An attribute without a value keeps its equals sign: :flag is logged as ":flag=".
    std::string item(const std::pair<std::string, std::string> &p) const { return p.first + "=" + p.second; }

    void set_logic(const std::string &n) override { log.push_back("set_logic " + n); }
    // The three overloads write different words into the log, so a case also checks which type the
    // grammar chose. The bare word true arrives as int 1, while the string "true" arrives as text.
    // Doubles go through std::to_string and so show six decimals, as in 2.500000 for 2.5.
    void set_option(const std::string &k, const std::string &v) override { log.push_back("set_option " + k + " text " + v); }
    void set_option(const std::string &k, int v) override { log.push_back("set_option " + k + " int " + std::to_string(v)); }
    void set_option(const std::string &k, double v) override { log.push_back("set_option " + k + " double " + std::to_string(v)); }
    // The base reader answers push with an "unsupported command" error, and likewise pop, echo and
    // minimize. Forwarding these calls would end the case with an exception, so they are logged
    // and go no further.
    void push(int n) override { log.push_back("push " + std::to_string(n)); }
    void pop(int n) override { log.push_back("pop " + std::to_string(n)); }
    // Logging comes before forwarding here and in the other overrides that forward, so calls the
    // base makes in turn appear below the call that caused them. Without the forward, a later use
    // of the name would be an unknown symbol.
    const Symbol *declare_function(const std::string &n, const Type *s) override
    {
        log.push_back("declare_function " + n);
        return SmtLib2Parser::declare_function(n, s);
    }
    // This is also reached for the parameters of define-sort: for (define-sort Set (X) ...) the
    // log has "declare_sort X 0" before the definition itself.
    void declare_sort(const std::string &n, unsigned long a) override
    {
        log.push_back("declare_sort " + n + " " + std::to_string(a));
        SmtLib2Parser::declare_sort(n, a);
    }
    void define_sort(const std::string &n, const std::vector<const Type *> &p, const Type *b) override
    {
        log.push_back("define_sort " + n + " " + std::to_string(p.size()));
        SmtLib2Parser::define_sort(n, p, b);
    }
    // The list holds the parameter sorts followed by the result sort, so (Int Real) Real is logged
    // with size 3.
    const Type *make_function_sort(const std::vector<const Type *> &s) override
    {
        log.push_back("make_function_sort " + std::to_string(s.size()));
        return SmtLib2Parser::make_function_sort(s);
    }
    // Serves definitions without parameters. A :named attribute ends up here too, after
    // annotate_term, with the annotated term as the body.
    void define_function(const std::string &n, const Type *s, const Term_ *b) override
    {
        log.push_back("define_function " + n + " " + text(b));
        SmtLib2Parser::define_function(n, s, b);
    }
    // The parameters are the fresh variables made while the parameter list was read, so they print
    // as |1| and |2| and not under the names used in the script.
    void define_function(const std::string &n, const std::vector<const Term_ *> &p, const Type *s,
                         const Term_ *b) override
    {
        log.push_back("define_function " + n + " (" + join(p) + ") " + text(b));
        SmtLib2Parser::define_function(n, p, s, b);
    }
    void assert_formula(const Term_ *t) override { log.push_back("assert_formula " + text(t)); }
    void generic_command(const std::string &n) override { log.push_back("generic_command " + n); }
    void generic_command(const std::string &n, const std::vector<const char *> &a) override
    {
        log.push_back("generic_command " + n + " [" + join(a) + "]");
    }
    // The arguments come as C strings, and join copies them into the log line at once, so the log
    // does not depend on how long the grammar keeps them.
    void get_value(const std::vector<const char *> &a) override { log.push_back("get_value [" + join(a) + "]"); }
    void get_interpolant(const std::vector<const char *> &a) override { log.push_back("get_interpolant [" + join(a) + "]"); }
    void check_allsat(const std::vector<const Term_ *> &a) override { log.push_back("check_allsat [" + join(a) + "]"); }
    void check_sat_assumptions(const std::vector<const Term_ *> &a) override
    {
        log.push_back("check_sat_assumptions [" + join(a) + "]");
    }
    void annotate_term(const Term_ *t, const AttributeList &a) override
    {
        log.push_back("annotate_term " + text(t) + " [" + join(a) + "]");
        SmtLib2Parser::annotate_term(t, a);
    }
    // Repeated attributes leave the last one in force. With :weight 2 :weight 3 both numbers are
    // built as terms, but the weight seen here is 3.
    void push_minimize(const Term_ *t, const opt::OptAttributes &o) override
    {
        log.push_back("push_minimize " + text(t) + " id=" + o.get_id() + " signed=" + std::to_string(o.get_signed()) +
                      " weight=" + text(o.get_weight()));
    }
    void push_minmax(const std::vector<const Term_ *> &t, const opt::OptAttributes &o) override
    {
        log.push_back("push_minmax [" + join(t) + "] id=" + o.get_id());
    }
    void load_objective_model(const std::string &s) override { log.push_back("load_objective_model " + s); }
    // In the table the flag is true for the scope of define-fun parameters and false for an
    // ordinary let. The push and the pop of one scope have to carry the same value.
    void push_let_namespace(bool p) override
    {
        log.push_back(std::string("push_let_namespace ") + (p ? "true" : "false"));
        SmtLib2Parser::push_let_namespace(p);
    }
    void pop_let_namespace(bool p) override
    {
        log.push_back(std::string("pop_let_namespace ") + (p ? "true" : "false"));
        SmtLib2Parser::pop_let_namespace(p);
    }
    // The term is already resolved when it arrives. In (let ((a true) (b a)) b) the second binding
    // is logged as "b true", because the name a has been replaced by its value.
    void define_let_binding(const std::string &n, const Term_ *t, bool p) override
    {
        log.push_back("define_let_binding " + n + " " + text(t) + (p ? " true" : " false"));
        SmtLib2Parser::define_let_binding(n, t, p);
    }
    const Term_ *make_fresh_variable(const Type *s) override
    {
        log.push_back("make_fresh_variable");
        return SmtLib2Parser::make_fresh_variable(s);
    }
    const Term_ *make_named_variable(const std::string &n, const Type *s) override
    {
        log.push_back("make_named_variable " + n);
        return SmtLib2Parser::make_named_variable(n, s);
    }
    // Called once per quantified variable, directly after the variable is made and before the body
    // is read, so that the body can refer to it.
    void push_bound_variable(const std::string &n, const Term_ *v) override
    {
        log.push_back("push_bound_variable " + n);
        SmtLib2Parser::push_bound_variable(n, v);
    }
    // Only the number of variables is logged. The make_term lines that follow show the nesting:
    // the last variable is wrapped around the body first, then the one before it.
    const Term_ *make_forall_term(const std::vector<const Term_ *> &v, const Term_ *b) override
    {
        log.push_back("make_forall_term " + std::to_string(v.size()));
        return SmtLib2Parser::make_forall_term(v, b);
    }
    // The line contains just the parts that are present: "as" for a sort qualifier, braces for
    // indices, parentheses for arguments. So ((_ extract 7 0) b) becomes "make_term extract {7,0}
    // (b)", and a plain constant is its name alone.
    const Term_ *make_term(const std::string &n, const Type *s, const std::vector<QNumber> &i,
                           const std::vector<const Term_ *> &a) override
    {
        std::string e = "make_term " + n;
        if (s) e += " as";
        if (!i.empty()) e += " {" + join(i) + "}";
        if (!a.empty()) e += " (" + join(a) + ")";
        log.push_back(e);
        return SmtLib2Parser::make_term(n, s, i, a);
    }
    const Term_ *make_number_term(const std::string &t) override
    {
        log.push_back("make_number_term " + t);
        return SmtLib2Parser::make_number_term(t);
    }
    // Receives the digits without their prefix, then the width in bits and the base. #xFF gives
    // FF, 8 and 16, since two hex digits take four bits each.
    const Term_ *make_number_term(const std::string &d, unsigned long w, unsigned b) override
    {
        log.push_back("make_number_term " + d + " " + std::to_string(w) + " " + std::to_string(b));
        return SmtLib2Parser::make_number_term(d, w, b);
    }
};

TEST(SmtLib2Grammar, ProductionsCallTheReader)
{
    // The calls are the complete log and not a selection, so an additional call by the grammar
    // fails the case just as a missing one does.
    struct Case {
        const char *input;
        std::vector<std::string> calls;
    } cases[] = {
        {"(set-option :produce-models true)", {"set_option :produce-models int 1"}},
        {"(set-option :x false)", {"set_option :x int 0"}},
        {"(set-option :x none)", {"set_option :x double 0.000000"}},
        {"(set-option :x |true|)", {"set_option :x text |true|"}},
        {"(set-option :x \"true\")", {"set_option :x text true"}},
        {"(set-option :x 2.5)", {"set_option :x double 2.500000"}},
        {"(set-option :x 007)", {"set_option :x int 7"}},
        {"(set-logic |QF_LIA|)", {"set_logic |QF_LIA|"}},
        {"(push 2)(pop 1)", {"push 2", "pop 1"}},
        {"(declare-const |a b| Int)", {"declare_function a b"}},
        {"(declare-fun f (Int Real) Real)", {"make_function_sort 3", "declare_function f"}},
        {"(declare-sort |S| 0)", {"declare_sort S 0"}},
        {"(define-sort Set (X) (Array X Int))", {"declare_sort X 0", "define_sort Set 1"}},
        {"(declare-fun b () (_ BitVec 8))(assert (= b #b00000101))",
         {"declare_function b", "make_term b", "make_number_term 00000101 8 2", "make_term = (b,#b00000101)",
          "assert_formula (= b #b00000101)"}},
        {"(declare-fun h () (_ BitVec 8))(assert (= h #xFF))",
         {"declare_function h", "make_term h", "make_number_term FF 8 16", "make_term = (h,#b11111111)",
          "assert_formula (= h #b11111111)"}},
        {"(declare-fun b () (_ BitVec 8))(assert (= ((_ extract 7 0) b) (_ bv5 008)))",
         {"declare_function b", "make_term b", "make_term extract {7,0} (b)", "make_term bv5 {8}",
          "make_term = (((_ extract 7 0) b),#b00000101)", "assert_formula (= ((_ extract 7 0) b) #b00000101)"}},
        {"(assert (= ((as const (Array Int Int)) 0) ((as const (Array Int Int)) 0)))",
         {"make_number_term 0", "make_term const as (0)", "make_number_term 0", "make_term const as (0)",
          "make_term = (((as const (Array Int Int)) 0),((as const (Array Int Int)) 0))",
          "assert_formula (= ((as const (Array Int Int)) 0) ((as const (Array Int Int)) 0))"}},
        {"(echo \"hi there\")", {"generic_command echo [hi there]"}},
        {"(|my cmd|)", {"generic_command |my cmd|"}},
        {"(get-value (x (f y) (_ bv5 008) |q r|))", {"get_value [x,(f y),(_ bv5 8),|q r|]"}},
        {"(get-interpolant ())", {"get_interpolant []"}},
        {"(get-interpolant (g1 (g2 g3)))", {"get_interpolant [g1,(g2 g3)]"}},
        {"(check-allsat ())", {"check_allsat []"}},
        {"(check-sat-assuming (true))", {"make_term true", "check_sat_assumptions [true]"}},
        {"(assert (! true :named a1 :pattern (f x) :flag))",
         {"make_term true", "annotate_term true [:named=a1,:pattern=(f x),:flag=]", "define_function a1 true",
          "assert_formula true"}},
        {"(minimize 1 :id a :weight 2 :weight 3 :signed)",
         {"make_number_term 1", "make_number_term 2", "make_number_term 3", "push_minimize 1 id=a signed=1 weight=3"}},
        {"(minmax 1 2 :id m)", {"make_number_term 1", "make_number_term 2", "push_minmax [1,2] id=m"}},
        {"(load-objective-model 3)", {"load_objective_model 3"}},
        {"(assert (let ((a true) (b a)) b))",
         {"push_let_namespace false", "make_term true", "define_let_binding a true false", "make_term a",
          "define_let_binding b true false", "make_term b", "pop_let_namespace false", "assert_formula true"}},
        {"(define-fun g ((u Int) (v Bool)) Bool v)",
         {"push_let_namespace true", "make_fresh_variable", "define_let_binding u |1| true", "make_fresh_variable",
          "define_let_binding v |2| true", "make_term v", "pop_let_namespace true", "define_function g (|1|,|2|) |2|"}},
        {"(assert (forall ((x Int) (y Int)) true))",
         {"make_named_variable x", "push_bound_variable x", "make_named_variable y", "push_bound_variable y",
          "make_term true", "make_forall_term 2", "make_term forall as (y,true)",
          "make_term forall as (x,(forall ((y Int)) true))", "assert_formula (forall ((x Int)) (forall ((y Int)) true))"}},
        // Stray tokens between commands are skipped.
        {"x ) 12 (push 1)", {"push 1"}},
    };
    for (const Case &c : cases) {
        // The manager is declared before the reader that points to it, so it is destroyed after
        // the reader.
        TermManager mgr;
        LoggingReader r(&mgr);
        std::istringstream in(c.input);
        try {
            r.parse_list(in);
        } catch (std::exception &e) {
            // An exception is reported together with its input, and the loop goes on, so one
            // broken form does not hide the results of the others.
            ADD_FAILURE() << c.input << ": " << e.what();
            continue;
        }
        // Declarations made by earlier cases' prefixes are not shared:
        // each case runs in its own manager.
        EXPECT_EQ(r.log, c.calls) << c.input;
    }
}

} // namespace
} // namespace trux
