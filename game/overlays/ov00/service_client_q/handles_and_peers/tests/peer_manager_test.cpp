// The peer manager's start on a random port, the address text with the real
// dotted form of the socket layer, the start results' error pairs and the
// small forwarders. The C library's formatter behind the system library's
// forwarders stands in with a model that knows %s and %u.
#include <gtest/gtest.h>

#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/tests/handles_fixture.h"

namespace ov0_svcq_peer_manager_test {
namespace {
using namespace svcqhtest;
using fentest::At32;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

class SvcqPeerManagerTest : public SvcqTest {
protected:
    static constexpr u32 kFormats = 0x02118000, kSelector = 0x02118100, kTexts = 0x02118200, kNtop = 0x02118300,
                         kOut = 0x02118400, kFormatter = 0x02130500, kBoundedFormatter = 0x02130510,
                         kManager = 0x02118800, kRoutine = 0x02130520, kForwarded = 0x02130530,
                         kWord48Routine = 0x02130540, kForwardTarget = 0x02130580, kBase = 0x0C0C0C00,
                         kRandomState = 0x02118C00;

    void SetUp() override {
        SvcqTest::SetUp();
        Plant32(0x022E2094, kSvcqGlobals);
        Plant32(0x02310C90, kSelector), Plant32(kSelector, 0);
        Plant32(0x02310C94, kTexts);
        const char* formats[] = {"%s:%u", "%s", "p%u"};
        for (u32 i = 0; i < 3; i++) {
            PlantString(kFormats + 16 * i, formats[i]);
            Plant32(0x02310C98 + 4 * i, kFormats + 16 * i);
        }
        Plant32(kSockNtopBufferPool, kNtop);
        Plant32(0x022E2098, kRoutine), Plant32(0x022E209C, kForwarded), Plant32(0x022E20A0, kWord48Routine);
        Plant32(0x022E24AC, kBase);
        Plant32(kWork + kSvcWorkAreaBufferSizeA, 8192), Plant32(kWork + kSvcWorkAreaBufferSizeB, 4096);
        // SysVariadicForwardA's formatter: (buffer, size, format, list).
        Plant32(0x02079118, kFormatter);
        Fake(kFormatter, [this](u32* r) {
            const std::string format = String(r[2]);
            std::string out;
            u32 list = r[3];
            for (size_t i = 0; i < format.size(); i++) {
                if (format[i] != '%' || i + 1 == format.size()) {
                    out.push_back(format[i]);
                    continue;
                }
                const u32 v = Peek32(list);
                list += 4;
                out += format[++i] == 's' ? String(v) : std::to_string(v);
            }
            PlantString(r[0], out);
        });
        // SysVariadicForwardB's, as the dotted form uses it: four numbers joined by points.
        Plant32(0x0207914C, kBoundedFormatter);
        Fake(kBoundedFormatter, [this](u32* r) {
            std::string out;
            for (u32 i = 0; i < 4; i++) out += (i ? "." : "") + std::to_string(Peek32(r[3] + 4 * i));
            PlantString(r[0], out);
        });
        // The generator on a seeded state whose every draw is the increment's
        // high word: of 0x4000 ports, number 0x1234.
        Plant32(kSvcqRandomStatePool, kRandomState);
        Plant32(kRandomState + kSvcqRandomStateState, 1), Plant32(kRandomState + kSvcqRandomStateState + 4, 0);
        Plant32(kRandomState + kSvcqRandomStateMultiplier, 0),
            Plant32(kRandomState + kSvcqRandomStateMultiplier + 4, 0);
        Plant32(kRandomState + kSvcqRandomStateIncrement, 0);
        Plant32(kRandomState + kSvcqRandomStateIncrement + 4, 0x1234u << 18);
        Fake(UpPeerStart_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kWork + kSvcWorkAreaPeerManager) << "the slot";
            startText = String(r[1]);
            EXPECT_EQ(r[2], 8192u);
            EXPECT_EQ(r[3], 4096u);
            EXPECT_EQ(fen::StackArg(0), kRoutine);
            EXPECT_EQ(fen::StackArg(1), 0u);
            Plant32(r[0], kManager);
            return startResult;
        });
        // The request fails through the real routine: no status routine to tell.
        Plant32(kRequest + kSvcqRequestStatusRoutine, 0);
        // SvcqForwardB's target: the manager and the routine it is handed.
        Plant32(0x0230E0E8, kForwardTarget);
        Spy(kForwardTarget);
    }
    u32 startResult = 0;
    std::string startText;
};

TEST_F(SvcqPeerManagerTest, AddressTextsByWhichHalvesAreGiven) {
    auto text = [](u32 address, const std::string& s) {
        fentest::ChangedBytes row{address, std::vector<u8>(s.begin(), s.end())};
        row.bytes.push_back(0);
        return row;
    };
    struct Case {
        u32 address, port;
        std::string text;
    } cases[] = {{0x0100A8C0, 8080, "192.168.0.1:8080"},
                 {0x0100A8C0, 0, "192.168.0.1"},
                 {0, 49152, "p49152"},
                 {0, 0xFFFFFFFF, "p4294967295"},
                 {0, 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Fill(kOut, 32, 0xEE), Fill(kNtop, 16, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqAddrPortText_routine, {c.address, c.port, kOut}).r0, kOut);
        // The dotted text lands in the socket layer's own buffer first.
        watch.ExpectChanges(c.address != 0 ? std::vector{text(kOut, c.text), text(kNtop, "192.168.0.1")}
                                           : std::vector{text(kOut, c.text)});
    }
    // Buffer-less calls take the two static texts in turn, the selector flipped each time.
    Fill(kTexts, 44, 0xEE);
    u32 selector = Peek32(kSelector);
    for (u32 port : {1u, 2u, 3u}) {
        selector = selector == 0 ? 1 : 0;
        const u32 buffer = kTexts + 22 * selector;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqAddrPortText_routine, {0, port, 0}).r0, buffer);
        watch.ExpectChanges({At32(kSelector, selector), text(buffer, "p" + std::to_string(port))});
    }
    EXPECT_EQ(String(kTexts + 22 * (selector ^ 1)), "p2")
        << "the second text lasts until the fourth buffer-less call";
}

TEST_F(SvcqPeerManagerTest, StartDrawsAPortAndInstallsTheRoutinesUnlessTheStartFailed) {
    struct Case {
        u32 result;
        bool installed, failed;
    } cases[] = {{0, true, false}, {2, true, false}, {5, true, false}, {3, false, true}};
    const std::string port = "p" + std::to_string(0xC000 + 0x1234);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        fentest::callLog.calls.clear();
        Plant32(kWork + kSvcWorkAreaPeerManager, 0);
        Plant32(kManager + 48, 0);
        Plant32(kRequest + kSvcqRequestState, 3), Plant32(kRequest + kSvcqRequestTimeoutArmed, 0x5A5A0001);
        startResult = c.result;
        const u32 selector = Peek32(kSelector) ^ 1; // the text buffer the port text goes to
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqPeerManagerStart_routine, {}).r0, c.result);
        EXPECT_EQ(startText, port);
        // The generator's next state, the port text, the manager the start made.
        std::vector<u8> text(port.begin(), port.end());
        text.push_back(0);
        std::vector<ChangedBytes> changes = {At32(kRandomState + kSvcqRandomStateState, 0),
                                             At32(kRandomState + kSvcqRandomStateState + 4, 0x1234u << 18),
                                             At32(kSelector, selector), ChangedBytes{kTexts + 22 * selector, text},
                                             At32(kWork + kSvcWorkAreaPeerManager, kManager)};
        if (c.installed) changes.push_back(At32(kManager + 48, kWord48Routine));
        if (c.failed) // start result 3 is a failure: the request ends with its pair
            changes.insert(changes.end(),
                           {At32(kErrorRecord + kSvcqErrorRecordCode, 6),
                            At32(kErrorRecord + kSvcqErrorRecordDetail, kBase - 10),
                            At32(kRequest + kSvcqRequestState, 0), At32(kRequest + kSvcqRequestTimeoutArmed, 0)});
        watch.ExpectChanges(changes);
        ExpectCallsTo(kForwardTarget, c.installed ? std::vector<fentest::ArgList>{{kManager, kForwarded}}
                                                  : std::vector<fentest::ArgList>{});
        SetError(0, 0);
    }
    fentest::callLog.calls.clear();
    Plant32(kRandomState + kSvcqRandomStateState, 1);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqPeerManagerStart_routine, {}).r0, 0u) << "the manager exists";
    watch.ExpectUnchanged(); // no port drawn
    EXPECT_TRUE(CallsTo(UpPeerStart_routine.address).empty());
}

TEST_F(SvcqPeerManagerTest, StartResultsBecomeErrorPairs) {
    struct Case {
        u32 result, code, detail;
    } cases[] = {
        {0, 0, 0}, {1, 9, kBase - 1},  {2, 0, 0},          {3, 6, kBase - 10}, {4, 6, kBase - 30},
        {5, 0, 0}, {6, 6, kBase - 70}, {7, 6, kBase - 80}, {8, 8, kBase},      {0xFFFFFFFF, 0xFFFFFFFF, kBase}};
    for (const Case& c : cases) {
        fentest::callLog.calls.clear();
        SetError(0, 0);
        Plant32(kRequest + kSvcqRequestState, 3), Plant32(kRequest + kSvcqRequestTimeoutArmed, 0x5A5A0001);
        SCOPED_TRACE(c.result);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqUpperResultReport_routine, {c.result}).r0, c.code ? c.result : 0u);
        if (c.code == 0) {
            watch.ExpectUnchanged();
            continue;
        }
        // The pair recorded and the running request ended.
        watch.ExpectChanges({At32(kErrorRecord + kSvcqErrorRecordCode, c.code),
                             At32(kErrorRecord + kSvcqErrorRecordDetail, c.detail),
                             At32(kRequest + kSvcqRequestState, 0), At32(kRequest + kSvcqRequestTimeoutArmed, 0)});
    }
}

TEST_F(SvcqPeerManagerTest, SmallGettersAndForwarders) {
    constexpr u32 kTargetC = 0x02130550, kTargetE = 0x02130560, kTargetB = kForwardTarget, kAbort = 0x02118900,
                  kShared = 0x02118A00;
    Plant32(0x022E2A64, kTargetC), Plant32(0x022E2F04, kTargetE), Plant32(0x022E2F08, 0xE0E01234);
    for (u32 a : {kTargetC, kTargetE}) Spy(a);
    {
        // The forwards store nothing: the registers go through (E's last two replaced).
        MemoryWatch watch = WatchMemory();
        Call(SvcqForwardC_routine, {1, 2, 3, 4});
        Call(SvcqForwardE_routine, {5, 6, 7, 8});
        Call(SvcqForwardB_routine, {9, 10});
        watch.ExpectUnchanged();
    }
    ExpectCallList({{kTargetC, {1, 2, 3, 4}}, {kTargetE, {5, 6, 0xE0E01234, 2}}, {kTargetB, {9, 10}}});

    Plant32(0x022F51A0, kShared), Plant32(kShared + 4, 0xFFFFFFE6), Plant32(kShared, 0x0A0B0C0D);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqSharedContextGet_routine, {}).r0, 0xFFFFFFE6u) << "word +4, not +0";
        watch.ExpectUnchanged();
    }
    Plant32(0x022E2A9C, kAbort), Plant32(kAbort, 0x77A5C301), Plant32(0x022E2AA0, 0xDE7A11);
    SetError(0, 0);
    Plant32(kAbort + 4, 0x12345678);
    {
        MemoryWatch watch = WatchMemory();
        Call(SvcqAbortCallback_routine, {0x1234});
        // The shared context's word kept, the flag cleared, recorded as fatal.
        watch.ExpectChanges({At32(kAbort + 4, 0xFFFFFFE6), At32(kAbort, 0),
                             At32(kErrorRecord + kSvcqErrorRecordCode, 9),
                             At32(kErrorRecord + kSvcqErrorRecordDetail, 0xDE7A11)});
    }
    Plant32(kAbort + 8, 0x8765ABCD);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqWord0_routine, {kAbort + 4}).r0, 0xFFFFFFE6u);
    EXPECT_EQ(Call(SvcHalfword8_routine, {kAbort}).r0, 0xABCDu);
    Call(SvcqSetWord48_routine, {kAbort, 0x48481234});
    watch.ExpectChanges({At32(kAbort + 48, 0x48481234)});
}

} // namespace
} // namespace ov0_svcq_peer_manager_test
