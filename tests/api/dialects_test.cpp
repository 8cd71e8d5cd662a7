// Dialects in the C API: the name table `auto` chooses by, the handles of
// files in a dialect, and the operations on repeated entries.
#include <filesystem>

#include "api/api_fixture.h"
#include "api/dialect_choice.h"

namespace {

// Tests that open a file through Open() own the handle and close it with pelko_file_close.
class ApiDialects : public ApiTest {
protected:
    pelko_file* Open(const std::string& path, const char* dialect) {
        pelko_file* file = nullptr;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // be used in a function that returns a pointer. Tests that cannot go on without a handle
        // check it for nullptr themselves.
        EXPECT_EQ(pelko_file_open(path.c_str(), dialect, &file), PELKO_OK) << Error().message;
        return file;
    }
};

TEST(DialectChoice, TheNameTableChoosesByTheFileNameAndItsFolders) {
    // The paths are only names; the test creates none of these files. Near misses stand beside the
    // hits: ".cfg" is all suffix and no name, "config" counts as git only inside a .git folder, a
    // .conf file is systemd's under ssh.service.d but not under modprobe.d, conf.d means php only
    // below the php folder, and "TOX.INI" shows that case matters. What matches nothing, "-" and
    // the empty name included, is profile.
    const std::pair<const char*, const char*> cases[] = {
        {"setup.cfg", "python"},
        {"/src/proj/tox.ini", "python"},
        {"lib/x.cfg", "python"},
        {".cfg", "profile"},
        {"/home/u/.gitconfig", "git"},
        {"repo/.git/config", "git"},
        {".git/config", "git"},
        {"repo/config", "profile"},
        {"repo/.gitmodules", "git"},
        {"team.gitconfig", "git"},
        {"/lib/systemd/system/ssh.service", "systemd"},
        {"x.socket", "systemd"},
        {"x.timer", "systemd"},
        {"x.mount", "systemd"},
        {"x.target", "systemd"},
        {"x.path", "systemd"},
        {"x.slice", "systemd"},
        {"/etc/systemd/network/10-eth.network", "systemd"},
        {"/etc/systemd/system/ssh.service.d/override.conf", "systemd"},
        {"/etc/modprobe.d/blacklist.conf", "profile"},
        {"/etc/systemd/system/ssh.service.d/notes.txt", "profile"},
        {"/usr/share/applications/org.gnome.Terminal.desktop", "desktop"},
        {"x.directory", "desktop"},
        {"/etc/mysql/my.cnf", "mysql"},
        {"/etc/mysql/conf.d/client.cnf", "mysql"},
        {"/etc/php/8.2/cli/php.ini", "php"},
        {"/etc/php/8.2/cli/conf.d/10-opcache.ini", "php"},
        {"/etc/other/conf.d/x.ini", "profile"},
        {"app.ini", "profile"},
        {"TOX.INI", "profile"},
        {"-", "profile"},
        {"", "profile"},
    };
    for (const auto& [path, dialect] : cases) {
        SCOPED_TRACE(path);
        const api::Choice choice = api::ChooseByName(path);
        EXPECT_STREQ(choice.dialect, dialect);
        // The fallback to profile has to give a reason too.
        EXPECT_FALSE(choice.reason.empty());
    }
    // The reason tells a match of the whole name from a match of its ending.
    EXPECT_EQ(api::ChooseByName("a/tox.ini").reason, "the name is \"tox.ini\"");
    EXPECT_EQ(api::ChooseByName("x.cfg").reason, "the name ends in \".cfg\"");
}

TEST_F(ApiDialects, ProfileIsBuiltInAndAnUnknownDialectIsRefused) {
    pelko_list* list = nullptr;
    ASSERT_EQ(pelko_dialects(&list), PELKO_OK);
    // Only the first place is fixed, so dialects can be added after profile without breaking this.
    ASSERT_GE(list->count, 1u);
    EXPECT_STREQ(list->names[0], "profile");
    pelko_list_free(list);
    const char* name = nullptr;
    const char* reason = nullptr;
    ASSERT_EQ(pelko_dialect_for("app.ini", &name, &reason), PELKO_OK);
    EXPECT_STREQ(name, "profile");
    EXPECT_NE(std::string(reason), "");
    pelko_file* file = nullptr;
    EXPECT_EQ(pelko_file_open(Path("a.ini").c_str(), "klingon", &file), PELKO_INVALID_ARGUMENT);
    EXPECT_EQ(Error().rule, PELKO_RULE_NO_DIALECT);
    // The message repeats the unknown name, so that a user can see what was mistyped.
    EXPECT_NE(std::string(Error().message).find("klingon"), std::string::npos);
    pelko_edit* edit = nullptr;
    // An edit is refused at its opening in the same way, before there is anything to commit or
    // close.
    EXPECT_EQ(pelko_edit_open_dialect(Path("a.ini").c_str(), "klingon", &edit), PELKO_INVALID_ARGUMENT);
    EXPECT_EQ(Error().rule, PELKO_RULE_NO_DIALECT);
}

TEST_F(ApiDialects, ProfileHandleReadsRepeatedEntriesAndMatchesFullNames) {
    const std::string path = Path("a.ini");
    // The second [s] tells the calls apart. A single read gives the first k of the first [s],
    // which is 1; get_all stays within that first section and adds K, its quotes removed; a match
    // goes through the whole file and so also finds k=hidden.
    Put(path, "[s]\nk=1\nother=x\nK = \"2\"\n[t]\nk=3\n[s]\nk=hidden\n");
    pelko_file* file = Open(path, "profile");
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(pelko_file_dialect(file), "profile");
    char* value = nullptr;
    // Section names ignore case here, so "S" finds [s]. The length may be left out with nullptr.
    ASSERT_EQ(pelko_file_get_alloc(file, "S", "k", &value, nullptr), PELKO_OK);
    EXPECT_STREQ(value, "1");
    pelko_free(value);
    ASSERT_EQ(pelko_file_get_all(file, "s", "k", &list_), PELKO_OK);
    EXPECT_EQ(Items(list_), (std::vector<std::string>{"k=1", "K=2"}));
    // No entry of that name is an error with a cause, not an empty list.
    EXPECT_EQ(pelko_file_get_all(file, "s", "none", &list_), PELKO_NOT_FOUND);
    EXPECT_EQ(Error().cause, PELKO_CAUSE_MISSING_ENTRY);
    // Names ignore case in lookups but not in a pattern: the full name s.K fails `\.k$`, so K=2 is
    // absent from the result although get_all listed it.
    ASSERT_EQ(pelko_file_match(file, "^[st]\\.k$", &list_), PELKO_OK);
    EXPECT_EQ(Items(list_), (std::vector<std::string>{"s.k=1", "t.k=3", "s.k=hidden"}));
    EXPECT_EQ(pelko_file_match(file, "(", &list_), PELKO_INVALID_ARGUMENT);
    EXPECT_NE(std::string(Error().message).find("does not compile"), std::string::npos);
    pelko_file_close(file);
}

TEST_F(ApiDialects, ProfileDeletesEveryEntryOfANameAndRefusesAnAddItWouldNotRead) {
    const std::string path = Path("a.ini");
    // The three k lines are split up by a comment and by another entry, so a deletion that took a
    // block of lines, or stopped at the first hit, would show.
    const std::string bytes = "[s]\nk=1\n; note\nk=2\nj=0\nk=3\n";
    Put(path, bytes);
    pelko_file* file = Open(path, nullptr);  // auto: app files stay profile
    ASSERT_NE(file, nullptr);
    // Profile reads the first entry of a name, so a second k would be written and never read; the
    // add is refused and the bytes stay as they were.
    EXPECT_EQ(pelko_file_add(file, "s", "k", "4"), PELKO_REFUSED);
    EXPECT_EQ(Error().rule, PELKO_RULE_NOT_IN_DIALECT);
    EXPECT_EQ(Get(path), bytes);
    ASSERT_EQ(pelko_file_delete_entry_all(file, "s", "K"), PELKO_OK);
    EXPECT_EQ(Get(path), "[s]\n; note\nj=0\n");
    // Deleting a name that is no longer there succeeds, so the call can be repeated.
    EXPECT_EQ(pelko_file_delete_entry_all(file, "s", "k"), PELKO_OK);
    pelko_file_close(file);
    pelko_edit* edit = nullptr;
    // Restores the three k lines, so that the edit starts from the same bytes as the handle did.
    Put(path, bytes);
    ASSERT_EQ(pelko_edit_open_dialect(path.c_str(), "profile", &edit), PELKO_OK);
    ASSERT_EQ(pelko_edit_delete_entry_all(edit, "s", "k"), PELKO_OK);
    // Read before the commit: the edit has lost both k lines around j and still finds j itself.
    ASSERT_EQ(pelko_edit_get_all(edit, "s", "j", &list_), PELKO_OK);
    EXPECT_EQ(Items(list_), std::vector<std::string>{"j=0"});
    ASSERT_EQ(pelko_edit_commit(edit), PELKO_OK);
    pelko_edit_close(edit);
    EXPECT_EQ(Get(path), "[s]\n; note\nj=0\n");
}

// A tox.ini as tox and configparser read it.
const char* const kToxIni =
    "[DEFAULT]\n"
    "basepython = python3\n"
    "[testenv]\n"
    "# the test run\n"
    "deps =\n"
    "    pytest>=7\n"
    "    coverage\n"
    "Commands: pytest\n"
    "skip_install\n"
    "commands = pytest -x\n";

TEST_F(ApiDialects, PythonHandleReadsWhatConfigparserReads) {
    const std::string path = Path("tox.ini");
    // The name tox.ini is what selects python below, since a nullptr dialect stands for auto.
    Put(path, kToxIni);
    pelko_file* file = Open(path, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(pelko_file_dialect(file), "python");
    char* value = nullptr;
    // The line "deps =" has an empty value and the indented lines continue it. They are joined
    // with newlines and lose their indentation, hence the leading newline in the result.
    ASSERT_EQ(pelko_file_get_alloc(file, "testenv", "deps", &value, nullptr), PELKO_OK);
    EXPECT_STREQ(value, "\npytest>=7\ncoverage");
    pelko_free(value);
    // "Commands: pytest" and "commands = pytest -x" are one option, because option names ignore
    // case and both ':' and '=' end a name.
    ASSERT_EQ(pelko_file_get_alloc(file, "testenv", "COMMANDS", &value, nullptr), PELKO_OK);
    EXPECT_STREQ(value, "pytest -x");  // the last of a repeated option wins
    pelko_free(value);
    ASSERT_EQ(pelko_file_get_alloc(file, "testenv", "basepython", &value, nullptr), PELKO_OK);
    EXPECT_STREQ(value, "python3");  // from DEFAULT
    pelko_free(value);
    // The line "# the test run" is a comment and must not turn up as an entry named "#".
    EXPECT_EQ(pelko_file_get_alloc(file, "testenv", "#", &value, nullptr), PELKO_NOT_FOUND);
    EXPECT_EQ(pelko_file_get_alloc(file, "TESTENV", "deps", &value, nullptr), PELKO_NOT_FOUND);
    EXPECT_EQ(Error().cause, PELKO_CAUSE_MISSING_SECTION);  // section names are case-sensitive
    ASSERT_EQ(pelko_file_sections(file, &list_), PELKO_OK);
    // DEFAULT is not listed as a section, though its entries show through in the others.
    EXPECT_EQ(Items(list_), std::vector<std::string>{"testenv"});
    ASSERT_EQ(pelko_file_entry_values(file, "testenv", &list_), PELKO_OK);
    // The four are deps, commands, skip_install and then basepython, which comes from DEFAULT
    // after the section's own. The repeated commands counts once, at its first place. The list is
    // checked by hand because Items() would append the null value of skip_install to a string.
    ASSERT_EQ(list_->count, 4u);
    EXPECT_STREQ(list_->names[2], "skip_install");
    EXPECT_EQ(list_->values[2], nullptr);  // no value, told apart from ""
    EXPECT_STREQ(list_->names[3], "basepython");
    pelko_list_free(list_);
    // Freed just above; without the reset the member would go on pointing at released memory.
    list_ = nullptr;
    // An edit in the dialect reads the same.
    pelko_edit* edit = nullptr;
    ASSERT_EQ(pelko_edit_open_dialect(path.c_str(), "python", &edit), PELKO_OK);
    EXPECT_STREQ(pelko_edit_dialect(edit), "python");
    ASSERT_EQ(pelko_edit_get_alloc(edit, "testenv", "deps", &value, nullptr), PELKO_OK);
    EXPECT_STREQ(value, "\npytest>=7\ncoverage");
    pelko_free(value);
    // Closed without a commit, as the edit was opened for reading alone.
    pelko_edit_close(edit);
    pelko_file_close(file);
}

// A git config with a subsection, repeated keys and a name alone.
const char* const kGitConfig =
    "[core]\n"
    "\tbare\n"
    "\tfilemode = false ; inline\n"
    "[remote \"origin\"]\n"
    "\turl = \"https://example.org/a b\"\n"
    "\tfetch = +refs/heads/*:refs/remotes/origin/*\n"
    "[remote \"Origin\"]\n"
    "\turl = other\n"
    "[remote \"origin\"]\n"
    "\tfetch = +refs/tags/*:refs/tags/*\n";

TEST_F(ApiDialects, GitHandleNamesSubsectionsBothWaysAndListsRepeatedKeys) {
    const std::string path = Path("repo/.git/config");
    // The folder's name matters: "config" is taken for git only directly inside .git.
    std::filesystem::create_directories(Path("repo/.git"));
    Put(path, kGitConfig);
    pelko_file* file = Open(path, "auto");
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(pelko_file_dialect(file), "git");
    char* value = nullptr;
    // A subsection can be asked for in dotted form or as its header spells it. The part before it
    // ignores case, as does the key, so REMOTE and URL match as well.
    for (const char* name : {"remote.origin", "remote \"origin\"", "REMOTE.origin"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(pelko_file_get_alloc(file, name, "URL", &value, nullptr), PELKO_OK);
        // The quotes around the value are removed and the space inside them is kept.
        EXPECT_STREQ(value, "https://example.org/a b");
        pelko_free(value);
    }
    ASSERT_EQ(pelko_file_get_alloc(file, "remote.Origin", "url", &value, nullptr), PELKO_OK);
    EXPECT_STREQ(value, "other");  // subsections are case-sensitive
    pelko_free(value);
    ASSERT_EQ(pelko_file_get_alloc(file, "remote.origin", "fetch", &value, nullptr), PELKO_OK);
    EXPECT_STREQ(value, "+refs/tags/*:refs/tags/*");  // the last, from the repeated section
    pelko_free(value);
    // Both [remote "origin"] sections contribute, in file order, as if they were one; [remote
    // "Origin"] between them does not.
    ASSERT_EQ(pelko_file_get_all(file, "remote.origin", "fetch", &list_), PELKO_OK);
    EXPECT_EQ(Items(list_), (std::vector<std::string>{"fetch=+refs/heads/*:refs/remotes/origin/*",
                                                      "fetch=+refs/tags/*:refs/tags/*"}));
    bool flag = false;
    // `bare` has no '=' at all, which git reads as true.
    ASSERT_EQ(pelko_file_get_bool(file, "core", "bare", &flag), PELKO_OK);
    EXPECT_TRUE(flag);
    // The value ends before the inline comment; "false ; inline" as a whole would be no boolean.
    ASSERT_EQ(pelko_file_get_bool(file, "core", "filemode", &flag), PELKO_OK);
    EXPECT_FALSE(flag);
    // The match is made on dotted names, whichever form the header has, and keeps the case of the
    // subsection, so origin and Origin stay apart.
    ASSERT_EQ(pelko_file_match(file, "^remote\\..*\\.url$", &list_), PELKO_OK);
    EXPECT_EQ(Items(list_),
              (std::vector<std::string>{"remote.origin.url=https://example.org/a b", "remote.Origin.url=other"}));
    ASSERT_EQ(pelko_file_sections(file, &list_), PELKO_OK);
    // The repeated section is listed once, at the place of its first header.
    EXPECT_EQ(Items(list_), (std::vector<std::string>{"core", "remote.origin", "remote.Origin"}));
    pelko_file_close(file);
}

// A NULL value writes the name alone where the dialect reads one (replacing
// a value it had), and is refused, the file untouched, where it does not.
TEST_F(ApiDialects, NullValueWritesANameAloneWhereTheDialectHasOne) {
    // Each case gives the file's bytes before and after the entry k is set to NULL.
    struct Case {
        const char* dialect;
        const char* before;
        const char* after;  // nullptr: refused
    };
    // Python and git already have k: the "= 1" goes, and git's tab stays. The mysql file has no k,
    // so there the name is added after the last entry.
    const Case cases[] = {
        {"python", "[s]\nk = 1\n", "[s]\nk\n"},  {"mysql", "[mysqld]\nport = 1\n", "[mysqld]\nport = 1\nk\n"},
        {"git", "[s]\n\tk = 1\n", "[s]\n\tk\n"}, {"systemd", "[s]\nk=1\n", nullptr},
        {"desktop", "[s]\nk=1\n", nullptr},      {"php", "[s]\nk=1\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialect);
        // The dialect is passed by its name, so the file's name decides nothing here and serves to
        // keep the cases in separate files.
        const std::string path = Path(std::string("alone.") + c.dialect);
        Put(path, c.before);
        pelko_file* file = Open(path, c.dialect);
        // The mysql case has its entries under [mysqld], the others under [s].
        const char* section = std::string_view(c.dialect) == "mysql" ? "mysqld" : "s";
        const pelko_status status = pelko_file_set(file, section, "k", nullptr);
        if (!c.after) {
            // The dialect can be asked and says no, hence a refusal with a rule. Profile, at the
            // end of this test, reports a bad argument instead.
            EXPECT_EQ(status, PELKO_REFUSED);
            EXPECT_EQ(Error().rule, PELKO_RULE_DIALECT);
            EXPECT_NE(std::string(Error().message).find("every entry has a value here"), std::string::npos);
            EXPECT_EQ(Get(path), c.before);
        } else {
            ASSERT_EQ(status, PELKO_OK) << Error().message;
            EXPECT_EQ(Get(path), c.after);
            ASSERT_EQ(pelko_file_get_all(file, section, "k", &list_), PELKO_OK);
            // Read through the list because its value pointer can be null, which tells a name
            // alone from an empty value. Items() cannot take such a null, so the list is freed by
            // hand.
            ASSERT_EQ(list_->count, 1u);
            EXPECT_EQ(list_->values[list_->count - 1], nullptr);  // no value, not ""
            pelko_list_free(list_);
            list_ = nullptr;
        }
        pelko_file_close(file);
    }
    // In an edit, and with add (git: one more name alone, read as true).
    const std::string path = Path("edit.gitconfig");
    Put(path, "[core]\n\tbare = false\n");
    pelko_edit* edit = nullptr;
    ASSERT_EQ(pelko_edit_open_dialect(path.c_str(), "git", &edit), PELKO_OK);
    // An add keeps "bare = false" and puts the lone name after it. The last entry wins, so the
    // flag already reads true before the commit.
    ASSERT_EQ(pelko_edit_add(edit, "core", "bare", nullptr), PELKO_OK) << Error().message;
    bool flag = false;
    ASSERT_EQ(pelko_edit_get_bool(edit, "core", "bare", &flag), PELKO_OK);
    EXPECT_TRUE(flag);
    ASSERT_EQ(pelko_edit_commit(edit), PELKO_OK);
    pelko_edit_close(edit);
    EXPECT_EQ(Get(path), "[core]\n\tbare = false\n\tbare\n");
    // Profile has no such entries: a NULL value is a missing argument there.
    pelko_file* profile = Open(Path("app.ini"), "profile");
    EXPECT_EQ(pelko_file_set(profile, "s", "k", nullptr), PELKO_INVALID_ARGUMENT);
    pelko_file_close(profile);
}

// Translations found with GLib's fallback over the locale's variants, and
// lists split at `;` but not at `\;`; the other dialects have neither.
TEST_F(ApiDialects, DesktopReadsTranslationsAndListsAsGlib) {
    const std::string path = Path("app.desktop");
    Put(path,
        "[Desktop Entry]\n"
        "Name=Files\n"
        "Name[de]=Dateien\n"
        "Name[de_AT]=Dateien AT\n"
        "Name[sr@latin]=Datoteke\n"
        "Keywords=folder;a\\;b;x\\sy\n"
        "Keywords[de]=Ordner;\n"
        "Empty=\n");
    pelko_file* file = Open(path, "auto");
    // The fallback drops parts of the locale until a translation fits: de_DE.UTF-8 ends at de,
    // de_AT.UTF-8@euro at de_AT, and sr_RS@latin loses its country but keeps the modifier to reach
    // sr@latin. fr_FR and the empty locale end at the plain Name.
    const std::pair<const char*, const char*> locales[] = {
        {"de", "Dateien"},           {"de_DE.UTF-8", "Dateien"}, {"de_AT.UTF-8@euro", "Dateien AT"},
        {"sr_RS@latin", "Datoteke"}, {"fr_FR", "Files"},         {"", "Files"},
    };
    char* value = nullptr;
    for (const auto& [locale, expected] : locales) {
        SCOPED_TRACE(locale);
        ASSERT_EQ(pelko_file_get_localized(file, "Desktop Entry", "Name", locale, &value, nullptr), PELKO_OK);
        EXPECT_STREQ(value, expected);
        pelko_free(value);
    }
    // When even the untranslated entry is missing, the fallback has nothing left to give.
    EXPECT_EQ(pelko_file_get_localized(file, "Desktop Entry", "Icon", "de", &value, nullptr), PELKO_NOT_FOUND);
    // A nullptr locale reads the plain entry `folder;a\;b;x\sy`: the escaped ';' does not split,
    // `\s` becomes a space, and the last item counts without a closing ';'.
    ASSERT_EQ(pelko_file_get_list(file, "Desktop Entry", "Keywords", nullptr, &list_), PELKO_OK);
    EXPECT_EQ(Items(list_), (std::vector<std::string>{"folder", "a;b", "x y"}));
    // Lists use the same fallback, from de_DE to [de]. The ';' after Ordner ends that item and
    // starts no empty one.
    ASSERT_EQ(pelko_file_get_list(file, "Desktop Entry", "Keywords", "de_DE", &list_), PELKO_OK);
    EXPECT_EQ(Items(list_), std::vector<std::string>{"Ordner"});
    // An entry that exists with an empty value is a list of no items and a success; a missing
    // entry, as Icon below, is not found.
    ASSERT_EQ(pelko_file_get_list(file, "Desktop Entry", "Empty", nullptr, &list_), PELKO_OK);
    EXPECT_EQ(Items(list_), std::vector<std::string>{});
    // Items() has freed the list, but it takes the pointer by value and cannot clear the member.
    list_ = nullptr;
    EXPECT_EQ(pelko_file_get_list(file, "Desktop Entry", "Icon", nullptr, &list_), PELKO_NOT_FOUND);
    pelko_file_close(file);
    // The same reads in an edit.
    pelko_edit* edit = nullptr;
    ASSERT_EQ(pelko_edit_open_dialect(path.c_str(), "desktop", &edit), PELKO_OK);
    ASSERT_EQ(pelko_edit_get_localized(edit, "Desktop Entry", "Name", "de_AT", &value, nullptr), PELKO_OK);
    EXPECT_STREQ(value, "Dateien AT");
    pelko_free(value);
    pelko_edit_close(edit);
    // Other dialects have no translations or lists: told, not ignored.
    for (const char* dialect : {"profile", "python", "git"}) {
        SCOPED_TRACE(dialect);
        // other.ini is never written, yet the answer is not "not found": the call is turned down
        // for its dialect, whatever the file holds.
        pelko_file* other = Open(Path("other.ini"), dialect);
        EXPECT_EQ(pelko_file_get_localized(other, "s", "k", "de", &value, nullptr), PELKO_INVALID_ARGUMENT);
        EXPECT_EQ(Error().rule, PELKO_RULE_NOT_IN_DIALECT);
        EXPECT_EQ(pelko_file_get_list(other, "s", "k", nullptr, &list_), PELKO_INVALID_ARGUMENT);
        EXPECT_EQ(Error().rule, PELKO_RULE_NOT_IN_DIALECT);
        pelko_file_close(other);
    }
}

}  // namespace
