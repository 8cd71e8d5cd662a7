// A file read in parts is shared by every thread that reads it from the
// cache: threads asking about the same and other sections at once must
// each get the whole parse's answers (run under ThreadSanitizer by name).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "store/dialect/document.h"
#include "tests/support/dialect_views.h"

namespace store::dialect {
namespace {

TEST(DialectParts, ConcurrentReadersOfOnePartsGetTheWholeParsesAnswers) {
    std::string text = "[DEFAULT]\nd = 0\n";
    std::vector<std::string> sections;
    for (int s = 0; s < 24; ++s) {
        sections.push_back("s" + std::to_string(s % 16));  // some sections repeat and merge
        text += "[" + sections.back() + "]\n";
        for (int k = 0; k < 6; ++k) text += "k" + std::to_string(k) + " = v" + std::to_string(s) + "\n  more\n";
    }
    const auto bytes = std::make_shared<const std::string>(text);
    const View whole = Parse(kPython, "/d/f", bytes);
    const std::set<std::string> entries{"d", "k0", "k5", "none"};
    std::vector<std::string> want;
    for (const std::string& s : sections) want.push_back(testing::SectionAnswers(whole, s, entries, {}));

    for (int round = 0; round < 20; ++round) {
        const std::unique_ptr<Parts> parts = Parts::Scan(kPython, "/d/f", bytes, false);
        ASSERT_NE(parts, nullptr);
        std::vector<std::string> wrong(8);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < wrong.size(); ++t) {
            threads.emplace_back([&, t] {
                // Each thread walks the sections from its own start, so
                // that first reads of a part meet other threads' reads.
                for (size_t i = 0; i < sections.size(); ++i) {
                    const size_t s = (i + t * 3) % sections.size();
                    if (testing::SectionAnswers(parts->Section(sections[s]), sections[s], entries, {}) != want[s])
                        wrong[t] += sections[s] + " ";
                }
                if (t == 0 && !testing::ViewDifference(parts->Whole(), whole).empty()) wrong[t] += "whole";
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (const std::string& w : wrong) EXPECT_EQ(w, "") << "round " << round;
    }
}

}  // namespace
}  // namespace store::dialect
