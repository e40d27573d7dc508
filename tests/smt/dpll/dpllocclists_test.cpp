// Lazy-deletion lists: what plain access, lookup, clean and clean_all drop,
// and that the deletion test sees each dropped element exactly once.
#include "smt/dpll/dpllocclists.h"
#include "smt/utils/reallocvector.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

struct Dead {
    const std::set<int> *dead;
    std::vector<int> *dropped; // what the test dropped, in order
    bool operator()(int x) const
    {
        if (!dead->count(x))
            return false;
        dropped->push_back(x);
        return true;
    }
};

using Lists = trux::dpll::OccLists<int, trux::ReallocVector<int>, Dead>;

std::vector<int> items(const trux::ReallocVector<int> &v) { return std::vector<int>(v.begin(), v.end()); }

TEST(DpllOccLists, DeletionIsLazyAndKeepsOrder)
{
    std::set<int> dead;
    std::vector<int> dropped;
    Lists occ{Dead{&dead, &dropped}};
    for (int i = 0; i < 3; ++i)
        occ.init(i);
    ASSERT_EQ(occ.size(), 3u);
    for (int x : {1, 2, 3, 4, 5})
        occ[0].push_back(x);
    for (int x : {2, 6})
        occ[1].push_back(x);
    occ[2].push_back(4);
    dead = {2, 4};

    // A list that is not dirty is left as it stands, by every access.
    occ.clean(0);
    EXPECT_EQ(items(occ.lookup(0)), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(dropped.empty());

    occ.smudge(0);
    occ.smudge(0);
    occ.smudge(1);
    EXPECT_TRUE(occ.is_dirty(0));
    EXPECT_EQ(occ[0].size(), 5u); // plain access does not clean
    EXPECT_EQ(items(occ.lookup(0)), (std::vector<int>{1, 3, 5}));
    EXPECT_FALSE(occ.is_dirty(0));
    EXPECT_EQ(dropped, (std::vector<int>{2, 4}));

    // clean_all goes over the dirty indexes once: 0 is clean again, 1 is
    // cleaned, 2 was never marked and keeps its dead element.
    dropped.clear();
    occ.clean_all();
    EXPECT_EQ(dropped, (std::vector<int>{2}));
    EXPECT_EQ(items(occ[1]), (std::vector<int>{6}));
    EXPECT_EQ(items(occ[2]), (std::vector<int>{4}));

    // An index marked dirty and then removed is passed over.
    occ.smudge(2);
    occ.shrink(1);
    dropped.clear();
    occ.clean_all();
    EXPECT_TRUE(dropped.empty());
    EXPECT_EQ(occ.size(), 2u);

    // Initialising an existing index empties its list.
    occ.init(0);
    EXPECT_TRUE(occ[0].empty());
}

} // namespace
