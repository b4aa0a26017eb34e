// The debug print of the I/O map's emulator window: guest text with
// %placeholders% for registers, frame and clock values.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/nds.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

constexpr u32 kMaxInput = 120;
constexpr u32 kMaxOutput = 1023;
constexpr u32 kMaxPlaceholder = 15;

} // namespace

void NDS::DebugMessagePrint(u32 cpu, u32 addr, bool lineEnd) {
    ARM& arm = cpu ? static_cast<ARM&>(arm7) : static_cast<ARM&>(arm9);
    auto readChar = [&](u32 a) { return char(cpu ? ARM7Read8(a) : ARM9Read8(a)); };

    char out[kMaxOutput + 1];
    u32 outLen = 0;
    auto append = [&](const char* s) {
        while (*s && outLen < kMaxOutput) out[outLen++] = *s++;
    };

    u32 consumed = 0;
    while (consumed < kMaxInput && outLen < kMaxOutput) {
        char c = readChar(addr + consumed++);
        if (!c) break;
        if (c != '%') {
            out[outLen++] = c;
            continue;
        }

        char name[kMaxPlaceholder + 1];
        u32 nameLen = 0;
        while (nameLen < kMaxPlaceholder && consumed < kMaxInput) {
            char d = readChar(addr + consumed++);
            if (d == '%' || !d) break;
            name[nameLen++] = d;
        }
        name[nameLen] = 0;

        char value[32];
        u64 now = CurrentSysTime();
        if (name[0] == 'r' && nameLen >= 2 && nameLen <= 3 && name[1] >= '0' && name[1] <= '9' &&
            (nameLen == 2 || (name[2] >= '0' && name[2] <= '9'))) {
            u32 reg = u32(std::atoi(name + 1));
            if (reg < 16)
                std::snprintf(value, sizeof(value), "%08X", arm.R[reg]);
            else
                std::snprintf(value, sizeof(value), "%s", name);
        } else if (!std::strcmp(name, "sp")) {
            std::snprintf(value, sizeof(value), "%08X", arm.R[13]);
        } else if (!std::strcmp(name, "lr")) {
            std::snprintf(value, sizeof(value), "%08X", arm.R[14]);
        } else if (!std::strcmp(name, "pc")) {
            std::snprintf(value, sizeof(value), "%08X", arm.R[15]);
        } else if (!std::strcmp(name, "frame")) {
            std::snprintf(value, sizeof(value), "%u", frameCount);
        } else if (!std::strcmp(name, "scanline")) {
            std::snprintf(value, sizeof(value), "%u", u32(gpu.VCount));
        } else if (!std::strcmp(name, "totalclks")) {
            std::snprintf(value, sizeof(value), "%" PRIu64, now);
        } else if (!std::strcmp(name, "lastclks")) {
            std::snprintf(value, sizeof(value), "%" PRIu64, now - lastClockMark);
            lastClockMark = now;
        } else if (!std::strcmp(name, "zeroclks")) {
            value[0] = 0;
            lastClockMark = now;
        } else {
            std::snprintf(value, sizeof(value), "%s", name);
        }
        append(value);
    }
    out[outLen] = 0;
    PlatformLog(LogDebug, lineEnd ? "%s\n" : "%s", out);
}

} // namespace Tessarin
