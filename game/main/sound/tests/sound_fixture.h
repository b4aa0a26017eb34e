// The sound library's tests: a console with the manager's state block, heap
// buffer and list heads planted where every routine's pool words lead, the
// interrupt master enable as a watched RAM halfword, the division hooks, and
// the ARM7 command queue below the real posters recorded as the records it
// chains (the queue's state-block routines stay with the interpreter).
#pragma once

#include <string>
#include <vector>

#include "game/main/sound/client_layout.h"
#include "game/tests/fixture/ipc_test.h"

namespace soundtest {

using namespace fentest;
using namespace sndclient;
using fen::s32;

// Guest memory of the tests.
constexpr u32 kState = 0x02140000; // SndMgrState
// Its thread, file and tick part, at a base of its own so that a field read
// through the state block's word instead of the part's shows (the offsets are
// the state block's).
constexpr u32 kThreadPart = 0x02160000;
constexpr u32 kIme = 0x02141F00; // stands for the interrupt master enable
constexpr u32 kHeapBuffer = 0x02150000, kHeapBytes = 0x10000;
constexpr u32 kData = 0x02170000; // a test's own records and files
constexpr u32 kCmdPool = 0x021E0000, kCmdSlots = 0x021EF000;
constexpr u32 kCmdSize = 24, kCmdSlotSize = 12;

// The words through which the manager's routines reach its state block.
constexpr u32 kStatePools[] = {0x0206C5F8, 0x0206C684, 0x0206C6B8, 0x0206C750, 0x0206C7F0, 0x0206C848,
                               0x0206C880, 0x0206C8BC, 0x0206C914, 0x0206C980, 0x0206C9A4, 0x0206CAC4,
                               0x0206CC0C, 0x0206CCB4, 0x0206CD98, 0x0206D6EC, 0x0206DB38, 0x0206E69C};
constexpr u32 kThreadPartPools[] = {0x0206C608, 0x0206C84C, 0x0206CE18, 0x0206CE60, 0x0206CEC4,
                                    0x0206D0E8, 0x0206D324, 0x0206D69C, 0x0206D7FC, 0x0206D3D0};
constexpr u32 kImePools[] = {0x0206CAC8, 0x0206CC10, 0x0206CCB8, 0x0206D100, 0x0206D698, 0x0206D304,
                             0x0206D550, 0x0206D6E8, 0x0206D904, 0x0206DB34, 0x0206E698, 0x0206E854,
                             0x0206E4E4, 0x0206DC74, 0x0206EBC4, 0x0206EC54, 0x0206F76C, 0x020737B0,
                             0x02073848, 0x020736E4, 0x02073500, 0x02073568};
// Words that hold the address of a list head in the state block.
struct HeadPool {
    u32 pool, field;
};
constexpr HeadPool kHeadPools[] = {{0x0206D104, kThreadPart - kState + mgr::kSampleFiles},
                                   {0x0206D308, mgr::kInstBanks},
                                   {0x0206D554, mgr::kInstBanks},
                                   {0x0206D908, mgr::kDedicated},
                                   {0x0206E858, mgr::kDedicated},
                                   {0x0206EBC8, mgr::kSongBanks},
                                   {0x0206EC58, mgr::kSongBanks}};

// Markers among the recorded ARM7 commands.
constexpr u32 kFlushMark = 0xF1, kWaitMark = 0xF2;

class SoundTest : public IpcTest {
protected:
    void SetUp() override {
        IpcTest::SetUp();
        for (u32 pool : kStatePools) Wr(pool, kState);
        for (u32 pool : kThreadPartPools) Wr(pool, kThreadPart);
        for (u32 pool : kImePools) Wr(pool, kIme);
        for (const HeadPool& h : kHeadPools) Wr(h.pool, kState + h.field);
        Wr16(kIme, 1);
        Fake(HookDivS32_routine.address, [](u32* r) { SignedDivide(r); });
        Fake(HookDivU32_routine.address, [](u32* r) { UnsignedDivide(r); });
    }
    // A query under the interrupt lock: its whole effect is the lock's state put back, then `changes`.
    u32 RunLocked(u32 address, std::initializer_list<u32> args, const std::vector<ChangedBytes>& changes = {}) {
        MemoryWatch watch = WatchMemory();
        const u32 result = Run(address, args);
        watch.ExpectChanges(std::vector<ChangedBytes>{watch.Kept(kIme, 2)} + changes);
        return result;
    }

    u32 Rd16(u32 a) { return nds->ARM9Read16(a); }
    u32 Rd8(u32 a) { return nds->ARM9Read8(a); }
    s32 RdS16(u32 a) { return static_cast<fen::s16>(nds->ARM9Read16(a)); }
    void Wr16(u32 a, u32 v) { nds->ARM9Write16(a, static_cast<fen::u16>(v)); }
    void Wr8(u32 a, u32 v) { nds->ARM9Write8(a, static_cast<fen::u8>(v)); }
    void Zero(u32 a, u32 n) {
        for (u32 i = 0; i < n; i += 4) Wr(a + i, 0);
    }
    void Bytes(u32 a, const std::vector<u8>& bytes) { nds->Load(a, bytes); }
    void String(u32 a, const std::string& s) {
        for (size_t i = 0; i <= s.size(); i++) Wr8(a + static_cast<u32>(i), i < s.size() ? s[i] : 0);
    }

    // A call inside OnGame with words on the stack as the fifth and later arguments.
    u32 CallStack(u32 address, std::initializer_list<u32> args, std::initializer_list<u32> stack) {
        u32* r = recomp.regs;
        r[fen::SP] -= 16;
        u32 at = r[fen::SP];
        for (u32 w : stack) RecompWrite32(at, w), at += 4;
        const u32 out = Call(address, args);
        EXPECT_EQ(r[fen::SP] + 16, kStackTop) << "stack left unbalanced by " << std::hex << address;
        r[fen::SP] += 16;
        return out;
    }
    u32 RunStack(u32 address, std::initializer_list<u32> args, std::initializer_list<u32> stack) {
        u32 out = 0;
        OnGame([&] { out = CallStack(address, args, stack); });
        return out;
    }

    // A state block as the start-up leaves it: started, running, a heap laid
    // over the test buffer, the tick period and rate of the alarm tick.
    void Started(u32 tickPeriod = 2, u32 ticksPerSecond = 100) {
        Zero(kState, 0x1000), Zero(kThreadPart + 3328, 0x1000 - 3328);
        Wr(0x0206C984, 0x4845), Wr(0x0206C988, kData + 0xFE00);
        Wr8(kState + mgr::kStarted, 1);
        Wr8(kState + mgr::kRunState, mgr::kRunning);
        Wr16(kState + mgr::kTickPeriod, tickPeriod);
        Wr(kState + mgr::kTicksPerSecond, ticksPerSecond);
        Run(SndHeapSetup_routine.address, {kHeapBuffer, kHeapBytes, kData + 0xFF00});
    }

    // The ARM7 command queue under the real posters: records handed out from
    // a pool, and what was chained, flushed and waited for, in order.
    void RecordArm7Queue() {
        Wr(0x0207D3CC, kCmdSlots), Wr(0x0207D3FC, kCmdSlots);
        // The eight callback slots as the queue's start-up leaves them: no
        // callback, every sequence number at 0.
        PlantZero(kCmdSlots, 8 * kCmdSlotSize);
        commandsTaken = 0;
        Fake(SysArm7CmdFreePop_routine.address, [this](u32* r) { r[0] = kCmdPool + kCmdSize * commandsTaken++; });
        Fake(SysArm7CmdChain_routine.address, [this](u32* r) {
            std::vector<u32> c{Rd(r[0] + 4)};
            for (u32 i = 0; i < 4; i++) c.push_back(Rd(r[0] + 8 + 4 * i));
            commands.push_back(c);
        });
        Fake(SysArm7CmdFlush_routine.address, [this](u32* r) { commands.push_back({kFlushMark, r[0]}); });
        Fake(SysArm7CmdWait_routine.address, [this](u32* r) {
            commands.push_back({kWaitMark, r[0]});
            r[0] = 0;
        });
    }
    std::vector<std::vector<u32>> commands;
    u32 commandsTaken = 0;

    // Doubles that only record, for callees a test does not look into.
    void Quiet(std::initializer_list<u32> addresses) {
        for (u32 a : addresses) Fake(a, [](u32*) {});
    }
    // The errors reported through SndMgrEntryA, as (code, detail, detail).
    std::vector<std::vector<u32>> Errors() {
        std::vector<std::vector<u32>> out;
        for (const fentest::Call& c : CallsTo(SndMgrEntryA_routine.address)) out.push_back({c.r0, c.r1, c.r2});
        return out;
    }
    void RecordErrors() {
        Fake(SndMgrEntryA_routine.address, [](u32*) {});
    }
};

// Sound data: a header, then chunks (16-byte head: tag, alignment byte at +8,
// data size at +12) ending with an end chunk.
struct SoundData {
    std::vector<u8> bytes;
    void Word(u32 at, u32 v) {
        if (bytes.size() < at + 4) bytes.resize(at + 4);
        for (u32 i = 0; i < 4; i++) bytes[at + i] = static_cast<u8>(v >> (8 * i));
    }
    void Half(u32 at, u32 v) {
        if (bytes.size() < at + 2) bytes.resize(at + 2);
        bytes[at] = static_cast<u8>(v), bytes[at + 1] = static_cast<u8>(v >> 8);
    }
    void Byte(u32 at, u32 v) {
        if (bytes.size() < at + 1) bytes.resize(at + 1);
        bytes[at] = static_cast<u8>(v);
    }
    // The tag as its four bytes read big-endian.
    void Tag(u32 at, u32 tag) {
        for (u32 i = 0; i < 4; i++) Byte(at + i, tag >> (24 - 8 * i));
    }
    // A header: magic compared byte-swapped, version, id.
    void Header(u32 magic, u32 version, u32 id) {
        Tag(0, magic);
        Half(12, version);
        Half(14, id);
    }
    // Appends a chunk at `at` with `data`; gives the offset of its data.
    u32 Chunk(u32 at, u32 tag, const std::vector<u8>& data, u32 align = 4) {
        Tag(at, tag);
        Byte(at + 8, align);
        Word(at + 12, static_cast<u32>(data.size()));
        for (size_t i = 0; i < data.size(); i++) Byte(at + 16 + static_cast<u32>(i), data[i]);
        if (data.empty()) Byte(at + 15, 0);
        return at + 16;
    }
    // Where the chunk at `at` is followed by the next one.
    u32 After(u32 at) const {
        const u32 align = bytes[at + 8];
        u32 size = 0;
        for (u32 i = 0; i < 4; i++) size |= static_cast<u32>(bytes[at + 12 + i]) << (8 * i);
        return at + ((size + 16 + align - 1) & ~(align - 1));
    }
};

} // namespace soundtest
