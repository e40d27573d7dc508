// Bit-vector word nodes and bit selection.
#include "tarvo/core/enc/nodeWord.h"

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/WordNumberMgr.h"

// Selects bits high..low of a word, either constant or bit vector. A constant is handed to the
// word-number manager; a bit-vector node has its msb-first bit list walked and a new list built
// from the picked bits, with the width read from the right child.
int node_word_get_width(node_ptr word) { return node_get_int(cdr(word)); }

node_ptr node_word_selection(node_ptr word, node_ptr range, TarvoEnv_ptr env) {
  auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  const int high = node_get_int(car(range));
  const int low = node_get_int(cdr(range));
  const int type = node_get_type(word);

  if (type == NUMBER_UNSIGNED_WORD || type == NUMBER_SIGNED_WORD) {
    auto* words = (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
    WordNumber_ptr w = WordNumberMgr_bit_select(words, (WordNumber_ptr)car(word), high, low);
    return NodeMgr_find_node(nodes, NUMBER_UNSIGNED_WORD, NODE_PTR(w), nullptr);
  }

  const int width = node_word_get_width(word);
  if (low < 0 || high < low || high >= width) {
    ErrorMgr_internal_error(ErrorMgr_of(env), "node_word_selection: bit range out of the word");
  }
  // Bit i sits at position width - 1 - i of the msb-first list; collect
  // low..high in that order so the new list is again msb first.
  node_ptr bits = car(word);
  // With width 8 and range 5..2 this skips 8 - 1 - 5 = 2 cells (bits 7 and 6), and the next loop
  // takes the 4 cells of bits 5 to 2.
  for (int pos = 0; pos < width - 1 - high; ++pos) bits = cdr(bits);
  node_ptr picked[64];
  node_ptr* buf = (high - low + 1) <= 64 ? picked : new node_ptr[high - low + 1];
  for (int i = 0; i < high - low + 1; ++i, bits = cdr(bits)) buf[i] = car(bits);
  node_ptr list = nullptr;
  // Built from the last bit back, because each cons needs its tail first; buf[0], the highest bit,
  // ends up at the head.
  for (int i = high - low; i >= 0; --i) list = NodeMgr_find_node(nodes, CONS, buf[i], list);
  if (buf != picked) delete[] buf;
  return NodeMgr_find_node(nodes, UNSIGNED_WORD, list,
                           NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(high - low + 1), nullptr));
}
