// The link step's switches and the record exchange on the real link record,
// host sequence and channel routines, over overlay 0's real driver (the
// ARM7's end answers its request blocks) and wireless manager entries. The
// wrappers that stay interpreted are doubles, and so are the routines behind
// words of overlay 0's image (the manager's forward target). The ring step
// (DrvCmdSequenceB) stays a double: the exchange's tests give it answers the
// overlay handles (7, 9) that the real step, which reports 0, 1, 3, 5 or 6,
// never gives, and its 0 needs every station's records in the ring.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"
#include "game/overlays/ov02/tests/wl_link_fixture.h"

namespace link_switches_test {
namespace {
using namespace ov02test;
using Bytes_ = std::vector<u8>;

class Ov2WlSwitchTest : public Ov2WlDriverTest {
protected:
    static constexpr u32 kFrames = 0x02101000, kPeerData = 0x02101400, kPeerDataRoutine = 0x02101E80;
    static constexpr u32 kOut = kExchange; // the outgoing record is the block's start
    // The wireless manager's globals, control and work blocks, the host
    // period's mixing word, the serial's cell and the forward's target.
    static constexpr u32 kWlGlobals = 0x02190000, kWlCtl = 0x02191000, kWlWork = 0x02194000;
    static constexpr u32 kMixWord = 0x02101D40, kSerialCell = 0x02101D44, kForwardTarget = 0x02390500;
    void SetUp() override {
        Ov2WlDriverTest::SetUp();
        SetDriverState(2);
        Plant32(0x022BF778, kMixWord), Plant32(0x022BF77C, 0x66666667); // 2^35 / 20 rounded up
        Plant32(0x022BF9DC, kSerialCell);
        Plant32(ov00::kWlGlobalsPool, kWlGlobals);
        Plant32(kWlGlobals + ov00::kWgCtl, kWlCtl), Plant32(kWlGlobals + ov00::kWgWork, kWlWork);
        Fill(kWlCtl, ov00::kWlCtlBytes, 0), Fill(kWlWork, 0x1400, 0);
        Plant32(ov00::kWlPeerStateIs7WorkPool, kWlGlobals + ov00::kWgWork);
        Plant32(ov00::kWlForwardTargetPool, kForwardTarget);
        Plant32(kExchange + kSessionApData, kFrames);
        for (u32 i = 0; i < 16 * 64; i++) Put8(kFrames + i, i / 64 + 1); // frame k filled with k + 1
        Plant32(kExchange + kXchOutgoing, kOut);
        // The exchange's peer data routine (link + 0x13E0, link + 0x1C00, peer): each peer's
        // 68-byte record, or 0 for a peer without data.
        Plant32(0x0234BB14, kPeerDataRoutine);
        Ov2Fake(kPeerDataRoutine, [this](u32* r) {
            EXPECT_EQ(r[0], kLink + kWlExchangeA);
            EXPECT_EQ(r[1], kLink + kWlExchangeB);
            return r[2] < 2 && peerHasData[r[2]] ? kPeerData + 0x80 * r[2] : 0u;
        });
        for (u32 i = 0; i < 2 * 0x80; i++) Put8(kPeerData + i, 0x60 + i / 0x80);
        Fake(DrvCmdSequenceB_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kLink + kWlExchangeA);
            EXPECT_EQ(r[1], kOut);
            EXPECT_EQ(r[2], kLink + kWlExchangeB);
            return sendAnswer;
        });
    }
    // The requests of `command` the ARM7 has received since the last look (not answered).
    u32 Sent(u32 command) {
        u32 n = 0;
        for (u32 block : Requests()) n += Command(block) == command;
        return n;
    }
    void PeerCode(u32 code) { Put16(kExchange + kXchPeerRecords + kXchRecordBytes, code); }
    void Valid(u32 peer, u32 v) { Plant32(kExchange + kXchValid + 4 * peer, v); }
    u32 Idle() { return Peek32(kExchange + kXchIdle); }
    u32 FrameIndex() { return Peek16(kExchange + kXchFrameIndex); }
    u32 Transfer() { return Peek8(kExchange + kXchTransfer); }
    // The memory of the real routines the switches call (the host sequence's work area with the
    // link record in it, its counter table, the manager's globals and blocks, the driver's), as a watched call left
    // it: their own tests check it. The exchange block's fields before the work area are the
    // switches' own.
    std::vector<ChangedBytes> TheirsAsLeft(MemoryWatch& watch) {
        return watch.AsLeftWithin(
                   {{kWork, kLink + 0x2000}, {kCounterTable, kCounterTable + 24}, {kWlGlobals, kWlWork + 0x1400}}) +
               DriverAsLeft(watch);
    }
    static ChangedBytes StepRow(u32 step) { return At8(kExchange + kSessionState, step); }

    bool peerHasData[2] = {true, true};
    u32 sendAnswer = 0;
};

TEST_F(Ov2WlSwitchTest, LinkSwitchByTheLinkState) {
    Plant32(0x0207BA04, 0x02101C00), Plant32(0x0207BA00, SysByteCopy_routine.address); // the hardware address
    Plant32(0x0234B530, 0x02101C10);
    // The driver's status word says not ready (bit 15); the active driver takes the reset.
    Put16(Rig::kStatusWord, 0x8000);
    const struct {
        u32 state, step, finalState, channel;
    } cases[] = {
        {kWlClosed, 3, kWlClosed, 0},
        {kWlReady, 2, kWlFailed, 0}, // the measurement starts (and finds the driver not
                                     // ready)
        {kWlBusy, 2, kWlBusy, 0},
        {kWlMeasured, 3, kWlReady, 5},
        {kWlFailed, 2, kWlBusy, 0}, // reset
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        ForgetCalls();
        SetStep(2);
        SetState(c.state);
        Plant32(kExchange + kSessionAttempts, 0x00090009); // both halves set: the count is cleared whole
        Put16(kExchange + kSessionHalf64A, 0xA5A5); // an earlier channel's both bytes: the new one replaces them
        Put16(kLink + kWlBestChannels, 0x0010);
        MemoryWatch watch = WatchMemory();
        Call(Ov2WlLinkSwitch_routine, {});
        // Of its own: the step and its attempts, the chosen channel (a halfword).
        std::vector<ChangedBytes> rows{StepRow(c.step)};
        if (c.step == 3) rows.push_back(At32(kExchange + kSessionAttempts, 0));
        if (c.state == kWlMeasured) rows.push_back(At16(kExchange + kSessionHalf64A, c.channel));
        watch.ExpectChanges(TheirsAsLeft(watch) + rows);
        EXPECT_EQ(State(), c.finalState);
        if (c.state == kWlReady) {
            EXPECT_EQ(Result(), 3u) << "the driver's not-ready answer";
        }
        EXPECT_EQ(Sent(1), c.state == kWlFailed ? 1u : 0u);
    }
    for (u32 state : {2u, 4u, 5u, 6u, 8u, 10u, 11u}) {
        SetState(state);
        EXPECT_FALSE(Finishes(Ov2WlLinkSwitch_routine.address, {})) << state;
    }
}

TEST_F(Ov2WlSwitchTest, ConnectSwitchFollowsTheHostSequence) {
    // The manager's forward target refuses: the sequence fails at once. The
    // manager runs the driver shared and has no peer with its image.
    Fake(kForwardTarget, [](u32*) { return 3u; });
    Plant32(kWlWork + ov00::kWwSharedDriver, 1);
    const struct {
        u32 seq, link, step;
        std::vector<u32> masks;
        u32 stepAfter, seqAfter;
    } cases[] = {
        {kSeqIdle, kWlClosed, 4, {}, 31, kSeqIdle},
        {kSeqIdle, kWlReady, 4, {}, 4, kSeqIdle}, // closes: link busy
        {kSeqIdle, kWlBusy, 4, {}, 4, kSeqIdle},
        {kSeqIdle, kWlFailed, 4, {}, 31, kSeqIdle},
        {kSeqStarted, kWlReady, 4, {}, 4, kSeqFailed}, // begins
        {kSeqOpen, kWlReady, 4, {0, 0, 1}, 5, kSeqOpen},
        {kSeqOpen, kWlReady, 4, {0, 0, 0, 1}, 6, kSeqOpen},
        {kSeqOpen, kWlReady, 4, {0, 0, 0, 0, 1}, 6, kSeqOpen},
        {kSeqOpen, kWlReady, 5, {}, 13, kSeqOpen},
        {kSeqOpen, kWlReady, 4, {}, 4, kSeqOpen},
        {kSeqClosed, kWlReady, 6, {}, 18, kSeqClosed}, // nobody connected
        {kSeqClosed, kWlReady, 7, {0, 0, 0, 1}, 7, kSeqClosed},
        {kSeqClosed, kWlReady, 7, {}, 18, kSeqClosed},
        {kSeqClosed, kWlReady, 8, {}, 8, kSeqClosed},
        {kSeqClosed, kWlReady, 5, {}, 5, kSeqClosed},
        {kSeqEnded, kWlReady, 6, {}, 7, kSeqEnded},
        {kSeqFailed, kWlReady, 6, {}, 1, kSeqFinishing},
        {kSeqWaiting, kWlReady, 6, {}, 6, kSeqWaiting},
        {kSeqFinishing, kWlReady, 6, {}, 6, kSeqFinishing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "seq " << c.seq << " link " << c.link << " step " << c.step);
        ForgetCalls();
        SetSeqState(c.seq);
        SetState(c.link);
        SetStep(c.step);
        Masks(c.masks);
        Put16(kExchange + kSessionHalf64A, 0x0C);
        Put16(kWlWork + ov00::kWwStarted, 1);
        MemoryWatch watch = WatchMemory();
        Call(Ov2WlConnectSwitch_routine, {});
        watch.ExpectChanges(TheirsAsLeft(watch) + std::vector{StepRow(c.stepAfter)}); // the step alone of its own
        EXPECT_EQ(SeqState(), c.seqAfter);
        EXPECT_EQ(Sent(2), c.seq == kSeqIdle && c.link == kWlReady ? 1u : 0u);
        EXPECT_EQ(Count(kForwardTarget), c.seq == kSeqStarted ? 1u : 0u);
        if (c.seq == kSeqStarted) {
            EXPECT_EQ(CallsTo(kForwardTarget).at(0).r0, 0x0Cu) << "the channel";
        }
        // The manager's end: not running, so ended at once (its work block no longer started).
        EXPECT_EQ(Peek16(kWlWork + ov00::kWwStarted), c.seq == kSeqFailed ? 0u : 1u);
    }
}

TEST_F(Ov2WlSwitchTest, ConnectSwitchUpdatesThePeersOnceEveryConnectedClientHoldsTheImage) {
    // Client 1 connected and in the manager's received state, but never sent the image: the update
    // finds no client that went on, and the sequence fails.
    SetSeqState(kSeqClosed);
    SetState(kWlReady);
    SetStep(6);
    Masks({0b10});
    for (u32 id = 1; id <= 15; id++)
        Plant32(kWlWork + ov00::kWwPeerStates + 4 * (id - 1), id == 1 ? ov00::kWlPeerReceived : 0);
    MemoryWatch watch = WatchMemory();
    Call(Ov2WlConnectSwitch_routine, {});
    // The step stays; the sequence's state is the host sequence's (its own tests check the update).
    watch.ExpectChanges(TheirsAsLeft(watch) + std::vector{StepRow(6)});
    EXPECT_EQ(SeqState(), kSeqFailed);
}

TEST_F(Ov2WlSwitchTest, FramesAndAcknowledgementsPaceATransfer) {
    SetState(kWlExchanging);
    Put16(kLink + kWlPeerMask, 3);
    Valid(1, 0x10000); // fresh: the valid word is whole, this one set in its upper half only
    // Code 189 starts the transfer.
    PeerCode(189);
    Put16(kExchange + kXchFrameIndex, 0x5A07); // stale, both bytes
    Plant32(kExchange + kXchCode16, 0x5A5A5A5A);
    const u32 idleCode = kExchange + kXchIdleCode, index = kExchange + kXchFrameIndex,
              code16 = kExchange + kXchCode16;
    CallChanging(Ov2WlPeerRecordScan_routine, {},
                 {At16(idleCode, 188), At8(kExchange + kXchTransfer, 1), At16(index, 0), At32(code16, 0)});
    // Every second acknowledgement moves on; after frame 35 comes frame 0.
    PeerCode(16);
    const u32 expected[] = {0, 1, 1, 2};
    for (u32 n = 0; n < 4; n++)
        CallChanging(Ov2WlPeerRecordScan_routine, {}, {At32(code16, n + 1), At16(index, expected[n])});
    Put16(index, 35);
    CallChanging(Ov2WlPeerRecordScan_routine, {}, {At32(code16, 5)});
    CallChanging(Ov2WlPeerRecordScan_routine, {}, {At32(code16, 6), At16(index, 0)});
    Put16(index, 34);
    Plant32(code16, 0xFFFFFFFF); // an even count again: frame 35, the last before the wrap
    CallChanging(Ov2WlPeerRecordScan_routine, {}, {At32(code16, 0), At16(index, 35)});
    Put16(index, 0x0123), Plant32(code16, 1); // past the frames by its high byte: the whole halfword wraps
    CallChanging(Ov2WlPeerRecordScan_routine, {}, {At32(code16, 2), At16(index, 0)});
    for (u32 code : {32u, 0x110u, 0x8010u}) { // other codes do not count, whatever their low byte
        PeerCode(code);
        CallChanging(Ov2WlPeerRecordScan_routine, {}, {});
    }
    PeerCode(16);
    Valid(1, 0);
    CallChanging(Ov2WlPeerRecordScan_routine, {}, {}); // a stale record changes nothing
    // No transfer and no start: only the idle code.
    Valid(1, 1);
    Put8(kExchange + kXchTransfer, 0);
    Put16(idleCode, 0x5A5A);
    CallChanging(Ov2WlPeerRecordScan_routine, {}, {At16(idleCode, 188)});
    PeerCode(0x1BD); // 189 in its low byte only: no start
    Put16(idleCode, 0x5A5A);
    CallChanging(Ov2WlPeerRecordScan_routine, {}, {At16(idleCode, 188)});
}

TEST_F(Ov2WlSwitchTest, FrameReceiveSendsAndTakesThePeersRecords) {
    struct Case {
        u32 state, transfer, answer, mask;
        bool peer0Data;
        u32 idleAfter, stepAfter;
        bool sent, taken;
    };
    const Case cases[] = {
        {kWlExchanging, 1, 0, 3, true, 0, 8, true, true},
        {kWlExchanging, 1, 0, 7, true, 0, 27, true, false}, // the peers changed
        {kWlExchanging, 0, 0, 3, false, 102, 8, true, true},
        {kWlExchanging, 0, 5, 3, true, 105, 8, true, false}, // not sent: +1 idle, +4 failed
        {kWlExchanging, 1, 9, 3, true, 104, 8, true, false},
        {kWlActive, 0, 0, 3, true, 101, 8, false, false},
        {kWlSequenceA, 1, 0, 3, true, 100, 8, false, false},
    };
    // The idle count from 100, and from a word past a halfword that its steps carry on.
    for (u32 idle : {100u, 0x1FFFFu})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "state " << c.state << " transfer " << c.transfer << " answer "
                                            << c.answer << " mask " << c.mask << " idle " << idle);
            const u32 idleAfter = c.idleAfter == 0 ? 0 : c.idleAfter - 100 + idle;
            ForgetCalls();
            SetState(c.state);
            SetStep(8);
            Put8(kExchange + kXchTransfer, c.transfer);
            Put8(kExchange + kSessionParamByte, 0x5E);
            Plant32(kExchange + kXchIdle, idle);
            Put16(kLink + kWlPeerMask, c.mask);
            Fill(kExchange + kXchPeerRecords, 256, 0x11);
            Valid(0, 0x00070007), Valid(1, 0x00070007); // both halves set: each valid word is stored whole
            Fill(kOut, 68, 0);
            peerHasData[0] = c.peer0Data;
            sendAnswer = c.answer;
            MemoryWatch watch = WatchMemory();
            Call(Ov2WlFrameReceive_routine, {0x4016, 17, kFrames + 64});
            // This console's record: code and frame number with frame 1's 64 bytes, or the idle code
            // with the parameter byte; the idle count, the step; both peers' records (no third) and
            // their valid words when taken.
            std::vector<ChangedBytes> rows = c.transfer == 1 ? std::vector{At16(kOut, 0x4016), At16(kOut + 2, 17),
                                                                           ChangedBytes{kOut + 4, Bytes_(64, 2)}}
                                                             : std::vector{At16(kOut, 188), At8(kOut + 4, 0x5E)};
            rows = rows + std::vector{At32(kExchange + kXchIdle, idleAfter), StepRow(c.stepAfter)};
            for (u32 peer = 0; peer < 2 && c.taken; peer++) {
                const bool refreshed = peer == 1 || c.peer0Data;
                rows.push_back(At32(kExchange + kXchValid + 4 * peer, refreshed ? 1 : 0));
                if (refreshed)
                    rows.push_back(ChangedBytes{kExchange + kXchPeerRecords + 68 * peer, Bytes_(68, 0x60 + peer)});
            }
            watch.ExpectChanges(TheirsAsLeft(watch) + rows);
            EXPECT_EQ(Count(DrvCmdSequenceB_routine.address), c.sent ? 1u : 0u);
        }
}

TEST_F(Ov2WlSwitchTest, ReceiveSwitchClassifiesThePeersCode) {
    const struct {
        u32 code, idle, step;
    } cases[] = {
        {16, 0, 10},
        {32, 0, 10},
        {64, 0, 11},
        {255, 0, 27},
        {80, 0, 21},
        {96, 0, 24},
        {112, 0, 27},
        {0, 0, 8},
        {189, 0, 9},
        {17, 0, 31},
        {0, 479, 8},
        {0, 480, 27},
        {0, 481, 27},
        {0x110, 0, 31},
        {0x1BD, 0, 31},
        {0x8010, 0, 31}, // whole halfwords: their low bytes are codes
        // The idle count is a whole word: above 480 by its upper half alone, and counted on past a halfword.
        {0, 0x10005, 27},
        {0, 0x1FFFF, 27},
    };
    // The first and the last of the active states: prepared, not sent, the counters move by one
    // idle frame.
    for (u32 state : {kWlActive, kWlSequenceA}) {
        SetState(state);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "state " << state << " code " << c.code << " idle " << c.idle);
            SetStep(8);
            PeerCode(c.code);
            Valid(1, 0);
            Plant32(kExchange + kXchIdle, c.idle);
            // Prepared, not sent: the idle record and count; the stale peer record is not looked at.
            CallChanging(Ov2WlReceiveSwitch_routine, {},
                         {At16(kOut, 188), At8(kOut + 4, Peek8(kExchange + kSessionParamByte)),
                          At32(kExchange + kXchIdle, c.idle + 1), StepRow(c.step)});
        }
    }
    SetState(kWlActive);
    // Frame 17 sends frame 1 of the source.
    Put8(kExchange + kXchTransfer, 1);
    Put16(kExchange + kXchFrameIndex, 17);
    SetStep(8);
    PeerCode(16);
    Plant32(kExchange + kXchIdle, 0);
    Fill(kOut, 68, 0x5A);
    // The receive switch sends code 0 with the frame number and frame 1's bytes.
    const std::vector<ChangedBytes> frame{At16(kOut, 0), At16(kOut + 2, 17), ChangedBytes{kOut + 4, Bytes_(64, 2)}};
    CallChanging(Ov2WlReceiveSwitch_routine, {}, frame + std::vector{StepRow(10)});
    SetStep(27);
    Plant32(kExchange + kXchIdle, 0);
    PeerCode(0);
    Fill(kOut, 68, 0x5A);
    CallChanging(Ov2WlReceiveSwitch_routine, {}, frame + std::vector{StepRow(27)}); // the end step stays
    SetState(kWlBusy);
    SetStep(9);
    CallChanging(Ov2WlReceiveSwitch_routine, {}, {}); // nothing while a command is outstanding
    SetState(kWlMeasured);
    CallChanging(Ov2WlReceiveSwitch_routine, {}, {}); // nor just past the active states
}

TEST_F(Ov2WlSwitchTest, ReceiveSwitchHostsTheExchangeFromReady) {
    SetState(kWlReady);
    Put16(kExchange + kSessionLinkId, 0xFFFF);
    Put16(kExchange + kSessionHalf64A, 9);
    Plant32(kMixWord, 3 - 356); // the host period: 3 x 7 mod 20 + 200 = 201
    Ov2Fake(Ov2WlHostStart_routine.address, [](u32*) { return 1u; });
    {
        // The host set-up's words are the link's; nothing of the exchange block's changes.
        MemoryWatch watch = WatchMemory();
        Call(Ov2WlReceiveSwitch_routine, {});
        watch.ExpectChanges(TheirsAsLeft(watch));
    }
    EXPECT_EQ(Count(Ov2WlHostStart_routine.address), 1u);
    EXPECT_EQ(Peek32(kLink + kWlMode), 4u);
    EXPECT_EQ(Peek16(kLink + kWlHostId), 0u) << "the id wraps";
    EXPECT_EQ(Peek16(kLink + kWlHostChannel), 9u);
}

TEST_F(Ov2WlSwitchTest, ExchangeSendAnswers) {
    const struct {
        u32 answer, r0, result;
        std::vector<Trace> traced;
    } cases[] = {
        {0, 1, 0x55, {}},
        {7, 0, 0x55, {{0x0234BBB8, 0, 0}}},
        {5, 0, 5, {{0x0234BBBC, 0, 0}}},
        {9, 0, 9, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        traces.clear();
        SetState(kWlExchanging);
        Plant32(kLink + kWlResult, 0x55);
        sendAnswer = c.answer;
        EXPECT_EQ(CallChanging(Ov2WlExchangeSend_routine, {kOut}, {At32(kLink + kWlResult, c.result)}), c.r0);
        EXPECT_EQ(OtherTraces(), c.traced);
    }
}

TEST_F(Ov2WlSwitchTest, PreparationStepsOfTheLink) {
    // Before the link starts.
    Plant32(kExchange + kXchSeqWord, 0x5E0);
    Plant32(kSerialCell, 0xFFFE); // the serial, seeded already: the next is 0xFFFF
    Put8(kExchange + kXchTransfer, 1), Plant32(kExchange + kXchIdle, 0x12345678);
    {
        // The link id is the serial's low half, plus 1 (wrapping); frame 0's 64 bytes copied.
        MemoryWatch watch = WatchMemory();
        Call(Ov2WlCopyApData_routine, {});
        watch.ExpectChanges({At32(kLink + kWlUserWord, 0x5E0), StepRow(1), At16(kExchange + kSessionLinkId, 0),
                             ChangedBytes{kExchange + kXchApCopy, Bytes_(64, 1)}, At8(kExchange + kXchTransfer, 0),
                             At32(kExchange + kXchIdle, 0), At32(kSerialCell, 0xFFFF)});
    }
    // Step 7: records cleared, the filter in, step 8.
    constexpr u32 kFilter = 0x02340100;
    Plant32(0x0234C67C, kFilter);
    Fill(kExchange, 512, 0x33);
    Plant32(kExchange + kXchOutgoing, 0);
    {
        // The 512 bytes of records cleared, the outgoing word at their start,
        // the filter in, step 8.
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov2WlClearAndNotify_routine, {});
        watch.ExpectChanges({fentest::ZerosAt(kExchange, 512), fentest::At32(kExchange + kXchOutgoing, kExchange),
                             fentest::At8(kExchange + kSessionState, 8),
                             fentest::At32(kLink + kWlPeerFilter, kFilter)});
    }
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov2WlStepSet12_routine, {});
        watch.ExpectStores({{kExchange + kSessionState, 1, 12}});
    }
    // From step 5 the entries close.
    SetStep(5);
    SetSeqState(kSeqOpen);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2WlStepFive_routine, {}).r0, 1u);
        watch.ExpectChanges(
            {fentest::At8(kExchange + kSessionState, 6), fentest::At16(kWork + kSeqState, kSeqClosed)});
    }
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2WlStepFive_routine, {}).r0, 0u);
    watch.ExpectUnchanged(); // another step: nothing
}

TEST_F(Ov2WlSwitchTest, ForwardAndPeerSlotSet) {
    constexpr u32 kTarget = 0x02340200;
    Plant32(0x0234C49C, kTarget);
    Plant32(kExchange + kXchSeqWord, 0x77);
    Put16(kExchange + kSessionLinkId, 0x1234);
    Ov2Fake(kTarget, [](u32* r) {
        EXPECT_EQ(r[0], 0x77u);
        EXPECT_EQ(r[1], 0x1234u);
        EXPECT_EQ(r[2], kExchange);
        return 0xAAu;
    });
    EXPECT_EQ(CallChanging(Ov2WlForward_routine, {}, {}), 0xAAu);
    // Client 1 connected with address 01..06.
    constexpr u32 kRecord = 0x02101D80;
    Masks({0b10});
    for (u32 i = 0; i < 6; i++) Put8(kWork + kSeqSlots + kClientAddress + i, i + 1), Put8(kRecord + 10 + i, i + 1);
    Put16(kWork + kSeqSlots + kClientId, 1);
    Plant32(kExchange + kXchPeerEntries, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2WlPeerSlotSet_routine, {kRecord}).r0, 1u);
        watch.ExpectStores({{kExchange + kXchPeerEntries, 4, kWork + kSeqSlots}});
    }
    Plant32(kExchange + kXchPeerEntries, 0);
    Put8(kRecord + 12, 0);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2WlPeerSlotSet_routine, {kRecord}).r0, 0u);
    watch.ExpectUnchanged(); // no client with the address: nothing written
}

} // namespace
} // namespace link_switches_test

namespace link_step_flow_test {
namespace {
using namespace ov02test;

// The base's link step (translated) driving the switches, over the real
// driver, whose close the ARM7's end answers between two passes.
class Ov2WlLinkStepFlowTest : public Ov2WlDriverTest {};

TEST_F(Ov2WlLinkStepFlowTest, AClosedLinkForwardsThenClosesOnItsIdleSequence) {
    constexpr u32 kTarget = 0x02340500;
    Plant32(0x0234C49C, kTarget);
    Ov2Fake(kTarget, [](u32*) { return 0u; });
    Plant32(0x0234BD30, Ov2WlCloseDone_routine.address);
    SetDriverState(2);
    SetState(kWlClosed);
    SetStep(2);
    SetSeqState(kSeqIdle);
    std::vector<u32> steps;
    u32 closes = 0;
    for (int pass = 0; pass < 4; pass++) {
        if (pass == 2) SetState(kWlReady); // the sequence's forward left the link ready
        Call(Ov2LinkStateStep_routine, {});
        steps.push_back(Step());
        // The driver ends (state 0) and answers the close.
        for (u32 block : Requests()) {
            closes += Command(block) == 2;
            SetDriverState(0);
            Answer(block, 0);
        }
    }
    // 2: closed, on to 3; 3: forwarded, on to 4; 4: ready with an idle sequence: closed
    // (the driver's completion makes the link closed); 4: closed and idle: step 31.
    EXPECT_EQ(steps, (std::vector<u32>{3, 4, 4, 31}));
    EXPECT_EQ(Count(kTarget), 1u);
    EXPECT_EQ(closes, 1u);
    EXPECT_EQ(Staging(), 0u) << "the close's answer finished the driver";
    EXPECT_EQ(State(), kWlClosed);
    EXPECT_EQ(Peek32(kExchange + kSessionAttempts), 2u) << "step 4 counts its calls";
}

} // namespace
} // namespace link_step_flow_test
