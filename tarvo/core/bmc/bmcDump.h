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

typedef struct Prop_TAG* Prop_ptr;
// Dump kinds of a problem file.
enum Bmc_DumpType { BMC_DUMP_NONE = 0, BMC_DUMP_DIMACS = 1, BMC_DUMP_DA_VINCI = 2, BMC_DUMP_GDL = 3 };
// Writes a problem of bound k and loopback l to the file named by the
// template (macros "@F", "@f", "@k", "@l", "@n", "@@") and the extension of
// the kind. Nothing happens for BMC_DUMP_NONE; a file that cannot be opened
// is reported and skipped.
void Bmc_Dump_WriteProblem(const BeEnc_ptr be_enc, const Be_Cnf_ptr cnf, Prop_ptr prop, const int k, const int loop,
                           const int dump_type, const char* dump_fname_template);
