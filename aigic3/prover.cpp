// Algorithm names and the engine registry.
#include "aigic3/prover.h"

#include <map>

namespace grendal {

std::vector<std::string> Prover::getnames() {
    return {"ic3",         "aic3",         "bmc",     "ind",     "itp",      "itps",     "dar",
            "avy",         "paramic3",     "parambmc", "parambmcic3", "l2s-paramic3", "l2s-ic3",
            "l2s-ind",     "l2s-itp",      "l2s-avy", "l2s-aic3", "l2s-itps", "l2s-dar", "rarity",
            "rlive"};
}

void register_ic3_engine();
void register_aic3_engine();
void register_rlive_engine();
void register_bmc_engines();
void register_itp_engines();
void register_dar_engine();
void register_itps_engine();
void register_rarity_engine();
void register_avy_engine();
void register_l2s_engine();
void register_paramic3_engines();
void register_parambmc_engines();
void register_parambmcic3_engine();

namespace {
// The table is filled with the library's own engines on first use, before
// any other registration, so that a caller's entry replaces a built-in one.
std::map<std::string, Prover::Factory>& factories() {
    static std::map<std::string, Prover::Factory> table;
    static bool builtins = false;
    if (!builtins) {
        builtins = true;
        register_ic3_engine();
        register_aic3_engine();
        register_rlive_engine();
        register_bmc_engines();
        register_itp_engines();
        register_dar_engine();
        register_itps_engine();
        register_rarity_engine();
        register_avy_engine();
        register_l2s_engine();
        register_paramic3_engines();
        register_parambmc_engines();
        register_parambmcic3_engine();
    }
    return table;
}
}  // namespace

void Prover::set_factory(const std::string& name, Factory f) { factories()[name] = f; }

Prover* Prover::get(const std::string& name, const Options& opts, Model* model, uint64_t prop) {
    bool known = false;
    for (const auto& n : getnames())
        if (n == name) known = true;
    if (!known) return nullptr;
    auto& t = factories();
    auto it = t.find(name);
    if (it != t.end() && it->second) return it->second(name, opts, model, prop);
    // "l2s-X" wraps the engine X on the liveness-to-safety transformation;
    // the wrapper registers itself under "l2s-".
    if (name.rfind("l2s-", 0) == 0 && name != "l2s-paramic3") {
        auto w = t.find("l2s-");
        if (w != t.end() && w->second) return w->second(name, opts, model, prop);
    }
    return nullptr;
}

}  // namespace grendal
