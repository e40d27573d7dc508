// Hash-consing store of the terms of one term manager. make_term returns the
// unique node for a symbol and its children; nodes of arity 0..3 come from
// per-arity pools of exact size, larger ones from malloc. Invariants: no two
// live terms share symbol and children; ids are unique among live terms and
// a term's id exceeds its children's; a live node never changes.
#pragma once

#include "smt/terms/term.h"
#include "smt/utils/hashtable.h"

#include <cstdint>
#include <vector>

namespace trux {

// Bytes of a node with n children: the two header words and n pointers.
constexpr size_t term_node_size(size_t n) { return sizeof(Term_) + n * sizeof(const Term_ *); }

class TermBank {
public:
    struct Term_hash {
        size_t operator()(const Term_ *t) const;
    };
    struct Term_eq {
        bool operator()(const Term_ *a, const Term_ *b) const;
    };
    using Table = hsh::Hashtable<Term_ *, hsh::GetKey_identity<Term_ *>, Term_ *, Term_hash, Term_eq>;

    TermBank();
    ~TermBank();
    TermBank(const TermBank &) = delete;
    TermBank &operator=(const TermBank &) = delete;

    // children holds exactly symbol->arity terms (may be null for arity 0).
    const Term_ *make_term(const Symbol *symbol, const Term_ *const *children);
    uint64_t size() const { return terms_.size(); }
    Table::iterator begin() const { return terms_.begin(); }
    Table::iterator end() const { return terms_.end(); }
    // Frees every term whose bit in seen (indexed by id) is clear or beyond
    // the end; seen must be closed under children. Returns the number freed.
    uint64_t remove_unseen(const std::vector<bool> &seen);
    uint64_t next_id() const { return next_id_; }

private:
    Term_ *alloc_node(uint64_t n);
    void free_node(Term_ *t, uint64_t n);

    static_assert(alignof(Term_) <= MemoryPool<term_node_size(0)>::cell_alignment,
                  "pool cells are word-aligned only");
    MemoryPool<term_node_size(0)> pool0_;
    MemoryPool<term_node_size(1)> pool1_;
    MemoryPool<term_node_size(2)> pool2_;
    MemoryPool<term_node_size(3)> pool3_;
    Table terms_;
    uint64_t next_id_;
};

} // namespace trux
