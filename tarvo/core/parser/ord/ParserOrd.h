// Reader of variable-order files: a list of variable names (a, a.b, a.3,
// a[2], a[-1], quoted names) turned into shared nodes in file order. A name
// listed twice is warned about; the later occurrence keeps its place.
#pragma once

#include <cstdio>

#include "tarvo/core/utils/NodeList.h"

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct ParserOrd_TAG* ParserOrd_ptr;

ParserOrd_ptr ParserOrd_create(TarvoEnv_ptr env);
void ParserOrd_destroy(ParserOrd_ptr self);
// Reads the stream (NULL: the stream manager's input stream); the stream
// stays open. Variables are added to the reader's list.
void ParserOrd_parse_from_file(ParserOrd_ptr self, FILE* f);
void ParserOrd_parse_from_string(ParserOrd_ptr self, const char* text);
NodeList_ptr ParserOrd_get_vars_list(const ParserOrd_ptr self);
void ParserOrd_reset(ParserOrd_ptr self);
