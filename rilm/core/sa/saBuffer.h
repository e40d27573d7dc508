// Bounded text formatting of the safety layer. Names, paths and messages
// live in buffers of a fixed size (1024 bytes as a rule); a text that does
// not fit, or a formatting failure, ends the program with status 5 after
// naming the place that asked for it.
#pragma once

#include <cstddef>

// Formats into `buf` (of `size` bytes). On a formatting error prints
// "<file>:<line>:<func>: Error in buffer writing", on a text of `size`
// bytes or more "<file>:<line>:<func>: String buffer overflow", both on the
// standard error stream, and exits with status 5.
void sa_buffer_printf(const char* file, int line, const char* func, char* buf, size_t size, const char* fmt, ...)
    __attribute__((format(printf, 6, 7)));

#define SA_BUFFER_PRINTF(buf, size, ...) sa_buffer_printf(__FILE__, __LINE__, __func__, (buf), (size), __VA_ARGS__)

// Copies at most size - 1 bytes of `text` into `buf` and terminates it.
void sa_buffer_copy(char* buf, size_t size, const char* text);
