// ARM7 side of the ROMs whose work is all on the ARM9: reports done and sleeps.
#include "hw.h"

int main(void) {
    ResultsBegin(RESULTS_ARM7);
    ResultsEnd(RESULTS_ARM7);
    for (;;) Halt();
}
