#include "store/ini_bytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

#include "store/fork_fresh.h"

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
        Held held;
        {
            std::lock_guard lock(mutex_);
            held = std::exchange(held_, Held());
        }
        if (held.block == nullptr) return nullptr;
        if (held.mapped < size || held.mapped - size > size / 4) {
            ::munmap(held.block, held.mapped);
            return nullptr;
        }
        *mapped = held.mapped;
        return held.block;
    }
    void Give(char* block, size_t mapped) {
        ::madvise(block, mapped, MADV_FREE);
        Held old;
        {
            std::lock_guard lock(mutex_);
            old = std::exchange(held_, Held{block, mapped});
        }
        if (old.block != nullptr) ::munmap(old.block, old.mapped);
    }

private:
    struct Held {
        char* block = nullptr;
        size_t mapped = 0;
    };
    std::mutex mutex_;
    Held held_;
};

// The spare of the process; a child of fork() starts with an empty one.
Spare& TheSpare() { return ForkFresh<Spare>(); }

// NOLINTNEXTLINE(cert-err58-cpp): out of memory while loading ends the program either way.
[[maybe_unused]] const bool kSpareMadeAtLoad = (TheSpare(), true);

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
