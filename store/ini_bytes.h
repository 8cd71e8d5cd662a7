// The block of bytes a document is parsed from.  A read fills it straight
// from the file without zeroing it first: growing a std::string writes
// every byte once before read() writes it again, a quarter of the first
// read of a large file.  Shared, so that a document and the views into it
// keep one block alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace store::ini {

struct Bytes {
    std::shared_ptr<const char[]> data;
    size_t size = 0;      // bytes held
    size_t capacity = 0;  // bytes the block takes
    std::string_view view() const { return {data.get(), size}; }
};

// A string's bytes as a block, without copying them.
inline Bytes BytesOf(std::string text) {
    auto owner = std::make_shared<const std::string>(std::move(text));
    return {std::shared_ptr<const char[]>(owner, owner->data()), owner->size(), owner->capacity()};
}

// A block of `size` unzeroed bytes.  A large one comes straight from the
// kernel with huge pages asked for: glibc maps a block above 32 MiB anew
// at every allocation, and in 4 KiB pages a 100 MB read would take 25,000
// page faults, which cost more than the read's copy.  The deleter knows
// which kind it frees.
struct BlockFree {
    size_t mapped = 0;  // bytes mapped, or 0 for a block from new[]
    void operator()(char* block) const;
};
using Block = std::unique_ptr<char[], BlockFree>;
Block NewBlock(size_t size);

// Fills a block of unzeroed bytes whose size is known only roughly: room
// grows by doubling, keeping what was put in.
class BytesBuilder {
public:
    explicit BytesBuilder(size_t room) : block_(NewBlock(room > 0 ? room : 1)), capacity_(room > 0 ? room : 1) {}
    char* free_space() { return block_.get() + size_; }
    size_t room() const { return capacity_ - size_; }
    void added(size_t bytes) { size_ += bytes; }
    void grow() {
        Block bigger = NewBlock(capacity_ * 2);
        std::memcpy(bigger.get(), block_.get(), size_);
        block_ = std::move(bigger);
        capacity_ *= 2;
    }
    Bytes done() && { return {std::shared_ptr<const char[]>(std::move(block_)), size_, capacity_}; }

private:
    Block block_;
    size_t size_ = 0;
    size_t capacity_;
};

}  // namespace store::ini

namespace store::ini {

// A list of 32-bit offsets that grows and shrinks in place: from 1 MiB
// on, its block is mapped from the kernel and resized by mremap, which
// moves pages instead of copying them.  A std::vector that doubles holds
// the old array and the new one at once, and glibc keeps the freed one
// resident: a list of millions would peak at three times its size.
class OffsetList {
public:
    OffsetList() = default;
    OffsetList(OffsetList&& other) noexcept { Take(other); }
    OffsetList& operator=(OffsetList&& other) noexcept {
        if (this != &other) {
            Release();
            Take(other);
        }
        return *this;
    }
    OffsetList(const OffsetList&) = delete;
    OffsetList& operator=(const OffsetList&) = delete;
    ~OffsetList() { Release(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_; }
    uint32_t operator[](size_t i) const { return data_[i]; }
    uint32_t front() const { return data_[0]; }
    void push_back(uint32_t offset) {
        if (size_ == capacity_) Resize(capacity_ < 16 ? 16 : capacity_ * 2);
        data_[size_++] = offset;
    }
    // Room for `count` offsets: grown, or cut down to it (never below the
    // offsets held).
    void reserve(size_t count) {
        if (count > capacity_) Resize(count);
    }
    void fit(size_t count) {
        if (count >= size_ && count != capacity_) Resize(count);
    }

private:
    void Resize(size_t capacity);  // throws std::bad_alloc
    void Release();
    void Take(OffsetList& other) {
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        mapped_ = other.mapped_;
        other.data_ = nullptr;
        other.size_ = other.capacity_ = other.mapped_ = 0;
    }

    uint32_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    size_t mapped_ = 0;  // bytes mapped, or 0 for a block from malloc
};

}  // namespace store::ini
