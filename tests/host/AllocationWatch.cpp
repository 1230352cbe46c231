#include "AllocationWatch.h"

namespace
{
thread_local int watching = 0;
thread_local std::size_t counted = 0;
} // namespace

namespace allocations
{
Watch::Watch() noexcept : start (counted) { ++watching; }
Watch::~Watch() { --watching; }
std::size_t Watch::seen() const noexcept { return counted - start; }
} // namespace allocations

#if ORVAN_COUNT_ALLOCATIONS
// The process's malloc family, passed on to the C library's own and counted while a watch is
// alive on the calling thread. Defined in the host executable, these are the ones every module
// loaded into the process, the plug-in included, resolves to.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    if (watching > 0) ++counted;
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    if (watching > 0) ++counted;
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size)
{
    if (watching > 0) ++counted;
    return __libc_realloc (pointer, size);
}

void free (void* pointer)
{
    if (watching > 0 && pointer != nullptr) ++counted;
    __libc_free (pointer);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    if (watching > 0) ++counted;
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    if (watching > 0) ++counted;
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    if (watching > 0) ++counted;
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}
}
#endif
