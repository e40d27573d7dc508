// A large flat model: 10^4 variables and a chain of 10^5 defines, each
// defined from the previous one. Flattening, dependencies and cones must
// not recurse along the chain (the test runs at the default stack size).
#include <cstdio>
#include <string>

#include "flatten_fixture.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/pne/pne.h"

namespace {

std::string chain_model(int vars, int defines, bool reversed)
{
  std::string m = "MODULE main\nVAR\n";
  for (int i = 0; i < vars; ++i) m += "  x" + std::to_string(i) + " : boolean;\n";
  m += "ASSIGN\n";
  for (int i = 0; i < vars; ++i) {
    m += "  next(x" + std::to_string(i) + ") := x" + std::to_string((i + 1) % vars) + ";\n";
  }
  m += "DEFINE\n";
  for (int k = 0; k < defines; ++k) {
    const int i = reversed ? defines - 1 - k : k;
    const std::string name = "d" + std::to_string(i);
    if (reversed) {
      m += "  " + name + " := " + (i == defines - 1 ? std::string("x0") : "!d" + std::to_string(i + 1)) + ";\n";
    } else {
      m += "  " + name + " := " + (i == 0 ? std::string("x0") : "!d" + std::to_string(i - 1)) + ";\n";
    }
  }
  const std::string last = reversed ? "d0" : "d" + std::to_string(defines - 1);
  m += "INVAR x1 | " + last + "\n";
  m += "INVARSPEC " + last + " | x2\n";
  return m;
}

using DeepModel = FlattenFixture;

TEST_F(DeepModel, LongDefineChainFlattensWithoutDeepRecursion)
{
  PnePkg_init(t.env);
  for (bool reversed : {false, true}) {
    ASSERT_EQ(load(chain_model(10000, 100000, reversed)), 0) << errors.substr(0, 400);
    const std::string last = reversed ? "d0" : "d99999";
    Set_t deps = Formula_GetDependencies(st(), var(last.c_str()), nullptr);
    EXPECT_EQ(names(deps), "{x0}");
    Set_ReleaseSet(deps);
    // The INVAR constraint is attached to both variables it reads.
    EXPECT_EQ(constraints("", "x0"), "(x1 | " + last + ")");
    Set_t start = Set_MakeSingleton(var("x1"));
    Set_t cone = ComputeCOI(st(), fh(), start);
    EXPECT_EQ(Set_GiveCardinality(cone), 10000);
    Set_ReleaseSet(cone);
    Set_ReleaseSet(start);
    node_ptr expanded = Compile_FlattenSexpExpandDefine(st(), var(last.c_str()), nullptr);
    EXPECT_NE(expanded, nullptr);
    EXPECT_EQ(CompileFlatten_resolve_number(st(), var(last.c_str()), nullptr), nullptr);
    // Written back: every define once, the chain kept as names.
    FILE* f = tmpfile();
    Compile_WriteFlattenModel(t.env, f, st(), SymbTable_get_class_layer_names(st(), nullptr), "MODULE main", fh(), true);
    EXPECT_GT(ftell(f), 100000 * 10);
    fclose(f);
    // Predicates through the chain.
    MasterCompilePredicateNormaliser_ptr n = MasterCompilePredicateNormaliser_create(st());
    EXPECT_NE(MasterCompilePredicateNormaliser_normalise_expr(n, var(last.c_str()), true), nullptr);
    MasterCompilePredicateNormaliser_destroy(n);
    MasterCompilePredicateExtractor_ptr x = MasterCompilePredicateExtractor_create(st(), true);
    EXPECT_EQ(MasterCompilePredicateExtractor_compute_preds(x, var(last.c_str())), PREDICATES_ARBITRARY);
    MasterCompilePredicateExtractor_destroy(x);
    TearDownModel();
  }
  PnePkg_quit(t.env);
}

}  // namespace
