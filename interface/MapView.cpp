/*
 * Paints a square picture of the terrain with markers on it and turns clicks into moves of the
 * local avatar. SetMapGrid derives the world units per pixel from the size set by Create, so
 * Create has to come first; WorldToMap then places dots, pings, alerts and the view wedge with
 * that scale. Draw copies a cached ground surface, rebuilt when the grid's redraw flag is set, and
 * also does the ageing: blinks, pings, alerts and vanished creatures run out there.
 */
#include "interface/MapView.h"

#include <algorithm>
#include <cmath>

#include "interface/InterfaceContext.h"
#include "common/renderer/Canvas2D.h"
#include "common/renderer/Surface.h"
#include "core/Debugger.h"
#include "interface/GameInterface.h"
#include "interface/MapGrid.h"
#include "sound/SoundManager.h"
#include "sound/StandardCues.h"
#include "world/Actor.h"
#include "world/Spectre.h"
#include "world/World.h"

namespace
{
struct Rgb
{
    int r, g, b;
};

constexpr Rgb kPlayerColours[] = {{57, 57, 57},   {255, 210, 0}, {48, 48, 235},
                                  {140, 70, 70},  {72, 139, 22}, {151, 151, 151}};
constexpr Rgb kFountainColours[] = {{150, 255, 0}, {0, 192, 255}, {196, 0, 0}};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlink{255, 0, 0};
constexpr Rgb kFrameGrey{128, 128, 128};
constexpr Rgb kFog{15, 15, 15};
constexpr Rgb kAlertReds[] = {{255, 0, 0}, {190, 0, 0}, {125, 0, 0}};
constexpr Rgb kPingGreens[] = {{0, 255, 0}, {0, 190, 0}, {0, 125, 0}};
constexpr uint32_t kMarkerWhite = 3;
constexpr uint32_t kMarkerFountain = 5;

uint32_t ValueOf(Surface& surface, const Rgb& colour)
{
    return surface.ColorToValue(colour.r, colour.g, colour.b, 0);
}

// The pixel values of every colour of a draw, read before the surface is locked.
struct Palette
{
    uint32_t players[std::size(kPlayerColours)];
    uint32_t fountains[std::size(kFountainColours)];
    uint32_t white, blink, frame;
    uint32_t reds[3], greens[3];

    explicit Palette(Surface& surface)
    {
        for (size_t i = 0; i < std::size(kPlayerColours); ++i)
            players[i] = ValueOf(surface, kPlayerColours[i]);
        for (size_t i = 0; i < std::size(kFountainColours); ++i)
            fountains[i] = ValueOf(surface, kFountainColours[i]);
        white = ValueOf(surface, kWhite);
        blink = ValueOf(surface, kBlink);
        frame = ValueOf(surface, kFrameGrey);
        for (int i = 0; i < 3; ++i)
        {
            reds[i] = ValueOf(surface, kAlertReds[i]);
            greens[i] = ValueOf(surface, kPingGreens[i]);
        }
    }

    // An index beyond the table falls back to the first colour, so a negative owner cast to
    // unsigned still stays inside the array.
    uint32_t Player(uint32_t index) const { return players[index < std::size(players) ? index : 0]; }
};

uint32_t NowMs()
{
    return TheInterfaceContext().mClock.GetElapsedMs();
}

// Lowers a blink time by the time since the last draw; true while it still blinks.
bool LowerBlink(int32_t& blinkMs, uint32_t elapsed)
{
    // The cap keeps the cast from turning negative, which would lengthen the blink. With 2000 left
    // and 33 passed, 1967 remains and the thing still blinks.
    if (blinkMs > 0)
        blinkMs -= static_cast<int32_t>(std::min<uint32_t>(elapsed, 0x7FFFFFFF));
    return blinkMs >= 1;
}
}  // namespace

std::array<Canvas2D::Point, 3> SpectreViewWedge(const Spectre& spectre, int x, int y, float scale)
{
    Vector3 forward = spectre.VObject::s.mOrientation.Rotate(Vector3(1.0f, 0.0f, 0.0f));
    if (forward.y == 0.0f)
        forward.y = 0.01f;
    // The angle runs from +y towards +x; taking off a quarter turn makes it a pixel angle, with y
    // growing downwards. Facing +y gives a = 0 and sides at about -112.5 and -67.5 degrees, both
    // pointing up the map.
    const double a = std::atan2(forward.x, forward.y);
    const double h = 45.0 * 0.017452778 * 0.5;
    const double range = spectre.Actor::s.mTimeOfDayFactor * spectre.Actor::s.mSightRange / scale;
    return {{
        {x + static_cast<int>(std::cos(a - (1.57075 + h)) * (range - 1.0)),
         y + static_cast<int>(std::sin(a - (1.57075 + h)) * (range - 1.0))},
        {x, y},
        {x + static_cast<int>(std::cos(a - (1.57075 - h)) * range),
         y + static_cast<int>(std::sin(a - (1.57075 - h)) * range)},
    }};
}

MapView::MapView()
{
    mKey = "CTRL_MapView";
}

MapView::~MapView() = default;

bool MapView::Create(const Rect& rect)
{
    const int width = rect.right - rect.left;
    if (width != 128 && width != 64)
    {
        LogLine("MapView: a mini map is 128 or 64 pixels wide, not ", width);
        return false;
    }
    GIControl::Create(rect);
    mMapSize = width;
    mFog = std::make_unique<Surface>();
    // On failure the control keeps its map size but has no fog surface, which is why Draw and
    // RebuildFog test mFog.
    if (!mFog->Init(mMapSize, mMapSize))
    {
        LogLine("MapView: cannot make the fog surface");
        mFog.reset();
        return false;
    }
    mKey = "CTRL_MapView";
    mUserWord = 1;
    return true;
}

void MapView::SetMapGrid(MapGrid* grid)
{
    mGrid = grid;
    // The outer 1024 units on each side are left off the map. A terrain of 34816 on 128 pixels
    // gives 32768 / 128 = 256 units a pixel.
    if (grid && mMapSize > 0)
        mScale = static_cast<float>(grid->GetTerrainSize() - 2048) / static_cast<float>(mMapSize);
    // A terrain of 2048 or less would give a zero or negative scale, and WorldToMap divides by it.
    if (!(mScale > 0.0f))
        mScale = 1.0f;
    if (grid)
        grid->mbMiniMapRedraw = true;
}

void MapView::WorldToMap(float x, float y, int& mapX, int& mapY) const
{
    const int limit = std::max(mMapSize - 1, 0);
    // World y grows up the map, pixel y down it. At 256 units a pixel on 128 pixels, (5120, 5120)
    // becomes (16, 112), while y = 1024 gives 128 and is held to 127. The clamp comes before the
    // cast because a far point may not fit an int.
    const double mx = std::trunc((static_cast<double>(x) - 1024.0) / mScale);
    const double my = static_cast<double>(mMapSize) - std::trunc((static_cast<double>(y) - 1024.0) / mScale);
    mapX = static_cast<int>(std::clamp(mx, 0.0, static_cast<double>(limit)));
    mapY = static_cast<int>(std::clamp(my, 0.0, static_cast<double>(limit)));
}

bool MapView::OnLeftClick(int x, int y)
{
    // The inverse of WorldToMap: at 256 units a pixel on 128 pixels, pixel (16, 112) leads back to
    // (5120, 5120). A click that fails these tests does nothing but still counts as taken.
    if ((TheInterfaceContext().mFlags & kFlagMapView) && mGrid && x >= 0 && y >= 0 && x < mMapSize && y < mMapSize)
        mGrid->JumpToMapPoint(x * mScale + 1024.0f, (mMapSize - y) * mScale + 1024.0f, 10.0f);
    return true;
}

void MapView::AddPing(const Vector3& point)
{
    Ping ping;
    WorldToMap(point.x, point.y, ping.x, ping.y);
    ping.made = NowMs();
    mPings.push_back(ping);
}

void MapView::AddAlert(float worldX, float worldY)
{
    const uint32_t now = NowMs();
    for (Alert& alert : mAlerts)
    {
        const float dx = alert.worldX - worldX;
        const float dy = alert.worldY - worldY;
        if (dx * dx + dy * dy < kAlertMergeDistance * kAlertMergeDistance)
        {
            // Moving only raised makes the alert live another 20 seconds; its rings, timed from
            // made, do not start again, no cue sounds and mLastAlert stays as it was.
            alert.raised = now;
            return;
        }
    }
    Alert alert;
    alert.worldX = worldX;
    alert.worldY = worldY;
    WorldToMap(worldX, worldY, alert.x, alert.y);
    alert.raised = alert.made = now;
    mAlerts.push_back(alert);
    mLastAlert = static_cast<int>(mAlerts.size()) - 1;
    if (SoundManager* sound = TheInterfaceContext().mSoundManager)
        sound->PlayCue(gCueMinimap);
}

// The pointer leads into mAlerts, so it must not be kept across an AddAlert or a Draw, which may
// move or erase entries.
const MapView::Alert* MapView::GetLastAlert() const
{
    return mLastAlert >= 0 && mLastAlert < static_cast<int>(mAlerts.size()) ? &mAlerts[mLastAlert] : nullptr;
}

void MapView::RespondToAlert()
{
    const Alert* alert = GetLastAlert();
    if (Spectre* spectre = TheInterfaceContext().mSpectre; alert && spectre)
        spectre->JumpToPosition(Vector3(alert->worldX, alert->worldY, 10.0f));
}

void MapView::RebuildFog()
{
    if (!mFog || !mGrid)
        return;
    mGrid->mbMiniMapRedraw = false;
    const uint32_t fog = ValueOf(*mFog, kFog);
    if (TheInterfaceContext().mFlags & kFlagMapViews)
    {
        mFog->FillRect(nullptr, fog);
        return;
    }
    mFog->FillRect(nullptr, 0);
    const int w = mGrid->GetWidth();
    const int h = mGrid->GetHeight();
    for (int row = 0; row < h; ++row)
    {
        for (int column = 0; column < w; ++column)
        {
            if (!mGrid->GetCell(column, row))
                continue;
            // Neighbours share a rounded edge and so leave no gaps: 48 columns on 128 pixels put
            // column 1 at 2..5 and column 2 at 5..8. With more columns than pixels, some come out
            // empty and are skipped.
            const platform::gfx::Rect cell{column * mMapSize / w, row * mMapSize / h, (column + 1) * mMapSize / w,
                                           (row + 1) * mMapSize / h};
            if (cell.right > cell.left && cell.bottom > cell.top)
                mFog->FillRect(&cell, fog);
        }
    }
}

void MapView::Draw(Surface& surface, int x, int y)
{
    if (mGrid && mGrid->mbMiniMapRedraw)
        RebuildFog();
    if (mFog)
        mFog->BlitNoScale(surface, x, y, Surface::kBlitPlain);

    const Palette palette(surface);
    Canvas2D canvas(surface);
    // Leaving here keeps mLastDrawMs, so the next draw that gets through takes the missed time off
    // the blinks as well.
    if (!canvas.IsReady())
        return;
    canvas.SetClip({x + surface.mOriginX, y + surface.mOriginY, x + mMapSize + surface.mOriginX,
                    y + mMapSize + surface.mOriginY});
    const uint32_t now = NowMs();
    const uint32_t elapsed = now - mLastDrawMs;
    mLastDrawMs = now;

    const GameInterface* gi = TheInterfaceContext().mInterface;
    if (mGrid && gi && gi->IsBigMapOpen())
    {
        const float* r = mGrid->mVisibleRect;
        canvas.FrameRect({x + static_cast<int>(r[0] * mMapSize), y + static_cast<int>(r[1] * mMapSize),
                          x + static_cast<int>(r[2] * mMapSize), y + static_cast<int>(r[3] * mMapSize)},
                         palette.frame);
    }

    const World* world = TheInterfaceContext().mWorld;
    if (mGrid)
    {
        for (auto& [id, known] : mGrid->GetKnown())
        {
            uint32_t colour = palette.Player(known.mColourIndex);
            // Comes first because the call also counts the blink down; while it lasts, red
            // overrides the colour of the kind.
            if (LowerBlink(known.mBlinkMs, elapsed))
                colour = palette.blink;
            else if (known.mMarkerKind == kMarkerWhite)
                colour = palette.white;
            else if (known.mMarkerKind == kMarkerFountain)
                colour = palette.fountains[known.mColourIndex < 3 ? known.mColourIndex : 0];
            int mx = 0, my = 0;
            WorldToMap(known.mX, known.mY, mx, my);
            canvas.FillRect({x + mx, y + my, x + mx + 2, y + my + 2}, colour);
        }
        auto& seen = mGrid->GetSeen();
        for (auto it = seen.begin(); it != seen.end();)
        {
            const GameThing* thing = world ? world->FindThing(it->first) : nullptr;
            if (!thing)
            {
                // Without a world, thing is null for every entry and the whole seen list is
                // emptied.
                it = seen.erase(it);
                continue;
            }
            const uint32_t colour = LowerBlink(it->second.mBlinkMs, elapsed)
                                        ? palette.blink
                                        : palette.Player(static_cast<uint32_t>(thing->GetPlayerId()));
            int mx = 0, my = 0;
            WorldToMap(thing->GetPosition().x, thing->GetPosition().y, mx, my);
            canvas.SetPixel(x + mx, y + my, colour);
            ++it;
        }
    }

    if (const Spectre* spectre = TheInterfaceContext().mSpectre)
    {
        int px = 0, py = 0;
        WorldToMap(spectre->GetPosition().x, spectre->GetPosition().y, px, py);
        const auto wedge = SpectreViewWedge(*spectre, x + px, y + py, mScale);
        canvas.Polyline(wedge.data(), 3, palette.white);
    }

    for (auto it = mPings.begin(); it != mPings.end();)
    {
        const uint32_t age = (now - it->made) / 40;
        if (age >= kPingLifeSteps)
        {
            it = mPings.erase(it);
            continue;
        }
        // The rings close in on the point: half sides of 25, 26 and 27 in the first 40 ms step, 1,
        // 2 and 3 in the last.
        const int s = kPingLifeSteps - static_cast<int>(age);
        for (int ring = 0; ring < 3; ++ring)
        {
            const int half = s + ring;
            canvas.FrameRect({x + it->x - half, y + it->y - half, x + it->x + half, y + it->y + half},
                             palette.greens[ring]);
        }
        ++it;
    }

    for (int i = 0; i < static_cast<int>(mAlerts.size());)
    {
        Alert& alert = mAlerts[i];
        if (now - alert.raised > kAlertLifeMs)
        {
            mAlerts.erase(mAlerts.begin() + i);
            // Erasing moves later alerts down by one and the index has to follow: removing alert 0
            // turns a mLastAlert of 2 into 1. When the last alert itself goes, RespondToAlert does
            // nothing until a new one is added.
            if (mLastAlert == i)
                mLastAlert = -1;
            else if (mLastAlert > i)
                --mLastAlert;
            continue;
        }
        const uint32_t age = (now - alert.made) / 40;
        // The rings grow for two seconds, with half sides of 10, 9 and 8 at 400 ms. After that the
        // alert is no longer drawn but stays for merging and RespondToAlert.
        if (age < kAlertGrowSteps)
        {
            for (int ring = 0; ring < 3; ++ring)
            {
                const int half = static_cast<int>(age) - ring;
                canvas.FrameRect({x + alert.x - half, y + alert.y - half, x + alert.x + half, y + alert.y + half},
                                 palette.reds[ring]);
            }
        }
        ++i;
    }
}
