// Text helpers of the solver.
#pragma once

#include <ios>
#include <sstream>
#include <string>

namespace trux::str {

// The value as a string stream writes it, with flags added to the stream's
// own and the precision set when it is not negative; with no flags and
// precision -1 this is the plain text (a count in decimal).
template <class T>
std::string to_string(const T &value, std::ios_base::fmtflags flags = std::ios_base::fmtflags(),
                      int precision = -1)
{
    std::ostringstream out;
    out.setf(flags);
    if (precision >= 0) out.precision(precision);
    out << value;
    return out.str();
}

} // namespace trux::str
