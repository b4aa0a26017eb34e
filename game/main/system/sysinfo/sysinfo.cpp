// Small system services: the owner profile copy, the bank-lock table, seed
// material from fast-changing system values, and the halts.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using fen::u32;

// User profile in the shared system area.
constexpr u32 kProfileColour = 2, kProfileMonth = 3, kProfileDay = 4, kProfileNickname = 6,
              kProfileNicknameLength = 26, kProfileMessage = 28, kProfileMessageLength = 80, kProfileFlags = 100;
// SysOwnerInfo
constexpr u32 kOwnerLanguage = 0, kOwnerColour = 1, kOwnerMonth = 2, kOwnerDay = 3, kOwnerNickname = 4,
              kOwnerNicknameEnd = 24, kOwnerNicknameLength = 26, kOwnerMessage = 28, kOwnerMessageEnd = 80,
              kOwnerMessageLength = 82;
constexpr u32 kBankCount = 9;
} // namespace

// Copies the console owner's profile (language, colour, birthday, nickname, message).
FEN_FUNC(SysOwnerInfoGet) {
    FEN_CYCLES(20);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = r[0];
    r[1] = fen::Ld32(r, 0x0207BA88);
    fen::St8(r, r[4] + kOwnerLanguage, fen::Ld16(r, r[1] + kProfileFlags) & 7);
    fen::St8(r, r[4] + kOwnerColour, fen::Ld8(r, r[1] + kProfileColour) & 0x0F);
    fen::St8(r, r[4] + kOwnerMonth, fen::Ld8(r, r[1] + kProfileMonth));
    fen::St8(r, r[4] + kOwnerDay, fen::Ld8(r, r[1] + kProfileDay));
    fen::St16(r, r[4] + kOwnerNicknameLength, fen::Ld8(r, r[1] + kProfileNicknameLength));
    fen::St16(r, r[4] + kOwnerMessageLength, fen::Ld8(r, r[1] + kProfileMessageLength));
    r[0] = r[1] + kProfileNickname;
    r[1] = r[4] + kOwnerNickname;
    r[2] = 20;
    FEN_CALL_NTH(SysCpuCopy16, 1);
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, 0x0207BA88) + kProfileMessage;
    r[1] = r[4] + kOwnerMessage;
    r[2] = 52;
    FEN_CALL_NTH(SysCpuCopy16, 2);
    FEN_CYCLES(6);
    fen::St16(r, r[4] + kOwnerNicknameEnd, 0);
    fen::St16(r, r[4] + kOwnerMessageEnd, 0);
    FEN_POP_RETURN(1u << 4);
}

// Number of leading zero bits (CLZ).
FEN_FUNC(SysCountLeadingZeros) {
    FEN_CYCLES(4);
    r[0] = fen::Clz(r[0]);
    FEN_RETURN_LR();
}

// Frees all nine banks.
FEN_FUNC(SysBankLockInit) {
    FEN_CYCLES(8);
    r[1] = 0;
    fen::St32(r, fen::Ld32(r, 0x0207BAC0), r[1]);
    r[2] = fen::Ld32(r, 0x0207BAC4);
    for (r[3] = 0; r[3] < kBankCount; r[3]++) {
        FEN_CYCLES(3);
        fen::St16(r, r[2] + 2 * r[3], r[1]);
    }
    FEN_RETURN_LR();
}

// Releases the banks in the mask that the given owner holds.
FEN_FUNC(SysBankUnlock) {
    FEN_CYCLES(6);
    fen::Push(r, 0x03F0 | 1u << 14); // r4-r9
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(10);
    r[6] = r[0];
    r[7] = fen::Ld32(r, 0x0207BB44);
    r[8] = fen::Ld32(r, 0x0207BB4C);
    r[4] = fen::Ld32(r, r[7]) & r[4] & fen::Ld32(r, 0x0207BB48);
    while (r[4] != 0) {
        FEN_CYCLES(4);
        r[0] = r[4];
        FEN_CALL(SysCountLeadingZeros);
        FEN_CYCLES(10);
        r[9] = 31 - r[0]; // r[4] != 0, so 0..31
        r[4] &= ~fen::Lsl(1, r[9]);
        if (fen::Ld16(r, r[8] + 2 * r[9]) == (r[5] & 0xFFFF)) {
            FEN_CYCLES(8);
            fen::St16(r, r[8] + 2 * r[9], 0);
            fen::St32(r, r[7], fen::Ld32(r, r[7]) & ~fen::Lsl(1, r[9]));
        }
    }
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(2);
    FEN_POP_RETURN(0x03F0);
}

// Fills eight words with fast-changing system values as seed material.
FEN_FUNC(SysEntropyGather) {
    FEN_CYCLES(8);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[4] = r[0];
    r[5] = fen::Ld16(r, fen::Ld32(r, 0x0207BC10));
    FEN_CALL(SysRegRead16B);
    FEN_CYCLES(50);
    fen::St32(r, r[4], r[5] << 16 | r[0]);
    const u32 b = fen::Ld32(r, 0x0207BC14), c = fen::Ld32(r, 0x0207BC18), d = fen::Ld32(r, 0x0207BC1C);
    r[0] = fen::Ld32(r, c);
    fen::Ld32(r, c + 4);
    fen::St32(r, r[4] + 4, fen::Ld16(r, b + 0xF8) << 16 ^ r[0]);
    fen::Ld32(r, c);
    r[0] = fen::Ld32(r, c + 4) ^ fen::Ld32(r, b + 0xF4) ^ fen::Ld32(r, b + 0x3C);
    fen::St32(r, r[4] + 8, r[0]);
    fen::St32(r, r[4] + 8, r[0] ^ fen::Ld32(r, d));
    fen::St32(r, r[4] + 12, fen::Ld32(r, b + 0x1E8));
    fen::St32(r, r[4] + 16, fen::Ld32(r, b + 0x1EC));
    fen::St32(r, r[4] + 20, fen::Ld16(r, b + 0x394) << 16 ^ fen::Ld32(r, b + 0x390));
    fen::St32(r, r[4] + 24, fen::Ld16(r, b + 0x3AA) << 16 | fen::Ld16(r, b + 0x3AC));
    fen::St32(r, r[4] + 28, fen::Ld16(r, b + 0x398) << 16 | fen::Ld16(r, b + 0x3A8) | fen::Ld16(r, d - 0x4D0));
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// The fatal stop: interrupts masked, halted for good; the rest of the console runs on.
FEN_FUNC(SysHaltForever) {
    fen::Push(r, 1u << 3 | 1u << 14);
    for (;;) {
        FEN_CYCLES(4);
        FEN_CALL(SysIrqDisable);
        FEN_CYCLES(2);
        FEN_CALL(SysHalt);
    }
}

// Waits for an interrupt.
FEN_FUNC(SysHalt) {
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_SYNCED(fen::Mcr(0x0207BC34, 15, 0, 7, 0, 4, r[0]));
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Stores a byte at a fixed address of the memory interface set-up.
FEN_FUNC(SysByteStore) {
    FEN_CYCLES(5);
    fen::St8(r, fen::Ld32(r, 0x0207BC48), r[0]);
    FEN_RETURN_LR();
}
