// A model read from SMV text with its boolean machine and the BMC package
// set up (master machine, SAT trace executors), counterexamples on.
#pragma once

#include <gtest/gtest.h>

#include "../mc/model_env.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"

// x counts 0..3 and stays at 3; y latches once x has been 2. A macro, so
// that a test can append its specifications to the text.
#define BMC_COUNTER_MODEL                                    \
  "MODULE main\n"                                           \
  "VAR x : 0..3; y : boolean;\n"                            \
  "ASSIGN\n"                                                \
  "  init(x) := 0;\n"                                       \
  "  next(x) := case x < 3 : x + 1; TRUE : 3; esac;\n"      \
  "  init(y) := FALSE;\n"                                   \
  "  next(y) := x = 2 | y;\n"

struct BmcModel {
  ModelEnv m;
  BoolSexpFsm_ptr bfsm = nullptr;
  explicit BmcModel(const char* model) : m(model) {
    if (!m.ok) return;
    auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(m.env, ENV_FLAT_HIERARCHY);
    bfsm = FsmBuilder_create_boolean_sexp_fsm(m.builder, fh, FlatHierarchy_get_vars(fh), m.enc(), nullptr);
    TarvoEnv_set_value(m.env, ENV_BOOL_FSM, bfsm);
    Bmc_Pkg_bmc_setup(m.env, false);
    set_counter_examples(OptsHandler_of(m.env));
  }
  ~BmcModel() {
    if (bfsm != nullptr) {
      TarvoEnv_remove_value(m.env, ENV_BOOL_FSM);
      BoolSexpFsm_destroy(bfsm);
    }
  }
  BmcModel(const BmcModel&) = delete;
  BmcModel& operator=(const BmcModel&) = delete;
  Prop_ptr prop(int i) const { return PropDbAccessor_get_prop_at_index(PropDbAccessor_of(m.env), i); }
  TraceMgr_ptr traces() const { return (TraceMgr_ptr)TarvoEnv_get_value(m.env, ENV_TRACE_MGR); }
  // The SAT executor replays `t` as a path of the machine.
  void expect_replays(Trace_ptr t) const {
    CompleteTraceExecutor_ptr exec = TraceMgr_get_complete_trace_executor(traces(), "sat");
    ASSERT_NE(exec, nullptr);
    int steps = -1;
    EXPECT_TRUE(CompleteTraceExecutor_execute(exec, t, &steps));
  }
};
