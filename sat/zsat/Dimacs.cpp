// DIMACS CNF reader over zlib (which reads uncompressed files transparently).
// Accepted: comment lines starting with 'c', one "p cnf <vars> <clauses>"
// header before the first clause, clauses as integers ended by 0, and a
// SATLIB-style '%' line that ends the input. Literals must lie within the
// declared variables and the number of clauses must match the header.
#include "sat/zsat/Dimacs.h"

#include <zlib.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace Zsat {

namespace {

// Hands out the zlib stream byte by byte from a 64 KiB block. The unread bytes are buf[pos] up to
// buf[len - 1], and pos == len means the block is used up.
class Reader {
public:
    explicit Reader(gzFile f) : file(f) {}

    // buf is unsigned, so a data byte comes back as 0 to 255 and can't be mistaken for the
    // negative EOF. Repeated calls return the same byte until it is consumed.
    int peek() {
        if (pos == len) fill();
        return pos < len ? buf[pos] : EOF;
    }
    // Refills by itself, so it needs no peek before it. At the end of the input it does nothing,
    // which lets skipLine call it after a last line that has no newline.
    void next() {
        if (pos == len) {
            fill();
            if (pos == len) return;
        }
        // Counts a newline when it is consumed, not when it is peeked, so lineNo still names the
        // line that the newline ends.
        if (buf[pos] == '\n') line++;
        pos++;
    }
    // Steps over the byte the last peek returned, known not to be a newline
    // nor the end of the input.
    void skipPeeked() { pos++; }
    bool failed() const { return read_error; }
    int lineNo() const { return line; }

private:
    // Called only when pos == len, since it overwrites the whole block.
    void fill() {
        if (eof) return;
        int n = gzread(file, buf, sizeof(buf));
        if (n < 0) {
            // A failed read then looks like the end of the input to peek; only failed() tells the
            // two apart.
            read_error = true;
            n = 0;
        }
        if (n == 0) eof = true;
        len = n;
        pos = 0;
    }

    gzFile file;
    unsigned char buf[1 << 16];
    int len = 0;
    int pos = 0;
    int line = 1;
    bool eof = false;
    bool read_error = false;
};

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

void skipSpace(Reader& in) {
    for (int c = in.peek(); isSpace(c); c = in.peek()) {
        // Newlines must go through next(), because skipPeeked doesn't count lines.
        if (c == '\n') in.next();
        else in.skipPeeked();
    }
}
// Stops at a newline, which forces the whole "p cnf" header onto one line.
void skipBlanks(Reader& in) {
    while (in.peek() == ' ' || in.peek() == '\t' || in.peek() == '\r') in.next();
}
void skipLine(Reader& in) {
    while (in.peek() != EOF && in.peek() != '\n') in.next();
    in.next();
}

// Parses an optionally signed decimal int; false on junk or overflow.
bool parseInt(Reader& in, long long& value) {
    bool neg = false;
    int c = in.peek();
    if (c == '-' || c == '+') {
        neg = c == '-';
        in.skipPeeked();
        c = in.peek();
    }
    // Also catches a sign with no digit after it.
    if (c < '0' || c > '9') return false;
    long long v = 0;
    while (c >= '0' && c <= '9') {
        v = v * 10 + (c - '0');
        // Testing after each digit keeps v small enough that the next multiplication can't
        // overflow. 2147483648 fails at its tenth digit, with or without a minus sign, so an
        // accepted value and its negation both fit an int.
        if (v > INT_MAX) return false;
        in.skipPeeked();
        c = in.peek();
    }
    value = neg ? -v : v;
    return true;
}

bool matchWord(Reader& in, const char* word) {
    for (const char* p = word; *p; p++) {
        if (in.peek() != *p) return false;
        in.next();
    }
    return true;
}

std::string describe(int c) {
    char tmp[32];
    if (c == EOF) return "end of file";
    // Space and control bytes would be unreadable in a message, so a NUL byte is shown as "byte
    // 0x00".
    if (c >= 33 && c < 127) std::snprintf(tmp, sizeof(tmp), "character '%c'", c);
    else std::snprintf(tmp, sizeof(tmp), "byte 0x%02x", c);
    return tmp;
}

bool parse(Reader& in, DimacsCnf& out, std::string& msg, int& msg_line) {
    bool have_header = false;
    int clauses_read = 0;
    bool in_clause = false;
    int clause_line = 0;

    for (;;) {
        // Tokens are found after any white space, so line breaks carry no meaning here: a clause
        // may span lines and have comment lines between its literals.
        skipSpace(in);
        int c = in.peek();
        // Must precede the EOF test: after a read error peek returns EOF, and a cut-off input
        // whose counts happen to match would be accepted.
        if (in.failed()) {
            msg_line = in.lineNo();
            msg = "read error (corrupt compressed data?)";
            return false;
        }
        if (c == EOF || c == '%') break;
        if (c == 'c') {
            skipLine(in);
            continue;
        }
        if (c == 'p') {
            msg_line = in.lineNo();
            if (have_header) {
                msg = "second 'p' line";
                return false;
            }
            if (in_clause) {
                msg = "'p' line inside a clause";
                return false;
            }
            in.next();
            skipBlanks(in);
            long long nv = 0, nc = 0;
            bool good = matchWord(in, "cnf");
            if (good) {
                skipBlanks(in);
                good = parseInt(in, nv);
            }
            if (good) {
                skipBlanks(in);
                good = parseInt(in, nc);
            }
            if (good) {
                skipBlanks(in);
                // Only blanks may follow the second number, so "p cnf 3 2 x" is malformed. The
                // newline is left for skipSpace to count.
                good = in.peek() == '\n' || in.peek() == EOF;
            }
            if (!good || nv < 0 || nc < 0) {
                msg = "malformed problem line (expected \"p cnf <variables> <clauses>\")";
                return false;
            }
            out.num_vars = (int)nv;
            out.num_clauses = (int)nc;
            have_header = true;
            continue;
        }
        if (c == '-' || c == '+' || (c >= '0' && c <= '9')) {
            msg_line = in.lineNo();
            if (!have_header) {
                msg = "clause before the \"p cnf\" line";
                return false;
            }
            long long lit = 0;
            if (!parseInt(in, lit)) {
                msg = "malformed or too large number";
                return false;
            }
            // Rejects a number that runs into other text, such as "12x" or "1-2".
            if (in.peek() != EOF && !isSpace(in.peek())) {
                msg = "unexpected " + describe(in.peek()) + " in a number";
                return false;
            }
            if (lit == 0) {
                // Checked at the closing 0, so with two clauses declared the third 0 fails and is
                // reported on its own line. A lone 0 counts as an empty clause.
                if (clauses_read == out.num_clauses) {
                    msg = "more clauses than the " + std::to_string(out.num_clauses) + " declared";
                    return false;
                }
                out.lits.push_back(0);
                clauses_read++;
                in_clause = false;
                continue;
            }
            if (lit > out.num_vars || -lit > out.num_vars) {
                msg = "literal " + std::to_string(lit) + " exceeds the " + std::to_string(out.num_vars) +
                      " declared variables";
                return false;
            }
            // Remembers where the clause starts, so that a missing final 0 is reported there and
            // not at the end of the input.
            if (!in_clause) clause_line = in.lineNo();
            in_clause = true;
            out.lits.push_back((int)lit);
            continue;
        }
        msg_line = in.lineNo();
        msg = "unexpected " + describe(c);
        return false;
    }

    if (!have_header) {
        msg_line = in.lineNo();
        msg = "missing \"p cnf\" line";
        return false;
    }
    if (in_clause) {
        msg_line = clause_line;
        msg = "last clause is not ended by 0";
        return false;
    }
    // Only too few clauses can get here, as a surplus was refused in the loop.
    if (clauses_read != out.num_clauses) {
        msg_line = in.lineNo();
        msg = "found " + std::to_string(clauses_read) + " clauses but the \"p cnf\" line declares " +
              std::to_string(out.num_clauses);
        return false;
    }
    return true;
}

}  // namespace

bool readDimacs(const char* path, DimacsCnf& out, std::string& error) {
    out = DimacsCnf();
    gzFile f = gzopen(path, "rb");
    if (f == nullptr) {
        error = std::string(path) + ": cannot open: " + std::strerror(errno);
        return false;
    }
    // The block lives inside the Reader, so allocating the object keeps 64 KiB off the stack.
    Reader* in = new Reader(f);
    std::string msg;
    int msg_line = 0;
    bool good = parse(*in, out, msg, msg_line);
    delete in;
    gzclose(f);
    if (!good) {
        error = std::string(path) + ":" + std::to_string(msg_line) + ": " + msg;
        // Drops the clauses read before the error, so a failed call leaves `out` in its default
        // state.
        out = DimacsCnf();
    }
    return good;
}

}  // namespace Zsat
