// Fixture of the hybrid-language reader tests: an environment with the
// packages the reader needs and the hybrid front end started, helpers that
// read texts in each start form, and a compact printer of node structure
// (TYPE(left, right), lists as [a, b]).
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "tarvo/core/node/pkg_test_env.h"

class LumoTest : public ::testing::Test {
 protected:
  LumoTest();
  ~LumoTest() override;

  std::string write_file(const std::string& name, const std::string& text);
  // Reads a model; the reader's result, or -1 when an error unwound it. The
  // tree is left in `tree`.
  int read_model(const std::string& text);
  int read_path(const char* path);
  // The only section of "MODULE main" followed by `text`, printed; "FAIL".
  std::string section(const std::string& text);
  // A command string, printed; "FAIL" when it fails.
  std::string command(const std::string& text);
  // A bare expression, printed; "FAIL" when it fails.
  std::string expr(const std::string& text);
  // The model's text printed back through the environment's printer.
  std::string printed(node_ptr n);

  static std::string show(node_ptr n);

  PkgTestEnv t;
  std::string dir;
  node_ptr tree = nullptr;
};
