// Start and stop of the model compilation package (the symbol-table
// package with the environment's table and shared types), and its
// statistics printer. Nothing is compiled yet, so the BDD part reports that
// no BDD machine exists.
#include "tarvo/core/compile/compile.h"

#include <string>

#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/utils.h"

void Compile_init(TarvoEnv_ptr env) { SymbTablePkg_init(env); }

void Compile_quit(TarvoEnv_ptr env) { SymbTablePkg_quit(env); }

int Compile_print_usage(TarvoEnv_ptr, OStream_ptr out) {
  const std::string rule(70, '#');
  OStream_printf(out, "%s\n", rule.c_str());
  OStream_flush(out);
  util_print_cpu_stats(OStream_get_stream(out));
  OStream_printf(out, "%s\n", rule.c_str());
  OStream_printf(out, "BDD statistics\n");
  OStream_printf(out, "--------------------\n");
  OStream_printf(out, "BDD nodes allocated: %d\n", 0);
  OStream_printf(out, "--------------------\n");
  OStream_printf(out, "No BDD FSM built: use command 'build_model' to build it.\n");
  return 0;
}
