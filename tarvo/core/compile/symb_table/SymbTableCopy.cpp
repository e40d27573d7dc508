// Second tables declaring the symbols of a first one: a plain copy (to
// extend without touching the source), an anonymised copy (identifiers
// replaced by the anonymizer's images before a model is written out), and
// the inclusion test between two tables. Both copies walk the source's
// layers in list order and each layer's symbols in declaration order, so
// the copy places its layers as if they had been created anew.
#include <functional>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table_private.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/anonymizers/NodeAnonymizerBase.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"

namespace {

// One walk serves both kinds of copy: run goes over the layers, copy_symbol picks the declaration
// by kind, and copy_var first declares the enumeration values a variable needs. Lookups go to
// `source` under the old names, declarations to `target` under the images. The walks are
// brace-initialised by position, so a field added or moved here must be matched in SymbTable_copy
// and SymbTable_anonymize.
struct CopyWalk {
  SymbTable_ptr source;
  SymbTable_ptr target;
  Set_t skip;
  NodeMgr_ptr nodes;
  TarvoEnv_ptr env;
  // The image of a name (identity for a plain copy).
  std::function<node_ptr(node_ptr)> image;
  // Set for the anonymised copy. Enumeration lists, define contexts and define bodies are then
  // mapped too, and non-continuous marks are not carried over.
  bool anonymize;

  void declare_constant(SymbLayer_ptr layer, node_ptr name) {
    // The same constant can come up repeatedly, as a value of several enumerations and as a symbol
    // of its own, so a name the layer refuses is skipped silently. With x : {a, b} and y : {b, c},
    // b is reached twice.
    if (SymbLayer_can_declare_constant(layer, name)) SymbLayer_declare_constant(layer, name);
  }

  // A constant of an enumeration value, with its non-continuous mark.
  void declare_value(SymbLayer_ptr layer, node_ptr value) {
    node_ptr constant;
    if (anonymize) {
      constant = image(value);
    } else if (node_get_type(value) == DOT) {
      // Resolving refills the single result owned by the source table, so the name is read from it
      // at once, before any other resolution.
      constant = ResolveSymbol_get_resolved_name(SymbTable_resolve_symbol(source, value, nullptr));
    } else {
      constant = NodeMgr_find_atom(nodes, value);
    }
    declare_constant(layer, constant);
    // The mark is looked up under the value as the type lists it, but set under the constant's
    // declared name, which may be a different node.
    if (!anonymize && SymbTable_is_var_non_continuous(source, value)) {
      SymbTable_mark_var_as_non_continuous(target, constant);
    }
  }

  void copy_var(SymbLayer_ptr layer, node_ptr sym) {
    SymbType_ptr type = SymbTable_get_var_type(source, sym);
    SymbType_ptr copy;
    if (SymbType_is_enum(type) && anonymize) {
      // The value list is mapped as a whole, and the constants and the new type are both built
      // from that one mapped list. The type keeps the list without owning it.
      node_ptr values = image(SymbType_get_enum_type_values(type));
      for (node_ptr l = values; l != nullptr; l = cdr(l)) declare_constant(layer, car(l));
      copy = SymbType_create(env, SYMB_TYPE_ENUM, values);
    } else {
      if (SymbType_is_enum(type)) {
        // The values are declared before the variable that ranges over them. They are not checked
        // against `skip`, so a skipped constant is still declared if a copied variable lists it.
        for (node_ptr l = SymbType_get_enum_type_values(type); l != nullptr; l = cdr(l)) declare_value(layer, car(l));
      }
      copy = SymbType_copy(type);
    }
    node_ptr name = image(sym);
    // The kind is asked of the source under the old name. The last branch may assume an input
    // variable because copy_symbol sends only the three variable kinds here.
    if (SymbTable_is_symbol_state_var(source, sym)) {
      SymbLayer_declare_state_var(layer, name, copy);
    } else if (SymbTable_is_symbol_frozen_var(source, sym)) {
      SymbLayer_declare_frozen_var(layer, name, copy);
    } else {
      SymbLayer_declare_input_var(layer, name, copy);
    }
    if (!anonymize && SymbTable_is_var_non_continuous(source, sym)) SymbTable_mark_var_as_non_continuous(target, name);
  }

  void copy_symbol(SymbLayer_ptr layer, node_ptr sym) {
    switch (symb_table_get_symbol_kind(source, sym)) {
      case STT_STATE_VAR: case STT_INPUT_VAR: case STT_FROZEN_VAR:
        copy_var(layer, sym);
        return;
      case STT_CONSTANT:
        declare_constant(layer, image(sym));
        return;
      case STT_VARIABLE_ARRAY:
        SymbLayer_declare_variable_array(layer, image(sym), SymbType_copy(SymbTable_get_variable_array_type(source, sym)));
        if (!anonymize && SymbTable_is_var_non_continuous(source, sym)) SymbTable_mark_var_as_non_continuous(target, sym);
        return;
      case STT_ARRAY_DEFINE:
        Flatten_remove_symbol_info(env, sym);
        // The elements are already flattened in the array define's own context, so the new
        // declaration needs no context and gets a null one.
        SymbLayer_declare_array_define(layer, image(sym), nullptr, SymbTable_get_array_define_flatten_body(source, sym));
        return;
      case STT_DEFINE: {
        Flatten_remove_symbol_info(env, sym);
        // Unlike an array define, a define keeps its unflattened body together with the context
        // its names are read in. An anonymised copy maps both, so that they still fit each other.
        node_ptr context = SymbTable_get_define_context(source, sym);
        node_ptr body = SymbTable_get_define_body(source, sym);
        if (anonymize) {
          context = image(context);
          body = image(body);
        }
        SymbLayer_declare_define(layer, image(sym), context, body);
        return;
      }
      case STT_PARAMETER:
        SymbLayer_declare_parameter(layer, image(sym), SymbTable_get_actual_parameter_context(source, sym),
                                    SymbTable_get_actual_parameter(source, sym));
        return;
      case STT_FUNCTION:
        SymbLayer_declare_function(layer, image(sym), SymbTable_get_function_context(source, sym),
                                   SymbType_copy(SymbTable_get_function_type(source, sym)));
        return;
      default:
        return;
    }
  }

  void run() {
    NodeList_ptr layers = SymbTable_get_layers(source);
    NODE_LIST_FOREACH(layers, it) {
      auto* src_layer = (SymbLayer_ptr)NodeList_get_elem_at(layers, it);
      const char* name = SymbLayer_get_name(src_layer);
      // The layer is created under its old name and with its old insert policy, even if `skip`
      // then leaves it without symbols.
      SymbLayer_ptr layer = SymbTable_create_layer(target, name, SymbLayer_get_insert_policy(src_layer));
      const char* class_name = SymbTable_get_class_of_layer(source, name);
      if (class_name != nullptr) SymbTable_layer_add_to_class(target, name, class_name);

      SymbLayerIter iter;
      for (SymbLayer_gen_iter(src_layer, &iter, STT_ALL); !SymbLayer_iter_is_end(src_layer, &iter);
           SymbLayer_iter_next(src_layer, &iter)) {
        node_ptr sym = SymbLayer_iter_get_symbol(src_layer, &iter);
        // `skip` holds names of the source table, so the test comes before any mapping. Copied
        // bodies that mention a skipped symbol are not changed.
        if (!Set_IsMember(skip, sym)) copy_symbol(layer, sym);
      }
    }
  }
};

NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

}  // namespace

// The copy starts empty and gets its counters and type checker from the source before the first
// symbol is declared. The checker is a copy bound to the new table, whereas SymbTable_anonymize
// keeps the one SymbTable_create makes. The caller owns the result.
SymbTable_ptr SymbTable_copy(SymbTable_ptr self, Set_t skip) {
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  SymbTable_ptr copy = symb_table_create_empty(env);
  symb_table_take_over_counters(copy, self);
  symb_table_set_type_checker(copy, TypeChecker_copy(SymbTable_get_type_checker(self), copy));
  CopyWalk walk{self, copy, skip, nodes_of(env), env, [](node_ptr n) { return n; }, false};
  walk.run();
  return copy;
}

SymbTable_ptr SymbTable_anonymize(const SymbTable_ptr self, Set_t skip, NodeAnonymizerBase_ptr anonymizer) {
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  SymbTable_ptr copy = SymbTable_create(env);
  // The default class name is set before the walk puts layers into classes.
  SymbTable_set_default_layers_class_name(copy, SymbTable_get_default_layers_class_name(self));
  CopyWalk walk{self, copy, skip, nodes_of(env), env,
                [anonymizer](node_ptr n) { return NodeAnonymizerBase_map_expr(anonymizer, n); }, true};
  walk.run();
  return copy;
}

// Inclusion is one-way: `b` may declare more, so equality of two tables takes a call in each
// direction. Bodies are not compared, so two defines with the same category and type but different
// bodies pass. An empty `a` is included in any table.
bool SymbTable_is_included(const SymbTable_ptr a, const SymbTable_ptr b) {
  SymbTableIter iter;
  SYMB_TABLE_FOREACH(a, iter, STT_ALL) {
    node_ptr sym = SymbTable_iter_get_symbol(a, &iter);
    if (!SymbTable_is_symbol_declared(b, sym)) return false;
    if (SymbTable_get_symbol_category(a, sym) != SymbTable_get_symbol_category(b, sym)) return false;
    SymbType_ptr ta = SymbTable_get_symbol_type(a, sym);
    SymbType_ptr tb = SymbTable_get_symbol_type(b, sym);
    // A missing type matches only another missing type. SymbType_equals reads both tags, so it
    // must not be reached with a null.
    if (ta == nullptr || tb == nullptr) {
      if (ta != tb) return false;
    } else if (!SymbType_equals(ta, tb)) {
      return false;
    }
  }
  return true;
}
