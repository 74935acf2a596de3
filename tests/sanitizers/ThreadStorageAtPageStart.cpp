// The runtime of Debian 12's compiler takes a loaded module's per-thread
// storage block that starts 16 bytes into a page for an old C library's block
// with a header, reads AddressSanitizer's own chunk header as that header, and
// then LeakSanitizer's end-of-process check scans from a bogus address and
// crashes ("Tracer caught signal 11"). Which block lands there depends only on
// the allocation order, so the embedded engine met it in some test programs on
// some machines. This program puts the block there on purpose: it ends with
// status 0 only when the sanitizer options of the test command keep the
// check from reading such headers.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::uintptr_t pageSize = 4096;
constexpr std::uintptr_t oldHeaderSize = 16;
// The C library asks for exactly the module's block: three longs.
constexpr std::size_t blockSize = 3 * sizeof(long);
// The sanitizer's chunks of that size class are 48 bytes apart, its user
// memory 16 bytes after each chunk's start.
constexpr std::uintptr_t lastBeforeAPage = pageSize - 48 + oldHeaderSize;

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MODULE\n", argv[0]);
        return 2;
    }
    void* module = dlopen(argv[1], RTLD_NOW);
    if (module == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto* perThreadStorage = reinterpret_cast<long* (*)()>(dlsym(module, "perThreadStorage"));

    // Kept to the end, so that the next chunk of the class is the one after them.
    std::vector<void*> kept;
    kept.reserve(1000);
    while (kept.size() < 1000) {
        kept.push_back(std::malloc(blockSize));
        if (reinterpret_cast<std::uintptr_t>(kept.back()) % pageSize == lastBeforeAPage) break;
    }
    const auto block = reinterpret_cast<std::uintptr_t>(perThreadStorage());
    if (block % pageSize != oldHeaderSize) {
        std::fprintf(stderr, "the block landed at %#zx, not 16 bytes into a page: nothing was shown\n",
                     static_cast<std::size_t>(block));
        return 1;
    }
    for (void* chunk : kept) std::free(chunk);
    return 0;
}
