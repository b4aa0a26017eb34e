// A GameState object and a DefRec16 table in guest memory, the pool words that
// lead to them, and recording doubles for callees of other modules.
#pragma once

#include <string>
#include <vector>

#include "game/declarations/main.h"
#include "game/main/state/layout.h"
#include "game/tests/fixture/game_test.h"

namespace statetest {
using namespace fentest;
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

constexpr u32 kState = 0x02200000;     // the GameState object
constexpr u32 kStateCell = 0x021FFF00; // the pointer cell that holds its address
constexpr u32 kRec16Block = 0x02180000, kRec16Table = 0x02181000, kRec16Count = 600;
constexpr u32 kHighCell = 0x02180010, kHighTable = 0x02190000, kHighBound = 520;
constexpr u32 kRandState = 0x0210F000;
constexpr u32 kScratch = 0x02120000; // a few records or pairs of a test

// Pool words that lead to the GameState pointer cell.
constexpr u32 kGameStatePools[] = {0x0200D30C, 0x0200FDAC, 0x0201005C, 0x0200FA64};
// Pool words that hold the DefRec16 table block.
constexpr u32 kRec16Pools[] = {0x0200E7E4, 0x0200EB54, 0x0200E9D4, 0x0200E9F4, 0x0200E824, 0x0200EA14,
                               0x0200EA9C, 0x0200EA7C, 0x0200EA34, 0x0200EA54, 0x0200EB2C};

struct Event {
    std::string what;
    u32 r0, r1, r2, r3;
    bool operator==(const Event&) const = default;
};
inline std::vector<Event> gLog;

// A double that logs its arguments and returns `result` in r0.
#define STATE_DOUBLE(Name, result)                                  \
    inline void Name##Double() {                                    \
        const u32* q = recomp.regs;                                 \
        statetest::gLog.push_back({#Name, q[0], q[1], q[2], q[3]}); \
        recomp.regs[0] = (result);                                  \
        fen::ReturnToLr();                                          \
    }

// A GameRec as the tests write and read it.
struct Rec {
    u32 flags, owner, value;
    s32 id;
    bool operator==(const Rec&) const = default;
};

class StateTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        gLog.clear();
        for (u32 i = 0; i < gamestate::kGameStateBytes; i += 4) Plant32(kState + i, 0);
        Plant32(kStateCell, kState);
        for (u32 pool : kGameStatePools) Plant32(pool, kStateCell);
        Select(0);
        for (u32 i = 0; i < kRec16Count * 16; i += 4) Plant32(kRec16Table + i, 0);
        Plant32(kRec16Block + 4, kRec16Table);
        for (u32 pool : kRec16Pools) Plant32(pool, kRec16Block);
        Plant32(0x0200E860, kRec16Count);
        Plant32(0x0200E7BC, kHighBound);
        Plant32(kHighCell, kHighTable);
        Plant32(0x0200E778, kHighCell), Plant32(0x0200E804, kHighCell);
        Plant32(0x02002270, kRandState);
        Def16(85, 4); // the fallback record: valid, class 4
    }

    // DefRec16 record n: class, valid bit, value halfwords A and B, range bytes.
    void Def16(u32 n, u32 cls, bool valid = true, u32 a = 0, u32 b = 0, u32 lo = 0, u32 hi = 0) {
        const u32 rec = kRec16Table + 16 * n;
        nds->ARM9Write16(rec + 0, static_cast<u16>(a));
        nds->ARM9Write16(rec + 2, static_cast<u16>(b));
        nds->ARM9Write8(rec + 4, static_cast<u8>(cls));
        nds->ARM9Write8(rec + 10, static_cast<u8>(lo));
        nds->ARM9Write8(rec + 11, static_cast<u8>(hi));
        nds->ARM9Write8(rec + 14, static_cast<u8>((Peek8(rec + 14) & ~1u) | (valid ? 1 : 0)));
    }

    void Select(u32 a) {
        nds->ARM9Write8(kState + gamestate::kCurrentIndex, static_cast<u8>(a));
        Plant32(kState + gamestate::kCurrentArray, kState + 300 * a);
    }
    u32 RecAddr(u32 array, u32 i) { return kState + 300 * array + 6 * i; }

    void PutRec(u32 at, Rec r) {
        nds->ARM9Write8(at, static_cast<u8>(r.flags));
        nds->ARM9Write8(at + 1, static_cast<u8>(r.owner));
        nds->ARM9Write16(at + 2, static_cast<u16>(r.value));
        nds->ARM9Write16(at + 4, static_cast<u16>(r.id));
    }
    Rec GetRec(u32 at) { return {Peek8(at), Peek8(at + 1), Peek16(at + 2), static_cast<s16>(Peek16(at + 4))}; }
    // Fills the current array from index 0; the rest stays as it was.
    void PutArray(u32 array, const std::vector<Rec>& recs) {
        for (u32 i = 0; i < recs.size(); i++) PutRec(RecAddr(array, i), recs[i]);
    }
    std::vector<Rec> GetArray(u32 array, u32 n = 50) {
        std::vector<Rec> out;
        for (u32 i = 0; i < n; i++) out.push_back(GetRec(RecAddr(array, i)));
        return out;
    }

    void PutPair(u32 at, s32 id, u32 value) {
        nds->ARM9Write16(at, static_cast<u16>(id));
        nds->ARM9Write16(at + 2, static_cast<u16>(value));
    }
    void PutSlot(u32 i, s32 id, u32 value) {
        nds->ARM9Write16(kState + gamestate::kStoreIds + 2 * i, static_cast<u16>(id));
        nds->ARM9Write16(kState + gamestate::kStoreValues + 2 * i, static_cast<u16>(value));
    }
    std::pair<s32, u32> Slot(u32 i) {
        return {static_cast<s16>(Peek16(kState + gamestate::kStoreIds + 2 * i)),
                Peek16(kState + gamestate::kStoreValues + 2 * i)};
    }

    void Seed(u16 s) { nds->ARM9Write16(kRandState, s); }
    static u16 NextOf(u16 s) { return static_cast<u16>(s * 109 + 1021); }

    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (const Event& e : gLog) out.push_back(e.what);
        return out;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Rec& r) {
    return os << "{" << r.flags << "," << r.owner << "," << r.value << "," << r.id << "}";
}

} // namespace statetest
