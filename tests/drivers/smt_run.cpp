// Test-only driver of the SMT solver: runs an SMT-LIB 2 script through the
// script reader and a solver environment and prints what the script asks,
// one answer a line.
//   smt_run [-t seconds] [-o key=value]... [-O name=value]... FILE.smt2
// -t limits the CPU time of the whole script (not of each check): a check
// still running at the limit answers unknown, and so does every later one.
// -o sets a solver option (for example theory.bv.eager=false); -O sets an
// optimisation setting, which has no option key: priority, maxsmt_engine,
// lex_engine, pareto_engine, pareto_mode, box_strategy, search_strategy,
// bv_opt_engine, fp_opt_engine, pb_encoding_flags, pb_sum_encoding,
// pb_circuit_size_limit.
// Exit status 0 unless the file cannot be read (1) or the command line is
// wrong (2).
#include "smt/solver/smtlib2runner.h"
#include "smt/utils/configuration.h"
#include "smt/utils/configurationsetter.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <iostream>
#include <utility>
#include <vector>

int main(int argc, char **argv)
{
    double timeout = 0;
    const char *file = nullptr;
    trux::ConfigurationSetter setter;
    setter.initialize_options();
    bool options = false;
    std::vector<std::pair<std::string, int>> opt_settings;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-t") == 0 && i + 1 < argc) {
            char *end = nullptr;
            timeout = std::strtod(argv[++i], &end);
            if (!end || *end || timeout < 0) {
                std::cerr << "smt_run: bad time limit " << argv[i] << "\n";
                return 2;
            }
        } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            std::string kv = argv[++i];
            size_t eq = kv.find('=');
            if (eq == std::string::npos) {
                std::cerr << "smt_run: bad option " << kv << " (want key=value)\n";
                return 2;
            }
            try {
                setter.set_option(kv.substr(0, eq), kv.substr(eq + 1), 0);
            } catch (std::exception &e) {
                std::cerr << "smt_run: " << e.what() << "\n";
                return 2;
            }
            options = true;
        } else if (std::strcmp(argv[i], "-O") == 0 && i + 1 < argc) {
            std::string kv = argv[++i];
            size_t eq = kv.find('=');
            if (eq == std::string::npos) {
                std::cerr << "smt_run: bad setting " << kv << " (want name=value)\n";
                return 2;
            }
            opt_settings.emplace_back(kv.substr(0, eq), std::atoi(kv.c_str() + eq + 1));
        } else if (!file) {
            file = argv[i];
        } else {
            file = nullptr;
            break;
        }
    }
    if (!file) {
        std::cerr << "usage: smt_run [-t seconds] [-o key=value]... FILE.smt2\n";
        return 2;
    }
    std::ifstream in(file);
    if (!in) {
        std::cerr << "smt_run: cannot read " << file << "\n";
        return 1;
    }
    trux::Configuration config;
    if (options) {
        try {
            setter.update_config(&config);
        } catch (std::exception &e) {
            std::cerr << "smt_run: " << e.what() << "\n";
            return 2;
        }
    }
    for (const auto &o : opt_settings) {
        trux::Configuration::Optimization &opt = config.optimization;
        if (o.first == "priority") {
            opt.priority = o.second;
        } else if (o.first == "maxsmt_engine") {
            opt.maxsmt_engine = o.second;
        } else if (o.first == "lex_engine") {
            opt.lex_engine = o.second;
        } else if (o.first == "pareto_engine") {
            opt.pareto_engine = o.second;
        } else if (o.first == "box_strategy") {
            opt.box_strategy = o.second;
        } else if (o.first == "pb_encoding_flags") {
            opt.pb_encoding_flags = o.second;
        } else if (o.first == "pb_sum_encoding") {
            opt.pb_sum_encoding = o.second;
        } else if (o.first == "pb_circuit_size_limit") {
            opt.pb_circuit_size_limit = o.second;
        } else if (o.first == "fp_opt_engine") {
            config.theory.fp.opt_engine = o.second;
        } else if (o.first == "bv_opt_engine") {
            config.theory.bv.opt_engine = o.second;
        } else if (o.first == "pareto_mode") {
            opt.pareto_mode = o.second;
        } else if (o.first == "search_strategy") {
            opt.dpll.search_strategy = o.second;
        } else {
            std::cerr << "smt_run: unknown setting " << o.first << "\n";
            return 2;
        }
    }
    try {
        trux::SmtLib2Runner runner(std::cout, timeout, &config);
        runner.run_script(in);
    } catch (std::exception &e) {
        std::cout << "(error \"" << e.what() << "\")" << std::endl;
    }
    return 0;
}
