// The zero-terminated append, the bounded field copy and the kind-9 query.
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/tests/session_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"

namespace textproto_test {
namespace {

using DocComposeTest = SessionTest;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

// The append hands the text with its StrLength to the byte append and
// passes that routine's answer on.
TEST_F(DocComposeTest, AppendPassesTheTextAndItsLength) {
    const u32 buf = kSession + kDocSessionOutput, text = kData;
    struct Case {
        std::string text;
        u32 answer;
    };
    for (const Case& c : {Case{"", 0}, Case{"KA\\", 0}, Case{std::string(300, 'x'), 0}, Case{"abc", 1}}) {
        fentest::callLog.calls.clear();
        PlantString(text, c.text);
        Returns(DocTextAppendBytes_routine.address, c.answer);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocAppend_routine, {kHandle, buf, text}).r0, c.answer);
        ExpectCallsTo(DocTextAppendBytes_routine, {{kHandle, buf, text, static_cast<u32>(c.text.size())}});
        watch.ExpectUnchanged();
    }
}

// A field of n bytes keeps at most n - 1 characters, zero-padded and
// terminated; the byte behind the field is never touched.
TEST_F(DocComposeTest, CopyFixedKeepsAtMostSizeLessOneCharacters) {
    const u32 field = kData + 0x100, text = kData;
    struct Case {
        std::string text;
        u32 size;
        std::string kept;
    };
    const Case cases[] = {
        {"abc", 8, "abc"},
        {"abcdefg", 8, "abcdefg"},
        {"abcdefgh", 8, "abcdefg"},
        {"abcdefghijkl", 8, "abcdefg"},
        {"", 4, ""},
        {"xy", 1, ""},
    };
    for (const Case& c : cases) {
        Fill(field, 16, 0xEE);
        PlantString(text, c.text);
        MemoryWatch watch = WatchMemory();
        EXPECT_TRUE(Call(DocCopyFixed_routine, {field, text, c.size}).returned);
        std::vector<u8> bytes(c.size, 0);
        std::copy(c.kept.begin(), c.kept.end(), bytes.begin());
        watch.ExpectChanges({ChangedBytes{field, bytes}});
    }
}

// The kind-9 query: a request record with the two arguments, started as a
// query request with the caller's wait flag, callback and context.
TEST_F(DocComposeTest, MessageCStartsAKind9QueryWithItsArguments) {
    const u32 record = kData + 0x1000;
    // r0 handle, r1 out, r2 kind: a zeroed 340-byte record (+0 kind, +4 socket -1, +28 4096) in *out.
    Fake(DocQueryConnCreate_routine.address, [&](u32* r) -> u32 {
        Fill(record, 340, 0);
        Plant32(record, r[2]), Plant32(record + 4, ~0u), Plant32(record + 28, 4096);
        Plant32(r[1], record);
        return 0;
    });
    // r0 handle, r1 type, r2 data, r3 out; stack: blocking, callback, data: a
    // DocRequest first in the list, 0.
    Fake(DocRequestCreate_routine.address, [this](u32* r) -> u32 {
        const u32 request = Allocate(kDocRequestBytes), session = Peek32(r[0]);
        Fill(request, kDocRequestBytes, 0);
        Plant32(request + kDocRequestType, r[1]), Plant32(request + kDocRequestData, r[2]);
        Plant32(request + kDocRequestBlocking, fen::StackArg(0));
        Plant32(request + kDocRequestCallback, fen::StackArg(1));
        Plant32(request + kDocRequestCallbackData, fen::StackArg(2));
        Plant32(request + kDocRequestNext, Peek32(session + kDocSessionRequests));
        Plant32(session + kDocSessionRequests, request);
        Plant32(r[3], request);
        return 0;
    });
    Returns(DocQueryConnect_routine.address, 3); // the connection failed

    fentest::callLog.calls.clear();                        // the set-up's allocations
    Plant32(kSession + kDocSessionQueryCount, 0x0001FFFF); // live queries counted in a whole word
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(DocComposeMessageC_routine, {kHandle, 0x1111, 0x2222, 1}, {0x02150000, 0x3333}).r0, 3u);

    // The out words are the callers' own stack words, each above the SP
    // its callee is entered with.
    const auto create = fentest::callLog.To(DocQueryConnCreate_routine.address);
    const auto made = fentest::callLog.To(DocRequestCreate_routine.address);
    ASSERT_EQ(create.size(), 1u);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_GT(create[0].r1, create[0].sp);
    EXPECT_GT(made[0].r3, made[0].sp);
    const u32 request = Session(kDocSessionRequests);
    ExpectCallList(
        {{DocQueryConnCreate_routine.address, {kHandle, create[0].r1, 9}},
         {DocRequestCreate_routine.address, {kHandle, kDocRequestQuery, record, made[0].r3, 1, 0x02150000, 0x3333}},
         {DocQueryConnect_routine.address, {kHandle, request}}});
    // The routine's own stores: the two arguments, then the live query's count.
    watch.ExpectStores({{record + kDqrArgument1, 4, 0x1111},
                        {record + kDqrArgument2, 4, 0x2222},
                        {kSession + kDocSessionQueryCount, 4, 0x00020000}});

    fentest::callLog.calls.clear();
    Returns(DocQueryConnCreate_routine.address, 1);
    MemoryWatch failed = WatchMemory();
    EXPECT_EQ(Call(DocComposeMessageC_routine, {kHandle, 1, 2, 0}, {0, 0}).r0, 1u);
    const auto again = fentest::callLog.To(DocQueryConnCreate_routine.address);
    ASSERT_EQ(again.size(), 1u);
    ExpectCallList({{DocQueryConnCreate_routine.address, {kHandle, again[0].r1, 9}}});
    failed.ExpectUnchanged();
}

} // namespace
} // namespace textproto_test
