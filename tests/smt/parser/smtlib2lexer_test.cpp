// The SMT-LIB 2 scanner on its own: a table of inputs with the tokens they
// give (name and text), the unrecognized-text errors, line counting and the
// token text buffer.
#include "smt/parser/parserinterface.h"
#include "smt/parser/smtlib2grammar.hpp"
#include "smt/parser/smtlib2scanner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace trux {
namespace {

struct Scan {
    std::istringstream in;
    ScannerInput input;
    void *scanner = nullptr;
    char buffer[257];
    ScannerLocation loc;
    explicit Scan(const std::string &text) : in(text)
    {
        buffer[0] = 0;
        input.in = &in;
        input.text_buffer = buffer;
        trux_smtlib2_parser_lex_init(&scanner);
        trux_smtlib2_parser_set_extra(&input, scanner);
    }
    ~Scan() { trux_smtlib2_parser_lex_destroy(scanner); }
    // "NAME" or "NAME:text" per token, up to the end of the input.
    std::vector<std::string> all()
    {
        std::vector<std::string> out;
        for (;;) {
            ScannerValue v;
            v.text = nullptr;
            int tok = trux_smtlib2_parser_lex(&v, &loc, scanner);
            if (tok == 0) break;
            std::string name = smtlib2::Grammar::symbol_name(
                smtlib2::Grammar::by_kind(static_cast<smtlib2::Grammar::token_kind_type>(tok)).kind());
            if (v.text) {
                name += ":" + std::string(v.text);
                release_token_text(buffer, v.text);
            }
            out.push_back(name);
        }
        return out;
    }
};

std::string join(const std::vector<std::string> &v)
{
    std::string s;
    for (const std::string &x : v) s += (s.empty() ? "" : " ") + x;
    return s;
}

TEST(SmtLib2Lexer, TokenTable)
{
    struct Case {
        const char *input;
        const char *tokens;
    } cases[] = {
        {"as", "as"},
        {"as2", "SYMBOL:as2"},
        {":id :idx", ":id KEYWORD::idx"},
        {"007 1.50", "NUMERAL:007 RATCONSTANT:1.50"},
        {"1. -1 .5 1/2 1e5 1.5.3 2x", "SYMBOL:1. SYMBOL:-1 SYMBOL:.5 SYMBOL:1/2 SYMBOL:1e5 SYMBOL:1.5.3 SYMBOL:2x"},
        {"#b101x", "BINCONSTANT:#b101 SYMBOL:x"},
        {"#xFF #xa0", "HEXCONSTANT:#xFF HEXCONSTANT:#xa0"},
        {":1 :a:b", "KEYWORD::1 KEYWORD::a KEYWORD::b"},
        {"! _ !x _x", "! _ SYMBOL:!x SYMBOL:_x"},
        {"exit! lets pushx", "SYMBOL:exit! SYMBOL:lets SYMBOL:pushx"},
        {"|a b| |a\\|b| |a\\b|", "SYMBOL:|a b| SYMBOL:|a|b| SYMBOL:|a\\b|"},
        {"|a\\| b|", "SYMBOL:|a| b|"},
        {"\"a\"\"b\" \"a\\\"", "STRING:a\"b STRING:a\\"},
        {"check-sat-assuming check-sat-assumptions", "TK_CHECK_SAT_ASSUMPTIONS TK_CHECK_SAT_ASSUMPTIONS"},
        {"(assert ; comment\n x)", "'(' assert SYMBOL:x ')'"},
        {"echo reset par match NUMERAL define-fun-rec :named",
         "SYMBOL:echo SYMBOL:reset SYMBOL:par SYMBOL:match SYMBOL:NUMERAL SYMBOL:define-fun-rec KEYWORD::named"},
        {",", "invalid token"},
        {"\"open", ""},
        {"|open", ""},
    };
    for (const Case &c : cases) {
        Scan s(c.input);
        EXPECT_EQ(join(s.all()), c.tokens) << c.input;
        EXPECT_TRUE(s.input.at_eof) << c.input;
    }
}

TEST(SmtLib2Lexer, UnrecognizedText)
{
    struct Case {
        const char *input;
        const char *message;
    } cases[] = {
        {"#b ", "unrecognized text: #"}, {": x", "unrecognized text: :"}, {"[", "unrecognized text: ["},
        {"{", "unrecognized text: {"},   {"'", "unrecognized text: '"},   {"x ; no newline", "unrecognized text: ;"},
        {"\x01", "unrecognized text: \x01"},
    };
    for (const Case &c : cases) {
        Scan s(c.input);
        try {
            s.all();
            ADD_FAILURE() << "no error for " << c.input;
        } catch (ParserInterface::error &e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(SmtLib2Lexer, LinesAndTokenTextBuffer)
{
    Scan s("a\n\"x\ny\" ; c\n|p\nq| b");
    EXPECT_EQ(trux_smtlib2_parser_get_lineno(s.scanner), 0);
    EXPECT_EQ(join(s.all()), "SYMBOL:a STRING:x\ny SYMBOL:|p\nq| SYMBOL:b");
    EXPECT_EQ(trux_smtlib2_parser_get_lineno(s.scanner), 5);
    // The location record is accepted and left alone.
    EXPECT_EQ(s.loc.first_line, 1);
    EXPECT_EQ(s.loc.last_column, 1);

    // 255 characters fit the buffer; 256, or a text while it is in use, go
    // to the heap.
    std::string s255(255, 'x'), s256(256, 'y');
    Scan t(s255 + " " + s256 + " z w");
    ScannerValue v;
    trux_smtlib2_parser_lex(&v, &t.loc, t.scanner);
    EXPECT_EQ(v.text, t.buffer + 1);
    EXPECT_EQ(t.buffer[0], 1);
    release_token_text(t.buffer, v.text);
    EXPECT_EQ(t.buffer[0], 0);
    trux_smtlib2_parser_lex(&v, &t.loc, t.scanner);
    EXPECT_NE(v.text, t.buffer + 1);
    EXPECT_EQ(std::string(v.text), s256);
    release_token_text(t.buffer, v.text);
    ScannerValue z, w;
    trux_smtlib2_parser_lex(&z, &t.loc, t.scanner);
    trux_smtlib2_parser_lex(&w, &t.loc, t.scanner);
    EXPECT_EQ(z.text, t.buffer + 1);
    EXPECT_NE(w.text, t.buffer + 1);
    EXPECT_EQ(std::string(w.text), "w");
    release_token_text(t.buffer, z.text);
    release_token_text(t.buffer, w.text);
}

// A stream that hands out its text in small pieces: the reader's input
// function returns what is buffered without waiting for the end.
TEST(SmtLib2Lexer, InputFunction)
{
    std::istringstream empty("");
    char buf[16];
    EXPECT_EQ(ParserInterface::flex_get_input(&empty, buf, 16), 0);
    std::istringstream in("abcdef");
    EXPECT_EQ(ParserInterface::flex_get_input(&in, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    EXPECT_EQ(ParserInterface::flex_get_input(&in, buf, 16), 2);
    EXPECT_EQ(ParserInterface::flex_get_input(&in, buf, 16), 0);
    EXPECT_EQ(ParserInterface::flex_get_input(&in, buf, 0), 0);
}

// An interactive stream: nothing is buffered until a read waits for it, and
// then only the current piece. Each call returns the piece it waited for;
// the input ending in the middle of a token ends the next call with 0.
TEST(SmtLib2Lexer, InputFunctionOnAnInteractiveStream)
{
    struct Pieces : std::streambuf {
        std::vector<std::string> pieces{"(che", "ck-"};
        size_t next = 0;
        int_type underflow() override
        {
            if (next == pieces.size()) {
                return traits_type::eof();
            }
            std::string &p = pieces[next++];
            setg(p.data(), p.data(), p.data() + p.size());
            return traits_type::to_int_type(p[0]);
        }
    } pieces;
    std::istream in(&pieces);
    char buf[64];
    EXPECT_EQ(ParserInterface::flex_get_input(&in, buf, 64), 4);
    EXPECT_EQ(std::string(buf, 4), "(che");
    EXPECT_EQ(ParserInterface::flex_get_input(&in, buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "ck");
    EXPECT_EQ(ParserInterface::flex_get_input(&in, buf, 64), 1);
    EXPECT_EQ(ParserInterface::flex_get_input(&in, buf, 64), 0);
}

} // namespace
} // namespace trux
