/*
 * Draws the information window and answers input on it through five panes, of which one is
 * current. The panes share one context: an offscreen surface with its border and size. A pane's
 * Refresh paints the slowly changing part into that surface; its Draw copies the surface to the
 * target and, in some panes, adds live details on top. InfoView turns view coordinates into pane
 * coordinates and hands each call to the current pane. Because the surface is shared, a pane must
 * be refreshed when it becomes current, or the previous pane's picture would show.
 */
#include "interface/InfoView.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/AI.h"
#include "ai/Task.h"
#include "interface/InterfaceContext.h"
#include "common/renderer/BitmapFont.h"
#include "common/renderer/Canvas2D.h"
#include "common/renderer/ClippedBlit.h"
#include "common/renderer/FontManager.h"
#include "common/renderer/Renderer.h"
#include "core/Debugger.h"
#include "core/StringTable.h"
#include "interface/GameInterface.h"
#include "interface/MapGrid.h"
#include "interface/MapView.h"
#include "interface/ScreenMessageList.h"
#include "interface/UnitView.h"
#include "platform/sys/Clock.h"
#include "server/ServerFacade.h"
#include "things/Building.h"
#include "things/Creature.h"
#include "world/Actor.h"
#include "world/Spectre.h"
#include "world/VObject.h"
#include "world/World.h"

namespace
{
// 0x00BBGGRR, as the fonts take colours.
constexpr uint32_t Rgb(uint32_t red, uint32_t green, uint32_t blue)
{
    // Red sits in the lowest byte: Rgb(255, 210, 0) gives 0x0000D2FF.
    return red | (green << 8) | (blue << 16);
}

constexpr uint32_t kYellow = Rgb(255, 210, 0);
// Indexed by a log message's colour value, 0 to 5; the log pane falls back to kYellow for other
// values.
constexpr uint32_t kLogColours[] = {Rgb(57, 57, 57),   Rgb(255, 210, 0), Rgb(110, 110, 220),
                                    Rgb(140, 70, 70),  Rgb(100, 140, 70), Rgb(118, 118, 118)};
constexpr int kRowHeight = 16;
// Limits only how old a list page's set of rows may get; health, levels and tasks are read again
// on each draw.
constexpr uint32_t kListRefreshMs = 2000;
// World units per map unit. Offsets and visible sizes of the map pane are kept in map units.
constexpr int kMapUnit = 8;
// Side of one fog cell in map units, which makes 128 * 8 = 1024 world units.
constexpr int kCellMapUnits = 128;

// Fills and lines need a value in the surface's own pixel format, while the fonts take the
// 0x00BBGGRR colour directly.
uint32_t PixelOf(Surface& surface, uint32_t rgb)
{
    return surface.ColorToValue(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                                static_cast<int>((rgb >> 16) & 0xFF), 0);
}

// The cast matters: isspace is undefined for negative values, which a plain char above 127 can
// have.
bool IsBreak(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) || c == '.' || c == '!' || c == '?';
}

World* TheWorld()
{
    return TheInterfaceContext().mWorld;
}

// Null for a thing that is no VObject or has no icon name, so callers must test the result.
Surface* IconOf(const GameThing& thing)
{
    const auto* object = dynamic_cast<const VObject*>(&thing);
    if (!object || object->mIconName.IsEmpty())
        return nullptr;
    return TheRenderer().GetBitmap(object->mIconName.CStr());
}
}  // namespace

std::vector<std::pair<int, int>> WrapText(const BitmapFont& font, const char* text, int width)
{
    std::vector<std::pair<int, int>> lines;
    WrapText(font, text, width, lines);
    return lines;
}

// Each line is a start and a length within text, not a copy, so the pairs only mean something
// together with that same text. White space and sentence marks are places where a line may end; a
// newline does not force a break.
void WrapText(const BitmapFont& font, const char* text, int width, std::vector<std::pair<int, int>>& lines)
{
    lines.clear();
    const int length = static_cast<int>(std::strlen(text));
    const int w = std::max(font.GetCharWidth('W'), 1);
    // If the text would fit even with every character as wide as a W, measuring is skipped: width
    // 316 and a W of 12 let 26 characters through. Empty text also leaves here as the single line
    // (0, 0), so it still takes up one row.
    if (length <= width / w)
    {
        lines.emplace_back(0, length);
        return;
    }
    char buffer[512];
    int start = 0;
    while (start < length)
    {
        // White space at the start of a line is dropped, so the blanks around a break do not
        // indent the next line. Text that ends in blanks adds no further line.
        while (start < length && std::isspace(static_cast<unsigned char>(text[start])))
            ++start;
        if (start >= length)
            break;
        int end = start;
        int lastBreak = -1;
        while (end < length)
        {
            // Measuring needs a terminated string, so the run is copied. The count stops at 511
            // characters to stay inside the buffer; a longer run is measured by its first 511.
            const int count = std::min(end - start + 1, static_cast<int>(sizeof(buffer)) - 1);
            std::memcpy(buffer, text + start, static_cast<size_t>(count));
            buffer[count] = '\0';
            // The test end > start lets every line take at least one character, even one wider
            // than the width. Without it the outer loop would stop advancing.
            if (font.GetStringWidth(buffer) > width && end > start)
                break;
            if (IsBreak(text[end]))
                lastBreak = end;
            ++end;
        }
        // Cut after the last break, or in mid-word if the line had none. With room for 10 equally
        // wide characters, "go north now" overflows at index 10; the last break is at 8, so the
        // lines are (0, 9) and (9, 3). The final line is kept whole, as end has reached length.
        if (end < length && lastBreak >= start)
            end = lastBreak + 1;
        lines.emplace_back(start, end - start);
        start = end;
    }
}

// ---------------------------------------------------------------------------------------------------
// InfoPane

void InfoPane::Scroll(int, int, bool) {}
// The base versions of the input methods do nothing, so InfoView can forward to whichever pane is
// current and a pane overrides just what it answers.
void InfoPane::Zoom(int, int, int) {}
// False means that nothing was added to the list.
bool InfoPane::OnClick(std::vector<uint32_t>&, int, int, int, int)
{
    return false;
}
bool InfoPane::ScreenToWorld(int, int, Vector3&)
{
    return false;
}
void InfoPane::Command(int) {}

// Clears only the area inside the border. The border pictures are painted once, by InfoView's
// constructor, and would be lost if the whole surface were filled.
void InfoPane::Clear()
{
    Surface& surface = *mContext.surface;
    const platform::gfx::Rect area{mContext.border, mContext.border, mContext.border + mContext.width,
                                   mContext.border + mContext.height};
    surface.FillRect(&area, 0);
}

void InfoPane::DrawTitle(const char* text)
{
    BitmapFont* font = MediumFont;
    if (!font || !text)
        return;
    Surface& surface = *mContext.surface;
    // Centred in the inner area, then moved 2 pixels left: with border 6, width 320 and a text 100
    // wide, x is 6 + 110 - 2 = 114.
    const int x = mContext.border + (mContext.width - font->GetStringWidth(text)) / 2 - 2;
    const int y = mContext.border;
    font->DrawString(text, x, y, surface.mWidth - x, surface.mHeight - y, &surface, kYellow);
}

// x and y place the outer corner of the view, border included; live details drawn afterwards must
// add the border themselves.
void InfoPane::BlitView(Surface& surface, int x, int y)
{
    Surface& view = *mContext.surface;
    BlitClipped(view, {0, 0, view.mWidth, view.mHeight}, surface, x, y);
}

// May be null when the font is not loaded, so each user tests it before drawing.
BitmapFont* InfoPane::ListFont() const
{
    return mContext.hiRes ? SmallFont : MediumFont;
}

// ---------------------------------------------------------------------------------------------------
// BigMapPane

BigMapPane::BigMapPane(PaneContext& context, const char* mapBitmap, MapGrid* grid) : InfoPane(context), mGrid(grid)
{
    Renderer& renderer = TheRenderer();
    // A null or empty name means no map picture and is accepted silently; only a name that yields
    // no bitmap is logged.
    mMap = mapBitmap && mapBitmap[0] ? renderer.GetBitmap(mapBitmap) : nullptr;
    if (mapBitmap && mapBitmap[0] && !mMap)
        LogLine("BigMapPane: no map bitmap ", mapBitmap);
    mFogStrip = renderer.GetBitmap("fow.bmp");
    mIcons = renderer.GetBitmap("mapicons.bmp");
    if (mIcons)
        mIcons->SetColorKeyColor(128, 128, 128, 0);
    // The terrain has a margin of 1024 world units on each side that the map leaves out. A terrain
    // size of 18432 gives (18432 - 2048) / 8 = 2048 map units. Without a grid the size falls to 1,
    // which keeps later divisions by it valid.
    const int terrain = grid ? grid->GetTerrainSize() : 2048 + kMapUnit;
    mFullWidth = std::max((terrain - 2048) / kMapUnit, 1);
    mFullHeight = mFullWidth;
    mVisibleWidth = mFullWidth;
    mVisibleHeight = mFullHeight;
    // Needs the visible width set above; the pane starts by showing the whole map.
    UpdateScale();
    NoteVisibleRect();
}

// mScale is world units per pane pixel: 1280 visible map units across 320 pixels give 1280 * 8 /
// 320 = 32. It must be recomputed whenever the visible width changes. Elsewhere mScale / kMapUnit
// gives map units per pixel, here 4. The same scale serves both axes.
void BigMapPane::UpdateScale()
{
    mScale = static_cast<float>(mVisibleWidth) * kMapUnit / static_cast<float>(mContext.width);
}

void BigMapPane::ClampOffset()
{
    // The inner max keeps the upper bound from dropping below 0, since std::clamp is undefined
    // when its bounds are reversed.
    mOffsetX = std::clamp(mOffsetX, 0, std::max(mFullWidth - mVisibleWidth, 0));
    mOffsetY = std::clamp(mOffsetY, 0, std::max(mFullHeight - mVisibleHeight, 0));
}

// Publishes the visible part to the grid as left, top, right and bottom fractions of the map.
// Offset 512 with 1024 of 2048 units visible gives 0.25 and 0.75. To keep the grid in step, this
// has to run after each change of offset or visible size.
void BigMapPane::NoteVisibleRect()
{
    if (!mGrid)
        return;
    if (mVisibleWidth < 1)
    {
        std::fill(std::begin(mGrid->mVisibleRect), std::end(mGrid->mVisibleRect), 0.0f);
        return;
    }
    const float w = static_cast<float>(mFullWidth);
    const float h = static_cast<float>(mFullHeight);
    mGrid->mVisibleRect[0] = static_cast<float>(mOffsetX) / w;
    mGrid->mVisibleRect[1] = static_cast<float>(mOffsetY) / h;
    mGrid->mVisibleRect[2] = static_cast<float>(mOffsetX + mVisibleWidth) / w;
    mGrid->mVisibleRect[3] = static_cast<float>(mOffsetY + mVisibleHeight) / h;
}

// Takes pixels relative to the area inside the border. At 4 map units per pixel and an offset of
// 200, x = 100 becomes 600. Outside the area it returns false and leaves the outputs as they were.
bool BigMapPane::PaneToMap(int x, int y, int& mapX, int& mapY) const
{
    if (x < 0 || y < 0 || x >= mContext.width || y >= mContext.height)
        return false;
    const float s = mScale / kMapUnit;
    mapX = static_cast<int>(s * static_cast<float>(x)) + mOffsetX;
    mapY = static_cast<int>(s * static_cast<float>(y)) + mOffsetY;
    return true;
}

bool BigMapPane::ScreenToWorld(int x, int y, Vector3& out)
{
    if (x < 0 || y < 0 || x >= mContext.width || y >= mContext.height)
        return false;
    const float s = mScale / kMapUnit;
    out.x = static_cast<float>(kMapUnit * (static_cast<int>(static_cast<float>(x) * s) + mOffsetX) + 1024);
    // Map rows run down while world y runs up, hence the subtraction from the full height. On a
    // map 2048 high, at 4 units per pixel and offset 0, y = 100 gives 8 * (2048 - 400) + 1024 =
    // 14208.
    out.y = static_cast<float>(kMapUnit * (mFullHeight - static_cast<int>(static_cast<float>(y) * s) - mOffsetY) +
                               1024);
    out.z = 0.0f;
    return true;
}

// The reverse of ScreenToWorld, except that positions in the terrain margin are pulled to the
// map's edge. The clamp is to the whole map, not the visible part, so results can be negative or
// beyond the pane and callers have to clip.
void BigMapPane::WorldToPane(float wx, float wy, int& px, int& py) const
{
    const float mapX = std::clamp((wx - 1024.0f) / kMapUnit, 0.0f, static_cast<float>(mFullWidth));
    const float mapY =
        std::clamp(static_cast<float>(mFullHeight) - (wy - 1024.0f) / kMapUnit, 0.0f, static_cast<float>(mFullHeight));
    const float s = mScale / kMapUnit;
    px = static_cast<int>((mapX - static_cast<float>(mOffsetX)) / s);
    py = static_cast<int>((mapY - static_cast<float>(mOffsetY)) / s);
}

// With relative set, dx and dy are a shift in map units; otherwise they are a pane pixel to centre
// the view on.
void BigMapPane::Scroll(int dx, int dy, bool relative)
{
    if (relative)
    {
        const int oldX = mOffsetX;
        const int oldY = mOffsetY;
        mOffsetX += dx;
        mOffsetY += dy;
        ClampOffset();
        // Compared after clamping, so pushing against the map's edge causes no repaint.
        if (oldX != mOffsetX || oldY != mOffsetY)
            mbNeedsRefresh = true;
    }
    else
    {
        int mapX = 0, mapY = 0;
        if (PaneToMap(dx, dy, mapX, mapY))
        {
            mOffsetX = mapX - mVisibleWidth / 2;
            mOffsetY = mapY - mVisibleHeight / 2;
            ClampOffset();
            // The zoom focus keeps the chosen point itself, not the clamped middle. A later zoom
            // in therefore closes in on that point even if the map's edge kept it off centre here.
            mZoomX = mapX;
            mZoomY = mapY;
            mbNeedsRefresh = true;
        }
        else
        {
            // A point outside the pane does not scroll; it only puts the focus back to the middle
            // of the view.
            mZoomX = mOffsetX + mVisibleWidth / 2;
            mZoomY = mOffsetY + mVisibleHeight / 2;
        }
    }
    NoteVisibleRect();
}

// A positive step shows fewer map units and so zooms in, a negative one zooms out. A negative x
// means that no point was given and keeps the earlier focus; a step of 0 sets the focus and
// changes nothing else.
void BigMapPane::Zoom(int step, int x, int y)
{
    if (x >= 0)
    {
        int mapX = 0, mapY = 0;
        if (PaneToMap(x, y, mapX, mapY))
        {
            mZoomX = mapX;
            mZoomY = mapY;
        }
        else
        {
            mZoomX = mOffsetX + mVisibleWidth / 2;
            mZoomY = mOffsetY + mVisibleHeight / 2;
        }
    }
    if (step == 0)
        return;
    const int oldWidth = mVisibleWidth;
    // Large steps stand for "all the way": kept within int by clamping before subtracting.
    const long long width = static_cast<long long>(mVisibleWidth) - step;
    const long long height = static_cast<long long>(mVisibleHeight) - step;
    // The closest zoom is one map unit per pixel, or the whole map if that is smaller than the
    // pane.
    if (width < mContext.width)
    {
        mVisibleWidth = std::min(mContext.width, mFullWidth);
        mVisibleHeight = std::min(mContext.height, mFullHeight);
    }
    else if (width > mFullWidth)
    {
        mVisibleWidth = mFullWidth;
        mVisibleHeight = mFullHeight;
    }
    else
    {
        mVisibleWidth = static_cast<int>(width);
        mVisibleHeight = static_cast<int>(std::clamp<long long>(height, 1, mFullHeight));
    }
    // The scale depends on the width alone, so an unchanged width means there is nothing to
    // rescale or repaint.
    if (mVisibleWidth != oldWidth)
    {
        UpdateScale();
        if (step < 1)
        {
            // Zooming out grows the view evenly around its middle. From offset 512 and 1024
            // visible, a step of -512 shows 1536 and moves the offset by -256 to 256; the middle
            // stays at 1024. The clamp keeps huge steps within int, and ClampOffset then corrects
            // what sticks out.
            const long long half = std::clamp<long long>(step / 2, -mFullWidth, mFullWidth);
            mOffsetX += static_cast<int>(half);
            mOffsetY += static_cast<int>(half);
        }
        else
        {
            // Zooming in centres on the focus: focus 600 with 800 units visible gives offset 200.
            mOffsetX = mZoomX - mVisibleWidth / 2;
            mOffsetY = mZoomY - mVisibleHeight / 2;
        }
        ClampOffset();
        mbNeedsRefresh = true;
    }
    NoteVisibleRect();
}

// Code 0 switches the sight circles on and off. Draw paints them over the copied surface, so no
// refresh is needed.
void BigMapPane::Command(int code)
{
    if (code == 0)
        mOverlay = mOverlay ? 0 : 1;
}

// Sets a bit for each explored neighbour: 1 above, 2 right, 4 below, 8 left. Explored cells above
// and to the left give 9. Cells beyond the map count as unexplored, and without a grid the mask is
// 0.
int BigMapPane::NeighbourMask(int column, int row) const
{
    if (!mGrid)
        return 0;
    // Rounded up so that a partial cell at the edge counts: 2000 map units make 16 columns.
    const int columns = (mFullWidth + kCellMapUnits - 1) / kCellMapUnits;
    const int rows = (mFullHeight + kCellMapUnits - 1) / kCellMapUnits;
    const auto explored = [&](int c, int r)
    {
        if (c < 0 || r < 0 || c >= columns || r >= rows)
            return false;
        // A cell is judged by its centre: column 2 is tested at 8 * (256 + 64) + 1024 = 3584.
        const float wx = static_cast<float>(kMapUnit * (kCellMapUnits * c + kCellMapUnits / 2) + 1024);
        const float wy =
            static_cast<float>(kMapUnit * (mFullHeight - (kCellMapUnits * r + kCellMapUnits / 2)) + 1024);
        return mGrid->IsExplored(wx, wy);
    };
    return (explored(column, row - 1) ? 1 : 0) | (explored(column + 1, row) ? 2 : 0) |
           (explored(column, row + 1) ? 4 : 0) | (explored(column - 1, row) ? 8 : 0);
}

// Rounds the map position and the offset to pixels separately and then subtracts. An edge shared
// by two cells thus always lands on the same pixel, leaving neither gap nor overlap. At 4 units
// per pixel, map 256 and offset 10 give 64 - 3 = 61.
int BigMapPane::MapToPixel(int map, int offset) const
{
    const float s = mScale / kMapUnit;
    return static_cast<int>((static_cast<float>(map) - s * -0.5f) / s) -
           static_cast<int>((static_cast<float>(offset) - s * -0.5f) / s);
}

// Paints in two layers: first the visible part of the map picture, stretched over the pane, then
// fog over each unexplored cell. Explored cells are left alone so the picture shows.
void BigMapPane::Refresh()
{
    mbNeedsRefresh = false;
    Surface& view = *mContext.surface;
    const int border = mContext.border;
    const platform::gfx::Rect area{border, border, border + mContext.width, border + mContext.height};
    if (!mMap || mMap->mWidth <= 0)
    {
        view.FillRect(&area, 0);
        return;
    }
    // The map picture's pixels are map units.
    const float sx = static_cast<float>(mMap->mWidth) / static_cast<float>(mFullWidth);
    // The ratios turn map units into picture pixels, so the picture may have any size: 1024 pixels
    // for 2048 units give 0.5.
    const float sy = static_cast<float>(mMap->mHeight) / static_cast<float>(mFullHeight);
    // Right and bottom are at least one pixel past left and top, so a coarse picture never yields
    // an empty source.
    const platform::gfx::Rect source{static_cast<int>(mOffsetX * sx), static_cast<int>(mOffsetY * sy),
                                     std::max(static_cast<int>((mOffsetX + mVisibleWidth) * sx),
                                              static_cast<int>(mOffsetX * sx) + 1),
                                     std::max(static_cast<int>((mOffsetY + mVisibleHeight) * sy),
                                              static_cast<int>(mOffsetY * sy) + 1)};
    mMap->BlitFromRectToRect(source, view, area, Surface::kBlitPlain);
    // With this flag set, or without a grid, the map stays free of fog.
    if ((TheInterfaceContext().mFlags & kFlagMapViews) || !mGrid)
        return;
    // Pixel size of one 1024-unit cell, rounded up and held to 128. At a scale of 32 world units
    // per pixel a tile is 32 pixels wide.
    const int tile = std::min(static_cast<int>(std::ceil(1024.0f / mScale)), 128);
    // The scaled strip is kept between refreshes and rebuilt when the zoom asks for another tile
    // size.
    if (mFogStrip && tile > 0 && tile != mFogTileSize)
    {
        mScaledFog = std::make_unique<Surface>();
        // The strip is 15 tiles in a row. Mask 0 needs none of them because such cells are filled
        // with a plain colour.
        if (mScaledFog->Init(15 * tile, tile))
        {
            mFogStrip->BlitFromRectToRect({0, 0, mFogStrip->mWidth, mFogStrip->mHeight}, *mScaledFog,
                                          {0, 0, 15 * tile, tile}, Surface::kBlitPlain);
            mScaledFog->SetColorKeyColor(0, 0, 0, 0);
            mFogTileSize = tile;
        }
        else
            mScaledFog.reset();
    }
    mGrid->mbBigMapRedraw = false;
    const uint32_t dark = view.ColorToValue(30, 30, 30, 0);
    const int firstColumn = mOffsetX / kCellMapUnits;
    // Exclusive and rounded up, so a partly visible last column is included. Offset 200 with 400
    // units visible runs from column 1 to column 4.
    const int lastColumn = (mOffsetX + mVisibleWidth + kCellMapUnits - 1) / kCellMapUnits;
    const int firstRow = mOffsetY / kCellMapUnits;
    const int lastRow = (mOffsetY + mVisibleHeight + kCellMapUnits - 1) / kCellMapUnits;
    for (int row = firstRow; row < lastRow; ++row)
    {
        for (int column = firstColumn; column < lastColumn; ++column)
        {
            const float wx = static_cast<float>(kMapUnit * (kCellMapUnits * column + kCellMapUnits / 2) + 1024);
            const float wy =
                static_cast<float>(kMapUnit * (mFullHeight - (kCellMapUnits * row + kCellMapUnits / 2)) + 1024);
            if (mGrid->IsExplored(wx, wy))
                continue;
            platform::gfx::Rect cell{border + MapToPixel(kCellMapUnits * column, mOffsetX),
                                     border + MapToPixel(kCellMapUnits * row, mOffsetY),
                                     border + MapToPixel(kCellMapUnits * (column + 1), mOffsetX),
                                     border + MapToPixel(kCellMapUnits * (row + 1), mOffsetY)};
            // Fog is cut to the inner area; otherwise cells at the rim would paint over the
            // border.
            platform::gfx::Rect cut{std::max(cell.left, area.left), std::max(cell.top, area.top),
                                    std::min(cell.right, area.right), std::min(cell.bottom, area.bottom)};
            if (cut.left >= cut.right || cut.top >= cut.bottom)
                continue;
            const int mask = NeighbourMask(column, row);
            // A cell with no explored neighbour has no edge to shape and gets a solid fill. The
            // same fill stands in when the scaled strip is not available.
            if (mask == 0 || !mScaledFog)
            {
                view.FillRect(&cut, dark);
                continue;
            }
            // The cell may be cut or differ slightly from the tile size, so the source is taken in
            // proportion. A 32-pixel cell that loses 10 pixels on the left starts 10 pixels into a
            // 32-pixel tile.
            const int tileX = kFogTile[mask] * mFogTileSize;
            const int w = std::max(cell.right - cell.left, 1);
            const int h = std::max(cell.bottom - cell.top, 1);
            // The part of the tile the cut cell shows.
            const platform::gfx::Rect source{tileX + (cut.left - cell.left) * mFogTileSize / w,
                                             (cut.top - cell.top) * mFogTileSize / h,
                                             tileX + (cut.right - cell.left) * mFogTileSize / w,
                                             (cut.bottom - cell.top) * mFogTileSize / h};
            // A very thin cut can round to an empty source, which is skipped.
            if (source.right > source.left && source.bottom > source.top)
                mScaledFog->BlitFromRectToRect(source, view, cut, Surface::kBlitPlain);
        }
    }
}

// Appends ids to found and returns whether any were added; entries already in the list stay. A
// single point stops at the first hit, trying seen things before known ones, while a box collects
// from both.
bool BigMapPane::OnClick(std::vector<uint32_t>& found, int x1, int y1, int x2, int y2)
{
    const World* world = TheWorld();
    if (!mGrid || !world)
        return false;
    const size_t before = found.size();
    // Clamping lets a box that was dragged past the pane's edge still select up to that edge.
    const auto clampX = [&](int v) { return std::clamp(v, 0, mContext.width - 1); };
    const auto clampY = [&](int v) { return std::clamp(v, 0, mContext.height - 1); };
    const bool point = x1 == x2 && y1 == y2;
    Vector3 a, b;
    float minX, maxX, minY, maxY;
    if (point)
    {
        if (!ScreenToWorld(clampX(x1), clampY(y1), a))
            return false;
        // Five pane pixels each way, matching the 10-pixel icons that DrawIcons centres on a
        // position. At scale 32 this reaches 160 world units.
        const float half = 5.0f * mScale;
        minX = a.x - half;
        maxX = a.x + half;
        minY = a.y - half;
        maxY = a.y + half;
    }
    else
    {
        // The results can be ignored because clamped points lie inside the pane. The world's y
        // axis is flipped, so the upper pixel gives the larger y, and the bounds are sorted again
        // below.
        ScreenToWorld(clampX(std::min(x1, x2)), clampY(std::min(y1, y2)), a);
        ScreenToWorld(clampX(std::max(x1, x2)), clampY(std::max(y1, y2)), b);
        minX = std::min(a.x, b.x);
        maxX = std::max(a.x, b.x);
        minY = std::min(a.y, b.y);
        maxY = std::max(a.y, b.y);
    }
    const auto inside = [&](float x, float y) { return x > minX && x < maxX && y > minY && y < maxY; };
    for (const auto& [id, seen] : mGrid->GetSeen())
    {
        // Seen things are tested at their present position.
        const GameThing* thing = world->FindThing(id);
        if (thing && inside(thing->GetPosition().x, thing->GetPosition().y))
        {
            found.push_back(static_cast<uint32_t>(id));
            if (point)
                return true;
        }
    }
    for (const auto& [id, known] : mGrid->GetKnown())
    {
        // Known things are tested at the recorded position, which is where their icon is drawn,
        // though the thing must still exist in the world.
        if (world->FindThing(id) && inside(known.mX, known.mY))
        {
            found.push_back(static_cast<uint32_t>(id));
            if (point)
                return true;
        }
    }
    return found.size() > before;
}

// The order builds the layers: stored map and fog, then sight circles and the view wedge, then
// icons on top. Everything after BlitView goes straight to the target, so moving things need no
// repaint of the map.
void BigMapPane::Draw(Surface& surface, int x, int y)
{
    if (mbNeedsRefresh || (mGrid && mGrid->mbBigMapRedraw))
        Refresh();
    BlitView(surface, x, y);
    const int left = x + mContext.border;
    const int top = y + mContext.border;
    const platform::gfx::Rect clip{left, top, left + mContext.width, top + mContext.height};
    const World* world = TheWorld();
    const int32_t local = GetLocalPlayerIndex();
    {
        // The inner scope ends the canvas before DrawIcons blits to the same surface.
        Canvas2D canvas(surface);
        canvas.SetClip(clip);
        const uint32_t black = 0;
        if (mOverlay && world && gServer)
        {
            for (int32_t player = 1; player <= 4; ++player)
            {
                // Circles are drawn for the local player and for those the alliance check accepts.
                if (player != local && !ArePlayersAllied(local, player, 4))
                    continue;
                for (auto it = GetPlayerObjectsBegin(player); it != GetPlayerObjectsEnd(player); ++it)
                {
                    const GameThing* thing = *it;
                    // Actors and buildings each scale their range by a factor of their own; other
                    // things have no circle.
                    float reach = 0.0f;
                    if (const auto* actor = dynamic_cast<const Actor*>(thing))
                        reach = actor->Actor::s.mTimeOfDayFactor * actor->Actor::s.mSightRange;
                    else if (const auto* building = dynamic_cast<const Building*>(thing))
                        reach = building->mNightFactor * building->mRange;
                    else
                        continue;
                    int px = 0, py = 0;
                    WorldToPane(thing->GetPosition().x, thing->GetPosition().y, px, py);
                    // World units to pixels: a reach of 640 at scale 32 gives a radius of 20.
                    const int radius = static_cast<int>(reach / mScale);
                    canvas.Ellipse({left + px - radius, top + py - radius, left + px + radius, top + py + radius},
                                   black, true);
                }
            }
        }
        // The wedge does not depend on the overlay switch.
        if (const Spectre* spectre = TheInterfaceContext().mSpectre)
        {
            int px = 0, py = 0;
            WorldToPane(spectre->GetPosition().x, spectre->GetPosition().y, px, py);
            const auto wedge = SpectreViewWedge(*spectre, left + px, top + py, mScale);
            canvas.Polyline(wedge.data(), 3, black, 1, true);
        }
    }
    DrawIcons(surface, left, top);
}

// Besides drawing, this updates the grid's records: it marks the selected ones, clears each mark
// once its icon is done, and removes seen entries whose thing is gone. The marks thus last for one
// call and must be set before the two loops below.
void BigMapPane::DrawIcons(Surface& surface, int left, int top)
{
    if (!mGrid || !mIcons)
        return;
    const World* world = TheWorld();
    const GameInterface* gi = TheInterfaceContext().mInterface;
    auto& known = mGrid->GetKnown();
    auto& seen = mGrid->GetSeen();
    if (gi)
        for (int i = 0; i < gi->GetSelectionCount(); ++i)
        {
            const int32_t id = static_cast<int32_t>(gi->GetSelection()[i]);
            // An id found among the known things is marked there and not looked for among the seen
            // ones.
            if (auto k = known.find(id); k != known.end())
                k->second.mSelected = 1;
            else if (auto s = seen.find(id); s != seen.end())
                s->second.mSelected = 1;
        }
    const platform::gfx::Rect clip{left, top, left + mContext.width, top + mContext.height};
    // The sheet holds 10-pixel icons, one column per colour and two rows per kind: plain first,
    // then selected. Kind 1 uses rows 0 and 10, kind 2 rows 20 and 30. Kind 0 has no icon, and a
    // position beyond the sheet is skipped.
    const auto icon = [&](float wx, float wy, int column, uint32_t kind, bool selected)
    {
        if (kind == 0)
            return;
        int px = 0, py = 0;
        WorldToPane(wx, wy, px, py);
        const int sx = column * 10;
        const int sy = static_cast<int>(20 * kind) - (selected ? 10 : 20);
        if (sy < 0 || sy + 10 > mIcons->mHeight || sx + 10 > mIcons->mWidth)
            return;
        const int dx = left + px - 5;
        const int dy = top + py - 5;
        platform::gfx::Rect source{sx, sy, sx + 10, sy + 10};
        // Cut at the pane's edges.
        const int cutLeft = std::max(clip.left - dx, 0);
        const int cutTop = std::max(clip.top - dy, 0);
        const int cutRight = std::max(dx + 10 - clip.right, 0);
        const int cutBottom = std::max(dy + 10 - clip.bottom, 0);
        if (cutLeft + cutRight >= 10 || cutTop + cutBottom >= 10)
            return;
        // Source and target move by the same cut: an icon starting 3 pixels left of the pane is
        // read from its column 3 and drawn 7 pixels wide at the pane's edge.
        source = {sx + cutLeft, sy + cutTop, sx + 10 - cutRight, sy + 10 - cutBottom};
        BlitClipped(*mIcons, source, surface, dx + cutLeft, dy + cutTop);
    };
    for (auto& [id, record] : known)
    {
        // Column 6 is used while the blink time is at least 1; otherwise the colour index picks a
        // column from 0 to 5.
        const int column = record.mBlinkMs >= 1 ? 6 : static_cast<int>(std::min<uint32_t>(record.mColourIndex, 5));
        icon(record.mX, record.mY, column, record.mMarkerKind, record.mSelected != 0);
        record.mSelected = 0;
    }
    // The iterator advances by hand because erase already returns the next entry. Without a world
    // no thing can be found, so the seen list is emptied.
    for (auto it = seen.begin(); it != seen.end();)
    {
        const GameThing* thing = world ? world->FindThing(it->first) : nullptr;
        if (!thing)
        {
            it = seen.erase(it);
            continue;
        }
        // Built only to learn the marker kind; position and colour come from the thing itself.
        const MapGrid::KnownThing record = MapGrid::MakeKnownRecord(*thing);
        const int column =
            it->second.mBlinkMs >= 1 ? 6 : std::clamp(static_cast<int>(thing->GetPlayerId()), 0, 5);
        icon(thing->GetPosition().x, thing->GetPosition().y, column, record.mMarkerKind, it->second.mSelected != 0);
        it->second.mSelected = 0;
        ++it;
    }
}

// ---------------------------------------------------------------------------------------------------
// ListPane

ListPane::ListPane(PaneContext& context, bool creatures)
    : InfoPane(context), mbCreatures(creatures), mRowsPerPage(context.hiRes ? 18 : 9)
{
    // Frames count from 1 in the file names, hb001.bmp to hb015.bmp, but from 0 in the array. A
    // missing bitmap stays null and Draw leaves that bar out.
    char name[16];
    for (int frame = 1; frame <= 15; ++frame)
    {
        std::snprintf(name, sizeof(name), "hb0%02d.bmp", frame);
        mHealth[frame - 1] = TheRenderer().GetBitmap(name);
    }
}

// Returns a key for the string table, not text to show. Several task types share a key, and types
// without one, such as 8, return null and get no label.
const char* ListPane::TaskLabel(int taskType)
{
    switch (taskType)
    {
    case 0: return "InfoViewFollow";
    case 1: return "InfoViewScatter";
    case 2: return "InfoViewHeal";
    case 3:
    case 5:
    case 6: return "InfoViewRune";
    case 4:
    case 9:
    case 12:
    case 13: return "InfoViewAttack";
    case 7: return "InfoViewBuildCreature";
    case 10: return "InfoViewBuildObject";
    case 11:
    case 15: return "InfoViewGuard";
    case 14: return "InfoViewAnima";
    case 16:
    case 17: return "InfoViewMove";
    case 18: return "InfoViewPatrol";
    case 19: return "InfoViewDistracted";
    case 20: return "InfoViewFrozen";
    case 21: return "InfoViewTraitor";
    case 22: return "InfoViewTerrified";
    case 23: return "InfoViewTerrify";
    case 24: return "InfoViewHoldPosition";
    default: return nullptr;
    }
}

// Measured from the outer corner of the view; the 32 or 16 pixels under the border hold the title.
int ListPane::ListTop() const
{
    return mContext.border + (mContext.hiRes ? 32 : 16);
}

// Rebuilds the current page: lines, title, icons and row ids. What changes from moment to moment
// is left to Draw.
void ListPane::Refresh()
{
    mbNeedsRefresh = false;
    mLastRefreshMs = platform::GetTickCount();
    Clear();
    // Emptied before the early return below, so an unused player's page has no rows to draw or
    // click.
    mPageIds.clear();
    Surface& view = *mContext.surface;
    const int listTop = ListTop();
    const int left = mContext.border;
    const int right = mContext.border + mContext.width;
    {
        Canvas2D canvas(view);
        const uint32_t rule = PixelOf(view, Rgb(64, 32, 0));
        for (int row = 0; row < mRowsPerPage; ++row)
            canvas.DrawLine(left, listTop + row * kRowHeight, right - 1, listTop + row * kRowHeight, rule);
    }
    // A negative mPlayer stands for the local player.
    const int32_t player = mPlayer < 0 ? GetLocalPlayerIndex() : mPlayer;
    BitmapFont* font = ListFont();
    mTitle = GetLocalizedString(mbCreatures ? "InfoViewPane1" : "InfoViewPane2");
    if (!IsPlayerInUse(player) || !gServer)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "No player #%d", player);
        if (font)
            font->DrawString(text, left + 2, listTop + 1, right - left - 2, kRowHeight, &view, kYellow);
        DrawTitle(mTitle.c_str());
        return;
    }
    std::vector<GameThing*> things;
    const auto gather = [&](int32_t owner)
    {
        for (auto it = GetPlayerObjectsBegin(owner); it != GetPlayerObjectsEnd(owner); ++it)
            if (*it && (*it)->IsKind(mbCreatures ? ThingKind::Creature : ThingKind::Building))
                things.push_back(*it);
    };
    gather(player);
    // The creature list goes on with the creatures of allied players, after the player's own; the
    // building list holds the player's own only.
    if (mbCreatures)
        for (int32_t other = 1; other <= 4; ++other)
            if (other != player && ArePlayersAllied(player, other, 8))
                gather(other);
    const int count = static_cast<int>(things.size());
    // Pages count from 0: 20 things at 9 rows make page 2 the last. The zero case is separate so
    // that an empty list still has page 0.
    mLastPage = count == 0 ? 0 : (count - 1) / mRowsPerPage;
    // The list may have shrunk since the last refresh, so the page is pulled back to one that
    // exists.
    mPage = std::min(mPage, mLastPage);
    for (int i = mPage * mRowsPerPage; i < std::min(count, (mPage + 1) * mRowsPerPage); ++i)
    {
        const int row = i - mPage * mRowsPerPage;
        if (Surface* icon = IconOf(*things[static_cast<size_t>(i)]))
            icon->BlitFromRectToRect({0, 0, icon->mWidth, icon->mHeight}, view,
                                     {left, listTop + row * kRowHeight, left + 16, listTop + row * kRowHeight + 16},
                                     Surface::kBlitPlain);
        // Position in mPageIds equals the row on screen, which Draw and OnClick rely on. Ids are
        // kept because a thing can disappear before the next refresh.
        mPageIds.push_back(static_cast<uint32_t>(things[static_cast<size_t>(i)]->GetId()));
    }
    // A single page gets no counter; otherwise the numbers are shown from 1, such as " 2/3".
    if (mLastPage > 0)
    {
        char counter[32];
        std::snprintf(counter, sizeof(counter), " %d/%d", mPage + 1, mLastPage + 1);
        mTitle += counter;
    }
    DrawTitle(mTitle.c_str());
}

// Rows come from the last refresh, but each thing is looked up again here, so its health, level
// and task are current.
void ListPane::Draw(Surface& surface, int x, int y)
{
    if (mbNeedsRefresh || platform::GetTickCount() - mLastRefreshMs > kListRefreshMs)
        Refresh();
    BlitView(surface, x, y);
    const World* world = TheWorld();
    const GameInterface* gi = TheInterfaceContext().mInterface;
    const int left = x + mContext.border;
    const int right = left + mContext.width;
    const int listTop = y + ListTop();
    const uint32_t band = PixelOf(surface, Rgb(64, 32, 0));
    BitmapFont* font = ListFont();
    for (size_t row = 0; row < mPageIds.size(); ++row)
    {
        const int rowTop = listTop + static_cast<int>(row) * kRowHeight;
        if (gi && gi->IsSelected(mPageIds[row]))
        {
            // Starts 16 pixels in and 1 pixel down, which leaves the icon and the row's upper line
            // uncovered.
            const platform::gfx::Rect fill{left + 16, rowTop + 1, right, rowTop + kRowHeight};
            surface.FillRect(&fill, band);
        }
        const auto* object =
            world ? dynamic_cast<const VObject*>(world->FindThing(static_cast<int32_t>(mPageIds[row]))) : nullptr;
        // A thing that has vanished keeps its icon until the next refresh but shows no details.
        if (!object)
            continue;
        const int healthX = left + (mContext.hiRes ? 32 : 20);
        // Things without total hit points have no bar. HealthFrame counts from 1, hence the
        // subtraction for the array.
        if (object->s.mTotalHitPoints > 0)
            if (Surface* bar = mHealth[UnitView::HealthFrame(static_cast<float>(object->s.mCurHitPoints),
                                                            static_cast<float>(object->s.mTotalHitPoints)) -
                                       1])
                BlitClipped(*bar, {0, 0, bar->mWidth, bar->mHeight}, surface, healthX, rowTop + 4);
        if (!font)
            continue;
        int labelX = healthX + (mContext.hiRes ? 48 : 20);
        if (const auto* creature = dynamic_cast<const Creature*>(object); creature && mbCreatures)
        {
            char level[48];
            std::snprintf(level, sizeof(level), "%s %d", GetLocalizedString("LevelAbbreviation"), creature->mLevel);
            font->DrawString(level, labelX, rowTop + 2, right - labelX, kRowHeight, &surface, kYellow);
            // Moves the task label right to make room for the level, which only creature rows
            // have.
            labelX += mContext.hiRes ? 56 : 40;
        }
        const AI* brain = GetThingAI(const_cast<VObject*>(object));
        const Task* task = brain ? brain->FrontTask() : nullptr;
        if (const char* label = task ? TaskLabel(task->GetType()) : nullptr)
            font->DrawString(GetLocalizedString(label), labelX, rowTop + 2, right - labelX, kRowHeight, &surface,
                             kYellow);
    }
}

// Turns one page per call whatever the distance: back if neither value is positive, otherwise
// forward. (0, -1) goes back and (0, 1) forward. Absolute points are ignored.
void ListPane::Scroll(int dx, int dy, bool relative)
{
    if (!relative)
        return;
    const int before = mPage;
    if (dx < 1 && dy < 1)
    {
        if (mPage > 0)
            --mPage;
    }
    else if (mPage < mLastPage)
        ++mPage;
    if (mPage != before)
        mbNeedsRefresh = true;
}

// Only y counts, so a click anywhere across a row hits it. With the list starting at 32, a drag
// from y = 40 to 70 covers rows 0 to 2.
bool ListPane::OnClick(std::vector<uint32_t>& found, int x1, int y1, int x2, int y2)
{
    (void)x1;
    (void)x2;
    // Clicks arrive relative to the inner area, so the border is taken off again.
    const int listTop = ListTop() - mContext.border;
    const int listBottom = listTop + mRowsPerPage * kRowHeight;
    if (std::max(y1, y2) < listTop || std::min(y1, y2) >= listBottom)
        return false;
    const World* world = TheWorld();
    const int first = std::max((std::min(y1, y2) - listTop) / kRowHeight, 0);
    // Capped at the last filled row; on an empty page this is -1 and the loop does not run.
    const int last = std::min((std::max(y1, y2) - listTop) / kRowHeight, static_cast<int>(mPageIds.size()) - 1);
    const size_t before = found.size();
    for (int row = first; row <= last; ++row)
        if (world && world->FindThing(static_cast<int32_t>(mPageIds[static_cast<size_t>(row)])))
            found.push_back(mPageIds[static_cast<size_t>(row)]);
    return found.size() > before;
}

// ---------------------------------------------------------------------------------------------------
// MessageLogPane

MessageLogPane::MessageLogPane(PaneContext& context, ScreenMessageList* messages)
    : InfoPane(context), mMessages(messages)
{
}

// Brings the wrapped lines up to date without wrapping everything again: lines of forgotten
// messages are dropped, then new messages are added. Lines carry a running message number that
// does not shift when old messages go; the index in the list is that number minus the forgotten
// count. With 5 forgotten, message 7 is at index 2.
void MessageLogPane::LayOut()
{
    if (!mMessages)
        return;
    const uint64_t first = mMessages->GetForgottenCount();
    // Lines are stored in message order, so everything before the first kept one can go at once.
    const auto kept = std::find_if(mLines.begin(), mLines.end(), [first](const Line& line)
                                   { return line.message >= first; });
    const int gone = static_cast<int>(kept - mLines.begin());
    if (gone > 0)
    {
        mLines.erase(mLines.begin(), kept);
        // Moves the window back by the number of removed lines, so the reader keeps seeing the
        // same text.
        mFirstLine = std::max(mFirstLine - gone, 0);
    }
    BitmapFont* font = ListFont();
    if (!font)
        return;
    const int width = mContext.width - (mContext.hiRes ? 4 : 2);
    // The max skips messages that were forgotten before they were ever wrapped, whose index would
    // be negative.
    for (mLaidOut = std::max(mLaidOut, first); mLaidOut < mMessages->GetAddedCount(); ++mLaidOut)
    {
        uint32_t colour = 0;
        const char* text = mMessages->Get(static_cast<int>(mLaidOut - first), colour);
        for (const auto& [start, length] : WrapText(*font, text ? text : "", width))
            mLines.push_back({mLaidOut, start, length});
    }
}

// Returns null for a message that is already forgotten, which can happen when the lines are older
// than the list.
const char* MessageLogPane::MessageOf(const Line& line, uint32_t& colour) const
{
    const uint64_t first = mMessages ? mMessages->GetForgottenCount() : 0;
    if (!mMessages || line.message < first)
        return nullptr;
    return mMessages->Get(static_cast<int>(line.message - first), colour);
}

std::string MessageLogPane::GetLineText(int line) const
{
    if (line < 0 || line >= GetLineCount())
        return {};
    const Line& laidOut = mLines[static_cast<size_t>(line)];
    uint32_t colour = 0;
    const char* text = MessageOf(laidOut, colour);
    return text ? std::string(text + laidOut.start, static_cast<size_t>(laidOut.length)) : std::string();
}

// LayOut has to come before the count, as it can both remove and add lines.
void MessageLogPane::Refresh()
{
    mbNeedsRefresh = false;
    Clear();
    DrawTitle(GetLocalizedString("InfoViewPane3"));
    LayOut();
    const int count = static_cast<int>(mLines.size());
    // While following, the window moves down so that the newest lines fill it.
    if (mbFollow && count - mFirstLine > kShownLines)
        mFirstLine = count - kShownLines;
    BitmapFont* font = ListFont();
    if (!font || !mMessages)
        return;
    Surface& view = *mContext.surface;
    const int x = mContext.border + (mContext.hiRes ? 2 : 1);
    const int step = mContext.hiRes ? 16 : 8;
    int y = mContext.border + (mContext.hiRes ? 33 : 17);
    char text[512];
    for (int i = mFirstLine; i < std::min(count, mFirstLine + kShownLines); ++i, y += step)
    {
        const Line& line = mLines[static_cast<size_t>(i)];
        uint32_t colour = 0;
        const char* message = MessageOf(line, colour);
        // The row stays blank, since y still advances in the loop header.
        if (!message)
            continue;
        // A line is a slice of its message without a terminator, so it is copied out, at most 511
        // characters.
        const int length = std::min(line.length, static_cast<int>(sizeof(text)) - 1);
        std::memcpy(text, message + line.start, static_cast<size_t>(length));
        text[length] = '\0';
        const int index = static_cast<int32_t>(colour);
        const uint32_t shown = index >= 0 && index < static_cast<int>(std::size(kLogColours)) ? kLogColours[index]
                                                                                                : kYellow;
        font->DrawString(text, x, y, mContext.width, step, &view, shown);
    }
}

void MessageLogPane::Draw(Surface& surface, int x, int y)
{
    // New messages trigger a repaint only while following; a reader who has scrolled back is left
    // undisturbed.
    if (mbNeedsRefresh || (mbFollow && mMessages && mLaidOut < mMessages->GetAddedCount()))
        Refresh();
    BlitView(surface, x, y);
}

void MessageLogPane::Scroll(int dx, int dy, bool relative)
{
    if (!relative)
        return;
    // Done first so that the limits below count the newest lines and the window position is
    // already corrected.
    LayOut();
    const int count = static_cast<int>(mLines.size());
    if (dx < 1 && dy < 1)
    {
        if (mFirstLine > 0)
        {
            mFirstLine = std::max(mFirstLine - kScrollLines, 0);
            mbNeedsRefresh = true;
        }
    }
    else if (mFirstLine < count - 1)
    {
        mFirstLine = std::min(mFirstLine + kScrollLines, count - 1);
        mbNeedsRefresh = true;
    }
    // Following stops once more lines remain below than fit, and starts again when the window
    // reaches the end.
    mbFollow = count - mFirstLine <= kShownLines;
}

// ---------------------------------------------------------------------------------------------------
// ObjectivesPane

std::string ObjectivesPane::FormatClock(uint32_t seconds)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2u:%.2u:%.2u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

void ObjectivesPane::Refresh()
{
    mbNeedsRefresh = false;
    Clear();
    // The placeholder goes into the list itself. Draw clears the list before it calls here, so the
    // placeholder does not stay beside real objectives.
    if (mObjectives.empty())
        mObjectives.emplace_back(GetLocalizedString("InfoViewDefObj0"));
    DrawTitle(GetLocalizedString("InfoViewPane4"));
    BitmapFont* font = ListFont();
    if (!font)
        return;
    Surface& view = *mContext.surface;
    const int width = mContext.width - (mContext.hiRes ? 12 : 6);
    const int x = mContext.border + (mContext.hiRes ? 6 : 3);
    const int step = mContext.hiRes ? 16 : 8;
    int y = mContext.border + (mContext.hiRes ? 48 : 24);
    char text[512];
    for (const std::string& objective : mObjectives)
    {
        for (const auto& [start, length] : WrapText(*font, objective.c_str(), width))
        {
            const int n = std::min(length, static_cast<int>(sizeof(text)) - 1);
            std::memcpy(text, objective.c_str() + start, static_cast<size_t>(n));
            text[n] = '\0';
            // Rows that would cross the lower edge are not drawn, so long objectives cannot run
            // over the border.
            if (y + step <= mContext.border + mContext.height)
                font->DrawString(text, x, y, width, step, &view, kYellow);
            y += step;
        }
        // One empty row separates objectives.
        y += step;
    }
}

void ObjectivesPane::Draw(Surface& surface, int x, int y)
{
    uint8_t changed = 0;
    // Asked on each draw, because the changed flag is what reveals new objectives. Without a
    // server the flag stays 0 and the pointer null.
    const std::map<int32_t, std::string>* objectives = gServer ? GetScriptObjectives(&changed) : nullptr;
    if (changed || mbNeedsRefresh)
    {
        mObjectives.clear();
        if (objectives)
            for (const auto& [index, text] : *objectives)
                mObjectives.push_back(text);
        Refresh();
    }
    BlitView(surface, x, y);
    const InterfaceContext& game = TheInterfaceContext();
    BitmapFont* font = MediumFont;
    if (game.IsNetworkGame() || !font)
        return;
    // The clock changes by itself, so it is drawn on the target each time and not stored in the
    // shared surface.
    const std::string clock = FormatClock(game.GetElapsedMs() / 1000);
    const int textX = x + mContext.border + (mContext.width - font->GetStringWidth(clock.c_str())) / 2;
    const int textY = y + mContext.border + mContext.height - (mContext.hiRes ? 40 : 20);
    font->DrawString(clock.c_str(), textX, textY, surface.mWidth - textX, surface.mHeight - textY, &surface, kYellow);
}

// ---------------------------------------------------------------------------------------------------
// InfoView

InfoView::InfoView(const char* mapBitmap, MapGrid* grid, ScreenMessageList* messages)
{
    // The screen width picks one of two layouts: border 6 and area 320 make a side of 332, border
    // 3 and area 160 make 166. These fields must be set before the panes are made, as their
    // constructors read them.
    const bool hiRes = TheInterfaceContext().GetScreenWidth() == 640;
    mContext.hiRes = hiRes;
    mContext.border = hiRes ? 6 : 3;
    mContext.width = hiRes ? 320 : 160;
    mContext.height = mContext.width;
    mContext.surface = std::make_unique<Surface>();
    const int side = mContext.width + 2 * mContext.border;
    if (mContext.surface->Init(side, side))
    {
        mContext.surface->FillRect(nullptr, 0);
        Renderer& renderer = TheRenderer();
        const struct
        {
            const char* name;
            int x, y;
        } borders[] = {
            {"bigmapborder1.bmp", 0, 0},
            {"bigmapborder2.bmp", 0, mContext.height + mContext.border},
            {"bigmapborder3.bmp", 0, mContext.border},
            {"bigmapborder4.bmp", mContext.border + mContext.width, mContext.border},
        };
        // Painted once here; panes repaint only inside the border. A missing picture is skipped.
        for (const auto& border : borders)
            if (Surface* bitmap = renderer.GetBitmap(border.name))
                BlitClipped(*bitmap, {0, 0, bitmap->mWidth, bitmap->mHeight}, *mContext.surface, border.x, border.y);
    }
    else
        LogLine("InfoView: cannot make the view's surface");
    // The position in the array is the pane number that SetCurrentPane takes. The panes are made
    // even if the surface failed, so input calls always have a target.
    mPanes[0] = std::make_unique<BigMapPane>(mContext, mapBitmap, grid);
    mPanes[1] = std::make_unique<ListPane>(mContext, true);
    mPanes[2] = std::make_unique<ListPane>(mContext, false);
    mPanes[3] = std::make_unique<MessageLogPane>(mContext, messages);
    mPanes[4] = std::make_unique<ObjectivesPane>(mContext);
}

InfoView::~InfoView() = default;

void InfoView::SetCurrentPane(int pane)
{
    if (pane < 0 || pane >= kPanes || pane == mCurrent)
        return;
    mCurrent = pane;
    // The shared surface still holds the picture of the pane shown before.
    mPanes[pane]->mbNeedsRefresh = true;
}

// Points come in relative to the view; the panes take them relative to their area inside the border.
void InfoView::Scroll(int dx, int dy, bool relative)
{
    // A relative scroll is a distance, not a point, so the border must not be taken off.
    const int b = relative ? 0 : mContext.border;
    mPanes[mCurrent]->Scroll(dx - b, dy - b, relative);
}

void InfoView::Zoom(int step, int x, int y)
{
    // A negative x means that no point was given and is passed on unchanged.
    const int b = x >= 0 ? mContext.border : 0;
    mPanes[mCurrent]->Zoom(step, x - b, y - b);
}

bool InfoView::OnClick(std::vector<uint32_t>& found, int x1, int y1, int x2, int y2)
{
    const int b = mContext.border;
    return mPanes[mCurrent]->OnClick(found, x1 - b, y1 - b, x2 - b, y2 - b);
}

bool InfoView::ScreenToWorld(int x, int y, Vector3& out)
{
    return mPanes[mCurrent]->ScreenToWorld(x - mContext.border, y - mContext.border, out);
}

void InfoView::Command(int code)
{
    mPanes[mCurrent]->Command(code);
}

void InfoView::Draw(Surface& surface, int x, int y)
{
    // Draws nothing if the surface could not be made, since the panes use it without a test of
    // their own.
    if (mContext.surface && mContext.surface->mSurface)
        mPanes[mCurrent]->Draw(surface, x, y);
}
