// The shared library shows the exports and nothing else.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <cstdio>
#include <set>
#include <string>

#include "lib/exports/export_list.h"
#include "pelko.h"
#include "support/test_support.h"

namespace {

#if defined(_WIN32)

// The DLL as the loader maps it: every export by its name and, at the same
// address, by its ordinal.
TEST(SharedLibrary, ExportsEachEntryPointByNameAtItsOrdinal) {
    // The ASSERT that follows ends the test when the load fails, because every later lookup needs
    // a real module handle.
    HMODULE dll = LoadLibraryA(PELKO_DLL_PATH);
    ASSERT_NE(dll, nullptr) << PELKO_DLL_PATH;
    for (const auto& e : pelko::kExports) {
        const FARPROC by_name = GetProcAddress(dll, e.name);
        EXPECT_NE(by_name, nullptr) << e.name;
        // MAKEINTRESOURCEA puts the number in the low word of the name pointer, which is how
        // GetProcAddress tells an ordinal from a name. Equal addresses show that both lead to the
        // same function.
        EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(e.ordinal)), by_name) << e.name << " @" << e.ordinal;
    }
    EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(22)), nullptr) << "no 22nd export";
    using Wep = decltype(&WEP);
    using Stub = decltype(&___EXPORTEDSTUB);
    // The decltype aliases take the signatures from pelko.h, so these casts follow any change of
    // the declarations there. Their operands are unevaluated and call nothing.
    EXPECT_EQ(reinterpret_cast<Wep>(reinterpret_cast<void*>(GetProcAddress(dll, MAKEINTRESOURCEA(1))))(0), 1);
    EXPECT_EQ(reinterpret_cast<Stub>(reinterpret_cast<void*>(GetProcAddress(dll, MAKEINTRESOURCEA(13))))(), 0);
    FreeLibrary(dll);
}

// The DLL on the system's own profile functions, called by ordinal.
TEST(SharedLibrary, TheDllReadsAFileThroughItsOrdinals) {
    test_support::TempDir dir;
    const std::string file = dir.File("dll.ini");
    // [B] holds no entries but still counts as a section, hence the 2 below.
    test_support::WriteFile(file, "[A]\r\nn=42\r\n[B]\r\n");
    HMODULE dll = LoadLibraryA(PELKO_DLL_PATH);
    ASSERT_NE(dll, nullptr);
    using SectionCount = decltype(&INIGETSECTIONCOUNT);
    using GetInt = decltype(&INIGETINT);
    auto section_count =
        reinterpret_cast<SectionCount>(reinterpret_cast<void*>(GetProcAddress(dll, MAKEINTRESOURCEA(19))));
    auto get_int = reinterpret_cast<GetInt>(reinterpret_cast<void*>(GetProcAddress(dll, MAKEINTRESOURCEA(17))));
    EXPECT_EQ(section_count(file.c_str()), 2);
    EXPECT_EQ(get_int(file.c_str(), "A", "n", -1), 42);
    // The fallback -1 differs from the stored 42, so the two reads can't be confused.
    EXPECT_EQ(get_int(file.c_str(), "A", "missing", -1), -1);
    FreeLibrary(dll);
}

#else

std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
    std::set<std::string> names;
    // -D reads the dynamic symbol table, --defined-only leaves out imported symbols, and the posix
    // format puts the name first on each line.
    const std::string command = "nm -D --defined-only --format=posix '" + library + "'";
    FILE* nm = popen(command.c_str(), "r");
    // An empty set can't pass for success: one caller compares it with 21 names, the other rejects
    // it outright.
    if (!nm) return names;
    char line[4096];
    while (fgets(line, sizeof line, nm)) {
        std::string name(line);
        name = name.substr(0, name.find(' '));
        names.insert(name);
    }
    pclose(nm);
    return names;
}

TEST(SharedLibrary, ExportsExactlyTheTwentyOneEntryPoints) {
    std::set<std::string> expected;
    std::set<int> ordinals;
    for (const auto& e : pelko::kExports) {
        expected.insert(e.name);
        ordinals.insert(e.ordinal);
    }
    EXPECT_EQ(expected.size(), 21u);
    // The set is sorted, so its ends are the lowest and highest ordinals.
    EXPECT_EQ(*ordinals.begin(), 1);
    EXPECT_EQ(*ordinals.rbegin(), 21);
    // Set equality works both ways: a lost export fails, and so does a helper symbol that leaks
    // out.
    EXPECT_EQ(DefinedDynamicSymbols(PELKO_BINARY_DIR "/lib/libpelko.so"), expected);
}

TEST(SharedLibrary, ThePlatformLayerExportsOnlyNamesOfItsOwn) {
    const auto names = DefinedDynamicSymbols(PELKO_BINARY_DIR "/platform/libpelko-platform.so");
    // Without this check the loop would pass on an empty list.
    EXPECT_FALSE(names.empty());
    for (const auto& name : names) {
        EXPECT_TRUE(name.starts_with("Host") || name.starts_with("Window")) << name;
    }
}

#endif

}  // namespace
