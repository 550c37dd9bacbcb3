// The controls of the in-game panel: a rectangle that draws itself onto the panel surface and answers
// clicks, double clicks, tool-tip requests and, when it asked for one, a target chosen in the world.
// The interface offers each event to its controls in list order until one takes it.
#pragma once

#include <cstdint>

#include "common/math/Vector3.h"

class GameInterface;
class GameThing;
class Surface;

class GIControl
{
public:
    static constexpr int kToolTipSize = 256;

    struct Rect
    {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
    };

    GIControl() = default;
    virtual ~GIControl() = default;
    GIControl(const GIControl&) = delete;
    GIControl& operator=(const GIControl&) = delete;

    virtual bool Create(const Rect& rect);
    // True takes the event: the point lies in the rectangle (left and top inclusive).
    virtual bool OnLeftClick(int x, int y);
    virtual bool OnRightClick(int x, int y);
    virtual bool OnDoubleClick(int x, int y);
    // Fills `out` (kToolTipSize characters) with the localised text of the name key.
    virtual void GetToolTip(int x, int y, char* out);
    // Draws with the rectangle's top-left corner at (x, y) of the surface.
    virtual void Draw(Surface& surface, int x, int y) = 0;
    // A target chosen for the control; true ends its wait.
    virtual bool OnTargetPosition(const Vector3& position);
    virtual bool OnTargetObject(GameThing* thing);

    bool Contains(int x, int y) const;
    const Rect& GetRect() const { return mRect; }
    void SetKey(const char* key) { mKey = key; }
    const char* GetKey() const { return mKey; }

    // Free for a subclass's own use.
    uint32_t mUserWord = 0;

protected:
    const char* mKey = "NEED ID";
    Rect mRect;
};

// The panel's three-bitmap push button: normal, selected and rollover pictures; a click hands its id to
// the interface.
class InterfaceButton : public GIControl
{
public:
    enum State : int32_t
    {
        kNormal = 0,
        kSelected = 1,
        kRollover = 2,
    };

    using GIControl::Create;
    // Null bitmap names load nothing. Missing bitmaps are logged; the button still works.
    bool Create(const Rect& rect, const char* normal, const char* selected, const char* rollover, int id);
    bool OnLeftClick(int x, int y) override;
    void Draw(Surface& surface, int x, int y) override;

    // The bitmap a draw in the current state shows: the normal one when the state's own is missing.
    Surface* GetShownBitmap() const;
    // Where a click goes; the game's interface when none is set.
    void SetOwner(GameInterface* owner) { mOwner = owner; }
    void SetBitmaps(Surface* normal, Surface* selected, Surface* rollover);

    int32_t mState = kNormal;
    int32_t mId = 0;

private:
    Surface* mNormal = nullptr;
    Surface* mSelected = nullptr;
    Surface* mRollover = nullptr;
    GameInterface* mOwner = nullptr;
};
