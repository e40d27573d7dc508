// Version text of the AIG engine library.
#include <cstdlib>
#include <cstring>
#include <string>

#include "aigic3/grendal.h"
#include "aigic3/satsolver.h"

#ifndef GRENDAL_REVISION
#define GRENDAL_REVISION "000000000000"
#endif

extern "C" const char* grendal_get_version_id(void) { return GRENDAL_REVISION; }

extern "C" char* grendal_get_version(void) {
    // __DATE__ pads single-digit days with a blank: keep one blank.
    std::string date;
    for (const char* p = __DATE__; *p; ++p)
        if (!(*p == ' ' && !date.empty() && date.back() == ' ')) date += *p;
    // Appended piece by piece (g++ 12 takes a chain of + on temporaries
    // for an overflow).
    std::string text = "grendal version " GRENDAL_REVISION " (";
    text += date;
    // The tool chain that built the library, by its own version macros
    // (clang also defines the gcc ones, with a fixed old version).
#if defined(__clang__)
    text += " " __TIME__ ", clang ";
    text += std::to_string(__clang_major__);
    text += ".";
    text += std::to_string(__clang_minor__);
    text += ".";
    text += std::to_string(__clang_patchlevel__);
#else
    text += " " __TIME__ ", gcc ";
    text += std::to_string(__GNUC__);
    text += ".";
    text += std::to_string(__GNUC_MINOR__);
    text += ".";
    text += std::to_string(__GNUC_PATCHLEVEL__);
#endif
    text += ", 64-bit), with solvers: ";
    auto names = grendal::SatSolverFactory::getnames();
    for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
    char* p = (char*)malloc(text.size() + 1);
    if (p) memcpy(p, text.c_str(), text.size() + 1);
    return p;
}
