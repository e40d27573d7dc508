// Linear term mapping: atoms a R b become a - b R 0 with numbers moved to
// the right-hand side, sums and products by numbers are expanded, every
// other arithmetic term is one variable; constraints over integer variables
// only are tightened (x <= 9/2 becomes x <= 4, x > 3 becomes x >= 4).
#include "smt/la/termmapper.h"

#include "smt/terms/term.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/logger.h"

#include <ostream>
#include <sstream>

namespace trux {
namespace la {

// Gives the operator of the negated constraint: not (a <= b) is a > b. A plain term has no
// relation to negate, so NONE stays NONE.
LinearTerm::op LinearTerm::invert_op(op o)
{
    switch (o) {
    case LT: return GE;
    case LE: return GT;
    case EQ: return NE;
    case NE: return EQ;
    case GE: return LT;
    case GT: return LE;
    case NONE: return NONE;
    }
    return EQ;
}

// Gives the operator that results when both sides are swapped or multiplied by a negative number:
// x <= 3 times -1 is -x >= -3. EQ and NE are symmetric and stay as they are.
LinearTerm::op LinearTerm::flip_op(op o)
{
    switch (o) {
    case LT: return GT;
    case LE: return GE;
    case EQ: return EQ;
    case NE: return NE;
    case GE: return LE;
    case GT: return LT;
    default: return EQ;
    }
}

const char *LinearTerm::op_str(op o)
{
    switch (o) {
    case LT: return "<";
    case LE: return "<=";
    // NE shares the text of EQ because to_str shows the negation itself, by wrapping the whole
    // constraint in !( ).
    case EQ:
    case NE: return "=";
    case GE: return ">=";
    case GT: return ">";
    default: return "?";
    }
}

namespace {

// Decides 0 o k, the form left when no variable remains, from the sign of k alone: for 0 <= -1 the
// sign is negative, so LE gives false.
bool zero_holds(LinearTerm::op o, const QNumber &k)
{
    int s = k.sign();
    switch (o) {
    case LinearTerm::LT: return s > 0;
    case LinearTerm::LE: return s >= 0;
    case LinearTerm::EQ: return s == 0;
    case LinearTerm::NE: return s != 0;
    case LinearTerm::GE: return s <= 0;
    case LinearTerm::GT: return s < 0;
    default: return false;
    }
}

} // namespace

// A constraint that still has a variable is neither true nor false here, and neither is a plain
// term with cmp NONE, so a false answer from is_true does not imply is_false.
bool LinearTerm::is_true() const
{
    return cmp != NONE && eq.empty() && zero_holds(cmp, constant);
}

bool LinearTerm::is_false() const
{
    return cmp != NONE && eq.empty() && !zero_holds(cmp, constant);
}

// Accepts the left sides of difference logic: x, -x, x - y and y - x. x + y, 2*x - 2*y and an
// empty left side are rejected.
bool LinearTerm::is_dl() const
{
    if (eq.size() == 1) return eq[0].coeff == 1L || eq[0].coeff == -1L;
    if (eq.size() == 2)
        return (eq[0].coeff == 1L && eq[1].coeff == -1L) || (eq[0].coeff == -1L && eq[1].coeff == 1L);
    return false;
}

std::string LinearTerm::to_str() const
{
    std::string s;
    if (cmp == NE) s += "!(";
    for (const Equation::VarCoeff &vc : eq) s += vc.coeff.to_str() + "*x" + std::to_string(vc.var) + " + ";
    if (!eq.empty()) {
        // Drops the " + " written after the last product.
        s.resize(s.size() - 3);
    } else {
        s += "0";
    }
    s += " ";
    s += op_str(cmp);
    s += " ";
    s += constant.to_str();
    if (cmp == NE) s += ")";
    return s;
}

std::ostream &operator<<(std::ostream &out, const LinearTerm &t)
{
    return out << t.to_str();
}

size_t LinearTermMapper::TEqKeyHash::operator()(const TEqKey &k) const
{
    // The pair is ordered: (a, b) and (b, a) are different keys, in agreement with TEqKey's
    // operator==.
    return static_cast<size_t>((k.lhs->id << 32) + k.rhs->id);
}

size_t LinearTermMapper::TermIdHash::operator()(const Term_ *t) const
{
    return static_cast<size_t>(t->id);
}

LinearTermMapper::LinearTermMapper(TermManager *mgr) : mgr_(mgr), logger_(new Logger), own_logger_(true) {}

LinearTermMapper::~LinearTermMapper()
{
    if (own_logger_) delete logger_;
}

// The mapper deletes only the Logger it made in its constructor. One passed in here stays the
// caller's and must live as long as the mapper logs to it.
void LinearTermMapper::set_logger(Logger *l)
{
    if (own_logger_) delete logger_;
    own_logger_ = false;
    logger_ = l;
}

bool LinearTermMapper::log_on(int level) const
{
    return logger_->verbosity() >= level && logger_->section_enabled("MAPPER");
}

Logger &LinearTermMapper::log(int level)
{
    Logger &l = (*logger_)("MAPPER") << loglevel(level);
    return l << "MAPPER - ";
}

bool LinearTermMapper::is_arith(const Term_ *t) const
{
    const Type *ty = t->symbol->get_output_type();
    return ty == mgr_->real_type || ty == mgr_->int_type;
}

// With lookup_only an unknown term yields 0; numbering starts at 1, so 0 can stand for "no
// variable". Otherwise the term takes the next number.
int LinearTermMapper::variable(const Term_ *t, bool lookup_only)
{
    auto it = term2var_.find(t);
    if (it != term2var_.end()) return it->second;
    if (lookup_only) return 0;
    int v = next_var_++;
    set_variable(v, t);
    return v;
}

// Writes both maps, which must stay inverse to each other because free_vars_upto finds the term by
// its number and then erases both entries. next_var_ is not moved here; variable moves it before
// the call.
void LinearTermMapper::set_variable(int v, const Term_ *t)
{
    var2term_[v] = t;
    term2var_[t] = v;
}

// Relations arrive only as equalities and <=, so strict ones arise in make_linear by negating a
// <=.
LinearTerm::op LinearTermMapper::get_op(const Term_ *t) const
{
    const Symbol *s = t->symbol;
    if (mgr_->is_equality(s)) return LinearTerm::EQ;
    if (s == mgr_->leq_rat_symbol || s == mgr_->leq_int_symbol) return LinearTerm::LE;
    if (is_arith(t)) return LinearTerm::NONE;
    throw error(std::string("unsupported symbol: ") + s->name);
}

// Uses a worklist of (subterm, factor) pairs instead of recursion, so deep sums do not use up the
// call stack. For 2*x + 3 <= y + 10 the left side starts with factor 1 and the right side with -1;
// the 3 adds -3 to the constant and the 10 adds 10, which gives 2*x - y <= 7.
LinearTerm LinearTermMapper::make_linear(const Term_ *t, bool negated)
{
    LinearTerm r;
    r.cmp = get_op(t);
    if (negated) r.cmp = LinearTerm::invert_op(r.cmp);
    r.term = t;
    r.negated = negated;
    std::vector<std::pair<const Term_ *, QNumber>> work;
    if (t->symbol->get_output_type() == mgr_->bool_type) {
        work.emplace_back(t->children[0], QNumber(1L));
        work.emplace_back(t->children[1], QNumber(-1L));
    } else {
        // Numbers in a plain term change sign as well, so the term's value is eq minus constant: x
        // + 3 yields eq x and constant -3.
        work.emplace_back(t, QNumber(1L));
    }
    QNumber n;
    while (!work.empty()) {
        const Term_ *u = work.back().first;
        QNumber k = work.back().second;
        work.pop_back();
        if (!is_arith(u)) throw error("unknown term type: " + u->to_str());
        const Symbol *s = u->symbol;
        if (mgr_->is_number(s, &n)) {
            r.constant -= k * n;
        } else if (s == mgr_->plus_rat_symbol || s == mgr_->plus_int_symbol) {
            work.emplace_back(u->children[0], k);
            work.emplace_back(u->children[1], k);
        } else if (s == mgr_->times_rat_symbol || s == mgr_->times_int_symbol) {
            if (mgr_->is_number(u->children[0]->symbol, &n)) {
                // Factors multiply on the way down: in 2*(3*x) the variable x is reached with 6.
                work.emplace_back(u->children[1], k * n);
            } else if (mgr_->is_number(u->children[1]->symbol, &n)) {
                work.emplace_back(u->children[0], k * n);
            } else {
                // The lookup comes first to tell a new product from a known one, so that its
                // variable enters nonlinear_vars_ only when it is created.
                int v = variable(u, true);
                if (v == 0) {
                    v = variable(u, false);
                    nonlinear_vars_.push_back(v);
                }
                r.eq.add_var(k, v);
            }
        } else {
            SymbolTag::tag tag = mgr_->get_tag(s);
            // A sum or product that gets here uses a symbol other than those tested above. It is
            // refused, because as an opaque variable it would lose its arithmetic meaning.
            if (tag == SymbolTag::PLUS || tag == SymbolTag::TIMES) throw error("unsupported term: " + u->to_str());
            r.eq.add_var(k, variable(u, false));
        }
    }
    // Stays true when no variable is left. Rounding then keeps the truth value: 0 > 1/2 becomes 0
    // >= 1, still false.
    bool all_int = true;
    for (const Equation::VarCoeff &vc : r.eq) {
        const Term_ *vt = term(vc.var);
        if (!vt || vt->symbol->get_output_type() != mgr_->int_type) {
            all_int = false;
            break;
        }
    }
    // Rounding relies on the left side taking integer values only. floor also goes down for
    // negative numbers: x > -7/2 has floor -4 and becomes x >= -3. EQ and NE keep a fractional
    // constant, and for NONE the constant is part of the term's value and must not change.
    if (all_int) {
        if (r.cmp == LinearTerm::LE) {
            r.constant = r.constant.floor();
        } else if (r.cmp == LinearTerm::GT) {
            r.cmp = LinearTerm::GE;
            r.constant = r.constant.floor() + 1L;
        }
    }
    return r;
}

// Succeeds only if the term needs no new variable. On false the new variables have been taken back
// while out still names their numbers, so out must not be used then.
bool LinearTermMapper::get_linear(const Term_ *t, LinearTerm &out)
{
    int before = next_var_;
    out = make_linear(t, false);
    if (next_var_ == before) return true;
    free_vars_upto(before);
    return false;
}

int LinearTermMapper::map_term(const Term_ *atom, bool negated, LinearTerm *out, bool record_lit)
{
    int idx = do_map_term(atom, negated, out);
    if (record_lit) map_constr_to_lit(idx, TheoryLit(atom, negated));
    return idx;
}

int LinearTermMapper::do_map_term(const Term_ *atom, bool negated, LinearTerm *out)
{
    auto it = atom2constr_.find(atom);
    if (it != atom2constr_.end()) {
        // An atom has one index per polarity, and 0 marks a polarity not mapped yet. The
        // LinearTerm is not stored, so it is rebuilt on request.
        int idx = negated ? it->second.second : it->second.first;
        if (idx != 0) {
            if (out) *out = make_linear(atom, negated);
            return idx;
        }
    }
    int idx = next_constr_++;
    if (it != atom2constr_.end()) {
        (negated ? it->second.second : it->second.first) = idx;
    } else {
        atom2constr_[atom] = negated ? std::make_pair(0, idx) : std::make_pair(idx, 0);
    }
    // With a null out the atom gets just its index; variables for its terms are created by a later
    // make_linear.
    if (out) *out = make_linear(atom, negated);
    if (log_on(2)) {
        std::string lit = negated ? "(not " + atom->to_str() + ")" : atom->to_str();
        if (out) {
            log(2) << "term: " << lit << " mapped to: " << out->to_str() << " (constr: " << idx << ")" << endlog;
        } else {
            log(2) << "term: " << lit << " mapped to: NULL (constr: " << idx << ")" << endlog;
        }
    }
    return idx;
}

// Repeated calls for the same pair return the same index. No literal is recorded for it here,
// unlike in map_term with record_lit.
int LinearTermMapper::map_teq(const TheoryEq *e, LinearTerm *out)
{
    TEqKey key{e->lhs, e->rhs};
    auto it = teq2constr_.find(key);
    int idx;
    if (it != teq2constr_.end()) {
        idx = it->second;
    } else {
        idx = next_constr_++;
        teq2constr_[key] = idx;
    }
    if (out) {
        const Term_ *atom = make_interface_equality(mgr_, e->lhs, e->rhs);
        *out = make_linear(atom, false);
        out->cmp = LinearTerm::EQ;
    }
    return idx;
}

void LinearTermMapper::map_constr_to_lit(int index, TheoryLit l)
{
    // Grows to at least twice the size: index 4 with 4 slots gives 8, index 1 with none gives 2.
    // New slots hold the null literal, which means that nothing is recorded.
    if (static_cast<size_t>(index) >= constr2lit_.size())
        constr2lit_.resize(std::max(static_cast<size_t>(index) + 1, 2 * constr2lit_.size()), TheoryLit(nullptr, false));
    constr2lit_[index] = l;
    lit2constr_[l] = index;
}

TheoryLit LinearTermMapper::constraint_to_lit(int index) const
{
    if (index >= 0 && static_cast<size_t>(index) < constr2lit_.size()) return constr2lit_[index];
    return TheoryLit(nullptr, false);
}

int LinearTermMapper::lit_to_constraint(TheoryLit l) const
{
    auto it = lit2constr_.find(l);
    return it == lit2constr_.end() ? 0 : it->second;
}

// The index must have a recorded literal, since make_linear reads the atom without a null test.
LinearTerm LinearTermMapper::linear_term(int index)
{
    TheoryLit l = constraint_to_lit(index);
    return make_linear(l.atom(), l.negated());
}

bool LinearTermMapper::is_mapped(const Term_ *atom) const
{
    return atom2constr_.find(atom) != atom2constr_.end();
}

void LinearTermMapper::unmap_term(const Term_ *atom)
{
    if (log_on(2)) log(2) << "unmapping term: " << atom->to_str() << endlog;
    auto it = atom2constr_.find(atom);
    if (it == atom2constr_.end()) return;
    int p = it->second.first, n = it->second.second;
    for (int idx : {p, n}) {
        if (idx != 0 && static_cast<size_t>(idx) < constr2lit_.size() && !(constr2lit_[idx] == TheoryLit(nullptr, false))) {
            // The slot's literal is the key into lit2constr_, so this erase has to come before the
            // slot is cleared.
            lit2constr_.erase(constr2lit_[idx]);
            constr2lit_[idx] = TheoryLit(nullptr, false);
        }
    }
    // Rewinds the counter: with p = 5 and n = 6 the next index is 5 again. Whatever was mapped
    // after this atom must be unmapped first, or its index would be handed out a second time.
    next_constr_ = p != 0 ? p : n;
    atom2constr_.erase(atom);
}

void LinearTermMapper::unmap_teq(const TheoryEq *e)
{
    if (log_on(2)) log(2) << "unmapping theory eq: " << static_cast<const void *>(e) << endlog;
    // Steps back by one without looking up the index of e, so e must be the latest mapping.
    --next_constr_;
    teq2constr_.erase(TEqKey{e->lhs, e->rhs});
}

void LinearTermMapper::free_vars_upto(int n)
{
    // Runs downward because nonlinear_vars_ is in creation order and only its back is compared.
    // With next_var_ 8 and n 5 it frees 7, 6 and 5.
    for (int v = next_var_ - 1; v >= n; --v) {
        const Term_ *t = term(v);
        // A number taken by the fresh-variable provider has no term.
        if (t) {
            var2term_.erase(v);
            term2var_.erase(t);
        }
        if (!nonlinear_vars_.empty() && nonlinear_vars_.back() == v) nonlinear_vars_.pop_back();
    }
    next_var_ = n;
}

} // namespace la
} // namespace trux
