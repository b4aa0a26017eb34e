// The roster library's test fixture: a kind table behind its file record, a
// roster block behind its pointer word, the pool words of the library's
// routines planted to reach them, the state tests' heap, division and
// bit-stream fakes, and small fakes for callees of other modules.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "game/main/roster/layout.h"
#include "game/main/state/tests/save_fakes.h"

namespace rostertest {
using namespace fentest;
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;
using state2test::BitPacker;

constexpr u32 kKindRec = 0x02100000, kKindBase = 0x02100100, kKindCount = 1300;
constexpr u32 kBlockPtr = 0x02118000, kBlock = 0x02120000;
constexpr u32 kData = 0x02130000; // records of a test
constexpr u32 kTexts = 0x02140000, kTextSlots = 16, kTextSlotBytes = 64;
constexpr u32 kRandPool = 0x02002270, kRandState = 0x02118010;
constexpr u32 kListCell = 0x02117000, kListTable = 0x02117100, kDefaultList = 0x02117F00, kLists = 0x02132000;
constexpr u32 kIdRows = 0x02133000, kIdThresholds = 0x02133400, kIdGroups = 0x02133800;

// Pool words that name KindTablePtr (the word at +0 of the kind file record).
constexpr u32 kKindPools[] = {0x02052704, 0x02052720, 0x0205273C, 0x02052758, 0x020527C0, 0x020527DC, 0x02052854,
                              0x02052870, 0x0205288C, 0x020528B0, 0x020528DC, 0x020528F8, 0x02052914, 0x02052930,
                              0x0205294C, 0x02052978, 0x020529A4, 0x020529C0, 0x020529E0, 0x02052A00, 0x02052A20,
                              0x02052A40, 0x02052A5C, 0x02052A78, 0x02052B40, 0x02052B5C, 0x02052B88, 0x02052BB4,
                              0x02052BD0, 0x02052AAC, 0x02052ADC, 0x02052B24, 0x020524F4};
// Pool words that name RosterBlockPtr.
constexpr u32 kBlockPools[] = {0x02052CD4, 0x02053034, 0x02053170, 0x02053220, 0x0205324C, 0x020534B4,
                               0x02054A50, 0x0205510C, 0x02055140, 0x02055230, 0x02055388, 0x02058FC8,
                               0x0205905C, 0x020590B8, 0x020590D8, 0x020590F4, 0x02059114, 0x0205921C,
                               0x0205932C, 0x020597A4, 0x02059A70, 0x020555CC};

class RosterTest : public state2test::State2Test {
protected:
    void SetUp() override {
        state2test::State2Test::SetUp();
        Plant32(kKindRec, kKindBase);
        Plant32(kBlockPtr, kBlock);
        for (u32 pool : kKindPools) Plant32(pool, kKindRec);
        for (u32 pool : kBlockPools) Plant32(pool, kBlockPtr);
        Plant32(kRandPool, kRandState);
        Put16(kRandState, 0x1234);
        // The C library's word-at-a-time zero-byte test: addend and mask.
        for (u32 pool : {0x02089754u, 0x02089938u}) Plant32(pool, 0xFEFEFEFF), Plant32(pool + 4, 0x80808080);
        texts.clear();
        textSlot = 0;
    }

    static u32 Entry(s32 kind) { return kKindBase + static_cast<u32>(roster::kKindEntrySize * kind); }
    static u32 Member(u32 i) { return kBlock + roster::kMemberSize * i; }
    void KindByte(s32 kind, u32 offset, u32 v) { Put8(Entry(kind) + offset, v); }
    void KindHalf(s32 kind, u32 offset, u32 v) { Put16(Entry(kind) + offset, v); }
    s32 PeekS16(u32 a) { return static_cast<s16>(Peek16(a)); }

    // Kind lists A, B and C through the list table of the kind entry words.
    u32 nextList = kLists;
    void PlantListTables() {
        Plant32(kListCell, kListTable);
        for (u32 pool : {0x020138C8u, 0x0201393Cu, 0x02013988u}) Plant32(pool, kListCell);
        Plant32(0x020138F0, 600);
        for (u32 pool : {0x020138C4u, 0x02013938u, 0x02013984u}) Plant32(pool, kDefaultList);
        Put8(kDefaultList, 0);
        nextList = kLists;
    }
    // Plants list `which` (0 A, 1 B, 2 C) of a kind.
    void PlantList(s32 kind, u32 which, const std::vector<u8>& bytes) {
        PlantBytes(nextList, bytes);
        Plant32(kListTable + 12 * static_cast<u32>(kind) + 4 * which, nextList);
        nextList += static_cast<u32>(bytes.size() + 3) & ~3u;
    }
    // Id rows (row n of 25 bytes), thresholds 3 x id and groups id / 4.
    void PlantIdTables() {
        for (u32 pool : {0x02058DA0u, 0x02058E88u, 0x02058F9Cu}) Plant32(pool, kIdRows);
        for (u32 pool : {0x02058D00u, 0x02058FA0u}) Plant32(pool, kIdThresholds);
        Plant32(0x02058E64, kIdGroups);
        for (u32 n = 0; n < 96; n++) Plant32(kIdThresholds + 4 * n, 3 * n), Put16(kIdGroups + 2 * n, n / 4);
        Returns(GameVarQuery8_routine.address, 0);
    }
    void PlantRow(u32 row, const std::vector<u8>& ids) {
        Fill(kIdRows + 25 * row, 25, 0);
        PlantBytes(kIdRows + 25 * row, ids);
    }

    // The game's 16-bit generator as the test predicts it.
    u32 rand16 = 0x1234;
    u32 NextBelow(u32 n) {
        rand16 = (rand16 * 109 + 1021) & 0xFFFF;
        return (rand16 * n) >> 16;
    }

    // Texts by id: a string of the test's own, or "T<id in hex>", in a ring of
    // buffers as the text module's scratch buffers are.
    std::map<u32, std::string> texts;
    u32 textSlot = 0;
    u32 PutText(const std::string& s) {
        const u32 a = kTexts + kTextSlotBytes * (textSlot++ % kTextSlots);
        PlantString(a, s);
        return a;
    }
    std::string TextOf(u32 id) {
        auto it = texts.find(id & 0xFFFF);
        char buf[16];
        std::snprintf(buf, sizeof buf, "T%X", id & 0xFFFF);
        return it != texts.end() ? it->second : std::string(buf);
    }
    // The text module leaves r1-r3 as it likes; the doubles spoil them.
    void FakeTextById() {
        Fake(TextByIdToScratch_routine.address, [this](u32* r) {
            const u32 text = PutText(TextOf(r[0]));
            r[1] = r[2] = r[3] = 0xC1C2C3C4;
            return text;
        });
        Fake(TextScratchBufferNext_routine.address, [this](u32*) { return PutText(""); });
    }
    // The kind's name copied as the name copy of the variables module does (20 bytes).
    void FakeKindNameCopy() {
        Fake(KindNameCopy_routine.address, [this](u32* r) {
            u32 rem = 0;
            fen::DivS32(r[1], 600, &rem);
            const std::string s = TextOf(0x221F + rem);
            for (u32 i = 0; i < 20; i++) Put8(r[0] + i, i < s.size() ? s[i] : 0);
        });
    }
    // The C library's formatter for %d, %s and %c over a guest argument list.
    void FakeFormatter() {
        Fake(StrPrintFormatV_routine.address, [this](u32* r) {
            const std::string format = String(r[1]);
            std::string out;
            u32 arg = r[2];
            EXPECT_EQ(arg % 4, 0u) << "the argument list is a run of words";
            for (size_t i = 0; i < format.size(); i++) {
                if (format[i] != '%' || i + 1 == format.size()) {
                    out.push_back(format[i]);
                    continue;
                }
                const char c = format[++i];
                if (c == 'd') out += std::to_string(static_cast<s32>(Peek32(arg))), arg += 4;
                if (c == 's') out += String(Peek32(arg)), arg += 4;
                if (c == 'c') out.push_back(static_cast<char>(Peek32(arg))), arg += 4;
                if (c == '%') out.push_back('%');
            }
            PlantString(r[0], out);
            return static_cast<u32>(out.size());
        });
    }
    // The game's own pair and Num1000 movers, recorded (their two bit moves each show after them).
    void ThroughPairAndNum() {
        Through(BitStreamWritePair_routine.address, &BitStreamWritePair);
        Through(BitStreamReadPair_routine.address, &BitStreamReadPair);
        Through(Num1000Write_routine.address, &Num1000Write);
        Through(Num1000Read_routine.address, &Num1000Read);
    }
};

} // namespace rostertest
