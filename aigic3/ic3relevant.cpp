// Decision-variable relevance of IC3 queries ("-ic3-sat-relevant"): one set
// of SAT variables per frame (the constraint's cone, the initial-state cones
// at frame 0, the variables of the cubes of the frame and those above it),
// kept up to date as cubes are recorded and frames compacted, and the list
// of sets handed to the back end before each query about a cube. Without the
// option nothing here runs; a back end may ignore the list.
#include "aigic3/cnf.h"
#include "aigic3/ic3.h"
#include "aigic3/model.h"

namespace grendal {

namespace {
inline int var_of(SatLit l) { return l < 0 ? -l : l; }
}  // namespace

void IC3::reset_frame_relevant(int k) {
    if (!options.ic3_sat_relevant || k < 0 || (size_t)k >= frame_relevant.size()) return;
    std::unordered_set<int>& r = frame_relevant[(size_t)k];
    r.clear();
    fill_frame_relevant(k, r);
    if (k == 0) return;
    CnfConv* cnf = frame_solver(k).cnf;
    for (uint64_t f = (uint64_t)k; f <= depth; ++f)
        for (const FrameCube& fc : frames[f])
            for (Aig l : fc.cube) {
                SatLit x = cnf->lookup(l);
                if (x != satLit_Undef) r.insert(var_of(x));
            }
}

// The parts of a frame's set that do not come from its cubes.
void IC3::fill_frame_relevant(int k, std::unordered_set<int>& r) {
    CnfConv* cnf = frame_solver(k).cnf;
    const CnfConv::VarSet& con = cnf->relevant(model->constraint());
    r.insert(con.begin(), con.end());
    if (rlive_data) {
        const CnfConv::VarSet& sh = cnf->relevant(rlive_data->shoals);
        r.insert(sh.begin(), sh.end());
    }
    if (k != 0) return;
    if (rlive_data && !rlive_data->cube.empty()) {
        for (Aig l : rlive_data->cube) {
            const CnfConv::VarSet& v = cnf->relevant(l);
            r.insert(v.begin(), v.end());
        }
    } else {
        for (Aig l : model->statevars()) {
            const CnfConv::VarSet& v = cnf->relevant(model->init_formula(l));
            r.insert(v.begin(), v.end());
        }
    }
}

// A cube recorded at frame k is a lemma of frames 1 .. k.
void IC3::add_cube_relevant(int k, const Cube& c) {
    if (!options.ic3_sat_relevant || k <= 0) return;
    for (int i = 1; i <= k && (size_t)i < frame_relevant.size(); ++i) {
        CnfConv* cnf = frame_solver(i).cnf;
        for (Aig l : c) {
            SatLit x = cnf->lookup(l);
            if (x != satLit_Undef) frame_relevant[(size_t)i].insert(var_of(x));
        }
    }
}

void IC3::set_sat_relevant(int k, const Cube& c) {
    if (!options.ic3_sat_relevant || k < 0 || (size_t)k >= frame_relevant.size()) return;
    TimeKeeper tk(set_sat_relevant_time);
    IC3Solver& s = frame_solver(k);
    relevant_list.clear();
    relevant_list.push_back(&frame_relevant[(size_t)k]);
    for (Aig l : c) relevant_list.push_back(&s.cnf->relevant(model->next_value(AigManager::node(l))));
    cube_relevant.clear();
    for (Aig l : c) {
        SatLit x = s.cnf->lookup(l);
        if (x != satLit_Undef) cube_relevant.insert(var_of(x));
    }
    relevant_list.push_back(&cube_relevant);
    s.sat_solver->set_relevant(relevant_list);
}

void IC3::set_sat_relevant(int, const Cube& c, const std::vector<Aig>& x) {
    if (!options.ic3_sat_relevant) return;
    TimeKeeper tk(set_sat_relevant_time);
    IC3Solver& g = gen_solver;
    relevant_list.clear();
    for (Aig a : x) relevant_list.push_back(&g.cnf->relevant(a));
    cube_relevant.clear();
    for (Aig l : c) cube_relevant.insert(var_of(g.cnf->clausify(l)));
    relevant_list.push_back(&cube_relevant);
    g.sat_solver->set_relevant(relevant_list);
}

}  // namespace grendal
