// Test-only driver of quantifier elimination: reads the declarations and
// assertions of an SMT-LIB 2 script and prints a formula equivalent to
// the conjunction of the assertions with the named constants eliminated.
//   qe_run [-a fm|vts] [-r] [-b] [-p] [-M] [-m] FILE.smt2 VAR...
// -a picks the algorithm (default fm), -r removes redundant constraints
// from the result, -b simplifies it as a Boolean circuit, -p switches
// top-level propagation off, -M keeps whole models in the enumeration
// (no model minimisation), -m projects one model instead (the model is found by
// the solver and printed on a second line as a conjunction of equalities
// over the remaining constants). Exit status 0, 1 when the file cannot be
// read or elimination fails, 2 for a wrong command line.
#include "smt/api/environment.h"
#include "smt/existelim/existelim.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/solver/smtlib2runner.h"
#include "smt/terms/termmanager.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string text(trux::TermManager *m, const trux::Term_ *t)
{
    trux::SmtLib2TermPrinter p(m, nullptr, "", "", false, nullptr);
    std::ostringstream out;
    p.print_single_term(out, t, false);
    return out.str();
}

void constants(trux::TermManager *m, const trux::Term_ *t, std::vector<const trux::Term_ *> &out)
{
    trux::hsh::HashSet<const trux::Term_ *> seen;
    std::vector<const trux::Term_ *> stack{t};
    while (!stack.empty()) {
        const trux::Term_ *u = stack.back();
        stack.pop_back();
        if (!seen.insert(u).second)
            continue;
        if (m->is_constant(u->symbol) && !m->is_number(u->symbol) && u != m->true_term && u != m->false_term)
            out.push_back(u);
        for (uint64_t i = 0; i < u->arity(); ++i)
            stack.push_back(u->children[i]);
    }
}

} // namespace

int main(int argc, char **argv)
{
    trux::existelim::ExistElimAlgorithm alg = trux::existelim::FM;
    trux::existelim::ExistElimOptions opts;
    bool model = false;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (std::strcmp(argv[i], "-a") == 0 && i + 1 < argc) {
            std::string a = argv[++i];
            if (a == "fm") {
                alg = trux::existelim::FM;
            } else if (a == "vts") {
                alg = trux::existelim::VTS;
            } else {
                std::cerr << "qe_run: unknown algorithm " << a << "\n";
                return 2;
            }
        } else if (std::strcmp(argv[i], "-r") == 0) {
            opts.remove_redundant_constraints = true;
        } else if (std::strcmp(argv[i], "-b") == 0) {
            opts.boolean_simplifications = true;
        } else if (std::strcmp(argv[i], "-p") == 0) {
            opts.toplevel_propagation = false;
        } else if (std::strcmp(argv[i], "-M") == 0) {
            opts.allsat_minimize_model = false;
        } else if (std::strcmp(argv[i], "-m") == 0) {
            model = true;
        } else {
            std::cerr << "qe_run: unknown option " << argv[i] << "\n";
            return 2;
        }
    }
    if (i >= argc) {
        std::cerr << "usage: qe_run [-a fm|vts] [-r] [-b] [-p] [-M] [-m] FILE.smt2 VAR...\n";
        return 2;
    }
    std::ifstream in(argv[i]);
    if (!in) {
        std::cerr << "qe_run: cannot read " << argv[i] << "\n";
        return 1;
    }
    std::ostringstream sink;
    try {
        trux::SmtLib2Runner runner(sink, 0);
        runner.run_script(in);
        if (runner.num_errors() > 0) {
            std::cerr << "qe_run: " << sink.str();
            return 1;
        }
        trux::Environment &env = runner.environment();
        trux::TermManager *m = env.get_term_manager();
        std::vector<const trux::Term_ *> fs;
        env.get_asserted_formulas(fs);
        const trux::Term_ *phi = m->true_term;
        for (const trux::Term_ *f : fs)
            phi = m->make_and(phi, f);
        std::vector<const trux::Term_ *> vars;
        for (++i; i < argc; ++i) {
            const trux::Symbol *s = env.get_symbol(argv[i]);
            if (!s) {
                std::cerr << "qe_run: unknown constant " << argv[i] << "\n";
                return 1;
            }
            vars.push_back(m->make_constant(s));
        }
        if (!model) {
            const trux::Term_ *r = trux::existelim::exist_elim(m, nullptr, phi, vars, alg, opts);
            std::cout << text(m, r) << std::endl;
            return 0;
        }
        trux::Configuration c;
        c.model_generation = true;
        trux::Environment solver(&c, m, false);
        solver.assert_formula(phi);
        if (solver.check() != 1) {
            std::cout << "unsat" << std::endl;
            return 0;
        }
        std::vector<const trux::Term_ *> cs;
        constants(m, phi, cs);
        trux::hsh::HashMap<const trux::Term_ *, const trux::Term_ *> values;
        const trux::Term_ *eqs = m->true_term;
        for (const trux::Term_ *c0 : cs) {
            values[c0] = solver.get_model_value(c0);
            bool elim = false;
            for (const trux::Term_ *v : vars)
                elim = elim || v == c0;
            if (!elim)
                eqs = m->make_and(eqs, c0->symbol->get_output_type() == m->bool_type
                                           ? m->make_iff(c0, values[c0])
                                           : m->make_equal(c0, values[c0]));
        }
        // A variable that does not occur in the formula takes any value.
        for (const trux::Term_ *v : vars) {
            if (values.find(v) == values.end()) values[v] = solver.get_model_value(v);
        }
        const trux::Term_ *r = trux::existelim::exist_elim_model(m, nullptr, phi, vars, values);
        std::cout << text(m, r) << "\n" << text(m, eqs) << std::endl;
    } catch (std::exception &e) {
        std::cerr << "qe_run: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
