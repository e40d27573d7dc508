// Heap integers for the word-number code. A BigNumber handle is the address
// of a heap QNumber; every operation returns a new handle that the caller
// releases with BigNumber_free_number. Bit operations follow the infinite
// two's-complement reading of BVQNumber.
#pragma once

struct QNumber;
typedef QNumber BigNumber;

BigNumber* BigNumber_make_number_from_long(long n);
BigNumber* BigNumber_make_number_from_unsigned_long_long(unsigned long long n);
BigNumber* BigNumber_copy(const BigNumber* n);
void BigNumber_free_number(BigNumber* n);

BigNumber* BigNumber_plus(const BigNumber* a, const BigNumber* b);
BigNumber* BigNumber_minus(const BigNumber* a, const BigNumber* b);
BigNumber* BigNumber_multiplication(const BigNumber* a, const BigNumber* b);
// Quotient and remainder of a by b (b != 0) stored into the existing q and r.
// Both operands small: truncated quotient; otherwise floor division.
void BigNumber_divmod(const BigNumber* a, const BigNumber* b, BigNumber* q, BigNumber* r);

BigNumber* BigNumber_pow2(int width);
BigNumber* BigNumber_max_unsigned_int(int width);  // 2^width - 1

BigNumber* BigNumber_twos_complement(const BigNumber* n, int width);
BigNumber* BigNumber_bit_complement(const BigNumber* n);
BigNumber* BigNumber_bit_and(const BigNumber* a, const BigNumber* b);
BigNumber* BigNumber_bit_or(const BigNumber* a, const BigNumber* b);
BigNumber* BigNumber_bit_xor(const BigNumber* a, const BigNumber* b);
BigNumber* BigNumber_bit_left_shift(const BigNumber* n, int bits);
BigNumber* BigNumber_bit_right_shift(const BigNumber* n, int bits);

void BigNumber_set_bit(BigNumber* n, int bit, bool value);
bool BigNumber_test_bit(const BigNumber* n, int bit);
bool BigNumber_does_integer_fit_into_number_of_bits(const BigNumber* n, int width);

bool BigNumber_less_than(const BigNumber* a, const BigNumber* b);
bool BigNumber_equal(const BigNumber* a, const BigNumber* b);
bool BigNumber_identity(const BigNumber* a, const BigNumber* b);

// The value as an unsigned 64-bit integer: a small number gives its 64-bit
// pattern; a GMP-form number succeeds only when it lies in 0 .. 2^64 - 1.
bool BigNumber_to_unsigned_long_long(const BigNumber* n, unsigned long long* out);
// New MMalloc'ed text of the number in `base` (upper-case letters).
char* BigNumber_print_as_number(const BigNumber* n, int base);
// Reads the integer `text` in `base` into the existing number: 1 on
// success, 0 on failure (number unchanged).
int BigNumber_assign_number_from_string(const char* text, void* unused, int base, BigNumber* number);
