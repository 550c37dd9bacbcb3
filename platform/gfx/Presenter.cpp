/*
 * Picks the presenter: SDL for a window unless QUORRIN_VIDEO is exactly "null", and the in-memory
 * one otherwise or when SDL gives no renderer, so callers get a presenter either way.
 */
#include "platform/gfx/Presenter.h"

#include <cstdlib>
#include <cstring>

#include "platform/gfx/NullPresenter.h"
#include "platform/gfx/SdlPresenter.h"

namespace platform::gfx
{
std::unique_ptr<Presenter> CreatePresenter(WindowHandle window)
{
    const char* video = std::getenv("QUORRIN_VIDEO");
    const bool headless = video && std::strcmp(video, "null") == 0;
    if (!headless && window)
    {
        if (auto presenter = SdlPresenter::Create(window))
            return presenter;
    }
    return std::make_unique<NullPresenter>();
}
}  // namespace platform::gfx
