/*
 * Checks Mapping as an ordered list of key and value pairs with a search by key. Insert appends
 * even when the key is already there, and Find gives the first pair with that key or null, so the
 * order of pairs decides which value is seen. The later tests change, copy and empty mappings and
 * search again after each step, since the search must keep agreeing with the list however it was
 * altered. Iterators walk the same pairs from head to tail.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/Filename.h"
#include "core/Mapping.h"
#include "core/String.h"

namespace
{
struct Texture
{
    int mId;
};
}  // namespace

TEST(Mapping, LookupIsExactAndCaseSensitive)
{
    Texture grass{1};
    Texture rock{2};
    Mapping<String, Texture*> textures;
    textures.Insert("Grass", &grass);
    textures.Insert("Rock", &rock);

    struct Case
    {
        const char* key;
        Texture* value;
    };
    // Near misses: other case, a key cut short and the empty key must all give null and not a
    // neighbouring pair.
    const Case cases[] = {{"Grass", &grass},  {"Rock", &rock},   {"grass", nullptr},
                          {"GRASS", nullptr}, {"Gras", nullptr}, {"", nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        MappingPair<String, Texture*>* pair = textures.Find(c.key);
        EXPECT_EQ(pair ? pair->mValue : nullptr, c.value);
    }
    EXPECT_EQ(textures.Find(String()), nullptr);
}

TEST(Mapping, PairsStayInInsertionOrderAndTheFirstEqualKeyWins)
{
    Mapping<String, int> values;
    values.Insert("a", 1);
    values.Insert("b", 2);
    values.Insert("a", 3);  // never found behind the first
    EXPECT_EQ(values.Find("a")->mValue, 1);

    Mapping<String, int>::Iterator it(values);
    EXPECT_EQ(it.Value()->mKey, "a");
    it.Next();
    EXPECT_EQ(it.Value()->mKey, "b");
    it.Next();
    EXPECT_EQ(it.Value()->mValue, 3);
    it.Next();
    // Past the last pair the iterator gives null, which is what ends a walk.
    EXPECT_EQ(it.Value(), nullptr);
}

TEST(Mapping, RemoveByKeyOrWhileWalking)
{
    Mapping<Filename, int> models;
    for (const char* name : {"tree.sob", "rock.sob", "hut.3ds", "well.sob"})
        models.Insert(name, 0);

    EXPECT_TRUE(models.RemoveKey("rock.sob"));
    // The second call finds nothing left to remove and reports that with false.
    EXPECT_FALSE(models.RemoveKey("rock.sob"));
    EXPECT_EQ(models.GetCount(), 3);
    EXPECT_EQ(models.Find("rock.sob"), nullptr);

    // Walk and drop every .sob model, taking the next iterator before each removal.
    Mapping<Filename, int>::Iterator it(models);
    while (it.Value())
    {
        Mapping<Filename, int>::Iterator next = it;
        next.Next();
        if (it.Value()->mKey.GetExtension() == "sob")
            models.Remove(it);
        it = next;
    }
    // "rock.sob" went earlier and the walk drops "tree.sob" and "well.sob", the old head and the
    // old tail. The one pair left must therefore have become both ends.
    ASSERT_EQ(models.GetCount(), 1);
    EXPECT_EQ(models.GetHead()->mKey, "hut.3ds");
    EXPECT_EQ(models.GetTailNode(), models.GetHeadNode());
}

TEST(Mapping, ValuesHeldByValueAreCopies)
{
    struct Properties
    {
        int mShine;
    };
    Properties shiny{5};
    Mapping<String, Properties> materials;
    materials.Insert("Metal", shiny);
    shiny.mShine = 9;
    EXPECT_EQ(materials.Find("Metal")->mValue.mShine, 5);

    // The copied mapping has pairs of its own, so writing through its Find leaves the source at 5.
    Mapping<String, Properties> copy(materials);
    copy.Find("Metal")->mValue.mShine = 1;
    EXPECT_EQ(materials.Find("Metal")->mValue.mShine, 5);
}

// The first pair of a key stays the one found whatever is added or removed around it.
TEST(Mapping, TheFirstPairOfAKeyIsFoundAfterEveryChange)
{
    Mapping<String, int> values;
    values.Insert("a", 1);
    values.Insert("b", 2);
    values.Insert("a", 3);
    // The order is now b=4, a=1, b=2, a=3. A pair added at the head must take over from an equal
    // key further back, unlike one that Insert puts at the end.
    values.AddHead({String("b"), 4});
    EXPECT_EQ(values.Find("b")->mValue, 4);

    values.RemoveHead();  // the head "b" goes: the older "b" is found again
    EXPECT_EQ(values.Find("b")->mValue, 2);
    EXPECT_TRUE(values.RemoveKey("a"));  // the first "a" goes: the repeated one is found
    EXPECT_EQ(values.Find("a")->mValue, 3);
    // Each call removes one pair only, so the second "a" needs its own. Just b=2 is left
    // afterwards.
    EXPECT_TRUE(values.RemoveKey("a"));
    EXPECT_EQ(values.Find("a"), nullptr);
    EXPECT_EQ(values.GetCount(), 1);

    values.RemoveAll();
    EXPECT_EQ(values.Find("b"), nullptr);
    // A key used before the mapping was emptied must work again, with no trace of its old pair.
    values.Insert("b", 5);
    EXPECT_EQ(values.Find("b")->mValue, 5);
}

TEST(Mapping, CopiesFindTheirOwnPairs)
{
    auto original = std::make_unique<Mapping<String, int>>();
    original->Insert("grass", 1);
    original->Insert("rock", 2);
    Mapping<String, int> copy(*original);
    Mapping<String, int> assigned;
    // Assignment replaces the contents, so this pair must be gone afterwards.
    assigned.Insert("old", 0);
    assigned = *original;
    // Destroying the source first means that a copy still leaning on its pairs could not pass the
    // searches below.
    original.reset();
    for (Mapping<String, int>* mapping : {&copy, &assigned})
    {
        ASSERT_NE(mapping->Find("rock"), nullptr);
        EXPECT_EQ(mapping->Find("rock")->mValue, 2);
        EXPECT_EQ(mapping->Find("old"), nullptr);
        // Writes through one search and reads through another, so both must reach the same stored
        // pair.
        mapping->Find("grass")->mValue = 7;
        EXPECT_EQ(mapping->Find("grass")->mValue, 7);
    }
}

// Thousands of names, as one thing's sprite frames give, found and emptied head first.
TEST(Mapping, ManyKeysAreFoundAndRemoved)
{
    Mapping<String, int> frames;
    constexpr int kCount = 20000;
    for (int i = 0; i < kCount; ++i)
        frames.Insert(String(("frame" + std::to_string(i)).c_str()), i);
    // The step samples 21 keys from 0 to 19940, spread over the whole list.
    for (int i = 0; i < kCount; i += 997)
        EXPECT_EQ(frames.Find(String(("frame" + std::to_string(i)).c_str()))->mValue, i);
    // Removes 20000 heads one at a time; work that grew with the list at each removal would make
    // this test slow.
    while (frames.GetHead())
        frames.RemoveHead();
    EXPECT_EQ(frames.Find("frame0"), nullptr);
    EXPECT_EQ(frames.GetCount(), 0);
}
