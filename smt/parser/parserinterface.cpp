// Input function of the SMT-LIB scanners and release of token texts.
#include "smt/parser/parserinterface.h"

#include "smt/parser/smtlib2scanner.h"

#include <cstdlib>

namespace trux {

int ParserInterface::flex_get_input(std::istream *in, char *buf, int max)
{
    int total = 0;
    // Iterative form of: take what is buffered; else wait for one character
    // and try again with the rest of the buffer.
    while (max > 0) {
        std::streamsize n = in->readsome(buf, max);
        if (n > 0 || in->eof()) {
            return total + static_cast<int>(n);
        }
        int c = in->get();
        if (in->fail() || in->bad() || c == std::char_traits<char>::eof()) {
            return total;
        }
        *buf++ = static_cast<char>(c);
        --max;
        ++total;
    }
    return total;
}

void release_token_text(char *text_buffer, char *text)
{
    if (text_buffer && text == text_buffer + 1) {
        text_buffer[0] = 0;
    } else {
        std::free(text);
    }
}

} // namespace trux
