/*
 * Runs the game clock's rate and pause state, and moves the player through the campaign's
 * missions. In a network game only the deciding machine broadcasts rate and pause changes, each as
 * a small byte message. Campaign loading resets the setup, looks up the scenario and then starts
 * loading, while the saved progress determines which mission a continued campaign enters.
 */
#include <string>

#include "app/Campaign.h"
#include "app/Game.h"
#include "app/GameServices.h"
#include "app/GameSetupBlock.h"
#include "core/Buffer.h"
#include "core/Debugger.h"
#include "core/StringTable.h"
#include "platform/sys/Clock.h"
#include "server/ServerFacade.h"

void Game::ResetClock()
{
    mClock.Reset(platform::GetTickCount());
}

float Game::StepClock()
{
    return mClock.Step(platform::GetTickCount(), mPaused);
}

void Game::SetTimeScale(float rate)
{
    // The rate returned by the clock replaces the requested one, so the text and the message carry
    // what the clock reported.
    rate = mClock.SetRate(rate);
    const std::string text = GetLocalizedString("TimeScale", GameClock::ShownTimeScale(rate));
    LogLine(text);
    if (gGameServices.mShowScreenMessage)
        gGameServices.mShowScreenMessage(text.c_str(), -1);
    if (IsNetworkGame() && IsDecidingMachine())
    {
        Buffer* message = new Buffer(5);
        for (uint8_t byte : MakeTimeScaleMessage(rate))
            message->WriteU8(byte);
        BroadcastBuffer(message);
    }
}

void Game::IncreaseTimeScale()
{
    if (IsDecidingMachine())
        SetTimeScale(mClock.GetRate() + 0.1f);
}

void Game::DecreaseTimeScale()
{
    if (IsDecidingMachine())
        SetTimeScale(mClock.GetRate() - 0.1f);
}

void Game::Pause()
{
    mPaused = true;
    // A pause on EndGameScreenA, or without a state machine, stays local; Resume has no such test.
    if (mStateMachine && mStateMachine->GetState() != EndGameScreenA)
        SendPauseState();
}

void Game::Resume()
{
    mPaused = false;
    SendPauseState();
}

void Game::SendPauseState()
{
    if (!IsNetworkGame() || !IsDecidingMachine())
        return;
    Buffer* message = new Buffer(2);
    for (uint8_t byte : MakePauseMessage(mPaused))
        message->WriteU8(byte);
    BroadcastBuffer(message);
}

void Game::LoadCampaignMission(int mission)
{
    ResetGameSetupForCampaign(mSetup, mission);
    std::string scenario;
    switch (FindCampaignMission(mission, scenario))
    {
    case CampaignLookup::CannotOpen:
        mErrorText = GetLocalizedString("CantOpenCampaignFile");
        mStateMachine->SetState(ErrorScreen, true);
        return;
    case CampaignLookup::NoMission: LogLine("The campaign has no mission ", mission); return;
    case CampaignLookup::Found:
        // The scenario goes in after the reset above and before loading starts. The other two
        // outcomes leave the setup reset but load nothing.
        SetSetupText(mSetup.mScenario, scenario);
        StartLoading(ResumeSingle);
        return;
    }
}

void Game::SaveCampaignProgress()
{
    if (!WriteCampaignProgress(static_cast<uint32_t>(mSetup.mCampaignMission)))
        LogLine("Couldn't open campaign save file");
}

void Game::ContinueCampaign()
{
    uint32_t mission = 0;
    switch (ReadCampaignProgress(mission))
    {
    case CampaignProgress::Missing: LogLine("Couldn't open campaign save file"); return;
    case CampaignProgress::Damaged:
        LogLine("The campaign save file is damaged; starting from the first mission");
        LoadCampaignMission(0);
        return;
    // The file holds the mission number that was current when saved, so a stored 2 continues with
    // mission 3.
    case CampaignProgress::Found: LoadCampaignMission(static_cast<int>(mission + 1)); return;
    }
}
