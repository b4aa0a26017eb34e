// ARM9 side of the ROMs whose work is all on the ARM7: reports done and sleeps.
#include "hw.h"

int main(void) {
    ResultsBegin(RESULTS_ARM9);
    ResultsEnd(RESULTS_ARM9);
    for (;;) Halt();
}
