// The kit's cold paths: one copy of the write-back and reload for every block
// of the translated code, and the divert after a call.
#include "runtime/kit.h"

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
