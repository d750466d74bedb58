#include "ReplacedAllocator.h"

#include <cstdlib>
#include <new>

namespace testing_support::allocation {

std::atomic<std::size_t> failAbove{0};

namespace {
thread_local bool counting = false;
thread_local long counted = 0;  // allocations of this thread while counting
thread_local long failAt = 0;   // the counted allocation that throws, 0 for none
}  // namespace

Counted::Counted(long failing) {
    counted = 0;
    failAt = failing;
    counting = true;
}
Counted::~Counted() { counting = false; }
long Counted::count() const { return counted; }

namespace {
void* allocate(std::size_t size) {
    const std::size_t limit = failAbove.load();
    if (limit != 0 && size > limit) {
        throw std::bad_alloc();
    }
    if (counting && ++counted == failAt) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
}  // namespace

}  // namespace testing_support::allocation

using testing_support::allocation::allocate;

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The nothrow forms too (clone uses one), so that every new pairs with the deletes below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// What a nothrow new calls when the constructor it ran throws.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
