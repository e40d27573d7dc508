// Property listing: the contract property database filtered by component,
// category and status, one property by index or name, or the count.
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "zelk/core/ZelkEnvKeys.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkValidationProp.h"
#include "zelk/core/prop/ZelkProp.h"
#include "zelk/core/utils/ZelkCommand.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/zelkPkg.h"
#include "zelk/shell/zelkCmdOpts.h"

// Prints contract properties from the environment's property database, either a filtered list or a
// single one. The command parses its options, requires a built model, resolves -c to a component
// and -n or -P to a database index, and then passes all of it to the database's own printing
// routine. The name lookup walks the database and compares printed names; it answers -1 when
// nothing matches or when the database or the name is null. Errors raised inside the protected
// body end in status 1, and the options are released on both paths.
int zelk_cmd_get_prop_index(TarvoEnv_ptr env, ZelkSpec_ptr spec, const char* name)
{
  ZelkPropDbAccessor_ptr db = ZelkPropDb_of(env);
  if (db == nullptr || name == nullptr) return -1;
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  std::string wanted = name;
  ZelkValidationProp_ptr v = ZelkSpec_get_first_validation_prop(spec, name);
  if (v != nullptr) {
    // A validation property is searched for by its global id, not by the name the user typed.
    // sprint_node hands back a string the caller must free, so it is copied into wanted first.
    char* s = sprint_node(printer, ZelkValidationProp_get_global_id(v, env));
    wanted = s;
    free(s);
  }
  // The range starts out empty (0 to -1), so the loop below does not run if the call leaves it
  // untouched. Both ends are inclusive.
  int first = 0, last = -1;
  ProblemDbAccessor_get_indices_range(db, &first, &last);
  for (int i = first; i <= last; ++i) {
    // The range may have gaps: an index between first and last is used only after this test.
    if (!ProblemDbAccessor_is_index_valid(db, i)) continue;
    ZelkProp_ptr p = ZelkPropDbAccessor_get_prop_at_index(db, i);
    if (p == nullptr) continue;
    node_ptr pname = Prop_get_name(ZelkProp_get_prop(p));
    if (pname == nullptr) continue;
    char* s = sprint_node(printer, pname);
    // The comparison has to come before the free, because it reads the characters of s.
    const bool same = wanted == s;
    free(s);
    if (same) return i;
  }
  return -1;
}

int zelk_cmd_zelk_show_property(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "zelk_show_property");
  StreamMgr_ptr streams = StreamMgr_of(env);
  int status = 0;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (!ZelkCmdOpts_parse(opts, argc, argv, &status)) return;
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
    if (state == nullptr || !ZelkCmdState_is_zelk_built(state)) {
      StreamMgr_print_error(streams, "A model must be read before. \n");
      return;
    }
    ZelkSpec_ptr spec = ZelkCmdState_get_zelk(state);
    if (opt_verbose_level_ge(OptsHandler_of(env), 3)) {
      if (auto logger = (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER)) Logger_log(logger, "zelk already built\n");
    }
    ZelkPropDbAccessor_ptr db = ZelkPropDb_of(env);
    node_ptr comp = nullptr;
    const char* c = ZelkCmdOpts_get_string(opts, 'c');
    if (c != nullptr) {
      comp = Zelk_atom(env, c);
      if (ZelkSpec_get_component(spec, comp) == nullptr) {
        StreamMgr_print_error(streams, "The component name '%s' does not exist in the input spec. \n", c);
        return;
      }
    }
    int index = ZelkCmdOpts_get_int(opts, 'n');
    // The value -1 stands for "no index given" and skips the test. With a range of [0,4], for
    // example, -n 7 prints the message with 7, 0 and 4 and ends with status 1.
    if (index != -1 && !ProblemDbAccessor_is_index_valid(db, index)) {
      int first = 0, last = -1;
      ProblemDbAccessor_get_indices_range(db, &first, &last);
      StreamMgr_print_error(streams, "Error: property index \"%d\" is not valid (must be in the range [%d,%d]).\n",
                            index, first, last);
      status = 1;
      return;
    }
    const char* P = ZelkCmdOpts_get_string(opts, 'P');
    if (P != nullptr) {
      // A name given with -P replaces the index from -n. The -n value has already been tested by
      // then, so an invalid one ends the command even when the name exists.
      index = zelk_cmd_get_prop_index(env, spec, P);
      if (index == -1) {
        StreamMgr_print_error(streams, "No property named '%s'\n", P);
        status = 1;
        return;
      }
    }
    status = ZelkPropDbAccessor_show_property(
        db, spec, ZelkCmdOpts_get_flag(opts, 's'), 0, 101, 0, -1, StreamMgr_get_output_stream(streams), comp,
        ZelkCmdOpts_get_flag(opts, 'v'), ZelkCmdOpts_get_flag(opts, 'a'), ZelkCmdOpts_get_flag(opts, 'g'),
        ZelkCmdOpts_get_flag(opts, 'q'), ZelkCmdOpts_get_flag(opts, 'r'), ZelkCmdOpts_get_flag(opts, 't'),
        ZelkCmdOpts_get_flag(opts, 'f'), index);
    if (ZelkCmdOpts_get_flag(opts, 'r') && !ZelkPropDbAccessor_exists_proof_oblig(db, spec)) {
      StreamMgr_print_output(streams,
                             "No proof obligation has been yet stored. \nUse command 'zelk_check_refinement' in "
                             "order to store them. \n");
    }
  });
  // A failure overrides whatever status the body had reached, which may still be the initial 0.
  if (!ok) {
    StreamMgr_print_error(streams, "Error: a problem occured during %s\n", argv[0]);
    status = 1;
  }
  ZelkCmdOpts_destroy(opts);
  return status;
}

// In letters, a colon marks an option that takes a value: c, n and P are read as string or
// integer, the others as flags. A new letter needs an entry here as well as the code that reads
// it.
extern const ZelkCommand ZelkCommand_zelk_show_property = {
    .name = "zelk_show_property",
    .handler = zelk_cmd_zelk_show_property,
    .letters = "hvc:agqrtfn:P:s",
    .synopsis = "[-h] [-v] [[-c <name>] | [-a] | [-g] | [-q] | [-r] | [-s] [-t | -f] ] | [-n index] | [-P \"name\"]",
    .title = "print the contract properties.",
    .description = "Lists the properties stored by the contract checks, with their\n"
                   "status, filtered by component, category and status.",
    .task = "Traces and properties",
};
