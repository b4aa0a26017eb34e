// Reply bodies of completed requests and the number and content replies;
// the decimal reader behind its veneer is doubled to its stated result.
#include <gtest/gtest.h>

#include <string>

#include "game/overlays/ov00/session_layer_r/http_client/httpc_layout.h"
#include "game/overlays/ov00/session_layer_r/http_client/tests/httpc_fixture.h"

namespace ov0_httpc_replies_test {
namespace {
using namespace ov0_httpc_fixture;
using fentest::At32;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kBlock = 0x02110000, kBody = 0x02109000, kHandle = 0x02108E00, kResult = 0x02108F00, kWord = 0x02108F10;

class HttpRepliesTest : public HttpClientTest {
protected:
    void SetUp() override {
        HttpClientTest::SetUp();
        PlantDistinct(kBlock, kHttpResponseBlockBytes, 5); // the fields around the ones read differ
        Plant32(kBlock + kHrespBodyBuffer, kBody);
        Plant32(kBlock + kHrespBodySize, 64);
        PlantDistinct(kHandle, kHttpRequestHandleBytes, 6);
        Plant32(kHandle + 16, kResult);
        // (text, length) -> its decimal value; a non-digit gives -1 here.
        Fake(HttpParseDecimal_routine.address, [this](u32* r) -> u32 {
            s32 v = 0;
            for (u32 i = 0; i < r[1]; i++) {
                const u8 c = Peek8(r[0] + i);
                if (c < '0' || c > '9') return 0xFFFFFFFF;
                v = v * 10 + (c - '0');
            }
            return static_cast<u32>(v);
        });
    }
    void Reply(u32 completed, const std::string& body) {
        Plant32(kBlock + kHrespCompleted, completed);
        Plant32(kBlock + kHrespBodyLength, static_cast<u32>(body.size()));
        PlantString(kBody, body);
    }
};

TEST_F(HttpRepliesTest, BodyOnlyOfACompletedResponseWithBytes) {
    struct Case {
        u32 completed;
        std::string body;
        s32 result;
    } cases[] = {{1, "hello", 5}, {0, "hello", -1}, {1, "", -1}};
    for (const Case& c : cases) {
        Reply(c.completed, c.body);
        SCOPED_TRACE(c.body + (c.completed ? " completed" : ""));
        Plant32(kWord, 0x5A5A5A5A); // every byte set
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(HttpResponseBody_routine, {kBlock, kWord}).r0), c.result);
        watch.ExpectChanges(c.result >= 0 ? std::vector<ChangedBytes>{At32(kWord, kBody)}
                                          : std::vector<ChangedBytes>{});
    }
    // A length past a halfword (its low half 0) is a body, handed back whole.
    Reply(1, "hello");
    Plant32(kBlock + kHrespBodyLength, 0x00010000);
    Plant32(kWord, 0x5A5A5A5A);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(HttpResponseBody_routine, {kBlock, kWord}).r0, 0x00010000u);
    watch.ExpectChanges({At32(kWord, kBody)});
}

TEST_F(HttpRepliesTest, NumberAndContentReplies) {
    struct Case {
        u32 completed;
        std::string body;
        u32 number, numberWord, content;
    } cases[] = {
        {1, "1234", 1, 1234, 0},
        {1, "12x", 0, 0xFFFFFFFF, 0}, // the reader's -1 is stored, the reply refused
        {0, "77", 0, 0x5A5A5A5A, 0},  // not completed: the word is left alone
        {1, "abcdefgh", 0, 0xFFFFFFFF, 1},
    };
    Plant32(kHandle + 20, 8); // the expected content length
    for (const Case& c : cases) {
        Reply(c.completed, c.body);
        SCOPED_TRACE(c.body);
        Plant32(kResult, 0x5A5A5A5A); // every byte set
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(HttpReplyNumber_routine, {kBlock, kHandle}).r0, c.number);
        watch.ExpectChanges({At32(kResult, c.numberWord)});
        MemoryWatch content = WatchMemory();
        EXPECT_EQ(Call(HttpReplyContent_routine, {kBlock, kHandle}).r0, c.content);
        content.ExpectUnchanged();
    }
    // An expected length past a halfword whose low half is the body's is another length.
    Plant32(kHandle + 20, 0x00010008);
    Reply(1, "abcdefgh");
    MemoryWatch content = WatchMemory();
    EXPECT_EQ(Call(HttpReplyContent_routine, {kBlock, kHandle}).r0, 0u);
    content.ExpectUnchanged();
}

} // namespace
} // namespace ov0_httpc_replies_test
