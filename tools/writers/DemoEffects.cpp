/*
 * Paints the sprite sheets for the game's visual effects and builds the template records of the
 * effects and shots that go with them. One table of sheets drives the painted image files, the
 * list of sheet names and the material blocks, so a row added there reaches all three under the
 * same name. Templates are built separately, as byte strings whose fields are told apart by
 * position alone. They point to one another by name: a shot carries the name of the effect to
 * start where it hits, so renaming an effect means changing the shots that mention it.
 */
#include "tools/writers/DemoEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/writers/ImageWriter.h"
#include "tools/writers/ThingRecordWriters.h"
#include "tools/writers/UnitRecordWriters.h"

namespace tools
{
namespace
{
constexpr int kSheetSize = 64;
// The bits combine to 0xB9; Shot is what sets them, while plain effects keep the record's default
// collision type.
constexpr uint32_t kProjectileCollision = 0x1 | 0x8 | 0x10 | 0x20 | 0x80;

// The look of one sheet: frames, colour, shape.
enum class Shape
{
    Blast,  // a ball that swells and fades over the frames
    Ring,   // a ring that widens over the frames
    Dot,    // a soft round spark
    Star,   // a four-pointed star
    Splat,  // an irregular stain
};

// Columns times rows is the number of animation frames. The name has no extension, because it
// serves as the base of both image files and as the material's name. The colour is the one reached
// at full coverage; thinner parts are painted darker.
struct Sheet
{
    const char* name;
    int columns;
    int rows;
    Shape shape;
    uint8_t r, g, b;
};

const std::vector<Sheet>& Sheets()
{
    // Built on the first call and kept for the life of the program, so references to it stay
    // valid. The names and material blocks come out in this order.
    static const std::vector<Sheet> sheets = {
        {"explosion_anim", 3, 3, Shape::Blast, 255, 150, 40},
        {"green_blast_anim", 3, 3, Shape::Blast, 80, 255, 90},
        {"blue_blast_anim", 3, 3, Shape::Blast, 80, 140, 255},
        {"red_blast_anim", 3, 3, Shape::Blast, 255, 60, 50},
        {"yellow_blast_anim", 3, 3, Shape::Blast, 255, 235, 70},
        {"smoke_grey_anim", 3, 3, Shape::Blast, 150, 150, 150},
        {"smoke_red_anim", 3, 3, Shape::Blast, 170, 60, 40},
        {"acid_blob_anim", 3, 3, Shape::Blast, 170, 255, 40},
        {"energy_ball_anim", 3, 3, Shape::Blast, 220, 140, 255},
        {"light_ball_b", 3, 3, Shape::Blast, 150, 210, 255},
        {"blip_anim", 3, 3, Shape::Dot, 120, 255, 255},
        {"lghtng_base_anim", 2, 2, Shape::Blast, 200, 230, 255},
        {"ring_blast_anim", 3, 3, Shape::Ring, 200, 220, 255},
        {"green_ring_anim", 4, 2, Shape::Ring, 80, 255, 90},
        {"blue_ring_anim", 4, 2, Shape::Ring, 80, 140, 255},
        {"red_ring_anim", 4, 2, Shape::Ring, 255, 60, 50},
        {"suck_ring", 1, 1, Shape::Ring, 210, 120, 255},
        {"green_particles", 1, 1, Shape::Dot, 80, 255, 90},
        {"blue_particles", 1, 1, Shape::Dot, 80, 140, 255},
        {"red_particles", 1, 1, Shape::Dot, 255, 60, 50},
        {"white_particles", 1, 1, Shape::Dot, 255, 255, 255},
        {"napalm_head", 1, 1, Shape::Dot, 255, 170, 40},
        {"light_star", 1, 1, Shape::Star, 255, 255, 220},
        {"army1_particle", 1, 1, Shape::Dot, 255, 220, 60},
        {"army2_particle", 1, 1, Shape::Dot, 60, 160, 255},
        {"army3_particle", 1, 1, Shape::Dot, 255, 70, 70},
        {"army4_particle", 1, 1, Shape::Dot, 90, 255, 120},
        {"army1ring", 1, 1, Shape::Ring, 255, 220, 60},
        {"army2ring", 1, 1, Shape::Ring, 60, 160, 255},
        {"army3ring", 1, 1, Shape::Ring, 255, 70, 70},
        {"army4ring", 1, 1, Shape::Ring, 90, 255, 120},
        {"green_blood", 1, 1, Shape::Splat, 40, 150, 40},
        {"blue_blood", 1, 1, Shape::Splat, 40, 60, 160},
        {"red_blood", 1, 1, Shape::Splat, 140, 20, 20},
        {"scorch", 1, 1, Shape::Splat, 40, 35, 30},
    };
    return sheets;
}

// Coverage 0..1 of a point (u, v in -1..1 about the cell's middle) in frame `f` of `n`.
float Coverage(Shape shape, float u, float v, int f, int n)
{
    // Measured from the cell's middle: about 1 at the middle of a side and 1.41 in a corner.
    const float d = std::sqrt(u * u + v * v);
    // Progress through the animation, 0 at the first frame and 1 at the last: frame 4 of 9 gives
    // 0.5. A sheet of one frame is drawn half-way, which also avoids dividing by zero.
    const float t = n > 1 ? static_cast<float>(f) / static_cast<float>(n - 1) : 0.5f;
    switch (shape)
    {
    case Shape::Blast:
    {
        // The ball grows from 0.35 to 0.95 of the half cell, so it stays inside its own frame.
        const float radius = 0.35f + 0.6f * t;
        // The middle falls from 1.2 in the first frame, which Paint clamps, to 0.6 in the last.
        // The added 0.2 leaves a visible rim in the alpha image; in the colour-keyed one, anything
        // under 0.25 is cut away, so the ball looks slightly smaller there.
        return d < radius ? (1.0f - d / radius) * (1.0f - 0.6f * t) + 0.2f : 0.0f;
    }
    case Shape::Ring:
    {
        // The band's middle line moves from 0.3 to 0.9; a sheet of one frame gets 0.6. Coverage is
        // 1 on that line and fades to 0 at 0.15 to either side.
        const float radius = 0.3f + 0.6f * t;
        const float width = 0.15f;
        return std::fabs(d - radius) < width ? 1.0f - std::fabs(d - radius) / width : 0.0f;
    }
    case Shape::Dot: return d < 0.8f ? 1.0f - d / 0.8f : 0.0f;
    case Shape::Star:
    {
        // The distance to the nearer axis, which makes the four arms. At (0.5, 0.05) it is 0.05,
        // so the point is on an arm with coverage of about 0.44; at (0.5, 0.5) it is 0.5 and the
        // point is empty. The small disc of radius 0.3 fills the corners between the arms.
        const float arm = std::min(std::fabs(u), std::fabs(v));
        return d < 0.9f && arm < 0.12f ? 1.0f - d / 0.9f : (d < 0.3f ? 1.0f - d / 0.3f : 0.0f);
    }
    case Shape::Splat:
    {
        // The edge swings between 0.4 and 0.8 five times around the circle, giving a stain with
        // five lobes.
        const float wobble = 0.6f + 0.2f * std::sin(5.0f * std::atan2(v, u));
        return d < wobble ? 0.9f : 0.0f;
    }
    }
    return 0.0f;
}

// Gives four bytes a pixel (blue, green, red, alpha) or three (blue, green, red), row by row from
// y = 0. The caller has to pass the result to the writer of the same depth.
ImagePixels Paint(const Sheet& sheet, bool alpha)
{
    ImagePixels image;
    image.width = image.height = kSheetSize;
    const int frames = sheet.columns * sheet.rows;
    for (int y = 0; y < kSheetSize; ++y)
    {
        for (int x = 0; x < kSheetSize; ++x)
        {
            // Whole-number division finds the cell even where the sheet does not divide evenly:
            // with three columns, x 0 to 21 fall in column 0, 22 to 42 in column 1 and 43 to 63 in
            // column 2.
            const int c = std::min(x * sheet.columns / kSheetSize, sheet.columns - 1);
            const int r = std::min(y * sheet.rows / kSheetSize, sheet.rows - 1);
            const float cellW = static_cast<float>(kSheetSize) / static_cast<float>(sheet.columns);
            const float cellH = static_cast<float>(kSheetSize) / static_cast<float>(sheet.rows);
            // Samples at the pixel's centre and maps the cell to -1..1. With three columns a cell
            // is 21.33 pixels wide, so x = 22 gives about -0.89 in column 1, while x = 21 lands
            // just past 1 in column 0.
            const float u = ((static_cast<float>(x) + 0.5f - c * cellW) / cellW) * 2.0f - 1.0f;
            const float v = ((static_cast<float>(y) + 0.5f - r * cellH) / cellH) * 2.0f - 1.0f;
            // Frames are numbered along each row, then down. The clamp matters because a blast's
            // centre exceeds 1, and 255 times that would not fit the alpha byte.
            const float k =
                std::clamp(Coverage(sheet.shape, u, v, r * sheet.columns + c, frames), 0.0f, 1.0f);
            // Goes from half the sheet's colour at no coverage to all of it at full coverage: a
            // channel of 200 becomes 150 at k = 0.5.
            const auto shade = [k](uint8_t channel)
            { return static_cast<uint8_t>(channel * (0.5f + 0.5f * k)); };
            // The alpha image keeps soft edges. The other can only show or hide a pixel, so thin
            // coverage becomes magenta, the key colour that EffectSheetBlocks names. No colour in
            // the table has zero green, so a painted pixel cannot turn into the key by accident.
            if (alpha)
                image.bytes.insert(image.bytes.end(), {shade(sheet.b), shade(sheet.g), shade(sheet.r),
                                                       static_cast<uint8_t>(255 * k)});
            else if (k < 0.25f)
                image.bytes.insert(image.bytes.end(), {255, 0, 255});
            else
                image.bytes.insert(image.bytes.end(), {shade(sheet.b), shade(sheet.g), shade(sheet.r)});
        }
    }
    return image;
}

std::string Join(std::string_view folder, const std::string& file)
{
    // An empty folder gives the bare file name; adding the separator anyway would point to the
    // root of the drive.
    return folder.empty() ? file : std::string(folder) + "\\" + file;
}

// GameThing part of an effect: nothing to collide with, a resource type that the late pass draws.
GameThingRecord EffectThing(float duration)
{
    GameThingRecord thing;
    thing.rsrcType = 2;
    thing.duration = duration;
    return thing;
}

VObjectRecord EffectVisual()
{
    VObjectRecord visual;
    visual.curHitPoints = -57;
    visual.totalHitPoints = 1;
    // No model parts by default; Shot raises this to 1 when it is given an animated model.
    visual.numRsrc = 0;
    return visual;
}

KstTemplate Effect(const char* name, const char* className, float duration, const std::string& own = {})
{
    std::string record = VisualRecordBytes(EffectThing(duration), EffectVisual());
    AppendName32(record, "");  // no sound of its own
    return {name, className, record + own};
}

// The appends below set the record's layout: visual part, mover part, impact name, damage, area
// radius, a fixed zero, motion type, damage type. Nothing labels the fields, so moving or dropping
// one shifts all that follow.
KstTemplate Shot(const char* name, const char* className, float speed, const char* impact, int32_t damage,
                 float areaRadius, int32_t motionType, int32_t damageType, const char* animatedModel = nullptr)
{
    GameThingRecord thing = EffectThing(6.0f);
    thing.collisionType = kProjectileCollision;
    thing.collisionRadius = 4.0f;
    VObjectRecord visual = EffectVisual();
    if (animatedModel)
    {
        // "<folder>\<model>" of the animated models (tools/writers/DemoCreatures), one part.
        thing.rsrcType = 4;
        // The same word serves as folder and model name, so this works only for creatures whose
        // directory equals their name, as with "lightning".
        thing.rsrcName = std::string(animatedModel) + "\\" + animatedModel;
        visual.numRsrc = 1;
        visual.motionModelName = animatedModel;
    }
    std::string record = VisualRecordBytes(thing, visual);
    MoverRecord mover;
    mover.maxSpeed = speed;
    record += MoverRecordBytes(mover);
    AppendName32(record, impact);
    AppendI32(record, damage);
    AppendF32(record, areaRadius);
    AppendI32(record, 0);
    AppendI32(record, motionType);
    AppendI32(record, damageType);
    return {name, className, record};
}
}  // namespace

std::vector<KstTemplate> DemoEffectTemplates()
{
    std::vector<KstTemplate> templates = {
        Effect("Explosion1", "Explosion1", 0.7f),
        Effect("AnimaBurst", "AnimaBurst", 0.0f),
        Effect("FountainSpray", "FountainSpray", 0.0f),
        Effect("Debris", "Debris", 0.0f),
        Effect("Zots", "Zots", 0.0f),
        Effect("Halo", "Halo", 0.0f),
        Effect("Gibs", "Gibs", 6.0f),
        Effect("BloodyBits", "BloodyBits", 1.2f),
        Effect("AcidExplosion", "AcidExplosion", 0.5f),
        Effect("EnergyBallExplosion", "EnergyBallExplosion", 2.0f),
        Effect("Lightning2Explosion", "Lightning2Explosion", 1.0f),
        Shot("Fireball", "Fireball", 250.0f, "Explosion1", 30, 40.0f, 0, 2),
        Shot("AcidBlob", "AcidBlob", 200.0f, "AcidExplosion", 25, 0.0f, 3, 7),
        Shot("EnergyBall", "EnergyBall", 300.0f, "EnergyBallExplosion", 20, 0.0f, 0, 5),
        Shot("EnergySpiral", "EnergySpiral", 300.0f, "", 0, 0.0f, 0, 5),
        Shot("PlasmaBall", "PlasmaBall", 220.0f, "Explosion1", 40, 30.0f, 0, 5),
        Shot("LaserBolt", "LaserBolt", 400.0f, "", 20, 0.0f, 0, 4),
        Shot("Missile", "Missile", 300.0f, "Explosion1", 50, 50.0f, 0, 2),
        Shot("Lightning2", "Lightning2", 500.0f, "Lightning2Explosion", 30, 0.0f, 0, 6),
        // The bolt stands at its shooter's muzzle and plays its model's motion toward the target.
        Shot("Lightning", "Lightning", 0.0f, "", 20, 0.0f, 6, 6, "lightning"),
        Shot("Vulcan", "Vulcan", 0.0f, "", 5, 0.0f, 1, 1),
        Shot("SuckRay", "SuckRay", 0.0f, "", 5, 0.0f, 1, 8),
        Shot("EnergyBeam", "EnergyBeam", 350.0f, "", 15, 0.0f, 0, 5),
    };
    // The body a creature leaves: it flattens over ten seconds and leaves a green crystal.
    GameThingRecord bodyThing;
    bodyThing.duration = 10.0f;
    // Differs from the type EffectThing sets, and the name that follows is filled in, so this
    // record is put together here instead of through Effect.
    bodyThing.rsrcType = 3;
    std::string body = VisualRecordBytes(bodyThing, EffectVisual());
    AppendName32(body, "GreenCrystal");
    templates.push_back({"DyingBody", "DyingThing", body});
    // The seed a working creature spits at a building site: the building rises where it lands.
    templates.push_back(Shot("BuildingProj", "BuildingProj", 200.0f, "", 0, 0.0f, 3, 0));
    return templates;
}

std::vector<std::string> EffectSheetNames()
{
    std::vector<std::string> names;
    for (const Sheet& sheet : Sheets())
        names.emplace_back(sheet.name);
    return names;
}

// Stops at the first file that cannot be written and returns false; files already written stay in
// place.
bool WriteEffectSheets(std::string_view folder)
{
    for (const Sheet& sheet : Sheets())
    {
        const std::string base = sheet.name;
        if (!WriteTga32(Join(folder, base + ".tga"), Paint(sheet, true)) ||
            !WriteBmp24(Join(folder, base + ".bmp"), Paint(sheet, false)))
            return false;
    }
    return true;
}

// Pass true for blocks used with the TGA sheets and false for the BMP ones: the first sets a
// texture format with alpha, the second the magenta key that Paint fills empty pixels with.
std::vector<MaterialBlock> EffectSheetBlocks(bool alpha)
{
    std::vector<MaterialBlock> blocks;
    for (const Sheet& sheet : Sheets())
    {
        MaterialBlock block;
        block.name = sheet.name;
        block.illuminate = 1.0f;
        if (alpha)
            block.textureFormat = {{0, 4, 4, 4, 4}};
        else
            block.colorKey = {{255, 0, 255}};
        blocks.push_back(block);
    }
    return blocks;
}

// Each entry pairs a folder with a model's name, measures and colour. The four chunks share the
// same measures and differ in name and colour, so a change of size has to be made in each row.
const std::vector<EffectModel>& EffectModels()
{
    // Shots point along x: long and low.
    static const std::vector<EffectModel> models = {
        {"weapons", {"missile", 16.0f, 3.0f, 3.0f, 1.5f, {200, 200, 210}}},
        {"weapons", {"laserbolt", 12.0f, 1.5f, 1.5f, 0.5f, {90, 160, 255}}},
        {"gibs", {"greenchunk", 5.0f, 4.0f, 3.0f, 2.0f, {60, 160, 50}}},
        {"gibs", {"bluechunk", 5.0f, 4.0f, 3.0f, 2.0f, {50, 80, 170}}},
        {"gibs", {"redchunk", 5.0f, 4.0f, 3.0f, 2.0f, {160, 40, 30}}},
        {"gibs", {"humanchunk", 5.0f, 4.0f, 3.0f, 2.0f, {190, 140, 110}}},
    };
    return models;
}

// Bare file names, with no folder in front.
std::vector<std::string> EffectCueFiles()
{
    return {"napalmshotlnch.wav", "eballshotlnch.wav", "plasmalnch.wav",  "missilelnch.wav", "laserlnch.wav",
            "lightshotlnch.wav",  "asuckraylnch.wav",  "beamshotchg.wav", "vulcanstdy.wav",  "vulcanend.wav"};
}
}  // namespace tools
