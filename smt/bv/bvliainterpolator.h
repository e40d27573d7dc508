// Interpolants of bit-vector lemmas through linear integer arithmetic: the
// A and B literals are encoded as integer formulas, an integer solver with
// interpolation refutes them, and the integer interpolant is translated back
// and checked by a bit-vector solver. Any failing step gives no interpolant
// (null), and the caller moves on to another interpolator.
#pragma once

#include "smt/dpll/allsathook.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace trux {

class TermManager;
class Environment;
struct Term_;
struct Symbol;

namespace itp {
class TheoryAtomClassifier;
}

namespace bv {
namespace lazy {

class BvLiaEncoder;

class LiaInterpolator {
public:
    explicit LiaInterpolator(TermManager *mgr);
    ~LiaInterpolator();

    // Splits the literals (common ones go to B) and prepares the problem.
    void init(itp::TheoryAtomClassifier *c, const std::vector<TheoryLit> &lits);
    // The same over two conjunctions; the shared symbols are those
    // occurring in both.
    void init(const Term_ *a, const Term_ *b);
    // The bit-vector interpolant, or null.
    const Term_ *get_interpolant();
    bool check_bv_interpolant(const Term_ *itp);

    // Why the last get_interpolant gave null: 0 none, 1 the integer problem
    // is satisfiable, 2 the integer solver failed, 3 no translation back,
    // 4 the candidate failed the check.
    int last_failure = 0;
    // Whether the last answer was known without solving.
    bool last_ready = false;
    // The message of the integer solver's failure (last_failure 2).
    std::string last_error;

private:
    void encode_into_lia();
    // The bit-vector term of an integer interpolant, unsigned (null when
    // some part has no translation).
    const Term_ *make_bv_interpolant(const Term_ *li);
    bool common(const Term_ *t);

    TermManager *mgr;
    std::unique_ptr<Environment> lia;
    std::unique_ptr<BvLiaEncoder> encoder;
    const Term_ *enc_a = nullptr, *enc_b = nullptr;
    const Term_ *ready = nullptr;
    const Term_ *A = nullptr, *B = nullptr;
    std::set<const Symbol *> syms_a, syms_b;
};

} // namespace lazy
} // namespace bv
} // namespace trux
