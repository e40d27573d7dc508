// Function interface of the AIG engine library, the proving pipeline behind
// a handle, and invariant export and certificate checking.
#include "aigic3/grendal.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "aigic3/grendal_state.h"
#include "aigic3/ic3.h"
#include "aigic3/invreduce.h"
#include "aigic3/liveextract.h"
#include "aigic3/proof.h"
#include "aigic3/satsolver.h"
#include "aigic3/seqsimpl.h"

namespace grendal {

// ---------------------------------------------------------------------------
// Callback adapters

namespace {
inline int aiger_lit(Aig a) { return 2 * AigManager::var_index(a) + (int)(a & 1); }
}  // namespace

bool CParamRegionCallback::operator()(const std::vector<Aig>& region) {
    if (!region_fn) return true;
    buf.clear();
    for (Aig a : region) buf.push_back(aiger_lit(a));
    buf.push_back(0);
    return region_fn(buf.data(), user_data) != 0;
}

bool CParamRegionCallback::operator()(int layer) {
    if (!layer_fn) return true;
    return layer_fn(layer, user_data) != 0;
}

// ---------------------------------------------------------------------------
// Proving pipeline

ProverState::ProverState() : model(&options), work_model(nullptr) {}

ProverState::~ProverState() {
    delete reducer;
    delete checker;
    delete bound_callback;
    delete region_callback;
    delete prover;
    delete live_extractor;
    delete simplifier;
}

void ProverState::prove(int index) {
    delete prover;
    prover = nullptr;
    delete live_extractor;
    live_extractor = nullptr;
    delete simplifier;
    simplifier = nullptr;
    result = -1;
    property_index = index;
    witness.clear();
    witness_taken = false;
    witness_loop = -2;
    int kind = model.properties()[(size_t)index].kind;

    bool simplify = options.simpl != 0 || options.simpl_td > 0 || options.simpl_td_min > 0;
    if (simplify || options.full_cex) {
        simplifier = new SeqSimpl(options, &model);
        if (simplify) {
            Model* M = simplifier->simplify();
            // Parameter synthesis answers for every parameter valuation on
            // its own: a violation within the decomposition depth for some
            // valuations says nothing of the others, and the decomposed
            // model no longer sees the first steps of any. The simplified
            // model is used as it is.
            const bool regions = options.algorithm.find("param") != std::string::npos;
            if (simplifier->get_td_depth() <= 0 || regions) {
                M->copy_to(work_model);
            } else {
                int d = simplifier->get_td_depth();
                if (options.td_bmc_check && kind != Property::LIVENESS) {
                    Options bo(options);
                    bo.maxdepth = d;
                    bo.bmc_mindepth = 0;
                    // The simplified model itself is searched; the BMC
                    // engine stays the handle's engine on a violation, and
                    // the simplifier keeps its model until the next prove.
                    prover = Prover::get("bmc", bo, M, (uint64_t)index);
                    if (prover && prover->prove() == 0) {
                        M->copy_to(work_model);
                        result = 1;
                        return;
                    }
                    delete prover;
                    prover = nullptr;
                }
                M = simplifier->td();
                M->copy_to(work_model);
            }
        } else {
            model.copy_to(work_model);
        }
    } else {
        model.copy_to(work_model);
    }
    if (kind == Property::LIVENESS && options.simpl_live_extract > 0) {
        live_extractor = new LiveConstraintExtractor(options, &work_model);
        (*live_extractor)((uint64_t)index);
    }

    prover = Prover::get(options.algorithm, options, &work_model, (uint64_t)index);
    if (!prover) throw Prover::error("no engine available for algorithm `" + options.algorithm + "'");
    if (bound_callback) prover->set_search_bound_callback(bound_callback);
    if (region_callback) prover->set_param_region_callback(region_callback);
    prover->set_initial_clauses(initial_clauses);
    int d = prover->prove();
    result = d == 1 ? 0 : d == 0 ? 1 : 2;
}

// An invariant of a model whose latches the simplifier replaced by
// constants or by other latches holds only together with those facts, which
// it does not state. It is handed out only when it is an inductive invariant
// of the loaded model by itself. Parameter regions are no invariants and are
// not checked.
bool ProverState::invariant_fits_loaded_model() {
    if (!simplifier || !simplifier->get_latches_substituted()) return true;
    if (options.algorithm.find("param") != std::string::npos) return true;
    if (model.properties()[(size_t)property_index].kind != Property::INVARIANT) return true;
    Options quiet(options);
    quiet.verb = 0;
    InvarProofChecker check(nullptr);
    try {
        check.check(quiet, model, property_index, witness);
    } catch (const ProofChecker::invalid&) {
        return false;
    }
    return true;
}

bool ProverState::compute_witness() {
    if (witness_taken) return false;
    witness.clear();
    if (result == 1) {
        int w = prover->get_counterexample_trace(&witness);
        witness_loop = w;
        if (w == -2) {
            witness_taken = false;
            return false;
        }
        if (simplifier) {
            std::vector<std::vector<Aig>> out;
            simplifier->get_trace((size_t)property_index, witness, w, out, witness_loop);
            witness.swap(out);
            // A lasso that could not be closed over the loaded model.
            if (witness_loop == -2) {
                witness_taken = false;
                return false;
            }
        }
        witness_taken = true;
        return true;
    }
    if (result == 0 || result == 2) {
        // An invariant of a temporally decomposed model holds only from the
        // decomposition depth on, not in the input model's first steps.
        if (simplifier && simplifier->get_td_applied()) {
            witness_taken = false;
            return false;
        }
        if (!prover->get_final_invariant(&witness)) {
            witness_taken = false;
            return false;
        }
        if (result == 0 && !invariant_fits_loaded_model()) {
            witness_taken = false;
            return false;
        }
        if (result == 0 && options.reduce_inv &&
            model.properties()[(size_t)property_index].kind == Property::INVARIANT) {
            delete reducer;
            reducer = new InvariantReducer(options, &model, nullptr);
            witness_taken = reducer->reduce(property_index, witness);
            return witness_taken;
        }
        witness_taken = true;
        return true;
    }
    witness_taken = false;
    return false;
}

}  // namespace grendal

using grendal::Aig;
using grendal::AigManager;

// ---------------------------------------------------------------------------
// Function interface

namespace {

char* dup_text(const std::string& s) {
    char* p = (char*)std::malloc(s.size() + 1);
    if (p) std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

char** name_list(const std::vector<std::string>& names, unsigned* count) {
    char** arr = (char**)std::malloc(sizeof(char*) * (names.empty() ? 1 : names.size()));
    if (!arr) return nullptr;
    for (size_t i = 0; i < names.size(); ++i) arr[i] = dup_text(names[i]);
    if (count) *count = (unsigned)names.size();
    return arr;
}

int fail(grendal_t h, const std::string& text) {
    h->last_error = text;
    return -1;
}

}  // namespace

extern "C" {

grendal_t grendal_new(void) { return new grendal_state(); }

int grendal_init(grendal_t h, struct aiger* record) {
    if (!h || h->initialised || !record) return -1;
    // Nothing may escape through the C interface.
    try {
        if (!h->model.init_from_aiger(record)) return -1;
    } catch (...) {
        return -1;
    }
    h->initialised = true;
    if (h->options.verb > 0) {
        std::cout << "initialized model with " << h->model.statevars().size() << " latches, "
                  << h->model.inputs().size() << " inputs and " << h->model.properties().size()
                  << " properties" << std::endl;
    }
    return 0;
}

void grendal_delete(grendal_t h) { delete h; }

void grendal_free(void* p) { std::free(p); }

const char* grendal_last_error_message(grendal_t h) { return h ? h->last_error.c_str() : nullptr; }

int grendal_setopt(grendal_t h, const char* name, const char* value) {
    if (!h || !name || !value) return -1;
    try {
        h->options.set(name, value);
    } catch (const grendal::Options::error& e) {
        return fail(h, e.what());
    }
    return 0;
}

const char* grendal_getopt(grendal_t h, const char* name) {
    if (!h || !name) return nullptr;
    try {
        h->option_text = h->options.get(name);
    } catch (const grendal::Options::error& e) {
        h->last_error = e.what();
        return nullptr;
    }
    return h->option_text.c_str();
}

int grendal_set_search_bound_callback(grendal_t h, grendal_search_bound_cb f, void* user_data) {
    if (!h) return -1;
    delete h->bound_callback;
    h->bound_callback = f ? new grendal::CSearchBoundCallback(f, user_data) : nullptr;
    return 0;
}

int grendal_set_param_region_callbacks(grendal_t h, grendal_region_cb region, grendal_layer_cb layer,
                                       void* user_data) {
    if (!h) return -1;
    delete h->region_callback;
    h->region_callback = nullptr;
    if (region || layer) h->region_callback = new grendal::CParamRegionCallback(region, layer, user_data);
    return 0;
}

int grendal_set_initial_clauses(grendal_t h, const int* clauses) {
    if (!h || !clauses) return -1;
    auto& ic = h->initial_clauses;
    ic.clear();
    ic.emplace_back();
    AigManager& m = h->model.aigmgr();
    size_t i = 0;
    for (;; ++i) {
        int e = clauses[i];
        if (e != 0) {
            ic.back().push_back(m.aig_var(e / 2) ^ (Aig)(e & 1));
            continue;
        }
        if (clauses[i + 1] == 0) break;
        ic.emplace_back();
    }
    if (i == 0) {
        ic.clear();
        return 0;
    }
    for (const auto& c : ic)
        if (c.empty()) return fail(h, "empty initial clause");
    return 0;
}

int grendal_prove(grendal_t h, unsigned index) {
    if (!h || !h->initialised || index >= h->model.properties().size()) return -1;
    try {
        h->prove((int)index);
    } catch (const std::exception& e) {
        h->result = -1;
        return fail(h, e.what());
    } catch (...) {
        h->result = -1;
        return -1;
    }
    return h->result;
}

int* grendal_witness(grendal_t h) {
    if (!h) return nullptr;
    bool ok = false;
    try {
        ok = h->compute_witness();
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        h->last_error = "error computing witness";
        return nullptr;
    }
    // An invariant is a conjunction of clauses. The array has no literal for
    // false (0 separates entries), and its single literal 1 stands for an
    // empty entry, which is true: an empty counterexample step, or the
    // single empty clause by which a parameter-synthesis engine gives the
    // whole parameter space. The clauses of a proof's invariant are first
    // freed of the constant node: a clause holding true goes, false drops out
    // of its clause, and an invariant with an empty clause, false itself, is
    // written as two opposite unit clauses over a latch of the loaded record.
    // (The literals belong to the store the engine ran on: the constant is
    // known there by its variable index 0.) Written as they come, the
    // engine invariant {{0, 7}, {1, 9}} gave 0, 7, 0, ...: the constant's
    // literal 0 ended the array's first entry at once, and {{1}, {9}}, false,
    // gave 1, 0, 9, 0, 0, which reads as the clause true and the clause 9
    // (Grendal.WitnessLayouts).
    if (h->result != 1) {
        const bool region = h->options.algorithm.find("param") != std::string::npos;
        std::vector<std::vector<Aig>> clauses;
        bool is_false = false;
        for (const auto& e : h->witness) {
            if (e.empty() && region) {
                clauses.emplace_back();
                continue;
            }
            std::vector<Aig> c;
            bool holds = false;
            for (Aig a : e) {
                if (!AigManager::is_var(a) || AigManager::var_index(a) != 0) c.push_back(a);
                else if (!AigManager::is_neg(a)) holds = true;
            }
            if (holds) continue;
            if (c.empty()) is_false = true;
            clauses.push_back(std::move(c));
        }
        if (is_false) {
            Aig latch = 0;
            for (Aig v : h->model.statevars())
                if (AigManager::var_index(v) <= h->model.aiger_maxvar) {
                    latch = v;
                    break;
                }
            if (latch == 0) {
                h->last_error = "error computing witness";
                return nullptr;
            }
            clauses = {{latch}, {AigManager::aig_not(latch)}};
        }
        h->witness.swap(clauses);
    }
    size_t n = 1 + (h->witness_loop >= 0 ? 1 : 0);
    for (const auto& e : h->witness) n += (e.empty() ? 1 : e.size()) + 1;
    int* arr = (int*)std::malloc(sizeof(int) * n);
    if (!arr) return nullptr;
    size_t k = 0;
    if (h->witness_loop >= 0) arr[k++] = h->witness_loop;
    int32_t maxvar = h->model.aiger_maxvar;
    for (const auto& e : h->witness) {
        if (e.empty()) arr[k++] = 1;
        for (Aig a : e)
            if (AigManager::var_index(a) <= maxvar) arr[k++] = 2 * AigManager::var_index(a) + (int)(a & 1);
        arr[k++] = 0;
    }
    arr[k++] = 0;
    return arr;
}

char** grendal_stats(grendal_t h) {
    if (!h) return nullptr;
    if (!h->prover) {
        h->last_error = "no prover available";
        return nullptr;
    }
    grendal::Stats s = h->prover->get_stats();
    if (h->reducer) {
        grendal::Stats c = h->reducer->get_stats();
        s.insert(s.end(), c.begin(), c.end());
    }
    if (h->checker) {
        grendal::Stats c = h->checker->get_stats();
        s.insert(s.end(), c.begin(), c.end());
    }
    char** arr = (char**)std::malloc(sizeof(char*) * (2 * s.size() + 1));
    if (!arr) return nullptr;
    size_t k = 0;
    for (const auto& [name, value] : s) {
        arr[k++] = dup_text(name);
        arr[k++] = dup_text(value);
    }
    arr[k] = nullptr;
    return arr;
}

char** grendal_get_algorithms(unsigned* count) { return name_list(grendal::Prover::getnames(), count); }

char** grendal_get_solvers(unsigned* count) { return name_list(grendal::SatSolverFactory::getnames(), count); }

char* grendal_opthelp(grendal_t h) {
    if (!h) return nullptr;
    std::ostringstream out;
    try {
        h->options.print_help(out, "");
    } catch (const grendal::Options::error& e) {
        h->last_error = e.what();
        return nullptr;
    }
    return dup_text(out.str());
}

}  // extern "C"

// ---------------------------------------------------------------------------
// Invariant export and certificate checking

namespace {

// The invariant of the last proof for export (certificate false) or for
// the certificate functions, which empty the witness first and reduce it
// with "-reduce-inv". Returns false with the error text set. An export
// hands out no invariant that the loaded model does not have (of a
// decomposed model, or one that needs substituted latches), as the witness
// does not; the checker is given such an invariant and judges it itself.
bool retrieve_invariant(grendal_t h, bool certificate) {
    if (h->result != 0) {
        h->last_error = "invalid prover state";
        return false;
    }
    if (h->witness_taken) return true;
    if (certificate) h->witness.clear();
    if (!certificate && h->simplifier && h->simplifier->get_td_applied()) {
        h->last_error = "error computing witness";
        return false;
    }
    try {
        if (!h->prover || !h->prover->get_final_invariant(&h->witness)) {
            h->last_error = "error computing witness";
            return false;
        }
    } catch (const std::exception& e) {
        h->last_error = e.what();
        return false;
    }
    if (!certificate && !h->invariant_fits_loaded_model()) {
        h->last_error = "error computing witness";
        return false;
    }
    if (certificate && h->options.reduce_inv &&
        h->model.properties()[(size_t)h->property_index].kind == grendal::Property::INVARIANT) {
        try {
            grendal::InvariantReducer red(h->options, &h->model, nullptr);
            if (!red.reduce(h->property_index, h->witness)) {
                h->last_error = "error in invariant reduction";
                return false;
            }
        } catch (const std::exception& e) {
            h->last_error = e.what();
            return false;
        }
    }
    h->witness_taken = true;
    return true;
}

}  // namespace

int grendal_witness_to_aiger_stream(grendal_t h, std::ostream& out) {
    if (!h) return -1;
    if (!retrieve_invariant(h, false)) return -1;
    AigManager& m = h->model.aigmgr();
    Aig b = m.aig_true();
    for (const auto& clause : h->witness) {
        Aig c = m.aig_false();
        for (Aig l : clause) {
            Aig x = m.aig_var(AigManager::var_index(l)) ^ (l & 1);
            c = AigManager::aig_not(m.aig_and(AigManager::aig_not(c), AigManager::aig_not(x)));
        }
        b = m.aig_and(b, c);
    }
    m.aig2aiger(b, out, true);
    return 0;
}

extern "C" {

int grendal_witness_to_aiger(grendal_t h, const char* file_name) {
    if (!h || !file_name) return -1;
    std::ofstream out(file_name, std::ios::trunc);
    if (!out) return fail(h, std::string("error opening ") + file_name);
    return grendal_witness_to_aiger_stream(h, out);
}

int grendal_witness_to_aiger_file(grendal_t h, FILE* file) {
    if (!h || !file) return -1;
    std::ostringstream out;
    if (grendal_witness_to_aiger_stream(h, out) != 0) return -1;
    if (std::fputs(out.str().c_str(), file) < 0) return fail(h, "error writing to file");
    return 0;
}

int grendal_do_check_dump_witness(grendal_t h, const char* file_name) {
    if (!h) return -1;
    if (h->result == 1) return fail(h, "counterexample checking has not been implemented yet");
    if (h->result != 0) return fail(h, "invalid prover state");
    const grendal::Property& P = h->model.properties()[(size_t)h->property_index];
    if (!retrieve_invariant(h, true)) return -1;
    delete h->checker;
    h->checker = nullptr;
    grendal::AigMap map;
    for (auto& clause : h->witness)
        for (Aig& l : clause) l = h->model.aigmgr().import(l, &h->work_model.aigmgr(), &map);
    if (P.kind != grendal::Property::INVARIANT) {
        auto* ic3 = dynamic_cast<grendal::IC3*>(h->prover);
        if (!ic3 || !P.fairness) return fail(h, "liveness witness checking is available only for k-liveness");
        h->checker = new grendal::KLiveProofChecker(*ic3->get_klive_counter(), h->live_extractor, h->simplifier);
    } else {
        h->checker = new grendal::InvarProofChecker(h->simplifier);
    }
    try {
        if (!file_name) {
            h->checker->check(h->options, h->model, h->property_index, h->witness);
            return 1;
        }
        std::ofstream out(file_name, std::ios::trunc);
        h->checker->dump_smt2(out, h->options, h->model, h->property_index, h->witness);
        return 0;
    } catch (const grendal::ProofChecker::invalid&) {
        return 0;
    } catch (const std::exception& e) {
        return fail(h, e.what());
    }
}

int grendal_check_witness(grendal_t h) { return grendal_do_check_dump_witness(h, nullptr); }

int grendal_dump_check_witness(grendal_t h, const char* file_name) {
    if (!file_name) return -1;
    return grendal_do_check_dump_witness(h, file_name);
}

}  // extern "C"
