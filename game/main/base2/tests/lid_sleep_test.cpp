// Lid, sleep mode and stop requests against recording doubles of the sound
// client and the debug layer.
#include <string>
#include <vector>

#include "game/declarations/routines.h"
#include "game/tests/fixture/game_test.h"

namespace {
using namespace fentest;
using fen::u32;

constexpr u32 kControl = 0x02100000, kKeys = 0x02100100, kSave = 0x02100120;
constexpr u32 kFmtMute = 0x02101000, kFmtUnmute = 0x02101040, kFmtRestore = 0x02101080, kFmtFatal = 0x021010C0,
              kFmtCard = 0x02101100, kFmtBackup = 0x02101140;
constexpr u32 kLidClosed = 0x8000;

struct Event {
    std::string what;
    u32 r0, r1;
    bool operator==(const Event&) const = default;
};
std::vector<Event> gLog;
u32 gPlayingA = 0, gPlayingB = 0;

#define LOGGING_DOUBLE(Name, result)                                                                                   \
    void Name##Double() {                                                                                              \
        gLog.push_back({#Name, recomp.regs[0], recomp.regs[1]});                                                       \
        result;                                                                                                        \
        recomp.nextPc = recomp.regs[fen::LR];                                                                          \
    }
LOGGING_DOUBLE(DebugFormat256, (void)0)
LOGGING_DOUBLE(SndReqPlayA, (void)0)
LOGGING_DOUBLE(SndReqPlayB, (void)0)
LOGGING_DOUBLE(SndPlayingIdA, recomp.regs[0] = gPlayingA)
LOGGING_DOUBLE(SndPlayingIdB, recomp.regs[0] = gPlayingB)
LOGGING_DOUBLE(SndReqStopANow, (void)0)
LOGGING_DOUBLE(SndReqStopBNow, (void)0)
LOGGING_DOUBLE(SndReqStopCNow, (void)0)
LOGGING_DOUBLE(SndReqSeqStopNow, (void)0)
LOGGING_DOUBLE(FatalErrorVeneer, (void)0)
LOGGING_DOUBLE(ThreadHaltOrStop, (void)0)

class LidSleepTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        gLog.clear(), gPlayingA = 0x0123, gPlayingB = 0x0456;
        for (u32 i = 0; i < 96; i += 4) Plant32(kControl + i, 0);
        for (u32 pool : {0x02003B8Cu, 0x02003BA8u, 0x02003BC4u, 0x02003BE8u, 0x02003BF8u, 0x02003CB4u, 0x02003D20u,
                         0x02003D68u, 0x02003D90u, 0x02003DB4u})
            Plant32(pool, kControl);
        Plant32(0x02003B90, kKeys);
        Plant32(0x02003CBC, kSave), Plant32(0x02003D28, kSave);
        Plant32(0x02003CB8, kFmtUnmute), Plant32(0x02003CC0, kFmtMute), Plant32(0x02003D24, kFmtRestore);
        Plant32(0x02003D6C, kFmtFatal), Plant32(0x02003D8C, kFmtCard), Plant32(0x02003DB0, kFmtBackup);
        Double(DebugFormat256_routine.address, DebugFormat256Double);
        Double(SndReqPlayA_routine.address, SndReqPlayADouble);
        Double(SndReqPlayB_routine.address, SndReqPlayBDouble);
        Double(SndPlayingIdA_routine.address, SndPlayingIdADouble);
        Double(SndPlayingIdB_routine.address, SndPlayingIdBDouble);
        Double(SndReqStopANow_routine.address, SndReqStopANowDouble);
        Double(SndReqStopBNow_routine.address, SndReqStopBNowDouble);
        Double(SndReqStopCNow_routine.address, SndReqStopCNowDouble);
        Double(SndReqSeqStopNow_routine.address, SndReqSeqStopNowDouble);
        Double(FatalErrorVeneer_routine.address, FatalErrorVeneerDouble);
        Double(ThreadHaltOrStop_routine.address, ThreadHaltOrStopDouble);
    }
    u32 B(u32 off) { return Peek8(kControl + off); }
    void SetB(u32 off, u32 v) { nds->ARM9Write8(kControl + off, static_cast<u8>(v)); }
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (const Event& e : gLog) out.push_back(e.what);
        return out;
    }
};

TEST_F(LidSleepTest, LidIsClosedTable) {
    struct Case {
        u32 keys, forced, closed;
    } cases[] = {{0x0000, 0, 0}, {0x7FFF, 0, 0}, {0x8000, 0, 1}, {0xFFFF, 0, 1}, {0x0000, 1, 1}, {0x8000, 1, 1}};
    for (const Case& c : cases) {
        nds->ARM9Write16(kKeys, static_cast<u16>(c.keys));
        SetB(11, c.forced);
        EXPECT_EQ(Call(LidIsClosed_routine, {}).r0, c.closed) << std::hex << c.keys << " " << c.forced;
    }
}

TEST_F(LidSleepTest, SleepModeSetters) {
    struct Case {
        const fen::Routine* routine;
        u32 allowed, input;
    } cases[] = {
        {&SleepModeEnable_routine, 1, 0},
        {&SleepModeDisable_routine, 0, 0},
        {&SleepModeDisableKeepInput_routine, 0, 1},
        {&SleepModeEnable_routine, 1, 0},
    };
    for (const Case& c : cases) {
        Call(*c.routine, {});
        EXPECT_EQ(B(1), c.allowed);
        EXPECT_EQ(B(8), c.input);
        EXPECT_EQ(Call(SleepModeIsEnabled_routine, {}).r0, c.allowed);
    }
    EXPECT_TRUE(gLog.empty()) << "nothing was muted";
}

TEST_F(LidSleepTest, LidMuteFollowsTheLidAndSleepModeRestores) {
    // Sleep mode allowed: nothing happens.
    SetB(1, 1);
    nds->ARM9Write16(kKeys, kLidClosed);
    EXPECT_EQ(Call(LidMuteUpdate_routine, {}).r0, 0u);
    EXPECT_TRUE(gLog.empty());
    // Open lid, not muted.
    SetB(1, 0);
    nds->ARM9Write16(kKeys, 0);
    EXPECT_EQ(Call(LidMuteUpdate_routine, {}).r0, 0u);
    EXPECT_TRUE(gLog.empty());
    // The lid closes: levels saved, sound stopped.
    nds->ARM9Write16(kKeys, kLidClosed);
    EXPECT_EQ(Call(LidMuteUpdate_routine, {}).r0, 1u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"DebugFormat256", "SndPlayingIdA", "SndPlayingIdB", "SndReqStopANow",
                                                 "SndReqStopBNow", "SndReqStopCNow", "SndReqSeqStopNow"}));
    EXPECT_EQ(gLog[0].r0, kFmtMute);
    EXPECT_EQ(gLog.back().r0, 0x3F00u);
    EXPECT_EQ(Peek16(kSave + 2), 0x0123u);
    EXPECT_EQ(Peek16(kSave + 0), 0x0456u);
    EXPECT_EQ(B(4), 1u);
    // Still closed: muted, nothing more.
    gLog.clear();
    EXPECT_EQ(Call(LidMuteUpdate_routine, {}).r0, 1u);
    EXPECT_TRUE(gLog.empty());
    // Opens: restored, and 1 on that frame too.
    nds->ARM9Write16(kKeys, 0);
    EXPECT_EQ(Call(LidMuteUpdate_routine, {}).r0, 1u);
    EXPECT_EQ(gLog, (std::vector<Event>{{"DebugFormat256", kFmtUnmute, gLog[0].r1},
                                        {"SndReqPlayA", 0x0123, gLog[1].r1},
                                        {"SndReqPlayB", 0x0456, gLog[2].r1}}));
    EXPECT_EQ(B(4), 0u);

    // Muted, then sleep mode comes back on.
    nds->ARM9Write16(kKeys, kLidClosed);
    Call(LidMuteUpdate_routine, {});
    gLog.clear();
    Call(SleepModeEnable_routine, {});
    EXPECT_EQ(Names(), (std::vector<std::string>{"DebugFormat256", "SndReqPlayA", "SndReqPlayB"}));
    EXPECT_EQ(gLog[0].r0, kFmtRestore);
    EXPECT_EQ(B(4), 0u);
    EXPECT_EQ(B(1), 1u);
    gLog.clear();
    EXPECT_EQ(Call(LidMuteRestore_routine, {}).r0, 0u);
    EXPECT_TRUE(gLog.empty());
}

TEST_F(LidSleepTest, StopRequests) {
    // No card removal: returns at once, for any code.
    for (u32 code : {0u, 1u, 0xFFFFFFFFu}) Call(FatalErrorCheck_routine, {code});
    EXPECT_TRUE(gLog.empty());

    Call(BackupFailureNotice_routine, {});
    EXPECT_EQ(B(12), 1u);
    EXPECT_EQ(B(13), 0u);
    EXPECT_EQ(gLog.at(0).r0, kFmtBackup);
    gLog.clear();
    Call(CardRemovedNotice_routine, {});
    EXPECT_EQ(B(13), 1u);
    EXPECT_EQ(gLog.at(0).r0, kFmtCard);

    struct Case {
        u32 code;
        std::vector<std::string> calls;
    } cases[] = {
        {0, {"DebugFormat256", "ThreadHaltOrStop"}},
        {5, {"DebugFormat256", "FatalErrorVeneer", "ThreadHaltOrStop"}},
    };
    for (const Case& c : cases) {
        gLog.clear();
        Call(FatalErrorCheck_routine, {c.code});
        EXPECT_EQ(Names(), c.calls);
        EXPECT_EQ(gLog[0].r0, kFmtFatal);
        EXPECT_EQ(gLog[0].r1, c.code);
        EXPECT_EQ(gLog.back().r0, 0u);
    }
}

} // namespace
