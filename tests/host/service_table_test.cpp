/*
 * Checks which slots of the service table are filled and how a service is replaced. Installing
 * returns the entry it displaces, and installing null brings the default back. The table outlives
 * a single test, so a replacement has to be undone before the test ends.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "host/slots.h"

namespace {

constexpr int kServiceSlots[] = {21, 37, 76, 79, 80, 81, 85};

// The high half is 1, the pattern of a failed creation, so a real string cannot have this handle.
HostString FakeCreate(const char*, uint16_t) { return 0x00010000u; }

TEST(ServiceTable, SevenSlotsFilledAndNoOther) {
    for (int slot = -1; slot <= HOST_SLOT_COUNT; ++slot) {
        bool service = std::find(std::begin(kServiceSlots), std::end(kServiceSlots), slot) != std::end(kServiceSlots);
        EXPECT_EQ(HostService(slot) != nullptr, service) << "slot " << slot;
    }
    EXPECT_EQ(HostService(1000), nullptr);
}

TEST(ServiceTable, InstallReplacesAndNullRestoresTheDefault) {
    HostEntryPoint original = HostService(HOST_SLOT_CREATE_TEMP_STRING);
    auto fake = reinterpret_cast<HostEntryPoint>(&FakeCreate);

    EXPECT_EQ(HostInstallService(HOST_SLOT_CREATE_TEMP_STRING, fake), original);
    EXPECT_EQ(CreateString("x", 1), 0x00010000u);

    EXPECT_EQ(HostInstallService(HOST_SLOT_CREATE_TEMP_STRING, nullptr), fake);
    EXPECT_EQ(HostService(HOST_SLOT_CREATE_TEMP_STRING), original);
    HostString s = CreateString("x", 1);
    EXPECT_EQ(HostStringLength(s), 1u);
    HostStringFree(s);
}

TEST(ServiceTable, UnknownSlotsTakeNothing) {
    auto fake = reinterpret_cast<HostEntryPoint>(&FakeCreate);
    // Slot 22 lies inside the table but is empty; the others are out of range or zero.
    for (int slot : {-1, 0, 22, int{HOST_SLOT_COUNT}}) {
        EXPECT_EQ(HostInstallService(slot, fake), nullptr);
        EXPECT_EQ(HostService(slot), nullptr);
    }
}

}  // namespace
