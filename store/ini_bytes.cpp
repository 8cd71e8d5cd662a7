#include "store/ini_bytes.h"

#include <sys/mman.h>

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
