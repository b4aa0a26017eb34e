// The identity record's check and the answer handler on a planted sub-scene A
// block, the parameter veneer and the identity routine. Overlay 1's byte sum
// runs for real (overlay 1 loaded); its handler acknowledgement has no
// translation and is doubled.
#include "game/overlays/ov07/tests/peer_fixture.h"

namespace packets_test {
namespace {
using namespace ov07test;

constexpr u32 kPacket = 0x02353000, kBlock = 0x02353100, kAnswer = 0x02353200;
constexpr u32 kLanguageRecord = 0x02353300, kLanguagePool = 0x020205AC;
constexpr u32 kNextState = 0xE123, kParamsTarget = 0x02351200;

class Ov7PacketTest : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        PlantOverlaySignature(1);
        RecompForgetLoadedOverlays();
        Spy(Ov1LinkHandlerAck_routine.address);
        Plant32(kAnswerHandlerPool, kXferAPtr);
        Plant32(kXferAPtr, kBlock);
        Plant32(kAnswerHandlerStatePool, kNextState);
        Plant32(kLanguagePool, kLanguageRecord);
        Put8(kLanguageRecord + 1, 0x05);
    }
    void PlantPacket(const std::vector<u8>& bytes) {
        for (u32 i = 0; i < bytes.size(); i++) Put8(kPacket + i, bytes[i]);
    }
};

TEST_F(Ov7PacketTest, CheckTellsAValidRecordFromAWrongKindAndAWrongSum) {
    // payload 1..12: sum 78 = 0x4E
    std::vector<u8> valid = {12, 0, 5, 0x4E, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<u8> changed = valid;
    changed[15] = 13;
    std::vector<u8> otherKind = valid;
    otherKind[0] = 13;
    std::vector<u8> afterPayload = valid;
    afterPayload.push_back(0x77);
    std::vector<u8> wrapped = {12,   0,    0,    0x05, 0xFF, 0xFF, 0xFF, 0xFF,
                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x10};
    std::vector<u8> topBit = {12, 0, 5, 0xC8, 0x80, 0x48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<u8> besideKind = valid; // only byte +0 is the kind
    besideKind[1] = 0x81;
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        u32 result;
    } cases[] = {
        {"sixteen zero bytes", std::vector<u8>(16, 0), 2},
        {"valid", valid, 1},
        {"one payload byte changed", changed, 3},
        {"sum right, kind not 12", otherKind, 2},
        {"sum kept to 8 bits", wrapped, 1},
        {"a sum byte of 0x80 or more", topBit, 1},
        {"the byte after the payload is not summed", afterPayload, 1},
        {"a byte beside the kind", besideKind, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetCalls();
        PlantPacket(c.bytes);
        EXPECT_EQ(CallChanging(Ov7PacketCheck_routine, {kPacket}, {}), c.result); // a check reads only
    }
}

TEST_F(Ov7PacketTest, AnswerOtherThanYesSendsAnEmptyIdentityRecord) {
    for (u8 answer : {0, 2, 0xFF}) {
        SCOPED_TRACE(answer);
        Through(MemZero8_routine.address, &MemZero8);
        Through(TextGlobalByte1_routine.address, &TextGlobalByte1);
        ForgetCalls();
        Fill(kBlock, 0xD8, 0xAA);
        Put8(kAnswer, answer);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov7PacketPrepare_routine, {0x12345678, kAnswer});
        // The record (kind 12, language 5, sum 0), the accepted flag cleared and
        // the state: nothing before the record, nothing after it.
        std::vector<u8> record(16, 0);
        record[0] = 12;
        record[2] = 5;
        watch.ExpectChanges(
            {fentest::At32(kBlock, kNextState), {kBlock + 0x1C, record}, fentest::At8(kBlock + 0x8D, 0)});
        // The kind and the language are bytes over the cleared record: only the widths tell one stored wider.
        watch.ExpectFieldWidths([](u32 a) -> u32 { return a == kBlock + 0x1C || a == kBlock + 0x1E ? 1 : 0; });
        // The record cleared over its 16 bytes, the language asked, and the handler acknowledged once, last.
        ExpectCallList({{MemZero8_routine.address, {kBlock + 0x1C, 16}},
                        {TextGlobalByte1_routine.address, {}},
                        {Ov1LinkHandlerAck_routine.address, {}}});
    }
}

TEST_F(Ov7PacketTest, AnswerYesKeepsTheSentRecordAndSetsTheAcceptedFlag) {
    Fill(kBlock, 0xD8, 0xAA);
    Put8(kAnswer, 1);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov7PacketPrepare_routine, {0, kAnswer});
    watch.ExpectChanges({fentest::At32(kBlock, kNextState), fentest::At8(kBlock + 0x8D, 1)});
    EXPECT_EQ(CallOrder(), std::vector<u32>{Ov1LinkHandlerAck_routine.address});
}

TEST_F(Ov7PacketTest, ParamsVeneerJumpsWithEveryRegisterAsGiven) {
    Plant32(kMessageWithParamsPool, kParamsTarget);
    Fake(kParamsTarget, [](u32*) { return 0x77u; });
    fentest::MemoryWatch watch = WatchMemory();
    const auto result = Call(Ov7MessageOpenWithParams_routine, {28, 0x1234, 0x02354000, 0x99});
    watch.ExpectUnchanged();
    const auto calls = CallsTo(kParamsTarget);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ((std::vector<u32>{calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3}),
              (std::vector<u32>{28, 0x1234, 0x02354000, 0x99}));
    EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "the caller's return address";
    EXPECT_EQ(result.r0, 0x77u) << "the target's result";
}

TEST_F(Ov7PacketTest, IdentityReturnsItsArgument) {
    for (u32 v : {0u, 1u, 0x80000000u, 0xFFFFFFFFu}) EXPECT_EQ(CallChanging(Ov7Identity_routine, {v}, {}), v);
}

} // namespace
} // namespace packets_test
