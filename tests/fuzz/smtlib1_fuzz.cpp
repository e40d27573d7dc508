// libFuzzer harness of the SMT-LIB 1 reader: the input is read as a
// benchmark into a fresh term manager. A benchmark that reads is printed
// back as SMT-LIB 1 and read again, and must give the same formula. Every
// input must end in a formula or a reported error: a crash, hang, leak or
// round-trip difference is a fault.
// Built by tests/fuzz/build_smtlib2_fuzz.sh (clang, not part of the default build).
#include "smt/parser/smtlib1parser.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The scanner copies characters outside its rules to the output.
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    trux::TermManager mgr;
    trux::StdTermSimplifier simp(&mgr);
    mgr.simplifier = &simp;
    mgr.simplification_enabled = true;
    const trux::Term_ *formula = nullptr;
    try {
        trux::SmtLib1Parser reader(&mgr);
        std::istringstream in(text);
        formula = reader.parse(in);
    } catch (const trux::Exception &) {
        return 0;
    } catch (const std::bad_alloc &) {
        return 0; // an input may ask for more memory than there is (huge widths)
    }
    std::ostringstream out;
    try {
        trux::SmtLibTermPrinter printer(true, &mgr, nullptr, "", "");
        printer.print_formula(out, formula);
    } catch (const trux::Exception &) {
        return 0; // what SMT-LIB 1 cannot spell (enumerations, some array sorts)
    }
    trux::SmtLib1Parser again(&mgr);
    std::istringstream in(out.str());
    const trux::Term_ *back = nullptr;
    try {
        back = again.parse(in);
    } catch (const trux::Exception &e) {
        std::fprintf(stderr, "printed benchmark does not read back: %s\n%s\n", e.what(), out.str().c_str());
        std::abort();
    }
    if (back != formula) {
        std::fprintf(stderr, "round trip changed the formula\n%s\n", out.str().c_str());
        std::abort();
    }
    return 0;
}
