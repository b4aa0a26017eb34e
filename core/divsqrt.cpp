// The ARM9's divider and square-root units. A write starts the unit and arms
// its scheduler event; the result appears only when the event fires, so code
// that reads early sees the old result, as on the console.
#include "core/nds.h"

namespace Tessarin {

namespace {

constexpr u16 kMathBusy = 0x8000;
constexpr u16 kDivByZero = 0x4000;

// Arms an event straight in its record: unlike ScheduleEvent this never
// refuses, so a write while busy moves the due time.
void ArmMathEvent(NDS& n, int id, u32 delay) {
    u64 due = n.CurrentSysTime() + delay;
    SchedEvent& ev = n.events[id];
    ev.due = due;
    ev.funcIndex = 0;
    ev.param = 0;
    n.armedEvents |= 1u << id;
    if (due < n.earliestDue) n.earliestDue = due;
    n.Reschedule(due);
}

} // namespace

void NDS::StartDiv() {
    DIVCNT |= kMathBusy;
    // A 32-bit divide takes 18 system cycles, the 64-bit modes 34.
    ArmMathEvent(*this, Event_Div, (DIVCNT & 3) == 0 ? 18 : 34);
}

void NDS::DivDone() {
    DIVCNT &= u16(~(kMathBusy | kDivByZero));

    switch (DIVCNT & 3) {
    case 0: {
        s32 num = s32(u32(divNumerator));
        s32 den = s32(u32(divDenominator));
        if (den == 0) {
            divQuotient = num < 0 ? 0xFFFFFFFF00000001ull : 0x00000000FFFFFFFFull;
            divRemainder = u64(s64(num));
        } else if (num == INT32_MIN && den == -1) {
            // The quotient overflows into bit 31 and the remainder stays as it was.
            divQuotient = 0x0000000080000000ull;
            return;
        } else {
            divQuotient = u64(s64(num / den));
            divRemainder = u64(s64(num % den));
        }
        break;
    }
    default: {
        s64 num = s64(divNumerator);
        s64 den = (DIVCNT & 3) == 2 ? s64(divDenominator) : s64(s32(u32(divDenominator)));
        if (den == 0) {
            divQuotient = num < 0 ? 1 : u64(-1);
            divRemainder = u64(num);
        } else if (num == INT64_MIN && den == -1) {
            divQuotient = 0x8000000000000000ull;
            divRemainder = 0;
            return;
        } else {
            divQuotient = u64(num / den);
            divRemainder = u64(num % den);
        }
        break;
    }
    }

    // The flag looks at the whole 64-bit denominator even in the 32-bit modes.
    if (divDenominator == 0) DIVCNT |= kDivByZero;
}

void NDS::StartSqrt() {
    SQRTCNT |= kMathBusy;
    ArmMathEvent(*this, Event_Sqrt, 13);
}

void NDS::SqrtDone() {
    SQRTCNT &= u16(~kMathBusy);

    u64 val;
    int steps, topShift;
    if (SQRTCNT & 1) {
        val = sqrtVal;
        steps = 32;
        topShift = 62;
    } else {
        val = u32(sqrtVal);
        steps = 16;
        topShift = 30;
    }

    // Bit-pair digit-by-digit square root, fraction dropped.
    u64 result = 0, rest = 0;
    for (int i = 0; i < steps; i++) {
        rest = (rest << 2) + ((val >> topShift) & 3);
        val <<= 2;
        result <<= 1;
        u64 trial = (result << 1) + 1;
        if (rest >= trial) {
            rest -= trial;
            result++;
        }
    }
    sqrtRes = u32(result);
}

void DivDoneEvent(void* owner, u32) { static_cast<NDS*>(owner)->DivDone(); }
void SqrtDoneEvent(void* owner, u32) { static_cast<NDS*>(owner)->SqrtDone(); }

} // namespace Tessarin
