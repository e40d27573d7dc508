#include <unistd.h>
#include "node_test_env.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"

namespace {

std::string drain(FILE* f)
{
  // A failed write (a full temporary directory) loses text without a trace
  // and the test then misses a message it expects: name the cause.
  if (fflush(f) != 0 || ferror(f)) {
    ADD_FAILURE() << "a captured stream lost text: " << strerror(errno);
    clearerr(f);
  }
  std::string text;
  rewind(f);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
  // Start over on the same stream: truncating keeps the FILE the stream
  // manager holds, where reopening the unnamed file could lose it.
  rewind(f);
  if (ftruncate(fileno(f), 0) != 0) clearerr(f);
  return text;
}

}  // namespace

NodeTestEnv::NodeTestEnv()
{
  env = TarvoEnv_create();
  Stream_init(env);
  out = tmpfile();
  err = tmpfile();
  StreamMgr_ptr streams = (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER);
  StreamMgr_set_output_stream(streams, out);
  StreamMgr_set_error_stream(streams, err);
  init_string(env);
  Opt_Pkg_init(env);
  log = tmpfile();
  TarvoEnv_set_value(env, ENV_LOGGER, Logger_create(log));
  Error_init(env);
  node_init(env);
}

NodeTestEnv::~NodeTestEnv()
{
  node_quit(env);
  Error_quit(env);
  Opt_Pkg_deinit(env);
  Logger_destroy((Logger_ptr)TarvoEnv_remove_value(env, ENV_LOGGER));  // closes log
  quit_string(env);
  Stream_quit(env);  // closes the two temporary files
  TarvoEnv_destroy(env);
}

NodeMgr_ptr NodeTestEnv::mgr() const
{
  return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
}

std::string NodeTestEnv::take_err() { return drain(err); }
std::string NodeTestEnv::take_out() { return drain(out); }
std::string NodeTestEnv::take_log() { return drain(log); }
