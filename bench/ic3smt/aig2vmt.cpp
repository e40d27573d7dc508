// Writes an AIGER file as a transition system of the SMT IC3 library, in
// VMT and as constrained Horn clauses, both through the library's own
// writers, so that the library and a Horn-clause solver can be timed on the
// same hardware designs.
//
//   aig2vmt FILE.aig OUT.vmt OUT.smt2
//
// Every latch is a boolean state variable, every input a boolean input of
// the transition, every AND gate a shared conjunction. The first bad-state
// literal (the first output when there is none) is the property's target;
// an extra state variable "bad" records it one step late:
//   bad = false initially,  bad' = B(s, i) and C(s, i),
// and every transition requires the invariant constraints C(s, i). So
// "bad" is reachable exactly when some path on which C holds in every state
// reaches a bad state, and the property is "not bad" (counterexamples are
// one step longer than the AIGER ones). Uninitialised latches are free in
// the initial states. Exit status 0 when both files are written, 1 on a
// read or write error, 2 on a wrong command line.
#include "aigic3/aiger/aiger.h"
#include "ic3smt/truxic3.h"
#include "smt/api/parvend.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Converter {
    trux_env env;
    std::vector<trux_term> var;  // AIGER variable index -> term (null when not defined yet)

    trux_term lit(unsigned l) const
    {
        trux_term t = var[l >> 1];
        return (l & 1) ? trux_make_not(env, t) : t;
    }

    trux_term fresh(const std::string &name)
    {
        return trux_make_constant(env, trux_declare_function(env, name.c_str(), trux_get_bool_type(env)));
    }
};

int fail(const char *what, const char *detail)
{
    std::fprintf(stderr, "aig2vmt: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: aig2vmt FILE.aig OUT.vmt OUT.smt2\n");
        return 2;
    }
    aiger *a = aiger_init();
    FILE *in = std::fopen(argv[1], "rb");
    if (!in) return fail("cannot open", argv[1]);
    const char *err = aiger_read_from_file(a, in);
    std::fclose(in);
    if (err) return fail("cannot read AIGER", err);
    if (a->num_bad == 0 && a->num_outputs == 0) return fail("no bad-state literal and no output", nullptr);

    trux_config cfg = trux_create_config();
    trux_env env = trux_create_env(cfg);
    trux_ic3 ic3 = trux_create_ic3(env);
    Converter c{env, std::vector<trux_term>(a->maxvar + 1)};
    c.var[0] = trux_make_false(env);
    for (unsigned i = 0; i < a->num_inputs; ++i) c.var[a->inputs[i].lit >> 1] = c.fresh("i" + std::to_string(i));
    std::vector<trux_term> next(a->num_latches);
    for (unsigned i = 0; i < a->num_latches; ++i) {
        c.var[a->latches[i].lit >> 1] = c.fresh("l" + std::to_string(i));
        next[i] = c.fresh("l" + std::to_string(i) + ".next");
    }
    // AIGER orders the AND gates so that each one's operands come before it.
    for (unsigned i = 0; i < a->num_ands; ++i) {
        const aiger_and &g = a->ands[i];
        c.var[g.lhs >> 1] = trux_make_and(env, c.lit(g.rhs0), c.lit(g.rhs1));
    }

    trux_term init = trux_make_true(env), trans = trux_make_true(env), cons = trux_make_true(env);
    for (unsigned i = 0; i < a->num_constraints; ++i) cons = trux_make_and(env, cons, c.lit(a->constraints[i].lit));
    for (unsigned i = 0; i < a->num_latches; ++i) {
        const aiger_symbol &l = a->latches[i];
        trux_term cur = c.var[l.lit >> 1];
        trux_ic3_add_state_var(ic3, cur, next[i]);
        if (l.reset == 0) init = trux_make_and(env, init, trux_make_not(env, cur));
        else if (l.reset == 1) init = trux_make_and(env, init, cur);
        trans = trux_make_and(env, trans, trux_make_iff(env, next[i], c.lit(l.next)));
    }
    trux_term bad = c.fresh("bad"), bad_next = c.fresh("bad.next");
    trux_ic3_add_state_var(ic3, bad, bad_next);
    unsigned target = a->num_bad ? a->bad[0].lit : a->outputs[0].lit;
    init = trux_make_and(env, init, trux_make_not(env, bad));
    trans = trux_make_and(env, trans, trux_make_iff(env, bad_next, trux_make_and(env, c.lit(target), cons)));
    trans = trux_make_and(env, trans, cons);
    trux_ic3_set_init(ic3, init);
    trux_ic3_set_trans(ic3, trans);
    trux_ic3_add_invar_property(ic3, trux_make_not(env, bad));
    aiger_reset(a);

    int rc = 0;
    FILE *vmt = std::fopen(argv[2], "w");
    FILE *horn = std::fopen(argv[3], "w");
    if (!vmt || !horn) rc = fail("cannot write", !vmt ? argv[2] : argv[3]);
    else if (trux_ic3_to_vmtlib_file(ic3, vmt) != 0) rc = fail("VMT", trux_ic3_last_error_message(ic3));
    else if (trux_ic3_to_smtlib2_horn_file(ic3, horn) != 0) rc = fail("Horn", trux_ic3_last_error_message(ic3));
    if (vmt) std::fclose(vmt);
    if (horn) std::fclose(horn);
    trux_destroy_ic3(ic3);
    trux_destroy_env(env);
    trux_destroy_config(cfg);
    return rc;
}
