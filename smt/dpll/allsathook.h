// All-SAT callback interface. A reported model is a list of theory
// literals: one word holding the atom term with bit 0 set when negated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trux {

struct Term_;

class TheoryLit {
public:
    TheoryLit() : word_(0) {}
    TheoryLit(const Term_ *atom, bool negated)
        : word_(reinterpret_cast<uintptr_t>(atom) | (negated ? 1u : 0u))
    {
    }
    const Term_ *atom() const { return reinterpret_cast<const Term_ *>(word_ & ~uintptr_t(1)); }
    bool negated() const { return word_ & 1u; }
    bool operator==(const TheoryLit &o) const { return word_ == o.word_; }
    bool operator!=(const TheoryLit &o) const { return word_ != o.word_; }
    // Literals order by their word, as they hash.
    bool operator<(const TheoryLit &o) const { return word_ < o.word_; }
    TheoryLit operator~() const { return TheoryLit(atom(), !negated()); }
    uintptr_t word() const { return word_; }
    size_t hash() const { return static_cast<size_t>(word_); }

private:
    uintptr_t word_;
};

class AllSatModelFoundHook {
public:
    virtual ~AllSatModelFoundHook() {}
    // One model; false stops the enumeration.
    virtual bool operator()(const std::vector<TheoryLit> &) const { return true; }
    virtual bool has_new_clauses() const { return false; }
    virtual void get_new_clause(std::vector<TheoryLit> &) const {}
};

} // namespace trux
