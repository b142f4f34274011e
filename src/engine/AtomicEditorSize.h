#pragma once
#include <atomic>
#include <cstdint>

/**
    The editor's last size as one atomic value. The editor writes it on the message thread
    and the host's state thread reads it: kept as two separate values, a state saved during
    a resize could carry the width of one size and the height of another.
*/
class AtomicEditorSize
{
public:
    struct Size
    {
        int width = 0, height = 0;
        bool operator== (const Size&) const = default;
    };

    explicit AtomicEditorSize (Size initial) noexcept : bits (pack (initial)) {}

    Size load (std::memory_order order = std::memory_order_relaxed) const noexcept { return unpack (bits.load (order)); }
    void store (Size size, std::memory_order order = std::memory_order_relaxed) noexcept { bits.store (pack (size), order); }

    /** One side of the pair, for code that reads or sets only that side; setting it keeps
        the other side as it is at that moment. */
    class Side
    {
    public:
        Side (AtomicEditorSize& pair, bool isWidth) noexcept : owner (pair), width (isWidth) {}

        int load (std::memory_order order = std::memory_order_relaxed) const noexcept
        {
            const auto size = owner.load (order);
            return width ? size.width : size.height;
        }

        void store (int value, std::memory_order = std::memory_order_relaxed) noexcept
        {
            auto expected = owner.bits.load (std::memory_order_relaxed);
            for (;;)
            {
                auto size = unpack (expected);
                (width ? size.width : size.height) = value;
                if (owner.bits.compare_exchange_weak (expected, pack (size), std::memory_order_relaxed))
                    return;
            }
        }

        operator int() const noexcept { return load(); }
        Side& operator= (int value) noexcept { store (value); return *this; }
        Side& operator= (const Side& other) noexcept { store (other.load()); return *this; }

    private:
        AtomicEditorSize& owner;
        const bool width;
    };

private:
    static std::uint64_t pack (Size size) noexcept
    {
        return ((std::uint64_t) (std::uint32_t) size.width << 32) | (std::uint32_t) size.height;
    }

    static Size unpack (std::uint64_t value) noexcept
    {
        return { (int) (std::uint32_t) (value >> 32), (int) (std::uint32_t) value };
    }

    std::atomic<std::uint64_t> bits;
};
