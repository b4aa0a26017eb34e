// The savestate object (placeholder bodies).
#include "core/savestate.h"

namespace Tessarin {

void SavestateInit(Savestate* s, bool saving) { *s = Savestate{}; s->saving = saving; }
bool SavestateCreate(Savestate*, u32) { return false; }
bool SavestateOpen(Savestate*, u8*, u32, bool) { return false; }
void SavestateWriteHeader(Savestate*) {}
void SavestateSection(Savestate*, const char*) {}
u32 SavestateFindSection(Savestate*, const char*) { return kNoSection; }
void SavestateBytes(Savestate*, void*, u32) {}
void SavestateBool8(Savestate*, bool&) {}
void SavestateBool32(Savestate*, bool&) {}
void SavestateCloseSection(Savestate*) {}
void SavestateWriteLength(Savestate*) {}
void SavestateFinish(Savestate*) {}
bool SavestateGrow(Savestate*, u32) { return false; }
void SavestateDestroy(Savestate*) {}

} // namespace Tessarin
