/*
 * Throws renderer failures as RendererError and writes caught ones to the log, with the text of
 * their result code.
 */
#include "common/renderer/RendererError.h"

#include "core/Debugger.h"

void ThrowRendererError(int line, const char* file, const char* call, HRESULT result)
{
    // The fields are filled in declaration order, call before file, while the parameters come the
    // other way round.
    throw RendererError{line, call, file, result};
}

void LogRendererError(const char* prefix, const RendererError& error)
{
    LogLine(prefix, error.call, " in file ", error.file, " at line ", error.line);
    LogLine("  Error = \"", DirectXErrorText(error.result), "\"");
}
