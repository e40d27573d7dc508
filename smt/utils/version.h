// Name, authors, licence and version strings of the solver.
#pragma once

#include <string>

namespace trux {

std::string program_name();
std::string program_authors();
std::string program_license();
// "Parvend5 version <12 hex digits> (<Mon d yyyy> <hh:mm:ss>, gmp x.y.z,
// gcc x.y.z, 64-bit)".
std::string program_version();
// The 12-digit revision identifier embedded in program_version().
std::string program_version_id();

} // namespace trux
