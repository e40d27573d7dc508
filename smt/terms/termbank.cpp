// Hash-consed term store: lookup-or-create, and collection by a seen set.
#include "smt/terms/termbank.h"

#include "base/Sort.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace trux {

size_t TermBank::Term_hash::operator()(const Term_ *t) const
{
    uint64_t h = t->symbol->id;
    for (uint64_t i = 0, n = t->symbol->arity; i < n; ++i) {
        h ^= (h << 6) + (h >> 2) + t->children[i]->id;
    }
    return h;
}

// Children are compared by id. remove_unseen takes terms out by decreasing
// id, so every child a comparison reads is still intact.
bool TermBank::Term_eq::operator()(const Term_ *a, const Term_ *b) const
{
    if (a->symbol != b->symbol) {
        return false;
    }
    for (uint64_t i = 0, n = a->symbol->arity; i < n; ++i) {
        if (a->children[i]->id != b->children[i]->id) {
            return false;
        }
    }
    return true;
}

TermBank::TermBank()
    : pool0_(1024, 1.0f, 0), pool1_(1024, 1.0f, 0), pool2_(1024, 1.0f, 0), pool3_(1024, 1.0f, 0),
      next_id_(1)
{
}

TermBank::~TermBank()
{
    for (Term_ *t : terms_) {
        if (t->symbol->arity > 3) {
            std::free(t);
        }
    }
    // Pool chunks go with the pools.
}

Term_ *TermBank::alloc_node(uint64_t n)
{
    switch (n) {
    case 0: return static_cast<Term_ *>(pool0_.allocate());
    case 1: return static_cast<Term_ *>(pool1_.allocate());
    case 2: return static_cast<Term_ *>(pool2_.allocate());
    case 3: return static_cast<Term_ *>(pool3_.allocate());
    default:
        if (n > (SIZE_MAX - sizeof(Term_)) / sizeof(const Term_ *)) {
            throw std::bad_alloc();
        }
        {
            void *p = std::malloc(sizeof(Term_) + n * sizeof(const Term_ *));
            if (!p) {
                throw std::bad_alloc();
            }
            return static_cast<Term_ *>(p);
        }
    }
}

void TermBank::free_node(Term_ *t, uint64_t n)
{
    switch (n) {
    case 0: pool0_.release(t); break;
    case 1: pool1_.release(t); break;
    case 2: pool2_.release(t); break;
    case 3: pool3_.release(t); break;
    default: std::free(t); break;
    }
}

const Term_ *TermBank::make_term(const Symbol *symbol, const Term_ *const *children)
{
    uint64_t n = symbol->arity;
    Term_ *node = alloc_node(n);
    new (node) Term_(0, symbol);
    for (uint64_t i = 0; i < n; ++i) {
        node->set_child(i, children[i]);
    }
    std::pair<Table::iterator, bool> r;
    try {
        r = terms_.insert(node);
    } catch (...) {
        free_node(node, n);
        throw;
    }
    if (!r.second) {
        free_node(node, n);
        return *r.first;
    }
    node->id = next_id_++;
    return node;
}

// Removal order of remove_unseen: decreasing id.
static bool term_remove_lt(const Term_ *a, const Term_ *b)
{
    return a->id > b->id;
}

uint64_t TermBank::remove_unseen(const std::vector<bool> &seen)
{
    std::vector<Term_ *> dead;
    uint64_t max_id = 0;
    bool any = false;
    for (Term_ *t : terms_) {
        if (t->id < seen.size() && seen[t->id]) {
            if (!any || t->id > max_id) max_id = t->id;
            any = true;
        } else {
            dead.push_back(t);
        }
    }
    // Parents before children: a term's hash and equality read its
    // children's ids, and a freed node's first word is overwritten.
    sortimpl::sort(dead.data(), dead.size(), term_remove_lt);
    for (Term_ *t : dead) {
        uint64_t n = t->symbol->arity;
        terms_.erase(t);
        free_node(t, n);
    }
    next_id_ = any ? max_id + 1 : 1;
    return dead.size();
}

} // namespace trux
