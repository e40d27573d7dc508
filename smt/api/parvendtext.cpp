// The function API's SMT-LIB readers and writers: formulas, single terms,
// and term lists with names or annotations, from and to texts or the
// caller's FILE streams (wrapped in file streams for one call, never
// closed).
#include "smt/api/parvend.h"

#include "smt/api/parvendinternal.h"
#include "smt/parser/smtlib1parser.h"
#include "smt/parser/smtlib2parser.h"
#include "smt/printer/smtlibtermprinter.h"

#include <istream>
#include <ostream>
#include <sstream>

using namespace trux;
using namespace trux::api;

namespace {

// The parser lives for this call only. It works on the environment's own term manager, so the term
// it returns belongs with the caller's other terms.
const Term_ *read_smtlib1(trux_env env, std::istream &in)
{
    SmtLib1Parser reader(mgr_of(env));
    return reader.parse(in);
}

// Both SMT-LIB 1 writers come through here and differ only in the stream they pass. The printer
// takes its options from the environment's configuration.
void write_smtlib1(trux_env env, const Term_ *formula, std::ostream &out)
{
    SmtLib1TermPrinter printer(mgr_of(env), &env_of(env)->get_config().printer, "", "");
    printer.print_formula(out, formula);
    out.flush();
}

// Pairs terms[i] with names[i] by giving each term one annotation whose key is "named". Both
// arrays must hold at least n entries; with n = 0 neither is read and the script is written from
// empty lists.
void named_list(trux_env env, size_t n, char **names, trux_term *terms, std::ostream &out)
{
    std::vector<const Term_ *> ts;
    std::vector<std::pair<std::string, std::string>> anns;
    for (size_t i = 0; i < n; ++i) {
        ts.push_back(T(terms[i]));
        anns.emplace_back("named", names[i]);
    }
    env_of(env)->to_smt2_script(out, ts, anns);
    out.flush();
}

// Here annotations is one flat array of 2 * n strings, a key followed by its value for each term.
// With n = 2, term 0 uses entries 0 and 1, and term 1 uses entries 2 and 3.
void annotated_list(trux_env env, size_t n, trux_term *terms, char **annotations, std::ostream &out)
{
    std::vector<const Term_ *> ts;
    std::vector<std::pair<std::string, std::string>> anns;
    for (size_t i = 0; i < n; ++i) {
        ts.push_back(T(terms[i]));
        anns.emplace_back(annotations[2 * i], annotations[2 * i + 1]);
    }
    env_of(env)->to_smt2_script(out, ts, anns);
    out.flush();
}

// Hands out the strings and the arrays together, or none of them.
int named_list_from(trux_env env, std::istream &in, size_t *n, char ***names, trux_term **terms)
{
    SmtLib2Parser p(mgr_of(env), true);
    const auto &named = p.parse_named(in);
    std::vector<char *> ns;
    std::vector<trux_term> ts;
    // Each copied name goes into ns as it is made, so a throw partway through leaves a list of
    // what has to be freed.
    try {
        for (const auto &e : named) {
            ns.push_back(copy_text(e.name));
            ts.push_back(mk(e.term));
        }
        // The two arrays are allocated one after the other. If the second allocation throws, the
        // inner handler frees the first array and the outer one frees the strings. Nothing after
        // the second allocation can throw, so names, terms and n are untouched when an exception
        // leaves.
        char **na = copy_array(ns);
        try {
            *terms = copy_array(ts);
        } catch (...) {
            std::free(na);
            throw;
        }
        *names = na;
    } catch (...) {
        for (char *s : ns) std::free(s);
        throw;
    }
    *n = named.size();
    return 0;
}

// The reverse of annotated_list: the strings come back in the same flat layout, key then value, so
// the result can be passed straight to the list writer. n counts terms, not strings; for n = 3 the
// annotations array holds 6 strings.
int annotated_list_from(trux_env env, std::istream &in, size_t *n, trux_term **terms, char ***annotations)
{
    std::vector<const Term_ *> ts;
    std::vector<std::pair<std::string, std::string>> as;
    env_of(env)->from_smt2_script(in, ts, as);
    std::vector<trux_term> out;
    std::vector<char *> texts;
    try {
        // from_smt2_script fills ts and as in step, so as[i] is the annotation of ts[i], and each
        // round adds one term but two strings.
        for (size_t i = 0; i < ts.size(); ++i) {
            out.push_back(mk(ts[i]));
            texts.push_back(copy_text(as[i].first));
            texts.push_back(copy_text(as[i].second));
        }
        // Same order as in named_list_from: the outputs are assigned only once both arrays exist,
        // and a failure of the second allocation releases the first.
        char **ta = copy_array(texts);
        try {
            *terms = copy_array(out);
        } catch (...) {
            std::free(ta);
            throw;
        }
        *annotations = ta;
    } catch (...) {
        for (char *s : texts) std::free(s);
        throw;
    }
    *n = ts.size();
    return 0;
}

} // namespace

extern "C" {

// --- readers ---------------------------------------------------------------------------------

trux_term trux_from_string(trux_env env, const char *text)
{
    // Uses from_smt2, whereas the two SMT-LIB 2 readers below go through from_smt2_script.
    return guard(env, error_term, [&] { return mk(env_of(env)->from_smt2(text)); });
}

trux_term trux_from_smtlib2(trux_env env, const char *text)
{
    return guard(env, error_term, [&] {
        // The stream is built from a C string, so text must be non-null and null-terminated; the
        // same holds for the other readers that take text.
        std::istringstream in(text);
        return mk(env_of(env)->from_smt2_script(in));
    });
}

trux_term trux_from_smtlib2_file(trux_env env, FILE *f)
{
    return guard(env, error_term, [&] {
        file_istream in(f);
        return mk(env_of(env)->from_smt2_script(in));
    });
}

trux_term trux_from_smtlib1(trux_env env, const char *text)
{
    return guard(env, error_term, [&] {
        std::istringstream in(text);
        return mk(read_smtlib1(env, in));
    });
}

trux_term trux_from_smtlib1_file(trux_env env, FILE *f)
{
    return guard(env, error_term, [&] {
        file_istream in(f);
        return mk(read_smtlib1(env, in));
    });
}

int trux_named_list_from_smtlib2(trux_env env, const char *text, size_t *n, char ***names, trux_term **terms)
{
    // Failure is -1 here because the result is a status; the terms themselves travel through the
    // output pointers. The FILE variant differs only in the stream it opens.
    return guard(env, -1, [&] {
        std::istringstream in(text);
        return named_list_from(env, in, n, names, terms);
    });
}

int trux_named_list_from_smtlib2_file(trux_env env, FILE *f, size_t *n, char ***names, trux_term **terms)
{
    return guard(env, -1, [&] {
        file_istream in(f);
        return named_list_from(env, in, n, names, terms);
    });
}

int trux_annotated_list_from_smtlib2(trux_env env, const char *text, size_t *n, trux_term **terms,
                                     char ***annotations)
{
    return guard(env, -1, [&] {
        std::istringstream in(text);
        return annotated_list_from(env, in, n, terms, annotations);
    });
}

int trux_annotated_list_from_smtlib2_file(trux_env env, FILE *f, size_t *n, trux_term **terms,
                                          char ***annotations)
{
    return guard(env, -1, [&] {
        file_istream in(f);
        return annotated_list_from(env, in, n, terms, annotations);
    });
}

// --- writers ---------------------------------------------------------------------------------

char *trux_to_smtlib1(trux_env env, trux_term formula)
{
    // The stream and its string die when the lambda returns, so the text is handed out as a
    // separate heap copy. The other writers that return char * do the same.
    return guard(env, static_cast<char *>(nullptr), [&] {
        std::ostringstream out;
        write_smtlib1(env, T(formula), out);
        return copy_text(out.str());
    });
}

int trux_to_smtlib1_file(trux_env env, trux_term formula, FILE *f)
{
    // Failure is 1 here, while the SMT-LIB 2 file writers return -1, so callers should compare the
    // result with 0 rather than look for a negative value.
    return guard(env, 1, [&] {
        file_ostream out(f);
        write_smtlib1(env, T(formula), out);
        // write_smtlib1 has already flushed; this flush is for the stream's state. The conversion
        // to bool is false once a write has failed, so an error earlier in the output is reported
        // too.
        return static_cast<bool>(out.flush()) ? 0 : 1;
    });
}

char *trux_to_smtlib2_ext(trux_env env, trux_term formula, const char *logic, int use_defines)
{
    return guard(env, static_cast<char *>(nullptr), [&] {
        std::ostringstream out;
        // A null logic becomes the empty string, since a std::string cannot be built from null.
        // Any non-zero use_defines counts as true.
        env_of(env)->to_smt2_script(out, T(formula), logic ? logic : "", use_defines != 0);
        return copy_text(out.str());
    });
}

char *trux_to_smtlib2(trux_env env, trux_term formula)
{
    // Delegates with no logic and defines switched off, so both variants share one path and one
    // error result.
    return trux_to_smtlib2_ext(env, formula, nullptr, 0);
}

int trux_to_smtlib2_ext_file(trux_env env, trux_term formula, const char *logic, int use_defines, FILE *f)
{
    return guard(env, -1, [&] {
        file_ostream out(f);
        env_of(env)->to_smt2_script(out, T(formula), logic ? logic : "", use_defines != 0);
        return static_cast<bool>(out.flush()) ? 0 : -1;
    });
}

int trux_to_smtlib2_file(trux_env env, trux_term formula, FILE *f)
{
    return trux_to_smtlib2_ext_file(env, formula, nullptr, 0, f);
}

char *trux_to_smtlib2_term(trux_env env, trux_term t)
{
    return guard(env, static_cast<char *>(nullptr), [&] { return copy_text(env_of(env)->to_smt2_string(T(t))); });
}

char *trux_named_list_to_smtlib2(trux_env env, size_t n, char **names, trux_term *terms)
{
    return guard(env, static_cast<char *>(nullptr), [&] {
        std::ostringstream out;
        named_list(env, n, names, terms, out);
        return copy_text(out.str());
    });
}

int trux_named_list_to_smtlib2_file(trux_env env, size_t n, char **names, trux_term *terms, FILE *f)
{
    // The list is written straight to the FILE stream, so text may already have reached the file
    // when -1 is returned.
    return guard(env, -1, [&] {
        file_ostream out(f);
        named_list(env, n, names, terms, out);
        return static_cast<bool>(out.flush()) ? 0 : -1;
    });
}

char *trux_annotated_list_to_smtlib2(trux_env env, size_t n, trux_term *terms, char **annotations)
{
    return guard(env, static_cast<char *>(nullptr), [&] {
        std::ostringstream out;
        annotated_list(env, n, terms, annotations, out);
        return copy_text(out.str());
    });
}

int trux_annotated_list_to_smtlib2_file(trux_env env, size_t n, trux_term *terms, char **annotations, FILE *f)
{
    return guard(env, -1, [&] {
        file_ostream out(f);
        annotated_list(env, n, terms, annotations, out);
        return static_cast<bool>(out.flush()) ? 0 : -1;
    });
}
}
