// The panel's square mini map: the explored ground, a dot for every known and seen thing, the local
// avatar's view wedge, the big map's visible rectangle, green pings where orders went and red alerts
// where the player's things are attacked.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/renderer/Canvas2D.h"
#include "interface/GIControl.h"

class MapGrid;
class Spectre;
class Surface;

// The avatar's view wedge as the maps draw it: from the avatar's map pixel (x, y), a side to each edge of
// its 45-degree view, as long as its sight range at the map's scale (world units a pixel).
std::array<Canvas2D::Point, 3> SpectreViewWedge(const Spectre& spectre, int x, int y, float scale);

class MapView : public GIControl
{
public:
    static constexpr int kPingLifeSteps = 25;   // 40 ms steps: one second
    static constexpr int kAlertGrowSteps = 50;  // two seconds
    static constexpr uint32_t kAlertLifeMs = 20000;
    static constexpr float kAlertMergeDistance = 1000.0f;

    struct Ping
    {
        int32_t x = 0, y = 0;
        uint32_t made = 0;
    };
    struct Alert
    {
        float worldX = 0.0f, worldY = 0.0f;
        int32_t x = 0, y = 0;
        uint32_t raised = 0;
        uint32_t made = 0;
    };

    MapView();
    ~MapView() override;

    // Refused unless the rectangle is 128 or 64 pixels wide (the map is square).
    bool Create(const Rect& rect) override;
    // Binds the grid and sizes the scale from its terrain.
    void SetMapGrid(MapGrid* grid);
    // A point relative to the map: with "ThereYaGo" on, the avatar goes there. Always taken.
    bool OnLeftClick(int x, int y) override;
    void Draw(Surface& surface, int x, int y) override;

    void AddPing(const Vector3& point);
    // Raises or refreshes an alert near the thing's place.
    void AddAlert(float worldX, float worldY);
    // The avatar goes to the last alert.
    void RespondToAlert();

    // The map pixel of a world point, clamped into the map.
    void WorldToMap(float x, float y, int& mapX, int& mapY) const;
    int GetMapSize() const { return mMapSize; }
    float GetScale() const { return mScale; }
    const std::vector<Ping>& GetPings() const { return mPings; }
    const std::vector<Alert>& GetAlerts() const { return mAlerts; }
    const Alert* GetLastAlert() const;

private:
    void RebuildFog();

    int mMapSize = 0;
    float mScale = 1.0f;
    std::unique_ptr<Surface> mFog;
    MapGrid* mGrid = nullptr;
    uint32_t mLastDrawMs = 0;
    std::vector<Ping> mPings;
    std::vector<Alert> mAlerts;
    int mLastAlert = -1;
};
