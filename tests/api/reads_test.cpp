// Reads of the C API: missing told apart from empty, values of any length,
// typed reads without wrap-around, complete lists.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

#include "api/api_fixture.h"
#include "store/document_cache.h"

namespace {

// Exercises the read side of the C API, mostly by writing raw INI text and asking for it back, so
// that parsing is tested apart from the store's own writer. Failing reads are checked for status,
// recorded cause and an output left untouched, since callers rely on all three to tell missing,
// empty and malformed values apart. The kept section list has a test that moves the cache's clock,
// and the last tests hold the text helpers to the rules the reads follow.
class ApiReads : public ApiTest {};

TEST_F(ApiReads, MissingFileSectionAndEntryAreToldFromEmpty) {
    const std::string file = Path("a.ini");
    Put(file, "[s]\nempty=\nquoted = \"  x  \"\nplain = v \n");
    // An entry with nothing after the equals sign is found and gives an empty string, where a
    // missing one gives PELKO_NOT_FOUND. Quotes protect the blanks inside them, while unquoted
    // values lose those at their ends.
    EXPECT_EQ(Value(file, "s", "empty"), "");
    EXPECT_EQ(Value(file, "s", "quoted"), "  x  ");
    EXPECT_EQ(Value(file, " S ", "PLAIN"), "v");

    char buffer[8];
    EXPECT_EQ(pelko_get(Path("none.ini").c_str(), "s", "k", buffer, sizeof buffer, nullptr), PELKO_NOT_FOUND);
    // Only the missing file carries a system error, ENOENT. For a missing section or entry the
    // file was read without trouble, so that field is 0.
    EXPECT_ERROR(PELKO_NOT_FOUND, PELKO_CAUSE_MISSING_FILE, ENOENT, Path("none.ini"));
    EXPECT_EQ(pelko_get(file.c_str(), "t", "k", buffer, sizeof buffer, nullptr), PELKO_NOT_FOUND);
    EXPECT_ERROR(PELKO_NOT_FOUND, PELKO_CAUSE_MISSING_SECTION, 0, file);
    EXPECT_EQ(pelko_get(file.c_str(), "s", "k", buffer, sizeof buffer, nullptr), PELKO_NOT_FOUND);
    EXPECT_ERROR(PELKO_NOT_FOUND, PELKO_CAUSE_MISSING_ENTRY, 0, file);
    EXPECT_NE(std::string(Error().message).find("\"k\""), std::string::npos) << Error().message;
    // A path under a regular file is a missing file too.
    EXPECT_EQ(pelko_get((file + "/x.ini").c_str(), "s", "k", buffer, sizeof buffer, nullptr), PELKO_NOT_FOUND);
    EXPECT_EQ(Error().cause, PELKO_CAUSE_MISSING_FILE);
}

TEST_F(ApiReads, ValueOfOneMegabyteComesBackWhole) {
    const std::string file = Path("a.ini");
    std::string big(1 << 20, 'v');
    // A letter changed every 997 bytes makes a dropped, repeated or shifted block visible, which a
    // run of equal letters would hide.
    for (size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(pelko_set(file.c_str(), "s", "big", big.c_str()), PELKO_OK);
    EXPECT_EQ(Value(file, "s", "big"), big);

    // A buffer one byte short gets the cut value and the length needed.
    std::string buffer(big.size(), '\0');
    size_t length = 0;
    EXPECT_EQ(pelko_get(file.c_str(), "s", "big", buffer.data(), buffer.size(), &length), PELKO_TOO_SMALL);
    EXPECT_EQ(length, big.size());
    EXPECT_EQ(Error().cause, PELKO_CAUSE_BUFFER_TOO_SMALL);
    EXPECT_EQ(buffer.substr(0, big.size() - 1), big.substr(0, big.size() - 1));
    EXPECT_EQ(buffer.back(), '\0');
    // A null buffer of size 0 is the way to ask for the length alone. The status is still
    // PELKO_TOO_SMALL, and length + 1 is the size that then succeeds.
    EXPECT_EQ(pelko_get(file.c_str(), "s", "big", nullptr, 0, &length), PELKO_TOO_SMALL);
    buffer.resize(length + 1);
    EXPECT_EQ(pelko_get(file.c_str(), "s", "big", buffer.data(), buffer.size(), &length), PELKO_OK);
    EXPECT_EQ(buffer.substr(0, length), big);
    // An empty value fits a buffer of no bytes.
    ASSERT_EQ(pelko_set(file.c_str(), "s", "e", ""), PELKO_OK);
    EXPECT_EQ(pelko_get(file.c_str(), "s", "e", nullptr, 0, &length), PELKO_OK);
    EXPECT_EQ(length, 0u);
}

// Digits are read up to the first character that does not fit, so "12abc" gives 12, and a leading
// zero does not mean octal: "010" is 10. The prefixes count in lower case only, so "0X10" stops
// after its zero. The negative limit is one larger in magnitude than the positive one, hence
// 9223372036854775808 is out of range without its minus sign and valid with it.
TEST_F(ApiReads, IntegersReadTo64BitsAndNeverWrap) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Case {
        const char* text;
        pelko_status status;
        // Holds the expected number when the status is PELKO_OK, and otherwise the expected cause,
        // which is cast back when compared.
        int64_t value;
    } cases[] = {
        {"50000", PELKO_OK, 50000},
        {"-5", PELKO_OK, -5},
        {" +7", PELKO_OK, 7},
        {"12abc", PELKO_OK, 12},
        {"010", PELKO_OK, 10},
        {"0x1F", PELKO_OK, 31},
        {"0o17", PELKO_OK, 15},
        {"0b101", PELKO_OK, 5},
        {"\"42\"", PELKO_OK, 42},
        {"9223372036854775807", PELKO_OK, kMax},
        {"-9223372036854775808", PELKO_OK, kMin},
        {"0x7fffffffffffffff", PELKO_OK, kMax},
        {"-0x8000000000000000", PELKO_OK, kMin},
        {"9223372036854775808", PELKO_BAD_VALUE, PELKO_CAUSE_OUT_OF_RANGE},
        {"-9223372036854775809", PELKO_BAD_VALUE, PELKO_CAUSE_OUT_OF_RANGE},
        {"0x8000000000000000", PELKO_BAD_VALUE, PELKO_CAUSE_OUT_OF_RANGE},
        {"99999999999999999999999", PELKO_BAD_VALUE, PELKO_CAUSE_OUT_OF_RANGE},
        {"", PELKO_BAD_VALUE, PELKO_CAUSE_NO_DIGITS},
        {"abc12", PELKO_BAD_VALUE, PELKO_CAUSE_NO_DIGITS},
        {"-", PELKO_BAD_VALUE, PELKO_CAUSE_NO_DIGITS},
        {"0x", PELKO_BAD_VALUE, PELKO_CAUSE_NO_DIGITS},
        {"0X10", PELKO_OK, 0},
    };
    const std::string file = Path("a.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Put(file, std::string("[s]\nk=") + c.text + "\n");  // as a file holds it: quotes come off
        // No case expects -1, so it shows whether a failed read wrote to the output.
        int64_t value = -1;
        ASSERT_EQ(pelko_get_int(file.c_str(), "s", "k", &value), c.status);
        if (c.status == PELKO_OK) {
            EXPECT_EQ(value, c.value);
        } else {
            EXPECT_EQ(value, -1) << "written on failure";
            EXPECT_EQ(Error().cause, static_cast<pelko_cause>(c.value));
        }
    }
    int64_t value = 0;
    EXPECT_EQ(pelko_get_int(file.c_str(), "s", "none", &value), PELKO_NOT_FOUND);
    // The lowest value is the hard one to write, as its magnitude does not fit in int64_t and
    // cannot be had by negating it.
    ASSERT_EQ(pelko_set_int(file.c_str(), "s", "k", kMin), PELKO_OK);
    EXPECT_EQ(Value(file, "s", "k"), "-9223372036854775808");
}

TEST_F(ApiReads, BooleansInEverySpellingAndNothingElse) {
    const std::string file = Path("a.ini");
    const std::pair<const char*, bool> booleans[] = {
        {"1", true},   {"true", true}, {"TRUE", true}, {"True", true},   {"yes", true},    {"YeS", true},
        {"on", true},  {"ON", true},   {"0", false},   {"false", false}, {"FALSE", false}, {"no", false},
        {"No", false}, {"off", false}, {"oFF", false}, {"'yes'", true},
    };
    for (const auto& [text, expected] : booleans) {
        SCOPED_TRACE(text);
        Put(file, std::string("[s]\nk=") + text + "\n");
        // Starting from the opposite value proves that the call wrote the result.
        bool value = !expected;
        ASSERT_EQ(pelko_get_bool(file.c_str(), "s", "k", &value), PELKO_OK);
        EXPECT_EQ(value, expected);
        // A program's own text by the same rule, without the read's unquoting.
        value = !expected;
        // For 'yes' the file read takes the quotes off first and succeeds, but the parser sees
        // them as part of the text, fails and leaves the value alone.
        const bool quoted = text[0] == '\'';
        EXPECT_EQ(pelko_parse_bool(text, &value), quoted ? PELKO_BAD_VALUE : PELKO_OK);
        EXPECT_EQ(value, quoted ? !expected : expected);
    }
    // Near misses: numbers other than 0 and 1, single letters, a longer word and a blank inside "o
    // n", which is not trimmed as outer blanks are.
    for (const char* text : {"", "2", "y", "t", "truee", "enabled", "o n", "-1"}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(pelko_set(file.c_str(), "s", "k", text), PELKO_OK);
        bool value = true;
        EXPECT_EQ(pelko_get_bool(file.c_str(), "s", "k", &value), PELKO_BAD_VALUE);
        EXPECT_EQ(Error().cause, PELKO_CAUSE_NOT_BOOLEAN);
        EXPECT_EQ(pelko_parse_bool(text, &value), PELKO_BAD_VALUE);
        EXPECT_EQ(Error().cause, PELKO_CAUSE_NOT_BOOLEAN);
        EXPECT_TRUE(value) << "left as it was";
    }
    EXPECT_EQ(pelko_parse_bool(nullptr, nullptr), PELKO_INVALID_ARGUMENT);
}

TEST_F(ApiReads, ListsAreCompleteAndInFileOrder) {
    const std::string file = Path("a.ini");
    // The entry x=0 stands before any header and so belongs to no listed section. The header [a]b]
    // tail is named up to its last bracket, giving "a]b", and =empty name is an entry whose name
    // is empty.
    Put(file, "x=0\n[b]\nk=1\n=empty name\n; note\nK = \"2\"\nno equals\n[]\n[a]b] tail\n[B]\nj=3\n[c]\n");
    pelko_list* list = nullptr;
    ASSERT_EQ(pelko_sections(file.c_str(), &list), PELKO_OK);
    // Repeated names are listed as they stand, so both b and B appear although a lookup takes them
    // for the same section.
    EXPECT_EQ(Items(list), (std::vector<std::string>{"b", "", "a]b", "B", "c"}));
    ASSERT_EQ(pelko_entries(file.c_str(), "b", &list), PELKO_OK);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"k", "", "K"}));
    // Asking for "B" yields the entries of [b], the first section that matches, and j=3 of the
    // later [B] is not merged in.
    ASSERT_EQ(pelko_entry_values(file.c_str(), "B", &list), PELKO_OK);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"k=1", "=empty name", "K=2"}));
    ASSERT_EQ(pelko_entries(file.c_str(), "c", &list), PELKO_OK);
    // A section that exists without entries is a success with a count of 0, unlike the missing
    // section d below.
    EXPECT_EQ(list->count, 0u);
    pelko_list_free(list);

    // The freed list is cleared here so that the last check can show that the failed calls left
    // the pointer alone.
    list = nullptr;
    EXPECT_EQ(pelko_entries(file.c_str(), "d", &list), PELKO_NOT_FOUND);
    EXPECT_EQ(Error().cause, PELKO_CAUSE_MISSING_SECTION);
    EXPECT_EQ(pelko_sections(Path("none.ini").c_str(), &list), PELKO_NOT_FOUND);
    EXPECT_EQ(Error().cause, PELKO_CAUSE_MISSING_FILE);
    EXPECT_EQ(list, nullptr);
}

// The section list is kept beside the file's copy once the file has
// settled (a clock ahead settles it at once): every kind of change, by this
// process or another, gives the new list, and each list is the caller's own.
TEST_F(ApiReads, KeptSectionListFollowsEveryChange) {
    // Puts the cache's clock ten seconds ahead, in nanoseconds, so that a file just written
    // already looks old enough to have settled. The source outlives this test's own calls, which
    // is why the last line resets it.
    store::cache::SetTimeSource({[] {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        return (int64_t{now.tv_sec} + 10) * 1'000'000'000 + now.tv_nsec;
    }});
    const std::string file = Path("a.ini");
    auto sections = [&] {
        pelko_list* list = nullptr;
        EXPECT_EQ(pelko_sections(file.c_str(), &list), PELKO_OK);
        return Items(list);
    };
    std::string bytes = "[a]\n";
    for (int i = 0; i < 100; ++i) bytes += "key" + std::to_string(i) + "=a value that makes the copy worth keeping\n";
    Put(file, bytes + "[b]\n");  // a copy within its bound (three times the file)
    pelko_list* first = nullptr;
    ASSERT_EQ(pelko_sections(file.c_str(), &first), PELKO_OK);
    // The counter is read between the two calls, so a rise can come only from the second one.
    const uint64_t uses = store::cache::GetStats().kept_uses;
    pelko_list* second = nullptr;
    ASSERT_EQ(pelko_sections(file.c_str(), &second), PELKO_OK);
    EXPECT_GT(store::cache::GetStats().kept_uses, uses) << "the second list comes from the kept one";
    // The first list is freed before the second is read, which would fail if the two shared
    // memory.
    pelko_list_free(first);
    EXPECT_EQ(Items(second), (std::vector<std::string>{"a", "b"}));

    ASSERT_EQ(pelko_set(file.c_str(), "c", "k", "v"), PELKO_OK);
    EXPECT_EQ(sections(), (std::vector<std::string>{"a", "b", "c"})) << "a write of this process";
    const std::string other = Path("other.ini");
    Put(other, "[x]\n");
    // The rename puts a different file at the same path, so a copy tied to the path alone would go
    // stale.
    ASSERT_EQ(std::rename(other.c_str(), file.c_str()), 0);
    EXPECT_EQ(sections(), std::vector<std::string>{"x"}) << "replaced by rename";
    // The clock ahead trusts a copy at once, which only a change in a later
    // tick of the file's stamps can be told from: a real wait first.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    // Overwrites [x] with [y] in the same file at the same size, leaving the timestamps as the
    // sign of the change.
    ASSERT_EQ(::pwrite(fd, "[y]", 3, 0), 3);
    EXPECT_EQ(sections(), std::vector<std::string>{"y"}) << "rewritten in place, same size";
    // An emptied file still exists, so the result is PELKO_OK with no sections and not a missing
    // file.
    ASSERT_EQ(::ftruncate(fd, 0), 0);
    ::close(fd);
    EXPECT_EQ(sections(), std::vector<std::string>{}) << "truncated";
    store::cache::SetTimeSource({});
}

TEST_F(ApiReads, SectionOfHundredThousandEntriesIsListedWhole) {
    const std::string file = Path("a.ini");
    constexpr size_t kCount = 100000;
    std::string bytes = "[big]\n";
    // Each value is seven times its index, which ties it to its key: key99999 holds 699993 and
    // key54321 holds 380247. The section after it shows that the count stops at the next header.
    for (size_t i = 0; i < kCount; ++i) bytes += "key" + std::to_string(i) + "=" + std::to_string(i * 7) + "\n";
    Put(file, bytes + "[after]\nz=1\n");
    pelko_list* list = nullptr;
    ASSERT_EQ(pelko_entry_values(file.c_str(), "big", &list), PELKO_OK);
    ASSERT_EQ(list->count, kCount);
    EXPECT_STREQ(list->names[0], "key0");
    EXPECT_STREQ(list->names[kCount - 1], "key99999");
    EXPECT_STREQ(list->values[kCount - 1], "699993");
    pelko_list_free(list);
    EXPECT_EQ(Value(file, "big", "key54321"), "380247");
}

// A program that groups names or writes INI text itself gets the store's
// own rules: names whose keys are equal are exactly the names one read
// takes for the same, and a value's text reads back as the value.
TEST_F(ApiReads, NameKeysAndValueTextsAgreeWithTheReads) {
    // The literals are split after a hex escape because the letters a to f, in either case, would
    // otherwise be read as more of its digits.
    const std::vector<std::string> names = {"Ab",
                                            " ab\t",
                                            "\x1a"
                                            "AB\x1a",
                                            "a b",
                                            "A  b",
                                            "\xc3\x84"
                                            "b",
                                            "\xc3\xa4"
                                            "b",
                                            ""};
    const std::string file = Path("a.ini");
    for (const std::string& written : names) {
        Put(file, "[" + written + "]\nk=1\n");
        for (const std::string& asked : names) {
            char a[16], b[16];
            // A buffer of the name's own length plus a terminator must do, so a key is at most as
            // long as its name.
            ASSERT_EQ(pelko_name_key(written.c_str(), a, written.size() + 1), PELKO_OK);
            ASSERT_EQ(pelko_name_key(asked.c_str(), b, asked.size() + 1), PELKO_OK);
            // Checks both directions for every pair: equal keys must mean that the read finds the
            // section, and different keys that it does not. Two keys that agree while the read
            // fails are as wrong as the reverse.
            EXPECT_EQ(std::string(a) == b, Value(file, asked.c_str(), "k") == "1")
                << "[" << written << "] asked as [" << asked << "]";
        }
    }
    for (const std::string value : {"x", " x ", "\tx", "x\x1a", "'x'", "\"x\"", "\"x'", "'", "\"\"", "a \"b\" c", ""}) {
        char text[16];
        // The text may grow by two quotes, and the terminator makes three. Values that begin or
        // end with blanks or quotes are the delicate ones, since a read would strip them if they
        // were written bare.
        ASSERT_EQ(pelko_value_text(value.c_str(), text, value.size() + 3), PELKO_OK) << value;
        Put(file, "[s]\nk=" + std::string(text) + "\n");
        EXPECT_EQ(Value(file, "s", "k"), value) << "stored as " << text;
    }
    // Unlike pelko_get, which hands back a cut value, these helpers leave a buffer that is too
    // small as it was. The text for " a" needs its quotes and so five bytes with the terminator.
    char untouched[3] = "zz";
    EXPECT_EQ(pelko_name_key(" abc", untouched, sizeof untouched), PELKO_TOO_SMALL);
    EXPECT_EQ(pelko_value_text(" a", untouched, sizeof untouched), PELKO_TOO_SMALL);
    EXPECT_STREQ(untouched, "zz");
    EXPECT_EQ(pelko_name_key(nullptr, untouched, sizeof untouched), PELKO_INVALID_ARGUMENT);
    EXPECT_EQ(pelko_value_text("a", nullptr, 0), PELKO_INVALID_ARGUMENT);
}

// Bytes shown as the store's messages show them, for a program's own.
TEST_F(ApiReads, ShownTextIsHowMessagesShowBytes) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"}, {"a\tb", "a\\x09b"}, {"\x7f\x1a", "\\x7f\\x1a"}, {"\xc3\xa9", "\xc3\xa9"}, {"", ""}};
    for (const auto& [bytes, want] : cases) {
        char text[16];
        // A control byte is shown as four characters, so four times the length plus one is enough:
        // the two bytes 7f and 1a fill eight characters and a terminator. UTF-8 letters pass
        // through unchanged.
        ASSERT_EQ(pelko_shown_text(bytes, text, 4 * std::strlen(bytes) + 1), PELKO_OK) << want;
        EXPECT_STREQ(text, want);
    }
    // The folder does not exist, so the write fails and its message names the path. The tab in
    // that path must appear there in the same escaped form that the helper gives.
    const std::string folder = Path("no\tsuch");
    ASSERT_NE(pelko_set((folder + "/f.ini").c_str(), "s", "k", "v"), PELKO_OK);
    char shown[256];
    ASSERT_EQ(pelko_shown_text(folder.c_str(), shown, sizeof shown), PELKO_OK);
    EXPECT_NE(std::string(pelko_last_error()->message).find(shown), std::string::npos) << pelko_last_error()->message;
    // A tab needs four characters and a terminator, one byte more than this buffer has.
    char small[4] = "zz";
    EXPECT_EQ(pelko_shown_text("\t", small, sizeof small), PELKO_TOO_SMALL);
    EXPECT_STREQ(small, "zz");
    EXPECT_EQ(pelko_shown_text(nullptr, small, sizeof small), PELKO_INVALID_ARGUMENT);
}

}  // namespace
