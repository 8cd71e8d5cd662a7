// Built as C++23 where the library has resize_and_overwrite (see
// store/CMakeLists.txt): it is the one way to grow a std::string without
// writing its new bytes first.
#include "store/ini_fill.h"

namespace store::ini {

void FillString(std::string* text, size_t size, FunctionRef<size_t(char*, size_t)> fill) {
    text->clear();  // nothing of the old content is copied when it grows
#if defined(__cpp_lib_string_resize_and_overwrite)
    text->resize_and_overwrite(size, [&](char* data, size_t room) { return fill(data, room); });
#else
    text->resize(size);
    text->resize(fill(text->data(), size));
#endif
}

}  // namespace store::ini
