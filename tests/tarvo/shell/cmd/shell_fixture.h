// A started core environment with the shell's own commands, whose output
// and error streams are captured in temporary files.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/cinit/optCmd.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/shell/cmd/cmd.h"

// Starts a core environment for each test and sends its output and error streams to temporary
// files. A test passes a line to run(), then reads what was printed with output() and errors();
// both go through drain(), which also empties the file, so a second read gives only newer text.
class ShellTest : public testing::Test {
 protected:
  void SetUp() override {
    TarvoCore_init_data();
    env = TarvoEnv_create();
    static const FP_V_E_pair kAddons[] = {{Cmd_init_cmd, Cmd_quit_cmd},
                                          {cinit_AddCmd, nullptr_quit},
                                          {Opt_Cmd_init, nullptr_quit}};
    TarvoCore_init(env, kAddons, 3);
    unset_batch(OptsHandler_of(env));
    out = tmpfile();
    err = tmpfile();
    StreamMgr_set_output_stream(StreamMgr_of(env), out);
    StreamMgr_set_error_stream(StreamMgr_of(env), err);
  }
  void TearDown() override {
    TarvoCore_quit_extended(env, false);
    TarvoEnv_destroy(env);
  }
  static void nullptr_quit(TarvoEnv_ptr) {}

  static std::string drain(FILE* f) {
    fflush(f);
    rewind(f);
    std::string text;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    // The offset goes back to 0 before the file is cut; otherwise the next write would land at the
    // old offset and leave null bytes in front.
    rewind(f);
    (void)ftruncate(fileno(f), 0);
    return text;
  }
  std::string output() { return drain(out); }
  std::string errors() { return drain(err); }
  int run(const char* line) { return Cmd_CommandExecute(env, line); }

  TarvoEnv_ptr env = nullptr;
  FILE* out = nullptr;  // owned by the stream manager
  FILE* err = nullptr;
};
