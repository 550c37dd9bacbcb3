// The campaign: the list of mission scenarios in "ZezaRAraruz.cam" and the mission last reached,
// kept in "Quorrin.csv".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

constexpr const char* kCampaignFile = "ZezaRAraruz.cam";
constexpr const char* kCampaignProgressFile = "Quorrin.csv";

enum class CampaignLookup
{
    Found,
    CannotOpen,  // the campaign file is missing or unreadable
    NoMission,   // the file has no line for that mission
};

// The scenario file of mission `mission` (from 0): line mission + 2 of the campaign file, its line
// end removed, followed by ".KST".
CampaignLookup FindCampaignMission(int mission, std::string& scenario);

// Writes the mission index (4 bytes, little-endian), whole or not at all.
bool WriteCampaignProgress(uint32_t mission);

enum class CampaignProgress
{
    Found,
    Missing,  // no progress file
    Damaged,  // too short to hold a mission index
};

CampaignProgress ReadCampaignProgress(uint32_t& mission);
