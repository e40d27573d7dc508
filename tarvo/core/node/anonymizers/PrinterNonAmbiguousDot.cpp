// Printer of map-file identifiers (see the header for the forms).
#include "tarvo/core/node/anonymizers/PrinterNonAmbiguousDot.h"

#include <cstdio>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

namespace {

// fmt must take exactly one int. The longest text built here, "_-2147483648", has 12 characters
// and fits the buffer.
int print_int(PrinterBase_ptr self, const char* fmt, int value)
{
  char buf[32];
  snprintf(buf, sizeof(buf), fmt, value);
  return printer_base_print_string(self, buf);
}

// Returns 1 on success and 0 as soon as one piece fails to print. NULL prints nothing and counts
// as success, so DOT(NULL, b) gives ".,b", where parse_id reads the lone comma as NULL.
int printer_anon_map_entry_print_node(PrinterBase_ptr self, node_ptr n, int priority)
{
  if (n == nullptr) return 1;
  switch (node_get_type(n)) {
    case NUMBER:
      return print_int(self, "%d", node_get_int(n));
    case ATOM:
      if (!printer_base_print_string(self, UStringMgr_get_string_text((string_ptr)car(n)))) return 0;
      // A non-null cdr holds a number stored in the pointer itself, not a node: name a with 3
      // prints as "a_3".
      return cdr(n) == nullptr || print_int(self, "_%d", NODE_TO_INT(cdr(n)));
    case DOT: {
      if (!printer_base_print_string(self, ".")) return 0;
      if (!printer_base_throw_print_node(self, car(n), priority)) return 0;
      // The comma keeps the two names apart; a DOT on the right already starts with ".", where
      // parse_id ends a name. So a.(b.c) gives ".a.b,c" and (a.b).c gives "..a,b,c".
      bool right_is_dot = cdr(n) != nullptr && node_get_type(cdr(n)) == DOT;
      if (!right_is_dot && !printer_base_print_string(self, ",")) return 0;
      return printer_base_throw_print_node(self, cdr(n), priority);
    }
    default: {
      ErrorMgr_ptr errmgr = (ErrorMgr_ptr)TarvoEnv_get_value(
          EnvObject_get_environment(ENV_OBJECT(self)), ENV_ERROR_MANAGER);
      ErrorMgr_internal_error(errmgr, "%s: not supported type = %d",
                              "printer_anon_map_entry_print_node", node_get_type(n));
    }
  }
}

}  // namespace

PrinterNonAmbiguousDot_ptr PrinterNonAmbiguousDot_create(TarvoEnv_ptr env)
{
  PrinterNonAmbiguousDot_ptr self = ALLOC(PrinterNonAmbiguousDot_TAG, 1);
  // The size counts both ends of the range from ATOM to DOT, hence the + 1.
  printer_base_init(PRINTER_BASE(self), env, "", ATOM, (size_t)(DOT - ATOM + 1), true);
  self->print_node = printer_anon_map_entry_print_node;
  return self;
}

void PrinterNonAmbiguousDot_destroy(PrinterNonAmbiguousDot_ptr self)
{
  Object_destroy(OBJECT(self), nullptr);
}
