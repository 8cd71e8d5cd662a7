/*
 * Exercises one-dimensional string arrays of the host run time, through its direct HostArray calls
 * and through the service table wrappers. Tests create an array, take element references by index,
 * change strings through them and read the bytes back. Failures are checked by value: handle 0 for
 * a refused creation, bounds of exactly 1 for an unavailable array, code 9 for a refused element.
 * Handles and references kept after destruction must go on failing while later arrays come and go.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/slots.h"

namespace {

// Builds the string from the reported length, so NUL bytes inside an element survive the
// comparison. Elements read this way must fit in 64 bytes.
std::string Read(HostArray array, int16_t index) {
    char buffer[64];
    size_t length = 0;
    EXPECT_EQ(HostArrayRead(array, index, buffer, sizeof buffer, &length), 0);
    return std::string(buffer, length);
}

struct Bounds {
    int16_t lower, upper;
};

// GoogleTest finds this by argument-dependent lookup and prints a parameter as (1 To 5) instead of
// raw bytes.
void PrintTo(const Bounds& b, std::ostream* out) { *out << '(' << b.lower << " To " << b.upper << ')'; }

class HostArrays : public ::testing::TestWithParam<Bounds> {};

TEST_P(HostArrays, BoundsReadBackUpperHighLowerLow) {
    auto [lower, upper] = GetParam();
    HostArray array = HostArrayCreate(lower, upper);
    ASSERT_NE(array, 0u);
    uint32_t bounds = ArrayBounds(array);
    // A value of 1 would unpack as lower 1 and upper 0, bounds that creation refuses, so no live
    // array can produce it.
    EXPECT_NE(bounds, 1u);
    // The casts bring back the sign: -3 To -1 packs as 0xFFFFFFFD, whose halves 0xFFFF and 0xFFFD
    // become -1 and -3.
    EXPECT_EQ(static_cast<int16_t>(bounds >> 16), upper);
    EXPECT_EQ(static_cast<int16_t>(bounds & 0xFFFF), lower);
    int16_t got_lower = 0, got_upper = 0;
    EXPECT_EQ(HostArrayGetBounds(array, &got_lower, &got_upper), 0);
    EXPECT_EQ(got_lower, lower);
    EXPECT_EQ(got_upper, upper);
    EXPECT_EQ(HostStringLength(array), 0u);  // not taken for a string
    HostArrayDestroy(array);
}

INSTANTIATE_TEST_SUITE_P(Declared, HostArrays,
                         ::testing::Values(Bounds{1, 5}, Bounds{0, 4}, Bounds{0, 0}, Bounds{1, 1}, Bounds{-3, -1},
                                           Bounds{-1, 0}, Bounds{-32768, 32767}));

TEST(HostArrayCreate, RefusesLowerAboveUpper) {
    for (Bounds b : {Bounds{1, 0}, Bounds{0, -1}, Bounds{5, -5}, Bounds{32767, -32768}})
        EXPECT_EQ(HostArrayCreate(b.lower, b.upper), 0u) << b.lower << ".." << b.upper;
}

TEST(HostArrayBounds, UnavailableReadsAsExactlyOne) {
    HostArray array = HostArrayCreate(0, 3);
    EXPECT_EQ(ArrayBounds(array, 0), 1u);
    EXPECT_EQ(ArrayBounds(array, 2), 1u);
    HostArrayDestroy(array);
    EXPECT_EQ(ArrayBounds(array), 1u);
    EXPECT_EQ(ArrayBounds(0), 1u);
}

TEST(HostArrayElement, ResizeThenAssignStoresExactBytes) {
    HostArray array = HostArrayCreate(1, 3);
    HostElement element = ArrayElement(array, 2);
    ASSERT_EQ(HostArrayWrite(array, 2, "ab", 2), 0);
    // Growing from 2 to 4 bytes keeps "ab" and fills the rest with NULs.
    EXPECT_EQ(ResizeString(element, 4), 0);
    EXPECT_EQ(Read(array, 2), std::string("ab\0\0", 4));
    EXPECT_EQ(AssignString(element, "x\0y", 3), 0);
    EXPECT_EQ(Read(array, 2), std::string("x\0y", 3));
    EXPECT_EQ(ResizeString(element, 0), 0);
    EXPECT_EQ(Read(array, 2), "");
    HostArrayDestroy(array);
}

// Run under AddressSanitizer: a reference that reached past the array
// would write outside its elements.
TEST(HostArrayElement, RefusesEveryIndexOutsideTheBoundsAndWritesNothing) {
    HostArray array = HostArrayCreate(1, 3);
    for (int16_t k = 1; k <= 3; ++k) ASSERT_EQ(HostArrayWrite(array, k, "keep", 4), 0);

    for (int16_t index : {0, 4, -1, -32768, 32767}) {
        // Taking the reference reports nothing here; the refusal appears as 9 once it is used.
        HostElement element = ArrayElement(array, index);
        EXPECT_EQ(ResizeString(element, 1000), 9) << index;
        EXPECT_EQ(AssignString(element, "overflow", 8), 9) << index;
        EXPECT_EQ(HostArrayWrite(array, index, "x", 1), 9) << index;
        EXPECT_EQ(HostArrayRead(array, index, nullptr, 0, nullptr), 9) << index;
    }
    int16_t index = 1;
    // The count claims two indices while the pointer covers one, so the refusal has to come from
    // the count.
    HostElement two_indices = Slot<HostArrayElementFn>(HOST_SLOT_ARRAY_ELEMENT)(array, 2, &index);
    EXPECT_EQ(ResizeString(two_indices, 1), 9);
    EXPECT_EQ(Slot<HostAssignStringFn>(HOST_SLOT_ASSIGN_STRING)(nullptr, "x", 1), 9);

    for (int16_t k = 1; k <= 3; ++k) EXPECT_EQ(Read(array, k), "keep");
    HostArrayDestroy(array);
}

// Past the 63,488 creations after which a destroyed array's handle used to
// name a new array (one other array live all along): it still names none,
// and destroying it again destroys nothing.
TEST(HostArrayCreate, ADestroyedHandleNamesNoNewArrayForManyCreations) {
    HostArray other = HostArrayCreate(1, 1);
    const HostArray stale = HostArrayCreate(1, 1);
    HostArrayDestroy(stale);
    int reused = 0;
    for (int i = 0; i < 70'000; ++i) {
        const HostArray array = HostArrayCreate(1, 1);
        reused += array == stale;
        HostArrayDestroy(array);
    }
    EXPECT_EQ(reused, 0);
    const HostArray live = HostArrayCreate(1, 1);
    HostArrayDestroy(stale);
    EXPECT_EQ(ArrayBounds(stale), 1u);
    EXPECT_EQ(ArrayBounds(live), 1u << 16 | 1u);
    HostArrayDestroy(live);
    HostArrayDestroy(other);
}

// A reference outlives its array: it must not reach whatever array comes
// to occupy the same place in the run time.
TEST(HostArrayElement, ReferenceToDestroyedArrayNeverReachesALaterOne) {
    HostArray gone = HostArrayCreate(1, 1);
    HostElement stale = ArrayElement(gone, 1);
    HostArrayDestroy(gone);

    std::vector<HostArray> later;
    for (int i = 0; i < 4096; ++i) {
        HostArray array = HostArrayCreate(1, 1);
        // Creation may run out before 4096; the checks below then use the arrays obtained so far.
        if (array == 0) break;
        EXPECT_NE(array, gone);
        later.push_back(array);
    }
    EXPECT_EQ(ResizeString(stale, 8), 9);
    EXPECT_EQ(AssignString(stale, "stale", 5), 9);
    for (HostArray array : later) {
        // A new element starts empty, so bytes written through the old reference would show here.
        EXPECT_EQ(Read(array, 1), "");
        HostArrayDestroy(array);
    }
}

}  // namespace
