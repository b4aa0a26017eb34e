/* Soft-float oracle: the arm-none-eabi toolchain's own runtime routines, run
   under qemu-arm. Reads lines "op word..." in hex on stdin and writes the
   result words in hex, one line per request. Talks to Linux through raw
   system calls so that no C library is needed. */
typedef unsigned int u32;
typedef unsigned long long u64;

extern float __aeabi_fadd_f(float, float) __asm__("__aeabi_fadd");
extern float __aeabi_fsub(float, float);
extern float __aeabi_fmul(float, float);
extern float __aeabi_fdiv(float, float);
extern float __aeabi_i2f(int);
extern float __aeabi_ui2f(unsigned);
extern int __aeabi_f2iz(float);
extern double __aeabi_f2d(float);
extern int __aeabi_fcmplt(float, float);
extern double __aeabi_dadd(double, double);
extern double __aeabi_dsub(double, double);
extern double __aeabi_dmul(double, double);
extern double __aeabi_ddiv(double, double);
extern float __aeabi_d2f(double);
extern double __aeabi_i2d(int);
extern double __aeabi_ui2d(unsigned);
extern int __aeabi_d2iz(double);
extern unsigned long long __aeabi_d2ulz(double);
extern int __aeabi_dcmpeq(double, double);
extern int __aeabi_dcmplt(double, double);
extern int __aeabi_dcmple(double, double);
extern int __aeabi_dcmpgt(double, double);

static long sys3(long n, long a, long b, long c) {
    register long r7 __asm__("r7") = n;
    register long r0 __asm__("r0") = a;
    register long r1 __asm__("r1") = b;
    register long r2 __asm__("r2") = c;
    __asm__ volatile("svc 0" : "+r"(r0) : "r"(r7), "r"(r1), "r"(r2) : "memory");
    return r0;
}

static char in[1 << 16];
static int inLen, inPos;
static char out[1 << 16];
static int outLen;

static void flush(void) {
    int done = 0;
    while (done < outLen) done += (int)sys3(4, 1, (long)(out + done), outLen - done);
    outLen = 0;
}
static int next(void) {
    if (inPos == inLen) {
        inLen = (int)sys3(3, 0, (long)in, sizeof in);
        inPos = 0;
        if (inLen <= 0) return -1;
    }
    return in[inPos++];
}
/* Next whitespace-separated token into buf; 0 at the end of input. */
static int token(char* buf, int size) {
    int c, n = 0;
    do c = next();
    while (c == ' ' || c == '\n');
    if (c < 0) return 0;
    while (c > ' ' && n < size - 1) buf[n++] = (char)c, c = next();
    buf[n] = 0;
    return 1;
}
static u32 hex(void) {
    char buf[16];
    u32 v = 0;
    token(buf, sizeof buf);
    for (char* p = buf; *p; p++) v = v << 4 | (u32)(*p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10);
    return v;
}
static void put(u32 v) {
    if (outLen > (int)sizeof out - 16) flush();
    for (int i = 7; i >= 0; i--) out[outLen++] = "0123456789abcdef"[v >> (4 * i) & 15];
    out[outLen++] = ' ';
}
static void endLine(void) { out[outLen - 1] = '\n'; }

static float F(u32 v) {
    union {
        u32 u;
        float f;
    } x = {v};
    return x.f;
}
static u32 UF(float v) {
    union {
        float f;
        u32 u;
    } x = {v};
    return x.u;
}
static double D(void) {
    union {
        u64 u;
        double d;
    } x;
    u32 lo = hex();
    x.u = (u64)hex() << 32 | lo;
    return x.d;
}
static void putD(double v) {
    union {
        double d;
        u64 u;
    } x = {v};
    put((u32)x.u);
    put((u32)(x.u >> 32));
}
static int eq(const char* a, const char* b) {
    while (*a && *a == *b) a++, b++;
    return *a == *b;
}

void _start(void) {
    char op[16];
    while (token(op, sizeof op)) {
        if (eq(op, "fadd")) {
            u32 a = hex();
            put(UF(__aeabi_fadd_f(F(a), F(hex()))));
        } else if (eq(op, "fsub")) {
            u32 a = hex();
            put(UF(__aeabi_fsub(F(a), F(hex()))));
        } else if (eq(op, "fmul")) {
            u32 a = hex();
            put(UF(__aeabi_fmul(F(a), F(hex()))));
        } else if (eq(op, "fdiv")) {
            u32 a = hex();
            put(UF(__aeabi_fdiv(F(a), F(hex()))));
        } else if (eq(op, "fcmplt")) {
            u32 a = hex();
            put((u32)__aeabi_fcmplt(F(a), F(hex())));
        } else if (eq(op, "i2f"))
            put(UF(__aeabi_i2f((int)hex())));
        else if (eq(op, "ui2f"))
            put(UF(__aeabi_ui2f(hex())));
        else if (eq(op, "f2iz"))
            put((u32)__aeabi_f2iz(F(hex())));
        else if (eq(op, "f2d"))
            putD(__aeabi_f2d(F(hex())));
        else if (eq(op, "dadd")) {
            double a = D();
            putD(__aeabi_dadd(a, D()));
        } else if (eq(op, "dsub")) {
            double a = D();
            putD(__aeabi_dsub(a, D()));
        } else if (eq(op, "dmul")) {
            double a = D();
            putD(__aeabi_dmul(a, D()));
        } else if (eq(op, "ddiv")) {
            double a = D();
            putD(__aeabi_ddiv(a, D()));
        } else if (eq(op, "dcmpeq")) {
            double a = D();
            put((u32)__aeabi_dcmpeq(a, D()));
        } else if (eq(op, "dcmplt")) {
            double a = D();
            put((u32)__aeabi_dcmplt(a, D()));
        } else if (eq(op, "dcmple")) {
            double a = D();
            put((u32)__aeabi_dcmple(a, D()));
        } else if (eq(op, "dcmpgt")) {
            double a = D();
            put((u32)__aeabi_dcmpgt(a, D()));
        } else if (eq(op, "d2f"))
            put(UF(__aeabi_d2f(D())));
        else if (eq(op, "i2d"))
            putD(__aeabi_i2d((int)hex()));
        else if (eq(op, "ui2d"))
            putD(__aeabi_ui2d(hex()));
        else if (eq(op, "d2iz"))
            put((u32)__aeabi_d2iz(D()));
        else if (eq(op, "d2ulz")) {
            u64 v = __aeabi_d2ulz(D());
            put((u32)v);
            put((u32)(v >> 32));
        } else
            put(0xDEADBEEF);
        endLine();
    }
    flush();
    sys3(1, 0, 0, 0);
    for (;;) {
    }
}
