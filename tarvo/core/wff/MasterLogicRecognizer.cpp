// Master logic recognizer and recognizer base: dispatch by node type and the
// per-(expression, context) memo that lives as long as the master.
#include "tarvo/core/wff/MasterLogicRecognizer.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/LogicRecognizerBase.h"
#include "tarvo/core/wff/LogicRecognizerCore.h"

namespace {

// The memo table is released first, then the walker part with the registered recognizers, and the
// struct itself last, because both earlier steps still read it.
void master_logic_recognizer_finalize(Object_ptr object, void*) {
  auto* self = MASTER_LOGIC_RECOGNIZER(object);
  free_assoc(self->expr2logic);
  self->expr2logic = nullptr;
  master_node_walker_deinit(self);
  MMfree(self);
}

// NodeMgr_find_node returns the shared node for a (context, expr) pair, so the same pair gives the
// same key pointer each time without keeping a key alive here. One expr under two contexts gets
// two separate entries, while an expr that is already the shared node CONTEXT(c, e), passed with
// no context, has the same key as e passed with c.
node_ptr memo_key(MasterLogicRecognizer_ptr self, node_ptr expr, node_ptr context) {
  if (context == nullptr) return expr;
  auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(self), ENV_NODE_MGR);
  return NodeMgr_find_node(nodes, CONTEXT, context, expr);
}

// Placeholder that logic_recognizer_base_init puts in the recognize slot. A subclass has to
// replace it after that init; otherwise the first recognize call ends in an internal error.
[[noreturn]] LogicType logic_recognizer_base_pure_recognize(LogicRecognizerBase_ptr self, node_ptr, node_ptr) {
  ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(self)), "%s: Pure virtual method\n",
                          "logic_recognizer_base_recognize");
}

void logic_recognizer_base_finalize(Object_ptr object, void*) {
  auto* self = LOGIC_RECOGNIZER_BASE(object);
  logic_recognizer_base_deinit(self);
  MMfree(self);
}

}  // namespace

/* ------------------------------------------------------------- master */

MasterLogicRecognizer_ptr MasterLogicRecognizer_create(TarvoEnv_ptr env) {
  MasterLogicRecognizer_ptr self = ALLOC(MasterLogicRecognizer_TAG, 1);
  master_node_walker_init(self, env);
  self->expr2logic = new_assoc();
  // Assigned after the base init, so this finalizer is the one left in the slot and expr2logic is
  // released with the object.
  self->finalize = master_logic_recognizer_finalize;
  return self;
}

MasterLogicRecognizer_ptr MasterLogicRecognizer_create_with_default_recognizers(TarvoEnv_ptr env) {
  MasterLogicRecognizer_ptr self = MasterLogicRecognizer_create(env);
  // From here on the recognizer belongs to the master and is destroyed with it; callers must not
  // destroy it themselves.
  MasterNodeWalker_register_walker(self, NODE_WALKER(LogicRecognizerCore_create(env)));
  return self;
}

void MasterLogicRecognizer_destroy(MasterLogicRecognizer_ptr self) { Object_destroy(OBJECT(self), nullptr); }

// Answers from the memo when it can. On a miss the fresh answer is returned without being stored
// here: filling the memo is left to the recognizers, through MasterLogicRecognizer_insert.
LogicType MasterLogicRecognizer_recognize(MasterLogicRecognizer_ptr self, node_ptr expr, node_ptr context) {
  LogicType known = MasterLogicRecognizer_lookup(self, expr, context);
  if (known != EXP_NONE) return known;
  return master_logic_recognizer_recognize(self, expr, context);
}

LogicType MasterLogicRecognizer_lookup(MasterLogicRecognizer_ptr self, node_ptr expr, node_ptr context) {
  // The value word holds the code itself rather than a pointer, and an absent key reads as 0,
  // which is EXP_NONE. A stored EXP_NONE would therefore look the same as a miss.
  return (LogicType)NODE_TO_INT((node_ptr)find_assoc(self->expr2logic, memo_key(self, expr, context)));
}

void MasterLogicRecognizer_insert(MasterLogicRecognizer_ptr self, node_ptr expr, node_ptr context,
                                  LogicType type) {
  insert_assoc(self->expr2logic, memo_key(self, expr, context), NODE_FROM_INT((int)type));
}

LogicType master_logic_recognizer_recognize(MasterLogicRecognizer_ptr self, node_ptr expr, node_ptr context) {
  NodeWalker_ptr w = master_node_walker_find_walker(self, expr);
  // The context travels along unchanged, so the recognizer can build the same memo key for this
  // expression.
  if (w != nullptr) return LogicRecognizerBase_recognize(LOGIC_RECOGNIZER_BASE(w), expr, context);

  // No walker matched: the expression is printed with both the wff and the sexp printer. Nothing
  // is memoised, so asking again for the same expression prints the warning again. EXP_ERR is the
  // largest code, so it wins when classes are combined by keeping the larger one.
  TarvoEnv_ptr env = EnvObject_get_environment(self);
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_error(streams, "Warning: no compatible logic recognizer found for expression:\n");
  StreamMgr_nprint_error(streams, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), "%N", expr);
  StreamMgr_print_error(streams, "\n");
  StreamMgr_nprint_error(streams, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_SEXP_PRINTER), "%N", expr);
  return EXP_ERR;
}

/* --------------------------------------------------------------- base */

void logic_recognizer_base_init(LogicRecognizerBase_ptr self, TarvoEnv_ptr env, const char* name, int low,
                                size_t num) {
  node_walker_init(self, env, name, low, num, false);
  self->recognize = logic_recognizer_base_pure_recognize;
  self->finalize = logic_recognizer_base_finalize;
}

void logic_recognizer_base_deinit(LogicRecognizerBase_ptr self) { node_walker_deinit(self); }

LogicRecognizerBase_ptr LogicRecognizerBase_create(TarvoEnv_ptr env, const char* name, int low, size_t num) {
  LogicRecognizerBase_ptr self = ALLOC(LogicRecognizerBase_TAG, 1);
  logic_recognizer_base_init(self, env, name, low, num);
  return self;
}

// Calls through the slot with no check that the node type is in range; callers establish that
// first, as the master's walker search and logic_recognizer_base_throw_recognize do.
LogicType LogicRecognizerBase_recognize(LogicRecognizerBase_ptr self, node_ptr expr, node_ptr context) {
  return self->recognize(self, expr, context);
}

// Entry for classifying a child whose type may belong to another recognizer. This recognizer is
// tried first, which avoids the master's search. Neither path looks in the memo, so a caller that
// wants a memoised answer has to look it up itself.
LogicType logic_recognizer_base_throw_recognize(LogicRecognizerBase_ptr self, node_ptr expr, node_ptr context) {
  if (NodeWalker_can_handle(self, expr)) return LogicRecognizerBase_recognize(self, expr, context);
  // An unregistered recognizer has nobody to hand the child to.
  if (self->master == nullptr) {
    // Has to come before the cast below, since the master is used there to search for a walker.
    ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(self)),
                            "logic recognizer '%s' is not registered with a master\n",
                            self->name != nullptr ? self->name : "");
  }
  return master_logic_recognizer_recognize(MASTER_LOGIC_RECOGNIZER(self->master), expr, context);
}
