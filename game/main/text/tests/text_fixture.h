// Fixture for the text module's tests: the game fixture with recording doubles
// that run a test's action (results in the registers, writes to guest memory).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/declarations/main.h"
#include "game/main/text/text_records.h"
#include "game/tests/fixture/game_test.h"

namespace text_test {

using namespace fentest;
using fen::s32;
using fen::u32;

struct Seen {
    u32 address, r0, r1, r2, r3, stack0, stack1;
};
using Action = std::function<void(u32* r)>;

inline std::vector<Seen>& Log() {
    static std::vector<Seen> log;
    return log;
}
constexpr int kSlots = 48;
struct Slot {
    u32 address = 0;
    Action action;
};
inline Slot* Slots() {
    static Slot slots[kSlots];
    return slots;
}
template <int I>
void SlotNative() {
    u32* r = recomp.regs;
    Log().push_back({Slots()[I].address, r[0], r[1], r[2], r[3], RecompRead32(r[13]), RecompRead32(r[13] + 4)});
    recomp.nextPc = r[fen::LR];
    if (Slots()[I].action) Slots()[I].action(r);
}
template <int... I>
constexpr std::array<RecompNative, sizeof...(I)> MakeSlotNatives(std::integer_sequence<int, I...>) {
    return {&SlotNative<I>...};
}
inline const std::array<RecompNative, kSlots> kSlotNatives = MakeSlotNatives(std::make_integer_sequence<int, kSlots>{});

inline std::string GuestString(u32 a, u32 limit = 4096) {
    std::string s;
    for (u32 i = 0; i < limit; i++) {
        const u8 c = static_cast<u8>(RecompRead8(a + i));
        if (!c) break;
        s.push_back(static_cast<char>(c));
    }
    return s;
}
inline void WriteGuestString(u32 a, const std::string& s) {
    for (size_t i = 0; i <= s.size(); i++) RecompWrite8(a + static_cast<u32>(i), i < s.size() ? static_cast<u8>(s[i]) : 0);
}

class TextTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Log().clear();
        for (int i = 0; i < kSlots; i++) Slots()[i] = {};
        next_ = 0;
    }
    // A recording double at an address; the action runs after the record.
    void Stub(u32 address, Action action = {}) {
        for (int i = 0; i < next_; i++)
            if (Slots()[i].address == address) {
                Slots()[i].action = std::move(action);
                return;
            }
        ASSERT_LT(next_, kSlots);
        Slots()[next_] = {address, std::move(action)};
        Double(address, kSlotNatives[next_]);
        next_++;
    }
    void Stub(const fen::Routine& routine, Action action = {}) { Stub(routine.address, std::move(action)); }
    // A double that returns a constant in r0.
    void Returns(u32 address, u32 value) {
        Stub(address, [value](u32* r) { r[0] = value; });
    }
    static std::vector<Seen> CallsTo(u32 address) {
        std::vector<Seen> out;
        for (const Seen& s : Log())
            if (s.address == address) out.push_back(s);
        return out;
    }
    static std::vector<u32> Order() {
        std::vector<u32> out;
        for (const Seen& s : Log()) out.push_back(s.address);
        return out;
    }
    // A zero-terminated string planted at `a`, with its address in the pool word.
    void PlantPooled(u32 pool, u32 a, const std::string& s) {
        Plant32(pool, a);
        PlantString(a, s);
    }
    void Fill(u32 a, u32 n, u8 v) {
        for (u32 i = 0; i < n; i++) nds->ARM9Write8(a + i, v);
    }

private:
    int next_ = 0;
};

} // namespace text_test
