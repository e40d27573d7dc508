// Log forms of bit literals and bit vectors.
#include "smt/aig/clausesink.h"

#include "smt/utils/logger.h"

namespace trux {
namespace bv {

Logger &operator<<(Logger &log, BvLit l)
{
    if (!log.printable()) return log;
    // The special values are tested before var(), which yields no variable index for them: l_true
    // would give -1.
    if (l == l_undef) return log << "?";
    if (l == l_true) return log << "T";
    if (l == l_false) return log << "F";
    if (l.negative()) log << "~";
    return log << l.var();
}

Logger &operator<<(Logger &log, const BvLitList &bits)
{
    if (!log.printable()) return log;
    log << "[";
    // Testing before the decrement lets the unsigned index stop after bit 0; an empty vector
    // prints "[ ]".
    for (size_t i = bits.size(); i-- > 0;) {
        log << " " << bits[i];
        if (i > 0) log << ",";
    }
    return log << " ]";
}

} // namespace bv
} // namespace trux
