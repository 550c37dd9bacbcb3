// Little-endian fields of a thing's network and saved state on a Buffer cursor. Writes stop at the
// buffer's capacity and reads at its end: each answers false then and moves nothing.
#pragma once

#include <cstdint>

#include "common/math/Vector3.h"
#include "core/String.h"

class Buffer;

namespace thingio
{
bool WriteI32(Buffer& cursor, int32_t value);
bool WriteU32(Buffer& cursor, uint32_t value);
bool WriteF32(Buffer& cursor, float value);
bool WriteVector3(Buffer& cursor, const Vector3& value);
// The text and its NUL.
bool WriteText(Buffer& cursor, const String& text);

bool ReadI32(Buffer& cursor, int32_t& value);
bool ReadU32(Buffer& cursor, uint32_t& value);
bool ReadF32(Buffer& cursor, float& value);
bool ReadVector3(Buffer& cursor, Vector3& value);
// A NUL-terminated text; false (nothing read) when no NUL comes before the buffer's end.
bool ReadText(Buffer& cursor, String& text);

// The cursor of a state message: one to write for 1 (network) and 86 (saved game), one to read for
// 2 and 87; null for any other message and for a state message without its cursor.
Buffer* StateToWrite(uint32_t message, void* payload);
Buffer* StateToRead(uint32_t message, void* payload);
}  // namespace thingio
