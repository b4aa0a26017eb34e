// Byte-string scans against host oracles, and the halt and reset paths against
// recording doubles of their callees.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace system_control_test {
namespace {

using namespace fentest;

constexpr u32 kA = 0x02100000, kB = 0x02100100, kDst = 0x02100200;
constexpr u32 kStatus = 0x02100300, kFormat = 0x02100310, kRecord = 0x02100320;
constexpr u32 kCurrentTask = 0x02100400;

// Calls seen by the doubles, in order, with the registers they care about.
struct Event {
    u32 address, r0, r1, r2;
};
std::vector<Event> events;
// A double that records its own address and arguments, and sets r0 when asked.
template <u32 Address, u32 Result = 0, bool SetsResult = false>
void Callee() {
    u32* r = recomp.regs;
    events.push_back({Address, r[0], r[1], r[2]});
    if (SetsResult) r[0] = Result;
    fen::ReturnToLr();
}

class SystemControlTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        events.clear();
    }
    std::vector<u32> Addresses(size_t limit = 64) {
        std::vector<u32> out;
        for (size_t i = 0; i < events.size() && i < limit; i++) out.push_back(events[i].address);
        return out;
    }
};

TEST_F(SystemControlTest, ScanCharFindsSignedBytesBeforeTheTerminator) {
    PlantBytes(kA, {'a', '/', 'b', 0x80, 0xFF, 0});
    struct Case {
        u32 c;
        u32 result;
    } cases[] = {
        {'/', kA + 1}, {'a', kA}, {0, 0}, {'z', 0}, {0x80, 0}, {0xFFFFFF80, kA + 3}, {0xFFFFFFFF, kA + 4}, {0xFF, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(StrScanChar_routine, {kA, c.c}).r0, c.result) << std::hex << c.c;
    // On plain ASCII text the host strchr agrees, except that 0 is never found.
    const std::string text = "dev2:dir/file.bin";
    PlantString(kA, text);
    for (char ch : std::string("d:/.nX")) {
        const char* hit = std::strchr(text.c_str(), ch);
        EXPECT_EQ(Call(StrScanChar_routine, {kA, static_cast<u32>(ch)}).r0,
                  hit ? kA + static_cast<u32>(hit - text.c_str()) : 0u);
    }
}

TEST_F(SystemControlTest, LowerCaseOnlyForAsciiCapitals) {
    for (s32 c = -300; c < 300; c++) {
        const s32 want = (c >= 'A' && c <= 'Z') ? std::tolower(c) : c;
        ASSERT_EQ(static_cast<s32>(Call(CharToLowerAscii_routine, {static_cast<u32>(c)}).r0), want) << c;
    }
}

TEST_F(SystemControlTest, CopySpacePadWritesExactlyNBytesAndATerminator) {
    struct Case {
        std::string src;
        s32 n;
        std::string want;
    } cases[] = {
        {"ab", 4, "ab  "}, {"abcdef", 4, "abcd"}, {"", 3, "   "}, {"abc", 3, "abc"}, {"abc", 0, ""}, {"abc", -2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src + " n=" + std::to_string(c.n));
        PlantString(kA, c.src);
        PlantBytes(kDst, std::vector<u8>(16, 0xCC));
        Call(StrCopySpacePad_routine, {kDst, kA, static_cast<u32>(c.n)});
        std::vector<u8> want(c.want.begin(), c.want.end());
        want.push_back(0);
        want.resize(16, 0xCC);
        EXPECT_EQ(Bytes(kDst, 16), want);
    }
}

TEST_F(SystemControlTest, MatchNAgreesWithStrncmpForPositiveCounts) {
    struct Case {
        std::string a, b;
        s32 n;
        u32 result;
    } cases[] = {
        {"abc", "abd", 2, 1}, {"abc", "abd", 3, 0}, {"ab", "ab", 10, 1}, {"x", "y", 0, 1},         {"x", "y", -5, 1},
        {"ab", "abc", 3, 0},  {"abc", "ab", 3, 0},  {"", "", 1, 1},      {"a\x80", "a\x7f", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b + " n=" + std::to_string(c.n));
        PlantString(kA, c.a);
        PlantString(kB, c.b);
        EXPECT_EQ(Call(StrMatchN_routine, {kA, kB, static_cast<u32>(c.n)}).r0, c.result);
        if (c.n > 0) {
            EXPECT_EQ(c.result, std::strncmp(c.a.c_str(), c.b.c_str(), static_cast<size_t>(c.n)) == 0 ? 1u : 0u);
        }
    }
}

TEST_F(SystemControlTest, HaltDisablesReschedulingOnceAndHaltsForEver) {
    Double(SysRescheduleDisable_routine.address, Callee<SysRescheduleDisable_routine.address>);
    Double(SysHalt_routine.address, Callee<SysHalt_routine.address>);
    nds->arm9.R[13] = kStackTop;
    const GuestCallResult out = CallGuest(*nds, GameHaltForever_routine.address, {}, {}, 50);
    EXPECT_FALSE(out.returned);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].address, SysRescheduleDisable_routine.address);
    for (size_t i = 1; i < events.size(); i++) ASSERT_EQ(events[i].address, SysHalt_routine.address) << i;
}

TEST_F(SystemControlTest, ResetShutsDownClearsBit16LogsAndResets) {
    Plant32(0x02002498, kStatus);
    Plant32(0x0200249C, kFormat);
    Plant32(kStatus, 0xFFFFFFFF);
    Double(FrameServicesShutdown_routine.address, Callee<FrameServicesShutdown_routine.address>);
    Double(TaskFindCurrent_routine.address, Callee<TaskFindCurrent_routine.address, kCurrentTask, true>);
    Double(TaskSetPriority_routine.address, Callee<TaskSetPriority_routine.address>);
    Double(SysRescheduleDisable_routine.address, Callee<SysRescheduleDisable_routine.address>);
    Double(SysDispOff_routine.address, Callee<SysDispOff_routine.address>);
    Double(DebugFormat256_routine.address, Callee<DebugFormat256_routine.address>);
    Double(SysResetSystem_routine.address, Callee<SysResetSystem_routine.address>);
    Double(SysHalt_routine.address, Callee<SysHalt_routine.address>);
    nds->arm9.R[13] = kStackTop;
    const GuestCallResult out = CallGuest(*nds, GameSystemReset_routine.address, {7}, {}, 50);
    EXPECT_FALSE(out.returned);
    EXPECT_EQ(Peek32(kStatus), 0xFFFEFFFFu);
    const std::vector<u32> head = Addresses(10);
    const std::vector<u32> want = {FrameServicesShutdown_routine.address,
                                   TaskFindCurrent_routine.address,
                                   TaskSetPriority_routine.address,
                                   SysRescheduleDisable_routine.address,
                                   SysDispOff_routine.address,
                                   DebugFormat256_routine.address,
                                   SysResetSystem_routine.address,
                                   SysRescheduleDisable_routine.address,
                                   SysHalt_routine.address,
                                   SysHalt_routine.address};
    EXPECT_EQ(head, want);
    ASSERT_GE(events.size(), 7u);
    EXPECT_EQ(events[2].r0, kCurrentTask);
    EXPECT_EQ(events[2].r1, 1u);
    EXPECT_EQ(events[5].r0, kFormat);
    EXPECT_EQ(events[5].r1, 7u);
    EXPECT_EQ(events[5].r2, 0xFFFEFFFFu);
    EXPECT_EQ(events[6].r0, 7u);
}

TEST_F(SystemControlTest, PoolEntriesReadAndForward) {
    Plant32(0x020024AC, kStatus);
    Plant32(kStatus, 0x15);
    EXPECT_EQ(Call(GlobalWordGet_routine, {}).r0, 0x15u);

    constexpr u32 kTarget = 0x02180000;
    Double(kTarget, Callee<kTarget, 0x77, true>);
    Plant32(0x020024BC, kTarget);
    EXPECT_EQ(Call(PoolCallZero_routine, {0x1234}).r0, 0x77u);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].r0, 0u);

    Plant32(0x020024CC, kTarget);
    Plant32(0x020024D0, kRecord);
    EXPECT_EQ(Call(PoolCallRecord_routine, {0x1234}).r0, 0x77u);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].r0, kRecord);

    Double(CardRemovedNotice_routine.address, Callee<CardRemovedNotice_routine.address, 5, true>);
    EXPECT_EQ(Call(CardRemovedCallback_routine, {9}).r0, 0u);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].address, CardRemovedNotice_routine.address);
}

} // namespace
} // namespace system_control_test
