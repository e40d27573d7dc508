// Test-only driver of the SMT IC3 library: reads a VMT file, checks one
// invariant or liveness property and prints "safe", "unsafe", "unknown" or
// "error: MESSAGE". Options:
//   -p N             property index (default 0)
//   -m MODE          operating mode (default 0, IC3)
//   -o SEC.OPT=VAL   library option (repeatable)
//   -w               print the witness: the invariant clauses ("clause"
//                    lines) or the counterexample ("step" lines of x = v,
//                    after a "loopback L" line for a lasso)
//   -c               check the witness with the checker of its kind, named
//                    on a line "witness kind: K" before the verdict line
//                    "witness check: ok" (or FAILED): an invariant (initial,
//                    inductive, implies the property), a trace or a lasso
//                    (replayed on the model), or in the parameter modes (2,
//                    3) the region of good parameter values (the property
//                    proved again from the initial states in the region);
//                    a proof by k-induction (mode 6) has no inductive
//                    invariant: "witness kind: none" and "witness check: no
//                    inductive invariant to check"
//   -s               print statistics
//   -v N             verbosity of the engine's progress messages
//   -H               print the system as constrained Horn clauses and stop
//   -R DIR           FILE is a Horn clause script: write it, and the clauses
//                    after each pass of the Horn rewriter, as Horn scripts
//                    DIR/00-input.smt2, DIR/01-PASS.smt2, ... and stop
//                    (each must be satisfiable exactly when the input is)
//   -d DIR           write the invariant's proof obligations as SMT-LIB 2
//                    scripts DIR/init.smt2, DIR/cons.smt2, DIR/prop.smt2
//                    (each unsatisfiable when the invariant is right;
//                    invariant properties only)
// Exit status 0 unless the command line is wrong (2) or the file cannot be
// read (1).
#include "ic3smt/environment.h"
#include "ic3smt/hornparser.h"
#include "ic3smt/hornrewriter.h"
#include "ic3smt/ic3solver.h"
#include "ic3smt/truxic3.h"
#include "ic3smt/unroller.h"
#include "ic3smt/witnesschecker.h"
#include "smt/api/environment.h"
#include "smt/api/parvendinternal.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace trux;

namespace {
void write_script(ic3::Environment &env, trux::Environment &solver, const std::string &path, const Term_ *f)
{
    (void)env;
    std::ofstream out(path);
    solver.to_smt2_script(out, f, "", false);
    out << "(check-sat)\n";
}
struct PassDump {
    std::string dir;
    TermManager *tm;
    int count = 0;
};

void dump_pass(const char *pass, const ic3::HornClauses &clauses, void *data)
{
    PassDump *d = static_cast<PassDump *>(data);
    char name[16];
    std::snprintf(name, sizeof name, "%02d-", d->count++);
    std::ofstream out(d->dir + "/" + name + pass + ".smt2");
    ic3::HornPrinter(d->tm).print(out, clauses);
}

// Rewrites the clauses of a Horn script at the given level, writing the
// input and the output of every pass.
int rewrite_passes(const char *file, const std::string &dir, int level)
{
    std::ifstream in(file);
    if (!in) {
        std::cerr << "ic3smt_run: cannot read " << file << "\n";
        return 1;
    }
    TermManager tm;
    StdTermSimplifier simplifier(&tm);
    tm.simplifier = &simplifier;
    tm.simplification_enabled = true;
    tm.bool_args_forbidden = false;
    try {
        ic3::Smt2HornParser parser(&tm);
        parser.parse(in);
        PassDump d{dir, &tm};
        dump_pass("input", parser.clauses, &d);
        Logger logger;
        ic3::HornRewriter::Options o;
        o.binary_pass = o.collapse_pass = o.single_pass = o.coi_pass = true;
        o.level = level;
        ic3::HornRewriter rw(&logger, &tm, o, parser.param_map);
        rw.set_observer(dump_pass, &d);
        rw(parser.clauses);
        std::cout << "passes " << d.count - 1 << std::endl;
    } catch (Exception &e) {
        std::cout << "error: " << e.what() << std::endl;
    }
    tm.simplifier = nullptr;
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    int prop = 0, mode = 0, verbosity = 0;
    bool print_witness = false, check = false, stats = false;
    std::string dump_dir, pass_dir;
    bool horn = false;
    std::vector<std::pair<std::string, std::string>> opts;
    const char *file = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-p" && i + 1 < argc) prop = std::atoi(argv[++i]);
        else if (a == "-m" && i + 1 < argc) mode = std::atoi(argv[++i]);
        else if (a == "-w") print_witness = true;
        else if (a == "-c") check = true;
        else if (a == "-s") stats = true;
        else if (a == "-v" && i + 1 < argc) verbosity = std::atoi(argv[++i]);
        else if (a == "-d" && i + 1 < argc) dump_dir = argv[++i];
        else if (a == "-H") horn = true;
        else if (a == "-R" && i + 1 < argc) pass_dir = argv[++i];
        else if (a == "-o" && i + 1 < argc) {
            std::string kv = argv[++i];
            size_t eq = kv.find('=');
            if (eq == std::string::npos) {
                std::cerr << "ic3smt_run: bad option " << kv << " (want section.option=value)\n";
                return 2;
            }
            opts.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
        } else if (!file && a[0] != '-') file = argv[i];
        else {
            file = nullptr;
            break;
        }
    }
    if (!file) {
        std::cerr << "usage: ic3smt_run [-p N] [-m MODE] [-o SEC.OPT=VAL]... [-w] [-c] [-s] [-v N] [-H] [-R DIR] [-d DIR] FILE.vmt\n";
        return 2;
    }
    if (!pass_dir.empty()) {
        int level = 2;
        for (const auto &o : opts) {
            if (o.first == "horn.optimization_level") level = std::atoi(o.second.c_str());
        }
        return rewrite_passes(file, pass_dir, level);
    }
    FILE *f = std::fopen(file, "r");
    if (!f) {
        std::cerr << "ic3smt_run: cannot read " << file << "\n";
        return 1;
    }
    trux_config cfg = trux_create_config();
    trux_env senv = trux_create_env(cfg);
    trux_ic3 h = trux_create_ic3(senv);
    int rc = trux_ic3_from_vmtlib_file(h, f);
    std::fclose(f);
    auto fail = [&]() {
        std::cout << "error: " << trux_ic3_last_error_message(h) << std::endl;
        trux_destroy_ic3(h);
        trux_destroy_env(senv);
        trux_destroy_config(cfg);
        return 0;
    };
    if (rc != 0) return fail();
    if (horn) {
        char *text = trux_ic3_to_smtlib2_horn(h);
        if (!text) return fail();
        std::cout << text;
        trux_free(text);
        trux_destroy_ic3(h);
        trux_destroy_env(senv);
        trux_destroy_config(cfg);
        return 0;
    }
    for (const auto &o : opts) {
        if (trux_ic3_setopt(h, o.first.c_str(), o.second.c_str()) != 0) return fail();
    }
    trux_ic3_set_verbosity(h, verbosity);
    if (trux_ic3_init(h, mode) != 0) return fail();
    int r = trux_ic3_prove(h, prop);
    if (r == -4) {
        std::cout << "unknown" << std::endl;
    } else if (r < 0) {
        return fail();
    } else {
        std::cout << (r == 0 ? "safe" : "unsafe") << std::endl;
        ic3::Environment &env = *ic3::env_of(h);
        TermManager *tm = env.term_manager();
        const ic3::Witness *w = nullptr;
        try {
            w = &env.witness();
        } catch (Exception &e) {
            std::cout << "error: " << e.what() << std::endl;
        }
        if (w && check && r == 0 && mode == 6) {
            // K-induction proves without an inductive invariant: its witness
            // (no clauses, or its predicates as unit clauses under the
            // abstraction) is not one, so there is nothing to check.
            std::cout << "witness kind: none" << std::endl;
            std::cout << "witness check: no inductive invariant to check" << std::endl;
        } else if (w && check) {
            const bool region = r == 0 && (mode == 2 || mode == 3);
            const bool live = env.get_property_kind(prop) == ic3::Environment::LIVENESS;
            std::cout << "witness kind: " << (region ? "region" : r == 0 ? "invariant" : live ? "lasso" : "trace")
                      << std::endl;
            bool ok = false;
            try {
                ok = region ? env.check_param_region(prop, ic3::witness_clauses_formula(tm, *w))
                            : ic3::WitnessChecker(&env.model(), ic3::IC3SolverFactory::get("parvend")).check(prop);
            } catch (Exception &e) {
                std::cout << "error: " << e.what() << std::endl;
            }
            std::cout << "witness check: " << (ok ? "ok" : "FAILED") << std::endl;
        }
        trux::Environment *solver = api::env_of(senv);
        if (w && print_witness) {
            if (r == 0) {
                for (const ic3::Cube &c : *w) {
                    const Term_ *cl = tm->false_term;
                    for (const TheoryLit &l : c) cl = tm->make_or(cl, ic3::lit_to_term(tm, l));
                    std::cout << "clause " << solver->to_smt2_string(cl) << "\n";
                }
            } else {
                int lb = env.model().properties().at(prop).loopback;
                if (lb >= 0) std::cout << "loopback " << lb << "\n";
                for (size_t i = 0; i < w->size(); ++i) {
                    std::cout << "step " << i;
                    for (const TheoryLit &l : (*w)[i]) std::cout << " " << solver->to_smt2_string(ic3::lit_to_term(tm, l));
                    std::cout << "\n";
                }
            }
        }
        // (For a liveness property the invariant bounds the library's
        // counter instead of implying the property: nothing to dump.)
        if (w && r == 0 && !dump_dir.empty() && env.get_property_kind(prop) == ic3::Environment::INVARIANT) {
            ic3::ModelManager &m = env.model();
            const Term_ *inv = ic3::witness_clauses_formula(tm, *w);
            // The model the witness is over: before the engine's
            // simple-property and initial-reset rewrites.
            const Term_ *p = m.checked_property(prop);
            write_script(env, *solver, dump_dir + "/init.smt2", tm->make_and(m.checked_init(), tm->make_not(inv)));
            write_script(env, *solver, dump_dir + "/cons.smt2",
                         tm->make_and(tm->make_and(inv, m.checked_trans()), tm->make_not(m.next(inv))));
            write_script(env, *solver, dump_dir + "/prop.smt2", tm->make_and(inv, tm->make_not(p)));
        }
        if (stats) {
            char **s = trux_ic3_stats(h);
            for (char **p = s; p && *p; p += 2) {
                std::cout << "stat " << p[0] << " " << p[1] << "\n";
                trux_free(p[0]);
                trux_free(p[1]);
            }
            trux_free(s);
        }
    }
    std::cout.flush();
    trux_destroy_ic3(h);
    trux_destroy_env(senv);
    trux_destroy_config(cfg);
    return 0;
}
