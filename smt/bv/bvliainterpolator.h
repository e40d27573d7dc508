// Interpolants of bit-vector lemmas through linear integer arithmetic: the
// literals are split by side (common ones go to B), both sides are encoded
// as integer formulas in a term manager of the interpolator's own, an
// integer solver with interpolation refutes them, and the integer
// interpolant is translated back, simplified and checked by a bit-vector
// solver. Any failing step gives no interpolant (null), and the caller
// moves on to another interpolator.
#pragma once

#include "smt/dpll/allsathook.h"

#include <string>

namespace trux {

class Logger;
class StdTermSimplifier;
class TermManager;
struct Term_;

namespace itp {
class TheoryAtomClassifier;
}

namespace bv {
namespace lazy {

class BvLiaEncoder;
class BvProof;

class LiaInterpolator {
public:
    explicit LiaInterpolator(TermManager *mgr);
    ~LiaInterpolator();
    LiaInterpolator(const LiaInterpolator &) = delete;
    LiaInterpolator &operator=(const LiaInterpolator &) = delete;

    void set_logger(Logger *l) { logger = l; }
    unsigned long get_width(const Term_ *t) const;
    // Prepares a new problem: splits the literals by side and encodes
    // them, unless the answer is known without solving.
    void init(itp::TheoryAtomClassifier *c, const BvProof *p);
    // Encodes A and B; a compound term common to both sides gets one
    // integer name, equal to its encoding on each side.
    void encode_into_lia(const Term_ *A, const Term_ *B);
    // The bit-vector interpolant, or null. With use_aux, a satisfiable
    // integer problem is solved again with the bit-level definitions of
    // the operators the encoding leaves free, within a search limit.
    const Term_ *get_interpolant(bool use_aux);
    // The bit-vector term of an integer interpolant, unsigned (null when
    // some part has no translation).
    const Term_ *make_bv_interpolant(const Term_ *li);
    // Whether A implies I and I contradicts B, within a propagation limit.
    bool check_bv_interpolant(const Term_ *I);

    // Why the last get_interpolant gave null: 0 none, 1 the integer problem
    // is satisfiable (or the limited search with the definitions stopped),
    // 3 no translation back, 4 the candidate failed the check. Errors of
    // the integer solver pass to the caller.
    int last_failure = 0;
    // Whether the last answer was known without solving.
    bool last_ready = false;

private:
    void clear_problem();

    TermManager *mgr;
    Logger *logger = nullptr;
    itp::TheoryAtomClassifier *classifier = nullptr;
    TermManager *imgr = nullptr;
    StdTermSimplifier *isimp = nullptr;
    BvLiaEncoder *encoder = nullptr;
    const Term_ *enc_A = nullptr, *enc_B = nullptr;
    const Term_ *aux_A = nullptr, *aux_B = nullptr;
    const Term_ *ready = nullptr;
    const Term_ *A = nullptr, *B = nullptr;
};

} // namespace lazy
} // namespace bv
} // namespace trux
