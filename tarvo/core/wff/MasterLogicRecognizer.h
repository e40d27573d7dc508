// Logic recognition: which logic an expression belongs to (propositional,
// next-state, LTL or CTL). A MasterLogicRecognizer dispatches by node type to
// its registered recognizers (LogicRecognizerBase subclasses) and memoises
// the class of composite expressions per (expression, context) for its whole
// life, so a shared sub-formula is classified once.
#pragma once

#include "tarvo/core/node/NodeWalker.h"

// Logic class codes. Combining two classes keeps the larger code.
enum LogicType {
  EXP_NONE = 0,    // not known: a memo lookup that finds nothing
  EXP_SIMPLE = 1,  // propositional or arithmetic: no next, no temporal operator
  EXP_NEXT = 2,    // uses next but no temporal operator
  EXP_LTL = 3,     // uses an LTL future or past operator
  EXP_CTL = 4,     // uses a CTL operator
  EXP_ERR = 5      // no recognizer handles the expression
};

typedef struct MasterLogicRecognizer_TAG* MasterLogicRecognizer_ptr;
struct st_table;

struct MasterLogicRecognizer_TAG : MasterNodeWalker_TAG {
  struct st_table* expr2logic;  // key node -> LogicType (as an int in the value word)
};

#define MASTER_LOGIC_RECOGNIZER(x) ((MasterLogicRecognizer_ptr)(x))

MasterLogicRecognizer_ptr MasterLogicRecognizer_create(TarvoEnv_ptr env);
// A master with the core recognizer registered.
MasterLogicRecognizer_ptr MasterLogicRecognizer_create_with_default_recognizers(TarvoEnv_ptr env);
// Destroys the master, its recognizers and its memo.
void MasterLogicRecognizer_destroy(MasterLogicRecognizer_ptr self);

// The class of `expr` in `context` (NULL for none): the memoised value when
// there is one, else the answer of the recognizer that handles its type.
LogicType MasterLogicRecognizer_recognize(MasterLogicRecognizer_ptr self, node_ptr expr, node_ptr context);

// Memo access for recognizers. The key of (expr, context) is expr itself
// without a context and the shared node CONTEXT(context, expr) otherwise.
LogicType MasterLogicRecognizer_lookup(MasterLogicRecognizer_ptr self, node_ptr expr, node_ptr context);
void MasterLogicRecognizer_insert(MasterLogicRecognizer_ptr self, node_ptr expr, node_ptr context,
                                  LogicType type);

// Dispatch without memo lookup: the first registered recognizer whose range
// holds the type answers; when none does, a warning goes to the error stream
// and the answer is EXP_ERR (not memoised).
LogicType master_logic_recognizer_recognize(MasterLogicRecognizer_ptr self, node_ptr expr, node_ptr context);
