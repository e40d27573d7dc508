// Checks of whole models: the constraint sections of a flat model, property
// formulas, declared types (duplicate enumeration constants, word widths)
// and the declarations of layers and tables.
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/node/node_env.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Splits a flat model into pieces, hands each piece to the type checker under a wrapper node that
// names its section, and combines the answers into one bool. Constraint trees are cut into leaves,
// property formulas are wrapped whole, and layers go through their variable types before their
// defines. A false result stands for a violation that the handler counted as an error. The section
// and layer loops carry on past a bad leaf or symbol, so one run can report several. LineScope
// lends the parser's global line number to a check and puts it back.
TarvoEnv_ptr env_of(const TypeChecker_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self)); }

// Sets the parser's line for the duration of a check.
struct LineScope {
  int saved;
  explicit LineScope(int line) : saved(tarvo_yylineno) { tarvo_yylineno = line; }
  ~LineScope() { tarvo_yylineno = saved; }
  void set(int line) { tarvo_yylineno = line; }
  LineScope(const LineScope&) = delete;
  LineScope& operator=(const LineScope&) = delete;
};

// One constraint section: a tree whose inner nodes are `inner` (AND or
// CONS, or OR for URGENT), walked left before right; every leaf is wrapped
// in a `kind` node with the line of the list node that holds it and checked
// at top level. Every leaf is checked even after a failure.
bool check_section(TypeChecker_ptr self, node_ptr tree, int kind, bool clocks_allowed)
{
  if (tree == nullptr) return true;
  bool ok = true;
  LineScope line(tarvo_yylineno);
  struct Item {
    node_ptr node;
    node_ptr holder;  // the list node holding it (NULL at the top)
  };
  std::vector<Item> stack{{tree, nullptr}};
  while (!stack.empty()) {
    Item item = stack.back();
    stack.pop_back();
    node_ptr n = item.node;
    if (n == nullptr) continue;
    const int type = node_get_type(n);
    // What joins the parts decides where to cut: an OR inside INIT is one leaf, and so is an AND
    // inside URGENT.
    const bool inner = kind == URGENT ? type == OR : (type == AND || type == CONS);
    if (inner) {
      // The right child is pushed first so that the left one is popped first. For CONS(a, CONS(b,
      // NULL)) the leaves come out as a, then b, and the NULL tail is dropped by the test above.
      stack.push_back(Item{cdr(n), n});
      stack.push_back(Item{car(n), n});
      continue;
    }
    line.set(node_get_lineno(item.holder != nullptr ? item.holder : n));
    node_ptr wrapper = NodeMgr_find_node(self->nodes, kind, n, nullptr);
    if (!type_checker_check_top_level(self, wrapper, clocks_allowed)) ok = false;
  }
  return ok;
}

}  // namespace

bool TypeChecker_check_constraints(TypeChecker_ptr self, node_ptr init, node_ptr trans, node_ptr invar,
                                   node_ptr assign, node_ptr urgent, node_ptr justice, node_ptr compassion)
{
  bool ok = check_section(self, init, INIT, true);
  // The call stands to the left of && on purpose. With `ok && check_section(...)` a bad INIT would
  // short-circuit the later sections and hide their reports.
  ok = check_section(self, trans, TRANS, true) && ok;
  ok = check_section(self, invar, INVAR, true) && ok;
  ok = check_section(self, assign, ASSIGN, true) && ok;
  ok = check_section(self, urgent, URGENT, false) && ok;
  ok = check_section(self, justice, JUSTICE, true) && ok;
  ok = check_section(self, compassion, COMPASSION, true) && ok;
  if (ok) NodeEnv_log(env_of(self), 3, "Successful type-checking of the module constraints\n");
  return ok;
}

bool TypeChecker_check_property_formula(TypeChecker_ptr self, int prop_type, node_ptr formula)
{
  int kind = 0;
  switch (prop_type) {
    case TC_PROP_CTL: kind = SPEC; break;
    case TC_PROP_LTL: kind = LTLSPEC; break;
    case TC_PROP_PSL: kind = PSLSPEC; break;
    case TC_PROP_INVAR: kind = INVARSPEC; break;
    case TC_PROP_COMPUTE: kind = COMPUTE; break;
    default: UTILS_UNREACHABLE();
  }
  LineScope line(formula != nullptr ? node_get_lineno(formula) : tarvo_yylineno);
  const bool ok = TypeChecker_is_specification_wellformed(self, NodeMgr_find_node(self->nodes, kind, formula, nullptr));
  if (ok) NodeEnv_log(env_of(self), 3, "Successful type-checking of a property\n");
  return ok;
}

bool type_checker_check_enum_values(TypeChecker_ptr self, node_ptr values, node_ptr name)
{
  // Occurrences per value (values are shared nodes), then one report per
  // occurrence of a repeated value, in list order.
  OAHash_ptr counts = OAHash_create(OAHash_pointer_eq_fun, OAHash_pointer_hash_fun, nullptr, nullptr);
  bool repeated = false;
  for (node_ptr l = values; l != nullptr; l = cdr(l)) {
    // A value not met yet reads as NULL, hence 0. The count is kept in the pointer itself, so
    // nothing is allocated per value.
    const intptr_t n = (intptr_t)OAHash_lookup(counts, car(l));
    if (n > 0) repeated = true;
    OAHash_insert(counts, car(l), (void*)(n + 1));
  }
  bool ok = true;
  if (repeated) {
    for (node_ptr l = values; l != nullptr && ok; l = cdr(l)) {
      // For the values a, b, a the counts are 2 and 1. The first a is reported and b is skipped;
      // the second a is reported too unless the handler called the first report an error, because
      // ok then ends the loop.
      if ((intptr_t)OAHash_lookup(counts, car(l)) < 2) continue;
      node_ptr report = NodeMgr_new_lined_node(self->nodes, CONS, name, values, node_get_lineno(values));
      if (type_checker_viol_handler(self, TC_VIOLATION_DUPLICATE_CONSTANTS, report)) ok = false;
      NodeMgr_free_node(self->nodes, report);
    }
  }
  OAHash_destroy(counts);
  return ok;
}

bool TypeChecker_is_type_wellformed(TypeChecker_ptr self, SymbType_ptr type, node_ptr name)
{
  // Accepts widths from 1 to WordNumber_max_width(). For another width, such as 0, the handler
  // decides: if it does not treat the violation as an error, the width still passes.
  auto width_ok = [&](int width, TypeViolationKind kind, int line) {
    if (width >= 1 && width <= WordNumber_max_width()) return true;
    node_ptr w = NodeMgr_find_node(self->nodes, NUMBER, NODE_FROM_INT(width), nullptr);
    node_ptr report = NodeMgr_new_lined_node(self->nodes, CONS, name, w, line);
    const bool is_error = type_checker_viol_handler(self, kind, report);
    // The CONS was made new for this one report and is freed here. The NUMBER node comes from
    // NodeMgr_find_node and may be in use elsewhere, so it stays.
    NodeMgr_free_node(self->nodes, report);
    return !is_error;
  };
  switch (SymbType_get_tag(type)) {
    case SYMB_TYPE_ENUM:
      return type_checker_check_enum_values(self, SymbType_get_enum_type_values(type), name);
    case SYMB_TYPE_BOOLEAN: case SYMB_TYPE_INTEGER: case SYMB_TYPE_REAL: case SYMB_TYPE_CONTINUOUS:
    case SYMB_TYPE_CLOCK: case SYMB_TYPE_ARRAY: case SYMB_TYPE_INTARRAY:
      return true;
    case SYMB_TYPE_SIGNED_WORD: case SYMB_TYPE_UNSIGNED_WORD:
      return width_ok(SymbType_get_word_width(type), TC_VIOLATION_INCORRECT_WORD_WIDTH,
                      SymbType_get_word_line_number(type));
    case SYMB_TYPE_WORDARRAY: {
      node_ptr width_node = car(type->body);
      return width_ok(SymbType_get_wordarray_awidth(type), TC_VIOLATION_OUT_OF_WORDARRAY_WIDTH,
                      width_node != nullptr ? node_get_lineno(width_node) : 0);
    }
    default:
      UTILS_UNREACHABLE();
  }
}

bool TypeChecker_check_layer(TypeChecker_ptr self, SymbLayer_ptr layer)
{
  bool ok = true;
  SymbLayerIter iter;
  for (SymbLayer_gen_iter(layer, &iter, STT_VAR); !SymbLayer_iter_is_end(layer, &iter);
       SymbLayer_iter_next(layer, &iter)) {
    node_ptr var = SymbLayer_iter_get_symbol(layer, &iter);
    if (!TypeChecker_is_type_wellformed(self, SymbTable_get_var_type(self->owner_table, var), var)) ok = false;
  }
  // Defines are checked once the variable types are known to be good, since their bodies are typed
  // from those variables.
  if (!ok) return false;
  for (SymbLayer_gen_iter(layer, &iter, STT_DEFINE | STT_ARRAY_DEFINE); !SymbLayer_iter_is_end(layer, &iter);
       SymbLayer_iter_next(layer, &iter)) {
    node_ptr name = SymbLayer_iter_get_symbol(layer, &iter);
    node_ptr spec = NodeMgr_find_node(self->nodes, DEFINE, name, nullptr);
    if (!TypeChecker_is_specification_wellformed(self, spec)) ok = false;
  }
  return ok;
}

bool TypeChecker_check_symb_table(TypeChecker_ptr self)
{
  NodeList_ptr layers = SymbTable_get_layers(self->owner_table);
  NODE_LIST_FOREACH(layers, it)
  {
    // Stops at the first bad layer, unlike the loops inside a layer, which finish.
    if (!TypeChecker_check_layer(self, (SymbLayer_ptr)NodeList_get_elem_at(layers, it))) return false;
  }
  return true;
}

bool TypeChecker_check_property(TypeChecker_ptr self, Prop_ptr prop)
{
  // The cast relies on the TC_PROP_ constants having the same values as the matching PropType
  // ones; a value outside the five cases ends in UTILS_UNREACHABLE.
  return TypeChecker_check_property_formula(self, (int)Prop_get_type(prop), Prop_get_expr(prop));
}
