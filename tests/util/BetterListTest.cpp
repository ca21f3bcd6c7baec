/*
 * Exercises a growable list whose element count is a plain public field, kept apart from the
 * capacity of its buffer. Many cases fill a list through ListOf, apply one operation and compare
 * the live range through Contents. Slots past the count are read through the indexer, which shows
 * whether an operation reset a freed slot or left the old value there. Each case builds its own
 * lists, so no state passes from one to the next.
 */
#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/log/Log.h"

#include "tests/support/LogCapture.h"
#include "util/BetterList.h"

using engine::LogType;
using testsupport::LogCapture;

namespace {

// Copies begin() to end(), so it sees the live elements and not the rest of the buffer. The copy
// needs a copyable T, which is why the move-only case reads by index instead.
template <typename T>
std::vector<T> Contents(const BetterList<T>& list) {
    return std::vector<T>(list.begin(), list.end());
}

// Adds one value at a time, so 1 to 32 values give a capacity of 32, while an empty input leaves
// the list without a buffer.
BetterList<int> ListOf(const std::vector<int>& values) {
    BetterList<int> list;
    for (int v : values) {
        list.Add(v);
    }
    return list;
}

// Sort takes a signed result, negative when a goes first. The small values used here keep the
// subtraction from overflowing.
int Ascending(int a, int b) {
    return a - b;
}

}  // namespace

TEST(BetterList, GrowsToDoubleButAtLeastThirtyTwo) {
    BetterList<int> list;
    EXPECT_EQ(list.buffer(), nullptr);
    EXPECT_EQ(list.capacity(), 0);
    // Each pair is the total number of adds and the capacity expected then. The 33rd add finds 32
    // slots full and doubles them to 64; the 65th doubles 64 to 128.
    const std::vector<std::pair<int, int>> addsAndCapacity = {
        {1, 32}, {32, 32}, {33, 64}, {64, 64}, {65, 128}};
    // Carries over between rows, so one list grows through all the steps. Each value equals its
    // index, which lets the final comparison show that both reallocations kept every element in
    // place.
    int added = 0;
    for (const auto& [adds, capacity] : addsAndCapacity) {
        while (added < adds) {
            list.Add(added++);
        }
        EXPECT_EQ(list.capacity(), capacity) << adds;
        EXPECT_EQ(list.size, adds);
    }
    std::vector<int> expected(65);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(Contents(list), expected);
}

TEST(BetterList, ClearKeepsTheBufferReleaseDropsIt) {
    BetterList<int> list = ListOf({1, 2, 3});
    // The address is kept because an equal capacity alone would not prove that Clear reused the
    // same buffer.
    const int* buffer = list.buffer();
    list.Clear();
    EXPECT_EQ(list.size, 0);
    EXPECT_EQ(list.buffer(), buffer);
    EXPECT_EQ(list.capacity(), 32);
    EXPECT_EQ(list[1], 2);  // the indexer is not limited to size
    EXPECT_TRUE(Contents(list).empty());
    // The 2 still lies in slot 1, but the search stops at size.
    EXPECT_FALSE(list.Contains(2));

    list.Release();
    EXPECT_EQ(list.buffer(), nullptr);
    EXPECT_EQ(list.capacity(), 0);
    EXPECT_EQ(list.size, 0);
    list.Add(9);
    EXPECT_EQ(list.capacity(), 32);
    EXPECT_EQ(Contents(list), std::vector<int>{9});
}

TEST(BetterList, InsertShiftsWithinSizeAndAppendsOtherwise) {
    // Index 3 equals size, so it appends like the out-of-range -1 and 100 do.
    const std::vector<std::pair<int, std::vector<int>>> cases = {
        {0, {9, 1, 2, 3}}, {1, {1, 9, 2, 3}},  {2, {1, 2, 9, 3}},
        {3, {1, 2, 3, 9}}, {-1, {1, 2, 3, 9}}, {100, {1, 2, 3, 9}},
    };
    for (const auto& [index, expected] : cases) {
        BetterList<int> list = ListOf({1, 2, 3});
        list.Insert(index, 9);
        EXPECT_EQ(Contents(list), expected) << index;
    }

    BetterList<int> full;
    for (int i = 0; i < 32; ++i) {
        full.Add(i);
    }
    // The buffer is full, so it has to grow before the shift: 31 moves from slot 31 to slot 32,
    // which 32 slots do not have.
    full.Insert(0, -1);
    EXPECT_EQ(full.capacity(), 64);
    ASSERT_EQ(full.size, 33);
    EXPECT_EQ(full[0], -1);
    EXPECT_EQ(full[1], 0);
    EXPECT_EQ(full[32], 31);

    BetterList<int> empty;
    empty.Insert(0, 5);
    EXPECT_EQ(Contents(empty), std::vector<int>{5});
}

TEST(BetterList, SearchAndRemoveUseEquality) {
    BetterList<std::string> list;
    for (const char* s : {"a", "b", "a", "c"}) {
        list.Add(s);
    }
    EXPECT_EQ(list.IndexOf("a"), 0);
    EXPECT_EQ(list.IndexOf("c"), 3);
    EXPECT_EQ(list.IndexOf("z"), -1);
    EXPECT_TRUE(list.Contains("b"));

    // Only the first of the two matches goes; the later "a" stays and moves up to index 1.
    EXPECT_TRUE(list.Remove("a"));
    EXPECT_EQ(Contents(list), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(list[3], "");  // the freed slot is cleared
    EXPECT_FALSE(list.Remove("z"));
    EXPECT_EQ(list.size, 3);

    // Index 3 equals size, so it is refused although the buffer still has a slot there.
    for (int index : {-1, 3, 50}) {
        list.RemoveAt(index);
        EXPECT_EQ(list.size, 3) << index;
    }
    list.RemoveAt(1);
    EXPECT_EQ(Contents(list), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(list[2], "");
    // Removing the last element shifts nothing, yet its slot must still be reset.
    list.RemoveAt(1);
    list.RemoveAt(0);
    EXPECT_EQ(list.size, 0);
    EXPECT_EQ(list[0], "");
}

TEST(BetterList, PopTakesFromTheEndAndGivesTheDefaultWhenEmpty) {
    BetterList<int> list = ListOf({1, 2});
    EXPECT_EQ(list.Pop(), 2);
    EXPECT_EQ(list[1], 0);
    EXPECT_EQ(list.Pop(), 1);
    // Popping an empty list leaves size at 0 instead of taking it to -1.
    EXPECT_EQ(list.Pop(), 0);
    EXPECT_EQ(list.size, 0);

    int target = 0;
    BetterList<int*> pointers;
    EXPECT_EQ(pointers.Pop(), nullptr);
    pointers.Add(&target);
    EXPECT_EQ(pointers.Pop(), &target);
    EXPECT_EQ(pointers.Pop(), nullptr);
}

TEST(BetterList, ToArrayTrimsAndReturnsTheOwnBuffer) {
    BetterList<int> empty;
    EXPECT_EQ(empty.ToArray(), nullptr);

    BetterList<int> cleared = ListOf({1});
    // Size is now 0 with 32 slots still held; ToArray then drops the buffer instead of returning
    // an empty one.
    cleared.Clear();
    EXPECT_EQ(cleared.ToArray(), nullptr);
    EXPECT_EQ(cleared.buffer(), nullptr);
    EXPECT_EQ(cleared.capacity(), 0);

    BetterList<int> list = ListOf({4, 5, 6});
    int* array = list.ToArray();
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array, list.buffer());
    EXPECT_EQ(list.capacity(), 3);
    EXPECT_EQ(std::vector<int>(array, array + 3), (std::vector<int>{4, 5, 6}));
    array[0] = 7;  // not a copy
    EXPECT_EQ(list[0], 7);
    EXPECT_EQ(list.ToArray(), array);  // already trimmed
    list.Add(8);                       // a full trimmed buffer grows to the minimum
    // Doubling 3 gives only 6, so the floor of 32 decides.
    EXPECT_EQ(list.capacity(), 32);
    EXPECT_EQ(Contents(list), (std::vector<int>{7, 5, 6, 8}));
}

TEST(BetterList, SortSortsWhatTheRestartRuleWouldLeave) {
    const std::vector<std::vector<int>> cases = {
        {5, 4, 3, 0},
        {},
        {1},
        {2, 1},
        {1, 2, 3},
        {3, 1, 2},
        {2, 3, 1},
        {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
        {1, 0, 3, 2, 5, 4},
        {4, 4, 1, 4, 1},
    };
    for (const auto& values : cases) {
        BetterList<int> list = ListOf(values);
        list.Sort(Ascending);
        // std::sort on a plain copy gives the reference result.
        std::vector<int> expected = values;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Contents(list), expected);
    }
}

TEST(BetterList, SortSortsEveryPermutationAndRandomLists) {
    // Must start in ascending order: next_permutation returns false on wrapping round to it, so
    // the loop covers all 7! = 5040 orders.
    std::vector<int> values = {0, 1, 2, 3, 4, 5, 6};
    do {
        BetterList<int> list = ListOf(values);
        list.Sort(Ascending);
        ASSERT_TRUE(std::is_sorted(list.begin(), list.end())) << ::testing::PrintToString(values);
    } while (std::next_permutation(values.begin(), values.end()));

    // A fixed seed repeats the same lists on every run. Lengths run from 0 to 299 with values from
    // 0 to 39, so a list longer than 40 must hold duplicates.
    std::mt19937 random(11);
    for (int round = 0; round < 50; ++round) {
        std::vector<int> shuffled(static_cast<size_t>(random() % 300));
        for (int& v : shuffled) {
            v = static_cast<int>(random() % 40);
        }
        BetterList<int> list = ListOf(shuffled);
        list.Sort([](int a, int b) { return b - a; });  // descending
        std::sort(shuffled.begin(), shuffled.end(), std::greater<>());
        ASSERT_EQ(Contents(list), shuffled);
    }
}

TEST(BetterList, SortKeepsTheOrderOfEqualElements) {
    BetterList<std::pair<int, int>> list;
    // The second number is the original position, which the comparison ignores. A stable sort
    // gives {1,1}, {1,3}, {1,5}, {2,4}, {3,0}, {3,2}.
    const std::vector<std::pair<int, int>> pairs = {{3, 0}, {1, 1}, {3, 2}, {1, 3}, {2, 4}, {1, 5}};
    for (const auto& p : pairs) {
        list.Add(p);
    }
    list.Sort([](const auto& a, const auto& b) { return a.first - b.first; });
    std::vector<std::pair<int, int>> expected = pairs;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_EQ(Contents(list), expected);
}

TEST(BetterList, IndexOutsideTheBufferReadsAScratchDefault) {
    LogCapture capture;
    BetterList<int> empty;
    EXPECT_EQ(empty[0], 0);
    EXPECT_TRUE(capture.Contains(LogType::Error, "BetterList index 0 is outside its buffer of 0"));

    BetterList<int> list = ListOf({1});
    list[40] = 7;  // lost, not written past the buffer
    // The scratch value is reset on each access, so the 7 stored through it does not come back.
    EXPECT_EQ(list[40], 0);
    EXPECT_EQ(list[-1], 0);
    list[31] = 5;  // inside the buffer, past size: allowed
    EXPECT_EQ(list[31], 5);
    EXPECT_EQ(list.size, 1);
    const BetterList<int>& constant = list;
    EXPECT_EQ(constant[32], 0);
    // One error from empty[0], two from index 40, one from -1 and one from the const read at 32.
    // Both uses of slot 31 are silent.
    EXPECT_EQ(capture.Count(LogType::Error), 5u);
}

TEST(BetterList, SizeSetPastTheBufferIsReadAsTheCapacity) {
    BetterList<int> list = ListOf({1, 2});
    list.size = 1000;
    EXPECT_EQ(list.end() - list.begin(), 32);
    // The oversized count is taken as 32, a full buffer, so the add grows it to 64 and writes slot
    // 32.
    list.Add(3);
    EXPECT_EQ(list.size, 33);
    EXPECT_EQ(list.capacity(), 64);
    EXPECT_EQ(list[32], 3);
    // A negative count is treated as empty, and Pop brings it back to 0.
    list.size = -5;
    EXPECT_EQ(list.Pop(), 0);
    EXPECT_EQ(list.size, 0);
}

TEST(BetterList, HoldsMoveOnlyElements) {
    BetterList<std::unique_ptr<int>> list;
    // Forty adds pass the growth at 32, so the elements must be moved to the new buffer, not
    // copied.
    for (int i = 0; i < 40; ++i) {
        list.Add(std::make_unique<int>(i));
    }
    list.Insert(0, std::make_unique<int>(-1));
    list.Sort([](const auto& a, const auto& b) { return *b - *a; });
    EXPECT_EQ(*list[0], 39);
    EXPECT_EQ(*list[40], -1);
    list.RemoveAt(0);
    std::unique_ptr<int> last = list.Pop();
    EXPECT_EQ(*last, -1);
    EXPECT_EQ(list.size, 39);
    // Takes the pointer to 0, which is itself not null, and leaves 38 elements with slot 38 reset.
    EXPECT_NE(list.Pop(), nullptr);
    EXPECT_EQ(list[38], nullptr);

    BetterList<std::unique_ptr<int>> moved = std::move(list);
    EXPECT_EQ(moved.size, 38);
    EXPECT_EQ(list.size, 0);  // NOLINT(bugprone-use-after-move): a moved-from list is empty
    EXPECT_EQ(list.buffer(), nullptr);
}
