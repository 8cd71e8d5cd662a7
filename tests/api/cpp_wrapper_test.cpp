// The C++ wrapper: optional for missing, exceptions that carry the cause,
// an edit that commits when asked and discards when destroyed.
#include <cerrno>
#include <filesystem>

#include "api/api_fixture.h"
#include "pelko.hpp"

namespace {

class ApiCpp : public ApiTest {};

TEST_F(ApiCpp, ReadsGiveOptionalAndListsGiveNames) {
    const std::string path = Path("a.ini");
    Put(path, "[s]\nk=v\nempty=\nn=-12\nb=Off\n[t]\n");
    const pelko::file ini(path);
    EXPECT_EQ(ini.get("s", "k"), "v");
    // An entry with nothing after its '=' gives an optional that holds "", while a missing entry,
    // section or file gives nullopt.
    EXPECT_EQ(ini.get("s", "empty"), "");
    EXPECT_EQ(ini.get("s", "none"), std::nullopt);
    EXPECT_EQ(ini.get("none", "k"), std::nullopt);
    EXPECT_EQ(pelko::file(Path("none.ini")).get("s", "k"), std::nullopt);
    EXPECT_EQ(ini.get_or("s", "none", "dflt"), "dflt");
    EXPECT_EQ(ini.get_int("s", "n"), -12);
    EXPECT_EQ(ini.get_bool("s", "b"), false);
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"s", "t"}));
    EXPECT_EQ(ini.entries("s"), (std::vector<std::string>{"k", "empty", "n", "b"}));
    // [t] is there but has no entries, so its list is present and empty; [u] does not exist, so
    // there is no list at all.
    EXPECT_EQ(ini.entries("t"), std::vector<std::string>{});
    EXPECT_EQ(ini.entries("u"), std::nullopt);
    using Items = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(ini.entry_values("s")->front(), (Items::value_type{"k", "v"}));

    // A list is views into its own block: they outlive the call and a move,
    // and it copies out as strings.
    std::optional<pelko::names> moved = ini.entries("s");
    // The list is moved out of the optional before any view is taken, so `first` below shows that
    // the block came along with the move.
    const pelko::names list = std::move(*moved);
    const std::string_view first = list[0];
    EXPECT_EQ(first, "k");
    EXPECT_EQ(list.end() - list.begin(), 4);
    EXPECT_EQ(std::vector<std::string>(list), (std::vector<std::string>{"k", "empty", "n", "b"}));
    EXPECT_TRUE(pelko::names().empty());

    // A value longer than the wrapper's first buffer.
    pelko::file writable(path);
    const std::string big(5000, 'x');
    writable.set("s", "big", big);
    EXPECT_EQ(writable.get("s", "big"), big);
}

TEST_F(ApiCpp, FailuresThrowSystemErrorsWithPathAndCause) {
    pelko::file ini(Path("a.ini"));
    // The text holds no digit, so get_int throws with that cause instead of giving 0. The file
    // does not exist yet; this set creates it.
    ini.set("s", "n", "many");
    try {
        ini.get_int("s", "n");
        FAIL() << "no exception";
    } catch (const pelko::error& e) {
        EXPECT_EQ(e.code(), std::error_code(PELKO_BAD_VALUE, pelko::category()));
        EXPECT_EQ(e.cause(), PELKO_CAUSE_NO_DIGITS);
        EXPECT_EQ(e.path(), Path("a.ini"));
    }
    // The folder no/dir is missing. path() then names the folder the failure is about, while
    // file() still names the file that was asked for.
    pelko::file lost(Path("no/dir/a.ini"));
    try {
        lost.set("s", "k", "v");
        FAIL() << "no exception";
    } catch (const std::system_error& e) {
        // Caught by its standard base to show that callers can handle it as a std::system_error;
        // the cast itself throws if the object is not a pelko::error.
        const auto& failure = dynamic_cast<const pelko::error&>(e);
        EXPECT_EQ(failure.status(), PELKO_IO_ERROR);
        EXPECT_EQ(failure.system_errno(), ENOENT);
        EXPECT_EQ(failure.path(), Path("no/dir"));
        EXPECT_EQ(failure.file(), Path("no/dir/a.ini"));
        EXPECT_NE(std::string(e.what()).find(Path("no/dir")), std::string::npos) << e.what();
    }
    // A line "a=b=v" would read back as entry "a" with value "b=v", so a name with '=' in it is
    // refused.
    EXPECT_THROW(ini.set("s", "a=b", "v"), pelko::error);
    // Here a missing section is an error, unlike in RenameProfileSection, which reports success
    // for one.
    EXPECT_THROW(ini.rename_section("none", "x"), pelko::error);
}

TEST_F(ApiCpp, EditCommitsWhenAskedAndDiscardsWhenDestroyed) {
    const std::string path = Path("a.ini");
    const std::string bytes = "[s]\nk=1\n";
    Put(path, bytes);
    const pelko::file ini(path);
    {
        // Pending writes show in the edit alone: it reads k as 2 while `ini` still reads 1 from
        // the file. Leaving the block without a commit drops them, n=3 included.
        pelko::edit edit(ini);
        edit.set("s", "k", "2");
        edit.set_int("s", "n", 3);
        EXPECT_EQ(edit.get("s", "k"), "2");
        EXPECT_EQ(ini.get("s", "k"), "1");
    }
    EXPECT_EQ(Get(path), bytes);
    {
        pelko::edit edit(ini);
        // The rename works on the pending state, so it carries the new value along: k=1 becomes
        // k=2, then key=2, and one commit writes that.
        edit.set("s", "k", "2");
        edit.rename_entry("s", "k", "key");
        pelko::edit moved = std::move(edit);
        moved.commit();
        // The commit ended the edit, so a later set throws rather than starting another one.
        EXPECT_THROW(moved.set("s", "k", "3"), pelko::error);
    }
    EXPECT_EQ(Get(path), "[s]\nkey=2\n");
}

TEST_F(ApiCpp, FileInADialectGivesRepeatedEntriesAsVectors) {
    const std::string path = Path("team.gitconfig");
    Put(path, "[remote \"origin\"]\n\tfetch = a\n\tfetch = b\n\tprune\n");
    const pelko::file git(path, "auto");
    EXPECT_EQ(git.dialect(), "git");
    // A single read gives the last of the repeated entries, get_all gives them in file order, and
    // the section may be named in dotted or in header form.
    EXPECT_EQ(git.get("remote.origin", "fetch"), "b");
    EXPECT_EQ(git.get_all("remote \"origin\"", "fetch"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(git.get_all("remote.origin", "none"), std::vector<std::string>{});
    using Items = std::vector<std::pair<std::string, std::string>>;
    // The pattern is searched in the full dotted name. `prune` stands alone in its line: as text
    // it reads "", as a boolean true.
    EXPECT_EQ(git.match("prune$"), (Items{{"remote.origin.prune", ""}}));
    EXPECT_EQ(git.get_bool("remote.origin", "prune"), true);
    EXPECT_THROW(git.match("("), pelko::error);
    // Profile, the default, has no second entry of a name to add.
    try {
        // The name ends in .gitconfig, yet without a dialect argument the wrapper does not choose
        // by name; only "auto" does.
        pelko::file(path).add("s", "k", "v");
        ADD_FAILURE() << "no error";
    } catch (const pelko::error& e) {
        EXPECT_EQ(e.rule(), PELKO_RULE_NOT_IN_DIALECT);
    }
    try {
        pelko::file(path, "klingon");
        ADD_FAILURE() << "no error";
    } catch (const pelko::error& e) {
        EXPECT_EQ(e.rule(), PELKO_RULE_NO_DIALECT);
    }
}

// A desktop entry's translations and lists, and a name alone written with
// std::nullopt.
TEST_F(ApiCpp, DesktopTranslationsAndListsAndNamesAlone) {
    const std::string path = Path("app.desktop");
    Put(path, "[Desktop Entry]\nName=Files\nName[de]=Dateien\nKeywords[de]=Ordner;a\\;b;\n");
    const pelko::file app(path, "auto");
    // de_CH.UTF-8 has no translation of its own and falls back to [de]; fr has none either way and
    // gets the plain Name.
    EXPECT_EQ(app.get_localized("Desktop Entry", "Name", "de_CH.UTF-8"), "Dateien");
    EXPECT_EQ(app.get_localized("Desktop Entry", "Name", "fr"), "Files");
    // The file holds `Ordner;a\;b;`: the escaped ';' stays inside the second item, and the closing
    // one adds no empty third. Without a locale nothing is found, since there is no plain Keywords
    // line.
    EXPECT_EQ(app.get_list("Desktop Entry", "Keywords", "de"), (std::vector<std::string>{"Ordner", "a;b"}));
    EXPECT_EQ(app.get_list("Desktop Entry", "Keywords"), std::nullopt);
    // No such file exists yet; the commit below creates it with its section.
    pelko::edit edit(Path("my.cnf"), "auto");
    edit.set("mysqld", "skip-networking", std::nullopt);
    EXPECT_EQ(edit.get("mysqld", "skip-networking"), "");
    EXPECT_THROW(edit.get_list("mysqld", "skip-networking"), pelko::error);
    edit.commit();
    EXPECT_EQ(Get(Path("my.cnf")), "[mysqld]\nskip-networking\n");
}

}  // namespace
