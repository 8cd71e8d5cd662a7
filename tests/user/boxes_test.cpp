/*
 * Exercises the window layer through its C-style calls: boxes are created, filled by messages,
 * read back by index and destroyed. The parameterized tests run the same checks on a list box and
 * a combo box, each described by a Kind that pairs its create function with the add message it
 * takes and the one it refuses. Further tests cover handles that name no box, adds from several
 * threads at once, and the text formatter. Each test makes its own boxes and destroys them at its
 * end, so no test relies on another's items.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "include/pelko_window.h"

namespace {

std::string Item(HostWindow box, int32_t index) {
    char buffer[64];
    int32_t length = WindowItemText(box, index, buffer, sizeof buffer);
    EXPECT_GE(length, 0);
    // A negative length, the answer for an index out of range, becomes an empty string here;
    // converted to an unsigned size it would ask for a huge one.
    return std::string(buffer, length < 0 ? 0 : length);
}

// The text travels as a pointer cast to an integer in the last message parameter. The result is
// the index of the new item, or WINDOW_ERROR.
intptr_t Add(HostWindow box, uint16_t message, const char* text) {
    return WindowSendMessage(box, message, 0, reinterpret_cast<intptr_t>(text));
}

struct Kind {
    HostWindow (*create)();
    uint16_t takes;
    uint16_t refuses;
};

// GoogleTest finds this overload by argument lookup and uses it to show the parameter, in place of
// a dump of the struct's bytes.
void PrintTo(const Kind& kind, std::ostream* out) { *out << (kind.takes == LB_ADDSTRING ? "list box" : "combo box"); }

class Boxes : public ::testing::TestWithParam<Kind> {};

TEST_P(Boxes, KeepItemsInOrderOfArrival) {
    HostWindow box = GetParam().create();
    ASSERT_NE(box, 0);
    // An array rather than a literal, so that the test can change the text after it has been
    // added.
    char name[8] = "alpha";
    EXPECT_EQ(Add(box, GetParam().takes, name), 0);
    name[0] = 'X';  // the box holds its own copy
    EXPECT_EQ(Add(box, GetParam().takes, ""), 1);
    EXPECT_EQ(Add(box, GetParam().takes, "bb"), 2);
    EXPECT_EQ(Add(box, GetParam().takes, "alpha"), 3);
    ASSERT_EQ(WindowItemCount(box), 4);
    EXPECT_EQ(Item(box, 0), "alpha");
    EXPECT_EQ(Item(box, 1), "");
    EXPECT_EQ(Item(box, 2), "bb");
    EXPECT_EQ(Item(box, 3), "alpha");
    // Index 4 is one past the last of four items.
    EXPECT_EQ(WindowItemText(box, 4, nullptr, 0), -1);
    EXPECT_EQ(WindowItemText(box, -1, nullptr, 0), -1);
    WindowDestroy(box);
}

TEST_P(Boxes, RefuseOtherMessagesAndMissingText) {
    HostWindow box = GetParam().create();
    EXPECT_EQ(Add(box, GetParam().refuses, "x"), WINDOW_ERROR);
    EXPECT_EQ(Add(box, 0x0180, "x"), WINDOW_ERROR);
    EXPECT_EQ(Add(box, GetParam().takes, nullptr), WINDOW_ERROR);
    // The refused messages must also leave nothing behind in the box.
    EXPECT_EQ(WindowItemCount(box), 0);
    WindowDestroy(box);
}

INSTANTIATE_TEST_SUITE_P(ListAndCombo, Boxes,
                         ::testing::Values(Kind{WindowCreateListBox, LB_ADDSTRING, CB_ADDSTRING},
                                           Kind{WindowCreateComboBox, CB_ADDSTRING, LB_ADDSTRING}),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             // These become part of the test names, where GoogleTest allows no
                             // blanks, so the wording of PrintTo cannot be reused.
                             return info.param.takes == LB_ADDSTRING ? "ListBox" : "ComboBox";
                         });

TEST(Windows, HandlesNamingNoBoxAreHarmless) {
    HostWindow box = WindowCreateListBox();
    WindowDestroy(box);
    HostWindow next = WindowCreateListBox();
    EXPECT_NE(next, box);  // a destroyed handle is not handed out again at once
    // Both the zero handle and the destroyed one are tried while `next` is alive. An add that
    // reached the wrong box would show in its count below.
    for (HostWindow none : {HostWindow{0}, box}) {
        EXPECT_EQ(Add(none, LB_ADDSTRING, "x"), WINDOW_ERROR);
        EXPECT_EQ(WindowItemCount(none), -1);
        EXPECT_EQ(WindowItemText(none, 0, nullptr, 0), -1);
        WindowDestroy(none);
    }
    EXPECT_EQ(WindowItemCount(next), 0);
    WindowDestroy(next);
}

TEST(Windows, ConcurrentAddsAllArrive) {
    HostWindow box = WindowCreateComboBox();
    {
        // The inner block matters: a jthread joins when it is destroyed, so leaving the block
        // waits for all four threads. Only then is the count final, 4 times 500.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([box] {
                for (int i = 0; i < 500; ++i) Add(box, CB_ADDSTRING, "n");
            });
    }
    EXPECT_EQ(WindowItemCount(box), 2000);
    WindowDestroy(box);
}

TEST(Wsprintf, FormatsSixteenBitValuesAndCutsAtTheBuffer) {
    char buffer[1024];
    EXPECT_EQ(WindowFormat(buffer, "%d", int16_t{-32768}), 6);
    EXPECT_STREQ(buffer, "-32768");
    EXPECT_EQ(WindowFormat(buffer, "%d", int16_t{32767}), 5);
    EXPECT_STREQ(buffer, "32767");
    std::string long_text(2000, 'a');
    // 1023 characters and the closing zero fill the 1024 bytes exactly.
    EXPECT_EQ(WindowFormat(buffer, "%s", long_text.c_str()), 1023);
    EXPECT_EQ(std::string(buffer), long_text.substr(0, 1023));
}

}  // namespace
