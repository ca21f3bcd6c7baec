/*
 * Checks a 128-bit hash made of four 32-bit words: its text form, parsing, validity, ordering and
 * use as a key in an unordered set. The text is the reference for the rest, as parsing has to
 * reverse it and comparison has to agree with it. The all-zero value doubles as the invalid hash,
 * which is also what a failed parse returns.
 */
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Hash128.h"

using engine::Hash128;

TEST(Hash128, TextIsWordsInOrderMostSignificantDigitFirst) {
    const Hash128 h(0x01234567u, 0x89abcdefu, 0x0u, 0xffffffffu);
    EXPECT_EQ(h.ToString(), "0123456789abcdef00000000ffffffff");
    EXPECT_EQ(Hash128().ToString(), "00000000000000000000000000000000");
}

TEST(Hash128, ParseTakesExactlyThirtyTwoHexDigitsOfEitherCase) {
    const Hash128 expected(0x01234567u, 0x89abcdefu, 0xdeadbeefu, 0x00c0ffeeu);
    for (const char* text : {"0123456789abcdefdeadbeef00c0ffee", "0123456789ABCDEFDEADBEEF00C0FFEE",
                             "0123456789AbCdEfDeAdBeEf00c0FfEe"}) {
        EXPECT_EQ(Hash128::Parse(text), expected) << text;
    }
}

TEST(Hash128, ParseOfAnythingElseIsTheInvalidHash) {
    // The entries with a space, a sign or "0x" are 32 characters long, so a length check alone
    // would let them in, and number parsers such as strtoul would accept those prefixes. The last
    // entry is given its length of 32, because a string built from the bare literal would end at
    // the NUL after 16 digits.
    const std::vector<std::string> bad = {
        "",
        "0123456789abcdefdeadbeef00c0ffe",    // 31 digits
        "0123456789abcdefdeadbeef00c0ffee0",  // 33 digits
        "0123456789abcdefdeadbeef00c0ffeg",
        " 0123456789abcdefdeadbeef00c0ffe",
        "0123456789abcdefdeadbeef00c0ffe ",
        "0x23456789abcdefdeadbeef00c0ffee",
        "-123456789abcdefdeadbeef00c0ffee",
        std::string("0123456789abcdef\0eadbeef00c0ffee", 32),
    };
    for (const std::string& text : bad) {
        const Hash128 h = Hash128::Parse(text);
        EXPECT_FALSE(h.isValid()) << text;
        EXPECT_EQ(h, Hash128()) << text;
    }
}

TEST(Hash128, ValidWhenAnyWordIsNonZero) {
    EXPECT_FALSE(Hash128().isValid());
    // Well-formed text of zeros cannot be told from a failed parse by its result.
    EXPECT_FALSE(Hash128::Parse("00000000000000000000000000000000").isValid());
    EXPECT_TRUE(Hash128(1, 0, 0, 0).isValid());
    EXPECT_TRUE(Hash128(0, 1, 0, 0).isValid());
    EXPECT_TRUE(Hash128(0, 0, 1, 0).isValid());
    EXPECT_TRUE(Hash128(0, 0, 0, 1).isValid());
}

TEST(Hash128, RoundTripsAndOrdersLikeItsText) {
    // The fixed seed gives the same hashes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<Hash128> hashes;
    for (int i = 0; i < 200; ++i) {
        // Small words too, so that equal leading words force the later words to decide.
        const auto word = [&] { return random() % 3 == 0 ? random() % 2 : random(); };
        hashes.emplace_back(word(), word(), word(), word());
    }
    for (const Hash128& a : hashes) {
        EXPECT_EQ(Hash128::Parse(a.ToString()), a);
        for (const Hash128& b : hashes) {
            // Text of fixed width in one case sorts as the numbers do, since '0' to '9' come
            // before 'a' to 'f' in ASCII.
            EXPECT_EQ(a < b, a.ToString() < b.ToString());
            EXPECT_EQ(a == b, a.ToString() == b.ToString());
        }
    }
}

TEST(Hash128, WorksAsAnUnorderedKey) {
    std::unordered_set<Hash128> set;
    set.insert(Hash128(1, 2, 3, 4));
    set.insert(Hash128(4, 3, 2, 1));
    // This spells the words 1, 2, 3, 4 again, so it is a duplicate and the set stays at two.
    set.insert(Hash128::Parse("00000001000000020000000300000004"));
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.count(Hash128(1, 2, 3, 4)), 1u);
    EXPECT_EQ(set.count(Hash128(1, 2, 3, 5)), 0u);
}
