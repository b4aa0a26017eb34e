// Action Replay DS code interpreter.
#include "core/cheats.h"

#include <algorithm>
#include <bit>

#include "core/nds.h"
#include "core/platform.h"

namespace Tessarin {

void CheatEngineRunAll(CheatEngine& engine) {
    for (const CheatCodeList& list : engine.lists)
        if (list.enabled) CheatEngineRunList(engine, list);
}

void CheatEngineRunList(CheatEngine& engine, const CheatCodeList& list) {
    NDS& nds = engine.nds;
    const u32* code = list.code.data();
    // A trailing odd word is not a pair and is never read.
    const u32 end = u32(list.code.size()) & ~1u;

    bool cond = true;
    u32 condStack = 0;
    u32 offset = 0;
    u32 dataReg = 0;
    u32 loopCount = 0;
    bool loopCond = true;
    u32 loopCondStack = 0;
    u32 loopStart = 0;
    u16 counter = 0;

    auto push = [&](bool value) {
        condStack = (condStack << 1) | (cond ? 1 : 0);
        cond = value;
    };
    // Words taken by the data block of an E-type code of `bytes` bytes.
    auto blockWords = [&](u32 pos, u32 bytes) { return std::min<u32>(((bytes + 7) / 8) * 2, end - pos); };

    u32 pos = 0;
    while (pos + 2 <= end) {
        const u32 w = code[pos];
        const u32 v = code[pos + 1];
        pos += 2;
        const u32 op = w >> 24;
        const u32 addr = (w & 0x0FFFFFFF) + offset;
        const u32 condAddr = (w & 0x0FFFFFFF) ? (w & 0x0FFFFFFF) : offset;

        if (!cond && op != 0xC5 && op != 0xD0 && op != 0xD1 && op != 0xD2) {
            if ((op & 0xF0) == 0xE0 && v) pos += blockWords(pos, v);
            continue;
        }

        switch (op >> 4) {
        case 0x0: nds.ARM7Write32(addr, v); continue;
        case 0x1: nds.ARM7Write16(addr, u16(v)); continue;
        case 0x2: nds.ARM7Write8(addr, u8(v)); continue;
        case 0x3: push(nds.ARM7Read32(condAddr) < v); continue;
        case 0x4: push(v < nds.ARM7Read32(condAddr)); continue;
        case 0x5: push(nds.ARM7Read32(condAddr) == v); continue;
        case 0x6: push(nds.ARM7Read32(condAddr) != v); continue;
        case 0x7:
        case 0x8:
        case 0x9:
        case 0xA: {
            u32 value = nds.ARM7Read16(condAddr) & ~(v >> 16) & 0xFFFF;
            u32 ref = v & 0xFFFF;
            switch (op >> 4) {
            case 0x7: push(value < ref); break;
            case 0x8: push(ref < value); break;
            case 0x9: push(value == ref); break;
            default: push(value != ref); break;
            }
            continue;
        }
        case 0xB: offset = nds.ARM7Read32(addr); continue;
        case 0xE: {
            // The data block follows this pair in the list, little-endian.
            u32 words = blockWords(pos, v);
            u32 bytes = std::min(v, words * 4);
            const u32* block = code + pos;
            u32 i = 0;
            for (; bytes - i * 4 >= 8; i += 2) {
                nds.ARM7Write32(addr + i * 4, block[i]);
                nds.ARM7Write32(addr + i * 4 + 4, block[i + 1]);
            }
            if (bytes - i * 4 >= 4) {
                nds.ARM7Write32(addr + i * 4, block[i]);
                i++;
            }
            for (u32 b = i * 4; b < bytes; b++) nds.ARM7Write8(addr + b, u8(block[b / 4] >> ((b % 4) * 8)));
            pos += words;
            continue;
        }
        case 0xF: {
            u32 src = offset;
            u32 dst = w & 0x0FFFFFFF;
            u32 remaining = v;
            for (; remaining >= 4; remaining -= 4, src += 4, dst += 4) nds.ARM7Write32(dst, nds.ARM7Read32(src));
            for (; remaining; remaining--, src++, dst++) nds.ARM7Write8(dst, nds.ARM7Read8(src));
            continue;
        }
        default: break; // 0xC and 0xD below
        }

        switch (op) {
        case 0xC0:
            loopCount = v;
            loopCond = cond;
            loopCondStack = condStack;
            loopStart = pos;
            break;
        case 0xC4: PlatformLog(LogError, "AR: !! THE FUCKING C4000000 OPCODE. TELL MERRIWEN.\n"); return;
        case 0xC5:
            counter++;
            if (cond) push(((counter & v) & 0xFFFF) == (v >> 16));
            break;
        case 0xC6: nds.ARM7Write32(v, offset); break;
        case 0xD0:
            cond = condStack & 1;
            condStack >>= 1;
            break;
        case 0xD1:
        case 0xD2:
            if (loopCount) {
                loopCount--;
                pos = loopStart;
            } else if (op == 0xD1) {
                cond = loopCond;
                condStack = loopCondStack;
            } else {
                cond = true;
                condStack = 0;
                offset = 0;
                dataReg = 0;
            }
            break;
        case 0xD3: offset = v; break;
        case 0xD4: {
            u32 shift = v & 0xFF;
            switch (w & 0xFF) {
            case 0: dataReg += v; break;
            case 1: dataReg |= v; break;
            case 2: dataReg &= v; break;
            case 3: dataReg ^= v; break;
            case 4: dataReg = shift >= 32 ? 0 : dataReg << shift; break;
            case 5: dataReg = shift >= 32 ? 0 : dataReg >> shift; break;
            case 6: dataReg = std::rotr(dataReg, int(shift & 31)); break;
            case 7: dataReg = u32(shift >= 32 ? s32(dataReg) >> 31 : s32(dataReg) >> shift); break;
            case 8: dataReg *= v; break;
            default: PlatformLog(LogWarn, "!! bad AR D4 opcode %08X %08X\n", w, v); break;
            }
            break;
        }
        case 0xD5: dataReg = v; break;
        case 0xD6:
            nds.ARM7Write32(v + offset, dataReg);
            offset += 4;
            break;
        case 0xD7:
            nds.ARM7Write16(v + offset, u16(dataReg));
            offset += 2;
            break;
        case 0xD8:
            nds.ARM7Write8(v + offset, u8(dataReg));
            offset += 1;
            break;
        case 0xD9: dataReg = nds.ARM7Read32(v + offset); break;
        case 0xDA: dataReg = nds.ARM7Read16(v + offset); break;
        case 0xDB: dataReg = nds.ARM7Read8(v + offset); break;
        case 0xDC: offset += v; break;
        default: PlatformLog(LogWarn, "!! bad AR opcode %08X %08X\n", w, v); return;
        }
    }
}

} // namespace Tessarin
