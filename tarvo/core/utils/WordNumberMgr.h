// The word-number manager: creates, interns and owns every WordNumber of
// an environment (key "+$_word_number_mgr"). One object exists per (width,
// value), keyed by its unsigned hexadecimal text (e.g. 0uh8_FF) interned in
// the manager's own string table, so word numbers compare by pointer. It
// parses the word constants of models and evaluates the word operators for
// constant folding; every word number stays valid until the manager dies.
//
// Life cycle: WordNumber_init (core start-up, after the node package)
// creates it and stores it in the environment; WordNumber_quit removes and
// destroys it, freeing every word number.
#pragma once

#include <cstdint>

#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/WordNumber.h"

typedef struct WordNumberMgr_TAG* WordNumberMgr_ptr;

#define WORD_NUMBER_MGR(x) ((WordNumberMgr_ptr)(x))

void WordNumber_init(TarvoEnv_ptr env);
void WordNumber_quit(TarvoEnv_ptr env);

WordNumberMgr_ptr WordNumberMgr_create(TarvoEnv_ptr env);
void WordNumberMgr_destroy(WordNumberMgr_ptr self);

// 2147483647.
int WordNumberMgr_max_width(void);

/* ---------------------------------------------------------- creation */

// A word constant of the model language: "0", an optional "s" or "u", a
// base letter (b, o, d, h in either case), an optional decimal width, "_"
// and digits that may contain "_". On an error returns NULL and, when
// `error` is not NULL, points it to the message (a buffer shared by all
// calls, valid until the next one).
WordNumber_ptr WordNumberMgr_parsed_string_to_word_number(WordNumberMgr_ptr self, const char* text,
                                                          const char** error);
// `value` with that width; the value must fit (it is not reduced).
WordNumber_ptr WordNumberMgr_integer_to_word_number(WordNumberMgr_ptr self, uint64_t value, int width);
// The two's complement pattern of `value` cut to `width` (1 to 64) bits.
WordNumber_ptr WordNumberMgr_signed_integer_to_word_number(WordNumberMgr_ptr self, int64_t value, int width);
// Widths 1 to 64: all ones, 2^(width-1) - 1 and the pattern 2^(width-1).
WordNumber_ptr WordNumberMgr_max_unsigned_value(WordNumberMgr_ptr self, int width);
WordNumber_ptr WordNumberMgr_max_signed_value(WordNumberMgr_ptr self, int width);
WordNumber_ptr WordNumberMgr_min_signed_value(WordNumberMgr_ptr self, int width);
// Digits in base 2, 8 or 16; the width is 1, 3 or 4 bits per digit. NULL
// for a NULL text or digits that are not a number in the base.
WordNumber_ptr WordNumberMgr_string_to_word_number(WordNumberMgr_ptr self, const char* digits, int base);
// Digits in `base` with the given width; NULL when the digits are not a
// number in the base or the value does not fit the width.
WordNumber_ptr WordNumberMgr_sized_string_to_word_number(WordNumberMgr_ptr self, const char* digits, int base,
                                                         int width);
// Word numbers are unique already: the argument itself.
WordNumber_ptr WordNumberMgr_normalize_word_number(WordNumberMgr_ptr self, WordNumber_ptr w);

/* ---------------------------------------------------------- operators */

// Each evaluates the pair operation of the same name (WordNumber.h) and
// interns the result.
WordNumber_ptr WordNumberMgr_unary_minus(WordNumberMgr_ptr self, WordNumber_ptr a);
WordNumber_ptr WordNumberMgr_plus(WordNumberMgr_ptr self, WordNumber_ptr a, WordNumber_ptr b);
WordNumber_ptr WordNumberMgr_minus(WordNumberMgr_ptr self, WordNumber_ptr a, WordNumber_ptr b);
WordNumber_ptr WordNumberMgr_times(WordNumberMgr_ptr self, WordNumber_ptr a, WordNumber_ptr b);
WordNumber_ptr WordNumberMgr_unsigned_divide(WordNumberMgr_ptr self, WordNumber_ptr a, WordNumber_ptr b);
WordNumber_ptr WordNumberMgr_unsigned_mod(WordNumberMgr_ptr self, WordNumber_ptr a, WordNumber_ptr b);
WordNumber_ptr WordNumberMgr_signed_divide(WordNumberMgr_ptr self, WordNumber_ptr a, WordNumber_ptr b);
WordNumber_ptr WordNumberMgr_signed_mod(WordNumberMgr_ptr self, WordNumber_ptr a, WordNumber_ptr b);
WordNumber_ptr WordNumberMgr_not(WordNumberMgr_ptr self, WordNumber_ptr a);
WordNumber_ptr WordNumberMgr_and(WordNumberMgr_ptr self, WordNumber_ptr a, WordNumber_ptr b);
WordNumber_ptr WordNumberMgr_or(WordNumberMgr_ptr self, WordNumber_ptr a, WordNumber_ptr b);
WordNumber_ptr WordNumberMgr_xor(WordNumberMgr_ptr self, WordNumber_ptr a, WordNumber_ptr b);
WordNumber_ptr WordNumberMgr_xnor(WordNumberMgr_ptr self, WordNumber_ptr a, WordNumber_ptr b);
WordNumber_ptr WordNumberMgr_iff(WordNumberMgr_ptr self, WordNumber_ptr a, WordNumber_ptr b);
WordNumber_ptr WordNumberMgr_implies(WordNumberMgr_ptr self, WordNumber_ptr a, WordNumber_ptr b);
WordNumber_ptr WordNumberMgr_concatenate(WordNumberMgr_ptr self, WordNumber_ptr a, WordNumber_ptr b);
WordNumber_ptr WordNumberMgr_bit_select(WordNumberMgr_ptr self, WordNumber_ptr a, int high, int low);
WordNumber_ptr WordNumberMgr_left_shift(WordNumberMgr_ptr self, WordNumber_ptr a, int n);
WordNumber_ptr WordNumberMgr_unsigned_right_shift(WordNumberMgr_ptr self, WordNumber_ptr a, int n);
WordNumber_ptr WordNumberMgr_signed_right_shift(WordNumberMgr_ptr self, WordNumber_ptr a, int n);
WordNumber_ptr WordNumberMgr_left_rotate(WordNumberMgr_ptr self, WordNumber_ptr a, int n);
WordNumber_ptr WordNumberMgr_right_rotate(WordNumberMgr_ptr self, WordNumber_ptr a, int n);
WordNumber_ptr WordNumberMgr_signed_extend(WordNumberMgr_ptr self, WordNumber_ptr a, int n);
WordNumber_ptr WordNumberMgr_unsigned_extend(WordNumberMgr_ptr self, WordNumber_ptr a, int n);
