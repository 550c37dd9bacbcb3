// A manager of a library above the renderer that lives with the renderer's managers (Renderer::mModelPart):
// made by its owner on first use, deleted before the renderer's own managers, since it may point at their
// materials.
#pragma once

class RendererPart
{
public:
    virtual ~RendererPart() = default;
};
