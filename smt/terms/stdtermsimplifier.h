// The standard make-time simplifier: one simplification function per symbol
// tag, then one cached step of the generated rewrite rules on the result.
// The owner of a term manager creates one, installs it in the manager's
// `simplifier`, and replaces it after every garbage collection (its
// normalizer caches terms). It owns its functions and, through the
// normalizer, its rules; it does not own the logger it is given.
#pragma once

#include "smt/utils/hashtable.h"

#include "smt/terms/termmanager.h"
#include "smt/terms/termnormalizer.h"

#include <vector>

namespace trux {

class Logger;

class StdTermSimplifier : public TermSimplifier {
public:
    // A simplification function: returns the simplified application, or
    // the plain one (do_make_term) when nothing applies; never null. args
    // may be the manager's scratch list: read it before building any term.
    class simpl_fun {
    public:
        virtual ~simpl_fun() {}
        virtual const Term_ *operator()(TermManager *mgr, const Symbol *s, const std::vector<const Term_ *> &args)
        {
            return mgr->do_make_term(s, args);
        }
    };

    explicit StdTermSimplifier(TermManager *mgr);
    ~StdTermSimplifier() override;
    StdTermSimplifier(const StdTermSimplifier &) = delete;
    StdTermSimplifier &operator=(const StdTermSimplifier &) = delete;

    // Takes ownership; a second function for one tag is refused (the
    // caller keeps it) with "simplification for <tag> already registered".
    void register_simplification(SymbolTag::tag tag, simpl_fun *f);
    void register_normalization(TermNormalizer::norm_fun *rule);
    void set_logger(Logger *logger);

    const Term_ *operator()(const Symbol *s, const std::vector<const Term_ *> &args) override;

    TermNormalizer &normalizer() { return normalizer_; }

private:
    TermManager *mgr_;
    // One function per tag, owned.
    hsh::HashMap<SymbolTag::tag, simpl_fun *> table_;
    TermNormalizer normalizer_;
};

} // namespace trux
