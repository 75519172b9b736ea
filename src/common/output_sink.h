// Where buffered text goes when an Output empties its buffer: a stream, a
// console, a string, or a thread that writes while the next text is made.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace disklens {

// Allocates as std::allocator does, but leaves a new element of a trivial
// type uninitialised: a buffer grows without its bytes being zeroed first.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <typename U>
    explicit UninitializedAllocator(const UninitializedAllocator<U>&) noexcept
    {}
    template <typename U>
    void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... Arguments>
    void construct(U* place, Arguments&&... arguments)
    {
        ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
    }
};

// Text on its way to a sink: every byte of it is written before it is read,
// so a new buffer's memory is not cleared (nor touched) in advance.
using TextBuffer = std::vector<char, UninitializedAllocator<char>>;

class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Takes `text` whole; false once any of it could not be written.
    virtual bool write(std::string_view text) = 0;
    // Hands on whatever the sink still holds; false once anything failed.
    virtual bool flush() = 0;
    // Takes the first `used` bytes of a full buffer. A sink that writes on a
    // thread of its own keeps the buffer itself and puts an empty one of at
    // least its size in its place, so that nothing is copied.
    virtual bool takeBuffer(TextBuffer& buffer, std::size_t used) { return write({buffer.data(), used}); }
};

}  // namespace disklens
