// The abstraction package's options, configuration report and name tables,
// and the precision: declarations, printing and precision files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "../../../tarvo/core/mc/model_env.h"
#include "kavri/core/abstraction/AbstractionMgr.h"
#include "kavri/core/abstraction/abstraction.h"
#include "kavri/core/qe/qe.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/NodeList.h"

namespace {

// Drives the abstraction package over small SMV models and checks its options, printed reports and
// return codes, and the predicates and mirrors its manager collects. A fixture starts the Qe
// package before the abstraction package and stops them in reverse, inside the lifetime of the
// model environment that holds them both. It starts nothing when the model did not load, so tests
// assert `m.ok` before they use the manager. Options and precision lists live in that environment
// and build up from call to call, so the checks within a test depend on their order.
struct PkgEnv {
  ModelEnv m;
  explicit PkgEnv(const std::string& text) : m(text)
  {
    if (!m.ok) return;
    Qe_init(m.env);
    Abstraction_init(m.env);
  }
  ~PkgEnv()
  {
    if (!m.ok) return;
    Abstraction_quit(m.env);
    Qe_quit(m.env);
  }
  AbstractionMgr_ptr mgr() const { return AbstractionMgr_of(m.env); }
  OptsHandler_ptr opts() const { return OptsHandler_of(m.env); }
  int preds() const { return NodeList_get_length(abstractionmgr_get_predicates(mgr())); }
  int mirrors() const { return NodeList_get_length(abstractionmgr_get_mirrors(mgr())); }
};

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string read_file(const std::string& path)
{
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Declarations are selected by zero-based index, counted apart for each kind: predicate 0 is `x >
// 3`, predicate 1 is `b & x = 1`, mirror 0 is `e`, mirror 1 is `b`. Index 2 is thus the first
// invalid one in either list. With five values, `e` needs three Boolean bits.
const char* const kModel =
    "MODULE main\nVAR x : 0..7; e : {p, q, r, s, t}; b : boolean;\n"
    "PRED x > 3;\nPRED b & x = 1;\nMIRROR e;\nMIRROR b;\n";

// The manager, the two options, the timer and the snapshot lists exist from
// the package start to its stop, and the start and stop log at verbose 1.
TEST(AbstractionPkg, StartAndStopFrameTheManagerOptionsAndTimers)
{
  // A bare ModelEnv is used because the test looks at the environment before the package starts
  // and after it stops.
  ModelEnv m("MODULE main\nVAR b : boolean;\n");
  ASSERT_TRUE(m.ok);
  Qe_init(m.env);
  const char* entries[] = {"abstraction_mgr", "abstraction_timer_make", "abstraction_trux_mtimer_init_cubes",
                           "abstraction_trux_mtimer_trans_cubes", "abstraction_hybrid_ba2bdd",
                           "abstraction_hybrid_qe"};
  const char* options[] = {"abstraction.engine", "abstraction_use_expression_as_predicate_name"};
  // The package start itself runs inside this check, so the lookups below depend on it.
  EXPECT_EQ(logged_during(m.env, 1, [&] { Abstraction_init(m.env); }), "Initializing the Abstraction package...\n");
  for (const char* e : entries) EXPECT_TRUE(TarvoEnv_has_value(m.env, e)) << e;
  for (const char* o : options) EXPECT_TRUE(OptsHandler_is_option_registered(OptsHandler_of(m.env), o)) << o;
  EXPECT_NE(AbstractionMgr_of(m.env), nullptr);
  EXPECT_EQ(logged_during(m.env, 1, [&] { Abstraction_quit(m.env); }), "Quitting the Abstraction package...\n");
  for (const char* e : entries) EXPECT_FALSE(TarvoEnv_has_value(m.env, e)) << e;
  for (const char* o : options) EXPECT_FALSE(OptsHandler_is_option_registered(OptsHandler_of(m.env), o)) << o;
  EXPECT_EQ(AbstractionMgr_of(m.env), nullptr);
  EXPECT_EQ(logged_during(m.env, 0, [&] { AbsBmc_init(m.env); }), "");
  EXPECT_EQ(logged_during(m.env, 1, [&] { AbsBmc_quit(m.env); }), "Quitting the AbsBmc package...\n");
  Qe_quit(m.env);
}

TEST(AbstractionPkg, OptionsAndConfiguration)
{
  PkgEnv a("MODULE main\nVAR b : boolean;\n");
  ASSERT_TRUE(a.m.ok);
  // The package start makes the manager; its abstract environment starts
  // the SMT-encoding options with the other packages.
  ASSERT_TRUE(TarvoEnv_has_value(a.m.env, "abstraction_mgr"));
  EXPECT_TRUE(OptsHandler_is_option_registered(
      OptsHandler_of(AbstractionMgr_get_abstract_environment(a.mgr())), "trux_dump_format"));
  AbstractionOpts d = Abstraction_get_default(a.m.env);
  EXPECT_EQ(d.engine, ABSTRACTION_ENGINE_TRUX);
  EXPECT_EQ(d.smt.engine, QE_TRUX_FM);  // even though the option defaults to "allsmt"
  EXPECT_EQ(d.bdd, 0u);
  EXPECT_EQ(Abstraction_get_opts(a.opts()).engine, ABSTRACTION_ENGINE_TRUX);

  AbsConfigOpts r;
  // Invalidating marks the fields as not given, so this configuration leaves the defaults in
  // place: all three output bits (7) and input mask 2.
  AbsConfigOpts_invalidate(&r);
  EXPECT_EQ(Abstraction_configure(a.m.env, &r), 0);
  EXPECT_EQ(AbstractionMgr_get_output_mask(a.mgr()), 7);
  EXPECT_EQ(AbstractionMgr_get_input_mask(a.mgr()), 2);

  r.type = ABS_TYPE_BOOL;
  // The values 1 and 2 mean on and off here, as the checks on `dagostino` below and in the next
  // round show.
  r.dagostino = 2;
  r.threshold = 5;
  r.output_sexp = 0;
  Abstraction_configure(a.m.env, &r);
  AbstractionOpts o = Abstraction_get_opts(a.opts());
  EXPECT_EQ(o.engine, ABSTRACTION_ENGINE_BDD);
  EXPECT_EQ(AbstractionMgr_get_input_mask(a.mgr()), 1);
  EXPECT_FALSE(o.hybrid.dagostino);
  EXPECT_TRUE(o.hybrid.threshold_enabled);
  EXPECT_EQ(o.hybrid.threshold_value, 5);
  // Switching off sexp clears the bit of value 2: 7 becomes 5, which leaves bdd and boolsexp on,
  // as the report then prints.
  EXPECT_EQ(AbstractionMgr_get_output_mask(a.mgr()), 5);
  // Drops earlier output so that the exact comparison sees the report alone.
  a.m.take_out();
  Abstraction_print_config(a.m.env);
  EXPECT_EQ(a.m.take_out(),
            "Type: bool\nInput: bdd\nOutput:\n  bdd : on \n  sexp : off\n  boolsexp : on\n"
            "D'Agostino optimization: off\nThreshold: on (limit = 5)\nBackjumping: off\n");

  // The record is reused, so it is invalidated again; otherwise the type, threshold and sexp
  // settings of the last round would be applied a second time.
  AbsConfigOpts_invalidate(&r);
  r.type = ABS_TYPE_BDD;
  r.threshold = 0;
  r.dagostino = 1;
  Abstraction_configure(a.m.env, &r);
  o = Abstraction_get_opts(a.opts());
  EXPECT_EQ(o.engine, ABSTRACTION_ENGINE_HYBRID);
  // The bdd and bddarray types share the hybrid engine and differ in this flag, which
  // `Abstraction_read_opts` sets for bddarray below.
  EXPECT_FALSE(o.hybrid.partitioning);
  EXPECT_FALSE(o.hybrid.threshold_enabled);
  // A threshold of 0 disables the limit but does not overwrite the stored value, so the 5 from the
  // previous round remains.
  EXPECT_EQ(o.hybrid.threshold_value, 5);
  EXPECT_TRUE(o.hybrid.dagostino);
  Abstraction_print_config(a.m.env);
  const std::string report = a.m.take_out();
  EXPECT_EQ(report.substr(0, report.find('\n')), "Type: bdd");
  EXPECT_NE(report.find("Threshold: off\n"), std::string::npos);

  // Out-of-range type: the engine stays.
  AbsConfigOpts_invalidate(&r);
  r.type = 9;
  Abstraction_configure(a.m.env, &r);
  EXPECT_EQ(Abstraction_get_opts(a.opts()).engine, ABSTRACTION_ENGINE_HYBRID);

  AbstractionOpts ro = Abstraction_read_opts(d, ABS_TYPE_BDDARRAY, true, true, 17, true);
  EXPECT_EQ(ro.engine, ABSTRACTION_ENGINE_HYBRID);
  EXPECT_TRUE(ro.hybrid.partitioning && ro.hybrid.dagostino && ro.hybrid.threshold_enabled && ro.hybrid.backjumping);
  EXPECT_EQ(ro.hybrid.threshold_value, 17);
}

TEST(AbstractionPkg, NameTables)
{
  // The position in this array is the enum value expected for the name.
  const char* types[] = {"trux", "bool", "bdd", "bddarray", "structural"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(AbsType_str_to_enum(types[i]), i);
    EXPECT_STREQ(AbsType_enum_to_str(i), types[i]);
  }
  // Lookup is case-sensitive. Unknown types give -1 because 0 is a real type (trux), while outputs
  // number from 1 and use 0 for unknown.
  EXPECT_EQ(AbsType_str_to_enum("BDD"), -1);
  EXPECT_EQ(AbsType_enum_to_str(5), nullptr);
  EXPECT_EQ(AbsOutput_str_to_enum("sexp"), 1);
  EXPECT_EQ(AbsOutput_str_to_enum("boolsexp"), 2);
  EXPECT_EQ(AbsOutput_str_to_enum("bdd"), 3);
  EXPECT_EQ(AbsOutput_str_to_enum("other"), 0);
  EXPECT_STREQ(AbsOutput_enum_to_str(3), "bdd");
  EXPECT_EQ(AbsOutput_enum_to_str(0), nullptr);
}

TEST(AbstractionPrecision, Declarations)
{
  PkgEnv a(kModel);
  ASSERT_TRUE(a.m.ok);
  a.m.take_out();
  Abstraction_print_precision(a.m.env);
  EXPECT_EQ(a.m.take_out(), "Predicates:\n  ---\nMirrors:\n  ---\n");

  // Without the select-all flag, -1 for both indices selects nothing, and that counts as success.
  EXPECT_EQ(Abstraction_compute_precision(a.m.env, false, -1, -1), 0);
  EXPECT_EQ(a.preds() + a.mirrors(), 0);
  // Mirror 0 is valid, yet it is not added: the bad predicate index makes the whole call fail
  // before the lists change.
  EXPECT_EQ(Abstraction_compute_precision(a.m.env, false, 2, 0), 1);
  EXPECT_EQ(a.m.take_err(), "Invalid predicate index.\n");
  EXPECT_EQ(a.mirrors(), 0);

  EXPECT_EQ(Abstraction_compute_precision(a.m.env, false, 1, -1), 0);
  EXPECT_EQ(a.preds(), 1);
  // Predicate 1 is already in the list, so selecting everything adds just predicate 0 and the
  // count is 2, not 3.
  EXPECT_EQ(Abstraction_compute_precision(a.m.env, true, -1, -1), 0);
  EXPECT_EQ(a.preds(), 2);
  EXPECT_EQ(a.mirrors(), 4);  // the three bits of e, and b
  EXPECT_EQ(Abstraction_compute_precision(a.m.env, true, -1, -1), 0);
  EXPECT_EQ(a.preds(), 2);
  EXPECT_EQ(a.mirrors(), 4);
  EXPECT_EQ(Abstraction_compute_precision(a.m.env, false, -1, 5), 1);
  EXPECT_EQ(a.m.take_err(), "Invalid mirror index.\n");
  // An index beyond its list is refused also when every declaration is
  // selected.
  EXPECT_EQ(Abstraction_compute_precision(a.m.env, true, 5, -1), 1);
  EXPECT_EQ(a.m.take_err(), "Invalid predicate index.\n");
  EXPECT_EQ(Abstraction_compute_precision(a.m.env, true, -1, 5), 1);
  EXPECT_EQ(a.m.take_err(), "Invalid mirror index.\n");
}

TEST(AbstractionPrecision, NameClashAndNonBooleanPredicates)
{
  PkgEnv a("MODULE main\nVAR x : 0..7; b : boolean;\nPRED b := x > 3;\nPRED x + 1;\n");
  ASSERT_TRUE(a.m.ok);
  // The predicate's name `b` is already a variable, so it is refused before it reaches the list.
  EXPECT_EQ(Abstraction_compute_precision(a.m.env, false, 0, -1), 1);
  EXPECT_EQ(a.m.take_err(),
            "Error: found a predicate name with same name of another previously\n"
            "       declared symbol: 'b'\n");
  EXPECT_EQ(a.preds(), 0);
  EXPECT_EQ(Abstraction_compute_precision(a.m.env, false, 1, -1), 1);
  EXPECT_NE(a.m.take_err().find("Error: found non boolean predicate\n"), std::string::npos);
  // The declaration that failed its check is taken; the walk stops there.
  EXPECT_EQ(a.preds(), 1);
}

// Mirrors of an integer or a real variable are refused: their domain has no
// finite Boolean encoding. (Such a model has no BDD machine: the package
// runs over the flat model alone.)
TEST(AbstractionPrecision, InfinitePrecisionMirrors)
{
  for (const char* type : {"integer", "real"}) {
    ModelEnv m(std::string("MODULE main\nVAR b : boolean; n : ") + type + ";\nMIRROR b;\nMIRROR n;\n");
    // The flat hierarchy is the precondition here, not `m.ok`; the packages are started by hand
    // because PkgEnv skips them when `m.ok` is false.
    ASSERT_TRUE(TarvoEnv_has_value(m.env, ENV_FLAT_HIERARCHY)) << type;
    Qe_init(m.env);
    Abstraction_init(m.env);
    // Discards messages from loading the model, since the error text is compared exactly below.
    m.take_err();
    auto mirrors = [&] { return NodeList_get_length(abstractionmgr_get_mirrors(AbstractionMgr_of(m.env))); };
    EXPECT_EQ(Abstraction_compute_precision(m.env, false, -1, 1), 1) << type;
    EXPECT_EQ(m.take_err(), "Error: mirror n has infinite precision domain, which is not supported yet\n") << type;
    EXPECT_EQ(mirrors(), 0) << type;
    // With every declaration selected, the mirrors before it are kept.
    EXPECT_EQ(Abstraction_compute_precision(m.env, true, -1, -1), 1) << type;
    EXPECT_EQ(mirrors(), 1) << type;
    Abstraction_quit(m.env);
    Qe_quit(m.env);
  }
}

TEST(AbstractionPrecision, FilesRoundTrip)
{
  // A writable array, because mkstemp replaces the trailing X characters with the name it picks.
  char path[] = "/tmp/zelk_precision_XXXXXX";
  close(mkstemp(path));
  {
    // This environment ends with the block, so the file is all that passes from it to the second
    // one.
    PkgEnv a("MODULE main\nVAR x : 0..7; b : boolean;\nPRED x > 3;\nMIRROR b;\n");
    ASSERT_TRUE(a.m.ok);
    ASSERT_EQ(Abstraction_compute_precision(a.m.env, true, -1, -1), 0);
    ASSERT_EQ(write_precision_to_file(a.m.env, path), 0);
    EXPECT_EQ(read_file(path), "PREDICATES\nPRED x > 3;\nMIRROR b;\n");
    EXPECT_EQ(write_precision_to_file(a.m.env, "/nonexistent/dir/file"), 1);
  }
  PkgEnv b(kModel);
  ASSERT_TRUE(b.m.ok);
  EXPECT_EQ(read_precision_from_file(b.m.env, path), 0);
  // The model `b` declares two predicates and two mirrors, but declarations are not taken until
  // asked for; the counts of one come from the file.
  EXPECT_EQ(b.preds(), 1);
  EXPECT_EQ(b.mirrors(), 1);
  b.m.take_out();
  Abstraction_print_precision(b.m.env);
  const std::string printed = b.m.take_out();
  // Searching from `<=>` leaves the name printed before it open.
  EXPECT_NE(printed.find(" <=> x > 3\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Mirrors:\n  b \n"), std::string::npos) << printed;
  // Reading again adds nothing.
  EXPECT_EQ(read_precision_from_file(b.m.env, path), 0);
  EXPECT_EQ(b.preds() + b.mirrors(), 2);
  // A scalar variable is mirrored bit by bit.
  std::ofstream(path) << "PREDICATES\nMIRROR e;\n";
  // The temporary stream above is destroyed at the end of its statement, so the new text has
  // replaced the old and is flushed before this read.
  EXPECT_EQ(read_precision_from_file(b.m.env, path), 0);
  // Three bits of `e` join the mirror of `b` already held, which makes four.
  EXPECT_EQ(b.mirrors(), 4);
  std::ofstream(path) << "x > 3\n";
  // Without the PREDICATES header the text is a syntax error: status 1, and the lists stay as they
  // were.
  EXPECT_EQ(read_precision_from_file(b.m.env, path), 1);
  EXPECT_EQ(b.mirrors(), 4);
  // Text that parses, but as another command than a predicate list.
  std::ofstream(path) << "SIMPWFF x > 5;\n";
  // Status 2 sets a wrong kind of command apart from text that does not parse. The total stays at
  // one predicate and four mirrors.
  EXPECT_EQ(read_precision_from_file(b.m.env, path), 2);
  EXPECT_EQ(b.preds() + b.mirrors(), 5);
  unlink(path);
}

}  // namespace
