// Implementation commands: the contracts of a leaf component checked on an
// implementation model.
#include <cerrno>
#include <cstring>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkImplementation.h"
#include "dravin/core/reqan/ReqanEngine.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/dumpers/ZelkOutputMgr.h"
#include "zelk/core/utils/ZelkCommand.h"
#include "zelk/core/utils/ZelkNode.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "zelk/core/zelkPkg.h"
#include "zelk/shell/zelkCmdOpts.h"
#include "zelk/shell/zelkEnvUtils.h"
#include "zelk/core/recept/ZelkReceptiveness.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "zelk/core/ZelkEnvKeys.h"
#include "kavri/core/sugar/sugarMemo.h"
#include "dravin/core/dravin.h"

#include <sys/stat.h>

namespace {

// Opens a mapping file for reading; a file that cannot be opened is reported
// with `fmt`, and a directory (which opens, but reads as nothing) is refused.
FILE* open_mapping(TarvoEnv_ptr env, const char* name, const char* fmt)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  struct stat info;
  if (stat(name, &info) == 0 && S_ISDIR(info.st_mode)) {
    StreamMgr_print_error(streams, "Error: the mapping file %s is a directory\n", name);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  FILE* f = Utils_fopen_read(name);
  if (f == nullptr) {
    StreamMgr_print_error(streams, fmt, name);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  return f;
}

}  // namespace

namespace {

// Leaf-check modes of option -S.
enum {
  LEAF_FULL = ZELK_LEAF_FULL,
  LEAF_IMPLEMENTATION = ZELK_LEAF_IMPLEMENTATION,
  LEAF_RECEPTIVENESS = ZELK_LEAF_RECEPTIVENESS,
  LEAF_NONE = ZELK_LEAF_NONE
};

// The checks of one leaf implementation: the model in `file` is read,
// built and matched against the interface; then, as the mode says, its
// contracts (or the one given) are checked on it, and/or its receptiveness
// with respect to them (in full mode each contract and then the
// receptiveness with respect to it).
// The model is built for the engine the command passes; the contracts are
// checked with the engine the command's options give on the model's
// machine (the engine passed when there are no options: the leaves
// below a contract).
void check_leaf_here(ZelkSpec_ptr spec, ZelkComponent_ptr c, ZelkContract_ptr contract, int algorithm, int bound,
                     int klive_bound, int mode, ZelkOutputMgr_ptr manager, ZelkCmdOpts_ptr opts, const char* file)
{
  ZelkImplementationResolver resolve = nullptr;
  if (opts != nullptr) {
    resolve = [opts](SexpFsm_ptr fsm) { return ZelkCmdOpts_precondition_algorithm(opts, nullptr, fsm); };
  }
  ZelkImplementation_check_file(spec, c, contract, file, algorithm, bound, klive_bound, manager, mode, resolve);
}

}  // namespace

// The same in a fresh environment for the leaf.
void zelk_cmd_check_leaf(ZelkSpec_ptr spec, ZelkComponent_ptr c, ZelkContract_ptr contract, int algorithm, int bound,
                         int klive_bound, int mode, ZelkOutputMgr_ptr manager, ZelkCmdOpts_ptr opts,
                         const char* file, bool every_domain)
{
  // The counterexamples of a timed leaf stay with its environment, unless
  // the caller keeps them in every time domain.
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(spec));
  const bool port_back = every_domain || ZelkTimeDomain_get_time_domain(env) != ZELK_TIME_TIMED;
  ZelkEnvUtils_run_leaf_check(
      spec, c, contract,
      [&](ZelkSpec_ptr q, ZelkComponent_ptr cq, ZelkContract_ptr kq) {
        check_leaf_here(q, cq, kq, algorithm, bound, klive_bound, mode, manager, opts, file);
      },
      port_back);
}

int zelk_cmd_zelk_check_implementation(TarvoEnv_ptr env, int argc, char** argv)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  if (opt_zelk_old_smv_format(env) && ZelkTimeDomain_get_time_domain(env) != ZELK_TIME_DISCRETE) {
    StreamMgr_print_error(streams, "Using the old SMV format is supported only in discrete time!\n");
    return 1;
  }
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "zelk_check_implementation");
  ZelkOutputMgr_ptr manager = nullptr;
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  int status = 0;
  const bool ok = ErrorMgr_protect(errors, [&] {
    // Help and usage errors end the command as failures.
    if (ZelkCmdOpts_get_opts(opts, argc, argv) != 0) ErrorMgr_tarvo_exit(errors, 1);
    zelk_cmd_refuse_read_model(opts);
    ZelkCmdOpts_precondition_impl_file(opts);
    const char* comp_name = ZelkCmdOpts_default_component(opts);
    ZelkCmdOpts_precondition_output_fileformat(opts);
    ZelkCmdOpts_precondition_fileformat(opts);
    ZelkCmdOpts_precondition_bound(opts);
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
    ZelkSpec_ptr spec;
    if (ZelkCmdState_is_zelk_built(state)) {
      ZelkCmdOpts_precondition_jov(opts);
      if (opt_verbose_level_ge(OptsHandler_of(env), 3)) {
        if (auto logger = (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER)) Logger_log(logger, "zelk already built\n");
      }
      spec = ZelkCmdState_get_zelk(state);
    } else {
      zelk_cmd_parse_jov_model(opts);
      spec = zelk_cmd_compile_zelk(opts);
    }
    // Any component may be checked on an implementation of its whole
    // interface, a composite one included.
    ZelkComponent_ptr component = zelk_cmd_named_component(opts, spec, comp_name);
    ZelkContract_ptr contract = zelk_cmd_named_contract(opts, component, comp_name);
    // The engine of -a as given: the leaf check chooses on the
    // implementation's machine.
    const int algorithm = ZelkCmdOpts_get_int(opts, 'a');
    if (zelk_cmd_parse_and_set_time_port(env, spec, opts) != 0) {
      // A missing time port is not reported by the port's reader.
      if (algorithm == ZELK_ALG_KZENO && ZelkCmdOpts_get_string(opts, 't') == nullptr) {
        StreamMgr_print_error(streams, "Error: option -%c is mandatory%s\n", 't',
                              " with kzeno algorithm in discrete time");
      }
      ErrorMgr_tarvo_exit(errors, 1);
    }
    manager = ZelkOutputMgr_create(env, ZelkCmdOpts_get_int(opts, 'f'));
    ZelkOutputMgr_set_output_filename(manager, ZelkCmdOpts_get_string(opts, 'o'));
    ZelkOutputMgr_begin(manager);
    const char* file = ZelkCmdOpts_get_string(opts, 'I');
    const int bound = ZelkCmdOpts_get_int(opts, 'k');
    const int klive_bound = ZelkCmdOpts_get_int(opts, 'l');
    zelk_cmd_check_leaf(spec, component, contract, algorithm, bound, klive_bound, LEAF_IMPLEMENTATION, manager, opts,
                        file);
    // The implementation's reading leaves a fresh compile status behind.
    cmp_struct_quit(cmps);
    cmps = cmp_struct_init();
  });
  if (manager != nullptr && ZelkOutputMgr_end(manager) != 0) status = 1;
  if (manager != nullptr) ZelkOutputMgr_destroy(manager);
  ZelkCmdOpts_destroy(opts);
  StreamMgr_reset_indent_size(streams);
  if (!ok) return 1;
  return status;
}

extern const ZelkCommand ZelkCommand_zelk_check_implementation = {
    .name = "zelk_check_implementation",
    .handler = zelk_cmd_zelk_check_implementation,
    .letters = "c:C:f:hi:I:o:k:l:a:t:",
    .synopsis = "-I <file> [-C <string>] [-h] [-i <file>] [-c <name>] [-k <int>] [-l <int>] [-a <string> [-t <id>]] [-f (text|xml)] [-o <file>]",
    .title = "check the contracts of a leaf\n"
             "component on an implementation.",
    .description = "Reads the implementation of a leaf component (-I: an SMV model, or in\n"
                   "hybrid time a hybrid-language model), checks that its main module\n"
                   "matches the component's interface, and checks each contract guarantee,\n"
                   "under its assumption, on the implementation. The component is the one\n"
                   "of -c, by default the one named like the -I file (Tank for\n"
                   "impl/Tank.lumo). Each contract ends in [OK], [NOT OK] (after the trace\n"
                   "that violates it) or [BOUNDED OK] (no violation up to the bound, or no\n"
                   "verdict).",
    .task = "Implementations",
};

/* ------------------------------------------- zelk_print_implementation_template */

#include <sys/stat.h>

#include <utility>
#include <vector>

#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "zelk/core/Zelk2Hrc.h"
#include "zelk/core/ZelkHybridImplementation.h"
#include "zelk/core/utils/ZelkWarning.h"

namespace {

// A system model in the hybrid language must read back. A system the
// language cannot express (a flow condition of a leaf over an input that
// the architecture computes from a continuous variable, say) is refused
// before its file replaces the target.
void check_reads_back(TarvoEnv_ptr env, OutFile_ptr file, const char* name)
{
  if (fflush(OutFile_stream(file)) != 0) {
    OutFile_fail(file, errno);  // reported by the commit
    return;
  }
  std::string messages;
  if (ZelkImplementation_lumo_reads_back(env, OutFile_written_path(file), name, &messages)) return;
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_error(streams,
                        "Error: the system implementation cannot be expressed in the hybrid model language: the "
                        "model built for it does not read back:\n%s",
                        messages.c_str());
  StreamMgr_print_error(streams, "File %s was not written\n", name);
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

// Zelk2Hrc_dump into an output file: 0, or 1 when nothing was built. A
// write that failed is recorded for the commit to report.
int dump_into(Zelk2Hrc_ptr tr, OutFile_ptr file)
{
  FILE* shared = OutFile_share(file);
  const int dumped = Zelk2Hrc_dump(tr, shared);
  if (dumped == 2) OutFile_fail(file, errno);
  OutFile_check_shared(file, shared);
  fclose(shared);
  return dumped == 1 ? 1 : 0;
}

}  // namespace

int zelk_cmd_zelk_print_implementation_template(TarvoEnv_ptr env, int argc, char** argv)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  ZelkCmdOpts_ptr opts =
      ZelkCmdOpts_create_for(env, "zelk_print_implementation_template");
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  Zelk2Hrc_ptr tr = nullptr;
  FILE* mapping = nullptr;
  hash_ptr map = nullptr;
  int status = 0;
  const bool ok = ErrorMgr_protect(errors, [&] {
    // Help and usage errors end the command as failures.
    if (ZelkCmdOpts_get_opts(opts, argc, argv) != 0) ErrorMgr_tarvo_exit(errors, 1);
    ZelkCmdOpts_precondition_component2impl_file(opts);
    ZelkSpec_ptr spec = zelk_cmd_current_zelk(opts);
    // Hybrid time: the templates are written in the hybrid model language by
    // their own writer. The translator's dump of a leaf's interface stops
    // there with "Type 224 not supported by hrc emitter" (a Valve with a
    // continuous input and output and der() in its guarantee, as in test
    // HybridTemplateIsAWorkingSkeleton).
    const bool hybrid = ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_HYBRID;
    const char* name = ZelkCmdOpts_get_string(opts, 'c');
    const char* mapping_name = ZelkCmdOpts_get_string(opts, 'm');
    const std::string ext = hybrid ? ".lumo" : ".smv";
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
      mapping = open_mapping(env, mapping_name, "Mapping file %s could not be opened\n");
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
    // Each file is written completely or not at all.
    auto open_template = [&](const std::string& file) {
      OutFile_ptr out = OutFile_try_open(env, file.c_str());
      if (out == nullptr) {
        StreamMgr_print_error(streams,
                              name == nullptr && mapping == nullptr
                                  ? "Output file %s could not be opened\n"
                                  : "Output SMV file %s specified in the map file could not be opened\n",
                              file.c_str());
        ErrorMgr_tarvo_exit(errors, 1);
      }
      return out;
    };
    for (const auto& [comp, file] : todo) {
      if (hybrid) {
        struct stat st;
        if (!ZelkCmdOpts_get_flag(opts, 'F') && stat(file.c_str(), &st) == 0) {
          ErrorMgr_error_file_clobbering(errors, file.c_str());
        }
        OutFileScope out(open_template(file));
        ZelkComponent_ptr c = ZelkSpec_get_component(spec, Zelk_atom(env, comp.c_str()));
        if (ZelkImplementation_write_lumo_template(c, ZelkCmdOpts_get_flag(opts, 'L'), out.stream()) != 0) {
          ErrorMgr_tarvo_exit(errors, 1);
        }
        out.commit_or_leave(env);
        StreamMgr_print_error(streams, "Written file %s\n", file.c_str());
        continue;
      }
      if (tr != nullptr) Zelk2Hrc_destroy(tr);
      tr = Zelk2Hrc_create(spec, Zelk_atom(env, comp.c_str()));
      // The translator owns the table it is given.
      if (map != nullptr) Zelk2Hrc_set_component2impl_file(tr, copy_assoc(map));
      if (ZelkCmdOpts_get_flag(opts, 'L')) Zelk2Hrc_set_process_norm_guarantee(tr);
      // The translator keeps the hierarchy it dumps; the copy handed back is not needed.
      HrcNode_destroy_recur(Zelk2Hrc_do(tr, false));
      struct stat st;
      if (!ZelkCmdOpts_get_flag(opts, 'F') && stat(file.c_str(), &st) == 0) {
        ErrorMgr_error_file_clobbering(errors, file.c_str());
      }
      OutFileScope out(open_template(file));
      if (dump_into(tr, out.get()) != 0) ErrorMgr_tarvo_exit(errors, 1);
      out.commit_or_leave(env);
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

extern const ZelkCommand ZelkCommand_zelk_print_implementation_template = {
    .name = "zelk_print_implementation_template",
    .handler = zelk_cmd_zelk_print_implementation_template,
    .letters = "hc:Fi:Lm:",
    .synopsis = "[-h] [-c <name>] [-F] [-i <file>] [-L] [-m <file>]",
    .title = "write an implementation\n"
             "template for leaf components.",
    .description = "Writes, for each leaf component, an SMV model that declares the\n"
                   "component's interface: a module named like the component, with the\n"
                   "input ports as its parameters, instantiated in main. Each file is\n"
                   "named after its component, or as the mapping file says. In hybrid time the\n"
                   "template is a hybrid-language model (\".lumo\"): main declares the discrete\n"
                   "inputs and one process of the component's module with the outputs and\n"
                   "continuous inputs, shown in main through defines; the contracts are\n"
                   "comments. An existing file is written over only with -F: without it\n"
                   "the command stops at that file with \"Error: will not overwrite file\n"
                   "'<file>'.\" and fails (a script run with source stops there too); the\n"
                   "templates written before it stay.",
    .task = "Implementations",
};

/* ------------------------------------------- zelk_print_system_implementation */

int zelk_cmd_zelk_print_system_implementation(TarvoEnv_ptr env, int argc, char** argv)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  ZelkCmdOpts_ptr opts =
      ZelkCmdOpts_create_for(env, "zelk_print_system_implementation");
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  Zelk2Hrc_ptr tr = nullptr;
  FILE* mapping = nullptr;
  FILE* out = nullptr;
  OutFileScope out_file;  // -o other than standard output
  hash_ptr map = nullptr;
  int status = 0;
  const bool ok = ErrorMgr_protect(errors, [&] {
    // Help and usage errors end the command as failures.
    if (ZelkCmdOpts_get_opts(opts, argc, argv) != 0) ErrorMgr_tarvo_exit(errors, 1);
    ZelkSpec_ptr spec = zelk_cmd_current_zelk(opts);
    const char* mapping_name = ZelkCmdOpts_get_string(opts, 'm');
    if (mapping_name != nullptr) {
      mapping = open_mapping(env, mapping_name, "Mapping file %s could not be opened\n");
      map = Zelk_read_component_impl_file(spec, mapping, true);
    }
    const char* out_name = ZelkCmdOpts_get_string(opts, 'o');
    if (out_name == nullptr) out_name = "-";
    // The file is written beside its target and replaces it once complete:
    // a model that cannot be built leaves no file behind.
    auto open_output = [&] {
      if (std::string(out_name) == "-") {
        out = StreamMgr_get_output_stream(streams);
        return;
      }
      out_file.reset(OutFile_try_open(env, out_name));
      if (out_file.get() == nullptr) {
        StreamMgr_print_error(streams, "Output file %s could not be opened\n", out_name);
        ErrorMgr_tarvo_exit(errors, 1);
      }
      out = out_file.stream();
    };
    // The file replaces its target once all of it is written.
    auto finish_output = [&] {
      if (out_file.get() != nullptr) {
        out = nullptr;
        out_file.commit_or_leave(env);
      } else {
        fflush(out);
      }
    };
    open_output();
    if (map != nullptr && st_count(map) == 1 && Olist_get_size(ZelkSpec_get_component_list(spec)) == 1) {
      // The one component's implementation is the system's.
      auto file = (string_ptr)find_assoc(map, ZelkComponent_get_name(ZelkSpec_get_system_component(spec)));
      const char* impl = file != nullptr ? UStringMgr_get_string_text(file) : "";
      Zelk_warning_or_error_message(env, true,
                                    "No need to compute the system implementation:\nThe jov model has only one "
                                    "component and you provided its implementation:\njust copying %s to %s",
                                    impl, out_name);
      FILE* in = Utils_fopen_read(impl);
      if (in == nullptr) {
        StreamMgr_print_error(streams, "Implementation file %s could not be opened\n", impl);
        ErrorMgr_tarvo_exit(errors, 1);
      }
      char buf[4096];
      size_t n;
      bool copied = true;
      while ((n = fread(buf, 1, sizeof buf, in)) > 0) {
        if (fwrite(buf, 1, n, out) != n) copied = false;
      }
      if (ferror(in)) copied = false;
      fclose(in);
      if (!copied) {
        StreamMgr_print_error(streams, "An error occurred while copying %s to %s\n", impl, out_name);
        ErrorMgr_tarvo_exit(errors, 1);
      }
      finish_output();
      return;
    }
    tr = Zelk2Hrc_create(spec, ZELK2HRC_SYSTEM);
    if (map != nullptr) {
      Zelk2Hrc_set_component2impl_file(tr, map);  // the translator owns it now
      map = nullptr;
    }
    if (ZelkCmdOpts_get_flag(opts, 'L')) Zelk2Hrc_set_process_norm_guarantee(tr);
    HrcNode_ptr copy = Zelk2Hrc_do(tr, false);
    HrcNode_destroy_recur(copy);
    const int dumped = out_file.get() != nullptr ? dump_into(tr, out_file.get()) : Zelk2Hrc_dump(tr, out);
    if (dumped == 2) {
      StreamMgr_print_error(streams, "Error: could not write the system implementation: %s\n", strerror(errno));
    }
    if (dumped != 0) ErrorMgr_tarvo_exit(errors, 1);
    if (out_file.get() != nullptr && Zelk2Hrc_is_hybrid_model(tr)) {
      check_reads_back(env, out_file.get(), out_name);
    }
    finish_output();
  });
  if (tr != nullptr) Zelk2Hrc_destroy(tr);
  if (map != nullptr) free_assoc(map);
  if (mapping != nullptr) fclose(mapping);
  if (!ok) out_file.reset(nullptr);
  ZelkCmdOpts_destroy(opts);
  StreamMgr_reset_indent_size(streams);
  if (!ok) return 1;
  return status;
}

extern const ZelkCommand ZelkCommand_zelk_print_system_implementation = {
    .name = "zelk_print_system_implementation",
    .handler = zelk_cmd_zelk_print_system_implementation,
    .letters = "a:hi:Lm:o:",
    .synopsis = "[-h] [-i <file>] [-L] [-m <file>] [-o <file>]",
    .title = "write the system\n"
             "implementation built from the leaf implementations.",
    .description = "Writes one SMV model of the whole architecture, in which each leaf\n"
                   "component is the implementation named in the mapping file.",
    .task = "Implementations",
};

/* ------------------------------------------------- zelk_check_composite_impl */

#include <algorithm>
#include <set>

#include "tarvo/core/node/Set.h"
#include "zelk/core/RefinementChecker.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkLtl2SmvRefinement.h"
#include "zelk/core/ZelkRefinement.h"
#include "zelk/core/dumpers/CheckRefinementDumper.h"
#include "zelk/core/prop/CheckRefinementResult.h"
#include "zelk/core/recept/ZelkReceptiveness.h"
#include "zelk/core/reqan/ZelkSat.h"

namespace {

// Stores a new result in the command state; the one it replaces goes.
void store_refinement(ZelkCmdState_ptr state, CheckRefinementResult_ptr result)
{
  CheckRefinementResult_ptr old = ZelkCmdState_get_refinement(state);
  ZelkCmdState_set_refinement(state, result);
  if (old != nullptr && old != result) CheckRefinementResult_destroy(old);
}

}  // namespace

namespace {

// The leaf contracts below contract `k` of component `c`, through the
// REFINEDBY clauses grouped by component type (the types in the order the
// clause first names them), each checked on the implementation the map
// gives, once for every way down the refinement that reaches it.
void zelk_cmd_check_contract_leaves(TarvoEnv_ptr env, ZelkSpec_ptr spec, ZelkComponent_ptr c, ZelkContract_ptr k,
                                    hash_ptr map, int algorithm, int bound, int klive_bound, int mode, ZelkOutputMgr_ptr manager)
{
  Set_t set = ZelkComponent_get_contract_refinement(c, k);
  if (set == nullptr) return;
  hash_ptr grouped = ZelkRefinement_get_contract_refinement_grouped_by_comp_type(spec, c, k);
  std::vector<ZelkComponent_ptr> types;
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto id = (node_ptr)Set_GetMember(set, it);
    ZelkComponent_ptr t = ZelkSpec_get_subsubcomponent_by_symbol(spec, c, ZelkNode_pop_context(env, id));
    if (t != nullptr && std::find(types.begin(), types.end(), t) == types.end()) types.push_back(t);
  }
  std::vector<std::pair<ZelkComponent_ptr, ZelkContract_ptr>> todo;
  for (ZelkComponent_ptr t : types) {
    auto names = (Set_t)find_assoc(grouped, NodeMgr_find_atom(Zelk_nodes(env), ZelkComponent_get_name(t)));
    for (Set_Iterator_t it = Set_GetFirstIter(names); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      ZelkContract_ptr sub = ZelkComponent_get_contract(t, (node_ptr)Set_GetMember(names, it));
      if (sub != nullptr) todo.emplace_back(t, sub);
    }
  }
  ZelkRefinement_free_grouped_refinement(grouped);
  for (auto& [t, sub] : todo) {
    if (!ZelkComponent_is_leaf(t)) {
      zelk_cmd_check_contract_leaves(env, spec, t, sub, map, algorithm, bound, klive_bound, mode, manager);
      continue;
    }
    auto file = (string_ptr)find_assoc(map, ZelkComponent_get_name(t));
    if (file == nullptr) continue;
    // The leaves below a contract are checked without the interface check,
    // and their counterexamples come back in every time domain.
    const char* impl = UStringMgr_get_string_text(file);
    ZelkEnvUtils_run_leaf_check(
        spec, t, sub,
        [&](ZelkSpec_ptr q, ZelkComponent_ptr cq, ZelkContract_ptr kq) {
          ZelkImplementation_check_file(q, cq, kq, impl, algorithm, bound, klive_bound, manager, mode, nullptr, false);
        },
        true);
  }
}

}  // namespace

int zelk_cmd_zelk_compositional_check(TarvoEnv_ptr env, int argc, char** argv)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "zelk_check_composite_impl");
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  ZelkOutputMgr_ptr manager = nullptr;
  CheckRefinementDumper_ptr dumper = nullptr;
  CheckRefinementResult_ptr own_result = nullptr;
  RefinementChecker_ptr checker = nullptr;
  Zelk2Hrc_ptr tr = nullptr;
  FILE* mapping = nullptr;
  hash_ptr map = nullptr;
  int status = 0;
  bool leaves_started = false;
  bool hybrid_down = false;
  const bool ok = ErrorMgr_protect(errors, [&] {
    // Help and usage errors end the command as failures.
    if (ZelkCmdOpts_get_opts(opts, argc, argv) != 0) ErrorMgr_tarvo_exit(errors, 1);
    zelk_cmd_refuse_read_model(opts);
    ZelkCmdOpts_precondition_output_fileformat(opts);
    ZelkCmdOpts_precondition_bound(opts);
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
    ZelkCmdOpts_precondition_jov(opts);
    ZelkCmdOpts_precondition_system_file(opts);
    ZelkCmdOpts_precondition_fileformat(opts);
    ZelkCmdOpts_precondition_S_opt(opts);
    ZelkCmdOpts_precondition_map_file(opts);
    const int format = ZelkCmdOpts_get_int(opts, 'f');
    const int bound = ZelkCmdOpts_get_int(opts, 'k');
    const int klive_bound = ZelkCmdOpts_get_int(opts, 'l');
    const char* output = ZelkCmdOpts_get_string(opts, 'o');
    const char* system_name = ZelkCmdOpts_get_string(opts, 's');
    const char* mapping_name = ZelkCmdOpts_get_string(opts, 'm');
    const bool monolithic = ZelkCmdOpts_get_flag(opts, 'M');
    const int mode = ZelkCmdOpts_get_int(opts, 'S');
    const bool skip_refinement = ZelkCmdOpts_get_flag(opts, 'R');
    const char* contract_name = ZelkCmdOpts_get_string(opts, 'C');
    ZelkSpec_ptr spec;
    if (ZelkCmdState_is_zelk_built(state)) {
      spec = ZelkCmdState_get_zelk(state);
    } else {
      zelk_cmd_parse_jov_model(opts);
      spec = zelk_cmd_compile_zelk(opts);
    }
    const ZelkTimeDomain time = ZelkTimeDomain_get_time_domain(env);
    // Receptiveness is checked in discrete time only (hybrid time is
    // refused by the option check).
    if (time == ZELK_TIME_TIMED && (mode == LEAF_FULL || mode == LEAF_RECEPTIVENESS)) {
      Zelk_warning_or_error_message(env, false, "ERROR: timed time is not supported yet.\n");
    }
    ZelkComponent_ptr top = ZelkSpec_get_system_component(spec);
    ZelkContract_ptr contract = nullptr;
    if (contract_name != nullptr) {
      contract = ZelkComponent_get_contract(top, Zelk_atom(env, contract_name));
      if (contract == nullptr) {
        StreamMgr_print_error(streams, "Error: the specified contract %s does not belong to the system component\n",
                              contract_name);
        ErrorMgr_tarvo_exit(errors, 1);
      }
    }
    const int algorithm = ZelkCmdOpts_precondition_algorithm(opts, spec);
    ZelkSat_check_engine_available(spec, algorithm);
    if (zelk_cmd_parse_and_set_time_port(env, spec, opts) != 0) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    manager = ZelkOutputMgr_create(env, format);
    ZelkOutputMgr_set_output_filename(manager, output);
    ZelkOutputMgr_begin(manager);

    if (!skip_refinement) {
      auto configure = [&](CheckRefinementDumper_ptr d) {
        checker = RefinementChecker_create(spec);
        RefinementChecker_set_algorithm(checker, algorithm);
        RefinementChecker_set_bound(checker, bound);
        RefinementChecker_set_manager(checker, manager);
        if (opt_zelk_use_contract2smv(env)) ZelkLtl2SmvRefinement_enable_checker(checker);
        if (d != nullptr) RefinementChecker_set_dumper(checker, d);
      };
      // The stored result serves only the same question (engine, bound,
      // options) as this call.
      ZelkCheckQuestion question = zelk_cmd_refinement_question(spec, algorithm, bound, top, false, false);
      CheckRefinementResult_ptr stored = ZelkCmdState_get_refinement_for(state, question);
      if (contract != nullptr && ZelkCmdState_is_refinement_checked_for(state, question)) {
        dumper = CheckRefinementDumper_create(env, manager, stored);
        configure(dumper);
        RefinementChecker_dump_refinement_result(checker);
      } else if (contract != nullptr) {
        if (ZelkComponent_is_contract_refined(top, contract)) {
          CheckRefinementResult_ptr res = stored;
          if (res == nullptr) {
            own_result = CheckRefinementResult_create(spec);
            res = own_result;
            CheckRefinementResult_set_res_summary(res, 3);
          }
          dumper = CheckRefinementDumper_create(env, manager, res);
          CheckRefinementDumper_begin(dumper);
          configure(dumper);
          RefinementChecker_check_contract(checker, ZelkContract_get_id(contract), ZelkComponent_get_name(top));
          CheckRefinementDumper_end(dumper);
          // The command state keeps the result (a new one is not complete:
          // it answers one contract).
          if (res == own_result) {
            store_refinement(state, own_result);
            ZelkCmdState_set_refinement_question(state, question);
            own_result = nullptr;
          }
        } else {
          Zelk_warning_or_error_message(env, true, "The specified contract '%s' is not refined \n", contract_name);
          store_refinement(state, nullptr);
        }
      } else if (ZelkSpec_any_component_has_contract_refinement(spec)) {
        configure(nullptr);
        RefinementChecker_check_specification(checker);
        dumper = RefinementChecker_get_dumper(checker);
        store_refinement(state, RefinementChecker_get_result(checker));
        ZelkCmdState_set_refinement_question(state, question);
      } else {
        Zelk_warning_or_error_message(env, true, "The input model does not contain any contract refinement \n");
      }
      if (checker != nullptr) {
        RefinementChecker_destroy(checker);
        checker = nullptr;
      }
    }

    mapping = open_mapping(env, mapping_name, "Map file %s could not be opened\n");
    // Nothing the automata tables or the hybrid front end keep for one
    // model may survive into the leaves' checks: both stop here and start
    // again below. The leaves are checked in environments of their own.
    SugarTarvo_Quit(env);
    leaves_started = true;
    auto stop_hybrid = [&] {
      Dravin_quit(env);
      hybrid_down = true;
    };
    if (monolithic) {
      // The whole system built from the leaf implementations, checked as
      // the system component's implementation.
      tr = Zelk2Hrc_create(spec, ZELK2HRC_SYSTEM);
      Zelk2Hrc_set_component2impl_file(tr, Zelk_read_component_impl_file(spec, mapping, true));
      if (ZelkCmdOpts_get_flag(opts, 'L')) Zelk2Hrc_set_process_norm_guarantee(tr);
      HrcNode_destroy_recur(Zelk2Hrc_do(tr, false));
      // Opened once the model is built: a failed build writes no file, and
      // the file replaces its target only once it is complete and reads
      // back.
      OutFileScope system(OutFile_try_open(env, system_name));
      if (system.get() == nullptr) {
        StreamMgr_print_error(streams, "System file %s could not be opened\n", system_name);
        ErrorMgr_tarvo_exit(errors, 1);
      }
      if (dump_into(tr, system.get()) != 0) ErrorMgr_tarvo_exit(errors, 1);
      if (Zelk2Hrc_is_hybrid_model(tr)) check_reads_back(env, system.get(), system_name);
      // In hybrid time the system model of a network is read back as a
      // hybrid-language model; that of a plain architecture is written and
      // read as SMV, whatever the file is called.
      const bool smv_system = ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_HYBRID && !Zelk2Hrc_is_hybrid_model(tr);
      Zelk2Hrc_destroy(tr);
      tr = nullptr;
      system.commit_or_leave(env);
      // The system model is printed through the hybrid front end's
      // printers (der(x) and the other hybrid operators), so the front end
      // stops only once the file is written.
      stop_hybrid();
      struct SmvSystemScope {
        explicit SmvSystemScope(const char* file) { if (file != nullptr) ZelkImplementation_set_smv_system_model(file); }
        ~SmvSystemScope() { ZelkImplementation_set_smv_system_model(nullptr); }
      } smv_scope(smv_system ? system_name : nullptr);
      zelk_cmd_check_leaf(spec, top, nullptr, algorithm, bound, klive_bound, mode, manager, opts, system_name);
    } else {
      stop_hybrid();
      map = Zelk_read_component_impl_file(spec, mapping, false);
      if (contract != nullptr) {
        zelk_cmd_check_contract_leaves(env, spec, top, contract, map, algorithm, bound, klive_bound, mode, manager);
      } else {
        // Every mapped leaf, in the specification's component order. The
        // map itself is hashed on node addresses: walked in its own order,
        // the verdicts of `go_zelk -i specs/lumo_gauge.jov;
        // zelk_check_composite_impl -m maps/lumo_gauge_mirror.map -R` came
        // Gauge first in four of six runs and Tank first in two, so one
        // input's output would change from run to run.
        Olist_ptr components = ZelkSpec_get_component_list(spec);
        for (Oiter it = Olist_first(components); !Oiter_is_end(it); it = Oiter_next(it)) {
          auto c = (ZelkComponent_ptr)Oiter_element(it);
          auto file = (string_ptr)find_assoc(map, ZelkComponent_get_name(c));
          if (file != nullptr) {
            zelk_cmd_check_leaf(spec, c, nullptr, algorithm, bound, klive_bound, mode, manager, opts,
                                UStringMgr_get_string_text(file));
          }
        }
      }
    }
  });
  // Once the leaf checks have begun (also when one of them failed), a fresh
  // compile status is left behind.
  if (leaves_started) {
    SugarTarvo_Init(env);
    if (hybrid_down) Dravin_init(env);
    cmp_struct_quit(cmps);
    cmps = cmp_struct_init();
  }
  if (checker != nullptr) RefinementChecker_destroy(checker);
  if (tr != nullptr) Zelk2Hrc_destroy(tr);
  if (mapping != nullptr) fclose(mapping);
  if (map != nullptr) free_assoc(map);
  if (manager != nullptr && ZelkOutputMgr_end(manager) != 0) status = 1;
  if (dumper != nullptr) CheckRefinementDumper_destroy(dumper);
  if (own_result != nullptr) CheckRefinementResult_destroy(own_result);
  if (manager != nullptr) ZelkOutputMgr_destroy(manager);
  ZelkCmdOpts_destroy(opts);
  StreamMgr_reset_indent_size(streams);
  if (!ok) return 1;
  return status;
}

extern const ZelkCommand ZelkCommand_zelk_check_composite_impl = {
    .name = "zelk_check_composite_impl",
    .handler = zelk_cmd_zelk_compositional_check,
    .letters = "a:C:f:hi:k:l:Lm:Mo:Rs:S:t:",
    .synopsis = "-m <file> [-C <string>] [-h] [-a <string> [-t <id>]] [-f <string>] [-i <file>] [-k <int>] [-l <int>] [-L] [-M] [-o <file>] [-R] [-s <file>] [-S <string>]",
    .title = "compositional check of a system\n"
             "implementation.",
    .description = "Checks the contract refinement of the architecture, then the\n"
                   "implementation of every leaf component named in the mapping file\n"
                   "against its contracts; with -M, the system model built from the leaf\n"
                   "implementations against the system's contracts. The leaf checks -S\n"
                   "full and -S receptiveness are refused in hybrid time and with -a kzeno.",
    .task = "Implementations",
};
