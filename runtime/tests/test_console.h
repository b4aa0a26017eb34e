// A console whose ARM9 bus is flat memory laid out as the game maps it, and
// helpers that run a piece of native code on a game fiber the way the execute
// hook does.
#pragma once

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "core/nds.h"
#include "runtime/kit.h"
#include "runtime/registry.h"
#include "runtime/runtime.h"

namespace fentest {

using namespace Tessarin;

// ---- guest memory that no routine would take for a value -------------------

// The byte a poisoned address holds: bit 7 always set and bit 6 set exactly on
// odd addresses, so neighbouring bytes always differ, no byte is 0, no word is
// 0 or -1, and every word and halfword reads as a large negative number or an
// unmapped address (0xC0000000 and up, below the BIOS).
constexpr u8 PoisonByte(u32 address) {
    u32 h = address * 0x9E3779B1u;
    h ^= h >> 15;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    return static_cast<u8>(0x80 | (address & 1) << 6 | (h & 0x3F));
}
constexpr u32 PoisonWord(u32 address) {
    address &= ~3u;
    return PoisonByte(address) | PoisonByte(address + 1) << 8 | PoisonByte(address + 2) << 16 |
           static_cast<u32>(PoisonByte(address + 3)) << 24;
}
inline void FillPoison(u8* host, u32 guestAddress, u32 bytes) {
    for (u32 i = 0; i < bytes; i++) host[i] = PoisonByte(guestAddress + i);
}

// What the data memories of a TestConsole hold when it is made: zeros, or the
// poison above. The game fixtures ask for the poison; the runtime's own tests
// keep zeros.
enum class StartMemory { Zero, Poison };
inline StartMemory& ConsoleStartMemory() {
    static StartMemory start = StartMemory::Zero;
    return start;
}

namespace detail {
// Main RAM's poison as a file that every console maps copy-on-write: a console
// pays only for the pages its test touches, not for 4 MiB a test.
inline int MainRamPoisonFile() {
    static const int fd = [] {
        const int f = memfd_create("fen-main-ram-poison", MFD_CLOEXEC);
        if (f < 0 || ftruncate(f, 0x400000) != 0) return -1;
        std::vector<u8> image(0x400000);
        FillPoison(image.data(), 0x02000000, 0x400000);
        for (size_t done = 0; done < image.size();) {
            const ssize_t n = pwrite(f, image.data() + done, image.size() - done, static_cast<off_t>(done));
            if (n <= 0) return -1;
            done += static_cast<size_t>(n);
        }
        return f;
    }();
    return fd;
}
// The same image, read-only in this process: the source of a fresh stack.
inline const u8* MainRamPoisonImage() {
    static const u8* image = [] {
        const int fd = MainRamPoisonFile();
        void* p = fd < 0 ? MAP_FAILED : mmap(nullptr, 0x400000, PROT_READ, MAP_SHARED, fd, 0);
        return p == MAP_FAILED ? static_cast<const u8*>(nullptr) : static_cast<const u8*>(p);
    }();
    return image;
}
inline void PoisonMainRam(u8* mainRam) {
    const int fd = MainRamPoisonFile();
    if (fd >= 0 && mmap(mainRam, 0x400000, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) != MAP_FAILED)
        return;
    FillPoison(mainRam, 0x02000000, 0x400000);
}
} // namespace detail

// Who the stores the bus sees now belong to: 0 the code under test; a
// recording double's address while its action runs; that address with
// kRealCallee while a double runs the real routine (a pass-through);
// kFixtureStores while a call helper places stack arguments.
constexpr u32 kFixtureStores = 0xFFFFFFFF;
// The LR a test's call hands the routine: not the runtime's fallback return,
// which every call the routine makes gets in a test (no caller code is
// planted to read return addresses from), so a callee reached by a tail jump
// sees this one and a callee reached by a call sees the fallback.
constexpr u32 kTestReturn = 0x01FFFF60;
constexpr u32 kRealCallee = 0x80000000;
inline u32& StoreAuthor() {
    static u32 author = 0;
    return author;
}

// One store the console's bus saw: address as the routine gave it, width in
// bytes, the value stored, and whose it was (StoreAuthor).
struct BusStore {
    u32 address;
    u32 width;
    u32 value;
    u32 by = 0;
    bool operator==(const BusStore&) const = default;
};

// The game's memory map, as flat memory:
//   0x00000000-0x01FFFFFF  ITCM, 32 KiB mirrored (the game's window: 32 MiB at 0)
//   0x027E0000-0x027E3FFF  DTCM, 16 KiB, in front of main RAM
//   0x02000000-0x02FFFFFF  main RAM, 4 MiB mirrored
//   0x03000000-0x03FFFFFF  shared WRAM through the ARM9's window: none, as the
//                          game leaves WRAMCNT (3); MapSharedWram gives it one
//   0x04000000-0x04000FFF  I/O words (mirrored over 0x04xxxxxx)
//   0x05000000, 0x07000000 palette and OAM, 2 KiB each, mirrored
//   0x06000000-0x06FFFFFF  VRAM: engine A and B backgrounds and sprites and the
//                          LCDC view, each flat, as large as the console's
//   0xFFFF0000-0xFFFF7FFF  BIOS area
// Palette, VRAM and OAM drop byte stores as the console's 16-bit video
// memories do; the GBA slot reads as the console's bus; everything else reads
// 0 and ignores stores. The ARM9's TCMs stay off in CP15 (the console models
// them here instead), so every store of native and interpreted code reaches
// ARM9Write8/16/32 and the store log.
class TestConsole : public NDS {
public:
    static constexpr u32 kItcmSize = 0x8000, kDtcmBase = 0x027E0000, kDtcmSize = 0x4000;

    TestConsole() : NDS(NdsArgs{}) {
        MapSharedWram(3);
        if (ConsoleStartMemory() == StartMemory::Poison) Poison();
    }
    // A memory watch still open over a console going away (a test starting
    // a fresh console inside a watch's scope) would read freed memory as it
    // ends: stop here, plainly, instead of wherever the heap then lies.
    ~TestConsole() {
        if (openWatches != 0) {
            std::fprintf(stderr, "a memory watch outlives its test console: end the watch before a fresh console\n");
            std::abort();
        }
    }
    TestConsole(const TestConsole&) = delete;
    TestConsole& operator=(const TestConsole&) = delete;
    int openWatches = 0; // memory watches over this console

    // Fills the data memories (ITCM, DTCM, main RAM, shared WRAM) with the
    // poison; video memory, I/O and BIOS stay as they are.
    void Poison() {
        detail::PoisonMainRam(mainRam);
        FillPoison(itcm.data(), 0x01FF8000, kItcmSize);
        FillPoison(dtcm.data(), kDtcmBase, kDtcmSize);
        FillPoison(sharedWram, 0x03000000, kSharedWramSize);
        RecompForgetLoadedOverlays();
    }

    // The stack between two calls. StackLeft notes main RAM's [low, high) as
    // a call left it; FreshStack, before the next call, puts the poison back
    // over every byte there still as it was left, so that the routine finds
    // poison, not an earlier call's frame, in a local it never writes. A byte
    // the test planted since (a sentinel below SP) stays. Before the first
    // call of a console nothing is noted and nothing changes. A memory watch
    // takes the poisoned bytes as its starting state (repoisonSeen).
    void StackLeft(u32 low, u32 high) {
        low = std::max(low, 0x02000000u);
        high = std::min(high, 0x02400000u);
        if (low >= high) {
            stackLeft_.clear();
            return;
        }
        stackLeftLow_ = low;
        stackLeft_.assign(mainRam + (low - 0x02000000), mainRam + (high - 0x02000000));
    }
    void FreshStack(u32 low, u32 high) {
        const u8* image = detail::MainRamPoisonImage();
        if (!image || stackLeft_.empty()) return;
        low = std::max(low, stackLeftLow_);
        high = std::min(high, stackLeftLow_ + static_cast<u32>(stackLeft_.size()));
        if (low >= high) return;
        u8* host = mainRam + (low - 0x02000000);
        const u8* left = stackLeft_.data() + (low - stackLeftLow_);
        const u8* poison = image + (low - 0x02000000);
        constexpr u32 kChunk = 64;
        for (u32 i = 0, n = high - low; i < n; i += kChunk) {
            const u32 m = std::min(kChunk, n - i);
            if (std::memcmp(host + i, left + i, m) == 0) {
                std::memcpy(host + i, poison + i, m);
                continue;
            }
            for (u32 j = i; j < i + m; j++)
                if (host[j] == left[j]) host[j] = poison[j];
        }
        stackLeft_.clear();
        for (const auto& seen : repoisonSeen) seen.second(low, high);
    }
    // Who hears of a repoisoned range (the open memory watches), by owner.
    std::vector<std::pair<const void*, std::function<void(u32 low, u32 high)>>> repoisonSeen;

    u8* Host(u32 addr) {
        switch (addr >> 24) {
        case 0x00:
        case 0x01: return itcm.data() + (addr & (kItcmSize - 1));
        case 0x02:
            if ((addr & ~(kDtcmSize - 1)) == kDtcmBase) return dtcm.data() + (addr & (kDtcmSize - 1));
            return mainRam + (addr & 0x3FFFFF);
        case 0x03: return swram9.mem ? swram9.mem + (addr & swram9.mask) : nullptr;
        case 0x04: return io.data() + (addr & 0xFFF);
        case 0x05: return palette.data() + (addr & 0x7FF);
        case 0x06: return VramHost(addr);
        case 0x07: return oam.data() + (addr & 0x7FF);
        default:
            if ((addr & 0xFFFF8000) == 0xFFFF0000) return bios.data() + (addr & 0x7FFF);
            return nullptr;
        }
    }
    static bool GbaSlot(u32 a) { return a >= 0x08000000 && a < 0x0B000000; }
    static bool VideoMemory(u32 a) { return a >= 0x05000000 && a < 0x08000000; }

    u8 ARM9Read8(u32 a) override {
        if (u8* p = Host(a)) return *p;
        if (GbaSlot(a)) return NDS::ARM9Read8(a);
        NoteUnmappedLoad(a, 1);
        return 0;
    }
    u16 ARM9Read16(u32 a) override {
        u16 v = 0;
        if (u8* p = Host(a & ~1u))
            std::memcpy(&v, p, 2);
        else if (GbaSlot(a))
            v = NDS::ARM9Read16(a);
        else
            NoteUnmappedLoad(a, 2);
        return v;
    }
    // Main-RAM stores report to the runtime's watch, as the console's bus does.
    void Stored(u32 a) {
        if ((a >> 24) == 0x02 && (a & ~(kDtcmSize - 1)) != kDtcmBase) NoteMainRamWrite(a);
    }
    void ARM9Write8(u32 a, u8 v) override {
        NoteStore(a, 1, v);
        if (VideoMemory(a)) return;
        if (u8* p = Host(a))
            *p = v, Stored(a);
        else if (GbaSlot(a))
            NDS::ARM9Write8(a, v);
    }
    void ARM9Write16(u32 a, u16 v) override {
        NoteStore(a, 2, v);
        if (u8* p = Host(a & ~1u))
            std::memcpy(p, &v, 2), Stored(a);
        else if (GbaSlot(a))
            NDS::ARM9Write16(a, v);
    }
    // IME, IE, IF (write 1 to clear) and a trigger register whose writes raise
    // IF bits, so that guest code can interrupt itself at a chosen point.
    void ARM9Write32(u32 a, u32 v) override {
        NoteStore(a, 4, v);
        switch (a & ~3u) {
        case 0x04000208: IME[0] = v & 1; break;
        case 0x04000210: IE[0] = v; break;
        case 0x04000214: IF[0] &= ~v; break;
        case 0x04000FF0: IF[0] |= v; break;
        default:
            if (u8* p = Host(a & ~3u))
                std::memcpy(p, &v, 4), Stored(a);
            else if (GbaSlot(a))
                NDS::ARM9Write32(a, v);
            return;
        }
        arm9.irqLine = (IME[0] & 1) && (IE[0] & IF[0]);
    }
    u32 ARM9Read32(u32 a) override {
        switch (a & ~3u) {
        case 0x04000208: return IME[0];
        case 0x04000210: return IE[0];
        case 0x04000214: return IF[0];
        default: {
            u32 v = 0;
            if (u8* p = Host(a & ~3u))
                std::memcpy(&v, p, 4);
            else if (GbaSlot(a))
                v = NDS::ARM9Read32(a);
            else
                NoteUnmappedLoad(a, 4);
            return v;
        }
        }
    }
    bool ARM9GetMemRegion(u32, bool, MemRegion*) override { return false; }

    void Poke32(u32 a, u32 v) { ARM9Write32(a, v); }
    void Poke16(u32 a, u16 v) { ARM9Write16(a, v); }
    u32 Peek32(u32 a) { return ARM9Read32(a); }
    void Load(u32 a, std::span<const u8> bytes) {
        for (size_t i = 0; i < bytes.size(); i++) ARM9Write8(a + i, bytes[i]);
    }

    // Every store from here on goes to `log` (null: none). Subclasses that
    // take stores past these write methods (a real bus for some regions) call
    // NoteStore themselves.
    void LogStores(std::vector<BusStore>* log) { storeLog_ = log; }
    std::vector<BusStore>* StoreLog() const { return storeLog_; }
    void NoteStore(u32 a, u32 width, u32 v) {
        if (storeLog_) [[unlikely]]
            storeLog_->push_back({a, width, v, StoreAuthor()});
    }
    // Loads from the poison's range of addresses (0xC0000000 and up, below
    // the BIOS), which the bus answers with 0, go to `log` (value 0).
    void LogUnmappedLoads(std::vector<BusStore>* log) { loadLog_ = log; }
    std::vector<BusStore>* UnmappedLoadLog() const { return loadLog_; }
    void NoteUnmappedLoad(u32 a, u32 width) {
        if (loadLog_ && a >= 0xC0000000u && a < 0xFFFF0000u) [[unlikely]]
            loadLog_->push_back({a, width, 0, StoreAuthor()});
    }

    std::vector<u8> itcm = std::vector<u8>(kItcmSize);
    std::vector<u8> dtcm = std::vector<u8>(kDtcmSize);
    std::vector<u8> bios = std::vector<u8>(0x8000);
    std::vector<u8> io = std::vector<u8>(0x1000);
    std::vector<u8> palette = std::vector<u8>(0x800);
    std::vector<u8> oam = std::vector<u8>(0x800);

private:
    // The views of VRAM by address bits 21-23, each as large as the console's
    // banks make it: engine A backgrounds 512 KiB, engine B backgrounds 128 KiB,
    // engine A sprites 256 KiB, engine B sprites 128 KiB, LCDC 656 KiB.
    static constexpr u32 kVramFlatSize = 0x80000 + 0x20000 + 0x40000 + 0x20000 + 0xA4000;
    u8* VramHost(u32 addr) {
        const u32 offset = addr & 0x1FFFFF;
        switch (addr >> 21 & 7) {
        case 0: return vram.get() + (offset & 0x7FFFF);
        case 1: return vram.get() + 0x80000 + (offset & 0x1FFFF);
        case 2: return vram.get() + 0xA0000 + (offset & 0x3FFFF);
        case 3: return vram.get() + 0xE0000 + (offset & 0x1FFFF);
        default: {
            const u32 lcdc = addr & 0xFFFFF;
            return (addr >> 20 & 0xF) == 8 && lcdc < 0xA4000 ? vram.get() + 0x100000 + lcdc : nullptr;
        }
        }
    }
    std::vector<BusStore>* storeLog_ = nullptr;
    std::vector<BusStore>* loadLog_ = nullptr;
    std::vector<u8> stackLeft_;
    u32 stackLeftLow_ = 0;

public:
    // Flat VRAM, taken from the system lazily: most tests never touch it.
    ZeroedBlock<u8[]> vram = MakeZeroedBlock<u8[]>(kVramFlatSize);
};

// True once the core's ARM9 interpreter is in: JumpTo places R15 ahead of the
// target and ExecuteOne carries out an instruction.
inline bool CoreInterprets() {
    auto nds = std::make_unique<TestConsole>();
    nds->Poke32(0x02000000, 0xE3A00005); // MOV R0, #5
    nds->arm9.JumpTo(0x02000000, false);
    if (nds->arm9.R[15] != 0x02000004) return false;
    nds->arm9.ExecuteOne();
    return nds->arm9.R[0] == 5;
}

// Set by FEN_REQUIRE_INTERPRETER: the test runs guest code on purpose. The
// game fixtures fail a test that ran interpreted steps without it, since the
// interpreter then ran whatever the fixture left in guest memory.
inline bool& InterpreterExpected() {
    static bool expected = false;
    return expected;
}

#define FEN_REQUIRE_INTERPRETER()              \
    do {                                       \
        fentest::InterpreterExpected() = true; \
    } while (0);                               \
    if (!fentest::CoreInterprets()) GTEST_SKIP() << "the core's ARM9 interpreter is not in this build"

// Points the runtime at a console without binding it: enough for the entry
// points that only touch registers, flags and memory.
inline void AttachWithoutBinding(TestConsole& nds) { RecompAttach(nds, nds.arm9); }

// ---- the calling convention a routine keeps ----------------------------------

// What a checked call compares once the routine has come back: by default SP
// and r4-r11 as the caller left them. A routine whose contract says otherwise
// is called with another convention (GuestCallChecks::Expect), with the reason.
struct Convention {
    u32 kept = 0x0FF0; // bit n: r_n comes back as it went in (r4-r11)
    bool keepsSp = true;
    bool planted = true; // the check puts its own values in r4-r11 first
    bool returns = true; // the routine comes back to its LR (a popped PC one word off does not)

    // The procedure-call standard: SP and r4-r11 kept.
    static constexpr Convention Standard() { return {}; }
    // Nothing compared, not even where it comes back to: a context save that
    // returns twice, a thread switch that comes back on another thread's
    // registers, a routine that continues in another's body or enters a program.
    static constexpr Convention Unchecked() { return {0, false, true, false}; }
    // SP comes back elsewhere (a stack switch, a routine that pops its
    // caller's frame); r4-r11 are still compared.
    static constexpr Convention MovesSp() { return {0x0FF0, false}; }
    // The routine hands results back in some of r4-r11 (bit n: r_n).
    static constexpr Convention Leaves(u32 registers) { return {0x0FF0 & ~registers, true}; }
    // The routine reads r4-r11 as the test set them (a handler that records
    // the interrupted registers): they are not replaced, and still compared.
    static constexpr Convention TakesRegisters() { return {0x0FF0, true, false}; }
};

// The register check of the calls the fixtures make (CallGuest and the game
// fixtures' call helpers): off unless a fixture turns it on.
struct GuestCallChecks {
    bool on = false;
    Convention forTest = Convention::Standard();
    Convention forNext = Convention::Standard();
    bool nextSet = false;
    std::string forTestWhy, forNextWhy;
    u32 serial = 0;
    int depth = 0; // checked calls under way
    // The outermost call since outerSeen was cleared (MemoryWatch): its entry
    // SP, and its caller's SP above the stack arguments.
    u32 outerSp = 0, outerCallerSp = 0;
    bool outerSeen = false;
    // A memory watch is under way (MemoryWatch): the outermost calls it sees
    // count as watched ones in the watch report.
    bool watching = false;
    // The routine's name for a failure message (the game fixture reads the
    // declarations table); empty where it knows none.
    std::function<std::string(u32)> nameOf;
    // The stack below an outermost call's SP, [low, high): noted as the call
    // leaves it (leftStack), and made fresh before the next (freshStack), on
    // the game fixture's poisoned console (TestConsole::FreshStack).
    std::function<void(u32 low, u32 high)> freshStack, leftStack;
    static constexpr u32 kFreshStackSpan = 0x8000;

    // The convention of the next checked call, or of every call of the test.
    void Expect(Convention c, const std::string& why, bool wholeTest = false) {
        if (why.empty()) ADD_FAILURE() << "a convention other than the standard one needs its reason";
        if (wholeTest) {
            forTest = c, forTestWhy = why;
        } else {
            forNext = c, forNextWhy = why, nextSet = true;
        }
    }
    void Reset() {
        *this = GuestCallChecks{
            .nameOf = std::move(nameOf), .freshStack = std::move(freshStack), .leftStack = std::move(leftStack)};
    }
};
inline GuestCallChecks& CallChecks() {
    static GuestCallChecks checks;
    return checks;
}

// With FEN_WATCH_REPORT=<file>, every routine a test calls itself (an
// outermost checked call) is counted, and how many of those calls ran under a
// memory watch; at exit one line per routine is appended to the file:
// address, calls, watched calls, name. It shows the routines whose tests
// never look at their whole effect on memory.
class WatchReport {
public:
    static void Count(u32 address, bool watched) {
        static WatchReport report;
        if (!report.path_) return;
        Entry& e = report.entries_[address];
        e.calls++;
        if (watched) e.watched++;
        if (e.name.empty() && CallChecks().nameOf) e.name = CallChecks().nameOf(address);
    }
    ~WatchReport() {
        if (!path_) return;
        if (FILE* f = std::fopen(path_, "a")) {
            for (const auto& [address, e] : entries_)
                std::fprintf(f, "0x%08X %u %u %s\n", address, e.calls, e.watched, e.name.c_str());
            std::fclose(f);
        }
    }

private:
    struct Entry {
        u32 calls = 0, watched = 0;
        std::string name;
    };
    WatchReport() : path_(std::getenv("FEN_WATCH_REPORT")) {}
    const char* path_;
    std::map<u32, Entry> entries_;
};

// The value a checked call puts in r_n before the call: distinct per register
// and call, never a valid pointer (0xC8.. is unmapped), never a small count.
inline u32 CalleeSavedMark(u32 n, u32 serial) { return 0xC8000000u | n << 20 | (serial & 0xFFFFF); }
// What a checked call puts in an argument register r0-r3 that it does not pass.
inline u32 UnpassedArgMark(u32 n) { return CalleeSavedMark(n, 0xFFFFF); }

// One checked call: plants r4-r11 in the ARM9's registers and notes SP (the
// SP the routine is entered with: stack arguments already placed); Verify,
// once the routine has come back to its LR, compares them; at the end the
// caller's r4-r11 are put back. `callerSp` is the SP above the stack arguments.
class CalleeSavedCheck {
public:
    CalleeSavedCheck(u32 address, u32 callerSp) : address_(address) {
        GuestCallChecks& checks = CallChecks();
        u32* r = recomp.regs;
        sp_ = r[13];
        const bool outermost = checks.depth == 0;
        if (outermost) WatchReport::Count(address, checks.watching);
        if (checks.depth++ == 0 && !checks.outerSeen)
            checks.outerSp = sp_, checks.outerCallerSp = callerSp, checks.outerSeen = true;
        active_ = checks.on;
        if (outermost && active_ && checks.freshStack) {
            u32 low = sp_ - GuestCallChecks::kFreshStackSpan, high = sp_;
            // Under a watch, only the part it leaves out as the routine's scratch.
            if (checks.watching) {
                low = std::max(low, checks.outerSp - GuestCallChecks::kFreshStackSpan);
                high = std::min(high, checks.outerCallerSp);
            }
            if (low < high && low < sp_) checks.freshStack(low, high);
        }
        convention_ = checks.nextSet ? checks.forNext : checks.forTest;
        checks.nextSet = false;
        if (!active_) return;
        serial_ = ++checks.serial;
        for (u32 n = 4; n <= 11; n++) {
            caller_[n - 4] = r[n];
            if (convention_.planted) r[n] = CalleeSavedMark(n, serial_);
            entry_[n - 4] = r[n];
        }
    }
    // The caller gets its own r4-r11 back (a double that calls guest code
    // keeps its caller's), but those the routine hands results in.
    ~CalleeSavedCheck() {
        GuestCallChecks& checks = CallChecks();
        if (--checks.depth == 0 && active_ && checks.leftStack)
            checks.leftStack(sp_ - GuestCallChecks::kFreshStackSpan, sp_);
        if (!active_) return;
        for (u32 n = 4; n <= 11; n++)
            if (convention_.kept >> n & 1) recomp.regs[n] = caller_[n - 4];
    }
    CalleeSavedCheck(const CalleeSavedCheck&) = delete;
    CalleeSavedCheck& operator=(const CalleeSavedCheck&) = delete;

    void Verify() const {
        if (!active_) return;
        const u32* r = recomp.regs;
        if (convention_.keepsSp && r[13] != sp_) Fail("SP", sp_, r[13]);
        for (u32 n = 4; n <= 11; n++)
            if ((convention_.kept >> n & 1) && r[n] != entry_[n - 4])
                Fail("r" + std::to_string(n), entry_[n - 4], r[n]);
    }

    // The routine left for somewhere other than its LR: a frame popped with one
    // word too many or too few hands PC a saved register.
    void NotBack(u32 lr) const {
        if (active_ && convention_.returns) Fail("PC", lr, recomp.nextPc);
    }

private:
    void Fail(const std::string& what, u32 expected, u32 found) const {
        std::string name = CallChecks().nameOf ? CallChecks().nameOf(address_) : std::string();
        char line[160];
        std::snprintf(line, sizeof line, "%s came back 0x%08X, went in 0x%08X", what.c_str(), found, expected);
        ADD_FAILURE() << "the routine at 0x" << std::hex << address_ << (name.empty() ? "" : " (" + name + ")")
                      << " broke the calling convention: " << line
                      << " (a routine whose contract keeps other registers says so: "
                         "ExpectsConvention(Convention::..., \"why\"))";
    }
    u32 address_;
    bool active_ = false;
    Convention convention_;
    u32 serial_ = 0, sp_ = 0;
    u32 caller_[8] = {}, entry_[8] = {};
};

// RecompCallAddress with the register check: r0-r3, the stack arguments and
// LR are in place; `callerSp` is the SP above the stack arguments (the
// current SP where there are none). Returns whether the routine came back to LR.
inline bool CheckedCallAddress(u32 address, u32 callerSp = 0) {
    const u32 lr = recomp.regs[14];
    CalleeSavedCheck check(address, callerSp ? callerSp : recomp.regs[13]);
#ifdef FEN_WIDTH_REPORT
    fen::detail::lastCallSite = {}; // a call of the fixture's own, not a routine's call site
#endif
    RecompCallAddress(address);
    const bool back = recomp.nextPc == lr;
    if (back)
        check.Verify();
    else
        check.NotBack(lr);
    return back;
}

// Runs `body` on a game fiber as translated code would run, with the calling
// thread as the main fiber; returns when `body` has finished. `onYield` runs on
// the main fiber every time the game fiber gives up its slice (the frame loop's
// part); it gets the number of slices so far.
class GameFiberRunner {
public:
    // A body that never finishes leaves its checked calls' records on its
    // fiber's stack; their count goes back to what it was, so that the test's
    // next call is an outermost one again.
    ~GameFiberRunner() {
        if (!done_) CallChecks().depth = depthAtStart_;
    }
    GameFiberRunner(const GameFiberRunner&) = delete;
    GameFiberRunner& operator=(const GameFiberRunner&) = delete;
    GameFiberRunner(std::function<void()> body) : body_(std::move(body)) {
        recomp.mainFiber = HostFiberConvertThread();
        record_ = new RecompFiber;
        record_->fiber = HostFiberCreate(0x10000, 0x1000000, &GameFiberRunner::Start, this);
        RecompMaps().all.push_back(record_);
        recomp.currentFiber = record_;
    }
    int Run(const std::function<void(int)>& onYield, int maxSlices = 100000) {
        int slices = 0;
        while (!done_ && slices < maxSlices) {
            HostFiberSwitch(recomp.currentFiber->fiber);
            if (done_) break;
            onYield(++slices);
        }
        return slices;
    }
    bool done() const { return done_; }

private:
    static void Start(void* self) {
        auto* runner = static_cast<GameFiberRunner*>(self);
        runner->body_();
        runner->done_ = true;
        for (;;) HostFiberSwitch(recomp.mainFiber);
    }
    std::function<void()> body_;
    RecompFiber* record_;
    bool done_ = false;
    int depthAtStart_ = CallChecks().depth;
};

// r0-r3 for a call from `args`. An argument register the call does not pass holds no earlier call's
// leftovers on a checked call: a routine that reads one as its own, or leaves its result unset, shows.
inline void PlaceCallArgs(u32* r, std::span<const u32> args) {
    size_t i = 0;
    for (; i < args.size(); i++) r[i] = args[i];
    if (CallChecks().on)
        for (; i < 4; i++) r[i] = UnpassedArgMark(static_cast<u32>(i));
}

// What a routine called by CallGuest left behind.
struct GuestCallResult {
    bool returned; // false: it never came back within the slice limit
    u32 r0, r1, n, z, c, v, nextPc;
    int slices = 0; // slices the call took
};

// Calls the routine at `address` the way game code does (a native registered in
// the current registry, else the interpreter until it returns) with r0-r3 from
// `args`, `stackArgs` placed at the SP as the fifth and later parameters, and LR
// = kTestReturn. A routine that halts or never returns
// ends the call after `maxSlices` slices of 64 cycles. `everySlice`, where
// given, plays the rest of the console between slices instead and grants the
// next slice itself. With CallChecks() on, the call is a checked one.
inline GuestCallResult CallGuest(TestConsole& nds, u32 address, std::initializer_list<u32> args,
                                 std::initializer_list<u32> stackArgs = {}, int maxSlices = 10000,
                                 const std::function<void(int)>& everySlice = {}) {
    AttachWithoutBinding(nds);
    GuestCallResult out{};
    GameFiberRunner game([&] {
        u32* r = recomp.regs;
        PlaceCallArgs(r, std::span<const u32>(args.begin(), args.size()));
        const u32 callerSp = r[13];
        r[13] -= static_cast<u32>((4 * stackArgs.size() + 7) & ~size_t{7});
        u32 at = r[13];
        StoreAuthor() = kFixtureStores;
        for (u32 word : stackArgs) RecompWrite32(at, word), at += 4;
        StoreAuthor() = 0;
        r[14] = kTestReturn;
        CheckedCallAddress(address, callerSp);
        out = {true, r[0], r[1], recomp.N, recomp.Z, recomp.C, recomp.V, recomp.nextPc};
    });
    const int slices =
        everySlice ? game.Run(everySlice, maxSlices) : game.Run([&](int) { nds.arm9Target += 64; }, maxSlices);
    out.slices = slices;
    return out;
}

// Installs `rows` as the registry the next lookups use.
inline void InstallRegistry(std::span<const RegistryEntry> rows) {
    RecompUseRegistryTable(rows);
    RecompBuildRegistry();
}

// Every test starts and ends with a clean runtime.
class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecompShutdown();
        nds = std::make_unique<TestConsole>();
    }
    void TearDown() override {
        RecompShutdown();
        RecompUseRegistryTable({});
    }
    std::unique_ptr<TestConsole> nds;
};

// Runs fn(r) as a routine body runs: on its own copy of the ARM9's registers,
// flags and clock, written back afterwards. For tests that call a body's
// helpers, or the kit's operations that take `r`, directly. A fn that calls
// or leaves returns fen::Flow; InBody then returns true when it has left.
template <typename Fn>
auto InBody(Fn&& fn) {
    fen::Block block;
    fen::RegsIn(block.regs);
    if constexpr (std::is_void_v<decltype(fn(block.regs))>) {
        fn(block.regs);
        fen::RegsOut(block.regs);
    } else if constexpr (std::is_same_v<decltype(fn(block.regs)), fen::Flow>) {
        const fen::Flow flow = fn(block.regs);
        fen::detail::EndRegs(block.regs);
        return flow == fen::Flow::Left;
    } else {
        auto result = fn(block.regs);
        fen::RegsOut(block.regs);
        return result;
    }
}

} // namespace fentest
