// A whole tool environment (every package and command, as the program
// starts them) whose output and error streams are captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/shell/cmd/cmd.h"
#include "dravin/core/utils/dravinUtils.h"
#include "zelk/shell/zelkMain.h"

struct Tool {
  Tool()
  {
    zelk_main_set_identity();
    env = TarvoEnv_create();
    int n = 0;
    const FP_V_E_pair* addons = zelk_main_addons(&n);
    TarvoCore_init(env, addons, n);
    // As the executable: the hybrid language's stutter event value leaves
    // the name "stutter" to the stutter ports of the contract layer.
    dravin_utils_set_stutter_event_value(env, "__dravin_stutter__");
    auto streams = (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER);
    StreamMgr_set_output_stream(streams, out);
    StreamMgr_set_error_stream(streams, err);
  }
  ~Tool()
  {
    auto streams = (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER);
    StreamMgr_reset_output_stream(streams);
    StreamMgr_reset_error_stream(streams);
    TarvoCore_quit(env);
    TarvoEnv_destroy(env);
    fclose(out);
    fclose(err);
  }
  int run(const std::string& line) { return Cmd_SecureCommandExecute(env, line.c_str()); }
  // What was written to the stream since the last take.
  std::string take(FILE* f)
  {
    fflush(f);
    rewind(f);
    std::string s;
    char buf[4096];
    size_t k;
    while ((k = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, k);
    f = freopen(nullptr, "w+", f);
    return s;
  }

  TarvoEnv_ptr env = nullptr;
  FILE* out = tmpfile();
  FILE* err = tmpfile();
};

