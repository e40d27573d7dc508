// zelk_compute_fault_tree: contract-based fault tree analysis of the
// system's contracts, printed as text and, on request, written as an XML
// fault tree.
#include <cstdio>
#include <cstring>
#include <string>

#include "kavri/core/reqan/reqan.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/shell/cmd/cmd.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkFTA.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/dumpers/ZelkOutputMgr.h"
#include "zelk/core/prop/CheckRefinementResult.h"
#include "zelk/core/reqan/ZelkSat.h"
#include "zelk/core/utils/ZelkCommand.h"
#include "zelk/core/utils/ZelkFailuresUtil.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "zelk/core/zelkPkg.h"
#include "zelk/shell/zelkCmdOpts.h"

namespace {

// The directory part of a path as dirname computes it; "." without a slash.
std::string directory_of(const char* path)
{
  // The null test has to come first, because strchr must not be given a null pointer. An empty
  // path has no slash either and also gives ".".
  if (path == nullptr || strchr(path, '/') == nullptr) return ".";
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // Trailing slashes are gone by now, so this slash stands before the last name: "a/b/" was cut to
  // "a/b" and gives "a". For "a/" nothing but "a" is left, no slash is found, and the answer is
  // ".".
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  // Cutting at the slash can leave more slashes at the end, as "a//b" becomes "a/", so they are
  // stripped once more to give "a".
  p.resize(slash);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // The string is empty only when the last slash was the first character, as in "/a.jov" or "/",
  // and the directory is then the root.
  return p.empty() ? "/" : p;
}

}  // namespace

// Runs the whole command inside one protected body and releases everything after it, so a step
// that gives up halfway still passes through the cleanup. The shell gets 0 when the body ran to
// its end and 1 otherwise.
int Zelk_Cmd_zelk_compute_fault_tree(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdOpts_ptr opts =
      ZelkCmdOpts_create_for(env, "zelk_compute_fault_tree");
  StreamMgr_ptr streams = StreamMgr_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  // These three live outside the protected body and start as null. The body fills them by
  // reference, and the cleanup tells from a non-null value which of them were obtained.
  FILE* mapping = nullptr;
  ZelkOutputMgr_ptr manager = nullptr;
  CheckRefinementResult_ptr result = nullptr;
  const bool ok = ErrorMgr_protect(errors, [&] {
    if (ZelkCmdOpts_get_opts(opts, argc, argv) != 0) ErrorMgr_tarvo_exit(errors, 1);
    ZelkCmdOpts_precondition_bound(opts);
    const int bound = ZelkCmdOpts_get_int(opts, 'k');
    const char* input = ZelkCmdOpts_get_string(opts, 'i');
    const std::string input_copy = input != nullptr ? input : "";
    const char* map = ZelkCmdOpts_get_string(opts, 'm');
    const char* fe = ZelkCmdOpts_get_string(opts, 'x');
    const char* contract = ZelkCmdOpts_get_string(opts, 'C');
    const char* xml = ZelkCmdOpts_get_string(opts, 'o');
    const int format = ZelkCmdOpts_get_int(opts, 'f');
    // "-" counts as no output file. This is done before the format check below, so "-o -" gives no
    // warning with any format.
    if (xml != nullptr && strcmp(xml, "-") == 0) xml = nullptr;
    if (map != nullptr) {
      mapping = Cmd_FileOpen(env, map, "r", nullptr, 0);
      if (mapping == nullptr) Zelk_warning_or_error_message(env, false, "Mapping file %s could not be opened\n", map);
    }
    // Format 2 is the XML one, as the message says. With another format the path is dropped after
    // the warning and the analysis goes on, with a null path handed to the generator.
    if (xml != nullptr && format != 2) {
      StreamMgr_print_error(streams, "Warning: output file has impact only in case of xml format.\n");
      xml = nullptr;
    }
    // The two options go together: both or neither. With -m alone the test reads false != true and
    // the command stops. It looks at the option values and not at the opened handle; a mapping
    // file opened above is closed by the cleanup.
    if ((map == nullptr) != (fe == nullptr)) {
      StreamMgr_print_error(streams, "ERROR: mapfile or xml file not provided.\n");
      ErrorMgr_tarvo_exit(errors, 1);
    }
    // Discrete time only: the time options are read as they stand, so a
    // timed setting is refused even beside a discrete one.
    OptsHandler_ptr options = OptsHandler_of(env);
    const bool discrete = OptsHandler_get_bool_option_value(options, ZELK_DISCRETE_TIME);
    const bool timed = OptsHandler_get_bool_option_value(options, ZELK_TIMED);
    // Of the four settings only discrete without timed gets through. Neither one set means
    // continuous time and stops here; timed stops at the next test, whether discrete is set or
    // not.
    if (!discrete && !timed) {
      Zelk_warning_or_error_message(env, false, "ERROR: continuous time is not supported yet.\n");
      ErrorMgr_tarvo_exit(errors, 1);
    }
    if (timed) {
      Zelk_warning_or_error_message(env, false, "ERROR: timed time is not supported yet.\n");
      ErrorMgr_tarvo_exit(errors, 1);
    }
    ZelkSpec_ptr spec = zelk_cmd_current_zelk(opts);
    const int algorithm = ZelkCmdOpts_precondition_algorithm(opts, spec);
    // The file given with -i wins; without one, the model path kept in the command state is used.
    // That path may be null, which directory_of turns into ".".
    const char* source = !input_copy.empty()
                             ? input_copy.c_str()
                             : ZelkCmdState_get_jov_model((ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE));
    // Kept in a named string because the generator receives a pointer into it, which must stay
    // valid for the whole call.
    const std::string dir = directory_of(source);
    // Generation has to run between begin and end. If it leaves early the end call is skipped, but
    // the manager is already stored outside the body and is still destroyed.
    manager = ZelkOutputMgr_create(env, 1);
    ZelkOutputMgr_begin(manager);
    // The mapping, fe and xml arguments are null when their options were not given, and mapping
    // and fe are requested together.
    result = ZelkFTA_generate_fault_tree(spec, contract, algorithm, bound, 0, dir.c_str(), manager, mapping, fe, xml);
    ZelkOutputMgr_end_or_leave(manager);
  });
  if (result != nullptr) CheckRefinementResult_destroy(result);
  if (manager != nullptr) ZelkOutputMgr_destroy(manager);
  // The handle may be standard input, which belongs to the process and must stay open for whatever
  // reads it next.
  if (mapping != nullptr && mapping != stdin) fclose(mapping);
  ZelkCmdOpts_destroy(opts);
  return ok ? 0 : 1;
}

// A const object at namespace scope is local to its file by default; extern makes this record
// visible to other files. The designated fields must stay in the order in which ZelkCommand
// declares them. In the letters, a colon marks an option that takes a value, so h is the only one
// without.
extern const ZelkCommand ZelkCommand_zelk_compute_fault_tree = {
    .name = "zelk_compute_fault_tree",
    .handler = Zelk_Cmd_zelk_compute_fault_tree,
    .letters = "C:hi:k:a:m:x:f:o:",
    .synopsis = "[-C <string>] [-h] [-i <file>] [-k <int>] [-a <string>] [-m <file>] [-x <file>] [-f <format>] [-o <file>]",
    .title = "contract-based fault tree analysis.",
    .description = "Extends every contract with a failure port for its guarantee and one for\n"
                   "its assumption, and computes, for each refinement, the combinations of\n"
                   "subcontract failures under which the refined contract fails. The local\n"
                   "dependencies are chained into one fault tree for each contract of the\n"
                   "system component. Discrete time only (set zelk_discrete_time).",
    .side_effects = "writes the fault-tree tables next to the specification.",
    .task = "Fault trees and safety",
};
