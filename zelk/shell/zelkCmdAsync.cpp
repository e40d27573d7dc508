// _zelk_validate_async: self-check of the asynchronous composition on the
// contracts of a specification.
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "zelk/core/ZelkAsyncValidator.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkCommand.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "zelk/core/zelkPkg.h"
#include "zelk/shell/zelkCmdOpts.h"


// Runs the self-check of the asynchronous composition as one protected sequence: parse the
// options, take the current specification, hand it to the validator. A nonzero answer from the
// validator becomes command status 1, as does an option error.
int zelk_cmd_zelk_validate_async_contract(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "_zelk_validate_async");
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  int status = 0;
  const bool ok = ErrorMgr_protect(errors, [&] {
    if (ZelkCmdOpts_get_opts(opts, argc, argv) != 0) {
      status = 1;
      return;
    }
    ZelkSpec_ptr spec = zelk_cmd_current_zelk(opts);
    if (ZelkAsyncValidator_validate_arch(spec) != 0) {
      status = 1;
      Zelk_warning_or_error_message(env, false, "ERROR: zelk async module is broken!\n");
    }
    Zelk_warning_or_error_message(env, true, "OK: no error detected in zelk async module...\n");
  });
  // Control arrives here after an error as well, so the options are released on either path. An
  // error caught by the protection gives 1, whatever status holds by then.
  ZelkCmdOpts_destroy(opts);
  return ok ? status : 1;
}

// extern gives this const record external linkage; a namespace-scope const would otherwise be
// local to its file.
extern const ZelkCommand ZelkCommand_zelk_validate_async = {
    .name = "_zelk_validate_async",
    .handler = zelk_cmd_zelk_validate_async_contract,
    .letters = "hi:",
    .synopsis = "[-h] [-i <file>]",
    .title = "self-check of the asynchronous composition",
    .description = "Checks, on witness traces of every contract, that the guarantees\n"
                   "rewritten for stuttering agree with the plain ones.",
    .task = "Other hidden commands",
};
