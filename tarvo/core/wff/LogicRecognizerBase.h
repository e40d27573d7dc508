// Base of the logic recognizers: a NodeWalker (never handling NULL) with one
// virtual operation, recognize(recognizer, expression, context).
#pragma once

#include "tarvo/core/wff/MasterLogicRecognizer.h"

typedef struct LogicRecognizerBase_TAG* LogicRecognizerBase_ptr;

typedef LogicType (*LogicRecognizerBase_recognize_fn)(LogicRecognizerBase_ptr self, node_ptr expr,
                                                      node_ptr context);

struct LogicRecognizerBase_TAG : NodeWalker_TAG {
  LogicRecognizerBase_recognize_fn recognize;  // virtual
};

#define LOGIC_RECOGNIZER_BASE(x) ((LogicRecognizerBase_ptr)(x))

// A bare recognizer whose recognize is not implemented (calling it is an
// internal error); subclasses install their own.
LogicRecognizerBase_ptr LogicRecognizerBase_create(TarvoEnv_ptr env, const char* name, int low, size_t num);
LogicType LogicRecognizerBase_recognize(LogicRecognizerBase_ptr self, node_ptr expr, node_ptr context);

void logic_recognizer_base_init(LogicRecognizerBase_ptr self, TarvoEnv_ptr env, const char* name, int low,
                                size_t num);
void logic_recognizer_base_deinit(LogicRecognizerBase_ptr self);
// Classifies a child: by this recognizer when it handles the child's type,
// else by the master's dispatch (no memo lookup).
LogicType logic_recognizer_base_throw_recognize(LogicRecognizerBase_ptr self, node_ptr expr, node_ptr context);
