// The kit's cold paths: one copy of the write-back and reload for every block
// and call site of the translated code.
#include "runtime/kit.h"

namespace fen::detail {
namespace {

// RegsOut and RegsIn on a block made from the copy: the registers the body
// wrote are written back.
template <typename Op>
void Synced(ColdCopy& c, Op op) {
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
    op();
    RegsIn(b.regs);
    for (u32 i = 0; i < 15; i++) c.regs[i] = b.regs[i];
    c.fa = b.fa;
    c.clock = b.clock, c.limit = b.limit, c.pages = b.pages;
}

} // namespace

void SyncedYield(ColdCopy& c) {
    Synced(c, [] { ColdYield(); });
}

void SyncedDivert(ColdCopy& c, const Frame& f) {
    Synced(c, [&] { RecompDivert(f.entryLr, f.entrySp); });
}

} // namespace fen::detail
