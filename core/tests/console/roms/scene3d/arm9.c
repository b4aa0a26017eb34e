// 3D scene ROM, ARM9 side: two textured quads lit by one white light, one
// facing it and one tilted away, each cut into an 8 x 8 grid of smaller
// quads. Every frame the vertex list is rebuilt and fed through the packed
// geometry FIFO, as a game's renderer does.
#include "../common/hw.h"

#define REG_POWCNT1 REG16(0x04000304)
#define REG_VRAMCNT_A (*(volatile u8*)0x04000240)
#define REG_DISP3DCNT REG16(0x04000060)
#define REG_CLEAR_COLOR REG32(0x04000350)
#define REG_CLEAR_DEPTH REG16(0x04000354)
#define REG_GXFIFO REG32(0x04000400)
#define REG_MTX_MODE REG32(0x04000440)
#define REG_MTX_IDENTITY REG32(0x04000454)
#define REG_MTX_SCALE REG32(0x0400046C)
#define REG_MTX_TRANS REG32(0x04000470)
#define REG_POS_TEST REG32(0x040005C4)
#define REG_POS_RESULT(i) REG32(0x04000620 + 4 * (i))
#define REG_POLYGON_ATTR REG32(0x040004A4)
#define REG_TEXIMAGE_PARAM REG32(0x040004A8)
#define REG_DIF_AMB REG32(0x040004C0)
#define REG_SPE_EMI REG32(0x040004C4)
#define REG_LIGHT_VECTOR REG32(0x040004C8)
#define REG_LIGHT_COLOR REG32(0x040004CC)
#define REG_BEGIN_VTXS REG32(0x04000500)
#define REG_END_VTXS REG32(0x04000504)
#define REG_SWAP_BUFFERS REG32(0x04000540)
#define REG_VIEWPORT REG32(0x04000580)
#define REG_GXSTAT REG32(0x04000600)
#define REG_RAM_COUNT REG32(0x04000604)

#define CMD_NORMAL 0x21
#define CMD_TEXCOORD 0x22
#define CMD_VTX_16 0x23

#define kGrid 8
#define kQuads 2
#define kVertices (kQuads * kGrid * kGrid * 4)
#define kWordsPerVertex 5

enum { kCheckPolygonCount, kCheckVertexCount, kCheckFifoDrained, kCheckPosTest };
// Values the host reads: frames drawn.
enum { kValueFrames };

// Each quad in screen pixels; x maps to 4.12 exactly as px * 32 - 4096 and y,
// on multiples of 3 pixels, as 4096 - py * 128 / 3.
typedef struct {
    s32 x0, y0, x1, y1;
    u32 normal;
} Quad;

#define NORMAL(x, y, z) (((u32)(x)&0x3FF) | (((u32)(y)&0x3FF) << 10) | (((u32)(z)&0x3FF) << 20))

// clang-format off
static const Quad kQuadList[kQuads] = {
    {32, 48, 96, 144, NORMAL(0, 0, 511)},       // facing the light
    {160, 48, 224, 144, NORMAL(0, -307, 409)},  // tilted: 0.8 of the light
};
// clang-format on

static u32 commandList[kVertices * kWordsPerVertex];

static void IrqHandler(void) {
    u32 f = REG_IF & REG_IE;
    REG_IF = f;
    IRQ_WAIT_FLAGS |= f;
}

// An 8 x 8 checkerboard of white and blue texels, opaque (bit 15).
static void LoadTexture(void) {
    REG_VRAMCNT_A = 0x80;
    volatile u16* texels = (volatile u16*)0x06800000;
    for (u32 t = 0; t < 8; t++)
        for (u32 s = 0; s < 8; s++) texels[t * 8 + s] = ((s + t) & 1) ? 0xFC00 : 0xFFFF;
    REG_VRAMCNT_A = 0x83;
}

static u32 BuildCommandList(void) {
    u32* out = commandList;
    for (u32 q = 0; q < kQuads; q++) {
        const Quad* quad = &kQuadList[q];
        s32 cellW = (quad->x1 - quad->x0) / kGrid, cellH = (quad->y1 - quad->y0) / kGrid;
        for (s32 j = 0; j < kGrid; j++) {
            for (s32 i = 0; i < kGrid; i++) {
                // Corners counter-clockwise from the top left, texel (i, j) across the cell.
                static const s32 kCorner[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
                for (u32 c = 0; c < 4; c++) {
                    s32 px = quad->x0 + (i + kCorner[c][0]) * cellW;
                    s32 py = quad->y0 + (j + kCorner[c][1]) * cellH;
                    s32 x = px * 32 - 4096, y = 4096 - py * 128 / 3;
                    u32 s = (u32)((i + kCorner[c][0]) * 16), t = (u32)((j + kCorner[c][1]) * 16);
                    *out++ = CMD_TEXCOORD | CMD_NORMAL << 8 | CMD_VTX_16 << 16;
                    *out++ = s | t << 16;
                    *out++ = quad->normal;
                    *out++ = ((u32)x & 0xFFFF) | ((u32)y << 16);
                    *out++ = 0;
                }
            }
        }
    }
    return (u32)(out - commandList);
}

// A point through a scale of (2, 2, 1) and then a move by (0.5, -0.25, 0):
// (0.25, 0.5, 0.125) lands on (1, 0.75, 0.125) with w = 1.
static void TestPosition(volatile Results* r) {
    REG_MTX_MODE = 0;
    REG_MTX_IDENTITY = 0;
    REG_MTX_MODE = 2;
    REG_MTX_IDENTITY = 0;
    REG_MTX_TRANS = 0x800;
    REG_MTX_TRANS = (u32)-0x400;
    REG_MTX_TRANS = 0;
    REG_MTX_SCALE = 0x2000;
    REG_MTX_SCALE = 0x2000;
    REG_MTX_SCALE = 0x1000;
    REG_POS_TEST = 0x400 | 0x800u << 16;
    REG_POS_TEST = 0x200;
    u32 spins = 0;
    while ((REG_GXSTAT & 1) && spins < 100000) spins++;
    static const u32 kExpected[4] = {0x1000, 0xC00, 0x200, 0x1000};
    for (u32 i = 0; i < 4; i++) Check(r, kCheckPosTest, REG_POS_RESULT(i), kExpected[i]);
}

static void DrawScene(volatile Results* r, u32 frame) {
    REG_MTX_MODE = 0;
    REG_MTX_IDENTITY = 0;
    REG_MTX_MODE = 2;
    REG_MTX_IDENTITY = 0;
    REG_VIEWPORT = 0 | 0 << 8 | 255u << 16 | 191u << 24;
    REG_LIGHT_VECTOR = NORMAL(0, 0, -512);
    REG_LIGHT_COLOR = 0x7FFF;
    REG_DIF_AMB = 0x7FFF;
    REG_SPE_EMI = 0;
    REG_POLYGON_ATTR = 1 | 0xC0 | 31u << 16;
    REG_TEXIMAGE_PARAM = 7u << 26 | 3u << 16;
    REG_BEGIN_VTXS = 1;
    u32 words = BuildCommandList();
    for (u32 i = 0; i < words; i++) REG_GXFIFO = commandList[i];
    REG_END_VTXS = 0;

    if (frame == 2) {
        // Busy clears once the FIFO has run dry; the counts are this frame's.
        u32 spins = 0;
        while ((REG_GXSTAT & (1u << 27)) && spins < 100000) spins++;
        Check(r, kCheckFifoDrained, (REG_GXSTAT >> 26) & 1, 1);
        Check(r, kCheckPolygonCount, REG_RAM_COUNT & 0xFFF, kQuads * kGrid * kGrid);
        Check(r, kCheckVertexCount, (REG_RAM_COUNT >> 16) & 0x1FFF, kVertices);
    }
    REG_SWAP_BUFFERS = 0;
}

int main(void) {
    volatile Results* r = RESULTS_ARM9;
    ResultsBegin(r);
    IRQ_HANDLER_SLOT = (u32)IrqHandler;
    REG_IE = IRQ_VBLANK;
    REG_IF = ~0u;
    REG_DISPSTAT = DISPSTAT_VBLANK_IRQ;
    REG_IME = 1;
    EnableCpuIrq();

    LoadTexture();
    TestPosition(r);
    // Engine A on the top screen shows only BG0, which carries the 3D layer.
    REG_DISPCNT = 1u << 16 | 1u << 8 | 1u << 3;
    REG_DISP3DCNT = 1;
    REG_CLEAR_COLOR = 16u << 5 | 31u << 16;
    REG_CLEAR_DEPTH = 0x7FFF;

    for (u32 frame = 0;; frame++) {
        DrawScene(r, frame);
        r->values[kValueFrames] = frame + 1;
        if (frame == 2) ResultsEnd(r);
        VBlankIntrWait();
    }
}
