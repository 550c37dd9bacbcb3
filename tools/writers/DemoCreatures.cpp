#include "tools/writers/DemoCreatures.h"

#include <cmath>
#include <map>
#include <string>

#include "platform/sys/FileSystem.h"

namespace tools
{
namespace
{
constexpr float kDegrees = 3.14159265f / 180.0f;

struct V
{
    float x, y, z;
};

V operator+(V a, V b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// Quaternions in the game's axes (x, y, z, w), Hamilton product: a * b turns by b, then by a.
struct Q
{
    float x = 0, y = 0, z = 0, w = 1;
};

Q Mul(Q a, Q b)
{
    return {b.w * a.x + a.w * b.x + (a.y * b.z - a.z * b.y), b.w * a.y + a.w * b.y + (a.z * b.x - a.x * b.z),
            b.w * a.z + a.w * b.z + (a.x * b.y - a.y * b.x), a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Q Conj(Q q)
{
    return {-q.x, -q.y, -q.z, q.w};
}

// A turn of `degrees` about axis 'x', 'y' or 'z'.
Q Turn(char axis, float degrees)
{
    const float s = std::sin(degrees * kDegrees / 2);
    const float c = std::cos(degrees * kDegrees / 2);
    return {axis == 'x' ? s : 0.0f, axis == 'y' ? s : 0.0f, axis == 'z' ? s : 0.0f, c};
}

// The files keep y turned over (axis mode 1): points (x, -y, z); a rotation's vector part is turned
// over and negated when read, so it is written as (-x, y, -z).
Float3 FilePoint(V p)
{
    return {p.x, -p.y, p.z};
}

Float4 FileRotation(Q q)
{
    return {-q.x, q.y, -q.z, q.w};
}

struct BoneDef
{
    std::string name;
    std::string parent;  // empty for the root
    V offset;            // from the parent (the root: its place)
};

struct Box
{
    std::string bone;
    V center;
    V half;
    Float3 color;
};

// A key: where the root stands and how far each named bone is turned.
struct Key
{
    int frame;
    V root;
    std::map<std::string, Q> turns;
};

struct Shape
{
    std::vector<BoneDef> bones;
    std::vector<Box> boxes;
};

PozBone* FindBone(PozBone& bone, const std::string& name)
{
    if (bone.name == name)
        return &bone;
    for (PozBone& child : bone.children)
    {
        if (PozBone* found = FindBone(child, name))
            return found;
    }
    return nullptr;
}

PozModel ModelOf(const Shape& shape)
{
    PozModel model;
    for (const BoneDef& def : shape.bones)
    {
        PozBone bone;
        bone.name = def.name;
        bone.position = FilePoint(def.offset);
        if (def.parent.empty())
            model.root = bone;
        else
            FindBone(*model.root, def.parent)->children.push_back(bone);
    }
    PozMesh mesh;
    mesh.name = "body";
    PozFaceGroup group;
    std::map<std::string, PozBinding> bindings;
    for (const Box& box : shape.boxes)
    {
        // Six sides, four corners each, counter-clockwise seen from outside.
        const V n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (const V& normal : n)
        {
            // Two directions across the side, so that u x v points out.
            V u = normal.x != 0 ? V{0, normal.x, 0} : normal.y != 0 ? V{0, 0, normal.y} : V{normal.z, 0, 0};
            V v = normal.x != 0 ? V{0, 0, 1} : normal.y != 0 ? V{1, 0, 0} : V{0, 1, 0};
            const int first = static_cast<int>(mesh.vertices.size());
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            // A shade per side, so the boxes read as solid.
            const float shade = normal.z > 0 ? 1.0f : normal.z < 0 ? 0.45f : normal.x != 0 ? 0.85f : 0.7f;
            for (const auto& c : corners)
            {
                const V p{box.center.x + box.half.x * (normal.x + c[0] * u.x + c[1] * v.x),
                          box.center.y + box.half.y * (normal.y + c[0] * u.y + c[1] * v.y),
                          box.center.z + box.half.z * (normal.z + c[0] * u.z + c[1] * v.z)};
                mesh.vertices.push_back(FilePoint(p));
                PozAttribute a;
                a.normal = FilePoint(normal);
                a.u = (c[0] + 1) / 2;
                a.v = (c[1] + 1) / 2;
                a.color = {box.color[0] * shade, box.color[1] * shade, box.color[2] * shade};
                mesh.attributes.push_back(a);
                bindings[box.bone].bone = box.bone;
                bindings[box.bone].vertices.push_back(static_cast<int32_t>(mesh.vertices.size() - 1));
            }
            group.faces.push_back({{first, first + 1, first + 2}, {first, first + 1, first + 2}});
            group.faces.push_back({{first, first + 2, first + 3}, {first, first + 2, first + 3}});
        }
    }
    mesh.faceGroups.push_back(group);
    for (auto& [name, binding] : bindings)
        mesh.bindings.push_back(binding);
    model.meshes.push_back(mesh);
    return model;
}

MotMotion MotionOf(const std::string& name, int lastFrame, const Shape& shape, const std::vector<Key>& keys)
{
    MotMotion motion;
    motion.name = name;
    motion.lastFrame = lastFrame;
    for (const BoneDef& def : shape.bones)
    {
        MotController c;
        c.bone = def.name;
        Q previous;
        for (const Key& key : keys)
        {
            if (def.parent.empty())
                c.positions.push_back({key.frame, FilePoint(key.root)});
            const auto found = key.turns.find(def.name);
            const Q turned = found == key.turns.end() ? Q{} : found->second;
            // Each key is written relative to the one before.
            c.rotations.push_back({key.frame, FileRotation(Mul(turned, Conj(previous)))});
            previous = turned;
        }
        motion.controllers.push_back(c);
    }
    return motion;
}

std::vector<DemoMotion> MotionsOf(const std::string& name, const Shape& shape, V stand,
                                  const std::vector<std::string>& legsA,
                                  const std::vector<std::string>& legsB, char legAxis,
                                  const std::string& head, float unit = 1.0f)
{
    const auto swing = [&](float degrees)
    {
        std::map<std::string, Q> turns;
        for (const std::string& leg : legsA)
            turns[leg] = Turn(legAxis, degrees);
        for (const std::string& leg : legsB)
            turns[leg] = Turn(legAxis, -degrees);
        return turns;
    };
    // `unit` is the model's size: the root's bob and lunges grow with it.
    const V bob = stand + V{0, 0, 0.12f * unit};
    const std::string root = shape.bones.front().name;

    std::vector<DemoMotion> motions;
    motions.push_back({0,
                       MotionOf(name + "run", 12, shape,
                                {{0, stand, swing(0)},
                                 {3, bob, swing(40)},
                                 {6, stand, swing(0)},
                                 {9, bob, swing(-40)},
                                 {12, stand, swing(0)}}),
                       -1, -1});
    motions.push_back({1,
                       MotionOf(name + "walk", 20, shape,
                                {{0, stand, swing(0)},
                                 {5, bob, swing(25)},
                                 {10, stand, swing(0)},
                                 {15, bob, swing(-25)},
                                 {20, stand, swing(0)}}),
                       -1, -1});
    motions.push_back(
        {2,
         MotionOf(name + "attack", 20, shape,
                  {{0, stand, {}},
                   {6, stand + V{-0.3f * unit, 0, 0}, {{root, Turn('y', -15)}, {head, Turn('y', -25)}}},
                   {10, stand + V{0.6f * unit, 0, 0}, {{root, Turn('y', 25)}, {head, Turn('y', 35)}}},
                   {20, stand, {}}}),
         10, -1});
    // The second attack swings the head alone; work and eating bow to the ground. Each has its trigger
    // where the blow lands, the seed leaves or the bite is taken.
    motions.push_back({3,
                       MotionOf(name + "attack2", 16, shape,
                                {{0, stand, {}},
                                 {5, stand, {{head, Turn('z', 30)}}},
                                 {8, stand + V{0.4f * unit, 0, 0}, {{head, Turn('z', -30)}}},
                                 {16, stand, {}}}),
                       8, -1});
    motions.push_back(
        {11,
         MotionOf(name + "work", 24, shape,
                  {{0, stand, {}},
                   {10, stand, {{root, Turn('y', 20)}, {head, Turn('y', 30)}}},
                   {14, stand + V{0.3f * unit, 0, 0}, {{root, Turn('y', -10)}, {head, Turn('y', -20)}}},
                   {24, stand, {}}}),
         14, -1});
    motions.push_back({12,
                       MotionOf(name + "eat", 24, shape,
                                {{0, stand, {}},
                                 {8, stand, {{head, Turn('y', 40)}}},
                                 {12, stand, {{head, Turn('y', 20)}}},
                                 {16, stand, {{head, Turn('y', 40)}}},
                                 {24, stand, {}}}),
                       12, -1});
    motions.push_back({4,
                       MotionOf(name + "idle", 40, shape,
                                {{0, stand, {}},
                                 {10, stand, {{head, Turn('z', 25)}}},
                                 {20, stand, {}},
                                 {30, stand, {{head, Turn('z', -25)}}},
                                 {40, stand, {}}}),
                       -1, -1});
    std::map<std::string, Q> fallen = swing(35);
    fallen[root] = Turn('x', 85);
    motions.push_back({8,
                       MotionOf(name + "die", 30, shape,
                                {{0, stand, {}},
                                 {20, V{stand.x, stand.y, stand.z * 0.6f}, fallen},
                                 {30, V{stand.x, stand.y, stand.z * 0.6f}, fallen}}),
                       -1, -1});
    return motions;
}

// The shape `k` times as large: the shapes below are drawn at one unit a step and built at the size the
// game draws them.
Shape Scaled(Shape s, float k)
{
    for (BoneDef& bone : s.bones)
        bone.offset = {bone.offset.x * k, bone.offset.y * k, bone.offset.z * k};
    for (Box& box : s.boxes)
    {
        box.center = {box.center.x * k, box.center.y * k, box.center.z * k};
        box.half = {box.half.x * k, box.half.y * k, box.half.z * k};
    }
    return s;
}

// Sizes the game draws them at (about its static models' boxes).
constexpr float kCrawlerScale = 8.0f;
constexpr float kStriderScale = 10.0f;
constexpr float kFloaterScale = 5.0f;

DemoCreature Crawler()
{
    Shape s;
    s.bones = {{"body", "", {0, 0, 1.2f}},
               {"head", "body", {1.6f, 0, 0.3f}},
               {"legfl", "body", {1.0f, 0.8f, -0.2f}},
               {"legfr", "body", {1.0f, -0.8f, -0.2f}},
               {"legbl", "body", {-1.0f, 0.8f, -0.2f}},
               {"legbr", "body", {-1.0f, -0.8f, -0.2f}}};
    const Float3 hide{0.55f, 0.35f, 0.2f};
    const Float3 dark{0.3f, 0.2f, 0.1f};
    s.boxes = {{"body", {0, 0, 1.3f}, {1.5f, 0.9f, 0.45f}, hide},
               {"head", {1.9f, 0, 1.5f}, {0.45f, 0.45f, 0.4f}, {0.85f, 0.55f, 0.3f}},
               {"legfl", {1.0f, 0.8f, 0.5f}, {0.15f, 0.15f, 0.5f}, dark},
               {"legfr", {1.0f, -0.8f, 0.5f}, {0.15f, 0.15f, 0.5f}, dark},
               {"legbl", {-1.0f, 0.8f, 0.5f}, {0.15f, 0.15f, 0.5f}, dark},
               {"legbr", {-1.0f, -0.8f, 0.5f}, {0.15f, 0.15f, 0.5f}, dark}};
    const float k = kCrawlerScale;
    s = Scaled(s, k);
    DemoCreature c{"crawler", "crawler", ModelOf(s), {}};
    c.motions =
        MotionsOf("crawler", s, {0, 0, 1.2f * k}, {"legfl", "legbr"}, {"legfr", "legbl"}, 'y', "head", k);
    return c;
}

DemoCreature Strider()
{
    Shape s;
    s.bones = {{"body", "", {0, 0, 3.2f}},
               {"head", "body", {1.0f, 0, 0.6f}},
               {"legl", "body", {0, 0.6f, -0.3f}},
               {"legr", "body", {0, -0.6f, -0.3f}}};
    const Float3 skin{0.3f, 0.6f, 0.3f};
    s.boxes = {{"body", {0, 0, 3.3f}, {1.0f, 0.7f, 0.6f}, skin},
               {"head", {1.2f, 0, 3.9f}, {0.4f, 0.35f, 0.35f}, {0.5f, 0.8f, 0.4f}},
               {"legl", {0, 0.6f, 1.45f}, {0.2f, 0.2f, 1.45f}, {0.2f, 0.35f, 0.2f}},
               {"legr", {0, -0.6f, 1.45f}, {0.2f, 0.2f, 1.45f}, {0.2f, 0.35f, 0.2f}}};
    const float k = kStriderScale;
    s = Scaled(s, k);
    DemoCreature c{"strider", "strider", ModelOf(s), {}};
    c.motions = MotionsOf("strider", s, {0, 0, 3.2f * k}, {"legl"}, {"legr"}, 'y', "head", k);
    return c;
}

DemoCreature Floater()
{
    Shape s;
    s.bones = {{"body", "", {0, 0, 3.0f}},
               {"eye", "body", {1.1f, 0, 0.2f}},
               {"finl", "body", {0, 0.9f, 0}},
               {"finr", "body", {0, -0.9f, 0}}};
    const Float3 skin{0.35f, 0.4f, 0.8f};
    s.boxes = {{"body", {0, 0, 3.0f}, {1.1f, 0.9f, 0.8f}, skin},
               {"eye", {1.15f, 0, 3.2f}, {0.15f, 0.4f, 0.2f}, {0.95f, 0.95f, 0.9f}},
               {"finl", {0, 1.8f, 3.0f}, {0.6f, 0.9f, 0.08f}, {0.5f, 0.55f, 0.9f}},
               {"finr", {0, -1.8f, 3.0f}, {0.6f, 0.9f, 0.08f}, {0.5f, 0.55f, 0.9f}}};
    const float k = kFloaterScale;
    s = Scaled(s, k);
    DemoCreature c{"floater", "floater", ModelOf(s), {}};
    // The fins flap about the body's length together, one up as the other goes down the other way.
    c.motions = MotionsOf("floater", s, {0, 0, 3.0f * k}, {"finl"}, {"finr"}, 'x', "eye", k);
    return c;
}

// The worker, at the size the game draws it: a squat body on two short legs and a big head that bites
// crystals and spits seeds. Its motions are those of the others, so it walks, strikes, works and eats
// with triggers.
DemoCreature Worker()
{
    Shape s;
    s.bones = {{"body", "", {0, 0, 8.0f}},
               {"head", "body", {7.0f, 0, 4.0f}},
               {"legl", "body", {0, 4.0f, -3.0f}},
               {"legr", "body", {0, -4.0f, -3.0f}}};
    const Float3 skin{0.67f, 0.24f, 0.16f};
    const Float3 dark{0.4f, 0.14f, 0.1f};
    s.boxes = {{"body", {0, 0, 10.0f}, {8.0f, 6.0f, 5.0f}, skin},
               {"head", {11.0f, 0, 14.0f}, {4.0f, 3.5f, 3.5f}, {0.8f, 0.4f, 0.25f}},
               {"legl", {0, 4.0f, 2.5f}, {1.5f, 1.5f, 2.5f}, dark},
               {"legr", {0, -4.0f, 2.5f}, {1.5f, 1.5f, 2.5f}, dark}};
    DemoCreature c{"aaa", "aaa", ModelOf(s), {}};
    c.motions = MotionsOf("aaa", s, {0, 0, 8.0f}, {"legl"}, {"legr"}, 'y', "head", 6.0f);
    return c;
}

// The lightning bolt: five bright segments in a chain along x, a hundred units from its root; its one
// motion "lightning" throws the segments from side to side as it plays.
DemoCreature Lightning()
{
    Shape s;
    const Float3 glow{0.85f, 0.92f, 1.0f};
    s.bones.push_back({"bolt0", "", {0, 0, 0}});
    for (int i = 1; i < 5; ++i)
        s.bones.push_back({"bolt" + std::to_string(i), "bolt" + std::to_string(i - 1), {20.0f, 0, 0}});
    for (int i = 0; i < 5; ++i)
        s.boxes.push_back({"bolt" + std::to_string(i), {20.0f * i + 10.0f, 0, 0}, {10.0f, 0.5f, 0.5f}, glow});
    const auto zigzag = [](float degrees)
    {
        std::map<std::string, Q> turns;
        for (int i = 0; i < 5; ++i)
            turns["bolt" + std::to_string(i)] = Turn(i % 2 ? 'z' : 'y', i % 2 ? -degrees : degrees);
        return turns;
    };
    DemoCreature c{"lightning", "lightning", ModelOf(s), {}};
    c.motions.push_back({0,
                         MotionOf("lightning", 14, s,
                                  {{0, {0, 0, 0}, zigzag(20)},
                                   {4, {0, 0, 0}, zigzag(-25)},
                                   {8, {0, 0, 0}, zigzag(22)},
                                   {11, {0, 0, 0}, zigzag(-15)},
                                   {14, {0, 0, 0}, zigzag(10)}}),
                         -1, -1});
    return c;
}
// A building stands still: its one motion, the rise (10), holds every bone at rest, so that the bones the
// game scales or turns are posed.
DemoCreature StandingBuilding(const std::string& name, const Shape& s)
{
    DemoCreature c{name, name, ModelOf(s), {}};
    c.motions.push_back({10, MotionOf(name + "rise", 20, s, {{0, {0, 0, 0}, {}}, {20, {0, 0, 0}, {}}}), -1, -1});
    return c;
}

// The gun tower: a square tower and on it the turret (its bone "turret") with its barrel along +x and a
// mast, within the bounds of the static model of the same name.
DemoCreature GunTower()
{
    Shape s;
    s.bones = {{"base", "", {0, 0, 0}}, {"turret", "base", {0, 0, 64}}};
    s.boxes = {{"base", {0, 0, 32}, {17.5f, 17.5f, 32}, {0.43f, 0.43f, 0.47f}},
               {"turret", {0, 0, 71}, {9, 9, 7}, {0.6f, 0.6f, 0.66f}},
               {"turret", {10.5f, 0, 73}, {7, 2.5f, 2.5f}, {0.85f, 0.3f, 0.15f}},
               {"turret", {0, 0, 89}, {1.5f, 1.5f, 11}, {0.3f, 0.3f, 0.35f}}};
    return StandingBuilding("guntower", s);
}

// The storage: a slab with four posts, and between them the anima it holds (its bone "fill", at the ground,
// since a scaled bone's offset scales too), which the game scales with how full the storage is.
DemoCreature Storage()
{
    Shape s;
    s.bones = {{"base", "", {0, 0, 0}}, {"fill", "base", {0, 0, 0}}};
    const Float3 frame{0.22f, 0.4f, 0.22f};
    s.boxes = {{"base", {0, 0, 3}, {27.5f, 27.5f, 3}, {0.27f, 0.5f, 0.27f}},
               {"base", {24.5f, 24.5f, 30.5f}, {3, 3, 24.5f}, frame},
               {"base", {-24.5f, 24.5f, 30.5f}, {3, 3, 24.5f}, frame},
               {"base", {24.5f, -24.5f, 30.5f}, {3, 3, 24.5f}, frame},
               {"base", {-24.5f, -24.5f, 30.5f}, {3, 3, 24.5f}, frame},
               {"fill", {0, 0, 10}, {10, 10, 10}, {0.35f, 0.95f, 0.45f}}};
    return StandingBuilding("storage", s);
}

// The anima plant: a base and on it the part that grows while it is built (its bone "part"): a dish and
// a spire.
DemoCreature AnimaPlant()
{
    Shape s;
    s.bones = {{"base", "", {0, 0, 0}}, {"part", "base", {0, 0, 30}}};
    s.boxes = {{"base", {0, 0, 15}, {25, 25, 15}, {0.16f, 0.67f, 0.27f}},
               {"part", {0, 0, 42}, {14, 14, 12}, {0.5f, 0.9f, 0.6f}},
               {"part", {0, 0, 72}, {3, 3, 18}, {0.8f, 0.95f, 0.8f}}};
    return StandingBuilding("animaplant", s);
}
}  // namespace

std::vector<DemoCreature> DemoCreatures()
{
    return {Crawler(), Strider(), Floater(), Worker(), Lightning(), GunTower(), Storage(), AnimaPlant()};
}

std::vector<MotionLine> DemoMotionLines(const std::vector<DemoCreature>& creatures,
                                        const std::string& modelsFolder)
{
    std::vector<MotionLine> lines;
    for (const DemoCreature& c : creatures)
    {
        for (const DemoMotion& m : c.motions)
            lines.push_back(
                {c.name, modelsFolder + "\\" + c.directory, m.id, m.motion.name, m.trigger1, m.trigger2});
    }
    return lines;
}

bool WriteDemoCreatures(const std::string& modelsFolder)
{
    const std::vector<DemoCreature> creatures = DemoCreatures();
    bool ok = true;
    for (const DemoCreature& c : creatures)
    {
        const std::string folder = modelsFolder + "\\" + c.directory + "\\";
        platform::CreateDirectory(modelsFolder);
        platform::CreateDirectory(modelsFolder + "\\" + c.directory);
        ok = WriteTextFile(folder + c.name + ".poz", PozText(c.model)) && ok;
        for (const DemoMotion& m : c.motions)
            ok = WriteTextFile(folder + m.motion.name + ".mot", MotText(m.motion)) && ok;
    }
    return WriteTextFile(modelsFolder + "\\motions.dat",
                         MotionDatabaseText(DemoMotionLines(creatures, modelsFolder))) &&
           ok;
}
}  // namespace tools
