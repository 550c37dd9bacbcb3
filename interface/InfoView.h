// The big information window over the right of the screen: one of five panes (the big map, the
// creatures, the structures, the message log, the objectives) drawn into one shared bordered surface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/math/Vector3.h"
#include "common/renderer/Surface.h"

class BitmapFont;
class MapGrid;
class ScreenMessageList;

// What every pane shares: the screen's size class, the border and the pane area, and the surface.
struct PaneContext
{
    bool hiRes = true;
    int border = 6;
    int width = 320;
    int height = 320;
    std::unique_ptr<Surface> surface;
};

class InfoPane
{
public:
    explicit InfoPane(PaneContext& context) : mContext(context) {}
    virtual ~InfoPane() = default;
    InfoPane(const InfoPane&) = delete;
    InfoPane& operator=(const InfoPane&) = delete;

    virtual void Refresh() = 0;
    virtual void Scroll(int dx, int dy, bool relative);
    virtual void Zoom(int step, int x, int y);
    // Ids of the things in the pane rectangle (pane points), appended; true when any was found.
    virtual bool OnClick(std::vector<uint32_t>& found, int x1, int y1, int x2, int y2);
    virtual bool ScreenToWorld(int x, int y, Vector3& out);
    virtual void Command(int code);
    virtual void Draw(Surface& surface, int x, int y) = 0;

    bool mbNeedsRefresh = true;

protected:
    // Clears the pane area of the shared surface.
    void Clear();
    // The title centred on the pane's top edge, in yellow.
    void DrawTitle(const char* text);
    void BlitView(Surface& surface, int x, int y);
    // The font of lists and messages: the small one at high resolution, else the medium one.
    BitmapFont* ListFont() const;

    PaneContext& mContext;
};

// Lines of a text broken to fit the width: (start, length) pairs. A text short enough in "W"s stays one
// line; breaks come after white space or ".", "!", "?" where they can; a longer word is cut; white space
// opening a line is skipped.
std::vector<std::pair<int, int>> WrapText(const BitmapFont& font, const char* text, int width);
// The same into `lines` (cleared first; its storage is kept, so a caller that keeps it allocates nothing once
// it has grown).
void WrapText(const BitmapFont& font, const char* text, int width, std::vector<std::pair<int, int>>& lines);

class BigMapPane : public InfoPane
{
public:
    // Fog tile of each neighbour mask 1..15 (index 0 unused).
    static constexpr int kFogTile[16] = {-1, 1, 2, 5, 3, 9, 6, 10, 0, 4, 8, 13, 7, 12, 11, 14};

    BigMapPane(PaneContext& context, const char* mapBitmap, MapGrid* grid);
    void Refresh() override;
    void Scroll(int dx, int dy, bool relative) override;
    void Zoom(int step, int x, int y) override;
    bool OnClick(std::vector<uint32_t>& found, int x1, int y1, int x2, int y2) override;
    bool ScreenToWorld(int x, int y, Vector3& out) override;
    void Command(int code) override;
    void Draw(Surface& surface, int x, int y) override;

    bool PaneToMap(int x, int y, int& mapX, int& mapY) const;
    // The neighbour mask of an unexplored cell: 1 above, 2 right, 4 below, 8 left explored.
    int NeighbourMask(int column, int row) const;
    int GetFullWidth() const { return mFullWidth; }
    int GetFullHeight() const { return mFullHeight; }
    int GetVisibleWidth() const { return mVisibleWidth; }
    int GetOffsetX() const { return mOffsetX; }
    int GetOffsetY() const { return mOffsetY; }
    float GetScale() const { return mScale; }
    bool IsOverlayOn() const { return mOverlay != 0; }
    int GetFogTileSize() const { return mFogTileSize; }

private:
    void ClampOffset();
    void UpdateScale();
    void NoteVisibleRect();
    // A world point to pane pixels.
    void WorldToPane(float wx, float wy, int& px, int& py) const;
    // Map coordinate to a pane pixel edge (the rounding of the cell corners).
    int MapToPixel(int map, int offset) const;
    void DrawIcons(Surface& surface, int x, int y);

    Surface* mMap = nullptr;
    MapGrid* mGrid = nullptr;
    int mFullWidth = 0;
    int mFullHeight = 0;
    int mVisibleWidth = 0;
    int mVisibleHeight = 0;
    int mZoomX = 0;
    int mZoomY = 0;
    int mOffsetX = 0;
    int mOffsetY = 0;
    float mScale = 1.0f;
    uint32_t mOverlay = 0;
    Surface* mFogStrip = nullptr;
    std::unique_ptr<Surface> mScaledFog;
    int mFogTileSize = 0;
    Surface* mIcons = nullptr;
};

// The creatures or the buildings of a player, a page of rows at a time.
class ListPane : public InfoPane
{
public:
    ListPane(PaneContext& context, bool creatures);
    void Refresh() override;
    void Scroll(int dx, int dy, bool relative) override;
    bool OnClick(std::vector<uint32_t>& found, int x1, int y1, int x2, int y2) override;
    void Draw(Surface& surface, int x, int y) override;

    int GetPage() const { return mPage; }
    int GetLastPage() const { return mLastPage; }
    const std::vector<uint32_t>& GetPageIds() const { return mPageIds; }
    const std::string& GetTitle() const { return mTitle; }
    // The label key of a task type, or null.
    static const char* TaskLabel(int taskType);
    int mPlayer = -1;

private:
    int ListTop() const;

    bool mbCreatures;
    int mRowsPerPage;
    std::vector<uint32_t> mPageIds;
    int mPage = 0;
    int mLastPage = 0;
    uint32_t mLastRefreshMs = 0;
    Surface* mHealth[15] = {};
    std::string mTitle;
};

class MessageLogPane : public InfoPane
{
public:
    static constexpr int kShownLines = 18;
    static constexpr int kScrollLines = 12;

    MessageLogPane(PaneContext& context, ScreenMessageList* messages);
    void Refresh() override;
    void Scroll(int dx, int dy, bool relative) override;
    void Draw(Surface& surface, int x, int y) override;

    int GetLineCount() const { return static_cast<int>(mLines.size()); }
    // The text of a laid-out line; empty outside them or when its message is forgotten.
    std::string GetLineText(int line) const;
    int GetFirstLine() const { return mFirstLine; }
    bool IsFollowing() const { return mbFollow; }

private:
    struct Line
    {
        uint64_t message;  // the line's number in the message list
        int start;
        int length;
    };
    // Drops the lines of messages the list has forgotten, then lays out the messages added since.
    void LayOut();
    // The whole text of the line's message; null when the list has forgotten it.
    const char* MessageOf(const Line& line, uint32_t& colour) const;

    ScreenMessageList* mMessages;
    std::vector<Line> mLines;
    uint64_t mLaidOut = 0;
    int mFirstLine = 0;
    bool mbFollow = true;
};

class ObjectivesPane : public InfoPane
{
public:
    explicit ObjectivesPane(PaneContext& context) : InfoPane(context) {}
    void Refresh() override;
    void Draw(Surface& surface, int x, int y) override;
    // "hh:mm:ss" of whole seconds.
    static std::string FormatClock(uint32_t seconds);

    const std::vector<std::string>& GetObjectives() const { return mObjectives; }

private:
    std::vector<std::string> mObjectives;
};

class InfoView
{
public:
    static constexpr int kPanes = 5;

    InfoView(const char* mapBitmap, MapGrid* grid, ScreenMessageList* messages);
    ~InfoView();
    InfoView(const InfoView&) = delete;
    InfoView& operator=(const InfoView&) = delete;

    int GetCurrentPane() const { return mCurrent; }
    void SetCurrentPane(int pane);
    void Scroll(int dx, int dy, bool relative);
    void Zoom(int step, int x, int y);
    bool OnClick(std::vector<uint32_t>& found, int x1, int y1, int x2, int y2);
    bool ScreenToWorld(int x, int y, Vector3& out);
    void Command(int code);
    void Draw(Surface& surface, int x, int y);

    InfoPane* GetPane(int i) const { return mPanes[i].get(); }
    const PaneContext& GetContext() const { return mContext; }

private:
    PaneContext mContext;
    std::unique_ptr<InfoPane> mPanes[kPanes];
    int mCurrent = 0;
};
