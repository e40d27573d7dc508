// Rule-driven term rewriting. Rules are indexed by the symbol tag of the
// terms they rewrite (equalities additionally by the kind of the compared
// values) and applied bottom-up until every visited term maps to itself.
// Every rewrite is remembered in a cache that lives as long as the
// normalizer: an entry maps a term either to itself (a normal form) or to a
// different term whose own entry continues the chain. Rules must not rewrite
// in a cycle, otherwise such a chain never ends.
//
// Lifecycle: register rules, global rules and run handlers first, then
// normalise. The cache holds terms of the manager, so a normalizer must be
// discarded before the manager collects garbage.
#pragma once

#include "smt/terms/term.h"
#include "smt/utils/hashtable.h"

#include <string>
#include <vector>

namespace trux {

class TermManager;
class Logger;

class TermNormalizer {
public:
    // Class of an equality, by the type of its first argument.
    enum norm_group {
        NORM_GROUP_OTHER = 0,  // Booleans, uninterpreted sorts, rounding modes, functions
        NORM_GROUP_ARITH = 1,  // Real and Int
        NORM_GROUP_BV_FP = 2,  // bit-vectors and floating point
        NORM_GROUP_ARRAY = 3,  // arrays
    };

    // A rewrite rule for the terms whose symbol carries get_applicant().
    // operator() returns true and stores the result in *out when it rewrote
    // t; a result equal to t counts as "did not apply".
    class norm_fun {
    public:
        virtual ~norm_fun() {}
        virtual SymbolTag::tag get_applicant() = 0;
        virtual bool operator()(TermManager *mgr, const Term_ *t, const Term_ **out) const = 0;
        // The rule's name in log lines.
        virtual std::string get_signature() = 0;
        // Only consulted for rules whose applicant is EQ.
        virtual norm_group get_group() const { return NORM_GROUP_OTHER; }
    };

    // A rule applied only to the root of a full normalisation, when the
    // root's tag equals its applicant. Its results are not cached.
    class global_norm_fun : public norm_fun {
    public:
        SymbolTag::tag get_applicant() override { return SymbolTag::UNKNOWN; }
    };

    // Told when a full normalisation starts and ends, so a rule family can
    // keep state for one run. end() is not sent when the run throws.
    class session_fun {
    public:
        virtual ~session_fun() {}
        virtual void begin() {}
        virtual void end() {}
    };

    using TermCache = hsh::HashMap<const Term_ *, const Term_ *>;

    explicit TermNormalizer(TermManager *mgr);
    ~TermNormalizer();
    TermNormalizer(const TermNormalizer &) = delete;
    TermNormalizer &operator=(const TermNormalizer &) = delete;

    // Each registers an object once; the normalizer owns it from then on.
    void register_rule(norm_fun *rule);
    void register_global_rule(global_norm_fun *rule);
    void register_session_handler(session_fun *handler);

    // Uses logger (not owned, never null) from now on; the logger the
    // normalizer created itself is deleted.
    void set_logger(Logger *logger);

    // Full bottom-up normalisation; returns the normal form of t.
    const Term_ *operator()(const Term_ *t);
    // One cached rewrite step of a freshly built term; caches only changes.
    const Term_ *norm_single(const Term_ *t);

    // One rewrite step, without the cache.
    const Term_ *normalize(const Term_ *t);
    // Follows t's cache chain to its end; t itself when it has no entry.
    const Term_ *find_in_cache(const Term_ *t) const;
    // Starts a "NORM" log message at level with the normalizer's prefix.
    Logger &log(int level);

    const TermCache &cache() const { return cache_; }
    Logger *logger() const { return logger_; }

    // Group of an equality whose first argument is a.
    norm_group group_of(const Term_ *a) const;

private:
    TermManager *mgr_;
    Logger *logger_;
    bool owns_logger_;
    hsh::HashMap<SymbolTag::tag, std::vector<norm_fun *>> rules_;
    std::vector<global_norm_fun *> global_rules_;
    TermCache cache_;
    std::vector<const Term_ *> stack_;
    std::vector<const Term_ *> args_;
    hsh::HashMap<norm_group, std::vector<norm_fun *>> eq_rules_;
    std::vector<session_fun *> handlers_;
};

} // namespace trux
