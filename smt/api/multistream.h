// An input stream that reads several stream buffers one after the other,
// as one text: the environment reads a bare term with the script reader by
// wrapping the caller's stream in the text of an internal command.
#pragma once

#include <istream>
#include <streambuf>
#include <vector>

namespace trux {

// Reads its sources in order, one character at a time (no put area, no
// seeking); the sources are not owned. Once they are exhausted every read
// answers end of file.
class multi_inbuf : public std::streambuf {
public:
    explicit multi_inbuf(std::vector<std::streambuf *> sources) : sources_(std::move(sources)) {}

protected:
    int_type underflow() override
    {
        while (current_ < sources_.size()) {
            int_type c = sources_[current_]->sbumpc();
            if (!traits_type::eq_int_type(c, traits_type::eof())) {
                ch_ = traits_type::to_char_type(c);
                setg(&ch_, &ch_, &ch_ + 1);
                return c;
            }
            ++current_;
        }
        return traits_type::eof();
    }

private:
    std::vector<std::streambuf *> sources_;
    size_t current_ = 0;
    char ch_ = 0;
};

class multi_istream : public std::istream {
public:
    explicit multi_istream(std::vector<std::streambuf *> sources) : std::istream(nullptr), buf_(std::move(sources))
    {
        rdbuf(&buf_);
    }

private:
    multi_inbuf buf_;
};

} // namespace trux
