// zelk_write_anonymized_models: the specification with every identifier
// replaced (<name>_anonymous.jov in the working directory), with -m the
// flat models of the leaf implementations anonymised with the same names
// (<anonymous component name>.smv), and with -d the map from the real to
// the anonymous names.
#include <unistd.h>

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
#include "tarvo/core/utils/utils.h"

using namespace zelk_int;

namespace {

[[noreturn]] void fail(TarvoEnv_ptr env, const char* fmt, const char* arg)
{
  Zelk_warning_or_error_message(env, false, fmt, arg);
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

// The flat model of an implementation file, every identifier replaced
// through `y`, written to `out`.
void write_anonymous_model(TarvoEnv_ptr env, const char* file, FILE* out, NodeAnonymizerBase_ptr y)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  // The reader and the writer name the model by the input file option.
  OptsHandler_ptr opts = OptsHandler_of(env);
  const char* previous = get_input_file(opts);
  const std::string saved = previous != nullptr ? previous : "";
  set_input_file(opts, file);
  ScopeGuard restore{[opts, had = previous != nullptr, saved] {
    if (had) set_input_file(opts, saved.c_str());
    else reset_input_file(opts);
  }};
  if (Parser_ReadSMVFromFile(env, file) != 0) fail(env, "Error: the implementation file %s could not be read\n", file);
  node_ptr tree = parsed_tree;
  HrcNode_ptr hrc = nullptr;
  SymbTable_ptr st = ZelkSymbTable_create(env);
  FlatHierarchy_ptr fh = nullptr;
  const bool ok = ErrorMgr_protect(errors, [&] {
    hrc = Compile_hrc_from_parse_tree(env, (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), Zelk_atom(env, "main"),
                                      tree);
    fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
    ZelkFlatHierarchy_drop_empty_sections(env, fh);
    array_t* layers = SymbTable_get_class_layer_names(st, nullptr);
    Compile_WriteObfuscatedFlattenModel(env, out, st, layers, "MODULE main", fh, false, true, y);
  });
  if (fh != nullptr) FlatHierarchy_destroy(fh);
  if (hrc != nullptr) HrcNode_destroy_recur(hrc);
  ZelkSymbTable_destroy(st);
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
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
  FILE* map = nullptr;  // the working copy of the map, read back for every model
  NodeAnonymizerAtom_ptr a = nullptr;
  ZelkSpec_ptr anonymous = nullptr;
  hash_ptr impls = nullptr;
  // Every file is written completely or not at all, and only when the
  // whole command succeeds.
  std::vector<std::unique_ptr<OutFileScope>> outputs;
  auto open_output = [&](const std::string& name, const char* message) {
    outputs.push_back(std::make_unique<OutFileScope>(OutFile_try_open(env, name.c_str())));
    if (outputs.back()->get() == nullptr) fail(env, message, name.c_str());
    return outputs.back()->stream();
  };
  int status = 1;
  const bool ok = ErrorMgr_protect(errors, [&] {
    if (ZelkCmdOpts_get_opts(opts, argc, argv) != 0) ErrorMgr_tarvo_exit(errors, 1);
    zelk_cmd_refuse_read_model(opts);
    ZelkSpec_ptr spec = zelk_cmd_current_zelk(opts);
    if (ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_TIMED) {
      Zelk_warning_or_error_message(env, false, "ERROR: timed time is not supported yet.\n");
    }
    const char* d = ZelkCmdOpts_get_string(opts, 'd');
    const std::string map_name = d != nullptr ? d : "";
    map = tmpfile();
    if (map == nullptr) fail(env, "Anonymization map file %s could not be opened\n", map_name.c_str());
    a = NodeAnonymizerAtom_create(env, nullptr, 1000);
    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
    const char* spec_file = ZelkCmdState_get_jov_model(state);
    if (spec_file == nullptr) spec_file = ZelkCmdOpts_get_string(opts, 'i');
    const std::string spec_name = base_name(spec_file) + "_anonymous.jov";
    FILE* spec_out = open_output(spec_name, "Anonymization JOV file %s could not be opened\n");
    anonymous = Zelk_Anonymize_spec(spec, NODE_ANONYMIZER_BASE(a));
    ZelkSpec_print(anonymous, spec_out);
    NodeAnonymizerBase_print_map(NODE_ANONYMIZER_BASE(a), map);
    fflush(map);
    std::vector<std::pair<std::string, std::string>> models;  // original, anonymous
    const char* m = ZelkCmdOpts_get_string(opts, 'm');
    if (m != nullptr) {
      FILE* in = Utils_fopen_read(m);
      if (in == nullptr) fail(env, "Map file %s could not be opened\n", m);
      const bool read = ErrorMgr_protect(errors, [&] { impls = Zelk_read_component_impl_file(spec, in, true); });
      fclose(in);
      if (!read) ErrorMgr_tarvo_exit(errors, 1);
      const char* ext = ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_HYBRID ? ".lumo" : ".smv";
      for (auto& [component, file] : entries(impls)) {
        const char* path = UStringMgr_get_string_text((string_ptr)file);
        node_ptr anon = NodeAnonymizerBase_map_expr(NODE_ANONYMIZER_BASE(a), ZelkNode_normalize(env, (node_ptr)component));
        char* text = Zelk_sprint(env, anon);
        const std::string out_name = std::string(text) + ext;
        free(text);
        FILE* out = open_output(out_name, "SMV file %s could not be opened\n");
        // Names already mapped keep their anonymous names; new ones get "y"
        // names.
        NodeAnonymizerAtom_ptr y = NodeAnonymizerAtom_create(env, "y", 1000);
        rewind(map);
        NodeAnonymizerBase_read_map_from_stream(NODE_ANONYMIZER_BASE(y), map);
        const bool wrote = ErrorMgr_protect(errors, [&] { write_anonymous_model(env, path, out, NODE_ANONYMIZER_BASE(y)); });
        if (wrote) {
          rewind(map);
          if (ftruncate(fileno(map), 0) == 0) NodeAnonymizerBase_print_map(NODE_ANONYMIZER_BASE(y), map);
          fflush(map);
        }
        NodeAnonymizerAtom_destroy(y);
        if (!wrote) ErrorMgr_tarvo_exit(errors, 1);
        models.emplace_back(path, out_name);
      }
    }
    if (d != nullptr) {
      // The map as it stands after the last model.
      FILE* map_out = open_output(map_name, "Anonymization map file %s could not be opened\n");
      rewind(map);
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, map)) > 0) (void)fwrite(buf, 1, n, map_out);
    }
    // A file that cannot be written whole keeps the others from replacing
    // their targets too.
    bool all = true;
    for (auto& o : outputs) {
      if (fflush(o->stream()) == 0 && !ferror(o->stream())) continue;
      o->commit();  // says why
      all = false;
      break;
    }
    if (all) {
      for (auto& o : outputs) all = o->commit() && all;
    }
    if (!all) ErrorMgr_tarvo_exit(errors, 1);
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
  outputs.clear();  // files not committed are dropped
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
