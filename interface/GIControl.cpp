/*
 * Implements the panel controls: hit tests against a half-open rectangle, tool tips looked up by
 * string key, and a push button whose picture follows its state. A click inside a button goes to
 * its owner as a number and leaves the button's state alone, so the owner changes the state and
 * asks for any redraw.
 */
#include "interface/GIControl.h"

#include <cstdio>

#include "interface/InterfaceContext.h"
#include "common/renderer/ClippedBlit.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "core/Debugger.h"
#include "core/StringTable.h"
#include "interface/GameInterface.h"

bool GIControl::Create(const Rect& rect)
{
    mRect = rect;
    return true;
}

bool GIControl::Contains(int x, int y) const
{
    // Right and bottom are exclusive, so neighbours sharing an edge never both claim a point: with
    // edges 20 and 67, x = 20 is inside and 67 is outside.
    return x >= mRect.left && x < mRect.right && y >= mRect.top && y < mRect.bottom;
}

bool GIControl::OnLeftClick(int x, int y)
{
    return Contains(x, y);
}

bool GIControl::OnRightClick(int x, int y)
{
    return Contains(x, y);
}

bool GIControl::OnDoubleClick(int x, int y)
{
    return Contains(x, y);
}

void GIControl::GetToolTip(int, int, char* out)
{
    if (out)
        std::snprintf(out, kToolTipSize, "%s", GetLocalizedString(mKey));
}

bool GIControl::OnTargetPosition(const Vector3&)
{
    return true;
}

bool GIControl::OnTargetObject(GameThing*)
{
    return true;
}

namespace
{
Surface* LoadButtonBitmap(const char* name)
{
    if (!name)
        return nullptr;
    // A file that does not load leaves an entry without a picture.
    Surface* bitmap = TheRenderer().GetBitmap(name);
    // A Surface can come back without its mSurface. It counts as missing, so GetShownBitmap falls
    // back to the normal picture.
    if (!bitmap || !bitmap->mSurface)
    {
        LogLine("InterfaceButton: no bitmap ", name);
        return nullptr;
    }
    return bitmap;
}
}  // namespace

bool InterfaceButton::Create(const Rect& rect, const char* normal, const char* selected, const char* rollover,
                             int id)
{
    GIControl::Create(rect);
    SetBitmaps(LoadButtonBitmap(normal), LoadButtonBitmap(selected), LoadButtonBitmap(rollover));
    mState = kNormal;
    mId = id;
    return true;
}

void InterfaceButton::SetBitmaps(Surface* normal, Surface* selected, Surface* rollover)
{
    mNormal = normal;
    mSelected = selected;
    mRollover = rollover;
}

bool InterfaceButton::OnLeftClick(int x, int y)
{
    if (!Contains(x, y))
        return false;
    // Looked up at each click, so a button without an owner reaches whichever interface is
    // current.
    GameInterface* owner = mOwner ? mOwner : TheInterfaceContext().mInterface;
    if (owner)
        owner->OnButton(mId);
    return true;
}

Surface* InterfaceButton::GetShownBitmap() const
{
    if (mState == kSelected && mSelected)
        return mSelected;
    if (mState == kRollover && mRollover)
        return mRollover;
    return mNormal;
}

void InterfaceButton::Draw(Surface& surface, int x, int y)
{
    if (Surface* bitmap = GetShownBitmap())
        BlitClipped(*bitmap, {0, 0, bitmap->mWidth, bitmap->mHeight}, surface, x, y);
}
