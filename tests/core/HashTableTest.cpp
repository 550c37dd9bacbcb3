/*
 * Checks where keys land in a HashTable and what comes back from a search. Expected slots are
 * worked out by hand from the hash, the key length times the sum of its signed characters, reduced
 * to the slot count. Insert stores at that home slot or the next free one, and Find and Lookup
 * follow the same path, so each test builds its own table and knows the exact slots. Small tables
 * of 5, 3 and 0 slots bring out wrapping, refusal and the case with nothing to divide by.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/HashTable.h"
#include "core/String.h"
#include "tests/support/TempDir.h"

namespace
{
struct Bone
{
    int mId;
};

using BoneTable = HashTable<String, Bone*>;
}  // namespace

TEST(HashTable, HashIsLengthTimesSignedSum)
{
    const BoneTable bones(String(), nullptr, 255);
    struct Case
    {
        std::string key;
        int slot;
    };
    const Case cases[] = {
        {"abc", 117},                  // 3 x 294 = 882
        {"bca", 117},                  // same letters, same home
        {"a", 97},                     //
        {"", 0},                       //
        {"\xC8", 199},                 // -56 brought into range
        {"\xFF\xFF", 251},             // 2 x -2 = -4
        {std::string(1000, 'z'), 95},  // 1000 x 122000 = 122000000
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key.size());
        EXPECT_EQ(bones.Hash(c.key.c_str()), c.slot);
    }
    EXPECT_EQ(bones.Hash(String()), 0);

    // A product past 32 bits wraps and still lands inside the table.
    const std::string huge(70000, '\x80');
    // The sum is 70000 x -128 = -8960000, and times 70000 that is far outside 32 bits. Only the
    // range is checked here, as a negative remainder would index before the table.
    const int slot = bones.Hash(huge.c_str());
    EXPECT_GE(slot, 0);
    EXPECT_LT(slot, 255);
}

TEST(HashTable, CollidingKeysProbeToTheNextSlot)
{
    Bone first{1};
    Bone second{2};
    BoneTable bones(String(), nullptr, 255);
    ASSERT_TRUE(bones.Insert("abc", &first));
    ASSERT_TRUE(bones.Insert("bca", &second));
    // Find takes the slot to start from and returns the slot holding the key. Both keys start at
    // 117; "bca" meets "abc" there and is found one further on.
    EXPECT_EQ(bones.Find(117, "abc"), 117);
    EXPECT_EQ(bones.Find(117, "bca"), 118);
    EXPECT_EQ(bones.Lookup("abc"), &first);
    EXPECT_EQ(bones.Lookup("bca"), &second);
    EXPECT_EQ(bones.GetKey(118), "bca");
}

TEST(HashTable, LookupMissesGiveTheEmptyValue)
{
    // A non-null empty value tells a miss apart from a plain null pointer.
    Bone fallback{0};
    Bone pelvis{1};
    HashTable<String, Bone*> bones(String(), &fallback, 255);
    bones.Insert("Pelvis", &pelvis);
    EXPECT_EQ(bones.Lookup("Pelvis"), &pelvis);
    EXPECT_EQ(bones.Lookup("pelvis"), &fallback);  // case counts
    EXPECT_EQ(bones.Lookup("Spine"), &fallback);
    EXPECT_EQ(bones.Find(0, "Spine"), -1);

    const BoneTable empty(String(), nullptr, 500);
    EXPECT_EQ(empty.Lookup("Walk"), nullptr);
}

TEST(HashTable, ProbingWrapsAroundTheEnd)
{
    Bone bones[3] = {{0}, {1}, {2}};
    BoneTable table(String(), nullptr, 5);
    const char* keys[] = {"\x04", "\x09", "\x0E"};  // 4, 9, 14 in 5 slots: all home at the last slot
    for (int i = 0; i < 3; ++i)
    {
        // One-byte keys have length 1, so the hash is the byte itself modulo 5. The three inserts
        // then take slots 4, 0 and 1.
        ASSERT_EQ(table.Hash(keys[i]), 4);
        ASSERT_TRUE(table.Insert(keys[i], &bones[i]));
    }
    EXPECT_EQ(table.Find(4, keys[0]), 4);
    EXPECT_EQ(table.Find(4, keys[1]), 0);
    EXPECT_EQ(table.Find(4, keys[2]), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(table.Lookup(keys[i]), &bones[i]);
}

TEST(HashTable, EqualKeyTwiceTakesAFurtherSlotAndTheFirstWins)
{
    Bone first{1};
    Bone second{2};
    BoneTable bones(String(), nullptr, 255);
    bones.Insert("Head", &first);
    bones.Insert("Head", &second);
    const int home = bones.Hash("Head");
    EXPECT_EQ(bones.GetValue(home), &first);
    // The modulo keeps the expected neighbour in range should the home be slot 254.
    EXPECT_EQ(bones.GetValue((home + 1) % 255), &second);
    EXPECT_EQ(bones.Lookup("Head"), &first);
}

TEST(HashTable, FullTableRefusesAndWritesNothing)
{
    Bone bones[4] = {{0}, {1}, {2}, {3}};
    BoneTable table(String(), nullptr, 3);
    // The homes are 97 % 3 = 1, 98 % 3 = 2 and 99 % 3 = 0. "d" starts at slot 1 and meets no empty
    // slot, so the search for it has to end after one full round.
    const char* keys[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(table.Insert(keys[i], &bones[i]));

    testsupport::LogCapture log;
    EXPECT_FALSE(table.Insert("d", &bones[3]));
    EXPECT_TRUE(log.Contains("no free slot for [d]")) << log.Text();
    EXPECT_EQ(table.Lookup("d"), nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(table.Lookup(keys[i]), &bones[i]);
}

TEST(HashTable, TableWithoutSlotsIsHarmless)
{
    Bone bone{1};
    BoneTable table(String(), nullptr, 0);
    testsupport::LogCapture log;
    // A remainder by zero slots would be undefined, so 0 is expected even though slot 0 does not
    // exist.
    EXPECT_EQ(table.Hash("abc"), 0);
    EXPECT_EQ(table.Lookup("abc"), nullptr);
    EXPECT_FALSE(table.Insert("abc", &bone));
    EXPECT_EQ(table.GetSlotCount(), 0);
}

TEST(HashTable, KeysAreCopiedNotShared)
{
    Bone bone{1};
    BoneTable table(String(), nullptr, 255);
    String name("Arm");
    table.Insert(name, &bone);
    name = "Leg";
    EXPECT_EQ(table.Lookup("Arm"), &bone);
    EXPECT_EQ(table.Lookup("Leg"), nullptr);
}
