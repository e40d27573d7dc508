// Loopback codes and file-name templates.
#include "tarvo/core/utils/bmcUtils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tarvo/core/utils/utils.h"

namespace {

// A decimal number starts here (after the blanks and the optional sign the
// parser skips too); the parser alone would take an empty or blank text for 0.
bool starts_with_number(const char* s) {
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\v' || *s == '\f' || *s == '\r') ++s;
  // One sign at most is skipped and a digit must follow, so "-3" and "+5" pass while "-" and "--3"
  // do not.
  if (*s == '-' || *s == '+') ++s;
  return *s >= '0' && *s <= '9';
}

}  // namespace

int Bmc_Utils_GetNoLoopback(void) { return BMC_NO_LOOPBACK; }
int Bmc_Utils_GetAllLoopbacks(void) { return BMC_ALL_LOOPBACKS; }
const char* Bmc_Utils_GetAllLoopbacksString(void) { return "*"; }
bool Bmc_Utils_IsNoLoopback(int l) { return l == BMC_NO_LOOPBACK; }
bool Bmc_Utils_IsAllLoopbacks(int l) { return l == BMC_ALL_LOOPBACKS; }
// Any number other than the two codes counts as single, negative ones included; the range is
// checked in Bmc_Utils_Check_k_l.
bool Bmc_Utils_IsSingleLoopback(int l) { return l != BMC_NO_LOOPBACK && l != BMC_ALL_LOOPBACKS; }
bool Bmc_Utils_IsNoLoopbackString(const char* str) { return str != nullptr && strcmp(str, "X") == 0; }
bool Bmc_Utils_IsAllLoopbacksString(const char* str) {
  return str != nullptr && strcmp(str, "*") == 0;
}

// Callers have to look at *result to detect a failure, because the returned number does not show
// it: NULL and an empty text both return 0, which is also a valid loop. A number that happens to
// equal one of the two codes is refused, so the codes can be given only as "X" and "*".
int Bmc_Utils_ConvertLoopFromString(const char* strValue, Outcome* result) {
  Outcome outcome = OUTCOME_SUCCESS;
  int value = 0;
  if (strValue == nullptr) {
    outcome = OUTCOME_GENERIC_ERROR;
  } else if (Bmc_Utils_IsAllLoopbacksString(strValue)) {
    value = BMC_ALL_LOOPBACKS;
  } else if (Bmc_Utils_IsNoLoopbackString(strValue)) {
    value = BMC_NO_LOOPBACK;
  } else if (!starts_with_number(strValue) || util_str2int(strValue, &value) != 0 ||
             !Bmc_Utils_IsSingleLoopback(value)) {
    outcome = OUTCOME_GENERIC_ERROR;
  }
  if (result != nullptr) *result = outcome;
  return value;
}

void Bmc_Utils_ConvertLoopFromInteger(int iLoopback, char* szLoopback, int bufsize) {
  szLoopback[bufsize - 1] = '\0';
  // With a 16-byte buffer the limit is 14, which leaves 13 characters of text; the longest 32-bit
  // number, -2147483648, needs 11. A buffer of 4 bytes is the smallest that takes "*" or "X".
  const int limit = bufsize - 2;
  int n;
  if (Bmc_Utils_IsAllLoopbacks(iLoopback)) n = snprintf(szLoopback, (size_t)limit, "*");
  else if (Bmc_Utils_IsNoLoopback(iLoopback)) n = snprintf(szLoopback, (size_t)limit, "X");
  else n = snprintf(szLoopback, (size_t)limit, "%d", iLoopback);
  if (n < 0) {
    fprintf(stderr, "%s:%d:%s: Error in buffer writing", "bmcUtils", __LINE__, __func__);
    exit(5);
  }
  // snprintf returns the length it wanted to write, so reaching the limit means the text was cut;
  // the program ends rather than pass on a wrong loop number.
  if (n >= limit) {
    fprintf(stderr, "%s:%d:%s: String buffer overflow", "bmcUtils", __LINE__, __func__);
    exit(5);
  }
}

int Bmc_Utils_RelLoop2AbsLoop(int loop, int k) {
  // A negative loop counts back from the bound: -3 with k = 10 becomes 7. The codes are excluded
  // first so that k is never added to them. The result is not range-checked; -12 with k = 10 gives
  // -2.
  if (!Bmc_Utils_IsSingleLoopback(loop) || loop >= 0) return loop;
  return loop + k;
}

Outcome Bmc_Utils_Check_k_l(int k, int l) {
  if (k < 0) return OUTCOME_GENERIC_ERROR;
  // Both codes fit any non-negative k. A single loop must lie in 0 to k - 1, so with k = 0 none is
  // accepted, and a relative one has to go through Bmc_Utils_RelLoop2AbsLoop first.
  if (!Bmc_Utils_IsSingleLoopback(l)) return OUTCOME_SUCCESS;
  return l >= 0 && l < k ? OUTCOME_SUCCESS : OUTCOME_GENERIC_ERROR;
}

int Bmc_Utils_GetSuccTime(int time, int k, int l) {
  // With a loop, time k stands for the same state as l, so the step back is taken from k - 1: for
  // k = 5 and l = 2, 3 leads to 4 and 4 to 2. Without one, 4 leads to 5, and 5 yields the
  // no-loopback code.
  const int limit = Bmc_Utils_IsNoLoopback(l) ? k : k - 1;
  return time < limit ? time + 1 : l;
}

// Expansion runs in a work buffer sized for the worst case of each macro (every
// occurrence replaced by a 255-character value), so a long template or many
// long values can never overrun; only the final copy is bounded by dest.
bool Bmc_Utils_ExpandMacrosInFilename(const char* filename_to_be_expanded,
                                      const SubstString* table, int table_len,
                                      char* filename_expanded, size_t buf_len) {
  std::vector<char> work(filename_to_be_expanded, filename_to_be_expanded + strlen(filename_to_be_expanded) + 1);
  // Entries are applied in table order to the result so far, so text inserted by one entry is
  // visible to the later ones.
  for (int i = 0; i < table_len; ++i) {
    const size_t pat_len = strlen(table[i].symbol);
    // An empty symbol matches at every position without moving forward, so the counting loop below
    // would never end.
    if (pat_len == 0) continue;
    size_t occurrences = 0;
    for (const char* p = strstr(work.data(), table[i].symbol); p != nullptr;
         p = strstr(p + pat_len, table[i].symbol)) {
      occurrences += 1;
    }
    if (occurrences == 0) continue;
    work.resize(strlen(work.data()) + occurrences * 255 + 1);
    apply_string_macro_expansion(&table[i], work.data(), work.size());
  }
  const size_t len = strlen(work.data());
  if (buf_len == 0) return false;
  // The terminator needs a byte too, so 8 bytes hold at most 7 characters. A longer name yields an
  // empty string and false, never a shortened name.
  if (len >= buf_len) {
    filename_expanded[0] = '\0';
    return false;
  }
  memcpy(filename_expanded, work.data(), len + 1);
  return true;
}

bool Bmc_Utils_ExpandDumpFilename(const char* input_file, const char* fname_template, int k, int loop,
                                  int prop_index, char* dest, size_t capacity) {
  const char* input = input_file != nullptr ? input_file : "";
  std::vector<char> stripped(strlen(input) + 1);
  Utils_StripPathNoExtension(input, stripped.data());
  char loop_text[16];
  Bmc_Utils_ConvertLoopFromInteger(loop, loop_text, (int)sizeof(loop_text));
  // "@@" is parked on byte 0x01 first so that the other macros never see it.
  const char parked[2] = {1, 0};
  auto text = [](const char* sym, const char* value) {
    SubstString s{};
    s.symbol = sym;
    s.type = SubstValueType::sv_string;
    // Only the pointer is stored, so the input, stripped and loop_text must outlive the expansion.
    s.value.string = value;
    s.format = "%s";
    return s;
  };
  auto number = [](const char* sym, int value) {
    SubstString s{};
    s.symbol = sym;
    s.type = SubstValueType::sv_integer;
    s.value.integer = value;
    s.format = "%d";
    return s;
  };
  // The order is essential. "@@k" first becomes the parked byte followed by "k", which "@k" no
  // longer matches, and the last entry turns it into "@k". If "@@" came later, the number would be
  // inserted after the first "@".
  const SubstString macros[7] = {text("@@", parked),
                                 text("@F", input),
                                 text("@f", stripped.data()),
                                 number("@k", k),
                                 text("@l", loop_text),
                                 prop_index == -1 ? text("@n", "undef") : number("@n", prop_index),
                                 text(parked, "@")};
  // Checked before the expansion because the failure branch writes dest[0], which needs at least
  // one byte.
  if (capacity == 0) return false;
  if (!Bmc_Utils_ExpandMacrosInFilename(fname_template, macros, 7, dest, capacity)) {
    dest[0] = '\0';
    return false;
  }
  return true;
}
