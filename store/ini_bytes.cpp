#include "store/ini_bytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

namespace store::ini {

namespace {

constexpr size_t kMapped = size_t{32} << 20;  // glibc's largest threshold for mapping a block anew

// The last large block freed, kept for the next large block of about its
// size: a new mapping's pages are zeroed by the kernel as they are first
// touched, which at 100 MB costs nearly as much as the read that fills
// them, and a file read again after each change asks for the same size
// each time.  Its pages are handed back to the kernel lazily
// (MADV_FREE): it takes them when it needs memory, and a page it took
// comes back zeroed when the next read writes it.  A request it does not
// fit unmaps it, so that at most one freed block lingers.
class Spare {
public:
    // The spare when it holds `size` bytes without wasting a quarter.
    char* Take(size_t size, size_t* mapped) {
        std::lock_guard lock(mutex_);
        if (block_ == nullptr) return nullptr;
        if (mapped_ < size || mapped_ - size > size / 4) {
            ::munmap(block_, mapped_);
            block_ = nullptr;
            return nullptr;
        }
        *mapped = mapped_;
        return std::exchange(block_, nullptr);
    }
    void Give(char* block, size_t mapped) {
        ::madvise(block, mapped, MADV_FREE);
        std::lock_guard lock(mutex_);
        if (block_ != nullptr) ::munmap(block_, mapped_);
        block_ = block;
        mapped_ = mapped;
    }

private:
    std::mutex mutex_;
    char* block_ = nullptr;
    size_t mapped_ = 0;
};

Spare& TheSpare() {
    static Spare* spare = new Spare;  // never destroyed: blocks may be freed at exit
    return *spare;
}

}  // namespace

void BlockFree::operator()(char* block) const {
    if (mapped != 0)
        TheSpare().Give(block, mapped);
    else
        delete[] block;
}

Block NewBlock(size_t size) {
    if (size >= kMapped) {
        size_t mapped = 0;
        if (char* spare = TheSpare().Take(size, &mapped)) return Block(spare, BlockFree{mapped});
        void* fresh = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (fresh != MAP_FAILED) {
            ::madvise(fresh, size, MADV_HUGEPAGE);  // a hint: the block works as well without
            return Block(static_cast<char*>(fresh), BlockFree{size});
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
