// Answers from fixed game variables, over game variables held on the host.
#include "game/main/variables/tests/shared_tables_fixture.h"

namespace id_queries_test {
namespace {
using namespace tablestest;

class IdQueriesTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        // Byte ids: id + 1000 stands out as a marker; 255 for none.
        Fake<IdByteTableGet_routine.address>([](u32* r) { return r[0] == 0xFFFFFFFF ? 255u : (r[0] + 1) & 0xFF; });
    }
    // Runs a routine whose variables are held on the host: guest memory must not change.
    u32 Ask(const fen::Routine& routine, std::initializer_list<u32> args) { return CallChanging(routine, args, {}); }
};

TEST_F(IdQueriesTest, TwoBitStatesRoundTripAndUseTheLowHalfOfTheIndex) {
    for (u32 s = 0; s < 4; s++) {
        callLog.calls.clear();
        Ask(GameVarSwitch4_routine, {0x12345, s});
        // (context, id, element, value): bit 0 into 0x4F first, bit 1 into 0x54.
        ExpectCallsTo(GameVarSetAt_routine, {{0, 0x4F, 0x2345, s & 1}, {0, 0x54, 0x2345, s >> 1}});
        EXPECT_EQ(Var(0x4F, 0x2345), s & 1);
        EXPECT_EQ(Var(0x54, 0x2345), s >> 1);
        EXPECT_EQ(Ask(GameVarFlag54_routine, {0x2345}), s);
    }
    // Any non-zero element counts; both elements are read, 0x4F first.
    SetVar(0x4F, 7, 3), SetVar(0x54, 0x100, 3);
    callLog.calls.clear();
    EXPECT_EQ(Ask(GameVarFlag54_routine, {0x10003}), 3u);
    ExpectCallsTo(GameVarGetAt_routine, {{0, 0x4F, 3}, {0, 0x54, 3}}); // (context, id, element)
    // States above 3 write nothing.
    for (u32 s : {4u, 0xFFFFFFFFu}) {
        callLog.calls.clear();
        Ask(GameVarSwitch4_routine, {3, s});
        EXPECT_EQ(Count(GameVarSetAt_routine), 0u);
    }
    EXPECT_EQ(Ask(PredicateTrue_routine, {}), 1u);
}

TEST_F(IdQueriesTest, SpecialIdsAndTheSignedVariable28) {
    struct Case {
        u32 id, var10, want;
    } cases[] = {{26, 1, 1}, {121, 1, 1}, {125, 0, 1}, {125, 1, 0}, {124, 0, 0}, {0x1001A, 0, 0}};
    for (const Case& c : cases) {
        SetVar(0x10, c.var10);
        callLog.calls.clear();
        EXPECT_EQ(Ask(IdSpecialCheck_routine, {c.id}), c.want) << c.id << " " << c.var10;
        // Only 125 reads the switch (context, id).
        ExpectCallsTo(GameVarGet_routine, c.id == 125 ? std::vector<ArgList>{{0, 0x10}} : std::vector<ArgList>{});
    }
    SetVar(0x28, 0x1FE);
    callLog.calls.clear();
    EXPECT_EQ(S(Ask(GameVar28Get_routine, {})), -2);
    ExpectCallsTo(GameVarGet_routine, {{0, 0x28}});
}

TEST_F(IdQueriesTest, TheCurrentIdFamily) {
    const u32 half = 0x02100000, byte = 0x02100010;
    // The alternative 0x29 holds 0xABCDD678: its low halfword, sign-extended.
    constexpr s32 kAlt = -0x2988;
    struct Case {
        s32 id;       // variable 0x27 (upper bits set to show the 16-bit view)
        s32 resolve;  // GameVar27Resolve
        u32 byteId;   // GameVar27ByteId
        s32 plain;    // GameVar27Plain's stored id, -1 with result 0
        s32 check215; // GameVar215Check's stored byte, -1 with result 0
        s32 pair;     // GameVarReadPair's stored byte, -1 with result 0
    } cases[] = {
        {-1, -1, 255, -1, -1, -1},
        {214, 214, 212, -1, -1, 0x78},
        {215, kAlt, 0x79, -1, 0x79, -1},
        {216, kAlt, 0x79, -1, -1, -1},
        {217, kAlt, 0x79, -1, -1, -1},
        {40, kAlt, 41, 40, -1, -1},
        {218, kAlt, 219 & 0xFF, 218, -1, -1},
    };
    SetVar(0x29, 0xABCDD678);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SetVar(0x27, 0x70000 | (static_cast<u32>(c.id) & 0xFFFF));
        // (context, id): 0x27, then 0x29 unless 0x27 holds none or the pair id.
        const std::vector<ArgList> both = {{0, 0x27}, {0, 0x29}}, first = {{0, 0x27}};
        callLog.calls.clear();
        EXPECT_EQ(S(Ask(GameVar27Resolve_routine, {})), c.resolve);
        ExpectCallsTo(GameVarGet_routine, c.id == -1 || c.id == 214 ? first : both);
        callLog.calls.clear();
        EXPECT_EQ(Ask(GameVar27ByteId_routine, {}), c.byteId);
        if (c.id == 214 || c.id == -1) {
            EXPECT_EQ(Count(IdByteTableGet_routine), 0u);
        } else {
            // 0x27 (context, id) first, then 0x29 for 215 to 217; the byte table gets the signed id.
            const bool alt = c.id >= 215 && c.id <= 217;
            ExpectCallsTo(GameVarGet_routine,
                          alt ? std::vector<ArgList>{{0, 0x27}, {0, 0x29}} : std::vector<ArgList>{{0, 0x27}});
            ExpectCallsTo(IdByteTableGet_routine, {{alt ? static_cast<u32>(kAlt) : static_cast<u32>(c.id)}});
        }
        // The stored id or byte, and nothing else; a failed query stores no byte.
        const auto byteIf = [&](s32 v) {
            return v >= 0 ? std::vector<ChangedBytes>{At8(byte, static_cast<u32>(v))} : std::vector<ChangedBytes>{};
        };
        Put16(half, 0x4444);
        MemoryWatch plain = WatchMemory();
        callLog.calls.clear();
        EXPECT_EQ(Call(GameVar27Plain_routine, {half}).r0, c.plain >= 0 ? 1u : 0u);
        plain.ExpectChanges({At16(half, static_cast<u32>(c.plain))});
        ExpectCallsTo(GameVarGet_routine, first);
        Put8(byte, 0xEE);
        MemoryWatch check = WatchMemory();
        EXPECT_EQ(Call(GameVar215Check_routine, {byte}).r0, c.check215 >= 0 ? 1u : 0u);
        check.ExpectChanges(byteIf(c.check215));
        Put8(byte, 0xEE);
        MemoryWatch pair = WatchMemory();
        callLog.calls.clear();
        EXPECT_EQ(Call(GameVarReadPair_routine, {byte}).r0, c.pair >= 0 ? 1u : 0u);
        pair.ExpectChanges(byteIf(c.pair));
        ExpectCallsTo(GameVarGet_routine, c.id == 214 ? both : first);
    }
}

TEST_F(IdQueriesTest, Check215StoresOnlyOrdinaryByteIds) {
    const u32 byte = 0x02100010;
    SetVar(0x27, 215);
    for (u32 b : {179u, 180u, 255u}) {
        Returns(IdByteTableGet_routine.address, b);
        Put8(byte, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(GameVar215Check_routine, {byte}).r0, b < 180 ? 1u : 0u) << b;
        watch.ExpectChanges(b < 180 ? std::vector<ChangedBytes>{At8(byte, b)} : std::vector<ChangedBytes>{});
    }
    // Variable 0x29 goes to the table lookup as a signed halfword, after both reads (0, id).
    SetVar(0x29, 0xFF85);
    Returns(IdByteTableGet_routine.address, 12);
    callLog.calls.clear();
    EXPECT_EQ(Call(GameVar215Check_routine, {byte}).r0, 1u);
    ExpectCallsTo(GameVarGet_routine, {{0, 0x27}, {0, 0x29}});
    ExpectCallsTo(IdByteTableGet_routine, {{0xFFFFFF85}});
    // Another id in 0x27: nothing looked up, nothing stored.
    SetVar(0x27, 216);
    Put8(byte, 0xEE);
    callLog.calls.clear();
    MemoryWatch other = WatchMemory();
    EXPECT_EQ(Call(GameVar215Check_routine, {byte}).r0, 0u);
    other.ExpectUnchanged();
    ExpectCallsTo(GameVarGet_routine, {{0, 0x27}});
    ExpectCallsTo(IdByteTableGet_routine, {});
}

TEST_F(IdQueriesTest, SlotCodeFromTheModeByteAndSlotStates) {
    const u32 code = 0x02100020;
    struct Case {
        u32 g, s0, s1, s2, var2c;
        u32 wantCode;
        s32 want;
    } cases[] = {
        {1, 0, 0, 10, 0, 4, 2},    {1, 0, 0, 0, 0, 1, -1}, {0, 6, 10, 6, 0, 2, -5},
        {0, 3, 10, 6, 0, 3, 0x7F}, {2, 6, 6, 6, 6, 2, -3}, {3, 6, 6, 6, 5, 3, -1},
    };
    SetVar(0x2E, 0x1FB, 0), SetVar(0x2E, 0x7F, 1), SetVar(0x28, 0xFD);
    for (const Case& c : cases) {
        Returns(GlobalByte0Get_routine.address, c.g);
        SetVar(0x32, c.s0, 0), SetVar(0x32, c.s1, 1), SetVar(0x32, c.s2, 2), SetVar(0x2C, c.var2c);
        callLog.calls.clear();
        Put8(code, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(S(Call(GameVarSlotCode_routine, {code}).r0), c.want) << c.g << c.s0 << c.s1 << c.s2;
        watch.ExpectChanges({At8(code, c.wantCode)});
        ExpectCallsTo(GlobalByte0Get_routine, {{}});
        if (c.g >= 2) {
            // The slot mode (context, id), and the signed variable only when it is 6.
            ExpectCallsTo(GameVarGet_routine, c.var2c == 6 ? std::vector<ArgList>{{0, 0x2C}, {0, 0x28}}
                                                           : std::vector<ArgList>{{0, 0x2C}});
        }
        if (c.g < 2) {
            // The slot states in order up to the first match, then that slot's word (none for slot 2).
            std::vector<ArgList> reads;
            const u32 states[] = {c.s0, c.s1, c.s2};
            for (u32 i = 0; i < 3; i++) {
                reads.push_back({0, 0x32, i});
                if (states[i] == 6 || states[i] == 10) {
                    if (i < 2) reads.push_back({0, 0x2E, i});
                    break;
                }
            }
            ExpectCallsTo(GameVarGetAt_routine, reads);
            // No slot matched or one did: the slot mode is never read.
            ExpectCallsTo(GameVarGet_routine, {});
        }
    }
}

TEST_F(IdQueriesTest, NameTextOfAnIdByClass) {
    Plant32(0x0204E14C, 0x1111), Plant32(0x0204E150, 0x2222);
    Fake<TextByIdToScratch_routine.address>([](u32* r) { return 0x02400000 + r[0]; });
    struct Case {
        u32 id, cls, text;
    } cases[] = {{5, 1, 5 + 0xA78}, {190, 3, 0x1111}, {212, 2, 0x2222}, {212, 3, 0x1111}, {0x10000, 1, 0xA78}};
    for (const Case& c : cases) {
        Returns(IdClassify214_routine.address, c.cls);
        callLog.calls.clear();
        EXPECT_EQ(Ask(IdNameText_routine, {c.id}), 0x02400000 + c.text) << c.id;
        ExpectCallsTo(IdClassify214_routine, {{c.id}});
        ExpectCallsTo(TextByIdToScratch_routine, {{c.text}});
    }
}

} // namespace
} // namespace id_queries_test
