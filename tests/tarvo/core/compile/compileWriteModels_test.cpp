// Written models against the machines they describe: an obfuscated model
// has the same reachable states as the original, and writing a model is
// reproducible between environments (the defines introduced for shared
// subexpressions come out in the same order).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "../mc/model_env.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/compile/symb_table/NodeAnonymizerST.h"
#include "tarvo/core/utils/array.h"

namespace {

SymbTable_ptr st_of(const ModelEnv& m) { return (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE); }
FlatHierarchy_ptr fh_of(const ModelEnv& m) { return (FlatHierarchy_ptr)TarvoEnv_get_value(m.env, ENV_FLAT_HIERARCHY); }

// The written text without its first line, which names the input file.
std::string write(const ModelEnv& m, bool obfuscated)
{
  FILE* f = tmpfile();
  array_t* layers = SymbTable_get_class_layer_names(st_of(m), nullptr);
  if (obfuscated) {
    NodeAnonymizerST_ptr anon = NodeAnonymizerST_create(m.env, nullptr, 0, st_of(m));
    Compile_WriteObfuscatedFlattenModel(m.env, f, st_of(m), layers, "MODULE main", fh_of(m), false, true,
                                        NODE_ANONYMIZER_BASE(anon));
    NodeAnonymizerST_destroy(anon);
  } else {
    Compile_WriteFlattenModel(m.env, f, st_of(m), layers, "MODULE main", fh_of(m), true);
  }
  rewind(f);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
  fclose(f);
  return text.substr(text.find('\n') + 1);
}

double reachable_states(const ModelEnv& m)
{
  bdd_handle r = BddFsm_get_reachable_states(m.fsm());
  const double n = BddEnc_count_states_of_bdd(m.enc(), r);
  bdd_free(BddEnc_get_dd_manager(m.enc()), r);
  return n;
}

// The introduced names take their numbers from a counter shared by the whole
// run; renumbered by first appearance, texts written in one run compare as
// texts written in fresh runs would.
std::string renumber_introduced(const std::string& text)
{
  const std::string prefix = "__expr";
  std::map<std::string, int> numbers;
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t at = text.find(prefix, pos);
    if (at == std::string::npos) break;
    size_t end = at + prefix.size();
    while (end < text.size() && isdigit((unsigned char)text[end])) ++end;
    const std::string name = text.substr(at, end - at);
    auto it = numbers.emplace(name, (int)numbers.size()).first;
    out += text.substr(pos, at - pos) + "#" + std::to_string(it->second);
    pos = end;
  }
  return out + text.substr(pos);
}

const char* kModel = R"(
MODULE main
CONSTANTS spare;
VAR a : array 0..2 of boolean; s : {idle, busy}; k : 0..5; w : unsigned word[3];
IVAR go : boolean;
FROZENVAR f : 1..3;
DEFINE both := a[0] & a[1]; next_k := k + 1; idle_now := s = idle; ww := w + 0ud3_1; arr := [k, k + 1];
ASSIGN
  next(s) := case go : busy; TRUE : idle; esac;
  init(k) := f;
  next(k) := next_k mod 5;
  init(w) := 0ud3_0;
  next(w) := case w < 0ud3_5 : ww; TRUE : w; esac;
  next(a[0]) := go;
  next(a[1]) := a[0];
INIT a[2] | both
INVAR k < 5 & (a[0] & a[1] -> a[2])
TRANS (a[0] & a[1] -> a[2]) | next(a[2]) = a[2]
JUSTICE idle_now
COMPASSION (a[0], a[1])
INVARSPEC NAME safe := arr[0] < 5
LTLSPEC G F idle_now
CTLSPEC AG (s = busy -> AF s = idle)
)";

TEST(WriteModels, ObfuscatedModelHasTheSameReachableStates)
{
  std::string text;
  double before = 0;
  int vars[3] = {0, 0, 0};
  {
    ModelEnv m(kModel);
    ASSERT_TRUE(m.ok) << m.take_err();
    text = write(m, true);
    before = reachable_states(m);
    vars[0] = SymbTable_get_state_vars_num(st_of(m));
    vars[1] = SymbTable_get_input_vars_num(st_of(m));
    vars[2] = SymbTable_get_frozen_vars_num(st_of(m));
  }
  ModelEnv back(text);
  ASSERT_TRUE(back.ok) << back.take_err() << "\n" << text;
  EXPECT_GT(before, 1.0);
  EXPECT_EQ(reachable_states(back), before) << text;
  EXPECT_EQ(SymbTable_get_state_vars_num(st_of(back)), vars[0]);
  EXPECT_EQ(SymbTable_get_input_vars_num(st_of(back)), vars[1]);
  EXPECT_EQ(SymbTable_get_frozen_vars_num(st_of(back)), vars[2]);
}

TEST(WriteModels, WritingIsReproducibleAcrossEnvironments)
{
  // Many subexpressions shared enough to be named, so that an order taken
  // from node addresses would show.
  std::string model = "MODULE main\nVAR";
  for (int i = 0; i < 12; ++i) model += " x" + std::to_string(i) + " : boolean;";
  model += "\n";
  for (int i = 0; i < 11; ++i) {
    const std::string pair = "(x" + std::to_string(i) + " & x" + std::to_string(i + 1) + ")";
    model += "INIT " + pair + " | x0\nINVAR " + pair + " | x1\nTRANS " + pair + " | next(x2)\n";
  }
  for (bool obfuscated : {false, true}) {
    ModelEnv first(model);
    ASSERT_TRUE(first.ok) << first.take_err();
    const std::string one = write(first, obfuscated);
    // The second environment is made while the first is alive: its nodes
    // live at other addresses.
    ModelEnv second(model);
    ASSERT_TRUE(second.ok) << second.take_err();
    const std::string two = write(second, obfuscated);
    ASSERT_NE(one.find("DEFINE __expr"), std::string::npos) << one;
    EXPECT_EQ(renumber_introduced(one), renumber_introduced(two)) << obfuscated;
  }
}

}  // namespace
