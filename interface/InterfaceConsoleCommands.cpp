/*
 * Handles three console commands that flip the collision boxes, make the avatar follow the
 * selection and rename the selected things, each returning false when the interface, avatar, world
 * or argument it needs is absent.
 */
#include "interface/InterfaceConsoleCommands.h"

#include <algorithm>
#include <string>

#include "interface/InterfaceContext.h"
#include "core/Console.h"
#include "interface/GameInterface.h"
#include "world/Spectre.h"
#include "world/VObject.h"
#include "world/World.h"

namespace
{
constexpr std::size_t kDisplayNameLength = 15;

bool CollBox(ConsoleArguments&)
{
    GameInterface* gameInterface = TheInterfaceContext().mInterface;
    if (!gameInterface)
        return false;
    gameInterface->mbShowCollisionBoxes = !gameInterface->mbShowCollisionBoxes;
    return true;
}

// The avatar follows the first selected thing; with nothing selected, or when it already follows
// that thing, it stops following.
bool Follow(ConsoleArguments&)
{
    InterfaceContext& game = TheInterfaceContext();
    Spectre* spectre = game.mSpectre;
    if (!spectre)
        return false;
    // A missing interface counts as an empty selection, so the command still ends any following.
    const GameThing* selected = game.mInterface ? game.mInterface->GetFirstSelected() : nullptr;
    // Selecting another thing while following switches straight to it; just the same id toggles
    // off.
    if (!selected || (spectre->mFollowing && spectre->mFollowId == selected->s.mId))
        spectre->StopFollowing();
    else
        spectre->Follow(selected->s.mId);
    return true;
}

// (text) the display name of every selected thing, at most 15 characters.
bool Name(ConsoleArguments& arguments)
{
    InterfaceContext& game = TheInterfaceContext();
    std::string text;
    if (!game.mInterface || !game.mWorld || !arguments.NextWord(text))
        return false;
    // A 20 character word is cut to 15, while a 6 character one keeps its length.
    text.resize(std::min(text.size(), kDisplayNameLength));
    const uint32_t* ids = game.mInterface->GetSelection();
    for (int i = 0; i < game.mInterface->GetSelectionCount(); ++i)
    {
        // Ids whose thing is gone, or is no VObject, fail the cast and are skipped, yet the
        // command still succeeds.
        if (VObject* thing = dynamic_cast<VObject*>(game.mWorld->FindThing(static_cast<int32_t>(ids[i]))))
            thing->SetDisplayName(text.c_str());
    }
    return true;
}
}  // namespace

void InstallInterfaceConsoleCommands()
{
    InstallConsoleHandler("CollBox", CollBox);
    InstallConsoleHandler("Follow", Follow);
    InstallConsoleHandler("Name", Name);
}
