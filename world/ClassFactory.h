// The class factory: the fixed table of thing classes, by row or by name.
//
// Every class has its row in ClassFactory.cpp's list. The world's own classes fill theirs there (the
// class's file defines New<Class>); the classes of the layers above register their create functions at
// start-up with RegisterThingClass. A row without a create function makes nothing.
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
// The row of the class the thing was made by; -1 when no row makes things of its type.
int32_t FindThingClassRow(const GameThing& thing);
// A new thing of the first class whose name equals `className` without regard to case; null for an
// unknown name.
GameThing* CreateThingByName(const char* className);

// Gives the row of exactly that class name its create function; false for a name without a row.
bool RegisterThingClass(const char* className, ThingCreateFunction create);

// Names of classes and templates compared without regard to (ASCII) case; two nulls are equal.
bool NamesEqualIgnoringCase(const char* a, const char* b);
