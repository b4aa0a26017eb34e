// The tone request the sound ROM's ARM9 sends its ARM7: channel in the top
// byte, timer reload in the low half; the ARM7 echoes it once playing.
#pragma once

// The channel timer runs at half the system clock and a PSG period is eight
// steps: 16756991 / 4760 / 8 = 440.04 Hz.
#define kToneTimer (0x10000 - 4760)
#define kPsgChannel 8
#define TONE_REQUEST(channel, timer) ((u32)(channel) << 24 | (u32)(timer))
