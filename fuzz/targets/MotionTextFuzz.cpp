// A text motion file (".mot") loaded for a good two-bone model, then played.
#include <filesystem>

#include "fuzz/support/FuzzSupport.h"
#include "models/AnimatedModel.h"
#include "models/MotionData.h"
#include "models/MotionDatabase.h"
#include "tools/writers/AnimationWriters.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    tools::PozModel model;
    tools::PozBone arm;
    arm.name = "arm";
    arm.position = {0, 0, 1};
    tools::PozBone hip;
    hip.name = "hip";
    hip.children.push_back(arm);
    model.root = hip;
    tools::PozMesh mesh;
    mesh.name = "body";
    mesh.vertices = {{-1, 2, 0}, {1, 2, 0}, {1, 2, 2}};
    for (int i = 0; i < 3; ++i)
        mesh.attributes.push_back({{0, 1, 0}, 0.25f * i, 0.5f, {1, 0.5f, 0}});
    mesh.faceGroups.push_back({-1, {{{0, 1, 2}, {0, 1, 2}}}});
    mesh.bindings.push_back({"hip", {0, 1}});
    mesh.bindings.push_back({"arm", {2}});
    model.meshes.push_back(mesh);
    fuzz::WriteFile("models/crawler.poz", tools::PozText(model));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile("models/wave.mot", fuzz::Bytes(data, size));
    std::filesystem::remove("models/wave.DAM");
    MotionTable motions(String(), nullptr, MotionDatabase::kMotionSlots);
    {
        AnimatedModel model(1, Vector3(1.0f, 1.0f, 1.0f));
        model.motions = &motions;
        if (model.SetLevelCount(1) && model.LoadLevel("models", "crawler", 0))
        {
            model.SetCurrentLevel(0);
            if (model.LoadMotion("models", "wave", ""))
            {
                model.PlayMotion("wave", true, 0, "", 0.0f);
                model.Animate(0.0f);
                model.Animate(0.5f);
            }
        }
    }
    for (int slot = 0; slot < motions.GetSlotCount(); ++slot)
        delete motions.GetValue(slot);
    return 0;
}
