/*
 * Chooses and reads the effect material scripts by driver and settings, and keeps the effect style
 * in one global.
 */
#include "world/EffectTextures.h"

#include "common/renderer/MaterialManager.h"
#include "common/renderer/Renderer.h"
#include "core/Settings.h"
#include "world/WorldContext.h"

int32_t gSpecialFxStyle = 0;

bool AlphaEffectsEnabled()
{
    const Renderer& renderer = TheRenderer();
    const Settings* settings = TheWorldContext().mSettings;
    // A missing driver record or missing settings count as no alpha.
    return renderer.mCurrentDriverInfo && renderer.mCurrentDriverInfo->isHardware && settings &&
           settings->UseAlpha != 0;
}

bool LoadSpecialFxTextures()
{
    // Without a material manager nothing is read, yet the style is reset and the result is true.
    if (MaterialManager* materials = TheRenderer().mMaterialManager.get())
    {
        materials->ReadMaterialFile(AlphaEffectsEnabled() ? "Bitmaps\\SFX\\alphafx.cxp"
                                                          : "Bitmaps\\SFX\\clrkeyfx.cxp");
        materials->ReadMaterialFile("Bitmaps\\SFX\\specialfx.cxp");
    }
    gSpecialFxStyle = 0;
    return true;
}

void SetSpecialFxStyle(int32_t style)
{
    gSpecialFxStyle = style;
}
