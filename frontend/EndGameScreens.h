// The end of a game: a short pause over the world (states 37 after a victory, 38 after a defeat), then
// the statistics screen (33 after a victory, 34 after a defeat): one page with a rank for a campaign
// mission, six pages comparing the armies for any other game.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Game;
class Surface;

namespace endgame
{
// What a side produced and did, from the statistics of the game server.
struct SideStatistics
{
    int creatures = 0;
    int structures = 0;
    int kills = 0;
    int razings = 0;
    std::array<float, 3> anima{};  // gathered: red, green, blue

    int AnimaPoints() const;
    // The five rows summed.
    int Total() const;
    // A network game's score: a thousand a point of the total.
    int64_t Score() const { return int64_t{Total()} * 1000; }
};

// 0 for an amount of 0 or less, else the integer part of amount x 0.001 + 1.
int AnimaPoints(float amount);
// "EndGameRank0" .. "EndGameRank5" by the rank value.
const char* RankKey(int64_t value);
// The multiplayer pages turn round: 0 to 5.
constexpr int kPageCount = 6;
constexpr int NextPage(int page) { return (page + 1) % kPageCount; }
constexpr int PreviousPage(int page) { return (page + kPageCount - 1) % kPageCount; }

// A thing class (by its number) counts as a creature, a structure or neither.
enum class ClassKind : uint8_t
{
    Other,
    Creature,
    Structure,
};

// The statistics in a player's 552-byte setup block; `kinds` classifies the per-class counts.
SideStatistics ReadStatistics(const uint8_t* setup, const std::array<ClassKind, 256>& kinds);
// The kind of the class factory's row (Other beyond it).
ClassKind FactoryClassKind(int row);

// The world stops at a mission's end: every brain drops its task, the units play their victory or
// defeat motion, and the avatar looks on.
void HaltTheWorld(Game& game, bool victory);
}  // namespace endgame

class EndGameScreen
{
public:
    static constexpr uint32_t kStepMs = 200;

    struct Player
    {
        bool mbPresent = false;
        std::string mName;
        endgame::SideStatistics mStatistics;
    };

    // Reads the players from the game server; `now` starts the rows' animation.
    EndGameScreen(bool victory, bool campaign, uint32_t now);
    ~EndGameScreen();
    EndGameScreen(const EndGameScreen&) = delete;
    EndGameScreen& operator=(const EndGameScreen&) = delete;

    // For tests: the players as given instead of the server's.
    void SetPlayers(const std::array<Player, 5>& players);

    void Draw(uint32_t now) const;

    // What the player asked for; the caller acts on it after the call.
    enum class Action
    {
        None,
        MainMenu,
        Continue,  // a won campaign mission: the next mission
        Replay,    // a lost campaign mission: the same mission again
    };
    Action OnKeyUp(uint32_t keyCode, uint32_t now);
    Action OnLeftUp(int x, int y, uint32_t now);

    bool IsVictory() const { return mbVictory; }
    bool IsCampaign() const { return mbCampaign; }
    int GetPage() const { return mPage; }
    // The campaign side: the players allied with player 1 summed.
    const endgame::SideStatistics& GetSide() const { return mSide; }
    const std::array<Player, 5>& GetPlayers() const { return mPlayers; }
    // Rows (campaign) or players (other games) shown so far.
    int RowsShown(uint32_t now) const;
    bool IsFilling(uint32_t now) const;

    // A caption of the screen in the medium font: its text (null: not shown) and top left corner.
    struct Caption
    {
        const char* mText = nullptr;
        int mX = 0;
        int mY = 0;
    };
    // The title, the rank once it is known, and the buttons along the bottom, as drawn at `now`.
    std::array<Caption, 4> Captions(uint32_t now) const;

private:
    int RowCount() const;
    Action Proceed() const;
    void DrawCampaign(Surface& back, uint32_t now) const;
    void DrawMultiplayer(Surface& back, uint32_t now) const;
    void DrawIcons(Surface& back, Surface* icon, int count, int y, int& x) const;

    bool mbVictory = false;
    bool mbCampaign = false;
    int mPage = 0;
    uint32_t mStart = 0;
    bool mbFilled = false;  // a click showed every row at once
    std::array<Player, 5> mPlayers{};
    endgame::SideStatistics mSide;
    Surface* mBackground = nullptr;
    std::array<Surface*, endgame::kPageCount> mTabs{};
    Surface* mScoreIcon = nullptr;
    Surface* mKillIcon = nullptr;
    Surface* mRazingIcon = nullptr;
    std::array<Surface*, 3> mAnimaIcons{};
    Surface* mCreatureIcon = nullptr;
    Surface* mStructureIcon = nullptr;
};

// States 37 and 38.
void EnterMissionEnd(int previous);
// States 33 and 34.
void EnterEndGameScreen(int previous);
void ExitEndGameScreen(int next);
// Draws the statistics screen while it is shown.
void DrawEndGameScreen();
