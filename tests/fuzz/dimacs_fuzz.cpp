// libFuzzer harness of the DIMACS reader: the input is written to a scratch
// file (plain or, when it starts with the gzip magic, read as compressed) and
// read. A formula the reader accepts is solved with a small conflict budget,
// and a model it returns must satisfy every clause. A crash, hang, leak or a
// wrong model is a fault.
// Built by tests/fuzz/build.sh (clang, not part of the default build).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "fuzz_env.h"
#include "sat/zsat/Dimacs.h"
#include "sat/zsat/Solver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const std::string path = fuzz::scratch_path("zelk_dimacs_fuzz", ".cnf");
  fuzz::write_file(path, std::string(reinterpret_cast<const char*>(data), size));
  Zsat::DimacsCnf cnf;
  std::string error;
  const bool ok = Zsat::readDimacs(path.c_str(), cnf, error);
  unlink(path.c_str());
  if (!ok) {
    if (error.empty()) abort();  // a refusal always says why
    return 0;
  }
  // Only the variables the clauses use are made: the header may declare
  // up to INT_MAX of them.
  int top = 0;
  for (int l : cnf.lits) top = std::max(top, std::abs(l));
  Zsat::Solver s;
  for (int v = 0; v < top; ++v) s.newVar();
  Zsat::vec<Zsat::Lit> clause;
  for (int l : cnf.lits) {
    if (l != 0) {
      clause.push(Zsat::mkLit(std::abs(l) - 1, l < 0));
      continue;
    }
    s.addClause(clause);
    clause.clear();
  }
  s.setConfBudget(2000);
  if (s.solve_() != Zsat::l_True) return 0;
  bool satisfied = false;
  for (int l : cnf.lits) {
    if (l == 0) {
      if (!satisfied) abort();  // the model misses a clause
      satisfied = false;
      continue;
    }
    if (s.modelValue(Zsat::mkLit(std::abs(l) - 1, l < 0)) == Zsat::l_True) satisfied = true;
  }
  return 0;
}
