// Splits a text into tokens at delimiter characters, optionally stopping
// after a given number of splits; every delimiter ends exactly one token, so
// adjacent delimiters give empty tokens. The text is not owned and is read
// afresh at every step.
#pragma once

#include <cstddef>
#include <string>

namespace trux::str {

class TokenizerBase {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    class iterator {
    public:
        iterator(TokenizerBase *t, size_t pos) : tok_(t), pos_(pos) {}
        const std::string &operator*() const { return tok_->cur_token(); }
        const std::string *operator->() const { return &tok_->cur_token(); }
        iterator &operator++()
        {
            pos_ = tok_->next_pos();
            return *this;
        }
        bool operator==(const iterator &o) const { return tok_ == o.tok_ && pos_ == o.pos_; }
        bool operator!=(const iterator &o) const { return !(*this == o); }
        size_t pos() const { return pos_; }

    private:
        TokenizerBase *tok_;
        size_t pos_;
    };

    virtual ~TokenizerBase();
    // Produces the first token.
    virtual iterator begin() = 0;
    virtual iterator end() = 0;
    // Produces the next token and returns where it starts; npos after the last.
    virtual size_t next_pos() = 0;
    virtual const std::string &cur_token() const = 0;
};

// Delimiter: a character for which isspace() holds.
struct IsSpace {
    bool operator()(char c) const;
};

namespace Tokenizer {

// Delimiter: a character occurring in the given set.
struct IsDelim {
    explicit IsDelim(const std::string &d) : delims(d) {}
    bool operator()(char c) const { return delims.find(c) != std::string::npos; }
    std::string delims;
};

template <class Pred>
class TokenizerImpl : public TokenizerBase {
public:
    TokenizerImpl(const std::string *text_, Pred pred_, size_t max_splits_ = 0)
        : text(text_), pred(pred_), max_splits(max_splits_)
    {
    }

    // Starts the walk again from the start of the text and the full split
    // budget, so that a second walk yields the first token again; advancing
    // from where the last walk ended, a second walk of "k=a=b" split once at
    // "=" would give one empty token instead of "k" and "a=b".
    iterator begin() override
    {
        pos = 0;
        num_splits = 0;
        advance();
        return iterator(this, 0);
    }
    iterator end() override { return iterator(this, npos); }
    size_t next_pos() override
    {
        if (pos == npos) return npos;
        return advance();
    }
    const std::string &cur_token() const override { return token; }

private:
    size_t advance()
    {
        size_t start = pos;
        const std::string &t = *text;
        if (max_splits == 0 || num_splits < max_splits) {
            for (size_t i = start; i < t.size(); ++i) {
                if (pred(t[i])) {
                    token.assign(t, start, i - start);
                    pos = i + 1;
                    ++num_splits;
                    return start;
                }
            }
        }
        if (start < t.size()) {
            token.assign(t, start, std::string::npos);
        } else {
            token.clear();
        }
        pos = npos;
        return start;
    }

    const std::string *text;
    Pred pred;
    size_t max_splits;
    size_t num_splits = 0;
    std::string token;
    size_t pos = 0;
};

} // namespace Tokenizer

// Heap-allocated tokenizers, owned by the caller through the base.
TokenizerBase *new_space_tokenizer(const std::string *text, size_t max_splits = 0);
TokenizerBase *new_delim_tokenizer(const std::string *text, const std::string &delims,
                                   size_t max_splits = 0);

} // namespace trux::str
