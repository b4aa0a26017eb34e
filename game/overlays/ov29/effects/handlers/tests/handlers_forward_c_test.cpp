// The forwarders of the third group, on the real setters, the hurl, the
// status pass, the once-only flag and the own-field swap (SetStatus119 and
// five of the pass's group members have no translation and answer by their
// contracts): each routine called once with the handler's arguments and 1
// reported whatever it did; the pass skipped on the user itself; the jump
// that leaves the call to the routine the game's data names; effect 378's
// real handler run with the log muted and its result passed on.
#include "game/overlays/ov29/effects/tests/effect_fixture.h"

namespace handlers_forward_c_test {
namespace {
using namespace effect_fixture;

constexpr u32 kAsReceived = 0xFFFFFFFF;
constexpr u32 kJumpedTo = 0x02300300; // the routine behind 421's pool word: a test address

class ForwardCTest : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        for (auto [routine, native] : std::initializer_list<std::pair<fen::Routine, void (*)()>>{
                 {HurlEntity_routine, &HurlEntity},
                 {SetStatusEFTo3_routine, &SetStatusEFTo3},
                 {SetStatusFB_routine, &SetStatusFB},
                 {SetStatusEETo1_routine, &SetStatusEETo1},
                 {SetStatusEETo2_routine, &SetStatusEETo2},
                 {SetStatusD5To16_routine, &SetStatusD5To16},
                 {SetStatusD8To4_routine, &SetStatusD8To4},
                 {SetStatusD5To17_routine, &SetStatusD5To17},
                 {SetStatusD8To5_routine, &SetStatusD8To5},
                 {PassStatusesToTarget_routine, &PassStatusesToTarget},
                 {SetStatusD8To6_routine, &SetStatusD8To6},
                 {SetStatusF7_routine, &SetStatusF7},
                 {SetStatus114Or119_routine, &SetStatus114Or119},
                 {SwapOwnWordsAndHalfwords_routine, &SwapOwnWordsAndHalfwords},
                 {SetStatusD5ToValue_routine, &SetStatusD5ToValue},
                 {SetStatus104To1_routine, &SetStatus104To1},
                 {SetLogMuteA_routine, &SetLogMuteA}})
            Real(routine, native);
        // OnceFlag12AFCAction runs for real: it takes the mode's once-only
        // flag with its message and ends +0xF7 along the third list.
        // SetStatus119 (user, target, report flag, fourth word) -> nonzero
        // when set: a result the handler drops.
        PlantIds({0x02338428, 0x0233842C});
        Plant32(PlantPool(0x02306DC8, 4), kModeStatePointerWord);
        Ov29Through(OnceFlag12AFCAction_routine.address, &OnceFlag12AFCAction);
        Ov29Returns(SetStatus119_routine.address, 0);
        // The status pass's members without a translation, (user, target) ->
        // the pass result: the user holds none of their groups, nothing passes.
        for (u32 a : {PassStatusD0_routine.address, PassStatusD8_routine.address, PassStatusE0_routine.address,
                      PassStatusF1_routine.address, PassStatusF5_routine.address})
            Ov29Fake(a, [this](u32* r) {
                EXPECT_EQ((std::vector<u32>{r[0], r[1]}), (std::vector<u32>{user, target}));
                return 0u;
            });
        Plant32(PlantPool(0x023183B4), kD8Record); // the record +0xD8 value 4 flags
        Fill(kD8Record, 0x20, 0);
        Forget();
    }
    static constexpr u32 kD8Record = 0x02266000;
};

struct Forward {
    const char* name;
    fen::Routine handler, callee;
    u32 r2, r3;       // kAsReceived: the dispatcher's entry or value still in place
    u32 field, value; // the byte the real setter sets, 0 for none
};
const Forward kForwards[] = {
    {"50", EffectHandler50_routine, HurlEntity_routine, kAsReceived, kAsReceived, 0, 0},
    {"407", EffectHandler407_routine, SetStatusEFTo3_routine, kAsReceived, kAsReceived, kDataHidden, 3},
    {"409", EffectHandler409_routine, SetStatusFB_routine, kAsReceived, kAsReceived, kDataFlagFB, 1},
    {"410", EffectHandler410_routine, SetStatusEETo1_routine, kAsReceived, kAsReceived, kDataStatusEE, 1},
    {"412", EffectHandler412_routine, SetStatusEETo2_routine, kAsReceived, kAsReceived, kDataStatusEE, 2},
    {"434", EffectHandler434_routine, SetStatusD5To16_routine, kAsReceived, kAsReceived, kDataStatusD5, 16},
    {"438", EffectHandler438_routine, SetStatusD8To4_routine, 1, 0, kDataByteD8, 4},
    {"447", EffectHandler447_routine, SetStatusD5To17_routine, kAsReceived, kAsReceived, kDataStatusD5, 17},
    {"450", EffectHandler450_routine, SetStatusD8To5_routine, 1, 0, kDataByteD8, 5},
    {"464", EffectHandler464_routine, PassStatusesToTarget_routine, 0, 0, 0, 0},
    {"466", EffectHandler466_routine, SetStatusD8To6_routine, 1, 0, kDataByteD8, 6},
    {"478", EffectHandler478_routine, OnceFlag12AFCAction_routine, kAsReceived, kAsReceived, 0, 0},
    {"493", EffectHandler493_routine, SetStatusF7_routine, kAsReceived, kAsReceived, kDataStatusF7, 1},
    {"499", EffectHandler499_routine, SetStatus114Or119_routine, kAsReceived, kAsReceived, 0, 0},
    {"E0E4", Ov29EffectHandler_0232E0E4_routine, SwapOwnWordsAndHalfwords_routine, 1, kAsReceived, 0, 0},
    {"E48C", Ov29EffectHandler_0232E48C_routine, SetStatusD5ToValue_routine, 15, kAsReceived, kDataStatusD5, 15},
    {"427", EffectHandler427_routine, SetStatus104To1_routine, kAsReceived, kAsReceived, kDataByte104, 1},
};

TEST_F(ForwardCTest, EachForwarderCallsItsRoutineOnceWithItsArgumentsAndReports1) {
    Condition(target, 14); // the hurl refuses a protected target with its message
    for (const Forward& row : kForwards) {
        SCOPED_TRACE(row.name);
        for (u32 off :
             {kDataHidden, kDataFlagFB, kDataStatusEE, kDataStatusD5, kDataByteD8, kDataStatusF7, kDataByte104})
            Put8(t + off, 0);
        SetMs8(kMsByte12AFC, 0); // the once-only flag free again
        Forget();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(row.handler), 1u);
        watch.ExpectStores({}); // a forwarder's only stores are its routine's
        ExpectCallsTo(row.callee,
                      std::vector<std::vector<u32>>{{user, target, row.r2 == kAsReceived ? kEntry : row.r2,
                                                     row.r3 == kAsReceived ? kPassKeepsId : row.r3}});
        if (row.field != 0) {
            EXPECT_EQ(Peek8(t + row.field), row.value);
        }
    }
}

TEST_F(ForwardCTest, TheStatusPassSkipsTheUserItself) {
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(RunAs(EffectHandler464_routine, user, user), 1u);
    EXPECT_TRUE(CallsTo(PassStatusesToTarget_routine.address).empty());
    watch.ExpectUnchanged();
}

TEST_F(ForwardCTest, TheUsersOwnFieldsExchangedWithItsMessage) {
    Put16(u + 0x24, 3);
    Put16(u + 0x28, 17);
    Plant32(u + 0x34, 0x180);
    Plant32(u + 0x3C, 0x80);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(Ov29EffectHandler_0232E0E4_routine), 1u);
    // The user's two pairs at their widths; the target's fields stay.
    watch.ExpectChangesWithin({{u, u + kDataBytes}, {t, t + kDataBytes}},
                              {fentest::At16(u + 0x24, 17), fentest::At16(u + 0x28, 3), fentest::At32(u + 0x34, 0x80),
                               fentest::At32(u + 0x3C, 0x180)});
    EXPECT_EQ(Texts(), std::vector<u32>{0xF30});
    ExpectLoggedForTarget(std::vector<u32>{0xF30});
}

TEST_F(ForwardCTest, TheJumpLeavesTheWholeCallToTheNamedRoutine) {
    Plant32(0x0232E74C, kJumpedTo);
    for (u32 result : {0u, 9u}) {
        Ov29Fake(kJumpedTo, [result](u32*) { return result; });
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(EffectHandler421_routine), result);
        watch.ExpectUnchanged();
        const auto calls = CallsTo(kJumpedTo);
        ASSERT_EQ(calls.size(), 1u);
        ExpectCallsTo(kJumpedTo, {{user, target, kEntry, kPassKeepsId}});
        EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "it returns straight to the dispatcher";
        EXPECT_EQ(calls[0].sp, callSp);
    }
}

TEST_F(ForwardCTest, Effect378RunsWithTheLogMutedAndGivesTheResult) {
    // The real 378 over the game's records and the real mode reset: 1 when it
    // cleared a record's flag 3 on the party's side, its message kept out of
    // the log while muted.
    Real(EffectHandler378_routine, &EffectHandler378);
    PlantIds({0x0232C6B0});
    Plant32(0x0232C6A8, kGsCell);
    Plant32(0x0232C6AC, kModeStatePointerWord);
    UseModeReset();
    Put8(t + kDataSide, 0);
    for (u32 flagged : {1u, 0u}) {
        SCOPED_TRACE(flagged);
        Fill(kGameRecords, 50 * 6, 0);
        GameRec(3, flagged ? 0x09 : 0x01, 0, 1, 2);
        Forget();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(EffectHandler422_routine), flagged);
        // Flag 3 cleared in that record alone.
        watch.ExpectChangesWithin({{kGameRecords, kGameRecords + 50 * 6}},
                                  {fentest::At8(kGameRecords + 6 * 3, 0x01)});
        EXPECT_TRUE(Logged().empty()) << "nothing logged while muted";
        EXPECT_EQ(Peek8(kSecond + ov29::kSsMuteA), 0u) << "unmuted after it, whatever it gave";
        ExpectCallsTo(EffectHandler378_routine.address,
                      std::vector<std::vector<u32>>{{user, target, kEntry, kPassKeepsId}});
        std::vector<u32> mutes;
        for (const auto& c : CallsTo(SetLogMuteA_routine.address)) mutes.push_back(c.r0);
        EXPECT_EQ(mutes, (std::vector<u32>{1, 0}));
    }
    // Unmuted, the same handler's message reaches the log.
    Fill(kGameRecords, 50 * 6, 0);
    Forget();
    Run(EffectHandler378_routine);
    EXPECT_EQ(Logged(), std::vector<u32>{3840});
    ExpectLoggedForTarget(std::vector<u32>{3840});
}

} // namespace
} // namespace handlers_forward_c_test
