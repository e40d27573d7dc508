// Usage: aig_bench [depth] [file.aig ...]
// Without files, every .aig listed in the benchmark data directory's
// MANIFEST.tsv is used. One CSV line per file and encoding: file, encoding,
// AND nodes after unrolling, SAT variables, clauses, seconds for load,
// unrolling and conversion, and the verdict of the bounded search at the
// last depth (sat/unsat) with its seconds.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "aigic3/cnf.h"
#include "aigic3/model.h"
#include "aigic3/unroll.h"
#include "aigic3/zsatsolver.h"

using namespace grendal;
using Clock = std::chrono::steady_clock;

// Forwards clauses to a solver and counts them.
struct CountingSink : CnfSink {
    explicit CountingSink(SatSolver& s) : solver(s) {}
    int new_var() override { return solver.new_var(); }
    bool add_clause(const std::vector<SatLit>& c) override {
        ++clauses;
        return solver.add_clause(c);
    }
    void set_frozen(int v, bool b) override { solver.set_frozen(v, b); }
    using CnfSink::add_clause;
    SatSolver& solver;
    uint64_t clauses = 0;
};

static double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

int main(int argc, char** argv) {
    int depth = argc > 1 ? std::atoi(argv[1]) : 10;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) files.push_back(argv[i]);
    const std::string dir = "/work/shared/bench-data/aiger/";
    if (files.empty()) {
        std::ifstream man(dir + "MANIFEST.tsv");
        std::string line;
        std::getline(man, line);
        while (std::getline(man, line)) files.push_back(dir + line.substr(0, line.find('\t')));
    }
    std::printf("file,encoding,ands,vars,clauses,load_s,unroll_s,cnf_s,verdict,solve_s\n");
    for (const auto& f : files) {
        for (bool simple : {false, true}) {
            auto t0 = Clock::now();
            Model m;
            if (!m.init_from_aiger(f.c_str())) {
                std::printf("%s,error\n", f.c_str());
                break;
            }
            double load = since(t0);
            t0 = Clock::now();
            ModelUnroll u(&m, false);
            std::vector<Aig> roots;
            for (Aig l : m.statevars()) roots.push_back(u.unroll(m.init_formula(l), 0));
            for (int k = 0; k <= depth; ++k) roots.push_back(u.unroll(m.constraint(), k));
            Aig bad = u.unroll(AigManager::aig_not(m.properties()[0].aig), depth);
            double unroll = since(t0);
            ZsatSolver solver(false);
            t0 = Clock::now();
            CountingSink sink(solver);
            CnfConv conv(&m.aigmgr(), &sink, simple);
            std::vector<SatLit> as;
            for (Aig r : roots) as.push_back(conv.clausify(r));
            as.push_back(conv.clausify(bad));
            double cnf = since(t0);
            size_t vars = 0;
            for (int x : conv.varmap.data_) vars += x != 0;
            t0 = Clock::now();
            bool sat = solver.solve(as);
            double solve = since(t0);
            std::string name = f.substr(f.rfind('/') + 1);
            std::printf("%s,%s,%zu,%zu,%llu,%.3f,%.3f,%.3f,%s,%.3f\n", name.c_str(), simple ? "simple" : "cuts",
                        m.aigmgr().num_nodes(), vars, (unsigned long long)sink.clauses, load, unroll, cnf,
                        sat ? "sat" : "unsat", solve);
            std::fflush(stdout);
        }
    }
    return 0;
}
