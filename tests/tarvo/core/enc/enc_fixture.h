// A model of a few finite variables encoded for BDDs, with a reference
// evaluator of expressions over explicit values and readers of ADDs and
// boolean expressions under an assignment: the oracle for evaluation and
// booleanisation by meaning.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "../compile/symb_table/symb_fixture.h"
#include "bexpr_eval.h"
#include "tarvo/core/dd/VarsHandler.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/AddArray.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"

// A value: a boolean, an integer, a symbolic constant or a word.
struct Val {
  enum Kind { Fail, Bool, Int, Sym, Word } kind = Fail;
  int64_t v = 0;        // bool 0/1, integer, or word bits (unsigned pattern)
  node_ptr sym = nullptr;
  int width = 0;
  bool is_signed = false;
  bool operator==(const Val& o) const {
    return kind == o.kind && v == o.v && sym == o.sym && width == o.width;
  }
};

struct VarDecl {
  node_ptr name;
  Val::Kind kind;
  std::vector<node_ptr> values;  // enumerations: the type's values
  int width = 0;
  bool is_signed = false;
};

struct EncFixture : SymbFixture {
  EncFixture();
  ~EncFixture() override;

  // Declares variables in layer "model" (call before commit()).
  node_ptr add_bool(const char* name);
  node_ptr add_enum(const char* name, std::vector<node_ptr> values);
  node_ptr add_word(const char* name, int width, bool is_signed);
  void commit();

  node_ptr uw(uint64_t v, int w) const { return t.uw(v, w); }
  node_ptr sw(int64_t v, int w) const { return t.sw(v, w); }
  node_ptr T() const;
  node_ptr F() const;

  // Every assignment of the declared variables (values by variable).
  std::vector<std::map<node_ptr, Val>> assignments() const;
  Val ref_eval(node_ptr e, const std::map<node_ptr, Val>& asg) const;
  // BDD variable values of an assignment, by index.
  std::vector<int> index_values(const std::map<node_ptr, Val>& asg);
  // The value of an evaluation result under the index values.
  Val add_value_at(AddArray_ptr a, const std::vector<int>& values, bool word, int width, bool is_signed);
  // The value of a booleanised expression (boolean or word of bits).
  Val bexpr_value_at(node_ptr b, const std::map<node_ptr, Val>& asg, bool word, int width, bool is_signed);
  // Value of a bit (BIT node or boolean variable) under an assignment.
  bool bit_value(node_ptr bit, const std::map<node_ptr, Val>& asg) const;

  std::vector<VarDecl> vars;
  int refs_at_start = 0;
  bool balanced_refs = true;
  SymbLayer_ptr model = nullptr;
  DDMgr_ptr dd = nullptr;
  BoolEnc_ptr benc = nullptr;
  BddEnc_ptr enc = nullptr;
};
