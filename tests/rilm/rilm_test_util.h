// Helpers of the safety-layer tests: files in a private temporary folder,
// reading them back, and XML Schema validation with libxml2.
#pragma once

#include <set>
#include <string>

// A fresh folder below /tmp, removed with everything in it at destruction.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::string write(const std::string& name, const std::string& text) const;
  std::string dir;
};

std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// The validation errors of `doc` against the schema file (empty when valid).
std::string xsd_errors(const std::string& doc, const std::string& schema);
// A file of the source tree.
std::string source_path(const std::string& relative);

// The numbered entries of a cut-set or implicant report: the variables
// listed as TRUE under each entry (up to its example trace).
std::set<std::set<std::string>> report_rows(const std::string& text);
