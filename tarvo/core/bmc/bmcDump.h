// DIMACS dumps of BMC problems: the clauses of a problem's CNF preceded by
// a comment table mapping CNF variables back to model variables and time
// steps. The formula literal comes first as a unit clause.
#pragma once

#include <cstdio>

typedef struct BeEnc_TAG* BeEnc_ptr;
typedef struct Be_Cnf_TAG* Be_Cnf_ptr;

void Bmc_Dump_DimacsProblem(const BeEnc_ptr be_enc, const Be_Cnf_ptr cnf, const int k, FILE* dimacsfile);
void Bmc_Dump_DimacsInvarProblem(const BeEnc_ptr be_enc, const Be_Cnf_ptr cnf, FILE* dimacsfile);
// 0 on success, 1 (after the warning box on the output stream) when the
// file cannot be opened.
int Bmc_Dump_DimacsProblemFilename(const BeEnc_ptr be_enc, const Be_Cnf_ptr cnf, const char* filename,
                                   const int k);
int Bmc_Dump_DimacsInvarProblemFilename(const BeEnc_ptr be_enc, const Be_Cnf_ptr cnf, const char* filename);
