/*
 * Builds AIGER records with the aiger_add calls or parses them from memory and files, then
 * compares messages, fields and written text with exact expected values. Reading pulls bytes from
 * a cursor or a sized buffer through a callback, and writing pushes bytes into a string, so most
 * tests need no files. Two allocation managers, one counting blocks and bytes and one built on it
 * that runs dry, are plugged in to check memory handling. Tests share no record: one is made where
 * it is needed and reset at the end of its scope or by hand.
 */
#include <gtest/gtest.h>

#include <new>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include "aigic3/aiger/aiger.h"

namespace {

// Owns one record for a scope, so it is released even when a failing ASSERT returns early. Do not
// copy it: both copies would reset the same record.
struct Rec {
    aiger* r = aiger_init();
    ~Rec() { aiger_reset(r); }
};

// The state is the address of the caller's cursor, so reading moves the caller's own pointer. The
// cursor stops on the terminating zero and is never moved past it, so repeated calls at the end
// keep returning EOF.
int str_get(void* state) {
    const char** p = (const char**)state;
    if (!**p) return EOF;
    // The cast keeps bytes from 128 up non-negative. With a signed char, byte 255 would become -1
    // and look like EOF.
    return (unsigned char)*(*p)++;
}

// Carries an explicit length, so a zero byte is ordinary data, unlike with str_get. It only points
// at the text, which must outlive it.
struct Buf {
    const char* data;
    size_t len;
    size_t pos = 0;
};
int buf_get(void* state) {
    Buf* b = (Buf*)state;
    return b->pos < b->len ? (unsigned char)b->data[b->pos++] : EOF;
}

// Maps success, a null result, to an empty string. The message is copied into the result before
// rec is destroyed, so callers never hold a pointer into a dead record.
std::string read_err(const std::string& text) {
    Rec rec;
    Buf b{text.data(), text.size()};
    const char* e = aiger_read_generic(rec.r, &b, buf_get);
    return e ? e : "";
}

int str_put(char c, void* state) {
    ((std::string*)state)->push_back(c);
    // Answers as putc does, with a non-negative value, so a written byte 255 cannot be confused
    // with EOF.
    return (unsigned char)c;
}

// The marker for a failed write cannot be mistaken for output, because AIGER text starts with 'a'.
std::string write_str(aiger* r, aiger_mode mode) {
    std::string out;
    if (!aiger_write_generic(r, mode, &out, str_put)) return "<fail>";
    return out;
}

TEST(AigerRecord, BuildAndCheck) {
    Rec a;
    EXPECT_EQ(a.r->maxvar, 0u);
    EXPECT_EQ(a.r->comments[0], nullptr);
    EXPECT_EQ(aiger_check(a.r), nullptr);
    Rec b;
    // Literal 7 is variable 3 negated (7 / 2 = 3), hence maxvar 3. The message below names the
    // literal without its sign, 6.
    aiger_add_output(b.r, 7, "o");
    EXPECT_EQ(b.r->maxvar, 3u);
    EXPECT_STREQ(aiger_check(b.r), "output 6 undefined");
    EXPECT_STREQ(aiger_error(b.r), "output 6 undefined");
    Rec c;
    // Next states 1 and 0 are the constants true and false, which need no definition, so the check
    // passes.
    aiger_add_latch(c.r, 2, 1, nullptr);
    aiger_add_latch(c.r, 4, 0, nullptr);
    EXPECT_EQ(aiger_check(c.r), nullptr);
    Rec d;
    // Literal 9 is variable 4, which nothing defines. Here the message keeps the sign, while the
    // one for outputs drops it.
    aiger_add_latch(d.r, 2, 9, nullptr);
    EXPECT_STREQ(aiger_check(d.r), "next state function 9 of latch 2 undefined");
    Rec e;
    aiger_add_input(e.r, 2, nullptr);
    // The gate reads its own output. The cycle message names the variable, 3, and not the literal
    // 6.
    aiger_add_and(e.r, 6, 6, 2);
    EXPECT_STREQ(aiger_check(e.r), "cyclic definition for and gate 3");
    Rec f;  // undefined input reported before the cycle
    aiger_add_input(f.r, 2, nullptr);
    aiger_add_and(f.r, 6, 8, 2);
    aiger_add_and(f.r, 8, 6, 10);
    EXPECT_STREQ(aiger_check(f.r), "literal 10 in AND 8 undefined");
    Rec g;
    aiger_add_input(g.r, 2, "in");
    aiger_add_latch(g.r, 4, 3, "la");
    aiger_add_output(g.r, 4, "out");
    // The bad literal is added before the gate that defines it. Adding does not look definitions
    // up; aiger_check does.
    aiger_add_bad(g.r, 6, nullptr);
    aiger_add_and(g.r, 6, 2, 4);
    // A symbol is found through either sign of the literal: 3 is the negation of input 2. Gates
    // carry no symbol, so literal 6 below gives null.
    EXPECT_STREQ(aiger_get_symbol(g.r, 3), "in");
    EXPECT_STREQ(aiger_get_symbol(g.r, 4), "la");
    EXPECT_EQ(aiger_get_symbol(g.r, 6), nullptr);
    // Tags are 0 for the constant, 1 for an input, 2 for a latch and 3 for a gate. The sign is
    // ignored: 5 is latch 4 negated, and 7 is gate 6 negated.
    EXPECT_EQ(aiger_lit2tag(g.r, 1), 0);
    EXPECT_EQ(aiger_lit2tag(g.r, 2), 1);
    EXPECT_EQ(aiger_lit2tag(g.r, 5), 2);
    EXPECT_EQ(aiger_lit2tag(g.r, 7), 3);
    EXPECT_EQ(aiger_is_and(g.r, 7)->rhs1, 4u);
    aiger_add_comment(g.r, "one");
    aiger_add_comment(g.r, "");
    aiger_add_comment(g.r, "three");
    // The record holds three symbols and three comments at this point, yet the result is 3 and not
    // 6.
    EXPECT_EQ(aiger_strip_symbols_and_comments(g.r), 3u);
    EXPECT_EQ(g.r->comments[0], nullptr);
    // The comment table ends with a null entry. After stripping, new comments start again at index
    // 0 and the terminator moves behind them.
    aiger_add_comment(g.r, "fresh");
    EXPECT_STREQ(g.r->comments[0], "fresh");
    EXPECT_EQ(g.r->comments[1], nullptr);
    unsigned char* coi = aiger_coi(g.r);
    // The table is indexed by variable, not by literal. Gate 6 is variable 3, and it is in the
    // cone only through the bad literal, since the output is the latch 4.
    EXPECT_EQ(coi[3], 1);
    EXPECT_STREQ(aiger_version(), "1.9");
}

// Every block goes back to the release callback with its exact size.
struct Accounting {
    long blocks = 0, bytes = 0;
    // Set by a request that arrives while both counters are zero, as the very first one does. It
    // shows that the record itself is allocated through the callback.
    bool first_is_record = false;
};
void* acc_malloc(void* mgr, size_t n) {
    Accounting* a = (Accounting*)mgr;
    if (a->blocks == 0 && a->bytes == 0) a->first_is_record = true;
    a->blocks++;
    a->bytes += (long)n;
    return malloc(n);
}
// The size comes from the library, not from the block. A release with a wrong size would leave the
// block count right but the byte count off, which is why tests compare both with zero.
void acc_free(void* mgr, void* p, size_t n) {
    Accounting* a = (Accounting*)mgr;
    a->blocks--;
    a->bytes -= (long)n;
    free(p);
}

TEST(AigerRecord, MemoryCallbacks) {
    Accounting acc;
    aiger* r = aiger_init_mem(&acc, acc_malloc, acc_free);
    EXPECT_TRUE(acc.first_is_record);
    // The counts are M I L O A B C J F, so there is something in each section but the constraints.
    // After output 8 and bad 9, the line "2" is the size of the justice property, 4 and 5 are its
    // literals, 3 is the fairness literal and "8 4 3" is the gate.
    const char* text = "aag 4 1 1 1 1 1 0 1 1\n2\n4 9 4\n8\n9\n2\n4\n5\n3\n8 4 3\ni0 x\nl0 y\nj0 jj\nc\nhello\n";
    const char* p = text;
    ASSERT_EQ(aiger_read_generic(r, &p, str_get), nullptr);
    aiger_coi(r);
    aiger_reencode(r);
    aiger_add_comment(r, "more");
    aiger_strip_symbols_and_comments(r);
    // Literal 20 is variable 10, well above the few indices left after reencoding, so the record
    // is extended again after it was compacted.
    aiger_add_input(r, 20, "late");
    EXPECT_STREQ(aiger_check(r), nullptr);
    // Variable 20 is undefined, so the check fails and the record is reset while it is in the
    // error state. The balance must come out at zero even then.
    aiger_add_output(r, 40, nullptr);
    EXPECT_NE(aiger_check(r), nullptr);
    aiger_reset(r);
    EXPECT_EQ(acc.blocks, 0);
    EXPECT_EQ(acc.bytes, 0);
}

// An allocation callback that finds no memory after `budget` blocks: every
// operation that then needs memory throws std::bad_alloc, changes nothing,
// and the record still gives back every block it holds.
struct Budget {
    // Counts only granted requests, because budget_malloc refuses before it reaches acc_malloc.
    Accounting acc;
    // Counts allocation calls, not bytes. Releasing a block does not give any budget back.
    long budget;
};
void* budget_malloc(void* mgr, size_t n) {
    Budget* b = (Budget*)mgr;
    // The test uses the value before the decrement. With a budget of 1 the first call sees 1 and
    // passes, the second sees 0 and fails, and later calls see negative values and fail too.
    if (b->budget-- <= 0) return nullptr;
    return acc_malloc(&b->acc, n);
}
void budget_free(void* mgr, void* p, size_t n) { acc_free(&((Budget*)mgr)->acc, p, n); }

TEST(AigerRecord, ExhaustedMemoryIsReported) {
    Budget none{{}, 0};
    EXPECT_THROW(aiger_init_mem(&none, budget_malloc, budget_free), std::bad_alloc);
    Budget one{{}, 1};  // the record itself, not its comment table
    EXPECT_THROW(aiger_init_mem(&one, budget_malloc, budget_free), std::bad_alloc);
    // The record block was granted before the second request failed, so initialisation has to give
    // it back before throwing.
    EXPECT_EQ(one.acc.blocks, 0);

    Budget b{{}, 8};
    aiger* r = aiger_init_mem(&b, budget_malloc, budget_free);
    unsigned added = 0;
    try {
        // The counter moves only after an add returns, because a throw skips the increment.
        // Literals run 2, 4, 6 and so on, so after n successful adds both num_inputs and maxvar
        // must be n. A failing add that had changed either one would show below.
        for (;; ++added) aiger_add_input(r, 2 * (added + 1), nullptr);
    } catch (const std::bad_alloc&) {
    }
    EXPECT_EQ(r->num_inputs, added);
    EXPECT_EQ(r->maxvar, added);
    EXPECT_EQ(aiger_check(r), nullptr);
    aiger_reset(r);
    EXPECT_EQ(b.acc.blocks, 0);
    EXPECT_EQ(b.acc.bytes, 0);

    // Reading under every budget: a complete record or the exception, and
    // never a block left behind.
    const char* text = "aag 4 1 1 1 1 1 1 1 1\n2\n4 9 4\n8\n9\n3\n2\n4\n5\n3\n8 4 3\ni0 x\nl0 y\nc\nhello\n";
    bool read = false;
    // Starts at 2 because smaller budgets already throw in aiger_init_mem, which is outside the
    // try block. Each round allows one more block, so the failure moves step by step through the
    // reader until a read completes.
    for (long k = 2; !read; ++k) {
        Budget m{{}, k};
        aiger* g = aiger_init_mem(&m, budget_malloc, budget_free);
        const char* p = text;
        try {
            read = aiger_read_generic(g, &p, str_get) == nullptr;
            EXPECT_TRUE(read) << k;
        } catch (const std::bad_alloc&) {
        }
        // Runs after success and after the exception alike, so a partly filled record must also be
        // releasable.
        aiger_reset(g);
        EXPECT_EQ(m.acc.blocks, 0) << k;
        // Ends the loop if no budget ever suffices.
        ASSERT_LT(k, 1000);
    }
}

TEST(AigerRecord, Reencode) {
    Rec a;
    // Inputs are renumbered by position, not by size: 10 becomes 2 and 4 stays 4. Gate 12 = 10 and
    // 5 becomes 6 = 2 and 5, stored with the larger operand first, so rhs0 is 5 and rhs1 is 2.
    // Gate 14 is dropped, which leaves maxvar at 3.
    aiger_add_input(a.r, 10, nullptr);
    aiger_add_input(a.r, 4, nullptr);
    aiger_add_and(a.r, 12, 10, 5);
    aiger_add_and(a.r, 14, 10, 4);  // reached by nothing
    aiger_add_output(a.r, 12, nullptr);
    EXPECT_FALSE(aiger_is_reencoded(a.r));
    aiger_reencode(a.r);
    EXPECT_TRUE(aiger_is_reencoded(a.r));
    EXPECT_EQ(a.r->inputs[0].lit, 2u);
    EXPECT_EQ(a.r->inputs[1].lit, 4u);
    ASSERT_EQ(a.r->num_ands, 1u);
    EXPECT_EQ(a.r->ands[0].lhs, 6u);
    EXPECT_EQ(a.r->ands[0].rhs0, 5u);
    EXPECT_EQ(a.r->ands[0].rhs1, 2u);
    EXPECT_EQ(a.r->outputs[0].lit, 6u);
    EXPECT_EQ(a.r->maxvar, 3u);
    EXPECT_EQ(aiger_check(a.r), nullptr);

    // An unchecked record: the undefined variable 3 inside the output's cone
    // is numbered without inputs, and the unreached gates 10 and 12 (10 the
    // first gate) stay unreached.
    Rec u;
    // Input 2 keeps its literal, the undefined 6 becomes 4, and gate 4 is numbered after its
    // operands and becomes 6. The gate "4 2 6" therefore ends as "6 4 2".
    aiger_add_input(u.r, 2, nullptr);
    aiger_add_and(u.r, 10, 12, 2);
    aiger_add_and(u.r, 4, 2, 6);
    aiger_add_and(u.r, 12, 2, 3);
    aiger_add_output(u.r, 4, nullptr);
    aiger_reencode(u.r);
    ASSERT_EQ(u.r->num_ands, 1u);
    EXPECT_EQ(u.r->ands[0].lhs, 6u);
    EXPECT_EQ(u.r->ands[0].rhs0, 4u);
    EXPECT_EQ(u.r->ands[0].rhs1, 2u);
    EXPECT_EQ(u.r->outputs[0].lit, 6u);
    EXPECT_EQ(u.r->maxvar, 3u);

    // A reset value for a literal that is no latch changes no entry.
    Rec n;
    aiger_add_input(n.r, 2, nullptr);
    aiger_add_reset(n.r, 4, 1);
    aiger_add_reset(n.r, 2, 1);
    EXPECT_EQ(n.r->num_latches, 0u);
    // The index still counts: literal 4 raises maxvar to 2 although no latch entry comes of it.
    EXPECT_EQ(n.r->maxvar, 2u);
}

TEST(AigerReader, Errors) {
    struct Case {
        // Errors in the text part are located by line, errors in binary gate codes by byte. The
        // header "aig 1 0 0 0 1" with its newline takes 14 bytes, so the first delta is character
        // 15. Delta 3 is invalid there because it exceeds the gate's literal 2, and 0x82 announces
        // a further byte that never comes.
        const char* text;
        // An empty string means the text is accepted. In "aig 5 2 1 0 1" the index is refused
        // because the binary form needs M = I + L + A, here 2 + 1 + 1 = 4.
        const char* error;
    } cases[] = {
        {"aag 0 0 0 0 0\n", ""},
        {"aag 0 0 0 0 0", "line 1: expected space or new line after literal 0"},
        {"\nag", "line 2: expected 'a' as first character"},
        {"ax", "line 1: expected 'i' or 'a' after 'a'"},
        {"aix", "line 1: expected 'g' after 'a[ai]'"},
        {"aag0", "line 1: expected ' ' after 'a[ai]g'"},
        {"aag x", "line 1: expected literal"},
        {"aag 1 1 0 0 0 1 1 1 1 1\n", "line 1: expected new line after literal 1"},
        {"aag 1 1\n", "line 1: expected space after literal 1"},
        {"aig 5 2 1 0 1\n", "line 2: invalid maximal variable index"},
        {"aag 1 1 0 0 0\n3\n", "line 2: literal 3 is not a valid input"},
        {"aag 1 1 0 0 0\n4\n", "line 2: literal 4 is not a valid input"},
        {"aag 2 2 0 0 0\n2\n2\n", "line 3: literal 2 already defined as input"},
        {"aag 1 0 1 0 0\n3 0\n", "line 2: literal 3 is not a valid latch"},
        {"aag 2 1 1 0 0\n2\n2 0\n", "line 3: literal 2 already defined as input"},
        {"aag 1 0 1 0 0\n2 6\n", "line 2: literal 6 is not a valid literal"},
        {"aag 1 0 0 1 0\n4\n", "line 2: literal 4 is not a valid output"},
        {"aag 1 0 0 0 0 1\n4\n", "line 2: literal 4 is not valid bad"},
        {"aag 1 0 0 0 0 0 1\n4\n", "line 2: literal 4 is not a valid constraint"},
        {"aag 1 0 0 0 0 0 0 0 1\n4\n", "line 2: literal 4 is not valid fairness"},
        {"aag 1 0 0 0 0 0 0 1\n1\n9\n", "justice 8 undefined"},
        {"aag 2 1 0 0 1\n2\n3 2 2\n", "line 3: literal 3 is not a valid LHS of AND"},
        {"aag 2 1 0 0 1\n2\n2 2 2\n", "line 3: literal 2 already defined as input"},
        {"aag 2 1 0 0 1\n2\n4 2 8\n", "line 3: literal 8 is not a valid literal"},
        {"aag 3 1 0 1 1\n2\n4\n4 2 6\n", "literal 6 in AND 4 undefined"},
        {"aag 2 1 0 1 1\n2\n4\n4 2 3\n5\n", "line 5: corrupted symbol table ('aig' instead of 'aag' header?)"},
        {"aag 2 1 0 1 1\n2\n4\n4 2 3\nx\n", "line 5: expected '[cilobcjf]' or EOF"},
        // Without gates the character after the last header section was
        // read before the sections ended: a stray letter there still counts
        // as a misread binary file.
        {"aag 1 1 0 0 0\n2\nx\n", "line 3: corrupted symbol table ('aig' instead of 'aag' header?)"},
        {"aag 0 0 0 0 0\nx\n", "line 2: corrupted symbol table ('aig' instead of 'aag' header?)"},
        {"aag 1 1 0 0 0\n2\n5\n", "line 3: corrupted symbol table ('aig' instead of 'aag' header?)"},
        {"aag 0 0 0 0 0\ni0 a\n", "line 2: input symbol table entry position 0 too large"},
        {"aag 1 1 0 0 0\n2\ni0 a\ni0 b\n", "line 4: input 2 has multiple symbols"},
        {"aag 1 1 0 0 0\n2\ni0 a", "line 3: new line missing"},
        {"aag 0 0 0 0 0\nc\nabc", "line 3: new line after comment missing"},
        {"aag 1 1 0 1 0\n2\n2\n", ""},
        {"aig 1 0 0 0 1\n\x03", "character 15: invalid delta"},
        {"aig 1 0 0 0 1\n\x82", "character 15: unexpected end of file"},
        {"aig 1 0 0 0 1\n\xff\xff\xff\xff\xff\x01", "character 15: invalid code"},
        {"aag 2 1 0 0 1\n2\n4 5 2\n", "cyclic definition for and gate 2"},
        // Reset values are read as they stand, in both forms.
        {"aag 2 0 2 0 0\n4 4 1000\n2 2\n", ""},
        {"aig 1 0 1 0 0\n2 3\n", ""},
        {"aag 2 0 2 0 0\n4 4 4\n2 2 1\n", ""},
        // The ASCII form takes any maximal index: a repeated literal fails.
        {"aag 1 2 0 0 0\n2\n2\n", "line 3: literal 2 already defined as input"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_err(c.text), c.error) << c.text;
}

// Headers whose counts cannot belong to the input are refused before any
// table is sized by them: from a regular file the bytes left bound them,
// from a stream (size unknown) a fixed limit on the maximal index does.
TEST(AigerReader, HeaderCountsBoundedByInput) {
    struct Case {
        const char* text;
        // Expected when the size is known. A binary gate takes at least two bytes, one for each
        // delta, so 1000 gates cannot fit in a file of 22 bytes.
        const char* file_error;
        // Expected when the size is unknown. Binary inputs take no bytes in the body, so 3000000
        // of them are accepted from a stream. With 1000 gates reading starts: gate 2 has first
        // delta 2, giving operand 0, and the second delta 1 is then too large, at character 22.
        const char* stream_error;
    } cases[] = {
        {"aig 4000000000 4000000000 0 0 0\n", "line 1: maximal variable index 4000000000 too large",
         "line 1: maximal variable index 4000000000 too large"},
        {"aig 2000000000 2000000000 0 0 0\n", "line 1: maximal variable index 2000000000 too large for the input",
         "line 1: maximal variable index 2000000000 too large for the input"},
        {"aig 3000000 3000000 0 0 0\n", "line 1: maximal variable index 3000000 too large for the input", ""},
        {"aig 1000 0 0 0 1000\n\x02\x01", "line 1: header counts exceed the 22 bytes of the file",
         "character 22: invalid delta"},
        {"aig 10 0 10 0 0\n2\n", "line 1: header counts exceed the 18 bytes of the file",
         "line 3: expected literal"},
        {"aag 99999999999 0 0 0 0\n", "line 1: number too large", "line 1: number too large"},
        {"aag 1 1 0 0 0\n2\n", "", ""},
    };
    std::string path = testing::TempDir() + "/header_guard.aig";
    for (const auto& c : cases) {
        // Mode "wb" truncates, so each case replaces the previous contents of the one shared path.
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(c.text, 1, strlen(c.text), f);
        fclose(f);
        Rec rec;
        const char* e = aiger_open_and_read_from_file(rec.r, path.c_str());
        EXPECT_EQ(std::string(e ? e : ""), c.file_error) << c.text;
        EXPECT_EQ(read_err(c.text), c.stream_error) << c.text;
    }
    unlink(path.c_str());
}

// Random byte mutations after the header line never crash the reader; a
// text it accepts is a well-formed circuit that writes and reads back.
TEST(AigerReader, MutatedInputs) {
    Rec src;
    aiger_add_input(src.r, 2, "a");
    aiger_add_input(src.r, 4, "b");
    // The next state 11 is gate 10 negated, added before that gate. Together with the bad,
    // justice, symbol and comment entries, this gives the mutations several sections to hit.
    aiger_add_latch(src.r, 6, 11, "l");
    aiger_add_and(src.r, 8, 2, 5);
    aiger_add_and(src.r, 10, 9, 6);
    aiger_add_bad(src.r, 10, nullptr);
    unsigned j[1] = {7};
    aiger_add_justice(src.r, 1, j, nullptr);
    aiger_add_comment(src.r, "note");
    std::string texts[2] = {write_str(src.r, aiger_ascii_mode), write_str(src.r, aiger_binary_mode)};
    unsigned seed = 1;
    // A linear congruential generator with a fixed seed, so a failing round can be repeated.
    // Unsigned overflow wraps by definition, and the result is 15 bits taken from above the low
    // 16.
    auto rnd = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    int accepted = 0;
    for (const std::string& t : texts) {
        // Edits start behind the first newline, so the header counts stay those of the source
        // record.
        size_t header = t.find('\n') + 1;
        for (int round = 0; round < 3000; ++round) {
            std::string m = t;
            int edits = 1 + rnd() % 3;
            for (int e = 0; e < edits; ++e) {
                // The modulus cannot be zero: a round makes at most three edits, and the text
                // behind the header is longer than three bytes.
                size_t pos = header + rnd() % (m.size() - header);
                switch (rnd() % 3) {
                // May write a zero byte, which is why the reader gets a Buf with a length and not
                // str_get.
                case 0: m[pos] = (char)(rnd() % 256); break;
                case 1: m.erase(pos, 1); break;
                // The string has exactly 15 characters, so its terminating zero is never picked.
                default: m.insert(pos, 1, "0123456789 \nilc"[rnd() % 15]); break;
                }
            }
            Rec r;
            Buf b{m.data(), m.size()};
            // Being refused is a fine outcome for a mutated text. Only accepted texts are checked
            // further.
            if (aiger_read_generic(r.r, &b, buf_get)) continue;
            ++accepted;
            EXPECT_EQ(aiger_check(r.r), nullptr);
            std::string again = write_str(r.r, aiger_ascii_mode);
            Rec r2;
            Buf b2{again.data(), again.size()};
            EXPECT_EQ(aiger_read_generic(r2.r, &b2, buf_get), nullptr) << again;
        }
    }
    // Without an accepted text the checks inside the loop would never have run.
    EXPECT_GT(accepted, 0);
}

TEST(AigerReader, SymbolsAndComments) {
    Rec rec;
    const char* text = "aag 3 1 1 1 1 1 1 1 1\n2\n4 6 4\n6\n7\n2\n1\n4\n3\n6 2 4\ni0 in put\nl0 a b\no0 out\nb0 bad\nc0 con\nj0 jus\nf0 fair\nc\nfirst\n\nthird\n";
    const char* p = text;
    ASSERT_EQ(aiger_read_generic(rec.r, &p, str_get), nullptr);
    // A symbol runs to the end of its line, so blanks belong to the name.
    EXPECT_STREQ(rec.r->inputs[0].name, "in put");
    EXPECT_STREQ(rec.r->latches[0].name, "a b");
    // A reset value equal to the latch's own literal marks the latch as uninitialised in AIGER, so
    // it must be kept as 4.
    EXPECT_EQ(rec.r->latches[0].reset, 4u);
    EXPECT_STREQ(rec.r->constraints[0].name, "con");
    EXPECT_STREQ(rec.r->fairness[0].name, "fair");
    ASSERT_EQ(rec.r->justice[0].size, 1u);
    EXPECT_EQ(rec.r->justice[0].lits[0], 4u);
    EXPECT_STREQ(rec.r->comments[0], "first");
    EXPECT_EQ(rec.r->comments[1], nullptr);  // an empty comment line
    // The first 50 characters cover the header, all sections through the gate "6 2 4", and the
    // "i0" that opens the symbol table.
    EXPECT_EQ(write_str(rec.r, aiger_ascii_mode).substr(0, 50),
              std::string("aag 3 1 1 1 1 1 1 1 1\n2\n4 6 4\n6\n7\n2\n1\n4\n3\n6 2 4\ni0 in put\nl0 ").substr(0, 50));
    // Writing stops at the first null comment entry: only "first".
    std::string w = write_str(rec.r, aiger_ascii_mode);
    EXPECT_NE(w.find("c\nfirst\n"), std::string::npos);
    EXPECT_EQ(w.find("third"), std::string::npos);
}

TEST(AigerWriter, HeaderAndModes) {
    Rec a;
    aiger_add_input(a.r, 2, nullptr);
    aiger_add_fairness(a.r, 2, nullptr);
    aiger_add_fairness(a.r, 3, nullptr);
    // Fairness is the ninth count, so the zero counts before it must be written out to keep its
    // position. The record below has no such properties, and its header stops after five counts.
    EXPECT_EQ(write_str(a.r, aiger_ascii_mode), "aag 1 1 0 0 0 0 0 0 2\n2\n2\n3\n");
    Rec b;
    aiger_add_input(b.r, 2, nullptr);
    aiger_add_output(b.r, 3, "o");
    EXPECT_EQ(write_str(b.r, aiger_ascii_mode), "aag 1 1 0 1 0\n2\n3\no0 o\n");
    EXPECT_EQ(write_str(b.r, (aiger_mode)(aiger_ascii_mode | aiger_stripped_mode)), "aag 1 1 0 1 0\n2\n3\n");
    Rec c;
    aiger_add_comment(c.r, "");
    aiger_add_comment(c.r, "x");
    // The empty first comment is stored as a null entry, where writing stops, so not even the "c"
    // line appears.
    EXPECT_EQ(write_str(c.r, aiger_ascii_mode), "aag 0 0 0 0 0\n");
    // A too-small buffer fails; deltas whose code holds the byte 255 fit.
    char tiny[4];
    EXPECT_EQ(aiger_write_to_string(b.r, aiger_ascii_mode, tiny, sizeof tiny), 0);
    Rec d;
    for (unsigned i = 1; i <= 300; ++i) aiger_add_input(d.r, 2 * i, nullptr);
    // Deltas are coded seven bits at a time, low bits first, with the high bit set while more
    // follow: 598 = 4 * 128 + 86 gives 0xD6 and then 0x04.
    aiger_add_and(d.r, 602, 600, 2);  // second delta 598: bytes 0xD6 0x04
    unsigned lits[2] = {0, 0};
    (void)lits;
    aiger_add_output(d.r, 602, nullptr);
    std::string bin = write_str(d.r, aiger_binary_mode);
    ASSERT_NE(bin, "<fail>");
    Rec e;
    // This many inputs push the second delta past 16383, the largest value that fits in two groups
    // of seven bits, so three-byte codes are needed.
    for (unsigned i = 1; i <= 16511; ++i) aiger_add_input(e.r, 2 * i, nullptr);
    aiger_add_and(e.r, 2 * 16512, 2 * 16511, 2);  // delta 33020: 0xFC 0x81 0x02
    aiger_add_and(e.r, 2 * 16513, 2 * 16512, 255 * 2 + 1);
    aiger_add_output(e.r, 2 * 16513, nullptr);
    std::vector<char> big(1 << 20);
    ASSERT_EQ(aiger_write_to_string(e.r, aiger_binary_mode, big.data(), big.size()), 1);
}

// What the writer writes, the reader reads: also for a record whose maximal
// index is larger than its variables need (the binary header states the
// index it numbers, so that the file reads back), and for a record given a
// reset value no circuit may hold (written and read as it stands, never
// renumbered out of bounds).
TEST(AigerRoundTrip, WrittenRecordsReadBack) {
    Rec a;
    const char* src = "aag 2 1 0 1 0\n2\n2\n";
    Buf in{src, strlen(src)};
    ASSERT_EQ(aiger_read_generic(a.r, &in, buf_get), nullptr);
    std::string bin = write_str(a.r, aiger_binary_mode);
    EXPECT_EQ(bin, "aig 1 1 0 1 0\n2\n");
    Rec b;
    Buf back{bin.data(), bin.size()};
    EXPECT_EQ(aiger_read_generic(b.r, &back, buf_get), nullptr);
    // Written after the binary form on purpose: the maximal index is still 2, so the smaller
    // binary header did not alter the record.
    EXPECT_EQ(write_str(a.r, aiger_ascii_mode), "aag 2 1 0 1 0\n2\n2\n");

    Rec c;
    aiger_add_latch(c.r, 2, 2, nullptr);
    // Must follow aiger_add_latch, since a reset value for a literal that is not yet a latch
    // changes no entry.
    aiger_add_reset(c.r, 2, 1000);
    aiger_add_output(c.r, 2, nullptr);
    std::string text = write_str(c.r, aiger_binary_mode);
    // The binary form leaves out the latch's own literal, so "2 1000" is the next state followed
    // by the reset value.
    EXPECT_EQ(text, "aig 1 0 1 1 0\n2 1000\n2\n");
    Rec d;
    Buf again{text.data(), text.size()};
    ASSERT_EQ(aiger_read_generic(d.r, &again, buf_get), nullptr);
    ASSERT_EQ(d.r->num_latches, 1u);
    EXPECT_EQ(d.r->latches[0].reset, 1000u);
}

// Round trips: binary -> ASCII -> binary keeps the circuit byte for byte,
// on public benchmark files, and through gzip.
TEST(AigerRoundTrip, BenchmarkFiles) {
    const char* dir = "/work/shared/bench-data/aiger/";
    const char* files[] = {"goel__opensource__h_TreeArb__h_TreeArb.aig", "beem__adding.5.prop1-func-interl.aig",
                           "wolf__2018D__zipcpu-busdelay-p43.aig", "goel__industry__gen14__gen14.aig"};
    for (const char* f : files) {
        std::string path = std::string(dir) + f;
        // Skipping returns from the test, so the first missing file also ends the check of those
        // after it.
        if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "benchmark data not present";
        Rec a;
        ASSERT_EQ(aiger_open_and_read_from_file(a.r, path.c_str()), nullptr) << f;
        std::ifstream in(path, std::ios::binary);
        std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string ascii = write_str(a.r, aiger_ascii_mode);
        Rec b;
        Buf buf{ascii.data(), ascii.size()};
        ASSERT_EQ(aiger_read_generic(b.r, &buf, buf_get), nullptr) << f;
        EXPECT_EQ(b.r->num_ands, a.r->num_ands);
        EXPECT_EQ(b.r->num_latches, a.r->num_latches);
        // Compared inside EXPECT_TRUE, so a mismatch reports the file name without printing two
        // whole binary files.
        EXPECT_TRUE(write_str(b.r, aiger_binary_mode) == original) << f;
    }
}

TEST(AigerFiles, NamedAndGzip) {
    // Must be a writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/aigerXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    Rec a;
    aiger_add_input(a.r, 2, "x y");
    aiger_add_latch(a.r, 4, 7, nullptr);
    aiger_add_and(a.r, 6, 4, 3);
    aiger_add_bad(a.r, 6, nullptr);
    aiger_add_comment(a.r, "hello");
    // A name with shell characters reaches gzip untouched.
    for (std::string name : {"c.aag", "c.aig", "c;echo x.aag.gz", "c $(x).aig.gz"}) {
        std::string path = std::string(dir) + "/" + name;
        ASSERT_EQ(aiger_open_and_write_to_file(a.r, path.c_str()), 1) << name;
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        int c0 = fgetc(f), c1 = fgetc(f), c2 = fgetc(f);
        fclose(f);
        bool gz = name.size() > 3 && name.substr(name.size() - 3) == ".gz";
        if (gz) {
            // 0x1f 0x8b is the gzip signature. It shows that the data was really compressed and
            // not just stored under a .gz name.
            EXPECT_EQ(c0, 0x1f);
            EXPECT_EQ(c1, 0x8b);
        } else {
            EXPECT_EQ(c0, 'a');
            // The third byte is 'g' in both forms. The second tells them apart, and the file name
            // alone decides it: 'a' for .aag and 'i' for .aig.
            EXPECT_EQ(c2 == 'g' && c1 == (name.find(".aag") != std::string::npos ? 'a' : 'i'), true);
        }
        Rec b;
        ASSERT_EQ(aiger_open_and_read_from_file(b.r, path.c_str()), nullptr) << name;
        EXPECT_EQ(b.r->num_bad, 1u);
        EXPECT_STREQ(b.r->inputs[0].name, "x y");
        EXPECT_STREQ(b.r->comments[0], "hello");
        // Each file has to go before the next round, because the rmdir at the end succeeds only on
        // an empty directory.
        unlink(path.c_str());
    }
    Rec c;
    std::string missing = std::string(dir) + "/none.aag";
    EXPECT_EQ(std::string(aiger_open_and_read_from_file(c.r, missing.c_str())), "can not read '" + missing + "'");
    std::string missing_gz = std::string(dir) + "/none.aig.gz";
    Rec d;
    // A missing compressed file must give the same message as a plain one, naming the path as the
    // caller passed it.
    EXPECT_EQ(std::string(aiger_open_and_read_from_file(d.r, missing_gz.c_str())), "can not read '" + missing_gz + "'");
    EXPECT_EQ(aiger_open_and_write_to_file(a.r, "/nonexistent-dir/x.aag"), 0);
    rmdir(dir);
}

}  // namespace
