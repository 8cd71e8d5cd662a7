#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "host/slots.h"

namespace {

class HostErrors : public ::testing::Test {
protected:
    void SetUp() override { HostErrorClear(); }
    void TearDown() override { HostErrorClear(); }
};

struct Raise {
    int16_t message_code;  // 0: no message set
    const char* message;
    int16_t raised;
    const char* description;
};

TEST_F(HostErrors, MessageGoesOnlyWithItsOwnCode) {
    const Raise cases[] = {
        {20013, "INI file not found.", 20013, "INI file not found."},
        {20014, "UBound(Array) is not big enough.", 9, "Subscript out of range"},
        {0, nullptr, 9, "Subscript out of range"},
        {0, nullptr, 5, "Invalid procedure call or argument"},
        {0, nullptr, 7, "Out of memory"},
        {0, nullptr, 20015, "Application-defined or object-defined error"},
    };
    for (const Raise& c : cases) {
        if (c.message != nullptr) SetErrorMessage(c.message_code, c.message);
        RaiseError(c.raised);
        EXPECT_EQ(HostErrorNumber(), c.raised);
        EXPECT_STREQ(HostErrorDescription(), c.description) << c.raised;
        HostErrorClear();
    }
}

TEST_F(HostErrors, ARaiseConsumesThePendingMessage) {
    SetErrorMessage(20013, "INI file not found.");
    RaiseError(9);
    RaiseError(20013);
    EXPECT_STREQ(HostErrorDescription(), "Application-defined or object-defined error");

    SetErrorMessage(20013, "INI file not found.");
    RaiseError(20013);
    RaiseError(20013);
    EXPECT_STREQ(HostErrorDescription(), "Application-defined or object-defined error");
}

TEST_F(HostErrors, ClearForgetsTheErrorAndAnUnraisedMessage) {
    SetErrorMessage(20016, "INI file cache flush failure.");
    HostErrorClear();
    RaiseError(20016);
    EXPECT_STREQ(HostErrorDescription(), "Application-defined or object-defined error");
    HostErrorClear();
    EXPECT_EQ(HostErrorNumber(), 0);
    EXPECT_STREQ(HostErrorDescription(), "");
}

// Both threads set their message before either raises, and both raise
// before either reads: a shared error object would mix them up.
// Two threads meet here, by a mutex and a condition variable: the C++20
// barrier of the mingw-w64 toolchain can miss a wake-up under Wine and
// leave both waiting.  A thread that waits in vain gives up after a
// minute, and says so, rather than hang the test.
class Rendezvous {
public:
    bool ArriveAndWait() {
        std::unique_lock<std::mutex> hold(mutex_);
        const int round = round_;
        if (++arrived_ == 2) {
            arrived_ = 0;
            ++round_;
            met_.notify_all();
            return true;
        }
        return met_.wait_for(hold, std::chrono::minutes(1), [&] { return round_ != round; });
    }

private:
    std::mutex mutex_;
    std::condition_variable met_;
    int arrived_ = 0;
    int round_ = 0;
};

TEST_F(HostErrors, EachThreadHasItsOwnErrorObject) {
    Rendezvous step;
    auto run = [&step](int16_t code, const char* message, int* number, std::string* text) {
        SetErrorMessage(code, message);
        if (!step.ArriveAndWait()) return;
        RaiseError(code);
        if (!step.ArriveAndWait()) return;
        *number = HostErrorNumber();
        *text = HostErrorDescription();
    };
    int number_a = 0, number_b = 0;
    std::string text_a, text_b;
    std::thread a(run, int16_t{20013}, "INI file not found.", &number_a, &text_a);
    std::thread b(run, int16_t{20015}, "INI file write failure.", &number_b, &text_b);
    a.join();
    b.join();
    EXPECT_EQ(number_a, 20013);
    EXPECT_EQ(text_a, "INI file not found.");
    EXPECT_EQ(number_b, 20015);
    EXPECT_EQ(text_b, "INI file write failure.");
    EXPECT_EQ(HostErrorNumber(), 0);
}

}  // namespace
