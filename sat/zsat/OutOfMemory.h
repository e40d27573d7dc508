// The exception the SAT solver throws when memory runs out; it leaves the
// solver's interface too, for the caller's top level to report.
#pragma once

#include <cstddef>

namespace Zsat {

// Thrown by every growth that cannot get memory or would pass a size limit;
// `bytes` is the size asked for (0 when it passes the limit of the index
// type).
class OutOfMemoryException {
public:
    explicit OutOfMemoryException(std::size_t b = 0) : bytes(b) {}
    std::size_t bytes;
};

}  // namespace Zsat
