// The record of the SMT encoder, for the encoders that derive from it
// (the TCC encoder): its solver environment, the registry of timed
// constants, the translation memos and the determinisation layers. Only
// the encoder's own code touches the fields.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/enc/base/BaseEnc.h"

struct KeyHash {
  size_t operator()(const std::pair<node_ptr, int>& k) const
  {
    return std::hash<void*>()(k.first) * 31 + (size_t)(k.second + 3);
  }
};

struct TruxEnc_TAG : BoolEncClient_TAG {
  // The solver's environment and its configuration, made at initialisation.
  trux_env env;
  trux_config config;
  bool interpolation;
  std::vector<std::string>* solver_options;          // extra option pairs
  BddEnc_ptr bdd_enc;
  std::unordered_map<std::pair<node_ptr, int>, size_t, KeyHash>* timed_var_index;  // index + 1
  std::unordered_map<size_t, size_t>* term_index;                                // term id -> index + 1
  std::vector<trux_term>* terms;
  std::vector<std::pair<node_ptr, int>>* timed_vars;
  int max_time;
  unsigned backtrack_count;
  NodeList_ptr vars;
  std::unordered_set<node_ptr>* var_set;
  bool native_word_support;
  SymbLayer_ptr det_layer;
  std::vector<SymbLayer_ptr>* det_layers;
  // (expression, time code * 2 + numeric context) -> term
  std::unordered_map<std::pair<node_ptr, int>, trux_term, KeyHash>* expr2term;
  bool frozen_var_optimization;
  // The division operator ("use_ansi_c_div_op") as it was when the encoder
  // was made: the memo keeps the terms of hash-consed expressions for the
  // encoder's whole life, so one encoder must not mix the two operators.
  bool ansi_c_div;
  std::vector<node_ptr>* loop_conditions;
  // (term id, signed flag, untimed flag) -> expression of the back translation
  std::unordered_map<uint64_t, node_ptr>* term2expr;
  // Uninterpreted functions of the committed layers: name -> declaration,
  // and declaration id -> name for the back translation.
  std::unordered_map<node_ptr, trux_decl>* function_decls;
  std::unordered_map<size_t, node_ptr>* decl_functions;
  // (expression, time code) -> the expression with its function
  // applications normalised; kept while the encoder lives.
  std::unordered_map<std::pair<node_ptr, int>, node_ptr, KeyHash>* uf_norm_cache;
  // Expressions whose terms hold a shift whose amount can leave 0..width
  // over the finite encoding, and the expressions already checked for such
  // a shift with the BDD encoding.
  std::unordered_set<node_ptr>* shift_range_open;
  std::unordered_set<node_ptr>* shift_range_checked;
};

// The init and deinit that a derived encoder chains to: init sets up the
// solver (with the extra option pairs, ended by a null name) and the
// registry over the BDD encoding; deinit releases them and the
// determinisation layers.
void trux_enc_init(TruxEnc_ptr self, BddEnc_ptr bdd_enc, bool interpolation, bool frozen_var_optimization,
                   const char* const* options);
void trux_enc_deinit(TruxEnc_ptr self);
// Declares the constant of (var, t) unless it is declared (the step of a
// frozen variable is 0 under the frozen-variable optimisation).
void trux_enc_declare_var_at_time(TruxEnc_ptr self, node_ptr var, int t);

// The encoder's solver environment.
inline trux_env trux_enc_solver(TruxEnc_ptr self) { return self->env; }
