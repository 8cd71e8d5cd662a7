// PELKO's calls side by side with the peers a user would pick (inih and
// SimpleIni, each parsing the file for the call, and keeping a parsed
// object where it can) and with the machine's limits, on the files that
// bench/generate.py writes into $PELKO_BENCH_DIR.
//
// Benchmark names are TASK/WHO/FILE; bench/report.py turns them into the
// table.  With --memory FILE the program instead reads every value of FILE
// once and reports its peak resident memory and what the cache holds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ini.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <INIReader.h>
// Bytes as they are: the peer does no character conversion, like PELKO.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION  // the Debian header keeps its template bodies behind this
#include <SimpleIni.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "pelko.h"
#include "pelko.hpp"
#include "pelko_host.h"
#include "pelko_store.h"
#include "store/document_cache.h"
#include "store/edit_session.h"

namespace {

struct BenchFile {
    const char* name;  // as bench/generate.py names it
    int sections;
    int entries;
};
constexpr BenchFile kFiles[] = {{"small", 10, 10}, {"mid", 1000, 20}, {"big", 20000, 20}};
// The big file with a last section of 1,000 entries, for the section-wide
// writes only.
constexpr BenchFile kWideSection{"bigsection", 20000, 1000};

std::string Dir() {
    const char* dir = std::getenv("PELKO_BENCH_DIR");
    if (dir == nullptr) throw std::runtime_error("PELKO_BENCH_DIR is not set");
    return dir;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file's content the way a careful program does: a temporary
// copy renamed over it, its data on disk first where it must survive a
// power cut.
void WriteRenamed(const std::string& path, const std::string& bytes, bool durable = false) {
    const std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        (durable && ::fsync(fd) != 0) || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot write " + path);
}

// One benchmark file and the names its tasks use.
struct Subject {
    std::string path;      // the generated file, never changed
    std::string changed;   // the same with one value of the last section changed
    std::string last;      // the last section: the one every task reads
    std::string key;       // the last entry of the last section
    int sections;
    int entries;
};

Subject SubjectOf(const BenchFile& file) {
    char last[32], key[16];
    std::snprintf(last, sizeof last, "section%05d", file.sections - 1);
    std::snprintf(key, sizeof key, "key%02d", file.entries - 1);
    const std::string base = Dir() + "/" + file.name;
    return Subject{base + ".ini", base + ".b.ini", last, key, file.sections, file.entries};
}

// A private copy of the file for a task that writes, laid down fresh.
std::string WorkCopy(const Subject& s, const std::string& task, const std::string& who) {
    const std::string path = s.path.substr(0, s.path.size() - 4) + "." + task + "." + who + ".ini";
    WriteRenamed(path, Slurp(s.path));
    return path;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// ---------------------------------------------------------------- PELKO

void OursGetStr(benchmark::State& state, Subject s) {
    for (auto _ : state) {
        HostString value = INIGETSTR(s.path.c_str(), s.last.c_str(), s.key.c_str(), "");
        benchmark::DoNotOptimize(value);
        HostStringFree(value);
    }
}

// The first read after another program replaced the file.
void OursGetStrChanged(benchmark::State& state, Subject s) {
    const std::string path = WorkCopy(s, "changed", "ours");
    const std::string versions[2] = {Slurp(s.path), Slurp(s.changed)};
    size_t turn = 0;
    for (auto _ : state) {
        WriteRenamed(path, versions[++turn % 2]);
        auto start = Clock::now();
        HostString value = INIGETSTR(path.c_str(), s.last.c_str(), s.key.c_str(), "");
        state.SetIterationTime(Seconds(start));
        HostStringFree(value);
    }
}

void OursSetStr(benchmark::State& state, Subject s) {
    const std::string path = WorkCopy(s, "set", "ours");
    const char* values[2] = {"one", "two"};
    size_t turn = 0;
    for (auto _ : state) INISETSTR(path.c_str(), s.last.c_str(), s.key.c_str(), values[++turn % 2]);
}

void OursSectionCount(benchmark::State& state, Subject s) {
    for (auto _ : state) benchmark::DoNotOptimize(INIGETSECTIONCOUNT(s.path.c_str()));
}

void OursSections(benchmark::State& state, Subject s) {
    HostArray array = HostArrayCreate(1, static_cast<int16_t>(s.sections));
    for (auto _ : state) benchmark::DoNotOptimize(INIGETSECTIONS(s.path.c_str(), array));
    HostArrayDestroy(array);
}

void OursEntryCount(benchmark::State& state, Subject s) {
    for (auto _ : state) benchmark::DoNotOptimize(INIGETENTRYCOUNT(s.path.c_str(), s.last.c_str()));
}

void OursEntries(benchmark::State& state, Subject s) {
    HostArray array = HostArrayCreate(1, static_cast<int16_t>(s.entries));
    for (auto _ : state) benchmark::DoNotOptimize(INIGETENTRIES(s.path.c_str(), s.last.c_str(), array));
    HostArrayDestroy(array);
}

// Clears the last section; its values are put back between iterations,
// outside the timing, with writes of the store.
void OursClearSection(benchmark::State& state, Subject s) {
    const std::string path = WorkCopy(s, "clear", "ours");
    char value[64];
    for (auto _ : state) {
        auto start = Clock::now();
        INICLEARSECTION(path.c_str(), s.last.c_str());
        state.SetIterationTime(Seconds(start));
        for (int e = 0; e < s.entries; ++e) {
            char key[16];
            std::snprintf(key, sizeof key, "key%02d", e);
            std::snprintf(value, sizeof value, "value %05d-%02d ok", s.sections - 1, e);
            INISETSTR(path.c_str(), s.last.c_str(), key, value);
        }
    }
}

// Clears the last section; its values are put back between iterations,
// outside the timing, in one commit of an edit session (a section of
// 1,000 entries would take 1,000 commits of the file otherwise).
void OursClearWideSection(benchmark::State& state, Subject s) {
    const std::string path = WorkCopy(s, "clear", "ours");
    for (auto _ : state) {
        auto start = Clock::now();
        INICLEARSECTION(path.c_str(), s.last.c_str());
        state.SetIterationTime(Seconds(start));
        std::unique_ptr<store::EditSession> edit = store::EditSession::Open(path.c_str());
        for (int e = 0; edit && e < s.entries; ++e) {
            char key[16], value[64];
            std::snprintf(key, sizeof key, "key%02d", e);
            std::snprintf(value, sizeof value, "value %05d-%02d ok", s.sections - 1, e);
            edit->Set(s.last, key, value);
        }
        if (!edit || !edit->Commit()) state.SkipWithError("cannot put the values back");
    }
}

// Renames the last section to and fro.
void OursRenameSection(benchmark::State& state, Subject s) {
    const std::string path = WorkCopy(s, "rename", "ours");
    const std::string names[2] = {s.last, s.last + "x"};
    size_t turn = 0;
    for (auto _ : state) {
        ++turn;
        INIRENAMESECTION(path.c_str(), names[(turn + 1) % 2].c_str(), names[turn % 2].c_str());
    }
}

// ---------------------------------------------------------------- limits

void LimitStat(benchmark::State& state, Subject s) {
    struct stat st;
    for (auto _ : state) benchmark::DoNotOptimize(::stat(s.path.c_str(), &st));
}

// open, fstat, read() of the whole file into memory of its size, close.
std::unique_ptr<char[]> ReadWhole(const std::string& path, size_t* size) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    ::fstat(fd, &st);
    *size = static_cast<size_t>(st.st_size);
    auto bytes = std::make_unique_for_overwrite<char[]>(*size);
    for (size_t got = 0; got < *size;) {
        ssize_t n = ::read(fd, bytes.get() + got, *size - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return bytes;
}

void LimitRead(benchmark::State& state, Subject s) {
    for (auto _ : state) {
        size_t size;
        auto bytes = ReadWhole(s.path, &size);
        benchmark::DoNotOptimize(bytes.get());
    }
}

// The whole file read, then every line found with memchr.
void LimitReadLines(benchmark::State& state, Subject s) {
    for (auto _ : state) {
        size_t size, lines = 0;
        auto bytes = ReadWhole(s.path, &size);
        const char* p = bytes.get();
        const char* end = p + size;
        while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
            ++lines;
            ++p;
        }
        benchmark::DoNotOptimize(lines);
    }
}

// read() in blocks, header lines counted with memchr: each "[" that starts
// a line.
void LimitCountHeaders(benchmark::State& state, Subject s) {
    static char block[64 * 1024];
    for (auto _ : state) {
        int fd = ::open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
        size_t headers = 0;
        char before = '\n';
        for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) {
            const char* p = block;
            const char* end = block + got;
            while ((p = static_cast<const char*>(std::memchr(p, '[', static_cast<size_t>(end - p))))) {
                if ((p == block ? before : p[-1]) == '\n') ++headers;
                ++p;
            }
            before = end[-1];
        }
        ::close(fd);
        benchmark::DoNotOptimize(headers);
    }
}

void LimitWriteRename(benchmark::State& state, Subject s) {
    const std::string path = WorkCopy(s, "limit", "machine");
    const std::string bytes = Slurp(s.path);
    for (auto _ : state) WriteRenamed(path, bytes, true);
}

// ---------------------------------------------------------------- inih

// Parses the whole file, handing every entry to `take(section, name, value)`.
template <typename Take>
void InihParse(const std::string& path, Take take) {
    auto handler = [](void* user, const char* section, const char* name, const char* value) -> int {
        (*static_cast<Take*>(user))(section, name, value);
        return 1;
    };
    ini_parse(path.c_str(), handler, &take);
}

void InihGetStr(benchmark::State& state, Subject s) {
    for (auto _ : state) {
        std::string found;
        InihParse(s.path, [&](const char* section, const char* name, const char* value) {
            if (s.last == section && s.key == name) found = value;
        });
        benchmark::DoNotOptimize(found);
    }
}

void InihSectionCount(benchmark::State& state, Subject s) {
    for (auto _ : state) {
        std::string current;
        int count = 0;
        InihParse(s.path, [&](const char* section, const char*, const char*) {
            if (current != section) {
                current = section;
                ++count;
            }
        });
        benchmark::DoNotOptimize(count);
    }
}

void InihSections(benchmark::State& state, Subject s) {
    for (auto _ : state) {
        std::vector<std::string> names;
        InihParse(s.path, [&](const char* section, const char*, const char*) {
            if (names.empty() || names.back() != section) names.emplace_back(section);
        });
        benchmark::DoNotOptimize(names.data());
    }
}

void InihEntryCount(benchmark::State& state, Subject s) {
    for (auto _ : state) {
        int count = 0;
        InihParse(s.path, [&](const char* section, const char*, const char*) { count += s.last == section; });
        benchmark::DoNotOptimize(count);
    }
}

void InihEntries(benchmark::State& state, Subject s) {
    for (auto _ : state) {
        std::vector<std::string> names;
        InihParse(s.path, [&](const char* section, const char* name, const char*) {
            if (s.last == section) names.emplace_back(name);
        });
        benchmark::DoNotOptimize(names.data());
    }
}

void InihKeptGetStr(benchmark::State& state, Subject s) {
    INIReader reader(s.path);
    for (auto _ : state) benchmark::DoNotOptimize(reader.Get(s.last, s.key, ""));
}

// ---------------------------------------------------------------- SimpleIni

struct Simple {
    CSimpleIniA ini{false, false, false};
    explicit Simple(const std::string& path) { ini.LoadFile(path.c_str()); }
};

std::vector<std::string> SimpleSections(CSimpleIniA& ini) {
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    sections.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> names;
    for (const auto& section : sections) names.emplace_back(section.pItem);
    return names;
}

std::vector<std::string> SimpleKeys(CSimpleIniA& ini, const std::string& section) {
    CSimpleIniA::TNamesDepend keys;
    ini.GetAllKeys(section.c_str(), keys);
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> names;
    for (const auto& key : keys) names.emplace_back(key.pItem);
    return names;
}

// The tasks on a SimpleIni object; `path` is where writes save.
void SimpleTask(CSimpleIniA& ini, const std::string& task, const Subject& s, const std::string& path, size_t turn) {
    if (task == "getstr") {
        benchmark::DoNotOptimize(std::string(ini.GetValue(s.last.c_str(), s.key.c_str(), "")));
    } else if (task == "sectioncount") {
        CSimpleIniA::TNamesDepend sections;
        ini.GetAllSections(sections);
        benchmark::DoNotOptimize(sections.size());
    } else if (task == "sections") {
        benchmark::DoNotOptimize(SimpleSections(ini).data());
    } else if (task == "entrycount") {
        benchmark::DoNotOptimize(ini.GetSectionSize(s.last.c_str()));
    } else if (task == "entries") {
        benchmark::DoNotOptimize(SimpleKeys(ini, s.last).data());
    } else if (task == "setstr") {
        ini.SetValue(s.last.c_str(), s.key.c_str(), turn % 2 ? "one" : "two");
        ini.SaveFile(path.c_str());
    } else if (task == "clearsection") {
        for (const std::string& key : SimpleKeys(ini, s.last)) ini.SetValue(s.last.c_str(), key.c_str(), "");
        ini.SaveFile(path.c_str());
    } else if (task == "renamesection") {
        const std::string from = turn % 2 ? s.last : s.last + "x", to = turn % 2 ? s.last + "x" : s.last;
        for (const std::string& key : SimpleKeys(ini, from))
            ini.SetValue(to.c_str(), key.c_str(), ini.GetValue(from.c_str(), key.c_str(), ""));
        ini.Delete(from.c_str(), nullptr);
        ini.SaveFile(path.c_str());
    }
}

bool Writes(const std::string& task) { return task == "setstr" || task == "clearsection" || task == "renamesection"; }

// Parsing the file for the call, as a program that keeps nothing must.
void SimplePerCall(benchmark::State& state, Subject s, std::string task) {
    const std::string path = Writes(task) ? WorkCopy(s, task, "simpleini") : s.path;
    const std::string original = Slurp(s.path);
    size_t turn = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        Simple simple(path);
        SimpleTask(simple.ini, task, s, path, ++turn);
        state.SetIterationTime(Seconds(start));
        if (task == "clearsection") WriteRenamed(path, original);
    }
}

// Keeping the parsed object between calls.
void SimpleKept(benchmark::State& state, Subject s, std::string task) {
    const std::string path = Writes(task) ? WorkCopy(s, task, "simpleini-kept") : s.path;
    Simple simple(path);
    size_t turn = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        SimpleTask(simple.ini, task, s, path, ++turn);
        state.SetIterationTime(Seconds(start));
        if (task == "clearsection") {
            for (int e = 0; e < s.entries; ++e) {
                char key[16], value[64];
                std::snprintf(key, sizeof key, "key%02d", e);
                std::snprintf(value, sizeof value, "value %05d-%02d ok", s.sections - 1, e);
                simple.ini.SetValue(s.last.c_str(), key, value);
            }
        }
    }
}

// ------------------------------------ the store's own API, C and C++

void CGetStr(benchmark::State& state, Subject s) {
    char value[1024];
    for (auto _ : state) {
        size_t length = 0;
        benchmark::DoNotOptimize(pelko_get(s.path.c_str(), s.last.c_str(), s.key.c_str(), value, sizeof value, &length));
        benchmark::DoNotOptimize(value);
    }
}

void CppGetStr(benchmark::State& state, Subject s) {
    const pelko::file ini(s.path);
    for (auto _ : state) benchmark::DoNotOptimize(ini.get(s.last, s.key));
}

// The first read after another program replaced the file, by a call that
// reads into `read`.
template <typename Read>
void FirstReadAfterChange(benchmark::State& state, const Subject& s, const char* who, Read read) {
    const std::string path = WorkCopy(s, "changed", who);
    const std::string versions[2] = {Slurp(s.path), Slurp(s.changed)};
    size_t turn = 0;
    for (auto _ : state) {
        WriteRenamed(path, versions[++turn % 2]);
        auto start = Clock::now();
        read(path);
        state.SetIterationTime(Seconds(start));
    }
}

void CGetStrChanged(benchmark::State& state, Subject s) {
    FirstReadAfterChange(state, s, "c", [&](const std::string& path) {
        char value[1024];
        benchmark::DoNotOptimize(pelko_get(path.c_str(), s.last.c_str(), s.key.c_str(), value, sizeof value, nullptr));
    });
}

void CppGetStrChanged(benchmark::State& state, Subject s) {
    FirstReadAfterChange(state, s, "cpp", [&](const std::string& path) {
        benchmark::DoNotOptimize(pelko::file(path).get(s.last, s.key));
    });
}

void CSetStr(benchmark::State& state, Subject s) {
    const std::string path = WorkCopy(s, "set", "c");
    const char* values[2] = {"one", "two"};
    size_t turn = 0;
    for (auto _ : state) pelko_set(path.c_str(), s.last.c_str(), s.key.c_str(), values[++turn % 2]);
}

void CppSetStr(benchmark::State& state, Subject s) {
    pelko::file ini(WorkCopy(s, "set", "cpp"));
    const char* values[2] = {"one", "two"};
    size_t turn = 0;
    for (auto _ : state) ini.set(s.last, s.key, values[++turn % 2]);
}

void CEntries(benchmark::State& state, Subject s) {
    for (auto _ : state) {
        pelko_list* list = nullptr;
        benchmark::DoNotOptimize(pelko_entries(s.path.c_str(), s.last.c_str(), &list));
        pelko_list_free(list);
    }
}

void CppEntries(benchmark::State& state, Subject s) {
    const pelko::file ini(s.path);
    for (auto _ : state) benchmark::DoNotOptimize(ini.entries(s.last));
}

// ---------------------------------------------------------------- setup

using Task = void (*)(benchmark::State&, Subject);

void Register() {
    const std::pair<const char*, Task> ours[] = {
        {"getstr", OursGetStr},           {"sectioncount", OursSectionCount}, {"sections", OursSections},
        {"entrycount", OursEntryCount},   {"entries", OursEntries},           {"setstr", OursSetStr},
        {"renamesection", OursRenameSection},
    };
    const std::pair<const char*, Task> timed_ours[] = {
        {"getstr-changed", OursGetStrChanged},
        {"clearsection", OursClearSection},
    };
    // The store's own API beside the exports: WHO is pelko-c or pelko-cpp.
    const std::tuple<const char*, const char*, Task, bool> store_api[] = {
        {"getstr", "c", CGetStr, false},           {"getstr", "cpp", CppGetStr, false},
        {"getstr-changed", "c", CGetStrChanged, true}, {"getstr-changed", "cpp", CppGetStrChanged, true},
        {"setstr", "c", CSetStr, false},           {"setstr", "cpp", CppSetStr, false},
        {"entries", "c", CEntries, false},         {"entries", "cpp", CppEntries, false},
    };
    const std::pair<const char*, Task> limits[] = {
        {"stat", LimitStat},
        {"read", LimitRead},
        {"read-lines", LimitReadLines},
        {"count-headers", LimitCountHeaders},
        {"write-rename", LimitWriteRename},
    };
    const std::pair<const char*, Task> inih[] = {
        {"getstr", InihGetStr},         {"sectioncount", InihSectionCount}, {"sections", InihSections},
        {"entrycount", InihEntryCount}, {"entries", InihEntries},
    };
    const char* simple_tasks[] = {"getstr",  "sectioncount", "sections",     "entrycount",
                                  "entries", "setstr",       "clearsection", "renamesection"};
    {
        const Subject s = SubjectOf(kWideSection);
        const std::string at = std::string("/") + kWideSection.name;
        benchmark::RegisterBenchmark(("renamesection/pelko" + at).c_str(), OursRenameSection, s);
        benchmark::RegisterBenchmark(("clearsection/pelko" + at).c_str(), OursClearWideSection, s)->UseManualTime();
        benchmark::RegisterBenchmark(("write-rename/limit" + at).c_str(), LimitWriteRename, s);
    }
    for (const BenchFile& file : kFiles) {
        const Subject s = SubjectOf(file);
        const std::string at = std::string("/") + file.name;
        for (auto [task, fn] : ours) benchmark::RegisterBenchmark((std::string(task) + "/pelko" + at).c_str(), fn, s);
        for (auto [task, fn] : timed_ours)
            benchmark::RegisterBenchmark((std::string(task) + "/pelko" + at).c_str(), fn, s)->UseManualTime();
        for (auto [task, face, fn, timed] : store_api) {
            auto* b = benchmark::RegisterBenchmark((std::string(task) + "/pelko-" + face + at).c_str(), fn, s);
            if (timed) b->UseManualTime();
        }
        for (auto [limit, fn] : limits)
            benchmark::RegisterBenchmark((std::string(limit) + "/limit" + at).c_str(), fn, s);
        for (auto [task, fn] : inih) benchmark::RegisterBenchmark((std::string(task) + "/inih" + at).c_str(), fn, s);
        benchmark::RegisterBenchmark(("getstr/inih-kept" + at).c_str(), InihKeptGetStr, s);
        for (const char* task : simple_tasks) {
            benchmark::RegisterBenchmark((std::string(task) + "/simpleini" + at).c_str(), SimplePerCall, s,
                                         std::string(task))
                ->UseManualTime();
            benchmark::RegisterBenchmark((std::string(task) + "/simpleini-kept" + at).c_str(), SimpleKept, s,
                                         std::string(task))
                ->UseManualTime();
        }
    }
}

// Reads every value of the file once, as a program that reads a whole file
// through the library would, and reports peak memory against the file.
int Memory(const char* name) {
    const BenchFile* file = nullptr;
    for (const BenchFile& f : kFiles)
        if (std::strcmp(f.name, name) == 0) file = &f;
    if (file == nullptr) return 2;
    const Subject s = SubjectOf(*file);
    struct rusage before;
    getrusage(RUSAGE_SELF, &before);
    size_t values = 0;
    for (int sec = 0; sec < file->sections; ++sec) {
        char section[32];
        std::snprintf(section, sizeof section, "section%05d", sec);
        for (int e = 0; e < file->entries; ++e) {
            char key[16];
            std::snprintf(key, sizeof key, "key%02d", e);
            HostString value = INIGETSTR(s.path.c_str(), section, key, "");
            values += HostStringLength(value) > 0;
            HostStringFree(value);
        }
    }
    struct rusage after;
    getrusage(RUSAGE_SELF, &after);
    const store::cache::Stats stats = store::cache::GetStats();
    std::printf("{\"values\": %zu, \"file_bytes\": %zu, \"rss_before_kib\": %ld, \"peak_rss_kib\": %ld, "
                "\"cache_bytes\": %zu, \"cache_file_bytes\": %zu}\n",
                values, stats.file_bytes, before.ru_maxrss, after.ru_maxrss, stats.bytes, stats.file_bytes);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--memory") == 0) return Memory(argv[2]);
    benchmark::Initialize(&argc, argv);
    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
