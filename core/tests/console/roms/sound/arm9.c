// Sound ROM, ARM9 side: asks the ARM7 for the tone through the IPC FIFO, the
// way the game's sound requests reach the ARM7 program.
#include "../common/hw.h"
#include "tone.h"

enum { kCheckAcknowledged };

int main(void) {
    volatile Results* r = RESULTS_ARM9;
    ResultsBegin(r);
    REG_IPCFIFOCNT = IPCFIFO_ENABLE | IPCFIFO_SEND_CLEAR;
    REG_IPCFIFOSEND = TONE_REQUEST(kPsgChannel, kToneTimer);
    u32 spins = 0;
    while ((REG_IPCFIFOCNT & IPCFIFO_RECV_EMPTY) && spins < 1000000) spins++;
    Check(r, kCheckAcknowledged, (REG_IPCFIFOCNT & IPCFIFO_RECV_EMPTY) ? 0 : REG_IPCFIFORECV,
          TONE_REQUEST(kPsgChannel, kToneTimer));
    ResultsEnd(r);
    for (;;) Halt();
}
