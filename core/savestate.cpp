// The savestate object: header, sections and the byte walk in both directions.
#include "core/savestate.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/platform.h"

namespace Tessarin {

namespace {

constexpr u32 kHeaderSize = 16;
constexpr u32 kSectionHeaderSize = 16;
constexpr char kMagic[4] = {'T', 'E', 'S', 'S'};

bool Halted(const Savestate* s) { return s->error || s->finished; }

// Patch the length of the open section, if any.
void PatchOpenSection(Savestate* s) {
    if (s->sectionOffset == kNoSection) return;
    StoreLE<u32>(s->buffer + s->sectionOffset + 4, s->position - s->sectionOffset);
}

} // namespace

void SavestateInit(Savestate* s, bool saving) {
    *s = Savestate{};
    s->saving = saving;
}

bool SavestateCreate(Savestate* s, u32 size) {
    SavestateInit(s, true);
    if (size < kHeaderSize) size = kHeaderSize;
    s->buffer = static_cast<u8*>(std::calloc(size, 1));
    if (!s->buffer) {
        PlatformLog(LogError, "savestate: failed to allocate %d bytes\n", static_cast<int>(size));
        s->error = true;
        return false;
    }
    s->length = size;
    s->ownsBuffer = true;
    SavestateWriteHeader(s);
    return !s->error;
}

void SavestateRestart(Savestate* s) {
    u8* const buffer = s->buffer;
    const u32 length = s->length;
    SavestateInit(s, true);
    s->buffer = buffer;
    s->length = length;
    s->ownsBuffer = true;
    SavestateWriteHeader(s);
}

bool SavestateOpen(Savestate* s, u8* buffer, u32 length, bool saving) {
    SavestateInit(s, saving);
    s->buffer = buffer;
    s->length = length;
    if (saving) {
        SavestateWriteHeader(s);
        return !s->error;
    }

    if (length < kHeaderSize) {
        PlatformLog(LogError, "savestate: %u-byte read would exceed %u-byte savestate buffer\n", kHeaderSize, length);
        s->error = true;
        return false;
    }
    u32 magic = LoadLE<u32>(buffer);
    u32 expected = LoadLE<u32>(reinterpret_cast<const u8*>(kMagic));
    if (magic != expected) {
        PlatformLog(LogError, "savestate: expected magic number %#08x (%s), got %#08x\n", expected, "TESS", magic);
        s->error = true;
        return false;
    }
    u16 major = LoadLE<u16>(buffer + 4);
    if (major != kSavestateMajor) {
        PlatformLog(LogError, "savestate: bad version major %d, expecting %d\n", major, kSavestateMajor);
        s->error = true;
        return false;
    }
    u16 minor = LoadLE<u16>(buffer + 6);
    if (minor > kSavestateMinor) {
        PlatformLog(LogError, "savestate: state from the future, %d > %d\n", minor, kSavestateMinor);
        s->error = true;
        return false;
    }
    u32 stored = LoadLE<u32>(buffer + 8);
    if (stored != length) {
        PlatformLog(LogError, "savestate: expected a length of %d, got %d\n", static_cast<int>(length),
                    static_cast<int>(stored));
        s->error = true;
        return false;
    }
    s->position = kHeaderSize;
    return true;
}

void SavestateWriteHeader(Savestate* s) {
    u8 header[kHeaderSize] = {};
    std::memcpy(header, kMagic, 4);
    u16 major = kSavestateMajor, minor = kSavestateMinor;
    std::memcpy(header + 4, &major, 2);
    std::memcpy(header + 6, &minor, 2);
    s->position = 0;
    SavestateBytes(s, header, kHeaderSize);
}

void SavestateSection(Savestate* s, const char* tag) {
    if (Halted(s)) return;
    if (s->saving) {
        PatchOpenSection(s);
        u32 start = s->position;
        u8 header[kSectionHeaderSize] = {};
        std::memcpy(header, tag, 4);
        SavestateBytes(s, header, kSectionHeaderSize);
        if (!s->error) s->sectionOffset = start;
        return;
    }
    u32 data = SavestateFindSection(s, tag);
    if (data == kNoSection) {
        s->error = true;
        return;
    }
    s->sectionOffset = data - kSectionHeaderSize;
    s->position = data;
}

u32 SavestateFindSection(Savestate* s, const char* tag) {
    if (s->length > kHeaderSize) {
        u32 offset = kHeaderSize;
        // A section shorter than its own header would never move the walk on;
        // such a buffer is corrupt, so the search ends there.
        while (offset <= s->length - 4) {
            if (std::memcmp(s->buffer + offset, tag, 4) == 0) {
                if (offset + kSectionHeaderSize <= s->length) return offset + kSectionHeaderSize;
                break;
            }
            if (offset + 8 > s->length) break;
            u32 len = LoadLE<u32>(s->buffer + offset + 4);
            if (len < kSectionHeaderSize || len > s->length - offset) break;
            offset += len;
        }
    }
    PlatformLog(LogError, "savestate: section %.4s not found. blarg\n", tag);
    return kNoSection;
}

void SavestateBytes(Savestate* s, void* data, u32 count) {
    if (Halted(s)) return;
    if (static_cast<u64>(s->position) + count > s->length) {
        if (!s->saving) {
            PlatformLog(LogError, "savestate: %u-byte read would exceed %u-byte savestate buffer\n", count,
                        s->length);
            s->error = true;
            return;
        }
        PlatformLog(LogWarn, "savestate: %u-byte write would exceed %u-byte savestate buffer\n", count, s->length);
        if (!s->ownsBuffer) {
            PlatformLog(LogError, "savestate: Failed to write %d bytes to savestate\n", static_cast<int>(count));
            s->error = true;
            return;
        }
        u64 grown = static_cast<u64>(count) + 2ull * s->length;
        if (grown > 0xFFFFFFFFull || !SavestateGrow(s, static_cast<u32>(grown))) {
            PlatformLog(LogError, "savestate: Failed to write %d bytes to savestate\n", static_cast<int>(count));
            s->error = true;
            return;
        }
    }
    if (s->saving)
        std::memcpy(s->buffer + s->position, data, count);
    else
        std::memcpy(data, s->buffer + s->position, count);
    s->position += count;
}

void SavestateBlock(Savestate* s, void* data, u32 count) {
    if (s->skipBlocks || Halted(s)) return;
    if (s->saving || !s->deferBlocks || static_cast<u64>(s->position) + count > s->length) {
        SavestateBytes(s, data, count);
        return;
    }
    if (s->deferredCount == std::size(s->deferred)) {
        // Copied now, a block would escape the undo that leaves blocks out.
        PlatformLog(LogError, "savestate: more memory blocks than a load can hold back\n");
        s->error = true;
        return;
    }
    s->deferred[s->deferredCount++] = {data, s->position, count};
    s->position += count;
}

void SavestateCopyBlocks(Savestate* s) {
    for (u32 i = 0; i < s->deferredCount; i++)
        std::memcpy(s->deferred[i].to, s->buffer + s->deferred[i].from, s->deferred[i].count);
    s->deferredCount = 0;
}

void SavestateBool8(Savestate* s, bool& value) {
    u8 v = value ? 1 : 0;
    SavestateBytes(s, &v, 1);
    if (!s->saving && !s->error) value = v != 0;
}

void SavestateBool32(Savestate* s, bool& value) {
    u32 v = value ? 1 : 0;
    SavestateBytes(s, &v, 4);
    if (!s->saving && !s->error) value = v != 0;
}

void SavestateCloseSection(Savestate* s) {
    if (Halted(s) || !s->saving) return;
    PatchOpenSection(s);
    s->sectionOffset = kNoSection;
}

void SavestateWriteLength(Savestate* s) {
    if (s->buffer && s->length >= kHeaderSize) StoreLE<u32>(s->buffer + 8, s->position);
}

void SavestateFinish(Savestate* s) {
    if (Halted(s)) return;
    if (s->saving) {
        PatchOpenSection(s);
        s->sectionOffset = kNoSection;
        SavestateWriteLength(s);
    }
    s->finished = true;
}

bool SavestateGrow(Savestate* s, u32 newLength) {
    if (!s->ownsBuffer) {
        PlatformLog(LogError, "savestate: Buffer is externally-owned, cannot resize it\n");
        return false;
    }
    u8* grown = static_cast<u8*>(std::realloc(s->buffer, newLength));
    if (!grown) {
        PlatformLog(LogError, "savestate: Failed to resize owned savestate buffer from %dB to %dB\n",
                    static_cast<int>(s->length), static_cast<int>(newLength));
        return false;
    }
    if (newLength > s->length) std::memset(grown + s->length, 0, newLength - s->length);
    PlatformLog(LogDebug, "savestate: Expanded %uB savestate buffer to %uB\n", s->length, newLength);
    s->buffer = grown;
    s->length = newLength;
    return true;
}

bool SavestateCheck(Savestate* s, bool valid, const char* what) {
    if (!valid && !s->saving && !s->error) {
        PlatformLog(LogError, "savestate: %s out of range. cannot load.\n", what);
        s->error = true;
    }
    return valid;
}

bool SavestateSameIdentity(Savestate* s, u32 kind, u32 checksum) {
    if (s->saving) {
        SavestateBytes(s, &kind, 4);
        SavestateBytes(s, &checksum, 4);
        return true;
    }
    u32 stored = 0;
    SavestateBytes(s, &stored, 4);
    if (stored != kind) return false;
    SavestateBytes(s, &stored, 4);
    return stored == checksum;
}

void SavestateDestroy(Savestate* s) {
    if (s->saving && !s->ownsBuffer && !s->finished && !s->error) SavestateFinish(s);
    if (s->ownsBuffer) std::free(s->buffer);
    s->buffer = nullptr;
    s->ownsBuffer = false;
}

} // namespace Tessarin
