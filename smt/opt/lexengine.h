// Lexicographic optimisation: the objectives in priority order, each
// optimised among the models that reach the optima of the earlier ones.
// IteLexEngine runs the box engine on one objective after another, fixing
// each at the value its model reached (a cut) and hinting the next one;
// UniLexEngine walks through ever lexicographically better models through
// one chain of labels. Everything asserted lives in one backtrack point of
// the check; afterwards the engine's kept model is the environment's model.
#pragma once

#include "smt/opt/engine.h"

namespace trux {

class ModelStore;
struct Term_;

namespace opt {

class LexEngine : public Engine {
public:
    explicit LexEngine(OptEnvironment *env) : Engine(env) {}
    ~LexEngine() override { reset_model(); }
    void reset() override { reset_model(); }

protected:
    void save_model(ModelStore *m);
    void restore_model();
    void reset_model();
    // Runs the search inside a backtrack point, restores the kept model,
    // and on an exception pops back and passes it on.
    template <class F>
    int framed(F search);

    ModelStore *saved_model = nullptr;
};

class IteLexEngine : public LexEngine {
public:
    using LexEngine::LexEngine;
    int check(iterator first, iterator last) override { return do_check(first, last, false); }
    using Engine::check;
    // The Pareto variant: does not stop at an unbounded objective.
    int check_pareto(iterator first, iterator last) { return do_check(first, last, true); }
    int do_check(iterator first, iterator last, bool pareto);
    int do_lex_search(iterator first, iterator last, bool pareto);
    const Term_ *get_search_cut(OptSearch *s, bool only_not_worse);
};

class UniLexEngine : public LexEngine {
public:
    using LexEngine::LexEngine;
    int check(iterator first, iterator last) override { return do_check(first, last); }
    using Engine::check;
    int do_check(iterator first, iterator last);
    int do_lex_search(iterator first, iterator last);
};

} // namespace opt
} // namespace trux
