// The SMT-LIB scanners' input: tokens that span many refills of the
// buffer (a long comment line, a long symbol) are read whole, and no
// refill asks the stream for more than 8192 characters.
#include "smt/parser/parserinterface.h"
#include "smt/parser/smtlib1parser.h"
#include "smt/parser/smtlib2grammar.hpp"
#include "smt/parser/smtlib2scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <istream>
#include <streambuf>
#include <string>

namespace trux {
namespace {

// The number of tokens of the file, read with the SMT-LIB 2 scanner.
int tokens2(std::istream &in)
{
    char buffer[257];
    buffer[0] = 0;
    ScannerInput input;
    input.in = &in;
    input.text_buffer = buffer;
    void *scanner = nullptr;
    trux_smtlib2_parser_lex_init(&scanner);
    trux_smtlib2_parser_set_extra(&input, scanner);
    int n = 0;
    for (;;) {
        ScannerValue v;
        v.text = nullptr;
        ScannerLocation loc;
        if (trux_smtlib2_parser_lex(&v, &loc, scanner) == 0) break;
        if (v.text) release_token_text(buffer, v.text);
        ++n;
    }
    trux_smtlib2_parser_lex_destroy(scanner);
    return n;
}

// The same with the SMT-LIB 1 scanner.
int tokens1(std::istream &in)
{
    SmtLib1ScannerInput input;
    input.in = &in;
    void *scanner = nullptr;
    trux_smtlib1_parser_lex_init(&scanner);
    trux_smtlib1_parser_set_extra(&input, scanner);
    int n = 0;
    for (;;) {
        SmtLib1TokenValue v;
        v.text = nullptr;
        if (trux_smtlib1_parser_lex(&v, scanner) == 0) break;
        std::free(v.text);
        ++n;
    }
    trux_smtlib1_parser_lex_destroy(scanner);
    return n;
}

// A stream over a text that notes the largest read asked of it.
class CountingBuf : public std::streambuf {
public:
    explicit CountingBuf(std::string text) : text_(std::move(text))
    {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }
    std::streamsize largest = 0;

protected:
    std::streamsize xsgetn(char *s, std::streamsize n) override
    {
        largest = std::max(largest, n);
        return std::streambuf::xsgetn(s, n);
    }

private:
    std::string text_;
};

TEST(SmtLibReading, LongTokensAcrossRefillsOfAtMost8192Characters)
{
    const std::string long_text(100000, 'x');
    const struct {
        const char *what;
        int (*count)(std::istream &);
        std::string text;
        int tokens;
    } inputs[] = {
        {"SMT-LIB 2 comment line", tokens2, "; " + long_text + "\n(check-sat)", 3},
        {"SMT-LIB 2 symbol", tokens2, "(assert " + long_text + ")", 4},
        {"SMT-LIB 2 string", tokens2, "(echo \"" + long_text + "\")", 4},
        {"SMT-LIB 1 comment line", tokens1, "; " + long_text + "\n(benchmark)", 3},
        {"SMT-LIB 1 symbol", tokens1, "(benchmark " + long_text + ")", 4},
    };
    for (const auto &in : inputs) {
        CountingBuf buf(in.text);
        std::istream stream(&buf);
        EXPECT_EQ(in.count(stream), in.tokens) << in.what;
        EXPECT_GT(buf.largest, 0) << in.what;
        EXPECT_LE(buf.largest, 8192) << in.what;
    }
}

} // namespace
} // namespace trux
