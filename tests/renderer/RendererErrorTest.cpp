/*
 * Checks how a DirectX result code becomes text, what a thrown renderer error carries and how such
 * an error is written to the log. The three steps belong together: a failing call throws the
 * error, and whoever catches it logs it with a prefix that names the method that failed.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/renderer/RendererError.h"
#include "tests/support/TempDir.h"

TEST(RendererErrorTest, ErrorTextsByCode)
{
    struct Case
    {
        HRESULT code;
        const char* text;
    };
    // Covers success, codes without an entry, and codes with one. 0x8876FFFF shares its upper half
    // with the DirectDraw and Direct3D codes but has no entry, so the whole code must match, not
    // just its upper half.
    const Case cases[] = {
        {0, "No error."},
        {5, "Unrecognized error value."},
        {0x12345678, "Unrecognized error value."},
        {0x8876FFFF, "Unrecognized error value."},
        {0x887601C2,
         "Access to this surface is being refused because the surface memory is gone. The DirectDrawSurface "
         "object representing this surface should have Restore called on it."},
        {0x88760096, "Rectangle provided was invalid."},
        {0x887600E1,
         "Operation requires the application to have exclusive mode but the application does not have "
         "exclusive mode."},
        {0x887602BD, "D3DERR_BADMINORVERSION"},
        {0x887602C6, "D3DERR_EXECUTE_CREATE_FAILED"},
        {0x8876030D, "D3DRMERR_BADOBJECT"},
        {0x80004001, "Action not supported."},
        {0x80004005, "Generic failure."},
        {0x8007000E, "DirectDraw does not have enough memory to perform the operation."},
        {0x80070057, "One or more of the parameters passed to the function are incorrect."},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(DirectXErrorText(c.code), c.text) << std::hex << c.code;
    }
}

TEST(RendererErrorTest, ThrownErrorCarriesLineCallFileAndResult)
{
    try
    {
        ThrowRendererError(94, "common/renderer/renderer", "CreateSurface()", 0x887601C2);
        // Reached only if nothing was thrown; without it the test would pass in that case.
        FAIL();
    }
    catch (const RendererError& error)
    {
        EXPECT_EQ(error.line, 94);
        EXPECT_STREQ(error.call, "CreateSurface()");
        EXPECT_STREQ(error.file, "common/renderer/renderer");
        EXPECT_EQ(error.result, 0x887601C2u);
    }
}

TEST(RendererErrorTest, LogsTwoLinesWithPrefixAndQuotedText)
{
    testsupport::LogCapture log;
    // The prefix is written as given and must bring its own trailing space. Result 0 yields "No
    // error." on the second line.
    LogRendererError("Renderer::Initialize() failed during ",
                     RendererError{148, "CreateDirect3D()", "common/renderer/renderer", 0});
    EXPECT_EQ(
        log.Text(),
        "Renderer::Initialize() failed during CreateDirect3D() in file common/renderer/renderer at line "
        "148\n  Error = \"No error.\"\n");
}
