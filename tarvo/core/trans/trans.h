// Generic transition relations: the kind of partition (TransType) and the
// base class of every transition relation object.
#pragma once

#include "tarvo/core/utils/EnvObject.h"

// Values of the option partition_method.
typedef int TransType;
enum { TRANS_TYPE_INVALID = -1, TRANS_TYPE_MONOLITHIC = 0, TRANS_TYPE_THRESHOLD = 1, TRANS_TYPE_IWLS95 = 2 };

TransType TransType_from_string(const char* name);
const char* TransType_to_string(TransType self);

typedef struct GenericTrans_TAG* GenericTrans_ptr;

struct GenericTrans_TAG : EnvObject_TAG {
  TransType type;
};

#define GENERIC_TRANS(x) ((GenericTrans_ptr)(x))

GenericTrans_ptr GenericTrans_create(TarvoEnv_ptr env, TransType trans_type);
TransType GenericTrans_get_type(const GenericTrans_ptr self);

// Protected: for subclasses.
void generic_trans_init(GenericTrans_ptr self, TarvoEnv_ptr env, TransType trans_type);
void generic_trans_deinit(GenericTrans_ptr self);
void generic_trans_copy_aux(const GenericTrans_ptr self, GenericTrans_ptr copy);
