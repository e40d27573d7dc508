// Negation normal form: equivalence elimination and negation pushing, each
// an iterative post-order walk of the term DAG memoised per (term, bit).
#include "smt/preprocessing/nnfgenerator.h"

#include "smt/terms/termmanager.h"

namespace trux {

// Rewrites Boolean structure in two separate walks: elim_iff replaces equivalences by conjunctions
// of clauses, and push_not moves negations down to the atoms. Both treat a term whose head is not
// and, or, not or iff as an atom and leave its inside alone. They share the stack, its parallel
// vector of bits and the argument buffer, and clear the stacks and their own cache on entry, so
// one walk must finish before another starts.
bool NNFGenerator::is_connective(const Term_ *t) const
{
    const Symbol *s = t->symbol;
    return s == mgr_->and_symbol || s == mgr_->or_symbol || s == mgr_->not_symbol || s == mgr_->iff_symbol;
}

// In the partial form, bit 1 marks a term reached from the root through conjunctions alone.
template <bool partial>
const Term_ *NNFGenerator::elim_iff(const Term_ *f)
{
    iff_cache_.clear();
    stack_.clear();
    bits_.clear();
    stack_.push_back(f);
    bits_.push_back(1);
    while (!stack_.empty()) {
        const Term_ *n = stack_.back();
        uint8_t top = bits_.back();
        if (iff_cache_.count(n)) {
            stack_.pop_back();
            bits_.pop_back();
            continue;
        }
        const Term_ *image = n;
        if (is_connective(n)) {
            // In and(p, iff(q, r)) the iff inherits bit 1, while under a not or an or it gets 0
            // and will be expanded.
            uint8_t child_bit = (partial && top && n->symbol == mgr_->and_symbol) ? 1 : 0;
            args_.clear();
            bool pushed = false;
            for (uint64_t i = 0, k = n->arity(); i < k; ++i) {
                auto it = iff_cache_.find(n->children[i]);
                if (it != iff_cache_.end()) {
                    args_.push_back(it->second);
                } else {
                    stack_.push_back(n->children[i]);
                    bits_.push_back(child_bit);
                    pushed = true;
                }
            }
            // The arguments are incomplete when a child was pushed; n stays on the stack and
            // collects them afresh once its children are cached.
            if (pushed) continue;
            if (n->symbol == mgr_->iff_symbol) {
                const Term_ *a = args_[0], *b = args_[1];
                // A top-level iff with a constant on either side after conversion is kept whole.
                if (partial && top && (mgr_->is_constant(a->symbol) || mgr_->is_constant(b->symbol))) {
                    image = mgr_->make_iff(a, b);
                } else {
                    // Each side is used twice, once negated, so nested equivalences share their
                    // converted sides in the DAG instead of being converted again.
                    image = mgr_->make_and(mgr_->make_or(mgr_->make_not(a), b), mgr_->make_or(mgr_->make_not(b), a));
                }
            } else {
                image = mgr_->make_term(n->symbol, args_);
            }
        }
        stack_.pop_back();
        bits_.pop_back();
        iff_cache_[n] = image;
    }
    return iff_cache_.find(f)->second;
}

// The template body lives in this source file, so other files can link only against these two
// instantiations.
template const Term_ *NNFGenerator::elim_iff<false>(const Term_ *f);
template const Term_ *NNFGenerator::elim_iff<true>(const Term_ *f);

// An iff met under an odd number of negations (only the partial conversion
// leaves iffs behind) becomes iff(not a, b): its first argument is converted
// negated, its second positively.
const Term_ *NNFGenerator::push_not(const Term_ *f)
{
    // The polarity sits in the lowest pointer bit, which term alignment leaves zero. A term can
    // thus have two images, one as it stands and one negated.
    auto key = [](const Term_ *t, uint8_t pol) { return reinterpret_cast<uintptr_t>(t) | pol; };
    pol_cache_.clear();
    stack_.clear();
    bits_.clear();
    stack_.push_back(f);
    bits_.push_back(0);
    while (!stack_.empty()) {
        const Term_ *n = stack_.back();
        uint8_t pol = bits_.back();
        if (pol_cache_.count(key(n, pol))) {
            stack_.pop_back();
            bits_.pop_back();
            continue;
        }
        const Term_ *image;
        if (is_connective(n)) {
            const Symbol *s = n->symbol;
            args_.clear();
            bool pushed = false;
            for (uint64_t i = 0, k = n->arity(); i < k; ++i) {
                // A not flips the polarity for its child. Only the first side of an iff takes over
                // the polarity, since negating both sides would give back an equivalent of the
                // original iff.
                uint8_t cp = s == mgr_->not_symbol ? uint8_t(1 - pol) : (s == mgr_->iff_symbol && i == 1) ? 0 : pol;
                auto it = pol_cache_.find(key(n->children[i], cp));
                if (it != pol_cache_.end()) {
                    args_.push_back(it->second);
                } else {
                    stack_.push_back(n->children[i]);
                    bits_.push_back(cp);
                    pushed = true;
                }
            }
            if (pushed) continue;
            if (s == mgr_->not_symbol) {
                // The child was converted with the flipped polarity, so its image already is the
                // answer and the not disappears.
                image = args_[0];
            } else if (pol == 0) {
                image = mgr_->make_term(s, args_);
            } else if (s == mgr_->and_symbol) {
                // De Morgan: for not(and(p, not(q))) the children arrive as not(p) and q, giving
                // or(not(p), q). Just two arguments are read, so and/or must be binary here.
                image = mgr_->make_or(args_[0], args_[1]);
            } else if (s == mgr_->or_symbol) {
                image = mgr_->make_and(args_[0], args_[1]);
            } else {
                image = mgr_->make_iff(args_[0], args_[1]);
            }
        } else {
            // Negations end up here, directly on atoms.
            image = pol ? mgr_->make_not(n) : n;
        }
        stack_.pop_back();
        bits_.pop_back();
        pol_cache_[key(n, pol)] = image;
    }
    return pol_cache_.find(key(f, 0))->second;
}

} // namespace trux
