// Out-of-line parts of the string tokenizer.
#include "smt/utils/tokenizer.h"

#include <cctype>

namespace trux::str {

// Builds the space and delimiter tokenizers behind their common base type, so callers need not
// name the template instances.
TokenizerBase::~TokenizerBase() = default;

bool IsSpace::operator()(char c) const
{
    // A negative char other than EOF is outside the range isspace accepts, hence the cast.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

TokenizerBase *new_space_tokenizer(const std::string *text, size_t max_splits)
{
    return new Tokenizer::TokenizerImpl<IsSpace>(text, IsSpace(), max_splits);
}

TokenizerBase *new_delim_tokenizer(const std::string *text, const std::string &delims,
                                   size_t max_splits)
{
    return new Tokenizer::TokenizerImpl<Tokenizer::IsDelim>(text, Tokenizer::IsDelim(delims),
                                                            max_splits);
}

} // namespace trux::str
