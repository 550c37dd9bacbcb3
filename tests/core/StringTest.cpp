/*
 * Pins down how String manages its buffer, not just its text: the capacity after each operation,
 * whether the address stays the same, and which bytes remain behind the NUL. These details matter
 * because the binary form writes the capacity and then the whole buffer, so they end up in the
 * stored bytes. A string without a buffer is a state of its own, distinct from one that holds
 * empty text. The helpers at the top build strings of a chosen capacity and expose their raw bytes
 * for comparison.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "core/String.h"
#include "tests/support/TempDir.h"

namespace
{
std::string Binary(const String& s)
{
    std::ostringstream out;
    WriteString(out, s);
    return out.str();
}

// Takes integers so that values such as 0xFF can stand in a braced list without a narrowing error,
// and so that zeros are kept as bytes and do not end the string.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes += static_cast<char>(v);
    return bytes;
}

// The whole buffer, NUL and tail included.
std::string Raw(const String& s)
{
    // Passes the length explicitly, since a std::string made from the pointer alone would stop at
    // the first NUL. A string without a buffer gives an empty result.
    return s.GetBuffer() ? std::string(s.GetBuffer(), s.GetCapacity()) : std::string();
}

// A string whose buffer holds `capacity` bytes and the given text.
String WithCapacity(uint32_t capacity, const char* text)
{
    // Filler of capacity - 1 characters plus the NUL sets the buffer size, and the shorter text
    // then keeps that buffer. The capacity must be at least 1, and the text must fit with its NUL,
    // or the assignment would reallocate.
    String s(std::string(capacity - 1, 'x').c_str());
    s = text;
    return s;
}
}  // namespace

TEST(String, DefaultHasNoBufferAndWritesFourZeroBytes)
{
    String s;
    EXPECT_EQ(s.GetBuffer(), nullptr);
    EXPECT_EQ(s.GetCapacity(), 0u);
    EXPECT_EQ(s.Length(), 0);
    // Just the four bytes of a zero length, with no buffer after them.
    EXPECT_EQ(Binary(s), std::string(4, '\0'));

    String fromNull(static_cast<const char*>(nullptr));
    EXPECT_EQ(fromNull.GetBuffer(), nullptr);
    EXPECT_EQ(Binary(fromNull), std::string(4, '\0'));
}

TEST(String, ConstructionAndAssignmentSetTheCapacity)
{
    struct Case
    {
        const char* name;
        uint32_t startCapacity;  // 0: a fresh string
        const char* text;
        uint32_t capacity;
    };
    // An assignment never shrinks the buffer in these cases. It reallocates when text and NUL do
    // not fit, and then to the exact size: abcdef needs 6 + 1 = 7.
    const Case cases[] = {
        {"empty text on a fresh string", 0, "", 1},
        {"text on a fresh string", 0, "abc", 4},
        {"shorter text keeps the buffer", 10, "abc", 10},
        {"text that just fits keeps the buffer", 4, "abc", 4},
        {"longer text reallocates exactly", 4, "abcdef", 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        String s = c.startCapacity ? WithCapacity(c.startCapacity, "zzz") : String();
        s = c.text;
        EXPECT_EQ(s.GetCapacity(), c.capacity);
        EXPECT_STREQ(s.GetBuffer(), c.text);
        // Behind the text everything is zero again.
        EXPECT_EQ(Raw(s), std::string(c.text) + std::string(c.capacity - std::strlen(c.text), '\0'));
    }
}

TEST(String, CopyTakesTheLengthNotTheCapacity)
{
    // The copy is sized by the text, 3 + 1 = 4, so the spare room of the source is not passed on.
    const String wide = WithCapacity(10, "abc");
    const String copy(wide);
    EXPECT_EQ(copy.GetCapacity(), 4u);
    EXPECT_EQ(copy, "abc");

    String target = WithCapacity(10, "q");
    target = String("abc");  // assignment from a temporary keeps the buffer too
    EXPECT_EQ(target.GetCapacity(), 10u);
    EXPECT_EQ(Raw(target), std::string("abc") + std::string(7, '\0'));
}

TEST(String, AssigningNullOrBufferlessFrees)
{
    String s("abc");
    // Null drops the buffer, whereas assigning empty text would keep it. Assigning a bufferless
    // String acts like null.
    s = static_cast<const char*>(nullptr);
    EXPECT_EQ(s.GetBuffer(), nullptr);
    EXPECT_EQ(s.GetCapacity(), 0u);

    String t("abc");
    t = String();
    EXPECT_EQ(t.GetBuffer(), nullptr);
    EXPECT_EQ(t.GetCapacity(), 0u);
}

TEST(String, AssignmentFromItsOwnBufferIsSafe)
{
    String s("abcdef");
    // Source and destination are the same memory here. Freeing or zeroing the buffer before the
    // copy would destroy the text being assigned.
    s = s.GetBuffer();
    EXPECT_EQ(s, "abcdef");
    String& same = s;
    s = same;
    EXPECT_EQ(s, "abcdef");
    // The source overlaps the destination two bytes further on. The four characters move to the
    // front, and the three bytes behind them must be zero, with no rest of the old text.
    s = s.GetBuffer() + 2;  // a suffix of its own text
    EXPECT_EQ(s, "cdef");
    EXPECT_EQ(s.GetCapacity(), 7u);
    EXPECT_EQ(Raw(s), std::string("cdef") + std::string(3, '\0'));
}

TEST(String, AppendReallocatesUnlessThereIsRoomToSpare)
{
    struct Case
    {
        const char* name;
        uint32_t startCapacity;  // 0: a fresh string
        const char* text;
        const char* added;
        const char* result;
        uint32_t capacity;
        bool inPlace;
    };
    // The append stays in place only if text and NUL leave at least one byte free. Adding d to abc
    // needs 5 bytes, so a buffer of 5 is replaced by another of 5, while adding f in a buffer of 6
    // keeps it. An empty addition is the exception and leaves even a full buffer alone.
    const Case cases[] = {
        {"exactly filling reallocates", 4, "abc", "de", "abcde", 6, false},
        {"room to spare appends in place", 6, "abc", "f", "abcf", 6, true},
        {"append that would fill the buffer reallocates", 5, "abc", "d", "abcd", 5, false},
        {"empty addition changes nothing", 4, "abc", "", "abc", 4, true},
        {"append to a bufferless string", 0, nullptr, "ab", "ab", 3, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        String s = c.startCapacity ? WithCapacity(c.startCapacity, c.text) : String(c.text);
        // The address tells whether the append moved the text, because the capacity alone cannot:
        // one case reallocates from 5 to 5. For the bufferless string this is null.
        const char* before = s.GetBuffer();
        s += c.added;
        EXPECT_EQ(s, c.result);
        EXPECT_EQ(s.GetCapacity(), c.capacity);
        EXPECT_EQ(s.GetBuffer() == before, c.inPlace);
    }

    String s("abc");
    s += static_cast<const char*>(nullptr);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(s.GetCapacity(), 4u);
}

TEST(String, AppendingItselfIsSafe)
{
    // There is room for the result, so the text is appended onto its own end. The first character
    // written replaces the NUL that ends the source, and a copy that ran until it met a NUL would
    // not stop.
    String inPlace = WithCapacity(16, "abc");
    const char* before = inPlace.GetBuffer();
    inPlace += inPlace;
    EXPECT_EQ(inPlace, "abcabc");
    EXPECT_EQ(inPlace.GetBuffer(), before);

    String growing("abc");
    // The buffer of 4 is too small for 6 + 1 bytes, so the source must stay readable until it has
    // been copied into the new buffer.
    growing += growing;
    EXPECT_EQ(growing, "abcabc");
    EXPECT_EQ(growing.GetCapacity(), 7u);

    String viaPointer = WithCapacity(16, "xy");
    viaPointer += viaPointer.GetBuffer();
    EXPECT_EQ(viaPointer, "xyxy");
}

TEST(String, ConcatenationOperators)
{
    const String a("ab");
    const String b("cd");
    EXPECT_EQ(a + "cd", "abcd");
    EXPECT_EQ("xy" + b, "xycd");
    EXPECT_EQ(a + b, "abcd");
    EXPECT_EQ(a, "ab");  // operands are untouched
    // A bufferless left operand counts as empty text.
    EXPECT_EQ(String() + "z", "z");
}

TEST(String, EqualityIsByteWiseAndTellsNullFromEmpty)
{
    struct Case
    {
        const char* left;
        const char* right;
        bool equal;
    };
    // A null pointer makes a bufferless string, which equals only another null and not the empty
    // text. The last two pairs make sure that a common start is not enough, whichever side is
    // longer.
    const Case cases[] = {
        {nullptr, nullptr, true}, {nullptr, "", false},  {"", nullptr, false},   {"", "", true},
        {"abc", "abc", true},     {"abc", "ABC", false}, {"abc", "abcd", false}, {"abcd", "abc", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.left ? c.left : "(null)") + " vs " + (c.right ? c.right : "(null)"));
        const String left(c.left);
        // Each pair goes through the overloads for a pointer and for a String, which have to
        // agree.
        EXPECT_EQ(left == c.right, c.equal);
        EXPECT_EQ(left != c.right, !c.equal);
        EXPECT_EQ(left == String(c.right), c.equal);
        EXPECT_EQ(left != String(c.right), !c.equal);
    }
}

TEST(String, ClearKeepsTheBufferFreeDropsIt)
{
    String s("abc");
    const char* buffer = s.GetBuffer();
    // Clearing zeroes all of the buffer but keeps it for reuse, so the string is then equal to
    // empty text and not to null.
    s.Clear();
    EXPECT_EQ(s.GetBuffer(), buffer);
    EXPECT_EQ(s.GetCapacity(), 4u);
    EXPECT_EQ(Raw(s), std::string(4, '\0'));
    EXPECT_EQ(s, "");

    s.Free();
    EXPECT_EQ(s.GetBuffer(), nullptr);
    EXPECT_EQ(s.GetCapacity(), 0u);
    s.Clear();  // nothing to clear
    EXPECT_EQ(s.GetBuffer(), nullptr);
}

TEST(String, SubStringLeftRight)
{
    const String text("abcdef");
    struct Case
    {
        const char* name;
        String result;
        const char* expected;
    };
    // A range that runs past the end gives the whole text and not the part that is there:
    // SubString(4, 5) is abcdef, not ef. Starting at the end or before the beginning gives empty
    // text. Right(10) is empty while Left(10) is whole, since ten characters back from the end
    // would start at -4. In 32 bits 2 + 0xFFFFFFFF wraps to 1, which would wrongly look like a
    // range inside the text.
    const Case cases[] = {
        {"SubString(2, 3)", text.SubString(2, 3), "cde"},
        {"SubString(0, 6)", text.SubString(0, 6), "abcdef"},
        {"SubString(5, 1)", text.SubString(5, 1), "f"},
        {"SubString(4, 5) runs past the end: whole", text.SubString(4, 5), "abcdef"},
        {"SubString(6, 1) starts at the end", text.SubString(6, 1), ""},
        {"SubString(-1, 2) negative start", text.SubString(-1, 2), ""},
        {"SubString(2, 0) no characters", text.SubString(2, 0), ""},
        {"SubString(2, huge) does not wrap", text.SubString(2, 0xFFFFFFFFu), "abcdef"},
        {"Left(2)", text.Left(2), "ab"},
        {"Left(10)", text.Left(10), "abcdef"},
        {"Left(0)", text.Left(0), ""},
        {"Right(2)", text.Right(2), "ef"},
        {"Right(6)", text.Right(6), "abcdef"},
        {"Right(10)", text.Right(10), ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
        // Even an empty or short piece has the capacity of the source, 6 + 1.
        EXPECT_EQ(c.result.GetCapacity(), 7u);
    }
    EXPECT_EQ(text, "abcdef");
}

TEST(String, SubStringKeepsOldCharactersBehindTheNul)
{
    const String piece = String("abcdef").SubString(2, 3);
    // The characters cde move to the front and a NUL goes to index 3. Indexes 4 to 6 are untouched
    // and still hold e, f and the old NUL. The length 7 is given because the literal contains a
    // NUL.
    EXPECT_EQ(Raw(piece), std::string("cde\0ef\0", 7));
}

TEST(String, SubStringOfBufferlessIsEmpty)
{
    const String none;
    EXPECT_EQ(none.SubString(0, 3).Length(), 0);
    EXPECT_EQ(none.Left(3).Length(), 0);
    EXPECT_EQ(none.Right(3).Length(), 0);
}

TEST(String, ToLowerAndTextForm)
{
    String s("MiXeD 12 Text");
    s.ToLower();
    EXPECT_EQ(s, "mixed 12 text");

    String none;
    // Without a buffer there is nothing to convert, and none may be created.
    none.ToLower();
    EXPECT_EQ(none.GetBuffer(), nullptr);

    std::ostringstream out;
    out << '[' << String("abc") << ']' << '[' << none << ']';
    EXPECT_EQ(out.str(), "[abc][]");
}

TEST(String, BinaryFormWritesCapacityAndWholeBuffer)
{
    struct Case
    {
        const char* name;
        String value;
        std::string bytes;
    };
    // The length comes first as four bytes, lowest byte first, and it is the capacity, not the
    // text length. Every byte of the buffer follows, including what lies behind the NUL.
    const Case cases[] = {
        {"bufferless", String(), Bytes({0, 0, 0, 0})},
        {"empty text", String(""), Bytes({1, 0, 0, 0, 0})},
        {"abc in capacity 10", WithCapacity(10, "abc"),
         Bytes({10, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0})},
        {"substring leaks its tail", String("abcdef").SubString(2, 3),
         Bytes({7, 0, 0, 0, 'c', 'd', 'e', 0, 'e', 'f', 0})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Binary(c.value), c.bytes);
    }

    // Needs a second length byte: 300 characters and the NUL are 301, or 0x012D, stored as 2D 01.
    const String big(std::string(300, 'q').c_str());
    const std::string bytes = Binary(big);
    ASSERT_EQ(bytes.size(), 4u + 301u);
    EXPECT_EQ(bytes.substr(0, 4), Bytes({0x2D, 0x01, 0, 0}));
}

TEST(String, BinaryFormRoundTrips)
{
    const String sources[] = {String(""), String("abc"), WithCapacity(10, "abc"),
                              String("abcdef").SubString(1, 2)};
    for (const String& source : sources)
    {
        SCOPED_TRACE(source.CStr());
        std::stringstream stream(Binary(source));
        String read;
        ASSERT_TRUE(ReadString(stream, read));
        EXPECT_EQ(read, source);
        // Reading into a fresh string takes over the stored capacity, so writing it again gives
        // the same bytes, spare room and tail included.
        EXPECT_EQ(read.GetCapacity(), source.GetCapacity());
        EXPECT_EQ(Binary(read), Binary(source));
    }
}

TEST(String, ReadStringReusesALargeEnoughBuffer)
{
    // The stored form of ab takes 3 bytes and fits into these 16, so the buffer stays, and so does
    // its capacity. The stored length does not replace it.
    String target = WithCapacity(16, "previous text!");
    const char* buffer = target.GetBuffer();
    std::stringstream stream(Binary(String("ab")));
    ASSERT_TRUE(ReadString(stream, target));
    EXPECT_EQ(target, "ab");
    EXPECT_EQ(target.GetBuffer(), buffer);
    EXPECT_EQ(target.GetCapacity(), 16u);

    // A stored 0 clears the string and keeps its buffer.
    std::stringstream zero(Bytes({0, 0, 0, 0}));
    ASSERT_TRUE(ReadString(zero, target));
    EXPECT_EQ(target, "");
    EXPECT_EQ(target.GetBuffer(), buffer);
}

TEST(String, ReadStringFailsCleanlyOnDamagedInput)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* logged;
    };
    // The length is checked before the buffer is sized by it: 0x00100001, or 1048577, is already
    // refused. A length within the limit can still promise more than the stream holds, as 8 with
    // only 4 bytes following. The last case has all its bytes, but none of them is a NUL.
    const Case cases[] = {
        {"no length at all", "", "inside a string's length"},
        {"length cut short", Bytes({5, 0}), "inside a string's length"},
        {"corrupt huge length", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 0}), "beyond the limit"},
        {"length just over the limit", Bytes({0x01, 0x00, 0x10, 0x00, 'a', 0}), "beyond the limit"},
        {"bytes cut short", Bytes({8, 0, 0, 0, 'a', 'b', 'c', 0}), "the stream ends inside a string"},
        {"no NUL in the stored bytes", Bytes({3, 0, 0, 0, 'a', 'b', 'c'}), "no terminating NUL"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture log;
        std::stringstream stream(c.bytes);
        // Starts with text, so the checks below also show that a failed read does not leave the
        // old value behind.
        String target("before");
        EXPECT_FALSE(ReadString(stream, target));
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        // Left empty and terminated, and never bigger than the bytes on offer.
        EXPECT_EQ(target.Length(), 0);
        EXPECT_LE(target.GetCapacity(), 16u);
    }
}
