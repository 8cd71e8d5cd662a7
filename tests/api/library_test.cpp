// libpelko-store.so shows every function pelko_store.h declares, and
// besides them only the store's seam for libpelko.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

// Defined dynamic functions of the library: name -> type letter.
std::set<std::string> DefinedFunctions(const std::string& library) {
    std::set<std::string> names;
    // Asks nm for the dynamic symbols in the format "name type value size". If it cannot start,
    // the empty set makes the comparison with the header fail.
    FILE* nm = popen(("nm -D --defined-only --format=posix '" + library + "'").c_str(), "r");
    if (!nm) return names;
    char name[4096], type[8];
    while (std::fscanf(nm, "%4095s %7s %*[^\n]", name, type) == 2)
        if (type[0] == 'T') names.insert(name);
    pclose(nm);
    return names;
}

std::set<std::string> DeclaredInHeader(const std::string& header) {
    std::ifstream in(header);
    // Finds a declaration only if the macro opens the line and the function's name stands on that
    // same line.
    const std::regex declaration(R"(^PELKO_STORE_API .*\b(pelko_\w+)\()");
    std::set<std::string> names;
    for (std::string line; std::getline(in, line);)
        if (std::smatch m; std::regex_search(line, m, declaration)) names.insert(m[1]);
    return names;
}

TEST(StoreLibrary, ExportsTheHeadersFunctionsAndTheSeamOnly) {
    const std::set<std::string> declared = DeclaredInHeader(PELKO_SOURCE_DIR "/include/pelko_store.h");
    // Guards against a header that was not read or matched, where two empty sets would compare
    // equal.
    ASSERT_GT(declared.size(), 40u);
    std::set<std::string> api;
    for (const std::string& name : DefinedFunctions(PELKO_BINARY_DIR "/store/libpelko-store.so")) {
        if (name.rfind("pelko_", 0) == 0) {
            api.insert(name);
        } else {
            // In the Itanium C++ mangling, _ZN5store begins a name nested in the namespace store,
            // and _ZNK5store a const member function there.
            const bool seam = name.rfind("_ZN5store", 0) == 0 || name.rfind("_ZNK5store", 0) == 0;
            EXPECT_TRUE(seam) << name << " is neither the C API nor the store's seam";
        }
    }
    EXPECT_EQ(api, declared);
}

}  // namespace
