// The propositional test of formulas: it type-checks, so it stands with the
// type checker rather than with the formula builders of wffFormulas.cpp.
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/MasterLogicRecognizer.h"
#include "tarvo/core/wff/wffFormulas.h"

// A formula of known type that is not boolean is turned down before the recognizer runs. One whose
// type is not yet known is classified first, so an LTL or CTL formula returns false without its
// type being asked for.
bool Wff_is_propositional(SymbTable_ptr table, node_ptr f, node_ptr context, bool is_next_allowed) {
  TypeChecker_ptr checker = SymbTable_get_type_checker(table);
  if (!TypeChecker_is_expression_wellformed(checker, f, context)) return false;
  const bool checked = TypeChecker_is_expression_type_checked(checker, f, context);
  if (checked && !SymbType_is_boolean(TypeChecker_get_expression_type(checker, f, context))) return false;

  // The recognizer exists only between WffPkg_init and WffPkg_quit. With is_next_allowed false,
  // EXP_NEXT fails even for a boolean; otherwise it shares the EXP_SIMPLE test, where checked
  // already implies boolean.
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(table));
  auto* recognizer = (MasterLogicRecognizer_ptr)TarvoEnv_get_value(env, ENV_MASTER_LOGIC_RECOGNIZER);
  switch (MasterLogicRecognizer_recognize(recognizer, f, context)) {
    case EXP_NEXT:
      if (!is_next_allowed) return false;
      [[fallthrough]];
    case EXP_SIMPLE:
      return checked || SymbType_is_boolean(TypeChecker_get_expression_type(checker, f, context));
    case EXP_LTL:
    case EXP_CTL:
      return false;
    default:
      UTILS_UNREACHABLE();
  }
}
