// S-expression printer. Most node types print as a head text, one or two
// children and a closing text, kept in one table; the rest have their own
// forms below. Children print with priority 0 through the master, so
// nodes of other ranges inside a core tree print with their own printer.
#include "tarvo/core/node/printers/PrinterSexpCore.h"

#include <cstdio>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/compile_internal_array.h"
#include "tarvo/core/node/node_env.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Writes a node tree as bracketed text by recursion through the master.
// printer_sexp_core_print_node deals with the two values that are not real nodes, then print_form
// looks the type up in kIndex. A hit leads to a row of kForms, which print_table_form writes out;
// other types go to a switch with a helper for the longer forms. The index is computed at compile
// time from the table, so a type with a regular shape needs only a new row. Results are 1 or 0
// from the writers, mostly joined with && so that output stops at the first failure.
enum class Form { car, car_cdr, car_opt_cdr, fixed };

// One row of the table. The head holds its own leading line break and trailing space, and close
// its own line ending, so print_table_form adds no spacing of its own.
struct SexpForm {
  int type;
  Form form;
  const char* head;
  const char* close;  // unused by fixed texts
};

// The order of rows does not matter, but a type should appear once: with two rows for one type the
// later one would win in the index. A type listed here is not looked up in the switch of
// print_form, so its form must be complete. No separator is written between car and cdr, because a
// child node printed by this printer ends with a line break.
constexpr SexpForm kForms[] = {
    // P(car) ")"
    {TRANS, Form::car, "\n(TRANS ", ")"},
    {INVAR, Form::car, "\n(INVAR ", ")"},
    {ASSIGN, Form::car, "\n(ASSIGN ", ")"},
    {FAIRNESS, Form::car, "\n(FAIRNESS ", ")"},
    {JUSTICE, Form::car, "\n(JUSTICE ", ")"},
    {SPEC, Form::car, "\n(SPEC ", ")"},
    {LTLSPEC, Form::car, "\n(LTLSPEC ", ")"},
    {INVARSPEC, Form::car, "\n(INVARSPEC ", ")"},
    {COMPUTE, Form::car, "\n(COMPUTE ", ")"},
    {DEFINE, Form::car, "\n(DEFINE ", ")"},
    {ISA, Form::car, "\n(ISA ", ")"},
    {PROCESS, Form::car, "\n(PROCESS ", ")"},
    {CONSTANTS, Form::car, "\n(CONSTANTS ", ")"},
    {SCALAR, Form::car, "(SCALAR ", ")"},
    {NOT, Form::car, "\n(NOT ", ")"},
    {EX, Form::car, "\n(EX ", ")"},
    {AX, Form::car, "\n(AX ", ")"},
    {EF, Form::car, "\n(EF ", ")"},
    {AF, Form::car, "\n(AF ", ")"},
    {EG, Form::car, "\n(EG ", ")"},
    {AG, Form::car, "\n(AG ", ")"},
    {OP_NEXT, Form::car, "\n(X ", ")"},
    {OP_PREC, Form::car, "\n(Y ", ")"},
    {OP_NOTPRECNOT, Form::car, "\n(Z ", ")"},
    {UMINUS, Form::car, "\n(UMINUS ", ")"},
    {SMALLINIT, Form::car, "\n(SMALLINIT ", ")"},
    {CAST_BOOL, Form::car, "(CAST_BOOL ", ")"},
    {CAST_WORD1, Form::car, "(CAST_WORD1 ", ")"},
    {CAST_SIGNED, Form::car, "(CAST_SIGNED ", ")"},
    {CAST_UNSIGNED, Form::car, "(CAST_UNSIGNED ", ")"},
    {WSIZEOF, Form::car, "\n(WSIZEOF ", ")"},
    {CAST_TOINT, Form::car, "\n(CAST_TOINT ", ")"},
    {COUNT, Form::car, "\n(COUNT ", ")"},
    {ITYPE, Form::car, "\n(ITYPE ", ")"},
    {TYPEOF, Form::car, "\n(TYPEOF ", ")"},
    // P(car) ")\n"
    {CONSTRAINT, Form::car, "\n (CONSTRAINT ", ")\n"},
    {SIMPWFF, Form::car, "\n (SIMPWFF ", ")\n"},
    {NEXTWFF, Form::car, "\n (NEXTWFF ", ")\n"},
    {LTLWFF, Form::car, "\n (LTLWFF ", ")\n"},
    {CTLWFF, Form::car, "\n (CTLWFF ", ")\n"},
    {COMPWFF, Form::car, "\n (COMPWFF ", ")\n"},
    {COMPID, Form::car, "\n (COMPID ", ")\n"},
    // P(car) P(cdr) ")"
    {INIT, Form::car_cdr, "\n(INIT ", ")"},
    {COMPASSION, Form::car_cdr, "\n(COMPASSION ", ")"},
    {MODTYPE, Form::car_cdr, "\n(MODTYPE ", ")"},
    {CONTEXT, Form::car_cdr, "\n(CONTEXT ", ")"},
    {EU, Form::car_cdr, "\n(EU ", ")"},
    {AU, Form::car_cdr, "\n(AU ", ")"},
    {EBU, Form::car_cdr, "\n(EBU ", ")"},
    {ABU, Form::car_cdr, "\n(ABU ", ")"},
    {MINU, Form::car_cdr, "\n(MINU ", ")"},
    {MAXU, Form::car_cdr, "\n(MAXU ", ")"},
    {CONS, Form::car_cdr, "\n(CONS ", ")"},
    {EQDEF, Form::car_cdr, "\n\t(EQDEF ", ")"},
    {TWODOTS, Form::car_cdr, "\n(TWODOTS ", ")"},
    {CASE, Form::car_cdr, "\n(CASE ", ")"},
    {COLON, Form::car_cdr, "\n(COLON ", ")"},
    {IMPLIES, Form::car_cdr, "\n(IMPLIES ", ")"},
    {IFF, Form::car_cdr, "\n(IFF ", ")"},
    {OR, Form::car_cdr, "\n(OR ", ")"},
    {XOR, Form::car_cdr, "\n(XOR ", ")"},
    {XNOR, Form::car_cdr, "\n(XNOR ", ")"},
    {AND, Form::car_cdr, "\n(AND ", ")"},
    {SINCE, Form::car_cdr, "\n(S ", ")"},
    {BOUNDED_SINCE, Form::car_cdr, "\n(BOUNDED_S ", ")"},
    {UNTIL, Form::car_cdr, "\n(U ", ")"},
    {BOUNDED_UNTIL, Form::car_cdr, "\n(BOUNDED_U ", ")"},
    {TRIGGERED, Form::car_cdr, "\n(T ", ")"},
    {RELEASES, Form::car_cdr, "\n(V ", ")"},
    {EBF, Form::car_cdr, "\n(EBF ", ")"},
    {EBG, Form::car_cdr, "\n(EBG ", ")"},
    {ABF, Form::car_cdr, "\n(ABF ", ")"},
    {ABG, Form::car_cdr, "\n(ABG ", ")"},
    {EQUAL, Form::car_cdr, "\n(EQUAL ", ")"},
    {NOTEQUAL, Form::car_cdr, "\n(NOTEQUAL ", ")"},
    {LT, Form::car_cdr, "\n(LT ", ")"},
    {GT, Form::car_cdr, "\n(GT ", ")"},
    {LE, Form::car_cdr, "\n(LE ", ")"},
    {GE, Form::car_cdr, "\n(GE ", ")"},
    {UNION, Form::car_cdr, "\n(UNION ", ")"},
    {SETIN, Form::car_cdr, "\n(SETIN ", ")"},
    {MOD, Form::car_cdr, "\n(MOD ", ")"},
    {PLUS, Form::car_cdr, "\n(PLUS ", ")"},
    {MINUS, Form::car_cdr, "\n(MINUS ", ")"},
    {TIMES, Form::car_cdr, "\n(TIMES ", ")"},
    {DIVIDE, Form::car_cdr, "\n(DIVIDE ", ")"},
    {DOT, Form::car_cdr, "(DOT ", ")"},
    {UNSIGNED_WORD, Form::car_cdr, "(UNSIGNED_WORD ", ")"},
    {SIGNED_WORD, Form::car_cdr, "(SIGNED_WORD ", ")"},
    {LSHIFT, Form::car_cdr, "\n(LSHIFT ", ")"},
    {RSHIFT, Form::car_cdr, "\n(RSHIFT ", ")"},
    {LROTATE, Form::car_cdr, "\n(LROTATE ", ")"},
    {RROTATE, Form::car_cdr, "\n(RROTATE ", ")"},
    {CONCATENATION, Form::car_cdr, "(CONCATENATION ", ")"},
    {EXTEND, Form::car_cdr, "(EXTEND ", ")"},
    {WORDARRAY, Form::car_cdr, "\n(WORDARRAY ", ")"},
    {WAREAD, Form::car_cdr, "\n(WAREAD ", ")"},
    {WAWRITE, Form::car_cdr, "\n(WAWRITE ", ")"},
    {UWCONST, Form::car_cdr, "\n(UWCONST ", ")"},
    {SWCONST, Form::car_cdr, "\n(SWCONST ", ")"},
    {WRESIZE, Form::car_cdr, "\n(WRESIZE ", ")"},
    {WORDARRAY_TYPE, Form::car_cdr, "\n(WORDARRAY_TYPE ", ")"},
    {CONST_ARRAY, Form::car_cdr, "\n(CONST_ARRAY ", ")"},
    // P(car) P(cdr) ")\n"
    {ATTIME, Form::car_cdr, "\n (ATTIME ", ")\n"},
    {SEMI, Form::car_cdr, "\n(SEMI ", ")\n"},
    {IFTHENELSE, Form::car_cdr, "\n (IFTHENELSE ", ")\n"},
    {COMMA, Form::car_cdr, "\n (COMMA ", ")\n"},
    {RANGE, Form::car_cdr, "\n (RANGE ", ")\n"},
    {ARRAY_TYPE, Form::car_cdr, "\n (ARRAY_TYPE ", ")\n"},
    {ARRAY_DEF, Form::car_cdr, "\n (ARRAY_DEF ", ")\n"},
    // P(car), P(cdr) when present, ")"
    {OP_GLOBAL, Form::car_opt_cdr, "\n(G ", ")"},
    {OP_FUTURE, Form::car_opt_cdr, "\n(F ", ")"},
    {OP_HISTORICAL, Form::car_opt_cdr, "\n(H ", ")"},
    {OP_ONCE, Form::car_opt_cdr, "\n(O ", ")"},
    // P(car) P(cdr) ") "
    {MODULE, Form::car_cdr, "\n(MODULE ", ") "},
    {ARRAY, Form::car_cdr, "\n(ARRAY ", ") "},
    // Fixed texts.
    {PSLSPEC, Form::fixed, "\n(PSL specification)", nullptr},
    {BOOLEAN, Form::fixed, "(BOOLEAN)", nullptr},
    {BDD, Form::fixed, "(BDD TO BE PRINTED)", nullptr},
    {FALSEEXP, Form::fixed, "(FALSE)", nullptr},
    {TRUEEXP, Form::fixed, "(TRUE)", nullptr},
    {SELF, Form::fixed, "(SELF)", nullptr},
};

constexpr int kFirst = TARVO_CORE_SYMBOL_FIRST;
// The count leaves out TARVO_CORE_SYMBOL_LAST itself: the highest type the index can hold is
// kFirst + kCount - 1. The same two values are the range handed to the base printer in
// PrinterSexpCore_create.
constexpr int kCount = TARVO_CORE_SYMBOL_LAST - TARVO_CORE_SYMBOL_FIRST;

// Index by node type into kForms, -1 for types with a special form or none.
struct FormIndex {
  int at[kCount];
  // The member is initialised first because older language standards require that of a constexpr
  // constructor.
  constexpr FormIndex() : at() {
    // Zero cannot mark an empty slot, since 0 is the valid index of the TRANS row; hence the fill
    // with -1 before the rows are entered.
    for (int i = 0; i < kCount; ++i) at[i] = -1;
    // Slots are offsets from kFirst, so the row of type kFirst + 5 is recorded in at[5].
    for (int i = 0; i < (int)(sizeof(kForms) / sizeof(kForms[0])); ++i) at[kForms[i].type - kFirst] = i;
  }
};
// Being constexpr, this is evaluated by the compiler, and a row whose type lies outside the range
// would write past the array and so fail to compile.
constexpr FormIndex kIndex;

inline int S(PrinterBase_ptr self, const char* text) { return printer_base_print_string(self, text); }
// Children start again at priority 0. The brackets already show the structure, but a printer of
// another range may still use the value.
inline int P(PrinterBase_ptr self, node_ptr n) { return printer_base_throw_print_node(self, n, 0); }

// The format must take exactly one int. The longest one used here gives "\n(NUMBER -2147483648)",
// 21 characters, which fits the buffer; a longer result would be cut off by snprintf and not
// overflow.
int Sf(PrinterBase_ptr self, const char* fmt, int value) {
  char buf[32];
  snprintf(buf, sizeof(buf), fmt, value);
  return S(self, buf);
}

// The payload is an interned string stored in a node field, not a node, so it must not be passed
// to P. Null gives an empty text.
inline const char* text_of(node_ptr payload) {
  return payload != nullptr ? UStringMgr_get_string_text((string_ptr)payload) : "";
}

int print_table_form(PrinterBase_ptr self, node_ptr n, const SexpForm& f) {
  switch (f.form) {
    case Form::car: return S(self, f.head) && P(self, car(n)) && S(self, f.close);
    // A null child is still handed to P here, so that a missing operand shows up in the tree.
    case Form::car_cdr: return S(self, f.head) && P(self, car(n)) && P(self, cdr(n)) && S(self, f.close);
    case Form::car_opt_cdr:
      // Here a null cdr is left out instead. It is how the temporal operators without an interval
      // are stored: "(G " is followed by the operand alone.
      return S(self, f.head) && P(self, car(n)) && (cdr(n) == nullptr || P(self, cdr(n))) && S(self, f.close);
    case Form::fixed: return S(self, f.head);
  }
  // Each of the four forms returns above; this line only gives the function a result on every
  // path.
  return 0;
}

// VAR, FROZENVAR, IVAR: every piece is written whatever the earlier ones gave.
int print_var(PrinterBase_ptr self, node_ptr n, const char* head) {
  // The results are joined with a bitwise and, so the writers must return exactly 0 or 1: a 2
  // would turn 1 & 2 into 0 and report a failure.
  int ok = S(self, head);
  // With both fields set, the car is shown only as a fixed marker and not visited, while the cdr
  // is printed as a node. A car is treated as a node only when the cdr is null.
  if (car(n) != nullptr && cdr(n) != nullptr) {
    ok &= S(self, "(CAR ");
    ok &= S(self, "(BDD TO BE PRINTED)");
    ok &= S(self, ")(CDR ");
    ok &= P(self, cdr(n));
    ok &= S(self, ")");
  } else if (cdr(n) != nullptr) {
    ok &= S(self, "(CDR ");
    ok &= P(self, cdr(n));
    ok &= S(self, ")");
  } else {
    // Reached when the cdr is null, whether or not there is a car.
    ok &= P(self, car(n));
  }
  ok &= S(self, ")\n");
  return ok;
}

// Only the presence of the two fields is shown. As the marker says, they can hold something other
// than a node, and then following them as nodes would read the wrong kind of memory.
int print_lambda(PrinterBase_ptr self, node_ptr n) {
  int ok = S(self, "\n (LAMBDA ");
  ok &= S(self, car(n) != nullptr ? "<can be node or bdd>, " : "Nil, ");
  ok &= S(self, cdr(n) != nullptr ? "<can be node or bdd>" : "Nil");
  ok &= S(self, ")\n");
  return ok;
}

int print_syntax_error(PrinterBase_ptr self, node_ptr n) {
  // The first pair holds an interned string and a number, the second two plain C strings. That is
  // why the first text goes through text_of while the other two are cast and only guarded against
  // null.
  node_ptr where = car(n), what = cdr(n);
  return S(self, "\n (SYNTAX_ERROR ") && S(self, "(COLON ") && S(self, text_of(car(where))) &&
         Sf(self, " %d", NODE_TO_INT(cdr(where))) && S(self, ") (COLON ") &&
         S(self, car(what) != nullptr ? (const char*)car(what) : "") &&
         S(self, cdr(what) != nullptr ? (const char*)cdr(what) : "") && S(self, "))\n");
}

int print_failure(PrinterBase_ptr self, node_ptr n) {
  // Line, message and kind are asked from the error manager of this printer's environment, so the
  // layout of a failure node is not needed here.
  ErrorMgr_ptr errors = ErrorMgr_of(EnvObject_get_environment(self));
  return S(self, "(FAILURE line = ") && Sf(self, "%d", ErrorMgr_failure_get_lineno(errors, n)) &&
         S(self, ", message = \"") && S(self, ErrorMgr_failure_get_msg(errors, n)) && S(self, "\", kind = ") &&
         Sf(self, "%d", ErrorMgr_failure_get_kind(errors, n)) && S(self, ")");
}

int print_word_constant(PrinterBase_ptr self, node_ptr n, bool is_signed) {
  // The number base is a setting of the environment, read for each constant, so a change of the
  // setting shows in the next one printed.
  const int base = NodeEnv_output_word_format(EnvObject_get_environment(self));
  return S(self, is_signed ? "\n(NUMBER_SIGNED_WORD " : "\n(NUMBER_UNSIGNED_WORD ") &&
         S(self, WordNumber_to_based_string((WordNumber_ptr)car(n), base, is_signed)) && S(self, ")");
}

int print_internal_array(PrinterBase_ptr self, node_ptr n) {
  if (!S(self, "\n(INTERNAL_ARRAY_STRUCT ")) return 0;
  // The subtype is only reported as present or absent; it is not printed.
  if (!S(self, Compile_get_internal_array_subtype(n) != nullptr ? " typeof(...), " : " Nil, ")) return 0;
  char bounds[48];
  // Two ints of at most 11 characters and three signs make 25 characters, well within the buffer.
  snprintf(bounds, sizeof(bounds), "[%d,%d]", Compile_get_internal_array_lower_bound(n),
           Compile_get_internal_array_upper_bound(n));
  if (!(S(self, bounds) && S(self, ", "))) return 0;
  node_ptr* elems = Compile_get_internal_array_local_array(n);
  const int size = Compile_get_internal_array_local_array_size(n);
  // Elements are written from the highest index down, with a separator after each one except index
  // 0. For size 3 that is element 2, 1 and 0 with two commas; for size 0 nothing stands between
  // the bounds and the closing bracket.
  for (int i = size - 1; i >= 0; --i) {
    if (!P(self, elems[i])) return 0;
    if (i > 0 && !S(self, ", ")) return 0;
  }
  return S(self, ")");
}

int print_form(PrinterBase_ptr self, node_ptr n) {
  const int type = node_get_type(n);
  // The range test has to come first, because type - kFirst is used as an array index. A type
  // outside the range falls through to the switch and its default.
  if (type >= kFirst && type < kFirst + kCount && kIndex.at[type - kFirst] >= 0) {
    return print_table_form(self, n, kForms[kIndex.at[type - kFirst]]);
  }
  switch (type) {
    // The cdr is a number kept in the pointer field; sending it through P would treat that number
    // as an address.
    case GOTO: return S(self, "\n (GOTO ") && P(self, car(n)) && Sf(self, " %d)\n", NODE_TO_INT(cdr(n)));
    case LAMBDA: return print_lambda(self, n);
    case SYNTAX_ERROR: return print_syntax_error(self, n);
    case FAILURE: return print_failure(self, n);
    case VAR: return print_var(self, n, "\n(VAR ");
    case FROZENVAR: return print_var(self, n, "\n (FROZENVAR ");
    case IVAR: return print_var(self, n, "\n (IVAR ");
    // The car of an atom is its interned name, not a child node.
    case ATOM: return S(self, "(ATOM ") && S(self, text_of(car(n))) && S(self, ")");
    case NUMBER: return Sf(self, "\n(NUMBER %d)", node_get_int(n));
    case NEXT: return S(self, "\n(NEXT (") && P(self, car(n)) && S(self, ")) ");
    // As with GOTO, the cdr is a plain number, here the bit position.
    case BIT: return S(self, "\n(BIT ") && P(self, car(n)) && Sf(self, " %d)", NODE_TO_INT(cdr(n)));
    case NUMBER_UNSIGNED_WORD: return print_word_constant(self, n, false);
    case NUMBER_SIGNED_WORD: return print_word_constant(self, n, true);
    // Fractional, real and exponent constants are kept as text and written back unchanged, so no
    // precision is lost in a conversion.
    case NUMBER_FRAC: return S(self, "\n(NUMBER_FRAC ") && S(self, text_of(car(n))) && S(self, ")");
    case NUMBER_REAL: return S(self, "\n(NUMBER_REAL ") && S(self, text_of(car(n))) && S(self, ")");
    case NUMBER_EXP: return S(self, "\n(NUMBER_EXP ") && S(self, text_of(car(n))) && S(self, ")");
    case BIT_SELECTION:
      // The cdr is a pair that only groups the two bounds; its halves are printed directly and the
      // pair does not appear in the output.
      return S(self, "(BIT_SELECTION ") && P(self, car(n)) && P(self, car(cdr(n))) && P(self, cdr(cdr(n))) &&
             S(self, ")");
    case INTERNAL_ARRAY_STRUCT: return print_internal_array(self, n);
    case CAST_TO_UNSIGNED_WORD:
      return S(self, "\n\t(CAST_TO_UNSIGNED_WORD ") && P(self, car(n)) && S(self, ",") && P(self, cdr(n)) &&
             S(self, ")");
    default:
      // The children are not visited, since it is not known what the fields of such a node hold.
      // The result is that of the writes, so the tree around it goes on printing.
      return S(self, "\n\n ********* No Match \n") && S(self, "********** Descriptor: ") && Sf(self, "%d \n", type);
  }
}

// The base part has to be released while the object still exists, so deinit runs before the memory
// is freed. The second argument is not used.
void printer_sexp_core_finalize(Object_ptr object, void*) {
  auto* self = PRINTER_SEXP_CORE(object);
  printer_sexp_core_deinit(self);
  MMfree(self);
}

}  // namespace

PrinterSexpCore_ptr PrinterSexpCore_create(TarvoEnv_ptr env, const char* name) {
  // ALLOC only provides the memory; the object cannot be used until the init below has filled it
  // in.
  PrinterSexpCore_ptr self = ALLOC(PrinterSexpCore_TAG, 1);
  printer_sexp_core_init(self, env, name, kFirst, kCount);
  return self;
}

void printer_sexp_core_init(PrinterSexpCore_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num) {
  printer_base_init(self, env, name, low, num, true);
  self->print_node = printer_sexp_core_print_node;
  // Both function pointers are set after the base init so that they replace whatever it stored.
  // This finalizer frees the object, so it fits objects that were allocated on their own, as in
  // the create function.
  self->finalize = printer_sexp_core_finalize;
}

// Releases what the base holds but not the object itself, which the finalizer frees.
void printer_sexp_core_deinit(PrinterSexpCore_ptr self) { printer_base_deinit(self); }

int printer_sexp_core_print_node(PrinterBase_ptr self, node_ptr n, int /*priority*/) {
  // Null and NODE_NO_VALUE have to be caught before print_form reads a type from the node. Both
  // return at once, without the line break that ends other nodes.
  if (n == nullptr) return S(self, " Nil ");
  if (n == NODE_NO_VALUE) return S(self, "No value");
  const int form = print_form(self, n);
  // Stored in its own variable so that the line break is attempted even when the form failed;
  // inside the && of the return it would be skipped.
  const int newline = S(self, "\n");
  return form && newline;
}
