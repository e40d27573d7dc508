// Ordering groups and their construction from an ordered list of names
// (see OrdGroups.h).
#include "tarvo/core/enc/utils/OrdGroups.h"

#include <unordered_map>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"

// Keeps numbered groups of names in two views that OrdGroups_add_variable updates together: a map
// from name to group number and, per group, a list of names. enc_utils_create_vars_ord_groups
// fills them from an ordered name list, splitting non-boolean variables into bits.
// Enc_append_bit_to_sorted_list does not touch the groups; it sorts a separate list by bit number
// with the help of a chain of positions.
struct OrdGroups_TAG {
  std::unordered_map<node_ptr, int> map;  // name -> group number
  std::vector<NodeList_ptr> groups;
};

OrdGroups_ptr OrdGroups_create(void) {
  auto* self = new OrdGroups_TAG;
  self->groups.reserve(2);
  return self;
}

OrdGroups_ptr OrdGroups_copy(const OrdGroups_ptr self) {
  auto* copy = new OrdGroups_TAG;
  copy->map = self->map;
  // The lists are duplicated because each object destroys its own; pushing them in order keeps the
  // group numbers in the copied map valid.
  for (NodeList_ptr g : self->groups) copy->groups.push_back(NodeList_copy(g));
  return copy;
}

void OrdGroups_destroy(OrdGroups_ptr self) {
  for (NodeList_ptr g : self->groups) NodeList_destroy(g);
  delete self;
}

int OrdGroups_create_group(OrdGroups_ptr self) {
  self->groups.push_back(NodeList_create());
  // The number is the index in the vector; groups are never removed, so it stays valid for the
  // life of the object.
  return (int)self->groups.size() - 1;
}

void OrdGroups_add_variable(OrdGroups_ptr self, node_ptr name, int group) {
  self->map[name] = group;
  NodeList_ptr list = self->groups[group];
  if (!NodeList_belongs_to(list, name)) NodeList_append(list, name);
}

void OrdGroups_add_variables(OrdGroups_ptr self, NodeList_ptr names, int group) {
  for (ListIter_ptr it = NodeList_get_first_iter(names); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    OrdGroups_add_variable(self, (node_ptr)NodeList_get_elem_at(names, it), group);
  }
}

NodeList_ptr OrdGroups_get_vars_in_group(const OrdGroups_ptr self, int group) { return self->groups[group]; }

int OrdGroups_get_var_group(const OrdGroups_ptr self, node_ptr name) {
  auto it = self->map.find(name);
  return it == self->map.end() ? -1 : it->second;
}

int OrdGroups_get_size(const OrdGroups_ptr self) { return (int)self->groups.size(); }

OrdGroups_ptr enc_utils_create_vars_ord_groups(BoolEnc_ptr enc, NodeList_ptr names) {
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  ErrorMgr_ptr errors = ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(enc)));
  OrdGroups_ptr groups = OrdGroups_create();
  for (ListIter_ptr it = NodeList_get_first_iter(names); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto name = (node_ptr)NodeList_get_elem_at(names, it);
    if (!SymbTable_is_symbol_var(st, name)) {
      ErrorMgr_warning_variable_not_declared(errors, name);
      continue;
    }
    if (SymbTable_is_symbol_bool_var(st, name)) {
      if (OrdGroups_get_var_group(groups, name) < 0) {
        OrdGroups_add_variable(groups, name, OrdGroups_create_group(groups));
      } else {
        ErrorMgr_warning_var_appear_twice_in_order_file(errors, name);
      }
      continue;
    }
    NodeList_ptr bits = BoolEnc_get_var_bits(enc, name);
    bool any_grouped = false;
    for (ListIter_ptr b = NodeList_get_first_iter(bits); !ListIter_is_end(b); b = ListIter_get_next(b)) {
      any_grouped = any_grouped || OrdGroups_get_var_group(groups, (node_ptr)NodeList_get_elem_at(bits, b)) >= 0;
    }
    int shared = -1;
    for (ListIter_ptr b = NodeList_get_first_iter(bits); !ListIter_is_end(b); b = ListIter_get_next(b)) {
      auto bit = (node_ptr)NodeList_get_elem_at(bits, b);
      int group;
      if (any_grouped) {
        group = OrdGroups_create_group(groups);
      } else {
        if (shared < 0) shared = OrdGroups_create_group(groups);
        group = shared;
      }
      // A bit that the order also names itself is left to that entry. For the order x, x.1 where x
      // has bits 2, 1 and 0, x.2 and x.0 share group 0, and x.1 gets group 1 at its own turn.
      if (!NodeList_belongs_to(names, bit) && OrdGroups_get_var_group(groups, bit) < 0) {
        OrdGroups_add_variable(groups, bit, group);
      }
    }
    NodeList_destroy(bits);
  }
  return groups;
}

// The list and the chain must start out empty together and change only through this function,
// since the cells hold positions in the list.
void Enc_append_bit_to_sorted_list(SymbTable_ptr st, NodeList_ptr list, node_ptr var, node_ptr* chain) {
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(st)), ENV_NODE_MGR);
  const int key = node_get_type(var) == BIT ? NODE_TO_INT(cdr(var)) : 32767;
  // A chain cell: CONS(entry, next) with entry = CONS(key, list position).
  auto cell_key = [](node_ptr c) { return NODE_TO_INT(car(car(c))); };
  auto cell_pos = [](node_ptr c) { return (ListIter_ptr)cdr(car(c)); };
  // The strict test sends a key equal to the first one to the walk below, so that the newcomer
  // lands after the entries already there.
  if (*chain == nullptr || cell_key(*chain) < key) {
    NodeList_prepend(list, var);
    node_ptr entry = NodeMgr_new_node(nodes, CONS, NODE_FROM_INT(key), (node_ptr)NodeList_get_first_iter(list));
    *chain = NodeMgr_new_node(nodes, CONS, entry, *chain);
    return;
  }
  // Cells descend by key, so the walk stops at the last one whose key is not below the new key.
  // With cells 32767, 3, 1, a new key 2 stops at 3 and gets its cell between 3 and 1.
  node_ptr c = *chain;
  while (cdr(c) != nullptr && cell_key(cdr(c)) >= key) c = cdr(c);
  NodeList_insert_after(list, cell_pos(c), var);
  ListIter_ptr pos = ListIter_get_next(cell_pos(c));
  if (cell_key(c) == key) {
    // The new element is now the last with this key; moving the cell's position on makes the next
    // equal key follow it.
    setcdr(car(c), (node_ptr)pos);
  } else {
    node_ptr entry = NodeMgr_new_node(nodes, CONS, NODE_FROM_INT(key), (node_ptr)pos);
    setcdr(c, NodeMgr_new_node(nodes, CONS, entry, cdr(c)));
  }
}
