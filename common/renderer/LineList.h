// A list of coloured lines in the world, two lit vertices a line, drawn in one device call.
#pragma once

#include <cstdint>
#include <memory>

#include "common/renderer/Direct3DLitVertex.h"

class LineList
{
public:
    static constexpr uint32_t kMaxVertices = 65535;

    LineList() = default;
    virtual ~LineList() = default;
    LineList(const LineList&) = delete;
    LineList& operator=(const LineList&) = delete;

    // A fresh array of n opaque black vertices: 0. More than kMaxVertices is refused (-1), the list kept.
    int SetSize(uint32_t n);
    void Free();
    // 0 when the device drew the list, -1 otherwise.
    int Draw();

    bool mAllocated = false;
    std::unique_ptr<Direct3DLitVertex[]> mVertices;
    uint32_t mCount = 0;
};
