// Version strings, built from constants fixed at compile time.
#include "smt/utils/version.h"

#include <gmp.h>

#include <cstdio>
#include <cstdlib>

#ifndef TRUX_REVISION_ID
#define TRUX_REVISION_ID "000000000000"
#endif

namespace trux {

namespace {

// __DATE__ pads a one-digit day with a space ("Dec  7 2026"); the version
// string writes the day without padding.
std::string build_date()
{
    std::string d = __DATE__;
    std::string month = d.substr(0, 3);
    int day = std::atoi(d.c_str() + 4);
    std::string year = d.substr(7);
    return month + " " + std::to_string(day) + " " + year;
}

} // namespace

std::string program_name()
{
    return "Parvend5";
}

std::string program_authors()
{
    return "the zelk developers";
}

std::string program_license()
{
    return "This program is distributed as part of zelk, under the terms of its licence.";
}

std::string program_version_id()
{
    return TRUX_REVISION_ID;
}

std::string program_version()
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s version %s (%s %s, gmp %d.%d.%d, gcc %d.%d.%d, 64-bit)",
                  program_name().c_str(), TRUX_REVISION_ID, build_date().c_str(), __TIME__,
                  __GNU_MP_VERSION, __GNU_MP_VERSION_MINOR, __GNU_MP_VERSION_PATCHLEVEL,
                  __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
    return buf;
}

} // namespace trux
