// Answers one file through the imaging layer inside the bounds a damaged
// file must keep: 600 MB of address space and 5 s of CPU (the kernel ends
// the process past either).  Prints "info <rc> load <rc> <width> <height> <bpp>"
// and, on a line of its own, "peak <MB>": the most memory the process held
// (-1 under AddressSanitizer, whose shadow memory is no memory of the load).
#include "imaging/l_lib.h"

#include <cstdio>
#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#define QM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_ASAN 1
#endif
#endif

int main(int argc, char **argv)
{
    if (argc != 2) return 2;
    rlimit cpu{5, 5};
    setrlimit(RLIMIT_CPU, &cpu);
#ifndef QM_ASAN  // its shadow memory is address space of its own
    rlimit as{600ul << 20, 600ul << 20};
    setrlimit(RLIMIT_AS, &as);
#endif
    L_InitLib(0);
    IMGFILEINFO fi{};
    L_INT info = L_FileInfo(argv[1], &fi);
    IMGBITMAP bmp{};
    L_INT load = L_LoadFile(argv[1], &bmp, 0, ORDER_BGR, LOADFILE_ALLOCATE | LOADFILE_STORE, nullptr, nullptr);
    std::printf("info %d load %d %d %d %d\n", int(info), int(load), int(bmp.lWidth), int(bmp.lHeight),
                int(bmp.lBitsPerPixel));
    if (load == 1) L_FreeBitmap(&bmp);
#ifdef QM_ASAN
    std::printf("peak -1\n");
#else
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("peak %ld\n", ru.ru_maxrss / 1024);
#endif
    return 0;
}
