// The record of every replacement made while preprocessing asserted
// formulas. Steps are stored in push order; a null entry is a backtrack
// mark. Popping a mark undoes and frees the steps above it, newest first;
// destroying the stack frees every step without undoing it.
//
//   push_backtrack_point   push_rewrite*   pop_backtrack_point
//   [ ... ] ----------> [ ... 0 ] -----> [ ... 0 s1 s2 ] ------> [ ... ]
//                                            (s2.undo, s2.destroy, s1.undo, s1.destroy)
#pragma once

#include <cstddef>
#include <vector>

namespace trux {

struct Term_;

// One preprocessing rewrite: src was replaced by dst. The model store gives
// src the value of dst (or, for an ad-hoc step, fixes the inputs of dst).
class RewriteStep {
public:
    virtual ~RewriteStep() {}
    // Reverts the rewrite inside the stage that made it; called once, just
    // before a pop discards the step.
    virtual void undo() = 0;
    virtual const Term_ *src() const = 0;
    virtual const Term_ *dst() const = 0;
    virtual RewriteStep *new_copy() const = 0;
    virtual void destroy() = 0;
    virtual bool is_adhoc() const { return false; }
    virtual bool is_active() const { return true; }
};

class RewriteStack {
public:
    using Steps = std::vector<RewriteStep *>;

    // Forward iteration over the steps, oldest first, marks skipped.
    class iterator {
    public:
        iterator(const Steps &s, size_t i) : steps(&s), index(i)
        {
            adjust();
            set_cur();
        }
        void adjust()
        {
            while (index < steps->size() && !(*steps)[index]) ++index;
        }
        void set_cur()
        {
            if (index < steps->size()) cur = (*steps)[index];
        }
        iterator &operator++()
        {
            ++index;
            adjust();
            set_cur();
            return *this;
        }
        iterator operator++(int)
        {
            iterator old(*steps, index);
            ++*this;
            return old;
        }
        RewriteStep *operator*() const { return cur; }
        bool operator==(const iterator &o) const { return steps == o.steps && index == o.index; }
        bool operator!=(const iterator &o) const { return !(*this == o); }

        const Steps *steps;
        size_t index;
        RewriteStep *cur = nullptr;
    };

    RewriteStack() = default;
    ~RewriteStack();
    RewriteStack(const RewriteStack &) = delete;
    RewriteStack &operator=(const RewriteStack &) = delete;

    // Stores a copy of step; the caller keeps its own object. Nothing is
    // stored while the stack is muted.
    void push_rewrite(const RewriteStep &step)
    {
        if (!muted_) steps_.push_back(step.new_copy());
    }

    // Mutes a stack (null allowed) for its lifetime: the model store runs
    // the preprocessing normaliser over formulas to evaluate them, and the
    // rewrites it makes then are no steps of the preprocessing (kept, they
    // would be replayed by every later model, before the steps that give
    // their inputs values).
    class Mute {
    public:
        explicit Mute(RewriteStack *s) : stack(s)
        {
            if (stack) ++stack->muted_;
        }
        ~Mute()
        {
            if (stack) --stack->muted_;
        }
        Mute(const Mute &) = delete;
        Mute &operator=(const Mute &) = delete;

    private:
        RewriteStack *stack;
    };
    void push_backtrack_point() { steps_.push_back(nullptr); }
    // Undoes and frees the steps above the topmost mark, newest first, and
    // removes the mark; without a mark, every step.
    void pop_backtrack_point();

    iterator begin() const { return iterator(steps_, 0); }
    iterator end() const { return iterator(steps_, steps_.size()); }
    // Entries, marks included.
    size_t size() const { return steps_.size(); }

private:
    Steps steps_;
    int muted_ = 0;
};

} // namespace trux
