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
    void reset() override = 0;
    int check(iterator first, iterator last) override = 0;
    using Engine::check;

protected:
    // Runs the search inside a backtrack point, then makes the engine's
    // kept model the environment's (or leaves it none); on an exception it
    // pops back to where it began and passes it on.
    template <class E, class F>
    int framed(E *engine, F search);
};

class IteLexEngine : public LexEngine {
public:
    explicit IteLexEngine(OptEnvironment *env) : LexEngine(env) {}
    ~IteLexEngine() override { reset_model(); }
    void reset() override { reset_model(); }
    int check(iterator first, iterator last) override { return do_check(first, last, false); }
    using LexEngine::check;
    // The Pareto variant: does not stop at an unbounded objective.
    int check_pareto(iterator first, iterator last) { return do_check(first, last, true); }
    int do_check(iterator first, iterator last, bool pareto);
    int do_lex_search(iterator first, iterator last, bool pareto);
    const Term_ *get_search_cut(OptSearch *s, bool only_not_worse);
    // Keeps the model of a search (one reference while kept).
    void save_model(OptSearch *s);
    void restore_model();
    void reset_model();
    ModelStore *get_saved_model() const { return saved_model; }

private:
    ModelStore *saved_model = nullptr;
};

class UniLexEngine : public LexEngine {
public:
    explicit UniLexEngine(OptEnvironment *env) : LexEngine(env) {}
    ~UniLexEngine() override { reset_model(); }
    void reset() override { reset_model(); }
    int check(iterator first, iterator last) override { return do_check(first, last); }
    using LexEngine::check;
    int do_check(iterator first, iterator last);
    int do_lex_search(iterator first, iterator last);
    // Keeps the environment's current model (one reference while kept).
    void save_model();
    void restore_model();
    void reset_model();
    ModelStore *get_saved_model() const { return saved_model; }

private:
    ModelStore *saved_model = nullptr;
};

} // namespace opt
} // namespace trux
