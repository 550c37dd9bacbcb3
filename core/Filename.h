// A String that knows the parts of a DOS path: drive, directory, file name, base name, extension.
#pragma once

#include "core/String.h"

// Holds no data beyond the String itself: every part is worked out from the text on each call, so
// changes made through String can leave no stale part behind.
class Filename : public String
{
public:
    Filename() = default;
    Filename(const char* text) : String(text) {}
    Filename(const String& text) : String(text) {}
    Filename(const Filename& other) = default;
    Filename& operator=(const Filename& other) = default;
    Filename& operator=(const char* text)
    {
        String::operator=(text);
        return *this;
    }
    // Assignments declared in this class hide those of String; without this one, assigning a
    // String would first build a temporary Filename.
    Filename& operator=(const String& text)
    {
        String::operator=(text);
        return *this;
    }
    ~Filename() override = default;

    String GetDrive() const;
    String GetDirectory() const;
    String GetFileName() const;
    String GetExtension() const;
    String GetBaseName() const;

    void SetFileName(const char* name);
    void SetBaseName(const char* name);
    void SetExtension(const char* extension);
    void PrependDirectory(const char* directory);
    void SetDirectory(const char* directory);

    bool Exists() const;
    bool IsOlderThan(const Filename& other) const;
};
