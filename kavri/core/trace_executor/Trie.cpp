// A character trie: one node per character, the inserted string kept at the
// node where it ends.
#include <cstdlib>
#include <map>

#include "kavri/core/trace_executor/TraceExecutor.h"

namespace {

struct TrieNode {
  std::map<char, TrieNode*> children;
  // Null marks a node that is only a prefix: after "ab" is inserted, the node for 'a' stays null,
  // so Trie_contains answers false for "a".
  const char* data = nullptr;
};

void destroy_node(TrieNode* n, bool free_strings)
{
  for (auto& [c, child] : n->children) destroy_node(child, free_strings);
  // The kept pointers are the callers' own, so with free_strings each one must come from malloc
  // and have no other owner.
  if (free_strings && n->data != nullptr) free((void*)n->data);
  delete n;
}

void iterate(TrieNode* n, int depth, Trie_callback enter, Trie_callback leave)
{
  for (auto& [c, child] : n->children) {
    const bool ends = child->data != nullptr;
    if (enter != nullptr) enter(c, depth, ends, child->data);
    iterate(child, depth + 1, enter, leave);
    if (leave != nullptr) leave(c, depth, ends, child->data);
  }
}

}  // namespace

struct Trie_TAG {
  TrieNode* root = nullptr;
};

Trie_ptr Trie_create(void) { return new Trie_TAG{new TrieNode}; }

void Trie_insert(Trie_ptr self, const char* string)
{
  TrieNode* n = self->root;
  for (const char* p = string; *p != 0; ++p) {
    // operator[] adds a null slot for a new character, and the reference lets the new node be
    // stored in that slot directly.
    TrieNode*& child = n->children[*p];
    if (child == nullptr) child = new TrieNode;
    n = child;
  }
  // Inserting an equal string again replaces the kept pointer. The empty string lands on the root,
  // which iterate does not report.
  n->data = string;
}

bool Trie_contains(Trie_ptr self, const char* string)
{
  TrieNode* n = self->root;
  for (const char* p = string; *p != 0; ++p) {
    auto it = n->children.find(*p);
    if (it == n->children.end()) return false;
    n = it->second;
  }
  return n->data != nullptr;
}

void Trie_callback_iterate(Trie_ptr self, Trie_callback enter, Trie_callback leave)
{
  iterate(self->root, 0, enter, leave);
}

void Trie_destroy(Trie_ptr self, bool free_strings)
{
  destroy_node(self->root, free_strings);
  delete self;
}
