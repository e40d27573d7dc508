// Implementation commands: the contracts of a leaf component checked on an
// implementation model.
#include <string>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/dumpers/ZelkOutputMgr.h"
#include "zelk/core/utils/ZelkNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "zelk/core/zelkPkg.h"
#include "zelk/shell/zelkCmdOpts.h"

void zelk_cmd_parse_jov_model(ZelkCmdOpts_ptr opts);
ZelkSpec_ptr zelk_cmd_compile_zelk(ZelkCmdOpts_ptr opts);

int Zelk_Cmd_zelk_check_implementation(TarvoEnv_ptr env, int argc, char** argv)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  if (opt_zelk_old_smv_format(env) && ZelkTimeDomain_get_time_domain(env) != ZELK_TIME_DISCRETE) {
    StreamMgr_print_error(streams, "Using the old SMV format is supported only in discrete time!\n");
    return 1;
  }
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create(
      env, argv[0], "c:C:f:hi:I:o:k:l:a:t:",
      "-I <file> [-C <string>] [-h] [-i <file>] [-c <name>] [-k <int>] [-l <int>] [-a <string> [-t <id>]] "
      "[-f (text|xml)] [-o <file>]");
  ZelkOutputMgr_ptr manager = nullptr;
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  int status = 0;
  const bool ok = ErrorMgr_protect(errors, [&] {
    const int r = ZelkCmdOpts_get_opts(opts, argc, argv);
    if (r == 2) {
      status = 2;
      return;
    }
    if (r != 0) ErrorMgr_tarvo_exit(errors, 1);
    if (cmp_struct_get_read_model(cmps) != 0) {
      StreamMgr_print_error(streams, "Error: an SMV model has been read.\nIssue reset in order to use the zelk features\n");
      ErrorMgr_tarvo_exit(errors, 1);
    }
    ZelkCmdOpts_precondition_impl_file(opts);
    const char* comp_name = ZelkCmdOpts_default_component(opts);
    ZelkCmdOpts_precondition_output_fileformat(opts);
    ZelkCmdOpts_precondition_fileformat(opts);
    ZelkCmdOpts_precondition_bound(opts);
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
    ZelkSpec_ptr spec;
    if (ZelkCmdState_is_zelk_built(state)) {
      ZelkCmdOpts_precondition_jov(opts);
      spec = ZelkCmdState_get_zelk(state);
    } else {
      zelk_cmd_parse_jov_model(opts);
      spec = zelk_cmd_compile_zelk(opts);
    }
    ZelkComponent_ptr component =
        comp_name != nullptr ? ZelkSpec_get_component(spec, Zelk_atom(env, comp_name)) : nullptr;
    if (component == nullptr) {
      StreamMgr_print_error(streams, "Error: The specified component %s does not belong to the zelk specification\n",
                            comp_name != nullptr ? comp_name : "");
      ErrorMgr_tarvo_exit(errors, 1);
    }
    if (!ZelkComponent_is_leaf(component)) {
      StreamMgr_print_error(streams, "Error: component %s is not a leaf as it should be\n", comp_name);
      ErrorMgr_tarvo_exit(errors, 1);
    }
    const char* contract_name = ZelkCmdOpts_get_string(opts, 'C');
    ZelkContract_ptr contract = nullptr;
    if (contract_name != nullptr) {
      contract = ZelkComponent_get_contract(component, Zelk_atom(env, contract_name));
      if (contract == nullptr) {
        StreamMgr_print_error(streams, "Error: the specified contract %s does not belong to component %s\n",
                              contract_name, comp_name);
        ErrorMgr_tarvo_exit(errors, 1);
      }
    }
    const int algorithm = ZelkCmdOpts_precondition_algorithm(opts, spec);
    manager = ZelkOutputMgr_create(env, ZelkCmdOpts_get_int(opts, 'f'));
    ZelkOutputMgr_set_output_filename(manager, ZelkCmdOpts_get_string(opts, 'o'));
    ZelkOutputMgr_begin(manager);
    ZelkImplementation_check_file(spec, component, contract, ZelkCmdOpts_get_string(opts, 'I'), algorithm,
                                  ZelkCmdOpts_get_int(opts, 'k'), manager);
  });
  if (manager != nullptr && ZelkOutputMgr_end(manager) != 0) status = 1;
  if (manager != nullptr) ZelkOutputMgr_destroy(manager);
  ZelkCmdOpts_destroy(opts);
  StreamMgr_reset_indent_size(streams);
  if (!ok) return 1;
  return status;
}

/* ------------------------------------------- zelk_print_implementation_template */

#include <sys/stat.h>

#include <utility>
#include <vector>

#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "zelk/core/Zelk2Hrc.h"

int Zelk_Cmd_zelk_print_implementation_template(TarvoEnv_ptr env, int argc, char** argv)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  ZelkCmdOpts_ptr opts =
      ZelkCmdOpts_create(env, argv[0], "hc:Fi:Lm:", "[-h] [-c <name>] [-F] [-i <file>] [-L] [-m <file>]");
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  Zelk2Hrc_ptr tr = nullptr;
  FILE* mapping = nullptr;
  hash_ptr map = nullptr;
  int status = 0;
  const bool ok = ErrorMgr_protect(errors, [&] {
    const int r = ZelkCmdOpts_get_opts(opts, argc, argv);
    if (r == 2) {
      status = 2;
      return;
    }
    if (r != 0) ErrorMgr_tarvo_exit(errors, 1);
    ZelkCmdOpts_precondition_component2impl_file(opts);
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
    ZelkSpec_ptr spec;
    if (ZelkCmdState_is_zelk_built(state)) {
      ZelkCmdOpts_precondition_jov(opts);
      spec = ZelkCmdState_get_zelk(state);
    } else {
      zelk_cmd_parse_jov_model(opts);
      spec = zelk_cmd_compile_zelk(opts);
    }
    if (ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_HYBRID) {
      // Hybrid implementations are written in the hybrid model language,
      // whose writer is not part of this version.
      StreamMgr_print_error(streams, "Error: implementation templates in hybrid time are not available in this version\n");
      ErrorMgr_tarvo_exit(errors, 1);
    }
    const char* name = ZelkCmdOpts_get_string(opts, 'c');
    const char* mapping_name = ZelkCmdOpts_get_string(opts, 'm');
    const std::string ext = ".smv";
    std::vector<std::pair<std::string, std::string>> todo;  // component, file
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
    if (name != nullptr) {
      ZelkComponent_ptr c = ZelkSpec_get_component(spec, Zelk_atom(env, name));
      if (c == nullptr) {
        StreamMgr_print_error(streams, "Error: component %s does not belong to the jov model\n", name);
        ErrorMgr_tarvo_exit(errors, 1);
      }
      if (!ZelkComponent_is_leaf(c)) {
        StreamMgr_print_error(streams, "Error: component %s is not a leaf as it should be\n", name);
        ErrorMgr_tarvo_exit(errors, 1);
      }
      todo.emplace_back(name, name + ext);
      map = new_assoc();
      insert_assoc(map, Zelk_atom(env, name), UStringMgr_find_string(strings, (name + ext).c_str()));
    } else if (mapping_name != nullptr) {
      mapping = fopen(mapping_name, "r");
      if (mapping == nullptr) {
        StreamMgr_print_error(streams, "Mapping file %s could not be opened\n", mapping_name);
        ErrorMgr_tarvo_exit(errors, 1);
      }
      map = Zelk_read_component_impl_file(spec, mapping, true);
    }
    // Leaves in the specification's order; with a mapping file, those it maps.
    Olist_ptr components = ZelkSpec_get_component_list(spec);
    if (name == nullptr) {
      for (Oiter it = Olist_first(components); !Oiter_is_end(it); it = Oiter_next(it)) {
        auto c = (ZelkComponent_ptr)Oiter_element(it);
        if (!ZelkComponent_is_leaf(c)) continue;
        char* cname = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), ZelkComponent_get_name(c));
        std::string comp = cname;
        free(cname);
        if (map == nullptr) {
          todo.emplace_back(comp, comp + ext);
        } else if (auto f = (string_ptr)find_assoc(map, ZelkComponent_get_name(c)); f != nullptr) {
          todo.emplace_back(comp, UStringMgr_get_string_text(f));
        }
      }
    }
    for (const auto& [comp, file] : todo) {
      if (tr != nullptr) Zelk2Hrc_destroy(tr);
      tr = Zelk2Hrc_create(spec, Zelk_atom(env, comp.c_str()));
      // The translator owns the table it is given.
      if (map != nullptr && mapping != nullptr) Zelk2Hrc_set_component2impl_file(tr, copy_assoc(map));
      if (ZelkCmdOpts_get_flag(opts, 'L')) Zelk2Hrc_set_process_norm_guarantee(tr);
      Zelk2Hrc_do(tr, false);
      struct stat st;
      if (!ZelkCmdOpts_get_flag(opts, 'F') && stat(file.c_str(), &st) == 0) {
        ErrorMgr_error_file_clobbering(errors, file.c_str());
      }
      FILE* out = fopen(file.c_str(), "w");
      if (out == nullptr) {
        StreamMgr_print_error(streams,
                              name == nullptr && mapping == nullptr
                                  ? "Output file %s could not be opened\n"
                                  : "Output SMV file %s specified in the map file could not be opened\n",
                              file.c_str());
        ErrorMgr_tarvo_exit(errors, 1);
      }
      const int dumped = Zelk2Hrc_dump(tr, out);
      fclose(out);
      if (dumped != 0) ErrorMgr_tarvo_exit(errors, 1);
      StreamMgr_print_error(streams, "Written file %s\n", file.c_str());
    }
  });
  if (tr != nullptr) Zelk2Hrc_destroy(tr);
  if (map != nullptr) free_assoc(map);
  if (mapping != nullptr) fclose(mapping);
  ZelkCmdOpts_destroy(opts);
  if (!ok) return 1;
  return status;
}
