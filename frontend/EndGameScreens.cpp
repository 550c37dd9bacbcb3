/*
 * Closes a mission in two steps: the world is halted while a short mission end state runs, then a
 * results screen counts up each side's figures. EnterMissionEnd stops the brains and waits for a
 * key or click, and LeaveMissionEnd moves on to the results. EnterEndGameScreen builds gEndGame,
 * whose constructor copies the statistics out of the raw player setups; drawing and input then
 * work on those copies. Input methods return an Action, which Act carries out, and
 * ExitEndGameScreen ends the game and drops the screen.
 */
#include "frontend/EndGameScreens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "ai/AI.h"
#include "app/Campaign.h"
#include "app/Game.h"
#include "common/renderer/BitmapFont.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "core/Debugger.h"
#include "core/Input.h"
#include "core/StringTable.h"
#include "frontend/Menu.h"
#include "frontend/MenuInput.h"
#include "platform/sys/Clock.h"
#include "server/PlayerRecord.h"
#include "server/ServerFacade.h"
#include "sound/SoundManager.h"
#include "world/ClassFactory.h"
#include "world/GameThing.h"
#include "world/Order.h"
#include "world/Spectre.h"
#include "world/World.h"

namespace endgame
{
// Each started thousand counts as one point: 500 gives 1 and 2500 gives 3. Zero, negative amounts
// and NaN fail the comparison and give 0.
int AnimaPoints(float amount)
{
    return amount > 0.0f ? static_cast<int>(amount * 0.001f + 1.0f) : 0;
}

// Each kind is rounded before adding, so three amounts of 500 make 3 points, while 1500 of a
// single kind makes 2.
int SideStatistics::AnimaPoints() const
{
    return endgame::AnimaPoints(anima[0]) + endgame::AnimaPoints(anima[1]) + endgame::AnimaPoints(anima[2]);
}

int SideStatistics::Total() const
{
    return creatures + structures + kills + razings + AnimaPoints();
}

const char* RankKey(int64_t value)
{
    static const char* const kKeys[] = {"EndGameRank0", "EndGameRank1", "EndGameRank2",
                                        "EndGameRank3", "EndGameRank4", "EndGameRank5"};
    static constexpr int64_t kBounds[] = {10000, 25000, 50000, 100000, 250000};
    int rank = 0;
    // A bound belongs to the higher rank: 9999 is rank 0 and 10000 is rank 1, while 60000 passes
    // three bounds and gets rank 3. The test of rank comes first, since there are five bounds for
    // six keys.
    while (rank < 5 && value >= kBounds[rank])
        ++rank;
    return kKeys[rank];
}

namespace
{
constexpr uint32_t kAlliedBit = 1;
// The relation bit by which a player commands another's units.
constexpr uint32_t kCommandBit = 8;

uint32_t U32At(const uint8_t* bytes, int offset)
{
    // Builds the value from its lowest byte up, so neither the machine's byte order nor the
    // alignment of the offset matters; bytes 2, 1, 0, 0 give 258.
    return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<uint32_t>(bytes[offset + 2]) << 16) | (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

float F32At(const uint8_t* bytes, int offset)
{
    const uint32_t bits = U32At(bytes, offset);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

int16_t ClassCountAt(const uint8_t* setup, int classIndex)
{
    const int offset = PlayerSetup::kClassCounts + classIndex * 2;
    // The cast restores the sign: bytes 255 and 255 join to 65535 and become -1.
    return static_cast<int16_t>(setup[offset] | (setup[offset + 1] << 8));
}
}  // namespace

// Turns a raw player setup into counts. A null setup gives the default statistics. The kinds table
// must already be filled for the classes whose count is not zero, as it alone decides whether a
// count goes to creatures, to structures or to neither.
SideStatistics ReadStatistics(const uint8_t* setup, const std::array<ClassKind, 256>& kinds)
{
    SideStatistics side;
    if (!setup)
        return side;
    // Counters 1 and 2 of the game server count kills and razings.
    side.kills = static_cast<int>(U32At(setup, PlayerSetup::kCounter1) & 0x7FFFFFFF);
    // Dropping the top bit keeps the result from turning negative as an int.
    side.razings = static_cast<int>(U32At(setup, PlayerSetup::kCounter2) & 0x7FFFFFFF);
    for (int kind = 0; kind < 3; ++kind)
    {
        const float amount = F32At(setup, PlayerSetup::kGathered + 4 * kind);
        // NaN is the one value unequal to itself and becomes 0. The clamp keeps the later
        // conversion to points within an int: the largest amount gives about a million points.
        side.anima[static_cast<size_t>(kind)] = amount == amount ? std::clamp(amount, -1.0e9f, 1.0e9f) : 0.0f;
    }
    for (int c = 0; c < PlayerSetup::kClassCount; ++c)
    {
        const int count = ClassCountAt(setup, c);
        if (kinds[static_cast<size_t>(c)] == ClassKind::Creature)
            side.creatures += count;
        else if (kinds[static_cast<size_t>(c)] == ClassKind::Structure)
            side.structures += count;
    }
    return side;
}

ClassKind FactoryClassKind(int row)
{
    // Learnt from a thing of the class, once per class.
    static std::array<int8_t, 256> known{};
    static std::array<ClassKind, 256> kinds{};
    if (row < 0 || row >= 256 || row >= GetThingClassCount())
        return ClassKind::Other;
    const size_t index = static_cast<size_t>(row);
    if (!known[index])
    {
        // Set before the thing is made, so a class that yields no thing is not tried again on
        // later calls. The thing itself is destroyed at the end of this block; just its kind is
        // kept.
        known[index] = 1;
        std::unique_ptr<GameThing> thing(CreateThingOfClass(row));
        if (thing && thing->IsKind(ThingKind::Creature))
            kinds[index] = ClassKind::Creature;
        else if (thing && thing->IsKind(ThingKind::Building))
            kinds[index] = ClassKind::Structure;
    }
    return kinds[index];
}

// Stops the units, plays the closing motions and points the local avatar at a player. The work on
// units needs a world, while the avatar is set up without one too. With victory false, the motions
// and the avatar's choice favour the hostile side.
void HaltTheWorld(Game& game, bool victory)
{
    const int32_t local = GetLocalPlayerIndex();
    const auto friendly = [local](int32_t owner)
    { return owner == local || ArePlayersAllied(local, owner, kAlliedBit); };
    int32_t highestHostile = 0;
    if (game.mWorld)
    {
        // Every brain drops its task. On the deciding machine the order goes in the owner's name: the server
        // refuses a player's orders for units it does not command. A joining machine speaks only for the
        // units it commands; the host halts the others.
        const bool deciding = IsServer();
        Order abort;
        abort.code = OrderAbortTask;
        // Ids are gathered first and each is looked up again before use, so the orders are not
        // sent while walking the thing table, and a thing gone by then is skipped.
        std::vector<uint32_t> ids;
        for (GameThing* thing : game.mWorld->GetThingTable())
            if (GetThingAI(thing))
                ids.push_back(static_cast<uint32_t>(thing->GetId()));
        for (const uint32_t id : ids)
            if (GameThing* thing = game.mWorld->FindThing(static_cast<int32_t>(id)))
            {
                const int32_t owner = thing->GetPlayerId();
                if (deciding || owner == local || ArePlayersAllied(local, owner, kCommandBit))
                    SetOrder(owner, &id, 1, &abort);
                // Outside the test above: the local thing gets the message even where this machine
                // may send no order for it.
                thing->HandleMessage(ThingMsgOrderSet, &abort, 0);
            }
        for (GameThing* thing : game.mWorld->GetThingTable())
        {
            const int32_t owner = thing->GetPlayerId();
            if (!thing->IsKind(ThingKind::Creature) || owner <= 0)
                continue;
            // The two flags together pick the motion: own units after a victory and hostile ones
            // after a defeat play 9, the other two cases 6. Creatures with owner 0 or below were
            // passed over.
            const bool own = friendly(owner);
            if (!own)
                highestHostile = std::max(highestHostile, owner);
            // 6 for the side that lost, 9 for the side that won.
            int32_t motion = (own == victory) ? 9 : 6;
            bool interruptible = false;
            // The flag travels as an address inside an integer parameter, so it has to outlive the
            // call.
            thing->HandleMessage(ThingMsgPlayMotion, &motion, reinterpret_cast<intptr_t>(&interruptible));
        }
    }
    if (Spectre* avatar = GetLocalSpectre())
    {
        avatar->SetHoldTime(2000);
        // After a defeat the avatar gets the highest hostile owner that had a creature in the
        // table; with owners 2 and 4 hostile that is 4. The starting 0 means none was found, and
        // the local player is used instead.
        avatar->mAutoPlayer = victory || highestHostile == 0 ? local : highestHostile;
        avatar->mAutoInterval = 1000;
    }
}
}  // namespace endgame

namespace
{
constexpr uint32_t kEscape = 1, kEnter = 28, kLeft = 203, kRight = 205;
// LeaveMissionEnd ignores input until this much time has passed, so a key or button released just
// as the mission ends does not skip the state.
constexpr uint32_t kMissionEndGuardMs = 121;
constexpr int kCampaignSide = 1;
// Has the value of the command bit above, not of the allied bit by which HaltTheWorld tells friend
// from foe. SetPlayers uses it to choose whose counts join the campaign side.
constexpr uint32_t kAllianceBit = 8;

// Row positions as shares of the screen height.
constexpr float kRowY[5] = {0.15208334f, 0.27708334f, 0.40208334f, 0.52708334f, 0.65208334f};
// Each entry lies a little below its partner in kRowY, which leaves the name above its icons. Rows
// are 0.125 of the height apart, or 60 pixels at height 480.
constexpr float kIconRowY[5] = {0.19166666f, 0.31666666f, 0.44166666f, 0.56666666f, 0.69166666f};
constexpr float kTotalY = 0.81458336f;
constexpr float kTitleY = 0.0375f;
constexpr float kBottomY = 0.8875f;
constexpr float kBottomEndY = 0.95f;
constexpr float kLeftX = 0.040625f;
constexpr float kTitleX = 0.08125f;
constexpr float kRightX = 0.959375f;
constexpr float kRankX = 0.91875f;
constexpr float kTabTop = 0.104166664f;
constexpr float kTabBottom = 0.14583333f;
constexpr float kFirstTabX = 0.1796875f;
// Left and right edge of each page's clickable tab. The tabs are 0.115625 of the width apart, the
// same step by which DrawMultiplayer moves the tab picture; the two must change together.
constexpr float kTabs[endgame::kPageCount][2] = {{0.18125f, 0.24375f},  {0.296875f, 0.359375f},
                                                 {0.4125f, 0.475f},     {0.528125f, 0.590625f},
                                                 {0.64375f, 0.70625f},  {0.759375f, 0.821875f}};

std::unique_ptr<EndGameScreen> gEndGame;
uint32_t gMissionEndStart = 0;

int Scaled(float share, int size)
{
    // The fraction is cut, not rounded: 0.8875 of 600 is 532.5 and gives 532.
    return static_cast<int>(share * static_cast<float>(size));
}

void Text(int font, const char* text, int x, int y, Surface& back)
{
    BitmapFont* face = Menu::FontFor(font);
    const Game& game = TheGame();
    if (!face || !text || x >= game.GetScreenWidth() || y >= game.GetScreenHeight() || y < 0)
        return;
    // The available width is taken from the corrected x, so a text starting left of the screen is
    // still limited to the screen's width.
    x = std::max(x, 0);
    face->DrawString(text, x, y, game.GetScreenWidth() - x, game.GetScreenHeight() - y, &back, Menu::kTextColor);
}

void RightText(int font, const char* text, int right, int y, Surface& back)
{
    // The width is measured in the font that Text will draw with; another one would shift the
    // right edge.
    if (BitmapFont* face = Menu::FontFor(font))
        Text(font, text, right - face->GetStringWidth(text), y, back);
}

Surface* Picture(const char* name)
{
    Surface* picture = TheRenderer().GetBitmap(name);
    if (picture)
        picture->SetColorKeyColor(0, 0, 0, 0);
    return picture;
}

// Takes the pointer by reference and clears it, so releasing the same member again does nothing.
void Release(Surface*& picture)
{
    if (picture)
        TheRenderer().ReleaseBitmap(picture);
    picture = nullptr;
}

bool ReadyToLeave()
{
    return AreAllPlayersReady(nullptr, nullptr);
}

// Runs after the screen's own method has returned its action. A change of state may lead to
// ExitEndGameScreen, which destroys the screen, so none of its methods should still be running
// then.
void Act(EndGameScreen::Action action)
{
    Game& game = TheGame();
    if (!game.mStateMachine)
        return;
    switch (action)
    {
    case EndGameScreen::Action::None: return;
    case EndGameScreen::Action::MainMenu: game.mStateMachine->SetState(MainMenu, true); return;
    case EndGameScreen::Action::Replay:
        // Cleared before the load, which takes its settings from the same setup.
        game.mSetup.mbResume = 0;
        game.LoadCampaignMission(game.mSetup.mCampaignMission);
        return;
    case EndGameScreen::Action::Continue:
    {
        // After the last mission the campaign is won: its movie, then the credits.
        std::string next;
        // Only the answer NoMission counts as a won campaign; every other lookup result goes to
        // ContinueCampaign. The name found is not used here.
        if (FindCampaignMission(game.mSetup.mCampaignMission + 1, next) == CampaignLookup::NoMission)
            game.mStateMachine->SetState(WonCampaignMovie, false);
        else
            game.ContinueCampaign();
        return;
    }
    }
}

void EndGameKeyUp(uint32_t keyCode)
{
    if (gEndGame)
        Act(gEndGame->OnKeyUp(keyCode, platform::GetTickCount()));
}

void EndGameLeftUp(int x, int y)
{
    if (gEndGame)
        Act(gEndGame->OnLeftUp(x, y, platform::GetTickCount()));
}

const InputHandlers& EndGameInputHandlers()
{
    static const InputHandlers handlers = []
    {
        InputHandlers set{};
        set.mKeyUpFirst = EndGameKeyUp;
        set.mLeftUpFirst = EndGameLeftUp;
        return set;
    }();
    return handlers;
}

void LeaveMissionEnd()
{
    Game& game = TheGame();
    // Unsigned subtraction gives the right time even if the tick count has wrapped since the
    // start.
    if (platform::GetTickCount() - gMissionEndStart < kMissionEndGuardMs || !game.mStateMachine)
        return;
    const int state = game.mStateMachine->GetState();
    // The outcome lives on in the choice of state: A leads to screen A, which EnterEndGameScreen
    // reads as victory, and any other state to screen B.
    game.mStateMachine->SetState(state == MissionEndA ? EndGameScreenA : EndGameScreenB, false);
}

void MissionEndKeyUp(uint32_t)
{
    LeaveMissionEnd();
}

void MissionEndLeftUp(int, int)
{
    LeaveMissionEnd();
}

const InputHandlers& EndMissionInputHandlers()
{
    static const InputHandlers handlers = []
    {
        InputHandlers set{};
        set.mKeyUpFirst = MissionEndKeyUp;
        set.mLeftUpFirst = MissionEndLeftUp;
        return set;
    }();
    return handlers;
}

}  // namespace

// Gathers the setups of the players in use, then reads them in a second pass, when the kinds table
// covers the classes of all of them. Slots run from 0 to 4, player numbers from 1 to 5. An absent
// player keeps a null setup and is marked not present.
EndGameScreen::EndGameScreen(bool victory, bool campaign, uint32_t now)
    : mbVictory(victory), mbCampaign(campaign), mStart(now)
{
    std::array<Player, 5> players{};
    std::array<const uint8_t*, 5> setups{};
    std::array<endgame::ClassKind, 256> kinds{};
    for (int slot = 0; slot < 5; ++slot)
    {
        const uint8_t* setup = GetPlayerSetup(slot + 1);
        if (!setup || !IsPlayerInUse(slot + 1))
            continue;
        setups[static_cast<size_t>(slot)] = setup;
        // Either byte being nonzero means the count is nonzero. Classes nobody has are skipped,
        // which saves making a thing just to learn their kind.
        for (int c = 0; c < PlayerSetup::kClassCount; ++c)
            if (setup[PlayerSetup::kClassCounts + 2 * c] | setup[PlayerSetup::kClassCounts + 2 * c + 1])
                kinds[static_cast<size_t>(c)] = endgame::FactoryClassKind(c);
    }
    for (int slot = 0; slot < 5; ++slot)
    {
        const uint8_t* setup = setups[static_cast<size_t>(slot)];
        Player& player = players[static_cast<size_t>(slot)];
        player.mbPresent = setup != nullptr;
        if (!setup)
            continue;
        const char* name = GetPlayerName(slot + 1);
        player.mName = name && *name ? name : "Player";
        player.mStatistics = endgame::ReadStatistics(setup, kinds);
    }
    SetPlayers(players);

    Renderer& renderer = TheRenderer();
    mBackground = renderer.GetBitmap(!campaign ? "vicdefmulti.bmp"
                                               : (victory ? "vicdefsingle.bmp" : "vicdefsingledefeat.bmp"));
    // The campaign page draws text alone, so the tabs and icons are fetched for multiplayer only.
    if (campaign)
        return;
    for (int page = 0; page < endgame::kPageCount; ++page)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "multidot%d.bmp", page + 1);
        mTabs[static_cast<size_t>(page)] = Picture(name);
    }
    mScoreIcon = Picture("scoreicon.bmp");
    mKillIcon = Picture("killicon.bmp");
    mRazingIcon = Picture("razingicon.bmp");
    // The order must match the indexes of the anima array, as DrawMultiplayer pairs the two by
    // number.
    mAnimaIcons = {Picture("animar.bmp"), Picture("animag.bmp"), Picture("animab.bmp")};
    mCreatureIcon = Picture("creatureicon.bmp");
    mStructureIcon = Picture("structureicon.bmp");
}

EndGameScreen::~EndGameScreen()
{
    Release(mBackground);
    for (Surface*& tab : mTabs)
        Release(tab);
    for (Surface*& icon : mAnimaIcons)
        Release(icon);
    for (Surface** icon : {&mScoreIcon, &mKillIcon, &mRazingIcon, &mCreatureIcon, &mStructureIcon})
        Release(*icon);
}

void EndGameScreen::SetPlayers(const std::array<Player, 5>& players)
{
    // Kills and razings stay those of the first player alone. The other counts are set to 0
    // because the loop adds that player again: with 10 creatures of its own and 4 of an ally the
    // side has 14, not 24.
    mPlayers = players;
    // The campaign side: the players allied with the first, their class counts and anima added.
    mSide = mPlayers[0].mStatistics;
    mSide.creatures = 0;
    mSide.structures = 0;
    mSide.anima = {};
    for (int slot = 0; slot < 5; ++slot)
    {
        const Player& player = mPlayers[static_cast<size_t>(slot)];
        // The first player is let in by number, without asking whether it is allied with itself.
        if (!player.mbPresent ||
            (slot + 1 != kCampaignSide && !ArePlayersAllied(kCampaignSide, slot + 1, kAllianceBit)))
            continue;
        mSide.creatures += player.mStatistics.creatures;
        mSide.structures += player.mStatistics.structures;
        for (size_t kind = 0; kind < 3; ++kind)
            mSide.anima[kind] += player.mStatistics.anima[kind];
    }
}

int EndGameScreen::RowCount() const
{
    if (mbCampaign)
        return 5;
    int present = 0;
    for (const Player& player : mPlayers)
        present += player.mbPresent ? 1 : 0;
    return present;
}

// One more row appears after each full step, none before the first has passed. The minimum is
// taken while still unsigned, so a very long wait cannot turn into a negative count.
int EndGameScreen::RowsShown(uint32_t now) const
{
    if (mbFilled)
        return RowCount();
    return static_cast<int>(std::min<uint32_t>((now - mStart) / kStepMs, static_cast<uint32_t>(RowCount())));
}

bool EndGameScreen::IsFilling(uint32_t now) const
{
    return RowsShown(now) < RowCount();
}

EndGameScreen::Action EndGameScreen::Proceed() const
{
    // A campaign goes on without asking about other players; a multiplayer game returns None until
    // all are ready, so the key can be pressed again.
    if (mbCampaign)
        return mbVictory ? Action::Continue : Action::Replay;
    return ReadyToLeave() ? Action::MainMenu : Action::None;
}

EndGameScreen::Action EndGameScreen::OnKeyUp(uint32_t keyCode, uint32_t)
{
    // Unlike a click, a key is not held back while rows are still filling. The arrows turn pages
    // in multiplayer alone, since the campaign has a single page.
    switch (keyCode)
    {
    case kEnter: return Proceed();
    case kEscape: return ReadyToLeave() ? Action::MainMenu : Action::None;
    case kLeft:
        if (!mbCampaign)
            mPage = endgame::PreviousPage(mPage);
        return Action::None;
    case kRight:
        if (!mbCampaign)
            mPage = endgame::NextPage(mPage);
        return Action::None;
    default: return Action::None;
    }
}

EndGameScreen::Action EndGameScreen::OnLeftUp(int x, int y, uint32_t now)
{
    // The first click during the count just completes it and does nothing else, wherever it lands.
    if (IsFilling(now))
    {
        PlayMenuCue(gCueMenuchange);
        mbFilled = true;
        return Action::None;
    }
    const Game& game = TheGame();
    const int width = game.GetScreenWidth();
    const int height = game.GetScreenHeight();
    if (y >= Scaled(kBottomY, height) && y <= Scaled(kBottomEndY, height))
    {
        // The bottom strip is split in thirds. At width 640 an x below 213 asks for the menu, and
        // one from 426 on proceeds in a campaign; the middle does nothing, nor does the right
        // third in multiplayer.
        if (x < width / 3)
            return ReadyToLeave() ? Action::MainMenu : Action::None;
        if (x >= 2 * width / 3 && mbCampaign)
            return Proceed();
        return Action::None;
    }
    if (mbCampaign)
        return Action::None;
    if (y >= Scaled(kTabTop, height) && y <= Scaled(kTabBottom, height))
    {
        for (int page = 0; page < endgame::kPageCount; ++page)
            if (x >= Scaled(kTabs[page][0], width) && x <= Scaled(kTabs[page][1], width))
                mPage = page;
        return Action::None;
    }
    // The strip between the title and the tabs holds two page arrows near its outer edges. It
    // stops just short of the tab strip, whose clicks were dealt with above.
    if (y >= Scaled(kTitleY, height) && y < Scaled(kTabTop, height))
    {
        if (x >= Scaled(0.0125f, width) && x <= Scaled(0.0625f, width))
            mPage = endgame::PreviousPage(mPage);
        else if (x >= Scaled(0.9375f, width) && x <= Scaled(0.9875f, width))
            mPage = endgame::NextPage(mPage);
    }
    return Action::None;
}

void EndGameScreen::Draw(uint32_t now) const
{
    Surface* back = TheRenderer().GetBackBufferSurface();
    if (!back)
        return;
    const Game& game = TheGame();
    if (mBackground)
        mBackground->BlitToRect(*back, platform::gfx::Rect{0, 0, game.GetScreenWidth(), game.GetScreenHeight()},
                                Surface::kBlitPlain);
    else
        back->FillRect(nullptr, 0);
    if (mbCampaign)
        DrawCampaign(*back, now);
    else
        DrawMultiplayer(*back, now);
    // Captions come last so that they lie over the background and the page. An entry with a null
    // text is passed over.
    for (const Caption& caption : Captions(now))
        if (caption.mText)
            Text(1, caption.mText, caption.mX, caption.mY, *back);
}

// Fills fixed places: 0 the title, 1 the rank, 2 the menu choice and 3 the way onward. The texts
// point into the string table's rotating buffers; at most four are taken here, so all are still
// valid when Draw uses them right after, but they must not be kept.
std::array<EndGameScreen::Caption, 4> EndGameScreen::Captions(uint32_t now) const
{
    const Game& game = TheGame();
    const int width = game.GetScreenWidth();
    const int height = game.GetScreenHeight();
    const auto rightAligned = [](const char* text, int right, int y)
    {
        const BitmapFont* face = Menu::FontFor(1);
        return Caption{text, right - (face ? face->GetStringWidth(text) : 0), y};
    };
    std::array<Caption, 4> captions{};
    const int titleX = Scaled(kTitleX, width);
    const int titleY = Scaled(kTitleY, height);
    const int bottomY = Scaled(kBottomY, height);
    captions[2] = Caption{GetLocalizedString("EndGameMenu"), Scaled(kLeftX, width), bottomY};
    const int shown = RowsShown(now);
    if (mbCampaign)
    {
        captions[0] = Caption{GetLocalizedString(mbVictory ? "EndGameVictory" : "EndGameDefeat"), titleX, titleY};
        // The rank waits for the fifth row, when the total shown has reached the sum that it is
        // based on.
        if (shown >= 5)
            captions[1] = rightAligned(GetLocalizedString(endgame::RankKey(mSide.Total())), Scaled(kRankX, width),
                                       titleY);
        captions[3] = rightAligned(GetLocalizedString(mbVictory ? "EndGameContinue" : "EndGameReplay"),
                                   Scaled(kRightX, width), bottomY);
        return captions;
    }
    static const char* const kOutcomes[4] = {"EndGameGameOver", "EndGameVictory", "EndGameDefeat",
                                             "EndGameTimeExpired"};
    static const char* const kTitles[endgame::kPageCount] = {nullptr,          "EndGameCreatures",
                                                             "EndGameStructures", "EndGameKills",
                                                             "EndGameRazings", "EndGameAnima"};
    const uint32_t outcome = GetGameOutcome();
    // An outcome outside the table falls back to its first text. Page 0 takes its title from the
    // outcome, so the null at the head of the other table is not looked up.
    const char* title = mPage == 0 ? (outcome < 4 ? kOutcomes[outcome] : kOutcomes[0]) : kTitles[mPage];
    captions[0] = Caption{GetLocalizedString(title), titleX, titleY};
    // The first page ranks the local player's score once its row is shown.
    const int local = GetLocalPlayerIndex();
    // Counts present players only, as DrawMultiplayer does, so the rank appears together with the
    // player's own row. With slots 0 and 2 present and player 3 local, its row is 1 and needs two
    // rows shown.
    int row = 0;
    for (int slot = 0; slot < 5 && mPage == 0; ++slot)
    {
        const Player& player = mPlayers[static_cast<size_t>(slot)];
        if (!player.mbPresent)
            continue;
        if (slot + 1 == local && row < shown)
            captions[1] = rightAligned(GetLocalizedString(endgame::RankKey(player.mStatistics.Score())),
                                       Scaled(kRankX, width), titleY);
        ++row;
    }
    return captions;
}

void EndGameScreen::DrawCampaign(Surface& back, uint32_t now) const
{
    const Game& game = TheGame();
    const int width = game.GetScreenWidth();
    const int height = game.GetScreenHeight();
    static const char* const kRows[5] = {"EndGameCreatures", "EndGameStructures", "EndGameKills", "EndGameRazings",
                                         "EndGameAnima"};
    const int values[5] = {mSide.creatures, mSide.structures, mSide.kills, mSide.razings, mSide.AnimaPoints()};
    const int shown = RowsShown(now);
    // Adds up only the rows already shown, so the total grows with them: values 12, 5 and 7 with
    // two rows shown give 17. With all five it equals the side's Total.
    int total = 0;
    for (int row = 0; row < 5; ++row)
    {
        const int y = Scaled(kRowY[row], height);
        Text(0, GetLocalizedString(kRows[row]), Scaled(kLeftX, width), y, back);
        if (row >= shown)
            continue;
        total += values[row];
        const std::string number = std::to_string(values[row]);
        RightText(0, number.c_str(), Scaled(kRightX, width), y, back);
    }
    Text(0, GetLocalizedString("EndGameTotal"), Scaled(kLeftX, width), Scaled(kTotalY, height), back);
    const std::string sum = std::to_string(total);
    RightText(0, sum.c_str(), Scaled(kRightX, width), Scaled(kTotalY, height), back);
}

// Moves x past the icons it draws, so the caller can put more beside them; a null icon leaves x
// where it was.
void EndGameScreen::DrawIcons(Surface& back, Surface* icon, int count, int y, int& x) const
{
    const int right = Scaled(kRankX, TheGame().GetScreenWidth());
    if (!icon)
        return;
    // A row longer than the screen is cut at its right end.
    for (int i = 0; i < count && x + icon->mWidth <= right; ++i)
    {
        icon->BlitNoScale(back, x, y, Surface::kBlitPlain);
        x += icon->mWidth + 2;
    }
}

void EndGameScreen::DrawMultiplayer(Surface& back, uint32_t now) const
{
    const Game& game = TheGame();
    const int width = game.GetScreenWidth();
    const int height = game.GetScreenHeight();
    if (Surface* tab = mTabs[static_cast<size_t>(mPage)])
        tab->BlitNoScale(back, Scaled(kFirstTabX, width) + mPage * Scaled(0.115625f, width),
                         Scaled(kTabTop, height), Surface::kBlitPlain);

    const int shown = RowsShown(now);
    // Numbers the present players for the timing, while the height on screen follows the slot. An
    // absent player thus leaves a gap in the rows but costs no waiting time.
    int filled = 0;
    for (int slot = 0; slot < 5; ++slot)
    {
        const Player& player = mPlayers[static_cast<size_t>(slot)];
        if (!player.mbPresent)
            continue;
        const char* name = slot == 4 ? GetLocalizedString("EndGameArmy5") : player.mName.c_str();
        Text(0, name, Scaled(kLeftX, width), Scaled(kRowY[slot], height), back);
        // The name is already drawn at this point; only the icons wait. The counter must rise for
        // each present player, shown or not.
        if (filled++ >= shown)
            continue;
        const endgame::SideStatistics& stats = player.mStatistics;
        const int y = Scaled(kIconRowY[slot], height);
        int x = Scaled(kLeftX, width);
        switch (mPage)
        {
        case 0:
        {
            const int64_t score = stats.Score();
            // One icon stands for ten points of the total, the remainder being dropped: 57 gives 5
            // icons. The score is then written 4 pixels after the place where the next icon would
            // go.
            DrawIcons(back, mScoreIcon, stats.Total() / 10, y, x);
            const std::string number = std::to_string(score);
            Text(0, number.c_str(), x + 4, y, back);
            break;
        }
        case 1: DrawIcons(back, mCreatureIcon, stats.creatures, y, x); break;
        case 2: DrawIcons(back, mStructureIcon, stats.structures, y, x); break;
        case 3: DrawIcons(back, mKillIcon, stats.kills, y, x); break;
        case 4: DrawIcons(back, mRazingIcon, stats.razings, y, x); break;
        default:
            // The three kinds share one x, so their icons follow each other in a single row and a
            // long first kind leaves less room for the others.
            for (size_t kind = 0; kind < 3; ++kind)
                DrawIcons(back, mAnimaIcons[kind], endgame::AnimaPoints(stats.anima[kind]), y, x);
            break;
        }
    }
}

void EnterMissionEnd(int)
{
    Game& game = TheGame();
    const bool victory = game.mStateMachine && game.mStateMachine->GetState() == MissionEndA;
    // Starts the guard time that LeaveMissionEnd checks, so it has to be set before the handlers
    // are installed.
    gMissionEndStart = platform::GetTickCount();
    game.SetCursorMode(false);
    if (game.mMenu)
        game.mMenu->Clear();
    game.UpdateViewport(true);
    endgame::HaltTheWorld(game, victory);
    // Progress is saved on a won campaign mission only, and after the world has been halted.
    if (victory && game.mSetup.mbCampaign)
        game.SaveCampaignProgress();
    if (game.mInput)
        game.mInput->SetHandlers(&EndMissionInputHandlers());
}

void EnterEndGameScreen(int)
{
    Game& game = TheGame();
    if (game.mSoundManager)
        game.mSoundManager->StopAll();
    game.Pause();
    const bool victory = game.mStateMachine && game.mStateMachine->GetState() == EndGameScreenA;
    // The player setups are read once, here; later frames show these copies, and the rows start
    // counting from this moment.
    gEndGame = std::make_unique<EndGameScreen>(victory, game.mSetup.mbCampaign != 0, platform::GetTickCount());
    if (game.mMenu)
        game.mMenu->Clear();
    if (game.mInput)
        game.mInput->SetHandlers(&EndGameInputHandlers());
    game.SetCursorMode(true);
}

void ExitEndGameScreen(int)
{
    Game& game = TheGame();
    // Undoes the Pause made on entering, before the game is ended. The screen goes last, and its
    // destructor gives the pictures back to the renderer.
    game.Resume();
    game.EndGame();
    gEndGame.reset();
}

void DrawEndGameScreen()
{
    if (gEndGame)
        gEndGame->Draw(platform::GetTickCount());
}
