// The core checker's fixture table with the extended walkers installed as
// an extended symbol table does, plus a function
// f : integer * real -> integer, and the extended printers.
#pragma once

#include "../../../tarvo/core/compile/type_checking/tc_fixture.h"
#include "kavri/core/compile/KavriSymbTable.h"
#include "kavri/core/compile/KavriTypeChecking.h"
#include "kavri/core/node/printers/KavriPrinters.h"
#include "tarvo/core/compile/symb_table/NFunction.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"

struct KavriTc : TcFixture {
  KavriTc()
  {
    KavriCheckerPkg_register_walkers(SymbTable_get_type_checker(st));
    KavriTypeInExprWalkerPkg_register_walkers(SymbTable_get_type_checker(st));
    KavriPrintersPkg_init(t.env);
    SymbType_ptr args[2] = {SymbTablePkg_integer_type(t.env), SymbTablePkg_real_type(t.env)};
    NFunction_ptr f = NFunction_create_uninterpreted(2, args, SymbTablePkg_integer_type(t.env));
    SymbLayer_declare_function(layer, top("f"), nullptr, SymbType_create_nfunction(t.env, f));
    t.take_err();
  }
};
