// The make-time simplifier: tag -> function table and the rule step.
#include "smt/terms/stdtermsimplifier.h"

#include "smt/termsimplifications/termsimpl.h"

namespace trux {

// Registration calls back into this object, so it runs in the body, once table_ and normalizer_
// exist.
StdTermSimplifier::StdTermSimplifier(TermManager *mgr) : mgr_(mgr), table_(31), normalizer_(mgr)
{
    try {
        termsimpl::register_standard_simplifications(mgr, this);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the functions already stored
        // are deleted here.
        for (auto &e : table_) delete e.second;
        throw;
    }
}

StdTermSimplifier::~StdTermSimplifier()
{
    for (auto &e : table_) {
        delete e.second;
    }
}

void StdTermSimplifier::register_simplification(SymbolTag::tag tag, simpl_fun *f)
{
    // Throwing before the store leaves f with the caller.
    if (table_.find(tag) != table_.end()) {
        throw Exception("simplification for " + SymbolTag::to_str(tag) + " already registered", true);
    }
    table_[tag] = f;
}

void StdTermSimplifier::register_normalization(TermNormalizer::norm_fun *rule) { normalizer_.register_rule(rule); }

void StdTermSimplifier::set_logger(Logger *logger) { normalizer_.set_logger(logger); }

// Applies the function for the tag, or builds the plain application if there is none, then passes
// the result through the rewrite rules. Without arguments it returns null and simplifies nothing.
const Term_ *StdTermSimplifier::operator()(const Symbol *s, const std::vector<const Term_ *> &args)
{
    if (args.empty()) {
        return nullptr;
    }
    auto it = table_.find(mgr_->get_tag(s));
    const Term_ *r = it != table_.end() ? (*it->second)(mgr_, s, args) : mgr_->do_make_term(s, args);
    return normalizer_.norm_single(r);
}

} // namespace trux
