// The settings exchange's driver layer on the real driver routines and a
// scripted ARM7: the block's set-up, the commands and their refusals, the
// scan completion's decryption, checks and ring of 16 senders, and the
// candidate copies; payloads are made with host RC4 and CRC-16.
#include <gtest/gtest.h>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/system_glue/exchange/exchange_layout.h"
#include "game/overlays/ov00/system_glue/exchange/tests/exchange_fixture.h"

namespace scan_store_test {
namespace {
using namespace extest;

class ScanStoreTest : public ExchangeTest {
protected:
    // The block opened, the driver started and its start answered, the driver then in `driverState`.
    void Open(u32 driverState = 2) {
        ASSERT_EQ(Run(SysgExchangeOpen_routine.address, {kBlock, kCallback, 0, 7}), 0u);
        Arm7Reply(OneSent(0), 0);
        SetState(driverState);
        fentest::callLog.calls.clear();
    }
    // A scan started and its one command sent: the command's block, for its answer. A scan
    // that fails to start stops the test (callers wrap it in ASSERT_NO_FATAL_FAILURE), so no
    // answer goes to a command that was never sent.
    void StartScan(u32& scan) {
        ASSERT_EQ(Run(SysgExchangeScan_routine.address, {kCallback}), 0u);
        scan = OneSent(38);
    }
    // One scan whose completion carries `senders`.
    void ScanWith(const std::vector<Sender>& senders, u32 result = 0, u32 completion = kSrResultsPresent) {
        u32 scan = 0;
        ASSERT_NO_FATAL_FAILURE(StartScan(scan));
        AnswerScan(scan, senders, result, completion);
    }
    Sender Good(u16 id, u8 signal, u8 seed) { return Sender{id, signal, MakePayload(kPolynomial, seed)}; }
};

TEST_F(ScanStoreTest, OpenClearsTheBlockBuildsTheCrcTableAndStartsTheDriver) {
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SysgExchangeOpen_routine.address, {kBlock, 0, 0, 7}), 0xFFFFFFFFu) << "no callback";
        watch.ExpectUnchanged();
    }
    EXPECT_TRUE(Sent().empty());

    Fill(kBlock, kBlockSize + 64, 0xA5);
    Wr(kBlockPtr, 0x5A5A5A5A);
    fentest::MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Run(SysgExchangeOpen_routine.address, {kBlock, kCallback, 0, 7}), 0u) << "the driver took the start";
    {
        // Past the driver's area the block is cleared to its last byte but for the state (opened)
        // and the CRC table; the byte after it untouched; the driver's area and statics its own.
        std::vector<u8> rest(kBlockSize - kSebReceive, 0);
        for (u32 i = 0; i < 256; i++) {
            const u8 byte = static_cast<u8>(i);
            const u32 crc = HostCrc16(kPolynomial, &byte, 1);
            rest[kSebCrcTable - kSebReceive + 2 * i] = static_cast<u8>(crc);
            rest[kSebCrcTable - kSebReceive + 2 * i + 1] = static_cast<u8>(crc >> 8);
        }
        watch.ExpectChanges(
            std::vector<fentest::ChangedBytes>{fentest::At32(kBlockPtr, kBlock), {kBlock + kSebReceive, rest}} +
            watch.AsLeftWithin({{kBlock, kBlock + kSebReceive},
                                {kInterface, kRequests + kDrvRequestCount * kDrvRequestBytes},
                                {kFifoCallbacks, kFifoCallbacks + 0x200},
                                {kFifoShared, kFifoShared + 0x1000},
                                {0x04000000, 0x04001000}}));
    }
    // The state goes in as a word over the cleared block, where only its width shows.
    watch.ExpectFieldWidths([](u32 a) { return a == kBlock + kSebState ? 4u : 0u; });
    EXPECT_EQ(BlockState(), kSebsOpened);

    // The start is command 0 on the block; its answer reaches the callback.
    const u32 start = OneSent(0);
    EXPECT_EQ(Rd(kInterface + kDiStaging), kBlock);
    EXPECT_EQ(Rd16(kBlock + kDsDmaChannel), 0u) << "the third argument";
    EXPECT_EQ(Rd(start + kDrParams + 12), 1u) << "a nonzero fourth argument starts in mode 1";
    Arm7Reply(start, 0);
    auto calls = CallsTo(kCallback);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].r0, start);
}

TEST_F(ScanStoreTest, ScanSendsCommand38WithTheBlocksParameters) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(Run(SysgExchangeScan_routine.address, {0}), 0xFFFFFFFFu);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(BlockState(), kSebsOpened) << "a refused scan changes nothing";

    const u32 p = kBlock + kSebScanParams;
    Wr(kBlock + kSebState, 0x7C7C0000 | kSebsOpened); // stale upper half under the state
    Wr(kBlock + kSebScanCallback, 0x02345678);        // a callback left from before
    PlantDistinct(p, kSspMode + 2, 0x27);             // and the fields it sets, left from before
    fentest::MemoryWatch watch = WatchMemory();
    ASSERT_EQ(Run(SysgExchangeScan_routine.address, {kCallback}), 0u);
    OneSent(38);
    {
        // The parameters' stores, each at its field's width, in order.
        std::vector<fentest::BusStore> params, want{{p + kSspBuffer, 4, kBlock + kSebReceive},
                                                    {p + kSspBufferBytes, 2, 1024},
                                                    {p + kSspChannels, 2, kChannels},
                                                    {p + kSspConsoleValue, 2, ConsoleValue()}};
        for (u32 i = 0; i < 6; i++) want.push_back({p + kSspAddress + i, 1, 0xFF});
        want.push_back({p + kSspMode, 2, 1});
        for (const fentest::BusStore& s : watch.Stores())
            if (s.address >= p && s.address < p + 56) params.push_back({s.address, s.width, s.value});
        EXPECT_EQ(params, want);
    }
    EXPECT_EQ(Rd(p + kSspBuffer), kBlock + kSebReceive);
    EXPECT_EQ(Rd16(p + kSspBufferBytes), 1024u);
    EXPECT_EQ(Rd16(p + kSspChannels), kChannels);
    EXPECT_EQ(Rd16(p + kSspConsoleValue), ConsoleValue());
    EXPECT_EQ(Bytes(p + kSspAddress, 6), std::vector<u8>(6, 0xFF));
    EXPECT_EQ(Rd16(p + kSspMode), 1u);
    EXPECT_EQ(Rd16(p + 18), 0u) << "no name";
    EXPECT_EQ(Rd16(p + 52), 0u);
    EXPECT_EQ(Rd(kBlock + kSebScanCallback), kCallback);
    EXPECT_EQ(BlockState(), kSebsScanning);
    EXPECT_EQ(Rd(kBlock + kDsCallbacks + 4 * 38), SysgScanResultHandler_routine.address);
}

TEST_F(ScanStoreTest, CommandsPassDriverRefusalsOnAndRefuseAMissingCallback) {
    // Driver state 1 accepts none of the scan, command 11 and the close.
    Open(1);
    for (u32 routine : {SysgExchangeScan_routine.address, SysgExchangeSendCmd11_routine.address,
                        SysgExchangeClose_routine.address}) {
        SCOPED_TRACE(testing::Message() << std::hex << routine);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(routine, {0}), 0xFFFFFFFFu);
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(Run(SysgExchangeScan_routine.address, {kCallback}), 3u) << "busy, unchanged";
    EXPECT_EQ(BlockState(), kSebsScanning);
    EXPECT_EQ(Run(SysgExchangeSendCmd11_routine.address, {kCallback}), 3u);
    EXPECT_EQ(BlockState(), kSebsReadable);
    EXPECT_EQ(Run(SysgExchangeClose_routine.address, {kCallback}), 3u);
    EXPECT_EQ(BlockState(), kSebsClosed);
    EXPECT_EQ(Rd(kBlockPtr), 0u) << "detached even though the driver refused";
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ScanStoreTest, Command11AndCloseGoOutInTheirDriverStates) {
    Open(5);
    // Each state is stored as a whole word: stale upper halves beneath show a halfword store.
    Wr(kBlock + kSebState, 0x5A5A0000 | kSebsScanning);
    EXPECT_EQ(Run(SysgExchangeSendCmd11_routine.address, {kCallback}), 0u);
    OneSent(11);
    EXPECT_EQ(BlockState(), kSebsReadable);
    SetState(2);
    Wr(kBlock + kSebState, 0x6B6B0000 | kSebsReadable);
    EXPECT_EQ(Run(SysgExchangeClose_routine.address, {kCallback}), 0u);
    const u32 close = OneSent(2);
    EXPECT_EQ(BlockState(), kSebsClosed);
    EXPECT_EQ(Rd(kBlockPtr), 0u);
    Arm7Reply(close, 0);
    ExpectCallsTo(kCallback, {{close}}); // the close's completion gets its reply
}

TEST_F(ScanStoreTest, ScanCompletionDecryptsChecksAndStoresNewSenders) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Sender unsealed = Good(0x0202, 0x0B, 2);
    unsealed.payload = MakePayload(kPolynomial, 2, 1, kSpFlagUsable, Seal::kNone);
    Sender badSeal = Good(0x0303, 0x11, 3);
    badSeal.payload = MakePayload(kPolynomial, 3, 1, kSpFlagUsable, Seal::kBad);
    Sender otherKind = Good(0x0404, 0x11, 4);
    otherKind.kind = 2;
    Sender otherTag = Good(0x0505, 0x11, 5);
    otherTag.ownTag = false;
    const Sender sealed = Good(0x0101, 0x09, 1);
    // Stale ids in the slots the two stored senders take, past the count: no sender is known there.
    Wr16(kBlock + kSebIds, 0x0101), Wr16(kBlock + kSebIds + 2, 0x0202);
    u32 scan = 0;
    ASSERT_NO_FATAL_FAILURE(StartScan(scan));
    fentest::MemoryWatch watch = WatchMemory();
    AnswerScan(scan, {sealed, unsealed, badSeal, otherKind, otherTag});
    // Over the block cleared at its opening, small levels, slots and counts show their stores' widths only.
    watch.ExpectFieldWidths([](u32 a) -> u32 {
        if (a >= kBlock + kSebLevels && a < kBlock + kSebCount) return 2; // the levels, then the ids
        return a == kBlock + kSebCount || a == kBlock + kSebNext || a == kBlock + kSebState ? 4 : 0;
    });

    EXPECT_EQ(Count(), 2u);
    EXPECT_EQ(NextSlot(), 2u);
    EXPECT_EQ(Slot(0), sealed.payload.bytes);
    EXPECT_EQ(Slot(1), unsealed.payload.bytes) << "a stored CRC of 0 is taken unchecked";
    EXPECT_EQ(Slot(2), std::vector<u8>(kSysgScanPayloadBytes, 0)) << "the failed record's slot is cleared";
    EXPECT_EQ((std::vector<u32>{Id(0), Id(1), Id(2)}), (std::vector<u32>{0x0101, 0x0202, 0}));
    EXPECT_EQ((std::vector<u32>{SlotLevel(0), SlotLevel(1)}), (std::vector<u32>{Level(0x09), Level(0x0B)}));
    EXPECT_EQ(BlockState(), kSebsReadable);
    ExpectCallsTo(kCallback, {{scan}}); // the callback gets the reply
}

TEST_F(ScanStoreTest, RepeatedScansKeepEachSenderOnceInARingOfSixteen) {
    ASSERT_NO_FATAL_FAILURE(Open());
    std::vector<Sender> all; // ids with their top bit set: compared as unsigned halfwords
    for (u16 i = 0; i < 17; i++)
        all.push_back(Good(static_cast<u16>(0x8100 + i), static_cast<u8>(4 * i), static_cast<u8>(i)));
    // The one that comes back round to slot 0 differs from its id in the high byte too.
    all[16] = Good(0xC110, 64, 16);
    ASSERT_NO_FATAL_FAILURE((ScanWith({all[0], all[1], all[2], all[3], all[4]})));
    // Sender 2 again with another record: it is not stored or decrypted again.
    Sender again = Good(0x8102, 0x40, 99);
    ASSERT_NO_FATAL_FAILURE((ScanWith({again, all[5], all[6], all[7], all[8]})));
    EXPECT_EQ(Count(), 9u);
    EXPECT_EQ(Slot(2), all[2].payload.bytes);
    EXPECT_EQ(SlotLevel(2), Level(8));
    ASSERT_NO_FATAL_FAILURE((ScanWith({all[9], all[10], all[11], all[12], all[13]})));
    ASSERT_NO_FATAL_FAILURE((ScanWith({all[14], all[15], all[16]})));

    EXPECT_EQ(Count(), 16u) << "kept at 16";
    EXPECT_EQ(NextSlot(), 1u);
    EXPECT_EQ(Slot(0), all[16].payload.bytes) << "the seventeenth overwrites slot 0";
    EXPECT_EQ(Id(0), 0xC110u);
    EXPECT_EQ(SlotLevel(0), Level(64));
    for (u32 k = 1; k < 16; k++) {
        EXPECT_EQ(Slot(k), all[k].payload.bytes) << k;
        EXPECT_EQ(Id(k), 0x8100 + k);
    }
}

TEST_F(ScanStoreTest, ACorruptRecordLeavesTheEarlierSenderInTheSlotTheRingCameBackTo) {
    ASSERT_NO_FATAL_FAILURE(Open());
    std::vector<Sender> all;
    for (u16 i = 0; i < 16; i++)
        all.push_back(Good(static_cast<u16>(0x100 + i), static_cast<u8>(4 * i), static_cast<u8>(i)));
    for (u32 i = 0; i < 16; i += kResultsPerScan)
        ASSERT_NO_FATAL_FAILURE(
            ScanWith(std::vector<Sender>(all.begin() + i, all.begin() + std::min<u32>(i + kResultsPerScan, 16))));
    ASSERT_EQ(Count(), 16u);
    ASSERT_EQ(NextSlot(), 0u);

    Sender corrupt = Good(0x0200, 0x40, 50);
    corrupt.payload = MakePayload(kPolynomial, 50, 1, kSpFlagUsable, Seal::kBad);
    ASSERT_NO_FATAL_FAILURE(ScanWith({corrupt}));
    EXPECT_EQ(Slot(0), all[0].payload.bytes) << "sender 0's record stays usable";
    EXPECT_EQ(Id(0), 0x100u);
    EXPECT_EQ(SlotLevel(0), Level(0));
    EXPECT_EQ(NextSlot(), 0u);

    const Sender next = Good(0x0201, 0x44, 51);
    ASSERT_NO_FATAL_FAILURE(ScanWith({next}));
    EXPECT_EQ(Slot(0), next.payload.bytes) << "the next good sender takes the slot";
    EXPECT_EQ(Id(0), 0x201u);
    EXPECT_EQ(NextSlot(), 1u);
}

TEST_F(ScanStoreTest, AFailedScanStoresNothingButStillReportsAndLeavesResultsReadable) {
    struct Case {
        u32 result, completion;
    } cases[] = {{1, kSrResultsPresent},
                 {0, 4},
                 {0, 6},
                 // both halfwords whole: a high byte of their own counts
                 {0x0100, kSrResultsPresent},
                 {0, 0x0100 | kSrResultsPresent}};
    ASSERT_NO_FATAL_FAILURE(Open());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.result << " " << c.completion);
        fentest::callLog.calls.clear();
        u32 scan = 0;
        ASSERT_NO_FATAL_FAILURE(StartScan(scan));
        Wr(kBlock + kSebState, 0x4D4D0000 | kSebsScanning); // the completion stores the whole word
        AnswerScan(scan, {Good(0x0101, 0x09, 1)}, c.result, c.completion);
        EXPECT_EQ(Count(), 0u);
        EXPECT_EQ(Id(0), 0u);
        EXPECT_EQ(Slot(0), std::vector<u8>(kSysgScanPayloadBytes, 0));
        EXPECT_EQ(BlockState(), kSebsReadable);
        ExpectCallsTo(kCallback, {{scan}});
    }
    // A record kind that is the settings kind only in its low byte is another kind.
    Sender wide = Good(0x0707, 0x11, 7);
    wide.kind = 0x0100 | kSrrKindSettings;
    ASSERT_NO_FATAL_FAILURE(ScanWith({wide}));
    EXPECT_EQ(Count(), 0u);
    // Sender ids are whole halfwords: 0x0205 is not 0x0105.
    ASSERT_NO_FATAL_FAILURE((ScanWith({Good(0x0105, 0x09, 1)})));
    ASSERT_NO_FATAL_FAILURE((ScanWith({Good(0x0205, 0x0B, 2)})));
    EXPECT_EQ(Count(), 2u);
    EXPECT_EQ((std::vector<u32>{Id(0), Id(1)}), (std::vector<u32>{0x0105, 0x0205}));
}

TEST_F(ScanStoreTest, TheBlockSizeIsItsPoolWord) {
    Wr(kSysgExchangeBlockSizePool, 0x00012F40); // a size past 16 bits
    EXPECT_EQ(RunChanging(SysgExchangeBlockSize_routine.address, {}, {}), 0x00012F40u);
}

TEST_F(ScanStoreTest, ScanLevelFromTheSignalByte) {
    const std::pair<u32, u32> cases[] = {{0x09, 27}, {0x0B, 2}, {0xFC, 88}, {0xFE, 63}, {0x00, 25}, {0x02, 0}};
    fentest::MemoryWatch watch = WatchMemory();
    for (auto [b, level] : cases) EXPECT_EQ(Run(SysgScanLevel_routine.address, {b}), level) << b;
    watch.ExpectUnchanged();
}

TEST_F(ScanStoreTest, CandidatesCopyOutOnlyWhileResultsAreReadable) {
    constexpr u32 kEntries = 0x02192000, kEntry = 0x02191F00;
    ASSERT_NO_FATAL_FAILURE(Open());
    Fill(kEntries, 16 * kSysgCandidateBytes, 0xEE);
    Fill(kEntry, kSysgCandidateBytes, 0xEE);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SysgExchangeEntriesCopy_routine.address, {kEntries}), 0xFFFFFFFFu) << "state 0";
        EXPECT_EQ(Run(SysgExchangeEntryCopy_routine.address, {0, kEntry}), 0xFFFFFFFFu);
        watch.ExpectUnchanged();
    }

    const Sender a = Good(0x0101, 0x09, 1), b = Good(0x0202, 0xFE, 2);
    ASSERT_NO_FATAL_FAILURE((ScanWith({a, b})));
    for (u32 i : {2u, 0xFFFFFFFFu, 0x80000000u}) {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SysgExchangeEntryCopy_routine.address, {i, kEntry}), 0xFFFFFFFFu) << i;
        watch.ExpectUnchanged();
    }
    const auto candidate = [&](const Sender& s) {
        std::vector<u8> out(kSysgCandidateBytes, 0);
        out[kScValid] = 1;
        out[kScLevel] = static_cast<u8>(Level(s.signal));
        std::copy(s.payload.bytes.begin(), s.payload.bytes.end(), out.begin() + kScPayload);
        return out;
    };
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SysgExchangeEntryCopy_routine.address, {1, kEntry}), 0u);
        watch.ExpectChanges({{kEntry, candidate(b)}});
        // Over the cleared entry the flag goes in as a word, the level as a halfword.
        std::vector<fentest::BusStore> fields;
        for (const fentest::BusStore& st : watch.Stores())
            if (st.width > 1 && st.address >= kEntry && st.address < kEntry + kScPayload) fields.push_back(st);
        EXPECT_EQ(fields, (std::vector<fentest::BusStore>{{kEntry + kScValid, 4, 1},
                                                          {kEntry + kScLevel, 2, Level(b.signal)}}));
    }
    // Every entry is written, the unused fourteen empty, and not a byte past the last.
    std::vector<u8> all = candidate(a);
    const std::vector<u8> second = candidate(b);
    all.insert(all.end(), second.begin(), second.end());
    all.resize(16 * kSysgCandidateBytes, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SysgExchangeEntriesCopy_routine.address, {kEntries}), 0u);
        watch.ExpectChanges({{kEntries, all}});
    }
    // A count past 16 still fills only the sixteen entries, each from its slot, nothing after them;
    // the count is a whole word, its low half 0 at 0x10000.
    PlantDistinct(kBlock + kSebLevels, 32, 0x31);
    PlantDistinct(kEntries + 16 * kSysgCandidateBytes, kSysgCandidateBytes, 0x32);
    for (u32 count : {17u, 0x10000u}) {
        SCOPED_TRACE(count);
        Wr(kBlock + kSebCount, count);
        Fill(kEntries, 16 * kSysgCandidateBytes, 0xEE); // not the last pass's copy
        std::vector<u8> full;
        for (u32 i = 0; i < 16; i++) {
            std::vector<u8> entry(kSysgCandidateBytes, 0);
            entry[kScValid] = 1;
            const std::vector<u8> level = Bytes(kBlock + kSebLevels + 2 * i, 2);
            std::copy(level.begin(), level.end(), entry.begin() + kScLevel);
            const std::vector<u8> payload =
                Bytes(kBlock + kSebPayloads + i * kSysgScanPayloadBytes, kSysgScanPayloadBytes);
            std::copy(payload.begin(), payload.end(), entry.begin() + kScPayload);
            full.insert(full.end(), entry.begin(), entry.end());
        }
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SysgExchangeEntriesCopy_routine.address, {kEntries}), 0u);
        watch.ExpectChanges({{kEntries, full}});
    }
    // A count read as negative copies none: the sixteen entries are only cleared.
    Wr(kBlock + kSebCount, 0x80000001);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(SysgExchangeEntriesCopy_routine.address, {kEntries}), 0u);
    EXPECT_EQ(Run(SysgExchangeEntryCopy_routine.address, {0, kEntry}), 0xFFFFFFFFu);
    watch.ExpectChanges({fentest::ZerosAt(kEntries, 16 * kSysgCandidateBytes)});
}

} // namespace
} // namespace scan_store_test
