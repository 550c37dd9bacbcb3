// make_models <model folder> <texture folder>: writes the demo models into the model folder: a small stone
// building with a pointed roof as a ".sob" file, the avatar (a gold and violet double pyramid) as a ".sob"
// file, a creature-sized shape (a body and a head) as a ".3ds" file, and one model per unit, building and
// scenery kind of the demo; and the houses' footprint texture ("footprint.bmp", and "footprint.tga" with
// alpha for alpha-blended effects) and the unit models' textures into the texture folder. The building's
// walls use the demo texture "stone.bmp", which the game's material script describes.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys/FileSystem.h"
#include "tools/writers/DemoEffects.h"
#include "tools/writers/DemoUnits.h"
#include "tools/writers/ImageWriter.h"
#include "tools/writers/Model3dsWriter.h"
#include "tools/writers/SobWriter.h"

namespace
{
std::string In(const std::string& folder, const char* name)
{
    return folder.empty() ? name : folder + "\\" + name;
}

// The shapes below are described counter-clockwise seen from outside. The game draws a face whose corners
// run clockwise on the screen and culls the others (as its 3DS and text model readers turn theirs), so each
// model's faces are turned round as it is written.
tools::SobModel FacingOut(tools::SobModel model)
{
    for (tools::SobFace& face : model.faces)
    {
        std::swap(face.vertex[1], face.vertex[2]);
        std::swap(face.attribute[1], face.attribute[2]);
    }
    return model;
}

// A quad of four vertex indices (counter-clockwise seen from outside) as two faces with their own
// attribute records, mapped over the whole texture.
void AddQuad(tools::SobModel& model, std::array<uint32_t, 4> v, uint32_t material, uint32_t group)
{
    const auto first = static_cast<uint32_t>(model.attributes.size());
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (const auto& t : uv)
        model.attributes.push_back({t[0], t[1], {255, 255, 255}});
    const auto face = [&](int a, int b, int c)
    {
        tools::SobFace f;
        f.vertex = {v[a], v[b], v[c]};
        f.attribute = {first + a, first + b, first + c};
        f.group = group;
        f.material = material;
        model.faces.push_back(f);
    };
    face(0, 1, 2);
    face(0, 2, 3);
}

// A triangle whose vertices carry `colour`: models are drawn unlit, so an untextured face shows it.
void AddTriangle(tools::SobModel& model, std::array<uint32_t, 3> v, uint32_t material, uint32_t group,
                 std::array<int32_t, 3> colour)
{
    const auto first = static_cast<uint32_t>(model.attributes.size());
    const float uv[3][2] = {{0, 1}, {1, 1}, {0.5f, 0}};
    for (const auto& t : uv)
        model.attributes.push_back({t[0], t[1], colour});
    tools::SobFace f;
    f.vertex = v;
    f.attribute = {first, first + 1, first + 2};
    f.group = group;
    f.material = material;
    model.faces.push_back(f);
}

// A box standing on its centre (four walls of material and group 0) under a four-sided point `top`
// higher (the roof's faces in material and group `roof`, each side's vertices of its colour in
// `roofColours`): the vertices and the eight faces.
void AddPointedBox(tools::SobModel& model, float width, float depth, float height, float top, uint32_t roof,
                   const std::array<std::array<int32_t, 3>, 4>& roofColours)
{
    const float w = width * 0.5f;
    const float d = depth * 0.5f;
    const float h = height;
    model.vertices = {{-w, -d, 0}, {w, -d, 0}, {w, d, 0},  {-w, d, 0}, {-w, -d, h},
                      {w, -d, h},  {w, d, h},  {-w, d, h}, {0, 0, h + top}};
    AddQuad(model, {0, 1, 5, 4}, 0, 0);
    AddQuad(model, {1, 2, 6, 5}, 0, 0);
    AddQuad(model, {2, 3, 7, 6}, 0, 0);
    AddQuad(model, {3, 0, 4, 7}, 0, 0);
    const std::array<uint32_t, 3> sides[4] = {{4, 5, 8}, {5, 6, 8}, {6, 7, 8}, {7, 4, 8}};
    for (int i = 0; i < 4; ++i)
        AddTriangle(model, sides[i], roof, roof, roofColours[i]);
}

// Walls 8 x 8, 5 high, a roof rising to 8; z is up.
tools::SobModel Building()
{
    tools::SobModel model;
    model.meshName = "building";
    model.version = 1;
    tools::SobMaterial stone;
    stone.texture = "stone.bmp";
    stone.power = 5.0f;
    tools::SobMaterial roof;
    roof.diffuse = {150, 60, 40};
    roof.ambient = {60, 25, 15};
    roof.power = 20.0f;
    model.materials = {stone, roof};
    // Unlit, each side of the roof a shade of its own shows its shape.
    std::array<std::array<int32_t, 3>, 4> roofColours;
    const int32_t shades[4] = {100, 85, 70, 85};
    for (int side = 0; side < 4; ++side)
        for (int c = 0; c < 3; ++c)
            roofColours[side][c] = roof.diffuse[c] * shades[side] / 100;
    AddPointedBox(model, 8, 8, 5, 3, 1, roofColours);
    tools::SobGroup walls;
    walls.name = "walls";
    tools::SobGroup top;
    top.name = "roof";
    for (uint32_t f = 0; f < model.faces.size(); ++f)
        (f < 8 ? walls : top).faces.push_back(f);
    model.groups = {walls, top};
    return model;
}

// The avatar: a double pyramid 5 long, 2.4 wide and 2 high around its origin, the nose along +x; the
// upper faces gold, the lower violet.
tools::SobModel Avatar()
{
    tools::SobModel model;
    model.meshName = "avatar";
    model.version = 1;
    model.materials = {tools::SobMaterial{}};
    model.vertices = {{3, 0, 0}, {0, 1.2f, 0}, {-2, 0, 0}, {0, -1.2f, 0}, {0, 0, 1}, {0, 0, -1}};
    constexpr uint32_t kTop = 4;
    constexpr uint32_t kBottom = 5;
    const auto face = [&](std::array<uint32_t, 3> v, std::array<int32_t, 3> colour)
    {
        const auto first = static_cast<uint32_t>(model.attributes.size());
        for (int c = 0; c < 3; ++c)
            model.attributes.push_back({0.5f, 0.5f, colour});
        tools::SobFace f;
        f.vertex = v;
        f.attribute = {first, first + 1, first + 2};
        model.faces.push_back(f);
    };
    // The ring nose, left, tail, right runs counter-clockwise seen from above.
    for (uint32_t i = 0; i < 4; ++i)
    {
        const uint32_t a = i;
        const uint32_t b = (i + 1) % 4;
        face({a, b, kTop}, {240, 200, 60});
        face({b, a, kBottom}, {130, 70, 210});
    }
    tools::SobGroup body;
    body.name = "body";
    for (uint32_t f = 0; f < model.faces.size(); ++f)
        body.faces.push_back(f);
    model.groups = {body};
    return model;
}

// The houses' footprint: a dark square fading towards its edges; with `alpha` a 32-bit picture whose
// edges grow transparent.
tools::ImagePixels Footprint(bool alpha)
{
    constexpr int kSide = 32;
    tools::ImagePixels image;
    image.width = image.height = kSide;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const int edge = std::min(std::min(x, kSide - 1 - x), std::min(y, kSide - 1 - y));
            const int shade = std::min(40 + edge * 6, 110);
            image.bytes.insert(image.bytes.end(), {static_cast<uint8_t>(shade / 2),
                                                   static_cast<uint8_t>(shade * 2 / 3),
                                                   static_cast<uint8_t>(shade * 3 / 4)});
            if (alpha)
                image.bytes.push_back(static_cast<uint8_t>(std::min(edge * 24, 200)));
        }
    return image;
}

// A stretched diamond of a body, 1.6 long, and a smaller diamond of a head in front of it.
tools::Object3ds Diamond(const char* name, float cx, float length, float width, float height, float z,
                         const char* material)
{
    tools::Object3ds object;
    object.name = name;
    object.points = {{cx - length, 0, z}, {cx + length, 0, z}, {cx, -width, z},
                     {cx, width, z},      {cx, 0, z + height}, {cx, 0, z - height}};
    // Faces as the reader wants them once it has swapped the first two corners.
    const uint16_t top = 4;
    const uint16_t bottom = 5;
    const std::array<std::array<uint16_t, 2>, 4> ring = {{{1, 3}, {3, 0}, {0, 2}, {2, 1}}};
    for (const auto& edge : ring)
    {
        object.faces.push_back({edge[1], edge[0], top, 7});
        object.faces.push_back({edge[0], edge[1], bottom, 7});
    }
    for (const auto& p : object.points)
        object.texCoords.push_back({(p[0] - cx) / (2 * length) + 0.5f, (p[1] / (2 * width)) + 0.5f});
    tools::MaterialGroup3ds group;
    group.material = material;
    for (uint16_t f = 0; f < object.faces.size(); ++f)
        group.faces.push_back(f);
    object.groups = {group};
    object.matrix = std::array<float, 12>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    return object;
}

// A unit's or building's model: a box body under a four-sided point, textured with its own picture.
tools::SobModel UnitModel(const tools::DemoModel& shape)
{
    tools::SobModel model;
    model.meshName = shape.name;
    model.version = 1;
    tools::SobMaterial skin;
    skin.texture = std::string(shape.name) + ".bmp";
    skin.power = 10.0f;
    model.materials = {skin};
    // The point wears the body's picture, lightly shaded.
    const std::array<int32_t, 3> light{230, 230, 230};
    AddPointedBox(model, shape.width, shape.depth, shape.height, shape.top, 0, {light, light, light, light});
    tools::SobGroup body;
    body.name = shape.name;
    for (uint32_t f = 0; f < model.faces.size(); ++f)
        body.faces.push_back(f);
    model.groups = {body};
    return model;
}

// Its texture: the colour with darker bands, 32 x 32.
tools::ImagePixels UnitTexture(const tools::DemoModel& shape)
{
    tools::ImagePixels image;
    image.width = 32;
    image.height = 32;
    image.bytes.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            uint8_t* pixel = &image.bytes[(static_cast<std::size_t>(y) * image.width + x) * 3];
            const int shade = ((x / 4 + y / 4) % 2) ? 100 : 80;
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<uint8_t>(shape.colour[2 - c] * shade / 100);
        }
    return image;
}

tools::Scene3ds Creature()
{
    tools::Scene3ds scene;
    tools::Material3ds hide;
    hide.name = "Hide";
    hide.diffuse = {90, 140, 60};
    hide.ambient = {30, 50, 20};
    tools::Material3ds head;
    head.name = "Head";
    head.diffuse = {200, 170, 60};
    scene.materials = {hide, head};
    scene.objects = {Diamond("Body", 0.0f, 0.8f, 0.45f, 0.4f, 0.6f, "Hide"),
                     Diamond("Head", 1.0f, 0.3f, 0.25f, 0.25f, 0.9f, "Head")};
    scene.keyframer = true;
    return scene;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: make_models <model folder> <texture folder>\n");
        return 2;
    }
    const std::string models = argv[1];
    const std::string textures = argv[2];
    bool ok = tools::WriteSob(In(models, "building.sob"), FacingOut(Building())) &&
              tools::WriteSob(In(models, "avatar.sob"), FacingOut(Avatar())) &&
              tools::WriteBmp24(In(textures, "footprint.bmp"), Footprint(false)) &&
              tools::WriteTga32(In(textures, "footprint.tga"), Footprint(true)) &&
              tools::WriteModel3ds(In(models, "creature.3ds"), Creature());
    for (const tools::DemoModel& shape : tools::DemoUnitModels())
        ok = ok && tools::WriteSob(In(models, (std::string(shape.name) + ".sob").c_str()), FacingOut(UnitModel(shape))) &&
             tools::WriteBmp24(In(textures, (std::string(shape.name) + ".bmp").c_str()), UnitTexture(shape));
    // The shots' and gibs' models, in folders of their own; their textures with the others.
    for (const tools::EffectModel& effect : tools::EffectModels())
    {
        const std::string folder = In(models, effect.folder);
        ok = ok && platform::CreateDirectory(folder) &&
             tools::WriteSob(In(folder, (std::string(effect.shape.name) + ".sob").c_str()),
                             FacingOut(UnitModel(effect.shape))) &&
             tools::WriteBmp24(In(textures, (std::string(effect.shape.name) + ".bmp").c_str()),
                               UnitTexture(effect.shape));
    }
    if (!ok)
    {
        std::fprintf(stderr, "make_models: cannot write the models into %s\n", models.c_str());
        return 1;
    }
    return 0;
}
