// Fixture of the text tests over fakes: recording fakes put at ARM addresses
// by name, a model of the C library's formatted print, a bump allocator, and
// helpers to plant literal words, strings and records.
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/main/text/records.h"
#include "game/tests/fixture/game_test.h"
#include "game/tests/fixture/guest_string.h"

namespace text2test {

using namespace fentest;
using namespace text;

using CallRecord = fentest::Call;
inline std::vector<Call>& calls = callLog.calls;

inline constexpr auto& PutString = PutGuestString;

// A small model of the C library's formatted print (%d %u %x %c %s %%, an
// optional width), reading the format and the argument words from guest memory.
inline u32 ModelPrint(u32 dst, u32 format, u32 list) {
    std::string out;
    for (u32 p = format;; p++) {
        char c = static_cast<char>(RecompRead8(p));
        if (!c) break;
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        int width = 0;
        while ((c = static_cast<char>(RecompRead8(++p))) >= '0' && c <= '9') width = width * 10 + (c - '0');
        std::string piece;
        const u32 arg = c == '%' ? 0 : RecompRead32(list);
        if (c != '%') list += 4;
        char tmp[32];
        switch (c) {
        case 'd':
            std::snprintf(tmp, sizeof tmp, "%d", static_cast<s32>(arg));
            piece = tmp;
            break;
        case 'u':
            std::snprintf(tmp, sizeof tmp, "%u", arg);
            piece = tmp;
            break;
        case 'x':
            std::snprintf(tmp, sizeof tmp, "%x", arg);
            piece = tmp;
            break;
        case 'c': piece = std::string(1, static_cast<char>(arg)); break;
        case 's': piece = GuestString(arg); break;
        default: piece = "%"; break;
        }
        if (static_cast<int>(piece.size()) < width) piece.insert(0, width - piece.size(), ' ');
        out += piece;
    }
    PutString(dst, out);
    return static_cast<u32>(out.size());
}

class Text2Test : public GameTest {
protected:
    static constexpr u32 kHeapBase = 0x02300000;
    // Where tests keep their strings and records.
    static constexpr u32 kData = 0x02200000;

    void SetUp() override {
        GameTest::SetUp();
        heapTop = kHeapBase;
        dataTop = kData;
        Spy(HookDivS32_routine.address, SignedDivide);
        PlantStringWordTest();
        Fake<StrPrintFormatV_routine.address>([](u32* r) { return ModelPrint(r[0], r[1], r[2]); });
        // The variadic print with its values in r2 and r3 (no caller here passes more).
        Fake<StrPrintFormat_routine.address>([](u32* r) {
            constexpr u32 kList = 0x021FFE00;
            RecompWrite32(kList, r[2]);
            RecompWrite32(kList + 4, r[3]);
            return ModelPrint(r[0], r[1], kList);
        });
        Spy(HookDivU32_routine.address, UnsignedDivide);
    }

    // A string in the data area; returns its address.
    u32 Str(const std::string& s) {
        const u32 a = dataTop;
        PlantString(a, s);
        dataTop += (static_cast<u32>(s.size()) + 8) & ~3u;
        return a;
    }
    // A literal word pointing at a fresh string.
    u32 PoolString(u32 pool, const std::string& s) {
        const u32 a = Str(s);
        Plant32(pool, a);
        return a;
    }
    u32 Reserve(u32 size) {
        const u32 a = dataTop;
        for (u32 i = 0; i < size; i++) nds->ARM9Write8(a + i, 0);
        dataTop += (size + 7) & ~3u;
        return a;
    }

    u32 heapTop = kHeapBase;
    u32 dataTop = kData;
};

} // namespace text2test
