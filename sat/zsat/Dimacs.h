// Reader of DIMACS CNF files, plain or gzip-compressed. Problems in the
// input are reported with their line number; nothing in the input can crash
// the reader.
#pragma once

#include <string>
#include <vector>

namespace Zsat {

struct DimacsCnf {
    int num_vars = 0;
    int num_clauses = 0;
    // Clauses one after the other, each ended by 0.
    std::vector<int> lits;
};

// Reads the file at `path` into `out`. On failure returns false and sets
// `error` to a message of the form "<path>:<line>: <what>" (or "<path>: <what>"
// when no line applies).
bool readDimacs(const char* path, DimacsCnf& out, std::string& error);

}  // namespace Zsat
