/*
 * Turns nodes, and the symbols an iterator walks over, into strings through the environment's wff
 * printer, so that tests can compare names as text rather than as nodes.
 */
#include "symb_fixture.h"

#include <cstdlib>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"

std::string SymbFixture::text(node_ptr n) const {
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

std::vector<std::string> SymbFixture::names(SymbTableIter iter) const {
  std::vector<std::string> out;
  for (; !SymbTable_iter_is_end(st, &iter); SymbTable_iter_next(st, &iter)) {
    out.push_back(text(SymbTable_iter_get_symbol(st, &iter)));
  }
  return out;
}
