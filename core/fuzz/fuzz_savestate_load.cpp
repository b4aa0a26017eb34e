// A savestate of a running console, changed by the input, loaded into a
// console, which then runs two frames. A refused state must leave the console
// exactly as it was. One console serves every input: loading the unchanged
// state of a freshly booted console puts it back between inputs (booting one
// for each input would cost more than the rest together).
//
// Input: records of (section, mode, 16-bit offset, length, bytes) that
// overwrite the state: section picks one of the state's sections by order
// (one past the last picks the whole buffer), mode bit 0 counts the offset
// back from the section's end, mode bit 1 cuts the state after the bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    Bytes rom = SmallRom();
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
    Bytes state = base.state;
    const u32 count = u32(base.sections.size());
    for (size_t at = 0; at + 5 <= size;) {
        const u32 section = data[at] % (count + 1);
        const u8 mode = data[at + 1];
        const u32 offset = data[at + 2] | data[at + 3] << 8;
        const size_t length = std::min<size_t>(data[at + 4], size - at - 5);
        const u8* bytes = data + at + 5;
        at += 5 + length;

        u64 start = 0, end = state.size();
        if (section < count) {
            start = base.sections[section].first;
            end = std::min<u64>(start + base.sections[section].second, state.size());
        }
        u64 pos = (mode & 1) ? (end > offset ? end - 1 - offset : start) : start + offset;
        if (pos > state.size()) pos = state.size();
        const size_t n = std::min<u64>(length, state.size() - pos);
        std::memcpy(state.data() + pos, bytes, n);
        if (mode & 2) state.resize(pos + n);
    }

    static const std::unique_ptr<NDS> nds = BootRom(base.rom);
    static Bytes before = Save(*nds);
    Savestate s;
    SavestateOpen(&s, state.data(), u32(state.size()), false);
    const bool loaded = !s.error && nds->DoSavestate(&s) && !s.error;
    if (!loaded && Save(*nds) != before) {
        std::fprintf(stderr, "a refused savestate changed the console\n");
        std::abort();
    }
    nds->RunFrame();
    nds->RunFrame();
    SavestateOpen(&s, before.data(), u32(before.size()), false);
    if (!nds->DoSavestate(&s) || s.error) {
        std::fprintf(stderr, "the console's own savestate was refused\n");
        std::abort();
    }
    return 0;
}
