// The kit's cold paths: one copy of the write-back and reload for every block
// of the translated code, and the divert after a call.
#include "runtime/kit.h"

#ifdef FEN_WIDTH_REPORT
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#endif

namespace fen::detail {

u32 PackFlagsOf(u32 fa, u32 fb, u8 flagKind, bool fc, bool fv) {
    Block b{};
    b.fa = fa, b.fb = fb, b.flagKind = flagKind, b.fc = fc, b.fv = fv;
    return PackFlags(b);
}

// RegsOut and RegsIn on a block made from the copy around the yield: the
// registers the body wrote are written back.
void SyncedYield(ColdCopy& c) {
    Block b{};
    for (u32 i = 0; i < 15; i++) {
        const bool changed = c.changed >> i & 1;
        b.regs[i] = changed ? c.regs[i] : recomp.regs[i];
        b.regs[kSyncedRegs + i] = changed ? ~c.regs[i] : b.regs[i];
    }
    b.fa = c.fa, b.fb = c.fb, b.flagKind = c.flagKind, b.fc = c.fc, b.fv = c.fv;
    b.syncedFlags = ~PackFlags(b);
    b.clock = c.clock;
    RegsOut(b.regs);
    ColdYield();
    RegsIn(b.regs);
    for (u32 i = 0; i < 15; i++) c.regs[i] = b.regs[i];
    c.fa = b.fa;
    c.clock = b.clock, c.limit = b.limit, c.pages = b.pages;
}

u64 ColdDivert(u32 entryLr, u32 entrySp) {
    RecompDivert(entryLr, entrySp);
    return *recomp.timestamp;
}

} // namespace fen::detail

#ifdef FEN_WIDTH_REPORT
namespace fen::detail {
// One line per site at exit, appended to the file FEN_WIDTH_REPORT names:
// file:line:column kind count bits, bits the alternatives that would ever
// have given another result (scripts/width-report.py reads it).
namespace {
enum : u32 { kRan = 1, kW8 = 2, kW16 = 4, kW32 = 8, kSign = 16 };
struct SiteKey {
    const char* file;
    u32 line, column;
    Access kind;
    bool operator==(const SiteKey&) const = default;
};
struct SiteHash {
    std::size_t operator()(const SiteKey& k) const {
        return std::hash<const void*>()(k.file) ^ (std::size_t(k.line) << 20 | k.column << 4 | u32(k.kind));
    }
};
struct SiteSeen {
    u64 count = 0;
    u32 bits = 0;
};
class WidthReport {
public:
    static WidthReport& Get() {
        static WidthReport report;
        return report;
    }
    const char* path = std::getenv("FEN_WIDTH_REPORT");
    std::unordered_map<SiteKey, SiteSeen, SiteHash> sites;
    ~WidthReport() {
        if (!path) return;
        static constexpr const char* kNames[] = {"Ld8", "Ld16", "Ld32", "LdS8", "LdS16",
                                                 "St8", "St16", "St32", "Asr",  "Lsr"};
        if (FILE* f = std::fopen(path, "a")) {
            for (const auto& [k, s] : sites)
                std::fprintf(f, "%s:%u:%u %s %llu %u\n", k.file, k.line, k.column, kNames[u32(k.kind)],
                             static_cast<unsigned long long>(s.count), s.bits);
            std::fclose(f);
        }
    }
};

u32 LoadAs(Access kind, u32 word, u32 a) {
    const u32 byte = word >> (a & 3) * 8 & 0xFF, half = word >> (a & 2) * 8 & 0xFFFF;
    switch (kind) {
    case Access::Ld8: return byte;
    case Access::Ld16: return half;
    case Access::LdS8: return static_cast<u32>(static_cast<s32>(static_cast<s8>(byte)));
    case Access::LdS16: return static_cast<u32>(static_cast<s32>(static_cast<s16>(half)));
    default: return alu::Ror(word, (a & 3) * 8);
    }
}
u32 StoreAs(Access kind, u32 word, u32 a, u32 v) {
    switch (kind) {
    case Access::St8: return (word & ~(0xFFu << (a & 3) * 8)) | (v & 0xFF) << (a & 3) * 8;
    case Access::St16: return (word & ~(0xFFFFu << (a & 2) * 8)) | (v & 0xFFFF) << (a & 2) * 8;
    default: return v;
    }
}
} // namespace

void NoteAccess(Access kind, const std::source_location& site, u32* r, u32 a, u32 v) {
    WidthReport& report = WidthReport::Get();
    if (!report.path) return;
    SiteSeen& seen = report.sites[{site.file_name(), site.line(), site.column(), kind}];
    seen.count++;
    seen.bits |= kRan;
    if (kind == Access::Asr || kind == Access::Lsr) {
        if (alu::ShiftValue<alu::Shift_ASR>(v, a) != alu::ShiftValue<alu::Shift_LSR>(v, a)) seen.bits |= kSign;
        return;
    }
    u32 word;
    if (const std::uintptr_t base = FastBase<false>(Of(r).pages, a)) {
        std::memcpy(&word, reinterpret_cast<const void*>(base + (a & ~3u)), 4);
    } else {
        // I/O and the GBA slot: the device sees every width, so the site is
        // never listed.
        if (a >> 24 == 0x04 || a >> 24 >= 0x08) {
            seen.bits |= kW8 | kW16 | kW32 | kSign;
            return;
        }
        const u64 clock = *recomp.timestamp; // a look, not an access: no time
        word = RecompRead32(a);
        *recomp.timestamp = clock;
    }
    struct Alt {
        Access kind;
        u32 bit;
    };
    auto differs = [&](Access alt) {
        return kind >= Access::St8 ? StoreAs(kind, word, a, v) != StoreAs(alt, word, a, v)
                                   : LoadAs(kind, word, a) != LoadAs(alt, word, a);
    };
    static constexpr Alt kAlts[][3] = {
        {{Access::Ld16, kW16}, {Access::LdS8, kSign}, {Access::Ld8, 0}},    // Ld8
        {{Access::Ld32, kW32}, {Access::Ld8, kW8}, {Access::LdS16, kSign}}, // Ld16
        {{Access::Ld16, kW16}, {Access::Ld32, 0}, {Access::Ld32, 0}},       // Ld32
        {{Access::LdS16, kW16}, {Access::Ld8, kSign}, {Access::LdS8, 0}},   // LdS8
        {{Access::LdS8, kW8}, {Access::Ld16, kSign}, {Access::LdS16, 0}},   // LdS16
        {{Access::St16, kW16}, {Access::St8, 0}, {Access::St8, 0}},         // St8
        {{Access::St32, kW32}, {Access::St8, kW8}, {Access::St16, 0}},      // St16
        {{Access::St16, kW16}, {Access::St32, 0}, {Access::St32, 0}},       // St32
    };
    for (const Alt& alt : kAlts[u32(kind)])
        if (alt.bit && differs(alt.kind)) seen.bits |= alt.bit;
}
} // namespace fen::detail
#endif
