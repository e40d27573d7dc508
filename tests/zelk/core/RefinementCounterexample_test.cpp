// Counterexamples of failed refinement checks, replayed outside the checker:
// every NOT OK verdict stored by zelk_check_refinement carries a trace; the
// obligation's model written by zelk_print_proof_obligations is read back in
// a separate environment, the trace (carried over as an XML trace file) must
// be an execution of that model's BDD machine, and the obligation formula
// (whose satisfiability means the refinement fails) must hold on the trace.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/exec/BDDTraceExecutor.h"
#include "tarvo/core/trans/trans.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/Triple.h"
#include "tarvo/core/utils/st.h"
#include "tarvo/core/wff/wff.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/prop/CheckRefinementResult.h"
#include "zelk/shell/zelk_tool_fixture.h"

namespace {

std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = s;
  free(s);
  return r;
}

// One failed obligation: the name of its model file and the XML trace.
struct Failure {
  std::string model;
  std::string trace;
};

// Values of an LTL formula along a trace, three-valued: `yes` where it holds
// on every run the trace stands for, `no` where it fails on every one. A
// lasso (successor of the last position is `loop`) stands for one run and
// decides every formula; a trace without a loop is a prefix of its runs
// (bounded semantics: a successor beyond the end is unknown). Propositions
// are decided on the BDD of each position's full assignment.
struct Truth {
  std::vector<bool> yes, no;
};

struct Path {
  BddEnc_ptr enc;
  DDMgr_ptr dd;
  std::vector<bdd_handle> at;  // state and inputs of each position
  int loop;                    // -1: no loop

  int n() const { return (int)at.size(); }
  int succ(int i) const { return i + 1 < n() ? i + 1 : loop; }
  bool next(const std::vector<bool>& v, int i) const { return succ(i) >= 0 && v[(size_t)succ(i)]; }

  // The fixpoint of a backward recurrence, from `start` everywhere (the
  // greatest one from true, the least from false).
  std::vector<bool> fix(const std::function<bool(int, const std::vector<bool>&)>& step, bool start) const
  {
    std::vector<bool> v((size_t)n(), start);
    for (int round = 0; round < 2 * n() + 2; ++round)
      for (int i = n() - 1; i >= 0; --i) v[(size_t)i] = step(i, v);
    return v;
  }

  Truth eval(node_ptr f) const
  {
    const size_t len = (size_t)n();
    switch (node_get_type(f)) {
      case CONTEXT: return eval(cdr(f));  // the main module's context
      case NOT: {
        Truth a = eval(car(f));
        return {a.no, a.yes};
      }
      case AND:
      case OR:
      case IMPLIES:
      case IFF: {
        Truth a = eval(car(f)), b = eval(cdr(f));
        if (node_get_type(f) == IMPLIES) std::swap(a.yes, a.no);
        Truth r{std::vector<bool>(len), std::vector<bool>(len)};
        for (size_t i = 0; i < len; ++i) {
          switch (node_get_type(f)) {
            case AND:
              r.yes[i] = a.yes[i] && b.yes[i];
              r.no[i] = a.no[i] || b.no[i];
              break;
            case IFF:
              r.yes[i] = (a.yes[i] && b.yes[i]) || (a.no[i] && b.no[i]);
              r.no[i] = (a.yes[i] && b.no[i]) || (a.no[i] && b.yes[i]);
              break;
            default:  // OR, and IMPLIES as !a | b
              r.yes[i] = a.yes[i] || b.yes[i];
              r.no[i] = a.no[i] && b.no[i];
              break;
          }
        }
        return r;
      }
      case OP_NEXT:
      case NEXT: {
        Truth a = eval(car(f)), r{std::vector<bool>(len), std::vector<bool>(len)};
        for (int i = 0; i < n(); ++i) {
          r.yes[(size_t)i] = next(a.yes, i);
          r.no[(size_t)i] = next(a.no, i);
        }
        return r;
      }
      case OP_GLOBAL: {
        Truth a = eval(car(f));
        return {fix([&](int i, const std::vector<bool>& v) { return a.yes[(size_t)i] && next(v, i); }, true),
                fix([&](int i, const std::vector<bool>& v) { return a.no[(size_t)i] || next(v, i); }, false)};
      }
      case OP_FUTURE: {
        Truth a = eval(car(f));
        return {fix([&](int i, const std::vector<bool>& v) { return a.yes[(size_t)i] || next(v, i); }, false),
                fix([&](int i, const std::vector<bool>& v) { return a.no[(size_t)i] && next(v, i); }, true)};
      }
      case UNTIL: {
        Truth a = eval(car(f)), b = eval(cdr(f));
        return {fix([&](int i, const std::vector<bool>& v) { return b.yes[(size_t)i] || (a.yes[(size_t)i] && next(v, i)); },
                    false),
                fix([&](int i, const std::vector<bool>& v) { return b.no[(size_t)i] && (a.no[(size_t)i] || next(v, i)); },
                    true)};
      }
      case RELEASES: {
        Truth a = eval(car(f)), b = eval(cdr(f));
        return {fix([&](int i, const std::vector<bool>& v) { return b.yes[(size_t)i] && (a.yes[(size_t)i] || next(v, i)); },
                    true),
                fix([&](int i, const std::vector<bool>& v) { return b.no[(size_t)i] || (a.no[(size_t)i] && next(v, i)); },
                    false)};
      }
      default: {
        // A proposition over the current position.
        bdd_handle p = BddEnc_expr_to_bdd(enc, f, nullptr);
        Truth r{std::vector<bool>(len), std::vector<bool>(len)};
        for (size_t i = 0; i < len; ++i) {
          r.yes[i] = bdd_intersected(dd, p, at[i]) != 0;
          r.no[i] = !r.yes[i];
        }
        bdd_free(dd, p);
        return r;
      }
    }
  }
};

// Reads the obligation model in an environment of its own, builds its BDD
// machine, loads the trace over it and checks it there.
void replay(const Failure& f)
{
  SCOPED_TRACE(f.model);
  cmp_struct_ptr saved = cmps;
  cmps = cmp_struct_init();
  TarvoEnv_ptr env = TarvoEnv_create();
  TarvoCore_init(env, nullptr, 0);
  OptsHandler_ptr opts = OptsHandler_of(env);
  unset_batch(opts);
  set_keep_single_value_vars(opts);
  StreamMgr_set_output_stream(StreamMgr_of(env), tmpfile());
  FILE* err = tmpfile();
  StreamMgr_set_error_stream(StreamMgr_of(env), err);
  FsmBuilder_ptr builder = nullptr;
  SexpFsm_ptr sexp = nullptr;
  BddFsm_ptr fsm = nullptr;
  Trace_ptr trace = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    ASSERT_EQ(Parser_ReadSMVFromFile(env, f.model.c_str()), 0);
    ASSERT_EQ(CompileFlatten_flatten_smv(env, true), 0);
    Compile_encode_variables(env, nullptr, false);
    auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
    builder = FsmBuilder_create(env);
    sexp = FsmBuilder_create_scalar_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh));
    auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
    fsm = FsmBuilder_create_bdd_fsm(builder, enc, sexp, TRANS_TYPE_MONOLITHIC);

    trace = TracePkg_read_trace(env, sexp, f.trace.c_str(), true, true);
    ASSERT_NE(trace, nullptr);
    BDDCompleteTraceExecutor_ptr exec = BDDCompleteTraceExecutor_create(fsm, enc);
    int steps = -1;
    EXPECT_TRUE(CompleteTraceExecutor_execute((CompleteTraceExecutor_ptr)exec, trace, &steps))
        << "the counterexample is no execution of the obligation's model";
    BDDCompleteTraceExecutor_destroy(exec);

    Path path{enc, BddEnc_get_dd_manager(enc), {}, -1};
    std::vector<bdd_handle> states;
    int k = 0;
    // A step holds the inputs that lead into its state; a formula reads at
    // each position the inputs of the transition that leaves it, those of
    // the next step.
    for (TraceIter it = Trace_first_iter(trace); it != TRACE_END_ITER; it = TraceIter_get_next(it), ++k) {
      if (Trace_step_is_loopback(trace, it) && path.loop < 0) path.loop = k;
      bdd_handle state = TraceUtils_fetch_as_bdd(trace, it, TRACE_ITER_SF_VARS, enc);
      TraceIter next = TraceIter_get_next(it);
      if (next != TRACE_END_ITER) {
        bdd_handle inputs = TraceUtils_fetch_as_bdd(trace, next, TRACE_ITER_I_VARS, enc);
        path.at.push_back(bdd_and(path.dd, state, inputs));
        bdd_free(path.dd, inputs);
      } else {
        path.at.push_back(bdd_dup(state));
      }
      states.push_back(state);
    }
    ASSERT_GE(path.n(), 1);
    if (path.loop >= 0) {
      // The last step repeats the state the loop goes back to.
      ASSERT_GE(path.n(), 2);
      EXPECT_EQ(states.back(), states[(size_t)path.loop]);
      bdd_free(path.dd, path.at.back());
      path.at.pop_back();
    }
    for (bdd_handle s : states) bdd_free(path.dd, s);

    PropDbAccessor_ptr db = PropDbAccessor_of(env);
    // The model's single LTL specification is the obligation.
    ASSERT_NE(PropDbAccessor_get_prop_at_index(db, 0), nullptr);
    EXPECT_EQ(PropDbAccessor_get_last(db), PropDbAccessor_get_prop_at_index(db, 0));
    node_ptr phi = Prop_get_expr_core(PropDbAccessor_get_prop_at_index(db, 0));
    EXPECT_TRUE(path.eval(phi).yes[0]) << "the counterexample does not violate the refinement";
    for (bdd_handle b : path.at) bdd_free(path.dd, b);
  });
  if (!ok) {
    fflush(err);
    rewind(err);
    std::string text;
    char buf[4096];
    size_t k;
    while ((k = fread(buf, 1, sizeof buf, err)) > 0) text.append(buf, k);
    ADD_FAILURE() << text;
  }
  if (trace != nullptr) Trace_destroy(trace);
  if (fsm != nullptr) BddFsm_destroy(fsm);
  if (sexp != nullptr) SexpFsm_destroy(sexp);
  if (builder != nullptr) FsmBuilder_destroy(builder);
  TarvoCore_quit_extended(env, false);
  TarvoEnv_destroy(env);
  cmp_struct_quit(cmps);
  cmps = saved;
}

const char* const kTableaux = "set zelk_use_contract2smv";

struct Case {
  const char* spec;  // under the source tree
  const char* algorithm;
  int failures;            // NOT OK obligations expected
  const char* setup = "";  // a command run first (an option)
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.spec << " -a " << c.algorithm << " " << c.setup; }

class RefinementCounterexample : public ::testing::TestWithParam<Case> {};

TEST_P(RefinementCounterexample, ReplaysOnTheObligationModelAndViolatesIt)
{
  const Case& c = GetParam();
  char dir[] = "/tmp/zelk_cex_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string jov = std::string(dir) + "/model.jov";
  {
    std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/" + c.spec);
    std::ofstream out(jov);
    out << in.rdbuf();
  }
  std::vector<Failure> failures;
  std::vector<std::string> written;
  {
    Tool tool;
    ASSERT_EQ(tool.run("set zelk_discrete_time"), 0);
    if (*c.setup != '\0') {
      ASSERT_EQ(tool.run(c.setup), 0);
    }
    ASSERT_EQ(tool.run("zelk_check_refinement -i " + jov + " -a " + c.algorithm), 0) << tool.take(tool.err);
    // Descriptive file names, next to the specification.
    ASSERT_EQ(tool.run("zelk_print_proof_obligations"), 0) << tool.take(tool.err);
    const std::string err = tool.take(tool.err);
    for (size_t at = err.find("Written file "); at != std::string::npos; at = err.find("Written file ", at + 1))
      written.push_back(err.substr(at + 13, err.find('\n', at) - at - 13));

    auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(tool.env, ZELK_ENV_CMD_STATE);
    CheckRefinementResult_ptr result = ZelkCmdState_get_refinement(state);
    ASSERT_NE(result, nullptr);
    TraceMgr_ptr traces = TraceMgr_of(tool.env);
    st_generator* gen = st_init_gen(CheckRefinementResult_get_contract2results(result));
    void* key = nullptr;
    void* value = nullptr;
    int index = 0;
    while (st_gen(gen, &key, &value) != 0) {
      auto single = (CrrSingleResult_ptr)value;
      if (CrrSingleResult_get_value(single) != CRR_NOT_OK) continue;
      auto triple = (Triple_ptr)key;
      std::string model = jov + "_" + printed(tool.env, (node_ptr)Triple_get_first(triple)) + "_" +
                          printed(tool.env, (node_ptr)Triple_get_second(triple));
      if (CrrSingleResult_get_proof_type(single) == CRR_IMPLEMENTATION)
        model += "_i.smv";
      else
        model += "_e_" + printed(tool.env, (node_ptr)Triple_get_third(triple)) + ".smv";
      const int number = CrrSingleResult_get_trace_index(single);  // from 0
      ASSERT_GE(number, 0) << model;
      ASSERT_LT(number, TraceMgr_get_size(traces)) << model;
      const std::string xml = std::string(dir) + "/trace_" + std::to_string(++index) + ".xml";
      FILE* out = fopen(xml.c_str(), "w");
      ASSERT_NE(out, nullptr);
      TraceOpt_ptr topts = TraceOpt_create_from_env(tool.env);
      TraceOpt_set_output_stream(topts, out);
      EXPECT_EQ(TraceMgr_execute_plugin(traces, topts, 4, number), 0);
      TraceOpt_destroy(topts);
      fclose(out);
      failures.push_back({model, xml});
    }
    st_free_gen(gen);
  }
  EXPECT_EQ((int)failures.size(), c.failures);
  for (const Failure& f : failures) {
    struct stat info;
    ASSERT_EQ(stat(f.model.c_str(), &info), 0) << f.model << " was not written";
    replay(f);
  }
  for (const Failure& f : failures) unlink(f.trace.c_str());
  for (const std::string& w : written) unlink(w.c_str());
  unlink(jov.c_str());
  rmdir(dir);
}

INSTANTIATE_TEST_SUITE_P(Specs, RefinementCounterexample,
                         ::testing::Values(Case{"examples/contracts/pipeline.jov", "bdd", 2},
                                           Case{"examples/contracts/pipeline.jov", "bmc", 2},
                                           Case{"tests/e2e/zelk/specs/refine_bad.jov", "bdd", 3},
                                           Case{"tests/e2e/zelk/specs/refine_bad.jov", "bmc", 3},
                                           Case{"tests/e2e/zelk/specs/levels_bad.jov", "bmc", 5},
                                           // Subcontracts as tableaux in the checked model.
                                           Case{"examples/contracts/pipeline.jov", "bdd", 2, kTableaux},
                                           Case{"examples/contracts/pipeline.jov", "bmc", 2, kTableaux},
                                           Case{"tests/e2e/zelk/specs/refine_bad.jov", "bdd", 3, kTableaux},
                                           Case{"tests/e2e/zelk/specs/refine_bad.jov", "bmc", 3, kTableaux},
                                           Case{"tests/e2e/zelk/specs/levels_bad.jov", "bdd", 5, kTableaux},
                                           Case{"tests/e2e/zelk/specs/levels_bad.jov", "bmc", 5, kTableaux},
                                           // Asynchronous compositions: the traces carry the
                                           // stutter inputs of the subcomponents.
                                           Case{"tests/e2e/zelk/specs/async_copy.jov", "bdd", 1},
                                           Case{"tests/e2e/zelk/specs/async_copy.jov", "bmc", 1},
                                           Case{"tests/e2e/zelk/specs/async_chain.jov", "bdd", 2,
                                                "unset zelk_async_fairness"},
                                           Case{"tests/e2e/zelk/specs/async_chain.jov", "bmc", 2,
                                                "unset zelk_async_fairness"},
                                           // SMT IC3: lassos rebuilt from the library's witnesses.
                                           Case{"examples/contracts/pipeline.jov", "ic3", 2},
                                           Case{"tests/e2e/zelk/specs/refine_bad.jov", "ic3", 3},
                                           Case{"tests/e2e/zelk/specs/levels_bad.jov", "ic3", 5},
                                           Case{"tests/e2e/zelk/specs/levels_bad.jov", "ic3", 5, kTableaux},
                                           Case{"tests/e2e/zelk/specs/async_copy.jov", "ic3", 1},
                                           Case{"tests/e2e/zelk/specs/async_chain.jov", "ic3", 2,
                                                "unset zelk_async_fairness"}),
                         [](const auto& info) {
                           std::string name = info.param.spec;
                           name = name.substr(name.rfind('/') + 1);
                           name = name.substr(0, name.find('.'));
                           std::string suffix;
                           if (info.param.setup == kTableaux) suffix = "_tableaux";
                           else if (*info.param.setup != '\0') suffix = "_nofairness";
                           return name + "_" + info.param.algorithm + suffix;
                         });

}  // namespace
