// The tag formatter: copies a stored text into a bounded buffer, expanding the
// lower-case tags from the caller's parameter block and passing the upper-case
// printer commands through.
#include "game/declarations/hooks.h"
#include "game/main/text/records.h"

namespace {
using fen::u32;
using namespace fen::regs;

constexpr u32 kFlagOneLine = 0x40, kFlagStopTag = 0x100, kFlagSpeaker = 0x2000;

// Frame: the caller's four argument words, nine saved registers, then these locals.
constexpr u32 kFrameLocals = 1536 - 16 - 36;
constexpr u32 kOutArgs = 0, kOutCursor = 8, kSrcCursor = 12, kParts = 16, kPartCount = 36, kBracket = 40,
              kWorkBuffer = 44, kSecondBuffer = 44 + 1024;
constexpr u32 kMaxParts = 5;
constexpr u32 kSecondsPerHour = 3600, kSecondsPerMinute = 60;

// What an expansion keyword inserts.
enum class Act : fen::u8 {
    BufA,        // handler(buf, A[n])
    BufB,        // handler(buf, B[n])
    BufP0,       // handler(buf, P0[n])
    BufB4,       // handler(buf, B[4])
    BufPart1,    // handler(buf, part 1)
    BufOnly,     // handler(buf)
    BufValue,    // handler(buf, value)
    BufAB,       // handler(buf, A[n], B[n])
    BufAB0,      // handler(buf, A[n], B[n], 0)
    BufABB1,     // handler(buf, A[n], B[n], B[n + 1])
    BufN5,       // handler(buf, n | 0x50000, 0, 0)
    BufBM,       // handler(buf, B[n], m)
    Fixed,       // the text at the pool word `value`
    PrintB,      // TextPrintFormat(buf, format at pool word `value`, B[n])
    String0,     // C[0]
    StringOne,   // C[n] with exactly one argument
    Var49,       // no argument: handler(buf, 0); one: handler(buf, A[n])
    Time,        // hours, minutes and seconds of B[n]
    PaddedPrint, // two prints through the second buffer
};
struct Keyword {
    char letter;
    u32 pool; // pool word holding the keyword's address
    Act act;
    u32 target; // handler address
    u32 value;  // constant argument or pool word of a format or fixed text
};
constexpr Keyword kKeywords[] = {
    {'a', 0x02023478, Act::BufA, TextMappedNameByCode_routine.address, 0},
    {'a', 0x0202347C, Act::BufAB0, TextItemByCode_routine.address, 0},
    {'b', 0x02023488, Act::BufB, TextNumberW7_routine.address, 0},
    {'b', 0x0202348C, Act::BufB, TextNumberW0A_routine.address, 0},
    {'c', 0x02023490, Act::BufPart1, TextTagLookupKindName_routine.address, 0},
    {'c', 0x02023494, Act::BufA, TextVarStringByCode_routine.address, 0},
    {'c', 0x02023498, Act::BufPart1, TextTagLookupCharacter_routine.address, 0},
    {'c', 0x0202349C, Act::BufPart1, TextTagLookupInitial_routine.address, 0},
    {'c', 0x020234A0, Act::Fixed, 0, 0x020234A4},
    {'d', 0x020234A8, Act::PrintB, 0, 0x020234AC},
    {'d', 0x020234B0, Act::PrintB, 0, 0x020234B4},
    {'d', 0x020234B8, Act::BufAB, TextDefNameByCode_routine.address, 0},
    {'e', 0x020234BC, Act::BufB4, TextRosterCheckList_routine.address, 0},
    {'e', 0x020234C0, Act::BufB, TextNumberW0B_routine.address, 0},
    {'f', 0x020234C4, Act::BufB, TextSignedNumber_routine.address, 0},
    {'g', 0x020234C8, Act::BufOnly, TextBySelIndex_routine.address, 0},
    {'g', 0x020234CC, Act::BufA, TextShortCodeByCode_routine.address, 0},
    {'g', 0x020234D0, Act::BufB, TextNumberW5_routine.address, 0},
    {'g', 0x020234D4, Act::BufB, TextVeneer238e0_routine.address, 0},
    {'h', 0x020234D8, Act::BufValue, TextCharacterName_routine.address, 60},
    {'i', 0x020234DC, Act::BufABB1, TextItemByCode_routine.address, 0},
    {'k', 0x020234E0, Act::BufP0, TextKindNameByCode_routine.address, 0},
    {'n', 0x020234E4, Act::BufP0, TextNameByCode_routine.address, 0},
    {'n', 0x020234E8, Act::BufValue, TextVar49Name_routine.address, 2},
    {'m', 0x020234EC, Act::BufAB, TextNameOrBufferByCode_routine.address, 0},
    {'m', 0x020234F0, Act::PrintB, 0, 0x020234F4},
    {'m', 0x020234F8, Act::BufB4, TextThresholdRepeatA_routine.address, 0},
    {'m', 0x020234FC, Act::BufB4, TextThresholdRepeatB_routine.address, 0},
    {'p', 0x02023500, Act::BufValue, TextCharacterName_routine.address, 61},
    {'p', 0x02023504, Act::BufValue, TextCharacterName_routine.address, 62},
    {'p', 0x02023508, Act::BufValue, TextCharacterName_routine.address, 63},
    {'p', 0x0202350C, Act::BufA, TextCopyByOffsetA_routine.address, 0},
    {'r', 0x02023510, Act::BufA, TextFormatByOffset_routine.address, 0},
    {'r', 0x02023514, Act::BufA, TextCopyByOffsetB_routine.address, 0},
    {'s', 0x02023518, Act::BufN5, TextItemByCode_routine.address, 0},
    {'s', 0x0202351C, Act::String0, 0, 0},
    {'s', 0x02023520, Act::StringOne, 0, 0},
    {'s', 0x02023524, Act::PrintB, 0, 0x02023528},
    {'t', 0x0202352C, Act::BufA, TextCopyByOffsetC_routine.address, 0},
    {'t', 0x02023530, Act::BufA, TextNameOrBufferB_routine.address, 0},
    {'t', 0x02023534, Act::BufA, TextForwardByCode_routine.address, 0},
    {'t', 0x02023538, Act::Var49, TextVar49Name_routine.address, 0},
    {'t', 0x0202353C, Act::Time, 0, 0x02023540},
    {'v', 0x02023544, Act::BufBM, TextNumberPadded_routine.address, 0},
    {'v', 0x02023548, Act::PaddedPrint, 0, 0x0202354C},
    {'v', 0x02023554, Act::BufAB0, TextItemByCode_routine.address, 0},
    {'w', 0x02023558, Act::BufP0, TextCopyByOffsetD_routine.address, 0},
    {'w', 0x0202355C, Act::BufA, TextCopyByOffsetE_routine.address, 0},
};
constexpr u32 kKeywordCount = sizeof kKeywords / sizeof kKeywords[0];
} // namespace

// Formats a stored text into a bounded buffer; returns the bytes written (size when cut).
FEN_FUNC(TextTagFormat) {
    FEN_CYCLES(12);
    fen::Push(r, kR0ToR3);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kFrameLocals;
    r[4] = r[0];
    r[10] = r[1];
    r[5] = r[0] + r[1];
    r[8] = r[3] & (kFlagOneLine | kFlagStopTag | kFlagSpeaker);
    r[9] = fen::InArg(r, f, 0);
    r[6] = 1;
    r[7] = 1;
    fen::St32(r, r[fen::SP] + kOutCursor, r[0]);
    fen::St32(r, r[fen::SP] + kSrcCursor, r[2]);

    for (;;) {
        FEN_CYCLES(6);
        if (fen::Ld32(r, r[fen::SP] + kOutCursor) == r[5]) goto full;
        r[11] = fen::Ld32(r, r[fen::SP] + kSrcCursor);
        r[0] = fen::Ld8(r, r[11]);
        if (r[0] == 0) {
            r[1] = fen::Ld32(r, r[fen::SP] + kOutCursor);
            fen::St8(r, r[1], 0);
            r[0] = r[1] - r[4];
            goto done;
        }
        if (r[0] == '\r' || r[0] == '\n') {
            if (r[8] & kFlagOneLine) goto stopped;
            r[7] = 1;
        } else if (r[6] != 0) {
            FEN_CYCLES(4);
            r[6] = 0;
            r[7] = 0;
            if (r[8] & kFlagSpeaker) {
                r[0] = r[fen::SP] + kWorkBuffer;
                r[1] = fen::Ld32(r, r[9] + text::kParamSpeaker);
                FEN_CALL(TextNameByCode);
                FEN_CYCLES(4);
                if (r[0] != 0) {
                    r[11] = r[0];
                    r[0] = r[fen::SP] + kOutCursor;
                    r[1] = fen::Ld32(r, 0x0202346C);
                    r[2] = r[5];
                    FEN_CALL_NTH(TextAppendBounded, 1);
                    if (r[0] == 0) goto full_terminated;
                    r[0] = r[fen::SP] + kOutCursor;
                    r[1] = r[11];
                    r[2] = r[5];
                    FEN_CALL_NTH(TextAppendBounded, 2);
                    if (r[0] == 0) goto full_terminated;
                    r[0] = r[fen::SP] + kOutCursor;
                    r[1] = fen::Ld32(r, 0x02023470);
                    r[2] = r[5];
                    FEN_CALL_NTH(TextAppendBounded, 3);
                    if (r[0] == 0) goto full_terminated;
                }
            }
        } else if (r[7] != 0) {
            FEN_CYCLES(4);
            r[7] = 0;
            if (r[8] & kFlagSpeaker) {
                r[0] = r[fen::SP] + kOutCursor;
                r[1] = fen::Ld32(r, 0x02023474);
                r[2] = r[5];
                FEN_CALL_NTH(TextAppendBounded, 4);
                if (r[0] == 0) goto full_terminated;
            }
        }

        FEN_CYCLES(4);
        r[11] = fen::Ld32(r, r[fen::SP] + kSrcCursor);
        if (fen::Ld8(r, r[11]) != '[') {
            r[0] = r[fen::SP] + kOutCursor;
            r[1] = r[fen::SP] + kSrcCursor;
            r[2] = r[5];
            FEN_CALL(TextCopyChar);
            continue;
        }

        // A tag: remember its '[' and look at the letter after it.
        fen::St32(r, r[fen::SP] + kBracket, r[11]);
        r[11] += 1;
        fen::St32(r, r[fen::SP] + kSrcCursor, r[11]);
        r[2] = fen::Ld8(r, r[11]);
        if (r[2] >= 'a' && r[2] <= 'z') {
            // Expansion tag: split it into parts in place. A tag cut off by the end of
            // the text ends there, and parts beyond the fifth are not recorded.
            fen::St32(r, r[fen::SP] + kParts, r[11]);
            for (r[0] = 1; r[0] < kMaxParts; r[0]++) fen::St32(r, r[fen::SP] + kParts + 4 * r[0], 0);
            r[0] = 1;
            for (;;) {
                FEN_CYCLES(5);
                r[1] = fen::Ld8(r, r[11]);
                if (r[1] == 0) break;
                r[11] += 1;
                if (r[1] == ']') break;
                if (r[1] == ':') {
                    if (r[0] < kMaxParts) fen::St32(r, r[fen::SP] + kParts + 4 * r[0], r[11]);
                    r[0] += 1;
                }
            }
            fen::St32(r, r[fen::SP] + kSrcCursor, r[11]);
            fen::St32(r, r[fen::SP] + kPartCount, r[0]);
            // Arguments that are absent read as the empty text at the tag's end.
            for (r[0] = 1; r[0] < kMaxParts; r[0]++)
                if (fen::Ld32(r, r[fen::SP] + kParts + 4 * r[0]) == 0)
                    fen::St32(r, r[fen::SP] + kParts + 4 * r[0], r[11] - 1);

            FEN_CYCLES(4);
            r[2] = fen::Ld8(r, fen::Ld32(r, r[fen::SP] + kParts));
            for (r[3] = 0; r[3] < kKeywordCount; r[3]++) {
                FEN_CYCLES(5);
                if (static_cast<u32>(kKeywords[r[3]].letter) != r[2]) continue;
                fen::Push(r, 1u << 2 | 1u << 3);
                r[0] = fen::Ld32(r, r[fen::SP] + 8 + kParts);
                r[1] = fen::Ld32(r, kKeywords[r[3]].pool);
                FEN_CALL(TextTagKeywordIs);
                fen::Pop(r, 1u << 2 | 1u << 3);
                if (r[0] != 0) break;
            }
            if (r[3] == kKeywordCount) {
                // No keyword of the letter matches, or the letter has none.
                FEN_CYCLES(6);
                r[0] = 0;
                r[1] = fen::Ld32(r, 0x02023484);
                r[2] = fen::Ld32(r, r[fen::SP] + kBracket);
                r[3] = fen::Ld32(r, r[fen::SP] + kParts);
                FEN_CALL_NTH(DiagnosticFormat, 2);
                goto stopped;
            }

            {
                const Keyword& kw = kKeywords[r[3]];
                // n and m: the numbers of parts 1 and 2.
                r[0] = fen::Ld32(r, r[fen::SP] + kParts + 4);
                FEN_CALL_NTH(TextTagNumber, 1);
                fen::Push(r, 1u << 0);
                r[0] = fen::Ld32(r, r[fen::SP] + 4 + kParts + 8);
                FEN_CALL_NTH(TextTagNumber, 2);
                r[3] = r[0];
                fen::Pop(r, 1u << 0);
                r[2] = r[0]; // n
                // r3 = m
                const u32 buf = r[fen::SP] + kWorkBuffer;
                const u32 a = r[9] + text::kParamRefCodes, b = r[9] + text::kParamValues,
                          p0 = r[9] + text::kParamNameCodes;
                switch (kw.act) {
                case Act::BufA:
                    r[1] = fen::Ld32(r, a + fen::Lsl(r[2], 2));
                    r[0] = buf;
                    FEN_CALL_ADDRESS_NTH(kw.target, 1);
                    break;
                case Act::BufB:
                    r[1] = fen::Ld32(r, b + fen::Lsl(r[2], 2));
                    r[0] = buf;
                    FEN_CALL_ADDRESS_NTH(kw.target, 2);
                    break;
                case Act::BufP0:
                    r[1] = fen::Ld32(r, p0 + fen::Lsl(r[2], 2));
                    r[0] = buf;
                    FEN_CALL_ADDRESS_NTH(kw.target, 3);
                    break;
                case Act::BufB4:
                    r[1] = fen::Ld32(r, b + 16);
                    r[0] = buf;
                    FEN_CALL_ADDRESS_NTH(kw.target, 4);
                    break;
                case Act::BufPart1:
                    r[1] = fen::Ld32(r, r[fen::SP] + kParts + 4);
                    r[0] = buf;
                    FEN_CALL_ADDRESS_NTH(kw.target, 5);
                    break;
                case Act::BufOnly:
                    r[0] = buf;
                    FEN_CALL_ADDRESS_NTH(kw.target, 6);
                    break;
                case Act::BufValue:
                    r[1] = kw.value;
                    r[0] = buf;
                    FEN_CALL_ADDRESS_NTH(kw.target, 7);
                    break;
                case Act::BufAB:
                    r[1] = fen::Ld32(r, a + fen::Lsl(r[2], 2));
                    r[2] = fen::Ld32(r, b + fen::Lsl(r[2], 2));
                    r[0] = buf;
                    FEN_CALL_ADDRESS_NTH(kw.target, 8);
                    break;
                case Act::BufAB0:
                    r[1] = fen::Ld32(r, a + fen::Lsl(r[2], 2));
                    r[2] = fen::Ld32(r, b + fen::Lsl(r[2], 2));
                    r[3] = 0;
                    r[0] = buf;
                    FEN_CALL_ADDRESS_NTH(kw.target, 9);
                    break;
                case Act::BufABB1:
                    r[1] = fen::Ld32(r, a + fen::Lsl(r[2], 2));
                    r[3] = fen::Ld32(r, b + fen::Lsl(r[2] + 1, 2));
                    r[2] = fen::Ld32(r, b + fen::Lsl(r[2], 2));
                    r[0] = buf;
                    FEN_CALL_ADDRESS_NTH(kw.target, 10);
                    break;
                case Act::BufN5:
                    r[1] = r[2] | 0x50000;
                    r[2] = 0;
                    r[3] = 0;
                    r[0] = buf;
                    FEN_CALL_ADDRESS_NTH(kw.target, 11);
                    break;
                case Act::BufBM:
                    r[1] = fen::Ld32(r, b + fen::Lsl(r[2], 2));
                    r[2] = r[3];
                    r[0] = buf;
                    FEN_CALL_ADDRESS_NTH(kw.target, 12);
                    break;
                case Act::Fixed: r[0] = fen::Ld32(r, kw.value); break;
                case Act::PrintB:
                    r[2] = fen::Ld32(r, b + fen::Lsl(r[2], 2));
                    r[1] = fen::Ld32(r, kw.value);
                    r[0] = buf;
                    FEN_CALL_NTH(TextPrintFormat, 1);
                    r[0] = buf;
                    break;
                case Act::String0: r[0] = fen::Ld32(r, r[9] + text::kParamStrings); break;
                case Act::StringOne:
                    r[0] = fen::Ld32(r, r[fen::SP] + kPartCount) == 2
                               ? fen::Ld32(r, r[9] + text::kParamStrings + fen::Lsl(r[2], 2))
                               : 0;
                    break;
                case Act::Var49:
                    r[1] = fen::Ld32(r, r[fen::SP] + kPartCount);
                    if (r[1] == 1) {
                        r[1] = 0;
                    } else if (r[1] == 2) {
                        r[1] = fen::Ld32(r, a + fen::Lsl(r[2], 2));
                    } else {
                        r[0] = 0;
                        break;
                    }
                    r[0] = buf;
                    FEN_CALL_ADDRESS_NTH(kw.target, 13);
                    break;
                case Act::Time:
                    // Hours, minutes and seconds of a count of seconds.
                    r[0] = fen::Ld32(r, b + fen::Lsl(r[2], 2));
                    fen::Push(r, 1u << 0);
                    r[1] = kSecondsPerHour;
                    FEN_CALL_NTH(HookDivU32, 1);
                    fen::St32(r, r[fen::SP], r[0]); // hours in place of the count
                    r[0] = r[1];
                    r[1] = kSecondsPerMinute;
                    FEN_CALL_NTH(HookDivU32, 2);
                    fen::OutArg(r, 1, r[1]); // seconds: the first stack argument after the pop
                    r[3] = r[0];
                    fen::Pop(r, 1u << 2); // hours
                    r[1] = fen::Ld32(r, kw.value);
                    r[0] = buf;
                    FEN_CALL_NTH(TextPrintFormat, 2);
                    r[0] = buf;
                    break;
                case Act::PaddedPrint:
                    // The number padded to width m through the second buffer.
                    r[1] = fen::Ld32(r, b + fen::Lsl(r[2], 2));
                    r[2] = r[3];
                    r[3] = r[1];
                    r[1] = fen::Ld32(r, kw.value);
                    r[0] = r[fen::SP] + kSecondBuffer;
                    FEN_CALL_NTH(TextPrintFormat, 3);
                    r[2] = r[fen::SP] + kSecondBuffer;
                    r[1] = fen::Ld32(r, 0x02023550);
                    r[0] = buf;
                    FEN_CALL_NTH(TextPrintFormat, 4);
                    r[0] = buf;
                    break;
                }
            }

            // Insert the text the keyword gave, if any.
            if (r[0] != 0) {
                for (r[1] = fen::Ld32(r, r[fen::SP] + kOutCursor);; r[0]++) {
                    FEN_CYCLES(5);
                    r[2] = fen::Ld8(r, r[0]);
                    if (r[2] == 0) break;
                    if (r[1] == r[5]) goto full;
                    fen::St8(r, r[1]++, r[2]);
                    fen::St32(r, r[fen::SP] + kOutCursor, r[1]);
                }
            }
            continue;
        }

        if (r[2] >= 'A' && r[2] <= 'Z') {
            // Control tag: track restarts, line breaks and the stop tag, then copy it through.
            FEN_CYCLES(4);
            r[0] = r[11];
            r[1] = fen::Ld32(r, 0x02023560);
            FEN_CALL_NTH(TextTagKeywordIs, 2);
            if (r[0] == 0) {
                r[0] = r[11];
                r[1] = fen::Ld32(r, 0x02023564);
                FEN_CALL_NTH(TextTagKeywordIs, 3);
            }
            if (r[0] != 0) {
                r[6] = 1;
                r[7] = 1;
            }
            r[0] = r[11];
            r[1] = fen::Ld32(r, 0x02023568);
            FEN_CALL_NTH(TextTagKeywordIs, 4);
            if (r[0] != 0) {
                if (r[8] & kFlagOneLine) goto stopped;
                r[7] = 1;
            }
            r[0] = r[11];
            r[1] = fen::Ld32(r, 0x0202356C);
            FEN_CALL_NTH(TextTagKeywordIs, 5);
            if (r[0] != 0 && (r[8] & kFlagStopTag)) goto stopped;

            r[1] = fen::Ld32(r, r[fen::SP] + kOutCursor);
            fen::St8(r, r[1]++, '[');
            for (;;) {
                FEN_CYCLES(6);
                if (r[1] == r[5]) {
                    fen::St32(r, r[fen::SP] + kOutCursor, r[1]);
                    goto full;
                }
                r[2] = fen::Ld8(r, r[11]);
                if (r[2] == 0) break; // a tag cut off by the end of the text
                r[11] += 1;
                fen::St8(r, r[1]++, r[2]);
                if (r[2] == ']') break;
            }
            fen::St32(r, r[fen::SP] + kOutCursor, r[1]);
            fen::St32(r, r[fen::SP] + kSrcCursor, r[11]);
            continue;
        }

        // Neither an expansion tag nor a control tag.
        FEN_CYCLES(6);
        r[3] = r[2];
        fen::OutArg(r, 0, fen::Ld32(r, r[fen::SP] + kBracket));
        r[1] = fen::Ld32(r, 0x02023570);
        r[0] = 0;
        FEN_CALL_NTH(DiagnosticFormat, 1);
        goto stopped;
    }

full:
    fen::St8(r, r[5] - 1, 0);
full_terminated:
    r[0] = r[10];
    goto done;
stopped:
    r[0] = fen::Ld32(r, r[fen::SP] + kOutCursor) - r[4];
done:
    FEN_CYCLES(5);
    r[fen::SP] += kFrameLocals;
    fen::Pop(r, kR4ToR11 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}
