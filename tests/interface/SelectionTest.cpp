/*
 * Checks how the interface picks units: which ids can be selected, and how replacing and toggling
 * change the selection. The fixture puts things with known ids into a world and publishes that
 * world and the avatar through the shared test context, where the interface finds them. Ids go in,
 * and the tests read back the selection array, the dirty flags and the actor's timer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "interface/GameInterface.h"
#include "tests/interface/InterfaceTestContext.h"
#include "world/Actor.h"
#include "world/Spectre.h"
#include "world/VObject.h"
#include "world/World.h"

namespace
{
// A world with the local avatar, selectable things (a plain one and an actor), one without the
// selectable flag and one that is not a visual thing.
class SelectionTest : public testing::Test
{
protected:
    SelectionTest()
    {
        InterfaceContext& game = interfacetest::TestInterface();
        game.mWorld = &mWorld;
        // The avatar carries the selectable flag like the others, so when id 1 is refused it is
        // for being the avatar and not for lacking the flag.
        mSpectre = Add(new Spectre(), 1, true);
        game.mSpectre = mSpectre;
        Add(new VObject(), 10, true);
        mActor = Add(new Actor(), 11, true);
        Add(new VObject(), 12, false);
        GameThing* plain = new GameThing();
        plain->s.mId = 13;
        mWorld.AddThing(plain);
    }
    ~SelectionTest() override
    {
        // The context outlives the fixture. This body runs before the members are destroyed, so
        // the context never points at a dead world.
        interfacetest::TestInterface().mSpectre = nullptr;
        interfacetest::TestInterface().mWorld = nullptr;
    }

    // GameThing and VObject each have a member `s`, so the class name has to be spelled out to
    // reach the right one. Only things derived from VObject fit, which is why id 13 is added
    // separately.
    template <typename Thing>
    Thing* Add(Thing* thing, int32_t id, bool selectable)
    {
        thing->GameThing::s.mId = id;
        thing->VObject::s.mPlacementFlags = selectable ? VObject::kPlaceRecordFlag : 0;
        mWorld.AddThing(thing);
        return thing;
    }

    std::vector<uint32_t> Selection() const
    {
        return std::vector<uint32_t>(mInterface.GetSelection(),
                                     mInterface.GetSelection() + mInterface.GetSelectionCount());
    }

    World mWorld;
    Spectre* mSpectre = nullptr;
    Actor* mActor = nullptr;
    GameInterface mInterface;
};

TEST_F(SelectionTest, OnlyFlaggedVisualThingsOtherThanTheAvatarAreSelectable)
{
    struct Case
    {
        uint32_t id;
        bool selectable;
    };
    for (const Case& c :
         std::vector<Case>{{10, true}, {11, true}, {1, false}, {12, false}, {13, false}, {99, false}})
    {
        EXPECT_EQ(mInterface.IsSelectable(c.id), c.selectable) << c.id;
        mInterface.SelectUnit(c.id);
        EXPECT_EQ(mInterface.IsSelected(c.id), c.selectable) << c.id;
        // A selected id is toggled off and a refused one stays off, so each case leaves the
        // selection empty for the next.
        mInterface.ToggleSelection(c.id);
        EXPECT_FALSE(mInterface.IsSelected(c.id)) << c.id;
    }
    // Without a world nothing is.
    interfacetest::TestInterface().mWorld = nullptr;
    EXPECT_FALSE(mInterface.IsSelectable(10));
}

TEST_F(SelectionTest, SelectReplacesAndToggleAddsOrRemoves)
{
    mInterface.ToggleSelection(10);
    mInterface.ToggleSelection(11);
    EXPECT_EQ(Selection(), (std::vector<uint32_t>{10, 11}));
    mInterface.ToggleSelection(12);  // not selectable: no change
    EXPECT_EQ(Selection(), (std::vector<uint32_t>{10, 11}));
    mInterface.ToggleSelection(10);
    EXPECT_EQ(Selection(), (std::vector<uint32_t>{11}));
    // Puts 10 back so that SelectUnit has two entries to replace with one.
    mInterface.ToggleSelection(10);
    mInterface.SelectUnit(11);
    EXPECT_EQ(Selection(), (std::vector<uint32_t>{11}));
    // Selecting something unselectable keeps the old selection; it does not clear it.
    mInterface.SelectUnit(12);
    EXPECT_EQ(Selection(), (std::vector<uint32_t>{11}));
    EXPECT_EQ(mInterface.GetFirstSelected(), mActor);
    EXPECT_TRUE(mInterface.mbSelectionChanged);
    EXPECT_TRUE(mInterface.mbPanelDirty);
    // Without Ctrl held the avatar is left alone.
    EXPECT_FALSE(mSpectre->mFollowing);
}

TEST_F(SelectionTest, AnActorsSelectionTimerMarksItsSelection)
{
    // Starts at a value other than 0, so the 0 checked next must come from the selection.
    mActor->mDriveToTime = 5.0f;
    mInterface.SelectUnit(11);
    EXPECT_EQ(mActor->mDriveToTime, 0.0f);
    mInterface.ToggleSelection(11);
    EXPECT_EQ(mActor->mDriveToTime, Actor::kStoppedDriveTime);
    mInterface.ToggleSelection(11);
    EXPECT_EQ(mActor->mDriveToTime, 0.0f);
    mInterface.SetSelectionMark(10, true);  // not an actor: nothing to mark
}
}  // namespace
