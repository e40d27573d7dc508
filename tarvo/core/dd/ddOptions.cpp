// The triggers of the reordering options (attached by Opt_Pkg_init): the
// decision-diagram manager follows the options once it exists; before that
// there is nothing to switch.
#include <cstring>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/utils/opt.h"

// A missing environment or manager is a normal case: options can be set before Dd_init has run,
// and the call then does nothing.
static void dd_reordering(TarvoEnv_ptr env, bool enable, int method) {
  if (env == nullptr) return;
  auto dd = (DDMgr_ptr)TarvoEnv_get_value(env, "+2_dd_manager");
  if (dd == nullptr) return;
  if (enable) {
    dd_autodyn_enable(dd, method);
  } else {
    dd_autodyn_disable(dd);
  }
}

bool opt_reorder_method_trigger(OptsHandler_ptr opts, const char*, const char* value,
                                Trigger_Action action, void* arg) {
  if (action != ACTION_SET) return true;
  auto env = static_cast<TarvoEnv_ptr>(arg);
  // The method reaches the manager only by enabling reordering with it. If the dynamic option is
  // off, the next line switches reordering off again, so that changing the method alone does not
  // turn it on.
  dd_reordering(env, true, StringConvertToDynOrderType(value));
  if (!opt_dynamic_reorder(opts)) dd_reordering(env, false, 0);
  return true;
}

bool opt_dynamic_reorder_trigger(OptsHandler_ptr opts, const char*, const char* value,
                                 Trigger_Action action, void* arg) {
  auto env = static_cast<TarvoEnv_ptr>(arg);
  if (action == ACTION_SET && value != nullptr && strcmp(value, "1") == 0) {
    // The method comes from the options, so one chosen while reordering was off takes effect now.
    // Set values other than "1" and "0" change nothing.
    dd_reordering(env, true, get_reorder_method(opts));
  } else if (action == ACTION_RESET ||
             (action == ACTION_SET && value != nullptr && strcmp(value, "0") == 0)) {
    dd_reordering(env, false, 0);
  }
  return true;
}
