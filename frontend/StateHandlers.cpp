#include "frontend/StateHandlers.h"

#include "frontend/MovieScreens.h"

const StateHandlerTable& FrontEndStateHandlers()
{
    static const StateHandlerTable table = []
    {
        StateHandlerTable handlers;
        handlers.mEnter[LogoMovie] = EnterLogoMovie;
        handlers.mExit[LogoMovie] = ExitLogoMovie;
        handlers.mEnter[IntroMovie] = EnterIntroMovie;
        handlers.mExit[IntroMovie] = ExitIntroMovie;
        handlers.mEnter[WonCampaignMovie] = EnterWonCampaignMovie;
        handlers.mExit[WonCampaignMovie] = ExitWonCampaignMovie;
        return handlers;
    }();
    return table;
}
