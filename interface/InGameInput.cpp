/*
 * Passes mouse events on to the game interface held in the interface context, and drops them while
 * there is none. The pointer handler also stands between mouse and avatar: it reads the movement
 * from the input object, turns the avatar by it, and then still reports the position to the
 * interface. One table, built on the first request, ties the handlers to their events.
 */
#include "interface/InGameInput.h"

#include "interface/InterfaceContext.h"
#include "core/Input.h"
#include "interface/GameInterface.h"
#include "world/Spectre.h"

namespace
{
// Looked up anew for each event, so no handler keeps a pointer from one event to the next.
GameInterface* Interface()
{
    return TheInterfaceContext().mInterface;
}

void LeftDown(int x, int y)
{
    if (GameInterface* gi = Interface())
        gi->OnLButtonDown(x, y);
}

void LeftUp(int x, int y)
{
    if (GameInterface* gi = Interface())
        gi->OnLButtonUp(x, y);
}

void RightDown(int x, int y)
{
    if (GameInterface* gi = Interface())
        gi->OnRButtonDown(x, y);
}

void RightUp(int x, int y)
{
    if (GameInterface* gi = Interface())
        gi->OnRButtonUp(x, y);
}

void LeftDoubleClick(int x, int y)
{
    if (GameInterface* gi = Interface())
        gi->OnLButtonDoubleClick(x, y);
}

void RightDoubleClick(int x, int y)
{
    if (GameInterface* gi = Interface())
        gi->OnRButtonDoubleClick(x, y);
}

void MiddleUp(int, int)
{
    if (GameInterface* gi = Interface())
        gi->CancelOrClearSelection();
}
}  // namespace

void InGameMouseMove(int x, int y)
{
    InterfaceContext& game = TheInterfaceContext();
    if (game.mPaused || !game.mSpectre)
        return;
    GameInterface* gi = Interface();
    // Mouse look: the avatar turns by the pointer's movement, which goes back to the middle.
    if (gi && gi->IsMouseLook() && game.mInput)
    {
        // The deltas come from the input object's own positions, not from x and y, and both are
        // read before CenterMouse moves the pointer.
        const int dx = game.mInput->GetMouseX() - game.mInput->GetPrevX();
        const int dy = game.mInput->GetMouseY() - game.mInput->GetPrevY();
        if (dx != 0 || dy != 0)
        {
            game.mSpectre->ApplyMouseMotion(dx, dy);
            game.mInput->CenterMouse();
        }
    }
    if (gi)
        gi->OnMouseMove(x, y);
}

const InputHandlers& InGameMouseHandlers()
{
    static const InputHandlers handlers = []
    {
        // The braces leave the handlers not named below at their empty defaults.
        InputHandlers set{};
        set.mMouseMove = InGameMouseMove;
        set.mLeftDown = LeftDown;
        set.mLeftUpFirst = LeftUp;
        set.mRightDown = RightDown;
        set.mRightUpFirst = RightUp;
        set.mLeftDoubleClick = LeftDoubleClick;
        set.mRightDoubleClick = RightDoubleClick;
        set.mMiddleUpFirst = MiddleUp;
        return set;
    }();
    return handlers;
}
