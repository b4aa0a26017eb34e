// Packed dates of id records: day in bits 31-24, month in 23-16, year in 15-0.
// Month 0 is a year alone (day 0); day 0 a year and month; the word 0 no date.
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"

using namespace ov00;

namespace {

bool Leap(u32 year) {
    u32 rem4 = 0, rem100 = 0, rem400 = 0;
    fen::DivS32(year, 4, &rem4);
    fen::DivS32(year, 100, &rem100);
    fen::DivS32(year, 400, &rem400);
    return rem4 == 0 && (rem100 != 0 || rem400 == 0);
}

u32 DayLimit(u32 month, u32 year) {
    switch (month) {
    case 0: return 0;
    case 2: return Leap(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    default: return 31;
    }
}

} // namespace

// (day, month, year) -> 1 for a calendar date inside the records' range.
FEN_FUNC(DocDateIsValid) {
    FEN_CYCLES(12);
    const s32 day = static_cast<s32>(r[0]), month = static_cast<s32>(r[1]), year = static_cast<s32>(r[2]);
    if (day == 0 && month == 0 && year == 0) {
        r[0] = 1;
        FEN_RETURN_LR();
    }
    r[0] = 0;
    if (day < 0 || month < 0 || year < 0 || month > 12) FEN_RETURN_LR();
    FEN_CYCLES(8);
    if (static_cast<u32>(day) > DayLimit(static_cast<u32>(month), r[2])) FEN_RETURN_LR();
    FEN_CYCLES(8);
    const u32 first = fen::Ld32(r, kDocDateFirstYearPool);
    const s32 last = static_cast<s32>(first + 179);
    if (year < static_cast<s32>(first) || year > last) FEN_RETURN_LR();
    if (year == last && (month > 6 || (month == 6 && day > 6))) FEN_RETURN_LR();
    r[0] = 1;
    FEN_RETURN_LR();
}

// (handle, packed, &day, &month; &year) -> 0 with the three words stored, or 2
// with the date's failure text as the status text and the words untouched.
FEN_FUNC(DocUnpackDate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    r[6] = r[3];
    r[7] = fen::InArg(r, f, 0);
    r[8] = r[1];
    r[0] = fen::Lsr(r[8], 24);
    r[1] = fen::Lsr(r[8], 16) & 0xFF;
    r[2] = r[8] & 0xFFFF;
    FEN_CALL(DocDateIsValid);
    FEN_CYCLES(4);
    if (r[0] == 1) {
        fen::St32(r, r[5], fen::Lsr(r[8], 24));
        fen::St32(r, r[6], fen::Lsr(r[8], 16) & 0xFF);
        fen::St32(r, r[7], r[8] & 0xFFFF);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = r[4];
    r[1] = fen::Ld32(r, kDocDateFailurePool);
    FEN_CALL(DocSetStatusText);
    r[0] = 2;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
