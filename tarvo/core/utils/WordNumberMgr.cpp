// The word-number manager: interning, construction from machine integers
// and digit strings, the parser of the model language's word constants,
// and the interned versions of the word operators.

#include "tarvo/core/utils/WordNumberMgr.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/BVQNumber.h"
#include "tarvo/core/utils/BigNumber.h"
#include "tarvo/core/utils/QNumber.h"
#include "tarvo/core/utils/WordNumber_private.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

// The manager owns each word number in the table and the strings that key it. A lookup turns the
// text of a width and value into an interned string first, and that string is what the table is
// searched with.
struct WordNumberMgr_TAG : EnvObject_TAG {
  hash_ptr numbers;       // interned key text -> WordNumber_ptr
  UStringMgr_ptr keys;    // the key texts
};

namespace {

// 2^31 - 1, so an accepted width fits both the int of the public functions and the uint32_t of a
// pair.
constexpr int kMaxWidth = 2147483647;

void word_number_mgr_init(WordNumberMgr_ptr self, TarvoEnv_ptr env);
void word_number_mgr_deinit(WordNumberMgr_ptr self);
void word_number_mgr_finalize(Object_ptr object, void* arg);

void word_number_mgr_init(WordNumberMgr_ptr self, TarvoEnv_ptr env) {
  env_object_init(ENV_OBJECT(self), env);
  self->numbers = new_assoc();
  self->keys = UStringMgr_create();
  // WordNumberMgr_destroy goes through Object_destroy, so this hook must be set for the table, the
  // keys and the object to be released.
  OBJECT(self)->finalize = word_number_mgr_finalize;
}

// Table callback used on teardown. The value is freed before the node because its pointer is read
// from the node.
assoc_retval free_word_number(void*, void* value, void*) {
  WordNumber_ptr w = (WordNumber_ptr)value;
  BigNumber_free_number(w->pair.value);
  MMfree(w);
  return ASSOC_DELETE;
}

// Word numbers go first, while the table can still be walked, then the table, and only then the
// strings that served as its keys. Every WordNumber_ptr handed out by this manager dangles
// afterwards.
void word_number_mgr_deinit(WordNumberMgr_ptr self) {
  clear_assoc_and_free_entries(self->numbers, free_word_number);
  free_assoc(self->numbers);
  UStringMgr_destroy(self->keys);
  env_object_deinit(ENV_OBJECT(self));
}

void word_number_mgr_finalize(Object_ptr object, void*) {
  word_number_mgr_deinit(WORD_NUMBER_MGR(object));
  MMfree(object);
}

// Interns a computed pair and consumes it: the existing word number of the
// same width and value, or a new one that takes over the pair's value.
WordNumber_ptr intern(WordNumberMgr_ptr self, WordNumberValue_ptr pair) {
  // The text holds both width and value, so equal values of different widths get different keys:
  // 15 is 0uh8_F at width 8 and 0uh4_F at width 4. It lives in a buffer that the next conversion
  // overwrites, so it is turned into a key at once.
  const char* text = WordNumber_Internal_value_to_based_string(pair->width, pair->value, 16, false);
  string_ptr key = UStringMgr_find_string(self->keys, text);
  WordNumber_ptr found = (WordNumber_ptr)find_assoc(self->numbers, key);
  if (found != nullptr) {
    // The duplicate's value is freed along with its pair. If the pair shares its value with the
    // interned number, only the pair goes, since freeing the value would destroy the number being
    // returned.
    if (found->pair.value != pair->value) WNV_free_WordNumberValue_intern(pair);
    else MMfree(pair);
    return found;
  }
  WordNumber_ptr w = (WordNumber_ptr)MMalloc(sizeof(WordNumber_TAG));
  // The value pointer moves into the new word number, so only the pair's own memory is freed next,
  // not the value.
  w->pair = *pair;
  MMfree(pair);
  insert_assoc(self->numbers, key, w);
  return w;
}

// A pair owns its value through a pointer, so a QNumber computed on the stack is moved into
// MMalloc memory by placement new.
BigNumber* heap(QNumber&& q) {
  void* mem = MMalloc(sizeof(QNumber));
  return new (mem) QNumber(std::move(q));
}

WordNumber_ptr intern_value(WordNumberMgr_ptr self, QNumber&& value, uint32_t width) {
  return intern(self, WordNumber_create_WordNumberValue_intern(heap(std::move(value)), width));
}

// Guards the functions that build patterns in a uint64_t: a width of 0 or above 64 would lead to a
// shift count outside 0 to 63, which is undefined.
void check_machine_width(int width) {
  if (width < 1 || width > 64) UTILS_UNREACHABLE();
}

// Letters of either case count from 10, so 'f' is 15: a digit in base 16, but not in base 10. An
// underscore is never a digit, so the parser has to strip it beforehand.
bool valid_digit(char c, int base) {
  int d;
  if (c >= '0' && c <= '9')
    d = c - '0';
  else if (c >= 'a' && c <= 'z')
    d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'Z')
    d = c - 'A' + 10;
  else
    return false;
  return d < base;
}

// Reads plain digits (no sign, no blanks) in `base`; false when the text is
// empty or holds anything else.
bool read_digits(const char* digits, int base, QNumber* out) {
  if (digits == nullptr || *digits == '\0') return false;
  for (const char* p = digits; *p != '\0'; ++p)
    if (!valid_digit(*p, base)) return false;
  // The conversion reports success as 0. It runs only on text already checked digit by digit, so
  // signs and blanks never reach it.
  return QNumber_integer_from_string(digits, base, out) == 0;
}

/* Parser buffers, shared by every call. */
char message[200];
// Kept between calls and only ever grown. As the buffers are shared, two parses must not run at
// the same time.
char* digit_buffer = nullptr;
size_t digit_buffer_size = 0;

// Formats a message quoting the constant's text; a text too long for the
// message buffer is quoted by its beginning followed by "...".
const char* quoted_message(const char* format, const char* text) {
  char quoted[150];
  // Space left for the quotation once the format without its "%s" and the final NUL are counted.
  // The 56-character format about invalid digits leaves 200 - 54 - 1 = 145: a text of up to 145
  // characters is quoted whole, a longer one as 142 characters plus "...".
  size_t room = sizeof(message) - (strlen(format) - 2) - 1;
  if (room > sizeof(quoted) - 1) room = sizeof(quoted) - 1;
  if (strlen(text) <= room) {
    snprintf(quoted, sizeof(quoted), "%s", text);
  } else {
    snprintf(quoted, sizeof(quoted), "%.*s...", (int)(room - 3), text);
  }
  snprintf(message, sizeof(message), format, quoted);
  return message;
}

// value <= 2^(width-1), for a non-negative value.
bool within_signed_magnitude(const QNumber& value, unsigned long width) {
  unsigned long exponent = 0;
  // Fitting in width - 1 bits means being below 2^(width-1), and the power-of-two test adds that
  // one value. At width 8, 127 passes the first test, 128 = 2^7 the second, and 129 neither.
  return BVQNumber_fits(value, width - 1) ||
         (BVQNumber_is_pow2(value, &exponent) && exponent == width - 1);
}

// Lets a failing branch report and return NULL in one expression. The message is a literal or the
// shared buffer, so the caller must not free it and should copy it if it has to outlast the next
// failed parse. A successful parse leaves *error unwritten.
WordNumber_ptr parse_error(const char** error, const char* msg) {
  if (error != nullptr) *error = msg;
  return nullptr;
}

}  // namespace

/* ----------------------------------------------------------- life cycle */

void WordNumber_init(TarvoEnv_ptr env) {
  TarvoEnv_set_value(env, ENV_WORD_NUMBER_MGR, WordNumberMgr_create(env));
}

// Ends the life of every word number of this environment, so whatever still holds one must be gone
// before this call.
void WordNumber_quit(TarvoEnv_ptr env) {
  WordNumberMgr_ptr mgr = WORD_NUMBER_MGR(TarvoEnv_remove_value(env, ENV_WORD_NUMBER_MGR));
  if (mgr != nullptr) WordNumberMgr_destroy(mgr);
}

WordNumberMgr_ptr WordNumberMgr_create(TarvoEnv_ptr env) {
  WordNumberMgr_ptr self = (WordNumberMgr_ptr)MMalloc(sizeof(WordNumberMgr_TAG));
  word_number_mgr_init(self, env);
  return self;
}

void WordNumberMgr_destroy(WordNumberMgr_ptr self) { Object_destroy(OBJECT(self), nullptr); }

int WordNumberMgr_max_width(void) { return kMaxWidth; }

/* -------------------------------------------------------------- creation */

WordNumber_ptr WordNumberMgr_integer_to_word_number(WordNumberMgr_ptr self, uint64_t value, int width) {
  if (width < 1) UTILS_UNREACHABLE();
  QNumber v = QNumber_make_number_from_unsigned_long_long(value);
  // Fitting is the caller's duty here: 255 is accepted at width 8, 256 is not. The string
  // functions below return NULL for a value that is too large.
  if (!BVQNumber_fits(v, (unsigned long)width)) UTILS_UNREACHABLE();
  return intern_value(self, std::move(v), (uint32_t)width);
}

WordNumber_ptr WordNumberMgr_signed_integer_to_word_number(WordNumberMgr_ptr self, int64_t value, int width) {
  check_machine_width(width);
  uint64_t pattern = (uint64_t)value;
  // Keeps the low bits of the two's complement pattern: -1 at width 8 becomes 255. There is no
  // range test, so 300 at width 8 becomes 44. Width 64 needs no mask, and shifting by 64 would be
  // undefined.
  if (width < 64) pattern &= (uint64_t(1) << width) - 1;
  return intern_value(self, QNumber_make_number_from_unsigned_long_long(pattern), (uint32_t)width);
}

WordNumber_ptr WordNumberMgr_max_unsigned_value(WordNumberMgr_ptr self, int width) {
  check_machine_width(width);
  // Width 64 is a case of its own because 1 << 64 is undefined; width 3 gives 8 - 1 = 7.
  return WordNumberMgr_integer_to_word_number(self, width == 64 ? UINT64_MAX : (uint64_t(1) << width) - 1, width);
}

WordNumber_ptr WordNumberMgr_max_signed_value(WordNumberMgr_ptr self, int width) {
  check_machine_width(width);
  // All bits below the sign bit: 127 at width 8, and 0 at width 1.
  return WordNumberMgr_integer_to_word_number(self, (uint64_t(1) << (width - 1)) - 1, width);
}

WordNumber_ptr WordNumberMgr_min_signed_value(WordNumberMgr_ptr self, int width) {
  check_machine_width(width);
  // Only the sign bit is set: the pattern 128 at width 8, which reads as -128.
  return WordNumberMgr_integer_to_word_number(self, uint64_t(1) << (width - 1), width);
}

WordNumber_ptr WordNumberMgr_string_to_word_number(WordNumberMgr_ptr self, const char* digits, int base) {
  uint64_t bits;
  // Only bases whose digits stand for a whole number of bits can derive a width from the digit
  // count, which rules out base 10.
  switch (base) {
    case 2: bits = 1; break;
    case 8: bits = 3; break;
    case 16: bits = 4; break;
    default: UTILS_UNREACHABLE();
  }
  QNumber v;
  if (!read_digits(digits, base, &v)) return nullptr;
  // Leading zeros count: "0F" in base 16 gives width 8 and value 15. The product is taken in 64
  // bits and compared with the limit before it is narrowed.
  uint64_t width = bits * strlen(digits);
  if (width > (uint64_t)kMaxWidth) return nullptr;
  return intern_value(self, std::move(v), (uint32_t)width);
}

WordNumber_ptr WordNumberMgr_sized_string_to_word_number(WordNumberMgr_ptr self, const char* digits, int base,
                                                         int width) {
  if (width < 1 || base < 2 || base > 36) UTILS_UNREACHABLE();
  QNumber v;
  if (!read_digits(digits, base, &v)) return nullptr;
  // Here leading zeros do not matter, only the value does: "00FF" in base 16 is accepted at width
  // 8, "100" is not.
  if (!BVQNumber_fits(v, (unsigned long)width)) return nullptr;
  return intern_value(self, std::move(v), (uint32_t)width);
}

// Nothing to do: a word number is already the single object for its width and value.
WordNumber_ptr WordNumberMgr_normalize_word_number(WordNumberMgr_ptr, WordNumber_ptr w) { return w; }

// Word constants: 0[s|u]<base letter>[width]_<digits with '_'>. Only decimal
// constants get the signed range test; in the other bases the digits are
// the bit pattern itself.
WordNumber_ptr WordNumberMgr_parsed_string_to_word_number(WordNumberMgr_ptr self, const char* text,
                                                          const char** error) {
  if (text == nullptr || text[0] == '\0') UTILS_UNREACHABLE();
  // The leading character is skipped without being looked at; the caller must pass text that
  // already has the shape of a word constant.
  const char* p = text + 1;
  bool is_signed = false;
  if (*p == 's') {
    is_signed = true;
    ++p;
  } else if (*p == 'u') {
    ++p;
  }
  int base;
  uint64_t bits_per_digit = 0;
  switch (*p) {
    case 'b': case 'B': base = 2; bits_per_digit = 1; break;
    case 'o': case 'O': base = 8; bits_per_digit = 3; break;
    case 'd': case 'D': base = 10; break;
    case 'h': case 'H': base = 16; bits_per_digit = 4; break;
    default: UTILS_UNREACHABLE();
  }
  // Dropping the flag exempts these bases from the signed range test below: 0sh8_FF is a valid
  // pattern, while 0sd8_255 is rejected.
  if (base != 10) is_signed = false;
  ++p;

  // A negative width marks a constant that gives none; it is then worked out from the digits.
  long width = -1;
  if (*p != '_') {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would look
    // like a bad width.
    errno = 0;
    width = strtol(p, &end, 10);
    if (errno == ERANGE || (width == 0 && end == p))
      return parse_error(error, "overflow or underflow in the width specifier of a Word constant");
    if (*end != '_') UTILS_UNREACHABLE();
    p = end;
  }
  ++p;  // the '_'

  size_t rest = strlen(p);
  // Sized for the text with its underscores plus the NUL, so the stripped copy always fits.
  if (rest + 1 > digit_buffer_size) {
    digit_buffer = (char*)MMrealloc(digit_buffer, rest + 1);
    digit_buffer_size = rest + 1;
  }
  size_t ndigits = 0;
  for (; *p != '\0'; ++p)
    if (*p != '_') digit_buffer[ndigits++] = *p;
  digit_buffer[ndigits] = '\0';

  if (width < 0) {
    if (base == 10) return parse_error(error, "decimal Word constant without width specifier");
    uint64_t w = bits_per_digit * ndigits;
    // A width beyond the limit is replaced by limit + 1, which the range test below rejects.
    // Underscores are already gone, so 0ub_1111_0000 gets width 8.
    width = w > (uint64_t)kMaxWidth ? (long)kMaxWidth + 1 : (long)w;
  }
  // Must come before the value tests, which rely on a width of at least 1. It also catches an
  // explicit width of 0 and a constant such as 0ub_ without digits, whose derived width is 0.
  if (width < 1 || width > kMaxWidth) {
    snprintf(message, sizeof(message), "width of a Word constant is out of range 1..%i", kMaxWidth);
    return parse_error(error, message);
  }

  QNumber value;
  if (!read_digits(digit_buffer, base, &value))
    return parse_error(error, quoted_message("digits of the Word constant %s are not valid in its base", text));
  if (!BVQNumber_fits(value, (unsigned long)width))
    return parse_error(error, quoted_message("value of a Word constant %s is outside of its width", text));
  // 2^(width-1) itself is accepted so that a unary minus can make the most
  // negative number. Tested on the bits of the value: building 2^(width-1)
  // would cost memory in the width, not in the length of the constant.
  if (is_signed && !within_signed_magnitude(value, (unsigned long)width))
    return parse_error(error,
                       quoted_message("value of a decimal Signed Word constant %s is outside of its width", text));
  // Neither sign letter nor base is kept, so 0sd8_5, 0ud8_5 and 0uh8_05 all return the same
  // object.
  return intern_value(self, std::move(value), (uint32_t)width);
}

/* ------------------------------------------------------------- operators */

namespace {
WordNumberValue_cptr pair_of(WordNumber_ptr w) { return WordNumber_get_value_pair(w); }
}  // namespace

// The operator macros share one scheme: the evaluator reads the operands and returns a new pair,
// which intern consumes. A result that already exists therefore comes back as the existing
// pointer.
#define WN_UNARY(name, eval)                                            \
  WordNumber_ptr name(WordNumberMgr_ptr self, WordNumber_ptr a) {       \
    return intern(self, eval(pair_of(a)));                              \
  }
// Adds no checks of its own, so a zero divisor must be ruled out before the division and remainder
// functions are called.
#define WN_BINARY(name, eval)                                                     \
  WordNumber_ptr name(WordNumberMgr_ptr self, WordNumber_ptr a, WordNumber_ptr b) { \
    return intern(self, eval(pair_of(a), pair_of(b)));                            \
  }
#define WN_COUNT(name, eval)                                                \
  WordNumber_ptr name(WordNumberMgr_ptr self, WordNumber_ptr a, int n) {    \
    return intern(self, eval(pair_of(a), n));                               \
  }

// iff uses the xnor evaluator because bitwise equivalence is the same operation: 1100 and 1010
// give 1001. Concatenation and the extensions intern their result at a larger width than the first
// operand's.
WN_UNARY(WordNumberMgr_unary_minus, WordNumber_evaluate_unary_minus)
WN_UNARY(WordNumberMgr_not, WordNumber_evaluate_not)
WN_BINARY(WordNumberMgr_plus, WordNumber_evaluate_plus)
WN_BINARY(WordNumberMgr_minus, WordNumber_evaluate_minus)
WN_BINARY(WordNumberMgr_times, WordNumber_evaluate_mul)
WN_BINARY(WordNumberMgr_unsigned_divide, WordNumber_evaluate_udiv)
WN_BINARY(WordNumberMgr_unsigned_mod, WordNumber_evaluate_urem)
WN_BINARY(WordNumberMgr_signed_divide, WordNumber_evaluate_sdiv)
WN_BINARY(WordNumberMgr_signed_mod, WordNumber_evaluate_srem)
WN_BINARY(WordNumberMgr_and, WordNumber_evaluate_and)
WN_BINARY(WordNumberMgr_or, WordNumber_evaluate_or)
WN_BINARY(WordNumberMgr_xor, WordNumber_evaluate_xor)
WN_BINARY(WordNumberMgr_xnor, WordNumber_evaluate_xnor)
WN_BINARY(WordNumberMgr_iff, WordNumber_evaluate_xnor)
WN_BINARY(WordNumberMgr_implies, WordNumber_evaluate_implies)
WN_BINARY(WordNumberMgr_concatenate, WordNumber_evaluate_concat)
WN_COUNT(WordNumberMgr_left_shift, WordNumber_evaluate_left_shift)
WN_COUNT(WordNumberMgr_unsigned_right_shift, WordNumber_evaluate_uright_shift)
WN_COUNT(WordNumberMgr_signed_right_shift, WordNumber_evaluate_sright_shift)
WN_COUNT(WordNumberMgr_left_rotate, WordNumber_evaluate_left_rotate)
WN_COUNT(WordNumberMgr_right_rotate, WordNumber_evaluate_right_rotate)
WN_COUNT(WordNumberMgr_signed_extend, WordNumber_evaluate_signed_extend)
WN_COUNT(WordNumberMgr_unsigned_extend, WordNumber_evaluate_unsigned_extend)

WordNumber_ptr WordNumberMgr_bit_select(WordNumberMgr_ptr self, WordNumber_ptr a, int high, int low) {
  // The result is interned at its own width: bits 7 down to 4 of 0uh8_A5 give 0uh4_A. The caller
  // must ensure low <= high < width, as nothing is checked here.
  return intern(self, WordNumber_evaluate_select(pair_of(a), high, low));
}
