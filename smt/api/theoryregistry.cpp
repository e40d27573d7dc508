// The table of theories and the checks that refuse formulas and logics
// whose theories are not built.
#include "smt/api/theoryregistry.h"

#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"

#include <vector>

namespace trux {

namespace {

// Indexed by the numeric value of TheoryKind, so the rows must stay in the order of the enum. The
// flags are only starting values, which set_theory_available can change at run time.
TheoryEntry table[static_cast<int>(TheoryKind::NUM_KINDS)] = {
    {"uninterpreted functions", true, nullptr},
    {"linear real arithmetic", true, nullptr},
    {"linear integer arithmetic", true, nullptr},
    {"non-linear arithmetic", true, nullptr},
    {"bit-vectors", true, nullptr},
    {"floating point", true, nullptr},
    {"arrays", true, nullptr},
    {"quantifiers", false, nullptr},
};

// Maps a sort to its theory. Sorts that match no test, such as Bool or a declared sort, fall
// through to UF.
TheoryKind of_type(const TermManager &mgr, const Type *t)
{
    if (t == mgr.int_type) {
        return TheoryKind::LIA;
    }
    if (t == mgr.real_type) {
        return TheoryKind::LRA;
    }
    if (mgr.is_bv_type(t)) {
        return TheoryKind::BV;
    }
    if (mgr.is_fp_type(t) || t == mgr.fprounding_type) {
        return TheoryKind::FP;
    }
    // An array sort has three components with the array constructor first; testing the size
    // beforehand keeps the access to components[0] in bounds.
    if (t->components.size() == 3 && t->components[0] == mgr.array_ctor_type) {
        return TheoryKind::AX;
    }
    return TheoryKind::UF;
}

} // namespace

// k must be a real kind. NUM_KINDS is the table's size and would index one past its end.
const TheoryEntry &theory_entry(TheoryKind k)
{
    return table[static_cast<int>(k)];
}

bool theory_available(TheoryKind k)
{
    return theory_entry(k).available;
}

// Changes process-wide state: later formula and logic checks, for whichever environment, see the
// new setting. The attach function is replaced along with the flag.
void set_theory_available(TheoryKind k, bool on, TheoryAttach attach)
{
    table[static_cast<int>(k)].available = on;
    table[static_cast<int>(k)].attach = attach;
}

// Classifies a term by its top symbol, looking at direct children only where the symbol alone does
// not decide. Deeper subterms are not examined; check_formula covers them by walking the formula.
TheoryKind theory_of_term(const TermManager &mgr, const Term_ *t)
{
    const Symbol *s = t->symbol;
    SymbolTag::tag tag = mgr.get_tag(s);
    switch (tag) {
    case SymbolTag::TRUE:
    case SymbolTag::FALSE:
    case SymbolTag::AND:
    case SymbolTag::OR:
    case SymbolTag::NOT:
    case SymbolTag::IFF:
        return TheoryKind::UF;
    case SymbolTag::FORALL:
    case SymbolTag::EXISTS:
        return TheoryKind::QUANT;
    case SymbolTag::PI:
    case SymbolTag::EXP:
    case SymbolTag::SIN:
    case SymbolTag::LOG:
    case SymbolTag::POW:
    case SymbolTag::ASIN:
        return TheoryKind::NA;
    // A product is linear when either factor is a numeral: 3 * x goes by its sort to LIA or LRA,
    // while x * y is NA.
    case SymbolTag::TIMES: {
        QNumber q;
        bool linear = mgr.is_number(t->children[0]->symbol, &q) || mgr.is_number(t->children[1]->symbol, &q);
        if (!linear) {
            return TheoryKind::NA;
        }
        return of_type(mgr, s->get_output_type());
    }
    // Only the divisor matters: x / 2 is linear, 2 / x is not.
    case SymbolTag::DIVIDE: {
        QNumber q;
        return mgr.is_number(t->children[1]->symbol, &q) ? TheoryKind::LRA : TheoryKind::NA;
    }
    case SymbolTag::FLOOR:
    case SymbolTag::INT_MOD_CONGR:
        return TheoryKind::LIA;
    case SymbolTag::LEQ:
    case SymbolTag::EQ:
    case SymbolTag::PLUS:
        // The arithmetic versions have symbols of their own. Other equalities go by the sort of
        // their first argument, so an equality between bit-vectors is BV.
        if (s == mgr.leq_rat_symbol || s == mgr.eq_rat_symbol || s == mgr.plus_rat_symbol) {
            return TheoryKind::LRA;
        }
        if (s == mgr.leq_int_symbol || s == mgr.eq_int_symbol || s == mgr.plus_int_symbol) {
            return TheoryKind::LIA;
        }
        return of_type(mgr, t->children[0]->symbol->get_output_type());
    case SymbolTag::ITE:
        return of_type(mgr, s->get_output_type());
    case SymbolTag::INT_FROM_UBV:
    case SymbolTag::INT_FROM_SBV:
    case SymbolTag::INT_TO_BV:
        return TheoryKind::BV;
    case SymbolTag::UNKNOWN:
        break;
    default:
        // These range tests depend on the order of the SymbolTag enum. A tag with no case above
        // and outside both ranges ends up as FP, so a new tag needs its own case or a place inside
        // the right range.
        if (tag >= SymbolTag::BV_CONCAT && tag <= SymbolTag::BV_SEXT) {
            return TheoryKind::BV;
        }
        if (tag >= SymbolTag::ARRAY_READ && tag <= SymbolTag::ARRAY_CONST) {
            return TheoryKind::AX;
        }
        return TheoryKind::FP;
    }
    // Uninterpreted symbols, numerals, variables: by their sort (and, for a
    // function, the sorts of its arguments).
    if (s->name[0] == '\'') {
        return TheoryKind::QUANT;
    }
    TheoryKind k = of_type(mgr, s->get_output_type());
    // A function whose result sort is UF may still take arguments from another theory: f from Int
    // to a declared sort is LIA. The first such argument decides. If the result sort already names
    // a theory, the arguments are not looked at.
    if (k == TheoryKind::UF && s->arity > 0) {
        for (uint64_t i = 0; i < s->arity; ++i) {
            TheoryKind a = of_type(mgr, t->children[i]->symbol->get_output_type());
            if (a != TheoryKind::UF) {
                return a;
            }
        }
    }
    return k;
}

// Returns an empty string when the logic is accepted, otherwise the message for the user. The name
// is cut into known parts, and the theories they need are then checked against the table.
std::string check_logic(const std::string &logic)
{
    if (logic == "ALL" || logic == "HORN") {
        return std::string();
    }
    std::string rest = logic;
    std::vector<TheoryKind> need;
    if (rest.rfind("QF_", 0) == 0) {
        rest = rest.substr(3);
    } else {
        // Without the QF_ prefix a logic admits quantifiers, so plain "LRA" is refused for as long
        // as the quantifier entry is unavailable.
        need.push_back(TheoryKind::QUANT);
    }
    // Theory letters, longest first: A, UF, BV, FP(LRA) and one arithmetic
    // part (IDL, RDL, LIA, LRA, LIRA, NIA, NRA, NIRA).
    struct Part {
        const char *text;
        std::vector<TheoryKind> kinds;
    };
    // The first matching prefix wins, so AX and ABV must come before A. NUM_KINDS marks parts that
    // are recognised but not supported, and UF adds no requirement.
    static const std::vector<Part> parts = {
        {"AX", {TheoryKind::AX}},   {"ABV", {TheoryKind::AX, TheoryKind::BV}},
        {"A", {TheoryKind::AX}},    {"UF", {}},
        {"BV", {TheoryKind::BV}},   {"FP", {TheoryKind::FP}},
        {"DT", {TheoryKind::NUM_KINDS}}, {"S", {TheoryKind::NUM_KINDS}},
        {"LIRA", {TheoryKind::LIA, TheoryKind::LRA}}, {"NIRA", {TheoryKind::NA}},
        {"IDL", {TheoryKind::LIA}}, {"RDL", {TheoryKind::LRA}},
        {"LIA", {TheoryKind::LIA}}, {"LRA", {TheoryKind::LRA}},
        {"NIA", {TheoryKind::NA}},  {"NRA", {TheoryKind::NA}},
    };
    // Each match removes a non-empty prefix, so the loop ends. "QF_AUFLIA" loses QF_, then A, UF
    // and LIA in turn, leaving AX and LIA in need.
    while (!rest.empty()) {
        bool found = false;
        for (const Part &p : parts) {
            std::string t = p.text;
            if (rest.rfind(t, 0) == 0) {
                need.insert(need.end(), p.kinds.begin(), p.kinds.end());
                rest = rest.substr(t.size());
                found = true;
                break;
            }
        }
        if (!found) {
            return "unknown logic " + logic;
        }
    }
    for (TheoryKind k : need) {
        // This test has to come before theory_available, which would read past the table for
        // NUM_KINDS.
        if (k == TheoryKind::NUM_KINDS) {
            return "logic " + logic + " is not supported";
        }
        if (!theory_available(k)) {
            return "logic " + logic + " is not supported yet: it needs " + theory_entry(k).name;
        }
    }
    return std::string();
}

namespace {

// While false, formulas with a logarithm, power or arc sine are refused. Only the formula check
// consults it; check_logic does not.
bool transcendentals = false;

// Exponential, sine and pi (with cosine and tangent, written with sine)
// are decided by the non-linear solver; logarithm, power and arc sine, and
// the functions written with them (roots, arc cosine, arc tangent), have no
// decision procedure: read as free functions they would give models that
// are no models, so formulas with them are refused.
bool is_transcendental(const TermManager &mgr, const Term_ *t)
{
    switch (mgr.get_tag(t->symbol)) {
    case SymbolTag::LOG:
    case SymbolTag::POW:
    case SymbolTag::ASIN:
        return true;
    default:
        return false;
    }
}

// Visitor that stops at the first unsupported term and leaves the reason in message. An empty
// message after the walk means nothing was refused.
struct FormulaChecker {
    const TermManager &mgr;
    std::string message;
    int visit(const Term_ *t, bool preorder)
    {
        // Terms are judged on the way down; the second call, after the children, has nothing left
        // to do.
        if (!preorder) {
            return DESCEND;
        }
        TheoryKind k = theory_of_term(mgr, t);
        // Needed in addition to the availability test below: these operators are classed as NA,
        // whose table entry can be available, and would then pass.
        if (k == TheoryKind::NA && !transcendentals && is_transcendental(mgr, t)) {
            SmtLib2TermPrinter p(const_cast<TermManager *>(&mgr), nullptr, "", "", false, nullptr);
            message = "unsupported operator " + p.to_smtlib(t->symbol) +
                      ": the solver decides exp, sin, cos, tan and pi, not logarithms, powers, roots nor "
                      "inverse trigonometric functions";
            return STOP;
        }
        if (!theory_available(k)) {
            SmtLib2TermPrinter p(const_cast<TermManager *>(&mgr), nullptr, "", "", false, nullptr);
            std::string what;
            // For an operator the name says enough. For other symbols the sort is what brought in
            // the missing theory, so the message shows it as well.
            if (mgr.is_interpreted(t->symbol) || mgr.is_number(t->symbol)) {
                what = "operator " + p.to_smtlib(t->symbol);
            } else {
                what = "symbol " + p.to_smtlib(t->symbol) + " of sort " + p.type_to_smtlib(t->symbol->get_output_type());
            }
            message = "unsupported " + what + ": " + theory_entry(k).name + " is not supported yet";
            return STOP;
        }
        return DESCEND;
    }
};

} // namespace

void set_transcendentals_available(bool on) { transcendentals = on; }
bool transcendentals_available() { return transcendentals; }

// Returns the empty string when the formula is accepted, like check_logic. The visitor holds a
// pointer to c, so c has to outlive the walk, and the message is read from it afterwards.
std::string check_formula(const TermManager &mgr, const Term_ *formula)
{
    FormulaChecker c{mgr, std::string()};
    TermVisitor<FormulaChecker> v(&c);
    v.visit(formula, true);
    return c.message;
}

} // namespace trux
