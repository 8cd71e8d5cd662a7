#include "store/ini_bytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

namespace store::ini {

void BlockFree::operator()(char* block) const {
    if (mapped != 0)
        ::munmap(block, mapped);
    else
        delete[] block;
}

Block NewBlock(size_t size) {
    constexpr size_t kMapped = size_t{32} << 20;  // glibc's largest threshold for mapping a block anew
    if (size >= kMapped) {
        void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) {
            ::madvise(mapped, size, MADV_HUGEPAGE);  // a hint: the block works as well without
            return Block(static_cast<char*>(mapped), BlockFree{size});
        }
    }
    return Block(new char[size]);
}

}  // namespace store::ini

namespace store::ini {
namespace {

constexpr size_t kMappedList = size_t{1} << 20;

size_t PageRounded(size_t bytes) {
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

}  // namespace

void OffsetList::Resize(size_t capacity) {
    if (capacity == 0) return Release();
    const size_t bytes = capacity * sizeof(uint32_t);
    void* block = nullptr;
    size_t mapped = 0;
    if (bytes >= kMappedList) {
        mapped = PageRounded(bytes);
        block = mapped_ != 0 ? ::mremap(data_, mapped_, mapped, MREMAP_MAYMOVE)
                             : ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) throw std::bad_alloc();
        if (mapped_ == 0 && size_ != 0) std::memcpy(block, data_, size_ * sizeof(uint32_t));
        if (mapped_ == 0) std::free(data_);
    } else if (mapped_ == 0) {
        block = std::realloc(data_, bytes);
        if (block == nullptr) throw std::bad_alloc();
    } else {
        block = std::malloc(bytes);
        if (block == nullptr) throw std::bad_alloc();
        std::memcpy(block, data_, size_ * sizeof(uint32_t));
        ::munmap(data_, mapped_);
    }
    data_ = static_cast<uint32_t*>(block);
    capacity_ = capacity;
    mapped_ = mapped;
}

void OffsetList::Release() {
    if (mapped_ != 0)
        ::munmap(data_, mapped_);
    else
        std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = mapped_ = 0;
}

}  // namespace store::ini
