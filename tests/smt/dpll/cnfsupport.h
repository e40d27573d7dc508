// Test support for CNF inputs: DIMACS reading, the public benchmark
// manifest, brute force, and model checks over DIMACS-style clauses.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "campaign.h"

namespace trux {
namespace cnftest {

using Cnf = std::vector<std::vector<int>>; // DIMACS-style signed literals

inline const std::string bench_root = "/work/shared/bench-data/cnf/";

// Returns false, with both outputs untouched, only if the file cannot be opened. Clauses are
// appended to cnf, so pass it empty to get this file alone. With one header line, nvars is the
// larger of its count and the highest variable seen: a header of 3 and a literal -5 give 5.
inline bool read_dimacs(const std::string &path, int &nvars, Cnf &cnf)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    // Kept across lines, since a clause ends at its 0 and not at the line break.
    std::vector<int> cur;
    nvars = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == 'c' || line[0] == '%') {
            if (!line.empty() && line[0] == '%')
                break;
            continue;
        }
        if (line[0] == 'p') {
            std::istringstream ps(line);
            std::string p, f;
            int nc;
            ps >> p >> f >> nvars >> nc;
            continue;
        }
        std::istringstream ls(line);
        int d;
        while (ls >> d) {
            if (d == 0) {
                cnf.push_back(cur);
                cur.clear();
            } else {
                cur.push_back(d);
                nvars = std::max(nvars, std::abs(d));
            }
        }
    }
    // A last clause without its closing 0 is still kept.
    if (!cur.empty())
        cnf.push_back(cur);
    return true;
}

struct BenchEntry {
    std::string file;
    std::string answer; // "sat", "unsat" or something else
    double peer_seconds;
};

// The manifest's entries (reference answer and the peer's time).
inline std::vector<BenchEntry> read_manifest()
{
    std::vector<BenchEntry> out;
    std::ifstream manifest(bench_root + "MANIFEST.tsv");
    if (!manifest)
        return out;
    std::string line;
    // The first line is dropped unread, so it must not hold an entry.
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        std::vector<std::string> f;
        std::istringstream ls(line);
        std::string cell;
        while (std::getline(ls, cell, '\t'))
            f.push_back(cell);
        // Cells up to f[11] are used below, so a shorter row is skipped.
        if (f.size() < 12)
            continue;
        double secs = 0;
        try {
            secs = std::stod(f[7]);
        } catch (...) {
            // A time that does not parse ranks as very slow, not as zero.
            secs = 1e9;
        }
        out.push_back(BenchEntry{f[0], f[11], secs});
    }
    return out;
}

inline bool brute_force(int nvars, const Cnf &cnf, const std::vector<int> &fixed = {})
{
    return zelk_test::brute_force_sat(nvars, cnf, fixed);
}

} // namespace cnftest
} // namespace trux
