#include "commands.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "pelko.h"
#include "pelko_host.h"

namespace pelko_tool {
namespace {

const char* Arg(const std::vector<std::string>& args, size_t i) { return args[i].c_str(); }

// After every library call: a raised error is reported on one line and
// ends the command with status 1.
bool Failed() {
    const int code = HostErrorNumber();
    if (code == 0) return false;
    std::fprintf(stderr, "pelko: %s (%d)\n", HostErrorDescription(), code);
    HostErrorClear();
    return true;
}

int PrintResult(int result) {
    if (Failed()) return 1;
    std::printf("%d\n", result);
    return 0;
}

void PrintBytes(const char* bytes, size_t length) {
    std::fwrite(bytes, 1, length, stdout);
    std::fputc('\n', stdout);
}

// Prints elements 1..count of an array, one a line.
int PrintArray(HostArray array, int count) {
    std::string element;
    for (int i = 1; i <= count; ++i) {
        size_t length = 0;
        element.resize(1024);
        HostArrayRead(array, static_cast<int16_t>(i), element.data(), element.size(), &length);
        if (length > element.size()) {
            element.resize(length);
            HostArrayRead(array, static_cast<int16_t>(i), element.data(), element.size(), &length);
        }
        PrintBytes(element.data(), length);
    }
    return 0;
}

// A 16-bit integer argument; anything else is a usage error.
int16_t ToInt16(const std::string& text) {
    size_t used = 0;
    const long value = std::stol(text, &used);
    if (used != text.size() || value < -32768 || value > 32767) throw std::out_of_range(text);
    return static_cast<int16_t>(value);
}

int Get(const std::vector<std::string>& a, const std::string* def) {
    const HostString s = INIGETSTR(Arg(a, 0), Arg(a, 1), Arg(a, 2), def ? def->c_str() : "");
    if (Failed()) return 1;
    std::string value(HostStringLength(s), '\0');
    HostStringCopy(s, value.data(), value.size());
    HostStringFree(s);
    PrintBytes(value.data(), value.size());
    return 0;
}

int GetInt(const std::vector<std::string>& a, const std::string* def) {
    return PrintResult(INIGETINT(Arg(a, 0), Arg(a, 1), Arg(a, 2), def ? ToInt16(*def) : 0));
}

int Set(const std::vector<std::string>& a, const std::string*) {
    return PrintResult(INISETSTR(Arg(a, 0), Arg(a, 1), Arg(a, 2), Arg(a, 3)));
}

int SetInt(const std::vector<std::string>& a, const std::string*) {
    return PrintResult(INISETINT(Arg(a, 0), Arg(a, 1), Arg(a, 2), ToInt16(a[3])));
}

int DeleteSection(const std::vector<std::string>& a, const std::string*) {
    return PrintResult(INIDELETESECTION(Arg(a, 0), Arg(a, 1)));
}

int DeleteEntry(const std::vector<std::string>& a, const std::string*) {
    return PrintResult(INIDELETEENTRY(Arg(a, 0), Arg(a, 1), Arg(a, 2)));
}

int ClearEntry(const std::vector<std::string>& a, const std::string*) {
    return PrintResult(INICLEARENTRY(Arg(a, 0), Arg(a, 1), Arg(a, 2)));
}

int ClearSection(const std::vector<std::string>& a, const std::string*) {
    return PrintResult(INICLEARSECTION(Arg(a, 0), Arg(a, 1)));
}

int Flush(const std::vector<std::string>& a, const std::string*) { return PrintResult(INIFLUSHCACHE(Arg(a, 0))); }

int RenameSection(const std::vector<std::string>& a, const std::string*) {
    return PrintResult(INIRENAMESECTION(Arg(a, 0), Arg(a, 1), Arg(a, 2)));
}

int RenameEntry(const std::vector<std::string>& a, const std::string*) {
    return PrintResult(INIRENAMEENTRY(Arg(a, 0), Arg(a, 1), Arg(a, 2), Arg(a, 3)));
}

int CountEntries(const std::vector<std::string>& a, const std::string*) {
    return PrintResult(INIGETENTRYCOUNT(Arg(a, 0), Arg(a, 1)));
}

int CountSections(const std::vector<std::string>& a, const std::string*) {
    return PrintResult(INIGETSECTIONCOUNT(Arg(a, 0)));
}

// Lists as a calling program does: count, make an array of that size,
// have the library fill it, print it.
int Entries(const std::vector<std::string>& a, const std::string*) {
    const int16_t count = INIGETENTRYCOUNT(Arg(a, 0), Arg(a, 1));
    if (Failed()) return 1;
    if (count <= 0) return 0;
    const HostArray array = HostArrayCreate(1, count);
    INIGETENTRIES(Arg(a, 0), Arg(a, 1), array);
    const int status = Failed() ? 1 : PrintArray(array, count);
    HostArrayDestroy(array);
    return status;
}

int Sections(const std::vector<std::string>& a, const std::string*) {
    const int16_t count = INIGETSECTIONCOUNT(Arg(a, 0));
    if (Failed()) return 1;
    const HostArray array = HostArrayCreate(count > 0 ? 1 : 0, count > 0 ? count : 0);
    INIGETSECTIONS(Arg(a, 0), array);
    const int status = Failed() ? 1 : PrintArray(array, count);
    HostArrayDestroy(array);
    return status;
}

}  // namespace

const std::vector<Command>& Commands() {
    static const char* const kOne = "1 when done";
    static const std::vector<Command> commands = {
        {"get", "Print the value of an entry (at most 1023 bytes).", "the value, or the default when the file, section or entry is missing",
         {"FILE", "SECTION", "ENTRY"}, "pelko get --default=blue app.ini Colors Window", Get,
         "text printed when the entry is missing"},
        {"get-int", "Print the value of an entry as an integer.",
         "the integer (decimal, or 0x hex, 0o octal, 0b binary in the file), cut to 16 bits",
         {"FILE", "SECTION", "ENTRY"}, "pelko get-int --default=10 app.ini Window Width", GetInt,
         "integer printed when the entry is missing or empty"},
        {"set", "Write the value of an entry, creating it as needed.", kOne, {"FILE", "SECTION", "ENTRY", "VALUE"},
         "pelko set app.ini Colors Window blue", Set},
        {"set-int", "Write an integer value (-32768 to 32767).", kOne, {"FILE", "SECTION", "ENTRY", "N"},
         "pelko set-int app.ini Window Width 640", SetInt},
        {"delete-section", "Remove a section and all its entries.", "1 when done, also when there is no such section",
         {"FILE", "SECTION"}, "pelko delete-section app.ini Colors", DeleteSection},
        {"delete-entry", "Remove one entry.", "1 when done, also when there is no such entry",
         {"FILE", "SECTION", "ENTRY"}, "pelko delete-entry app.ini Colors Window", DeleteEntry},
        {"clear-entry", "Give an entry the empty value, creating it as needed.", kOne, {"FILE", "SECTION", "ENTRY"},
         "pelko clear-entry app.ini Colors Window", ClearEntry},
        {"clear-section", "Give every entry of a section the empty value.",
         "the byte count of the section's entry-name list (each name and a NUL); 0 when it has no entries",
         {"FILE", "SECTION"}, "pelko clear-section app.ini Colors", ClearSection},
        {"flush", "Make the file's content durable on disk.", kOne, {"FILE"}, "pelko flush app.ini", Flush},
        {"rename-section", "Give a section a new name, keeping its entries.",
         "1 when done; 0 when the section has no entries (nothing changes)", {"FILE", "SECTION", "NEW_SECTION"},
         "pelko rename-section app.ini Colors Palette", RenameSection},
        {"rename-entry", "Give an entry a new name, keeping its value.", kOne,
         {"FILE", "SECTION", "ENTRY", "NEW_ENTRY"}, "pelko rename-entry app.ini Colors Window Background",
         RenameEntry},
        {"count-entries", "Print the number of entries of a section.", "the count; 0 for a missing file or section",
         {"FILE", "SECTION"}, "pelko count-entries app.ini Colors", CountEntries},
        {"entries", "Print the entry names of a section, one a line.",
         "the names in file order, duplicates and empty names included; nothing for a missing file or section",
         {"FILE", "SECTION"}, "pelko entries app.ini Colors", Entries},
        {"count-sections", "Print the number of section header lines.", "the count, repeated and empty names included",
         {"FILE"}, "pelko count-sections app.ini", CountSections},
        {"sections", "Print the section names, one a line, in file order.",
         "the names of the header lines in file order, repeated and empty names included", {"FILE"},
         "pelko sections app.ini", Sections},
    };
    return commands;
}

const char* ArgumentHelp(const std::string& argument) {
    static const std::vector<std::pair<std::string, const char*>> help = {
        {"FILE", "the INI file: a path; a relative one starts at the current directory"},
        {"SECTION", "a section name; ASCII letter case and surrounding blanks do not matter"},
        {"ENTRY", "an entry name in that section, compared the same way"},
        {"VALUE", "the text to store, on one line"},
        {"N", "an integer from -32768 to 32767"},
        {"NEW_SECTION", "the new section name; must not be empty"},
        {"NEW_ENTRY", "the new entry name; must not be empty"},
    };
    for (const auto& [name, text] : help) {
        if (name == argument) return text;
    }
    return "";
}

}  // namespace pelko_tool
