// Rewriter of constrained Horn clauses into a form that reads as one
// transition system: clauses outside the cone of a query go, local
// variables defined by equalities are inlined, relations defined by one
// non-recursive clause are resolved away, long bodies are cut into binary
// ones, all relations are merged into one relation with Boolean location
// bits, and clauses of the same shape are merged into one.
//
// Every pass reads an input list and writes a fresh output list; each
// keeps the set of clauses equisatisfiable with its input. Passes that
// bring clauses together (resolution, merging) rename the variables of one
// side that would otherwise be captured by the other.
#pragma once

#include "ic3smt/horn.h"
#include "smt/utils/hashtable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trux {
class Logger;
}

namespace trux::ic3 {

using HornClauses = std::vector<HornClause>;
using SymbolSet_ = hsh::HashSet<const Symbol *, Symbol_hash>;
using TermSet_ = hsh::HashSet<const Term_ *>;
using TermMap_ = hsh::HashMap<const Term_ *, const Term_ *>;

class HornRewriter {
public:
    struct Options {
        bool binary_pass = false;
        bool collapse_pass = false;
        bool single_pass = false;
        // 0: no simplification; 1: inlining, tautologies, factoring in
        // merges; 2: also elimination of non-recursive relations.
        int level = 0;
        bool coi_pass = false;
    };

    HornRewriter(Logger *logger, TermManager *tm, const Options &options, const TermMap_ &param_map);
    ~HornRewriter();
    HornRewriter(const HornRewriter &) = delete;
    HornRewriter &operator=(const HornRewriter &) = delete;

    // Runs the pipeline on clauses; the rewritten list is left in result.
    bool operator()(const HornClauses &clauses);

    bool remove_not_in_coi(const HornClauses &in, HornClauses &out);
    bool inline_locals(const HornClauses &in, HornClauses &out);
    bool remove_tautologies(const HornClauses &in, HornClauses &out);
    bool elim_nonrec(const HornClauses &in, HornClauses &out);
    bool make_binary(const HornClauses &in, HornClauses &out);
    bool make_single(const HornClauses &in, HornClauses &out);
    bool collapse(const HornClauses &in, HornClauses &out);
    bool rename_arguments(const HornClauses &in, HornClauses &out);

    bool do_inline_locals(const HornClause &in, HornClause &out);
    bool is_unsat(TermManager *tm, const Term_ *formula);
    // Depth-first post-order of the relations (a relation after the ones
    // its clauses' bodies use, except across back edges), and the targets
    // of back edges, which cut every cycle.
    void get_topo_order(const HornClauses &in, std::vector<const Symbol *> &order, SymbolSet_ *back_edges);
    bool do_resolve(const HornClause &c, const HornClause &def, HornClause &out, uint64_t &counter);
    bool do_resolve(const HornClause &c, const HornClauses &defs, HornClause &out, uint64_t &counter);
    const Symbol *get_binary_symbol(const std::vector<const Term_ *> &apps);
    const Term_ *make_loc_val(const std::vector<const Term_ *> &bits, uint64_t value);
    void do_merge(const HornClause &src, HornClause &dst, TermSet_ &dst_locals);
    void unify(const HornClause &dst, const HornClause &src, TermSet_ &dst_locals, TermMap_ &subst);
    void collect_conjuncts(const Term_ *formula, TermSet_ &out);

    // Variables of a clause: those of the constraint plus every relation
    // argument, without the relation applications themselves.
    void collect_vars(const HornClause &c, TermSet_ &out);
    size_t get_num_vars(const HornClause &c);
    size_t get_max_vars(const HornClauses &clauses);
    std::string debug_dump(const Term_ *t);

    // Called after every pass of the pipeline with the pass's name and its
    // output (for checking each step on its own); none by default.
    using PassObserver = void (*)(const char *pass, const HornClauses &out, void *data);
    void set_observer(PassObserver fn, void *data)
    {
        observer_ = fn;
        observer_data_ = data;
    }

    Logger *logger;
    TermManager *term_manager;
    Options options;
    TermMap_ param_map;
    TermSet_ dst_conjuncts, src_conjuncts;
    TermSet_ seen_terms;
    std::vector<const Term_ *> conjunct_stack;
    HornClauses result;

private:
    // Adds the uninterpreted constants of t to out.
    void term_vars(const Term_ *t, TermSet_ &out);
    const Term_ *subst(const Term_ *t, const TermMap_ &map);
    const Term_ *subst(const Term_ *t, const std::vector<const Term_ *> &from, const std::vector<const Term_ *> &to);
    // Local variables of a clause: variables of the constraint that are no
    // relation argument.
    void clause_locals(const HornClause &c, TermSet_ &out);
    Logger &log(int level);

    std::vector<bool> marks_;
    PassObserver observer_ = nullptr;
    void *observer_data_ = nullptr;
    // Numbering of renamed variables, kept across runs so that a later
    // pass never reuses a name an earlier one gave out.
    uint64_t fresh_counter_ = 0;
};

} // namespace trux::ic3
