// The SMT-LIB scanners' cost: linear in their input also for tokens that
// span many refills of the buffer (a long comment line, a long symbol),
// read from a file as the tools read them.
#include "smt/parser/parserinterface.h"
#include "smt/parser/smtlib1parser.h"
#include "smt/parser/smtlib2grammar.hpp"
#include "smt/parser/smtlib2scanner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "reading_cost.h"

namespace trux {
namespace {

// The number of tokens of the file, read with the SMT-LIB 2 scanner.
int tokens2(const std::string &path)
{
    std::ifstream in(path);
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
        if (trux_smtlib2_parser_lex(&v, scanner) == 0) break;
        if (v.text) release_token_text(buffer, v.text);
        ++n;
    }
    trux_smtlib2_parser_lex_destroy(scanner);
    return n;
}

// The same with the SMT-LIB 1 scanner.
int tokens1(const std::string &path)
{
    std::ifstream in(path);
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

std::string write_temp(const std::string &text)
{
    char name[] = "/tmp/smt_reading_XXXXXX";
    const int fd = mkstemp(name);
    FILE *f = fdopen(fd, "w");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return name;
}

TEST(SmtLibReading, CostLinearInTheInput)
{
    const std::string mb(1 << 20, 'x');
    using reading_cost::repeat;
    const struct {
        const char *what;
        int (*count)(const std::string &);
        int tokens;
        std::function<std::string(int)> text; // the input for k times the size
    } inputs[] = {
        {"SMT-LIB 2 comment line", tokens2, 3, [&](int k) { return "; " + repeat(mb, k) + "\n(check-sat)"; }},
        {"SMT-LIB 2 symbol", tokens2, 4, [&](int k) { return "(assert " + repeat(mb, k) + ")"; }},
        {"SMT-LIB 1 comment line", tokens1, 3, [&](int k) { return "; " + repeat(mb, k) + "\n(benchmark)"; }},
    };
    for (const auto &in : inputs) {
        const std::string paths[2] = {write_temp(in.text(1)), write_temp(in.text(4))};
        EXPECT_EQ(in.count(paths[0]), in.tokens) << in.what;
        EXPECT_LT(reading_cost::growth([&](int k) { in.count(paths[k == 1 ? 0 : 1]); }), 8.0) << in.what;
        for (const auto &p : paths) std::remove(p.c_str());
    }
}

} // namespace
} // namespace trux
