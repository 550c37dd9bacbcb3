// Menu mark-up built into a menu, then walked as the keys would.
#include <string>

#include "frontend/Menu.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(fuzz::Bytes(data, size));
    Menu menu;
    menu.Build(text.c_str());
    for (int i = 0; i < 4; ++i)
    {
        menu.SelectNext();
        menu.NextValue();
        menu.PreviousValue();
        // Characters are typed only when the toggle returns 1. The letter is followed by the erase
        // code, and the second toggle pairs with the first before the next round moves the
        // selection, so four rounds can each edit an entry.
        if (menu.ToggleEdit() == 1)
        {
            menu.OnChar('a');
            menu.OnChar(Menu::kEraseCode);
            menu.ToggleEdit();
        }
    }
    menu.SelectPrevious();
    menu.HitTest(100, 100);
    return 0;
}
