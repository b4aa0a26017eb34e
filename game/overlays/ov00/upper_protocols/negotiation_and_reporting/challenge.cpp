// The answer to the master server's challenge: the challenge enciphered under
// the game's secret key with the module's RC4 variant and written as base64
// text without padding.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"

using namespace ov00;
using namespace fen::regs;

// (address, address): the two bytes exchanged.
FEN_FUNC(UpMsgSwapBytes) {
    FEN_CYCLES(6);
    r[2] = fen::Ld8(r, r[0]);
    r[3] = fen::Ld8(r, r[1]);
    fen::St8(r, r[0], r[3]);
    fen::St8(r, r[1], r[2]);
    FEN_RETURN_LR();
}

// (value): its base64 digit, 0 above 63.
FEN_FUNC(UpMsgBase64Digit) {
    FEN_CYCLES(6);
    if (r[0] < 26)
        r[0] += 'A';
    else if (r[0] < 52)
        r[0] += 'a' - 26;
    else if (r[0] < 62)
        r[0] += '0' - 52;
    else if (r[0] == 62)
        r[0] = '+';
    else if (r[0] == 63)
        r[0] = '/';
    else
        r[0] = 0;
    FEN_RETURN_LR();
}

// (bytes, count, output): four digits for every three bytes, a partial group
// filled with zero bytes and still written whole; then the terminating zero.
FEN_FUNC(UpMsgBase64Encode) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(r[5]); r[7] += 3) {
        FEN_CYCLES(30);
        r[8] = fen::Ld8(r, r[4] + r[7]);
        r[9] = static_cast<s32>(r[7] + 1) < static_cast<s32>(r[5]) ? fen::Ld8(r, r[4] + r[7] + 1) : 0;
        r[10] = static_cast<s32>(r[7] + 2) < static_cast<s32>(r[5]) ? fen::Ld8(r, r[4] + r[7] + 2) : 0;
        r[0] = r[8] >> 2;
        FEN_CALL_NTH(UpMsgBase64Digit, 1);
        fen::St8(r, r[6], r[0]);
        r[0] = (r[8] & 3) << 4 | r[9] >> 4;
        FEN_CALL_NTH(UpMsgBase64Digit, 2);
        fen::St8(r, r[6] + 1, r[0]);
        r[0] = (r[9] & 15) << 2 | r[10] >> 6;
        FEN_CALL_NTH(UpMsgBase64Digit, 3);
        fen::St8(r, r[6] + 2, r[0]);
        r[0] = r[10] & 63;
        FEN_CALL_NTH(UpMsgBase64Digit, 4);
        fen::St8(r, r[6] + 3, r[0]);
        r[6] += 4;
    }
    fen::St8(r, r[6], 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// (key, key length, data, length): RC4's key schedule, then an output step
// that also adds each data byte to i before the byte is changed.
FEN_FUNC(UpMsgChallengeCipher) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 256;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    for (u32 i = 0; i < 256; i++) fen::St8(r, r[fen::SP] + i, i);
    r[9] = 0;  // j
    r[10] = 0; // k
    for (r[8] = 0; r[8] < 256; r[8]++) {
        FEN_CYCLES(16);
        r[9] = (r[9] + fen::Ld8(r, r[fen::SP] + r[8]) + fen::Ld8(r, r[4] + r[10])) & 0xFF;
        r[0] = r[10] + 1;
        r[1] = r[5];
        FEN_CALL(HookDivS32);
        r[10] = r[1] & 0xFF;
        r[0] = r[fen::SP] + r[8];
        r[1] = r[fen::SP] + r[9];
        FEN_CALL(UpMsgSwapBytes);
    }
    FEN_CYCLES(6);
    r[8] = 0;  // i
    r[9] = 0;  // j
    r[10] = 0; // the 16-bit counter
    for (; static_cast<s32>(r[10]) < static_cast<s32>(r[7]); r[10] = (r[10] + 1) & 0xFFFF) {
        FEN_CYCLES(20);
        r[0] = fen::Ld8(r, r[6] + r[10]);
        r[8] = (r[8] + r[0] + 1) & 0xFF;
        r[1] = fen::Ld8(r, r[fen::SP] + r[8]);
        r[9] = (r[9] + r[1]) & 0xFF;
        r[2] = fen::Ld8(r, r[fen::SP] + r[9]);
        fen::St8(r, r[fen::SP] + r[8], r[2]);
        fen::St8(r, r[fen::SP] + r[9], r[1]);
        fen::St8(r, r[6] + r[10], r[0] ^ fen::Ld8(r, r[fen::SP] + ((r[1] + r[2]) & 0xFF)));
    }
    r[fen::SP] += 256;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// (state, reply, challenge text, its length with the zero): the response
// appended as base64 text and its zero; a challenge of more than 64
// characters, or one not ending in its zero, gets none.
FEN_FUNC(UpMsgCmdB) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kUpMsgChallengeBuffer;
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[3];
    if (static_cast<s32>(r[7]) < 1 || static_cast<s32>(r[7]) > static_cast<s32>(kUpMsgChallengeMost) ||
        fen::Ld8(r, r[2] + r[7] - 1) != 0) {
        r[fen::SP] += kUpMsgChallengeBuffer;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(20);
    r[1] = r[2];
    r[0] = r[fen::SP];
    FEN_CALL(StrCopy);
    r[0] = r[4] + kUpMsgReportSecretKey;
    FEN_CALL_NTH(StrLength, 1);
    r[1] = r[0];
    r[0] = r[4] + kUpMsgReportSecretKey;
    r[2] = r[fen::SP];
    r[3] = r[7] - 1;
    FEN_CALL(UpMsgChallengeCipher);
    r[6] = r[5] + fen::Ld32(r, r[5] + kUpMsgDatagramLength);
    r[0] = r[fen::SP];
    r[1] = r[7] - 1;
    r[2] = r[6];
    FEN_CALL(UpMsgBase64Encode);
    r[0] = r[6];
    FEN_CALL_NTH(StrLength, 2);
    fen::St32(r, r[5] + kUpMsgDatagramLength, fen::Ld32(r, r[5] + kUpMsgDatagramLength) + r[0] + 1);
    r[fen::SP] += kUpMsgChallengeBuffer;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
