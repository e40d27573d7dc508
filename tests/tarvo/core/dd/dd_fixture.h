// A package environment with the decision-diagram layer started.
#pragma once

#include <gtest/gtest.h>

#include "../node/pkg_test_env.h"
#include "tarvo/core/dd/VarsHandler.h"
#include "tarvo/core/dd/dd.h"

struct DdFixture : ::testing::Test {
  DdFixture() {
    Dd_init(t.env);
    dd = (DDMgr_ptr)TarvoEnv_get_value(t.env, ENV_DD_MGR);
    vh = (VarsHandler_ptr)TarvoEnv_get_value(t.env, ENV_DD_VARS_HANDLER);
  }
  // This body runs before t is destroyed, so the layer is stopped while its environment still
  // exists; dd and vh must not be used afterwards.
  ~DdFixture() override { Dd_quit(t.env); }

  PkgTestEnv t;
  DDMgr_ptr dd = nullptr;
  VarsHandler_ptr vh = nullptr;
};
