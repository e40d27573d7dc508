// Bit-vector word nodes: UNSIGNED_WORD or SIGNED_WORD whose left child is
// the cons list of the bit expressions, most significant bit first, and
// whose right child is the NUMBER width; and bit selection on them and on
// word constants.
#pragma once

struct node;
typedef struct node* node_ptr;
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

int node_word_get_width(node_ptr word);
// Bits high..low of a word constant (an unsigned word constant) or of a
// bit-vector word node (a new unsigned word node of high - low + 1 bits).
// `range` is COLON(NUMBER high, NUMBER low) with low <= high < width.
node_ptr node_word_selection(node_ptr word, node_ptr range, TarvoEnv_ptr env);
