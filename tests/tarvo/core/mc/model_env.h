// An environment with a model read from SMV text, flattened, encoded, and
// its expression and BDD machines built and stored under the environment's
// keys; output and error streams go to temporary files that can be read.
#pragma once

#include <functional>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"

typedef struct BddFsm_TAG* BddFsm_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct FsmBuilder_TAG* FsmBuilder_ptr;

// What was written to a temporary stream so far; the stream is emptied.
std::string drain_stream(FILE*& f);

// What `run` writes to the logger of `env` at verbose level `level`; the
// level is 0 again afterwards.
std::string logged_during(TarvoEnv_ptr env, int level, const std::function<void()>& run);

struct ModelEnv {
  explicit ModelEnv(const std::string& model);
  ~ModelEnv();
  ModelEnv(const ModelEnv&) = delete;
  ModelEnv& operator=(const ModelEnv&) = delete;

  BddFsm_ptr fsm() const;
  BddEnc_ptr enc() const;
  // What was written so far (and clears it).
  std::string take_out();
  std::string take_err();
  // Makes the input stream read `text`.
  void set_input(const std::string& text);

  TarvoEnv_ptr env = nullptr;
  bool ok = false;
  FsmBuilder_ptr builder = nullptr;
  std::string path;
  FILE* out = nullptr;
  FILE* err = nullptr;
};
