// The savestate object: walks one buffer that holds the whole core state.
// Every stateful component has one routine that writes or reads its fields
// through it, inside sections opened by a four-character tag, so one routine
// serves both directions.
#pragma once

#include "core/types.h"

namespace Tessarin {

constexpr u16 kSavestateMajor = 14;
constexpr u16 kSavestateMinor = 0;
constexpr u32 kNoSection = 0xFFFFFFFF;

struct Savestate {
    bool error = false;
    bool saving = false;
    u32 sectionOffset = kNoSection;
    u8* buffer = nullptr;
    u32 position = 0;
    u32 length = 0;
    bool ownsBuffer = false;
    bool finished = false;
    // Large memory blocks (SavestateBlock): a load with `deferBlocks` only
    // notes where each one's bytes lie and copies them in SavestateCopyBlocks,
    // once the whole state is known good; with `skipBlocks` they are neither
    // written nor read. A console's undo copy needs none of them then.
    bool deferBlocks = false;
    bool skipBlocks = false;
    struct DeferredBlock {
        void* to;
        u32 from;
        u32 count;
    };
    DeferredBlock deferred[4] = {};
    u32 deferredCount = 0;

    template <typename T>
    void Var(T& value) {
        SavestateBytes(this, &value, sizeof(T));
    }

    friend void SavestateBytes(Savestate* state, void* data, u32 count);
};

void SavestateInit(Savestate* state, bool saving);
// Saving into an owned buffer of `size` bytes; writes the header.
bool SavestateCreate(Savestate* state, u32 size);
// Over a caller's buffer: writes the header when saving, checks it when loading.
// Starts a savestate made by SavestateCreate over, in the buffer it has.
void SavestateRestart(Savestate* state);
bool SavestateOpen(Savestate* state, u8* buffer, u32 length, bool saving);
void SavestateWriteHeader(Savestate* state);
void SavestateSection(Savestate* state, const char* tag);
u32 SavestateFindSection(Savestate* state, const char* tag);
void SavestateBytes(Savestate* state, void* data, u32 count);
// A large memory block: SavestateBytes, but deferred or skipped as the
// savestate's flags say.
void SavestateBlock(Savestate* state, void* data, u32 count);
// Copies the deferred blocks of a load into place and forgets them.
void SavestateCopyBlocks(Savestate* state);
void SavestateBool8(Savestate* state, bool& value);
void SavestateBool32(Savestate* state, bool& value);
void SavestateCloseSection(Savestate* state);
void SavestateWriteLength(Savestate* state);
void SavestateFinish(Savestate* state);
bool SavestateGrow(Savestate* state, u32 newLength);
void SavestateDestroy(Savestate* state);

// A loaded field checked by its component: when `valid` is false on a load
// that has not failed yet, logs "savestate: <what> out of range. cannot load."
// and sets the error flag, which refuses the whole state. Answers `valid`.
bool SavestateCheck(Savestate* state, bool valid, const char* what);

// A component's identity (a cartridge's kind and checksum): saving writes it;
// loading reads it and answers whether it matches, stopping at the first
// difference, so a state is never loaded into a different cartridge.
bool SavestateSameIdentity(Savestate* state, u32 kind, u32 checksum);

} // namespace Tessarin
