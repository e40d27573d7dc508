// Command zelk_check_receptiveness: receptiveness of a leaf component's
// implementation with respect to its contracts.
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkImplementation.h"
#include "dravin/core/reqan/ReqanEngine.h"
#include "zelk/core/utils/ZelkCommand.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "zelk/core/zelkPkg.h"
#include "zelk/shell/zelkCmdOpts.h"


namespace {

// Only discrete time passes silently. Timed has its own message, and the default branch covers the
// remaining values, hybrid among them, so a new time domain would be reported as continuous until
// it gets a case of its own.
void check_time_domain(TarvoEnv_ptr env)
{
  switch (ZelkTimeDomain_get_time_domain(env)) {
    case ZELK_TIME_DISCRETE: return;
    case ZELK_TIME_TIMED: Zelk_warning_or_error_message(env, false, "ERROR: timed time is not supported yet.\n"); return;
    default: Zelk_warning_or_error_message(env, false, "ERROR: continuous time is not supported yet.\n"); return;
  }
}

}  // namespace

int zelk_cmd_zelk_check_receptiveness(TarvoEnv_ptr env, int argc, char** argv)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  ZelkCmdOpts_ptr opts =
      ZelkCmdOpts_create_for(env, "zelk_check_receptiveness");
  int status = 0;
  // The body reports a usage error by setting status and returning normally, while a raised error
  // makes the protected call yield false. The two are told apart after the options have been
  // released.
  const bool ok = ErrorMgr_protect(errors, [&] {
    if (ZelkCmdOpts_get_opts(opts, argc, argv) != 0) {
      status = 1;
      return;
    }
    // Hybrid time is tested here, before any model file is looked at, with the same message that
    // check_time_domain gives. Timed is reported only by that later call, once the specification
    // is available.
    if (ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_HYBRID)
      Zelk_warning_or_error_message(env, false, "ERROR: continuous time is not supported yet.\n");
    zelk_cmd_refuse_read_model(opts);
    ZelkCmdOpts_precondition_impl_file(opts);
    const char* comp_name = ZelkCmdOpts_default_component(opts);
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
    ZelkSpec_ptr spec;
    // Both branches must set spec, which has no initial value. A specification already held by the
    // command state is reused; otherwise it is parsed first and then compiled, since compiling
    // works on what the parser read.
    if (ZelkCmdState_is_zelk_built(state)) {
      ZelkCmdOpts_precondition_jov(opts);
      // The logger is fetched only after its key is known to be present, and only at verbosity 3
      // or higher.
      if (opt_verbose_level_ge(OptsHandler_of(env), 3) && TarvoEnv_has_value(env, "ezelklogger"))
        Logger_log((Logger_ptr)TarvoEnv_get_value(env, "ezelklogger"), "zelk already built\n");
      spec = ZelkCmdState_get_zelk(state);
    } else {
      zelk_cmd_parse_jov_model(opts);
      spec = zelk_cmd_compile_zelk(opts);
    }
    check_time_domain(env);
    ZelkComponent_ptr component = zelk_cmd_named_component(opts, spec, comp_name);
    // The contract is looked up within the component found just before, so the component has to be
    // resolved first.
    ZelkContract_ptr contract = zelk_cmd_named_contract(opts, component, comp_name);
    // The leaf check chooses its engine through the command's -a option,
    // which this command does not take: the automatic engine is its only
    // value (the model is built for it; the bounds are not used).
    static const Opts_EnumRec auto_only[] = {{"auto", ZELK_ALG_AUTO}};
    OptsHandler_register_enum_option(ZelkCmdOpts_get_handler(opts), "a", "auto", auto_only, 1, true);
    zelk_cmd_check_leaf(spec, component, contract, ZELK_ALG_AUTO, -1, -1, ZELK_LEAF_RECEPTIVENESS, nullptr, opts,
                        ZelkCmdOpts_get_string(opts, 'I'));
    // The implementation's reading leaves a fresh compile status behind.
    cmp_struct_quit(cmps);
    // The old structure is released before the global is set again. In the reverse order the old
    // one would be lost and the fresh one destroyed.
    cmps = cmp_struct_init();
  });
  ZelkCmdOpts_destroy(opts);
  // A raised error gives 1 even though status may still be 0, for instance when the leaf check
  // itself fails.
  if (!ok) return 1;
  return status;
}

extern const ZelkCommand ZelkCommand_zelk_check_receptiveness = {
    .name = "zelk_check_receptiveness",
    .handler = zelk_cmd_zelk_check_receptiveness,
    .letters = "c:C:hi:I:",
    .synopsis = "-I <file> [-C <string>] [-h] [-i <file>] [-c <name>]",
    .title = "check the receptiveness of a leaf\n"
             "component implementation.",
    .description = "Checks that, as long as the assumption of each contract holds, the SMV\n"
                   "implementation accepts every value of the input ports of the component.\n"
                   "Discrete time only (set zelk_discrete_time).",
    .task = "Receptiveness",
};
