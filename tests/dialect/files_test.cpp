// Dialect reads and edits of real files: includes from the disk, commits
// and sessions.
#include <gtest/gtest.h>

#include <time.h>

#include <thread>
#include <vector>

#include "store/dialect/files.h"
#include "store/document_cache.h"
#include "support/test_support.h"

namespace store::dialect {
namespace {

using namespace test_support;

using Value = std::optional<std::optional<std::string>>;

Value ReadValue(const std::string& path, const Dialect& d, const char* section, const char* entry,
                ReadStatus* status = nullptr) {
    Value value;
    ReadStatus got = Read(path.c_str(), d, [&](const View& view) { value = Get(view, section, entry); });
    if (status) *status = got;
    return value;
}

TEST(DialectFiles, ReadIncludesRelativeToTheIncludingFile) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("sub"));
    WriteFile(dir.File("config"), "[include]\n\tpath = sub/more\n");
    WriteFile(dir.File("sub/more"), "[a]\n\tk = included\n");
    EXPECT_EQ(ReadValue(dir.File("config"), kGit, "a", "k"), Value("included"));
    ReadOptions no_includes;
    no_includes.includes = false;
    Value plain;
    Read(
        dir.File("config").c_str(), kGit, [&](const View& view) { plain = Get(view, "a", "k"); }, no_includes);
    EXPECT_EQ(plain, std::nullopt);
}

TEST(DialectFiles, ReadReportsMissingAndUnreadableFiles) {
    TempDir dir;
    ReadStatus status;
    EXPECT_EQ(ReadValue(dir.File("none"), kPython, "s", "k", &status), std::nullopt);
    EXPECT_EQ(status, ReadStatus::missing);
    ReadValue(dir.path(), kPython, "s", "k", &status);
    EXPECT_EQ(status, ReadStatus::unreadable);
}

TEST(DialectFiles, CommitWritesOnlyTheNamedFile) {
    TempDir dir;
    const std::string included = "[a]\n\tk = 1\n";
    WriteFile(dir.File("config"), "[include]\n\tpath = inc\n");
    WriteFile(dir.File("inc"), included);
    CommitResult result =
        Commit(dir.File("config").c_str(), kGit, [](const View& view) { return Set(view, "a", "k", "2"); });
    EXPECT_EQ(result.status, CommitStatus::changed);
    EXPECT_EQ(ReadFile(dir.File("config")), "[include]\n\tpath = inc\n[a]\n\tk = 2\n");
    EXPECT_EQ(ReadFile(dir.File("inc")), included);
    EXPECT_EQ(ListDir(dir.path()).size(), 2u) << "no temporary file left";
}

TEST(DialectFiles, CommitReportsRefusalsAndFailures) {
    TempDir dir;
    const std::string path = dir.File("setup.cfg");
    WriteFile(path, "[s]\nk = v\n");
    CommitResult refused = Commit(path.c_str(), kPython, [](const View& view) { return Set(view, "s", "k", " x"); });
    EXPECT_EQ(refused.status, CommitStatus::refused);
    EXPECT_NE(refused.rule.find("python: blanks"), std::string::npos) << refused.rule;
    EXPECT_EQ(ReadFile(path), "[s]\nk = v\n");

    auto set = [](const View& view) { return Set(view, "s", "k", "x"); };
    EXPECT_EQ(Commit(dir.File("new.cfg").c_str(), kPython, set, /*creates=*/false).status, CommitStatus::not_found);
    EXPECT_FALSE(Exists(dir.File("new.cfg")));
    // A path under a regular file cannot be written, by root neither.
    EXPECT_EQ(Commit((path + "/x").c_str(), kPython, set).status, CommitStatus::failed);
    EXPECT_EQ(Commit(dir.File("new.cfg").c_str(), kPython, set).status, CommitStatus::changed);
    EXPECT_EQ(ReadFile(dir.File("new.cfg")), "[s]\nk = x\n");
}

TEST(DialectFiles, SessionCommitsSeveralEditsOnce) {
    TempDir dir;
    const std::string path = dir.File("tox.ini");
    WriteFile(path, "[tox]\nenvlist = py3\n");
    auto session = Session::Open(path.c_str(), kPython);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->Apply([](const View& v) { return Set(v, "testenv", "deps", "pytest\ncoverage"); }).kind,
              Outcome::changed);
    EXPECT_EQ(session->Apply([](const View& v) { return DeleteEntry(v, "tox", "envlist"); }).kind, Outcome::changed);
    EXPECT_EQ(Get(session->view(), "testenv", "deps"), Value("pytest\ncoverage")) << "reads see pending edits";
    EXPECT_EQ(ReadFile(path), "[tox]\nenvlist = py3\n") << "nothing written before the commit";
    EXPECT_TRUE(session->Commit());
    EXPECT_EQ(ReadFile(path), "[tox]\n[testenv]\ndeps = pytest\n    coverage\n");

    auto discarded = Session::Open(path.c_str(), kPython);
    ASSERT_TRUE(discarded);
    discarded->Apply([](const View& v) { return DeleteSection(v, "testenv"); });
    discarded->Discard();
    EXPECT_EQ(ReadValue(path, kPython, "testenv", "deps"), Value("pytest\ncoverage"));
}

// The cache's clock ten seconds ahead, so that every file read is settled
// and its view kept.
struct SettledFiles {
    SettledFiles() {
        cache::SetTimeSource({[] {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            return (int64_t{now.tv_sec} + 10) * 1'000'000'000 + now.tv_nsec;
        }});
    }
    ~SettledFiles() { cache::SetTimeSource({}); }
};

TEST(DialectFiles, CachedViewsFollowEveryFileTheyWereReadFrom) {
    SettledFiles settled;
    TempDir dir;
    const std::string config = dir.File("config");
    WriteFile(config, "[include]\n\tpath = one\n\tpath = two\n");
    WriteFile(dir.File("one"), "[a]\n\tk = 1\n");
    auto uses = [] { return cache::GetStats().kept_uses; };

    EXPECT_EQ(ReadValue(config, kGit, "a", "k"), Value("1"));
    uint64_t before = uses();
    EXPECT_EQ(ReadValue(config, kGit, "a", "k"), Value("1"));
    EXPECT_EQ(uses(), before + 1) << "the second read answers from the kept view";

    WriteFile(dir.File("one"), "[a]\n\tk = 11\n[b]\n\tonly = here\n");
    EXPECT_EQ(ReadValue(config, kGit, "a", "k"), Value("11")) << "an included file changed";
    WriteFile(dir.File("two"), "[a]\n\tk = 2\n");
    EXPECT_EQ(ReadValue(config, kGit, "a", "k"), Value("2")) << "a missing include appeared";
    std::filesystem::remove(dir.File("two"));
    EXPECT_EQ(ReadValue(config, kGit, "a", "k"), Value("11")) << "an include went";
    ASSERT_EQ(Commit(config.c_str(), kGit, [](const View& v) { return Set(v, "a", "k", "3"); }).status,
              CommitStatus::changed);
    EXPECT_EQ(ReadValue(config, kGit, "a", "k"), Value("3")) << "the file itself changed";
    EXPECT_EQ(ReadValue(config, kGit, "b", "only"), Value("here")) << "and still includes";
    EXPECT_EQ(ReadValue(config, kPython, "include", "path"), Value("two")) << "each dialect has its own view";
}

// A small file's record keeps its views alone where its copy does not fit
// beside them: the profile read that made the copy still answers from it.
TEST(DialectFiles, AProfileReadBesideKeptViewsFindsTheSection) {
    SettledFiles settled;
    TempDir dir;
    const std::string path = dir.File("small.ini");
    WriteFile(path, "[s]\nk = 1\n");
    EXPECT_EQ(ReadValue(path, kPython, "s", "k"), Value("1"));
    for (int read = 0; read < 2; ++read) {
        bool found = false;
        cache::Read(path.c_str(), "s", [&](const ini::Document* doc, const ini::Section* section) {
            found = doc != nullptr && section != nullptr;
        });
        EXPECT_TRUE(found) << "read " << read;
    }
}

// A view of a file changed too recently for its status to prove the
// content is kept in doubt: the next read confirms it by the bytes, using
// it again where they are the same and reading anew where they are not.
TEST(DialectFiles, AViewInDoubtIsConfirmedByTheBytes) {
    TempDir dir;
    const std::string path = dir.File("recent.ini");
    auto read = [&](Value* value) {
        const View* seen = nullptr;
        EXPECT_EQ(Read(path.c_str(), kGit,
                       [&](const View& view) {
                           seen = &view;
                           *value = Get(view, "a", "k");
                       }),
                  ReadStatus::ok);
        return seen;
    };
    Value value;
    WriteFile(path, "[a]\n\tk = 1\n");
    read(&value);
    EXPECT_EQ(value, Value("1"));
    WriteFile(path, "[a]\n\tk = 2\n");
    const View* second = read(&value);
    EXPECT_EQ(value, Value("2")) << "other bytes of the same size";
    WriteFile(path, "[a]\n\tk = 2\n");
    EXPECT_EQ(read(&value), second) << "the same bytes again: the view in doubt";
    EXPECT_EQ(value, Value("2"));
}

// Also in the dialects that follow includes, for a file that has none.
TEST(DialectFiles, ACommittedViewServesTheNextReadAndEdit) {
    SettledFiles settled;
    TempDir dir;
    for (const Dialect* d : {&kPython, &kMysql, &kGit}) {
        const std::string path = dir.File(std::string(d->name) + ".ini");
        WriteFile(path, "[metadata]\nname = a\n");
        auto set = [](std::string value) {
            return [value](const View& v) { return Set(v, "metadata", "name", value); };
        };
        ASSERT_EQ(Commit(path.c_str(), *d, set("b")).status, CommitStatus::changed);
        uint64_t before = cache::GetStats().kept_uses;
        EXPECT_EQ(ReadValue(path, *d, "metadata", "name"), Value("b"));
        ASSERT_EQ(Commit(path.c_str(), *d, set("c")).status, CommitStatus::changed);
        EXPECT_EQ(ReadValue(path, *d, "metadata", "name"), Value("c"));
        EXPECT_EQ(cache::GetStats().kept_uses, before + 3)
            << d->name << ": each read and edit used the view the last edit wrote";
        EXPECT_EQ(ReadFile(path), "[metadata]\nname = c\n");

        // ... and after a session's commit of several edits.
        auto session = Session::Open(path.c_str(), *d);
        ASSERT_TRUE(session);
        session->Apply(set("d"));
        session->Apply([](const View& v) { return Set(v, "other", "k", "1"); });
        ASSERT_TRUE(session->Commit());
        before = cache::GetStats().kept_uses;
        EXPECT_EQ(ReadValue(path, *d, "metadata", "name"), Value("d"));
        EXPECT_EQ(ReadValue(path, *d, "other", "k"), Value("1"));
        EXPECT_EQ(cache::GetStats().kept_uses, before + 2) << d->name << ": the reads used the session's view";
    }
}

// A unit with two drop-in folders: the more specific masks a file of the
// same name in the prefix's, an empty assignment resets the unit's list, a
// drop-in added between two reads is seen, and an edit goes to the unit.
TEST(DialectFiles, AUnitReadsWithItsDropIns) {
    SettledFiles settled;
    TempDir dir;
    const std::string unit = dir.File("web-api.service");
    WriteFile(unit, "[Service]\nExecStart=/usr/bin/web\nEnvironment=A=1\nUser=www\n");
    std::filesystem::create_directory(dir.File("web-api.service.d"));
    std::filesystem::create_directory(dir.File("web-.service.d"));
    WriteFile(dir.File("web-.service.d/10-env.conf"), "[Service]\nEnvironment=MASKED=1\n");
    WriteFile(dir.File("web-.service.d/20-run.conf"), "[Service]\nExecStart=\nExecStart=/usr/bin/web --fast\n");
    WriteFile(dir.File("web-api.service.d/10-env.conf"), "[Service]\nEnvironment=B=2\n");
    auto all = [&](const char* entry) {
        std::vector<std::string> values;
        Read(unit.c_str(), kSystemdDropIns, [&](const View& view) {
            for (uint32_t i : Effective(view, "Service", entry))
                values.emplace_back(*ValueOf(view, view.assignments[i]));
        });
        return values;
    };
    EXPECT_EQ(all("Environment"), (std::vector<std::string>{"A=1", "B=2"}));
    EXPECT_EQ(all("ExecStart"), (std::vector<std::string>{"/usr/bin/web --fast"}));
    EXPECT_EQ(ReadValue(unit, kSystemd, "Service", "ExecStart"), Value("/usr/bin/web")) << "the unit alone";

    std::filesystem::create_directory(dir.File("service.d"));
    WriteFile(dir.File("service.d/30-user.conf"), "[Service]\nUser=nobody\n");
    EXPECT_EQ(ReadValue(unit, kSystemdDropIns, "Service", "User"), Value("nobody")) << "a new drop-in is seen";

    const std::string before = ReadFile(unit);
    CommitResult refused =
        Commit(unit.c_str(), kSystemdDropIns, [](const View& v) { return Set(v, "Service", "User", "root"); });
    EXPECT_EQ(refused.status, CommitStatus::refused);
    EXPECT_NE(refused.rule.find("service.d/30-user.conf"), std::string::npos) << refused.rule;
    EXPECT_EQ(ReadFile(unit), before);
    ASSERT_EQ(Commit(unit.c_str(), kSystemdDropIns, [](const View& v) { return Set(v, "Unit", "Description", "Web"); })
                  .status,
              CommitStatus::changed);
    EXPECT_EQ(ReadFile(unit),
              "[Service]\nExecStart=/usr/bin/web\nEnvironment=A=1\nUser=www\n[Unit]\nDescription=Web\n");
    EXPECT_EQ(ReadFile(dir.File("web-api.service.d/10-env.conf")), "[Service]\nEnvironment=B=2\n");
    EXPECT_EQ(ReadValue(unit, kSystemdDropIns, "Service", "User"), Value("nobody"));
}

TEST(DialectFiles, DropInFoldersInSystemdsOrder) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"/u/foo.service", {"/u/foo.service.d", "/u/service.d"}},
        {"/u/a-b-c.mount", {"/u/a-b-c.mount.d", "/u/a-b-.mount.d", "/u/a-.mount.d", "/u/mount.d"}},
        {"/u/a-b@x-y.service", {"/u/a-b@x-y.service.d", "/u/a-b@.service.d", "/u/a-.service.d", "/u/service.d"}},
        {"/u/-x.slice", {"/u/-x.slice.d", "/u/slice.d"}},
        {"/u/foo.network", {"/u/foo.network.d"}},  // no unit: the file's own folder only
    };
    for (const auto& [path, folders] : cases) EXPECT_EQ(DropInFolders(path), folders) << path;
}

// A unit in a folder of the search path takes its folders from every folder
// of the path: the unit's own ones of each folder first, the type's last.
TEST(DialectFiles, DropInFoldersAcrossTheSearchPath) {
    std::vector<std::string> named, typed;
    for (std::string_view folder : UnitSearchPath()) {
        named.push_back("/r" + std::string(folder) + "/a-b.service.d");
        named.push_back("/r" + std::string(folder) + "/a-.service.d");
        typed.push_back("/r" + std::string(folder) + "/service.d");
    }
    named.insert(named.end(), typed.begin(), typed.end());
    EXPECT_EQ(DropInFolders("/r/usr/lib/systemd/system/a-b.service", "/r"), named);
    EXPECT_EQ(DropInFolders("/r/etc/systemd/system/../system/a-b.service", "/r/"), named) << "paths compared normal";
    EXPECT_EQ(
        DropInFolders("/r/etc/systemd/system/sub/a-b.service", "/r"),
        (std::vector<std::string>{"/r/etc/systemd/system/sub/a-b.service.d", "/r/etc/systemd/system/sub/a-.service.d",
                                  "/r/etc/systemd/system/sub/service.d"}))
        << "below a folder of the path: its own folder only";
    EXPECT_EQ(DropInFolders("/r/etc/systemd/system/a-b.service", "/elsewhere").size(), 3u) << "another root";
    EXPECT_EQ(DropInFolders("/etc/systemd/system/x.network", ""), [] {
        std::vector<std::string> all;
        for (std::string_view folder : UnitSearchPath()) all.push_back(std::string(folder) + "/x.network.d");
        return all;
    }()) << "no unit type: NAME.d alone, in every folder";
}

// Read across the search path under a root of the test's own: /etc masks
// /run masks /usr/lib for a drop-in of one name, whatever folder of the
// unit's names holds it (a prefix's in /etc masks the unit's own in /usr/lib);
// a mask (an empty file, a link to /dev/null) hides the name further on; the
// type's folder yields to any named folder; the rest apply in name order.
TEST(DialectFiles, AUnitInTheSearchPathReadsEveryFoldersDropIns) {
    SettledFiles settled;
    TempDir root;
    const auto put = [&](const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(root.File(path)).parent_path());
        WriteFile(root.File(path), text);
    };
    const auto set = [](const char* value) { return "[Service]\nEnvironment=" + std::string(value) + "\n"; };
    put("usr/lib/systemd/system/web-api.service", set("unit"));
    put("usr/lib/systemd/system/web-api.service.d/10-a.conf", set("lib-10"));
    put("etc/systemd/system/web-.service.d/10-a.conf", set("etc-prefix-10"));
    put("run/systemd/system/web-api.service.d/20-b.conf", set("run-20"));
    put("usr/lib/systemd/system/web-api.service.d/20-b.conf", set("lib-20"));
    put("etc/systemd/system/web-api.service.d/30-c.conf", "");
    put("usr/lib/systemd/system/web-api.service.d/30-c.conf", set("lib-30"));
    std::filesystem::create_symlink("/dev/null", root.File("run/systemd/system/web-api.service.d/40-d.conf"));
    put("usr/local/lib/systemd/system/web-api.service.d/40-d.conf", set("local-40"));
    put("etc/systemd/system/service.d/20-b.conf", set("etc-type-20"));
    put("usr/lib/systemd/system/service.d/05-z.conf", set("lib-type-05"));
    put("usr/lib/systemd/system/other.service.d/01.conf", set("other"));
    const std::string unit = root.File("usr/lib/systemd/system/web-api.service");
    ASSERT_EQ(setenv("PELKO_UNIT_ROOT", root.File("").c_str(), 1), 0);
    std::vector<std::string> values;
    Read(unit.c_str(), kSystemdDropIns, [&](const View& view) {
        for (uint32_t i : Effective(view, "Service", "Environment"))
            values.emplace_back(*ValueOf(view, view.assignments[i]));
    });
    unsetenv("PELKO_UNIT_ROOT");
    EXPECT_EQ(values, (std::vector<std::string>{"unit", "lib-type-05", "etc-prefix-10", "run-20"}));
}

// Threads reading sections of one kept file, read in parts: each part is
// read by the first thread that asks for it while others read theirs and
// the parts read already; every answer is the file's.
TEST(DialectFiles, ConcurrentReadsShareTheFileParts) {
    SettledFiles settled;
    TempDir dir;
    const std::string path = dir.File("many.cfg");
    std::string text;
    for (int s = 0; s < 64; ++s) text += "[s" + std::to_string(s) + "]\nk = " + std::to_string(s) + "\n";
    WriteFile(path, text);
    ASSERT_EQ(ReadValue(path, kPython, "s0", "k"), Value("0"));  // keeps the scan
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 64; ++round) {
                const int s = (round * 7 + t) % 64;
                const std::string section = "s" + std::to_string(s);
                Value got;
                ReadSection(path.c_str(), kPython, section.c_str(),
                            [&](const Found& found) { got = Get(*found.view, section, "k"); });
                wrong[t] += got != Value(std::to_string(s));
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace store::dialect
