/*
 * Keeps one process-wide map from model name to ObjectClassInfo, filled from a constant table the
 * first time either public function touches it. AddObjectClassInfo puts further records into that
 * map and GetObjectClassInfo hands out a pointer into it, so both work on the same stored objects.
 * Neither returns null: a duplicate or a missing name is an exception.
 */
#include "world/ObjectClassInfo.h"

#include <map>
#include <stdexcept>

namespace
{
struct Row
{
    const char* name;
    int32_t third;
    Vector3 offset;
};

// The models' rows, in the order they are added.
const Row kRows[] = {
    {"AAA", 0, {0.97f, 0.0f, 2.28f}},
    {"AAB", 0, {6.99f, 0.0f, 3.2f}},
    {"AAC", 0, {8.0f, 0.0f, 4.5f}},
    {"Debug", 0, {0.0f, 0.0f, 0.0f}},
    {"BAA", 0, {2.0f, 0.0f, 6.0f}},
    {"BAB", 0, {4.0f, 0.0f, 8.0f}},
    {"BAC", 0, {6.0f, 0.0f, 10.0f}},
    {"BBA", 0, {3.0f, 0.0f, 9.0f}},
    {"BBB", 0, {5.0f, 0.0f, 12.0f}},
    {"BBC", 0, {7.0f, 0.0f, 15.0f}},
    {"BCA", 0, {4.0f, 0.0f, 12.0f}},
    {"BCB", 0, {6.0f, 0.0f, 16.0f}},
    {"BCC", 0, {8.0f, 0.0f, 20.0f}},
    {"CAA", 0, {0.0f, 0.0f, 15.0f}},
    {"CAB", 0, {0.0f, 0.0f, 18.0f}},
    {"CAC", 0, {0.0f, 0.0f, 21.0f}},
    {"CBA", 0, {0.0f, 0.0f, 22.0f}},
    {"CBB", 0, {0.0f, 0.0f, 25.0f}},
    {"CBC", 0, {0.0f, 0.0f, 28.0f}},
    {"CCA", 0, {0.0f, 0.0f, 29.0f}},
    {"CCB", 0, {0.0f, 0.0f, 32.0f}},
    {"CCC", 0, {0.0f, 0.0f, 35.0f}},
    {"Floater1", 1, {1.51f, 0.0f, 38.05f}},
    {"Floater2", 2, {1.8f, 0.0f, 44.0f}},
    {"Floater3", 3, {2.1f, 0.0f, 50.0f}},
    {"Strider1", 1, {53.0f, 0.0f, 101.0f}},
    {"Strider2", 2, {60.0f, 0.0f, 115.0f}},
    {"Strider3", 3, {68.0f, 0.0f, 130.0f}},
    {"Crawler1", 1, {12.0f, 0.0f, 8.0f}},
    {"Crawler2", 2, {14.0f, 0.0f, 9.5f}},
    {"Crawler3", 3, {16.0f, 0.0f, 11.0f}},
    {"GunTower1", 1, {24.0f, 0.0f, 18.0f}},
    {"GunTower2", 2, {27.0f, 0.0f, 21.0f}},
    {"GunTower3", 3, {30.0f, 0.0f, 24.0f}},
    {"HumGunTower1", 1, {20.0f, 0.0f, 22.0f}},
    {"HumGunTower2", 2, {23.0f, 0.0f, 25.0f}},
    {"HumGunTower3", 3, {26.0f, 0.0f, 28.0f}},
};

std::map<std::string, ObjectClassInfo>& Registry()
{
    // Built on first use, so calls made during static initialisation elsewhere already find the
    // table's rows.
    static std::map<std::string, ObjectClassInfo> registry = []
    {
        std::map<std::string, ObjectClassInfo> rows;
        // The table has no values for the first two integers, so "Strider2" is stored as (-1, -1,
        // 2, {60, 0, 115}). A name repeated in the table would keep its first row silently.
        for (const Row& row : kRows)
            rows.emplace(row.name, ObjectClassInfo(-1, -1, row.third, row.offset));
        return rows;
    }();
    return registry;
}
}  // namespace

ObjectClassInfo* AddObjectClassInfo(const std::string& name, int32_t first, int32_t second, int32_t third,
                                    const Vector3& offset)
{
    // emplace leaves an existing entry as it was, so the throw below changes nothing.
    const auto [entry, inserted] = Registry().emplace(name, ObjectClassInfo(first, second, third, offset));
    if (!inserted)
        throw std::runtime_error("AddObjectClassInfo - Failed to add object class info to map.");
    // Map nodes do not move, so the pointer stays valid through later additions.
    return &entry->second;
}

Vector3* GetObjectClassInfo(const std::string& name)
{
    auto found = Registry().find(name);
    if (found == Registry().end())
        throw std::runtime_error("ObjectClassInfo not found.");
    // This is the stored offset, not a copy: writing through it changes what later lookups see.
    return &found->second.mOffset;
}
