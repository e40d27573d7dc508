/*
 * Checks the tokenizers by walking them from begin() to end() and comparing the collected tokens
 * with the expected list. walk takes ownership of the tokenizer it is given and deletes it, while
 * the later tests keep theirs in a unique_ptr because they go on using it.
 */
#include "smt/utils/tokenizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> walk(trux::str::TokenizerBase *t)
{
    std::vector<std::string> out;
    for (auto it = t->begin(); it != t->end(); ++it) out.push_back(*it);
    delete t;
    return out;
}

using V = std::vector<std::string>;

TEST(Tokenizer, WhiteSpaceSplitting)
{
    // Every separator ends a token, so n separators give n + 1 tokens, empty ones included: "a
    // \tb" holds a blank and a tab and gives "a", "" and "b".
    struct Case { std::string text; V want; } cases[] = {
        {"", {""}},
        {"abc", {"abc"}},
        {"a b ", {"a", "b", ""}},
        {" a", {"", "a"}},
        {"a \tb", {"a", "", "b"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(walk(trux::str::new_space_tokenizer(&c.text)), c.want) << c.text;
    }
}

TEST(Tokenizer, EqualsWithOneSplit)
{
    struct Case { std::string text; V want; } cases[] = {
        {"k=v", {"k", "v"}}, {"k=a=b", {"k", "a=b"}}, {"k=", {"k", ""}},
        {"=v", {"", "v"}},   {"k", {"k"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(walk(trux::str::new_delim_tokenizer(&c.text, "=", 1)), c.want) << c.text;
    }
    std::string multi = "a,b;c";
    // Each character of the delimiter string separates on its own; ",;" is not matched as a pair.
    EXPECT_EQ(walk(trux::str::new_delim_tokenizer(&multi, ",;")), (V{"a", "b", "c"}));
}

TEST(Tokenizer, TokensAreCopiesButTextIsReread)
{
    std::string text = "ab cd ef";
    std::unique_ptr<trux::str::TokenizerBase> t(trux::str::new_space_tokenizer(&text));
    auto it = t->begin();
    std::string first = t->cur_token();
    // The new text has its blanks at the same places, so the tokens still start at 3 and 6, but
    // their characters now come from the new text.
    text = "XY ZW QR";
    EXPECT_EQ(first, "ab");
    EXPECT_EQ(t->next_pos(), 3u);
    EXPECT_EQ(t->cur_token(), "ZW");
    EXPECT_EQ(t->next_pos(), 6u);
    EXPECT_EQ(t->next_pos(), trux::str::TokenizerBase::npos);
    EXPECT_EQ(t->next_pos(), trux::str::TokenizerBase::npos);
    (void)it;
}

// A second walk starts again at the first token, also when the split limit
// was reached by the first one.
TEST(Tokenizer, BeginRestartsTheWalk)
{
    std::string text = "k=a=b";
    std::unique_ptr<trux::str::TokenizerBase> t(trux::str::new_delim_tokenizer(&text, "=", 1));
    for (int round = 0; round < 2; ++round) {
        V got;
        for (auto it = t->begin(); it != t->end(); ++it) got.push_back(*it);
        EXPECT_EQ(got, (V{"k", "a=b"})) << "round " << round;
    }
}

} // namespace
