// The response block on a console with overlay 0 loaded: headers planted
// across the inline area and a chain of overflow segments, the line parser
// and the field search against tables of responses, malformed ones included.
#include <gtest/gtest.h>

#include <string>

#include "game/overlays/ov00/session_layer_r/http_client/httpc_layout.h"
#include "game/overlays/ov00/session_layer_r/http_client/tests/httpc_fixture.h"

namespace ov0_httpc_response_test {
namespace {
using namespace ov0_httpc_fixture;
using fentest::At32, fentest::MemoryWatch;

constexpr u32 kBlock = 0x02110000, kSegments = 0x02112000, kName = 0x02108000, kOut = 0x02108100, kWords = 0x02108800,
              kRequest = 0x02108A00, kBody = 0x02109000, kFreeWord = 0x02108C00;

class HttpResponseTest : public HttpClientTest {
protected:
    void SetUp() override {
        HttpClientTest::SetUp();
        Plant32(kHttpLoopFreeHookWordPool, kFreeWord);
        Plant32(kFreeWord, kFreeHook);
        Fake(HttpMemCopyB_routine.address, [this](u32* r) {
            for (u32 i = 0; i < r[2]; i++) Put8(r[0] + i, Peek8(r[1] + i));
        });
    }
    // Lays the header out as the reception stage stores it: 1024 inline
    // bytes, then 512-byte segments, linked in descending address order so a
    // walk that ignores the links reads the wrong bytes.
    void PlantHeader(const std::string& header) {
        Fill(kBlock, kHttpResponseBlockBytes, 0);
        Plant32(kBlock + kHrespHeaderLength, static_cast<u32>(header.size()));
        Plant32(kBlock + kHrespCompleted, 1);
        u32 link = kBlock + kHrespFirstSegment;
        for (size_t i = 0; i < header.size(); i++) {
            if (i < kHrespInlineBytes) {
                Put8(kBlock + kHrespInline + static_cast<u32>(i), static_cast<u8>(header[i]));
                continue;
            }
            const u32 n = static_cast<u32>((i - kHrespInlineBytes) / kHsegDataBytes);
            const u32 seg = kSegments + (7 - n) * 0x400;
            if ((i - kHrespInlineBytes) % kHsegDataBytes == 0) {
                Plant32(link, seg);
                Plant32(seg + kHsegNext, 0);
                link = seg + kHsegNext;
            }
            Put8(seg + kHsegData + static_cast<u32>((i - kHrespInlineBytes) % kHsegDataBytes),
                 static_cast<u8>(header[i]));
        }
    }
    s32 Line(u32 start, u32 end, u32 colon = 0) {
        return static_cast<s32>(Call(HttpParseHeaderLine_routine, {kBlock, start, end, colon}).r0);
    }
};

// A header with text at every position: byte p is 'a' + p mod 26.
std::string Alphabetic(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++) s += static_cast<char>('a' + i % 26);
    return s;
}

TEST_F(HttpResponseTest, BytesByPositionAcrossSegments) {
    PlantHeader(Alphabetic(2100));
    // The cursor of a position: (0, p) inline, else (segment n, offset in it).
    auto segment = [](u32 p) { return p < kHrespInlineBytes ? 0u : kSegments + (7 - (p - 1024) / 512) * 0x400; };
    auto offset = [](u32 p) { return p < kHrespInlineBytes ? p : (p - 1024) % 512; };
    // The cursor's two words are stored whole (an offset's upper half is 0 either way).
    const auto cursorWord = [](u32 a) { return a >= kWords && a < kWords + 8 ? 4u : 0u; };
    for (u32 p : {0u, 1023u, 1024u, 1535u, 1536u, 2047u, 2048u, 2099u}) {
        SCOPED_TRACE(p);
        PlantDistinct(kWords, 8, p);
        {
            MemoryWatch watch = WatchMemory();
            Call(HttpResponseLocate_routine, {kBlock, p, kWords, kWords + 4});
            watch.ExpectChanges({At32(kWords, segment(p)), At32(kWords + 4, offset(p))});
            watch.ExpectFieldWidths(cursorWord);
        }
        MemoryWatch watch = WatchMemory();
        const u32 b = Call(HttpResponseNextByte_routine, {kBlock, kWords, kWords + 4}).r0;
        EXPECT_EQ(b, static_cast<u32>('a' + p % 26));
        // The segment word stays within an area; the offset moves on.
        watch.ExpectChanges({At32(kWords, segment(p)), At32(kWords + 4, offset(p) + 1)});
        watch.ExpectFieldWidths(cursorWord);
    }
    // A negative position is taken as inline.
    {
        MemoryWatch watch = WatchMemory();
        Call(HttpResponseLocate_routine, {kBlock, 0xFFFFFFFF, kWords, kWords + 4});
        watch.ExpectChanges({At32(kWords, 0), At32(kWords + 4, 0xFFFFFFFF)});
    }
    // A cursor runs on from the inline area's end and over a segment's end.
    Call(HttpResponseLocate_routine, {kBlock, 1022, kWords, kWords + 4});
    std::string read;
    {
        MemoryWatch watch = WatchMemory();
        for (int i = 0; i < 516; i++)
            read += static_cast<char>(Call(HttpResponseNextByte_routine, {kBlock, kWords, kWords + 4}).r0);
        watch.ExpectChanges({At32(kWords, segment(1538)), At32(kWords + 4, offset(1538))});
        watch.ExpectFieldWidths(cursorWord);
    }
    EXPECT_EQ(read, Alphabetic(2100).substr(1022, 516));
    // Bytes come back sign-extended.
    PlantHeader("\xE9");
    Call(HttpResponseLocate_routine, {kBlock, 0, kWords, kWords + 4});
    EXPECT_EQ(Call(HttpResponseNextByte_routine, {kBlock, kWords, kWords + 4}).r0, 0xFFFFFFE9u);
    PlantHeader(Alphabetic(kHrespInlineBytes) + "\xE9"); // in the first segment too
    Call(HttpResponseLocate_routine, {kBlock, kHrespInlineBytes, kWords, kWords + 4});
    EXPECT_EQ(Call(HttpResponseNextByte_routine, {kBlock, kWords, kWords + 4}).r0, 0xFFFFFFE9u);
}

TEST_F(HttpResponseTest, LinesEndOnlyAtCrLf) {
    struct Case {
        std::string text;
        u32 start, end;
        s32 result, colon;
    } cases[] = {
        {"Host: a\r\nX", 0, 10, 9, 4},     {"Host: a\r\n", 0, 9, 0, 4}, // the LF is the range's last byte
        {"Host: a\nb\r\nX", 0, 12, 11, 4},                              // a lone LF does not end the line
        {"a\r\r\nb\r\nX", 0, 8, 7, -1},                                 // neither does CR CR LF
        {"a: b: c", 0, 7, -1, 1},                                       // no CR LF; the first colon
        {"ab\r\n", 2, 2, -1, -1},                                       // empty range
        {"ab\r\n", 3, 2, -1, -1},          {"x\r\ny: z\r\nQ", 3, 10, 9, 4},
        {"\r\n\r\nZ", 2, 5, 4, -1}, // the blank line ending a header
    };
    for (const Case& c : cases) {
        PlantHeader(c.text);
        Plant32(kWords, 0x5A5A5A5A); // every byte set: a narrow store shows
        {
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Line(c.start, c.end, kWords), c.result) << c.text;
            watch.ExpectChanges({At32(kWords, static_cast<u32>(c.colon))}); // the colon word, on every path
        }
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Line(c.start, c.end), c.result) << c.text << " without a colon word";
        watch.ExpectUnchanged();
    }
}

TEST_F(HttpResponseTest, SpacesAndNames) {
    PlantHeader("   x  ");
    const s32 skips[][3] = {{0, 6, 3}, {3, 6, 3}, {4, 6, -1}, {5, 5, -1}, {4, 3, -1}};
    {
        MemoryWatch watch = WatchMemory();
        for (const auto& s : skips)
            EXPECT_EQ(static_cast<s32>(Call(HttpResponseSkipSpaces_routine, {kBlock, u32(s[0]), u32(s[1])}).r0),
                      s[2]);
        watch.ExpectUnchanged(); // the cursor is the stack's
    }

    struct Case {
        std::string stored, name;
        u32 end, stop;
        s32 result;
    } names[] = {
        {"Content-Length", "content-length", 14, 0, 0},
        {"CONTENT-LENGTH", "Content-Length", 14, 0, 0},
        {"Host", "HostName", 4, 0, 0},  // a stored name that is a prefix of the one asked for
        {"Hostname", "Host", 8, 0, -1}, // the stored name runs on
        {"Host ", "Host", 5, 0, -1},    // spaces before the colon do not match
        {"Hos", "Host", 3, 0, 0},       // the range ends at the last stored byte
        {"Ho", "Hx", 2, 0, -1},
        {"Key=v", "Key=", 5, '=', 0},    // the stop character ends the name
        {"x", "x", 0, 0, -1},            // empty range
        {"X-\xE9t", "x-\xE9T", 4, 0, 0}, // a byte over 0x7F matches itself, both sign-extended
    };
    for (const Case& c : names) {
        PlantHeader(c.stored);
        PlantString(kName, c.name);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(HttpResponseMatchName_routine, {kBlock, 0, c.end, kName}, {c.stop}).r0),
                  c.result)
            << c.stored << " / " << c.name;
        watch.ExpectUnchanged();
    }
}

TEST_F(HttpResponseTest, CopyAcrossTheSegments) {
    const std::string header = Alphabetic(2100);
    PlantHeader(header);
    struct Case {
        u32 position, length, result;
    } cases[] = {
        {0, 10, 1}, {1020, 10, 1}, {1024, 600, 1}, {1000, 1100, 1}, {2090, 10, 1}, {2090, 11, 0}, {1500, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        Fill(kOut, 1200, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(HttpResponseCopy_routine, {kBlock, kOut, c.position, c.length}).r0, c.result);
        // Exactly the bytes asked for, no terminator; nothing past the header's end.
        if (c.result == 0) {
            watch.ExpectUnchanged();
        } else {
            const std::string part = header.substr(c.position, c.length);
            watch.ExpectChanges({{kOut, std::vector<u8>(part.begin(), part.end())}});
        }
    }
}

TEST_F(HttpResponseTest, FieldSearch) {
    const std::string response = "HTTP/1.1 200 OK\r\n"
                                 "Content-Length: 12  \r\n"
                                 "Server :x\r\n"
                                 "X-Blank:    \r\n"
                                 "X-Tight:v\r\n"
                                 "\r\n";
    struct Case {
        std::string name;
        s32 length;
        std::string value;
    } cases[] = {
        {"content-length", 4, "12  "},                                                  // trailing spaces stay
        {"X-TIGHT", 1, "v"},           {"X-Blank", 0, ""},          {"Server", -1, ""}, // a space before the colon
        {"Missing", -1, ""},           {"HTTP/1.1 200 OK", -1, ""}, // the status line is not a field
    };
    PlantHeader(response);
    for (const Case& c : cases) {
        PlantString(kName, c.name);
        Plant32(kWords, 0x5A5A5A5A); // every byte set: a narrow store shows
        MemoryWatch watch = WatchMemory();
        const s32 n = static_cast<s32>(Call(HttpResponseFindField_routine, {kBlock, kName, kWords}).r0);
        EXPECT_EQ(n, c.length) << c.name;
        if (n < 0) {
            watch.ExpectUnchanged();
            continue;
        }
        const u32 start = Peek32(kWords);
        watch.ExpectChanges({At32(kWords, start)}); // the value's start only
        EXPECT_EQ(response.substr(start, c.value.size()), c.value) << c.name;
        if (n == 0) {
            EXPECT_EQ(response.substr(start, 2), "\r\n") << "the start is the value's end";
        }
    }
}

TEST_F(HttpResponseTest, FieldsOfMalformedAndLongHeaders) {
    struct Case {
        std::string header, name;
        s32 length;
    } cases[] = {
        {"HTTP/1.1 200 OK", "A", -1},                       // no line end after the status
        {"HTTP/1.1 200 OK\r\nA: 1", "A", 1},                // a last line without CR LF: to the header's end
        {"HTTP/1.1 200 OK\r\nA:", "A", 0},                  // the value would start past the header
        {"HTTP/1.1 200 OK\r\nA 1\r\nB: 2\r\n\r\n", "B", 1}, // a line without a colon is skipped
        {"HTTP/1.1 200 OK\nA: 1\r\n\r\n", "A", -1},         // a lone LF joins the status line and the field
        {"HTTP/1.1\r\nA: 1\r\n\r\n", "A", -1},              // a line end within the 12-byte status prefix is not one
    };
    for (const Case& c : cases) {
        PlantHeader(c.header);
        PlantString(kName, c.name);
        EXPECT_EQ(static_cast<s32>(Call(HttpResponseFindField_routine, {kBlock, kName, kWords}).r0), c.length)
            << c.header;
    }
    // A field stored across the inline area's end and into the segments.
    std::string header = "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(1000, 'p') + "\r\nLocation: /far/away\r\n\r\n";
    PlantHeader(header);
    PlantString(kName, "location");
    EXPECT_EQ(static_cast<s32>(Call(HttpResponseFindField_routine, {kBlock, kName, kWords}).r0), 9);
    EXPECT_EQ(Peek32(kWords), static_cast<u32>(header.find("/far")));
    ASSERT_GT(Peek32(kWords), kHrespInlineBytes);
    EXPECT_EQ(Call(HttpResponseCopy_routine, {kBlock, kOut, Peek32(kWords), 9}).r0, 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Bytes(kOut, 9).data()), 9), "/far/away");
}

TEST_F(HttpResponseTest, FreeReleasesTheChainThenTheBlock) {
    PlantHeader(Alphabetic(2100)); // three segments
    const u32 first = Peek32(kBlock + kHrespFirstSegment), second = Peek32(first), third = Peek32(second);
    Plant32(kBlock + kHrespPointer, 0x02150000);
    Plant32(kBlock + kHrespValueString, 0x02150100);
    {
        MemoryWatch watch = WatchMemory();
        Call(HttpResponseFree_routine, {kBlock});
        // The chain's head follows each freed segment's link to its end.
        watch.ExpectChanges({At32(kBlock + kHrespFirstSegment, 0)});
    }
    EXPECT_EQ(freed, (std::vector<u32>{first, second, third, 0x02150000, 0x02150100, kBlock}));
    PlantHeader("short");
    freed.clear();
    MemoryWatch watch = WatchMemory();
    Call(HttpResponseFree_routine, {kBlock});
    watch.ExpectUnchanged();
    EXPECT_EQ(freed, (std::vector<u32>{kBlock}));
}

TEST_F(HttpResponseTest, BodyReceiveGetsTheRoomLeft) {
    Fill(kRequest, kHttpRequestBytes, 0);
    Plant32(kRequest + kHreqResponse, kBlock);
    PlantHeader("");
    Plant32(kBlock + kHrespBodyBuffer, kBody);
    Plant32(kBlock + kHrespBodySize, 128);
    const u32 full[][2] = {{0, 0}, {127, 0}, {128, 1}, {129, 1}, {0xFFFFFFFF, 1}};
    {
        MemoryWatch watch = WatchMemory();
        for (const auto& c : full) EXPECT_EQ(Call(HttpBodyBufferFull_routine, {kBlock, c[0]}).r0, c[1]) << c[0];
        watch.ExpectUnchanged();
    }
    // The receive: (request, socket, buffer, length, stack word flags).
    Fake(HttpSockRecv_routine.address, [](u32* r) -> u32 { return 17; });
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(HttpBodyReceive_routine, {kRequest, 5, 100, 0x40}).r0, 17u);
    watch.ExpectUnchanged();
    // (request, socket, the buffer past what it holds, the room left; stack: flags)
    ExpectCallsTo(HttpSockRecv_routine.address, {{kRequest, 5, kBody + 100, 28, 0x40}});
}

} // namespace
} // namespace ov0_httpc_response_test
