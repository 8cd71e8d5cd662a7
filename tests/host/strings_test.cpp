#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/slots.h"

namespace {

std::string Contents(HostString s) {
    std::string text(HostStringLength(s), '?');
    EXPECT_EQ(HostStringCopy(s, text.data(), text.size()), text.size());
    return text;
}

TEST(HostStrings, KeepNulBytesAndCopyOnlyWhatFits) {
    const std::string bytes("a\0b\0", 4);
    HostString s = CreateString(bytes.data(), 4);
    EXPECT_EQ(Contents(s), bytes);

    char small[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(HostStringCopy(s, small, 2), 4u);
    EXPECT_EQ(std::string(small, 4), std::string("a\0##", 4));
    HostStringFree(s);
}

// More strings than 16 bits of slots, so a slot number alone would reach
// the failure pattern; every handle must stay clear of it and of arrays.
TEST(HostStrings, HandlesNeverReadAsFailureZeroOrArray) {
    std::vector<HostString> handles;
    for (int i = 0; i < 70000; ++i) {
        HostString s = CreateString("v", 1);
        ASSERT_NE(s, 0u);
        ASSERT_NE(s >> 16, 1u) << std::hex << s;
        handles.push_back(s);
    }
    EXPECT_EQ(ArrayBounds(handles.front()), 1u);
    EXPECT_EQ(HostArrayGetBounds(handles.back(), nullptr, nullptr), 9);
    for (HostString s : handles) HostStringFree(s);
}

TEST(HostStrings, FreedHandlesAreRefusedAfterTheirSlotsAreReused) {
    std::vector<HostString> old_handles;
    for (int i = 0; i < 5000; ++i) old_handles.push_back(CreateString("old", 3));
    for (HostString s : old_handles) HostStringFree(s);

    std::vector<HostString> new_handles;
    for (int i = 0; i < 5000; ++i) new_handles.push_back(CreateString("new!", 4));
    std::set<HostString> fresh(new_handles.begin(), new_handles.end());
    for (HostString s : old_handles) {
        EXPECT_EQ(fresh.count(s), 0u);
        EXPECT_EQ(HostStringLength(s), 0u);
    }
    HostStringFree(old_handles.front());  // freeing twice is harmless
    for (HostString s : new_handles) {
        EXPECT_EQ(HostStringLength(s), 4u);
        HostStringFree(s);
    }
}

// Past the 8,384,512 creations after which a freed handle used to name a
// new string: it still names none, and freeing it again frees nothing.
TEST(HostStrings, AFreedHandleNamesNoNewStringForMillionsOfCreations) {
    const HostString stale = CreateString("old", 3);
    HostStringFree(stale);
    int reused = 0;
    for (int i = 0; i < 8'400'000; ++i) {
        const HostString s = CreateString("n", 1);
        reused += s == stale;
        HostStringFree(s);
    }
    EXPECT_EQ(reused, 0);
    const HostString live = CreateString("live", 4);
    HostStringFree(stale);
    EXPECT_EQ(HostStringLength(live), 4u);
    HostStringFree(live);
}

TEST(HostStrings, MissingBytesFailWithTheFailurePattern) { EXPECT_EQ(CreateString(nullptr, 3) >> 16, 1u); }

TEST(HostStrings, UnknownHandlesReadAsEmpty) {
    char buffer[1] = {'#'};
    for (HostString s : {0u, 1u, 0x00010000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(HostStringLength(s), 0u);
        EXPECT_EQ(HostStringCopy(s, buffer, 1), 0u);
        HostStringFree(s);
    }
    EXPECT_EQ(buffer[0], '#');
}

}  // namespace
