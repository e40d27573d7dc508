// The model part of a generated trace checker: symbol tables, value types,
// value readers, the name lookup and the step check, between the runtime's
// declaration and implementation sections.
#include "kavri/core/trace_executor/TraceExecutor.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/ScopeGuard.h"
#include "tarvo/core/compile/symb_table/SymbCache.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/utils/OStream.h"

namespace {

// The kinds of stored values, in the runtime's VarType order.
enum Kind { K_INTEGER, K_BOOLEAN, K_SWORD, K_UWORD, K_FLOAT, K_ENUM };
// These three tables are indexed by Kind and must keep its order. They give the C type of a stored
// value, its member in the generated union and the runtime's name for the kind. Both word kinds
// are pointers, which is why words are compared by function and not with ==.
const char* const kCType[] = {"int", "boolean", "WordNumber_ptr", "WordNumber_ptr", "double", "big_enumeration"};
const char* const kMember[] = {"Integer", "Boolean", "SignedWord", "UnsignedWord", "Float", "Enumerative"};
const char* const kKindName[] = {"INTEGER", "BOOLEAN", "SIGNEDWORD", "UNSIGNEDWORD", "FLOAT", "ENUMERATIVE"};

// One entry per variable or scalar define. Its place in the symbol list is the index used by the
// generated arrays and by getVarIndex.
struct Symbol {
  node_ptr name;
  std::string printed;
  const char* kind;  // DEFINE_SYMBOL, STATE_VAR, INPUT_VAR
  Kind type;
  bool is_define;
};

[[noreturn]] void unsupported_type()
{
  fprintf(stderr, "Unsupported type!\n");
  UTILS_UNREACHABLE();
}

// Turns a printed name into characters a C identifier can hold. Others become an underscore and
// three decimal digits: "a.b" gives "a_046b". The underscore is encoded too, as "_095", so two
// different names cannot give the same result.
std::string encode(const std::string& s)
{
  std::string r;
  char buf[8];
  // Read as unsigned, so a byte above 127 gives three digits and no minus sign.
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      r += (char)c;
    } else {
      snprintf(buf, sizeof buf, "_%03d", c);
      r += buf;
    }
  }
  return r;
}

// Makes the text fit inside a C string literal; names and formulas with quotes, backslashes or
// line breaks would otherwise break the generated source.
std::string escape(const std::string& s)
{
  std::string r;
  for (char c : s) {
    if (c == '"') r += "\\\"";
    else if (c == '\n') r += "\\n";
    else if (c == '\\') r += "\\\\";
    else r += c;
  }
  return r;
}

// A character of the nested tests as a C character literal body.
std::string char_literal(char c)
{
  if (c == '\'') return "\\'";
  if (c == '\\') return "\\\\";
  return std::string(1, c);
}

}  // namespace

// State of one generated checker. Collecting the symbols fills the type set, the enumeration and
// the symbol order; the writers then read them. The file and the trie of names belong to the
// object, the machine and symbol table to the caller.
struct TraceExecutor_TAG {
  FILE* out = nullptr;
  SexpFsm_ptr fsm = nullptr;
  SymbTable_ptr st = nullptr;
  TarvoEnv_ptr env = nullptr;
  std::vector<Kind> types;                      // the type set, first seen first
  std::unordered_map<std::string, int> index;   // printed name -> position + 1
  std::vector<std::pair<std::string, long long>> big_enum;  // printed value, number
  bool has_big_enum = false;
  Trie_ptr names = nullptr;
  bool uses_words = false;
  bool completeness = false;
  // Not part of the record's state proper: the symbol order and helpers.
  std::vector<Symbol> symbols;
  std::unordered_map<node_ptr, int> position;
  MasterPrinter_ptr printer = nullptr;
  TypeChecker_ptr tc = nullptr;
};

namespace {

void emit(TraceExecutor_ptr self, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The text is a printf format, so a percent sign meant for the generated code is written twice.
// Names and formulas of the model go through put instead, where a percent sign has no meaning.
void emit(TraceExecutor_ptr self, const char* fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  vfprintf(self->out, fmt, ap);
  va_end(ap);
}

void put(TraceExecutor_ptr self, const std::string& s) { fputs(s.c_str(), self->out); }

std::string printed(TraceExecutor_ptr self, node_ptr n)
{
  char* s = sprint_node(self->printer, n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

// Keeps each kind once. The order of the list fixes the order of the union's members and of the
// cases in assignVarValue.
void add_type(TraceExecutor_ptr self, Kind k)
{
  for (Kind t : self->types) {
    if (t == k) return;
  }
  self->types.push_back(k);
  if (k == K_SWORD || k == K_UWORD) self->uses_words = true;
}

// The stored kind of a value of type `t`.
Kind kind_of(SymbType_ptr t)
{
  if (SymbType_is_boolean(t)) return K_BOOLEAN;
  if (SymbType_is_integer(t)) return K_INTEGER;
  // An enumeration of integers alone is stored as an int. One with a symbolic value is stored as
  // an enumerator, its numbers included.
  if (SymbType_is_enum(t)) return SymbType_is_pure_int_enum(t) ? K_INTEGER : K_ENUM;
  if (SymbType_is_real(t) || SymbType_is_continuous(t)) return K_FLOAT;
  if (SymbType_is_signed_word(t)) return K_SWORD;
  if (SymbType_is_unsigned_word(t)) return K_UWORD;
  unsupported_type();
}

std::string number_text(node_ptr n) { return std::to_string(node_get_int(n)); }

// The symbolic constants of the model (and numbers of mixed enumerations),
// each once, in the order found.
void add_constant(TraceExecutor_ptr self, std::vector<std::pair<std::string, node_ptr>>& constants,
                  std::set<std::string>& seen, node_ptr v)
{
  // Constants count as the same when they print the same, since the trace and the generated
  // enumerators know them by their text.
  const std::string s = printed(self, v);
  if (seen.insert(s).second) constants.emplace_back(s, v);
}

// Fixes the order everything else relies on: variables first, then defines. It appends to the
// lists, so it must run once per object, before any writer.
void collect_symbols(TraceExecutor_ptr self)
{
  std::vector<std::pair<std::string, node_ptr>> constants;
  std::set<std::string> seen;
  NodeList_ptr vars = SexpFsm_get_vars_list(self->fsm);
  NODE_LIST_FOREACH(vars, it)
  {
    node_ptr v = (node_ptr)NodeList_get_elem_at(vars, it);
    const char* kind;
    if (SymbTable_is_symbol_state_var(self->st, v)) kind = "STATE_VAR";
    else if (SymbTable_is_symbol_input_var(self->st, v)) kind = "INPUT_VAR";
    else ErrorMgr_rpterr(ErrorMgr_of(self->env), "Unsupported variable kind!");
    SymbType_ptr t = SymbTable_get_var_type(self->st, v);
    const Kind k = kind_of(t);
    // Mixed enumerations bring their numbers along as well, because such a number can be the value
    // of an enumerative variable.
    if (SymbType_is_enum(t) && !SymbType_is_pure_int_enum(t)) {
      for (node_ptr l = SymbType_get_enum_type_values(t); l != nullptr; l = cdr(l)) add_constant(self, constants, seen, car(l));
    }
    self->symbols.push_back({v, printed(self, v), kind, k, false});
  }
  SymbTableIter iter;
  SYMB_TABLE_FOREACH(self->st, iter, STT_DEFINE)
  {
    node_ptr d = SymbTable_iter_get_symbol(self->st, &iter);
    node_ptr body = SymbTable_get_define_flatten_body(self->st, d);
    SymbType_ptr t = TypeChecker_get_expression_type(self->tc, body, nullptr);
    if (t == nullptr || SymbType_is_error(t)) unsupported_type();
    // Array defines get no symbol and no local. Where an expression names one, its body is
    // translated in place.
    if (SymbType_is_array(t) || SymbType_is_wordarray(t) || SymbType_is_intarray(t)) continue;
    self->symbols.push_back({d, printed(self, d), "DEFINE_SYMBOL", kind_of(t), true});
  }
  // The table's constants also hold the numbers of enumerations; only the
  // symbolic ones are enumeration values.
  SYMB_TABLE_FOREACH(self->st, iter, STT_CONSTANT)
  {
    node_ptr c = SymbTable_iter_get_symbol(self->st, &iter);
    if (node_get_type(c) != NUMBER) add_constant(self, constants, seen, c);
  }
  for (const Symbol& s : self->symbols) add_type(self, s.type);
  if (!constants.empty()) {
    self->has_big_enum = true;
    add_type(self, K_ENUM);
    // Numbers in mixed enumerations keep their own value, and symbolic constants get the smallest
    // values still free. For a, 1, b, 0 the reserved numbers are 0 and 1, so a becomes 2 and b
    // becomes 3. All numbers are gathered first because one may come after a symbol that would
    // have taken its value.
    std::set<long long> numbers;
    for (auto& [s, v] : constants) {
      if (node_get_type(v) == NUMBER) numbers.insert(node_get_int(v));
    }
    long long next = 0;
    std::set<long long> given;
    for (auto& [s, v] : constants) {
      if (node_get_type(v) == NUMBER) {
        self->big_enum.emplace_back(s, node_get_int(v));
        continue;
      }
      while (numbers.count(next) != 0 || given.count(next) != 0) ++next;
      given.insert(next);
      self->big_enum.emplace_back(s, next);
    }
  }
  for (size_t i = 0; i < self->symbols.size(); ++i) {
    const Symbol& s = self->symbols[i];
    // The trie and the index are filled together, so each name the trie reaches has an index.
    // Should two symbols print alike, the first one keeps the name. Stored positions are one
    // higher than the real ones.
    if (self->index.emplace(s.printed, (int)i + 1).second) Trie_insert(self->names, strdup(s.printed.c_str()));
    self->position[s.name] = (int)i;
  }
}

/* ---------------------------------------------------------------- expressions */

struct Translator {
  // Gives access to the symbol order and the type checker, so the symbols must have been collected
  // before anything is translated.
  TraceExecutor_ptr self;

  ErrorMgr_ptr errors() const { return ErrorMgr_of(self->env); }

  SymbType_ptr type(node_ptr e) const { return TypeChecker_get_expression_type(self->tc, e, nullptr); }
  bool is_word(node_ptr e) const
  {
    SymbType_ptr t = type(e);
    return t != nullptr && SymbType_is_word(t);
  }
  bool is_signed(node_ptr e) const
  {
    SymbType_ptr t = type(e);
    return t != nullptr && SymbType_is_signed_word(t);
  }
  bool is_set(node_ptr e) const
  {
    // Ranges and unions count as sets by their form alone; for other nodes the type checker
    // decides.
    if (node_get_type(e) == TWODOTS || node_get_type(e) == UNION) return true;
    SymbType_ptr t = type(e);
    return t != nullptr && SymbType_is_set(t);
  }

  const Symbol* symbol(node_ptr e) const
  {
    auto it = self->position.find(e);
    // Points into the symbol list, so the list must not grow while the pointer is in use.
    return it == self->position.end() ? nullptr : &self->symbols[it->second];
  }

  std::string value_ref(const char* vector, const Symbol& s) const
  {
    // For an integer variable x of the current step this gives
    // (current[getVarIndex("x")].Integer).
    return std::string("(") + vector + "[getVarIndex(\"" + escape(s.printed) + "\")]." + kMember[s.type] + ")";
  }

  // A name: variable, define or constant.
  std::string name(node_ptr e, bool in_next)
  {
    const Symbol* s = symbol(e);
    // A variable is read from the step's value vector: `next` inside next(...), `current`
    // elsewhere.
    if (s != nullptr && !s->is_define) return value_ref(in_next ? "next" : "current", *s);
    if (SymbTable_is_symbol_define(self->st, e)) {
      // A define's next value is its body over the next values (the trace
      // need not carry define values).
      if (in_next || s == nullptr) return tr(SymbTable_get_define_flatten_body(self->st, e), in_next);
      // The define's value is in a local of verifyStep that bears its encoded name and is written
      // ahead of the constraint checks.
      return encode(s->printed);
    }
    // Same prefix and encoding as the enumerators written by TraceExecutor_output_model, so a
    // constant idle is read as ___idle.
    if (SymbTable_is_symbol_constant(self->st, e) || node_get_type(e) == ATOM) return "___" + encode(printed(self, e));
    UTILS_UNREACHABLE();
  }

  std::string bin(node_ptr e, bool in_next, const char* op)
  {
    // Each operation gets its own parentheses, so C's operator precedence cannot regroup the
    // model's expression.
    return "(" + tr(car(e), in_next) + " " + op + " " + tr(cdr(e), in_next) + ")";
  }
  std::string call(const char* fn, node_ptr e, bool in_next, bool with_mgr)
  {
    // The function name comes with its opening parenthesis. Operations that build a new word also
    // need the word manager as their first argument; comparisons do not.
    return std::string(fn) + (with_mgr ? "words, " : "") + tr(car(e), in_next) + " , " + tr(cdr(e), in_next) + ")";
  }
  std::string as_int(node_ptr e, bool in_next)
  {
    // Shift and rotate amounts are passed as plain ints, so an amount given as a word is converted
    // first.
    if (is_word(e)) return "(int)WordNumber_get_unsigned_value(" + tr(e, in_next) + ")";
    return tr(e, in_next);
  }

  std::string elem(node_ptr e, bool in_next) { return "castToTypes(0," + tr(e, in_next) + ")"; }

  // A set expression as a runtime set.
  std::string set(node_ptr e, bool in_next)
  {
    switch (node_get_type(e)) {
      case TWODOTS: {
        // The set is written out value by value, so both bounds must be literal numbers and in
        // order; anything else is reported as an invalid subrange.
        if (node_get_type(car(e)) != NUMBER || node_get_type(cdr(e)) != NUMBER) ErrorMgr_error_invalid_subrange(errors(), e);
        const int lo = node_get_int(car(e)), hi = node_get_int(cdr(e));
        if (lo > hi) ErrorMgr_error_invalid_subrange(errors(), e);
        // One call is nested per value. 2..4 gives makeset of 2, wrapped in addtoset for 3 and
        // again for 4, so the generated text grows with the size of the range.
        std::string r = "makeset(castToTypes(0," + std::to_string(lo) + "))";
        for (int v = lo + 1; v <= hi; ++v) r = "addtoset(" + r + ", castToTypes(0," + std::to_string(v) + "))";
        return r;
      }
      case UNION: {
        std::string a = is_set(car(e)) ? set(car(e), in_next) : "makeset(" + elem(car(e), in_next) + ")";
        if (is_set(cdr(e))) {
          // a union of two sets: the elements of the right one added to the left
          std::string b = set(cdr(e), in_next);
          return "union_sets(" + a + ", " + b + ")";
        }
        return "addtoset(" + a + ", " + elem(cdr(e), in_next) + ")";
      }
      default:
        if (is_set(e) && (node_get_type(e) == CASE || node_get_type(e) == IFTHENELSE)) {
          // A choice between sets becomes a C conditional whose two sides are both sets; a single
          // value on one side is wrapped by the recursive call.
          return "(" + tr(car(car(e)), in_next) + " ? " + set(cdr(car(e)), in_next) + " : " + set(cdr(e), in_next) + ")";
        }
        return "makeset(" + elem(e, in_next) + ")";
    }
  }

  // Writes the test that x has the value, or one of the values, that rhs allows. It yields a truth
  // value, not a C assignment.
  std::string assign(node_ptr x, node_ptr rhs, bool in_next)
  {
    const int t = node_get_type(rhs);
    // The comparison is pushed into each branch, so one branch may offer a set and another a
    // single value. With x given by "c : {1,2}; TRUE : 3", the first branch tests membership and
    // the second x == 3. This comes before the set test because a case over sets counts as a set
    // itself.
    if (t == CASE || t == IFTHENELSE) {
      std::string rest = node_get_type(cdr(rhs)) == FAILURE ? "FAILURE" : assign(x, cdr(rhs), in_next);
      return "(" + tr(car(car(rhs)), in_next) + " ? " + assign(x, cdr(car(rhs)), in_next) + " : " + rest + ")";
    }
    if (is_set(rhs)) return "set_contains(" + set(rhs, in_next) + ", castToTypes(0," + tr(x, in_next) + "))";
    // Words are pointers in the generated code, so == would compare addresses and not values.
    if (is_word(x)) return "WordNumber_equal(" + tr(x, in_next) + " , " + tr(rhs, in_next) + ")";
    return "(" + tr(x, in_next) + " == " + tr(rhs, in_next) + ")";
  }

  std::string c_type_of(node_ptr e)
  {
    SymbType_ptr t = type(e);
    // Falls back to int, so the cast that uses this name is still valid C when the checker has no
    // type for the branch.
    if (t == nullptr || SymbType_is_error(t)) return "int";
    return kCType[kind_of(t)];
  }

  // Translates an expression into the text of a C expression. in_next says which step the
  // variables are read from; it is passed down unchanged except under next(...). Forms with their
  // own shape come first, then operators on words, then operators on C scalars.
  std::string tr(node_ptr e, bool in_next)
  {
    // An absent constraint holds trivially.
    if (e == nullptr) return "true";
    const int t = node_get_type(e);
    switch (t) {
      case ATOM:
      case DOT:
      case ARRAY: return name(e, in_next);
      // From here down names are read from the next step's values.
      case NEXT: return tr(car(e), true);
      case SMALLINIT: return tr(car(e), in_next);
      case FALSEEXP: return "false";
      case TRUEEXP: return "true";
      case NUMBER: return number_text(e);
      case NUMBER_REAL:
      case NUMBER_EXP: return UStringMgr_get_string_text((string_ptr)car(e));
      case NUMBER_FRAC: {
        std::string s = UStringMgr_get_string_text((string_ptr)car(e));
        // Drops a prefix up to the quote, then splits at the slash. "f'1/3" becomes ((double)1 /
        // 3); without the cast C would divide integers and give 0.
        const size_t q = s.find('\'');
        if (q != std::string::npos) s = s.substr(q + 1);
        const size_t slash = s.find('/');
        if (slash == std::string::npos) return s;
        return "((double)" + s.substr(0, slash) + " / " + s.substr(slash + 1) + ")";
      }
      case NUMBER_UNSIGNED_WORD: {
        WordNumber_ptr w = (WordNumber_ptr)car(e);
        char buf[128];
        snprintf(buf, sizeof buf, "WordNumberMgr_integer_to_word_number(words, %lld, %d)",
                 (long long)WordNumber_get_unsigned_value(w), WordNumber_get_width(w));
        return buf;
      }
      case NUMBER_SIGNED_WORD: {
        WordNumber_ptr w = (WordNumber_ptr)car(e);
        char buf[128];
        snprintf(buf, sizeof buf, "WordNumberMgr_signed_integer_to_word_number(words, %lld, %d)",
                 (long long)WordNumber_get_signed_value(w), WordNumber_get_width(w));
        return buf;
      }
      case FAILURE: return "FAILURE";
      case CASE:
      case IFTHENELSE: {
        node_ptr value = cdr(car(e)), rest = cdr(e);
        // FAILURE as the last alternative is cast to the type of the branch beside it, so both
        // sides of the conditional agree.
        std::string r = node_get_type(rest) == FAILURE ? "(" + c_type_of(value) + ")FAILURE" : tr(rest, in_next);
        return "(" + tr(car(car(e)), in_next) + " ? " + tr(value, in_next) + " : " + r + ")";
      }
      case EQDEF: return assign(car(e), cdr(e), in_next);
      case SETIN: {
        // A single value on the right is made a set of one, so membership is tested the same way
        // in both cases.
        std::string b = is_set(cdr(e)) ? set(cdr(e), in_next) : "makeset(" + elem(cdr(e), in_next) + ")";
        return "set_contains(" + b + ", " + elem(car(e), in_next) + ")";
      }
      case TWODOTS:
      case UNION: return set(e, in_next);
      case NOT:
        if (is_word(car(e))) return "WordNumberMgr_not(words, " + tr(car(e), in_next) + ")";
        return "(!" + tr(car(e), in_next) + ")";
      case UMINUS:
        if (is_word(car(e))) return "WordNumberMgr_unary_minus(words, " + tr(car(e), in_next) + ")";
        return "(-" + tr(car(e), in_next) + ")";
      case CAST_BOOL: return "WordNumber_get_bit(" + tr(car(e), in_next) + ", 0)";
      case BIT: return "get_bit(&(" + tr(car(e), in_next) + "), " + std::to_string(NODE_TO_INT(cdr(e))) + ")";
      case BIT_SELECTION:
        return "WordNumberMgr_bit_select(words, " + tr(car(e), in_next) + ", " + tr(car(cdr(e)), in_next) + ", " +
               tr(cdr(cdr(e)), in_next) + ")";
      case CONCATENATION: {
        auto w = [&](node_ptr o) {
          // An operand that is not a word, such as a boolean, joins the concatenation as a word
          // one bit wide.
          return is_word(o) ? tr(o, in_next) : "WordNumberMgr_integer_to_word_number(words, " + tr(o, in_next) + ", 1)";
        };
        return "WordNumberMgr_concatenate(words, " + w(car(e)) + ", " + w(cdr(e)) + ")";
      }
      case LROTATE: return "WordNumberMgr_left_rotate(words, " + tr(car(e), in_next) + ", " + as_int(cdr(e), in_next) + ")";
      case RROTATE: return "WordNumberMgr_right_rotate(words, " + tr(car(e), in_next) + ", " + as_int(cdr(e), in_next) + ")";
      case FLOOR: ErrorMgr_internal_error(errors(), "floor operator needs infinite precision domain handling\n");
      default: break;
    }
    // The left operand decides whether the word functions are used. This has to come before the
    // scalar operators below, which would act on the pointers.
    const bool word = car(e) != nullptr && is_word(car(e));
    if (word) {
      // Signedness is taken from the left operand and matters for division, remainder, right shift
      // and ordering. The same bits can order differently: 1111 is -1 as a signed word of four
      // bits but 15 as an unsigned one.
      const bool sgn = is_signed(car(e));
      switch (t) {
        case IMPLIES: return call("WordNumberMgr_implies(", e, in_next, true);
        case OR: return call("WordNumberMgr_or(", e, in_next, true);
        case XOR: return call("WordNumberMgr_xor(", e, in_next, true);
        case XNOR: return call("WordNumberMgr_xnor(", e, in_next, true);
        case AND: return call("WordNumberMgr_and(", e, in_next, true);
        case IFF: return call("WordNumberMgr_iff(", e, in_next, true);
        case PLUS: return call("WordNumberMgr_plus(", e, in_next, true);
        case MINUS: return call("WordNumberMgr_minus(", e, in_next, true);
        case TIMES: return call("WordNumberMgr_times(", e, in_next, true);
        case DIVIDE: return call(sgn ? "WordNumberMgr_signed_divide(" : "WordNumberMgr_unsigned_divide(", e, in_next, true);
        case MOD: return call(sgn ? "WordNumberMgr_signed_mod(" : "WordNumberMgr_unsigned_mod(", e, in_next, true);
        case LSHIFT: return "WordNumberMgr_left_shift(words, " + tr(car(e), in_next) + " , " + as_int(cdr(e), in_next) + ")";
        case RSHIFT:
          return std::string(sgn ? "WordNumberMgr_signed_right_shift(words, " : "WordNumberMgr_unsigned_right_shift(words, ") +
                 tr(car(e), in_next) + " , " + as_int(cdr(e), in_next) + ")";
        case EQUAL: return call("WordNumber_equal(", e, in_next, false);
        case NOTEQUAL: return call("WordNumber_not_equal(", e, in_next, false);
        case LT: return call(sgn ? "WordNumber_signed_less(" : "WordNumber_unsigned_less(", e, in_next, false);
        case GT: return call(sgn ? "WordNumber_signed_greater(" : "WordNumber_unsigned_greater(", e, in_next, false);
        case LE: return call(sgn ? "WordNumber_signed_less_or_equal(" : "WordNumber_unsigned_less_or_equal(", e, in_next, false);
        case GE:
          return call(sgn ? "WordNumber_signed_greater_or_equal(" : "WordNumber_unsigned_greater_or_equal(", e, in_next, false);
        default: break;
      }
    }
    switch (t) {
      case AND: return bin(e, in_next, "&&");
      case OR: return bin(e, in_next, "||");
      case IMPLIES: return "((!" + tr(car(e), in_next) + ") || " + tr(cdr(e), in_next) + ")";
      case IFF:
      case EQUAL: return bin(e, in_next, "==");
      case XOR: return bin(e, in_next, "^");
      case XNOR: return "(!(" + tr(car(e), in_next) + " ^ " + tr(cdr(e), in_next) + "))";
      case NOTEQUAL: return bin(e, in_next, "!=");
      case LT: return bin(e, in_next, "<");
      case GT: return bin(e, in_next, ">");
      case LE: return bin(e, in_next, "<=");
      case GE: return bin(e, in_next, ">=");
      case PLUS:
        // PLUS and MINUS without a right operand are unary; bin would translate the missing side
        // to "true".
        if (cdr(e) == nullptr) return "(+" + tr(car(e), in_next) + ")";
        return bin(e, in_next, "+");
      case MINUS:
        if (cdr(e) == nullptr) return "(-" + tr(car(e), in_next) + ")";
        return bin(e, in_next, "-");
      case TIMES: return bin(e, in_next, "*");
      case DIVIDE: {
        // Division and remainder must follow the same option to agree. For -7 and 2 C gives -3 and
        // -1; the older reading gives -4 and 1. Both pairs satisfy quotient * 2 + remainder = -7.
        if (!opt_use_ansi_c_div_op(OptsHandler_of(self->env))) {
          return "old_div(" + tr(car(e), in_next) + ", " + tr(cdr(e), in_next) + ")";
        }
        return bin(e, in_next, "/");
      }
      case MOD:
        // Without the ANSI C operators a negative remainder is moved up by
        // the divisor (and the quotient down by one), as the model reads it.
        if (!opt_use_ansi_c_div_op(OptsHandler_of(self->env))) {
          return "old_mod(" + tr(car(e), in_next) + ", " + tr(cdr(e), in_next) + ")";
        }
        return bin(e, in_next, "%");
      case LSHIFT: return bin(e, in_next, "<<");
      case RSHIFT: return bin(e, in_next, ">>");
      default: break;
    }
    UTILS_UNREACHABLE();
  }
};

// Tells whether evaluating an expression needs a following step. Names and literals end the
// search; number nodes can hold a string or a word where other nodes have children, so they must
// not be descended into.
bool has_next(node_ptr e)
{
  if (e == nullptr) return false;
  switch (node_get_type(e)) {
    case NEXT: return true;
    case ATOM:
    case NUMBER:
    case NUMBER_REAL:
    case NUMBER_FRAC:
    case NUMBER_EXP:
    case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD:
    case BIT:
    case TRUEEXP:
    case FALSEEXP:
    case FAILURE: return false;
    case DOT:
    case ARRAY: return false;
    default: return has_next(car(e)) || has_next(cdr(e));
  }
}

// Splits nested conjunctions from left to right, so a failed check can name the one part that does
// not hold: (a & b) & c gives a, b and c. A null expression adds nothing, and no check is written
// for it.
void conjuncts(node_ptr e, std::vector<node_ptr>& out)
{
  if (e == nullptr) return;
  if (node_get_type(e) == AND) {
    conjuncts(car(e), out);
    conjuncts(cdr(e), out);
    return;
  }
  out.push_back(e);
}

// Writes the body of a failed test: it fills in the result and leaves verifyStep, so the first
// violation is the one reported. The caller opens and closes the surrounding if.
void fail_lines(TraceExecutor_ptr self, const char* cause, const std::string& formula)
{
  emit(self, "res.status = FAIL;\n");
  emit(self, "res.step = cycle;\n");
  emit(self, "res.cause = %s;\n", cause);
  put(self, "res.formula = \"" + escape(formula) + "\";\n");
  emit(self, "return res;\n");
}

/* --------------------------------------------------------- nested tests */

struct NestedTests {
  TraceExecutor_ptr self;
  const char* var;  // "buff" or "name"
  // Gives the code to place where a complete string has been matched. The string is passed in
  // because the trie alone knows which one ends there.
  std::function<std::string(const char*)> on_end;
};

// The nested tests being written: the trie's callbacks carry no data of
// their own. One generation at a time writes them.
NestedTests* writing = nullptr;

// Writes the nested tests that `n` describes, driven by the trie.
void write_nested_tests(Trie_ptr trie, NestedTests& n)
{
  NestedTests* outer = writing;
  writing = &n;
  // Put back on every way out of the scope, so `writing` does not go on pointing at a description
  // that lives on the caller's stack.
  ScopeGuard restore{[outer] { writing = outer; }};
  Trie_callback_iterate(
      trie,
      [](char c, int depth, bool ends, const char* string) {
        // Opens one if per trie edge, and the second callback closes it. For "a" and "ab" the test
        // for b stands inside the test for a, so a common prefix is compared once.
        fprintf(writing->self->out, "if (%s[%d] == '%s') {\n", writing->var, depth, char_literal(c).c_str());
        // A string that ends here can also be the start of a longer one, so the code from on_end
        // must itself test that the input stops at this point.
        if (ends) put(writing->self, writing->on_end(string));
      },
      [](char, int, bool, const char*) { fputs("}\n", writing->self->out); });
}

// The value readers refuse what they cannot read (bad_value): the plain
// C conversions took a boolean "maybe", an integer "1x" or an enumeration
// value "idl" and called the trace compatible, read a real "1/2" as 1, and
// a negative word "-0sd4_1" ended the checker in the word manager. Cases
// that declare locals get a block of their own.
void write_assign_var_value(TraceExecutor_ptr self)
{
  emit(self, "void assignVarValue(long var, char* buff) {\n");
  emit(self, "Types* res;\n");
  // Odd and even steps fill different vectors, so reading a new step leaves the values of the one
  // before it in place and verifyStep can compare the two.
  emit(self, "if (cycle %% 2) {\n");
  emit(self, "res = scalarvector + var;\n");
  emit(self, "} else {\n");
  emit(self, "res = scalarvector1 + var;\n");
  emit(self, "}\n");
  emit(self, "switch (getVarType(var)) {\n");
  for (Kind k : self->types) {
    emit(self, "case %s: {\n", kKindName[k]);
    switch (k) {
      case K_BOOLEAN:
        // For the word forms the first letter decides, in either case; the digits must be the
        // whole text.
        emit(self, "if (buff[0] == 'F' || buff[0] == 'f' || (!strcmp(buff, \"0\"))) {\n");
        emit(self, "(*res).Boolean = false;\n");
        emit(self, "} else if (buff[0] == 'T' || buff[0] == 't' || (!strcmp(buff, \"1\"))) {\n");
        emit(self, "(*res).Boolean = true;\n");
        emit(self, "} else {\n");
        emit(self, "bad_value(var, buff);\n");
        emit(self, "}\n");
        break;
      case K_INTEGER:
        emit(self, "int end = 0;\n");
        // %n stores how many characters were read, and the text must end exactly there. For "1x"
        // one number is read, end is 1 and buff[1] is 'x', so the value is refused.
        emit(self, "if (sscanf(buff, \"%%d%%n\", &((*res).Integer), &end) != 1 || buff[end] != 0) bad_value(var, buff);\n");
        break;
      case K_FLOAT:
        // Reals are printed as decimals or as fractions "n/d".
        emit(self, "double num = 0, den = 1;\n");
        emit(self, "int end = 0;\n");
        // For "1/2" the first pattern reads 1 and stops at the slash, so its end test fails. The
        // second then reads 1 and 2 and stores 0.5. A zero denominator is refused.
        emit(self, "if (sscanf(buff, \"%%lf%%n\", &num, &end) == 1 && buff[end] == 0) {\n");
        emit(self, "(*res).Float = num;\n");
        emit(self, "} else if (sscanf(buff, \"%%lf/%%lf%%n\", &num, &den, &end) == 2 && buff[end] == 0 && den != 0) {\n");
        emit(self, "(*res).Float = num / den;\n");
        emit(self, "} else {\n");
        emit(self, "bad_value(var, buff);\n");
        emit(self, "}\n");
        break;
      case K_SWORD:
      case K_UWORD:
        emit(self, "(*res).%s = parse_word(var, buff);\n", kMember[k]);
        break;
      case K_ENUM: {
        Trie_ptr values = Trie_create();
        // Holds the encoded form of each value for on_end, which is handed the plain text.
        std::map<std::string, std::string> encoded;
        for (auto& [s, v] : self->big_enum) {
          encoded[s] = encode(s);
          Trie_insert(values, strdup(s.c_str()));
        }
        NestedTests n{self, "buff", nullptr};
        n.on_end = [&](const char* s) {
          const std::string str = s;
          // For "on" this tests buff[2] == 0, so "one" does not pass as "on". The break leaves the
          // generated switch, which is why the bad_value call after the nested tests is reached
          // just when no value matched.
          return "if (buff[" + std::to_string(str.size()) + "] == 0) {\n(*res).Enumerative = ___" + encoded[str] + ";\nbreak;\n}\n";
        };
        write_nested_tests(values, n);
        Trie_destroy(values, true);
        emit(self, "bad_value(var, buff);\n");
        break;
      }
    }
    emit(self, "break;\n");
    emit(self, "}\n");
  }
  // One case per kind of the model: the kinds it has no value of get none.
  emit(self, "}\n");
  emit(self, "}\n\n");
}

void write_get_var_index(TraceExecutor_ptr self)
{
  emit(self, "long getVarIndex(const char* name) {\n");
  NestedTests n{self, "name", nullptr};
  n.on_end = [&](const char* s) {
    auto it = self->index.find(s);
    if (it == self->index.end()) {
      fprintf(stderr, "Unable to find the needed variable in the hashtable!\n");
      UTILS_UNREACHABLE();
    }
    // Takes away the one added when the index was filled, so a stored 3 returns position 2.
    // Testing for the end of the name keeps "ab" from matching a longer name that starts with it.
    return "if (name[" + std::to_string(strlen(s)) + "] == 0) return " + std::to_string(it->second - 1) + ";\n";
  };
  write_nested_tests(self->names, n);
  // A name that is not a symbol of the model: the runtime reports it (an
  // assertion here ended the checker on a trace naming a symbol "zz").
  emit(self, "return -1;\n");
  emit(self, "}\n\n");
}

// Writes the check of one step: defines first, since later conditions read their locals, then
// INIT, INVAR and TRANS. A null `next` means that the step has no successor, and what needs one is
// then left out.
void write_verify_step(TraceExecutor_ptr self)
{
  Translator tr{self};
  emit(self, "Status verifyStep(Types* current, Types* next, long cycle) {\n");
  emit(self, "Status res;\n");
  emit(self, "res.status = OK;\n\n");
  // The argument is true when the step has no successor.
  if (self->completeness) emit(self, "check_completeness((Types*)NULL == next);\n");
  // The defines in symbol order, each a local holding its flattened body
  // (which reads variables only), compared with the value the step gives.
  for (const Symbol& s : self->symbols) {
    if (!s.is_define) continue;
    node_ptr body = SymbTable_get_define_flatten_body(self->st, s.name);
    put(self, std::string(kCType[s.type]) + " " + encode(s.printed) + ";\n");
    // A define that refers to next values can be computed just when there is a next step, so its
    // value and its comparison both go under that test.
    const bool next = has_next(body);
    if (next) emit(self, "if ((Types*)NULL != next) {\n");
    put(self, encode(s.printed) + " = " + tr.tr(body, false) + ";\n");
    // The trace need not give a value for a define. The comparison is made when define checking is
    // on and a value was read.
    put(self, "if (check_defines && isVariableRead(getVarIndex(\"" + escape(s.printed) + "\"))) {\n");
    const std::string cur = tr.value_ref("current", s);
    if (s.type == K_SWORD || s.type == K_UWORD) put(self, "if (!WordNumber_equal(" + encode(s.printed) + ", " + cur + ")) {\n");
    else put(self, "if (!(" + encode(s.printed) + " == " + cur + ")) {\n");
    fail_lines(self, "DEFINE", s.printed + " = " + printed(self, body));
    emit(self, "}\n");
    emit(self, "}\n");
    if (next) emit(self, "}\n");
  }
  std::vector<node_ptr> parts;
  // Initial conditions bind the first step alone.
  emit(self, "if (cycle == 0) {\n");
  conjuncts(SexpFsm_get_init(self->fsm), parts);
  for (node_ptr c : parts) {
    put(self, "if (!(" + tr.tr(c, false) + ")) {\n");
    fail_lines(self, "INIT", printed(self, c));
    emit(self, "}\n");
  }
  emit(self, "}\n");
  parts.clear();
  // Invariants are tested on the current values outside the test for a successor, so a step
  // without one is covered as well.
  conjuncts(SexpFsm_get_invar(self->fsm), parts);
  for (node_ptr c : parts) {
    put(self, "if (!(" + tr.tr(c, false) + ")) {\n");
    fail_lines(self, "INVAR", printed(self, c));
    emit(self, "}\n");
  }
  parts.clear();
  // A transition relates two steps, so it is not tested without a successor.
  emit(self, "if ((Types*)NULL != next) {\n");
  conjuncts(SexpFsm_get_trans(self->fsm), parts);
  for (node_ptr c : parts) {
    put(self, "if (!(" + tr.tr(c, false) + ")) {\n");
    fail_lines(self, "TRANS", printed(self, c));
    emit(self, "}\n");
  }
  emit(self, "}\n");
  // Comes after the last check, because the conditions above build and read these sets.
  emit(self, "freesets();\n");
  emit(self, "return res;\n");
  emit(self, "}\n\n");
}

}  // namespace

TraceExecutor_ptr TraceExecutor_create(const char* path, SexpFsm_ptr machine, SymbTable_ptr st, bool completeness)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  // The file is opened before the object is made, so a path that cannot be opened leaves no
  // half-built object behind.
  FILE* out = fopen(path, "wt");
  if (out == nullptr) ErrorMgr_rpterr(ErrorMgr_of(env), "Unable to open nor create the output file.");
  auto self = new TraceExecutor_TAG;
  self->out = out;
  self->fsm = machine;
  self->st = st;
  self->env = env;
  self->names = Trie_create();
  self->completeness = completeness;
  self->printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  self->tc = SymbTable_get_type_checker(st);
  return self;
}

void TraceExecutor_destroy(TraceExecutor_ptr self)
{
  // Closing the file also writes out what is still buffered, so the generated source is complete
  // only after the destroy.
  if (self->out != nullptr) fclose(self->out);
  Trie_destroy(self->names, true);
  delete self;
}

// Writes the whole C source in the order a C compiler needs: the runtime's declarations, the
// model's types and tables, the functions that use them and the runtime's code. The symbols are
// collected first because the tables depend on their number, kinds and order.
void TraceExecutor_output_model(TraceExecutor_ptr self)
{
  collect_symbols(self);
  print_runtime_main_h(self->out);
  emit(self, "/* Tarvo generated trace executor */\n\n");
  emit(self, "#define VARNUM %d\n\n", (int)self->symbols.size());
  if (self->has_big_enum) {
    emit(self, "typedef ");
    emit(self, "enum {");
    for (size_t i = 0; i < self->big_enum.size(); ++i) {
      if (i > 0) emit(self, ", ");
      // Each enumerator is given its number explicitly, so numbers from mixed enumerations keep
      // their value whatever their place in the list.
      emit(self, "___%s=%lld", encode(self->big_enum[i].first).c_str(), self->big_enum[i].second);
    }
    emit(self, "} big_enumeration;\n\n");
  }
  emit(self, "union _Types {\n");
  // The union has members just for the kinds the model uses, and the code written later must not
  // name any other.
  for (Kind k : self->types) emit(self, "%s %s;\n", kCType[k], kMember[k]);
  emit(self, "};\n\n");
  // Two vectors, so that two successive steps can be held at once.
  emit(self, "Types scalarvector[VARNUM];\n");
  emit(self, "Types scalarvector1[VARNUM];\n\n");
  // names, varkinds and vartypes run parallel to the value vectors: position i means the same
  // symbol in each, and it is the number getVarIndex returns.
  emit(self, "const char* names[] = {");
  for (size_t i = 0; i < self->symbols.size(); ++i) put(self, (i > 0 ? ", \"" : "\"") + escape(self->symbols[i].printed) + "\"");
  emit(self, "};\n\n");
  emit(self, "const VarKind varkinds[] = {");
  for (size_t i = 0; i < self->symbols.size(); ++i) emit(self, "%s%s", i > 0 ? ", " : "", self->symbols[i].kind);
  emit(self, "};\n\n");
  emit(self, "const VarType vartypes[] = {");
  for (size_t i = 0; i < self->symbols.size(); ++i) emit(self, "%s%s", i > 0 ? ", " : "", kKindName[self->symbols[i].type]);
  emit(self, "};\n\n");
  // Member-wise equality of two stored values. The runtime's sets compare
  // their tagged elements themselves (a value of another kind may share a
  // member's bits), so this is not called by them.
  emit(self, "boolean equal_types(Types a, Types b) {\n");
  for (Kind k : self->types) {
    emit(self, "if (a.%s == b.%s) {\n", kMember[k], kMember[k]);
    emit(self, "return true;\n");
    emit(self, "};\n");
  }
  emit(self, "return false;\n");
  emit(self, "}\n\n");
  // The union of two sets (a set on both sides of "union").
  emit(self, "Set union_sets(Set a, Set b) {\n");
  emit(self, "for (; b != Empty; b = b->next) a = addtoset(a, b->value);\n");
  emit(self, "return a;\n");
  emit(self, "}\n\n");
  write_assign_var_value(self);
  // Written ahead of verifyStep, whose text calls getVarIndex for the values it reads.
  write_get_var_index(self);
  write_verify_step(self);
  emit(self, "/* end of generated code */\n");
  print_runtime_main_c(self->out);
  emit(self, "\n");
}

int Trace_executor_dump_c(TarvoEnv_ptr env, SexpFsm_ptr machine, const char* path, bool completeness)
{
  (void)env;
  TraceExecutor_ptr self = TraceExecutor_create(path, machine, SexpFsm_get_symb_table(machine), completeness);
  // Destroying the object closes the file, so this guard also finishes the output, and does so if
  // an exception leaves the function early.
  ScopeGuard release{[self] { TraceExecutor_destroy(self); }};
  TraceExecutor_output_model(self);
  return 0;
}

namespace {
void log_package(TarvoEnv_ptr env, const char* text)
{
  // Package messages appear from verbosity level 1 upwards.
  if (opt_verbose_level_ge(OptsHandler_of(env), 1)) OStream_print_text(Logger_get_ostream(Logger_of(env)), text);
}
}  // namespace

void Trace_Executor_init(TarvoEnv_ptr env) { log_package(env, "Initializing the Trace_Executor package... \n"); }
void Trace_Executor_quit(TarvoEnv_ptr env) { log_package(env, "Quitting the Trace_Executor package... \n"); }
void Trace_Executor_reset(TarvoEnv_ptr env)
{
  // The package keeps no state here, so a reset comes down to the two log messages.
  Trace_Executor_quit(env);
  Trace_Executor_init(env);
}
