// Test-only driver of the SMT solver: runs an SMT-LIB 2 script through the
// script reader and a solver environment and prints what the script asks,
// one answer a line.
//   smt_run [-t seconds] [-o key=value]... FILE.smt2
// -o sets a solver option (for example theory.bv.eager=false).
// Exit status 0 unless the file cannot be read (1) or the command line is
// wrong (2).
#include "smt/api/smtlib2runner.h"
#include "smt/utils/configuration.h"
#include "smt/utils/configurationsetter.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <iostream>

int main(int argc, char **argv)
{
    double timeout = 0;
    const char *file = nullptr;
    trux::ConfigurationSetter setter;
    setter.initialize_options();
    bool options = false;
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
    try {
        trux::SmtLib2Runner runner(std::cout, timeout, &config);
        runner.run_script(in);
    } catch (std::exception &e) {
        std::cout << "(error \"" << e.what() << "\")" << std::endl;
    }
    return 0;
}
