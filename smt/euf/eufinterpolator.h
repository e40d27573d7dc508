// Craig interpolants for conflicts of the congruence closure.
#pragma once

#include "smt/euf/eufproof.h"
#include "smt/utils/exception.h"

#include <utility>

namespace trux {

class TermManager;

namespace itp {
class TheoryAtomClassifier;
class EqItpMap;
} // namespace itp

namespace euf {

class Solver;

class Interpolator {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, true) {}
    };

    Interpolator(TermManager *mgr, Solver *solver);
    ~Interpolator();
    Interpolator(const Interpolator &) = delete;
    Interpolator &operator=(const Interpolator &) = delete;

    const Term_ *get_interpolant(itp::TheoryAtomClassifier *c, EqProof *p);
    std::pair<proof::Proof *, proof::Proof *> split_mixed_proof(itp::TheoryAtomClassifier *c, EqProof *p,
                                                                itp::EqItpMap &m);

private:
    TermManager *mgr;
    Solver *solver;
};

} // namespace euf
} // namespace trux
