// The tool's exact output on example files: stdout, stderr, the exit
// status and the file afterwards, compared byte for byte with
// tests/golden/expected/<case>.out.  After a deliberate change, rewrite the
// expected files with PELKO_UPDATE_GOLDEN=1 and read every diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/test_support.h"

namespace {

struct GoldenCase {
    const char* name;
    const char* input;  // relative to the source folder; nullptr: no file
    std::vector<std::string> args;  // "FILE" stands for the copy of the input
};

void PrintTo(const GoldenCase& c, std::ostream* out) {
    *out << c.name << ": pelko";
    for (const std::string& arg : c.args) *out << ' ' << arg;
}

const char* const kExample = "examples/example.ini";
const char* const kTricky = "tests/golden/files/tricky.ini";
const char* const kCrlf = "tests/golden/files/crlf.ini";

const std::vector<GoldenCase>& Cases() {
    static const std::vector<GoldenCase> cases = {
        // Single values.
        {"get", kExample, {"get", "FILE", "Window", "Width"}},
        {"get_quoted", kExample, {"get", "FILE", "Colors", "Highlight"}},
        {"get_default", kExample, {"get", "--default=gray", "FILE", "Colors", "Border"}},
        {"get_missing_file", nullptr, {"get", "FILE", "Window", "Width"}},
        {"get_trimmed_any_case", kTricky, {"get", "FILE", " GENERAL ", "name"}},
        {"get_single_quotes", kTricky, {"get", "FILE", "General", "Quoted"}},
        {"get_empty_name", kTricky, {"get", "FILE", "General", ""}},
        {"get_last_bracket", kTricky, {"get", "FILE", "a]b", "key"}},
        {"get_empty_value", kTricky, {"get", "--default=x", "FILE", "General", "Empty"}},
        {"get_int_hex", kTricky, {"get-int", "FILE", "General", "Count"}},
        {"get_int_leading_digits", kTricky, {"get-int", "FILE", "General", "Negative"}},
        {"get_int_empty", kTricky, {"get-int", "--default=7", "FILE", "General", "Empty"}},
        {"get_int_text", kTricky, {"get-int", "--default=7", "FILE", "General", "Name"}},
        {"set_replace", kExample, {"set", "FILE", "Window", "Width", "800"}},
        {"set_new_entry", kExample, {"set", "FILE", "Colors", "Border", "gray"}},
        {"set_new_section", kExample, {"set", "FILE", "Toolbar", "Visible", "yes"}},
        {"set_new_file", nullptr, {"set", "FILE", "S", "k", "v"}},
        {"set_crlf", kCrlf, {"set", "FILE", "S", "c", "3"}},
        {"set_refused_line_break", kExample, {"set", "FILE", "Colors", "Border", "gray\n[Evil]"}},
        {"set_int", kExample, {"set-int", "FILE", "Window", "Height", "-32768"}},
        {"set_int_out_of_range", kExample, {"set-int", "FILE", "Window", "Height", "32768"}},
        // Removing, clearing and flushing.
        {"delete_section", kExample, {"delete-section", "FILE", "Colors"}},
        {"delete_section_first_of_its_name", kTricky, {"delete-section", "FILE", "general"}},
        {"delete_section_keeps_comment_above", kTricky, {"delete-section", "FILE", "a]b"}},
        {"delete_section_missing", kExample, {"delete-section", "FILE", "Nowhere"}},
        {"delete_entry", kExample, {"delete-entry", "FILE", "Colors", "Foreground"}},
        {"clear_entry", kExample, {"clear-entry", "FILE", "Window", "Maximized"}},
        {"clear_section", kExample, {"clear-section", "FILE", "Colors"}},
        {"clear_section_without_entries", kTricky, {"clear-section", "FILE", "Lonely"}},
        {"flush", kExample, {"flush", "FILE"}},
        // Renaming.
        {"rename_section", kExample, {"rename-section", "FILE", "Colors", "Palette"}},
        {"rename_section_without_entries", kTricky, {"rename-section", "FILE", "Lonely", "Alone"}},
        {"rename_section_empty_name", kExample, {"rename-section", "FILE", "Colors", ""}},
        {"rename_entry", kExample, {"rename-entry", "FILE", "Colors", "Foreground", "Text"}},
        {"rename_entry_empty_name", kExample, {"rename-entry", "FILE", "Colors", "Foreground", ""}},
        // Lists.
        {"count_entries", kTricky, {"count-entries", "FILE", "General"}},
        {"entries", kTricky, {"entries", "FILE", "General"}},
        {"entries_indented_header", kTricky, {"entries", "FILE", "Indented"}},
        {"entries_missing_section", kExample, {"entries", "FILE", "Nowhere"}},
        {"count_sections", kTricky, {"count-sections", "FILE"}},
        {"sections", kExample, {"sections", "FILE"}},
        {"sections_scan_rules", kTricky, {"sections", "FILE"}},
        {"sections_crlf", kCrlf, {"sections", "FILE"}},
        {"sections_missing_file", nullptr, {"sections", "FILE"}},
        // The tool itself.
        {"no_command", nullptr, {}},
        {"unknown_command", nullptr, {"frobnicate", "FILE"}},
        {"missing_argument", kExample, {"get", "FILE", "Window"}},
        {"unknown_option", kExample, {"get", "--bogus", "FILE", "Window", "Width"}},
    };
    return cases;
}

// An argument as a shell would need it typed.
std::string Quoted(const std::string& arg) {
    if (!arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-=_./") ==
                            std::string::npos) {
        return arg;
    }
    std::string text = "$'";
    for (char c : arg) {
        if (c == '\n') text += "\\n";
        else if (c == '\'' || c == '\\') text += std::string("\\") + c;
        else text += c;
    }
    return text + "'";
}

// A block of output; a last line without its newline is marked.
std::string Block(const std::string& title, const std::string& bytes) {
    std::string text = "--- " + title + "\n" + bytes;
    if (!bytes.empty() && bytes.back() != '\n') text += "\n\\ no newline at end\n";
    return text;
}

std::string Render(const GoldenCase& c, const test_support::ToolRun& run, const std::string& before,
                   const std::string& after, bool exists_after) {
    std::string text = "$ pelko";
    for (const auto& a : c.args) text += " " + Quoted(a);
    text += "\nexit status " + std::to_string(run.status) + "\n";
    text += Block("stdout", run.out) + Block("stderr", run.err);
    if (!exists_after) return text + "--- FILE absent\n";
    if (c.input && after == before) return text + "--- FILE unchanged\n";
    return text + Block("FILE", after);
}

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, OutputAndFileMatchTheExpectedBytes) {
    const GoldenCase& c = GetParam();
    test_support::TempDir dir;
    const std::string file = dir.File("app.ini");
    std::string before;
    if (c.input) {
        before = test_support::ReadFile(std::string(PELKO_SOURCE_DIR "/") + c.input);
        ASSERT_FALSE(before.empty()) << c.input;
        test_support::WriteFile(file, before);
    }
    std::vector<std::string> args = c.args;
    for (auto& a : args) {
        if (a == "FILE") a = file;
    }
    const test_support::ToolRun run = test_support::Pelko(args);
    const bool exists = test_support::Exists(file);
    const std::string actual = Render(c, run, before, exists ? test_support::ReadFile(file) : "", exists);

    const std::string expected_path = std::string(PELKO_SOURCE_DIR "/tests/golden/expected/") + c.name + ".out";
    if (std::getenv("PELKO_UPDATE_GOLDEN")) test_support::WriteFile(expected_path, actual);
    ASSERT_TRUE(test_support::Exists(expected_path)) << expected_path;
    EXPECT_EQ(actual, test_support::ReadFile(expected_path));
}

INSTANTIATE_TEST_SUITE_P(Tool, Golden, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
