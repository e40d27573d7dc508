/*
 * Formats or copies text into fixed buffers under two policies: the formatter ends the program
 * when the text does not fit, the copier cuts it.
 */
#include "rilm/core/sa/saBuffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void sa_buffer_printf(const char* file, int line, const char* func, char* buf, size_t size, const char* fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  const int n = vsnprintf(buf, size, fmt, args);
  va_end(args);
  if (n < 0) {
    fflush(stdout);
    fprintf(stderr, "%s:%d:%s: Error in buffer writing\n", file, line, func);
    exit(5);
  }
  // vsnprintf returns the full length without the terminator, so n equal to size is already one
  // byte too many.
  if ((size_t)n >= size) {
    fflush(stdout);
    fprintf(stderr, "%s:%d:%s: String buffer overflow\n", file, line, func);
    exit(5);
  }
}

void sa_buffer_copy(char* buf, size_t size, const char* text)
{
  if (size == 0) return;
  // A null text is copied as an empty one.
  if (text == nullptr) text = "";
  size_t n = strlen(text);
  if (n >= size) n = size - 1;
  memcpy(buf, text, n);
  buf[n] = '\0';
}
