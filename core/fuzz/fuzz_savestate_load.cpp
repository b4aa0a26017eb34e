// A savestate of a running console, changed by the input, loaded into a
// console, which then runs two frames. A refused state must leave the console
// exactly as it was. One console serves every input: loading the unchanged
// state of a freshly booted console puts it back between inputs (booting one
// for each input would cost more than the rest together).
//
// The console runs the game's smallest image, whose CPUs wait for an interrupt:
// the two frames cost what the loaded state makes them do, not a million
// cycles of busy loops. Each input changes one working copy of the state in
// place, undone after it, and the console's own saves go into a buffer kept
// for the run: a state is 19 MiB, and copies of it were most of every input.
//
// Input: records of (section, mode, 16-bit offset, length, bytes) that
// overwrite the state: section picks one of the state's sections by order
// (one past the last picks the whole buffer), mode bit 0 counts the offset
// back from the section's end, mode bit 1 cuts the state after the bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/fuzz/fuzz_common.h"
#include "core/nds.h"
#include "core/savestate.h"

using namespace fenfuzz;
using namespace Tessarin;

namespace {

Bytes Save(NDS& nds) {
    Savestate s;
    SavestateCreate(&s, 0x1400000);
    nds.DoSavestate(&s);
    Bytes out(s.buffer, s.buffer + s.position);
    bool ok = !s.error;
    SavestateDestroy(&s);
    if (!ok) {
        std::fprintf(stderr, "saving the console failed\n");
        std::abort();
    }
    return out;
}

struct Baseline {
    Bytes rom = GameRom();
    Bytes state;
    std::vector<std::pair<u32, u32>> sections; // start, length

    Baseline() {
        auto nds = BootRom(rom);
        nds->RunFrame();
        state = Save(*nds);
        for (u32 at = 16; at + 16 <= state.size();) {
            u32 length;
            std::memcpy(&length, &state[at + 4], 4);
            if (length < 16) break;
            sections.emplace_back(at, length);
            at += length;
        }
    }
};

const Baseline& Base() {
    static const Baseline base;
    return base;
}

// Whether the console saves exactly `expected`.
bool SavesAs(NDS& nds, const Bytes& expected) {
    static Bytes buffer;
    buffer.resize(expected.size());
    Savestate s;
    SavestateOpen(&s, buffer.data(), u32(buffer.size()), true);
    nds.DoSavestate(&s);
    return !s.error && s.position == expected.size() && buffer == expected;
}

Bytes Record(u8 section, u8 mode, u16 offset, const Bytes& bytes) {
    Bytes r{section, mode, u8(offset), u8(offset >> 8), u8(bytes.size())};
    r.insert(r.end(), bytes.begin(), bytes.end());
    return r;
}

} // namespace

void fenfuzz::WriteSeeds(const std::string& dir) {
    const Baseline& base = Base();
    WriteSeed(dir, "unchanged", {});
    // One small change per section, at its start and at its end.
    for (u32 i = 0; i < base.sections.size(); i++) {
        Bytes head = Record(u8(i), 0, 16, {0x01});
        Bytes tail = Record(u8(i), 1, 3, {0xFF, 0x7F});
        head.insert(head.end(), tail.begin(), tail.end());
        WriteSeed(dir, "section" + std::to_string(i), head);
    }
    WriteSeed(dir, "cut", Record(u8(base.sections.size()), 2, 40, {}));
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    const Baseline& base = Base();
    static Bytes state = base.state;
    std::vector<std::pair<size_t, size_t>> changed; // put back from the baseline after the input
    size_t length = state.size();
    const u32 count = u32(base.sections.size());
    for (size_t at = 0; at + 5 <= size;) {
        const u32 section = data[at] % (count + 1);
        const u8 mode = data[at + 1];
        const u32 offset = data[at + 2] | data[at + 3] << 8;
        const size_t bytes = std::min<size_t>(data[at + 4], size - at - 5);
        const u8* from = data + at + 5;
        at += 5 + bytes;

        u64 start = 0, end = length;
        if (section < count) {
            start = base.sections[section].first;
            end = std::min<u64>(start + base.sections[section].second, length);
        }
        u64 pos = (mode & 1) ? (end > offset ? end - 1 - offset : start) : start + offset;
        if (pos > length) pos = length;
        const size_t n = std::min<u64>(bytes, length - pos);
        std::memcpy(state.data() + pos, from, n);
        changed.emplace_back(pos, n);
        if (mode & 2) length = pos + n;
    }

    static const std::unique_ptr<NDS> nds = BootRom(base.rom);
    static Bytes before = Save(*nds);
    Savestate s;
    // A header refused by the open never reaches the console.
    const bool opened = SavestateOpen(&s, state.data(), u32(length), false);
    const bool loaded = opened && nds->DoSavestate(&s) && !s.error;
    for (const auto& [pos, n] : changed) std::memcpy(state.data() + pos, base.state.data() + pos, n);
    if (opened && !loaded && !SavesAs(*nds, before)) {
        std::fprintf(stderr, "a refused savestate changed the console\n");
        std::abort();
    }
    nds->RunFrame();
    nds->RunFrame();
    // The console's own state, known good: loaded without the copy that a
    // refusal would be undone from.
    SavestateOpen(&s, before.data(), u32(before.size()), false);
    if (!nds->DoSavestateSections(&s) || s.error) {
        std::fprintf(stderr, "the console's own savestate was refused\n");
        std::abort();
    }
    return 0;
}
