// Self-test of the LTL tableaux: the tableau of a given or random formula is
// converted back to an expression and written, in the model language's LTL
// syntax, to files that the BDD-based checker can validate.
#pragma once

typedef void* be_ptr;
struct node;
typedef struct node* node_ptr;
struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct BeEnc_TAG* BeEnc_ptr;

// The tableau of the formula at bound k and loopback l: the past-capable one
// for formulas with past operators or when bmc_force_pltl_tableau is on,
// else the future one.
be_ptr Bmc_GetTestTableau(const BeEnc_ptr be_enc, const node_ptr ltl_wff, const int k, const int l);

// Kinds of generated formulas: 0 random, 1 G r, 2 F r, 3 r2 U r1, 4 r2 R r1,
// 5 H r, 6 O r, 7 r2 S r1, 8 r2 T r1. Writes "Bmc_TestTableau.smv" (or the
// two files "Bmc_TestTableau_BMC.smv" and "Bmc_TestTableau_BDD.smv") in the
// working directory. Returns 0; 1 when a file cannot be opened.
int Bmc_Test_test_tableau(TarvoEnv_ptr env, node_ptr wff, int wff_kind, int max_depth, int max_conns,
                          bool usePastOperators, bool crossComparison, int k, int l);
void Bmc_TestReset(void);
