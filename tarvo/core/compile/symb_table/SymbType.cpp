// Symbol types: construction, copies, queries, printing, conversion to and
// from declaration nodes, and the type algebra of the checker (implicit
// conversion, smallest common type, set types) on shared types.
#include "tarvo/core/compile/symb_table/SymbType.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/NFunction.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
TarvoEnv_ptr env_of(const SymbType_ptr t) { return EnvObject_get_environment(ENV_OBJECT(t)); }

// Names in their three node forms, and BIT nodes, count as symbolic values. The node's type is
// read directly, so the value must not be null.
bool is_symbolic_value(node_ptr v) {
  switch (node_get_type(v)) {
    case ARRAY: case ATOM: case DOT: case BIT: return true;
    default: return false;
  }
}

// The kind of an enumeration from its values. Boolean constants and TIME
// never occur as values; any other unexpected value is printed first.
int enum_kind_of(TarvoEnv_ptr env, node_ptr values) {
  // An empty enumeration counts as purely symbolic, so SymbType_is_pure_symbolic_enum holds for
  // it.
  if (values == nullptr) return ENUM_TYPE_PURE_SYMBOLIC;
  bool has_int = false;
  bool has_sym = false;
  // One pass notes which sorts of value occur: {1, 2} gives PURE_INT, {a, b} PURE_SYMBOLIC and {1,
  // a} INT_SYMBOLIC. Order and repetition do not matter.
  for (node_ptr l = values; l != nullptr; l = cdr(l)) {
    node_ptr v = car(l);
    const int t = node_get_type(v);
    if (t == NUMBER) {
      has_int = true;
    } else if (is_symbolic_value(v)) {
      has_sym = true;
    } else if (t == FALSEEXP || t == TRUEEXP || t == TIME) {
      UTILS_UNREACHABLE();
    } else {
      auto* printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_SEXP_PRINTER);
      StreamMgr_nprint_error(StreamMgr_of(env), printer, "%N", values);
      StreamMgr_print_error(StreamMgr_of(env), "\n\n");
      UTILS_UNREACHABLE();
    }
  }
  if (has_int && has_sym) return ENUM_TYPE_INT_SYMBOLIC;
  return has_int ? ENUM_TYPE_PURE_INT : ENUM_TYPE_PURE_SYMBOLIC;
}

// Run through Object_destroy, this releases what a private type owns, which depends on its tag.
// Bodies that are left alone, such as the width node of a word type, are not owned by the type.
void symb_type_finalize(Object_ptr object, void*) {
  auto* self = SYMB_TYPE(object);
  // A shared type is left untouched here. SymbType_destroy_memory_sharing_type therefore has to
  // clear the flag before it comes this way.
  if (self->memory_shared) return;
  NodeMgr_ptr nodes = nodes_of(env_of(self));
  switch (self->tag) {
    case SYMB_TYPE_ENUM:
      setcar(self->body, nullptr);  // the value list belongs to the caller
      NodeMgr_free_node(nodes, self->body);
      break;
    case SYMB_TYPE_NFUNCTION:
      NFunction_destroy((NFunction_ptr)self->body);
      break;
    case SYMB_TYPE_ARRAY:
      // The body is CONS(subtype, CONS(lower, upper)). The subtype and the bounds cell are reached
      // through the outer cell, so that one is freed last. A shared subtype survives, because
      // SymbType_destroy ignores it.
      SymbType_destroy(SYMB_TYPE(car(self->body)));
      NodeMgr_free_node(nodes, cdr(self->body));
      NodeMgr_free_node(nodes, self->body);
      break;
    case SYMB_TYPE_WORDARRAY:
      if (self->body == nullptr) break;
      // The element type sits in the cdr here and in the car for SYMB_TYPE_INTARRAY. The width
      // node in the car is not freed, as copies of the type point to the same node.
      SymbType_destroy(SYMB_TYPE(cdr(self->body)));
      NodeMgr_free_node(nodes, self->body);
      break;
    case SYMB_TYPE_INTARRAY:
      if (self->body == nullptr) break;
      SymbType_destroy(SYMB_TYPE(car(self->body)));
      NodeMgr_free_node(nodes, self->body);
      break;
    default:
      break;
  }
  env_object_deinit(self);
  delete self;
}

// Each type object is built here. `body` is stored as given, except for enumerations, whose value
// list is wrapped first, so callers pass the list itself and never another type's body.
SymbType_ptr make(TarvoEnv_ptr env, int tag, node_ptr body, bool shared) {
  auto* self = new SymbType_TAG();
  env_object_init(self, env);
  self->finalize = symb_type_finalize;
  self->tag = tag;
  self->memory_shared = shared;
  if (tag == SYMB_TYPE_ENUM) {
    // The wrapper's node type records the kind and its car holds the values: {1, 2} becomes a node
    // of type ENUM_TYPE_PURE_INT over that list. It must be a new node and not a hash-consed one,
    // since the finalizer overwrites its car and frees it.
    self->body = NodeMgr_new_node(nodes_of(env), enum_kind_of(env, body), body, nullptr);
  } else {
    self->body = body;
  }
  return self;
}

// The bounds are stored as integers packed into pointers, not as NUMBER nodes: 0..3 gives
// CONS(subtype, CONS(0, 3)). Both cells are new because destruction frees them. The environment
// comes from the subtype, which must not be null, and the bounds are not checked for order.
SymbType_ptr make_array(SymbType_ptr subtype, int lower, int upper, bool shared) {
  TarvoEnv_ptr env = env_of(subtype);
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr bounds = NodeMgr_new_node(nodes, CONS, NODE_FROM_INT(lower), NODE_FROM_INT(upper));
  return make(env, SYMB_TYPE_ARRAY, NodeMgr_new_node(nodes, CONS, NODE_PTR(subtype), bounds), shared);
}

int enum_kind(const SymbType_ptr self) { return node_get_type(self->body); }

}  // namespace

// Makes a private type, to be released with SymbType_destroy. Element types in the body go with
// it, but an enumeration's value list stays the caller's and has to outlive the type.
SymbType_ptr SymbType_create(TarvoEnv_ptr env, int tag, node_ptr body) { return make(env, tag, body, false); }

SymbType_ptr SymbType_create_array(SymbType_ptr subtype, int lower, int upper) {
  return make_array(subtype, lower, upper, false);
}

// The type takes over the NFunction: the finalizer destroys it, so the caller must not.
SymbType_ptr SymbType_create_nfunction(TarvoEnv_ptr env, NFunction_ptr nfunction) {
  return make(env, SYMB_TYPE_NFUNCTION, NODE_PTR(nfunction), false);
}

// Shared types are compared by identity in the conversions further down, so there should be one
// object for each distinct type. SymbType_destroy has no effect on them.
SymbType_ptr SymbType_create_memory_sharing_type(TarvoEnv_ptr env, int tag, node_ptr body) {
  return make(env, tag, body, true);
}

SymbType_ptr SymbType_create_memory_sharing_array_type(SymbType_ptr subtype, int lower, int upper) {
  return make_array(subtype, lower, upper, true);
}

// Null and shared types are ignored, so code that holds a type of either sort can call this
// without asking which it has.
void SymbType_destroy(SymbType_ptr self) {
  if (self != nullptr && !self->memory_shared) Object_destroy(self, nullptr);
}

// The counterpart of the two memory-sharing constructors. It must run only once nothing refers to
// the type any more, since shared types are passed around by pointer without a count of their
// users.
void SymbType_destroy_memory_sharing_type(SymbType_ptr self) {
  if (self == nullptr) return;
  if (self->tag == SYMB_TYPE_ARRAY) {
    // The element type is shared too: only the body cells and the object go.
    NodeMgr_ptr nodes = nodes_of(env_of(self));
    NodeMgr_free_node(nodes, cdr(self->body));
    NodeMgr_free_node(nodes, self->body);
    env_object_deinit(self);
    delete self;
    return;
  }
  if (self->tag == SYMB_TYPE_WORDARRAY || self->tag == SYMB_TYPE_INTARRAY) {
    // The body is the registry's hash-consed key over the shared element type.
    env_object_deinit(self);
    delete self;
    return;
  }
  // The finalizer returns at once for a shared type, so without this line the object would never
  // be freed. For an enumeration it releases the wrapper node and leaves the value list.
  self->memory_shared = false;
  Object_destroy(self, nullptr);
}

// The result is private even when `self` is shared. Element types and functions are copied in
// depth, so either type can be destroyed without harming the other. Value lists and width nodes
// are common to both.
SymbType_ptr SymbType_copy(const SymbType_ptr self) {
  switch (self->tag) {
    case SYMB_TYPE_ARRAY:
      return SymbType_create_array(SymbType_copy(SymbType_get_array_subtype(self)),
                                   SymbType_get_array_lower_bound(self), SymbType_get_array_upper_bound(self));
    case SYMB_TYPE_NFUNCTION:
      return SymbType_create_nfunction(env_of(self), NFunction_copy(SymbType_get_nfunction_type(self)));
    case SYMB_TYPE_ENUM:
      // The value list is passed, not the body, because construction wraps the list again. The
      // kind is worked out anew from the values.
      return SymbType_create(env_of(self), SYMB_TYPE_ENUM, SymbType_get_enum_type_values(self));
    case SYMB_TYPE_WORDARRAY:
      // An array type without a body has no element type to copy, so it falls through to the plain
      // case at the end and stays without one.
      if (self->body == nullptr) break;
      return SymbType_create(env_of(self), SYMB_TYPE_WORDARRAY,
                             NodeMgr_cons(nodes_of(env_of(self)), car(self->body),
                                          NODE_PTR(SymbType_copy(SymbType_get_wordarray_subtype(self)))));
    case SYMB_TYPE_INTARRAY:
      if (self->body == nullptr) break;
      return SymbType_create(env_of(self), SYMB_TYPE_INTARRAY,
                             NodeMgr_cons(nodes_of(env_of(self)), NODE_PTR(SymbType_copy(SymbType_get_intarray_subtype(self))),
                                          nullptr));
    default:
      break;
  }
  return SymbType_create(env_of(self), self->tag, self->body);
}

/* ------------------------------------------------------------ queries */

int SymbType_get_tag(const SymbType_ptr self) { return self->tag; }
bool SymbType_is_enum(const SymbType_ptr self) { return self->tag == SYMB_TYPE_ENUM; }
bool SymbType_is_boolean(const SymbType_ptr self) { return self->tag == SYMB_TYPE_BOOLEAN; }
bool SymbType_is_integer(const SymbType_ptr self) { return self->tag == SYMB_TYPE_INTEGER; }
bool SymbType_is_real(const SymbType_ptr self) { return self->tag == SYMB_TYPE_REAL; }
bool SymbType_is_continuous(const SymbType_ptr self) { return self->tag == SYMB_TYPE_CONTINUOUS; }
bool SymbType_is_clock(const SymbType_ptr self) { return self->tag == SYMB_TYPE_CLOCK; }
bool SymbType_is_pure_int_enum(const SymbType_ptr self) {
  return self->tag == SYMB_TYPE_ENUM && enum_kind(self) == ENUM_TYPE_PURE_INT;
}
bool SymbType_is_pure_symbolic_enum(const SymbType_ptr self) {
  return self->tag == SYMB_TYPE_ENUM && enum_kind(self) == ENUM_TYPE_PURE_SYMBOLIC;
}
bool SymbType_is_int_symbolic_enum(const SymbType_ptr self) {
  return self->tag == SYMB_TYPE_ENUM && enum_kind(self) == ENUM_TYPE_INT_SYMBOLIC;
}
// Only the unsigned form qualifies: signed word[1] answers false.
bool SymbType_is_word_1(const SymbType_ptr self) {
  return self->tag == SYMB_TYPE_UNSIGNED_WORD && SymbType_get_word_width(self) == 1;
}
bool SymbType_is_unsigned_word(const SymbType_ptr self) { return self->tag == SYMB_TYPE_UNSIGNED_WORD; }
bool SymbType_is_signed_word(const SymbType_ptr self) { return self->tag == SYMB_TYPE_SIGNED_WORD; }
bool SymbType_is_word(const SymbType_ptr self) {
  return self->tag == SYMB_TYPE_SIGNED_WORD || self->tag == SYMB_TYPE_UNSIGNED_WORD;
}
bool SymbType_is_set(const SymbType_ptr self) {
  // The range test relies on the set tags being consecutive in the enum, from SYMB_TYPE_SET_BOOL
  // to SYMB_TYPE_SET_INT_SYMB. A tag put between them would count as a set as well.
  return self->tag >= SYMB_TYPE_SET_BOOL && self->tag <= SYMB_TYPE_SET_INT_SYMB;
}
bool SymbType_is_function(const SymbType_ptr self) { return self->tag == SYMB_TYPE_NFUNCTION; }
bool SymbType_is_error(const SymbType_ptr self) { return self->tag == SYMB_TYPE_ERROR; }
bool SymbType_is_statement(const SymbType_ptr self) { return self->tag == SYMB_TYPE_STATEMENT; }
bool SymbType_is_infinite_precision(const SymbType_ptr self) {
  switch (self->tag) {
    case SYMB_TYPE_INTEGER: case SYMB_TYPE_REAL: case SYMB_TYPE_CONTINUOUS: case SYMB_TYPE_CLOCK: return true;
    default: return false;
  }
}
bool SymbType_is_array(const SymbType_ptr self) { return self->tag == SYMB_TYPE_ARRAY; }
bool SymbType_is_wordarray(const SymbType_ptr self) { return self->tag == SYMB_TYPE_WORDARRAY; }
bool SymbType_is_intarray(const SymbType_ptr self) { return self->tag == SYMB_TYPE_INTARRAY; }
bool SymbType_is_back_comp(const SymbType_ptr self) {
  return self->tag == SYMB_TYPE_BOOLEAN || self->tag == SYMB_TYPE_ENUM || self->tag == SYMB_TYPE_INTEGER;
}
// True for {a}, false for {a, b}, for an empty enumeration and for types that are not
// enumerations.
bool SymbType_is_single_value_enum(const SymbType_ptr self) {
  node_ptr values = self->tag == SYMB_TYPE_ENUM ? car(self->body) : nullptr;
  return values != nullptr && cdr(values) == nullptr;
}
bool SymbType_is_memory_shared(const SymbType_ptr self) { return self->memory_shared; }

// This and the accessors below read the body without testing the tag. The caller must have checked
// the kind, as each tag lays out its body differently.
int SymbType_get_word_width(const SymbType_ptr self) { return node_get_int(self->body); }
int SymbType_get_word_line_number(const SymbType_ptr self) { return node_get_lineno(self->body); }
node_ptr SymbType_get_enum_type_values(const SymbType_ptr self) { return car(self->body); }
int SymbType_get_wordarray_awidth(const SymbType_ptr self) { return node_get_int(car(self->body)); }
SymbType_ptr SymbType_get_wordarray_subtype(const SymbType_ptr self) { return SYMB_TYPE(cdr(self->body)); }
SymbType_ptr SymbType_get_array_subtype(const SymbType_ptr self) { return SYMB_TYPE(car(self->body)); }
// Array bounds are packed integers, hence NODE_TO_INT. Word widths are NUMBER nodes and are read
// with node_get_int.
int SymbType_get_array_lower_bound(const SymbType_ptr self) { return NODE_TO_INT(car(cdr(self->body))); }
int SymbType_get_array_upper_bound(const SymbType_ptr self) { return NODE_TO_INT(cdr(cdr(self->body))); }
SymbType_ptr SymbType_get_intarray_subtype(const SymbType_ptr self) { return SYMB_TYPE(car(self->body)); }
NFunction_ptr SymbType_get_nfunction_type(const SymbType_ptr self) { return (NFunction_ptr)self->body; }

/* ------------------------------------------------------- computations */

int SymbType_calculate_type_size(const SymbType_ptr self) {
  // The size is in bits and defined for booleans, words and enumerations only. Calling this for
  // another type, such as integer or an array, is an error of the caller.
  switch (self->tag) {
    case SYMB_TYPE_BOOLEAN:
      return 1;
    case SYMB_TYPE_SIGNED_WORD:
    case SYMB_TYPE_UNSIGNED_WORD:
      return SymbType_get_word_width(self);
    case SYMB_TYPE_ENUM: {
      const int n = llength(SymbType_get_enum_type_values(self));
      // The logarithm is taken of the largest index, so five values pass 4. Zero or one value
      // gives 1 directly: with no values n - 1 would be -1, which turns into a huge unsigned
      // number.
      return n <= 1 ? 1 : Utils_log2_round((unsigned long)(n - 1));
    }
    default:
      UTILS_UNREACHABLE();
  }
}

node_ptr SymbType_generate_all_word_values(const SymbType_ptr self) {
  TarvoEnv_ptr env = env_of(self);
  NodeMgr_ptr nodes = nodes_of(env);
  auto* words = (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
  const int width = SymbType_get_word_width(self);
  node_ptr list = nullptr;
  // Built from the largest value down, so the list ascends.
  for (uint64_t v = (width >= 64 ? ~(uint64_t)0 : (((uint64_t)1 << width) - 1));; --v) {
    WordNumber_ptr w = WordNumberMgr_integer_to_word_number(words, v, width);
    list = NodeMgr_cons(nodes, NodeMgr_find_node(nodes, NUMBER_UNSIGNED_WORD, NODE_PTR(w), nullptr), list);
    // The loop has to stop here, before the decrement. `v` is unsigned, so going below 0 would
    // wrap round to the largest value and a test such as v >= 0 would never fail.
    if (v == 0) break;
  }
  return list;
}

/* ----------------------------------------------------------- printing */

namespace {

// Text is appended to `out`, so nested types print themselves into the same string by recursion.
// An array 0..3 with boolean elements gives "array 0..3 of boolean".
void sprint_into(const SymbType_ptr self, MasterPrinter_ptr printer, std::string& out) {
  char buf[64];
  switch (self->tag) {
    case SYMB_TYPE_NONE: out += "no-type"; return;
    case SYMB_TYPE_STATEMENT: out += "statement"; return;
    case SYMB_TYPE_BOOLEAN: out += "boolean"; return;
    case SYMB_TYPE_ENUM:
      // A shared enumeration stands for a whole class of enumerations, so its kind is printed in
      // place of values.
      if (self->memory_shared) {
        switch (enum_kind(self)) {
          case ENUM_TYPE_PURE_INT: out += "integer-enum"; return;
          case ENUM_TYPE_PURE_SYMBOLIC: out += "symbolic-enum"; return;
          default: out += "integer-and-symbolic-enum"; return;
        }
      }
      out += "{";
      for (node_ptr l = SymbType_get_enum_type_values(self); l != nullptr; l = cdr(l)) {
        char* text = sprint_node(printer, car(l));
        out += text;
        free(text);
        if (cdr(l) != nullptr) out += ", ";
      }
      out += "}";
      return;
    case SYMB_TYPE_INTEGER: out += "integer"; return;
    case SYMB_TYPE_REAL: out += "real"; return;
    case SYMB_TYPE_NFUNCTION: {
      NFunction_ptr f = SymbType_get_nfunction_type(self);
      NodeList_ptr args = NFunction_get_args(f);
      // Arguments are joined by " * " and followed by the result, as in "boolean * integer ->
      // real". The separator goes before every argument but the first, so a function without
      // arguments begins with " -> ".
      NODE_LIST_FOREACH(args, it) {
        if (it != NodeList_get_first_iter(args)) out += " * ";
        sprint_into((SymbType_ptr)NodeList_get_elem_at(args, it), printer, out);
      }
      out += " -> ";
      sprint_into(NFunction_get_return_type(f), printer, out);
      return;
    }
    case SYMB_TYPE_CONTINUOUS: out += "continuous"; return;
    case SYMB_TYPE_CLOCK: out += "clock"; return;
    case SYMB_TYPE_SIGNED_WORD:
    case SYMB_TYPE_UNSIGNED_WORD:
      snprintf(buf, sizeof(buf), "%s word[%d]", self->tag == SYMB_TYPE_SIGNED_WORD ? "signed" : "unsigned",
               SymbType_get_word_width(self));
      out += buf;
      return;
    case SYMB_TYPE_WORDARRAY:
      snprintf(buf, sizeof(buf), "array word[%d] of ", SymbType_get_wordarray_awidth(self));
      out += buf;
      sprint_into(SymbType_get_wordarray_subtype(self), printer, out);
      return;
    case SYMB_TYPE_ARRAY:
      snprintf(buf, sizeof(buf), "array %d..%d of ", SymbType_get_array_lower_bound(self),
               SymbType_get_array_upper_bound(self));
      out += buf;
      sprint_into(SymbType_get_array_subtype(self), printer, out);
      return;
    case SYMB_TYPE_SET_BOOL: out += "boolean-set"; return;
    case SYMB_TYPE_SET_INT: out += "integer-set"; return;
    case SYMB_TYPE_SET_REAL: out += "real-set"; return;
    case SYMB_TYPE_SET_SYMB: out += "symbolic-set"; return;
    case SYMB_TYPE_SET_INT_SYMB: out += "integer-symbolic-set"; return;
    case SYMB_TYPE_INTARRAY:
      out += "array integer of ";
      sprint_into(SymbType_get_intarray_subtype(self), printer, out);
      return;
    case SYMB_TYPE_ERROR: out += "error-type"; return;
    default: UTILS_UNREACHABLE();
  }
}

}  // namespace

// Returns a newly allocated string that the caller frees, as SymbType_print does with MMfree. The
// printer is used only for the values of private enumerations, at whatever depth they occur.
char* SymbType_sprint(const SymbType_ptr self, MasterPrinter_ptr printer) {
  std::string text;
  text.reserve(1000);
  sprint_into(self, printer, text);
  return util_strsav(text.c_str());
}

void SymbType_print(const SymbType_ptr self, MasterPrinter_ptr printer, FILE* out) {
  char* text = SymbType_sprint(self, printer);
  fputs(text, out);
  MMfree(text);
}

/* ------------------------------------------------- declaration nodes */

node_ptr SymbType_to_node(const SymbType_ptr self, NodeMgr_ptr nodes) {
  // Wraps a plain integer in a hash-consed NUMBER node, the form in which declarations hold widths
  // and bounds.
  auto num = [nodes](int v) { return NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(v), nullptr); };
  switch (self->tag) {
    case SYMB_TYPE_NONE:
    case SYMB_TYPE_ERROR:
      // These two have no declaration. The null must not be handed to SymbType_from_node, which
      // reports it as an internal error.
      return nullptr;
    case SYMB_TYPE_BOOLEAN: return NodeMgr_find_node(nodes, BOOLEAN, nullptr, nullptr);
    case SYMB_TYPE_ENUM:
      // The node refers to the type's own value list, which is not copied.
      return NodeMgr_find_node(nodes, SCALAR, SymbType_get_enum_type_values(self), nullptr);
    case SYMB_TYPE_INTEGER: return NodeMgr_find_node(nodes, INTEGER, nullptr, nullptr);
    case SYMB_TYPE_REAL: return NodeMgr_find_node(nodes, REAL, nullptr, nullptr);
    case SYMB_TYPE_CONTINUOUS: return NodeMgr_find_node(nodes, CONTINUOUS, nullptr, nullptr);
    case SYMB_TYPE_CLOCK: return NodeMgr_find_node(nodes, CLOCK, nullptr, nullptr);
    case SYMB_TYPE_SIGNED_WORD:
      return NodeMgr_find_node(nodes, SIGNED_WORD, num(SymbType_get_word_width(self)), nullptr);
    case SYMB_TYPE_UNSIGNED_WORD:
      return NodeMgr_find_node(nodes, UNSIGNED_WORD, num(SymbType_get_word_width(self)), nullptr);
    case SYMB_TYPE_WORDARRAY:
      return NodeMgr_find_node(nodes, WORDARRAY_TYPE, num(SymbType_get_wordarray_awidth(self)),
                               SymbType_to_node(SymbType_get_wordarray_subtype(self), nodes));
    case SYMB_TYPE_ARRAY: {
      // An array 0..3 of boolean becomes ARRAY_TYPE(TWODOTS(0, 3), BOOLEAN).
      node_ptr range = NodeMgr_find_node(nodes, TWODOTS, num(SymbType_get_array_lower_bound(self)),
                                         num(SymbType_get_array_upper_bound(self)));
      return NodeMgr_find_node(nodes, ARRAY_TYPE, range, SymbType_to_node(SymbType_get_array_subtype(self), nodes));
    }
    case SYMB_TYPE_INTARRAY:
      return NodeMgr_find_node(nodes, INTARRAY_TYPE, SymbType_to_node(SymbType_get_intarray_subtype(self), nodes),
                               nullptr);
    case SYMB_TYPE_NFUNCTION: {
      // Arguments in source order, as the parser writes them.
      NFunction_ptr f = SymbType_get_nfunction_type(self);
      NodeList_ptr args = NFunction_get_args(f);
      node_ptr list = nullptr;
      // Prepending reverses the arguments, so A, B, C are held as C, B, A.
      NODE_LIST_FOREACH(args, it) list = NodeMgr_cons(nodes, SymbType_to_node((SymbType_ptr)NodeList_get_elem_at(args, it), nodes), list);
      node_ptr shared = nullptr;
      // A hash-consed cell needs its finished tail first, so the shared list is built from the
      // last argument back. Walking C, B, A and prepending restores A, B, C, after which the
      // temporary cells can be freed.
      for (node_ptr l = list; l != nullptr; l = cdr(l)) shared = NodeMgr_find_node(nodes, CONS, car(l), shared);
      free_list(nodes, list);
      return NodeMgr_find_node(nodes, NFUNCTION_TYPE, shared,
                               SymbType_to_node(NFunction_get_return_type(f), nodes));
    }
    default:
      printf("Not implemented yet");
      fflush(stdout);
      UTILS_UNREACHABLE();
  }
}

namespace {

int array_bound(node_ptr b) {
  switch (node_get_type(b)) {
    case NUMBER: return node_get_int(b);
    case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD:
      return (int)WordNumber_get_unsigned_value((WordNumber_ptr)car(b));
    default: UTILS_UNREACHABLE();
  }
}

}  // namespace

// Turns a declaration into a shared type, by recursion for arrays. Detail is lost on the way,
// since enumerations and ranges map to the type that stands for their class, so SymbType_to_node
// does not give the same node back. The caller does not own the result. The branches that report
// an error have no return after them and rely on the error call not coming back.
SymbType_ptr SymbType_from_node(TarvoEnv_ptr env, node_ptr node) {
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  if (node == nullptr) ErrorMgr_internal_error(errors, "SymbType_from_node: Unexpected empty type\n");
  switch (node_get_type(node)) {
    case BOOLEAN: return SymbTablePkg_boolean_type(env);
    case CLOCK: return SymbTablePkg_clock_type(env);
    case INTEGER:
    // A range such as 1..5 is plain integer here, and its bounds are dropped.
    case TWODOTS: return SymbTablePkg_integer_type(env);
    case REAL: return SymbTablePkg_real_type(env);
    case CONTINUOUS: return SymbTablePkg_continuous_type(env);
    case SCALAR: {
      // Both flags start out false for an empty list, which otherwise would pass as all integers.
      // An empty enumeration thus ends up symbolic.
      bool all_int = car(node) != nullptr;
      bool all_num = car(node) != nullptr;
      for (node_ptr l = car(node); l != nullptr; l = cdr(l)) {
        const int t = node_get_type(car(l));
        if (t != NUMBER) all_int = false;
        if (t != NUMBER && t != NUMBER_FRAC && t != NUMBER_REAL && t != NUMBER_EXP) all_num = false;
      }
      // The integer test comes first, because a list of integers is also a list of numbers: {1, 2}
      // gives integer, while {1, 0.5} fails this test and gives real.
      if (all_int) return SymbTablePkg_integer_type(env);
      if (all_num) return SymbTablePkg_real_type(env);
      return SymbTablePkg_pure_symbolic_enum_type(env);
    }
    case UNSIGNED_WORD:
    case SIGNED_WORD: {
      node_ptr width = car(node);
      // The width has to be a literal number by now. An expression in its place is reported, not
      // evaluated.
      if (width == nullptr || node_get_type(width) != NUMBER) {
        ErrorMgr_error_not_constant_width_of_word_type(errors, node);
      }
      return node_get_type(node) == SIGNED_WORD ? SymbTablePkg_signed_word_type(env, node_get_int(width))
                                                 : SymbTablePkg_unsigned_word_type(env, node_get_int(width));
    }
    case ARRAY_TYPE: {
      node_ptr range = car(node);
      const int lower = array_bound(car(range));
      const int upper = array_bound(cdr(range));
      return SymbTablePkg_array_type(SymbType_from_node(env, cdr(node)), lower, upper);
    }
    // Function types exist only as private ones, made with SymbType_create_nfunction.
    case NFUNCTION_TYPE:
      ErrorMgr_internal_error(errors,
                              "SymbType_from_node: Uninterpreted functions should be not converted to a memory "
                              "shared type\n");
    case WORDARRAY_TYPE: {
      node_ptr awidth = car(node);
      if (awidth == nullptr || node_get_type(awidth) != NUMBER) {
        ErrorMgr_error_not_constant_width_of_word_array_type(errors, node);
      }
      const int aw = node_get_int(awidth);
      SymbType_ptr subtype = SymbType_from_node(env, cdr(node));
      // The array stays a word array only if its elements are not an enumeration and the option to
      // expand is off. The test sees the converted element type, so elements declared as a range
      // have already become integer and do not force expansion.
      if (!SymbType_is_enum(subtype) && !opt_expand_wordarrays(OptsHandler_of(env))) {
        return SymbTablePkg_wordarray_type(env, aw, subtype);
      }
      // Expanded into an array indexed 0 .. 2^aw - 1.
      auto* words = (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
      const uint64_t max = aw >= 1 && aw <= 64 ? WordNumber_get_unsigned_value(WordNumberMgr_max_unsigned_value(words, aw)) : 0;
      // A width of 2 gives indices 0..3. The limit is 31 bits because the upper bound has to fit
      // an int: 2^31 - 1 = 2147483647 does, while the maximum for 32 bits does not. Other widths
      // reach the error below.
      if (aw >= 1 && aw <= 31 && max > 0) return SymbTablePkg_array_type(subtype, 0, (int)max);
      ErrorMgr_rpterr(errors, "Size of wordarray too large: %d bits\nMaximum allowed value for expansion is %d bits (0-2^31)",
                      aw, 31);
    }
    case INTARRAY_TYPE: {
      SymbType_ptr subtype = SymbType_from_node(env, car(node));
      if (SymbType_is_enum(subtype)) {
        auto* printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_SEXP_PRINTER);
        StreamMgr_nprint_error(StreamMgr_of(env), printer, "Enum/Range as element type for unbounded arrays not supported '%N",
                               node);
        StreamMgr_print_error(StreamMgr_of(env), "'\n");
        ErrorMgr_error_not_supported_feature(errors, "");
      }
      return SymbTablePkg_intarray_type(env, subtype);
    }
    default:
      ErrorMgr_internal_error(errors, "SymbType_from_node: Unknown tag type: %d\n", node_get_type(node));
  }
}

/* ------------------------------------------------------------ algebra */

namespace {

// True if each value of `a` occurs in `b`, and so for an empty `a`. Each value costs a search
// through `b`, so the time grows with the product of the two lengths.
bool enum_values_included(node_ptr a, node_ptr b) {
  for (node_ptr l = a; l != nullptr; l = cdr(l)) {
    if (!in_list(car(l), b)) return false;
  }
  return true;
}

}  // namespace

// Compares structure, so a private type can equal another private type with the same content.
// Neither argument may be null.
bool SymbType_equals(const SymbType_ptr a, const SymbType_ptr b) {
  if (a == b) return true;
  if (a->tag != b->tag) return false;
  switch (a->tag) {
    case SYMB_TYPE_BOOLEAN: case SYMB_TYPE_INTEGER: case SYMB_TYPE_REAL: case SYMB_TYPE_CONTINUOUS:
    case SYMB_TYPE_CLOCK:
      return true;
    case SYMB_TYPE_ENUM: {
      node_ptr va = SymbType_get_enum_type_values(a);
      node_ptr vb = SymbType_get_enum_type_values(b);
      // Enumerations are compared as sets, so {a, b} equals {b, a}. Both directions are needed:
      // {a} is included in {a, b}, but not the other way round.
      return enum_values_included(va, vb) && enum_values_included(vb, va);
    }
    case SYMB_TYPE_NFUNCTION:
      return NFunction_equals(SymbType_get_nfunction_type(a), SymbType_get_nfunction_type(b));
    case SYMB_TYPE_SIGNED_WORD: case SYMB_TYPE_UNSIGNED_WORD:
      return SymbType_get_word_width(a) == SymbType_get_word_width(b);
    case SYMB_TYPE_WORDARRAY:
      return SymbType_get_wordarray_awidth(a) == SymbType_get_wordarray_awidth(b) &&
             SymbType_equals(SymbType_get_wordarray_subtype(a), SymbType_get_wordarray_subtype(b));
    case SYMB_TYPE_ARRAY:
      // The bounds themselves must agree, not just the length: 0..3 and 1..4 are different types.
      return SymbType_get_array_lower_bound(a) == SymbType_get_array_lower_bound(b) &&
             SymbType_get_array_upper_bound(a) == SymbType_get_array_upper_bound(b) &&
             SymbType_equals(SymbType_get_array_subtype(a), SymbType_get_array_subtype(b));
    case SYMB_TYPE_INTARRAY:
      return SymbType_equals(SymbType_get_intarray_subtype(a), SymbType_get_intarray_subtype(b));
    default:
      // Set, statement and error types have no case above. They may be compared with themselves or
      // with a type of another tag, but two separate objects with the same such tag end here.
      ErrorMgr_internal_error(ErrorMgr_of(env_of(a)), "SymbType_equals: Unknown type combination.");
  }
}

// Finds the shared type that stands for `self`, which is neither changed nor destroyed. An array
// 0..3 of {1, 2} gives the shared array 0..3 of integer, so the result can be wider than the
// original.
SymbType_ptr SymbType_make_memory_shared(const SymbType_ptr self) {
  // Shared types are mapped by kind as well: the shared enumerations stand
  // for whole classes of enumerations.
  TarvoEnv_ptr env = env_of(self);
  switch (self->tag) {
    case SYMB_TYPE_BOOLEAN: return SymbTablePkg_boolean_type(env);
    case SYMB_TYPE_INTEGER: return SymbTablePkg_integer_type(env);
    case SYMB_TYPE_REAL: return SymbTablePkg_real_type(env);
    case SYMB_TYPE_CONTINUOUS: return SymbTablePkg_continuous_type(env);
    case SYMB_TYPE_CLOCK: return SymbTablePkg_clock_type(env);
    case SYMB_TYPE_ENUM:
      switch (enum_kind(self)) {
        case ENUM_TYPE_PURE_INT: return SymbTablePkg_integer_type(env);
        case ENUM_TYPE_PURE_SYMBOLIC: return SymbTablePkg_pure_symbolic_enum_type(env);
        default: return SymbTablePkg_int_symbolic_enum_type(env);
      }
    case SYMB_TYPE_SIGNED_WORD: return SymbTablePkg_signed_word_type(env, SymbType_get_word_width(self));
    case SYMB_TYPE_UNSIGNED_WORD: return SymbTablePkg_unsigned_word_type(env, SymbType_get_word_width(self));
    case SYMB_TYPE_WORDARRAY:
      // Element types are mapped first, because the shared array types are made over shared
      // element types.
      return SymbTablePkg_wordarray_type(env, SymbType_get_wordarray_awidth(self),
                                         SymbType_make_memory_shared(SymbType_get_wordarray_subtype(self)));
    case SYMB_TYPE_ARRAY:
      return SymbTablePkg_array_type(SymbType_make_memory_shared(SymbType_get_array_subtype(self)),
                                     SymbType_get_array_lower_bound(self), SymbType_get_array_upper_bound(self));
    case SYMB_TYPE_INTARRAY:
      return SymbTablePkg_intarray_type(env, SymbType_make_memory_shared(SymbType_get_intarray_subtype(self)));
    case SYMB_TYPE_NFUNCTION:
      printf("Uninterpreted functions should be not converted to a memory shared type");
      fflush(stdout);
      UTILS_UNREACHABLE();
    default:
      UTILS_UNREACHABLE();
  }
}

// Answers whether a value of type `right` can be used where `left` is expected. The result is the
// type to use, or null if there is no implicit conversion. Both should be shared types, since
// equal types are recognised by pointer alone.
SymbType_ptr SymbType_convert_right_to_left(SymbType_ptr left, SymbType_ptr right) {
  if (left == right) return left;
  TarvoEnv_ptr env = env_of(left);
  // A clock is treated as its inner type on whichever side it stands. With real inside, clock and
  // integer become real and integer, and the result is real, not clock. Two clocks have already
  // returned above as the same object.
  if (SymbType_is_clock(left) || SymbType_is_clock(right)) {
    SymbType_ptr inner = SymbTablePkg_clock_inner_type(env);
    return SymbType_convert_right_to_left(SymbType_is_clock(left) ? inner : left,
                                          SymbType_is_clock(right) ? inner : right);
  }
  // Real takes integer but not continuous. The reverse, integer on the left and real on the right,
  // reaches the final null.
  if (SymbType_is_real(left)) return SymbType_is_integer(right) ? left : nullptr;
  if (SymbType_is_int_symbolic_enum(left)) {
    return SymbType_is_integer(right) || SymbType_is_pure_symbolic_enum(right) ? left : nullptr;
  }
  if (SymbType_is_continuous(left)) {
    return SymbType_is_integer(right) || SymbType_is_real(right) ? left : nullptr;
  }
  if (SymbType_is_array(left) || SymbType_is_array(right)) {
    if (!SymbType_is_array(left) || !SymbType_is_array(right)) return nullptr;
    const int lower = SymbType_get_array_lower_bound(left);
    const int upper = SymbType_get_array_upper_bound(left);
    if (lower != SymbType_get_array_lower_bound(right) || upper != SymbType_get_array_upper_bound(right)) {
      return nullptr;
    }
    // Arrays convert element by element, and only with equal bounds. An array 0..3 of real accepts
    // an array 0..3 of integer. The result is looked up again because the element type found may
    // differ from the left one, as it does for clocks.
    SymbType_ptr sub = SymbType_convert_right_to_left(SymbType_get_array_subtype(left), SymbType_get_array_subtype(right));
    return sub == nullptr ? nullptr : SymbTablePkg_array_type(sub, lower, upper);
  }
  // The integer-symbolic set is the widest set type and accepts every other set. Other set types
  // accept only themselves.
  if (left->tag == SYMB_TYPE_SET_INT_SYMB) return SymbType_is_set(right) ? left : nullptr;
  return nullptr;
}

// Gives whichever of the two types can take the other, so integer and real yield real in either
// order. Null means neither converts: integer and a symbolic enumeration have no greater type,
// though SymbType_get_minimal_common finds one for them.
SymbType_ptr SymbType_get_greater(SymbType_ptr a, SymbType_ptr b) {
  SymbType_ptr t = SymbType_convert_right_to_left(a, b);
  return t != nullptr ? t : SymbType_convert_right_to_left(b, a);
}

// Unlike SymbType_get_greater, this may return a type that is neither argument, such as the
// integer-and-symbolic enumeration for integer and a symbolic one. Both arguments should be shared
// types, and null means there is no common type.
SymbType_ptr SymbType_get_minimal_common(SymbType_ptr a, SymbType_ptr b) {
  if (a == b) return a;
  TarvoEnv_ptr env = env_of(a);
  auto int_or_real = [](SymbType_ptr t) { return SymbType_is_integer(t) || SymbType_is_real(t); };
  // Equal shared types have returned already, so one side is integer and the other real.
  if (int_or_real(a) && int_or_real(b)) return SymbTablePkg_real_type(env);
  // This has to come before the clock case, so that clock and continuous give continuous and not
  // real.
  if ((SymbType_is_continuous(a) && SymbType_is_infinite_precision(b)) ||
      (SymbType_is_continuous(b) && SymbType_is_infinite_precision(a))) {
    return SymbTablePkg_continuous_type(env);
  }
  auto int_or_enum = [](SymbType_ptr t) {
    return SymbType_is_integer(t) || SymbType_is_pure_symbolic_enum(t) || SymbType_is_int_symbolic_enum(t);
  };
  if (int_or_enum(a) && int_or_enum(b)) return SymbTablePkg_int_symbolic_enum_type(env);
  if ((SymbType_is_clock(a) && SymbType_is_infinite_precision(b)) ||
      (SymbType_is_clock(b) && SymbType_is_infinite_precision(a))) {
    const bool int_inner = SymbType_is_integer(SymbTablePkg_clock_inner_type(env));
    // Integer results only if the clock's inner type and the other operand are both integer. A
    // clock with real inside gives real even with an integer, and a clock with real gives real
    // whatever is inside.
    return int_inner && (SymbType_is_integer(a) || SymbType_is_integer(b)) ? SymbTablePkg_integer_type(env)
                                                                           : SymbTablePkg_real_type(env);
  }
  if (SymbType_is_array(a) || SymbType_is_array(b)) {
    if (!SymbType_is_array(a) || !SymbType_is_array(b)) return nullptr;
    const int lower = SymbType_get_array_lower_bound(a);
    const int upper = SymbType_get_array_upper_bound(a);
    if (lower != SymbType_get_array_lower_bound(b) || upper != SymbType_get_array_upper_bound(b)) return nullptr;
    // Elements are combined by the same rules: integer and symbolic elements over equal bounds
    // give an array of the integer-and-symbolic enumeration.
    SymbType_ptr sub = SymbType_get_minimal_common(SymbType_get_array_subtype(a), SymbType_get_array_subtype(b));
    return sub == nullptr ? nullptr : SymbTablePkg_array_type(sub, lower, upper);
  }
  if (SymbType_is_set(a) || SymbType_is_set(b)) {
    const bool a_real = a->tag == SYMB_TYPE_SET_REAL;
    const bool b_real = b->tag == SYMB_TYPE_SET_REAL;
    // Real sets combine only with integer or real sets, because the integer-symbolic set used for
    // the remaining cases has no room for reals. A real set and a boolean set therefore give null.
    if (a_real || b_real) {
      SymbType_ptr other = a_real ? b : a;
      return other->tag == SYMB_TYPE_SET_INT || other->tag == SYMB_TYPE_SET_REAL ? SymbTablePkg_real_set_type(env)
                                                                                : nullptr;
    }
    return SymbTablePkg_integer_symbolic_set_type(env);
  }
  // No rule applied, as for boolean with integer or for words of different widths.
  return nullptr;
}

// Null means the type has no set form, as with words, arrays, clock and continuous. A set type is
// returned as it is, so applying this twice does no harm.
SymbType_ptr SymbType_make_set_type(SymbType_ptr self) {
  TarvoEnv_ptr env = env_of(self);
  if (SymbType_is_boolean(self)) return SymbTablePkg_boolean_set_type(env);
  if (SymbType_is_integer(self)) return SymbTablePkg_integer_set_type(env);
  if (SymbType_is_real(self)) return SymbTablePkg_real_set_type(env);
  if (SymbType_is_pure_symbolic_enum(self)) return SymbTablePkg_symbolic_set_type(env);
  if (SymbType_is_int_symbolic_enum(self)) return SymbTablePkg_integer_symbolic_set_type(env);
  if (SymbType_is_set(self)) return self;
  return nullptr;
}

// Undoes SymbType_make_set_type: integer becomes the integer set there and integer again here. A
// type that is not a set comes back unchanged, so the result is never null.
SymbType_ptr SymbType_make_from_set_type(SymbType_ptr self) {
  TarvoEnv_ptr env = env_of(self);
  switch (self->tag) {
    case SYMB_TYPE_SET_BOOL: return SymbTablePkg_boolean_type(env);
    case SYMB_TYPE_SET_INT: return SymbTablePkg_integer_type(env);
    case SYMB_TYPE_SET_REAL: return SymbTablePkg_real_type(env);
    case SYMB_TYPE_SET_SYMB: return SymbTablePkg_pure_symbolic_enum_type(env);
    case SYMB_TYPE_SET_INT_SYMB: return SymbTablePkg_int_symbolic_enum_type(env);
    default: return self;
  }
}
