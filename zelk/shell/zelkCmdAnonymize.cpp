// zelk_write_anonymized_models: the specification with every identifier
// replaced (<name>_anonymous.jov in the working directory), with -m the
// flat models of the leaf implementations anonymised with the same names
// (<anonymous component name>.smv), and with -d the map from the real to
// the anonymous names.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/ScopeGuard.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileHrcBuild.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/anonymizers/NodeAnonymizerDot.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "zelk/core/ZelkAnonymize.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkCommand.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "zelk/shell/zelkCmdOpts.h"
#include "zelk/shell/zelkEnvUtils.h"
#include "kavri/core/sugar/sugarMemo.h"
#include "dravin/core/dravin.h"
#include "dravin/core/reqan/ReqanEngine.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/utils/utils.h"

using namespace zelk_int;

namespace {

[[noreturn]] void fail(TarvoEnv_ptr env, const char* fmt, const char* arg)
{
  Zelk_warning_or_error_message(env, false, fmt, arg);
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

// The flat model of an implementation file, read, flattened and built in
// `env` as a leaf implementation is, every identifier replaced through `y`,
// written to `out`. The empty sections of the flat model are left out: the
// writer would give an empty URGENT section as "URGENT (())", which does
// not read back.
void write_anonymous_model(TarvoEnv_ptr env, const char* file, FILE* out, NodeAnonymizerBase_ptr y)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  // The writer names the model by the input file option.
  OptsHandler_ptr opts = OptsHandler_of(env);
  const char* previous = get_input_file(opts);
  const std::string saved = previous != nullptr ? previous : "";
  set_input_file(opts, file);
  ScopeGuard restore{[env, opts, had = previous != nullptr, saved] {
    ZelkImplementation_release_model(env);
    if (had) set_input_file(opts, saved.c_str());
    else reset_input_file(opts);
  }};
  if (ZelkImplementation_compile_flatten_smv_model(env, file) != 0) ErrorMgr_tarvo_exit(errors, 1);
  if (ZelkImplementation_build_smv_model(env, file, ZELK_ALG_AUTO) != 0) ErrorMgr_tarvo_exit(errors, 1);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
  ZelkFlatHierarchy_drop_empty_sections(env, fh);
  array_t* layers = SymbTable_get_class_layer_names(st, nullptr);
  Compile_WriteObfuscatedFlattenModel(env, out, st, layers, "MODULE main", fh, false, true, y);
}

std::string base_name(const char* path)
{
  std::string p = path != nullptr ? path : "stdin";
  const size_t slash = p.rfind('/');
  if (slash != std::string::npos) p = p.substr(slash + 1);
  const size_t dot = p.rfind('.');
  if (dot != std::string::npos && dot > 0) p = p.substr(0, dot);
  return p;
}

}  // namespace

int zelk_cmd_zelk_write_anononymized_models(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "zelk_write_anonymized_models");
  StreamMgr_ptr streams = StreamMgr_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  // The working copy of the map, read back for every model. Without -d it
  // is a scratch file of our own, never a file of the working directory:
  // a "__tmp__.csv" the user keeps there would be emptied and then removed.
  FILE* map = nullptr;
  NodeAnonymizerAtom_ptr a = nullptr;
  ZelkSpec_ptr anonymous = nullptr;
  hash_ptr impls = nullptr;
  // Each output is written completely or not at all: it replaces its
  // target once whole, and one being written when an error ends the
  // command is dropped.
  OutFileScope map_out;
  OutFileScope spec_out;
  bool packages_down = false;
  int status = 1;
  const bool ok = ErrorMgr_protect(errors, [&] {
    if (ZelkCmdOpts_get_opts(opts, argc, argv) != 0) ErrorMgr_tarvo_exit(errors, 1);
    zelk_cmd_refuse_read_model(opts);
    ZelkSpec_ptr spec = zelk_cmd_current_zelk(opts);
    if (OptsHandler_get_bool_option_value(OptsHandler_of(env), ZELK_TIMED)) {
      Zelk_warning_or_error_message(env, false, "ERROR: timed time is not supported yet.\n");
    }
    const char* d = ZelkCmdOpts_get_string(opts, 'd');
    const std::string map_name = d != nullptr ? d : "__tmp__.csv";
    if (d != nullptr) {
      map_out.reset(OutFile_try_open(env, d));
      if (map_out.get() == nullptr) fail(env, "Anonymization map file %s could not be opened\n", d);
    }
    map = tmpfile();
    if (map == nullptr) fail(env, "Anonymization map file %s could not be opened\n", map_name.c_str());
    // The map file given with -d holds the map as it stands.
    auto publish_map = [&] {
      if (d == nullptr) return;
      if (map_out.get() == nullptr) {
        map_out.reset(OutFile_try_open(env, d));
        if (map_out.get() == nullptr) fail(env, "Anonymization map file %s could not be opened\n", d);
      }
      fflush(map);
      rewind(map);
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, map)) > 0) (void)fwrite(buf, 1, n, map_out.stream());
      map_out.commit_or_leave(env);
    };
    a = NodeAnonymizerAtom_create(env, nullptr, 1000);
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
    const char* spec_file = ZelkCmdState_get_jov_model(state);
    if (spec_file == nullptr) spec_file = ZelkCmdOpts_get_string(opts, 'i');
    const std::string spec_name = base_name(spec_file) + "_anonymous.jov";
    spec_out.reset(OutFile_try_open(env, spec_name.c_str()));
    if (spec_out.get() == nullptr) fail(env, "Anonymization JOV file %s could not be opened\n", spec_name.c_str());
    anonymous = Zelk_Anonymize_spec(spec, NODE_ANONYMIZER_BASE(a));
    ZelkSpec_print(anonymous, spec_out.stream());
    NodeAnonymizerBase_print_map(NODE_ANONYMIZER_BASE(a), map);
    spec_out.commit_or_leave(env);
    publish_map();
    std::vector<std::pair<std::string, std::string>> models;  // original, anonymous
    const char* m = ZelkCmdOpts_get_string(opts, 'm');
    if (m != nullptr) {
      FILE* in = Utils_fopen_read(m);
      if (in == nullptr) fail(env, "Map file %s could not be opened\n", m);
      const bool read = ErrorMgr_protect(errors, [&] { impls = Zelk_read_component_impl_file(spec, in, true); });
      fclose(in);
      if (!read) ErrorMgr_tarvo_exit(errors, 1);
      // The models are read in environments of their own: the automata
      // tables and the hybrid front end of the user's stop meanwhile.
      SugarTarvo_Quit(env);
      Dravin_quit(env);
      packages_down = true;
      const char* ext = ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_HYBRID ? ".lumo" : ".smv";
      // The map's entries in the specification's order of components (the
      // table itself yields them in the order of their nodes' addresses).
      std::vector<std::pair<void*, void*>> ordered = entries(impls);
      std::vector<std::string> order;
      for (Oiter it = Olist_first(spec->component_list); !Oiter_is_end(it); it = Oiter_next(it)) {
        char* text = Zelk_sprint(env, ZelkComponent_get_name((ZelkComponent_ptr)Oiter_element(it)));
        order.emplace_back(text);
        free(text);
      }
      auto rank = [&](void* name) {
        char* text = Zelk_sprint(env, (node_ptr)name);
        const size_t r = (size_t)(std::find(order.begin(), order.end(), std::string(text)) - order.begin());
        free(text);
        return r;
      };
      std::stable_sort(ordered.begin(), ordered.end(),
                       [&](const std::pair<void*, void*>& l, const std::pair<void*, void*>& r) {
                         return rank(l.first) < rank(r.first);
                       });
      for (auto& entry : ordered) {
        auto component = (node_ptr)entry.first;
        const char* path = UStringMgr_get_string_text((string_ptr)entry.second);
        TarvoEnv_ptr fresh = ZelkEnvUtils_create_and_setup_env_for_impl(env);
        NodeAnonymizerAtom_ptr y = nullptr;
        OutFileScope model_out;
        std::string out_name;
        const bool done = ErrorMgr_protect(errors, [&] {
          node_ptr anon =
              NodeAnonymizerBase_map_expr(NODE_ANONYMIZER_BASE(a), ZelkNode_normalize(env, component));
          char* text = Zelk_sprint(env, anon);
          out_name = std::string(text) + ext;
          free(text);
          model_out.reset(OutFile_try_open(env, out_name.c_str()));
          if (model_out.get() == nullptr) fail(env, "SMV file %s could not be opened\n", out_name.c_str());
          // Names already mapped keep their anonymous names; new ones get
          // "y" names.
          y = NodeAnonymizerAtom_create(fresh, "y", 1000);
          rewind(map);
          NodeAnonymizerBase_read_map_from_stream(NODE_ANONYMIZER_BASE(y), map);
          const bool wrote = ErrorMgr_protect(ErrorMgr_of(fresh), [&] {
            write_anonymous_model(fresh, path, model_out.stream(), NODE_ANONYMIZER_BASE(y));
          });
          if (!wrote) ErrorMgr_tarvo_exit(errors, 1);
          rewind(map);
          if (ftruncate(fileno(map), 0) != 0) fail(env, "Anonymization map file %s could not be opened\n", map_name.c_str());
          NodeAnonymizerBase_print_map(NODE_ANONYMIZER_BASE(y), map);
          fflush(map);
          model_out.commit_or_leave(env);
          publish_map();
        });
        if (y != nullptr) NodeAnonymizerAtom_destroy(y);
        ZelkEnvUtils_destroy_env_for_impl(fresh, nullptr);
        if (!done) ErrorMgr_tarvo_exit(errors, 1);
        models.emplace_back(path, out_name);
      }
      SugarTarvo_Init(env);
      Dravin_init(env);
      packages_down = false;
      cmp_struct_quit(cmps);
      cmps = cmp_struct_init();
    }
    StreamMgr_print_output(streams, "%s\n", "As requested, the following files have been printed:");
    StreamMgr_print_output(streams, "%s%s\n", "The anonymized jov model has been printed to: ", spec_name.c_str());
    if (m != nullptr) {
      StreamMgr_print_output(streams, "%s\n", "The anonymized smv model(s) has (have) been printed to:");
      for (auto& [orig, anon] : models) {
        StreamMgr_print_output(streams, "%s%s\n%s%s\n", "Original model: ", orig.c_str(), "Anonymous model: ",
                               anon.c_str());
      }
    }
    if (d != nullptr) StreamMgr_print_output(streams, "%s%s\n", "The anonymization map has been printed to: ", map_name.c_str());
    status = 0;
  });
  // An error inside the model loop leaves the user's packages started again.
  if (packages_down) {
    SugarTarvo_Init(env);
    Dravin_init(env);
  }
  if (impls != nullptr) free_assoc(impls);
  if (anonymous != nullptr) ZelkSpec_destroy(anonymous);
  if (a != nullptr) NodeAnonymizerAtom_destroy(a);
  if (map != nullptr) fclose(map);
  ZelkCmdOpts_destroy(opts);
  return ok ? status : 1;
}

extern const ZelkCommand ZelkCommand_zelk_write_anonymized_models = {
    .name = "zelk_write_anonymized_models",
    .handler = zelk_cmd_zelk_write_anononymized_models,
    .letters = "hi:m:d:",
    .synopsis = "[-h] [-i <file>] [-m <file>] [-d <file>]",
    .title = "write the specification and the\n"
             "leaf models with anonymous names.",
    .description = "Writes <specification>_anonymous.jov, in which every identifier is\n"
                   "replaced by a meaningless one, and with -m the flat model of each\n"
                   "mapped leaf implementation with the same replacement names. Not in\n"
                   "timed time (set zelk_timed).",
    .task = "Specify and inspect",
};
