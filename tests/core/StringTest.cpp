#include <gtest/gtest.h>

#include <sstream>

#include "core/String.h"

namespace
{
std::string Binary(const String& s)
{
    std::ostringstream out;
    WriteString(out, s);
    return out.str();
}
}  // namespace

TEST(String, DefaultHasNoBufferAndWritesFourZeroBytes)
{
    String s;
    EXPECT_EQ(s.GetBuffer(), nullptr);
    EXPECT_EQ(s.GetCapacity(), 0u);
    EXPECT_EQ(s.Length(), 0);
    EXPECT_EQ(Binary(s), std::string(4, '\0'));
}
