// The store's rules as one table: file bytes before, one call, the result,
// the text placed and the file bytes after.
#include <optional>
#include <string>

#include "store/ini_document.h"
#include "store/ini_edits.h"
#include "store/ini_lookup.h"
#include "store/profile_reads.h"
#include "store/profile_store.h"
#include "store/scan_agreement.h"
#include "store/store_dir.h"

namespace {

using namespace std::string_literals;
using store::GetPrivateProfileInt;
using store::GetPrivateProfileString;
using store::WritePrivateProfileString;

// Order matters here: the table test tells reads from writes with one comparison against sections,
// so a new kind of read belongs before set and a new kind of write after sections.
enum class Call { get, list, sections, set, delete_entry, delete_section, rename_section, rename_entry };

// An unset optional stands for no file at all, which is a different state from an empty string, an
// existing file of zero bytes.
const std::optional<std::string> kMissing;

// One row holds the arguments and the expected outcome of a single call. The names and the text
// are plain pointers so that a row can pass null, which the store's calls give a meaning of its
// own. The file's bytes are std::string, since several rows hold NULs; those literals need the s
// suffix, as a conversion from a plain literal would stop at the first NUL.
struct Case {
    const char* what;
    std::optional<std::string> before;
    Call call;
    const char* section;
    const char* entry;
    const char* text;  // the default of a read, the value of a write, the new name of a rename
    // Reads must return exactly this number. For writes and renames only zero against nonzero is
    // compared.
    int ret;
    std::string placed = "";                // reads: the bytes placed, ret of them
    std::optional<std::string> after = {};  // writes: the file after; unset = as before
    // Room in the buffer of a read, terminator included: with size 4 the value abcdef is placed as
    // abc and 3 is returned. Write rows never look at it.
    int size = 64;
};

// Lengths around what the library's section scan reads as one header or
// one line piece.
const std::string kName1021(1021, 'n');
// The brackets count towards the length: 1021 bytes of name make a header of 1023 bytes, which the
// rows accept, and one byte more makes 1024, which they refuse both for a new section and for a
// rename.
const std::string kName1022(1022, 'n');
const std::string kPieceBracket = std::string(1021, 'a') + "[x]";  // after "k=": '[' at byte 1023
// After "k=" the bracket sits at offset 2 + 1020 = 1022, the last byte of the first piece, so the
// value may be stored. Anything that lengthens the text before it by one byte, such as the entry
// name kk or a line starting " k=", moves it to 1023 and has to be refused.
const std::string kPieceBefore = std::string(1020, 'a') + "[x]";
// Pieces are 1023 bytes long, so the third starts at offset 2046, which is the 2 bytes of "k="
// plus 1021 plus 1023. This shows that later pieces are checked as well as the second.
const std::string kThirdPiece = std::string(1021 + 1023, 'a') + "[x]";
// The kept indentation and the blanks around the equals sign take 6 bytes, and 6 + 1017 is again
// 1023. A check that counted from the entry's name or from the value would miss it.
const std::string kIndentedPiece = std::string(1017, 'a') + "[x]";  // after "  k = "

// The strings built above must stay defined before this table: objects of one source file that are
// initialised at run time are initialised in the order of their definitions, and the rows copy
// those strings or keep pointers into them.
const Case kCases[] = {
    // Names, blanks, case, duplicates.
    {"plain value", "[s]\nk=v\n", Call::get, "s", "k", "d", 1, "v"},
    {"case and blanks ignored", "[ SeC ]\n  KeY\t=  v a l \t\n", Call::get, " sec ", "key", "d", 5, "v a l"},
    {"ctrl-z trims", "[s]\nk=\x1a v\x1a\n", Call::get, "s", "k", "", 1, "v"},
    {"first section wins", "[s]\nk=1\n[S]\nk=2\nj=3\n", Call::get, "s", "j", "d", 1, "d"},
    {"first entry wins", "[s]\nk=1\nK=2\n", Call::get, "s", "k", "", 1, "1"},
    {"comment is no entry", "[s]\n ;k=1\n", Call::get, "s", ";k", "d", 1, "d"},
    {"hash is no comment", "[s]\n#k=1\n", Call::get, "s", "#k", "", 1, "1"},
    {"no inline comments", "[s]\nk=a=b ;c #d\n", Call::get, "s", "k", "", 9, "a=b ;c #d"},
    {"empty name", "[s]\n=v\n", Call::get, "s", "", "", 1, "v"},
    {"line without = is no entry", "[s]\nk\n", Call::get, "s", "k", "d", 1, "d"},
    {"preamble has no section", "k=1\n[s]\n", Call::get, "", "k", "d", 1, "d"},
    {"empty header name", "[   ]\nk=1\n", Call::get, "", "k", "", 1, "1"},
    {"name to last bracket", "[a]b] tail\nk=1\n", Call::get, "a]b", "k", "", 1, "1"},
    {"nested brackets", "  [[x]]\nk=1\n", Call::get, "[x]", "k", "", 1, "1"},
    {"doubled last bracket", "[x]]\nk=1\n", Call::get, "x]", "k", "", 1, "1"},
    {"entry after a line that is no header", "[[y]]\n[Open\nk=1\n", Call::list, "[y]", nullptr, "", 2, "k\0"s},
    {"no bracket no header", "[s]\nk=1\n[t\nk=2\n", Call::get, "s", "k", "", 1, "1"},
    // Line endings, NUL, byte-order marks.
    {"lone CR and CRLF", "[s]\rk=1\r\nj=2", Call::get, "s", "j", "", 1, "2"},
    {"NUL ends the line", "[s]\nk=ab\0cd\nj=2\n"s, Call::get, "s", "k", "", 2, "ab"},
    {"NUL hides a bracket", "[s]\nk=1\n[t\0]\nj=2\n"s, Call::get, "s", "j", "", 1, "2"},
    {"UTF-8 mark", "\xEF\xBB\xBF[s]\nk=1\n", Call::get, "s", "k", "", 1, "1"},
    {"UTF-16 left alone", "\xFF\xFE[\0s\0]\0\n\0k\0=\0001\0"s, Call::get, "s", "k", "d", 1, "d"},
    // Defaults, empty values, quotes, cuts.
    {"missing file", kMissing, Call::get, "s", "k", "dflt", 4, "dflt"},
    {"default trailing spaces", "[s]\n", Call::get, "s", "k", " d \t  ", 4, " d \t"},
    {"default quotes", "", Call::get, "s", "k", "'d'", 1, "d"},
    {"NULL default", "", Call::get, "s", "k", nullptr, 0, ""},
    {"empty value beats default", "[s]\nk=  \n", Call::get, "s", "k", "d", 0, ""},
    {"quotes off", "[s]\nk= \"x y\" \n", Call::get, "s", "k", "", 3, "x y"},
    {"one pair only", "[s]\nk='\"x\"'\n", Call::get, "s", "k", "", 3, "\"x\""},
    {"mixed quotes stay", "[s]\nk=\"x'\n", Call::get, "s", "k", "", 3, "\"x'"},
    {"lone quote stays", "[s]\nk=\"\n", Call::get, "s", "k", "", 1, "\""},
    {"text after quote stays", "[s]\nk=\"x\" y\n", Call::get, "s", "k", "", 5, "\"x\" y"},
    {"cut", "[s]\nk=abcdef\n", Call::get, "s", "k", "", 3, "abc", {}, 4},
    {"cut after quotes", "[s]\nk=\"abcdef\"\n", Call::get, "s", "k", "", 3, "abc", {}, 4},
    {"size one", "[s]\nk=abc\n", Call::get, "s", "k", "", 0, "", {}, 1},
    // Lists.
    {"entry list", "[s]\nalpha=1\n;c=2\nbb\ncc=3\nALPHA=4\n=5\n[t]\nx=1\n", Call::list, "s", nullptr, "", 16,
     "alpha\0cc\0ALPHA\0\0"s},
    {"list of a bare header", "[s]\n;c\n", Call::list, "s", nullptr, "", 0, ""},
    {"list of a missing section", "[t]\nx=1\n", Call::list, "s", nullptr, "", 0, ""},
    {"list cut", "[s]\nabc=1\ndefg=2\n", Call::list, "s", nullptr, "", 6, "abc\0de"s, {}, 8},
    {"section list", "x=1\n[a]\n[]\n[b]\n[A]\n", Call::sections, nullptr, nullptr, "", 6, "a\0b\0A\0"s},
    // Writes keep every byte they do not change.
    {"replace value only", "; top\r\n[S]\r\n  Key = old  \r\n;c\r\n\r\n[t]\r\nx=1\r\n", Call::set, "s", "KEY", "new", 1,
     "", "; top\r\n[S]\r\n  Key = new  \r\n;c\r\n\r\n[t]\r\nx=1\r\n"},
    {"same value no change", "[s]\nk = \"v\"  \n", Call::set, "s", "k", "v", 1, "", "[s]\nk = \"v\"  \n"},
    {"new entry before trailing comments", "[s]\na=1\n; about t\n\n[t]\n", Call::set, "s", "b", "2", 1, "",
     "[s]\na=1\nb=2\n; about t\n\n[t]\n"},
    {"new entry under bare header", "[s]\n; c\n[t]\n", Call::set, "s", "b", "2", 1, "", "[s]\nb=2\n; c\n[t]\n"},
    {"new entry ends an open last line", "[s]\na=1", Call::set, "s", "b", "2", 1, "", "[s]\na=1\nb=2\n"},
    {"new section on a fresh line", "[s]\r\na=1", Call::set, " t ", " b ", "2", 1, "", "[s]\r\na=1\r\n[t]\r\nb=2\r\n"},
    {"lone CR file", "[s]\ra=1\r", Call::set, "s", "b", "2", 1, "", "[s]\ra=1\rb=2\r"},
    {"new file", kMissing, Call::set, "s", "k", "v", 1, "", "[s]\nk=v\n"},
    {"empty section name", kMissing, Call::set, "", "k", "v", 1, "", "[]\nk=v\n"},
    {"empty value stored", "[s]\nk=v\n", Call::set, "s", "k", "", 1, "", "[s]\nk=\n"},
    {"leading blanks dropped", "[s]\n", Call::set, "s", "k", " \tv ", 1, "", "[s]\nk=v \n"},
    {"mark and odd bytes kept", "\xEF\xBB\xBF[s]\nx=a\0b\xFF\nk=1\n"s, Call::set, "s", "k", "2", 1, "",
     "\xEF\xBB\xBF[s]\nx=a\0b\xFF\nk=2\n"s},
    {"write after NUL keeps the rest", "[s]\nk=a\0zz\n"s, Call::set, "s", "k", "b", 1, "", "[s]\nk=b\0zz\n"s},
    // Deletes.
    {"delete entry", "[s]\na=1\r\nB = 2\r\nc=3\n", Call::delete_entry, "s", "b", nullptr, 1, "", "[s]\na=1\r\nc=3\n"},
    {"delete first duplicate", "[s]\na=1\na=2\n", Call::delete_entry, "s", "A", nullptr, 1, "", "[s]\na=2\n"},
    {"delete leaves header", "[s]\na=1\n", Call::delete_entry, "s", "a", nullptr, 1, "", "[s]\n"},
    {"delete missing entry", "[s]\n;a=1\n", Call::delete_entry, "s", ";a", nullptr, 1, "", "[s]\n;a=1\n"},
    {"delete in missing file", kMissing, Call::delete_entry, "s", "a", nullptr, 1, "", kMissing},
    {"delete section", "[a]\nx=1\n; about b\n[b]\ny=2\n; tail\n[c]\nz=3\n", Call::delete_section, "B", nullptr, nullptr,
     1, "", "[a]\nx=1\n; about b\n[c]\nz=3\n"},
    {"delete first of two sections", "[a]\nx=1\n[A]\nx=2\n", Call::delete_section, "a", nullptr, nullptr, 1, "",
     "[A]\nx=2\n"},
    {"delete missing section", "[a]\n", Call::delete_section, "b", nullptr, nullptr, 1, "", "[a]\n"},
    {"NULL entry deletes whatever the value", "[a]\nx=1\n", Call::set, "a", nullptr, "v", 1, "", ""},
    {"delete section of missing file", kMissing, Call::delete_section, "b", nullptr, nullptr, 1, "", kMissing},
    // Refused writes change nothing.
    {"LF in entry", "[s]\n", Call::set, "s", "k\n[x]", "v", 0, "", "[s]\n"},
    {"CR in value", "[s]\n", Call::set, "s", "k", "v\r[x]", 0, "", "[s]\n"},
    {"LF in section", kMissing, Call::set, "s]\n[t", "k", "v", 0, "", kMissing},
    {"= in entry", "[s]\n", Call::set, "s", "a=b", "v", 0, "", "[s]\n"},
    {"entry like a header", "[s]\n", Call::set, "s", " [x", "v]", 0, "", "[s]\n"},
    {"entry like a comment", "[s]\n", Call::set, "s", ";x", "v", 0, "", "[s]\n"},
    {"NULL section with entry", "[s]\n", Call::set, nullptr, "k", "v", 0, "", "[s]\n"},
    {"NULL section deleting entry", "[s]\nk=1\n", Call::delete_entry, nullptr, "k", nullptr, 0, "", "[s]\nk=1\n"},
    // Refused: text the library's section scan would read otherwise.
    {"Ctrl-Z in a value", "[s]\nk=1\n", Call::set, "s", "k", "2\x1a[t]", 0, "", "[s]\nk=1\n"},
    {"Ctrl-Z in a new entry", "[s]\n", Call::set, "s",
     "a\x1a"
     "b",
     "v", 0, "", "[s]\n"},
    {"Ctrl-Z in a new section", kMissing, Call::set,
     "a\x1a"
     "b",
     "k", "v", 0, "", kMissing},
    {"Ctrl-Z trimmed off is no Ctrl-Z", kMissing, Call::set, "\x1as", " k\x1a", "\x1av", 1, "", "[s]\nk=v\n"},
    {"] in a new section", "[s]\n", Call::set, "a]b", "k", "v", 0, "", "[s]\n"},
    {"] in a section already there", "[a]b]\nk=1\n", Call::set, "A]B", "k", "2", 1, "", "[a]b]\nk=2\n"},
    {"new section of 1021 bytes", kMissing, Call::set, kName1021.c_str(), "k", "v", 1, "",
     "[" + kName1021 + "]\nk=v\n"},
    {"new section of 1022 bytes", kMissing, Call::set, kName1022.c_str(), "k", "v", 0, "", kMissing},
    {"[ at a piece start", "[s]\n", Call::set, "s", "k", kPieceBracket.c_str(), 0, "", "[s]\n"},
    {"[ at a piece start of a new section", kMissing, Call::set, "s", "k", kPieceBracket.c_str(), 0, "", kMissing},
    {"[ one byte before a piece start", "[s]\n", Call::set, "s", "k", kPieceBefore.c_str(), 1, "",
     "[s]\nk=" + kPieceBefore + "\n"},
    {"[ at the third piece", "[s]\n", Call::set, "s", "k", kThirdPiece.c_str(), 0, "", "[s]\n"},
    {"pieces counted from the line's start", "[s]\n  k = old\n", Call::set, "s", "k", kIndentedPiece.c_str(), 0, "",
     "[s]\n  k = old\n"},
    {"UTF-16 not written", "\xFF\xFE[\0"s, Call::set, "s", "k", "v", 0, "", "\xFF\xFE[\0"s},
    // Renames write names and move values into other lines: refused alike.
    {"section renamed to 1021 bytes", "[s]\nk=1\n", Call::rename_section, "s", nullptr, kName1021.c_str(), 1, "",
     "[" + kName1021 + "]\nk=1\n"},
    {"section renamed to 1022 bytes", "[s]\nk=1\n", Call::rename_section, "s", nullptr, kName1022.c_str(), 0, "",
     "[s]\nk=1\n"},
    {"header rename moving [ to a piece start", "[s] ;" + std::string(1017, 'x') + "[y\n", Call::rename_section, "s",
     nullptr, "ss", 0, "", "[s] ;" + std::string(1017, 'x') + "[y\n"},
    {"merge moving [ to a piece start", "[s]\nk=" + kPieceBefore + "\n[t]\n k=1\n", Call::rename_section, "s", nullptr,
     "t", 0, "", "[s]\nk=" + kPieceBefore + "\n[t]\n k=1\n"},
    {"entry rename keeping [ before a piece start", "[s]\nk=" + kPieceBefore + "\n", Call::rename_entry, "s", "k", "j",
     1, "", "[s]\nj=" + kPieceBefore + "\n"},
    {"entry rename moving a Ctrl-Z into another line",
     "[s]\nk=a\x1a"
     "b\nj=1\n",
     Call::rename_entry, "s", "k", "j", 0, "",
     "[s]\nk=a\x1a"
     "b\nj=1\n"},
    {"entry rename moving a value to [ at a piece start", "[s]\nk=" + kPieceBefore + "\nkk=1\n", Call::rename_entry,
     "s", "k", "kk", 0, "", "[s]\nk=" + kPieceBefore + "\nkk=1\n"},
};

class StoreRules : public StoreDir {};

// Runs every row against the same path, each from a newly made state, so no row depends on the one
// before it and rows can be added or moved freely within the table.
TEST_F(StoreRules, Table) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string file = Path("t.ini");
        // The previous row may have left a file, and a row whose before is unset writes none, so
        // without this step it would run on old bytes. Removing a path that does not exist is no
        // error.
        std::filesystem::remove(file);
        if (c.before) Put(file, *c.before);
        // Filled with a byte other than NUL, so that the terminator checked below can only have
        // come from the call.
        std::string buffer(static_cast<size_t>(c.size), '\x7f');
        int ret = 0;
        switch (c.call) {
        case Call::get:
            ret = GetPrivateProfileString(c.section, c.entry, c.text, buffer.data(), c.size, file.c_str());
            break;
        case Call::list:
        case Call::sections:
            // A null entry asks for names instead of a value: the entry names of the given section
            // or, with the section null too, the names of the sections. The entry column of the
            // row is not used.
            ret = GetPrivateProfileString(c.section, nullptr, c.text, buffer.data(), c.size, file.c_str());
            break;
        case Call::set:
        // Both kinds make the same call. What deletes is the null text that each delete_entry row
        // carries; an empty text would store an empty value and keep the entry.
        case Call::delete_entry: ret = WritePrivateProfileString(c.section, c.entry, c.text, file.c_str()); break;
        case Call::delete_section: ret = WritePrivateProfileString(c.section, nullptr, nullptr, file.c_str()); break;
        // The text is the new name. A longer name also shifts whatever follows the closing bracket
        // on the header's line: in one row a bracket at offset 1022 would move to 1023 when s
        // becomes ss, so the rename is refused.
        case Call::rename_section: ret = store::RenameProfileSection(c.section, c.text, file.c_str()); break;
        case Call::rename_entry: ret = store::RenameProfileEntry(c.section, c.entry, c.text, file.c_str()); break;
        }
        // True for get, list and sections, by their order in the enum.
        if (c.call <= Call::sections) {
            EXPECT_EQ(ret, c.ret);
            // For a list the returned count includes the NUL after each name, so a, b and A give 6
            // bytes. The check that follows then looks at the second NUL, the one that ends the
            // list.
            EXPECT_EQ(buffer.substr(0, static_cast<size_t>(ret)), c.placed);
            EXPECT_EQ(buffer[static_cast<size_t>(ret)], '\0');
            // A read must not touch the file, nor create one that was missing.
            EXPECT_EQ(Get(file), c.before);
        } else {
            EXPECT_EQ(ret != 0, c.ret != 0);
            // Compared as an optional, so an unset value expects that no file exists. Rows for
            // refused writes therefore repeat their starting bytes instead of leaving the column
            // out.
            EXPECT_EQ(Get(file), c.after);
        }
        // The optional is tested for presence, not for content, so a file emptied by a delete
        // still counts as one. Anything else in the directory, such as a leftover temporary file,
        // makes the count too high.
        EXPECT_EQ(Listing(dir_.string()).size(), Get(file) ? 1u : 0u) << "stray file";
    }
}

// Calls the list placement directly, to check each byte of the buffer. A cut list keeps the first
// size - 2 bytes of the joined names and ends in two NULs, and it returns size - 2; a name the cut
// falls in keeps the bytes that fit, as with size 5, where bb leaves b. A size of 1 has room for
// one NUL only and returns 0.
TEST(StoreLists, CutLeavesTwoNulsAndDropsTheCutName) {
    // Sizes around the boundary of "a", "bb": the full list needs 6 bytes.
    struct {
        int size;
        int ret;
        // The entire buffer after the call, so each string is exactly size bytes long.
        std::string bytes;
    } cases[] = {
        {6, 5, "a\0bb\0\0"s}, {5, 3, "a\0b\0\0"s}, {4, 2, "a\0\0\0"s}, {3, 1, "a\0\0"s}, {2, 0, "\0\0"s}, {1, 0, "\0"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // The x filling shows up in the comparison wherever the call leaves a byte unwritten.
        std::string buffer(static_cast<size_t>(c.size), 'x');
        EXPECT_EQ(store::reads::PlaceList({"a", "bb"}, buffer.data(), c.size), c.ret);
        EXPECT_EQ(buffer, c.bytes);
    }
    // With 1024 bytes a cut list reports 1022 and its cut name has no NUL there.
    std::vector<std::string> names(100, std::string(20, 'n'));
    // The views only point into names, which has to stay alive and unchanged until the placement
    // is done.
    std::vector<std::string_view> views(names.begin(), names.end());
    std::string buffer(1024, 'x');
    // The names need 100 * 21 = 2100 bytes, far more than the buffer holds. The 1022 bytes kept
    // are 48 whole names with their NULs, 1008 bytes, and the first 14 bytes of the next name, so
    // offset 1021 holds an n and not a NUL.
    ASSERT_EQ(store::reads::PlaceList(views, buffer.data(), 1024), 1022);
    EXPECT_EQ(buffer.substr(1022), "\0\0"s);
    EXPECT_NE(buffer[1021], '\0');
}

// With no room at all not even a terminator may be written, although there is a default to place.
TEST(StoreReads, SizeZeroWritesNothing) {
    char byte = 'x';
    EXPECT_EQ(GetPrivateProfileString("s", "k", "default", &byte, 0, "/nonexistent/x.ini"), 0);
    EXPECT_EQ(byte, 'x');
}

class StoreIntegers : public StoreDir {};

// The expected numbers are the low 16 bits of the value read as signed: 65537 is 65536 + 1 and
// gives 1, and 32768 gives -32768. Values too wide for 32 bits wrap the same way instead of
// stopping at a limit: 99999999999 leaves 59391 modulo 65536, which is -6145. Reading stops at the
// first character that is no digit, a leading zero alone does not mean octal, and the prefixes
// count in lower case only, so 0X10 gives 0.
TEST_F(StoreIntegers, Conversion) {
    struct {
        // Stored in the file as it stands after the equals sign, so the blanks and quotes in some
        // rows pass through the file's own rules before the conversion.
        const char* value;
        int16_t expected;
    } cases[] = {
        {"12abc", 12},
        {"0x10", 16},
        {"010", 10},
        {"abc12", 0},
        {"-", 0},
        {"-5", -5},
        {"+7", 7},
        {"0o17", 15},
        {"0b101", 5},
        {"0X10", 0},
        {" -0x1F", -31},
        {"\"42\"", 42},
        {"65537", 1},
        {"32768", -32768},
        {"4294967295", -1},
        {"4294967296", 0},
        {"99999999999", -6145},
        {"-2147483653", -5},
    };
    const std::string file = Path("n.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Put(file, "[s]\nk=" + std::string(c.value) + "\n");
        // The default 99 is no row's expected number, so text without digits is seen to give 0 and
        // not the default.
        EXPECT_EQ(GetPrivateProfileInt("s", "k", 99, file.c_str()), c.expected);
    }
    // The default applies when there is nothing to convert: an empty value, an empty pair of
    // quotes, a missing entry or an empty file. That differs from a value such as a lone minus
    // sign, which is present and counts as 0. The default is negative here, which also shows that
    // its sign survives.
    for (const char* empty : {"[s]\nk=\n", "[s]\nk=\"\"\n", "[s]\n", ""}) {
        Put(file, empty);
        EXPECT_EQ(GetPrivateProfileInt("s", "k", -3, file.c_str()), -3) << empty;
    }
}

}  // namespace
