// VMT reading: one pass of the Horn-aware SMT-LIB 2 reader, then either the
// Horn clause manager or the annotations of the terms.
#include "ic3smt/smtmodelparser.h"

#include "ic3smt/hornmanager.h"
#include "ic3smt/hornparser.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/transitionsystem.h"
#include "smt/terms/signature.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"
#include "base/Sort.h"

#include <algorithm>
#include <istream>
#include <sstream>

namespace trux::ic3 {

// The index decides, and the formula id settles equal indices, so two properties both annotated 0
// still get a fixed order: the one whose copied formula has the smaller id comes first.
bool props_lt(const SmtModelParser::ReadProperty &a, const SmtModelParser::ReadProperty &b)
{
    return a.index != b.index ? a.index < b.index : a.formula->id < b.formula->id;
}

bool statevars_lt(const std::pair<const Term_ *, const Term_ *> &a, const std::pair<const Term_ *, const Term_ *> &b)
{
    return a.first->id != b.first->id ? a.first->id < b.first->id : a.second->id < b.second->id;
}

namespace {
// A decimal integer read as a stream reads it: leading blanks skipped,
// trailing text ignored.
int parse_index(const std::string &value)
{
    std::istringstream in(value);
    int i;
    // Extraction fails on an empty value, on text such as "abc" and on a number outside the int
    // range, and each of these raises the exception. "12 x" gives 12.
    if (!(in >> i)) throw Exception("bad index value: " + value);
    return i;
}
} // namespace

SmtModelParser::SmtModelParser(Logger *logger, TermManager *tm, OptionsManager *opts)
    : logger(logger), tm(tm), opts(opts), init(tm->true_term), trans(tm->true_term)
{
}

Logger &SmtModelParser::warn() { return (*logger)("IC3") << loglevel(2) << "WARNING: "; }

bool SmtModelParser::check_true_val(const std::string &keyword, const std::string &value)
{
    // An annotation written without a value counts as set, the same as "true".
    if (value.empty() || value == "true") return true;
    warn() << "ignoring " << keyword << " annotation with value " << value << endlog;
    return false;
}

// Nothing here resets the result fields: annotated formulas are conjoined onto init and trans, and
// lists are appended to, so the fields should be as the constructor left them.
void SmtModelParser::parse(std::istream &in)
{
    // The reader's own manager, simplifying at make time and allowing the
    // Boolean arguments of the Horn reader's quantifier symbols.
    TermManager priv;
    StdTermSimplifier simplifier(&priv);
    priv.simplifier = &simplifier;
    priv.simplification_enabled = true;
    priv.bool_args_forbidden = false;
    // Locals die in reverse order: reader, then this guard, then simplifier, then priv. The guard
    // clears the pointer on normal and exceptional exits alike, so priv never outlives a
    // simplifier it still points to.
    struct Unhook {
        TermManager *tm;
        ~Unhook() { tm->simplifier = nullptr; }
    } unhook{&priv};
    Smt2HornParser reader(&priv);
    reader.parse(in);

    // Horn scripts carry no annotations to walk. mm works on tm directly, so the terms taken from
    // it need no copy, and the early return skips the sorting because the positions given to the
    // properties already ascend.
    if (reader.horn_mode) {
        ModelManager mm(tm);
        HornManager hm(logger, &mm, opts);
        hm.init(&priv, reader.clauses, reader.param_map);
        init = mm.init();
        trans = mm.trans();
        for (size_t i = 0; i < mm.statevars().size(); ++i) statevars.emplace_back(mm.statevars()[i], mm.nextstatevars()[i]);
        params = mm.params();
        predicates = mm.predicates();
        int i = 0;
        for (const Property &p : mm.properties()) properties.push_back({p.formula, p.kind, i++});
        return;
    }

    std::vector<const Term_ *> annotated;
    reader.get_annotated_terms(annotated);
    for (const Term_ *t : annotated) {
        // One copy serves all annotations of the term, so a term marked both as a property and as
        // a predicate is the same pointer in both lists.
        const Term_ *tt = tm->copy_term(&priv, t);
        for (const auto &a : *reader.get_annotations(t)) {
            const std::string &key = a.first, &value = a.second;
            if (key == ":init") {
                if (check_true_val(key, value)) init = tm->make_and(init, tt);
            } else if (key == ":trans") {
                if (check_true_val(key, value)) trans = tm->make_and(trans, tt);
            } else if (key == ":next") {
                std::string name = value;
                // Symbols are looked up without their bars: "|x'|" becomes "x'", and a lone "|"
                // becomes the empty name.
                if (!name.empty() && name.front() == '|') name = name.size() >= 2 ? name.substr(1, name.size() - 2) : "";
                const Symbol *s = priv.signature->get_symbol(name.c_str());
                // The next-state name may be undeclared in the script; it is then made in the
                // private manager with the current variable's type, so that the pair agrees in
                // type and copy_term can take it across.
                if (!s) s = priv.make_symbol(name, t->symbol->get_output_type());
                statevars.emplace_back(tt, tm->copy_term(&priv, priv.make_constant(s)));
            } else if (key == ":invar-property" || key == ":live-property") {
                properties.push_back({tt, key == ":invar-property" ? Property::INVARIANT : Property::LIVENESS,
                                      parse_index(value)});
            } else if (key == ":param") {
                if (check_true_val(key, value)) params.push_back(tt);
            } else if (key == ":predicate") {
                if (check_true_val(key, value)) predicates.push_back(tt);
            } else if (key == ":kzeno-time-var") {
                if (check_true_val(key, value)) {
                    // A second annotation raises this even when it names the same variable.
                    if (time_var) throw Exception("model can contain at most one time var");
                    time_var = tt;
                }
            } else if (key == ":kzeno-bound") {
                kzeno_bounds.emplace_back(tt, parse_index(value));
            } else {
                warn() << "ignoring annotation " << key << " with value " << value << endlog;
            }
        }
    }
    // Both orders rest on ids of the copied terms in tm, so sorting has to wait until every
    // annotation has been handled.
    sortimpl::sort(statevars.data(), statevars.size(), statevars_lt);
    sortimpl::sort(properties.data(), properties.size(), props_lt);
}

} // namespace trux::ic3
