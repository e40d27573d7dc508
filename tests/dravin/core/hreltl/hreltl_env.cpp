/*
 * Sets up a complete tool environment for one test and tears it down when the object goes out of
 * scope. Text goes in through read, which parses and compiles it; the result can then go to
 * hreltl_test_satisfiability. What is written to the environment's output and error streams
 * collects in two temporary files, which take_out and take_err return and empty.
 */
#include "hreltl_env.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/hreltl/hreltlSat.h"
#include "dravin/core/reqan/ReqanProxy.h"
#include "kavri/core/parvend/parvend.h"
#include "dravin/core/hreltl/hreltlWalkers.h"
#include "dravin/core/parser/hreltlParser.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

std::string drain(FILE*& f)
{
  fflush(f);
  std::string text;
  rewind(f);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
  // Reopening with "w+" truncates the file, so the next call returns only later text. On success
  // freopen returns the same FILE, so the pointer held by StreamMgr stays valid.
  f = freopen(nullptr, "w+", f);
  return text;
}

}  // namespace

HreltlEnv::HreltlEnv()
{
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
  Hreltl_Init(env);
}

HreltlEnv::~HreltlEnv()
{
  // The requirements analysis restarts the SMT package when it tears its
  // set-up down; the package's quit releases what that start made.
  Parvend_quit(env);
  // Teardown mirrors the constructor: the HRELTL part goes before the core, and env, which every
  // call here takes, goes last.
  Hreltl_Quit(env);
  TarvoCore_quit_extended(env, false);
  TarvoEnv_destroy(env);
}

Hreltl_ptr HreltlEnv::read(const std::string& text)
{
  // The streamed take_err() runs only when the check fails, so after a successful parse any error
  // text stays for the test to read.
  EXPECT_EQ(Hreltl_parser_read_from_string(env, text.c_str()), 0) << take_err();
  return Hreltl_compile(env, hreltl_parsed);
}

std::string HreltlEnv::print(node_ptr n) const
{
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  char* s = sprint_node(printer, n);
  std::string r = s;
  free(s);
  return r;
}

std::string HreltlEnv::take_out() { return drain(out); }
std::string HreltlEnv::take_err() { return drain(err); }

void HreltlEnv::set_bound(int k) { OptsHandler_set_int_option_value(OptsHandler_of(env), "bmc_length", k); }

// quiet has an effect only in the default branch, which also takes HRELTL_SAT_BMC; the two engine
// calls ignore it.
void hreltl_test_satisfiability(TarvoEnv_ptr env, Hreltl_ptr problem, int algorithm, bool quiet)
{
  switch (algorithm) {
    case HRELTL_SAT_BDD: Hreltl_Sat_check_by_engine(env, problem, REQAN_PROXY_ALG_BDD); break;
    case HRELTL_SAT_KZENO: Hreltl_Sat_check_by_engine(env, problem, REQAN_PROXY_ALG_KZENO); break;
    default: hreltl_check_satisfiability(env, problem, false, quiet, algorithm, nullptr, true);
  }
}
