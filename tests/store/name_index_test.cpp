// The name table alone, over names kept in a plain list.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "store/name_index.h"

namespace {

using namespace store::ini;

// Names kept by the caller, as a document keeps its headers, and a table
// of them with the count that a table does not keep itself.
struct Names {
    std::vector<std::string> list;
    NameSlots slots;
    size_t used = 0;

    auto NameOf() const {
        return [this](uint32_t i) { return std::string_view(list[i]); };
    }
    void Add(std::string name) {
        list.push_back(std::move(name));
        ReserveNames(slots, used + 1);
        const Probe probe = ProbeName(slots, list.back(), NameOf());
        if (slots[probe.slot].held == 0) ++used, Hold(slots, probe, static_cast<uint32_t>(list.size()));
    }
    void Erase(std::string_view name) {
        const size_t slot = ProbeName(slots, name, NameOf()).slot;
        ASSERT_NE(slots[slot].held, 0u) << name;
        EraseName(slots, slot);
        --used;
    }
    // The name found for `name`, or "" when none is.
    std::string Found(std::string_view name) const {
        const uint32_t held = FindName(slots, name, NameOf());
        return held == 0 ? "" : list[held - 1];
    }
};

// `count` names whose home is one of the table's last two slots, so that
// their run wraps past its end.
std::vector<std::string> NamesHomingAtTheEnd(size_t count, size_t table) {
    std::vector<std::string> names;
    for (int i = 0; names.size() < count; ++i) {
        std::string name = "n" + std::to_string(i);
        if ((HashName(name) & (table - 1)) >= table - 2) names.push_back(name);
    }
    return names;
}

TEST(NameIndex, FindsTheFirstRecordOfANameAsNamesCompare) {
    Names names;
    names.list = {"Alpha", "beta", " ALPHA ", "gamma"};
    BuildNames(names.slots, 4, names.NameOf());
    EXPECT_EQ(names.slots.size(), SlotCount(4));
    EXPECT_EQ(names.Found("alpha"), "Alpha") << "the first of a name wins";
    EXPECT_EQ(names.Found("\tBETA"), "beta");
    EXPECT_EQ(names.Found("delta"), "");
    EXPECT_EQ(FindName(NameSlots(), "alpha", names.NameOf()), 0u) << "an empty table finds nothing";
}

TEST(NameIndex, GrowingKeepsEveryName) {
    Names names;
    for (int i = 0; i < 1000; ++i) names.Add("s" + std::to_string(i));
    EXPECT_EQ(names.slots.size(), SlotCount(1000));
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(names.Found("S" + std::to_string(i)), "s" + std::to_string(i));
}

// Erases in every order of a run that wraps past the table's end: each
// survivor is still found, each erased name is not.
TEST(NameIndex, ErasesInAnyOrderLeaveEverySurvivorFound) {
    constexpr size_t kTable = 16;
    const std::vector<std::string> run = NamesHomingAtTheEnd(6, kTable);
    std::vector<size_t> order(run.size());
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        Names names;
        for (const std::string& name : run) names.Add(name);
        for (const char* other : {"x", "y", "z"}) names.Add(other);
        ASSERT_EQ(names.slots.size(), kTable);
        std::shuffle(order.begin(), order.end(), random);
        std::vector<bool> erased(run.size(), false);
        for (size_t victim : order) {
            names.Erase(run[victim]);
            erased[victim] = true;
            for (size_t i = 0; i < run.size(); ++i)
                ASSERT_EQ(names.Found(run[i]), erased[i] ? "" : run[i]) << "after erasing " << run[victim];
            for (const char* other : {"x", "y", "z"}) ASSERT_EQ(names.Found(other), other);
        }
    }
}

}  // namespace
