// The two frame callbacks the renderer calls: the 3D pass inside the main camera's scene (terrain, the
// things around the viewer, the interface's markers) and the 2D pass over the finished picture (view
// border, the state's screens and texts, the game's own cursor).
#include <algorithm>
#include <cstdio>

#include "app/Caption.h"
#include "app/Game.h"
#include "app/GameServices.h"
#include "common/math/Transform.h"
#include "common/renderer/AnimSprite.h"
#include "common/renderer/BitmapFont.h"
#include "common/renderer/Camera.h"
#include "common/renderer/ClippedBlit.h"
#include "common/renderer/FontManager.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "common/renderer/Viewport.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "interface/GameInterface.h"
#include "interface/UnitView.h"
#include "platform/sys/Clock.h"
#include "server/ServerFacade.h"
#include "terrain/Terrain.h"
#include "world/EffectTextures.h"
#include "world/Spectre.h"
#include "world/World.h"
#include "world/WorldDraw.h"

namespace
{
// Gold, as the bitmap fonts take colours (0x00BBGGRR).
constexpr uint32_t kTextColor = 0xD2FF;

// States whose 3D pass draws nothing but the cleared view.
bool ShowsNoWorld(int state)
{
    switch (state)
    {
    case LogoMovie:
    case IntroMovie:
    case Credits:
    case Quit:
    case ClientLoading:
    case ServerScenarioLoad:
    case EndGameScreenA:
    case EndGameScreenB:
    case ErrorScreen:
    case Loading:
    case WonCampaignMovie: return true;
    default: return false;
    }
}

// The cursor's hot spot by slot, at 640 x 480 and at 320 x 240.
void CursorHotSpot(int slot, bool lowResolution, int& x, int& y)
{
    // Indexed by slot, then resolution, then x and y: slot 1 gives 1, 19 at full size and 0, 10 at
    // low resolution.
    static constexpr int kHotSpots[Game::kCursorCount][2][2] = {
        {{1, 1}, {0, 0}}, {{1, 19}, {0, 10}}, {{1, 1}, {0, 0}},
        {{1, 1}, {0, 0}}, {{10, 10}, {5, 5}}, {{10, 10}, {5, 5}}};
    // Set before the range check, so that an unknown slot yields 0, 0 and not whatever the
    // caller's variables held.
    x = y = 0;
    if (slot < 0 || slot >= Game::kCursorCount)
        return;
    x = kHotSpots[slot][lowResolution ? 1 : 0][0];
    y = kHotSpots[slot][lowResolution ? 1 : 0][1];
}

// Text centred on the screen at y (x no smaller than minX).
void DrawCentred(BitmapFont* font, const char* text, int screenWidth, int minX, int y, Surface* back)
{
    if (!font || !text || !back)
        return;
    // On a 640 screen a text 200 wide starts at 220. One 700 wide would start at -30 and is moved
    // to minX, so its beginning stays readable and the overflow falls on the right.
    const int x = std::max(screenWidth / 2 - font->GetStringWidth(text) / 2, minX);
    font->DrawString(text, x, y, 0x7FFFFFFF, 0x7FFFFFFF, back, kTextColor);
}
}  // namespace

Transform MakeDeviceView(const Transform& eyeFrame)
{
    // The eye frame's columns are forward, left and up; the device looks along +z with y up and x to
    // the right.
    Transform view;
    // All four rows get the same swap, so the offset in the last row is turned along with the
    // axes. A point the eye frame puts 5 forward, 2 left and 1 up comes out as x -2, y 1, z 5.
    for (int row = 0; row < 4; ++row)
    {
        const float* in = eyeFrame.m + row * 3;
        float* out = view.m + row * 3;
        out[0] = -in[1];
        out[1] = in[2];
        out[2] = in[0];
    }
    return view;
}

void Game::Draw3DFrame()
{
    Renderer& renderer = TheRenderer();
    RenderStateCache& states = renderer.mRenderStateCache;
    states.SetZBuffer(RenderStateZBufferOn);
    // The clear comes before the state test below, so the states that show no world still get an
    // empty view.
    if (!renderer.ClearViewport())
        return;
    if (ShowsNoWorld(static_cast<int>(CurrentGameState())) || !mSpectre)
        return;

    Transform eyeFrame;
    mSpectre->GetViewFrame(eyeFrame);
    // Swapped in before the view matrix is made, so terrain and things are both seen from above.
    if (mTerrain && mTerrain->IsTopDown())
        eyeFrame = TopDownEyeFrame(eyeFrame);
    renderer.SetViewMatrix(MakeDeviceView(eyeFrame));
    const Quat& orientation = mSpectre->VObject::s.mOrientation;
    // The draw eye is taken from the spectre itself, its position plus its collision centre turned
    // by its orientation. The top-down frame therefore does not move it.
    SetDrawEye(mSpectre->GetPosition() + orientation.Rotate(mSpectre->GameThing::s.mCollisionCenter));
    if (mSettings)
        renderer.SetGamma(mSettings->Gamma);

    const int triangles = mTerrain ? mTerrain->Draw() : 0;
    // Read after the terrain has drawn: what is put back further down is the state the terrain
    // left, not the one this method started with.
    const RenderStateZBufferWriteEnable zWrite = states.mZBufferWriteEnable;
    const RenderStateAlphaBlend alphaBlend = states.mAlphaBlend;
    const RenderStateAlphaBlendSourceMode source = states.mAlphaBlendSourceMode;
    const RenderStateAlphaBlendDestinationMode destination = states.mAlphaBlendDestinationMode;
    const RenderStateColorKey colorKey = states.mColorKey;

    // Hiding the world also hides the interface's markers, which are drawn inside this block.
    if (!(mFlags & kFlagWorldHidden) && mWorld)
    {
        if (mSettings)
        {
            // A SpecialFX setting of 0 still gives a density of 0.1; a setting of 4 gives 0.5.
            gEffectsDensity = static_cast<float>(mSettings->SpecialFX + 1) * 0.1f;
            gExtraGore = mSettings->ExtraGore == 1 ? 1 : 0;
        }
        if (AlphaEffectsEnabled())
        {
            renderer.SetWorldMatrix(Matrix4());
            ThingGridIterator iterator;
            // The order of the three passes matters. Overlays are blended onto the terrain without
            // writing depth, so they cannot hide the things drawn after them.
            states.SetZBufferWriteEnable(RenderStateZBufferWriteOff);
            states.SetAlphaBlend(RenderStateAlphaBlendOn);
            states.SetAlphaBlendSourceMode(RenderStateSourceSrcAlpha);
            states.SetAlphaBlendDestinationMode(RenderStateDestinationInvSrcAlpha);
            mWorld->DrawThingOverlays(iterator);
            // The middle pass is solid: with blending off and depth writes on, its things cover
            // each other properly and leave the depths that the late pass is tested against.
            states.SetZBufferWriteEnable(RenderStateZBufferWriteOn);
            states.SetAlphaBlend(RenderStateAlphaBlendOff);
            states.SetAlphaBlendSourceMode(RenderStateSourceZero);
            states.SetAlphaBlendDestinationMode(RenderStateDestinationZero);
            mWorld->DrawCellThings(iterator);
            // The late pass blends over what is already in the picture, so it has to follow the
            // solid one. Depth writes go off again, so that one see-through thing does not cut out
            // another behind it.
            states.SetAlphaBlend(RenderStateAlphaBlendOn);
            states.SetAlphaBlendSourceMode(RenderStateSourceSrcAlpha);
            states.SetAlphaBlendDestinationMode(RenderStateDestinationInvSrcAlpha);
            states.SetColorKey(RenderStateColorKeyOn);
            states.SetZBufferWriteEnable(RenderStateZBufferWriteOff);
            mWorld->DrawCellThingsLate(iterator);
        }
        else
        {
            mWorld->DrawNearbyThings();
        }
        // Both branches end here, so the markers start from the same render states whichever way
        // the things were drawn.
        states.SetZBufferWriteEnable(zWrite);
        states.SetAlphaBlend(alphaBlend);
        states.SetAlphaBlendSourceMode(source);
        states.SetAlphaBlendDestinationMode(destination);
        states.SetColorKey(colorKey);
        if (mInterface)
            mInterface->DrawWorldMarkers();
    }
    if (renderer.mShowFps)
        DrawTriangleCount(triangles);
}

void Game::DrawTriangleCount(int count)
{
    Renderer& renderer = TheRenderer();
    const Viewport* viewport = mCamera ? mCamera->mViewport : nullptr;
    char text[32];
    std::snprintf(text, sizeof text, "TRI: %d", count);
    // Placed from the viewport's corner, so the line moves with a shrunken view: a viewport at 64,
    // 48 puts it at 68, 72. Without a camera or viewport the screen's corner serves.
    renderer.DrawText(text, (viewport ? viewport->mData.mX : 0) + 4, (viewport ? viewport->mData.mY : 0) + 24,
                      "Default");
}

// Later steps paint over earlier ones: the border and edge go first, so the state's screens can
// cover them, and the cursor goes last to stay on top.
void Game::Draw2DFrame()
{
    if (mViewScale < 1.0f && mViewScaled)
        DrawViewBorder();
    if (!UsesHardwareDriver())
        DrawSoftwareEdge();
    DrawStateOverlay();
    if (mFlags & kFlagOwnCursor)
        DrawGameCursor();
}

void Game::DrawOverlay2D()
{
    Draw2DFrame();
}

bool Game::UsesHardwareDriver() const
{
    // Without driver information the answer is false, so the callers take the software path.
    const Renderer& renderer = TheRenderer();
    return renderer.mCurrentDriverInfo && renderer.mCurrentDriverInfo->isHardware;
}

int Game::GetBigMapLeftShown() const
{
    // -1 stands for no big map. Callers test for 0 or more, since a map starting at column 0 is a
    // valid answer.
    return gGameServices.mShownBigMapLeft ? gGameServices.mShownBigMapLeft() : -1;
}

void Game::DrawViewBorder()
{
    Surface* back = TheRenderer().GetBackBufferSurface();
    if (!back)
        return;
    const int bigMapLeft = GetBigMapLeftShown();
    // With the big map shown, the border is measured within the part of the screen left of it, and
    // the map is not painted over.
    const int width = bigMapLeft >= 0 ? bigMapLeft : GetScreenWidth();
    const int height = GetDefaultViewHeight();
    const float s = mViewScale;
    // Half the space the scaled view leaves free, rounded to the nearest pixel. For a 640 x 480
    // area at scale 0.75 that is (120 + 1) / 2, so top is 60, left is 80 and bottom is 419.
    const int top = static_cast<int>((static_cast<float>(height) * (1.0f - s) + 1.0f) * 0.5f);
    const int left = static_cast<int>((static_cast<float>(width) * (1.0f - s) + 1.0f) * 0.5f);
    const int bottom = height - top - 1;
    // Without a hardware driver the right strip begins two pixels further left: at 557 instead of
    // 559 in the example above.
    const int edge = UsesHardwareDriver() ? 0 : 2;
    // The side strips run only between top and bottom, as the first two already span the full
    // width.
    const platform::gfx::Rect rects[4] = {{0, 0, width, top},
                                          {0, bottom, width, height},
                                          {0, top, left, bottom},
                                          {width - left - 1 - edge, top, width, bottom}};
    for (const platform::gfx::Rect& rect : rects)
        back->FillRect(&rect, 0);
}

void Game::DrawSoftwareEdge()
{
    Surface* back = TheRenderer().GetBackBufferSurface();
    if (!back)
        return;
    int bottom = GetScreenHeight();
    // A scaled view limits the edge to the view's own height, so it does not run down into the
    // area below. With the big map open, the view no longer reaches the screen's right side and
    // there is no edge to paint.
    if (mViewScaled)
    {
        if (!mInterface || GetBigMapLeftShown() >= 0)
            return;
        bottom = GetDefaultViewHeight();
    }
    const platform::gfx::Rect rect{GetScreenWidth() - 2, 0, GetScreenWidth(), bottom};
    back->FillRect(&rect, 0);
}

void Game::DrawStateOverlay()
{
    const int state = static_cast<int>(CurrentGameState());
    // Cases that return own the whole picture or draw the menu themselves; those that break go on
    // to the menu at the end. A new state without a case gets the menu alone. The drawing hooks
    // may be unset, and each is tested before its call.
    switch (state)
    {
    case LogoMovie:
    case IntroMovie:
    case Quit: return;
    case Credits:
        if (gGameServices.mDrawCredits)
            gGameServices.mDrawCredits();
        return;
    case PlaySingle:
    case ResumeSingle:
    case PlayMultiplayer:
        if (mInterface)
            mInterface->Draw();
        return;
    // The waiting text is drawn first, so the menu that follows lies over it.
    case Lobby: DrawLobbyWait(); break;
    case ClientLoading:
    case ServerScenarioLoad:
    case Loading:
        if (gGameServices.mDrawLoadingScreen)
            gGameServices.mDrawLoadingScreen();
        return;
    case EndGameScreenA:
    case EndGameScreenB:
        if (gGameServices.mDrawEndGameScreen)
            gGameServices.mDrawEndGameScreen();
        return;
    case ErrorScreen: DrawErrorWindow(); return;
    case MissionEndA:
    case MissionEndB:
        // The menu's bar first: the outcome's large letters reach up into it.
        if (mMenu && gGameServices.mDrawMenu)
            gGameServices.mDrawMenu(*mMenu);
        DrawMissionEndText();
        return;
    default: break;
    }
    if (mMenu && gGameServices.mDrawMenu)
        gGameServices.mDrawMenu(*mMenu);
}

void Game::DrawLobbyWait()
{
    String name;
    int player = 0;
    // When somebody is still missing, the call supplies the name and number used below.
    if (AreAllPlayersReady(&name, &player))
        return;
    // Shown every other second; at 640 x 480 the text stays and the waiting player's number blinks on
    // both sides of it.
    const bool blinkOn = (platform::GetTickCount() / 1000) % 2 == 0;
    const bool fullSize = GetScreenWidth() == 640;
    if (!fullSize && !blinkOn)
        return;
    Surface* back = TheRenderer().GetBackBufferSurface();
    const char* text = GetLocalizedString("WaitingFor", name.CStr());
    const int screenHeight = GetScreenHeight();
    // Positions are given for a height of 480 and scaled, multiplying first so the whole-number
    // division loses little: 440 at 480 lines, 220 at 240.
    DrawCentred(MediumFont, text, GetScreenWidth(), 0, screenHeight * 440 / 480, back);
    UnitView* view = mInterface ? mInterface->GetUnitView() : nullptr;
    // The number starts at 0 and is checked against 1 to 4 before a bitmap is asked for, so an
    // unknown player gets the text without one.
    Surface* number = view && player >= 1 && player <= 4 ? view->GetArmyBitmap(player) : nullptr;
    if (!fullSize || !blinkOn || !number || !back || !MediumFont || !text)
        return;
    const int halfWidth = MediumFont->GetStringWidth(text) / 2;
    const int y = screenHeight - screenHeight * 36 / 480;
    const platform::gfx::Rect whole{0, 0, number->mWidth, number->mHeight};
    // These columns assume a screen 640 wide, which the fullSize test has ensured. The text is
    // centred on 320, so the left number starts 64 before the text and the right one 32 after it:
    // 156 and 452 for a text 200 wide.
    BlitClipped(*number, whole, *back, 256 - halfWidth, y);
    BlitClipped(*number, whole, *back, 352 + halfWidth, y);
}

void Game::DrawErrorWindow()
{
    Renderer& renderer = TheRenderer();
    Surface* back = renderer.GetBackBufferSurface();
    if (!back)
        return;
    // Loaded the first time an error shows and kept for later frames. If the bitmap is missing,
    // the text is still drawn and the load is tried again next frame.
    if (!mErrorWindow)
        mErrorWindow = renderer.GetBitmap("ErrorWin.bmp");
    if (mErrorWindow)
        mErrorWindow->BlitNoScale(*back, 0, 0, Surface::kBlitPlain);
    // The height comes from the screen's width, not its height: 380 at 640 wide, 190 at 320.
    DrawCentred(SmallFont, mErrorText.CStr(), GetScreenWidth(), 0, GetScreenWidth() * 380 / 640, back);
    // Drawn here so that the error screen has a cursor even when kFlagOwnCursor is not set.
    DrawGameCursor();
}

void Game::DrawMissionEndText()
{
    // Indexed by the game's outcome, so the order must match its values 0 to 3.
    static const char* const kOutcomeKeys[4] = {"GameOver", "WonText", "LostText", "TimedText"};
    Surface* back = TheRenderer().GetBackBufferSurface();
    if (!back)
        return;
    const uint32_t outcome = GetGameOutcome();
    // An outcome of 4 or more has no large text; the caption below is drawn all the same.
    const char* outcomeText = outcome < 4 ? GetLocalizedString(kOutcomeKeys[outcome]) : nullptr;
    // Kept between frames: a caption too long for one line is broken into more.
    static MissionEndText text;
    // The layout has to be done before either Draw, and it is given the same strings that are
    // drawn afterwards.
    text.LayOut(outcomeText, mResultText.CStr(), GetScreenWidth(), GetScreenHeight());
    if (LargeFont && outcomeText)
        text.outcome.Draw(*LargeFont, outcomeText, *back, kTextColor);
    if (MediumFont)
        text.caption.Draw(*MediumFont, mResultText.CStr(), *back, kTextColor);
}

void Game::DrawGameCursor()
{
    // The slot is checked before it indexes mCursors; an empty slot or absent input simply draws
    // no cursor.
    if (mCursorIndex < 0 || mCursorIndex >= kCursorCount || !mCursors[mCursorIndex] || !mInput)
        return;
    int hotX = 0;
    int hotY = 0;
    CursorHotSpot(mCursorIndex, (mFlags & kFlagLowResolution) != 0, hotX, hotY);
    // The bitmap is shifted back by its hot spot, so that the pointing pixel lies on the mouse
    // position. With slot 4 and the mouse at 100, 100 it is drawn at 90, 90, or at 95, 95 in low
    // resolution.
    mCursors[mCursorIndex]->Draw(nullptr, mInput->GetMouseX() - hotX, mInput->GetMouseY() - hotY);
}

int Game::GetViewportWidth() const
{
    // The camera's own viewport decides when there is one. Otherwise the width is the room left of
    // the big map, or the whole screen when no map is shown.
    if (mCamera && mCamera->mViewport)
        return mCamera->mViewport->mData.mWidth;
    const int bigMapLeft = mInterface ? GetBigMapLeftShown() : -1;
    return bigMapLeft >= 0 ? bigMapLeft : GetScreenWidth();
}

int Game::GetViewportHeight() const
{
    if (mCamera && mCamera->mViewport)
        return mCamera->mViewport->mData.mHeight;
    // Unlike the width, this fallback does not depend on the big map, which only takes room at the
    // side.
    return GetDefaultViewHeight();
}
