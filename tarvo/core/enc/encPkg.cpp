// Encodings package: start, stop and the names of the order types.
#include "tarvo/core/enc/enc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/enc/utils/OrdGroups.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

// The position of a name is its VarsOrdType value, and both conversion functions below rely on
// that. static_order also relies on the layout: the interleaved types sit exactly three places
// after their plain counterparts, so reordering or inserting entries changes the meaning of its
// order % 3 and order >= 3 tests.
const char* const kVarsOrdNames[] = {"inputs_before",    "inputs_after",    "topological",
                                     "inputs_before_bi", "inputs_after_bi", "topological_bi"};

// Ends the process with status 4. Being noreturn, it lets a function that returns a value finish
// with this call instead of a return statement.
[[noreturn]] void invalid_code(const char* func, int line) {
  fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, line, func);
  exit(4);
}

// The "basic" static order: variables related by the model's predicates
// (one cluster) are taken together, in declaration order by the passes of
// vars_order_type; each bit becomes a group of its own, interleaved for the
// "_bi" types.
void static_order(TarvoEnv_ptr env, FlatHierarchy_ptr fh, BoolEnc_ptr benc, OrdGroups_ptr groups) {
  SymbTable_ptr st = FlatHierarchy_get_symb_table(fh);
  auto* opts = (OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER);
  MasterCompilePredicateExtractor_ptr extractor = MasterCompilePredicateExtractor_create(st, true);
  hash_ptr memo = new_assoc();
  const int order = get_vars_order_type(opts);
  std::vector<unsigned> passes;
  // The remainder picks the passes and the upper half turns on interleaving. For example,
  // inputs_after_bi is 4: 4 % 3 = 1 puts state and frozen variables before inputs, and 4 >= 3
  // interleaves their bits.
  switch (order % 3) {
    case 0: passes = {STT_INPUT_VAR, STT_STATE_FROZEN_VAR}; break;
    case 1: passes = {STT_STATE_FROZEN_VAR, STT_INPUT_VAR}; break;
    default: passes = {STT_VAR}; break;
  }
  const bool interleave = order >= 3;
  std::vector<node_ptr> work;
  for (unsigned mask : passes) {
    SymbTableIter iter;
    SYMB_TABLE_FOREACH(st, iter, mask) {
      node_ptr v = SymbTable_iter_get_symbol(st, &iter);
      // Bit symbols are left out because the bits of a non-boolean variable are fetched from the
      // boolean encoding when that variable is placed. Queuing them too would place them twice.
      if (node_get_type(v) != BIT) work.push_back(v);
    }
  }
  MasterCompilePredicateExtractor_compute_preds_from_hierarchy(extractor, fh);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  // Each round takes the first remaining variable and places it with its cluster. A non-null
  // cluster has to contain that variable, since only members found in it leave work and the loop
  // ends when work is empty.
  while (!work.empty()) {
    node_ptr v = work.front();
    Set_t cluster = MasterCompilePredicateExtractor_get_var_cluster(extractor, v);
    std::vector<node_ptr> members;
    if (cluster != nullptr) {
      const int n = Set_GiveCardinality(cluster);
      std::vector<node_ptr> rest;
      for (node_ptr w : work) {
        // The size test spares further lookups once every cluster member has been found. Both
        // halves keep the order of work: with work a, b, c, d and the cluster {a, c}, members
        // becomes a, c and b, d stay for later rounds. A related variable from a later pass is
        // thus pulled forward to its cluster.
        if ((int)members.size() < n && Set_IsMember(cluster, w)) {
          members.push_back(w);
        } else {
          rest.push_back(w);
        }
      }
      work = rest;
    } else {
      members.push_back(v);
      work.erase(work.begin());
    }
    NodeList_ptr bits = NodeList_create();
    node_ptr chain = nullptr;
    for (node_ptr m : members) {
      std::vector<node_ptr> contrib;
      if (SymbTable_is_symbol_bool_var(st, m)) {
        // A boolean variable stands for itself. Other variables contribute their encoding bits,
        // words included because of the false argument, and a variable that cannot be booleanised
        // contributes nothing and so gets no group.
        contrib.push_back(m);
      } else if (Compile_is_expr_booleanizable(st, m, false, memo)) {
        NodeList_ptr l = BoolEnc_get_var_bits(benc, m);
        for (ListIter_ptr it = NodeList_get_first_iter(l); !ListIter_is_end(it); it = ListIter_get_next(it)) {
          contrib.push_back((node_ptr)NodeList_get_elem_at(l, it));
        }
        // The list of bits belongs to the caller, so it is released once its elements are copied
        // to contrib. The bit nodes themselves stay in use.
        NodeList_destroy(l);
      }
      for (node_ptr b : contrib) {
        if (interleave) {
          // chain carries the helper's state from one bit to the next. It starts empty for each
          // cluster, so bits are interleaved only among variables of the same cluster.
          Enc_append_bit_to_sorted_list(st, bits, b, &chain);
        } else {
          NodeList_append(bits, b);
        }
      }
    }
    for (ListIter_ptr it = NodeList_get_first_iter(bits); !ListIter_is_end(it); it = ListIter_get_next(it)) {
      OrdGroups_add_variable(groups, (node_ptr)NodeList_get_elem_at(bits, it), OrdGroups_create_group(groups));
    }
    // The nodes held by the chain are freed before its cells, because this loop still reads the
    // cells. Without interleaving the chain is null and nothing is freed here.
    for (node_ptr c = chain; c != nullptr; c = cdr(c)) NodeMgr_free_node(nodes, car(c));
    free_list(nodes, chain);
    NodeList_destroy(bits);
  }
  MasterCompilePredicateExtractor_destroy(extractor);
  free_assoc(memo);
}

}  // namespace

void Enc_init_encodings(TarvoEnv_ptr) {}

void Enc_quit_encodings(TarvoEnv_ptr env) {
  // The BDD and BE encodings were built on the boolean encoding, so they go first and it goes
  // last. Removing each value from the environment also keeps a destroyed encoding from being
  // found there later.
  if (auto* bdd = (BddEnc_ptr)TarvoEnv_remove_value(env, ENV_BDD_ENCODER)) BddEnc_destroy(bdd);
  if (auto* be = (BaseEnc_ptr)TarvoEnv_remove_value(env, ENV_BE_ENCODER)) BaseEnc_destroy(be);
  if (auto* benc = (BoolEnc_ptr)TarvoEnv_remove_value(env, ENV_BOOL_ENCODER)) BoolEnc_destroy(benc);
}

void Enc_init_bool_encoding(TarvoEnv_ptr env) {
  auto* streams = (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER);
  // A repeated call keeps the existing encoding, since BDD and BE encodings may already have been
  // built on it.
  if (TarvoEnv_has_value(env, ENV_BOOL_ENCODER)) {
    StreamMgr_print_output(streams, "Warning: Boolean encoding already initialized for this environment\n");
    return;
  }
  auto* opts = (OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER);
  auto* logger = (Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER);
  if (get_verbose_level(opts) > 1) Logger_log(logger, "\nInitializing global boolean encoding...\n");
  auto* st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  TarvoEnv_set_value(env, ENV_BOOL_ENCODER, BoolEnc_create(st));
  if (get_verbose_level(opts) > 1) Logger_log(logger, "Global boolean encoding initialized.\n");
}

// The symbol table, boolean encoding and variables handler must already be in the environment, as
// they are read from it and passed to the new encoding. An order file takes precedence over the
// static heuristics, which are consulted only when no file is named.
void Enc_init_bdd_encoding(TarvoEnv_ptr env, const char* order_file) {
  auto* opts = (OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER);
  auto* logger = (Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER);
  auto* st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto* benc = (BoolEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER);
  OrdGroups_ptr groups = nullptr;
  // An empty name counts as no argument, so the option's file is used instead.
  const bool given = order_file != nullptr && order_file[0] != '\0';
  const char* option_file = get_input_order_file(opts);
  const char* file = given ? order_file : option_file;
  if (file != nullptr && file[0] != '\0') {
    if (get_verbose_level(opts) > 0) {
      Logger_log(logger, "\nParsing the ordering file '");
      Logger_log(logger, "%s", file);
      Logger_log(logger, "'...\n");
    }
    groups = enc_utils_parse_ordering_file(env, file, benc);
  } else {
    // These groups stay empty when the heuristics are off or the flat hierarchy is absent. In the
    // latter case a warning is printed and the encoding is still created.
    groups = OrdGroups_create();
    const int heuristics = get_bdd_static_order_heuristics(opts);
    if (heuristics != BDD_STATIC_ORDER_HEURISTICS_NONE) {
      if (get_verbose_level(opts) > 0) {
        Logger_log(logger, "\nHeuristics \"%s\" is going to be used to create varordering statically\n",
                   Enc_bdd_static_order_heuristics_to_string(heuristics));
      }
      auto* fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
      if (fh != nullptr) {
        static_order(env, fh, benc, groups);
      } else {
        auto* streams = (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER);
        StreamMgr_print_error(streams,
                              "Warning for addons writers: static BDD variables order heuristics is \n"
                              "   set up but flatten hierarchy has not been constructed. Switch off\n"
                              "   static order heuristics or provide the flatten hierarchy.\n"
                              "   See docs on bdd_static_order_heuristics variable.\n");
      }
    }
  }
  if (get_verbose_level(opts) > 1) Logger_log(logger, "\nInitializing global BDD encoding...\n");
  auto* vh = (VarsHandler_ptr)TarvoEnv_get_value(env, ENV_DD_VARS_HANDLER);
  TarvoEnv_set_value(env, ENV_BDD_ENCODER, BddEnc_create(st, benc, vh, groups));
  // Only a name passed as argument is recorded, so a later call without one picks up the same file
  // through the option.
  if (given) set_input_order_file(opts, order_file);
  if (get_verbose_level(opts) > 1) Logger_log(logger, "Global BDD encoding initialized.\n");
}

// Enc_init_bool_encoding has to run first, because the boolean encoding is read from the
// environment here.
void Enc_init_be_encoding(TarvoEnv_ptr env) {
  auto* opts = (OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER);
  auto* logger = (Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER);
  if (get_verbose_level(opts) > 1) Logger_log(logger, "\nInitializing global BE encoding...\n");
  auto* st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto* benc = (BoolEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER);
  // A second call replaces the stored encoding without touching the first:
  // whoever still holds the first one keeps a live object.
  TarvoEnv_set_value(env, ENV_BE_ENCODER, BeEnc_create(st, benc));
  if (get_verbose_level(opts) > 1) Logger_log(logger, "Global BE encoding initialized.\n");
}

int Enc_clean_evaluation_cache(TarvoEnv_ptr, BddEnc_ptr enc) {
  BddEnc_clean_evaluation_cache(enc);
  return 0;
}

const char* Enc_vars_ord_to_string(int type) {
  // VARS_ORD_UNKNOWN is 6 and ends the process here, so a result of Enc_string_to_vars_ord must be
  // checked before it is converted back.
  if (type < 0 || type > 5) invalid_code("Enc_vars_ord_to_string", __LINE__);
  return kVarsOrdNames[type];
}

int Enc_string_to_vars_ord(const char* name, StreamMgr_ptr streams) {
  if (name == nullptr) return VARS_ORD_UNKNOWN;
  for (int i = 0; i < 6; ++i) {
    // Matching is exact and case-sensitive, and the index found is itself the enum value:
    // "inputs_before_bi" gives 3.
    if (strcmp(name, kVarsOrdNames[i]) == 0) return i;
  }
  if (strcmp(name, "lexicographic") == 0) {
    if (streams != nullptr) {
      StreamMgr_print_error(streams,
                            "Warning: value \"lexicographic\" is a deprecated feature. Use \"topological\" instead.\n");
    }
    return VARS_ORD_TOPOLOGICAL;
  }
  return VARS_ORD_UNKNOWN;
}

// This text is separate from kVarsOrdNames and has to be changed along with it. The deprecated
// name is accepted on input but not listed.
const char* Enc_get_valid_vars_ord_types(void) {
  return "inputs_before, inputs_after, topological, inputs_before_bi, inputs_after_bi, topological_bi";
}

const char* Enc_bdd_static_order_heuristics_to_string(int heuristics) {
  if (heuristics == BDD_STATIC_ORDER_HEURISTICS_NONE) return "none";
  if (heuristics == BDD_STATIC_ORDER_HEURISTICS_BASIC) return "basic";
  // BDD_STATIC_ORDER_HEURISTICS_ERROR also ends up here and stops the process.
  invalid_code("Enc_bdd_static_order_heuristics_to_string", __LINE__);
}

// Null and unknown names both give the error value, which callers must test for before asking for
// its name.
int Enc_string_to_bdd_static_order_heuristics(const char* name) {
  if (name != nullptr && strcmp(name, "none") == 0) return BDD_STATIC_ORDER_HEURISTICS_NONE;
  if (name != nullptr && strcmp(name, "basic") == 0) return BDD_STATIC_ORDER_HEURISTICS_BASIC;
  return BDD_STATIC_ORDER_HEURISTICS_ERROR;
}

const char* Enc_get_valid_bdd_static_order_heuristics(void) { return "none, basic"; }
