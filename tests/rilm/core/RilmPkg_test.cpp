// Start and stop of the safety layer's packages.
#include <gtest/gtest.h>

#include <cstdio>

#include "rilm/core/diag/diag.h"
#include "rilm/core/rilm.h"
#include "rilm/core/sa/saOpt.h"
#include "rilm/core/synth/synth.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/opt.h"

namespace {

// Brings a core environment up and down around each test, and checks what the packages leave in it
// after a reset or a quit. The tests see package state through the environment's keys, the
// registered options and the error stream. Core data is initialised before the environment is
// created, and the core is quit before the environment is destroyed, so a test must finish with
// its packages while its CoreEnv is alive.
struct CoreEnv {
  TarvoEnv_ptr env = nullptr;
  CoreEnv()
  {
    TarvoCore_init_data();
    env = TarvoEnv_create();
    TarvoCore_init(env, nullptr, 0);
  }
  ~CoreEnv()
  {
    TarvoCore_quit_extended(env, false);
    TarvoEnv_destroy(env);
  }
};

const char* const kDiagKeys[] = {DIAG_ENV_TP_PARAMS, DIAG_ENV_CONDITIONS, DIAG_ENV_PROGRESS, DIAG_ENV_TRACE_PLUGIN};

// A reset keeps the options and their values and rebuilds the
// diagnosability state (a fresh plug-in index).
TEST(RilmPackage, ResetKeepsOptionsAndRebuildsDiagnosabilityState)
{
  CoreEnv e;
  RILM_init(e.env);
  OptsHandler_ptr opts = OptsHandler_of(e.env);
  ASSERT_TRUE(OptsHandler_is_option_registered(opts, SA_VELTRUM));
  ASSERT_TRUE(set_sa_ft_dcoi(opts));
  // The index is stored in the pointer itself, not behind it.
  const intptr_t index = (intptr_t)TarvoEnv_get_value(e.env, DIAG_ENV_TRACE_PLUGIN);
  EXPECT_GE(index, 1);
  RILM_reset(e.env);
  EXPECT_TRUE(opt_sa_ft_dcoi(opts));
  for (const char* key : kDiagKeys) EXPECT_TRUE(TarvoEnv_has_value(e.env, key)) << key;
  // Strictly greater: finding the old index again would mean the state had survived the reset.
  EXPECT_GT((intptr_t)TarvoEnv_get_value(e.env, DIAG_ENV_TRACE_PLUGIN), index);
  RILM_quit(e.env);
  for (const char* key : kDiagKeys) EXPECT_FALSE(TarvoEnv_has_value(e.env, key)) << key;
  EXPECT_TRUE(OptsHandler_is_option_registered(opts, SA_VELTRUM));
}

// Whatever synthesis values are present are removed and released (the
// leak checker of the sanitizer build sees the rest); with none present
// nothing else is touched.
TEST(RilmPackage, SynthQuitReleasesWhatIsPresent)
{
  CoreEnv e;
  // Only the address of this stack variable matters; a quit that tried to free it as a value or
  // list element would break.
  int marker = 0;
  TarvoEnv_set_value(e.env, "other_key", &marker);
  Synth_quit(e.env);
  EXPECT_EQ(TarvoEnv_get_value(e.env, "other_key"), &marker);

  // Synth_quit takes over the specification, its lists and the diagnoser, so the test deletes none
  // of them.
  auto spec = new SynthSpecification;
  spec->first = Olist_create();
  spec->second = Olist_create();
  spec->lists = new SynthSpecificationLists;
  for (Olist_ptr& l : spec->lists->lists) l = Olist_create();
  Olist_append(spec->lists->lists[2], &marker);
  TarvoEnv_set_value(e.env, SYNTH_SPECIFICATION, spec);
  auto diagnoser = new SynthDiagnoser;
  diagnoser->table = new_assoc();
  Olist_ptr entries = Olist_create();
  Olist_append(entries, &marker);
  insert_assoc(diagnoser->table, &marker, entries);
  TarvoEnv_set_value(e.env, SYNTH_DIAGNOSER, diagnoser);
  // These three keys hold a borrowed address, so their entries have to go without the value being
  // freed.
  for (const char* key : {SYNTH_HISTORY_LAYERS_CNT, SYNTH_DOUBLE_FSM, SYNTH_FDIR}) TarvoEnv_set_value(e.env, key, &marker);
  Synth_quit(e.env);
  for (const char* key : {SYNTH_SPECIFICATION, SYNTH_DIAGNOSER, SYNTH_HISTORY_LAYERS_CNT, SYNTH_DOUBLE_FSM, SYNTH_FDIR}) {
    EXPECT_FALSE(TarvoEnv_has_value(e.env, key)) << key;
  }
  EXPECT_EQ(TarvoEnv_get_value(e.env, "other_key"), &marker);
  // marker goes out of scope before e is destroyed, so the entry is removed while its pointer is
  // still valid.
  TarvoEnv_remove_value(e.env, "other_key");
}

TEST(RilmPackage, KeepSpecNoticeOnQuit)
{
  CoreEnv e;
  FILE* err = tmpfile();
  StreamMgr_set_error_stream(StreamMgr_of(e.env), err);
  // Without the flag the quit must stay silent: the comparison below expects the notice exactly
  // once, from the second call.
  Rondeli_quit(e.env);
  TarvoEnv_set_flag(e.env, "RONDELI_KEEP_SPEC", true);
  Rondeli_quit(e.env);
  fflush(err);
  // The same stream is written and then read, which needs the flush and the return to its start in
  // between.
  rewind(err);
  char buf[256] = {0};
  const size_t n = fread(buf, 1, sizeof buf - 1, err);
  EXPECT_EQ(std::string(buf, n), "RONDELI_KEEP_SPEC: Resetting but keeping the RONDELI Specification.\n");
  // Setting the stream back closes the temporary file.
  StreamMgr_set_error_stream(StreamMgr_of(e.env), stderr);
}

}  // namespace
