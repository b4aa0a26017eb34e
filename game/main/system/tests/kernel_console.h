// The kernel tests' console: the runtime's flat-memory test console with IME
// reachable by halfword (as the library's IE/IF routines access it) and a log
// of the IME value seen by every IE/IF write and of every 8-bit store; the
// fixture over it and the interrupt routines' pool words.
#pragma once

#include <vector>

#include "game/tests/fixture/registry_test.h"

namespace kerneltest {

using namespace Tessarin;

class KernelConsole : public fentest::TestConsole {
public:
    u16 ARM9Read16(u32 a) override {
        if ((a & ~1u) == 0x04000208) return static_cast<u16>(IME[0]);
        return TestConsole::ARM9Read16(a);
    }
    void ARM9Write16(u32 a, u16 v) override {
        if ((a & ~1u) == 0x04000208) {
            // Logged as the halfword it is, so that a store of the wrong width shows.
            std::vector<fentest::BusStore>* log = StoreLog();
            NoteStore(a, 2, v);
            LogStores(nullptr);
            ARM9Write32(0x04000208, v);
            LogStores(log);
            return;
        }
        TestConsole::ARM9Write16(a, v);
    }
    void ARM9Write32(u32 a, u32 v) override {
        if ((a & ~3u) == 0x04000210 || (a & ~3u) == 0x04000214) imeAtInterruptWrites.push_back(IME[0]);
        TestConsole::ARM9Write32(a, v);
    }
    void ARM9Write8(u32 a, u8 v) override {
        byteStores.push_back(a);
        TestConsole::ARM9Write8(a, v);
    }

    std::vector<u32> imeAtInterruptWrites;
    std::vector<u32> byteStores;
};

// A registry test on a KernelConsole (`console`) with a guest stack in main
// RAM; `Install` puts a test's rows in front of the linked routines.
class KernelTest : public fentest::RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        console = &UseConsole<KernelConsole>();
        nds->arm9.R[13] = kStackTop;
    }
    // Every kernel routine called here comes back (the checked call fails one that leaves for
    // anywhere but its LR).
    fentest::GuestCallResult Call(u32 address, std::initializer_list<u32> args) {
        nds->arm9.R[13] = kStackTop;
        const fentest::GuestCallResult res = fentest::CallGuest(*nds, address, args);
        EXPECT_TRUE(res.returned) << "the routine at 0x" << std::hex << address << " never came back";
        return res;
    }

    static constexpr u32 kStackTop = 0x023FF000;
    KernelConsole* console = nullptr;
};

// Where the interrupt routines' literal pools point in the tests.
constexpr u32 kIme = 0x04000208;
constexpr u32 kDtcm = 0x02300000; // stands in for DTCM: plain RAM in the test console
constexpr u32 kHandlerWords = 0x02100000;
constexpr u32 kRecords = 0x02100100;
constexpr u32 kSourceBits = 0x02100200;
constexpr u32 kWaitQueue = 0x02100300;

// A doubly linked list as the kernel keeps it: the owner's first and last
// words, and each node's previous and next links (0 at the ends).
struct ListLinks {
    u32 first, last, prev, next;
};
inline void PlantList(fentest::TestConsole& nds, u32 owner, ListLinks at, const std::vector<u32>& list) {
    nds.Poke32(owner + at.first, list.empty() ? 0 : list.front());
    nds.Poke32(owner + at.last, list.empty() ? 0 : list.back());
    for (size_t i = 0; i < list.size(); i++) {
        nds.Poke32(list[i] + at.prev, i ? list[i - 1] : 0);
        nds.Poke32(list[i] + at.next, i + 1 < list.size() ? list[i + 1] : 0);
    }
}

inline void PlantIrqPools(fentest::TestConsole& nds) {
    for (u32 pool : {0x02078C64u, 0x02078C94u, 0x02078CC4u, 0x02078CF0u}) nds.Poke32(pool, kIme);
    nds.Poke32(0x020789EC, kRecords);
    nds.Poke32(0x020789F0, kSourceBits);
    nds.Poke32(0x020789F4, kRecords + 8);
    nds.Poke32(0x020789F8, kDtcm);
    nds.Poke32(0x020789FC, kRecords + 4);
    nds.Poke32(0x02078B18, kHandlerWords);
    nds.Poke32(0x02078B1C, kRecords);
    nds.Poke32(0x02078BA4, kHandlerWords);
    nds.Poke32(0x02078BA8, kRecords);
    nds.Poke32(0x02078BE8, kRecords);
    nds.Poke32(0x02078BEC, kRecords + 8);
    nds.Poke32(0x02078BF0, kRecords + 4);
    nds.Poke32(0x02078C30, kRecords + 4 * 12);
    nds.Poke32(0x02078C34, kRecords + 4 * 12 + 8);
    nds.Poke32(0x02078C38, kRecords + 4 * 12 + 4);
    nds.Poke32(0x02078A94, kWaitQueue);
    const u16 sourceBits[8] = {8, 9, 10, 11, 3, 4, 5, 6};
    for (u32 i = 0; i < 8; i++) nds.Poke16(kSourceBits + 2 * i, sourceBits[i]);
}

using fentest::Row;

} // namespace kerneltest
