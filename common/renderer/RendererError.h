// The error thrown inside the renderer when a device call or a precondition fails, caught at the
// outermost renderer operation, logged in two lines and turned into a false result.
#pragma once

#include <cstdint>

// Result codes of the display and 3D device calls (0 = no error).
using HRESULT = uint32_t;

struct RendererError
{
    int line = 0;
    const char* call = "";
    const char* file = "";
    HRESULT result = 0;
};

// The path written for errors of the renderer object itself.
inline constexpr const char* kRendererSourceFile = "common/renderer/renderer";

[[noreturn]] void ThrowRendererError(int line, const char* file, const char* call, HRESULT result);

// Logs `prefix` + call + " in file " + file + " at line " + line, then   Error = "<text>".
void LogRendererError(const char* prefix, const RendererError& error);

// The fixed text of a result code; 0 gives "No error.", an unknown or positive code
// "Unrecognized error value.".
const char* DirectXErrorText(HRESULT result);
