// Fixture of the model-reader tests: an environment with the packages the
// reader needs, helpers that read texts in each parse mode, and a compact
// printer of node structure (TYPE(left, right), lists as [a, b]).
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "tarvo/core/node/pkg_test_env.h"

class ParserTest : public ::testing::Test {
 protected:
  ParserTest();
  ~ParserTest() override;

  // Writes a file in a fresh temporary directory; returns its path.
  std::string write_file(const std::string& name, const std::string& text);

  // Reads a whole model; the result code of the reader, or -1 when an error
  // unwound it. The tree is left in parsed_tree.
  int read_model(const std::string& text);
  // Reads the model file at `path`, with the same result codes.
  int read_file(const std::string& path);
  // The only section of "MODULE main" followed by `text`, printed.
  std::string section(const std::string& text);
  // A free-standing formula (parse mode 2), printed; "FAIL" when it fails.
  std::string formula(const std::string& text);
  // A command item (parse mode 1) read from a string, printed.
  std::string command(const std::string& text);

  void set_bool(const char* option, bool value);
  void set_text(const char* option, const char* value);

  static std::string show(node_ptr n);

  PkgTestEnv t;
  std::string dir;
};
