// Fixture of the flow tests: the HRELTL environment, shorthands for shared
// nodes, exact evaluation of expressions, and problems read from text whose
// symbol table declares continuous and real variables.
#pragma once

#include <gmpxx.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../hreltl/hreltl_env.h"

typedef struct ExprMgr_TAG* ExprMgr_ptr;
typedef struct SymbTable_TAG* SymbTable_ptr;
typedef struct TruxEnc_TAG* TruxEnc_ptr;

struct FlowEnv : HreltlEnv {
  ~FlowEnv();
  ExprMgr_ptr exprs() const;
  node_ptr find(int k, node_ptr a = nullptr, node_ptr b = nullptr) const;
  node_ptr atom(const char* name) const;
  node_ptr var(const char* name) const;  // the flattened name DOT(nil, name)
  node_ptr num(int v) const;
  node_ptr real(const std::string& text) const;
  node_ptr frac(const std::string& n_over_d) const;  // "3/4" gives f'3/4
  bool eval(node_ptr e, const std::map<node_ptr, mpq_class>& at, mpq_class& out) const;
  // The truth of a formula (connectives over exact relations); false in
  // `known` when some value is missing.
  bool holds(node_ptr f, const std::map<node_ptr, mpq_class>& at, bool* known = nullptr) const;
  // True when body stops with an error whose text contains `message`.
  bool dies(const std::function<void()>& body, const std::string& message);
  // The formula of "VAR <decls> CONSTRAINT <formula>"; the problem (and its
  // symbol table, returned by st()) lives as long as the fixture.
  node_ptr formula(const std::string& decls, const std::string& text);
  SymbTable_ptr st() const;
  // An SMT encoder over st() (one per table, destroyed with the fixture).
  TruxEnc_ptr enc();
  // The formula with HRELTL derivatives turned into the hybrid language's
  // and identifiers flattened.
  node_ptr hybrid(node_ptr e) const;
  node_ptr hformula(const std::string& decls, const std::string& text) { return hybrid(formula(decls, text)); }

  std::vector<Hreltl_ptr> problems;
  std::map<SymbTable_ptr, TruxEnc_ptr> encoders;
};
