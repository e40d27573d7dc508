// The functional SMV-to-AIG writer: a boolean model whose state variables
// are given by next assignments becomes an AIGER file for controller
// synthesis. Inputs stay inputs (those named in the controllable list get
// the prefix "controllable_"), state variables become latches whose next
// literal is their assignment, defines become AND gates with the constant
// TRUE, and the negated first invariant specification is the only output.
#pragma once

#include <cstdio>

typedef struct EnvObject_TAG* EnvObject_ptr;
typedef struct BoolSexpFsm_TAG* BoolSexpFsm_ptr;
typedef struct Prop_TAG* Prop_ptr;

typedef struct FSmv2Aig_TAG* FSmv2Aig_ptr;

// `controllable`: names separated by ",", or null.
FSmv2Aig_ptr FSmv2Aig_create(EnvObject_ptr object, BoolSexpFsm_ptr fsm, const char* controllable);
void FSmv2Aig_destroy(FSmv2Aig_ptr self);
void FSmv2Aig_set_property(FSmv2Aig_ptr self, Prop_ptr prop);
int FSmv2Aig_dump(FSmv2Aig_ptr self, FILE* out, bool binary);
// Writes to path (standard output when null); the close result, or the
// dump result for the standard output.
int FSmv2Aig_write_aig(FSmv2Aig_ptr self, const char* path, bool binary);
