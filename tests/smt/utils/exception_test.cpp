/*
 * Checks what callers rely on when something fails or ends early: exception messages built with
 * <<, allocation helpers that throw instead of returning null, streams over a borrowed FILE*, and
 * a scope guard that resets marks.
 */
#include "smt/utils/exception.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(Exception, AppendsAndCopiesMessage)
{
    trux::Exception e("bad value ", false);
    e << 42 << " in " << std::string("x");
    EXPECT_STREQ(e.what(), "bad value 42 in x");
    trux::Exception copy(e);
    EXPECT_STREQ(copy.what(), e.what());
    EXPECT_EQ(copy.get_msg(), "bad value 42 in x");
    try {
        // << binds tighter than throw, so the message is complete before the object is thrown.
        throw trux::Exception("thrown", true) << " with " << 1.5;
    } catch (const trux::Exception &c) {
        EXPECT_EQ(c.get_msg(), "thrown with 1.5");
    }
}

TEST(Allocation, ZeroCountGivesUsableBlock)
{
    char *p = trux::xmalloc<char>(0);
    ASSERT_NE(p, nullptr);
    p[0] = 'a';
    int *q = trux::xmalloc<int>(4);
    for (int i = 0; i < 4; ++i) q[i] = i;
    q = trux::xrealloc(q, 1000);
    EXPECT_EQ(q[3], 3);
    // Plain realloc may free the block and return null for size 0; here the caller must get a
    // block it still owns.
    q = trux::xrealloc(q, 0);
    ASSERT_NE(q, nullptr);
    std::free(p);
    std::free(q);
    EXPECT_THROW(trux::xmalloc<long>(~size_t(0) / 4), std::bad_alloc);
}

// A count whose byte size wraps around must not yield a short block.
TEST(Allocation, OverflowingCountThrows)
{
    // With a 64-bit size_t and 4-byte int, (2^62 + 1) * 4 is 2^64 + 4, which wraps to 4.
    const size_t wraps_to_4_bytes = (size_t(1) << 62) + 1;
    EXPECT_THROW(trux::xmalloc<int>(wraps_to_4_bytes), std::bad_alloc);
    int *q = trux::xmalloc<int>(2);
    // The throw comes before the assignment, so q still points to the old block.
    EXPECT_THROW(q = trux::xrealloc(q, wraps_to_4_bytes), std::bad_alloc);
    q[1] = 7; // the old block stays valid and owned by the caller
    std::free(q);
}

TEST(FileStreams, DestructionFlushesButLeavesFileOpen)
{
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        trux::file_ostream out(f);
        out << "hello " << 12;
    }
    // The FILE* must still be usable after the stream is gone.
    EXPECT_GE(std::fputs(" world\n", f), 0);
    // C requires repositioning between writing and reading the same FILE.
    std::rewind(f);
    {
        trux::file_istream in(f);
        std::string a, b, c;
        in >> a >> b >> c;
        EXPECT_EQ(a, "hello");
        EXPECT_EQ(b, "12");
        EXPECT_EQ(c, "world");
    }
    std::fclose(f);
}

} // namespace

#include "smt/utils/cachecleaner.h"

#include <vector>

namespace {

struct FakeTerm {
    size_t id;
};
struct IdOf {
    size_t operator()(const FakeTerm *t) const { return t->id; }
};
using Cleaner = trux::CacheCleaner<FakeTerm, std::vector<bool>, IdOf>;

TEST(CacheCleaner, ClearsMarksOfVisitedTermsEvenOnException)
{
    FakeTerm a{1}, b{3};
    std::vector<bool> marks(10, true);
    std::vector<const FakeTerm *> visited = {&a, &b};
    try {
        Cleaner c(&marks, &visited);
        throw trux::Exception("walk failed");
    } catch (const trux::Exception &) {
    }
    // Each term owns two marks, at 2 * id and 2 * id + 1: id 1 clears 2 and 3, id 3 clears 6 and
    // 7.
    EXPECT_EQ(marks, (std::vector<bool>{true, true, false, false, true, true, false, false, true, true}));
    EXPECT_TRUE(visited.empty());

    std::vector<bool> untouched(10, true);
    visited = {&a};
    {
        Cleaner c(&untouched, &visited);
        // Switched off, the guard leaves both the marks and the visited list as they are.
        c.active = false;
    }
    EXPECT_EQ(untouched, std::vector<bool>(10, true));
    EXPECT_EQ(visited.size(), 1u);
}

} // namespace
