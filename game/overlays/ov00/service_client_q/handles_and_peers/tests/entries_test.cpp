// Layer Q's entries: look-ups by peer bit number, the accessors of a stopped
// service, the peer-bit lists, the Q-state check and the entries step that
// feeds layer R's pending transfers piece by piece. Layer R's link entries,
// send allowance, connection send, queue flush and transmit step are its own
// routines over the planted records; each entry is a connected peer entry
// with one send filter, which takes what the transmit step hands on. The
// pending-send queue (its record is the ROM's) and the payload normaliser are
// not translated and stand in on their contracts.
#include <gtest/gtest.h>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/tests/handles_fixture.h"
#include "game/overlays/ov00/session_layer_r/link_layer/svcr_link_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace ov0_svcq_entries_test {
namespace {
using namespace svcqhtest;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

class SvcqEntriesTest : public SvcqTest {
protected:
    static constexpr u32 kTableA = 0x02118000, kTableB = 0x02118100, kEntryRecords = 0x02118200, kArea = 0x02119000,
                         kAreaGlobals = 0x021100E0, kMasked = 0x021100C0, kForward6Target = 0x02130400,
                         kIdle = 0x02130410, kTransferDone = 0x02130420, kData = 0x0211C000;
    // The peer manager the entries belong to, the send filter list they share
    // (one word, the filter's address) and the filter.
    static constexpr u32 kManager = 0x02118C00, kFilters = 0x02118C80, kFilterWord = 0x02118CA0, kFilter = 0x02130430;
    static constexpr u32 kEntryBytes = 0x100;

    void SetUp() override {
        SvcqTest::SetUp();
        SetContext(kContext);
        for (u32 pool : {0x022E2104u, 0x022E2250u}) Plant32(pool, kTableA);
        for (u32 pool : {0x022E2100u, 0x022E1FD8u, 0x022E1F84u, 0x022E1F18u}) Plant32(pool, kSvcqGlobals);
        Plant32(0x022E2C70, kRequestGlobals);
        for (u32 pool : {0x022E1FBCu, 0x022EC8E8u, kSvcrAreaGlobalsPool}) Plant32(pool, kAreaGlobals);
        Plant32(kAreaGlobals, kArea);
        Plant32(0x022E6D04, kMasked);
        Plant32(0x0230E390, kForward6Target);
        Plant32(0x022EC8EC, 64); // one tick per millisecond
        Fill(kTableA, 32 * 4, 0);
        Fill(kArea, 0x700, 0);
        Spy(kForward6Target);
        // SvcrQueueFlush (send routine) -> 1 when the queue is empty
        // afterwards: nothing is queued here.
        Fake(SvcrQueueFlush_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], SvcrUpperEntryStep_routine.address);
            return 1u;
        });
        // UpPeerPayloadNormalize (data word, length word): a given length stands.
        Fake(UpPeerPayloadNormalize_routine.address, [this](u32* r) {
            EXPECT_NE(Peek32(r[0]), 0u);
            EXPECT_NE(Peek32(r[1]), ~0u);
        });
        Spy(kIdle);
        Spy(kTransferDone);
        Fake(SysTickGet_routine.address, [this](u32* r) {
            r[0] = static_cast<u32>(now), r[1] = static_cast<u32>(now >> 32);
            fentest::SetsResults(1u << 0 | 1u << 1);
        });
        Double(HookDivU64_routine.address, [] {
            fentest::UnsignedDivide64(recomp.regs);
            fen::ReturnToLr();
        });
        // Layer R's transfer records: record b at the area + 48b, state byte +28.
        // Layer R's send allowance over the entries' connection words, less
        // the image's adjustment of 16.
        Plant32(kSvcrSendAllowanceAdjustPool, static_cast<u32>(-16));
        Room(0x10000);
        Fill(kManager, kUpPeerMgrBytes, 0);
        Fill(kFilters, 0x20, 0);
        Plant32(kFilters + kUlaCount, 1);
        Plant32(kFilters + kUlaCapacity, 1);
        Plant32(kFilters + kUlaElementSize, 4);
        Plant32(kFilters + kUlaData, kFilterWord);
        Plant32(kFilterWord, kFilter);
        // The filter (entry, index, data, length; sequenced flag on the
        // stack): what reaches the peer entry, by the slot's bit.
        Fake(kFilter, [this](u32* r) {
            EXPECT_EQ(r[1], 0u);
            EXPECT_EQ(fen::StackArg(0), 1u) << "transfers go sequenced";
            sends.push_back(
                {Byte(kTableB + 8 * ((r[0] - kEntryRecords) / kEntryBytes) + kSvcqEntryBBit), r[2] - kData, r[3]});
            return 0u;
        });
    }
    u32 Entry(u32 slot, u32 bit) {
        const u32 e = kEntryRecords + kEntryBytes * slot;
        Plant32(e + kUpPeerEntryManager, kManager);
        Plant32(e + kUpPeerEntryState, kUpPeerStateConnected);
        Plant32(e + kUpPeerEntrySendFilters, kFilters);
        Plant32(kTableA + 4 * slot, e);
        Plant32(e + kSvcqEntrySlotRecordWord, kTableB + 8 * slot);
        Put8(kTableB + 8 * slot + kSvcqEntryBBit, bit);
        return e;
    }
    // Peers with these bit numbers in the context, entries active in layer R.
    void Peers(std::vector<u32> bits) {
        for (u32 i = 0; i < bits.size(); i++) {
            Put8(kContext + kSvcContextPeerBit + i, bits[i]);
            Entry(i, bits[i]);
            Plant32(kArea + kSvcrAreaActiveMask, Peek32(kArea + kSvcrAreaActiveMask) | 1u << bits[i]);
        }
        Put8(kContext + kSvcContextLastPeer, static_cast<u32>(bits.size() - 1));
    }
    void Transfer(u32 bit, u32 total) {
        const u32 t = kArea + kSvcrTransferBytes * bit;
        Plant32(t + kSvcrTransferData, kData);
        Plant32(t + kSvcrTransferTotal, total);
        Plant32(t + kSvcrTransferSent, 0);
        Put8(t + kSvcrTransferState, 1);
    }
    void Stop() { Plant32(kSvcqGlobals + kSvcqGlobalsWorkArea, 0); }
    // Every entry's connection owes nothing and may take `bytes` more.
    void Room(u32 bytes) {
        for (u32 slot = 0; slot < 8; slot++) {
            Plant32(kEntryRecords + kEntryBytes * slot + kSvcConnAllowanceIn, bytes + 16);
            Plant32(kEntryRecords + kEntryBytes * slot + kSvcConnAllowanceOut, 0);
        }
    }

    std::uint64_t now = 0;
    std::vector<std::vector<u32>> sends;
};

TEST_F(SvcqEntriesTest, EntriesAreFoundByTheirPeersBitNumber) {
    const u32 a = Entry(2, 9), b = Entry(4, 9), c = Entry(7, 31);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqListFind_routine, {9}).r0, a) << "the first slot in order";
    EXPECT_EQ(Call(SvcqListFind_routine, {31}).r0, c);
    EXPECT_EQ(Call(SvcqListFind_routine, {5}).r0, 0u);
    EXPECT_EQ(Call(SvcqListFindB_routine, {31}).r0, 1u);
    EXPECT_EQ(Call(SvcqListFindB_routine, {5}).r0, 0u);
    EXPECT_EQ(Call(SvcqEntrySlotRecord_routine, {b}).r0, kTableB + 32);
    Stop();
    EXPECT_EQ(Call(SvcqListFind_routine, {9}).r0, 0u) << "stopped";
    EXPECT_EQ(Call(SvcqListFindB_routine, {9}).r0, 1u) << "does not look at the service";
    watch.ExpectChanges({At32(kSvcqGlobals + kSvcqGlobalsWorkArea, 0)}); // the test's stop alone
}

TEST_F(SvcqEntriesTest, EntryCheckWantsAnAreaTheActiveBitAndAnEntry) {
    Entry(0, 4);
    Plant32(kArea + kSvcrAreaActiveMask, 1u << 4 | 1u << 6 | 1u);
    struct Case {
        u32 bit, result;
    } cases[] = {{4, 1}, {6, 0}, {5, 0}, {32, 0}, {0xFFFFFFFF, 0}};
    MemoryWatch watch = WatchMemory();
    for (const Case& c : cases) EXPECT_EQ(Call(SvcqPeerEntryCheck_routine, {c.bit}).r0, c.result) << c.bit;
    Plant32(kAreaGlobals, 0);
    EXPECT_EQ(Call(SvcqPeerEntryCheck_routine, {4}).r0, 0u);
    watch.ExpectChanges({At32(kAreaGlobals, 0)}); // the test's own
}

TEST_F(SvcqEntriesTest, AccessorsOfTheWorkArea) {
    // Every byte around the fields distinct and the bit's top bit set: a wider or a signed load shows.
    PlantDistinct(kWork + kSvcWorkAreaLocalBit - 4, 12, 0x71);
    Plant32(kWork + kSvcWorkAreaQState, 0x85868788);
    Put8(kWork + kSvcWorkAreaLocalBit, 0x8C);
    Plant32(kRequest + kSvcqRequestCallerRecord, 0x02123400);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqStateGet_routine, {}).r0, 0x85868788u);
    EXPECT_EQ(Call(SvcqWorkByte44Get_routine, {}).r0, 0x8Cu);
    EXPECT_EQ(Call(SvcqCallerRecordGet_routine, {}).r0, 0x02123400u);
    Plant32(kRequestGlobals + kSvcqRequestGlobalsRequest, 0);
    EXPECT_EQ(Call(SvcqCallerRecordGet_routine, {}).r0, 0u);
    Stop();
    EXPECT_EQ(Call(SvcqStateGet_routine, {}).r0, 0u);
    EXPECT_EQ(Call(SvcqWorkByte44Get_routine, {}).r0, 0u);
    // The test's own plants alone.
    watch.ExpectChanges(
        {At32(kRequestGlobals + kSvcqRequestGlobalsRequest, 0), At32(kSvcqGlobals + kSvcqGlobalsWorkArea, 0)});
}

TEST_F(SvcqEntriesTest, PeerBitListsAreWholeOrMaskedByTheRole) {
    constexpr u32 kOut = 0x0211A000;
    const u32 bits[] = {3, 9, 4, 7};
    for (u32 i = 0; i < 4; i++) Put8(kContext + kSvcContextPeerBit + i, bits[i]);
    Put8(kContext + kSvcContextPeerBit + 4, 5); // past the bits in use, though in the mask of the last row
    // The whole list counts the peers, the masked one the bits in use: two different bytes.
    Put8(kContext + kSvcContextLastPeer, 5);
    Put8(kContext + kSvcContextBitsInUse, 3);
    constexpr u32 kAll = 1u << 3 | 1u << 4 | 1u << 7 | 1u << 9;
    struct Case {
        u32 role, mask;
        std::vector<u8> masked; // the masked list, when the role has one
    } cases[] = {
        {0, kAll & ~(1u << 9), {}},        {1, kAll, {}}, {2, kAll & ~(1u << 9), {3}}, // stops at the missing bit
        {3, kAll | 1u << 5, {3, 9, 4, 7}},                                             // up to the last bit in use
        {3, kAll & ~(1u << 3), {}},        {4, kAll, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role * 0x100000000ull + c.mask);
        Put8(kContext + kSvcContextRole, c.role);
        Plant32(kContext + kSvcContextBitMask, c.mask);
        Fill(kMasked, kSvcPeerSlots + 4, 0xEE);
        Plant32(kOut, 0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqPeerBitList_routine, {kOut}).r0, c.role < 2 || c.role > 3 ? 6u : 4u);
        if (c.role < 2 || c.role > 3) {
            watch.ExpectChanges({At32(kOut, kContext + kSvcContextPeerBit)});
            continue;
        }
        std::vector<u8> list = c.masked;
        list.resize(kSvcPeerSlots, 0); // zero-filled to the table's size, no further
        watch.ExpectChanges({At32(kOut, kMasked), ChangedBytes{kMasked, list}});
    }
    {
        // A bit number past 15 is looked up in the mask's high half.
        Put8(kContext + kSvcContextPeerBit + 1, 20);
        Put8(kContext + kSvcContextRole, 3);
        Plant32(kContext + kSvcContextBitMask, 1u << 3 | 1u << 20 | 1u << 4 | 1u << 7);
        Fill(kMasked, kSvcPeerSlots + 4, 0xEE);
        Plant32(kOut, 0);
        std::vector<u8> list{3, 20, 4, 7};
        list.resize(kSvcPeerSlots, 0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqPeerBitList_routine, {kOut}).r0, 4u);
        watch.ExpectChanges({At32(kOut, kMasked), ChangedBytes{kMasked, list}});
        Put8(kContext + kSvcContextPeerBit + 1, 9);
    }
    // A masked role with no context: the work area's list is handed out, the
    // masked one is neither filled nor given.
    SetContext(0);
    Put8(kContext + kSvcContextRole, 3);
    Fill(kMasked, kSvcPeerSlots + 4, 0xEE);
    Plant32(kOut, 0x1234);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqPeerBitList_routine, {kOut}).r0, 0u);
        watch.ExpectChanges({At32(kOut, kContext + kSvcContextPeerBit)});
    }
    Stop();
    Plant32(kOut, 0x1234);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqPeerBitList_routine, {kOut}).r0, 0u);
    watch.ExpectUnchanged(); // not written while stopped
}

TEST_F(SvcqEntriesTest, StepCheckWantsQStateFiveOrSixAndAnEntry) {
    const u32 e = Entry(1, 8);
    struct Case {
        u32 state, pending, bit, result;
        bool forwarded;
    } cases[] = {{4, 0, 8, 0xFFFFFFFF, false}, {5, 1, 8, 0xFFFFFFFF, false},
                 {6, 0, 9, 0xFFFFFFFE, false}, {5, 0, 8, 0, true},
                 {6, 0, 8, 0, true},           {0x00010005, 0, 8, 0xFFFFFFFF, false}}; // the state is a whole word
    for (const Case& c : cases) {
        fentest::callLog.calls.clear();
        Plant32(kWork + kSvcWorkAreaQState, c.state);
        SetError(c.pending, 0);
        SCOPED_TRACE(c.state * 100 + c.pending * 10 + c.bit);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqStepCheck56_routine, {c.bit}).r0, c.result);
        watch.ExpectUnchanged();
        ExpectCallsTo(kForward6Target,
                      c.forwarded ? std::vector<fentest::ArgList>{{e, 1}} : std::vector<fentest::ArgList>{});
    }
    Stop();
    EXPECT_EQ(Call(SvcqStepCheck56_routine, {8}).r0, 0xFFFFFFFFu);
}

TEST_F(SvcqEntriesTest, TransfersGoOutInPiecesAsTheRoomAllows) {
    Peers({4, 6});
    Put8(kWork + kSvcWorkAreaLocalBit, 6);
    Put16(kArea + kSvcrAreaPieceLimit, 400);
    Plant32(kArea + kSvcrAreaTransferDone, kTransferDone);
    Transfer(4, 1000);
    Transfer(6, 50);
    Room(399);
    {
        MemoryWatch watch = WatchMemory();
        Call(SvcqEntriesStep_routine, {});
        watch.ExpectUnchanged();
        EXPECT_TRUE(sends.empty()) << "the piece does not fit";
    }
    Room(400);
    const u32 t = kArea + kSvcrTransferBytes * 4;
    // Each step one piece as far as the limit; the last ends the transfer:
    // its record cleared and the completion routine told (total, bit).
    const std::vector<std::vector<ChangedBytes>> steps = {
        {At32(t + kSvcrTransferSent, 400)},
        {At32(t + kSvcrTransferSent, 800)},
        {At32(t + kSvcrTransferData, 0), At32(t + kSvcrTransferSent, 0), At32(t + kSvcrTransferTotal, 0),
         At8(t + kSvcrTransferState, 0)},
    };
    for (size_t i = 0; i < steps.size(); i++) {
        SCOPED_TRACE(i);
        MemoryWatch watch = WatchMemory();
        Call(SvcqEntriesStep_routine, {});
        // the local peer's transfer untouched; the send's hold on the
        // manager and on the peer's entry given back
        watch.ExpectChanges(steps[i] +
                            std::vector<ChangedBytes>{watch.Kept(kManager + kUpPeerMgrHookDepth, 4),
                                                      watch.Kept(kEntryRecords + kUpPeerEntryRefCount, 4)});
    }
    EXPECT_EQ(sends, (std::vector<std::vector<u32>>{{4, 0, 400}, {4, 400, 400}, {4, 800, 200}}));
    ExpectCallsTo(kTransferDone, {{1000, 4}});
    // Once per peer and step, and once more before each piece.
    EXPECT_EQ(CallsTo(SvcrQueueFlush_routine.address).size(), 11u);
    EXPECT_EQ(Peek32(kArea + kSvcrTransferBytes * 6 + kSvcrTransferSent), 0u) << "the local peer sends nothing";

    // A limit past the halfword's sign is a u16 still: 1000 bytes go as one piece.
    sends.clear();
    Put16(kArea + kSvcrAreaPieceLimit, 0x9000);
    Transfer(4, 1000);
    Room(1000);
    Call(SvcqEntriesStep_routine, {});
    EXPECT_EQ(sends, (std::vector<std::vector<u32>>{{4, 0, 1000}}));
    ExpectCallsTo(kTransferDone, {{1000, 4}, {1000, 4}});

    // Counts past a halfword are whole words: the last 0x40 bytes of a 128 KiB transfer.
    sends.clear();
    Transfer(4, 0x00020000);
    Plant32(t + kSvcrTransferSent, 0x0001FFC0);
    Room(0x40);
    Call(SvcqEntriesStep_routine, {});
    EXPECT_EQ(sends, (std::vector<std::vector<u32>>{{4, 0x1FFC0, 0x40}}));
    ExpectCallsTo(kTransferDone, {{1000, 4}, {1000, 4}, {0x00020000, 4}});
    EXPECT_EQ(Peek32(t + kSvcrTransferTotal), 0u);
}

TEST_F(SvcqEntriesTest, IdleRoutineRunsOncePerLimitForPeersThatHaveOne) {
    Peers({4, 6, 9});
    Put8(kWork + kSvcWorkAreaLocalBit, 6);
    Plant32(kArea + kSvcrAreaIdleRoutine, kIdle);
    Plant32(kArea + kSvcrTransferBytes * 4 + kSvcrTransferIdleLimit, 100);
    Plant32(kArea + kSvcrTransferBytes * 6 + kSvcrTransferIdleLimit, 100);
    Plant32(kArea + kSvcrAreaActiveMask, 1u << 4 | 1u << 6 | 1u << 9);
    struct Step {
        u32 now;
        std::vector<u32> idle;
    } steps[] = {{100, {}}, {101, {4, 6}}, {150, {}}, {201, {}}, {202, {4, 6}}};
    // Again once the tick has passed 2^32 (some 2.3 hours up): the high word counts.
    // At twice the rate the times double, and the difference's bit 32 reaches the compared word.
    for (u32 rate : {64u, 128u}) {
        Plant32(0x022EC8EC, rate);
        const u32 scale = rate / 64;
        // The last: a tick's high word past a halfword over stamps whose high
        // word is 1 (the difference in bit 48 and up leaves the compared low
        // word of the quotient as it is); a check stamps the whole high word.
        for (std::uint64_t high : {0ull, 1ull << 32, 0x00010001ull << 32}) {
            SCOPED_TRACE(testing::Message() << "rate " << rate << ", high word " << (high >> 32));
            const u32 stampHigh = high == 0x00010001ull << 32 ? 1 : static_cast<u32>(high >> 32);
            for (u32 bit : {4u, 6u}) {
                Plant32(kArea + kSvcrTransferBytes * bit + kSvcrTransferIdleLo, 0);
                Plant32(kArea + kSvcrTransferBytes * bit + kSvcrTransferIdleHi, stampHigh);
            }
            for (const Step& s : steps) {
                fentest::callLog.calls.clear();
                const u32 at = s.now * scale;
                now = high + at;
                MemoryWatch watch = WatchMemory();
                Call(SvcqEntriesStep_routine, {});
                std::vector<u32> idle;
                std::vector<ChangedBytes> stamps; // the time of the check, for each peer checked
                for (const fentest::Call& c : CallsTo(kIdle)) {
                    idle.push_back(c.r0);
                    stamps.push_back(At32(kArea + kSvcrTransferBytes * c.r0 + kSvcrTransferIdleLo, at));
                    stamps.push_back(At32(kArea + kSvcrTransferBytes * c.r0 + kSvcrTransferIdleHi,
                                          static_cast<u32>(high >> 32))); // the tick's high word
                }
                EXPECT_EQ(idle, s.idle) << high + at << ": peer 9 has no limit, the local peer 6 is checked too";
                watch.ExpectChanges(stamps);
            }
        }
    }
    // A limit is a whole word: peer 9's, past a halfword, is a limit and is waited for in full.
    Plant32(0x022EC8EC, 64);
    Plant32(kArea + kSvcrTransferBytes * 4 + kSvcrTransferIdleLimit, 0);
    Plant32(kArea + kSvcrTransferBytes * 6 + kSvcrTransferIdleLimit, 0);
    Plant32(kArea + kSvcrTransferBytes * 9 + kSvcrTransferIdleLimit, 0x00010000);
    Plant32(kArea + kSvcrTransferBytes * 9 + kSvcrTransferIdleLo, 0);
    Plant32(kArea + kSvcrTransferBytes * 9 + kSvcrTransferIdleHi, 0);
    for (u32 at : {0x10000u, 0x10001u}) {
        SCOPED_TRACE(at);
        fentest::callLog.calls.clear();
        now = at;
        MemoryWatch watch = WatchMemory();
        Call(SvcqEntriesStep_routine, {});
        const bool due = at > 0x10000;
        ExpectCallsTo(kIdle, due ? std::vector<fentest::ArgList>{{9}} : std::vector<fentest::ArgList>{});
        watch.ExpectChanges(
            due ? std::vector<ChangedBytes>{At32(kArea + kSvcrTransferBytes * 9 + kSvcrTransferIdleLo, at),
                                            At32(kArea + kSvcrTransferBytes * 9 + kSvcrTransferIdleHi, 0)}
                : std::vector<ChangedBytes>{});
    }
}

} // namespace
} // namespace ov0_svcq_entries_test
