// A scope that names the file error reports are about.
#pragma once

#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/opt.h"

// While one lives, error reports name `file` as their input (option
// input_file) and show no line of an earlier read; the option is given back
// when it ends, also when a report unwinds through it. The checks of an
// implementation hold one from its read to their end, so that an error in
// its compilation or its checks names the implementation, not the standard
// input.
struct ZelkInputFileScope {
  ZelkInputFileScope(TarvoEnv_ptr env, const char* file);
  ~ZelkInputFileScope();
  ZelkInputFileScope(const ZelkInputFileScope&) = delete;
  ZelkInputFileScope& operator=(const ZelkInputFileScope&) = delete;

 private:
  OptsHandler_ptr opts_;
  bool had_;
  std::string saved_;
};
