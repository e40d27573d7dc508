// AIGER reader and writer, ASCII ("aag") and binary ("aig") forms, through
// character callbacks, stdio files, string buffers, or named files (through
// an external gzip process for names ending in ".gz", started without a
// shell).
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "aigic3/aiger/aiger_private.h"

// Turns AIGER text or bytes into a record and back. Reading runs through one Reader: it pulls
// characters from a callback with one character of look-ahead, parses the header, then the
// sections in their fixed order, then the symbols and comments, and adds entries to the record as
// it goes. The first error is stored in the record and ends the read. Writing goes through a
// Writer, which emits the same sections in the same order and remembers the first failed
// character. The file, string and named-file entry points supply a callback and open or close what
// it uses, so format changes belong in the Reader and in aiger_write_generic together.
extern char** environ;

namespace {

// Between calls, ch holds the first character not yet consumed, so each parsing step starts by
// looking at ch and ends by calling next(). Steps return null on success or the record's error
// text, which callers pass straight up; entries added before an error stay in the record.
struct Reader {
    aiger_private* p;
    void* state;
    aiger_get get;
    // The initial blank makes the very first character count as the start of a token, so
    // lineno_at_last_token_start becomes 1 on the first fetch.
    int ch = ' ';
    unsigned lineno = 1;
    unsigned charno = 0;
    unsigned lineno_at_last_token_start = 0;
    // The line of the last number read: section errors name the line of
    // the offending literal. (The line where the next token starts, once
    // the literal's newline is consumed, is the line after it: for
    // "aag 2 1 0 0 1\n2\n4 2 8\n" that would report "line 4: literal 8 is
    // not a valid literal" for a literal on line 3.)
    unsigned last_number_line = 0;
    // Set once the sections before the ANDs are read. From then on next() watches whether the
    // input still consists of digits and white space, which feeds the header hint in read_symbols.
    bool done_with_reading_header = false;
    bool looks_like_aag = false;
    bool binary = false;
    uint64_t size_hint = 0;  // bytes from the start of the input; 0 when unknown
    std::string buf;

    static bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool is_digit(int c) { return c >= '0' && c <= '9'; }

    int next() {
        int prev = ch;
        int c = get(state);
        // This must come before the line counter moves: a token belongs to the line on which its
        // first character stands. When ch becomes a newline, lineno already names the following
        // line.
        if (is_space(prev) && !is_space(c)) lineno_at_last_token_start = lineno;
        if (done_with_reading_header && looks_like_aag && !is_space(c) && !is_digit(c) && c != EOF)
            looks_like_aag = false;
        if (c == '\n') ++lineno;
        // End of input is not counted, so charno is the one-based position of ch as long as ch is
        // a real character.
        if (c != EOF) ++charno;
        ch = c;
        return c;
    }

    // The text belongs to the record, not to the Reader, so it outlives the Reader that found the
    // error.
    const char* fail() { return p->error; }

    // Reads a number; `follow` is ' ', '\n' or 0 (blank or newline).
    const char* number(unsigned& out, char follow, int* followed = nullptr) {
        // Separators are exactly one character, so a doubled space or an empty line ends up here,
        // as do a sign and the end of input.
        if (!is_digit(ch)) {
            aiger_set_error(p, "line %u: expected literal", lineno);
            return fail();
        }
        unsigned v = 0;
        while (is_digit(ch)) {
            unsigned d = (unsigned)(ch - '0');
            // A number beyond 32 bits is refused rather than wrapped: the
            // input line 4294967298 would otherwise be read as literal 2.
            if (v > (UINT_MAX - d) / 10) {
                // With v = 429496729, a next digit of 5 passes and gives 4294967295, the largest
                // value; a 6 makes the bound 429496728 and is refused before the multiplication
                // can wrap.
                aiger_set_error(p, "line %u: number too large", lineno);
                return fail();
            }
            v = v * 10 + d;
            next();
        }
        bool ok = follow == ' '  ? ch == ' '
                  : follow == '\n' ? ch == '\n'
                                   : (ch == ' ' || ch == '\n');
        if (!ok) {
            const char* fmt = follow == ' '    ? "line %u: expected space after literal %u"
                              : follow == '\n' ? "line %u: expected new line after literal %u"
                                               : "line %u: expected space or new line after literal %u";
            aiger_set_error(p, fmt, lineno_at_last_token_start, v);
            return fail();
        }
        // With follow 0 the caller learns here whether the line goes on (a space) or ends (a
        // newline). Optional header fields and optional latch resets are recognised this way.
        if (followed) *followed = ch;
        // Saved before next(), because fetching the character after the separator may start a new
        // token and move lineno_at_last_token_start to the next line.
        last_number_line = lineno_at_last_token_start;
        next();
        out = v;
        return nullptr;
    }

    // Compares variables, not literals: with maxvar 4 the largest valid literal is 9. The
    // constants 0 and 1 belong to variable 0 and pass for every maxvar.
    bool valid(unsigned lit) const { return lit / 2 <= p->pub.maxvar; }

    // kind: "input", "latch" or "LHS of AND" (the LHS itself is checked by
    // the caller).
    const char* check_new(unsigned lit, const char* kind) {
        // A definition needs a positive, even literal within maxvar. The constant 0 and negated
        // literals such as 7 cannot be defined.
        if (lit == 0 || (lit & 1) || !valid(lit)) {
            const char* fmt = std::strcmp(kind, "input") == 0 ? "line %u: literal %u is not a valid input"
                              : std::strcmp(kind, "latch") == 0 ? "line %u: literal %u is not a valid latch"
                                                                : "line %u: literal %u is not a valid LHS of AND";
            aiger_set_error(p, fmt, last_number_line, lit);
            return fail();
        }
        // A variable beyond the type table has no recorded definition yet, and the lookup below
        // would read past the table.
        if (lit / 2 >= p->size_types) return nullptr;
        const aiger_type& t = p->types[lit / 2];
        const char* fmt = t.input      ? "line %u: literal %u already defined as input"
                          : t.latch    ? "line %u: literal %u already defined as latch"
                          : t.and_gate ? "line %u: literal %u already defined as AND"
                                       : nullptr;
        if (fmt) {
            aiger_set_error(p, fmt, last_number_line, lit);
            return fail();
        }
        return nullptr;
    }

    // Shared by the sections with one literal per line: outputs, bad, constraints and fairness.
    // The caller's format must take the line and then the literal, both unsigned.
    const char* literal_line(unsigned& lit, const char* errfmt) {
        if (const char* e = number(lit, '\n')) return e;
        if (!valid(lit)) {
            aiger_set_error(p, errfmt, last_number_line, lit);
            return fail();
        }
        return nullptr;
    }

    // A code's position is the charno of its first byte, which is current
    // (and counted) when the code begins.
    const char* delta(unsigned& out) {
        // Kept because charno has moved on by the time a bad later byte is noticed, while the
        // error names the position of the code's first byte.
        unsigned start = charno;
        uint64_t x = 0;
        unsigned shift = 0;
        for (;;) {
            if (ch == EOF) {
                aiger_set_error(p, "character %u: unexpected end of file", charno);
                return fail();
            }
            unsigned b = (unsigned)ch & 0xff;
            // A 32-bit value takes at most five bytes of seven bits. The fifth, at shift 28, may
            // add just four bits, so a payload above 15 would overflow; a sixth byte, at shift 35,
            // is refused outright.
            if (shift >= 35 || (shift == 28 && (b & 0x7f) > 0xf)) {
                aiger_set_error(p, "character %u: invalid code", start);
                return fail();
            }
            // Low groups come first: the bytes 0xAC 0x02 give 44, then 2 << 7 = 256, together 300.
            // The high bit of a byte says that another one follows.
            x |= (uint64_t)(b & 0x7f) << shift;
            shift += 7;
            next();
            if (!(b & 0x80)) break;
        }
        out = (unsigned)x;
        return nullptr;
    }

    const char* read();
    const char* read_symbols();

    // Refuses a header whose counts cannot belong to the input, before
    // anything is allocated for them: the record's tables grow with the
    // maximal variable index, and binary inputs take no bytes at all, so a
    // tiny file could otherwise claim billions of entries. Every latch,
    // output and AND needs bytes of its own; the maximal index is bounded by
    // a multiple of the file size (or by a fixed limit when the size is not
    // known, as for compressed input).
    const char* check_header_size(unsigned M, unsigned I, unsigned L, unsigned O, unsigned A, uint64_t rest) {
        // The bound is 2147483646, so that 2 * M + 1, the largest literal, and 2 * (M + 1) still
        // fit in an unsigned.
        if (M > UINT_MAX / 2 - 1) {
            aiger_set_error(p, "line %u: maximal variable index %u too large", last_number_line, M);
            return fail();
        }
        // charno counts one character of look-ahead.
        uint64_t need = binary ? 2 * ((uint64_t)L + O + rest + A) : 2 * (uint64_t)I + 4 * (uint64_t)L + 2 * (O + rest) + 6 * (uint64_t)A;
        // A 100-byte input may name variables up to 64 * 100 + 1048576 = 1054976; without a known
        // size the limit is 33554432. The fixed part lets small files use sparse numbering.
        uint64_t cap = size_hint ? 64 * size_hint + (1u << 20) : (1u << 25);
        // With a 20-byte file starting "aag 9 0 0 9 0\n", 14 characters are consumed and 6 remain,
        // but nine outputs need at least 18, so the header is refused. The min keeps the unsigned
        // subtraction from wrapping.
        if (size_hint && need > size_hint - std::min<uint64_t>(size_hint, charno - 1)) {
            aiger_set_error(p, "line %u: header counts exceed the %llu bytes of the file", last_number_line,
                            (unsigned long long)size_hint);
            return fail();
        }
        if (M > cap) {
            aiger_set_error(p, "line %u: maximal variable index %u too large for the input", last_number_line, M);
            return fail();
        }
        return nullptr;
    }
};

// Parses the whole input in file order. The order matters beyond the format: maxvar must be set
// before literals are checked, inputs and latches must be known before ANDs are numbered, and the
// lists must be complete before symbols refer to positions in them.
const char* Reader::read() {
    aiger* r = &p->pub;
    next();
    if (ch != 'a') {
        aiger_set_error(p, "line %u: expected 'a' as first character", lineno);
        return fail();
    }
    next();
    if (ch == 'i') binary = true;
    else if (ch != 'a') {
        aiger_set_error(p, "line %u: expected 'i' or 'a' after 'a'", lineno);
        return fail();
    }
    next();
    if (ch != 'g') {
        aiger_set_error(p, "line %u: expected 'g' after 'a[ai]'", lineno);
        return fail();
    }
    next();
    if (ch != ' ') {
        aiger_set_error(p, "line %u: expected ' ' after 'a[ai]g'", lineno);
        return fail();
    }
    next();
    // The last four counts are optional in the header and stay 0 when it ends early.
    unsigned M, I, L, O, A, B = 0, C = 0, J = 0, F = 0;
    int f = 0;
    if (const char* e = number(M, ' ')) return e;
    if (const char* e = number(I, ' ')) return e;
    if (const char* e = number(L, ' ')) return e;
    if (const char* e = number(O, ' ')) return e;
    if (const char* e = number(A, 0, &f)) return e;
    // Each further count is read only if the one before it was followed by a space, so "aag 1 1 0
    // 0 0 1" sets B to 1 and leaves C, J and F at 0.
    if (f == ' ') {
        if (const char* e = number(B, 0, &f)) return e;
        if (f == ' ') {
            if (const char* e = number(C, 0, &f)) return e;
            if (f == ' ') {
                if (const char* e = number(J, 0, &f)) return e;
                if (f == ' ')
                    if (const char* e = number(F, '\n')) return e;
            }
        }
    }
    // Binary files leave out the literals they define, so the variables must run without gaps over
    // inputs, latches and ANDs. The sum is taken in 64 bits so that huge counts cannot wrap round
    // to match M.
    if (binary && (uint64_t)M != (uint64_t)I + L + A) {
        aiger_set_error(p, "line %u: invalid maximal variable index", lineno);
        return fail();
    }
    if (const char* e = check_header_size(M, I, L, O, A, (uint64_t)B + C + J + F)) return e;
    // From here on valid() tests against the header's M, so this has to precede the first literal
    // check.
    r->maxvar = M;
    {
        // The lists are sized for their counts at once only where the file
        // size bounds the counts; from a stream of unknown size a header
        // could claim billions of outputs in a few bytes, so the lists grow
        // with the lines read instead.
        const unsigned counts[8] = {I, L, O, A, B, C, J, F};
        const unsigned none[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        aiger_reserve_header(p, M, size_hint ? counts : none);
    }

    for (unsigned i = 0; i < I; ++i) {
        // Binary inputs occupy no bytes; input i is simply literal 2 * (i + 1), giving 2, 4, 6 and
        // so on.
        if (binary) {
            aiger_add_input(r, 2 * (i + 1), nullptr);
            continue;
        }
        unsigned lit;
        if (const char* e = number(lit, '\n')) return e;
        if (const char* e = check_new(lit, "input")) return e;
        aiger_add_input(r, lit, nullptr);
    }
    for (unsigned i = 0; i < L; ++i) {
        unsigned lit;
        // Binary latch lines hold just the next state and the optional reset. Latches are numbered
        // after the inputs: with I = 2 the first one is literal 6.
        if (binary) {
            lit = 2 * (I + i + 1);
        } else {
            if (const char* e = number(lit, ' ')) return e;
            if (const char* e = check_new(lit, "latch")) return e;
        }
        unsigned nxt;
        int fl = 0;
        if (const char* e = number(nxt, 0, &fl)) return e;
        // The next-state literal may belong to a variable that is defined further down, such as an
        // AND, so only its range can be checked here.
        if (!valid(nxt)) {
            aiger_set_error(p, "line %u: literal %u is not a valid literal", last_number_line,
                            nxt);
            return fail();
        }
        aiger_add_latch(r, lit, nxt, nullptr);
        if (fl == ' ') {
            unsigned reset;
            if (const char* e = number(reset, '\n')) return e;
            // Stored as it stands; the model loader refuses values other
            // than 0, 1 and the latch itself.
            aiger_add_reset(r, lit, reset);
        }
    }
    for (unsigned i = 0; i < O; ++i) {
        unsigned lit;
        if (const char* e = literal_line(lit, "line %u: literal %u is not a valid output")) return e;
        aiger_add_output(r, lit, nullptr);
    }
    for (unsigned i = 0; i < B; ++i) {
        unsigned lit;
        if (const char* e = literal_line(lit, "line %u: literal %u is not valid bad")) return e;
        aiger_add_bad(r, lit, nullptr);
    }
    for (unsigned i = 0; i < C; ++i) {
        unsigned lit;
        if (const char* e = literal_line(lit, "line %u: literal %u is not a valid constraint")) return e;
        aiger_add_constraint(r, lit, nullptr);
    }
    // All the sizes come first in the file, followed by the literals of every property, so the
    // sizes have to be kept until the second loop.
    std::basic_string<unsigned> sizes;
    for (unsigned i = 0; i < J; ++i) {
        unsigned s;
        if (const char* e = number(s, '\n')) return e;
        sizes.push_back(s);
    }
    std::basic_string<unsigned> lits;
    for (unsigned i = 0; i < J; ++i) {
        lits.clear();
        for (unsigned k = 0; k < sizes[i]; ++k) {
            unsigned lit;
            if (const char* e = number(lit, '\n')) return e;
            // Checked here rather than by the final check, with that check's
            // text: the record's tables grow with the largest literal added.
            if (!valid(lit)) {
                aiger_set_error(p, "justice %u undefined", lit & ~1u);
                return fail();
            }
            lits.push_back(lit);
        }
        aiger_add_justice(r, sizes[i], lits.empty() ? nullptr : &lits[0], nullptr);
    }
    for (unsigned i = 0; i < F; ++i) {
        unsigned lit;
        if (const char* e = literal_line(lit, "line %u: literal %u is not valid fairness")) return e;
        aiger_add_fairness(r, lit, nullptr);
    }
    // Set with ch already holding the first character after these sections; the watch in next()
    // covers the characters fetched afterwards.
    done_with_reading_header = true;
    looks_like_aag = true;

    // The base for binary AND numbering, used in the binary branch alone, where the check of M
    // against the counts has ruled out overflow.
    unsigned m = 2 * (I + L);
    for (unsigned k = 0; k < A; ++k) {
        unsigned lhs, rhs0, rhs1;
        if (binary) {
            // The left-hand side is implied by position and the operands are stored as
            // differences. With I = 2 and L = 0 the first AND is literal 6, and deltas 2 and 2
            // give operands 4 and 2.
            lhs = m + 2 * (k + 1);
            unsigned start = charno, d0, d1;
            if (const char* e = delta(d0)) return e;
            // A larger delta would wrap the unsigned subtraction into a huge literal. The same
            // holds for d1 against rhs0 below.
            if (d0 > lhs) {
                aiger_set_error(p, "character %u: invalid delta", start);
                return fail();
            }
            rhs0 = lhs - d0;
            start = charno;
            if (const char* e = delta(d1)) return e;
            if (d1 > rhs0) {
                aiger_set_error(p, "character %u: invalid delta", start);
                return fail();
            }
            rhs1 = rhs0 - d1;
        } else {
            if (const char* e = number(lhs, ' ')) return e;
            if (lhs == 0 || (lhs & 1) || !valid(lhs)) {
                aiger_set_error(p, "line %u: literal %u is not a valid LHS of AND",
                                last_number_line, lhs);
                return fail();
            }
            // Adds the duplicate test: a variable that is already an input, a latch or an earlier
            // AND may not be defined again.
            if (const char* e = check_new(lhs, "LHS of AND")) return e;
            if (const char* e = number(rhs0, ' ')) return e;
            if (!valid(rhs0)) {
                aiger_set_error(p, "line %u: literal %u is not a valid literal",
                                last_number_line, rhs0);
                return fail();
            }
            if (const char* e = number(rhs1, '\n')) return e;
            if (!valid(rhs1)) {
                aiger_set_error(p, "line %u: literal %u is not a valid literal",
                                last_number_line, rhs1);
                return fail();
            }
        }
        aiger_add_and(r, lhs, rhs0, rhs1);
    }
    if (const char* e = read_symbols()) return e;
    // The literals were range-checked while reading; the result of the check over the complete
    // record becomes the result of the read.
    return aiger_check(r);
}

// Reads symbol lines until the end of input or until a comment section, which takes up all that
// remains. Each letter selects one of the record's lists, and the number after it is a zero-based
// position in that list, not a literal.
const char* Reader::read_symbols() {
    aiger* r = &p->pub;
    while (ch != EOF) {
        aiger_symbol* arr = nullptr;
        unsigned num = 0;
        const char* word = nullptr;
        switch (ch) {
        case 'i': arr = r->inputs; num = r->num_inputs; word = "input"; break;
        case 'l': arr = r->latches; num = r->num_latches; word = "latch"; break;
        case 'o': arr = r->outputs; num = r->num_outputs; word = "output"; break;
        case 'b': arr = r->bad; num = r->num_bad; word = "bad"; break;
        case 'j': arr = r->justice; num = r->num_justice; word = "justice"; break;
        case 'f': arr = r->fairness; num = r->num_fairness; word = "fairness"; break;
        case 'c': arr = r->constraints; num = r->num_constraints; word = "constraint"; break;
        default:
            // If only digits and white space were fetched since the sections ended, the supposed
            // binary ANDs were probably ASCII lines, so the message points at the header instead
            // of the symbol table.
            if (looks_like_aag)
                aiger_set_error(p, "line %u: corrupted symbol table ('aig' instead of 'aag' header?)",
                                lineno);
            else
                aiger_set_error(p, "line %u: expected '[cilobcjf]' or EOF", lineno);
            return fail();
        }
        // The letter c is ambiguous: followed by a newline it opens the comments, followed by a
        // number it names a constraint. It has to be remembered because next() replaces ch.
        bool is_c = ch == 'c';
        next();
        if (is_c && ch == '\n') {
            // Comment section: every following line is a comment.
            next();
            while (ch != EOF) {
                buf.clear();
                while (ch != '\n') {
                    if (ch == EOF) {
                        aiger_set_error(p, "line %u: new line after comment missing", lineno);
                        return fail();
                    }
                    buf.push_back((char)ch);
                    next();
                }
                next();
                aiger_add_comment(r, buf.c_str());
            }
            return nullptr;
        }
        unsigned pos;
        if (const char* e = number(pos, ' ')) return e;
        // Positions start at 0, so with three inputs i2 is the last valid entry, and an empty list
        // accepts none.
        if (pos >= num) {
            aiger_set_error(p, "line %u: %s symbol table entry position %u too large",
                            last_number_line, word, pos);
            return fail();
        }
        aiger_symbol& s = arr[pos];
        if (s.name) {
            aiger_set_error(p, "line %u: %s %u has multiple symbols", last_number_line, word,
                            s.lit);
            return fail();
        }
        buf.clear();
        // The name runs to the end of the line and may contain spaces. The closing newline is
        // required even on the last line.
        while (ch != '\n') {
            if (ch == EOF) {
                aiger_set_error(p, "line %u: new line missing", lineno);
                return fail();
            }
            buf.push_back((char)ch);
            next();
        }
        next();
        // An empty name is not stored, so the entry remains unnamed. The copy comes from the
        // record's allocator because buf is reused for the next line.
        if (!buf.empty()) s.name = aiger_xstrdup(p, buf.c_str());
    }
    return nullptr;
}

// getc yields bytes as 0 to 255 and EOF as a negative value, so a 0xff byte in a binary section is
// not taken for the end of input.
int file_get(void* state) { return getc((FILE*)state); }
int file_put(char c, void* state) { return putc((unsigned char)c, (FILE*)state); }

// A bounded output window: cur moves from start towards end, and end itself is not writable.
struct StringTarget {
    char* start;
    char* cur;
    char* end;
};
int string_put(char c, void* state) {
    StringTarget* t = (StringTarget*)state;
    if (t->cur == t->end) return -1;
    *t->cur++ = c;
    // The cast matters for the byte 0xff, which a binary delta can contain: returned as a signed
    // char it would be -1, the value that Writer takes for failure.
    return (unsigned char)c;
}

// After the first failed put, ok stays false and nothing more is sent, so callers can emit a whole
// record and test ok once at the end.
struct Writer {
    void* state;
    aiger_put put;
    bool ok = true;
    void ch(char c) {
        if (ok && put(c, state) == -1) ok = false;
    }
    void str(const char* s) {
        while (*s && ok) ch(*s++);
    }
    void num(unsigned x) {
        // The longest unsigned has ten digits, so it fits with its terminator.
        char b[16];
        snprintf(b, sizeof b, "%u", x);
        str(b);
    }
    // The inverse of Reader::delta, low seven bits first: 300 is written as 0xAC (44 with the high
    // bit set) and then 0x02. Values below 128 take one byte.
    void delta(unsigned x) {
        while (x & ~0x7fu) {
            ch((char)((x & 0x7f) | 0x80));
            x >>= 7;
        }
        ch((char)x);
    }
};

bool ends_with(const char* s, const char* suffix) {
    size_t n = strlen(s), k = strlen(suffix);
    return n >= k && strcmp(s + n - k, suffix) == 0;
}

// Starts gzip with stdin and stdout on the given descriptors and stderr on
// /dev/null; no shell sees the arguments.
pid_t spawn_gzip(const char* const argv[], int in_fd, int out_fd) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The duplicates made in the child stay open across exec, whereas the originals were opened
    // close-on-exec and vanish there. A pipe end leaking into gzip could keep the pipe from
    // reporting its end.
    if (in_fd >= 0) posix_spawn_file_actions_adddup2(&fa, in_fd, 0);
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, "gzip", &fa, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

}  // namespace

extern "C" {

// A size of 0 means unknown. It then makes the Reader use the fixed limit for M and grow the lists
// line by line.
static const char* read_with_size(aiger* r, void* state, aiger_get get, uint64_t size) {
    Reader rd;
    rd.p = aiger_priv(r);
    rd.state = state;
    rd.get = get;
    rd.size_hint = size;
    const char* e = rd.read();
    std::string().swap(rd.buf);
    return e;
}

const char* aiger_read_generic(aiger* r, void* state, aiger_get get) { return read_with_size(r, state, get, 0); }

const char* aiger_read_from_file(aiger* r, FILE* file) {
    // For a regular file the bytes left to read bound what the header may claim.
    uint64_t size = 0;
    struct stat st;
    long pos = ftell(file);
    // Pipes are not regular files, so their size stays 0. For a file already read in part, only
    // the bytes after the current position count, which matches charno starting at 0 in the
    // Reader.
    if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && pos >= 0 && st.st_size > pos)
        size = (uint64_t)(st.st_size - pos);
    return read_with_size(r, file, file_get, size);
}

const char* aiger_open_and_read_from_file(aiger* r, const char* name) {
    if (ends_with(name, ".gz") && strlen(name) >= 3) {
        // gzip reads the file through a descriptor opened here, so a missing
        // file is reported as unreadable and the name never reaches a shell.
        int in = open(name, O_RDONLY | O_CLOEXEC);
        int fds[2];
        if (in >= 0 && pipe2(fds, O_CLOEXEC) == 0) {
            const char* argv[] = {"gzip", "-d", "-c", nullptr};
            pid_t pid = spawn_gzip(argv, in, fds[1]);
            // The parent must drop its write end, or reading would wait forever for an end of
            // input after gzip has finished.
            close(fds[1]);
            close(in);
            in = -1;
            if (pid > 0) {
                FILE* f = fdopen(fds[0], "r");
                const char* e = aiger_read_from_file(r, f);
                // Closed before the wait: if parsing stopped early, gzip may be blocked on a full
                // pipe, and losing the reader is what lets it end.
                fclose(f);
                int st;
                waitpid(pid, &st, 0);
                return e;
            }
            close(fds[0]);
        }
        if (in >= 0) close(in);
    } else if (FILE* f = fopen(name, "rb")) {
        const char* e = aiger_read_from_file(r, f);
        fclose(f);
        return e;
    }
    // Reached when the file could not be opened, or when the pipe or gzip could not be set up.
    // Parse errors have returned their own text above.
    aiger_set_error(aiger_priv(r), "can not read '%s'", name);
    return aiger_priv(r)->error;
}

// Uses the same letters as the switch in read_symbols and writes positions within each list, so
// the names remain attached when the binary form renumbers literals. Unnamed entries are skipped.
static void write_symbol_lines(Writer& w, aiger* r) {
    struct {
        aiger_symbol* arr;
        unsigned num;
        char t;
    } lists[] = {{r->inputs, r->num_inputs, 'i'},   {r->latches, r->num_latches, 'l'},
                 {r->outputs, r->num_outputs, 'o'}, {r->bad, r->num_bad, 'b'},
                 {r->constraints, r->num_constraints, 'c'}, {r->justice, r->num_justice, 'j'},
                 {r->fairness, r->num_fairness, 'f'}};
    for (auto& l : lists)
        for (unsigned i = 0; i < l.num; ++i)
            if (l.arr[i].name) {
                w.ch(l.t);
                w.num(i);
                w.ch(' ');
                w.str(l.arr[i].name);
                w.ch('\n');
            }
}

static void write_comment_lines(Writer& w, aiger* r) {
    // Relies on the null entry that ends the array; there is no separate count in the public
    // structure.
    for (char** c = r->comments; *c; ++c) {
        w.str(*c);
        w.ch('\n');
    }
}

int aiger_write_generic(aiger* r, enum aiger_mode mode, void* state, aiger_put put) {
    // The mode is a set of bits: ASCII is 1 and stripped is 2, so the two can be combined, and a
    // value without the ASCII bit means binary.
    bool ascii = mode & aiger_ascii_mode;
    // The binary form needs compact numbering, and aiger_reencode works on the caller's record,
    // not on a copy, so literals a caller noted earlier may no longer apply after a binary write.
    if (!ascii) aiger_reencode(r);
    Writer w{state, put};
    w.str(ascii ? "aag" : "aig");
    // The binary form numbers every variable it defines and no other: its
    // maximal index is I + L + A even when the record's is larger (a record
    // in compact numbering is not renumbered, so its maxvar may be too high).
    unsigned M = ascii ? r->maxvar : r->num_inputs + r->num_latches + r->num_ands;
    for (unsigned x : {M, r->num_inputs, r->num_latches, r->num_outputs, r->num_ands}) {
        w.ch(' ');
        w.num(x);
    }
    unsigned B = r->num_bad, C = r->num_constraints, J = r->num_justice, F = r->num_fairness;
    // A count is written if it or a later one is nonzero, because the reader assigns them by
    // position. One constraint and nothing else gives " 0 1": the zero holds the place of the bad
    // count.
    if (B || C || J || F) { w.ch(' '); w.num(B); }
    if (C || J || F) { w.ch(' '); w.num(C); }
    if (J || F) { w.ch(' '); w.num(J); }
    if (F) { w.ch(' '); w.num(F); }
    w.ch('\n');
    if (ascii)
        for (unsigned i = 0; i < r->num_inputs; ++i) { w.num(r->inputs[i].lit); w.ch('\n'); }
    for (unsigned i = 0; i < r->num_latches; ++i) {
        if (ascii) { w.num(r->latches[i].lit); w.ch(' '); }
        w.num(r->latches[i].next);
        // A reset of 0 is the default and is left out; the reader sees the newline after the
        // next-state literal and adds no reset.
        if (r->latches[i].reset) { w.ch(' '); w.num(r->latches[i].reset); }
        w.ch('\n');
    }
    for (unsigned i = 0; i < r->num_outputs; ++i) { w.num(r->outputs[i].lit); w.ch('\n'); }
    for (unsigned i = 0; i < B; ++i) { w.num(r->bad[i].lit); w.ch('\n'); }
    for (unsigned i = 0; i < C; ++i) { w.num(r->constraints[i].lit); w.ch('\n'); }
    // All sizes go out before the first literal, the order in which the reader collects them.
    for (unsigned i = 0; i < J; ++i) { w.num(r->justice[i].size); w.ch('\n'); }
    for (unsigned i = 0; i < J; ++i)
        for (unsigned k = 0; k < r->justice[i].size; ++k) { w.num(r->justice[i].lits[k]); w.ch('\n'); }
    for (unsigned i = 0; i < F; ++i) { w.num(r->fairness[i].lit); w.ch('\n'); }
    unsigned m = 2 * (r->num_inputs + r->num_latches);
    for (unsigned k = 0; k < r->num_ands; ++k) {
        const aiger_and& a = r->ands[k];
        if (ascii) {
            w.num(a.lhs); w.ch(' '); w.num(a.rhs0); w.ch(' '); w.num(a.rhs1); w.ch('\n');
        } else {
            // The stored a.lhs is not used: the reader derives it from the position, so ANDs must
            // stand in the order of their literals. Both differences also need lhs >= rhs0 >=
            // rhs1, or the unsigned subtraction wraps.
            unsigned lhs = m + 2 * (k + 1);
            w.delta(lhs - a.rhs0);
            w.delta(a.rhs0 - a.rhs1);
        }
    }
    if (!(mode & aiger_stripped_mode)) {
        // Symbols have to precede the comments, since everything after the line "c" is read as
        // comment text.
        write_symbol_lines(w, r);
        if (r->comments[0]) {
            w.str("c\n");
            write_comment_lines(w, r);
        }
    }
    return w.ok ? 1 : 0;
}

int aiger_write_to_file(aiger* r, enum aiger_mode mode, FILE* file) {
    return aiger_write_generic(r, mode, file, file_put);
}

// The length includes the terminating null: a text of 10 characters needs 11 bytes. On a result of
// 0 the buffer may hold a partial text without a terminator.
int aiger_write_to_string(aiger* r, enum aiger_mode mode, char* buffer, size_t length) {
    StringTarget t{buffer, buffer, buffer + length};
    if (!aiger_write_generic(r, mode, &t, string_put)) return 0;
    if (string_put(0, &t) == -1) return 0;
    return 1;
}

int aiger_write_symbols_to_file(aiger* r, FILE* file) {
    Writer w{file, file_put};
    write_symbol_lines(w, r);
    return w.ok ? 1 : 0;
}

int aiger_write_comments_to_file(aiger* r, FILE* file) {
    Writer w{file, file_put};
    write_comment_lines(w, r);
    return w.ok ? 1 : 0;
}

// The name selects the form: .aag and .aag.gz give ASCII, everything else binary, and .gz adds
// compression. A result of 1 also requires a clean close and, for compressed output, a zero exit
// status from gzip.
int aiger_open_and_write_to_file(aiger* r, const char* name) {
    enum aiger_mode mode =
        (ends_with(name, ".aag") || ends_with(name, ".aag.gz")) ? aiger_ascii_mode : aiger_binary_mode;
    int res;
    if (ends_with(name, ".gz")) {
        int out = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (out < 0) return 0;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            close(out);
            return 0;
        }
        const char* argv[] = {"gzip", "-c", nullptr};
        pid_t pid = spawn_gzip(argv, fds[0], out);
        // gzip holds its own copies of both descriptors; the parent keeps just the write end of
        // the pipe.
        close(fds[0]);
        close(out);
        if (pid <= 0) {
            close(fds[1]);
            return 0;
        }
        FILE* f = fdopen(fds[1], "w");
        res = aiger_write_to_file(r, mode, f);
        // Closing flushes the buffered text and gives gzip its end of input, so it must come
        // before the wait, which would otherwise not return. Its result counts because a late
        // write error may show up only in this flush.
        if (fclose(f) != 0) res = 0;
        int st = 0;
        waitpid(pid, &st, 0);
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) res = 0;
    } else {
        FILE* f = fopen(name, "w");
        if (!f) return 0;
        res = aiger_write_to_file(r, mode, f);
        if (fclose(f) != 0) res = 0;
    }
    // A failed write removes the named file, so that a truncated circuit is not left behind for a
    // later read.
    if (!res) unlink(name);
    return res;
}

}  // extern "C"
