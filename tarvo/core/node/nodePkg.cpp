// Node package start-up and shutdown.
#include "tarvo/core/node/nodePkg.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/NormalizerCore.h"
#include "tarvo/core/node/printers/PrinterIWffCore.h"
#include "tarvo/core/node/printers/PrinterPsl.h"
#include "tarvo/core/node/printers/PrinterSexpCore.h"
#include "tarvo/core/node/printers/PrinterWffCore.h"
#include "tarvo/core/utils/ErrorMgr.h"

namespace {

// Stores a new master under `key` (unless one is there) and registers its
// walkers inside a protected region: a registration error tears the
// package down and ends the run.
template <typename MakeMaster, typename Register>
void install(TarvoEnv_ptr env, const char* key, MakeMaster make_master, Register register_walkers) {
  // Repeated start-up leaves the present master alone, so its walkers are not registered twice.
  if (TarvoEnv_has_value(env, key)) return;
  MasterNodeWalker_ptr master = make_master();
  // Stored before the walkers are registered, so that node_pkg_quit can find this master when a
  // registration fails.
  TarvoEnv_set_value(env, key, master);

  ErrorMgr_ptr errors = ErrorMgr_of(env);
  // Opens the protected region; the cancel after the registration closes it when no error was
  // raised.
  ErrorMgr_new_long_jmp(errors);
  try {
    register_walkers(master);
    ErrorMgr_cancel_long_jmp(errors);
  } catch (const ErrorMgrUnwind&) {
    // Takes down the masters of earlier install calls too, not just the one being filled.
    node_pkg_quit(env);
    ErrorMgr_tarvo_exit(errors, 1);
  }
}

void remove_master(TarvoEnv_ptr env, const char* key) {
  // The key leaves the environment before the master is destroyed, so no lookup can return a freed
  // master.
  auto* master = (MasterNodeWalker_ptr)TarvoEnv_remove_value(env, key);
  if (master != nullptr) MasterNodeWalker_destroy(master);
}

}  // namespace

void node_pkg_init(TarvoEnv_ptr env) {
  node_init(env);

  // The printer masters are built alike; what tells them apart is the key and the walkers
  // registered below.
  auto printer = [env] { return (MasterNodeWalker_ptr)MasterPrinter_create(env); };
  install(env, ENV_WFF_PRINTER, printer, [env](MasterNodeWalker_ptr m) {
    MasterNodeWalker_register_walker(m, NODE_WALKER(PrinterWffCore_create(env, "Core Wff Printer")));
    MasterNodeWalker_register_walker(m, NODE_WALKER(PrinterPsl_create(env, "PSL Printer")));
  });
  install(env, ENV_IWFF_PRINTER, printer, [env](MasterNodeWalker_ptr m) {
    MasterNodeWalker_register_walker(m, NODE_WALKER(PrinterIWffCore_create(env, "Core IWff Printer")));
    MasterNodeWalker_register_walker(m, NODE_WALKER(PrinterPsl_create(env, "PSL Printer")));
  });
  install(env, ENV_SEXP_PRINTER, printer, [env](MasterNodeWalker_ptr m) {
    MasterNodeWalker_register_walker(m, NODE_WALKER(PrinterSexpCore_create(env, "Core Sexp Printer")));
  });
  install(
      env, ENV_NODE_NORMALIZER, [env] { return (MasterNodeWalker_ptr)MasterNormalizer_create(env); },
      [env](MasterNodeWalker_ptr m) {
        // The two type ranges do not overlap, so the order of registration matters only for NULL,
        // which both walkers accept and both normalize to NULL.
        MasterNodeWalker_register_walker(m, NODE_WALKER(NormalizerCore_create(env, "Core Normalizer")));
        MasterNodeWalker_register_walker(m, NODE_WALKER(NormalizerPsl_create(env, "Psl Normalizer")));
      });
}

void node_pkg_quit(TarvoEnv_ptr env) {
  remove_master(env, ENV_WFF_PRINTER);
  remove_master(env, ENV_IWFF_PRINTER);
  remove_master(env, ENV_SEXP_PRINTER);
  remove_master(env, ENV_NODE_NORMALIZER);
  // Comes last, mirroring node_init at start-up: the masters and their walkers are gone before the
  // node layer they work on is shut down.
  node_quit(env);
}
