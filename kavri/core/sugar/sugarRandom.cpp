// Random PSL formulas (see sugarRandom.h).
#include "kavri/core/sugar/sugarRandom.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Scales rand() to a fraction and cuts off the decimals: for n = 10 a fraction of 0.57 gives 5.
int SugarRand(int n) { return (int)((double)rand() / 2147483647.0 * n); }

namespace {

std::string gen(int depth, int b, int kind);

std::string leaf(int b, int kind)
{
  if (kind < 0) {
    // One value beyond the propositions stands for the constant. With b = 3, the draws 0 to 2 give
    // p0 to p2 and 3 gives TRUE.
    const int d = SugarRand(b + 1);
    return d == b ? "TRUE" : "p" + std::to_string(d);
  }
  const int f = SugarRand(2);
  const int d = SugarRand(b + 1);
  if (d == b) return f == 1 ? "TRUE" : "FALSE";
  return std::string(f == 0 ? "!" : "") + "p" + std::to_string(d);
}

std::string property(int depth, int b, int kind)
{
  // Must come before the split below, which needs a depth of at least 3 to share out.
  if (depth == 2) return "X!(" + gen(1, b, kind) + ")";
  if (SugarRand(3) < 2) {
    const int d = SugarRand(10);
    // The operand depths add up to depth - 1. For depth 5, e runs from 0 to 2 and gives the pairs
    // 1 and 3, 2 and 2, 3 and 1.
    const int e = SugarRand(depth - 2);
    // Draws 0 to 7 join two properties. Draw 8 puts a SERE before a property, and 9 a SERE on both
    // sides, so the kinds follow the operator.
    const std::string L = gen(e + 1, b, d < 8 ? 1 : 0);
    const std::string R = gen(depth - e - 2, b, d < 9 ? 1 : 0);
    switch (d) {
      case 0: case 1: return "[(" + L + ")U(" + R + ")]";
      // L released by R, as the reader has no release operator.
      case 2: case 3: return "!([(!(" + L + "))U(!(" + R + "))])";
      case 4: case 5: return "(" + L + ")||(" + R + ")";
      case 6: case 7: return "(" + L + ")&&(" + R + ")";
      case 8: return "{" + L + "}(" + R + ")";
      default: {
        const char* m = SugarRand(2) != 0 ? "-" : "=";
        return "{" + L + "}|" + m + ">{" + R + "}!";
      }
    }
  }
  const int d = SugarRand(6);
  if (d <= 2) return "X!(" + gen(depth - 1, b, kind) + ")";
  const char* op = d == 3 ? "always" : d == 4 ? "eventually!" : "never";
  return std::string(op) + "{" + gen(depth - 1, b, 0) + "}";
}

std::string sere(int depth, int b)
{
  if (depth == 2 && SugarRand(5) == 1) {
    const int d = SugarRand(7) + 1;
    const int e = SugarRand(8);
    std::string count;
    // With d = 2 and e = 3 the count is "0:5", "2:5" or "2:inf"; an e of 0 gives the plain count
    // "2". The lower bound thus does not exceed the upper one.
    if (e == 0) {
      count = std::to_string(d);
    } else {
      const int g = SugarRand(4);
      if (g == 3) count = std::to_string(d) + ":inf";
      else if (g >= 1) count = std::to_string(d) + ":" + std::to_string(d + e);
      else count = "0:" + std::to_string(d + e);
    }
    const char* op = SugarRand(2) == 0 ? "=" : "->";
    // Kind -1 asks for an operand that is a plain proposition or TRUE, never negated.
    return gen(1, b, -1) + "[" + op + count + "]";
  }
  const int d = SugarRand(10);
  if (d < 8) {
    const int e = SugarRand(depth);
    const std::string L = gen(e, b, 0), R = gen(depth - e, b, 0);
    switch (d) {
      case 0: case 1: case 2: case 3: return L + ";" + R;
      case 4: return "{" + L + "}:{" + R + "}";
      case 5: return "{" + L + "}&&{" + R + "}";
      case 6: return "{" + L + "}|{" + R + "}";
      default: return "{" + L + "}&{" + R + "}";
    }
  }
  std::string body = "{" + gen(depth - 1, b, 0) + "}";
  if (SugarRand(3) != 0) return body + (SugarRand(2) != 0 ? "[*]" : "[+]");
  const int e = SugarRand(8), f = SugarRand(8);
  if (f == 0) return body + "[*" + std::to_string(e) + "]";
  const int g = SugarRand(4);
  if (g == 3) return body + "[*" + std::to_string(e) + ":inf]";
  if (g >= 1) return body + "[*" + std::to_string(e) + ":" + std::to_string(e + f) + "]";
  return body + "[*0:" + std::to_string(e + f) + "]";
}

// Entry of the mutual recursion: depths below 2 end in a leaf, and larger ones go to sere for kind
// 0 or to property otherwise.
std::string gen(int depth, int b, int kind)
{
  if (depth < 2) return leaf(b, kind);
  return kind != 0 ? property(depth, b, kind) : sere(depth, b);
}

}  // namespace

// The copy is needed because the std::string dies at the end of the statement.
char* Sugar_FormulaRandom(int depth, int props, int kind) { return strdup(gen(depth, props, kind).c_str()); }
