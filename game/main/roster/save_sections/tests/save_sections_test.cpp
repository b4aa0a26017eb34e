// The member table and team sections of the save image: field order and
// widths against a host bit packer, round trips with the stored truncations,
// and the received-records area's accessors.
#include <random>

#include "game/main/roster/tests/roster_fixture.h"

namespace save_sections_test {
namespace {
using namespace rostertest;
using namespace roster;

constexpr u32 kCount = 6; // members in the test's section
constexpr u32 kBuffer = 0x02134000, kBufferBytes = 0x1000, kStream = kData + 0x700;
constexpr u32 kConstOne = kData + 0x7F0, kConstZero = kData + 0x7F4;

class SaveSectionsTest : public RosterTest {
protected:
    void SetUp() override {
        RosterTest::SetUp();
        ThroughPairAndNum();
        Plant32(0x02059220, kCount), Plant32(0x02059330, kCount);
        Plant32(0x020597A8, kConstOne), Plant32(0x020597AC, kConstZero);
        Put8(kConstOne, 1), Put8(kConstZero, 0);
        // The load's finish: no member asked, the global word set.
        Returns(GlobalByte0Get_routine.address, 0);
        Plant32(0x02055238, 0), Plant32(0x0205526C, kData + 0x7F8), Plant32(0x02055270, 0x00014E4E);
    }
    std::mt19937 gen{54};
    void Randomise(u32 a, u32 n) {
        for (u32 i = 0; i < n; i++) Put8(a + i, gen() & 0xFF);
    }
    // What a member entry reads back as: each stored field's bits, the rest 0.
    std::vector<u8> StoredMember(const std::vector<u8>& m) {
        std::vector<u8> e(kMemberSize, 0);
        auto keep = [&](u32 offset, u32 bits) {
            for (u32 i = 0; i < bits; i++) e[offset + i / 8] |= static_cast<u8>(m[offset + i / 8] & (1u << (i % 8)));
        };
        keep(0, 1), keep(1, 7), keep(4, 11), keep(2, 16), keep(6, 7), keep(7, 7), keep(8, 10), keep(10, 10);
        keep(12, 32), keep(16, 24), keep(20, 69), keep(32, 4);
        for (u32 c = 0; c < 4; c++) keep(34 + 6 * c, 4), keep(36 + 6 * c, 10), keep(38 + 6 * c, 7);
        keep(58, 80);
        return e;
    }
    void PackMember(BitPacker& p, u32 m) {
        auto half = [&](u32 o) { return Peek16(m + o); };
        p.Put(Peek8(m), 1), p.Put(Peek8(m + 1), 7), p.Put(half(4), 11), p.Put(Peek8(m + 2), 8),
            p.Put(Peek8(m + 3), 8);
        p.Put(Peek8(m + 6), 7), p.Put(Peek8(m + 7), 7), p.Put(half(8), 10), p.Put(half(10), 10);
        for (u32 i = 12; i < 16; i++) p.Put(Peek8(m + i), 8);
        p.Put(Peek32(m + 16), 24), p.Put(Peek32(m + 20), 32), p.Put(Peek32(m + 24), 32), p.Put(Peek32(m + 28), 5);
        p.Put(Peek8(m + 32), 4);
        for (u32 c = 0; c < 4; c++) {
            const u32 cell = m + 34 + 6 * c;
            p.Put(Peek8(cell), 4), p.Put(Peek16(cell + 2), 10), p.Put(Peek16(cell + 4), 7);
        }
        for (u32 i = 0; i < 10; i++) p.Put(Peek8(m + 58 + i), 8);
    }
};

TEST_F(SaveSectionsTest, MemberRecordFieldsInStreamOrder) {
    const u32 m = Member(3);
    Randomise(m, kMemberSize);
    Plant32(kStream, kBuffer), Plant32(kStream + 4, kBuffer + 64), Plant32(kStream + 8, 0), Plant32(kStream + 12, 0);
    Fill(kBuffer, 64, 0);
    // Each field from its own offset at its own width, to its own mover.
    auto memberCalls = [](u32 bits, u32 pair, u32 e) {
        std::vector<CallRow> c = {{bits, {kStream, e + 0, 1}},  {bits, {kStream, e + 1, 7}},
                                  {bits, {kStream, e + 4, 11}}, {pair, {kStream, e + 2}},
                                  {bits, {kStream, e + 2, 8}},  {bits, {kStream, e + 3, 8}}};
        for (auto [o, n] : {std::pair{6u, 7u},
                            {7, 7},
                            {8, 10},
                            {10, 10},
                            {12, 8},
                            {13, 8},
                            {14, 8},
                            {15, 8},
                            {16, 24},
                            {20, 69},
                            {32, 4}})
            c.push_back({bits, {kStream, e + o, n}});
        // The real cell mover's own fields show where the cells block was handed.
        for (u32 k = 0; k < 4; k++)
            for (auto [o, n] : {std::pair{34u, 4u}, {36, 10}, {38, 7}})
                c.push_back({bits, {kStream, e + o + 6 * k, n}});
        c.push_back({bits, {kStream, e + 58, 80}});
        return c;
    };
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(RosterMemberWrite_routine, {kStream, m});
    ExpectCallList(memberCalls(BitStreamWriteBits_routine.address, BitStreamWritePair_routine.address, m));
    BitPacker p;
    PackMember(p, m);
    EXPECT_EQ(p.Size(), 362u);
    EXPECT_EQ(Peek32(kStream + 12), 362u);
    // The packed bits and the stream's own position words alone; the member as it was.
    watch.ExpectChanges({{kBuffer, p.Bytes(64)},
                         At32(kStream, kBuffer + 362 / 8),
                         At32(kStream + 8, 362 % 8),
                         At32(kStream + 12, 362)});

    // Read back on its own into another member over other bytes: it is cleared whole first, then the
    // stored bits of each field; the stream moves on the same 362 bits.
    const u32 other = Member(5);
    Fill(other, kMemberSize, 0xAB);
    Plant32(kStream, kBuffer), Plant32(kStream + 8, 0), Plant32(kStream + 12, 0);
    callLog.calls.clear();
    MemoryWatch read = WatchMemory();
    Call(RosterMemberRead_routine, {kStream, other});
    ExpectCallList(memberCalls(BitStreamReadBits_routine.address, BitStreamReadPair_routine.address, other));
    read.ExpectChanges({{other, StoredMember(Bytes(m, kMemberSize))},
                        At32(kStream, kBuffer + 362 / 8),
                        At32(kStream + 8, 362 % 8),
                        At32(kStream + 12, 362)});
}

TEST_F(SaveSectionsTest, MemberSectionRoundTripKeepsTheStoredBits) {
    for (u32 i = 0; i < kCount; i++) Randomise(Member(i), kMemberSize);
    Put16(Member(1) + kMemKind, 0xF9FF); // a negative kind comes back as its low 11 bits
    Randomise(kBlock + kRecvWordA, 0x130);
    Fill(kBuffer, kBufferBytes, 0xEE);
    std::vector<std::vector<u8>> before;
    for (u32 i = 0; i < kCount; i++) before.push_back(Bytes(Member(i), kMemberSize));
    for (u32 i = 0; i < 4; i++) before.push_back(Bytes(kBlock + kRecvEntries + kMemberSize * i, kMemberSize));
    const std::vector<u8> header = Bytes(kBlock + kRecvWordA, 0x1E);

    const u32 bits = kCount * 362 + 152 + 4 * 362;
    MemoryWatch save = WatchMemory();
    EXPECT_EQ(Call(RosterMembersSave_routine, {kBuffer, kBufferBytes}).r0, bits % 8);
    BitPacker p;
    for (u32 i = 0; i < kCount; i++) PackMember(p, Member(i));
    p.Put(Peek32(kBlock + kRecvWordA), 32), p.Put(Peek32(kBlock + kRecvWordB), 32);
    p.Put(Peek8(kBlock + kRecvMarker), 4), p.Put(Peek8(kBlock + kRecvByte2), 4);
    for (u32 i = 0; i < 10; i++) p.Put(Peek8(kBlock + kRecvName + i), 8);
    for (u32 i = 0; i < 4; i++) PackMember(p, kBlock + kRecvEntries + kMemberSize * i);
    // The section and the whole buffer cleared past it; the table as it was.
    save.ExpectChanges({{kBuffer, p.Bytes(kBufferBytes)}});

    for (u32 i = 0; i < kCount; i++) Fill(Member(i), kMemberSize, 0xAB);
    Fill(kBlock + kRecvWordA, 0x130, 0xCD);
    MemoryWatch load = WatchMemory();
    EXPECT_EQ(Call(RosterMembersLoad_routine, {kBuffer, kBufferBytes}).r0, bits % 8);
    {
        // Every member and received entry as its stored bits, the received words, marker, second byte
        // and first 10 name bytes, and the finish's word; nothing else.
        std::vector<ChangedBytes> effect;
        for (u32 i = 0; i < kCount; i++) effect.push_back({Member(i), StoredMember(before[i])});
        for (u32 i = 0; i < 4; i++)
            effect.push_back({kBlock + kRecvEntries + kMemberSize * i, StoredMember(before[kCount + i])});
        effect.push_back({kBlock + kRecvWordA, std::vector<u8>(header.begin(), header.begin() + 8)});
        effect.push_back(At8(kBlock + kRecvMarker, header[8] & 15u));
        effect.push_back(At8(kBlock + kRecvByte2, header[9] & 15u));
        effect.push_back({kBlock + kRecvName, std::vector<u8>(header.begin() + 10, header.begin() + 20)});
        effect.push_back(At32(kData + 0x7F8, 0x00014E4E));
        load.ExpectChanges(effect);
    }
    for (u32 i = 0; i < kCount; i++)
        EXPECT_EQ(Bytes(Member(i), kMemberSize), StoredMember(before[i])) << "member " << i;
    for (u32 i = 0; i < 4; i++)
        EXPECT_EQ(Bytes(kBlock + kRecvEntries + kMemberSize * i, kMemberSize), StoredMember(before[kCount + i])) << i;
    EXPECT_EQ(Peek16(Member(1) + kMemKind), 0x1FFu);
    EXPECT_EQ(Bytes(kBlock + kRecvWordA, 8), std::vector<u8>(header.begin(), header.begin() + 8));
    EXPECT_EQ(Peek8(kBlock + kRecvMarker), header[8] & 15u);
    EXPECT_EQ(Peek8(kBlock + kRecvByte2), header[9] & 15u);
    EXPECT_EQ(Bytes(kBlock + kRecvName, 10), std::vector<u8>(header.begin() + 10, header.begin() + 20));
    EXPECT_EQ(Bytes(kBlock + kRecvName + 10, 10), std::vector<u8>(10, 0xCD))
        << "name bytes 10 to 19 keep the block's";
    EXPECT_EQ(Peek32(kData + 0x7F8), 0x00014E4Eu) << "the load's finish ran";
}

TEST_F(SaveSectionsTest, TeamFieldsInStreamOrder) {
    using state2test::StreamWrite;
    // The entry block and the held GameRec stand for their own writers: eight bits of their first byte.
    Fake(DefInstsWrite_routine.address, [](u32* r) { StreamWrite(r[0], r[1], 8); });
    Fake(GameRecWrite_routine.address, [](u32* r) { StreamWrite(r[0], r[1], 8); });
    const u32 records = kBlock + kBlockTeamRecords + 416;
    Randomise(kBlock + kBlockSelected, 0x2A);
    Randomise(records, 416);
    Put8(records + kRecSelected, 0x40), Put8(records + kTeamRecSize + kRecSelected, 0);
    Plant32(kStream, kBuffer), Plant32(kStream + 4, kBuffer + 256), Plant32(kStream + 8, 0), Plant32(kStream + 12, 0);
    Fill(kBuffer, 256, 0);
    MemoryWatch watch = WatchMemory();
    callLog.calls.clear();
    Call(RosterTeamWrite_routine, {kStream, 1});
    // Team 1: its flag bit, selected slot and four slots, then its four records field by field.
    BitPacker p;
    p.Put(Peek8(kBlock + kBlockTeamFlags + 1), 1), p.Put(Peek16(kBlock + kBlockSelected + 2), 16);
    for (u32 i = 0; i < 4; i++) p.Put(Peek16(kBlock + kBlockSlots + 8 + 2 * i), 16);
    for (u32 k = 0; k < 4; k++) {
        const u32 t = records + kTeamRecSize * k;
        auto half = [&](u32 o) { return Peek16(t + o); };
        p.Put(Peek8(t), 4), p.Put(Peek8(t + 1) != 0 ? 1 : 0, 1), p.Put(Peek8(t + 2), 7);
        p.Put(Peek8(t + 3), 8), p.Put(Peek8(t + 4), 8), p.Put(half(6), 10), p.Put(half(8), 16), p.Put(half(10), 16);
        p.Put(half(12), 11), p.Put(half(14), 10), p.Put(half(16), 10);
        for (u32 i = 18; i < 22; i++) p.Put(Peek8(t + i), 8);
        p.Put(Peek32(t + 24), 24), p.Put(Peek8(t + 28), 8), p.Put(Peek8(t + 62), 8);
        p.Put(half(68), 16), p.Put(half(70), 16), p.Put(half(72), 16), p.Put(half(74), 16);
        p.Put(Peek32(t + 76), 32), p.Put(Peek32(t + 80), 32), p.Put(Peek8(t + 84), 5);
        p.Put(Peek8(t + 88), 4), p.Put(half(90), 10), p.Put(Peek8(t + 92), 5);
        for (u32 i = 0; i < 10; i++) p.Put(Peek8(t + 94 + i), 8);
    }
    // The same fields as calls: each from its own address, at its own width, to its own mover.
    struct Movers {
        u32 bits, pair, entries, gameRec, num;
    };
    auto teamCalls = [&](const Movers& m, bool read) {
        std::vector<CallRow> c = {{m.bits, {kStream, kBlock + kBlockTeamFlags + 1, 1}},
                                  {m.bits, {kStream, kBlock + kBlockSelected + 2, 16}}};
        for (u32 i = 0; i < 4; i++) c.push_back({m.bits, {kStream, kBlock + kBlockSlots + 8 + 2 * i, 16}});
        for (u32 k = 0; k < 4; k++) {
            const u32 t = records + kTeamRecSize * k;
            // The selected byte goes as one bit: read into the frame's scratch byte, written from a constant.
            const u32 selected = read ? kStackTop - 32 : (Peek8(t + 1) != 0 ? kConstOne : kConstZero);
            c.push_back({m.bits, {kStream, t, 4}}), c.push_back({m.bits, {kStream, selected, 1}});
            c.push_back({m.bits, {kStream, t + 2, 7}}), c.push_back({m.pair, {kStream, t + 3}});
            c.push_back({m.bits, {kStream, t + 3, 8}}), c.push_back({m.bits, {kStream, t + 4, 8}});
            for (auto [o, n] : {std::pair{6u, 10u},
                                {8, 16},
                                {10, 16},
                                {12, 11},
                                {14, 10},
                                {16, 10},
                                {18, 8},
                                {19, 8},
                                {20, 8},
                                {21, 8},
                                {24, 24}})
                c.push_back({m.bits, {kStream, t + o, n}});
            c.push_back({m.entries, {kStream, t + 28}}), c.push_back({m.gameRec, {kStream, t + 62}});
            for (u32 num : {t + 68, t + 72}) {
                c.push_back({m.num, {kStream, num}});
                c.push_back({m.bits, {kStream, num, 16}}), c.push_back({m.bits, {kStream, num + 2, 16}});
            }
            for (auto [o, n] : {std::pair{76u, 69u}, {88, 4}, {90, 10}, {92, 5}, {94, 80}})
                c.push_back({m.bits, {kStream, t + o, n}});
        }
        return c;
    };
    ExpectCallList(
        teamCalls({BitStreamWriteBits_routine.address, BitStreamWritePair_routine.address,
                   DefInstsWrite_routine.address, GameRecWrite_routine.address, Num1000Write_routine.address},
                  false));
    const u32 bits = static_cast<u32>(p.Size());
    watch.ExpectChanges({{kBuffer, p.Bytes((bits + 7) / 8)},
                         At32(kStream, kBuffer + bits / 8),
                         At32(kStream + 8, bits % 8),
                         At32(kStream + 12, bits)});

    // Read back on its own over other bytes: only team 1's flag, selection, slots and records change (the
    // round trip below checks them field by field), and written again they give the same bits.
    Fake(DefInstsRead_routine.address, [](u32* r) { state2test::StreamRead(r[0], r[1], 8); });
    Fake(GameRecRead_routine.address, [](u32* r) { state2test::StreamRead(r[0], r[1], 8); });
    Fill(kBlock + kBlockTeamRecords, 3 * 416, 0x99);
    Fill(kBlock + kBlockSelected, 0x2A, 0x99);
    Plant32(kStream, kBuffer), Plant32(kStream + 8, 0), Plant32(kStream + 12, 0);
    MemoryWatch read = WatchMemory();
    callLog.calls.clear();
    Call(RosterTeamRead_routine, {kStream, 1});
    ExpectCallList(teamCalls({BitStreamReadBits_routine.address, BitStreamReadPair_routine.address,
                              DefInstsRead_routine.address, GameRecRead_routine.address, Num1000Read_routine.address},
                             true));
    read.ExpectChanges(read.AsLeftWithin({{records, records + 416},
                                          {kBlock + kBlockSelected + 2, kBlock + kBlockSelected + 4},
                                          {kBlock + kBlockSlots + 8, kBlock + kBlockSlots + 16},
                                          {kBlock + kBlockTeamFlags + 1, kBlock + kBlockTeamFlags + 2},
                                          {kStream, kStream + 16}}));
    EXPECT_EQ(Peek32(kStream + 12), bits);
    const std::vector<u8> first = p.Bytes((bits + 7) / 8);
    Fill(kBuffer, 256, 0);
    Plant32(kStream, kBuffer), Plant32(kStream + 8, 0), Plant32(kStream + 12, 0);
    Call(RosterTeamWrite_routine, {kStream, 1});
    EXPECT_EQ(Bytes(kBuffer, (bits + 7) / 8), first);
}

TEST_F(SaveSectionsTest, TeamSectionRoundTripKeepsTheStoredBits) {
    Returns(DefInstByte8_routine.address, 0);
    const u32 records = kBlock + kBlockTeamRecords;
    Randomise(records, 3 * 416);
    Randomise(kBlock + kBlockSelected, 0x2A);
    Put16(kBlock + kBlockSelected + 2, 0xFFFF), Put16(kBlock + kBlockSlots + 10, 0xFFFF);
    Put8(kBlock + kBlockTeamFlags, 2), Put8(kBlock + kBlockTeamFlags + 1, 1),
        Put8(kBlock + kBlockTeamFlags + 2, 0xFF);
    Put8(records + kRecSelected, 0x40), Put8(records + kTeamRecSize + kRecSelected, 0);
    const std::vector<u8> teams = Bytes(kBlock + kBlockSelected, 0x2A), before = Bytes(records, 3 * 416);
    Fill(kBuffer, kBufferBytes, 0xEE);
    MemoryWatch save = WatchMemory();
    EXPECT_EQ(Call(RosterTeamsSave_routine, {kBuffer, kBufferBytes}).r0, 6795u % 8);
    save.ExpectChanges(save.AsLeftWithin({{kBuffer, kBuffer + kBufferBytes}})); // the buffer alone
    EXPECT_EQ(Peek8(kBuffer + 850), 0u);
    for (u32 i = 850; i < kBufferBytes; i += 61) ASSERT_EQ(Peek8(kBuffer + i), 0u);

    Fill(records, 3 * 416, 0x99);
    Fill(kBlock + kBlockSelected, 0x2A, 0x99);
    MemoryWatch load = WatchMemory();
    EXPECT_EQ(Call(RosterTeamsLoad_routine, {kBuffer, kBufferBytes}).r0, 6795u % 8);
    // The teams' slots, selections and flags and their records alone (field by field below).
    load.ExpectChanges(
        load.AsLeftWithin({{records, records + 3 * 416}, {kBlock + kBlockSelected, kBlock + kBlockSelected + 0x2A}}));
    EXPECT_EQ(Bytes(kBlock + kBlockSelected, 6), std::vector<u8>(teams.begin(), teams.begin() + 6));
    EXPECT_EQ(Bytes(kBlock + kBlockSlots, 24), std::vector<u8>(teams.begin() + 6, teams.begin() + 30));
    EXPECT_EQ(Bytes(kBlock + kBlockTeamFlags, 3), (std::vector<u8>{0, 1, 1})) << "one bit of each flag byte";
    for (u32 j = 0; j < 12; j++) {
        SCOPED_TRACE(j);
        const u32 t = records + kTeamRecSize * j;
        const u8* b = &before[kTeamRecSize * j];
        auto half = [&](u32 o) { return static_cast<u32>(b[o] | b[o + 1] << 8); };
        EXPECT_EQ(Peek8(t), b[0] & 15u);
        EXPECT_EQ(Peek8(t + 1), b[1] != 0 ? 1u : 0u);
        EXPECT_EQ(Peek8(t + 2), b[2] & 0x7Fu);
        EXPECT_EQ(Bytes(t + 3, 2), std::vector<u8>(b + 3, b + 5));
        EXPECT_EQ(Peek8(t + 5), 0u);
        EXPECT_EQ(Peek16(t + 6), half(6) & 0x3FF);
        EXPECT_EQ(Peek32(t + 8), half(8) | half(10) << 16);
        EXPECT_EQ(Peek16(t + 12), half(12) & 0x7FF);
        EXPECT_EQ(Peek16(t + 14), half(14) & 0x3FF);
        EXPECT_EQ(Peek16(t + 16), half(16) & 0x3FF);
        EXPECT_EQ(Bytes(t + 18, 4), std::vector<u8>(b + 18, b + 22));
        EXPECT_EQ(Peek16(t + 22), 0u);
        EXPECT_EQ(Peek32(t + 24), (b[24] | b[25] << 8 | b[26] << 16) + 0u);
        EXPECT_EQ(Peek8(t + 28 + 8), b[36] & 15u);
        EXPECT_EQ(Peek8(t + 28 + 9), 0u);
        EXPECT_EQ(Peek8(t + 60), b[60]);
        EXPECT_EQ(Peek8(t + 61), 0u);
        EXPECT_EQ(Peek8(t + 62), b[62]);
        EXPECT_EQ(Peek16(t + 64), half(64) & 0x7FF);
        EXPECT_EQ(Peek32(t + 68), half(68) | half(70) << 16);
        EXPECT_EQ(Peek32(t + 72), half(72) | half(74) << 16);
        EXPECT_EQ(Bytes(t + 76, 8), std::vector<u8>(b + 76, b + 84));
        EXPECT_EQ(Peek32(t + 84), b[84] & 31u);
        EXPECT_EQ(Peek8(t + 88), b[88] & 15u);
        EXPECT_EQ(Peek8(t + 89), 0u);
        EXPECT_EQ(Peek16(t + 90), half(90) & 0x3FF);
        EXPECT_EQ(Peek8(t + 92), b[92] & 31u);
        EXPECT_EQ(Peek8(t + 93), 0u);
        EXPECT_EQ(Bytes(t + 94, 10), std::vector<u8>(b + 94, b + 104));
    }
    EXPECT_EQ(PeekS16(kBlock + kBlockSelected + 2), -1);
    EXPECT_EQ(PeekS16(kBlock + kBlockSlots + 10), -1);
}

TEST_F(SaveSectionsTest, ReceivedAreaAccessors) {
    Put16(kBlock + kRecvEntries + kMemKind, 0);
    EXPECT_EQ(CallChanging(RosterRecvPresent_routine, {}, {}), 0u);
    PlantString(kBlock + kRecvName, "Wanderer-of-far");
    Put8(kBlock + kRecvMarker, 0xFE);
    Plant32(0x020590BC, 0x1AB);
    Spy(TextCopyByIdVeneer_routine.address);
    Returns(TextGlobalByte1_routine.address, 0xFFFFFFFE);
    CallChanging(RosterRecvNameGet_routine, {kData}, {}); // no entry: the fixed text, by the text copier
    ExpectCallsTo(TextCopyByIdVeneer_routine, {{kData, 0x1AB}});
    Put16(kBlock + kRecvEntries + kMemKind, 0x0100);
    EXPECT_EQ(CallChanging(RosterRecvPresent_routine, {}, {}), 1u) << "a kind whose low byte is 0";
    Put16(kBlock + kRecvEntries + kMemKind, 0xFFFF);
    EXPECT_EQ(CallChanging(RosterRecvPresent_routine, {}, {}), 1u);
    Fill(kData, 16, 0xEE);
    const std::string name = "Wanderer-o"; // 10 bytes, terminated
    CallChanging(RosterRecvNameGet_routine, {kData}, {{kData, std::vector<u8>(name.begin(), name.end() + 1)}});
    Returns(TextGlobalByte1_routine.address, 0xFE);
    CallChanging(RosterRecvNameGet_routine, {kData}, {});
    ExpectCallsTo(TextCopyByIdVeneer_routine, {{kData, 0x1AB}, {kData, 0x1AB}}); // the marker compares signed

    {
        MemoryWatch watch = WatchMemory();
        Call(RosterRecvWordsSet_routine, {0x11223344, 0x55667788});
        watch.ExpectChanges({At32(kBlock + kRecvWordA, 0x11223344), At32(kBlock + kRecvWordB, 0x55667788)});
    }
    MemoryWatch read = WatchMemory();
    const GuestCallResult words = Call(RosterRecvWordsGet_routine, {});
    read.ExpectUnchanged();
    EXPECT_EQ(words.r0, 0x11223344u);
    EXPECT_EQ(words.r1, 0x55667788u);
    EXPECT_EQ(CallChanging(RosterRecvEntryAt_routine, {3}, {}), kBlock + 0x9898 + 3 * 68);

    Spy(RosterMemberFromTransfer_routine.address), Spy(GameVarSwitch4_routine.address);
    {
        MemoryWatch watch = WatchMemory();
        Call(RosterRecvImport_routine, {0});
        watch.ExpectUnchanged();
    }
    EXPECT_TRUE(CallsTo(GameVarSwitch4_routine.address).empty());
    const u32 transfer = kData + 0x100;
    PlantBytes(transfer, {0x07, 0x09});
    PlantString(transfer + 2, "Pilgrim");
    MemoryWatch watch = WatchMemory();
    Call(RosterRecvImport_routine, {transfer});
    // The marker, the second byte and the 20-byte name (zero-padded); the words stay.
    watch.ExpectChanges(
        {At8(kBlock + kRecvMarker, 7),
         At8(kBlock + kRecvByte2, 9),
         {kBlock + kRecvName, {'P', 'i', 'l', 'g', 'r', 'i', 'm', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}});
    // Each of the four entries from its 76-byte transfer record (member, transfer), then the switch set.
    std::vector<ArgList> members;
    for (u32 i = 0; i < 4; i++) members.push_back({kBlock + kRecvEntries + kMemberSize * i, transfer + 24 + 76 * i});
    ExpectCallsTo(RosterMemberFromTransfer_routine, members);
    ExpectCallsTo(GameVarSwitch4_routine, {{0xBE, 1}});
    EXPECT_EQ(Peek32(kBlock + kRecvWordA), 0x11223344u) << "the import leaves the words";
}

} // namespace
} // namespace save_sections_test
