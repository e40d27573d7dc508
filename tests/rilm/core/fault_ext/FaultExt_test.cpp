// Fault extension: maps read from a document, the extended hierarchy (read
// back through the model reader), fault-mode lists, and the checks with
// their messages on valid and malformed files.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fe_fixture.h"
#include "rilm/core/fault_ext/FaultExt.h"
#include "rilm/core/fault_ext/FeCheck.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileHrcBuild.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/anonymizers/NodeAnonymizerDot.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/cinitData.h"
#include "tarvo/core/utils/ustring.h"

namespace {

// Drives the fault extension from text to result: XML is loaded into maps, the maps extend a
// module hierarchy, and the hierarchy, predicates, written model and fault-mode list are compared
// with expected names. With common causes the order is fixed: extend the modules, build the master
// cause, derive the final predicates, then write, because each step takes tables or lists filled
// by the one before. Calls that may raise an error run inside ErrorMgr_protect. Several tests
// derive their input from kNominal and kExtension by replacing one piece of text, so the layout of
// both strings matters.
const char* kNominal = R"(MODULE sensor(input, reset)
VAR
  value : boolean;
ASSIGN
  init(value) := FALSE;
  next(value) := input;

MODULE main
IVAR
  sig : boolean;
  reset : boolean;
VAR
  s1 : sensor(sig, reset);
  s2 : sensor(sig, reset);
DEFINE
  out := s1.value | s2.value;
)";

// Two fault modes on "value" (the second latent), a local event connected to
// the nominal input "reset" and a common cause hitting both sensors.
const char* kExtension = R"(<?xml version="1.0"?>
<fault_extension name="sensors" smv_file="nominal.smv">
 <extensions>
  <nominal_component_extensions module="sensor">
   <fault_models>
    <fault_model name="SensorFM">
     <fault_modes>
      <fault_mode name="stuck_at_0" probability="0.01">
       <effects_model name="StuckAt">
        <values><output binds="value" reads="v_in" writes="v_out"/></values>
        <effect><entering>next(v_out) = FALSE</entering><during>next(v_out) = FALSE</during></effect>
       </effects_model>
       <local_dynamics_model name="Permanent">
        <transitions><transition from="nominal" to="fault"/></transitions>
       </local_dynamics_model>
      </fault_mode>
      <fault_mode name="inverted" probability="1e-3">
       <latent probability="0.5"/>
       <effects_model name="Inverted">
        <values><output binds="value" reads="v_in" writes="v_out"/><input value="input" reads="i"/></values>
        <effect><entering>next(v_out) = !i</entering><during>next(v_out) = !i</during></effect>
       </effects_model>
       <local_dynamics_model name="Transient">
        <events><event name="fix" connected="yes" binds="reset"/></events>
        <transitions>
         <transition from="nominal" to="fault"/>
         <transition from="fault" to="nominal"><trigger>fix</trigger></transition>
        </transitions>
       </local_dynamics_model>
      </fault_mode>
     </fault_modes>
    </fault_model>
   </fault_models>
  </nominal_component_extensions>
 </extensions>
 <common_causes>
  <cause name="power" probability="0.001">
   <cc_module name="sensor">
    <cc_mode slice="SensorFM" mode="stuck_at_0"><cc_range low="0" high="2"/></cc_mode>
   </cc_module>
  </cause>
 </common_causes>
</fault_extension>
)";

// Joins the gtest fixture with FeFixture, whose env, m, tmp, read_hrc and print the tests use
// directly. The helpers added here load maps and handle predicate lists; such a list belongs to
// the test that obtained it, which frees it with destroy_preds.
struct FaultExtTest : ::testing::Test, FeFixture {
  // The text goes to the fixed name fe.xml. Callers destroy just the maps: the document stays
  // reachable through FeMaps_get_doc, so it must not be freed while they live.
  FeMaps_ptr load(const std::string& xml)
  {
    FeLibDoc_ptr doc = FeLibDoc_create(tmp.write("fe.xml", xml).c_str());
    // EXPECT and an explicit return stand in for ASSERT, which gtest allows only in functions
    // returning void. Callers therefore test the result for null themselves.
    EXPECT_NE(nullptr, doc);
    if (doc == nullptr) return nullptr;
    return FeMaps_create(doc, (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR), StreamMgr_of(env),
                         OptsHandler_of(env));
  }
  // Keeps the list's order, so comparisons with the result also fix the order in which the
  // predicates were made.
  std::vector<std::string> pred_names(Olist_ptr preds)
  {
    std::vector<std::string> out;
    for (Oiter it = Olist_first(preds); !Oiter_is_end(it); it = Oiter_next(it)) {
      out.push_back(print(FMPredicate_get_pred((FMPredicate_ptr)Oiter_element(it))));
    }
    return out;
  }
  // The predicates are freed before the list that leads to them.
  void destroy_preds(Olist_ptr preds)
  {
    for (Oiter it = Olist_first(preds); !Oiter_is_end(it); it = Oiter_next(it)) {
      FMPredicate_destroy((FMPredicate_ptr)Oiter_element(it));
    }
    Olist_destroy(preds);
  }
  // Extends every nominal module of `root` by `maps` and writes the extended
  // model to `file`: its text, empty when a step fails; the predicates the
  // extension made go to `preds`.
  std::string extend_and_dump(HrcNode_ptr root, FeMaps_ptr maps, const char* file, Olist_ptr& preds)
  {
    // Cleared first, so that an error raised before the assignment leaves the caller with null and
    // not with an old list.
    preds = nullptr;
    const bool extended =
        ErrorMgr_protect(ErrorMgr_of(env), [&] { preds = Fe_extend_all_nominal_hrcs(env, root, maps, nullptr); });
    EXPECT_TRUE(extended) << m.take_err();
    // An error raised by the extension ends here with the empty text, which callers treat as
    // failure through ASSERT_FALSE(text.empty()).
    if (!extended) return "";
    const std::string model = tmp.path(file);
    // The three null arguments mean no common causes, no fault-mode list and no anonymizer, so
    // just the model is written, under its plain names.
    const int written = Fe_dump_extended_module(env, maps, nullptr, root, model.c_str(), preds, nullptr, nullptr);
    EXPECT_EQ(0, written);
    return written == 0 ? read_file(model) : "";
  }
};

// Loads kExtension and reads the records back: modes, outputs and inputs through the fault model,
// connected events through the component, causes by name. The last part checks pieces of the
// printed form of the same maps.
TEST_F(FaultExtTest, MapsOfTheDocument)
{
  FeMaps_ptr maps = load(kExtension);
  ASSERT_NE(nullptr, maps);
  FeComponentRecord* comp = FeMaps_get_nc_info(maps, "sensor");
  ASSERT_NE(nullptr, comp);
  ASSERT_EQ(1u, comp->fms.size());
  FeFmRecord* fm = FeMaps_get_FM_info(maps, comp, "SensorFM");
  ASSERT_NE(nullptr, fm);
  // The document has no instances element, so no patterns are recorded; the printed maps show the
  // same as "Instances: NULL ('*')".
  EXPECT_FALSE(fm->has_patterns);
  ASSERT_EQ(2u, fm->modes.size());
  // Probabilities stay the text of the document, so "1e-3" is later printed as it was written and
  // not reformatted.
  EXPECT_STREQ("0.01", fm->modes[0].probability);
  EXPECT_FALSE(fm->modes[0].latent);
  EXPECT_TRUE(fm->modes[1].latent);  // latent probability without is_latent
  EXPECT_STREQ("0.5", fm->modes[1].latent_probability);
  // Both modes bind "value" with the same reads and writes names, hence they share this record and
  // add one entry apiece.
  ASSERT_EQ(1u, fm->outputs.size());  // one record, two entries
  EXPECT_EQ(2u, fm->outputs[0]->entries.size());
  // The names come from the bound symbol and not from v_in and v_out: "value" gives value__#read
  // and value__#write.
  EXPECT_STREQ("value__#read", fe_text(fm->outputs[0]->read_name));
  EXPECT_STREQ("value__#write", fe_text(fm->outputs[0]->write_name));
  ASSERT_EQ(1u, fm->inputs.size());
  // An input is named after its reads text instead: reads="i" gives i_#1, although the symbol
  // behind it is "input".
  EXPECT_STREQ("i_#1", fe_text(fm->inputs[0]->name));
  FeConnRecord* ce = FeMaps_get_ce_info(maps, "sensor");
  ASSERT_EQ(1u, ce->groups.size());
  // The event called "fix" is connected to the nominal input "reset", and the generated input
  // takes its name from that binding.
  EXPECT_STREQ("reset#event", fe_text(ce->groups[0]->entries[0]->event_input));
  FeCauseRecord* cc = FeMaps_get_cc_info(maps, "power");
  ASSERT_NE(nullptr, cc);
  // Unlike the probabilities, the bounds of cc_range are held as numbers: high="2" is compared
  // with the integer 2.
  EXPECT_EQ(2, cc->modules[0].modes[0].high);
  char* text = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&text, &len);
  FeMaps_print(maps, f);
  // open_memstream sets `text` and `len` only when the stream is flushed or closed, so fclose has
  // to come before the first read. The buffer then belongs to the test and is released with free.
  fclose(f);
  const std::string dump = text;
  free(text);
  EXPECT_NE(std::string::npos, dump.find("NC: sensor\n  FM: SensorFM\n    Instances: NULL ('*')\n"));
  EXPECT_NE(std::string::npos, dump.find("      name: inverted\n      prob: 1e-3\n      is_latent: 1\n"));
  EXPECT_NE(std::string::npos, dump.find("  ce: reset\n    FM: SensorFM\n    input: reset#event\n"));
  EXPECT_NE(std::string::npos, dump.find("       Mode bound: 0 .. 2\n"));
  FeMaps_destroy(maps);
}

// Takes kNominal through every stage: extension, master cause, final predicates, written model and
// list. It then parses the written model again, and last writes the same hierarchy with anonymised
// names.
TEST_F(FaultExtTest, ExtendedModelReadsBack)
{
  HrcNode_ptr root = read_hrc(kNominal);
  ASSERT_NE(nullptr, root);
  FeMaps_ptr maps = load(kExtension);
  // Filled by the extension and read by Fe_construct_master_cc_hrc. Tests without that later step
  // pass null in its place.
  hash_ptr extended = new_assoc();
  Olist_ptr preds = nullptr;
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] { preds = Fe_extend_all_nominal_hrcs(env, root, maps, extended); }))
      << m.take_err();
  // Two instances with two modes give four predicates: s2 comes before s1, and within one instance
  // the modes keep their document order.
  EXPECT_EQ((std::vector<std::string>{"s2.SensorFM.mode_is_stuck_at_0", "s2.SensorFM.mode_is_inverted",
                                      "s1.SensorFM.mode_is_stuck_at_0", "s1.SensorFM.mode_is_inverted"}),
            pred_names(preds));
  // Both tables are filled while the master cause is built and are then read when the final
  // predicates are made. cc_comp is needed once more when the model and the list are written.
  hash_ptr cc_comp = new_assoc(), pred_cause = new_assoc();
  Olist_ptr final_preds = nullptr;
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] {
    // Must follow the extension, whose table it takes, and precede the next call, which takes the
    // two tables filled here.
    Fe_construct_master_cc_hrc(env, root, maps, extended, cc_comp, pred_cause);
    final_preds = Fe_construct_fault_mode_preds(env, root, maps, preds, cc_comp, pred_cause);
  })) << m.take_err();
  // Caused modes are told apart; the cause adds its own predicate.
  EXPECT_EQ((std::vector<std::string>{"_s2.SensorFM.mode_is_stuck_at_0", "s2.SensorFM.mode_is_inverted",
                                      "_s1.SensorFM.mode_is_stuck_at_0", "s1.SensorFM.mode_is_inverted",
                                      "_masterCC._power.cc"}),
            pred_names(final_preds));
  const std::string model = tmp.path("extended.smv"), list = tmp.path("fmlist.xml");
  // Writes final_preds and not preds, so that the list also holds the cause's own predicate.
  ASSERT_EQ(0, Fe_dump_extended_module(env, maps, cc_comp, root, model.c_str(), final_preds, list.c_str(), nullptr));
  const std::string text = read_file(model);
  EXPECT_NE(std::string::npos, text.find("MODULE sensor_#Extended")) << text;
  // The written model reads and flattens again.
  ASSERT_EQ(0, Parser_ReadSMVFromFile(env, model.c_str())) << m.take_err() << text;
  HrcNode_ptr again = nullptr;
  // A new symbol table, so the symbols found below can come only from the model that was read
  // back.
  SymbTable_ptr st = SymbTable_create(env);
  FlatHierarchy_ptr fh = nullptr;
  // The parser leaves its result in the global parsed_tree. The hierarchy is built from it before
  // anything else is parsed.
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] {
    again = Compile_hrc_from_parse_tree(env, (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), sym_intern(env, "main"),
                                        parsed_tree);
    fh = HrcToFlatHierarchy(env, st, again, nullptr);
  })) << m.take_err() << text;
  std::set<std::string> vars, defines;
  SymbTableIter sit;
  // The first pass collects the variables and the second the defines. Telling them apart matters
  // because the extension turns s1.value from a variable into a define.
  for (SymbTable_gen_iter(st, &sit, STT_VAR); !SymbTable_iter_is_end(st, &sit); SymbTable_iter_next(st, &sit)) {
    vars.insert(print(SymbTable_iter_get_symbol(st, &sit)));
  }
  for (SymbTable_gen_iter(st, &sit, STT_DEFINE); !SymbTable_iter_is_end(st, &sit); SymbTable_iter_next(st, &sit)) {
    defines.insert(print(SymbTable_iter_get_symbol(st, &sit)));
  }
  // The nominal state now lives in s1.value_#nominal, while the fault model holds its own mode,
  // event and write variables. The cause adds the variable _masterCC._power.cc.
  for (const char* name : {"s1.SensorFM.mode", "s2.SensorFM.mode", "s1.value_#nominal", "_masterCC._power.cc",
                           "s1.SensorFM.event", "s2.SensorFM.value__#write"}) {
    EXPECT_EQ(1u, vars.count(name)) << name;
  }
  // s1.value must be a define here, so that readers of the old name, such as `out` in main, get
  // the value after the fault model has acted on it.
  for (const char* name : {"s1.value", "s1.SensorFM.mode_is_inverted", "_s1.SensorFM.mode_is_stuck_at_0",
                           "s1.SensorFM.cando_inverted#FAULT", "s1.SensorFM.inverted.trans_trig_guard_#1"}) {
    EXPECT_EQ(1u, defines.count(name)) << name;
  }
  const std::string fmlist = read_file(list);
  // The latent element carries the 0.5 of the document, while the mode's own probability stays an
  // attribute of fm.
  EXPECT_NE(std::string::npos,
            fmlist.find("<fm name=\"s2.SensorFM.mode_is_inverted\" nominal_value=\"FALSE\" probability=\"1e-3\">"
                        "<latent probability=\"0.5\"/></fm>"))
      << fmlist;
  // The predicate of a cause has a history attribute as well, here equal to its own name.
  EXPECT_NE(std::string::npos,
            fmlist.find("<fm name=\"_masterCC._power.cc\" nominal_value=\"FALSE\" probability=\"0.001\" "
                        "history=\"_masterCC._power.cc\"></fm>"))
      << fmlist;
  // In the cause list the mode appears as s2.SensorFM.mode_is_stuck_at_0, without the leading
  // underscore that the final predicate has. The bounds 0 and 2 are those of cc_range.
  EXPECT_NE(std::string::npos,
            fmlist.find("  <cc name=\"power\" fm=\"_masterCC._power.cc\" probability=\"0.001\">\n"
                        "    <cc_mode name=\"s2.SensorFM.mode_is_stuck_at_0\" low=\"0\" high=\"2\"/>\n"))
      << fmlist;
  // Anonymised, the hierarchy keeps its shape and main, and loses every
  // other name.
  NodeAnonymizerDot_ptr anonymizer = NodeAnonymizerDot_create(env, nullptr, 1000);
  const std::string hidden = tmp.path("anonymous.smv");
  // Writes the hierarchy a second time, now with an anonymizer and without a fault-mode list.
  ASSERT_EQ(0, Fe_dump_extended_module(env, maps, cc_comp, root, hidden.c_str(), final_preds, nullptr,
                                       NODE_ANONYMIZER_BASE(anonymizer)));
  const std::string anonymous = read_file(hidden);
  EXPECT_NE(std::string::npos, anonymous.find("MODULE main")) << anonymous;
  size_t modules = 0;
  // Each search starts one character after the previous hit, so each occurrence is counted once.
  // The same count over the plain text must agree.
  for (size_t at = anonymous.find("MODULE "); at != std::string::npos; at = anonymous.find("MODULE ", at + 1)) ++modules;
  size_t original = 0;
  for (size_t at = text.find("MODULE "); at != std::string::npos; at = text.find("MODULE ", at + 1)) ++original;
  EXPECT_EQ(modules, original) << anonymous;
  // These are substring searches, so a generated name that still contained one of the words, such
  // as sensor_#Extended, would fail too.
  for (const char* name : {"sensor", "SensorFM", "value", "mode", "masterCC"}) {
    EXPECT_EQ(std::string::npos, anonymous.find(name)) << name << "\n" << anonymous;
  }
  NodeAnonymizerDot_destroy(anonymizer);
  FlatHierarchy_destroy(fh);
  SymbTable_destroy(st);
  HrcNode_destroy_recur(again);
  // Both lists are freed together with their predicates, so final_preds has to hold predicates of
  // its own and not those of preds.
  destroy_preds(preds);
  destroy_preds(final_preds);
  // The entries of the three tables are of different kinds, and each table needs the matching
  // callback: cause information, sets or lists. free_assoc then releases the table itself.
  clear_assoc_and_free_entries(cc_comp, (ASSOC_FOREACH_FUN)fe_utils_clear_hash_cc_comp_info);
  free_assoc(cc_comp);
  clear_assoc_and_free_entries(pred_cause, (ASSOC_FOREACH_FUN)fe_utils_clear_hash_set);
  free_assoc(pred_cause);
  clear_assoc_and_free_entries(extended, (ASSOC_FOREACH_FUN)fe_utils_clear_hash_olist);
  free_assoc(extended);
  HrcNode_destroy_recur(root);
  FeMaps_destroy(maps);
}

}  // namespace

namespace {

// One row of the check table: a single replacement in kExtension and the issues it must produce,
// in the order of printing. An empty `from` leaves the document as it is, and an empty `issues`
// expects status 0.
struct CheckCase {
  const char* name;
  std::string from;  // a text of kExtension ...
  std::string to;    // ... replaced by this one
  std::vector<std::string> issues;  // first lines, the file shown as FILE
};

// Replaces just the first occurrence; a text with several needs one call for each. When `from` is
// missing the test fails, but the text comes back unchanged, so that the caller can go on.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
  // Needed because find("") succeeds at position 0, and `to` would then be put in front of the
  // document.
  if (from.empty()) return text;
  const size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

const std::string kMode0 = R"(<fault_mode name="stuck_at_0" probability="0.01">)";
const std::string kGdm = R"(</fault_modes>
    </fault_model>)";
// The first mode's output; `output` rebinds it with the attributes given.
const std::string kOutput0 = R"(<output binds="value" reads="v_in" writes="v_out"/>)";
// The reads and writes names stay v_in and v_out, so the effect formulas of the mode still fit.
// For example, binds="level" type="0..5" gives an output on `level` with an explicit type.
std::string output(const std::string& attributes)
{
  return "<output " + attributes + R"( reads="v_in" writes="v_out"/>)";
}

std::vector<CheckCase> check_cases()
{
  auto gdm = [](const std::string& transitions) {
    return "</fault_modes>\n<global_dynamics_model><transitions>" + transitions +
           "</transitions></global_dynamics_model>\n    </fault_model>";
  };
  return {
      {"valid", "", "", {}},
      {"dtd error", "<extensions>", "<extensions><bogus/>", {"[ERROR FILE:3] DTD Error: ...", "[ERROR FILE:3] DTD Error: ..."}},
      {"redeclared fault mode", R"(<fault_mode name="inverted" probability="1e-3">)",
       R"(<fault_mode name="stuck_at_0" probability="1e-3">)",
       {"[ERROR FILE:17] Redeclation of fault mode 'stuck_at_0'"}},
      {"connected event without binding", R"(<event name="fix" connected="yes" binds="reset"/>)",
       R"(<event name="fix" connected="Yes"/>)", {"[ERROR FILE:24] Connected event 'fix' has no defined binding"}},
      {"guard does not parse", R"(<transition from="nominal" to="fault"/></transitions>
       </local_dynamics_model>)",
       R"(<transition from="nominal" to="fault"><guard>value &amp;</guard></transition></transitions>
       </local_dynamics_model>)",
       {"[ERROR FILE:14] Guard section contents error: syntax error at token ';' in line 1"}},
      {"raw section with an error on its first line", R"(<effect><entering>next(v_out) = FALSE</entering>)",
       R"(<raw>VAR x : ;</raw><effect><entering>next(v_out) = FALSE</entering>)",
       {"[ERROR FILE:11] Raw section contents error: syntax error at token ';' in line 0"}},
      {"probability out of range", kMode0, R"(<fault_mode name="stuck_at_0" probability="1.5">)",
       {"[ERROR FILE:8] In Fault Mode 'stuck_at_0' invalid probability value '1.5'"}},
      {"probability not a number", kMode0, R"(<fault_mode name="stuck_at_0" probability="0.5x">)",
       {"[ERROR FILE:8] In Fault Mode 'stuck_at_0' invalid probability value '0.5x'"}},
      {"probability overflows", kMode0, R"(<fault_mode name="stuck_at_0" probability="1e999">)",
       {"[ERROR FILE:8] In Fault Mode 'stuck_at_0' invalid probability value '1e999'"}},
      {"missing component", R"(module="sensor")", R"(module="gauge")",
       {"[ERROR FILE:4] Nominal Component 'gauge' does not exists in the Nominal Model",
        "[ERROR FILE:38] In Common Cause 'power' module name 'sensor' is invalid (was not extended)"}},
      {"fault model named like a module", R"(<fault_model name="SensorFM">)", R"(<fault_model name="main">)",
       {"[ERROR FILE:6] Fault Model 'main' clashes with Nominal Model module 'main'",
        "[ERROR FILE:39] In Common Cause 'power', module name 'sensor', slice 'SensorFM' does not exist"}},
      {"empty instance selection", R"(<fault_model name="SensorFM">)",
       R"(<fault_model name="SensorFM"><instances><pat>s3*</pat></instances>)",
       {"[ERROR FILE:6] Slice 'SensorFM' has empty instances (wrong wildcards?)"}},
      {"missing affected symbol", R"(<output binds="value" reads="v_in" writes="v_out"/></values>
        <effect><entering>next(v_out) = FALSE)",
       R"(<output binds="nope" reads="v_in" writes="v_out"/></values>
        <effect><entering>next(v_out) = FALSE)",
       {"[ERROR FILE:6] Affected symbol 'nope' does not exists or is not declared as DEFINE or state VAR in the "
        "Nominal Model"}},
      {"incompatible binding", kOutput0, output(R"(binds="value" type="0..5")"),
       {"[ERROR FILE:6] Incompatible binding between nominal model symbol 'value' with type 'boolean' and AS with type "
        "'0 .. 5'"}},
      // A range as wide as the integers is compared by its bounds, not value by value.
      {"incompatible binding with a range of every integer", kOutput0,
       output(R"(binds="value" type="0..2147483647")"),
       {"[ERROR FILE:6] Incompatible binding between nominal model symbol 'value' with type 'boolean' and AS with type "
        "'0 .. 2147483647'"}},
      {"binding inside a range", kOutput0, output(R"(binds="level" type="1..3")"), {}},
      {"binding outside a range", kOutput0, output(R"(binds="level" type="0..5")"),
       {"[ERROR FILE:6] Incompatible binding between nominal model symbol 'level' with type '0 .. 3' and AS with "
        "type '0 .. 5'"}},
      {"binding inside an enumeration", kOutput0, output(R"(binds="phase" type="{a, b}")"), {}},
      {"enumeration value bound to a range", kOutput0, output(R"(binds="level" type="{a}")"),
       {"[ERROR FILE:6] Incompatible binding between nominal model symbol 'level' with type '0 .. 3' and AS with "
        "type '{a}'"}},
      {"global transition ends", kGdm,
       gdm(R"(<transition from="stuck_at_0" to="x.nominal"/><transition from="stuck_at_0.broken" to="inverted.fault"/>)"),
       {"[ERROR FILE:32] Invalid transition identificator",
        "[ERROR FILE:32] Unable to find transition identificator 'x.nominal'",
        "[ERROR FILE:32] Invalid transition identificator 'stuck_at_0.broken'"}},
      {"trigger and guard symbols", kGdm,
       gdm(R"(<transition from="stuck_at_0.fault" to="stuck_at_0.nominal"><trigger>nosuch</trigger>)"
           R"(<guard>value &amp; input &amp; ghost</guard></transition>)"),
       {"[ERROR FILE:32] Trigger symbol 'nosuch' not in the bounded events list",
        "[ERROR FILE:32] Guard symbol 'ghost' not in fault mode's valid symbols"}},
      // A value of a nominal enumeration is a valid guard symbol.
      {"guard over nominal values", kGdm,
       gdm(R"(<transition from="stuck_at_0.fault" to="stuck_at_0.nominal">)"
           R"(<guard>phase = b &amp; level = 2</guard></transition>)"),
       {}},
      {"local transition without an end", R"(<transition from="nominal" to="fault"/></transitions>
       </local_dynamics_model>)",
       R"(<transition from="nominal"/></transitions>
       </local_dynamics_model>)",
       {"[ERROR FILE:14] Invalid transition identificator ''"}},
      {"local transition to an unknown state", R"(<transition from="nominal" to="fault"/></transitions>
       </local_dynamics_model>)",
       R"(<transition from="nominal" to="broken"/></transitions>
       </local_dynamics_model>)",
       {"[ERROR FILE:14] Invalid transition identificator 'broken'"}},
      {"event bound to nothing", R"(binds="reset")", R"(binds="nope")",
       {"[ERROR FILE:24] Binding symbol 'nope' not found in Nominal Module 'sensor'"}},
      {"event bound to a state variable", R"(binds="reset")", R"(binds="value")",
       {"[ERROR FILE:24] Binding symbol 'value' not found in Nominal Module 'sensor'"}},
      // A component extended twice: the repeated extension and its fault
      // model, named like one of the first extension, at the second.
      {"component and fault model redeclared", R"(</nominal_component_extensions>
 </extensions>)",
       R"(</nominal_component_extensions>
  <nominal_component_extensions module="sensor"><fault_models><fault_model name="SensorFM"/></fault_models>
  </nominal_component_extensions>
 </extensions>)",
       {"[ERROR FILE:35] Redeclation of nominal component extension 'sensor'",
        "[ERROR FILE:35] Redeclation of Fault Model 'SensorFM'"}},
      // Two modules of one cause selecting the same instances overlap; the
      // first claims them, the second is reported.
      {"cause modules overlapping", R"(</cc_module>
  </cause>)",
       R"(</cc_module>
   <cc_module name="sensor">
    <cc_mode slice="SensorFM" mode="inverted"><cc_range low="0" high="1"/></cc_mode>
   </cc_module>
  </cause>)",
       {"[ERROR FILE:41] In Common Cause 'power' module 'sensor' has 2 overlapping instances"}},
      {"cause on an unknown module", R"(<cc_module name="sensor">)", R"(<cc_module name="pump">)",
       {"[ERROR FILE:38] In Common Cause 'power' module name 'pump' is invalid (module not existing)"}},
      {"cause interval inverted", R"(<cc_range low="0" high="2"/>)", R"(<cc_range low="3" high="2"/>)",
       {"[ERROR FILE:39] In Common Cause 'power', module name 'sensor', slice 'SensorFM', mode 'stuck_at_0', interval is "
        "invalid ([3,2])"}},
      {"cause mode repeated", R"(<cc_mode slice="SensorFM" mode="stuck_at_0"><cc_range low="0" high="2"/></cc_mode>)",
       R"(<cc_mode slice="SensorFM" mode="stuck_at_0"><cc_range low="0" high="2"/></cc_mode>)"
       R"(<cc_mode slice="SensorFM" mode="stuck_at_0"><cc_range low="0" high="1"/></cc_mode>)",
       {"[ERROR FILE:39] In Common Cause 'power', module name 'sensor', slice 'SensorFM', mode 'stuck_at_0' occurs more "
        "than once"}},
  };
}

}  // namespace

// Runs each row through Fe_load_doc, prints the result as text and reduces it to the first line of
// each issue. Afterwards it checks when the maps stored in the environment are replaced, kept or
// removed.
TEST_F(FaultExtTest, CheckMessagesOnValidAndMalformedFiles)
{
  // Two more variables give the bindings a range and an enumeration to fit.
  const std::string nominal =
      replaced(kNominal, "  value : boolean;\n", "  value : boolean;\n  level : 0..3;\n  phase : {a, b, c};\n");
  HrcNode_ptr root = read_hrc(nominal.c_str());
  ASSERT_NE(nullptr, root);
  // The environment's own (empty) hierarchy comes back afterwards.
  void* own_root = TarvoEnv_get_value(env, ENV_HRC_HIERARCHY);
  // Fe_load_doc is given no hierarchy as an argument, so the nominal model must be in the
  // environment before the first row runs.
  TarvoEnv_set_value(env, ENV_HRC_HIERARCHY, root);
  for (const CheckCase& c : check_cases()) {
    // Each row starts again from the unchanged kExtension, so the edits do not add up. They all go
    // to the same file name.
    const std::string path = tmp.write("check.xml", replaced(kExtension, c.from, c.to));
    FeCheckResult_ptr result = nullptr;
    // Starts at a value that is neither 0 nor 2, so a call that did not assign it could not pass
    // for either outcome.
    int status = -1;
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] { status = Fe_load_doc(env, true, path.c_str(), &result); }))
        << c.name << m.take_err();
    ASSERT_NE(nullptr, result) << c.name;
    std::vector<std::string> lines;
    char* text = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&text, &len);
    OStream_ptr out = OStream_create(f);
    FeCheck_print_result_wrapper(nullptr, result, FE_CHECK_PRINTER_TEXT, out);
    // The wrapper goes before the FILE it writes to, and `text` is read only after fclose has
    // completed the buffer.
    OStream_destroy_safe(out);
    fclose(f);
    std::string all = text;
    free(text);
    for (size_t p = 0; p < all.size();) {
      const size_t q = all.find('\n', p);
      // Without a final newline q is npos, and substr then takes the rest of the text; the next
      // statement ends the loop.
      std::string line = all.substr(p, q - p);
      p = q == std::string::npos ? all.size() : q + 1;
      // Keeps the line that opens an issue. The traceback lines below it are indented, or empty,
      // and so do not start with a bracket.
      if (line.rfind("[", 0) != 0) continue;
      const size_t at = line.find(path);
      // The scratch folder differs between runs, so the path is replaced by the fixed word used in
      // the table.
      if (at != std::string::npos) line.replace(at, path.size(), "FILE");
      // Keep the library's own wording out of the comparison.
      if (line.find("DTD Error: ") != std::string::npos) line = line.substr(0, line.find("DTD Error: ") + 11) + "...";
      lines.push_back(line);
    }
    EXPECT_EQ(c.issues, lines) << c.name << "\n" << all;
    // The status is 0 for a row without issues and 2 for a row with issues.
    EXPECT_EQ(c.issues.empty() ? 0 : 2, status) << c.name;
    // The caller received the result through the last argument and has to free it in each round.
    FeCheck_destroy_result(result);
  }
  // The old hierarchy is put back before root is destroyed, so the environment is not left
  // pointing at freed nodes.
  TarvoEnv_set_value(env, ENV_HRC_HIERARCHY, own_root);
  HrcNode_destroy_recur(root);
  // The valid file's maps are kept; a file that is not XML gives 1 and
  // leaves them alone; a second valid load replaces them.
  void* kept = TarvoEnv_get_value(env, FE_ENV_MGR_MAPS);
  ASSERT_NE(nullptr, kept);
  // The element is not closed, so the text is not well-formed XML. That is status 1, apart from
  // the 2 given for a document that loads but fails its check.
  EXPECT_EQ(1, Fe_load_doc(env, true, tmp.write("bad.xml", "<fault_extension>").c_str(), nullptr));
  EXPECT_EQ(kept, TarvoEnv_get_value(env, FE_ENV_MGR_MAPS));
  // Nor does a file that the syntactic check rejects (its result is freed
  // when the caller keeps none).
  const std::string rejected = tmp.write("bogus.xml", replaced(kExtension, "<extensions>", "<extensions><bogus/>"));
  // This document is well-formed but contains an element that the document type does not allow.
  EXPECT_EQ(2, Fe_load_doc(env, true, rejected.c_str(), nullptr));
  EXPECT_EQ(kept, TarvoEnv_get_value(env, FE_ENV_MGR_MAPS));
  // The environment holds its own hierarchy again, without a sensor module, and a load with
  // `false` still succeeds.
  EXPECT_EQ(0, Fe_load_doc(env, false, tmp.write("ok.xml", kExtension).c_str(), nullptr));
  EXPECT_TRUE(TarvoEnv_has_value(env, FE_ENV_MGR_MAPS));
  // FE_quit takes the maps out of the environment, so the key is gone and not just null.
  FE_quit(env);
  EXPECT_FALSE(TarvoEnv_has_value(env, FE_ENV_MGR_MAPS));
}

// The document type is read from the folder the environment names, else
// from the tool's library folder; a folder without fe.dtd aborts the check
// through the error manager, naming the folder.
TEST_F(FaultExtTest, MissingDocumentTypeAbortsTheCheck)
{
  // The document itself is fine in each call below; what varies is the folder in which fe.dtd is
  // looked for.
  FeLibDoc_ptr doc = FeLibDoc_create(tmp.write("fe.xml", kExtension).c_str());
  ASSERT_NE(nullptr, doc);
  const std::string empty = tmp.dir + "/no_dtd";
  // A folder that exists but holds no file, so it is the missing fe.dtd that fails and not the
  // path.
  ASSERT_EQ(0, mkdir(empty.c_str(), 0700));
  // Gives true when the syntactic check runs to its end, whatever it finds, and false when it
  // leaves through the error manager.
  auto check = [&] {
    FeCheckResult_ptr result = nullptr;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { result = FeCheck_syntactic_check(env, doc, nullptr); });
    // After an abort the assignment inside the lambda was not reached, and result is still null.
    // There is then nothing to free.
    if (result != nullptr) FeCheck_destroy_result(result);
    return ok;
  };
  // The value is a pointer into `empty`, so that string has to stay alive and unchanged while the
  // key is set.
  TarvoEnv_set_value(env, "fe_check_dtd_file_path", (void*)empty.c_str());
  EXPECT_FALSE(check());
  EXPECT_NE(m.take_err().find("Unable to find 'fe.dtd' in path '" + empty + "'"), std::string::npos);
  // Without the environment value: the library folder, which must hold it.
  TarvoEnv_remove_value(env, "fe_check_dtd_file_path");
  std::string var;
  // The variable's name is the tool's name in capitals followed by _LIBRARY_PATH; a tool named
  // "abc" would give ABC_LIBRARY_PATH. The cast to unsigned char is needed because toupper is
  // undefined for negative values other than EOF.
  for (const char* c = TarvoCore_get_tool_name(); c != nullptr && *c != '\0'; ++c) var += (char)toupper((unsigned char)*c);
  var += "_LIBRARY_PATH";
  const char* saved = getenv(var.c_str());
  // Copied at once, because setenv may invalidate the text that getenv returned. From here on
  // `saved` only tells whether the variable was set.
  const std::string before = saved != nullptr ? saved : "";
  setenv(var.c_str(), empty.c_str(), 1);
  EXPECT_FALSE(check());
  EXPECT_NE(m.take_err().find("Unable to find 'fe.dtd' in path '" + empty + "'"), std::string::npos);
  // The shared folder of the source tree has to hold fe.dtd, or the next check would abort as
  // well.
  setenv(var.c_str(), source_path("rilm/share").c_str(), 1);
  EXPECT_TRUE(check()) << m.take_err();
  // The process environment outlives this test, so the old value is put back, or the variable
  // removed if there was none.
  if (saved != nullptr) setenv(var.c_str(), before.c_str(), 1);
  else unsetenv(var.c_str());
  FeLibDoc_destroy(doc);
}

// Names built from identifiers: "." makes a hierarchical name, any other
// separator one flat atom; instances are selected by shell patterns that
// match across "."; a predicate's probability is parsed once per text.
TEST_F(FaultExtTest, NamingUtilitiesPatternsAndPredicates)
{
  node_ptr a = sym_intern(env, "a");
  node_ptr b = sym_intern(env, "b");
  node_ptr dotted = FeUtils_concat_id_nodes(env, a, b, ".");
  // The node type is tested besides the text, because a flat atom called "a.b" would print just
  // the same.
  EXPECT_EQ(node_get_type(dotted), DOT);
  EXPECT_EQ(print(dotted), "a.b");
  // An empty separator also gives one atom: a and b become "ab", and with "_" they become "a_b".
  for (const char* sep : {"_", ""}) {
    node_ptr flat = FeUtils_concat_id_nodes(env, a, b, sep);
    EXPECT_EQ(node_get_type(flat), ATOM) << sep;
    EXPECT_EQ(print(flat), std::string("a") + sep + "b");
  }
  // The suffix lands on the last part of the name, so a.b stays in its hierarchy and becomes
  // a.b_#x.
  EXPECT_EQ(print(FeUtils_append_string_to_id(env, dotted, "_#x")), "a.b_#x");
  char* protected_name = fe_get_protected_name("m");
  EXPECT_STREQ(protected_name, "ev_#m");
  // The returned text is allocated for the caller, who releases it with free.
  free(protected_name);

  HrcNode_ptr hrc = read_hrc("MODULE M\nVAR v : boolean;\nMODULE Holder\nVAR c1 : M; d : M; c2 : M;\n"
                             "MODULE main\nVAR top : Holder;\n");
  ASSERT_NE(hrc, nullptr) << m.take_err();
  // Finds the instances by their module, at any depth below main: top.c1, top.d and top.c2.
  Olist_ptr ms = HrcNode_find_hrc_nodes_by_mod_type(hrc, sym_intern(env, "M"));
  auto names = [&](Olist_ptr l) {
    std::vector<std::string> out;
    for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) {
      out.push_back(print(HrcNode_get_flattened_instance_name((HrcNode_ptr)Oiter_element(it))));
    }
    return out;
  };
  // The order of the search is not assumed. The expected lists are filtered from this one, so the
  // test only requires that a selection keeps it.
  const std::vector<std::string> all = names(ms);
  ASSERT_EQ(all.size(), 3u);
  // Value-initialised, so has_patterns is false and the slice takes in every instance.
  FeFmRecord fm{};
  Olist_ptr every = FeUtils_get_slice_instances(env, &fm, ms);
  EXPECT_EQ(names(every), all);
  fm.has_patterns = true;
  // Matches top.c1 and top.c2 but not top.d, which is declared between them.
  fm.patterns = {"top.c*"};
  Olist_ptr some = FeUtils_get_slice_instances(env, &fm, ms);
  std::vector<std::string> expected;
  for (const std::string& n : all) {
    if (n != "top.d") expected.push_back(n);
  }
  EXPECT_EQ(names(some), expected);
  fm.patterns = {"*c2"};  // the star crosses the dot
  Olist_ptr last = FeUtils_get_slice_instances(env, &fm, ms);
  EXPECT_EQ(names(last), std::vector<std::string>{"top.c2"});
  // `every` has the same members as `ms`, yet it is a list of its own, so all four are destroyed.
  // The nodes in them belong to hrc.
  for (Olist_ptr l : {ms, every, some, last}) Olist_destroy(l);
  HrcNode_destroy_recur(hrc);

  // With no mode record given, the predicate cannot be latent.
  FMPredicate_ptr p = FMPredicate_create(a, "1e-5", nullptr, nullptr);
  EXPECT_DOUBLE_EQ(FMPredicate_get_prob_val(p), 0.00001);
  EXPECT_FALSE(FMPredicate_can_be_latent(p));
  FMPredicate_ptr copy = FMPredicate_copy(p);
  // The copy is destroyed first, to show that the original still owns its text afterwards.
  FMPredicate_destroy(copy);
  EXPECT_STREQ(FMPredicate_get_prob_str(p), "1e-5");
  FMPredicate_set_prob_str(p, "high");
  // A text that is not a number gives 0 and raises no error here.
  EXPECT_EQ(FMPredicate_get_prob_val(p), 0.0);
  FMPredicate_set_prob_str(p, "0.25");
  // A new text replaces the value parsed before, so the stored 0.0 must not survive the call. The
  // exact comparison is fine because 0.25 has an exact binary form.
  EXPECT_EQ(FMPredicate_get_prob_val(p), 0.25);
  FMPredicate_destroy(p);
}

namespace {

// Prints a result through a printer built by hand, which also allows the choice between errors
// only and all issues. The printer goes first, then its stream, then the FILE, and the text is
// read after that.
std::string printed_result(FeCheckResult_ptr result, FeCheckResultPrinterType type, bool all)
{
  char* text = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&text, &len);
  OStream_ptr out = OStream_create(f);
  FeCheckResultPrinter_ptr printer = FeCheck_create_result_printer(type, out, all);
  FeCheck_print_result(result, printer);
  FeCheck_destroy_result_printer(printer);
  OStream_destroy_safe(out);
  fclose(f);
  std::string s = text;
  free(text);
  return s;
}

}  // namespace

// An element with "lineno" is placed in the source text, the others in the
// XML file; the text printer shows only errors unless asked for all issues,
// the XML printer wraps every issue in its kind's element.
TEST_F(FaultExtTest, CheckResultsPrintedAsTextAndXml)
{
  // The component has lineno="7" and the root element has none, so one issue shows both ways of
  // naming a place. The source text is the file named by fei_txt.
  const std::string path = tmp.write("lines.xml", R"(<?xml version="1.0"?>
<fault_extension name="x" smv_file="m.smv" fei_txt="model.fei">
 <extensions>
  <nominal_component_extensions module="sensor" lineno="7">
  </nominal_component_extensions>
 </extensions>
</fault_extension>
)");
  FeLibDoc_ptr doc = FeLibDoc_create(path.c_str());
  ASSERT_NE(nullptr, doc);
  FeCheckResult_ptr result = fe_check_create_check_result(doc);
  EXPECT_FALSE(FeCheck_result_has_issues(result));
  fe_check_create_issue(result, 2, nullptr, "DTD Warning: %s", "w");
  EXPECT_TRUE(FeCheck_result_has_warnings(result));
  EXPECT_FALSE(FeCheck_result_has_errors(result));
  FeLibElem_ptr component = FeLibDoc_query_element(doc, nullptr, "//nominal_component_extensions");
  // Issue number 13 counts as an error, so the result now holds one issue of either kind.
  fe_check_create_issue(result, 13, component, "Nominal Component '%s' missing", "sensor");
  EXPECT_TRUE(FeCheck_result_has_errors(result));
  // The error stands at model.fei:7, from lineno. The traceback names the enclosing
  // fault_extension by the XML file and its real line, 2. The warning is left out because `all` is
  // false.
  EXPECT_EQ("[ERROR model.fei:7] Nominal Component 'sensor' missing\n  Complete error traceback:\n  `- [" + path +
                ":2] fault extension 'x' of 'm.smv'\n\n",
            printed_result(result, FE_CHECK_PRINTER_TEXT, false));
  const std::string all = printed_result(result, FE_CHECK_PRINTER_TEXT, true);
  // rfind with position 0 can match only at the start, so this tests a prefix: the warning comes
  // first, as it was created first.
  EXPECT_EQ(0u, all.rfind("[WARNING " + path + ":0] DTD Warning: w\n[ERROR ", 0)) << all;
  // In the XML form the warning and the error are sibling elements that carry file and line as
  // attributes, and no traceback is printed.
  EXPECT_EQ(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fe_check_result xmlns=\"") +
                FE_CHECK_RESULT_NAMESPACE + "\">\n<warning file='" + path +
                "' lineno='0'>\nDTD Warning: w\n</warning>\n<error file='model.fei' lineno='7'>\nNominal Component "
                "'sensor' missing\n</error>\n</fe_check_result>\n",
            printed_result(result, FE_CHECK_PRINTER_XML, true));
  // The result was made from the document and holds an issue on one of its elements, so it goes
  // first.
  FeCheck_destroy_result(result);
  FeLibDoc_destroy(doc);
  // The names are matched with their case: "xml" is known and "XML" is not. An unknown name gives
  // the NONE type, which in turn has no name.
  EXPECT_EQ(FE_CHECK_PRINTER_NONE, FeCheckResultPrinterType_from_string("XML"));
  EXPECT_EQ(FE_CHECK_PRINTER_XML, FeCheckResultPrinterType_from_string("xml"));
  EXPECT_EQ(FE_CHECK_PRINTER_TEXT, FeCheckResultPrinterType_from_string("text"));
  EXPECT_STREQ("xml", FeCheckResultPrinterType_to_string(FE_CHECK_PRINTER_XML));
  EXPECT_EQ(nullptr, FeCheckResultPrinterType_to_string(FE_CHECK_PRINTER_NONE));
  // The value 3 is not a valid printer type and ends the program. EXPECT_EXIT runs the call in a
  // child process and wants exit code 4 and the message on stderr.
  EXPECT_EXIT(FeCheck_create_result_printer((FeCheckResultPrinterType)3, nullptr, true), ::testing::ExitedWithCode(4),
              "reached invalid code");
}

// The fault-mode list of two predicates without causes; a model path in a
// folder that does not exist gives 1 and the list is still written.
TEST_F(FaultExtTest, FaultModeListWithoutCauses)
{
  // A document without extensions or causes is enough here, since the predicates are made by hand.
  FeMaps_ptr maps = load(R"(<?xml version="1.0"?>
<fault_extension name="x" smv_file="m.smv"/>
)");
  ASSERT_NE(nullptr, maps);
  HrcNode_ptr root = read_hrc("MODULE main\nVAR x : boolean;\n");
  ASSERT_NE(nullptr, root);
  // Just the two latent fields are filled. The literal is cast because the field is a plain char*,
  // so nothing may write to it or free it.
  FeModeRecord latent{};
  latent.latent = true;
  latent.latent_probability = (char*)"0.5";
  Olist_ptr preds = Olist_create();
  Olist_append(preds, FMPredicate_create(sym_intern(env, "a"), "0.1", nullptr, nullptr));
  // The record's address is handed over here, and `latent` stays in scope until after the
  // predicates are destroyed.
  Olist_append(preds, FMPredicate_create(sym_intern(env, "b"), "1e-3", nullptr, &latent));
  const std::string list = tmp.path("fmlist.xml");
  const std::string model = tmp.dir + "/no/such/folder/model.smv";
  EXPECT_EQ(1, Fe_dump_extended_module(env, maps, nullptr, root, model.c_str(), preds, list.c_str(), nullptr));
  // Drops the message about the model file that could not be opened.
  m.take_err();
  // The whole file is compared. The elements cclist and obslist are written even with nothing in
  // them, and latent appears only for the predicate made with a latent mode.
  EXPECT_EQ("<?xml version=\"1.0\"?>\n<veltrum>\n <fmlist>\n"
            "<fm name=\"a\" nominal_value=\"FALSE\" probability=\"0.1\"></fm>"
            "<fm name=\"b\" nominal_value=\"FALSE\" probability=\"1e-3\"><latent probability=\"0.5\"/></fm>"
            "\n </fmlist>\n <cclist>\n </cclist>\n <obslist>\n </obslist>\n</veltrum>\n",
            read_file(list));
  destroy_preds(preds);
  HrcNode_destroy_recur(root);
  FeMaps_destroy(maps);
}

// A fault model selected by pattern extends one instance only; an output
// binding a symbol of a child instance renames it inside that child, takes
// its type from there when the output gives none, and defines the dotted
// name in the extended instance.
TEST_F(FaultExtTest, SymbolOfAChildInstanceInOneSelectedInstance)
{
  // Both instances of comp contain a leaf, but just one comp is to be extended. The nominal type
  // of sub.x, 0..3, is declared in leaf.
  HrcNode_ptr root = read_hrc(R"(MODULE leaf
VAR x : 0..3;
ASSIGN init(x) := 0; next(x) := x;
MODULE comp
VAR sub : leaf;
MODULE main
VAR c1 : comp; c2 : comp;
)");
  ASSERT_NE(nullptr, root);
  // The pattern is "c1" and not "main.c1", as instance names start below main. The output has no
  // type attribute, so the type must come from the symbol sub.x.
  FeMaps_ptr maps = load(R"(<?xml version="1.0"?>
<fault_extension name="x" smv_file="m.smv">
 <extensions>
  <nominal_component_extensions module="comp">
   <fault_models>
    <fault_model name="Fm">
     <instances><pat>c1</pat></instances>
     <fault_modes>
      <fault_mode name="high" probability="0.1">
       <effects_model name="High">
        <values><output binds="sub.x" reads="r" writes="w"/></values>
        <effect><entering>next(w) = 3</entering><during>next(w) = 3</during></effect>
       </effects_model>
       <local_dynamics_model name="Permanent">
        <transitions><transition from="nominal" to="fault"/></transitions>
       </local_dynamics_model>
      </fault_mode>
     </fault_modes>
    </fault_model>
   </fault_models>
  </nominal_component_extensions>
 </extensions>
</fault_extension>
)");
  ASSERT_NE(nullptr, maps);
  Olist_ptr preds = nullptr;
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] { preds = Fe_extend_all_nominal_hrcs(env, root, maps, nullptr); }))
      << m.take_err();
  // c2 does not match the pattern and gets no fault model, hence no predicate.
  EXPECT_EQ(std::vector<std::string>{"c1.Fm.mode_is_high"}, pred_names(preds));
  const std::string model = tmp.path("extended.smv");
  ASSERT_EQ(0, Fe_dump_extended_module(env, maps, nullptr, root, model.c_str(), preds, nullptr, nullptr));
  const std::string text = read_file(model);
  // The selected instance is given a new module, comp_#Extended, while c2 keeps comp. Changing
  // comp itself would have altered both.
  EXPECT_NE(std::string::npos, text.find("c1 : comp_#Extended")) << text;
  EXPECT_NE(std::string::npos, text.find("c2 : comp;")) << text;
  // The written model shares one module leaf between both children: the
  // hierarchy itself is flattened.
  SymbTable_ptr st = SymbTable_create(env);
  FlatHierarchy_ptr fh = nullptr;
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] { fh = HrcToFlatHierarchy(env, st, root, nullptr); }))
      << m.take_err() << text;
  std::set<std::string> vars, defines;
  SymbTableIter sit;
  for (SymbTable_gen_iter(st, &sit, STT_VAR); !SymbTable_iter_is_end(st, &sit); SymbTable_iter_next(st, &sit)) {
    vars.insert(print(SymbTable_iter_get_symbol(st, &sit)));
  }
  for (SymbTable_gen_iter(st, &sit, STT_DEFINE); !SymbTable_iter_is_end(st, &sit); SymbTable_iter_next(st, &sit)) {
    defines.insert(print(SymbTable_iter_get_symbol(st, &sit)));
  }
  // In the selected branch x is renamed and its old name becomes a define. In c2 the name c2.sub.x
  // is still the plain variable.
  EXPECT_EQ(1u, vars.count("c1.sub.x_#nominal"));
  EXPECT_EQ(1u, vars.count("c2.sub.x"));
  EXPECT_EQ(1u, defines.count("c1.sub.x"));
  EXPECT_EQ(0u, vars.count("c1.sub.x"));
  // Inside the fault model the dot of sub.x is written as #, which keeps the name flat:
  // sub#x__#write.
  EXPECT_EQ(1u, vars.count("c1.Fm.sub#x__#write"));
  FlatHierarchy_destroy(fh);
  SymbTable_destroy(st);
  destroy_preds(preds);
  HrcNode_destroy_recur(root);
  FeMaps_destroy(maps);
}

// Document access and maps of a small file: an empty element has no text,
// a query without matches is empty, "is_latent" is read ignoring case, an
// input read only by the local dynamics has no element, patterns keep their
// order, and a connected event binding a dotted name gets its event input.
TEST_F(FaultExtTest, DocumentAccessAndMapsOfASmallFile)
{
  // Holds the smallest forms the reader has to cope with: a mode without probability or effects, a
  // latent element without a probability, an empty guard and an event without a binding.
  FeMaps_ptr maps = load(R"(<?xml version="1.0"?>
<fault_extension name="x" smv_file="m.smv">
 <extensions>
  <nominal_component_extensions module="comp">
   <fault_models>
    <fault_model name="Fm">
     <instances><pat>top.b*</pat><pat>top.a</pat></instances>
     <fault_modes>
      <fault_mode name="m">
       <latent is_latent="YES"/>
       <local_dynamics_model name="L">
        <values><input value="sub.go" reads="g"/></values>
        <events><event name="e" connected="yes" binds="a.b"/><event name="f"/></events>
        <transitions><transition from="nominal" to="fault"><guard></guard></transition></transitions>
       </local_dynamics_model>
      </fault_mode>
     </fault_modes>
    </fault_model>
   </fault_models>
  </nominal_component_extensions>
 </extensions>
</fault_extension>
)");
  ASSERT_NE(nullptr, maps);
  FeLibDoc_ptr doc = FeMaps_get_doc(maps);
  // The guard element exists, so the query finds it; what is null is its text.
  EXPECT_EQ(nullptr, FeLibDoc_get_elem_text(doc, FeLibDoc_query_element(doc, nullptr, "//guard")));
  FeLibElemsSet_ptr none = FeLibDoc_query_elements(doc, nullptr, "//trigger");
  EXPECT_TRUE(FeLibElemsSet_is_empty(none));
  EXPECT_EQ(0, FeLibElemsSet_get_len(none));
  // A set without elements is still an object of its own, which the caller has to destroy.
  FeLibElemsSet_destroy(none);
  FeFmRecord* fm = FeMaps_get_FM_info(maps, FeMaps_get_nc_info(maps, "comp"), "Fm");
  ASSERT_NE(nullptr, fm);
  EXPECT_TRUE(fm->has_patterns);
  EXPECT_EQ((std::vector<std::string>{"top.b*", "top.a"}), fm->patterns);
  ASSERT_EQ(1u, fm->modes.size());
  // A missing probability is stored as the text "0" and not as null, and the same holds for the
  // latent probability below.
  EXPECT_STREQ("0", fm->modes[0].probability);
  EXPECT_TRUE(fm->modes[0].latent);
  EXPECT_STREQ("0", fm->modes[0].latent_probability);
  ASSERT_EQ(1u, fm->inputs.size());
  // `elem` and em_entries belong to the effects model. This input is read in the local dynamics
  // alone, so both stay empty, while the name is still built from its reads text.
  EXPECT_EQ(nullptr, fm->inputs[0]->elem);
  EXPECT_TRUE(fm->inputs[0]->em_entries.empty());
  EXPECT_STREQ("g_#1", fe_text(fm->inputs[0]->name));
  FeConnRecord* ce = FeMaps_get_ce_info(maps, "comp");
  ASSERT_NE(nullptr, ce);
  ASSERT_EQ(1u, ce->groups.size());  // the unconnected event makes no group
  ASSERT_EQ(1u, ce->groups[0]->entries.size());
  // A dotted binding is flattened just as reset was: a.b becomes a#b#event.
  EXPECT_STREQ("a#b#event", fe_text(ce->groups[0]->entries[0]->event_input));
  FeMaps_destroy(maps);
}

// The generated fault-model module: mode values in reverse mode order, event
// values in reverse collection order, global transitions into one target
// conjoined and local ones disjoined in its enabling condition.
TEST_F(FaultExtTest, GeneratedFaultModelModule)
{
  HrcNode_ptr root = read_hrc("MODULE comp\nVAR v : boolean;\nMODULE main\nVAR c : comp;\n");
  ASSERT_NE(nullptr, root);
  // A template with the placeholders NAME and EVENT. Both transitions lead from nominal to fault,
  // one by a trigger and one by a guard, which gives two local conditions for each mode.
  const std::string mode = R"(
      <fault_mode name="NAME" probability="0.1">
       <local_dynamics_model name="L">
        <events><event name="EVENT"/></events>
        <transitions><transition from="nominal" to="fault"><trigger>EVENT</trigger></transition>
         <transition from="nominal" to="fault"><guard>v</guard></transition></transitions>
       </local_dynamics_model>
      </fault_mode>)";
  // EVENT stands twice in the template, in the event and in the trigger, and `replaced` changes
  // one occurrence per call. Hence the two nested calls with the same word.
  auto mode_named = [&](const char* name, const char* event) {
    return replaced(replaced(replaced(mode, "NAME", name), "EVENT", event), "EVENT", event);
  };
  const std::string modes = mode_named("a", "x") + mode_named("b", "y");
  FeMaps_ptr maps = load(R"(<?xml version="1.0"?>
<fault_extension name="x" smv_file="m.smv">
 <extensions>
  <nominal_component_extensions module="comp">
   <fault_models>
    <fault_model name="Fm">
     <fault_modes>)" + modes + R"(
     </fault_modes>
     <global_dynamics_model>
      <events><event name="g"/></events>
      <transitions><transition from="b.nominal" to="a.fault"><trigger>g</trigger></transition>
       <transition from="b.fault" to="a.fault"/></transitions>
     </global_dynamics_model>
    </fault_model>
   </fault_models>
  </nominal_component_extensions>
 </extensions>
</fault_extension>
)");
  ASSERT_NE(nullptr, maps);
  Olist_ptr preds = nullptr;
  // The helper also hands back the predicates, which have to be freed although this test does not
  // look at them.
  const std::string text = extend_and_dump(root, maps, "generated.smv", preds);
  ASSERT_FALSE(text.empty());
  // Modes a and b were read in that order and are listed as b, a, with NOMINAL last.
  EXPECT_NE(std::string::npos, text.find("mode : {b#FAULT, a#FAULT, NOMINAL};")) << text;
  // A local event takes its mode as prefix, a#x and b#y, while the global event g gets "_". g was
  // collected last and so comes first.
  EXPECT_NE(std::string::npos, text.find("event : {_#g, b#y, a#x, _#NoEvent};")) << text;
  EXPECT_NE(std::string::npos,
            text.find("cando_a#FAULT := ((((mode = NOMINAL & g) & (mode = b#FAULT & NoEvent)) | (mode = NOMINAL & "
                      "a.trans_trig_guard_#0)) | (mode = NOMINAL & a.trans_trig_guard_#1));"))
      << text;
  // No global transition leads to b, so just its two local transitions are left, numbered 0 and 1
  // in document order.
  EXPECT_NE(std::string::npos,
            text.find("cando_b#FAULT := ((mode = NOMINAL & b.trans_trig_guard_#0) | (mode = NOMINAL & "
                      "b.trans_trig_guard_#1));"))
      << text;
  destroy_preds(preds);
  HrcNode_destroy_recur(root);
  FeMaps_destroy(maps);
}

// Inputs of the local dynamics and dotted event names: a mode whose effects
// model does not read an input takes it from its local-dynamics entries, a
// mode that reads it in neither has no parameter for it, and an event p.q of
// mode a is the value a#p#q.
TEST_F(FaultExtTest, LocalDynamicsInputsAndDottedEvents)
{
  // `go` is the nominal variable that mode a reads as g; mode b reads nothing.
  HrcNode_ptr root = read_hrc("MODULE comp\nVAR v : boolean; go : boolean;\nMODULE main\nVAR c : comp;\n");
  ASSERT_NE(nullptr, root);
  FeMaps_ptr maps = load(R"(<?xml version="1.0"?>
<fault_extension name="x" smv_file="m.smv">
 <extensions>
  <nominal_component_extensions module="comp">
   <fault_models>
    <fault_model name="Fm">
     <fault_modes>
      <fault_mode name="a" probability="0.1">
       <local_dynamics_model name="L">
        <values><input value="go" reads="g"/></values>
        <events><event name="p.q"/></events>
        <transitions><transition from="nominal" to="fault"><guard>g</guard></transition></transitions>
       </local_dynamics_model>
      </fault_mode>
      <fault_mode name="b" probability="0.1">
       <local_dynamics_model name="L">
        <transitions><transition from="nominal" to="fault"/></transitions>
       </local_dynamics_model>
      </fault_mode>
     </fault_modes>
    </fault_model>
   </fault_models>
  </nominal_component_extensions>
 </extensions>
</fault_extension>
)");
  ASSERT_NE(nullptr, maps);
  Olist_ptr preds = nullptr;
  const std::string text = extend_and_dump(root, maps, "ldm_inputs.smv", preds);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(std::string::npos, text.find("event : {a#p#q, _#NoEvent};")) << text;
  // The parameter carries the reads name, g, because the guard in the document uses that name. The
  // instance below passes g_#1 for it.
  EXPECT_NE(std::string::npos, text.find("MODULE comp_Fm_a_fm_Mod(is_nominal, is_fault, g, ")) << text;
  // The arguments fit the parameters by position: is_nominal, is_fault, the input, then one
  // comparison for the event.
  EXPECT_NE(std::string::npos, text.find("a : comp_Fm_a_fm_Mod(mode = NOMINAL, mode_is_a, g_#1, event = a#p#q, ")) << text;
  // Mode b has no input and no event of its own, so after the two state flags just the parameter
  // for NoEvent is left.
  EXPECT_NE(std::string::npos, text.find("MODULE comp_Fm_b_fm_Mod(is_nominal, is_fault, ev_#NoEvent)")) << text;
  EXPECT_NE(std::string::npos, text.find("b : comp_Fm_b_fm_Mod(mode = NOMINAL, mode_is_b, event = _#NoEvent);")) << text;
  destroy_preds(preds);
  HrcNode_destroy_recur(root);
  FeMaps_destroy(maps);
}

// The common-cause module: its counter reaches the largest bound, two
// cause modules on one module name number their mode variables and
// parameters, and the master's module name is made fresh.
TEST_F(FaultExtTest, CommonCauseModuleNames)
{
  // The first edit declares a module MasterCC# before main. The text appended at the end still
  // belongs to main and makes an instance of it, so the name is taken when the master cause is
  // built.
  HrcNode_ptr root = read_hrc(replaced(kNominal, "MODULE main\n", "MODULE MasterCC#\nVAR t : boolean;\nMODULE main\n") +
                              "VAR taken : MasterCC#;\n");
  ASSERT_NE(nullptr, root) << m.take_err();
  // The second cc_module names the same module, sensor, but another mode and a wider range, 1 to
  // 5.
  FeMaps_ptr maps = load(replaced(kExtension, R"(   </cc_module>
  </cause>)",
                                  R"(   </cc_module>
   <cc_module name="sensor">
    <cc_mode slice="SensorFM" mode="inverted"><cc_range low="1" high="5"/></cc_mode>
   </cc_module>
  </cause>)"));
  ASSERT_NE(nullptr, maps);
  hash_ptr extended = new_assoc(), cc_comp = new_assoc(), pred_cause = new_assoc();
  Olist_ptr preds = nullptr;
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] {
    preds = Fe_extend_all_nominal_hrcs(env, root, maps, extended);
    Fe_construct_master_cc_hrc(env, root, maps, extended, cc_comp, pred_cause);
  })) << m.take_err();
  const std::string model = tmp.path("cc.smv");
  // Passes preds directly: this test looks at the model's text alone, so the final predicates are
  // not built.
  ASSERT_EQ(0, Fe_dump_extended_module(env, maps, cc_comp, root, model.c_str(), preds, nullptr, nullptr));
  const std::string text = read_file(model);
  // The counter runs to 5, the larger of the bounds 2 and 5. The suffixes _0 and _1 number the
  // cause modules in document order, and since MasterCC# is taken, the master becomes MasterCC#0.
  for (const char* piece : {"MODULE MasterCC#0(", "_power : CC#power(", "counter : 0 .. 5;",
                            "fm#sensor#SensorFM__stuck_at_0_0 : boolean;", "fm#sensor#SensorFM__inverted_1 : boolean;",
                            "MODULE CC#power(sensor_cando_stuck_at_0#FAULT_0, sensor_mode_is_stuck_at_0_0, "
                            "sensor_cando_inverted#FAULT_1, sensor_mode_is_inverted_1)"}) {
    EXPECT_NE(std::string::npos, text.find(piece)) << piece << "\n" << text;
  }
  destroy_preds(preds);
  // The tables are released as in the read-back test, each one with the callback for its own kind
  // of entry.
  clear_assoc_and_free_entries(cc_comp, (ASSOC_FOREACH_FUN)fe_utils_clear_hash_cc_comp_info);
  free_assoc(cc_comp);
  clear_assoc_and_free_entries(pred_cause, (ASSOC_FOREACH_FUN)fe_utils_clear_hash_set);
  free_assoc(pred_cause);
  clear_assoc_and_free_entries(extended, (ASSOC_FOREACH_FUN)fe_utils_clear_hash_olist);
  free_assoc(extended);
  HrcNode_destroy_recur(root);
  FeMaps_destroy(maps);
}

// A cause mode whose slice names no fault model of the component has no mode
// record to read: the construction leaves it out (the semantic check reports
// it) instead of reading through a missing record. With the only cause mode
// gone, no predicate is told apart and the cause adds none.
TEST_F(FaultExtTest, CauseModeOfAMissingFaultModelIsLeftOut)
{
  // The nominal model stays as it is, so the fault model SensorFM is still built; the cause alone
  // refers to a name that does not exist.
  HrcNode_ptr root = read_hrc(kNominal);
  ASSERT_NE(nullptr, root) << m.take_err();
  FeMaps_ptr maps = load(replaced(kExtension, R"(<cc_mode slice="SensorFM" mode="stuck_at_0">)",
                                  R"(<cc_mode slice="NoSuchFM" mode="stuck_at_0">)"));
  ASSERT_NE(nullptr, maps);
  hash_ptr extended = new_assoc(), cc_comp = new_assoc(), pred_cause = new_assoc();
  Olist_ptr preds = nullptr, final_preds = nullptr;
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] {
    preds = Fe_extend_all_nominal_hrcs(env, root, maps, extended);
    Fe_construct_master_cc_hrc(env, root, maps, extended, cc_comp, pred_cause);
    final_preds = Fe_construct_fault_mode_preds(env, root, maps, preds, cc_comp, pred_cause);
  })) << m.take_err();
  // Comparing the names shows both effects at once: no leading underscore on s1 or s2, and no
  // _masterCC entry at the end.
  EXPECT_EQ(pred_names(preds), pred_names(final_preds));
  // The names are equal, but the predicates are separate objects, so both lists are freed.
  destroy_preds(preds);
  destroy_preds(final_preds);
  clear_assoc_and_free_entries(cc_comp, (ASSOC_FOREACH_FUN)fe_utils_clear_hash_cc_comp_info);
  free_assoc(cc_comp);
  clear_assoc_and_free_entries(pred_cause, (ASSOC_FOREACH_FUN)fe_utils_clear_hash_set);
  free_assoc(pred_cause);
  clear_assoc_and_free_entries(extended, (ASSOC_FOREACH_FUN)fe_utils_clear_hash_olist);
  free_assoc(extended);
  HrcNode_destroy_recur(root);
  FeMaps_destroy(maps);
}

// Extending module main itself: the module keeps its name (said at verbose
// level 2), the bound state variable becomes x_#nominal and x turns into a
// define reading the fault-model instance.
TEST_F(FaultExtTest, MainKeepsItsNameAndReadsTheFaultyValue)
{
  HrcNode_ptr root = read_hrc("MODULE main\nVAR x : boolean;\nASSIGN init(x) := FALSE; next(x) := x;\n");
  ASSERT_NE(nullptr, root);
  FeMaps_ptr maps = load(R"(<?xml version="1.0"?>
<fault_extension name="x" smv_file="m.smv">
 <extensions>
  <nominal_component_extensions module="main">
   <fault_models>
    <fault_model name="F">
     <fault_modes>
      <fault_mode name="m" probability="0.1">
       <effects_model name="StuckAt">
        <values><output binds="x" reads="r" writes="w"/></values>
        <effect><entering>next(w) = FALSE</entering><during>next(w) = FALSE</during></effect>
       </effects_model>
       <local_dynamics_model name="Permanent">
        <transitions><transition from="nominal" to="fault"/></transitions>
       </local_dynamics_model>
      </fault_mode>
     </fault_modes>
    </fault_model>
   </fault_models>
  </nominal_component_extensions>
 </extensions>
</fault_extension>
)");
  ASSERT_NE(nullptr, maps);
  // Raised just for the extension, whose message about the new name is wanted, and lowered again
  // below.
  set_verbose_level(OptsHandler_of(env), 2);
  // Drops earlier output, so the message found below can come only from the extension.
  m.take_out();
  Olist_ptr preds = nullptr;
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] { preds = Fe_extend_all_nominal_hrcs(env, root, maps, nullptr); }))
      << m.take_err();
  set_verbose_level(OptsHandler_of(env), 0);
  EXPECT_NE(std::string::npos, m.take_out().find("FE: Extended Model 'main' renamed to 'main'\n"));
  EXPECT_EQ("main", print(HrcNode_get_name(root)));
  // The fault model hangs directly below main, so its predicate has no instance name in front.
  EXPECT_EQ(std::vector<std::string>{"F.mode_is_m"}, pred_names(preds));
  std::vector<std::string> vars, defines;
  for (Oiter it = HrcNode_get_state_variables_iter(root); !Oiter_is_end(it); it = Oiter_next(it)) {
    // A variable is stored as a pair, with the name in car and the type in cdr.
    vars.push_back(print(car((node_ptr)Oiter_element(it))));
  }
  for (Oiter it = HrcNode_get_defines_iter(root); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto d = (node_ptr)Oiter_element(it);
    defines.push_back(print(car(d)) + " := " + print(cdr(d)));
  }
  EXPECT_EQ(std::vector<std::string>{"x_#nominal"}, vars);
  // x is defined by the value that the instance F gives out, so expressions that read x see the
  // effect of the fault.
  EXPECT_EQ(std::vector<std::string>{"x := F.x_#fault"}, defines);
  std::vector<std::string> assigned;
  for (Oiter it = HrcNode_get_next_assign_exprs_iter(root); !Oiter_is_end(it); it = Oiter_next(it)) {
    assigned.push_back(print(car((node_ptr)Oiter_element(it))));
  }
  // The next assignment moved along with the variable. Its target is x_#nominal and no longer x,
  // which is now a define.
  EXPECT_EQ(std::vector<std::string>{"x_#nominal"}, assigned);
  destroy_preds(preds);
  HrcNode_destroy_recur(root);
  FeMaps_destroy(maps);
}

namespace {

// The mode and event types list the generated identifiers themselves: a
// mode or event name the type reader would not take ("1st", "on-off x")
// still gives both variables their enumeration.
TEST_F(FaultExtTest, ModeAndEventTypesOfUnusualNames)
{
  // The same nominal model as in the test before; what differs is the mode name and the event name
  // in the document.
  HrcNode_ptr root = read_hrc("MODULE main\nVAR x : boolean;\nASSIGN init(x) := FALSE; next(x) := x;\n");
  ASSERT_NE(nullptr, root);
  FeMaps_ptr maps = load(R"(<?xml version="1.0"?>
<fault_extension name="x" smv_file="m.smv">
 <extensions>
  <nominal_component_extensions module="main">
   <fault_models>
    <fault_model name="F">
     <fault_modes>
      <fault_mode name="1st" probability="0.1">
       <effects_model name="StuckAt">
        <values><output binds="x" reads="r" writes="w"/></values>
        <effect><entering>next(w) = FALSE</entering><during>next(w) = FALSE</during></effect>
       </effects_model>
       <local_dynamics_model name="Permanent">
        <events><event name="on-off x"/></events>
        <transitions><transition from="nominal" to="fault"/></transitions>
       </local_dynamics_model>
      </fault_mode>
     </fault_modes>
    </fault_model>
   </fault_models>
  </nominal_component_extensions>
 </extensions>
</fault_extension>
)");
  ASSERT_NE(nullptr, maps);
  Olist_ptr preds = nullptr;
  // The extension has to finish without an error, even though a generated value such as 1st#FAULT
  // could not be read back as a type.
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(env), [&] { preds = Fe_extend_all_nominal_hrcs(env, root, maps, nullptr); }))
      << m.take_err();
  // Looks inside the fault-model instance F, whose mode and event variables are examined below.
  HrcNode_ptr fm = HrcNode_find_hrc_node_by_instance_name(root, FeUtils_string_to_id_node(env, "F"));
  ASSERT_NE(nullptr, fm);
  node_ptr mode = HrcNode_find_var_all(fm, FeUtils_string_to_id_node(env, "mode"));
  node_ptr event = HrcNode_find_var_all(fm, FeUtils_string_to_id_node(env, "event"));
  ASSERT_NE(nullptr, mode);
  ASSERT_NE(nullptr, event);
  // The cdr of a variable is its type; null here would mean that the enumeration was not built.
  ASSERT_NE(nullptr, cdr(mode));
  ASSERT_NE(nullptr, cdr(event));
  auto values = [&](node_ptr type) {
    std::vector<std::string> out;
    // The car of the type is a linked list of values. Each value is put in front of the ones
    // before it, so the result is the stored list reversed.
    for (node_ptr l = car(type); l != nullptr; l = cdr(l)) out.insert(out.begin(), print(car(l)));
    return out;
  };
  EXPECT_EQ((std::vector<std::string>{"1st#FAULT", "NOMINAL"}), values(cdr(mode)));
  // The event keeps its space and hyphen inside the generated identifier, after the prefix of its
  // mode.
  EXPECT_EQ((std::vector<std::string>{"1st#on-off x", "_#NoEvent"}), values(cdr(event)));
  destroy_preds(preds);
  HrcNode_destroy_recur(root);
  FeMaps_destroy(maps);
}

}  // namespace

namespace {

// Raw module code joins the module it is given for; code that does not
// parse adds nothing. The scratch file is removed either way.
TEST_F(FaultExtTest, RawCodeJoinsItsModule)
{
  HrcNode_ptr root = read_hrc("MODULE main\nVAR x : boolean;\n");
  ASSERT_NE(nullptr, root);
  const std::string dir = tmp.path("scratch");
  ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
  // Sends the scratch file into a folder of this test's own, so that anything left over can be
  // found at the end.
  setenv("TEMPDIR", dir.c_str(), 1);
  // A free-standing module, not attached to root, so it is destroyed separately below.
  HrcNode_ptr module = HrcNode_create(env);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  // Empties the error text now, so that the later comparison with "" covers only the calls made in
  // between.
  m.take_err();
  fe_hrc_add_raw_code(env, nodes, module, "VAR counter : 0..3;\nDEFINE full := counter = 3;\n");
  EXPECT_NE(nullptr, HrcNode_find_var_all(module, FeUtils_string_to_id_node(env, "counter")));
  EXPECT_NE(nullptr, HrcNode_find_define(module, FeUtils_string_to_id_node(env, "full")));
  // Code that does not parse adds nothing and prints nothing (the syntactic
  // check reports it), also where the parser would recover from the error,
  // and in batch mode the program goes on.
  OptsHandler_ptr opts = OptsHandler_of(env);
  const bool batch = opt_batch(opts);
  // Batch mode is switched on because an error could end the program there; the rest of the test
  // running shows that it does not.
  set_batch(opts);
  fe_hrc_add_raw_code(env, nodes, module, "VAR y : ;\n");
  EXPECT_EQ(nullptr, HrcNode_find_var_all(module, FeUtils_string_to_id_node(env, "y")));
  // The first declaration is valid by itself. Because the second fails, z must not be added
  // either: the code is taken whole or not at all.
  fe_hrc_add_raw_code(env, nodes, module, "VAR z : boolean;\nVAR w : ;\n");
  EXPECT_EQ(nullptr, HrcNode_find_var_all(module, FeUtils_string_to_id_node(env, "z")));
  EXPECT_EQ("", m.take_err());
  // The option must be off once the calls are done, so that later parsing stays strict.
  EXPECT_FALSE(OptsHandler_get_bool_option_value(opts, "parser_is_lax"));
  // Batch mode is switched off only if it was off before the test.
  if (!batch) unset_batch(opts);
  // Code that does not reach the scratch file whole (here: beyond the
  // file-size limit) is refused, not read back in part.
  std::string many;
  // Each line has at least 18 characters, so 200 lines make at least 3600 bytes, far beyond the
  // limit of 256 set below.
  for (int i = 0; i < 200; ++i) many += "VAR v" + std::to_string(i) + " : boolean;\n";
  // Runs in the child process that EXPECT_EXIT starts, so the signal setting and the file-size
  // limit do not reach the test process.
  auto cut_write = [&] {
    // By default SIGXFSZ would kill the process at the limit. When it is ignored, the write fails
    // with an error that the code under test can report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {256, 256};
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { fe_hrc_add_raw_code(env, nodes, module, many.c_str()); });
    // v0 is on the first line and would fit within the limit, so it is the variable a partial read
    // would have brought in.
    const bool added = HrcNode_find_var_all(module, FeUtils_string_to_id_node(env, "v0")) != nullptr;
    // Code 7 is given only if the call raised an error and v0 was not added. _Exit leaves at once,
    // without destructors or exit handlers.
    std::_Exit(!ok && !added ? 7 : 1);
  };
  EXPECT_EXIT(cut_write(), ::testing::ExitedWithCode(7), "");
  m.take_err();
  // rmdir succeeds only on an empty folder, so this also proves that each call, the refused ones
  // included, removed its scratch file.
  EXPECT_EQ(0, rmdir(dir.c_str())) << "scratch files left behind";
  unsetenv("TEMPDIR");
  HrcNode_destroy(module);
  HrcNode_destroy_recur(root);
}

}  // namespace
