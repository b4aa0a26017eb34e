// The server list's stream cipher, run in its deciphering direction: a card
// permutation stirred by every byte, with feedback from the last plain and
// the last enciphered byte.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {
u32 Card(u32* r, u32 state, u32 i) { return fen::Ld8(r, state + kUcsCards + (i & 0xFF)); }
void SetCard(u32* r, u32 state, u32 i, u32 v) { fen::St8(r, state + kUcsCards + (i & 0xFF), v); }
} // namespace

// (state, limit, key, key length; stack: address of the running-sum byte,
// address of the key-position word): a card-driven draw from 0 to limit; after
// eleven misses the draw is folded by the limit.
FEN_FUNC(UpLinkCipherKeyRand) {
    FEN_CYCLES(4);
    if (r[1] == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    r[9] = fen::InArg(r, f, 1);
    for (r[10] = 1; r[10] < r[5];) {
        FEN_CYCLES(3);
        r[10] = r[10] * 2 + 1;
    }
    r[11] = 0;
    do {
        FEN_CYCLES(16);
        r[2] = fen::Ld32(r, r[9]); // key position
        r[1] = (Card(r, r[4], fen::Ld8(r, r[8])) + fen::Ld8(r, r[6] + r[2])) & 0xFF;
        r[2] += 1;
        if (static_cast<s32>(r[2]) >= static_cast<s32>(r[7])) {
            r[2] = 0;
            r[1] = (r[1] + r[7]) & 0xFF;
        }
        fen::St32(r, r[9], r[2]);
        fen::St8(r, r[8], r[1]);
        r[0] = r[1] & r[10];
        r[11] += 1;
        if (r[11] > 11) {
            FEN_CYCLES(3);
            r[1] = r[5];
            FEN_CALL(HookDivU32);
            r[0] = r[1];
        }
    } while (r[0] > r[5]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// The unkeyed state: registers 1, 3, 5, 7, 11 and the cards reversed.
FEN_FUNC(UpLinkCipherInitDefault) {
    FEN_CYCLES(8);
    fen::St8(r, r[0] + kUcsRotor, 1);
    fen::St8(r, r[0] + kUcsRatchet, 3);
    fen::St8(r, r[0] + kUcsAvalanche, 5);
    fen::St8(r, r[0] + kUcsLastPlain, 7);
    fen::St8(r, r[0] + kUcsLastCipher, 11);
    for (r[1] = 0; r[1] < 256; r[1]++) {
        FEN_CYCLES(4);
        SetCard(r, r[0], r[1], 255 - r[1]);
    }
    FEN_RETURN_LR();
}

// (state, key, key length): the cards shuffled from the top down by key
// draws; an empty key gives the unkeyed state.
FEN_FUNC(UpLinkCipherInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 20;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if (r[6] == 0) {
        FEN_CALL(UpLinkCipherInitDefault);
        r[fen::SP] += 20;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    for (r[0] = 0; r[0] < 256; r[0]++) {
        FEN_CYCLES(4);
        SetCard(r, r[4], r[0], r[0]);
    }
    // Locals above the two outgoing words: the running sum, the key position.
    fen::St8(r, r[fen::SP] + 8, 0);
    fen::St32(r, r[fen::SP] + 12, 0);
    for (r[7] = 255; static_cast<s32>(r[7]) >= 0; r[7]--) {
        FEN_CYCLES(14);
        fen::OutArg(r, 0, r[fen::SP] + 8);
        fen::OutArg(r, 1, r[fen::SP] + 12);
        r[0] = r[4];
        r[1] = r[7];
        r[2] = r[5];
        r[3] = r[6];
        FEN_CALL(UpLinkCipherKeyRand);
        r[1] = Card(r, r[4], r[7]);
        SetCard(r, r[4], r[7], Card(r, r[4], r[0]));
        SetCard(r, r[4], r[0], r[1]);
    }
    FEN_CYCLES(10);
    fen::St8(r, r[4] + kUcsRotor, Card(r, r[4], 1));
    fen::St8(r, r[4] + kUcsRatchet, Card(r, r[4], 3));
    fen::St8(r, r[4] + kUcsAvalanche, Card(r, r[4], 5));
    fen::St8(r, r[4] + kUcsLastPlain, Card(r, r[4], 7));
    fen::St8(r, r[4] + kUcsLastCipher, Card(r, r[4], fen::Ld8(r, r[fen::SP] + 8)));
    r[fen::SP] += 20;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (state, enciphered byte): the plain byte.
FEN_FUNC(UpLinkCipherByte) {
    FEN_CYCLES(40);
    const u32 s = r[0];
    u32 rotor = fen::Ld8(r, s + kUcsRotor);
    const u32 ratchet = (fen::Ld8(r, s + kUcsRatchet) + Card(r, s, rotor)) & 0xFF;
    rotor = (rotor + 1) & 0xFF;
    const u32 lastPlain = fen::Ld8(r, s + kUcsLastPlain), lastCipher = fen::Ld8(r, s + kUcsLastCipher);
    const u32 t = Card(r, s, lastCipher);
    SetCard(r, s, lastCipher, Card(r, s, ratchet));
    SetCard(r, s, ratchet, Card(r, s, lastPlain));
    SetCard(r, s, lastPlain, Card(r, s, rotor));
    SetCard(r, s, rotor, t);
    const u32 avalanche = (fen::Ld8(r, s + kUcsAvalanche) + Card(r, s, t)) & 0xFF;
    const u32 a = Card(r, s, Card(r, s, avalanche) + Card(r, s, rotor));
    const u32 b = Card(r, s, Card(r, s, Card(r, s, lastPlain) + Card(r, s, lastCipher) + Card(r, s, ratchet)));
    const u32 c = r[1] & 0xFF;
    r[0] = c ^ a ^ b;
    fen::St8(r, s + kUcsRotor, rotor);
    fen::St8(r, s + kUcsRatchet, ratchet);
    fen::St8(r, s + kUcsAvalanche, avalanche);
    fen::St8(r, s + kUcsLastPlain, r[0]);
    fen::St8(r, s + kUcsLastCipher, c);
    FEN_RETURN_LR();
}

// (state, data, length): deciphered in place, byte by byte.
FEN_FUNC(UpLinkCipherDecrypt) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    r[4] = r[2];
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(r[4]); r[7]++) {
        FEN_CYCLES(8);
        r[0] = r[6];
        r[1] = fen::Ld8(r, r[5] + r[7]);
        FEN_CALL(UpLinkCipherByte);
        fen::St8(r, r[5] + r[7], r[0]);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
