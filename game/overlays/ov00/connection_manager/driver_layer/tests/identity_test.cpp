// The station identity's packed form against a bit-string model, and its
// save into blocks 0 and 1 of the settings area on the scripted flash.
#include <gtest/gtest.h>

#include <optional>

#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/connection_manager/driver_layer/tests/flash_fixture.h"

namespace {
using namespace flashtest;

class SvcAuxIdentityTest : public SvcAuxFlashTest {
protected:
    static constexpr u32 kStore = 0x0219A000, kRecordA = 0x0219A100, kRecordB = 0x0219A200, kWork = 0x0219B000,
                         kArea = 0x3F400, kCrcPolynomial = 0xA001;
    void SetUp() override {
        SvcAuxFlashTest::SetUp();
        for (u32 pool : {0x022EE000u, 0x022ED528u, 0x022ED618u, 0x022EE014u}) Wr(pool, kStore);
        Wr(0x022ED530, kStore + 5), Wr(0x022ED534, kStore + 10);
        Wr(0x022EE004, kStore + 6);
        for (u32 pool : {0x022EE008u, 0x022ED53Cu}) Wr(pool, kStore + 12);
        Wr(0x022ED52C, 0x7FF), Wr(0x022ED538, 0x3FF);
        Wr(0x022ED614, kCrcPolynomial);
        Wr(kAreaRecord + kSettingsAreaAddress, kArea);
        idleStatus = kFlashWriteEnabled; // writes go through at once
    }
    void PutIdentity(u32 at, fen::u64 primary, fen::u64 secondary, u32 shortValue, u32 generator) {
        Wr(at, static_cast<u32>(primary)), Wr(at + 4, static_cast<u32>(primary >> 32));
        Wr(at + 8, static_cast<u32>(secondary)), Wr(at + 12, static_cast<u32>(secondary >> 32));
        Wr16(at + 16, shortValue), Wr16(at + 18, generator);
    }
    // The 112-bit little-endian bit string: 43 + 43 + 10 bits, then the generator word.
    static std::vector<u8> Packed(fen::u64 primary, fen::u64 secondary, u32 shortValue, u32 generator) {
        std::vector<u8> out(14, 0);
        auto put = [&](u32 at, fen::u64 v, u32 bits) {
            for (u32 i = 0; i < bits; i++)
                if (v >> i & 1) out[(at + i) / 8] |= static_cast<u8>(1u << ((at + i) % 8));
        };
        put(0, primary, 43), put(43, secondary, 43), put(86, shortValue, 10), put(96, generator, 16);
        return out;
    }
    // The reflected CRC-16 with start 0, as the area's blocks are sealed.
    static u32 Crc16(const std::vector<u8>& data) {
        u32 crc = 0;
        for (u8 b : data) {
            crc ^= b;
            for (int k = 0; k < 8; k++) crc = crc & 1 ? (crc >> 1) ^ kCrcPolynomial : crc >> 1;
        }
        return crc;
    }
};

TEST_F(SvcAuxIdentityTest, PackAndUnpackFollowTheBitString) {
    struct Case {
        fen::u64 primary, secondary;
        u32 shortValue, generator;
    };
    for (const Case& c : {Case{0x7FFFFFFFFFFull, 0, 0x3FF, 0xABCD}, Case{0, 0x7FFFFFFFFFFull, 0, 0},
                          Case{0x123456789ABull, 0x0FEDCBA9876ull, 0x2A5, 0x0102}, Case{1, 1, 1, 1}}) {
        SCOPED_TRACE(c.primary);
        PutIdentity(kRecordA, c.primary, c.secondary, c.shortValue, c.generator);
        Fill(kStore, 16, 0xEE);
        {
            // The fourteen bytes and not one past them.
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Run(SvcAuxIdentityPack_routine.address, {kRecordA}), kStore);
            watch.ExpectChanges({{kStore, Packed(c.primary, c.secondary, c.shortValue, c.generator)}});
        }
        Fill(kRecordB, 24, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        Run(SvcqStationIdBuild_routine.address, {kRecordB});
        watch.ExpectChanges({{kRecordB, Bytes(kRecordA, 20)}});
    }
    EXPECT_EQ(Packed(0x7FFFFFFFFFFull, 0, 0x3FF, 0xABCD),
              (std::vector<u8>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0, 0, 0, 0, 0xC0, 0xFF, 0xCD, 0xAB}));
    // Wider values lose their upper bits.
    PutIdentity(kRecordA, 0xFFFFFFFFFFFFFFFFull, 0xFFFFF80000000000ull, 0xFC00, 7);
    Run(SvcAuxIdentityPack_routine.address, {kRecordA});
    EXPECT_EQ(Bytes(kStore, 14), Packed(0x7FFFFFFFFFFull, 0, 0, 7));
    EXPECT_EQ(RunChanging(SvcAuxPackedIdentityStore_routine.address, {}, {}), kStore);
}

TEST_F(SvcAuxIdentityTest, TheStoredNumbersAndWhetherTheyAreEmpty) {
    nds->Load(kStore, Packed(0, 0, 5, 6));
    Fill(kRecordA, 24, 0xEE);
    {
        // The check reads; the numbers fill their five words and not one past.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SvcAuxIdentityIsEmpty_routine.address, {}), 1u);
        Run(SvcAuxIdentityNumbersGet_routine.address, {kRecordA});
        watch.ExpectChanges({fentest::ZerosAt(kRecordA, 20)});
    }
    nds->Load(kStore, Packed(0, 0x40000000000ull, 5, 6));
    EXPECT_EQ(Run(SvcAuxIdentityIsEmpty_routine.address, {}), 0u);
    nds->Load(kStore, Packed(0x100000000ull, 9, 5, 6));
    Fill(kRecordA, 24, 0xEE);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(SvcAuxIdentityIsEmpty_routine.address, {}), 0u);
    Run(SvcAuxIdentityNumbersGet_routine.address, {kRecordA});
    watch.ExpectChanges({fentest::At32(kRecordA, 0), fentest::At32(kRecordA + 4, 1), fentest::At32(kRecordA + 8, 9),
                         fentest::At32(kRecordA + 12, 0), fentest::At32(kRecordA + 16, 1)});
}

TEST_F(SvcAuxIdentityTest, SaveRewritesBothBlocksWithTheIdentityAndTheirSeals) {
    for (u32 i = 0; i < 512; i++) flash[kArea + i] = static_cast<u8>(i * 3 + 1);
    for (u32 i = 512; i < 1024; i++) flash[kArea + i] = 0x99;
    PutIdentity(kRecordA, 0x55, 0x123456789ull, 0x3E7, 0x4242);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(SvcAuxIdentitySave_routine.address, {kRecordA, kWork}), 1u);
    const std::vector<u8> packed = Packed(0x55, 0x123456789ull, 0x3E7, 0x4242);
    // The packed store; the work buffer holds block 1 as written and as read back, and the CRC table.
    std::vector<u8> last(256);
    for (u32 i = 0; i < 256; i++) last[i] = flash[kArea + 256 + i];
    std::vector<fentest::ChangedBytes> rows{{kStore, packed}, {kWork, last}, {kWork + 0x100, last}};
    for (u32 i = 0; i < 256; i++) rows.push_back(fentest::At16(kWork + 0x200 + 2 * i, Crc16({static_cast<u8>(i)})));
    ExpectFlashEffect(watch, rows);
    for (u32 block = 0; block < 2; block++) {
        SCOPED_TRACE(block);
        std::vector<u8> expect;
        for (u32 i = 0; i < 256; i++) expect.push_back(static_cast<u8>((block * 256 + i) * 3 + 1));
        std::copy(packed.begin(), packed.end(), expect.begin() + 240);
        const u32 crc = Crc16(std::vector<u8>(expect.begin(), expect.begin() + 254));
        expect[254] = static_cast<u8>(crc), expect[255] = static_cast<u8>(crc >> 8);
        std::vector<u8> got;
        for (u32 i = 0; i < 256; i++) got.push_back(flash[kArea + block * 256 + i]);
        EXPECT_EQ(got, expect);
    }
    EXPECT_EQ(flash[kArea + 512], 0x99) << "blocks 2 and 3 untouched";
    EXPECT_EQ(batches.back(), Word(kU)) << "closed";
}

TEST_F(SvcAuxIdentityTest, ResaveKeepsTheStoredNumbers) {
    nds->Load(kStore, Packed(0x77, 0x88, 1, 2));
    PutIdentity(kRecordA, 0x11, 0x22, 0x155, 0x9999);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(SvcAuxIdentityResave_routine.address, {kRecordA, kWork}), 1u);
    // The record takes the stored numbers (the short value and generator word its own), the
    // store the record packed; the work buffer is the save's (its own test sees it).
    ExpectFlashEffect(watch, std::vector<fentest::ChangedBytes>{{kStore, Packed(0x77, 0x88, 0x155, 0x9999)},
                                                                fentest::At32(kRecordA, 0x77),
                                                                fentest::At32(kRecordA + 4, 0),
                                                                fentest::At32(kRecordA + 8, 0x88),
                                                                fentest::At32(kRecordA + 12, 0)} +
                                 watch.AsLeftWithin({{kWork, kWork + 0x400}}));
    EXPECT_EQ(flash[kArea + 240], 0x77);
}

} // namespace

namespace {
using namespace flashtest;

class SvcAuxProfileTest : public SvcAuxIdentityTest {
protected:
    static constexpr u32 kRegA = 0x0219C020;
    static constexpr u32 kA = 1103515245, kC = 12345, kAdjust = 0x00010100, // the adjustment past a halfword
        kPrefix = 0x0009BF;
    struct Date {
        u32 year, month, day, hour, minute, second;
    };
    Date date{26, 12, 19, 23, 5, 48};
    u32 dateResult = 0, timeResult = 0;

    void SetUp() override {
        SvcAuxIdentityTest::SetUp();
        PlayScramble();
        for (u32 base : {0x022EE81Cu, 0x022EEA50u})
            Wr(base, kAdjust), Wr(base + 4, kA), Wr(base + 8, kC), Wr(base + 12, kPrefix);
        Wr(0x0207ADD8, kRegA), Wr16(kRegA, 0);
        // The clock client over the ARM7 is left to the interpreter: (record) -> 0 read.
        Fake(SysRtcInit_routine.address, [](u32*) {});
        Fake(SysRtcGetDate_routine.address, [this](u32* r) {
            Wr(r[0], date.year), Wr(r[0] + 4, date.month), Wr(r[0] + 8, date.day), Wr(r[0] + 12, 0);
            return dateResult;
        });
        Fake(SysRtcGetTime_routine.address, [this](u32* r) {
            Wr(r[0], date.hour), Wr(r[0] + 4, date.minute), Wr(r[0] + 8, date.second);
            return timeResult;
        });
        // Its day count is left to the interpreter, so the conversion is doubled:
        // (date, time) -> seconds since 2000 in r0, r1; -1 for an invalid date.
        // It converts the records it is handed, so that records swapped, moved
        // or written over one another give another number or none.
        Fake(SysRtcToSeconds_routine.address, [this](u32* r) {
            const Date d{Rd(r[0]), Rd(r[0] + 4), Rd(r[0] + 8), Rd(r[1]), Rd(r[1] + 4), Rd(r[1] + 8)};
            const bool valid = d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 && d.hour < 24 &&
                               d.minute < 60 && d.second < 60;
            const fen::u64 s = valid ? forcedSeconds.value_or(Seconds(d)) : ~fen::u64{0};
            r[0] = static_cast<u32>(s);
            r[1] = static_cast<u32>(s >> 32);
            fentest::SetsResults(1u << 0 | 1u << 1);
        });
    }
    // The maker's call, with the SP it was entered with.
    u32 RunMaker(u32 address, u32 record) {
        u32 out = 0;
        OnGame([&] {
            entrySp = recomp.regs[13];
            out = Call(address, {record});
        });
        return out;
    }
    // The clock's three calls as the maker must make them: each record in the
    // maker's own frame (above the callee's SP, below the maker's entry SP),
    // the two apart, and the conversion handed the same two, date first.
    void ExpectClockCalls(bool time, bool convert) {
        const std::vector<fentest::Call> dates = CallsTo(SysRtcGetDate_routine.address);
        ASSERT_EQ(dates.size(), 1u);
        const u32 d = dates[0].r0;
        EXPECT_GE(d, dates[0].sp);
        EXPECT_LE(d + 16, entrySp) << "the date record lies in the maker's frame";
        ExpectCallsTo(SysRtcInit_routine, {{}});
        ExpectCallsTo(SysRtcGetDate_routine, {{d}});
        if (!time) {
            ExpectCallsTo(SysRtcGetTime_routine, {});
            ExpectCallsTo(SysRtcToSeconds_routine, {});
            return;
        }
        const std::vector<fentest::Call> times = CallsTo(SysRtcGetTime_routine.address);
        ASSERT_EQ(times.size(), 1u);
        const u32 t = times[0].r0;
        EXPECT_GE(t, times[0].sp);
        EXPECT_LE(t + 12, entrySp) << "the time record lies in the maker's frame";
        EXPECT_TRUE(d + 16 <= t || t + 12 <= d) << "the two records apart";
        ExpectCallsTo(SysRtcGetTime_routine, {{t}});
        ExpectCallsTo(SysRtcToSeconds_routine,
                      convert ? std::vector<fentest::ArgList>{{d, t}} : std::vector<fentest::ArgList>{});
    }
    u32 entrySp = 0;
    std::optional<fen::u64> forcedSeconds;
    u32 Seconds() const { return Seconds(date); }
    // Seconds since 2000-01-01, by counting days.
    static u32 Seconds(const Date& date) {
        static const u32 days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        u32 d = 0;
        for (u32 y = 0; y < date.year; y++) d += y % 4 == 0 ? 366 : 365;
        for (u32 m = 1; m < date.month; m++) d += days[m - 1] + (m == 2 && date.year % 4 == 0);
        d += date.day - 1;
        return ((d * 24 + date.hour) * 60 + date.minute) * 60 + date.second;
    }
    // The scramble runs with the game (its two masks are the game's own), so it
    // is played by its contract: (generator word, 24-bit value, flag bit, 2-bit
    // value) -> a 43-bit number in r0, r1; here a mix the tests can work out,
    // 0 for `zeroFor` so that the makers' retry shows.
    u32 zeroFor = ~0u;
    fen::u64 Scramble(u32 g, u32 v, u32 flag, u32 s) const {
        if ((g & 0xFFFF) == zeroFor) return 0;
        const fen::u64 x = fen::u64{g & 0xFFFF} << 27 | fen::u64{v & 0xFFFFFF} << 3 | (flag & 1) << 2 | (s & 3);
        return (x * 0x9E3779B1u) & ((fen::u64{1} << 43) - 1);
    }
    void PlayScramble() {
        Fake(SvcAuxIdentityScramble_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0] >> 16, 0u) << "a 16-bit generator word";
            EXPECT_EQ(r[1] >> 24, 0u) << "a 24-bit value";
            EXPECT_EQ(r[2] >> 1, 0u) << "a flag bit";
            const fen::u64 x = Scramble(r[0], r[1], r[2], r[3]);
            r[0] = static_cast<u32>(x);
            r[1] = static_cast<u32>(x >> 32);
        });
    }
    fen::u64 Secondary(u32 at) { return fen::u64{Rd(at + 12)} << 32 | Rd(at + 8); }
};

TEST_F(SvcAuxProfileTest, AMadeIdentityComesFromTheClockAndTheHardwareAddress) {
    for (u32 stored : {0u, 0x4444u, 0xFFFFu}) {
        SCOPED_TRACE(stored);
        fentest::callLog.calls.clear();
        nds->Load(kStore, Packed(0x99, 0x88, 0x77, stored));
        PlantDistinct(kRecordA, 24, stored);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunMaker(SvcAuxProfileBuild_routine.address, kRecordA), 1u);
        ExpectClockCalls(true, true);
        u32 x = kA * Seconds() + kC;
        const u32 shortValue = ((x >> 16) * 1000) >> 16;
        // The console's address 00 09 BF 12 34 56: the vendor prefix matches, the low half 0x123456.
        u32 word = stored;
        if (stored != 0) {
            word = (stored + 1) & 0xFFFF;
        } else {
            do x = kA * x + kC;
            while (x == 0);
            word = x & 0xFFFF;
        }
        // The record's 20 bytes, no primary number; the word past it and the store kept.
        const fen::u64 secondary = Scramble(word, 0x123456, 0, 0);
        watch.ExpectChanges({fentest::At32(kRecordA, 0), fentest::At32(kRecordA + 4, 0),
                             fentest::At32(kRecordA + 8, static_cast<u32>(secondary)),
                             fentest::At32(kRecordA + 12, static_cast<u32>(secondary >> 32)),
                             fentest::At16(kRecordA + 16, shortValue), fentest::At16(kRecordA + 18, word)});
        // (generator word, low half of the address, vendor flag, 0)
        ExpectCallsTo(SvcAuxIdentityScramble_routine, {{word, 0x123456, 0, 0}});
    }
    // A secondary number of 0 takes the next generator word.
    zeroFor = 0x4445;
    fentest::callLog.calls.clear();
    nds->Load(kStore, Packed(0x99, 0x88, 0x77, 0x4444));
    EXPECT_EQ(Run(SvcAuxProfileBuild_routine.address, {kRecordA}), 1u);
    EXPECT_EQ(Rd16(kRecordA + 18), 0x4446u);
    EXPECT_EQ(Secondary(kRecordA), Scramble(0x4446, 0x123456, 0, 0));
    ExpectCallsTo(SvcAuxIdentityScramble_routine, {{0x4445, 0x123456, 0, 0}, {0x4446, 0x123456, 0, 0}});
    zeroFor = ~0u;
    // Seconds whose low word has its top bit set are still positive: only the
    // high word's sign refuses the clock.
    forcedSeconds = 0x80000000u;
    nds->Load(kStore, Packed(0, 0, 0, 0x10));
    EXPECT_EQ(Run(SvcAuxProfileBuild_routine.address, {kRecordA}), 1u);
    EXPECT_EQ(Rd16(kRecordA + 16), (((kA * 0x80000000u + kC) >> 16) * 1000) >> 16);
    forcedSeconds.reset();
    // The clock adjustment when the tick service runs; another vendor sets the flag.
    Wr16(kRegA, 1);
    Wr(0x022EE828, 0x123456);
    fentest::callLog.calls.clear();
    nds->Load(kStore, Packed(0, 0, 0, 0x10));
    EXPECT_EQ(Run(SvcAuxProfileBuild_routine.address, {kRecordA}), 1u);
    EXPECT_EQ(Rd16(kRecordA + 16), (((kA * (Seconds() + kAdjust) + kC) >> 16) * 1000) >> 16);
    EXPECT_EQ(Secondary(kRecordA), Scramble(0x11, 0x123456, 1, 0));
    ExpectCallsTo(SvcAuxIdentityScramble_routine, {{0x11, 0x123456, 1, 0}});
    // An address whose fifth byte has its top bit set: the low half is still three plain bytes.
    Wr16(kRegA, 0);
    Wr(0x022EE828, kPrefix);
    nds->Load(ov00test::kDrvTestMacSource, std::vector<u8>{0x00, 0x09, 0xBF, 0x12, 0x9A, 0x34});
    nds->Load(kStore, Packed(0, 0, 0, 0x10));
    EXPECT_EQ(Run(SvcAuxProfileBuild_routine.address, {kRecordA}), 1u);
    EXPECT_EQ(Secondary(kRecordA), Scramble(0x11, 0x129A34, 0, 0));
    // Bytes with their top bits set in both halves, the vendor's first too: plain bytes, so the
    // vendor is found (a prefix word of that vendor) and the low half is three of them.
    Wr(0x022EE828, 0x80C152);
    nds->Load(ov00test::kDrvTestMacSource, std::vector<u8>{0x80, 0xC1, 0x52, 0x93, 0x14, 0xE5});
    nds->Load(kStore, Packed(0, 0, 0, 0x10));
    EXPECT_EQ(Run(SvcAuxProfileBuild_routine.address, {kRecordA}), 1u);
    EXPECT_EQ(Secondary(kRecordA), Scramble(0x11, 0x9314E5, 0, 0));
}

TEST_F(SvcAuxProfileTest, ARebuildKeepsThePrimaryAndTakesANewGeneratorWord) {
    // The old generator word, and one the first draw repeats: that draw is taken again.
    const u32 firstDraw = (kA * (kA * Seconds() + kC) + kC) & 0xFFFF;
    ASSERT_NE(firstDraw, 0u);
    for (u32 old : {0x1234u, firstDraw}) {
        SCOPED_TRACE(old);
        fentest::callLog.calls.clear();
        nds->Load(kStore, Packed(0x321, 0x88, 0x77, old));
        PlantDistinct(kRecordA, 24);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunMaker(SvcAuxProfileRebuild_routine.address, kRecordA), 1u);
        ExpectClockCalls(true, true);
        u32 x = kA * Seconds() + kC;
        const u32 shortValue = ((x >> 16) * 1000) >> 16;
        do x = kA * x + kC;
        while (x == 0 || (x & 0xFFFF) == old);
        if (old == firstDraw) {
            EXPECT_NE(x & 0xFFFF, firstDraw);
        }
        const fen::u64 secondary = Scramble(x & 0xFFFF, 0x123456, 0, 0);
        watch.ExpectChanges({fentest::At32(kRecordA, 0x321), fentest::At32(kRecordA + 4, 0),
                             fentest::At32(kRecordA + 8, static_cast<u32>(secondary)),
                             fentest::At32(kRecordA + 12, static_cast<u32>(secondary >> 32)),
                             fentest::At16(kRecordA + 16, shortValue), fentest::At16(kRecordA + 18, x & 0xFFFF)});
        ExpectCallsTo(SvcAuxIdentityScramble_routine, {{x & 0xFFFF, 0x123456, 0, 0}});
    }
}

TEST_F(SvcAuxProfileTest, RenewSavesOnlyAMadeIdentity) {
    for (u32 failure : {1u, 0u}) {
        SCOPED_TRACE(failure);
        batches.clear();
        dateResult = failure;
        nds->Load(kStore, Packed(0, 0, 0, 0x10));
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SvcAuxIdentityRenew_routine.address, {kWork}), 1 - failure);
        EXPECT_EQ(batches.empty(), failure == 1) << "nothing written without an identity";
        // The made identity packed into the store; the work buffer is the save's.
        const u32 x = kA * Seconds() + kC;
        const std::vector<u8> made = Packed(0, Scramble(0x11, 0x123456, 0, 0), ((x >> 16) * 1000) >> 16, 0x11);
        ExpectFlashEffect(watch, failure ? std::vector<fentest::ChangedBytes>{}
                                         : std::vector<fentest::ChangedBytes>{{kStore, made}} +
                                               watch.AsLeftWithin({{kWork, kWork + 0x400}}));
    }
    for (u32 i = 0; i < 14; i++) EXPECT_EQ(flash[kArea + 240 + i], nds->ARM9Read8(kStore + i)) << i;
    EXPECT_EQ(Run(SvcAuxIdentityIsEmpty_routine.address, {}), 0u);
}

TEST_F(SvcAuxProfileTest, AClockFailureMakesNothing) {
    for (auto [d, t, month] : {std::tuple{1u, 0u, 12u}, std::tuple{0u, 2u, 12u}, std::tuple{0u, 0u, 13u}}) {
        SCOPED_TRACE(testing::Message() << d << t << month);
        dateResult = d, timeResult = t, date.month = month;
        nds->Load(kStore, Packed(0x99, 0x88, 0x77, 0x66));
        // Each maker stops at the failing read: nothing read after it, nothing scrambled.
        for (u32 maker : {SvcAuxProfileBuild_routine.address, SvcAuxProfileRebuild_routine.address}) {
            fentest::callLog.calls.clear();
            EXPECT_EQ(RunMaker(maker, kRecordA), 0u);
            ExpectClockCalls(d == 0, d == 0 && t == 0);
            ExpectCallsTo(SvcAuxIdentityScramble_routine, {});
        }
        EXPECT_EQ(Secondary(kRecordA), 0x88u) << "the record holds the stored identity";
        EXPECT_EQ(Bytes(kStore, 14), Packed(0x99, 0x88, 0x77, 0x66));
    }
}

} // namespace
