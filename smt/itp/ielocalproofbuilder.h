// Rewrites a resolution proof into interface-equality-local form: every
// resolution step on a mixed literal (an atom of no interpolation group
// that mixes the symbols of several groups, typically an interface
// equality of theory combination) is pushed towards the leaves, until both
// of its premises are leaves or further steps on mixed literals. Each
// maximal region of mixed steps then sits on theory lemmas and is
// interpolated as one combined lemma. The rewriting does not depend on the
// A groups. Clauses of rewritten nodes are tracked as literal sets; a
// premise that already lacks the pivot makes a resolution unnecessary, so
// rewritten clauses can only get stronger.
//
// Life cycle: made for one unsatisfiable result, one make_ie_local, then
// destroyed; make_ie_local starts and ends with reset.
#pragma once

#include "smt/dpll/dpllclause.h"
#include "smt/dpll/prooflitset.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"

#include <iosfwd>
#include <vector>

namespace trux {

namespace dpll {
namespace proof {
class BooleanResolutionChain;
}
} // namespace dpll

namespace proof {
class Proof;
}

namespace itp {

class AtomClassifier;

class IeLocalProofBuilder {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, false) {}
    };

    explicit IeLocalProofBuilder(AtomClassifier *c) : classifier(c) {}
    // A make_ie_local left by an error keeps the chains it made: they are
    // released here, else they would never be freed (a proof with a node of
    // unknown kind above a rewritten sub-proof).
    ~IeLocalProofBuilder() { reset(); }
    IeLocalProofBuilder(const IeLocalProofBuilder &) = delete;
    IeLocalProofBuilder &operator=(const IeLocalProofBuilder &) = delete;

    // The ie-local version of the proof, with one reference for the caller;
    // null when the rewritten proof is a single leaf.
    dpll::proof::BooleanResolutionChain *make_ie_local(dpll::proof::BooleanResolutionChain *root);
    void reset();

    bool must_raise(dpll::Lit l) const;
    // Writes a proof to standard output, one node per line, shared nodes by
    // number (a debugging aid).
    void log_proof(proof::Proof *p, int indent);

private:
    using Proof = proof::Proof;
    using Chain = dpll::proof::BooleanResolutionChain;

    void find_subproofs_to_rewrite(Chain *root, std::vector<Proof *> &out);
    void do_make_ie_local(Proof *s);
    Proof *make_binary(Proof *s);
    Proof *do_raise(Proof *p);
    Proof *stitch(Proof *x, dpll::Lit p, Proof *y, Proof *replaced);
    Chain *new_res(Proof *start);
    Proof *get_raised(Proof *p);
    void set_raised(Proof *p, Proof *r);
    static Proof *get_first(Chain *c);
    static Proof *get_second(Chain *c);
    static dpll::Lit get_pivot(Chain *c);
    void build_lit_set(Proof *p);
    void update_lit_set(Proof *p, const dpll::Clause &c);
    void update_lit_set(Proof *source, Proof *target);
    void remove_pivot_from_lit_set(Proof *p, dpll::Lit l);
    bool has_lit(Proof *p, dpll::Lit l) { return lit_sets[p].find(l); }
    bool lit_is_removed(Proof *p, dpll::Lit l) { return !has_lit(p, l); }
    bool lit_set_contained(Proof *n, Proof *x, dpll::Lit p, Proof *y);
    static bool is_binary_chain(Proof *p);
    void do_log_proof(Proof *p, int depth, hsh::HashMap<Proof *, int> &numbers, int &counter);
    void log_lit(std::ostream &out, dpll::Lit l, bool pivot);

    AtomClassifier *classifier;
    hsh::HashMap<Proof *, proof::ProofLitSet> lit_sets;
    hsh::HashMap<Proof *, Proof *> rewrite_map;
    hsh::HashMap<Proof *, Proof *> raised_map;
    hsh::HashMap<Proof *, Proof *> binary_map;
    // The chains made by new_res and the last chain of every binary copy,
    // each with its creation reference.
    std::vector<Proof *> created_chains;
};

} // namespace itp
} // namespace trux
