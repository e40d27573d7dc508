// The library's batch driver: reads and flattens the model named by
// input_file, lists or writes it as asked, and checks its properties, all
// without the shell. Every failure ends the process with status 1.
#include <cstdio>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/opt/OptsHandler.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"

namespace {

[[noreturn]] void abort_batch(TarvoEnv_ptr env) {
  StreamMgr_print_error(StreamMgr_of(env), "\nAborting batch mode\n");
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  ErrorMgr_reset_long_jmp(errors);
  ErrorMgr_tarvo_exit(errors, 1);
}

void write_flat_model(TarvoEnv_ptr env, const char* path) {
  FILE* out = fopen(path, "w");
  if (out == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Unable to open file \"%s\".\n", path);
    abort_batch(env);
  }
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
  array_t* layers = SymbTable_get_class_layer_names(st, nullptr);
  Compile_WriteFlattenModel(env, out, st, layers, "MODULE main", fh, true);
  fclose(out);
}

void run(TarvoEnv_ptr env) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  if (get_input_file(opts) == nullptr) {
    StreamMgr_print_error(streams, "Input file is (null). You must set the input file before.\n");
    abort_batch(env);
  }
  if (Parser_read_model(env, nullptr) != 0) abort_batch(env);
  if (CompileFlatten_flatten_smv(env, true) != 0) abort_batch(env);

  if (opt_list_properties(opts)) {
    if (PropDbAccessor_show_property(PropDbAccessor_of(env), false, PROPDB_PRINT_FMT_TABULAR,
                                     Prop_NoType, Prop_NoStatus, -1,
                                     StreamMgr_get_output_stream(streams)) != 0) {
      abort_batch(env);
    }
    return;
  }
  if (const char* path = get_output_flatten_model_file(opts)) write_flat_model(env, path);

  // The encodings, the machines and the engines that check properties are
  // not part of this build: refuse instead of reporting a run that checked
  // nothing.
  StreamMgr_print_error(streams,
                        "Batch model checking is not available: this version does not build the "
                        "model's encodings and machines.\n");
  abort_batch(env);
}

}  // namespace

void CInit_batch_main(TarvoEnv_ptr env) {
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  ErrorMgr_reset_long_jmp(errors);
  if (!ErrorMgr_protect(errors, [&] { run(env); })) {
    StreamMgr_print_error(StreamMgr_of(env), "\n%s terminated by a signal\n", TarvoCore_get_tool_name());
    abort_batch(env);
  }
}
