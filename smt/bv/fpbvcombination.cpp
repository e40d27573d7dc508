#include "smt/bv/fpbvcombination.h"

#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

namespace trux {

FpBvDpllCombination::FpBvDpllCombination(TermManager *m, DpllSolver *d, Logger *l) : mgr(m), dpll(d), logger(l) {}

FpBvDpllCombination::~FpBvDpllCombination() = default;

FpBvCombListener *FpBvDpllCombination::owner(const Term_ *t) const
{
    const Type *ty = t->symbol->get_output_type();
    if (mgr->is_bv_type(ty)) return bv_listener;
    // Rounding modes belong to the floating-point side too, so that a
    // rounding-mode variable inside a bit-vector term (fp.to_sbv) has the
    // bits of the floating-point encoding. Without an owner its bits are
    // fresh: with r = RTZ and x = 2.5, (= ((_ fp.to_sbv 4) r x) #x3) is
    // answered sat when top-level propagation is off.
    if (mgr->is_fp_type(ty) || ty == mgr->fprounding_type) return fp_listener;
    return nullptr;
}

void FpBvDpllCombination::tell_term(const Term_ *t)
{
    if (!supported) throw error("FP<->BV combination unsupported by the current configuration");
    if (logger && logger->verbosity() >= 4)
        (*logger)("FPBV") << loglevel(4) << "FPBV comb - " << "telling fp<->bv interface term: " << t
                          << endlog;
    FpBvCombListener *o = owner(t);
    if (o) {
        o->fp_bv_comb_notify_tell(t);
        bv::BvLitList &bits = bits_of[t];
        o->fp_bv_comb_get_bits(t, bits);
    }
    trail.push_back(t);
}

void FpBvDpllCombination::retract_term(const Term_ *t)
{
    if (logger && logger->verbosity() >= 4)
        (*logger)("FPBV") << loglevel(4) << "FPBV comb - " << "retracting fp<->bv interface term: " << t
                          << endlog;
    FpBvCombListener *o = owner(t);
    if (o) o->fp_bv_comb_notify_retract(t);
    bits_of.erase(t);
}

void FpBvDpllCombination::get_bits(const Term_ *t, bv::BvLitList &out)
{
    auto it = bits_of.find(t);
    if (it == bits_of.end()) {
        out.clear();
        return;
    }
    if (&it->second != &out) out = it->second;
}

void FpBvDpllCombination::pop_backtrack_point()
{
    while (!trail.empty()) {
        const Term_ *t = trail.back();
        trail.pop_back();
        if (!t) break;
        retract_term(t);
    }
}

} // namespace trux
