// Scan start and stop, the scan command's parameter block (read back from the
// request block the real driver interface sends), the option merge and
// channel choice, the connect's first command and the disconnect.
#include <gtest/gtest.h>

#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/connection_manager/driver_layer/tests/connmgr_fixture.h"
#include "game/overlays/ov00/wireless/driver/driver_layout.h"

namespace {
using namespace cmtest;

class ConnMgrScanTest : public ConnMgrTest {
protected:
    static constexpr u32 kBssid = 0x02192000, kSsid = 0x02192020, kDefaultBssid = 0x02192080,
                         kDefaultSsid = 0x021920A0, kDesc = 0x02192100, kSecurity = 0x02192200,
                         kScanWordCell = 0x02192300, kConnectWord = 0x00ABCDEF, kScanWord = 0x1234;
    void SetUp() override {
        ConnMgrTest::SetUp();
        Wr(0x022D59CC, kDefaultBssid), Wr(0x022D59D0, kDefaultSsid);
        Wr(0x022D5708, 0x3FFE);
        Wr(0x022D530C, kConnectWord);
        // The per-console value's words: a word added to the address sum, and the reciprocal of 10.
        Wr(0x022BF80C, kScanWordCell), Wr(kScanWordCell, kScanWord), Wr(0x022BF810, 0x66666667);
        Fill(kDefaultBssid, 6, 0xFF);
        for (u32 i = 0; i < 32; i++) nds->ARM9Write8(kDefaultSsid + i, 0xD0 + i);
        DriverUp(2);
    }
    // The console's value from its hardware address (00 09 BF 12 34 56), as the driver derives it.
    static u32 ConsoleValue() {
        return 30 + ((kScanWord + 0x00 + 0x09 + 0xBF + 0x12 + 0x34 + 0x56) * 13 & 0xFFFF) % 10;
    }
    u32 Next(u32 options, u32 ch) {
        Wr(kRecord + kCmOptionFlags, options);
        return RunChanging(ConnMgrNextChannel_routine.address, {ch}, {});
    }
    // The options word alone changes.
    u32 Merge(u32 old, u32 word) {
        Wr(kRecord + kCmOptionFlags, old);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ConnMgrMergeOptions_routine.address, {word}), old);
        const u32 merged = Rd(kRecord + kCmOptionFlags);
        watch.ExpectChanges({fentest::At32(kRecord + kCmOptionFlags, merged)});
        return merged;
    }
};

TEST_F(ConnMgrScanTest, TheNextChannelIsTheFirstAllowedAfterThePreviousOne) {
    Planted(kCmsIdle);
    struct Case {
        u32 options, ch, next;
    };
    for (const Case& c : {Case{1u << 7, 0, 7}, Case{1u << 7, 7, 7}, Case{1u << 7, 13, 7}, Case{0, 0, 1},
                          Case{0, 12, 13}, Case{0, 13, 1}, Case{0x3FFE, 5, 6}, Case{(1u << 2) | (1u << 11), 11, 2},
                          Case{(1u << 2) | (1u << 11), 2, 11}, Case{1u << 14, 3, 4}}) {
        SCOPED_TRACE(c.options * 100 + c.ch);
        EXPECT_EQ(Next(c.options, c.ch), c.next);
    }
}

TEST_F(ConnMgrScanTest, MergedOptionsReplaceOnlyTheValuesTheyGive) {
    Planted(kCmsIdle);
    EXPECT_EQ(Merge(0x3FFE | 1u << 16, 0x8000), 0xA082u | 1u << 16);
    EXPECT_EQ(Merge(0x3FFE | 1u << 16, 0x20000), 0x3FFEu | 1u << 17);
    EXPECT_EQ(Merge(0x00F00006u, 0), 0x00F00006u);
    EXPECT_EQ(Merge(0x3FFE, 0x8000 | 1u << 4), 0x8000u | 1u << 4) << "channels given: taken as they are";
    EXPECT_EQ(Merge(1u << 20 | 1u << 22 | 0x6, 1u << 21 | 1u << 23 | 1u << 22), 0x6u | 1u << 21 | 3u << 22);
    EXPECT_EQ(Merge(0, 1u << 16 | 1u << 17 | 1u << 18 | 1u << 19), 0xFu << 16);
    // Each of the four given bits clears its value bit, the last pair's too.
    EXPECT_EQ(Merge(0x55u << 16 | 0x6, 0xAAu << 16), 0xAAu << 16 | 0x6);
    Wr(kRecordPtr, 0);
    EXPECT_EQ(Run(ConnMgrMergeOptions_routine.address, {0x8000}), 0u);
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(ConnMgrScanTest, AScanStartSendsTheBlockForTheFirstAllowedChannel) {
    struct Case {
        u32 bssid, ssid, options, override_, channelBit, mode, ssidLength;
        std::vector<u8> ssidBytes;
    };
    std::vector<u8> forty(40, 'x'), abc{'a', 'b', 'c', 0, 'z', 'z'}, defaults;
    for (u32 i = 0; i < 32; i++) defaults.push_back(static_cast<u8>(0xD0 + i));
    for (const Case& c : {Case{kBssid, kSsid, 0x8000 | 1u << 1, 0, 0x0001, 1, 32, forty},
                          Case{0, kSsid, 0x8000 | 1u << 13 | 3u << 20, 0x1277, 0x1000, 0, 3, abc},
                          Case{kBssid, kDefaultSsid, 0x8000 | 1u << 6, 0, 0x0020, 1, 0, defaults},
                          Case{kBssid, 0, 1u << 21, 0, 0x0001, 1, 0, defaults}}) {
        SCOPED_TRACE(c.channelBit);
        Planted(kCmsIdle, kCmOpScanResult);
        Wr(kRecord + kCmOptionFlags, 0x3FFE);
        Wr16(kRecord + kCmScanValueOverride, c.override_);
        nds->ARM9Write8(kRecord + kCmApListFrozen, 1); // the list frozen: a byte in the override's word
        Wr(kRecord + kCmScanCount, 0x00A50009);
        PlantDistinct(kRecord + kCmScanParams, 52, c.channelBit);
        nds->Load(kBssid, std::vector<u8>{1, 2, 3, 4, 5, 6});
        Fill(kSsid, 48, 0x5A);
        nds->Load(kSsid, c.ssidBytes == defaults ? std::vector<u8>{} : c.ssidBytes);
        // A start through the control needs both addresses; the start itself takes defaults for either.
        const u32 routine = c.bssid ? ConnMgrScanControl_routine.address : ConnMgrScanStart_routine.address;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(routine, {c.bssid, c.ssid, c.options}), c.ssid ? kCmrStarted : kCmrDone);
        if (c.ssid == 0) {
            ExpectEffect(watch, {}); // one address missing: a stop, nothing to stop in state 3
            EXPECT_TRUE(Commands().empty());
            continue;
        }
        // The parameter block whole, the count restarted and taken by this scan, the state and operation.
        std::vector<u8> ssid32 = c.ssidBytes;
        ssid32.resize(32, 0x5A);
        if (c.ssidBytes == defaults) ssid32 = defaults;
        const u32 params = kRecord + kCmScanParams;
        ExpectEffect(watch, {fentest::At32(kRecord + kCmState, kCmsScanStarting),
                             fentest::At16(kRecord + kCmPendingOp, kCmOpScanStart),
                             fentest::At32(kRecord + kCmScanCount, 1),
                             fentest::At32(kRecord + kCmOptionFlags, Rd(kRecord + kCmOptionFlags)),
                             fentest::At32(params, kRecord + kCmScanBuffer),
                             fentest::At16(params + 4, 1024),
                             fentest::At16(params + 6, c.channelBit),
                             fentest::At16(params + 8, c.override_ ? c.override_ : ConsoleValue()),
                             {params + 10, c.bssid ? std::vector<u8>{1, 2, 3, 4, 5, 6} : std::vector<u8>(6, 0xFF)},
                             fentest::At16(params + 16, c.mode),
                             fentest::At16(params + 18, c.ssidLength),
                             {params + 20, ssid32}});
        const Sent scan = OneSent(38);
        EXPECT_EQ(Callback(38), ConnMgrOnScanReply_routine.address);
        EXPECT_EQ(Rd(scan.block + 4), kRecord + kCmScanBuffer);
        EXPECT_EQ(Rd16(scan.block + 8), 1024u);
        EXPECT_EQ(Rd16(scan.block + 2), c.channelBit);
        EXPECT_EQ(Rd16(scan.block + 10), c.override_ ? c.override_ : ConsoleValue());
        const std::vector<u8> given{1, 2, 3, 4, 5, 6};
        EXPECT_EQ(Bytes(scan.block + 12, 6), c.bssid ? given : std::vector<u8>(6, 0xFF));
        EXPECT_EQ(Rd16(scan.block + 18), c.mode);
        EXPECT_EQ(Rd16(scan.block + 20), c.ssidLength);
        EXPECT_EQ(Bytes(scan.block + 22, 32), ssid32);
        EXPECT_EQ(irqDepth, 0);
    }
}

TEST_F(ConnMgrScanTest, ScanStartAndStopByState) {
    nds->Load(kBssid, std::vector<u8>{1, 2, 3, 4, 5, 6});
    nds->Load(kSsid, std::vector<u8>{'a', 'b', 0});
    // A scan running or starting: the block is rebuilt for the next command, no command now.
    for (auto [state, result] : {std::pair{kCmsScanning, kCmrDone}, std::pair{kCmsScanStarting, kCmrBusy}}) {
        Planted(state, kCmOpScanResult);
        Wr(kRecord + kCmOptionFlags, 1u << 4 | 1u << 9);
        PlantDistinct(kRecord + kCmScanParams, 52, state);
        Wr16(kRecord + kCmScanParams + 6, 1u << 8); // the running scan is on channel 9
        Wr(kRecord + kCmScanCount, 0x00A50005);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ConnMgrScanStart_routine.address, {kBssid, kSsid, 0}), result);
        const u32 params = kRecord + kCmScanParams;
        // Rebuilt from channel 1 on; the count restarts; no option given, the word stored back as it was.
        ExpectEffect(watch, {fentest::At32(kRecord + kCmOptionFlags, 1u << 4 | 1u << 9),
                             fentest::At32(kRecord + kCmScanCount, 0),
                             fentest::At32(params, kRecord + kCmScanBuffer),
                             fentest::At16(params + 4, 1024),
                             fentest::At16(params + 6, 1u << 3),
                             fentest::At16(params + 8, ConsoleValue()),
                             {params + 10, {1, 2, 3, 4, 5, 6}},
                             fentest::At16(params + 16, 1),
                             fentest::At16(params + 18, 2),
                             {params + 20, Bytes(kSsid, 32)}});
    }
    for (u32 state : {kCmsInitialised, kCmsConnected, kCmsFailed, kCmsScanStopping}) {
        Wr(kRecord + kCmState, state);
        Wr(kRecord + kCmScanCount, 0x00A50005);
        EXPECT_EQ(RunChanging(ConnMgrScanStart_routine.address, {kBssid, kSsid, 0}, {}), kCmrRefused);
        if (state != kCmsScanStopping) {
            EXPECT_EQ(RunChanging(ConnMgrScanStop_routine.address, {}, {}), kCmrRefused);
        }
    }
    EXPECT_TRUE(Commands().empty());
    // Stop: only a running scan, and only at its next reply.
    Planted(kCmsScanning, kCmOpScanResult);
    Wr16(kRecord + kCmLinkId, 0x0203); // beside the pending operation, left alone
    EXPECT_EQ(RunChanging(ConnMgrScanControl_routine.address, {kBssid, 0, 0},
                          {fentest::At32(kRecord + kCmState, kCmsScanStopping),
                           fentest::At16(kRecord + kCmPendingOp, kCmOpScanStop)}),
              kCmrStarted);
    EXPECT_EQ(RunChanging(ConnMgrScanStop_routine.address, {}, {}), kCmrBusy);
    Wr(kRecord + kCmState, kCmsIdle);
    EXPECT_EQ(RunChanging(ConnMgrScanStop_routine.address, {}, {}), kCmrDone);
    EXPECT_TRUE(Commands().empty());
    // A refused scan command fails the manager; the count is taken all the same.
    SetState(0);
    Planted(kCmsIdle, kCmOpScanResult);
    Wr(kRecord + kCmScanCount, 0x00A50005);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ConnMgrScanStart_routine.address, {kBssid, kSsid, 0}), kCmrFailed);
        ExpectEffect(watch, watch.AsLeftWithin({{kRecord + kCmScanParams, kRecord + kCmScanParams + 52}}) +
                                std::vector<fentest::ChangedBytes>{fentest::At32(kRecord + kCmState, kCmsFailed),
                                                                   watch.Kept(kRecord + kCmOptionFlags, 4),
                                                                   fentest::At32(kRecord + kCmScanCount, 1)});
    }
    // No free request block: the count taken, nothing else.
    SetState(2);
    Planted(kCmsIdle, kCmOpScanResult);
    ExhaustRing(2);
    Wr(kRecord + kCmScanCount, 0x00A50005);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ConnMgrScanStart_routine.address, {kBssid, kSsid, 0}), kCmrNoRequest);
        ExpectEffect(watch, watch.AsLeftWithin({{kRecord + kCmScanParams, kRecord + kCmScanParams + 52}}) +
                                std::vector<fentest::ChangedBytes>{fentest::At32(kRecord + kCmScanCount, 1),
                                                                   watch.Kept(kRecord + kCmOptionFlags, 4)});
    }
    Wr(kRecordPtr, 0);
    EXPECT_EQ(Run(ConnMgrScanStart_routine.address, {kBssid, kSsid, 0}), kCmrRefused);
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(ConnMgrScanTest, ConfigureCopiesTheAccessPointAndKeysThenSendsCommand29) {
    // The real disable leaves the status it set in r1 too, never a zero.
    Fake(SysIrqDisable_routine.address, [this](u32* r) {
        r[0] = 0x80 + irqDepth++;
        r[1] = 0x9F;
    });
    for (u32 i = 0; i < kConnMgrCandidateDescBytes; i++) nds->ARM9Write8(kDesc + i, static_cast<u8>(i));
    Wr16(kDesc + kCdCaps, 0x0410);
    Wr16(kDesc + kCdMustBeZero, 0);
    std::vector<u8> keys;
    for (u32 i = 0; i < 80; i++) keys.push_back(static_cast<u8>(0x80 + i));
    struct Case {
        u32 sec, mode, index;
        bool keysCopied;
    };
    // Mode 3 and index 3 are the last taken.
    for (const Case& c : {Case{kSecurity, 1, 2, true}, Case{kSecurity, 0, 3, false}, Case{kSecurity, 3, 3, true},
                          Case{0, 0, 0, false}}) {
        SCOPED_TRACE(c.sec * 10 + c.mode);
        Planted(kCmsIdle);
        Fill(kRecord + kCmWepKeys, 82, 0xEE);
        Fill(kRecord + kCmWepKeys + 82, 14, 0x5C); // the gap behind the index: no clear reaches it
        nds->ARM9Write8(kSecurity + 0, c.mode);
        nds->ARM9Write8(kSecurity + 1, c.index);
        nds->Load(kSecurity + 2, keys);
        EXPECT_EQ(Run(ConnMgrApConfigure_routine.address, {kDesc, c.sec, 0x20000}), kCmrStarted);
        EXPECT_EQ(State(), kCmsConnecting);
        EXPECT_EQ(Pending(), kCmOpConnect);
        EXPECT_EQ(Bytes(kRecord + kCmWepKeys, 80), c.keysCopied ? keys : std::vector<u8>(80, 0));
        EXPECT_EQ(nds->ARM9Read8(kRecord + kCmWepMode), c.mode);
        EXPECT_EQ(nds->ARM9Read8(kRecord + kCmWepKeyIndex), c.index);
        EXPECT_EQ(Bytes(kRecord + kCmWepKeys + 82, 14), std::vector<u8>(14, 0x5C));
        EXPECT_EQ(Bytes(kApDesc, 46), Bytes(kDesc, 46));
        EXPECT_EQ(Rd16(kApDesc + kCdJoinFlags), 0x0413u);
        EXPECT_EQ(Bytes(kApDesc + 50, 142), Bytes(kDesc + 50, 142));
        EXPECT_EQ(Rd(kRecord + kCmOptionFlags) & 3u << 16, 1u << 17) << "the options merged";
        const Sent start = OneSent(29);
        EXPECT_EQ(Callback(29), ConnMgrOnChainReply_routine.address);
        EXPECT_EQ((std::vector<u32>{Param(start, 0), Param(start, 1), Param(start, 2), Param(start, 3)}),
                  (std::vector<u32>{kConnectWord, 80, kConnectWord, kConnectWord & 0xFFFF}));
    }
}

TEST_F(ConnMgrScanTest, ConfigureRefusesBadArgumentsBeforeWritingAnything) {
    Fill(kDesc, kConnMgrCandidateDescBytes, 0x11);
    Wr16(kDesc + kCdMustBeZero, 0);
    // Where a null description's zero field would be read: a zero there too, so only
    // the null itself refuses.
    Wr16(kCdMustBeZero, 0);
    struct Case {
        u32 state, desc, mode, index, mustBeZero, result;
    };
    for (const Case& c :
         {Case{kCmsIdle, 0, 0, 0, 0, kCmrRefused}, Case{kCmsIdle, kDesc, 0, 0, 1, kCmrRefused},
          Case{kCmsIdle, kDesc, 4, 0, 0, kCmrRefused}, Case{kCmsIdle, kDesc, 1, 4, 0, kCmrRefused},
          Case{kCmsConnecting, kDesc, 0, 0, 0, kCmrBusy}, Case{kCmsConnected, kDesc, 0, 0, 0, kCmrDone},
          Case{kCmsScanning, kDesc, 0, 0, 0, kCmrRefused},
          // the zero field is a halfword, the mode and index single bytes
          Case{kCmsIdle, kDesc, 0, 0, 0x0100, kCmrRefused}}) {
        SCOPED_TRACE(c.state * 1000 + c.mode * 10 + c.index);
        Planted(c.state);
        Fill(kRecord + kCmApDesc, 282, 0xEE);
        Wr16(kDesc + kCdMustBeZero, c.mustBeZero);
        nds->ARM9Write8(kSecurity, c.mode), nds->ARM9Write8(kSecurity + 1, c.index);
        EXPECT_EQ(RunChanging(ConnMgrApConfigure_routine.address, {c.desc, kSecurity, 0}, {}), c.result);
    }
    EXPECT_TRUE(Commands().empty());
    // Written before the command is tried: a refusal keeps the copy.
    Wr16(kDesc + kCdMustBeZero, 0);
    SetState(0);
    Planted(kCmsIdle);
    EXPECT_EQ(Run(ConnMgrApConfigure_routine.address, {kDesc, 0, 0}), kCmrFailed);
    EXPECT_EQ(State(), kCmsFailed);
    EXPECT_EQ(Rd16(kApDesc), 0x1111u);
}

TEST_F(ConnMgrScanTest, TheDisconnectSendsCommand19OrWaitsForTheReset) {
    nds->Poke32(kStatus + kDstWord16, 1);
    SetState(11);
    Planted(kCmsConnected);
    EXPECT_EQ(Run(ConnMgrSendCmd19_routine.address, {}), kCmrStarted);
    EXPECT_EQ(OneSent(19).command, 19u);
    EXPECT_EQ(Callback(19), ConnMgrOnLinkStopReply_routine.address);
    EXPECT_EQ(State(), kCmsDisconnecting);
    EXPECT_EQ(Pending(), kCmOpDisconnect);
    EXPECT_EQ(Run(ConnMgrSendCmd19_routine.address, {}), kCmrBusy);
    Planted(kCmsConnected);
    nds->ARM9Write8(kRecord + kCmResetIssued, 1);
    EXPECT_EQ(Run(ConnMgrSendCmd19_routine.address, {}), kCmrStarted);
    EXPECT_TRUE(Commands().empty()) << "the reset's reply ends the link";
    EXPECT_EQ(State(), kCmsDisconnecting);
    for (auto [state, result] : {std::pair{kCmsIdle, kCmrDone}, std::pair{kCmsConnecting, kCmrRefused},
                                 std::pair{kCmsFailed, kCmrRefused}}) {
        Planted(state);
        EXPECT_EQ(RunChanging(ConnMgrSendCmd19_routine.address, {}, {}), result);
    }
    SetState(2);
    Planted(kCmsConnected);
    nds->ARM9Write8(kRecord + kCmResetIssued, 0);
    EXPECT_EQ(Run(ConnMgrSendCmd19_routine.address, {}), kCmrFailed);
    EXPECT_EQ(State(), kCmsFailed);
}

TEST_F(ConnMgrScanTest, BitCountAndLeadingZeros) {
    struct Case {
        u32 x, bits, zeros;
    };
    for (const Case& c : {Case{0, 0, 32}, Case{1, 1, 31}, Case{0x80000000u, 1, 0}, Case{0x1FFE, 12, 19},
                          Case{0xFFFFFFFFu, 32, 0}, Case{0x00A00005u, 4, 8}}) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(RunChanging(ConnMgrBitCount_routine.address, {c.x}, {}), c.bits);
        EXPECT_EQ(RunChanging(ConnMgrLeadingZeros_routine.address, {c.x}, {}), c.zeros);
    }
}

} // namespace
