#include <unistd.h>
#include "pkg_test_env.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tarvo/core/cinit/cinitPackages.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/node/nodePkg.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wff.h"

namespace {

std::string drain(FILE*& f)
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

PkgTestEnv::PkgTestEnv()
{
  env = TarvoEnv_create();
  Stream_init(env);
  out = tmpfile();
  err = tmpfile();
  StreamMgr_ptr streams = (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER);
  StreamMgr_set_output_stream(streams, out);
  StreamMgr_set_error_stream(streams, err);
  // Logs go to err, as in the tool, through a stream of their own
  // (unbuffered, so that they stand in order with the error messages).
  FILE* log = fdopen(dup(fileno(err)), "w");
  setvbuf(log, nullptr, _IONBF, 0);
  TarvoEnv_set_value(env, ENV_LOGGER, Logger_create(log));
  init_string(env);
  Opt_Pkg_init(env);
  Error_init(env);
  node_pkg_init(env);
  set_pkg_init(env);
  WordNumber_init(env);
  WffPkg_init(env);
  SymbTablePkg_init(env);
}

PkgTestEnv::~PkgTestEnv()
{
  SymbTablePkg_quit(env);
  WffPkg_quit(env);
  WordNumber_quit(env);
  set_pkg_quit(env);
  node_pkg_quit(env);
  Error_quit(env);
  Opt_Pkg_deinit(env);
  quit_string(env);
  Logger_destroy((Logger_ptr)TarvoEnv_remove_value(env, ENV_LOGGER));  // closes its stream
  Stream_quit(env);
  TarvoEnv_destroy(env);
}

NodeMgr_ptr PkgTestEnv::nodes() const { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr PkgTestEnv::expr() const { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
WordNumberMgr_ptr PkgTestEnv::words() const
{
  return (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
}

node_ptr PkgTestEnv::find(int type, node_ptr l, node_ptr r) const { return NodeMgr_find_node(nodes(), type, l, r); }

node_ptr PkgTestEnv::atom(const char* name) const
{
  auto* strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  return find(ATOM, NODE_PTR(UStringMgr_find_string(strings, name)));
}

node_ptr PkgTestEnv::num(int value) const { return find(NUMBER, NODE_FROM_INT(value)); }

node_ptr PkgTestEnv::uw(uint64_t value, int width) const
{
  return find(NUMBER_UNSIGNED_WORD, NODE_PTR(WordNumberMgr_integer_to_word_number(words(), value, width)));
}

node_ptr PkgTestEnv::sw(int64_t value, int width) const
{
  return find(NUMBER_SIGNED_WORD, NODE_PTR(WordNumberMgr_signed_integer_to_word_number(words(), value, width)));
}

bool PkgTestEnv::fails(const std::function<void()>& body) const
{
  return !ErrorMgr_protect(ErrorMgr_of(env), body);
}

std::string PkgTestEnv::take_err() { return drain(err); }
std::string PkgTestEnv::take_out() { return drain(out); }
