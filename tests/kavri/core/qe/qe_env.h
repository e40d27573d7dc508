// A model with real, integer and boolean variables, flattened and encoded
// (boolean and BDD encodings), with the quantifier-elimination package
// started and the model layer in "qe_lclass"; formulas are read from text
// and printed as SMT-LIB so that z3 can judge results.
#pragma once

#include <string>

#include "tarvo/core/utils/TarvoEnv.h"

struct node;
typedef struct node* node_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;

struct QeModel {
  explicit QeModel(const std::string& model);
  ~QeModel();
  QeModel(const QeModel&) = delete;
  QeModel& operator=(const QeModel&) = delete;

  // The flattened expression of `text`.
  node_ptr expr(const std::string& text) const;
  // EXISTS over the named variables (in order) of `body`.
  node_ptr exists(const std::string& vars, node_ptr body) const;
  node_ptr var(const std::string& name) const;
  std::string print(node_ptr e) const;
  BddEnc_ptr bdd() const;
  SymbTable_ptr st() const;
  std::string take_err();

  TarvoEnv_ptr env = nullptr;
  bool ok = false;
  std::string path;
  FILE* out = nullptr;
  FILE* err = nullptr;
};

// SMT-LIB text of an expression (numbers are printed as reals, or as
// integers with `ints`).
std::string to_smtlib(node_ptr e, bool ints = false);
// Runs z3 on the script; its first output line ("sat", "unsat", ...).
std::string run_z3(const std::string& script);
