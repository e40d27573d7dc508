// IEEE 754 binary32 and binary64 arithmetic in software, on bit patterns.
// The rounding direction is an argument of every rounding operation (codes
// below, read as a signed byte); exceptions are ORed into one process-wide
// flag byte that only callers clear. Invalid operations give the default NaN
// (sign 1, exponent all ones, fraction 1); tininess is detected after
// rounding unless float_detect_tininess is 1.
#pragma once

#include <cstdint>

namespace trux {
namespace swflt {

using float32 = uint32_t;
using float64 = uint64_t;

// Rounding codes.
enum : int {
    float_round_nearest_even = 0,
    float_round_down = 1,  // toward -infinity
    float_round_up = 2,    // toward +infinity
    float_round_to_zero = 3,
};

// Exception flag bits.
enum : signed char {
    float_flag_invalid = 0x01,
    float_flag_divbyzero = 0x04,
    float_flag_overflow = 0x08,
    float_flag_underflow = 0x10,
    float_flag_inexact = 0x20,
};

extern signed char float_exception_flags;
extern signed char float_detect_tininess;
void float_raise(signed char flags);

float32 float32_add(float32 a, float32 b, int mode);
float32 float32_sub(float32 a, float32 b, int mode);
float32 float32_mul(float32 a, float32 b, int mode);
float32 float32_div(float32 a, float32 b, int mode);
float32 float32_rem(float32 a, float32 b, int mode);
float32 float32_sqrt(float32 a, int mode);
float32 float32_round_to_int(float32 a, signed char mode);
float64 float32_to_float64(float32 a);
float32 float64_to_float32(float64 a, int mode);

bool float32_eq(float32 a, float32 b);
bool float32_eq_signaling(float32 a, float32 b);
bool float32_le(float32 a, float32 b);
bool float32_lt(float32 a, float32 b);
bool float32_le_quiet(float32 a, float32 b);
bool float32_lt_quiet(float32 a, float32 b);

bool float32_is_nan(float32 a);
bool float32_is_signaling_nan(float32 a);
bool float32_is_inf(float32 a);
bool float32_is_zero(float32 a);
bool float32_is_subnormal(float32 a);
int float32_sign(float32 a);
float32 float32_set_sign(float32 a, char s);
float32 float32_negate(float32 a);
float32 float32_make_nan();
float32 float32_make_inf();

float64 float64_add(float64 a, float64 b, int mode);
float64 float64_sub(float64 a, float64 b, int mode);
float64 float64_mul(float64 a, float64 b, int mode);
float64 float64_div(float64 a, float64 b, int mode);
float64 float64_rem(float64 a, float64 b, int mode);
float64 float64_sqrt(float64 a, int mode);
float64 float64_round_to_int(float64 a, signed char mode);

bool float64_eq(float64 a, float64 b);
bool float64_eq_signaling(float64 a, float64 b);
bool float64_le(float64 a, float64 b);
bool float64_lt(float64 a, float64 b);
bool float64_le_quiet(float64 a, float64 b);
bool float64_lt_quiet(float64 a, float64 b);

bool float64_is_nan(float64 a);
bool float64_is_signaling_nan(float64 a);
bool float64_is_inf(float64 a);
bool float64_is_zero(float64 a);
bool float64_is_subnormal(float64 a);
int float64_sign(float64 a);
float64 float64_set_sign(float64 a, char s);
float64 float64_negate(float64 a);
float64 float64_make_nan();
float64 float64_make_inf();

} // namespace swflt
} // namespace trux
