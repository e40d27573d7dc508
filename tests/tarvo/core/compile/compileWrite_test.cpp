// The flat model writer: the text it writes reads back into the same flat
// model (written again, it gives the same text), with and without sharing
// of repeated subexpressions.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "flatten_fixture.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/symb_table/SymbCache.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/compile/symb_table/NodeAnonymizerST.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

struct WriteTest : FlattenFixture {
  std::string write(bool restricted = false)
  {
    FILE* f = tmpfile();
    array_t* layers = SymbTable_get_class_layer_names(st(), nullptr);
    if (restricted) Compile_WriteRestrictedFlattenModel(t.env, f, st(), layers, "MODULE main", fh(), true);
    else Compile_WriteFlattenModel(t.env, f, st(), layers, "MODULE main", fh(), true);
    rewind(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
    fclose(f);
    // The first line names the input file, which differs between rounds.
    return text.substr(text.find('\n') + 1);
  }
  // The flat model with every define expanded: variables with their
  // types and assignments, the conjuncts of each section, the properties.
  std::string canonical()
  {
    std::vector<std::string> lines;
    auto expand = [&](node_ptr e) { return text(Compile_FlattenSexpExpandDefine(st(), e, nullptr)); };
    Set_t vars = FlatHierarchy_get_vars(fh());
    SET_FOREACH(vars, it) {
      node_ptr v = (node_ptr)Set_GetMember(vars, it);
      char* type = SymbType_sprint(SymbTable_get_var_type(st(), v), (MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER));
      lines.push_back("var " + text(v) + " : " + type);
      free(type);
      for (node_ptr key : {v, t.find(SMALLINIT, v), t.find(NEXT, v)}) {
        node_ptr a = FlatHierarchy_lookup_assign(fh(), key);
        if (a != nullptr) lines.push_back("assign " + text(key) + " := " + expand(a));
      }
    }
    auto conjuncts = [&](const char* kw, node_ptr e) {
      std::vector<node_ptr> stack{e};
      while (!stack.empty()) {
        node_ptr x = stack.back();
        stack.pop_back();
        if (x == nullptr) continue;
        if (node_get_type(x) == AND || node_get_type(x) == CONS) {
          stack.push_back(car(x));
          stack.push_back(cdr(x));
          continue;
        }
        lines.push_back(std::string(kw) + " " + expand(x));
      }
    };
    conjuncts("INIT", FlatHierarchy_get_init(fh()));
    conjuncts("INVAR", FlatHierarchy_get_invar(fh()));
    conjuncts("TRANS", FlatHierarchy_get_trans(fh()));
    for (node_ptr l = FlatHierarchy_get_justice(fh()); l != nullptr; l = cdr(l)) {
      lines.push_back("JUSTICE " + expand(car(l)));
    }
    for (node_ptr l = FlatHierarchy_get_invarspec(fh()); l != nullptr; l = cdr(l)) {
      lines.push_back("INVARSPEC " + text(cdr(car(l))) + " " + expand(car(car(l))));
    }
    std::sort(lines.begin(), lines.end());
    std::string r;
    for (const auto& l : lines) r += l + "\n";
    return r;
  }
  // Writes, reloads the text: the same flat model.
  void round_trip(const std::string& model)
  {
    ASSERT_EQ(load(model), 0) << errors;
    const std::string first = write();
    const std::string model_before = canonical();
    TearDownModel();
    ASSERT_EQ(load(first), 0) << errors << "\n" << first;
    EXPECT_EQ(canonical(), model_before) << first;
  }
};

const char* kModel = R"(
MODULE cell(left, en)
VAR v : boolean; w : unsigned word[3];
DEFINE out := v & en; alias := out;
ASSIGN
  init(v) := FALSE;
  next(v) := en ? left : v;
  next(w) := w + 0ud3_1;
FAIRNESS out
MODULE main
VAR a : array 0..2 of boolean; c1 : cell(a[0], TRUE); c2 : cell(c1.out, a[1]);
    s : {idle, busy}; k : 0..5;
IVAR go : boolean;
FROZENVAR f : 1..3;
DEFINE both := c1.out & c2.out; arr := [k, k + 1];
ASSIGN
  next(s) := case go : busy; TRUE : idle; esac;
  init(k) := f;
INIT a[2] | both
INVAR k < 5 & (a[0] & a[1] -> a[2])
TRANS next(k) = (k + 1) mod 5 | (a[0] & a[1] -> a[2])
COMPASSION (a[0], a[1])
INVARSPEC NAME safe := k < 5
LTLSPEC G F c1.out
CTLSPEC AG (s = busy -> AF s = idle)
)";

TEST_F(WriteTest, FlatModelReadsBackToTheSameModel)
{
  round_trip(kModel);
}

TEST_F(WriteTest, OtherSectionsReadBack)
{
  round_trip(R"(
MODULE main
CONSTANTS idle;
VAR x : 0..5; w : signed word[4];
IVAR go : boolean;
FROZENVAR k : 1..2;
FUN f : integer * boolean -> boolean;
ASSIGN next(w) := w + 0sd4_1;
INIT x = 0
TRANS go -> next(x) = x
PRED <low> := x < 2;
MIRROR x
COMPUTE MIN [x = 0, x = 3]
INVARSPEC NAME small := x < 6
)");
}

// A define of an instance is written flattened: an array value it holds (a
// write into an array, a constant array) stays a model-language expression
// over the flat names, so the written model reads back.
TEST_F(WriteTest, ArrayValuedDefinesOfInstancesReadBack)
{
  round_trip(R"(
MODULE m
VAR a : array 0..2 of boolean; j : unsigned word[2];
DEFINE d := WRITE(a, j, TRUE); c := CONSTARRAY(typeof(a), FALSE);
ASSIGN next(a) := d;
INVAR d != c
MODULE main
VAR x : m;
)");
  const std::string text = write();
  EXPECT_NE(text.find("x.d := WRITE(x.a, x.j, TRUE);"), std::string::npos) << text;
}

TEST_F(WriteTest, WithoutSharingTheModelReadsBackToo)
{
  opt_disable_daggifier(OptsHandler_of(t.env));
  round_trip(kModel);
  const std::string text = write();
  EXPECT_EQ(text.find("-- Symbols introduced by the dumper:"), std::string::npos);
  // Written once more, the text no longer changes.
  TearDownModel();
  ASSERT_EQ(load(text), 0) << errors;
  EXPECT_EQ(write(), text);
}

TEST_F(WriteTest, SectionsAndSharing)
{
  ASSERT_EQ(load(R"(
MODULE main
VAR x : 0..3; y : boolean; z : boolean; i : boolean; a : array 0..2 of boolean;
IVAR inp : boolean;
ASSIGN init(x) := 0; next(x) := x + 1;
INIT (y & z)
INVAR (y & z) | i
TRANS (y & z) -> next(i)
FAIRNESS y
)"), 0) << errors;
  const std::string text = write();
  EXPECT_NE(text.find("IVAR\ninp : boolean;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("VAR\nx : {0, 1, 2, 3};\ny : boolean;\nz : boolean;\ni : boolean;\na : array 0..2 of boolean;\n"),
            std::string::npos) << text;
  EXPECT_NE(text.find("ASSIGN\ninit(x) := 0;\nnext(x) := x + 1;\n\n"), std::string::npos) << text;
  EXPECT_NE(text.find("FAIRNESS\n y\n"), std::string::npos) << text;
  // y & z occurs three times: one introduced define, used three times.
  EXPECT_NE(text.find("-- Symbols introduced by the dumper:\nDEFINE __expr"), std::string::npos) << text;
  EXPECT_NE(text.find(":= (y & z) ;"), std::string::npos) << text;
}

// The introduced defines of a written model: (name, body) per line.
std::vector<std::pair<std::string, std::string>> introduced(const std::string& text)
{
  std::vector<std::pair<std::string, std::string>> out;
  const size_t section = text.find("-- Symbols introduced by the dumper:\n");
  if (section == std::string::npos) return out;
  for (size_t at = text.find("DEFINE ", section); at != std::string::npos; at = text.find("DEFINE ", at + 1)) {
    const std::string line = text.substr(at + 7, text.find(" ;\n", at) - at - 7);
    out.emplace_back(line.substr(0, line.find(" := ")), line.substr(line.find(" := ") + 4));
  }
  return out;
}

// Occurrences of a name as a whole word.
size_t uses(const std::string& text, const std::string& name)
{
  size_t n = 0;
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const char after = at + name.size() < text.size() ? text[at + name.size()] : ' ';
    if (!isalnum((unsigned char)after) && after != '_') ++n;
  }
  return n;
}

// Which subexpressions get a name: met three times, or twice with height
// at least 2; never a temporal formula (nor what holds one).
TEST_F(WriteTest, SharingThresholds)
{
  struct Case {
    const char* body;
    int counter_threshold;
    const char* shared;  // body of the one introduced define, or none
    size_t uses;         // its uses in the model, the declaration included
  } cases[] = {
      {"INIT a & b | c0\nINVAR (a & b) | c1\nTRANS (a & b) -> next(c2)\n", 3, "(a & b)", 4},
      {"INIT a & b | c0\nINVAR (a & b) | c1\nTRANS (a & b) -> next(c2)\n", 4, nullptr, 0},
      // Height 2, met twice; the inner a & b was counted once only.
      {"INVAR ((a & b) | c0) -> c1\nTRANS ((a & b) | c0) -> next(c2)\n", 3, "((a & b) | c0)", 3},
      {"TRANS next(a & b) | c0\nTRANS next(a & b) | c1\nTRANS next(a & b) | c2\n", 3, "(a & b)", 4},
  };
  for (const auto& k : cases) {
    ASSERT_EQ(load(std::string("MODULE main\nVAR a : boolean; b : boolean; c0 : boolean; c1 : boolean; "
                               "c2 : boolean;\n") + k.body), 0) << errors;
    opt_set_daggifier_counter_threshold(OptsHandler_of(t.env), k.counter_threshold);
    const std::string text = write();
    const auto defines = introduced(text);
    if (k.shared == nullptr) {
      EXPECT_TRUE(defines.empty()) << text;
    } else {
      ASSERT_EQ(defines.size(), 1u) << text;
      EXPECT_EQ(defines[0].first.rfind("__expr", 0), 0u) << text;
      EXPECT_EQ(defines[0].second, k.shared) << text;
      EXPECT_EQ(uses(text, defines[0].first), k.uses) << text;
    }
    opt_set_daggifier_counter_threshold(OptsHandler_of(t.env), 3);
    TearDownModel();
  }
}

// Names are introduced in the order the writer meets the subexpressions,
// left to right inside an expression.
TEST_F(WriteTest, IntroducedNamesFollowTheWritingOrder)
{
  ASSERT_EQ(load(R"(
MODULE main
VAR p : boolean; q : boolean; r : boolean; s : boolean; i : boolean;
INIT (p & q) -> (r & s)
INVAR (p & q) | i
INVAR (r & s) | i
TRANS next(i) -> (r & s) | (p & q)
)"), 0) << errors;
  const std::string text = write();
  const auto defines = introduced(text);
  ASSERT_EQ(defines.size(), 2u) << text;
  std::string pq = defines[0].first, rs = defines[1].first;
  if (defines[0].second != "(p & q)") std::swap(pq, rs);
  EXPECT_LT(std::stoi(pq.substr(6)), std::stoi(rs.substr(6))) << text;
  EXPECT_NE(text.find("INIT\n (" + pq + " -> " + rs + ")\n"), std::string::npos) << text;
}

// A define whose body is only the name of another define is written with
// the chain resolved; a model without constraints has only its section
// comments; every function gets its own FUN keyword.
TEST_F(WriteTest, DefineChainsEmptySectionsAndFunctions)
{
  ASSERT_EQ(load(R"(
MODULE main
VAR a : boolean; b : boolean;
FUN f : boolean -> boolean; g : integer * boolean -> boolean;
DEFINE e := a & b; d := e;
INIT TRUE
)"), 0) << errors;
  const std::string text = write();
  EXPECT_NE(text.find("d := (a & b);\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("INIT"), std::string::npos) << text;
  EXPECT_NE(text.find("FUN\nf : boolean -> boolean;\nFUN\ng : integer * boolean -> boolean;\n\n"), std::string::npos)
      << text;
}

// An array define is written like any other define: its body flattened,
// without define chains, through the sharing, with the wff printer.
TEST_F(WriteTest, ArrayDefinesAreWrittenLikeDefines)
{
  ASSERT_EQ(load(R"(
MODULE main
VAR k : 0..3;
DEFINE arr := [k, k + 1];
)"), 0) << errors;
  const std::string text = write();
  EXPECT_NE(text.find("arr := [k, k + 1];\n"), std::string::npos) << text;
}

TEST_F(WriteTest, ObfuscatedModelHidesNamesButPropertyNames)
{
  ASSERT_EQ(load(R"(
MODULE main
VAR color : {red, green}; w : unsigned word[3]; secret : boolean;
ASSIGN next(secret) := color = red;
INVARSPEC NAME p := secret | w = 0ud3_0
)"), 0) << errors;
  t.take_out();
  NodeAnonymizerST_ptr anon = NodeAnonymizerST_create(t.env, "x", 0, st());
  FILE* f = tmpfile();
  Compile_WriteObfuscatedFlattenModel(t.env, f, st(), SymbTable_get_class_layer_names(st(), nullptr), "MODULE main",
                                      fh(), false, true, NODE_ANONYMIZER_BASE(anon));
  rewind(f);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
  fclose(f);
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  EXPECT_EQ(text.find("color"), std::string::npos) << text;
  EXPECT_EQ(text.find("red"), std::string::npos) << text;
  EXPECT_NE(text.find(": unsigned word[3];"), std::string::npos) << text;
  EXPECT_NE(text.find("INVARSPEC\n NAME p := "), std::string::npos) << text;
  // The enumeration keeps its shape with mapped values; a layer without
  // input variables has only its comment.
  const size_t colon = text.find(" : {");
  ASSERT_NE(colon, std::string::npos) << text;
  const std::string type = text.substr(colon + 3, text.find(";\n", colon) - colon - 3);
  EXPECT_EQ(std::count(type.begin(), type.end(), ','), 1) << type;
  EXPECT_EQ(type.back(), '}') << type;
  EXPECT_NE(text.find("-- Input variables from layer 'model'\n-- State variables from layer 'model'\n"),
            std::string::npos) << text;
  EXPECT_NE(text.find(" c_0, c_1 ;\n\n-- Assignments from layer"), std::string::npos) << text;
  EXPECT_EQ(t.take_out(), "");  // no map asked for
  NodeAnonymizerST_destroy(anon);
}

// With a verbose level above 0 both writers log how often each introduced
// name is used.
TEST_F(WriteTest, IntroducedNamesAreLoggedByTheObfuscatedWriterToo)
{
  ASSERT_EQ(load(R"(
MODULE main
VAR y : boolean; z : boolean; i : boolean;
INIT (y & z)
INVAR (y & z) | i
TRANS (y & z) -> next(i)
)"), 0) << errors;
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  set_verbose_level(opts, 1);
  t.take_err();
  NodeAnonymizerST_ptr anon = NodeAnonymizerST_create(t.env, "x", 0, st());
  FILE* f = tmpfile();
  Compile_WriteObfuscatedFlattenModel(t.env, f, st(), SymbTable_get_class_layer_names(st(), nullptr), "MODULE main",
                                      fh(), false, true, NODE_ANONYMIZER_BASE(anon));
  fclose(f);
  set_verbose_level(opts, 0);
  EXPECT_NE(t.take_err().find("-- occurrences: 3\n"), std::string::npos);
  NodeAnonymizerST_destroy(anon);
}

// One line per declared symbol: its kind and, for variables, the shape of
// its type (kind, word width, number of enumeration values), sorted; names
// do not show, so an obfuscated model gives the same summary. The writers
// declare an array define through its element defines, and the defines they
// introduce for shared subexpressions are left out.
std::string symbol_summary(SymbTable_ptr st, const std::function<std::string(node_ptr)>& name_of)
{
  std::vector<std::string> lines;
  SymbTableIter it;
  SYMB_TABLE_FOREACH(st, it, STT_ALL) {
    node_ptr s = SymbTable_iter_get_symbol(st, &it);
    if (name_of(s).rfind("__expr", 0) == 0 || SymbTable_is_symbol_array_define(st, s)) continue;
    std::string line;
    if (SymbTable_is_symbol_var(st, s)) {
      SymbType_ptr type = SymbTable_get_var_type(st, s);
      line = SymbTable_is_symbol_input_var(st, s) ? "ivar" : SymbTable_is_symbol_frozen_var(st, s) ? "fvar" : "svar";
      line += " tag " + std::to_string(SymbType_get_tag(type));
      if (SymbType_is_word(type)) line += " width " + std::to_string(SymbType_get_word_width(type));
      if (SymbType_is_enum(type)) {
        int n = 0;
        for (node_ptr l = SymbType_get_enum_type_values(type); l != nullptr; l = cdr(l)) ++n;
        line += " values " + std::to_string(n);
      }
    } else if (SymbTable_is_symbol_define(st, s)) {
      line = "define";
    } else if (SymbTable_is_symbol_variable_array(st, s)) {
      line = "variable array";
    } else if (SymbTable_is_symbol_function(st, s)) {
      line = "function";
    } else if (SymbTable_is_symbol_constant(st, s)) {
      line = "constant";
    } else {
      line = "other";
    }
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string r;
  for (const auto& l : lines) r += l + "\n";
  return r;
}

TEST_F(WriteTest, ObfuscatedModelOfEverySymbolKindReadsBack)
{
  // Defines of several types, an array define, a variable array, a
  // function, constants, every variable kind and every section.
  ASSERT_EQ(load(R"(
MODULE main
CONSTANTS spare;
VAR a : array 0..2 of boolean; s : {idle, busy}; k : 0..5; w : unsigned word[3];
IVAR go : boolean;
FROZENVAR f : 1..3;
FUN g : integer * boolean -> boolean;
DEFINE both := a[0] & a[1]; next_k := k + 1; idle_now := s = idle; ww := w + 0ud3_1; arr := [k, k + 1];
ASSIGN
  next(s) := case go : busy; TRUE : idle; esac;
  init(k) := f;
  next(w) := ww;
INIT a[2] | both
INVAR k < 5 & (a[0] & a[1] -> a[2])
TRANS next(k) = next_k mod 5 | (a[0] & a[1] -> a[2])
JUSTICE idle_now
COMPASSION (a[0], a[1])
INVARSPEC NAME safe := arr[0] < 5
LTLSPEC G F idle_now
CTLSPEC AG (s = busy -> AF s = idle)
)"), 0) << errors;
  const std::string before = symbol_summary(st(), [&](node_ptr n) { return FlattenFixture::text(n); });
  NodeAnonymizerST_ptr anon = NodeAnonymizerST_create(t.env, nullptr, 0, st());
  FILE* f = tmpfile();
  Compile_WriteObfuscatedFlattenModel(t.env, f, st(), SymbTable_get_class_layer_names(st(), nullptr), "MODULE main",
                                      fh(), false, true, NODE_ANONYMIZER_BASE(anon));
  NodeAnonymizerST_destroy(anon);
  rewind(f);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
  fclose(f);
  for (const char* name : {"both", "next_k", "idle_now", "ww", "arr[", "arr :", "g :", "spare", "go", "busy"}) {
    EXPECT_EQ(text.find(name), std::string::npos) << name << "\n" << text;
  }
  // Names tell the kind: defines by their type, the array define, the function.
  for (const char* name : {"db_", "di_", "dw3_", "m0", "f_0", "ib_0", "fs_"}) {
    EXPECT_NE(text.find(name), std::string::npos) << name << "\n" << text;
  }
  TearDownModel();
  ASSERT_EQ(load(text), 0) << errors << "\n" << text;
  EXPECT_EQ(symbol_summary(st(), [&](node_ptr n) { return FlattenFixture::text(n); }), before) << text;
}

}  // namespace

namespace {

// Nested array definitions print with their own brackets; anything else
// prints as the wff printer prints it.
TEST_F(WriteTest, ArrayDefinitionsPrintNested)
{
  ASSERT_EQ(load("MODULE main\nVAR a : boolean; b : boolean;\n"), 0) << errors;
  node_ptr a = var("a"), b = var("b");
  node_ptr inner = t.find(ARRAY_DEF, t.find(CONS, b, t.find(CONS, a, nullptr)), nullptr);
  node_ptr outer = t.find(ARRAY_DEF, t.find(CONS, a, t.find(CONS, inner, t.find(CONS, b, nullptr))), nullptr);
  const std::pair<node_ptr, const char*> cases[] = {
      {outer, "[ a, [ b, a ], b ]"}, {inner, "[ b, a ]"}, {t.find(AND, a, b), "(a & b)"}};
  for (const auto& k : cases) {
    FILE* f = tmpfile();
    Compile_print_array_define(t.env, f, k.first);
    rewind(f);
    char buf[256] = {0};
    const size_t n = fread(buf, 1, sizeof(buf) - 1, f);
    fclose(f);
    EXPECT_EQ(std::string(buf, n), k.second);
  }
}

}  // namespace

namespace {

// With a compassion pair the justice constraints are JUSTICE blocks; PSL
// properties are kept as comments, with a warning on the error stream; the
// backward-compatible form lists no constants.
TEST_F(WriteTest, FairnessPslAndBackwardCompatibility)
{
  ASSERT_EQ(load(R"(
MODULE main
CONSTANTS spare;
VAR x : boolean; y : boolean;
JUSTICE x
COMPASSION (x, y)
PSLSPEC NAME p := always (x -> y);
)"), 0) << errors;
  t.take_err();
  std::string text = write();
  EXPECT_NE(text.find("JUSTICE\n x\n\n\nCOMPASSION\n (x, y)\n\n\n"), std::string::npos) << text;
  EXPECT_NE(text.find("CONSTANTS\n spare ;\n\n"), std::string::npos) << text;
  EXPECT_NE(text.find("--- as the occurred in the original model. \n-- PSLSPEC\n--   NAME p := "), std::string::npos)
      << text;
  EXPECT_NE(t.take_err().find("This version does not support the flattening of PSL properties.\n"),
            std::string::npos);
  set_backward_comp(OptsHandler_of(t.env));
  text = write();
  unset_backward_comp(OptsHandler_of(t.env));
  EXPECT_EQ(text.find("CONSTANTS"), std::string::npos) << text;
}

}  // namespace

namespace {

// A timed model's time domain is written after the layer list.
TEST_F(WriteTest, TimeDomainAnnotation)
{
  ASSERT_EQ(load("MODULE main\nVAR x : boolean;\n"), 0) << errors;
  const std::pair<int, const char*> cases[] = {
      {1, "model \n\nMODULE main\n"},
      {2, "model \n\n@TIME_DOMAIN discrete\n\nMODULE main\n"},
      {3, "model \n\n@TIME_DOMAIN continuous\n\nMODULE main\n"}};
  for (const auto& k : cases) {
    TarvoEnv_set_value(t.env, "env_time_domain_type", (void*)(intptr_t)k.first);
    const std::string text = write();
    TarvoEnv_remove_value(t.env, "env_time_domain_type");
    EXPECT_EQ(text.rfind(std::string("-- Dumped layers are: ") + k.second, 0), 0u) << text;
  }
}

}  // namespace
