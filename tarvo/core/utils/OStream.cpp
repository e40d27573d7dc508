// OStream: indentation-aware printing and the "%N" conversion. The format is
// walked one conversion at a time; each ordinary conversion is handed to the
// C library with exactly the argument type its specification asks for.
#include "tarvo/core/utils/OStream.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/utils/utils.h"

// State of one stream. OStream_nvprintf does the formatted writing for all the print calls and is
// where the indentation is applied.
struct OStream_TAG {
  // NULL discards output; OStream_destroy and OStream_set_stream close it unless it is stdout or
  // stderr.
  FILE* stream;
  int indent;
  // When false, indentation is written at most once per print call, not after each newline of the
  // format.
  bool split_newlines;
  // Survives between calls, so a line may be built from several prints and is indented once.
  bool at_line_start;
};

namespace {

// The master printer's sprinter, registered with the first master printer.
UtilsIO_node_sprinter g_master_printer_sprinter = nullptr;

// Prints through the master printer; without one (a misuse) the node's
// address is shown rather than nothing.
char* default_node_sprinter(MasterPrinter_ptr printer, void* node) {
  if (printer != nullptr && g_master_printer_sprinter != nullptr)
    return g_master_printer_sprinter(printer, node);
  char buf[64];
  snprintf(buf, sizeof buf, "<node %p>", node);
  // The text must come from malloc, because walk_format releases it with free.
  return strdup(buf);
}

// Never NULL, since the setter replaces NULL with the default; walk_format calls it without a
// test.
UtilsIO_node_sprinter g_node_sprinter = default_node_sprinter;

// Closing rule: flush, then close unless the FILE is stdout or stderr.
void release_file(FILE* f) {
  if (f == nullptr) return;
  fflush(f);
  if (f != stdout && f != stderr) fclose(f);
}

// Formats one ordinary conversion (spec is NUL-terminated) with the next
// argument of its class, appending the text to out.
void format_one(std::string& out, const char* spec, UtilsIOArgClass cls, va_list* ap) {
  // The va_list comes by pointer so that the caller's walk moves on past the argument taken here.
  char small[256];
  int n = 0;
  auto emit = [&](auto value) {
    // snprintf returns the full length without the NUL. A 300-character result does not fit in 256
    // bytes, so it is formatted again into 301 bytes and 300 are appended.
    n = snprintf(small, sizeof small, spec, value);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
      out.append(small, n);
    } else {
      std::string big(n + 1, '\0');
      snprintf(big.data(), big.size(), spec, value);
      out.append(big.data(), n);
    }
  };
  switch (cls) {
    case UTILSIO_INT: emit(va_arg(*ap, int)); break;
    // Also serves "ll" and "z", which relies on long, long long and size_t having the same width.
    case UTILSIO_LONG: emit(va_arg(*ap, long)); break;
    // A char passed through "..." arrives promoted to int.
    case UTILSIO_CHAR: emit(va_arg(*ap, int)); break;
    case UTILSIO_STRING: emit(va_arg(*ap, const char*)); break;
    case UTILSIO_POINTER: emit(va_arg(*ap, void*)); break;
    case UTILSIO_DOUBLE: emit(va_arg(*ap, double)); break;
    case UTILSIO_LONG_DOUBLE: emit(va_arg(*ap, long double)); break;
    // UtilsIO_get_param_len does not yield this class; walk_format handles "%N" itself.
    case UTILSIO_NODE: UTILS_UNREACHABLE();
  }
}

// The walk shared by every printer: calls sink(piece, from_format) for each
// piece of output. Characters of the format itself (and the "%" of "%%") are
// flagged, so that the indenting printer marks a line start only after the
// format's own newlines, never after newlines inside an argument's text.
template <typename Sink>
void walk_format(MasterPrinter_ptr printer, bool allow_node, const char* fmt, va_list args,
                 Sink&& sink) {
  va_list ap;
  // Works on a copy, so the caller's args stay where they were. The local is also a real va_list
  // whose address can be passed on, which a parameter may not be where va_list is an array type.
  va_copy(ap, args);
  for (const char* p = fmt; *p != '\0';) {
    if (*p != '%') {
      // Format characters go out one at a time, so a sink sees each newline of the format as a
      // piece of its own.
      sink(std::string_view(p, 1), true);
      ++p;
      continue;
    }
    if (p[1] == '%') {
      sink(std::string_view("%", 1), true);
      p += 2;
      continue;
    }
    if (p[1] == 'N') {
      if (!allow_node) UTILS_UNREACHABLE();
      void* node = va_arg(ap, void*);
      char* text = g_node_sprinter(printer, node);
      // The argument has been consumed either way; a NULL text just prints nothing.
      if (text != nullptr) {
        sink(std::string_view(text), false);
        free(text);
      }
      p += 2;
      continue;
    }
    UtilsIOArgClass cls;
    int modifier;
    int len = UtilsIO_get_param_len(p, &cls, &modifier);
    // Leaves room for the NUL in the 32-byte spec.
    if (len > 31) UTILS_UNREACHABLE();
    char spec[32];
    memcpy(spec, p, len);
    spec[len] = '\0';
    std::string piece;
    format_one(piece, spec, cls, &ap);
    sink(std::string_view(piece), false);
    p += len;
  }
  va_end(ap);
}

}  // namespace

void UtilsIO_set_node_sprinter(UtilsIO_node_sprinter fn) {
  g_node_sprinter = fn != nullptr ? fn : default_node_sprinter;
}

void UtilsIO_set_master_printer_sprinter(UtilsIO_node_sprinter fn) { g_master_printer_sprinter = fn; }

// Scans from after the "%" to the conversion character, gathering length modifiers on the way.
// "%-5ld" gives length 5, modifier 'l' and UTILSIO_LONG. Width and precision must be written as
// digits, since format_one passes only the value itself.
int UtilsIO_get_param_len(const char* fmt, UtilsIOArgClass* out_class, int* out_modifier) {
  // modifier: 0 none, 'h', 'H' (hh), 'l', 'q' (ll), 'z', 'L'
  int modifier = 0;
  const char* p = fmt + 1;
  for (;; ++p) {
    char c = *p;
    // A format that ends inside a conversion stops here too, before the scan can run past the NUL.
    if (c == '\0' || c == 'n' || c == 'j' || c == 'N') UTILS_UNREACHABLE();
    // A second 'h' turns the modifier into 'H'. Both map to UTILSIO_INT, as short and char
    // arguments are promoted to int.
    if (c == 'h') { modifier = (modifier == 'h') ? 'H' : 'h'; continue; }
    if (c == 'l') { modifier = (modifier == 'l') ? 'q' : 'l'; continue; }
    if (c == 'z' || c == 'L') { modifier = c; continue; }
    UtilsIOArgClass cls;
    switch (c) {
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
        if (modifier == 0 || modifier == 'h' || modifier == 'H') cls = UTILSIO_INT;
        else if (modifier == 'l' || modifier == 'q' || modifier == 'z') cls = UTILSIO_LONG;
        else UTILS_UNREACHABLE();
        break;
      case 'c':
        if (modifier != 0) UTILS_UNREACHABLE();
        cls = UTILSIO_CHAR;
        break;
      case 's':
        if (modifier != 0) UTILS_UNREACHABLE();
        cls = UTILSIO_STRING;
        break;
      case 'p':
        if (modifier != 0) UTILS_UNREACHABLE();
        cls = UTILSIO_POINTER;
        break;
      // A float argument arrives as double, so only 'L' needs a class of its own.
      case 'e': case 'f': case 'g': case 'E': case 'F': case 'G':
        if (modifier == 0) cls = UTILSIO_DOUBLE;
        else if (modifier == 'L') cls = UTILSIO_LONG_DOUBLE;
        else UTILS_UNREACHABLE();
        break;
      default:
        continue;  // flags, width, precision and anything else
    }
    if (out_class != nullptr) *out_class = cls;
    if (out_modifier != nullptr) *out_modifier = modifier;
    // p stands on the conversion character, so one is added: in "%5.2f" it is at offset 4 and the
    // length is 5.
    return static_cast<int>(p - fmt) + 1;
  }
}

// Starts at level 0 and at a line start, so the first text gets whatever indentation is set by
// then.
OStream_ptr OStream_create(FILE* stream) {
  return new OStream_TAG{stream, 0, true, true};
}

OStream_ptr OStream_create_file(const char* path, bool append) {
  FILE* f = fopen(path, append ? "a" : "w");
  if (f == nullptr) {
    printf("Unable to create file %s", path);
    UTILS_UNREACHABLE();
  }
  return OStream_create(f);
}

// Both streams share one FILE but keep separate indentation and line state. Unless it is stdout or
// stderr, only one of them may close it; end the other with OStream_destroy_safe.
OStream_ptr OStream_copy(const OStream_ptr self) { return new OStream_TAG(*self); }

FILE* OStream_get_stream(const OStream_ptr self) { return self->stream; }

void OStream_destroy(OStream_ptr self) {
  release_file(self->stream);
  delete self;
}

// Flushes but leaves the FILE open for its other users.
void OStream_destroy_safe(OStream_ptr self) {
  if (self->stream != nullptr) fflush(self->stream);
  delete self;
}

void OStream_printf(OStream_ptr self, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  OStream_nvprintf(self, nullptr, fmt, args);
  va_end(args);
}

void OStream_vprintf(OStream_ptr self, const char* fmt, va_list args) {
  OStream_nvprintf(self, nullptr, fmt, args);
}

void OStream_nprintf(OStream_ptr self, MasterPrinter_ptr printer, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  OStream_nvprintf(self, printer, fmt, args);
  va_end(args);
}

void OStream_nvprintf(OStream_ptr self, MasterPrinter_ptr printer, const char* fmt, va_list args) {
  if (self->stream == nullptr || fmt == nullptr || *fmt == '\0') return;
  // A "%N" without a printer is let through; the default sprinter then prints the node's address.
  const bool allow_node = printer != nullptr || strstr(fmt, "%N") != nullptr;
  FILE* out = self->stream;
  if (!self->split_newlines) {
    // At level 1, the format "a\nb\n" comes out here with only "a" indented, while the splitting
    // path below indents "b" as well.
    if (self->at_line_start && self->indent > 0) {
      for (int i = 0; i < self->indent; ++i) fputs("  ", out);
    }
    walk_format(printer, allow_node, fmt, args,
                [&](std::string_view s, bool) { fwrite(s.data(), 1, s.size(), out); });
    // Looks at the format's last character, so a newline that ends an argument's text does not
    // count.
    self->at_line_start = fmt[strlen(fmt) - 1] == '\n';
    return;
  }
  // Only the format's own newlines end a line: the text of a conversion is
  // written as it is, newlines included, and leaves the line-start mark alone.
  walk_format(printer, allow_node, fmt, args, [&](std::string_view s, bool is_format) {
    // An empty "%s" must not use up the indentation that belongs to the next visible text.
    if (s.empty()) return;
    if (self->at_line_start) {
      for (int i = 0; i < self->indent; ++i) fputs("  ", out);
      self->at_line_start = false;
    }
    fwrite(s.data(), 1, s.size(), out);
    if (is_format && s.back() == '\n') self->at_line_start = true;
  });
}

// Sends each line through "%s", so that "%" in it stays literal, and each newline as a format of
// its own, so that it marks a line start. "a%\nb" becomes three prints: "a%", the newline, then
// "b" with no newline added.
void OStream_print_text(OStream_ptr self, const char* text) {
  if (text == nullptr) return;
  std::string line;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != '\n') {
      line.push_back(*p);
      continue;
    }
    if (!line.empty()) OStream_printf(self, "%s", line.c_str());
    OStream_printf(self, "\n");
    line.clear();
  }
  if (!line.empty()) OStream_printf(self, "%s", line.c_str());
}

void OStream_flush(OStream_ptr self) {
  if (self->stream != nullptr) fflush(self->stream);
}

void OStream_inc_indent_size(OStream_ptr self) { ++self->indent; }
// The level is not clamped; at zero or below no blanks are written.
void OStream_dec_indent_size(OStream_ptr self) { --self->indent; }
void OStream_reset_indent_size(OStream_ptr self) { self->indent = 0; }
void OStream_set_indent_size(OStream_ptr self, int level) { self->indent = level; }
int OStream_get_indent_size(const OStream_ptr self) { return self->indent; }
void OStream_set_split_newline(OStream_ptr self, bool split) { self->split_newlines = split; }

void OStream_set_stream(OStream_ptr self, FILE* stream) {
  // Without this test the FILE about to be kept in use could be closed.
  if (stream == self->stream) return;
  release_file(self->stream);
  self->stream = stream;
}

bool OStream_is_at_line_start(const OStream_ptr self) { return self->at_line_start; }
void OStream_set_at_line_start(OStream_ptr self, bool at_start) { self->at_line_start = at_start; }

// Hands the FILE to the caller without flushing or closing it. Output is dropped until
// OStream_set_stream supplies another.
FILE* OStream_reset_stream(OStream_ptr self) {
  FILE* f = self->stream;
  self->stream = nullptr;
  return f;
}

int UtilsIO_node_vfprintf(MasterPrinter_ptr printer, FILE* out, const char* fmt, va_list args) {
  int count = 0;
  if (fmt == nullptr) return 0;
  walk_format(printer, true, fmt, args, [&](std::string_view s, bool) {
    fwrite(s.data(), 1, s.size(), out);
    count += static_cast<int>(s.size());
  });
  return count;
}

int UtilsIO_node_fprintf(MasterPrinter_ptr printer, FILE* out, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = UtilsIO_node_vfprintf(printer, out, fmt, args);
  va_end(args);
  return n;
}

// Follows the snprintf contract: returns the full text length, however little fits. With size 4,
// "abcdef" stores "abc" plus the NUL and returns 6. With size 0 the buffer is not touched.
int UtilsIO_node_vsnprintf(MasterPrinter_ptr printer, char* buf, size_t size, const char* fmt,
                           va_list args) {
  size_t total = 0;
  walk_format(printer, true, fmt, args, [&](std::string_view s, bool) {
    // Size is tested first because size - 1 would wrap at 0. total keeps growing once the buffer
    // is full, which ends the copying.
    if (size > 0 && total < size - 1) {
      size_t room = size - 1 - total;
      size_t n = s.size() < room ? s.size() : room;
      memcpy(buf + total, s.data(), n);
    }
    total += s.size();
  });
  if (size > 0) buf[total < size - 1 ? total : size - 1] = '\0';
  return static_cast<int>(total);
}

int UtilsIO_node_snprintf(MasterPrinter_ptr printer, char* buf, size_t size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = UtilsIO_node_vsnprintf(printer, buf, size, fmt, args);
  va_end(args);
  return n;
}
