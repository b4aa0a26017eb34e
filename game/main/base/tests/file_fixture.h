// The file layer's tests (files, message queues, overlay groups, packs and the
// DMA service): a GameTest whose logging doubles answer from a script or run an
// action, a bump allocator standing in for the game heap, and the ROM file
// system as the file layer sees it.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"
#include "game/tests/fixture/guest_string.h"

namespace filetest {

using namespace fentest;

using Event = fentest::Call;

// State shared between the doubles (plain functions) and the running test;
// the calls themselves go to the shared call log.
struct Doubles {
    std::vector<Event>& events = callLog.calls;
    // Results a double returns, in order; a double with no script left leaves r0 as it came.
    std::map<u32, std::deque<u32>> script;
    std::map<u32, std::function<void(u32*)>> actions; // run before the result is set
    u32 heapNext = 0;
    u32 Count(u32 address) const { return callLog.Count(address); }
    std::vector<Event> Of(u32 address) const { return callLog.To(address); }
    std::vector<u32> Order() const { return callLog.Order(); }
    void Reset() {
        events.clear();
        script.clear();
        actions.clear();
        heapNext = 0;
    }
};
inline Doubles doubles;

// What a logging double does after the record: runs the address's action,
// then answers r0 from its script (r0 unchanged when there is none).
inline void Answer(u32 address, u32* r) {
    if (auto a = doubles.actions.find(address); a != doubles.actions.end()) a->second(r);
    if (auto s = doubles.script.find(address); s != doubles.script.end() && !s->second.empty()) {
        r[0] = s->second.front();
        s->second.pop_front();
    }
}
// A logging double's whole work, for doubles of a test's own that log too:
// the record, the action and script, the return to LR.
inline void Logged(u32 address) {
    u32* r = recomp.regs;
    LogCall(address);
    Answer(address, r);
    recomp.nextPc = r[14];
}

// MemAlloc(size, kind) and HeapAlloc(heap, size, kind): word-aligned blocks from a bump pointer.
inline void BumpAlloc(u32 size) {
    u32* r = recomp.regs;
    r[0] = doubles.heapNext;
    doubles.heapNext += (size + 3) & ~3u;
}

// StrPrintFormat(dst, format, ...) for the formats these tests plant: "%s"
// and "%d" conversions and literal text; returns the length written.
inline void PrintFormat() {
    u32* r = recomp.regs;
    u32 dst = r[0], fmt = r[1], arg = 0, out = 0;
    const auto next = [&]() -> u32 { const u32 i = arg++; return i < 2 ? r[2 + i] : RecompRead32(r[13] + 4 * (i - 2)); };
    for (u32 c; (c = RecompRead8(fmt)) != 0; fmt++) {
        if (c == '%' && RecompRead8(fmt + 1) == 's') {
            for (u32 s = next(), b; (b = RecompRead8(s)) != 0; s++) RecompWrite8(dst + out++, b);
            fmt++;
        } else if (c == '%' && RecompRead8(fmt + 1) == 'd') {
            for (char ch : std::to_string(static_cast<s32>(next()))) RecompWrite8(dst + out++, static_cast<u8>(ch));
            fmt++;
        } else {
            RecompWrite8(dst + out++, c);
        }
    }
    RecompWrite8(dst + out, 0);
    r[0] = out;
    recomp.nextPc = r[14];
}

// The ROM file system as the file layer sees it through FsFileOpen, FsFileRead,
// FsFileSeek and FsFileClose: files by path at offsets of a notional game image.
struct HostFile {
    std::string path;
    std::vector<u8> data;
    u32 start;
};
struct HostFileSystem {
    std::vector<HostFile> files;
    std::vector<u32> reads; // byte counts asked of FsFileRead
    u32 opens = 0, failedOpens = 0;
    const HostFile* At(u32 start) const {
        for (const HostFile& f : files)
            if (f.start == start) return &f;
        return nullptr;
    }
};
inline HostFileSystem fs;

// FsFile words: +36 start, +40 end, +44 position.
inline void FsOpenDouble() {
    u32* r = recomp.regs;
    const std::string path = GuestString(r[1]);
    const u32 file = r[0];
    r[0] = 0;
    fs.opens++;
    for (const HostFile& f : fs.files) {
        if (f.path != path) continue;
        RecompWrite32(file + 36, f.start);
        RecompWrite32(file + 40, f.start + static_cast<u32>(f.data.size()));
        RecompWrite32(file + 44, f.start);
        r[0] = 1;
    }
    fs.failedOpens += r[0] == 0;
    recomp.nextPc = r[14];
}
inline void FsReadDouble() {
    u32* r = recomp.regs;
    fs.reads.push_back(r[2]);
    const u32 pos = RecompRead32(r[0] + 44), end = RecompRead32(r[0] + 40), start = RecompRead32(r[0] + 36);
    const HostFile* f = fs.At(start);
    const u32 n = std::min(r[2], end - pos);
    for (u32 i = 0; f && i < n; i++) RecompWrite8(r[1] + i, f->data[pos - start + i]);
    RecompWrite32(r[0] + 44, pos + n);
    r[0] = n;
    recomp.nextPc = r[14];
}
inline void FsSeekDouble() {
    u32* r = recomp.regs;
    const u32 start = RecompRead32(r[0] + 36), end = RecompRead32(r[0] + 40), pos = RecompRead32(r[0] + 44);
    if (r[2] > 2) {
        r[0] = 0;
    } else {
        const s64 base = r[2] == 0 ? start : r[2] == 1 ? pos : end;
        const s64 to = std::clamp<s64>(base + static_cast<s32>(r[1]), start, end);
        RecompWrite32(r[0] + 44, static_cast<u32>(to));
        r[0] = 1;
    }
    recomp.nextPc = r[14];
}
inline void ReturnOne() {
    recomp.regs[0] = 1;
    recomp.nextPc = recomp.regs[14];
}
// Byte i of a test file: a pattern that tells offsets apart.
inline std::vector<u8> Pattern(u32 n, u32 seed) {
    std::vector<u8> v(n);
    for (u32 i = 0; i < n; i++) v[i] = static_cast<u8>((i * 7 + seed) % 251);
    return v;
}

class FileTest : public GameTest {
protected:
    static constexpr u32 kHeap = 0x02300000;

    void SetUp() override {
        GameTest::SetUp();
        doubles.Reset();
        doubles.heapNext = kHeap;
        // The string routines' word-at-a-time zero-byte test: addend and mask.
        for (u32 pool : {0x02089754u, 0x02089938u}) {
            Plant32(pool, 0xFEFEFEFF);
            Plant32(pool + 4, 0x80808080);
        }
    }
    template <u32 Address>
    void Log() {
        Spy(Address, [](u32* r) { Answer(Address, r); });
    }
    void Script(u32 address, std::initializer_list<u32> results) { doubles.script[address] = results; }
    void Act(u32 address, std::function<void(u32*)> action) { doubles.actions[address] = std::move(action); }
    // A bump allocator at MemAlloc (r0 = size) and HeapAlloc (r1 = size); MemFree only logs.
    void HeapDoubles() {
        Log<MemAlloc_routine.address>();
        Act(MemAlloc_routine.address, [](u32* r) { BumpAlloc(r[0]); });
        Log<HeapAlloc_routine.address>();
        Act(HeapAlloc_routine.address, [](u32* r) { BumpAlloc(r[1]); });
        Log<MemFree_routine.address>();
    }
    // FsFile doubles over `fs`; files go at 2 MiB steps of the notional image.
    void FileSystemDoubles() {
        fs = HostFileSystem{};
        Log<FsFileInit_routine.address>();
        Double(FsFileOpen_routine.address, FsOpenDouble);
        Double(FsFileRead_routine.address, FsReadDouble);
        Double(FsFileSeek_routine.address, FsSeekDouble);
        Double(FsFileClose_routine.address, ReturnOne);
    }
    void AddFile(const std::string& path, std::vector<u8> data) {
        const u32 start = 0x200000 * static_cast<u32>(fs.files.size() + 1);
        fs.files.push_back({path, std::move(data), start});
    }
};

} // namespace filetest
