// Dialects in the C API: the name table `auto` chooses by, the handles of
// files in a dialect, and the operations on repeated entries.
#include "api/api_fixture.h"
#include "api/dialect_choice.h"

namespace {

class ApiDialects : public ApiTest {
protected:
    pelko_file* Open(const std::string& path, const char* dialect) {
        pelko_file* file = nullptr;
        EXPECT_EQ(pelko_file_open(path.c_str(), dialect, &file), PELKO_OK) << Error().message;
        return file;
    }
};

TEST(DialectChoice, TheNameTableChoosesByTheFileNameAndItsFolders) {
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
        EXPECT_FALSE(choice.reason.empty());
    }
    EXPECT_EQ(api::ChooseByName("a/tox.ini").reason, "the name is \"tox.ini\"");
    EXPECT_EQ(api::ChooseByName("x.cfg").reason, "the name ends in \".cfg\"");
}

TEST_F(ApiDialects, ProfileIsBuiltInAndAnUnknownDialectIsRefused) {
    pelko_list* list = nullptr;
    ASSERT_EQ(pelko_dialects(&list), PELKO_OK);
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
    EXPECT_NE(std::string(Error().message).find("klingon"), std::string::npos);
    pelko_edit* edit = nullptr;
    EXPECT_EQ(pelko_edit_open_dialect(Path("a.ini").c_str(), "klingon", &edit), PELKO_INVALID_ARGUMENT);
    EXPECT_EQ(Error().rule, PELKO_RULE_NO_DIALECT);
}

TEST_F(ApiDialects, ProfileHandleReadsRepeatedEntriesAndMatchesFullNames) {
    const std::string path = Path("a.ini");
    Put(path, "[s]\nk=1\nother=x\nK = \"2\"\n[t]\nk=3\n[s]\nk=hidden\n");
    pelko_file* file = Open(path, "profile");
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(pelko_file_dialect(file), "profile");
    char* value = nullptr;
    ASSERT_EQ(pelko_file_get_alloc(file, "S", "k", &value, nullptr), PELKO_OK);
    EXPECT_STREQ(value, "1");
    pelko_free(value);
    ASSERT_EQ(pelko_file_get_all(file, "s", "k", &list_), PELKO_OK);
    EXPECT_EQ(Items(list_), (std::vector<std::string>{"k=1", "K=2"}));
    EXPECT_EQ(pelko_file_get_all(file, "s", "none", &list_), PELKO_NOT_FOUND);
    EXPECT_EQ(Error().cause, PELKO_CAUSE_MISSING_ENTRY);
    ASSERT_EQ(pelko_file_match(file, "^[st]\\.k$", &list_), PELKO_OK);
    EXPECT_EQ(Items(list_), (std::vector<std::string>{"s.k=1", "t.k=3", "s.k=hidden"}));
    EXPECT_EQ(pelko_file_match(file, "(", &list_), PELKO_INVALID_ARGUMENT);
    EXPECT_NE(std::string(Error().message).find("does not compile"), std::string::npos);
    pelko_file_close(file);
}

TEST_F(ApiDialects, ProfileDeletesEveryEntryOfANameAndRefusesAnAddItWouldNotRead) {
    const std::string path = Path("a.ini");
    const std::string bytes = "[s]\nk=1\n; note\nk=2\nj=0\nk=3\n";
    Put(path, bytes);
    pelko_file* file = Open(path, nullptr);  // auto: app files stay profile
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(pelko_file_add(file, "s", "k", "4"), PELKO_REFUSED);
    EXPECT_EQ(Error().rule, PELKO_RULE_NOT_IN_DIALECT);
    EXPECT_EQ(Get(path), bytes);
    ASSERT_EQ(pelko_file_delete_entry_all(file, "s", "K"), PELKO_OK);
    EXPECT_EQ(Get(path), "[s]\n; note\nj=0\n");
    EXPECT_EQ(pelko_file_delete_entry_all(file, "s", "k"), PELKO_OK);
    pelko_file_close(file);
    pelko_edit* edit = nullptr;
    Put(path, bytes);
    ASSERT_EQ(pelko_edit_open_dialect(path.c_str(), "profile", &edit), PELKO_OK);
    ASSERT_EQ(pelko_edit_delete_entry_all(edit, "s", "k"), PELKO_OK);
    ASSERT_EQ(pelko_edit_get_all(edit, "s", "j", &list_), PELKO_OK);
    EXPECT_EQ(Items(list_), std::vector<std::string>{"j=0"});
    ASSERT_EQ(pelko_edit_commit(edit), PELKO_OK);
    pelko_edit_close(edit);
    EXPECT_EQ(Get(path), "[s]\n; note\nj=0\n");
}

}  // namespace
