/*
 * Builds the model and the motion by hand as two separate values joined only by bone name, so
 * "hip" and "arm" must be spelled alike in the bones, the mesh bindings and the controllers.
 */
#include "tools/writers/SampleAnimation.h"

#include <cmath>

namespace tools
{
PozModel TwoBoneModel()
{
    PozModel model;
    PozBone arm;
    arm.name = "arm";
    arm.position = {0, 0, 1};
    PozBone hip;
    hip.name = "hip";
    hip.children.push_back(arm);
    model.root = hip;
    PozMaterial skin;
    skin.name = "skin";
    model.materials.push_back(skin);
    PozMesh mesh;
    mesh.name = "body";
    mesh.vertices = {{-1, 2, 0}, {1, 2, 0}, {1, 2, 2}, {-1, 2, 2}};
    for (int i = 0; i < 4; ++i)
        mesh.attributes.push_back({{0, 1, 0}, 0.25f * i, 0.5f, {1, 0.5f, 0}});
    // Two triangles share the edge from vertex 0 to vertex 2 and together cover the square.
    mesh.faceGroups.push_back({-1, {{{0, 1, 2}, {0, 1, 2}}, {{0, 2, 3}, {0, 2, 3}}}});
    mesh.bindings.push_back({"hip", {0, 1}});
    mesh.bindings.push_back({"arm", {2, 3}});
    model.meshes.push_back(mesh);
    return model;
}

MotMotion ArmMotion(const char* name)
{
    MotMotion motion;
    motion.name = name;
    motion.lastFrame = 10;
    MotController hip;
    hip.bone = "hip";
    hip.positions = {{0, {0, 0, 0}}, {10, {0, 0, 2}}};
    hip.rotations = {{0, {0, 0, 0, 1}}};
    hip.scaleKeys = 1;
    MotController arm;
    arm.bone = "arm";
    // The sine and cosine of 45 degrees, half the quarter turn, which makes {h, 0, 0, h} a unit
    // quaternion with w last.
    const float h = std::sqrt(0.5f);
    arm.rotations = {{0, {0, 0, 0, 1}}, {10, {h, 0, 0, h}}};
    motion.controllers = {hip, arm};
    return motion;
}
}  // namespace tools
