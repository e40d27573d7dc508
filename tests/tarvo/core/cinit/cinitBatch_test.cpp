// The batch driver: its refusals end the process with status 1 and their
// messages; a run that checks every property returns normally. (The
// verdicts and counterexamples it prints are covered end to end, by the
// cases under tests/e2e_batch.)
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/opt.h"

namespace {

struct Batch : ::testing::Test {
  TarvoEnv_ptr env = nullptr;
  std::string dir;
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TarvoCore_init_data();
    env = TarvoEnv_create();
    TarvoCore_init(env, nullptr, 0);
    char templ[] = "/tmp/zelk_batch_XXXXXX";
    dir = mkdtemp(templ);
  }
  void TearDown() override {
    TarvoCore_quit_extended(env, false);
    TarvoEnv_destroy(env);
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE();
  }
  std::string write(const char* name, const char* text) {
    std::string path = dir + "/" + name;
    FILE* f = fopen(path.c_str(), "w");
    fputs(text, f);
    fclose(f);
    return path;
  }
};

TEST_F(Batch, RefusalsEndTheProcess) {
  EXPECT_EXIT(CInit_batch_main(env), testing::ExitedWithCode(1),
              "Input file is \\(null\\). You must set the input file before.\n\nAborting batch mode");
  set_input_file(OptsHandler_of(env), (dir + "/missing.smv").c_str());
  EXPECT_EXIT(CInit_batch_main(env), testing::ExitedWithCode(1), "Aborting batch mode");
}

// A property number with no property: the BDD check fails and the run
// aborts; bounded model checking refuses it with status 1 and no abort.
TEST_F(Batch, PropertyNumberWithoutProperty) {
  set_input_file(OptsHandler_of(env), write("m.smv", "MODULE main\nVAR x : boolean;\nINVARSPEC x | !x\n").c_str());
  set_prop_no(OptsHandler_of(env), 7);
  EXPECT_EXIT(CInit_batch_main(env), testing::ExitedWithCode(1),
              "Error: \"7\" is not a valid property index\n\nAborting batch mode\n");
  set_bmc_mode(OptsHandler_of(env));
  EXPECT_EXIT(CInit_batch_main(env), testing::ExitedWithCode(1), "Error: \"7\" is not a valid property index\n$");
}

TEST_F(Batch, WritesTheFlatModelAndChecks) {
  set_input_file(OptsHandler_of(env), write("m.smv", "MODULE main\nVAR x : boolean;\nINIT x\nINVARSPEC x | !x\n").c_str());
  const std::string flat = dir + "/flat.smv";
  set_output_flatten_model_file(OptsHandler_of(env), flat.c_str());
  CInit_batch_main(env);
  FILE* f = fopen(flat.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[4096] = {0};
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  EXPECT_NE(std::string(buf, n).find("MODULE main"), std::string::npos);
}

}  // namespace
