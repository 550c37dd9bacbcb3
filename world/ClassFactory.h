// The class factory: the fixed table of creatable thing classes, by row or by name.
//
// A class joins the table with one row in ClassFactory.cpp's list, and its own file defines the row's
// create function, named New<Class>:
//     GameThing* NewSpectre() { return new (std::nothrow) Spectre(); }
#pragma once

#include <cstdint>

class GameThing;

using ThingCreateFunction = GameThing* (*)();

struct ThingClassRow
{
    ThingCreateFunction mCreate;
    const char* mName;
};

// The rows before the end row "TERMINATOR", counted once.
int32_t GetThingClassCount();
// The class name of row i; null outside the table.
const char* GetThingClassName(int32_t i);
// A new thing of row i; null outside the table or when memory runs out.
GameThing* CreateThingOfClass(int32_t i);
// A new thing of the first class whose name equals `className` without regard to case; null for an
// unknown name.
GameThing* CreateThingByName(const char* className);

// Names of classes and templates compared without regard to (ASCII) case; two nulls are equal.
bool NamesEqualIgnoringCase(const char* a, const char* b);
