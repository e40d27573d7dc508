// Literal order, literal/term conversion and statistics of the SMT IC3 library.
#include "ic3smt/ic3types.h"

#include "smt/terms/termmanager.h"

#include <sstream>

namespace trux::ic3 {

bool tlit_lt(const TheoryLit &a, const TheoryLit &b)
{
    if (a.atom()->id != b.atom()->id) return a.atom()->id < b.atom()->id;
    return !a.negated() && b.negated();
}

TheoryLit term_to_lit(TermManager *tm, const Term_ *t)
{
    bool neg = false;
    while (t->symbol == tm->not_symbol) {
        neg = !neg;
        t = t->children[0];
    }
    return TheoryLit(t, neg);
}

const Term_ *lit_to_term(TermManager *tm, const TheoryLit &l)
{
    return l.negated() ? tm->make_not(l.atom()) : l.atom();
}

void add_stat(Stats &stats, const std::string &name, unsigned long value)
{
    stats.emplace_back(name, std::to_string(value));
}

void add_stat(Stats &stats, const std::string &name, double value)
{
    std::ostringstream s;
    s << value;
    stats.emplace_back(name, s.str());
}

} // namespace trux::ic3

#include "ic3smt/ic3solver.h"

namespace trux::ic3 {

IC3State::IC3State(uint64_t s) : seed(s) {}

IC3State::~IC3State() { delete solver; }

} // namespace trux::ic3
