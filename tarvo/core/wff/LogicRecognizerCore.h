// Logic recognizer of the core expression node types (133 to 269).
#pragma once

#include "tarvo/core/wff/LogicRecognizerBase.h"

// Declares the recognizer for core expression node types, built directly on LogicRecognizerBase
// without adding state, so a pointer to it converts to the base type and a master can register it
// like any other walker.
typedef struct LogicRecognizerCore_TAG* LogicRecognizerCore_ptr;

struct LogicRecognizerCore_TAG : LogicRecognizerBase_TAG {};

#define LOGIC_RECOGNIZER_CORE(x) ((LogicRecognizerCore_ptr)(x))

LogicRecognizerCore_ptr LogicRecognizerCore_create(TarvoEnv_ptr env);

void logic_recognizer_core_init(LogicRecognizerCore_ptr self, TarvoEnv_ptr env, const char* name, int low,
                                size_t num);
void logic_recognizer_core_deinit(LogicRecognizerCore_ptr self);
LogicType logic_recognizer_core_recognize(LogicRecognizerBase_ptr self, node_ptr expr, node_ptr context);
