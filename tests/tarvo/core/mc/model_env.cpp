/*
 * Turns SMV text into a ready model-checking environment and reads back what is printed while it
 * is used. The constructor puts the text in a temporary file, starts the core, redirects its
 * output and error, and then parses, flattens, encodes and builds the machines in one protected
 * block. The machines are kept in the environment, not in members, so the accessors and the
 * destructor look them up by key. Callers must check ok before using them, since a failed step
 * leaves later ones undone.
 */
#include "model_env.h"

#include <cstdio>
#include <unistd.h>

#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/trans/trans.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"

std::string drain_stream(FILE*& f) {
  fflush(f);
  std::string text;
  rewind(f);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
  // Reopening with a null name and "w+" cuts the same file to length zero. On success the FILE
  // pointer is unchanged, so a stream manager that holds it goes on writing from the start.
  f = freopen(nullptr, "w+", f);
  return text;
}

std::string logged_during(TarvoEnv_ptr env, int level, const std::function<void()>& run) {
  FILE* log = tmpfile();
  OStream_ptr stream = Logger_get_ostream(Logger_of(env));
  FILE* saved = OStream_reset_stream(stream);  // detached, not closed
  OStream_set_stream(stream, log);
  set_verbose_level(OptsHandler_of(env), level);
  run();
  set_verbose_level(OptsHandler_of(env), 0);
  // The log is detached before the saved stream returns, so it is still open for reading below.
  OStream_reset_stream(stream);
  OStream_set_stream(stream, saved);
  std::fflush(log);
  std::rewind(log);
  std::string text;
  for (int ch; (ch = std::fgetc(log)) != EOF;) text.push_back((char)ch);
  std::fclose(log);
  return text;
}

ModelEnv::ModelEnv(const std::string& model) {
  // A model file that cannot be made or written (a full /tmp) leaves the
  // environment not ok instead of reading a missing or cut file.
  char tmpl[] = "/tmp/zelk_model_XXXXXX";
  const int fd = mkstemp(tmpl);
  // Set only once the file exists, because the destructor unlinks any path that is not empty.
  if (fd >= 0) path = tmpl;
  FILE* f = fd >= 0 ? fdopen(fd, "w") : nullptr;
  // A successful fdopen makes fclose responsible for the descriptor; after a failed one it must be
  // closed here.
  if (f == nullptr && fd >= 0) close(fd);
  bool written = f != nullptr && fputs(model.c_str(), f) >= 0;
  // Buffered text may reach the disk only at fclose, so a full disk can show up here after fputs
  // succeeded.
  if (f != nullptr && fclose(f) != 0) written = false;
  if (!written) fprintf(stderr, "ModelEnv: cannot write the model to a file in /tmp\n");
  TarvoCore_init_data();
  env = TarvoEnv_create();
  TarvoCore_init(env, nullptr, 0);
  OptsHandler_ptr opts = OptsHandler_of(env);
  unset_batch(opts);
  set_bdd_static_order_heuristics(opts, 0);
  out = tmpfile();
  err = tmpfile();
  StreamMgr_set_output_stream(StreamMgr_of(env), out);
  StreamMgr_set_error_stream(StreamMgr_of(env), err);
  ok = written && ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (Parser_ReadSMVFromFile(env, path.c_str()) != 0 || CompileFlatten_flatten_smv(env, true) != 0) return;
    Compile_encode_variables(env, nullptr, false);
    auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
    builder = FsmBuilder_create(env);
    SexpFsm_ptr sexp = FsmBuilder_create_scalar_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh));
    TarvoEnv_set_value(env, ENV_SEXP_FSM, sexp);
    TarvoEnv_set_value(env, ENV_BDD_FSM, FsmBuilder_create_bdd_fsm(builder, enc(), sexp, TRANS_TYPE_THRESHOLD));
    cmp_struct_set_build_model(cmps);
  });
  // Leaving the block early after a failed parse or flatten raises no error, so the stored BDD
  // machine is what shows that the build got that far.
  ok = ok && TarvoEnv_has_value(env, ENV_BDD_FSM);
}

ModelEnv::~ModelEnv() {
  // Construction may have stopped at any step, so each machine is looked for first. It is removed
  // as it is destroyed, leaving no stale pointer for the shutdown below.
  if (TarvoEnv_has_value(env, ENV_BDD_FSM)) BddFsm_destroy((BddFsm_ptr)TarvoEnv_remove_value(env, ENV_BDD_FSM));
  if (TarvoEnv_has_value(env, ENV_SEXP_FSM)) SexpFsm_destroy((SexpFsm_ptr)TarvoEnv_remove_value(env, ENV_SEXP_FSM));
  if (builder != nullptr) FsmBuilder_destroy(builder);
  TarvoCore_quit_extended(env, false);
  TarvoEnv_destroy(env);
  if (!path.empty()) unlink(path.c_str());
}

BddFsm_ptr ModelEnv::fsm() const { return (BddFsm_ptr)TarvoEnv_get_value(env, ENV_BDD_FSM); }
BddEnc_ptr ModelEnv::enc() const { return (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER); }
std::string ModelEnv::take_out() { return drain_stream(out); }
std::string ModelEnv::take_err() { return drain_stream(err); }

void ModelEnv::set_input(const std::string& text) {
  FILE* in = tmpfile();
  fputs(text.c_str(), in);
  rewind(in);
  StreamMgr_set_input_stream(StreamMgr_of(env), in);
}
