// Fixture of the contract-reader tests: an environment with the packages the
// reader needs, helpers that read texts with each start symbol, and a
// compact printer of node structure (TYPE(left, right), lists as [a, b]).
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "tarvo/core/node/pkg_test_env.h"

class ZelkParserTest : public ::testing::Test {
 public:
  static std::string show(node_ptr n);

 protected:
  ZelkParserTest();
  ~ZelkParserTest() override;

  // Writes a file in the test's temporary directory; returns its path.
  std::string write_file(const std::string& name, const std::string& text);

  // The reader's result code, or -1 when an error unwound it.
  int read_spec_file(const std::string& path);
  // A whole specification / a lone formula / property ids / parameter
  // assignments read from a string, printed; "FAIL" when rejected.
  std::string spec(const std::string& text);
  std::string formula(const std::string& text);
  std::string prop_ids(const std::string& text);
  std::string params(const std::string& text);
  // The only interface item of a component whose interface is `text`.
  std::string interface_item(const std::string& text);
  // The only refinement item of a component whose refinement is `text`.
  std::string refinement_item(const std::string& text);

  void set_bool(const char* option, bool value);
  void set_text(const char* option, const char* value);

  PkgTestEnv t;
  std::string dir;
};
