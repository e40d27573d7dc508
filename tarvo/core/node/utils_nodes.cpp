// Helpers that bridge the containers and expression nodes: cons-list
// conversions, node printing of lists, range membership.
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"

// Converts between cons chains (car the element, cdr the rest, nil the end) and the list and hash
// containers, prints the nodes held in those containers, and tests values against ranges. The
// range check shares state through the environment: Utils_set_data_for_range_check stores the
// variable and its range, Utils_set_mode_for_range_check chooses error or warning, and
// Utils_range_check then reads them for a single value or for each element of a CONS list.
NodeList_ptr NodeList_create_from_list(node_ptr list) {
  NodeList_ptr self = NodeList_create();
  for (node_ptr l = list; l != nullptr; l = cdr(l)) NodeList_append(self, car(l));
  return self;
}

void NodeList_print_nodes(NodeList_ptr self, MasterPrinter_ptr printer, FILE* out) {
  NODE_LIST_FOREACH(self, it) {
    print_node(printer, out, (node_ptr)NodeList_get_elem_at(self, it));
    fputc(' ', out);
  }
}

void Olist_print_node(Olist_ptr self, MasterPrinter_ptr printer, FILE* out) {
  bool first = true;
  OLIST_FOREACH(self, it) {
    if (!first) fputs(", ", out);
    print_node(printer, out, (node_ptr)Oiter_element(it));
    first = false;
  }
}

// With no elem_print callback the elements are taken to be node_ptr and go to print_node, so a
// list of anything else needs a callback. The newline is written here in both cases.
void Slist_print(Slist_ptr self, MasterPrinter_ptr printer, SlistPrintElem elem_print, FILE* out,
                 void* user_data) {
  SLIST_FOREACH(self, it) {
    if (elem_print != nullptr) elem_print(out, Siter_element(it), user_data);
    else print_node(printer, out, (node_ptr)Siter_element(it));
    fputc('\n', out);
  }
}

node_ptr assoc_get_keys(hash_ptr map, NodeMgr_ptr nodes, bool ignore_nils) {
  node_ptr result = nullptr;
  st_generator* gen;
  void *key, *value;
  st_foreach_item(map, gen, &key, &value) {
    if (ignore_nils && value == nullptr) continue;
    // Each key is put in front, so the result is in the reverse of the map's iteration order; an
    // empty map gives nil.
    result = NodeMgr_cons(nodes, (node_ptr)key, result);
  }
  return result;
}

node_ptr Utils_olist_to_nodelist(NodeMgr_ptr nodes, Olist_ptr list) {
  node_ptr result = nullptr;
  Olist_ptr rev = Olist_copy_reversed(list);
  // Consing reverses, so the walk goes over a reversed copy to keep the order: for a, b, c it
  // visits c, b, a and ends with the chain a, b, c.
  OLIST_FOREACH(rev, it) result = NodeMgr_cons(nodes, (node_ptr)Oiter_element(it), result);
  Olist_destroy(rev);
  return result;
}

// Nil elements are dropped here, unlike in NodeList_create_from_list, so the result can be shorter
// than the chain.
Olist_ptr Utils_nodelist_to_olist(node_ptr list) {
  Olist_ptr result = Olist_create();
  for (node_ptr l = list; l != nullptr; l = cdr(l))
    if (car(l) != nullptr) Olist_append(result, car(l));
  return result;
}

// A CONS value passes only when all its elements are in the range; a nil range admits nothing.
bool Utils_is_in_range(node_ptr values, node_ptr range) {
  if (range == nullptr) return false;
  if (values != nullptr && node_get_type(values) == CONS) {
    for (node_ptr l = values; l != nullptr; l = cdr(l))
      if (!in_list(car(l), range)) return false;
    return true;
  }
  return in_list(values, range) != 0;
}

// Both ends must be integer nodes, low in car and high in cdr. Equal ends pass: 3..3 is accepted,
// 4..3 is not.
bool Utils_check_subrange(node_ptr range) {
  return node_get_int(car(range)) <= node_get_int(cdr(range));
}

bool Utils_check_subrange_not_negative(node_ptr range) {
  if (node_get_int(car(range)) < 0) return false;
  return Utils_check_subrange(range);
}

void Utils_set_data_for_range_check(TarvoEnv_ptr env, node_ptr var, node_ptr range) {
  TarvoEnv_set_value(env, "eucrv", var);
  TarvoEnv_set_value(env, "eucrr", range);
}

void Utils_set_mode_for_range_check(TarvoEnv_ptr env, bool is_error) {
  TarvoEnv_set_flag(env, "eucrif", is_error);
}

namespace {
void check_one(TarvoEnv_ptr env, ErrorMgr_ptr errors, node_ptr value, node_ptr range) {
  // FAILURE nodes are let through here; Utils_failure_node_check is the function that reports
  // them.
  if (node_get_type(value) == FAILURE || in_list(value, range)) return;
  node_ptr var = (node_ptr)TarvoEnv_get_value(env, "eucrv");
  // Error mode unless the flag was explicitly set to false.
  bool is_error = !TarvoEnv_has_flag(env, "eucrif") || TarvoEnv_get_flag(env, "eucrif");
  if (is_error) ErrorMgr_range_error(errors, value, var);
  ErrorMgr_range_warning(errors, value, var);
}
}  // namespace

void Utils_range_check(TarvoEnv_ptr env, node_ptr value) {
  ErrorMgr_ptr errors = (ErrorMgr_ptr)TarvoEnv_get_value(env, ENV_ERROR_MANAGER);
  if (value == nullptr) ErrorMgr_internal_error(errors, "Utils_range_check: n == Nil");
  node_ptr range = (node_ptr)TarvoEnv_get_value(env, "eucrr");
  if (node_get_type(value) == CONS) {
    for (node_ptr l = value; l != nullptr; l = cdr(l)) check_one(env, errors, car(l), range);
  } else {
    check_one(env, errors, value, range);
  }
}

void Utils_failure_node_check(TarvoEnv_ptr env, node_ptr node) {
  if (node != nullptr && node_get_type(node) == FAILURE) {
    ErrorMgr_ptr errors = (ErrorMgr_ptr)TarvoEnv_get_value(env, ENV_ERROR_MANAGER);
    ErrorMgr_report_failure_node(errors, node);
  }
}
