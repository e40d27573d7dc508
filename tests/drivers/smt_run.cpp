// Test-only driver of the SMT solver: runs an SMT-LIB 2 script through the
// script reader and a solver environment and prints what the script asks,
// one answer a line.
//   smt_run [-t seconds] FILE.smt2
// Exit status 0 unless the file cannot be read (1) or the command line is
// wrong (2).
#include "smt/api/smtlib2runner.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

int main(int argc, char **argv)
{
    double timeout = 0;
    const char *file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-t") == 0 && i + 1 < argc) {
            char *end = nullptr;
            timeout = std::strtod(argv[++i], &end);
            if (!end || *end || timeout < 0) {
                std::cerr << "smt_run: bad time limit " << argv[i] << "\n";
                return 2;
            }
        } else if (!file) {
            file = argv[i];
        } else {
            file = nullptr;
            break;
        }
    }
    if (!file) {
        std::cerr << "usage: smt_run [-t seconds] FILE.smt2\n";
        return 2;
    }
    std::ifstream in(file);
    if (!in) {
        std::cerr << "smt_run: cannot read " << file << "\n";
        return 1;
    }
    try {
        trux::SmtLib2Runner runner(std::cout, timeout);
        runner.run_script(in);
    } catch (std::exception &e) {
        std::cout << "(error \"" << e.what() << "\")" << std::endl;
    }
    return 0;
}
