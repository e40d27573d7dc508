// Extended printers: the wff forms of every extended node (bounded and
// unbounded temporal operators against the context priority, types,
// applications, floor, at-expressions), the s-expression forms checked
// against the printout of their children, and the package's replacement of
// the core printers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "kavri/core/node/printers/KavriPrinters.h"
#include "kavri/core/parvend/transc/TranscendentalWalkers.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/pkg_test_env.h"
#include "tarvo/core/utils/symbols.h"

namespace {

struct KavriPrint : ::testing::Test {
  KavriPrint() { KavriNodePkg_init(t.env); }
  ~KavriPrint() override { KavriNodePkg_quit(t.env); }
  std::string print(const char* key, node_ptr n)
  {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(t.env, key), n);
    std::string r = s != nullptr ? s : "<null>";
    free(s);
    return r;
  }
  std::string wff(node_ptr n) { return print(ENV_WFF_PRINTER, n); }
  std::string iwff(node_ptr n) { return print(ENV_IWFF_PRINTER, n); }
  std::string sexp(node_ptr n) { return print(ENV_SEXP_PRINTER, n); }
  node_ptr id(const char* name) { return t.find(DOT, nullptr, t.atom(name)); }
  node_ptr op(int type, node_ptr l, node_ptr r = nullptr) { return t.find(type, l, r); }
  PkgTestEnv t;
};

TEST_F(KavriPrint, WffForms)
{
  node_ptr b = id("b"), x = id("x");
  node_ptr inf = op(PLUS_INFINITY, nullptr);
  struct Row {
    node_ptr n;
    const char* text;
  } rows[] = {
      {inf, "+oo"},
      {op(OP_GLOBAL, b, op(TWODOTS, t.num(0), t.num(5))), " G [0,5] b"},
      {op(OP_FUTURE, b, op(TWODOTS, t.num(2), inf)), " F [2,+oo) b"},
      {op(OP_ONCE, op(AND, b, x), op(TWODOTS, t.num(1), t.num(3))), " O [1,3] (b & x)"},
      {op(OP_HISTORICAL, b), " H b"},
      {op(OP_GLOBAL, op(OP_FUTURE, b), op(TWODOTS, t.num(0), t.num(3))), " G [0,3]  F b"},  // bounded operand at priority 0
      {op(NOT, op(OP_FUTURE, b)), "!( F b)"},  // unbounded, inside a strong context
      {op(NOT, op(OP_GLOBAL, b, op(TWODOTS, t.num(0), t.num(5)))), "! G [0,5] b"},  // bounded: never enclosed
      {op(INTEGER, nullptr), "integer"},
      {op(REAL, nullptr), "real"},
      {op(CONTINUOUS, nullptr), "continuous"},
      {op(FLOOR, op(PLUS, x, t.num(1))), "floor(x + 1)"},
      {op(NFUNCTION, id("f"), t.find(CONS, x, t.find(CONS, b, nullptr))), "f(x, b)"},
      {op(INTARRAY_TYPE, op(INTEGER, nullptr)), "array integer of integer"},
      {op(AT_NEXT, x, b), "(x @F~ b)"},
      {op(AT_LAST, op(PLUS, x, t.num(1)), op(NOT, b)), "(x + 1 @O~ !b)"},
      {op(PLUS, op(FLOOR, x), op(AT_NEXT, x, b)), "floor(x) + (x @F~ b)"},
      {op(FUN, x), "FUN x"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(wff(r.n), r.text);
    EXPECT_EQ(iwff(r.n), r.text);
  }
  EXPECT_EQ(wff(NODE_NO_VALUE), "*no value*");
}

TEST_F(KavriPrint, SexpForms)
{
  node_ptr x = id("x"), b = id("b");
  const std::string sx = sexp(x), sb = sexp(b);
  // Core nodes end with a newline of their own after the core form.
  EXPECT_EQ(sx.back(), '\n');
  EXPECT_EQ(sexp(op(FLOOR, x)), "\n(FLOOR " + sx + ")\n");
  EXPECT_EQ(sexp(op(AT_NEXT, x, b)), "\n(AT_NEXT " + sx + sb + ")\n");
  EXPECT_EQ(sexp(op(AT_LAST, x, b)), "\n(AT_LAST " + sx + sb + ")\n");
  EXPECT_EQ(sexp(op(PLUS_INFINITY, nullptr)), "(PLUS_INFINITY)\n");
  EXPECT_EQ(sexp(op(INTEGER, nullptr)), "(INT)\n");
  EXPECT_EQ(sexp(op(NFUNCTION, id("f"), nullptr)), "\n(NFUNCTION " + sexp(id("f")) + "( Nil ))\n");
  EXPECT_EQ(sexp(op(FUN, x, b)), "\n(FUN (CAR (BDD TO BE PRINTED))(CDR " + sb + "))\n\n");
  EXPECT_EQ(sexp(op(FUN, x, nullptr)), "\n(FUN " + sx + ")\n\n");
  EXPECT_EQ(sexp(op(MIRROR, x, nullptr)), "\n (MIRROR " + sx + ")\n\n");
  EXPECT_EQ(sexp(nullptr), " Nil ");
}

TEST_F(KavriPrint, PackageReplacesTheCorePrinters)
{
  auto wffm = (MasterNodeWalker_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER);
  EXPECT_EQ(MasterNodeWalker_get_walker(wffm, "Core Wff Printer"), nullptr);
  EXPECT_NE(MasterNodeWalker_get_walker(wffm, "Kavri Printer Wff"), nullptr);
  KavriNodePkg_init(t.env);  // again: still one of each
  EXPECT_EQ(wff(op(AT_NEXT, id("x"), id("b"))), "(x @F~ b)");
  KavriNodePkg_quit(t.env);
  // The extended printers go and the core ones are not put back.
  for (const char* key : {ENV_WFF_PRINTER, ENV_IWFF_PRINTER, ENV_SEXP_PRINTER}) {
    auto m = (MasterNodeWalker_ptr)TarvoEnv_get_value(t.env, key);
    for (const char* name : {"Core Wff Printer", "Core IWff Printer", "Core Sexp Printer", "Kavri Printer Wff",
                             "Kavri Printer IWff", "Kavri Printer Sexp"}) {
      EXPECT_EQ(MasterNodeWalker_get_walker(m, name), nullptr) << key << " " << name;
    }
  }
  KavriNodePkg_init(t.env);
  EXPECT_EQ(wff(op(PLUS, id("x"), t.num(1))), "x + 1");
  EXPECT_EQ(t.take_err(), "");
}

// An error while the printers are replaced (a foreign printer holds the
// extended range) shuts the node package down and leaves through the error
// manager: here the caller's recovery point, with no printer master left.
TEST(KavriPrintPkg, ReplacementErrorShutsTheNodePackageDown)
{
  // The environment is left without its node package: the check runs in a
  // child process, which leaves without tearing it down.
  EXPECT_EXIT(
      {
        auto t = new PkgTestEnv;
        auto wffm = (MasterNodeWalker_ptr)TarvoEnv_get_value(t->env, ENV_WFF_PRINTER);
        NodeWalker_destroy(MasterNodeWalker_unregister_walker(wffm, "Core Wff Printer"));
        MasterNodeWalker_register_walker(wffm, NODE_WALKER(KavriPrinterWff_create(t->env, "Foreign Printer")));
        const bool ok = ErrorMgr_protect(ErrorMgr_of(t->env), [&] { KavriPrintersPkg_init(t->env); });
        const bool down = !TarvoEnv_has_value(t->env, ENV_WFF_PRINTER) && !TarvoEnv_has_value(t->env, ENV_SEXP_PRINTER);
        const bool said = t->take_err().find("collides") != std::string::npos;
        _exit(!ok && down && said ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace

namespace {

// The transcendental type checker registered over a range another walker of
// the type checker already covers is refused by the master with its error,
// not skipped.
TEST(KavriPrintPkg, TranscendentalCheckerOverACoveredRangeIsRefused)
{
  PkgTestEnv t;
  auto st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
  TypeChecker_ptr tc = SymbTable_get_type_checker(st);
  auto master = (MasterNodeWalker_ptr)tc;
  MasterNodeWalker_register_walker(master, NODE_WALKER(TranscendentalNormalizer_create(t.env, "Other Walker")));
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(t.env), [&] { TranscendentalChecker_register(tc); }));
  EXPECT_NE(t.take_err().find("'Transcendental Checker' partition collides with the registered walker 'Other Walker'"),
            std::string::npos);
  EXPECT_EQ(MasterNodeWalker_get_walker(master, "Transcendental Checker"), nullptr);
  NodeWalker_destroy(MasterNodeWalker_unregister_walker(master, "Other Walker"));
}

}  // namespace
