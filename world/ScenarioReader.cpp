/*
 * Reads KST scenario files front to back: head, terrain section, templates, script and layers of
 * instances, with the signature repeated at several section ends to catch a reader that is out of
 * step. The helpers share one stream position, so the order of their calls is the file format.
 * LoadKstFile applies what it reads to the running game as it goes, while ReadKstFileAside runs
 * the same section parsers for just the script and the world size, with its templates in a world
 * of their own. Failure is a false return, in most cases after a log line.
 */
#include "world/ScenarioReader.h"

#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/math/Matrix4.h"
#include "core/BinaryStream.h"
#include "core/ByteOrder.h"
#include "core/Debugger.h"
#include "core/Filename.h"
#include "core/LoadingProgress.h"
#include "core/Settings.h"
#include "platform/sys/FileSystem.h"
#include "sound/SoundManager.h"
#include "terrain/DayNightCycle.h"
#include "terrain/Terrain.h"
#include "terrain/TerrainAtlas.h"
#include "world/GameThing.h"
#include "world/InterfaceView.h"
#include "world/ServerLink.h"
#include "world/Spectre.h"
#include "world/ThingSounds.h"
#include "world/World.h"
#include "world/WorldContext.h"

namespace
{
constexpr char kSignature[4] = {'K', 'S', 'T', ' '};
// The ambient sound settings begin right after the three water integers at 320, 324 and 328.
constexpr std::size_t kAmbientOffset = 332;
constexpr int kTextureSetNameBytes = 32;

// Copies the bytes out because an offset into a byte record promises no alignment. The offset is
// not checked: it must leave four bytes inside the record.
int32_t RecordI32(const KstEnvironmentRecord& record, std::size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

uint32_t RecordU32(const KstEnvironmentRecord& record, std::size_t offset)
{
    return static_cast<uint32_t>(RecordI32(record, offset));
}

float RecordF32(const KstEnvironmentRecord& record, std::size_t offset)
{
    float value = 0.0f;
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

// A char[32] text of the record, cut at its first NUL (or after 31 characters).
std::string RecordText(const KstEnvironmentRecord& record, std::size_t offset)
{
    const char* text = reinterpret_cast<const char*>(record.data() + offset);
    return std::string(text, strnlen(text, 31));
}

// Bytes left in the stream from its position.
std::size_t BytesLeft(std::istream& file)
{
    // A stream that has already failed gives a negative position and counts as empty, so the size
    // checks refuse any section that claims to hold bytes.
    const std::streampos here = file.tellg();
    if (here < 0)
        return 0;
    file.seekg(0, std::ios::end);
    const std::streampos end = file.tellg();
    file.seekg(here);
    return end > here ? static_cast<std::size_t>(end - here) : 0;
}

// Victory condition 3 means the game has none yet: the scenario's is taken (in a network game only
// "last hive" and "last army"; anything else is left to the script).
void ApplyVictoryCondition(int32_t stored)
{
    WorldContext& game = TheWorldContext();
    // A condition chosen before the load wins over the scenario's. As neither branch below stores
    // 3, a second call changes nothing.
    if (game.mSetup.mVictoryConditions != 3)
        return;
    // In a network game a stored 1 stays 1 and a stored 4 becomes 2; otherwise the stored value is
    // ignored and the result is 2.
    if (game.mNetworkGame == 1)
        game.mSetup.mVictoryConditions = (stored == 0 || stored == 1) ? stored : 2;
    else
        game.mSetup.mVictoryConditions = 2;
}

// The day/night colours (0 to 255) and their intensities and scales (finite, 0 to 100), which the
// colour conversions rely on.
bool EnvironmentColorsInRange(const KstEnvironmentRecord& record)
{
    // Two runs of twelve integers lie back to back: light at 44 to 88, background at 92 to 136.
    for (std::size_t k = 0; k < 12; ++k)
    {
        const int32_t light = RecordI32(record, 44 + 4 * k);
        const int32_t background = RecordI32(record, 92 + 4 * k);
        if (light < 0 || light > 255 || background < 0 || background > 255)
        {
            LogLine("*** environment colour out of range: ", light, ", ", background);
            return false;
        }
    }
    for (std::size_t k = 0; k < 8; ++k)
    {
        const float value = RecordF32(record, 12 + 4 * k);
        // Written as a negated range so that NaN, which fails both comparisons, is refused as
        // well.
        if (!(value >= 0.0f && value <= 100.0f))
        {
            LogLine("*** environment intensity out of range: ", value);
            return false;
        }
    }
    return true;
}

// The day/night cycle's keys from the environment record.
bool BuildDayNightKeys(DayNightCycle& cycle, const KstEnvironmentRecord& record)
{
    // The record holds light before background, but BuildKeys takes background first; swapping the
    // two arrays would still compile.
    int32_t background[12];
    int32_t light[12];
    float intensities[8];
    for (int k = 0; k < 12; ++k)
    {
        background[k] = RecordI32(record, 92 + 4 * static_cast<std::size_t>(k));
        light[k] = RecordI32(record, 44 + 4 * static_cast<std::size_t>(k));
    }
    for (int k = 0; k < 8; ++k)
        intensities[k] = RecordF32(record, 12 + 4 * static_cast<std::size_t>(k));
    return cycle.BuildKeys(RecordU32(record, 4), RecordU32(record, 8), background, light, intensities);
}

// The environment record's sky, water and day/night settings on the new terrain.
bool ApplyEnvironment(Terrain& terrain, const KstEnvironmentRecord& record)
{
    // Tested before the first setter, so a record with bad colours leaves the terrain as it was.
    if (!EnvironmentColorsInRange(record))
        return false;
    // The first background colour also serves as the terrain's plain background. After the range
    // check the masks change no value.
    terrain.SetBackgroundColor(RecordI32(record, 92) & 0xFF, RecordI32(record, 96) & 0xFF,
                               RecordI32(record, 100) & 0xFF);
    terrain.SetOverlayMaterial((RecordText(record, 140) + ".bmp").c_str());
    terrain.SetSkyTextureOffset(RecordF32(record, 180), RecordF32(record, 184));
    terrain.SetSkyScrollSpeed(RecordF32(record, 192), RecordF32(record, 196));
    terrain.SetSkyTextureScale(RecordF32(record, 176));
    terrain.SetSkyHeight(RecordF32(record, 188));
    terrain.SetSkyExtraValue(RecordF32(record, 172));
    terrain.SetWaterSettings(RecordI32(record, 320), RecordI32(record, 324), RecordI32(record, 328));
    // The record stores the two water layers one after the other, amplitude, frequency and phase
    // each: 296, 300, 304 and then 308, 312, 316. The setter wants them grouped by kind.
    const float amplitudes[2] = {RecordF32(record, 296), RecordF32(record, 308)};
    const float frequencies[2] = {RecordF32(record, 300), RecordF32(record, 312)};
    const float phases[2] = {RecordF32(record, 304), RecordF32(record, 316)};
    terrain.SetWaterLayerSettings(amplitudes, frequencies, phases);
    // The strings need to be named locals: waterNames points into them until LoadTextures returns.
    const std::string water[3] = {RecordText(record, 200), RecordText(record, 232), RecordText(record, 264)};
    const char* waterNames[3] = {water[0].c_str(), water[1].c_str(), water[2].c_str()};
    terrain.LoadTextures(3, waterNames);

    DayNightCycle* cycle = terrain.GetDayNightCycle();
    if (!cycle || !BuildDayNightKeys(*cycle, record))
        return false;
    const uint32_t period = RecordU32(record, 4);
    // The time is set as a fraction of the period, once the keys exist: a stored 300 with a period
    // of 1200 gives 0.25. The division is done in double because a float cannot hold every 32-bit
    // integer exactly.
    cycle->SetTime(
        static_cast<float>(static_cast<double>(RecordU32(record, 0)) / static_cast<double>(period)));
    return true;
}

// Whether ApplyEnvironment would take the record, told without a terrain.
bool EnvironmentUsable(const KstEnvironmentRecord& record)
{
    // Builds the keys on a throwaway cycle, so the verdict comes from the same two tests
    // ApplyEnvironment makes.
    DayNightCycle cycle;
    return EnvironmentColorsInRange(record) && BuildDayNightKeys(cycle, record);
}

// The folder of scenario files: the campaign's for a campaign game.
std::string ScenarioFolder(bool campaign)
{
    const Settings* settings = TheWorldContext().mSettings;
    // Without settings the folder is empty and the scenario name is used as the whole path.
    if (!settings)
        return "";
    return campaign ? settings->CampaignPath : settings->ScenarioPath;
}

std::string TerrainFolder()
{
    const Settings* settings = TheWorldContext().mSettings;
    return settings ? settings->TerrainPath : "";
}

// The scenario's map picture: its file name with the extension "bmp", without folders.
std::string MapBitmapName(const char* scenario)
{
    Filename name(scenario);
    name.SetExtension("bmp");
    return name.GetFileName().CStr();
}

// What LoadKstTerrain calls to turn a parsed section into a Terrain. It is a plain global, so a
// replacement holds for every later load until it is set again.
KstTerrainMaker gTerrainMaker = MakeKstTerrain;

// Ends a load that failed: the line, a flush, false.
bool Fail(const char* line)
{
    LogLine(line);
    return false;
}

// The environment's name, the script value, the record and the victory condition, as they stand.
bool ReadKstEnvironmentFields(std::istream& file, KstEnvironmentRecord& record, int32_t& scriptValue,
                              int32_t& victory)
{
    String name;
    if (!ReadFixedString32(file, name))
        return false;
    LogLine("reading ", name);
    // The victory condition is only handed back here, so that ReadKstFileAside can drop it without
    // touching the game.
    return binio::ReadI32(file, scriptValue) && binio::ReadBytes(file, record.data(), record.size()) &&
           binio::ReadI32(file, victory);
}

// The scenario file read whole from its folder (the campaign's for a campaign game); logs when it
// cannot be read.
bool OpenKstFile(const char* scenario, bool campaign, std::istringstream& file)
{
    const std::optional<std::string> bytes =
        platform::ReadWholeFile(ScenarioFolder(campaign) + scenario, kMaxKstFileBytes);
    if (!bytes)
        return Fail((std::string("Cannot open .KST file ") + scenario).c_str());
    // Parsing from memory lets BytesLeft seek to the end and back freely, and the file is already
    // closed by then.
    file.str(*bytes);
    return true;
}

// What the file says before its terrain section.
struct KstHead
{
    KstEnvironmentRecord environment{};
    int32_t scriptValue = 0;
    int32_t victory = 0;
};

// The file up to its terrain section: signature, version, environment and the signature after them.
// What the environment asks of the game is left to the caller.
bool ReadKstHead(std::istream& file, KstHead& head)
{
    if (!CheckKstSignature(file))
        return false;
    int32_t version = 0;
    if (!binio::ReadI32(file, version))
        return Fail("*** couldn't read KST version number.");
    if (version != kKstVersion)
        return Fail(".KST file version is incorrect!");
    SetLoadingProgress(0, 0.05f);
    if (!ReadKstEnvironmentFields(file, head.environment, head.scriptValue, head.victory))
        return Fail("*** couldn't read environment info!");
    SetLoadingProgress(0, 0.15f);
    if (!CheckKstSignature(file))
        return false;
    SetLoadingProgress(0, 0.25f);
    return true;
}

// The terrain section up to its grid, with nothing made: false when it ends first or a count is out of
// range. A section whose quadrant file name is empty ends after the grid's size (`named` false).
bool ReadKstTerrainSection(std::istream& file, KstTerrainSection& section, bool& named)
{
    SetLoadingProgress(0, 0.35f);
    char nameField[256] = {};
    int32_t gridA = 0;
    int32_t gridB = 0;
    if (!binio::ReadBytes(file, nameField, sizeof nameField) || !binio::ReadI32(file, gridA) ||
        !binio::ReadI32(file, gridB))
        return false;
    // At most 255 characters are taken, so a field without a NUL loses its last byte.
    const std::string name(nameField, strnlen(nameField, sizeof nameField - 1));
    named = !name.empty();
    // Success with nothing more consumed: the stream stands right after the grid's two sizes, and
    // the section keeps its defaults.
    if (!named)
        return true;

    if (!binio::ReadI32(file, section.textureSetCount))
        return false;
    const int32_t setCount = section.textureSetCount;
    // Counts are checked against what the file still holds before anything is allocated.
    const std::size_t setBytes = kTextureSetNameBytes + Terrain::kTextureRecordBytes;
    // The sign is tested first, since the cast would turn a negative count into a huge one. The
    // product is formed in 64 bits, where it cannot overflow.
    if (setCount < 0 || static_cast<uint64_t>(setCount) * setBytes > BytesLeft(file))
    {
        LogLine("*** bad texture set count: ", setCount);
        return false;
    }
    // Only the records are kept, packed so that set i starts at i * kTextureRecordBytes; the set
    // names are logged and dropped.
    section.textureSets.resize(static_cast<std::size_t>(setCount) * Terrain::kTextureRecordBytes);
    for (int32_t i = 0; i < setCount; ++i)
    {
        String setName;
        if (!ReadFixedString32(file, setName))
            return false;
        LogLine("reading ", setName);
        if (!binio::ReadBytes(file,
                              section.textureSets.data() + static_cast<std::size_t>(i) * Terrain::kTextureRecordBytes,
                              Terrain::kTextureRecordBytes))
            return false;
    }
    SetLoadingProgress(0, 0.45f);
    // Read only to move the stream on to the grid.
    int32_t unused = 0;
    if (!binio::ReadI32(file, unused))
        return false;
    // Four grid cells share one byte, so a 64 x 64 grid takes 1024 bytes. The product is widened
    // first because two large sizes would overflow 32 bits.
    const int64_t gridBytes = static_cast<int64_t>(gridA) * gridB / 4;
    if (gridBytes < 0 || static_cast<uint64_t>(gridBytes) > BytesLeft(file))
    {
        LogLine("*** bad texture grid size: ", gridA, " x ", gridB);
        return false;
    }
    section.textureIndexGridBytes = static_cast<std::size_t>(gridBytes);
    section.textureIndexGrid.reset(new uint8_t[section.textureIndexGridBytes]);
    if (!binio::ReadBytes(file, section.textureIndexGrid.get(), section.textureIndexGridBytes))
        return false;
    section.quadrantPath = TerrainFolder() + name;
    return true;
}

// A scenario's templates read aside from the game: a world of their own, made and let go of while
// things see no sound manager, and the quake list put back as it was once they are gone (their
// farewells take their ids off it).
class TemplatesAside
{
public:
    TemplatesAside() : mQuakeList(GetAvoidedThings()) {}
    ~TemplatesAside()
    {
        // Must happen in the destructor's body, before the list is restored. Left to mWorld's own
        // destructor, the things would go after the restore, and their farewells could take ids
        // off the list just put back.
        mWorld.DeleteAllThings();
        ClearAvoidedThings();
        for (int32_t id : mQuakeList)
            AddAvoidedThing(id);
    }
    TemplatesAside(const TemplatesAside&) = delete;
    TemplatesAside& operator=(const TemplatesAside&) = delete;

    World& Get() { return mWorld; }

private:
    // The order of the members matters: the silence starts before the world is made and, as
    // members are destroyed in reverse, ends only after the world is gone.
    thingsound::Silence mSilence;
    std::vector<int32_t> mQuakeList;
    World mWorld;
};
}  // namespace

// Peeks at the start of the file without parsing the rest. The answer is the bare name from the
// field, without the terrain folder, and an empty string stands for a failure as well as for an
// empty field.
std::string ReadKstTerrainName(const std::string& path)
{
    // Signature, version, the environment (name, script value, record, victory condition), signature,
    // then the terrain's name field.
    constexpr std::size_t kNameAt = 4 + 4 + GameThing::kNameFieldSize + 4 + kKstEnvironmentBytes + 4 + 4;
    constexpr std::size_t kNameField = 256;
    const std::optional<std::string> head = platform::ReadFileStart(path, kNameAt + kNameField);
    // The length is tested first, so the compares and the version read below stay inside the
    // bytes. The second signature is the four bytes just before the name field.
    if (!head || head->size() < kNameAt + kNameField || std::memcmp(head->data(), kSignature, 4) != 0 ||
        std::memcmp(head->data() + kNameAt - 4, kSignature, 4) != 0)
        return "";
    if (LoadU32(*head, 4) != static_cast<uint32_t>(kKstVersion))
        return "";
    const char* name = head->data() + kNameAt;
    return std::string(name, strnlen(name, kNameField - 1));
}

bool CheckKstSignature(std::istream& file)
{
    char bytes[4] = {};
    if (!binio::ReadBytes(file, bytes, sizeof bytes))
        return Fail("*** couldn't read KST signature!");
    if (std::memcmp(bytes, kSignature, sizeof bytes) != 0)
        return Fail(".KST file signature is incorrect!");
    return true;
}

bool ReadKstEnvironment(std::istream& file, KstEnvironmentRecord& record, int32_t& scriptValue)
{
    int32_t victory = 0;
    if (!ReadKstEnvironmentFields(file, record, scriptValue, victory))
        return false;
    // Applied only once all the fields were read, so a short file leaves the game's condition
    // alone.
    ApplyVictoryCondition(victory);
    return true;
}

// True does not promise a terrain: an unnamed section succeeds with *terrainOut untouched and no
// signature checked, so callers must test the pointer as well.
bool LoadKstTerrain(std::istream& file, Terrain** terrainOut, World* world)
{
    KstTerrainSection section;
    bool named = false;
    if (!ReadKstTerrainSection(file, section, named))
        return false;
    if (!named)
        return true;
    if (!gTerrainMaker(section, terrainOut) || !*terrainOut)
        return false;
    // The world learns its size here, before LoadKstFile goes on to read templates and instances
    // into it.
    if (world)
        world->SetWorldSide((*terrainOut)->GetWorldSide());
    if (!CheckKstSignature(file))
        return false;
    SetLoadingProgress(0, 0.9f);
    return true;
}

// *terrainOut is set before the terrain is loaded, so after a false return it may point to a
// terrain whose load failed.
bool MakeKstTerrain(KstTerrainSection& section, Terrain** terrainOut)
{
    LogLine("Initializing terrain engine.");
    Terrain* terrain = new (std::nothrow) Terrain();
    if (!terrain)
        return false;
    *terrainOut = terrain;
    SetLoadingProgress(0, 0.55f);
    // Load answers 0 for success. The index grid is released to it and the section no longer owns
    // it, whatever the result; the texture sets are only lent for the call.
    if (terrain->Load(section.quadrantPath.c_str(), section.textureIndexGrid.release(), section.textureSetCount,
                      section.textureSets.data(), section.textureIndexGridBytes) != 0)
        return false;
    SetLoadingProgress(0, 0.75f);
    const Vector3 eye(1500.0f, 1500.0f, 0.0f);
    terrain->UpdateResidentQuadrants(eye, Matrix4::FromTranslation(eye));
    return true;
}

void SetKstTerrainMaker(KstTerrainMaker maker)
{
    // Null puts the standard maker back, so gTerrainMaker can be called without a null test.
    gTerrainMaker = maker ? maker : MakeKstTerrain;
}

bool LoadKstFile(const char* name, World* world, Terrain** terrainOut, ScenarioScript** scriptOut,
                 bool readLayers, bool readScript)
{
    const char* scenario = name ? name : "";
    LogLine("Reading KST file ", scenario);
    SetLoadingProgress(0, 0.0f);
    std::istringstream file(std::ios::binary);
    if (!world || !terrainOut)
        return Fail((std::string("Cannot open .KST file ") + scenario).c_str());
    KstHead head;
    if (!OpenKstFile(scenario, TheWorldContext().mSetup.mbCampaign != 0, file) || !ReadKstHead(file, head))
        return false;
    // The head has been read in full by now. From here on the game and the world are changed step
    // by step, and a later failure does not undo the earlier steps.
    ApplyVictoryCondition(head.victory);
    // The world's array decides how many bytes are copied, so the record must reach at least that
    // far past kAmbientOffset.
    std::memcpy(world->mAmbientSound.data(), head.environment.data() + kAmbientOffset,
                world->mAmbientSound.size());
    // The sound manager gets a copy of its own, sized by its own array; without one the load
    // simply goes on.
    if (SoundManager* sound = TheWorldContext().mSoundManager)
        std::memcpy(sound->mAmbientSettings.data(), head.environment.data() + kAmbientOffset,
                    sizeof(sound->mAmbientSettings));

    // The second test catches the unnamed section, for which LoadKstTerrain answers true without
    // making anything. It works only if *terrainOut was null on entry.
    if (!LoadKstTerrain(file, terrainOut, world) || !*terrainOut)
        return Fail("*** couldn't read elevation layer!");
    if (!ApplyEnvironment(**terrainOut, head.environment))
        return Fail("*** couldn't set up the day/night cycle");

    LogLine("Reading KST templates...");
    if (!world->ReadTemplates(file))
        return Fail("*** error reading templates");
    if (!CheckKstSignature(file))
        return false;

    // When the script is not wanted the stream is not moved past it, and the layer count below
    // would be read from where the script section starts.
    if (readScript && scriptOut)
    {
        if (!ReadScenarioScript(file, head.scriptValue, scriptOut))
            return Fail("*** error reading the script section");
    }

    if (readLayers)
    {
        LogLine("Reading KST layers...");
        int32_t layers = 0;
        if (!binio::ReadI32(file, layers))
            return Fail("*** error reading numlayers from kst file");
        // A count of zero or less reads no layers and still succeeds, and the division by the
        // count is never reached.
        for (int32_t i = 0; i < layers; ++i)
        {
            char layerName[256];
            // The layer's name is read only to get past it.
            if (!binio::ReadBytes(file, layerName, sizeof layerName))
                return Fail("*** error reading a layer name");
            // Each layer gets an equal share of the progress: with 4 layers the span is 0.25 and
            // layer 2 starts at 0.5.
            const float span = 1.0f / static_cast<float>(layers);
            if (!world->ReadInstances(file, static_cast<float>(i) * span, span))
                return Fail("*** error reading instances");
            if (!CheckKstSignature(file))
                return false;
        }
    }

    // Left to the end, so a load that fails earlier does not replace the map grid.
    if (InterfaceView* interface = TheWorldContext().GetInterfaceView())
        interface->CreateMapGrid(MapBitmapName(scenario).c_str());
    return true;
}

bool ReadKstFileAside(const char* name, bool campaign, ScenarioScript** scriptOut, int32_t& worldSize)
{
    // The shared parsers report loading progress, and this keeps those reports muted until the
    // function returns.
    MutedLoadingProgress muted;
    // Zero until the terrain section has been read. A failure after that point can leave the size
    // filled in, so only the return value tells success.
    worldSize = 0;
    const char* scenario = name ? name : "";
    LogLine("Reading KST file ", scenario, " aside");
    std::istringstream file(std::ios::binary);
    KstHead head;
    if (!scriptOut || !OpenKstFile(scenario, campaign, file) || !ReadKstHead(file, head))
        return false;
    KstTerrainSection section;
    bool named = false;
    // Here an unnamed section is a failure. No terrain is made: the size is looked up by the
    // quadrant file's path.
    if (!ReadKstTerrainSection(file, section, named) || !named ||
        !TerrainAtlas::ReadWorldSizeAside(section.quadrantPath.c_str(), worldSize) ||
        !CheckKstSignature(file))
        return Fail("*** couldn't read elevation layer!");
    if (!EnvironmentUsable(head.environment))
        return Fail("*** couldn't set up the day/night cycle");

    // Lives until the function returns, so the quake list is restored on every way out from here,
    // the failures included.
    TemplatesAside templates;
    LogLine("Reading KST templates...");
    // The templates are not kept, but they must be parsed to bring the stream to the script behind
    // them.
    if (!templates.Get().ReadTemplateList(file))
        return Fail("*** error reading templates");
    if (!CheckKstSignature(file))
        return false;
    if (!ReadScenarioScript(file, head.scriptValue, scriptOut))
        return Fail("*** error reading the script section");
    // The layers after the script are left unread, and the victory condition in the head is not
    // applied.
    return true;
}
