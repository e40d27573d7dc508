// Reader of identifier-list files: identifiers (x, x.y, x.0, x[3]) turned
// into shared nodes in file order. Every lexical or syntax error ends the
// read through the error manager; a name listed twice is a warning.
#pragma once

#include <cstdio>

#include "tarvo/core/utils/NodeList.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct ParserIdList_TAG* ParserIdList_ptr;

ParserIdList_ptr ParserIdList_create(TarvoEnv_ptr env);
void ParserIdList_destroy(ParserIdList_ptr self);
void ParserIdList_parse_from_file(ParserIdList_ptr self, FILE* f);
void ParserIdList_parse_from_string(ParserIdList_ptr self, const char* text);
NodeList_ptr ParserIdList_get_id_list(const ParserIdList_ptr self);
void ParserIdList_reset(ParserIdList_ptr self);
