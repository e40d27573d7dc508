// Rewrite-rule engine: rule tables, the one-step rewrite used at make time
// and the iterative bottom-up normalisation to a fixpoint.
#include "smt/terms/termnormalizer.h"

#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

namespace trux {

TermNormalizer::TermNormalizer(TermManager *mgr) : mgr_(mgr), logger_(new Logger()), owns_logger_(true) {}

TermNormalizer::~TermNormalizer()
{
    if (owns_logger_) {
        delete logger_;
    }
    // The equality table only indexes rules that are also in the rule table.
    for (auto &entry : rules_) {
        for (norm_fun *r : entry.second) {
            delete r;
        }
    }
    for (global_norm_fun *r : global_rules_) {
        delete r;
    }
    for (session_fun *h : handlers_) {
        delete h;
    }
}

void TermNormalizer::register_rule(norm_fun *rule)
{
    SymbolTag::tag a = rule->get_applicant();
    rules_[a].push_back(rule);
    if (a == SymbolTag::EQ) {
        eq_rules_[rule->get_group()].push_back(rule);
    }
}

void TermNormalizer::register_global_rule(global_norm_fun *rule) { global_rules_.push_back(rule); }

void TermNormalizer::register_session_handler(session_fun *handler) { handlers_.push_back(handler); }

void TermNormalizer::set_logger(Logger *logger)
{
    if (owns_logger_) {
        delete logger_;
        owns_logger_ = false;
    }
    logger_ = logger;
}

Logger &TermNormalizer::log(int level)
{
    return (*logger_)("NORM") << loglevel(level) << "TermNormalizer - ";
}

const Term_ *TermNormalizer::find_in_cache(const Term_ *t) const
{
    for (;;) {
        auto it = cache_.find(t);
        if (it == cache_.end() || it->second == t) {
            return t;
        }
        t = it->second;
    }
}

TermNormalizer::norm_group TermNormalizer::group_of(const Term_ *a) const
{
    const Type *T = a->symbol->get_output_type();
    if (T == mgr_->real_type || T == mgr_->int_type) {
        return NORM_GROUP_ARITH;
    }
    const auto &c = T->components;
    if (c.size() == 2 && (c[0] == mgr_->bv_ctor_type || c[0] == mgr_->fp_ctor_type)) {
        return NORM_GROUP_BV_FP;
    }
    if (c.size() == 3 && c[0] == mgr_->array_ctor_type) {
        return NORM_GROUP_ARRAY;
    }
    return NORM_GROUP_OTHER;
}

const Term_ *TermNormalizer::normalize(const Term_ *t)
{
    // Constants and variables never reach a rule.
    if (t->symbol->arity == 0) {
        return t;
    }
    SymbolTag::tag a = mgr_->get_tag(t->symbol);
    const std::vector<norm_fun *> *candidates;
    if (a == SymbolTag::EQ) {
        auto it = eq_rules_.find(group_of(t->children[0]));
        if (it == eq_rules_.end()) {
            return t;
        }
        candidates = &it->second;
    } else {
        auto it = rules_.find(a);
        if (it == rules_.end()) {
            return t;
        }
        candidates = &it->second;
    }
    for (size_t i = 0; i < candidates->size(); ++i) {
        norm_fun *r = (*candidates)[i];
        const Term_ *res = nullptr;
        // A rule answering true without a result is treated as not applying.
        if ((*r)(mgr_, t, &res) && res != nullptr && res != t) {
            Logger &l = log(3);
            if (l.printable()) {
                l << "normalizing with " << r->get_signature() << "\n"
                  << outshallowterm{mgr_, t} << " ===> " << outshallowterm{mgr_, res} << "\n";
            }
            l << endlog;
            return res;
        }
    }
    return t;
}

const Term_ *TermNormalizer::norm_single(const Term_ *t)
{
    if (cache_.find(t) != cache_.end()) {
        return find_in_cache(t);
    }
    const Term_ *t2 = normalize(t);
    if (t2 == t) {
        return t;
    }
    // The rule may have re-entered here and cached t meanwhile; overwrite.
    cache_[t] = t2;
    return t2;
}

const Term_ *TermNormalizer::operator()(const Term_ *t)
{
    log(4) << "normalizing ..." << endlog;
    for (session_fun *h : handlers_) {
        h->begin();
    }

    for (global_norm_fun *g : global_rules_) {
        SymbolTag::tag tag = mgr_->get_tag(t->symbol);
        if (g->get_applicant() != tag) {
            continue;
        }
        const Term_ *res = nullptr;
        if ((*g)(mgr_, t, &res) && res != nullptr) {
            Logger &l = log(3);
            if (l.printable()) {
                l << "normalizing with " << g->get_signature();
            }
            l << endlog;
            log(4) << " :=" << "\n"
                   << outshallowterm{mgr_, t} << " ===> " << outshallowterm{mgr_, res} << endlog;
            t = res;
        }
    }

    // Terms left over by an interrupted earlier run stay below t and are
    // finished by this loop as well.
    stack_.push_back(t);
    while (!stack_.empty()) {
        const Term_ *x = stack_.back();
        if (cache_.find(x) != cache_.end()) {
            stack_.pop_back();
            continue;
        }
        uint64_t n = x->symbol->arity;
        bool pushed = false;
        for (uint64_t i = 0; i < n; ++i) {
            if (cache_.find(x->children[i]) == cache_.end()) {
                stack_.push_back(x->children[i]);
                pushed = true;
            }
        }
        if (pushed) {
            continue;
        }

        args_.clear();
        const Term_ *y;
        if (n == 0) {
            y = normalize(x);
        } else {
            bool changed = false;
            for (uint64_t i = 0; i < n; ++i) {
                const Term_ *c = find_in_cache(x->children[i]);
                changed |= c != x->children[i];
                args_.push_back(c);
            }
            y = changed ? normalize(mgr_->make_term(x->symbol, args_)) : normalize(x);
        }
        // x stays on the stack: if y is x it is popped next round, otherwise
        // y is normalised on top of it until some term maps to itself. The
        // non-linear solver relies on this: with one rule step per term its
        // products no longer meet the products of its lemmas, and a problem
        // it proves in a second stays undecided (NaSolver tests, common
        // factors of sums of products).
        cache_[x] = y;
        stack_.push_back(y);
    }

    for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) {
        (*it)->end();
    }
    log(4) << "done normalizing" << endlog;
    return find_in_cache(t);
}

} // namespace trux
