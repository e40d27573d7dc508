// The relay through which an external SAT engine, while it searches, tells
// the external-engine hook about new levels, assignments and backtracks and
// asks it for theory checks and explanations. Literals cross in the external
// encoding (variable v is v + 1, a negation is the arithmetic negation, a
// list ends with 0). The relay has no state of its own: every check runs
// between the hook's set_incallback and exactly one unset_incallback.
#pragma once

#include <vector>

namespace trux {

class ExternalDpllEngineHook;

namespace dpll {

// Check answers: 0 conflict (the output list gets the conflict clause),
// 1 something changed (propagate and check again), 2 nothing new (for a
// model: accepted). Output lists are appended to, never cleared.
class DpllCallbackEvents {
public:
    explicit DpllCallbackEvents(ExternalDpllEngineHook *h) : hook(h) {}
    void inform_hook_of_new_level();
    void inform_hook_of_assignment(int lit);
    void inform_hook_of_backtrack(int level);
    int no_conflict_ater_bcp(std::vector<int> &out);
    int model_found(std::vector<int> &out);
    bool ask_hook_for_theory_reason(int lit, std::vector<int> &out);

private:
    ExternalDpllEngineHook *hook;
};

} // namespace dpll
} // namespace trux
