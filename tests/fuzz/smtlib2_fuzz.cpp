// libFuzzer harness of the SMT-LIB 2 reader: the input is run as a script
// through the script runner (reader, term builder, environment, printer).
// Every input must end in answers or reported errors: a crash, hang or
// leak is a fault.
// Built by tests/fuzz/build_smtlib2_fuzz.sh (clang, not part of the default build).
#include "smt/solver/smtlib2runner.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    std::istringstream in(text);
    std::ostringstream out;
    try {
        // A short deadline keeps the campaign on reading: a check that runs
        // out of time only answers unknown.
        trux::SmtLib2Runner runner(out, 0.25);
        runner.run_script(in);
    } catch (std::bad_alloc &) {
        // An input may ask for more memory than there is (huge widths).
    }
    return 0;
}
