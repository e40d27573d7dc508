// The boolean encoding (see BoolEnc.h) and BitValues.
#include "tarvo/core/enc/bool/BoolEnc.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/bool/BitValues.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"

// Turns scalar variables into trees and lists over boolean bits, and turns bit assignments back
// into values. Committing a layer gives its enumerations IFTHENELSE trees and its words bit lists,
// and declares the bits in a companion layer named with the suffix "_bool". Masks, bit lists,
// traversal and decoding all read those stored encodings, so the layer must be committed first.
// Encodings in one environment share a counter and a table of companion layers, and a companion
// layer created here goes when its last owner lets go. BitValues holds one variable's bit
// assignment, which BoolEnc_get_value_from_var_bits decodes.
struct BoolEnc_TAG : BaseEnc_TAG {
  // A boolean variable or a bit maps to the shared boolean type node, an enumeration to its tree
  // (a bare leaf if it has one value), and a word to UNSIGNED_WORD(bit list, width). Types that
  // are not booleanised have no entry.
  std::unordered_map<node_ptr, node_ptr>* encodings;
  // Filled on demand by BoolEnc_get_var_mask, for enumerations only. An entry must go together
  // with the variable's encoding.
  std::unordered_map<node_ptr, node_ptr>* masks;
};

struct BitValues_TAG {
  BoolEnc_ptr enc;
  node_ptr var;
  // Indexed by the bit's own index, not by its position in `bits`: for a 4-bit word, `bits` starts
  // with bit 3, whose value is values[3].
  std::vector<int> values;
  NodeList_ptr bits;
};

namespace {

// These keys name state shared by the encodings of one environment. The first encoding sets up the
// counter and the layer table, and the last one to be finalized removes all three.
const char* const kCounterKey = "bool_enc_counter";
const char* const kOwnedLayersKey = "bool_enc_owned_layers";
const char* const kBooleanTypeKey = "bool_enc_boolean_type";

// Companion layers and the number of boolean encodings that committed each.
using OwnedLayers = std::unordered_map<SymbLayer_ptr, int>;

// Being noreturn lets callers that return a value end with this call. The caller passes its own
// name and __LINE__, since __LINE__ used here would give the line of this function.
[[noreturn]] void invalid_code(const char* func, int line) {
  fprintf(stderr, "%s:%d:%s: reached invalid code\n", __FILE__, line, func);
  exit(4);
}

TarvoEnv_ptr env_of(const BoolEnc_ptr self) { return self->environment; }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
OwnedLayers* owned_layers(TarvoEnv_ptr env) { return (OwnedLayers*)TarvoEnv_get_value(env, kOwnedLayersKey); }

// The node doubles as the marker for "already boolean" in the encodings map, where it is compared
// by pointer. It is cached in the environment on first use.
node_ptr boolean_type(TarvoEnv_ptr env) {
  auto t = (node_ptr)TarvoEnv_get_value(env, kBooleanTypeKey);
  if (t == nullptr) {
    t = Node_find_boolean_type(nodes_of(env));
    TarvoEnv_set_value(env, kBooleanTypeKey, t);
  }
  return t;
}

// Returns 0 for a layer that no boolean encoding created, such as a "_bool" layer that was already
// in the symbol table. Such a layer is never counted, and so never removed from the symbol table
// here.
int owned_count(TarvoEnv_ptr env, SymbLayer_ptr layer) {
  OwnedLayers* owned = owned_layers(env);
  auto it = owned->find(layer);
  return it == owned->end() ? 0 : it->second;
}

bool verbose_at_least(TarvoEnv_ptr env, int level) {
  return get_verbose_level((OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER)) >= level;
}

void log_var(TarvoEnv_ptr env, const char* fmt, node_ptr var) {
  Logger_nlog((Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER),
              (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), fmt, var);
}

bool is_leaf_value(node_ptr n) {
  switch (node_get_type(n)) {
    case FALSEEXP: case TRUEEXP: case ATOM: case DOT: case NUMBER: case BOOLEAN: case ARRAY:
    case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD:
      return true;
    default:
      return false;
  }
}

// Declares a bit of `var` in the companion layer unless already declared.
void declare_bit(BoolEnc_ptr self, SymbLayer_ptr layer, node_ptr var, node_ptr bit) {
  SymbTable_ptr st = self->symb_table;
  // The bit is already declared when another encoding has committed the same layer. The
  // declaration is then reused, but the bit must still be entered in this encoding's own map.
  if (!SymbTable_is_symbol_var(st, bit)) {
    SymbType_ptr type = SymbType_create(env_of(self), SYMB_TYPE_BOOLEAN, nullptr);
    // The bit takes the kind of its variable (input, state or frozen), so that it behaves over
    // time as the variable does.
    if (SymbTable_is_symbol_input_var(st, var)) {
      SymbLayer_declare_input_var(layer, bit, type);
    } else if (SymbTable_is_symbol_state_var(st, var)) {
      SymbLayer_declare_state_var(layer, bit, type);
    } else {
      SymbLayer_declare_frozen_var(layer, bit, type);
    }
  }
  (*self->encodings)[bit] = boolean_type(env_of(self));
}

// The encoding tree E(values, k, top) of an enumeration over `var`'s bits;
// the bits used go to `bits` (each once, in order of first use).
node_ptr encode_values(const BoolEnc_ptr self, node_ptr var, const std::vector<node_ptr>& values, int k, bool top,
                       std::vector<node_ptr>* bits) {
  NodeMgr_ptr nodes = nodes_of(env_of(self));
  // One value needs no test, so the recursion ends in a leaf. Longer lists split into two
  // non-empty halves, so only an empty list would never end, and encode_enum rejects that.
  if (values.size() == 1) return NodeMgr_find_atom(nodes, values[0]);
  // Only at the root can the variable stand for its own bit, and only if all values are boolean.
  // Deeper down, a sublist that happens to be {FALSE, TRUE} still takes a numbered bit, as in {0,
  // FALSE, 1, TRUE}.
  bool all_bool = top;
  for (node_ptr v : values) {
    if (node_get_type(v) != TRUEEXP && node_get_type(v) != FALSEEXP) all_bool = false;
  }
  node_ptr bit = all_bool ? var : BoolEnc_make_var_bit(self, var, k);
  // Both branches of a node use the same index k - 1, so the same bit turns up in several
  // subtrees. Nodes are hash-consed, which makes the pointer comparison enough to find it.
  bool seen = false;
  for (node_ptr b : *bits) seen = seen || b == bit;
  if (!seen) bits->push_back(bit);
  std::vector<node_ptr> odd;   // 1st, 3rd, ... values
  std::vector<node_ptr> even;  // 2nd, 4th, ... values
  // Splitting by alternate positions makes the top bit pick between odd and even places. For {a,
  // b, c} with k = 1, bit 1 true gives b, and bit 1 false leaves {a, c}, where bit 0 true gives c
  // and false gives a.
  for (size_t i = 0; i < values.size(); ++i) (i % 2 == 0 ? odd : even).push_back(values[i]);
  node_ptr then_tree = encode_values(self, var, even, k - 1, false, bits);
  node_ptr else_tree = encode_values(self, var, odd, k - 1, false, bits);
  return NodeMgr_find_node(nodes, IFTHENELSE, NodeMgr_find_node(nodes, COLON, bit, then_tree), else_tree);
}

node_ptr encode_enum(const BoolEnc_ptr self, node_ptr var, node_ptr value_list, std::vector<node_ptr>* bits) {
  std::vector<node_ptr> values;
  for (node_ptr l = value_list; l != nullptr; l = cdr(l)) values.push_back(car(l));
  if (values.empty()) invalid_code("encode_enum", __LINE__);
  // A single value would give 0 here, so 1 is passed to the logarithm instead. The resulting index
  // does not matter then, because encode_values returns the leaf without making a bit.
  const unsigned long c = values.size() == 1 ? 1 : values.size() - 1;
  const int top_bit = Utils_log2_round(c) - 1;
  return encode_values(self, var, values, top_bit, true, bits);
}

// Appends the bits in the order the tree tests them, then-branch first, or in list order for a
// word. `seen` drops the repeats found in sibling branches. A null tree or a plain leaf, including
// the boolean type node, adds nothing.
void collect_bits(node_ptr tree, std::vector<node_ptr>* bits, std::unordered_set<node_ptr>* seen) {
  if (tree == nullptr) return;
  if (node_get_type(tree) == IFTHENELSE) {
    node_ptr bit = car(car(tree));
    if (seen->insert(bit).second) bits->push_back(bit);
    collect_bits(cdr(car(tree)), bits, seen);
    collect_bits(cdr(tree), bits, seen);
  } else if (node_get_type(tree) == UNSIGNED_WORD) {
    for (node_ptr l = car(tree); l != nullptr; l = cdr(l)) {
      if (seen->insert(car(l)).second) bits->push_back(car(l));
    }
  } else if (!is_leaf_value(tree)) {
    invalid_code("BoolEnc_get_var_bits", __LINE__);
  }
}

// Builds a condition that leaves one assignment for each leaf of the tree. `bits` must be in the
// order in which the tree tests them, as collect_bits gives them, because tree and list are walked
// down together.
node_ptr mask_of(BoolEnc_ptr self, node_ptr tree, const std::vector<node_ptr>& bits, size_t pos) {
  ExprMgr_ptr exprs = exprs_of(env_of(self));
  if (pos == bits.size()) return ExprMgr_true(exprs);
  node_ptr bit = bits[pos];
  if (node_get_type(tree) == IFTHENELSE && car(car(tree)) == bit) {
    return ExprMgr_ite(exprs, bit, mask_of(self, cdr(car(tree)), bits, pos + 1),
                       mask_of(self, cdr(tree), bits, pos + 1), self->symb_table);
  }
  // This path does not test the bit, so both its values would lead to the same leaf, and the mask
  // admits only false. With bit1 ? b : (bit0 ? c : a), bit 1 true forces bit 0 false, so the mask
  // rules out just the case where both are true.
  return ExprMgr_ite(exprs, bit, ExprMgr_false(exprs), mask_of(self, tree, bits, pos + 1), self->symb_table);
}

void bool_enc_commit_layer(BaseEnc_ptr base, const char* layer_name) {
  auto self = BOOL_ENC(base);
  TarvoEnv_ptr env = env_of(self);
  SymbTable_ptr st = self->symb_table;
  if (verbose_at_least(env, 3)) {
    Logger_log((Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER), "BoolEnc committing layer '%s'\n", layer_name);
  }
  base_enc_commit_layer(self, layer_name);
  SymbLayer_ptr layer = SymbTable_get_layer(st, layer_name);
  const char* bool_name = BoolEnc_scalar_layer_to_bool_layer(self, layer_name);
  SymbLayer_ptr bool_layer = SymbTable_get_layer(st, bool_name);
  // The creator starts the count at 1, and later encodings that commit the same layer add to it. A
  // companion layer found with no count was not created here and stays uncounted.
  if (bool_layer == nullptr) {
    bool_layer = SymbTable_create_layer(st, bool_name, SymbLayer_get_insert_policy(layer));
    (*owned_layers(env))[bool_layer] = 1;
  } else if (owned_count(env, bool_layer) > 0) {
    (*owned_layers(env))[bool_layer] += 1;
  }
  base_enc_commit_layer(self, bool_name);

  SymbLayerIter iter;
  // The variables are copied out first because the enumeration case below declares constants in
  // this same layer, which should not happen while the iterator is walking it.
  std::vector<node_ptr> vars;
  for (SymbLayer_gen_iter(layer, &iter, STT_VAR); !SymbLayer_iter_is_end(layer, &iter);
       SymbLayer_iter_next(layer, &iter)) {
    vars.push_back(SymbLayer_iter_get_symbol(layer, &iter));
  }
  for (node_ptr var : vars) {
    if (verbose_at_least(env, 5)) log_var(env, "BoolEnc: encoding variable '%N'...\n", var);
    SymbType_ptr type = SymbTable_get_var_type(st, var);
    switch (SymbType_get_tag(type)) {
      case SYMB_TYPE_BOOLEAN:
        (*self->encodings)[var] = boolean_type(env);
        break;
      // These types get no boolean encoding, so BoolEnc_get_var_encoding answers nullptr for them.
      case SYMB_TYPE_INTEGER: case SYMB_TYPE_REAL: case SYMB_TYPE_CONTINUOUS: case SYMB_TYPE_CLOCK:
      case SYMB_TYPE_WORDARRAY: case SYMB_TYPE_ARRAY: case SYMB_TYPE_INTARRAY:
        break;
      case SYMB_TYPE_UNSIGNED_WORD: case SYMB_TYPE_SIGNED_WORD: {
        const int width = SymbType_get_word_width(type);
        NodeMgr_ptr nodes = nodes_of(env);
        std::vector<node_ptr> bits;
        // Bits are made from the most significant down, and the list keeps that order.
        // BoolEnc_get_value_from_var_bits depends on it when it shifts the bits in one by one.
        // Signed words use the same UNSIGNED_WORD form, and their sign is looked up from the type
        // when decoding.
        for (int n = width - 1; n >= 0; --n) {
          node_ptr bit = BoolEnc_make_var_bit(self, var, n);
          declare_bit(self, bool_layer, var, bit);
          bits.push_back(bit);
        }
        node_ptr list = nullptr;
        for (auto it = bits.rbegin(); it != bits.rend(); ++it) list = NodeMgr_find_node(nodes, CONS, *it, list);
        (*self->encodings)[var] =
            NodeMgr_find_node(nodes, UNSIGNED_WORD, list, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(width), nullptr));
        break;
      }
      case SYMB_TYPE_ENUM: {
        node_ptr values = SymbType_get_enum_type_values(type);
        for (node_ptr l = values; l != nullptr; l = cdr(l)) {
          if (SymbLayer_can_declare_constant(layer, car(l))) SymbLayer_declare_constant(layer, car(l));
        }
        std::vector<node_ptr> bits;
        node_ptr tree = encode_enum(self, var, values, &bits);
        for (node_ptr bit : bits) {
          // With purely boolean values the variable is its own bit. It is already declared in the
          // scalar layer, and its map entry has to be the tree, not the boolean marker.
          if (bit != var) declare_bit(self, bool_layer, var, bit);
        }
        (*self->encodings)[var] = tree;
        break;
      }
      default:
        invalid_code("bool_enc_commit_layer", __LINE__);
    }
  }
}

void bool_enc_remove_layer(BaseEnc_ptr base, const char* layer_name) {
  auto self = BOOL_ENC(base);
  TarvoEnv_ptr env = env_of(self);
  SymbTable_ptr st = self->symb_table;
  const char* bool_name = BoolEnc_scalar_layer_to_bool_layer(self, layer_name);
  SymbLayer_ptr layer = SymbTable_get_layer(st, layer_name);
  SymbLayer_ptr bool_layer = SymbTable_get_layer(st, bool_name);

  SymbLayerIter iter;
  for (SymbLayer_gen_iter(layer, &iter, STT_VAR); !SymbLayer_iter_is_end(layer, &iter);
       SymbLayer_iter_next(layer, &iter)) {
    node_ptr var = SymbLayer_iter_get_symbol(layer, &iter);
    SymbType_ptr type = SymbTable_get_var_type(st, var);
    switch (SymbType_get_tag(type)) {
      case SYMB_TYPE_INTEGER: case SYMB_TYPE_REAL: case SYMB_TYPE_CONTINUOUS: case SYMB_TYPE_CLOCK:
      case SYMB_TYPE_WORDARRAY: case SYMB_TYPE_ARRAY: case SYMB_TYPE_INTARRAY:
        break;
      case SYMB_TYPE_BOOLEAN: case SYMB_TYPE_ENUM: case SYMB_TYPE_UNSIGNED_WORD: case SYMB_TYPE_SIGNED_WORD: {
        if (verbose_at_least(env, 5)) log_var(env, "BoolEnc: removing encoding of variable '%N'...\n", var);
        // This break leaves the switch only, so a variable without an encoding is skipped and the
        // loop goes on with the next.
        if (BoolEnc_get_var_encoding(self, var) == nullptr) break;
        // The bits are read from the variable's encoding, so they must be fetched and erased
        // before the entry of the variable itself.
        NodeList_ptr bits = BoolEnc_get_var_bits(self, var);
        for (ListIter_ptr it = NodeList_get_first_iter(bits); !ListIter_is_end(it); it = ListIter_get_next(it)) {
          self->encodings->erase((node_ptr)NodeList_get_elem_at(bits, it));
        }
        NodeList_destroy(bits);
        self->encodings->erase(var);
        // Masks are looked up before they are computed, so a stale one would be returned if the
        // same name were later encoded with other values.
        if (SymbType_get_tag(type) == SYMB_TYPE_ENUM) self->masks->erase(var);
        break;
      }
      default:
        invalid_code("bool_enc_remove_layer", __LINE__);
    }
  }
  base_enc_remove_layer(self, layer_name);
  if (bool_layer != nullptr) {
    base_enc_remove_layer(self, bool_name);
    // The encoding has already let go of the companion layer at this point. If two encodings
    // committed it, the first removal lowers the count from 2 to 1 and the second takes the layer
    // out of the symbol table.
    const int count = owned_count(env, bool_layer);
    if (count > 0) {
      if (count == 1) {
        owned_layers(env)->erase(bool_layer);
        SymbTable_remove_layer(st, bool_layer);
      } else {
        (*owned_layers(env))[bool_layer] = count - 1;
      }
    }
  }
}

void bool_enc_finalize(Object_ptr object, void*) {
  auto self = BOOL_ENC(object);
  TarvoEnv_ptr env = env_of(self);
  delete self->encodings;
  delete self->masks;
  // Companion layers this encoding is the last owner of go with it.
  std::vector<SymbLayer_ptr> gone;
  for (ListIter_ptr it = NodeList_get_first_iter(self->committed_layers); !ListIter_is_end(it);
       it = ListIter_get_next(it)) {
    auto layer = (SymbLayer_ptr)NodeList_get_elem_at(self->committed_layers, it);
    const int count = owned_count(env, layer);
    if (count == 1) {
      gone.push_back(layer);
    } else if (count > 1) {
      (*owned_layers(env))[layer] = count - 1;
    }
  }
  for (SymbLayer_ptr layer : gone) {
    // The layer is told that the encoding is leaving it and is taken off committed_layers before
    // the symbol table drops it, so base_enc_deinit does not find a removed layer in the list.
    SymbLayer_removed_from_enc(layer);
    ListIter_ptr it = NodeList_get_first_iter(self->committed_layers);
    while (!ListIter_is_end(it) && NodeList_get_elem_at(self->committed_layers, it) != layer) it = ListIter_get_next(it);
    NodeList_remove_elem_at(self->committed_layers, it);
    owned_layers(env)->erase(layer);
    SymbTable_remove_layer(self->symb_table, layer);
  }
  base_enc_deinit(self);
  const auto counter = (intptr_t)TarvoEnv_get_value(env, kCounterKey);
  // The counter is kept as an integer inside the pointer value. The last encoding deletes the
  // layer table, so this has to come after the ownership counts above have been settled.
  if (counter <= 1) {
    delete (OwnedLayers*)TarvoEnv_remove_value(env, kOwnedLayersKey);
    TarvoEnv_remove_value(env, kCounterKey);
    TarvoEnv_remove_value(env, kBooleanTypeKey);
  } else {
    TarvoEnv_remove_value(env, kCounterKey);
    TarvoEnv_set_value(env, kCounterKey, (void*)(counter - 1));
  }
  free(self);
}

}  // namespace

BoolEnc_ptr BoolEnc_create(SymbTable_ptr symb_table) {
  // The memory comes from malloc and is released with free in bool_enc_finalize. No constructor
  // runs, which is why the two maps are held by pointer and created with new below.
  auto self = (BoolEnc_ptr)malloc(sizeof(BoolEnc_TAG));
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(symb_table));
  base_enc_init(self, env, symb_table);
  if (!TarvoEnv_has_value(env, kCounterKey)) {
    TarvoEnv_set_value(env, kCounterKey, (void*)(intptr_t)1);
    TarvoEnv_set_value(env, kOwnedLayersKey, new OwnedLayers);
  } else {
    const auto counter = (intptr_t)TarvoEnv_remove_value(env, kCounterKey);
    TarvoEnv_set_value(env, kCounterKey, (void*)(counter + 1));
    if (counter == 0) TarvoEnv_set_value(env, kOwnedLayersKey, new OwnedLayers);
  }
  self->encodings = new std::unordered_map<node_ptr, node_ptr>;
  self->masks = new std::unordered_map<node_ptr, node_ptr>;
  self->commit_layer = bool_enc_commit_layer;
  self->remove_layer = bool_enc_remove_layer;
  self->finalize = bool_enc_finalize;
  return self;
}

void BoolEnc_destroy(BoolEnc_ptr self) { Object_destroy(self, nullptr); }

bool BoolEnc_is_var_bit(const BoolEnc_ptr, node_ptr name) { return name != nullptr && node_get_type(name) == BIT; }
node_ptr BoolEnc_get_scalar_var_from_bit(const BoolEnc_ptr, node_ptr bit) { return car(bit); }
// The index is packed straight into the right child as an integer, not as a NUMBER node, so that
// child must not be followed as a node. The argument has to be a BIT node.
int BoolEnc_get_index_from_bit(const BoolEnc_ptr, node_ptr bit) { return NODE_TO_INT(cdr(bit)); }

// Hash-consing gives the same pointer for the same variable and index, which the map keys and
// pointer comparisons in this code rely on. The bit is neither declared nor entered in the map.
node_ptr BoolEnc_make_var_bit(const BoolEnc_ptr self, node_ptr var, int index) {
  return NodeMgr_find_node(nodes_of(env_of(self)), BIT, var, NODE_FROM_INT(index));
}

node_ptr BoolEnc_get_var_encoding(const BoolEnc_ptr self, node_ptr var) {
  auto it = self->encodings->find(var);
  return it == self->encodings->end() ? nullptr : it->second;
}

// A name with no encoding also counts as scalar, since nullptr differs from the boolean type node.
// Bits and boolean variables give false.
bool BoolEnc_is_var_scalar(const BoolEnc_ptr self, node_ptr var) {
  return BoolEnc_get_var_encoding(self, var) != boolean_type(env_of(self));
}

// The caller destroys the list. It is empty for a boolean variable, for an enumeration with one
// value and for a variable with no encoding.
NodeList_ptr BoolEnc_get_var_bits(const BoolEnc_ptr self, node_ptr var) {
  std::vector<node_ptr> bits;
  std::unordered_set<node_ptr> seen;
  collect_bits(BoolEnc_get_var_encoding(self, var), &bits, &seen);
  NodeList_ptr list = NodeList_create();
  for (node_ptr b : bits) NodeList_append(list, b);
  return list;
}

node_ptr BoolEnc_get_var_mask(BoolEnc_ptr self, node_ptr var) {
  ExprMgr_ptr exprs = exprs_of(env_of(self));
  SymbType_ptr type = SymbTable_get_var_type(self->symb_table, var);
  // Words and booleans use every combination of their bits, so nothing has to be excluded and the
  // mask is true.
  if (!SymbType_is_enum(type) || SymbType_is_boolean(type)) return ExprMgr_true(exprs);
  auto cached = self->masks->find(var);
  if (cached != self->masks->end()) return cached->second;
  std::vector<node_ptr> bits;
  std::unordered_set<node_ptr> seen;
  node_ptr tree = BoolEnc_get_var_encoding(self, var);
  collect_bits(tree, &bits, &seen);
  node_ptr mask = mask_of(self, tree, bits, 0);
  (*self->masks)[var] = mask;
  return mask;
}

// Encodes a set of values over the determinization variable instead of a declared one. Nothing is
// declared or stored in the maps. The bits used are added to whatever the caller's set already
// holds, and for purely boolean values that is the variable name itself.
node_ptr BoolEnc_get_values_bool_encoding(const BoolEnc_ptr self, node_ptr values, Set_t* bits) {
  node_ptr det = SymbTable_get_determinization_var_name(self->symb_table);
  std::vector<node_ptr> used;
  node_ptr tree = encode_enum(self, det, values, &used);
  for (node_ptr b : used) *bits = Set_AddMember(*bits, b);
  return tree;
}

node_ptr BoolEnc_get_value_from_var_bits(const BoolEnc_ptr self, const BitValues_ptr values) {
  node_ptr var = values->var;
  node_ptr enc = BoolEnc_get_var_encoding(self, var);
  SymbType_ptr type = SymbTable_get_var_type(self->symb_table, var);
  TarvoEnv_ptr env = env_of(self);
  if (SymbType_is_enum(type) && enc != nullptr) {
    node_ptr tree = enc;
    for (;;) {
      switch (node_get_type(tree)) {
        case FALSEEXP: case TRUEEXP: case ATOM: case DOT: case NUMBER:
          return tree;
        case IFTHENELSE: {
          node_ptr bit = car(car(tree));
          // A node that is not a BIT is the variable standing for its own bit, whose value sits in
          // slot 0. With no slots it counts as don't care.
          const int v = node_get_type(bit) == BIT ? values->values[BoolEnc_get_index_from_bit(self, bit)]
                                                  : values->values.empty() ? 2 : values->values[0];
          // Don't care follows the true branch, so a result always comes out. For bit1 ? b : (bit0
          // ? c : a), leaving both bits open gives b, while bit 1 false with bit 0 open gives c.
          if (v == BIT_VALUE_TRUE || v == BIT_VALUE_DONTCARE) {
            tree = cdr(car(tree));
          } else if (v == BIT_VALUE_FALSE) {
            tree = cdr(tree);
          } else {
            invalid_code("BoolEnc_get_value_from_var_bits", __LINE__);
          }
          break;
        }
        default:
          invalid_code("BoolEnc_get_value_from_var_bits", __LINE__);
      }
    }
  }
  if (SymbType_is_word(type) && enc != nullptr) {
    auto* words = (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
    const int width = node_get_int(cdr(enc));
    WordNumber_ptr w = WordNumberMgr_integer_to_word_number(words, 0, width);
    WordNumber_ptr one = WordNumberMgr_integer_to_word_number(words, 1, width);
    for (node_ptr l = car(enc); l != nullptr; l = cdr(l)) {
      const int v = values->values[BoolEnc_get_index_from_bit(self, car(l))];
      if (v != BIT_VALUE_FALSE && v != BIT_VALUE_TRUE && v != BIT_VALUE_DONTCARE) {
        invalid_code("BoolEnc_get_value_from_var_bits", __LINE__);
      }
      // The bits arrive most significant first, so each step shifts the word and ors in the new
      // bit: 1, 0, 1 builds 1, 2, 5. Don't care counts as 1 here too, so a 3-bit word with all
      // bits open decodes to 7.
      w = WordNumberMgr_left_shift(words, w, 1);
      if (v != BIT_VALUE_FALSE) w = WordNumberMgr_or(words, w, one);
    }
    return NodeMgr_find_node(nodes_of(env), SymbType_is_signed_word(type) ? NUMBER_SIGNED_WORD : NUMBER_UNSIGNED_WORD,
                             NODE_PTR(w), nullptr);
  }
  invalid_code("BoolEnc_get_value_from_var_bits", __LINE__);
}

const char* BoolEnc_scalar_layer_to_bool_layer(const BoolEnc_ptr self, const char* layer_name) {
  auto* strings = (UStringMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_STRING_MGR);
  std::string name = std::string(layer_name) + "_bool";
  // The text returned comes from the string manager, not from the local `name`, which is gone once
  // the function returns.
  return UStringMgr_get_string_text(UStringMgr_find_string(strings, name.c_str()));
}

bool BoolEnc_is_bool_layer(const char* layer_name) {
  const size_t n = strlen(layer_name);
  // The length test asks for at least one character before the suffix, so "x_bool" is accepted and
  // "_bool" alone is not.
  return n >= 6 && strcmp(layer_name + n - 5, "_bool") == 0;
}

// The visitor gets code 1 before a then-branch, 2 between the branches, 0 at a leaf and 3 for each
// bit of a word. For bit1 ? b : (bit0 ? c : a) the order is 1 bit1, 0 b, 2 bit1, 1 bit0, 0 c, 2
// bit0, 0 a.
node_ptr BoolEnc_traverse_encoding(const BoolEnc_ptr self, node_ptr tree, BoolEncTraverseFn visitor, void* arg) {
  for (;;) {
    if (node_get_type(tree) == IFTHENELSE) {
      node_ptr bit = car(car(tree));
      visitor(self, 1, bit, arg);
      // The result of the then-branch is dropped. Only what the visitor returns for the last leaf
      // on the else side reaches the caller, and a word encoding gives nullptr.
      BoolEnc_traverse_encoding(self, cdr(car(tree)), visitor, arg);
      visitor(self, 2, bit, arg);
      tree = cdr(tree);
    } else if (node_get_type(tree) == UNSIGNED_WORD) {
      for (node_ptr l = car(tree); l != nullptr; l = cdr(l)) visitor(self, 3, car(l), arg);
      return nullptr;
    } else if (is_leaf_value(tree)) {
      return visitor(self, 0, tree, arg);
    } else {
      invalid_code("BoolEnc_traverse_encoding", __LINE__);
    }
  }
}

/* ------------------------------------------------------------ BitValues */

BitValues_ptr BitValues_create(BoolEnc_ptr enc, node_ptr var) {
  // Created with new because the struct holds a std::vector by value, whose constructor must run.
  // The variable should be encoded already, since the number of slots is taken from its bits at
  // this moment.
  auto* self = new BitValues_TAG;
  self->enc = enc;
  self->var = var;
  self->bits = BoolEnc_get_var_bits(enc, var);
  self->values.assign(NodeList_get_length(self->bits), BIT_VALUE_DONTCARE);
  return self;
}

void BitValues_destroy(BitValues_ptr self) {
  NodeList_destroy(self->bits);
  delete self;
}

int BitValues_get_size(const BitValues_ptr self) { return (int)self->values.size(); }
node_ptr BitValues_get_scalar_var(const BitValues_ptr self) { return self->var; }
// The list still belongs to the BitValues object and is destroyed with it, so callers must not
// free it.
NodeList_ptr BitValues_get_bits(const BitValues_ptr self) { return self->bits; }
void BitValues_reset(BitValues_ptr self) { self->values.assign(self->values.size(), BIT_VALUE_DONTCARE); }
// The index is not checked here, so it must lie between 0 and the size minus 1.
void BitValues_set(BitValues_ptr self, int index, BitValue value) { self->values[index] = value; }
BitValue BitValues_get(const BitValues_ptr self, int index) { return (BitValue)self->values[index]; }

BitValue BitValues_get_value_from_expr(const BitValues_ptr, node_ptr expr) {
  if (expr != nullptr && node_get_type(expr) == TRUEEXP) return BIT_VALUE_TRUE;
  if (expr != nullptr && node_get_type(expr) == FALSEEXP) return BIT_VALUE_FALSE;
  // Null and every expression other than the two constants end the program here, so don't care is
  // never a result of this function.
  invalid_code("BitValues_get_value_from_expr", __LINE__);
}

void BitValues_set_from_expr(BitValues_ptr self, int index, node_ptr expr) {
  self->values[index] = BitValues_get_value_from_expr(self, expr);
}

void BitValues_set_from_values_list(BitValues_ptr self, BoolEnc_ptr enc, node_ptr list) {
  // Bits missing from the list end up as don't care instead of keeping values from an earlier
  // call. If a bit occurs twice, the later pair wins.
  BitValues_reset(self);
  ExprMgr_ptr exprs = exprs_of(env_of(enc));
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  for (node_ptr l = list; l != nullptr; l = cdr(l)) {
    node_ptr pair = car(l);
    node_ptr bit;
    node_ptr value;
    // The left side is tested first, so if both sides are bits the left one is taken as the bit.
    // Only the index is used afterwards, so the list should hold bits of this object's variable
    // alone.
    if (BoolEnc_is_var_bit(enc, car(pair))) {
      bit = car(pair);
      value = cdr(pair);
    } else if (BoolEnc_is_var_bit(enc, cdr(pair))) {
      bit = cdr(pair);
      value = car(pair);
    } else {
      invalid_code("BitValues_set_from_values_list", __LINE__);
    }
    // The value is a closed boolean expression: the simplifier folds it to
    // TRUE or FALSE, and anything else is not a bit value.
    node_ptr folded = ExprMgr_simplify(exprs, st, value);
    BitValues_set_from_expr(self, BoolEnc_get_index_from_bit(enc, bit), folded);
  }
}
