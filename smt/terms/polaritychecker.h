// Records with which signs the Boolean subformulas of the asserted formulas
// occur, so that clients can ignore assignments that cannot matter (an atom
// that occurs only positively may stay false). Every change is logged on an
// undo trail; a backtrack point is one mark frame, and popping it restores
// the map exactly as it was at the matching push.
#pragma once

#include "smt/terms/term.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"

#include <utility>
#include <vector>

namespace trux {

class TermManager;

// Two-bit set: bit 0 negative, bit 1 positive.
enum Polarity : unsigned {
    POLARITY_NONE = 0,
    POLARITY_NEGATIVE = 1,
    POLARITY_POSITIVE = 2,
    POLARITY_BOTH = 3,
};

class PolarityChecker {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, true) {}
    };

    // code 0: backtrack mark; 1: t got its first entry; 2: t was positive
    // before becoming both; 3: t was negative before becoming both.
    struct UndoFrame {
        unsigned code;
        const Term_ *term;
    };

    explicit PolarityChecker(TermManager *mgr) : mgr_(mgr) {}
    PolarityChecker(const PolarityChecker &) = delete;
    PolarityChecker &operator=(const PolarityChecker &) = delete;

    void set_enabled(bool yes) { enabled_ = yes; }
    bool enabled() const { return enabled_; }

    // Records every Boolean subformula reachable through and, or, not and
    // iff; the formula itself counts as positive.
    void add_formula(const Term_ *f);
    void add_literal(const Term_ *atom, bool negated);
    // Merges p into t's entry and returns the merged polarity.
    Polarity update_polarity(const Term_ *t, Polarity p);

    // POLARITY_NONE for a term without an entry; throws for a non-Boolean.
    Polarity operator()(const Term_ *t) const;

    void push_backtrack_point() { trail_.push_back({0, nullptr}); }
    void pop_backtrack_point();

private:
    TermManager *mgr_;
    hsh::HashMap<const Term_ *, Polarity> map_;
    bool enabled_ = true;
    std::vector<UndoFrame> trail_;
    std::vector<std::pair<const Term_ *, Polarity>> stack_;
};

} // namespace trux
