// The HTTP client's session record: coded texts set, swept and freed, text
// copies, the shut-down's last step; the session hooks are recording doubles.
#include <gtest/gtest.h>

#include <string>

#include "game/overlays/ov00/session_layer_r/http_client/httpc_layout.h"
#include "game/overlays/ov00/session_layer_r/http_client/tests/httpc_fixture.h"

namespace ov0_httpc_state_test {
namespace {
using namespace ov0_httpc_fixture;

constexpr u32 kText = 0x02108000, kOldText = 0x02109000;

class HttpStateTest : public HttpClientTest {};

TEST_F(HttpStateTest, CodedTextsByLength) {
    struct Case {
        std::string text;
        u32 result, error, blockSize; // blockSize 0: nothing allocated
    } cases[] = {
        {"", 1, 0, 0},
        {"a", 1, 0, 5},
        {"abc", 1, 0, 5},
        {"0123456789", 1, 0, 17},
        {"0123456789A", 0, kHttpSessionTooLong, 0},
    };
    for (u32 index = 0; index < 3; index++)
        for (const Case& c : cases) {
            allocated.clear();
            Plant32(kGlobal + kHglobCodedTexts + 4 * index, 0);
            Plant32(kGlobal + kHglobSessionError, 0);
            PlantString(kText, c.text);
            EXPECT_EQ(Call(HttpLibSetCodedText_routine, {index, kText}).r0, c.result) << c.text;
            EXPECT_EQ(Global(kHglobSessionError), c.error) << c.text;
            const u32 word = Global(kHglobCodedTexts + 4 * index);
            if (c.blockSize == 0) {
                EXPECT_TRUE(allocated.empty()) << c.text;
                EXPECT_EQ(word, 0u) << c.text;
                continue;
            }
            ASSERT_EQ(allocated.size(), 1u) << c.text;
            EXPECT_EQ(allocated[0].size, c.blockSize);
            EXPECT_EQ(allocated[0].alignment, 4u);
            EXPECT_EQ(word, allocated[0].address);
            EXPECT_EQ(String(word, 64), HostEncode(c.text));
            // The other two words are not touched.
            for (u32 other = 0; other < 3; other++) {
                if (other != index) {
                    EXPECT_EQ(Global(kHglobCodedTexts + 4 * other), 0u);
                }
            }
        }
}

TEST_F(HttpStateTest, CodedTextWithoutMemoryStoresTheEmptyBlock) {
    Plant32(kGlobal + kHglobCodedTexts + 4, kOldText);
    allocFails = true;
    PlantString(kText, "abc");
    EXPECT_EQ(Call(HttpLibSetCodedText_routine, {1, kText}).r0, 0u);
    EXPECT_EQ(Global(kHglobSessionError), kHttpSessionNoMemory);
    EXPECT_EQ(Global(kHglobCodedTexts + 4), 0u);
    EXPECT_TRUE(freed.empty()) << "the old text is the sweep's to free";
}

TEST_F(HttpStateTest, SweepFreesTheTextsThatAreSet) {
    Plant32(kGlobal + kHglobCodedTexts, 0x02150000);
    Plant32(kGlobal + kHglobCodedTexts + 4, 0);
    Plant32(kGlobal + kHglobCodedTexts + 8, 0x02150100);
    Call(HttpHandleTableSweep_routine, {});
    EXPECT_EQ(freed, (std::vector<u32>{0x02150000, 0x02150100}));
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(Global(kHglobCodedTexts + 4 * i), 0u);
    freed.clear();
    Call(HttpHandleTableSweep_routine, {});
    EXPECT_TRUE(freed.empty());
}

TEST_F(HttpStateTest, TextCopies) {
    for (const std::string text : {"http://example.com/a", ""}) {
        allocated.clear();
        PlantString(kText, text);
        const u32 copy = Call(HttpStrDup_routine, {kText}).r0;
        ASSERT_EQ(allocated.size(), 1u);
        EXPECT_EQ(copy, allocated[0].address);
        EXPECT_EQ(allocated[0].size, text.size() + 1);
        EXPECT_EQ(allocated[0].alignment, 4u);
        EXPECT_EQ(String(copy), text);
        EXPECT_EQ(Peek8(copy + static_cast<u32>(text.size())), 0);
    }
    allocFails = true;
    const size_t copies = CallsTo(HttpMemCopy_routine.address).size();
    EXPECT_EQ(Call(HttpStrDup_routine, {kText}).r0, 0u);
    EXPECT_EQ(CallsTo(HttpMemCopy_routine.address).size(), copies) << "nothing copied without a block";
    EXPECT_EQ(Global(kHglobSessionError), 0u) << "a failed copy sets no error";
}

TEST_F(HttpStateTest, FinishFreesEverythingThenCallsTheStopRoutine) {
    Plant32(kGlobal + kHglobCodedTexts + 4, 0x02150000);
    Plant32(kGlobal + kHglobValueText, 0x02150200);
    Plant32(kGlobal + kHglobServerUrl, 0x02150300);
    Plant32(kGlobal + kHglobStopRoutine, kStopRoutine);
    std::vector<u32> freedAtStop;
    Fake(kStopRoutine, [&](u32*) { freedAtStop = freed; });
    Call(HttpLibFinish_routine, {});
    EXPECT_EQ(freed, (std::vector<u32>{0x02150000, 0x02150200, 0x02150300}));
    EXPECT_EQ(freedAtStop.size(), 3u) << "the stop routine runs last";
    EXPECT_EQ(Global(kHglobCodedTexts + 4), 0u);
}

TEST_F(HttpStateTest, EmptyRoutinesReturn) {
    for (const fen::Routine* routine : {&HttpLibNop_routine, &HttpNoOp_routine}) {
        const auto out = Call(*routine, {0x1234});
        EXPECT_EQ(out.r0, 0x1234u);
    }
}

} // namespace
} // namespace ov0_httpc_state_test
