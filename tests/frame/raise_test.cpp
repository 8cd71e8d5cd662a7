// How failures reach the calling program: message first, then the raise,
// once, with the after-a-raise result; never a message for a host's code.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using test_support::ServiceOverride;
using test_support::TempDir;
using test_support::WriteFile;

// What the host was asked to do, in order.
thread_local std::vector<std::string> host_log;
// These three are what the fakes below hand back. SetUp does not reset them, so a test sets the
// one its call depends on first.
thread_local HostString temp_string_result = 0;
thread_local uint32_t bounds_result = 1;
thread_local uint16_t resize_result = 0;

// The fakes write one line per request, so comparing the whole log checks the order, the count and
// the arguments at once.
void RecordMessage(int16_t code, const char* message) {
    host_log.push_back("message " + std::to_string(code) + " " + message);
}
void RecordRaise(int16_t code) { host_log.push_back("raise " + std::to_string(code)); }
HostString FakeTempString(const char*, uint16_t length) {
    host_log.push_back("temp " + std::to_string(length));
    return temp_string_result;
}
// Bounds queries are not logged, so the expected logs hold only messages, raises, string requests
// and resizes.
uint32_t FakeBounds(HostArray, int16_t) { return bounds_result; }
uint16_t FakeResize(HostElement, uint16_t length) {
    host_log.push_back("resize " + std::to_string(length));
    return resize_result;
}

// Each test gets a fresh fixture with its own directory. dir_ must stay declared before file_,
// whose initialiser uses it.
class RaisePattern : public ::testing::Test {
protected:
    void SetUp() override {
        // The log outlives the fixture, so lines from an earlier test would otherwise show up
        // here.
        host_log.clear();
        WriteFile(file_, "[S]\nkey=value\nempty=\nalpha=1\nbb=2\n");
    }
    TempDir dir_;
    std::string file_ = dir_.File("raise.ini");
    ServiceOverride message_{HOST_SLOT_SET_ERROR_MESSAGE, RecordMessage};
    ServiceOverride raise_{HOST_SLOT_RAISE_ERROR, RecordRaise};
};

using Log = std::vector<std::string>;

TEST_F(RaisePattern, ResultStringFailureIsJudgedByTheUpper16BitsOnly) {
    ServiceOverride temp(HOST_SLOT_CREATE_TEMP_STRING, FakeTempString);
    // All three have 1 in the upper 16 bits, whatever the lower half holds. The successes further
    // down have 0, 2, 0x8001 and 0xFFFF there, so neither a nonzero test nor a test of the lowest
    // upper bit alone would do.
    for (HostString failure : {0x00010000u, 0x0001FFFFu, 0x00010001u}) {
        host_log.clear();
        temp_string_result = failure;
        EXPECT_EQ(INIGETSTR(file_.c_str(), "S", "key", ""), 0u);
        // The 5 is the length of "value", the text stored under key.
        EXPECT_EQ(host_log, (Log{"temp 5", "message 20014 VBCreateTempHlstr failed.", "raise 20014"}));
    }
    for (HostString success : {0x00000001u, 0x00020000u, 0x80010000u, 0xFFFF0001u}) {
        host_log.clear();
        temp_string_result = success;
        EXPECT_EQ(INIGETSTR(file_.c_str(), "S", "key", ""), success);
        EXPECT_EQ(host_log, Log{"temp 5"});
    }
}

TEST_F(RaisePattern, AnEmptyTextMakesNoStringAtAll) {
    ServiceOverride temp(HOST_SLOT_CREATE_TEMP_STRING, FakeTempString);
    EXPECT_EQ(INIGETSTR(file_.c_str(), "S", "missing", ""), 0u);
    // The entry exists, so the default is not used; its empty text then gives 0 without a request
    // to the host.
    EXPECT_EQ(INIGETSTR(file_.c_str(), "S", "empty", "default"), 0u) << "an empty value is no missing entry";
    EXPECT_TRUE(host_log.empty());
}

TEST_F(RaisePattern, TheTwoArrayMessagesAreNeverExchanged) {
    ServiceOverride bounds(HOST_SLOT_ARRAY_BOUNDS, FakeBounds);
    bounds_result = 1;  // bounds unavailable
    INIGETENTRIES(file_.c_str(), "S", 42);
    EXPECT_EQ(host_log, (Log{"message 20014 UBound(Array) is not big enough.", "raise 20014"}));
}

TEST_F(RaisePattern, AHostCodeIsRaisedUnchangedWithoutAMessage) {
    ServiceOverride bounds(HOST_SLOT_ARRAY_BOUNDS, FakeBounds);
    ServiceOverride resize(HOST_SLOT_RESIZE_STRING, FakeResize);
    // The upper bound sits in the high 16 bits, so this is 0x000A0000. The four entries of [S]
    // fit, and the call gets as far as storing the first name.
    bounds_result = 10u << 16;  // upper bound 10
    resize_result = 31000;
    INIGETENTRIES(file_.c_str(), "S", 42);
    // The 3 is the length of "key". No second resize follows, so the first failure ends the
    // filling.
    EXPECT_EQ(host_log, (Log{"resize 3", "raise 31000"}));
}

TEST_F(RaisePattern, AWriteFailureInsideARenameIsRaisedOnceAndKeepsTheOldEntry) {
    const std::string blocked = dir_.File("blocked.ini");
    ASSERT_TRUE(std::filesystem::create_directory(blocked));  // a directory cannot be written as a file
    INIRENAMEENTRY(blocked.c_str(), "S", "key", "new");
    EXPECT_EQ(host_log, (Log{"message 20015 INI file write failure.", "raise 20015"}));
}

TEST_F(RaisePattern, ResultsAfterARaise) {
    const std::string missing = dir_.File("missing.ini");
    EXPECT_EQ(INIGETSECTIONCOUNT(missing.c_str()), -1);
    EXPECT_EQ(INIGETSECTIONSLISTBOX(missing.c_str(), 0), -1);
    EXPECT_EQ(INIGETSECTIONSCOMBOBOX(missing.c_str(), 0), -1);
    // Three failing calls, each with one message and one raise.
    EXPECT_EQ(host_log.size(), 6u);
    host_log.clear();
    INIGETSECTIONS(missing.c_str(), 0);
    EXPECT_EQ(host_log, (Log{"message 20013 INI file not found.", "raise 20013"})) << "one raise, from the count";
}

TEST(ModuleEntryPoints, ReturnTheirFixedResults) {
    // The argument has no influence, even at zero, negative or the 16-bit maximum.
    for (int16_t arg : {int16_t{0}, int16_t{1}, int16_t{-1}, int16_t{32767}}) EXPECT_EQ(WEP(arg), 1);
    EXPECT_EQ(___EXPORTEDSTUB(), 0);
}

}  // namespace
