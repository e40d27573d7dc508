// Clause blocks: allocation, reference counting and the text form.
#include "smt/dpll/dpllclause.h"

#include "smt/utils/exception.h"

#include <cstdlib>

namespace trux {

std::ostream &operator<<(std::ostream &out, lbool b)
{
    if (b == l_True) return out << "l_True";
    if (b == l_False) return out << "l_False";
    // Reached for 2 and for 3 alike, because the comparison treats every value with bit 1 set as
    // equal. Flipping l_Undef with ^ true gives 3, which still prints as l_Undef.
    return out << "l_Undef";
}

namespace dpll {

std::ostream &operator<<(std::ostream &out, Lit l)
{
    // Literal 7 prints as ~3, literal 6 as 3.
    if (sign(l)) out << '~';
    return out << num_text(var(l));
}

std::ostream &operator<<(std::ostream &out, LitText l) { return operator<<(out, l.lit); }

std::ostream &operator<<(std::ostream &out, LitsText l)
{
    for (size_t i = 0; i < l.n; ++i) {
        if (i) out << ' ';
        operator<<(out, l.lits[i]);
    }
    return out;
}

Clause *Clause_new(bool extended, int number, const Lit *lits, size_t n, bool learnt, bool tlemma)
{
    // The size shares its word with the LBD and has 24 bits; a longer clause would spill into the
    // LBD.
    if (n > MAX_CLAUSE_SIZE) {
        throw Exception("max clause size exceeded (size: ", false)
            << n << ", max: " << MAX_CLAUSE_SIZE << ")";
    }
    // An extended clause of 3 literals takes 9 words, 36 bytes; a plain one takes 7.
    size_t words = n + (extended ? 6 : 4);
    void *mem = std::malloc(words * sizeof(uint32_t));
    if (!mem) throw std::bad_alloc();
    uint32_t *w = static_cast<uint32_t *>(mem);
    w[0] = static_cast<uint32_t>(n);
    if (n) std::memcpy(w + 1, lits, n * sizeof(Lit));
    w[n + 2] = 1u | (learnt ? (1u << 30) : 0u) | (tlemma ? (1u << 31) : 0u);
    if (extended) {
        w[n + 4] = 0;
        w[n + 5] = static_cast<uint32_t>(-1);
    }
    // Number 5 in an extended clause is stored as 11, and id() shifts it back to 5. This word and
    // the scope variable must be written before calc_abstraction, which reads both.
    w[n + 1] = (extended ? 1u : 0u) | (static_cast<uint32_t>(number) << 1);
    Clause *c = reinterpret_cast<Clause *>(w);
    if (learnt) {
        w[n + 3] = 0; // activity 0.0f
    } else {
        c->calc_abstraction();
    }
    return c;
}

void Clause::calc_abstraction()
{
    uint32_t a = 0;
    int skip = scope_var();
    for (Lit l : *this) {
        // Variables 3 and 35 share bit 3, so a set bit only hints at a variable while a clear bit
        // rules it out. A skip value of -1 matches no variable.
        if (var(l) != skip) a |= 1u << (var(l) & 31);
    }
    w()[size() + 3] = a;
}

void Clause::destroy()
{
    uint32_t &rc = w()[size() + 2];
    // The mask keeps the learnt and theory-lemma flags out of the count. Past this test the count
    // is at least 2, so the decrement cannot borrow from them.
    if ((rc & 0x3FFFFFFFu) <= 1) {
        std::free(this);
        return;
    }
    --rc;
}

std::ostream &operator<<(std::ostream &out, const Clause &c)
{
    static const char *const states = "ANILD";
    out << 'C' << num_text(c.id());
    if (c.learnt()) out << 'L';
    if (c.tlemma()) out << 'T';
    out << '(';
    for (uint32_t i = 0; i < c.size(); ++i) {
        if (i) out << ' ';
        operator<<(out, c[i]);
    }
    out << " S:";
    // A plain clause has no preprocessor words, so reading the state would run past its block; it
    // prints as state 0, the letter A.
    uint32_t st = c.extended() ? c.pp_state() : 0;
    if (st < 5) out << states[st]; // an unknown state shows no letter
    out << " L:" << num_text(c.scope_var()) << " lrnt:" << (c.learnt() ? '1' : '0') << ')';
    return out;
}

} // namespace dpll
} // namespace trux
