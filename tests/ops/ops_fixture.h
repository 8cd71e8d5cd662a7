// A folder with one INI file for the operation tests, and what they read back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pelko.h"
#include "pelko_host.h"
#include "support/test_support.h"

class OpsTest : public ::testing::Test {
protected:
    void SetUp() override { HostErrorClear(); }
    void TearDown() override { EXPECT_EQ(HostErrorNumber(), 0) << "an error was left unchecked"; }

    void Write(const std::string& bytes) { test_support::WriteFile(path_, bytes); }
    std::string Content() const { return test_support::ReadFile(path_); }
    // The file's text as the platform writes it: the Linux store keeps the
    // file's own line ends; Windows rewrites every line ending with CR LF.
    static std::string AsWritten(const std::string& text) {
        if (!test_support::kWindows) return text;
        std::string crlf;
        for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return crlf;
    }
    test_support::RaisedError Error() { return test_support::TakeError(); }

    // The value a calling program would get, "" for the null handle.
    std::string Get(const char* section, const char* entry, const char* def = "") {
        return test_support::TakeString(INIGETSTR(file(), section, entry, def));
    }

    // The entry names as the library lists them.
    std::vector<std::string> Entries(const char* section) {
        const int16_t count = INIGETENTRYCOUNT(file(), section);
        std::vector<std::string> names;
        if (count <= 0) return names;
        test_support::Array array(1, count);
        EXPECT_EQ(INIGETENTRIES(file(), section, array), 0);
        for (int16_t i = 1; i <= count; ++i) names.push_back(array.At(i));
        return names;
    }

    const char* file() const { return path_.c_str(); }

    test_support::TempDir dir_;
    std::string path_ = dir_.File("test.ini");
};

using Names = std::vector<std::string>;
