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

// One row of the table: a command line, the file it works on and its standard input. It stays an
// aggregate so that rows can be written as brace lists, with fields in this order and stdin_text
// left off where it isn't needed. The row holds no expected result; that lives in the .out file
// found through name.
struct GoldenCase {
    // Used both as the test's name and as the stem of its expected file, so it must be unique and
    // hold only letters, digits and underscores. Renaming a row means renaming its .out file too.
    const char* name;
    // With nullptr the arguments may still say FILE; the path then points to nothing until the
    // tool creates it, as export_set_new_file tries to.
    const char* input;                 // relative to the source folder; nullptr: no file
    std::vector<std::string> args;     // "FILE" (also as the start of a path) stands for the copy of the input
    // The tool gets empty input when this is nullptr, but the expected output shows a stdin block
    // only when it is set.
    const char* stdin_text = nullptr;  // what the tool reads on standard input
};

// GoogleTest finds this overload through the namespace of GoldenCase, so the two must stay
// together. It makes a failing case print its command line instead of the raw bytes of the struct.
void PrintTo(const GoldenCase& c, std::ostream* out) {
    *out << c.name << ": pelko";
    for (const std::string& arg : c.args) *out << ' ' << arg;
}

// These sources are only read. The test works on a copy in a temporary directory, so editing cases
// leave them as they were and can share them. A change to one of them can alter the expected
// output of every row that uses it.
const char* const kExample = "examples/example.ini";
const char* const kTricky = "tests/golden/files/tricky.ini";
const char* const kCrlf = "tests/golden/files/crlf.ini";
// A list of edits, not an INI file. Its one row passes FILE as the second argument of batch and
// gives the INI text on standard input.
const char* const kEdits = "tests/golden/files/edits.txt";
const char* const kTox = "tests/golden/files/tox.ini";
const char* const kGit = "tests/golden/files/gitconfig";

// The table is built on the first call and then kept, so the returned reference stays valid for
// the whole run.
const std::vector<GoldenCase>& Cases() {
    // Rows named export_ go through the call command to a library entry point; the others use the
    // tool's own commands, often on the same input. An argument "-" stands for standard input, so
    // such rows usually carry the INI text in stdin_text. For batch FILE, stdin_text holds the
    // edits instead. Number rows sit on the limits: -32768 is the lowest 16-bit value and 32768
    // one above the highest, while 9223372036854775807 is the highest 64-bit value, which incr
    // then tries to raise by one.
    static const std::vector<GoldenCase> cases = {
        // The exports, through `pelko call`.  Single values.
        {"export_get", kExample, {"call", "INIGETSTR", "FILE", "Window", "Width", ""}},
        {"export_get_quoted", kExample, {"call", "INIGETSTR", "FILE", "Colors", "Highlight", ""}},
        {"export_get_default", kExample, {"call", "INIGETSTR", "FILE", "Colors", "Border", "gray"}},
        {"export_get_missing_file", nullptr, {"call", "INIGETSTR", "FILE", "Window", "Width", ""}},
        {"export_get_trimmed_any_case", kTricky, {"call", "INIGETSTR", "FILE", " GENERAL ", "name", ""}},
        {"export_get_single_quotes", kTricky, {"call", "INIGETSTR", "FILE", "General", "Quoted", ""}},
        {"export_get_empty_name", kTricky, {"call", "INIGETSTR", "FILE", "General", "", ""}},
        {"export_get_last_bracket", kTricky, {"call", "INIGETSTR", "FILE", "a]b", "key", ""}},
        {"export_get_empty_value", kTricky, {"call", "INIGETSTR", "FILE", "General", "Empty", "x"}},
        {"export_get_int_hex", kTricky, {"call", "INIGETINT", "FILE", "General", "Count", "0"}},
        {"export_get_int_leading_digits", kTricky, {"call", "INIGETINT", "FILE", "General", "Negative", "0"}},
        {"export_get_int_empty", kTricky, {"call", "INIGETINT", "FILE", "General", "Empty", "7"}},
        {"export_get_int_text", kTricky, {"call", "INIGETINT", "FILE", "General", "Name", "7"}},
        {"export_set_replace", kExample, {"call", "INISETSTR", "FILE", "Window", "Width", "800"}},
        {"export_set_new_entry", kExample, {"call", "INISETSTR", "FILE", "Colors", "Border", "gray"}},
        {"export_set_new_section", kExample, {"call", "INISETSTR", "FILE", "Toolbar", "Visible", "yes"}},
        {"export_set_new_file", nullptr, {"call", "INISETSTR", "FILE", "S", "k", "v"}},
        {"export_set_crlf", kCrlf, {"call", "INISETSTR", "FILE", "S", "c", "3"}},
        {"export_set_refused_line_break", kExample, {"call", "INISETSTR", "FILE", "Colors", "Border", "gray\n[Evil]"}},
        {"export_set_int", kExample, {"call", "INISETINT", "FILE", "Window", "Height", "-32768"}},
        {"export_set_int_out_of_range", kExample, {"call", "INISETINT", "FILE", "Window", "Height", "32768"}},
        // Removing, clearing and flushing.
        {"export_delete_section", kExample, {"call", "INIDELETESECTION", "FILE", "Colors"}},
        {"export_delete_section_first_of_its_name", kTricky, {"call", "INIDELETESECTION", "FILE", "general"}},
        {"export_delete_section_keeps_comment_above", kTricky, {"call", "INIDELETESECTION", "FILE", "a]b"}},
        {"export_delete_section_missing", kExample, {"call", "INIDELETESECTION", "FILE", "Nowhere"}},
        {"export_delete_entry", kExample, {"call", "INIDELETEENTRY", "FILE", "Colors", "Foreground"}},
        {"export_clear_entry", kExample, {"call", "INICLEARENTRY", "FILE", "Window", "Maximized"}},
        {"export_clear_section", kExample, {"call", "INICLEARSECTION", "FILE", "Colors"}},
        {"export_clear_section_without_entries", kTricky, {"call", "INICLEARSECTION", "FILE", "Lonely"}},
        {"export_flush", kExample, {"call", "INIFLUSHCACHE", "FILE"}},
        // Renaming.
        {"export_rename_section", kExample, {"call", "INIRENAMESECTION", "FILE", "Colors", "Palette"}},
        {"export_rename_section_without_entries", kTricky, {"call", "INIRENAMESECTION", "FILE", "Lonely", "Alone"}},
        {"export_rename_section_empty_name", kExample, {"call", "INIRENAMESECTION", "FILE", "Colors", ""}},
        {"export_rename_entry", kExample, {"call", "INIRENAMEENTRY", "FILE", "Colors", "Foreground", "Text"}},
        {"export_rename_entry_empty_name", kExample, {"call", "INIRENAMEENTRY", "FILE", "Colors", "Foreground", ""}},
        // Lists, arrays and boxes.
        {"export_count_entries", kTricky, {"call", "INIGETENTRYCOUNT", "FILE", "General"}},
        {"export_entries", kTricky, {"call", "INIGETENTRIES", "FILE", "General", "1:8"}},
        {"export_entries_indented_header", kTricky, {"call", "INIGETENTRIES", "FILE", "Indented", "1:1"}},
        {"export_entries_missing_section", kExample, {"call", "INIGETENTRIES", "FILE", "Nowhere", "1:1"}},
        {"export_entries_array_too_small", kTricky, {"call", "INIGETENTRIES", "FILE", "General", "1:2"}},
        {"export_count_sections", kTricky, {"call", "INIGETSECTIONCOUNT", "FILE"}},
        {"export_sections", kExample, {"call", "INIGETSECTIONS", "FILE", "3"}},
        {"export_sections_scan_rules", kTricky, {"call", "INIGETSECTIONS", "FILE", "1:6"}},
        {"export_sections_crlf", kCrlf, {"call", "INIGETSECTIONS", "FILE", "1:2"}},
        {"export_sections_missing_file", nullptr, {"call", "INIGETSECTIONS", "FILE", "1:1"}},
        {"export_sections_list_box", kExample, {"call", "INIGETSECTIONSLISTBOX", "FILE", "listbox"}},
        {"export_sections_combo_box", kTricky, {"call", "INIGETSECTIONSCOMBOBOX", "FILE", "combobox"}},
        {"export_sections_wrong_box", kExample, {"call", "INIGETSECTIONSCOMBOBOX", "FILE", "listbox"}},
        {"export_entries_list_box", kExample, {"call", "INIGETENTRIESLISTBOX", "FILE", "Colors", "listbox"}},
        {"export_entries_combo_box", kTricky, {"call", "INIGETENTRIESCOMBOBOX", "FILE", "General", "combobox"}},
        {"export_wep", nullptr, {"call", "WEP", "-7"}},
        {"export_stub", nullptr, {"call", "___EXPORTEDSTUB"}},
        {"export_unknown", nullptr, {"call", "INIFROBNICATE", "FILE"}},
        {"export_wrong_argument_count", kExample, {"call", "INIGETSTR", "FILE", "Window"}},

        // The tool's commands.  Reading.
        {"get", kExample, {"get", "FILE", "Window", "Width"}},
        {"get_quoted", kExample, {"get", "FILE", "Colors", "Highlight"}},
        {"get_missing_entry", kExample, {"get", "FILE", "Colors", "Border"}},
        {"get_missing_file", nullptr, {"get", "FILE", "Window", "Width"}},
        {"get_empty_value", kTricky, {"get", "FILE", "General", "Empty"}},
        {"get_default", kExample, {"get", "--default=gray", "FILE", "Colors", "Border"}},
        {"get_empty_default", kExample, {"get", "--default=", "--", "FILE", "Colors", "Border"}},
        {"get_section", kTricky, {"get", "FILE", "General"}},
        {"get_section_ini", kTricky, {"get", "--format=ini", "FILE", "General"}},
        {"get_section_ini_quotes", nullptr, {"get", "--format=ini", "-", "S"}, "[S]\na=\" padded \"\nb='\"q\"'\nc=x\n"},
        {"get_section_json", kTricky, {"get", "--format=json", "FILE", "General"}},
        {"get_section_sh", kTricky, {"get", "--format=sh", "FILE", "General"}},
        {"get_section_missing", kTricky, {"get", "FILE", "Nowhere"}},
        {"get_value_sh", kExample, {"get", "--format=sh", "FILE", "Colors", "Highlight"}},
        {"get_unknown_format", kExample, {"get", "--format=xml", "FILE", "Colors"}},
        {"get_int", kTricky, {"get-int", "FILE", "General", "Count"}},
        {"get_int_64_bits", nullptr, {"get-int", "-", "S", "n"}, "[S]\nn=9223372036854775807\n"},
        {"get_int_not_a_number", kTricky, {"get-int", "FILE", "General", "Name"}},
        {"get_int_empty_default", kTricky, {"get-int", "--default=7", "FILE", "General", "Empty"}},
        {"get_bool", nullptr, {"get-bool", "-", "S", "b"}, "[S]\nb=Yes\n"},
        {"get_bool_not_a_boolean", kExample, {"get-bool", "FILE", "Window", "Width"}},
        {"has_entry", kExample, {"has", "FILE", "colors", "highlight"}},
        {"has_no_entry", kExample, {"has", "FILE", "Colors", "Border"}},
        {"has_no_section", kExample, {"has", "FILE", "Toolbar"}},
        {"list", kTricky, {"list", "FILE"}},
        {"list_ini", kTricky, {"list", "--format=ini", "FILE"}},
        {"list_json", kTricky, {"list", "--format=json", "FILE"}},
        {"list_sh", kExample, {"list", "--format=sh", "FILE"}},
        {"list_sh_no_prefix", kExample, {"list", "--format=sh", "--prefix=", "FILE"}},
        {"list_stdin", nullptr, {"list", "-"}, "[a]\nx=1\n[b]\ny=2\n"},
        {"list_missing_file", nullptr, {"list", "FILE"}},
        {"sections", kTricky, {"sections", "FILE"}},
        {"sections_missing_file", nullptr, {"sections", "FILE"}},
        {"entries", kTricky, {"entries", "FILE", "General"}},
        {"count_sections", kTricky, {"count-sections", "FILE"}},
        {"count_entries", kTricky, {"count-entries", "FILE", "General"}},
        {"count_entries_missing_section", kTricky, {"count-entries", "FILE", "Nowhere"}},
        // Writing.
        {"set", kExample, {"set", "FILE", "Window", "Width", "800"}},
        {"set_value_with_dash", kExample, {"set", "FILE", "Java", "opts", "-Xmx512m"}},
        {"set_verbose", kExample, {"set", "--verbose", "FILE", "Colors", "Border", "light gray"}},
        {"set_existing_missing_entry", kExample, {"set", "--existing", "FILE", "Colors", "Border", "gray"}},
        {"set_existing_missing_file", nullptr, {"set", "--existing", "FILE", "S", "k", "v"}},
        {"set_refused_line_break", kExample, {"set", "FILE", "Colors", "Border", "gray\n[Evil]"}},
        {"set_refused_section_list", kExample, {"set", "FILE", "Colors", "Border", "gray\x1a"}},
        {"set_missing_directory", nullptr, {"set", "FILE/../nowhere/app.ini", "S", "k", "v"}},
        {"set_stdin", nullptr, {"set", "-", "S", "b", "2"}, "; comment\r\n[S]\r\na=1\r\n"},
        {"set_int", kExample, {"set-int", "FILE", "Window", "Height", "-9223372036854775808"}},
        {"set_int_not_a_number", kExample, {"set-int", "FILE", "Window", "Height", "tall"}},
        {"incr", kExample, {"incr", "FILE", "Window", "Width"}},
        {"incr_by", kExample, {"incr", "--by=-40", "FILE", "Window", "Width"}},
        {"incr_not_a_number", kExample, {"incr", "FILE", "Colors", "Background"}},
        {"incr_overflow", nullptr, {"incr", "-", "S", "n"}, "[S]\nn=9223372036854775807\n"},
        {"delete_entry", kExample, {"delete-entry", "FILE", "Colors", "Foreground"}},
        {"delete_entry_existing_missing", kExample, {"delete-entry", "--existing", "FILE", "Colors", "Border"}},
        {"delete_section", kTricky, {"delete-section", "FILE", "general"}},
        {"clear_entry", kExample, {"clear-entry", "FILE", "Window", "Maximized"}},
        {"clear_section", kExample, {"clear-section", "FILE", "Colors"}},
        {"rename_section", kTricky, {"rename-section", "FILE", "General", "Main"}},
        {"rename_section_missing", kExample, {"rename-section", "FILE", "Nowhere", "Main"}},
        {"rename_section_empty_name", kExample, {"rename-section", "FILE", "Colors", ""}},
        {"rename_entry", kExample, {"rename-entry", "FILE", "Colors", "Foreground", "Text"}},
        {"flush", kExample, {"flush", "FILE"}},
        // Batches: one commit, all or nothing.
        {"batch",
         kExample,
         {"batch", "FILE"},
         "# a comment, then edits\nset Colors Border 'light gray'\nincr Window Width 10\n"
         "set $'Odd\\tSection' \"say \\\"hi\\\"\" it\\'s\n\ndelete-section 'Recent Files'\nrename-entry Colors "
         "Foreground Text\n"},
        {"batch_all_or_nothing", kExample, {"batch", "FILE"}, "set Colors Border gray\nset Colors Evil $'a\\nb'\n"},
        {"batch_existing", kExample, {"batch", "--existing", "FILE"}, "set Window Width 1\nset Window Depth 2\n"},
        {"batch_syntax_error", kExample, {"batch", "FILE"}, "set Colors Border gray\nset Colors 'unclosed\n"},
        {"batch_unknown_edit", kExample, {"batch", "FILE"}, "list Colors\n"},
        {"batch_reads",
         kExample,
         {"batch", "FILE"},
         "get Colors Border gray\nset Colors Border red\nget colors BORDER\nget-int Window Width\nhas Nope\n"},
        {"batch_edits_file", kEdits, {"batch", "-", "FILE"}, "[Window]\nWidth=1\n"},
        {"batch_stdin_twice", nullptr, {"batch", "-"}, "set S k v\n"},
        // Dialects.  The copy is named app.ini, which auto reads as profile.
        {"profile_set_reads_back", kExample, {"set", "FILE", "Colors", "Border", "  \"gray\"  "}},
        {"dialect_auto", kExample, {"dialect", "FILE"}},
        {"dialect_given", kExample, {"dialect", "--dialect=git", "FILE"}},
        {"dialect_unknown", kExample, {"get", "--dialect=klingon", "FILE", "Colors", "Border"}},
        {"python_get_continued", kTox, {"get", "--dialect=python", "FILE", "testenv", "deps"}},
        {"python_get_default", kTox, {"get", "--dialect=python", "--verbose", "FILE", "testenv:lint", "basepython"}},
        {"python_list_json", kTox, {"list", "--format=json", "--dialect=python", "FILE"}},
        {"python_set_continued", kTox, {"set", "--dialect=python", "FILE", "testenv", "deps", "pytest>=8\nmypy"}},
        {"python_delete_continued", kTox, {"delete-entry", "--dialect=python", "FILE", "testenv", "deps"}},
        {"git_get_all", kGit, {"get-all", "--dialect=git", "FILE", "remote.origin", "fetch"}},
        {"git_get_bool_name_alone", kGit, {"get-bool", "--dialect=git", "FILE", "core", "filemode"}},
        {"git_list_match", kGit, {"list", "--dialect=git", "--match=^remote\\.", "FILE"}},
        {"git_add", kGit, {"add", "--dialect=git", "FILE", "remote \"origin\"", "fetch", "+refs/tags/*:refs/tags/*"}},
        {"git_set_quoted", kGit, {"set", "--dialect=git", "FILE", "branch.main", "merge", " refs/heads/main # x"}},
        {"git_delete_all", kGit, {"delete-entry", "--all", "--dialect=git", "FILE", "remote.origin", "fetch"}},
        {"git_batch",
         kGit,
         {"batch", "--dialect=git", "FILE"},
         "add remote.origin pushurl ssh://example.org/repo\ndelete-entry --all core filemode\nget remote.origin "
         "pushurl\n"},
        {"profile_add_refused", kExample, {"add", "FILE", "Colors", "Border", "gray"}},
        // The tool itself.
        {"no_command", nullptr, {}},
        {"unknown_command", nullptr, {"frobnicate", "FILE"}},
        {"missing_argument", kExample, {"get", "FILE"}},
        {"too_many_arguments", kExample, {"get", "FILE", "Window", "Width", "Height"}},
        {"unknown_option", kExample, {"get", "--bogus", "FILE", "Window", "Width"}},
    };
    return cases;
}

// An argument as a shell would need it typed.
std::string Quoted(const std::string& arg) {
    // Text made only of these characters is shown bare, like --by=-40 or -Xmx512m. An empty
    // argument must not take this path: it would vanish from the command line, so it falls through
    // and comes out as $''. The list is deliberately narrow, and + or * already force quotes.
    // Widening it changes expected files.
    if (!arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-=_./:") ==
                            std::string::npos) {
        return arg;
    }
    // The $'...' form lets a line break be written as an escape, so the command stays on one line:
    // gray, a newline and [Evil] become $'gray\n[Evil]'.
    std::string text = "$'";
    for (char c : arg) {
        if (c == '\n')
            text += "\\n";
        else if (c == '\t')
            text += "\\t";
        else if (c == '\'' || c == '\\')
            text += std::string("\\") + c;
        else
            text += c;
    }
    return text + "'";
}

// A block of output; a last line without its newline is marked.
std::string Block(const std::string& title, const std::string& bytes) {
    // The bytes go in untouched, carriage returns included, so a change of line endings shows up
    // as a difference. Empty output leaves just the title line.
    std::string text = "--- " + title + "\n" + bytes;
    if (!bytes.empty() && bytes.back() != '\n') text += "\n\\ no newline at end\n";
    return text;
}

// Builds the text that is stored in the .out file: command, stdin if given, exit status, stdout,
// stderr and the fate of the file. Any change to the wording or order here affects all expected
// files at once.
std::string Render(const GoldenCase& c, const test_support::ToolRun& run, const std::string& before,
                   const std::string& after, bool exists_after) {
    std::string text = "$ pelko";
    // These are the row's own arguments, still with the word FILE, so the temporary path does not
    // get into the command line shown.
    for (const auto& a : c.args) text += " " + Quoted(a);
    text += "\n";
    if (c.stdin_text) text += Block("stdin", c.stdin_text);
    text += "exit status " + std::to_string(run.status) + "\n";
    text += Block("stdout", run.out) + Block("stderr", run.err);
    // This comes first because a file that doesn't exist is passed in as empty text, which the
    // checks below couldn't tell from an empty file. It covers both a file that was never made and
    // one that has gone.
    if (!exists_after) return text + "--- FILE absent\n";
    // The test for an input matters when there was none: before is then empty too, and a newly
    // created empty file would be reported as unchanged. As it is, a created file is always shown
    // in full.
    if (c.input && after == before) return text + "--- FILE unchanged\n";
    return text + Block("FILE", after);
}

// The fixture carries only the parameter. Everything a case touches is local to the test body, so
// cases don't depend on each other or on their order.
class Golden : public ::testing::TestWithParam<GoldenCase> {};

// Copies the input, runs the tool on the copy, turns the result into text and compares that with
// the stored file.
TEST_P(Golden, OutputAndFileMatchTheExpectedBytes) {
    const GoldenCase& c = GetParam();
    test_support::TempDir dir;
    // Each copy gets this name, whatever its source was called. The tox.ini and gitconfig rows
    // therefore name their dialect with --dialect instead of relying on the file name.
    const std::string file = dir.File("app.ini");
    std::string before;
    if (c.input) {
        before = test_support::ReadFile(std::string(PELKO_SOURCE_DIR "/") + c.input);
        // Ends the case before the tool runs if the source gave no text, so an input file must not
        // be empty.
        ASSERT_FALSE(before.empty()) << c.input;
        test_support::WriteFile(file, before);
    }
    // A copy, because the parameter is const and Render needs the arguments as the row wrote them.
    std::vector<std::string> args = c.args;
    for (auto& a : args) {
        // rfind with position 0 matches only at the very start. What follows the four letters is
        // kept, so FILE/../nowhere/app.ini becomes the copy's path plus /../nowhere/app.ini. No
        // row can pass a literal argument that begins with FILE.
        if (a.rfind("FILE", 0) == 0) a = file + a.substr(4);
    }
    test_support::ToolRun run = test_support::Pelko(args, c.stdin_text ? c.stdin_text : "");
    // Messages name the file as given; the copy's path differs from run to run.
    for (std::string* text : {&run.out, &run.err}) {
        // Each search starts again from the front, and the loop ends because the text put in,
        // FILE, can't contain the full path it replaces. Without this step no message that names
        // the file could match its stored output.
        for (size_t at; (at = text->find(file)) != std::string::npos;) text->replace(at, file.size(), "FILE");
    }
    // Looked up after the run, since the tool may have created the file. The contents go to Render
    // as they are, without the path replacement done on the two streams.
    const bool exists = test_support::Exists(file);
    const std::string actual = Render(c, run, before, exists ? test_support::ReadFile(file) : "", exists);

    const std::string expected_path = std::string(PELKO_SOURCE_DIR "/tests/golden/expected/") + c.name + ".out";
    // Any value of the variable switches this on, even 0. The comparison below then reads back
    // what was just written, so an updating run passes whatever the tool printed, and only the
    // diff shows whether the output is right.
    if (std::getenv("PELKO_UPDATE_GOLDEN")) test_support::WriteFile(expected_path, actual);
    // A new row fails here until its expected file has been written.
    ASSERT_TRUE(test_support::Exists(expected_path)) << expected_path;
    EXPECT_EQ(actual, test_support::ReadFile(expected_path));
}

INSTANTIATE_TEST_SUITE_P(Tool, Golden, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
