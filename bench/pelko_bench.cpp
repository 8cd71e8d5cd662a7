// PELKO's calls side by side with the machine's limits and with the peers a
// user would pick (inih and SimpleIni, each parsing the file for the call,
// and keeping a parsed object where it can), on the files that
// bench/generate.py writes into $PELKO_BENCH_DIR.
//
// Benchmark names are TASK/WHO/FILE; bench/report.py turns them into the
// table.  A call and its limit are timed as one pair, TASK/vs-LIMIT/FILE:
// blocks of the one and the other take turns, so that both see the shared
// machine in the same state and their ratio holds still from run to run.
//
// Modes: with no mode argument the three files small, mid and big; with
// --sweep the files sweep-S (S sections of 20 entries) for every S in
// $PELKO_BENCH_SWEEP (comma-separated); with --memory FILE the program reads
// every value of FILE once and reports its peak memory and what the cache
// holds; with --memory-dense PATH it reads and writes a value of PATH (a
// file of nothing but empty headers) and lists its sections, and reports
// the peak.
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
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
    std::string name;  // as bench/generate.py names it
    int sections;
    int entries;
};

std::vector<BenchFile> MainFiles() { return {{"small", 10, 10}, {"mid", 1000, 20}, {"big", 20000, 20}}; }
// The big file with a last section of 1,000 entries, for the section-wide
// writes only.
const BenchFile kWideSection{"bigsection", 20000, 1000};
// About 100 MB (200,000 sections of 20 entries), for the calls whose cost
// must stay linear up to there only.
const BenchFile kHuge{"huge", 200000, 20};

// The sweep's files: sweep-S holds S sections of 20 entries.
std::vector<BenchFile> SweepFiles() {
    std::vector<BenchFile> files;
    const char* list = std::getenv("PELKO_BENCH_SWEEP");
    std::stringstream in(list ? list : "");
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) files.push_back({"sweep-" + item, std::stoi(item), 20});
    return files;
}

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
// copy renamed over it; with `sync`, the copy's data reaches the disk
// before the rename, so that a power cut leaves the old file or the new.
void WriteRenamed(const std::string& path, const std::string& bytes, bool sync = false) {
    const std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    if (ok && sync) ok = ::fsync(fd) == 0;
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot write " + path);
}

// One benchmark file and the names its tasks use.
struct Subject {
    std::string name;     // small, mid, big, sweep-S
    std::string path;     // the generated file, never changed
    std::string changed;  // the same with one value of the last section changed
    std::string last;     // the last section: the one every task reads
    std::string key;      // the last entry of the last section
    int sections;
    int entries;
};

std::string SectionName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "section%05d", i);
    return name;
}

std::string KeyName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "key%02d", i);
    return name;
}

Subject SubjectOf(const BenchFile& file) {
    const std::string base = Dir() + "/" + file.name;
    return Subject{
        file.name,     base + ".ini", base + ".b.ini", SectionName(file.sections - 1), KeyName(file.entries - 1),
        file.sections, file.entries};
}

// A private copy of the file for a task that writes, laid down fresh.
std::string WorkCopy(const Subject& s, const std::string& task, const std::string& who) {
    const std::string path = s.path.substr(0, s.path.size() - 4) + "." + task + "." + who + ".ini";
    WriteRenamed(path, Slurp(s.path));
    return path;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

std::shared_ptr<HostArray> MakeArray(int upper) {
    return std::shared_ptr<HostArray>(new HostArray(HostArrayCreate(1, static_cast<int16_t>(upper))),
                                      [](HostArray* array) {
                                          HostArrayDestroy(*array);
                                          delete array;
                                      });
}

// ---------------------------------------------------------------- pairs

// One side of a pair: `call` is timed; `prepare`, when set, runs before
// each call outside the timing (another program changing the file, say).
struct Side {
    std::function<void()> call;
    std::function<void()> prepare = {};
};

struct Sides {
    Side ours;
    Side other;  // a limit of the machine, or a peer
};

// Nanoseconds that `calls` calls of `side` take.
double TimeCalls(const Side& side, int64_t calls) {
    if (!side.prepare) {
        const auto start = Clock::now();
        for (int64_t i = 0; i < calls; ++i) side.call();
        return Seconds(start) * 1e9;
    }
    double total = 0;
    for (int64_t i = 0; i < calls; ++i) {
        side.prepare();
        const auto start = Clock::now();
        side.call();
        total += Seconds(start) * 1e9;
    }
    return total;
}

// A block lasts about this long: short enough that both sides of a pair
// share the machine's moods, long enough that reading the clock is noise.
constexpr double kBlockNs = 100e3;

// The number of calls that fill a block, from the quickest of a few timed
// calls (after one that warms caches).
int64_t BlockCalls(const Side& side) {
    TimeCalls(side, 1);
    double one = TimeCalls(side, 1);
    for (int i = 0; i < 2 && one < kBlockNs; ++i) one = std::min(one, TimeCalls(side, 1));
    return std::clamp<int64_t>(static_cast<int64_t>(kBlockNs / std::max(one, 1.0)), 1, 1 << 20);
}

// Times our call and the other side in turns: each round runs a block of
// one, then a block of the other, the order flipping from round to round.
// Reports the time per call of each ("ours", "other") and their ratio.
void Pair(benchmark::State& state, const Sides& sides) {
    const int64_t ours_block = BlockCalls(sides.ours), other_block = BlockCalls(sides.other);
    double ours_ns = 0, other_ns = 0;
    int64_t ours_calls = 0, other_calls = 0;
    bool flip = false;
    for (auto _ : state) {
        const double a = flip ? 0 : TimeCalls(sides.ours, ours_block);
        const double b = TimeCalls(sides.other, other_block);
        const double c = flip ? TimeCalls(sides.ours, ours_block) : 0;
        flip = !flip;
        ours_ns += a + c;
        other_ns += b;
        ours_calls += ours_block;
        other_calls += other_block;
        state.SetIterationTime((a + b + c) * 1e-9);
    }
    state.counters["ours"] = ours_ns / static_cast<double>(std::max<int64_t>(ours_calls, 1));
    state.counters["other"] = other_ns / static_cast<double>(std::max<int64_t>(other_calls, 1));
    state.counters["ratio"] = state.counters["ours"] / std::max(1e-9, double(state.counters["other"]));
}

// ---------------------------------------------------------------- PELKO

Side OursGetStr(const Subject& s) {
    return {[s] {
        HostString value = INIGETSTR(s.path.c_str(), s.last.c_str(), s.key.c_str(), "");
        benchmark::DoNotOptimize(value);
        HostStringFree(value);
    }};
}

Side OursGetInt(const Subject& s) {
    return {[s] { benchmark::DoNotOptimize(INIGETINT(s.path.c_str(), s.last.c_str(), s.key.c_str(), 7)); }};
}

Side OursSectionCount(const Subject& s) {
    return {[s] { benchmark::DoNotOptimize(INIGETSECTIONCOUNT(s.path.c_str())); }};
}

Side OursEntryCount(const Subject& s) {
    return {[s] { benchmark::DoNotOptimize(INIGETENTRYCOUNT(s.path.c_str(), s.last.c_str())); }};
}

Side OursSections(const Subject& s) {
    auto array = MakeArray(s.sections);
    return {[s, array] { benchmark::DoNotOptimize(INIGETSECTIONS(s.path.c_str(), *array)); }};
}

Side OursEntries(const Subject& s) {
    auto array = MakeArray(s.entries);
    return {[s, array] { benchmark::DoNotOptimize(INIGETENTRIES(s.path.c_str(), s.last.c_str(), *array)); }};
}

// Another program replaces the file with one of two versions in turn.
std::function<void()> ReplacedInTurns(const Subject& s, const std::string& path) {
    auto versions = std::make_shared<std::vector<std::string>>(std::vector{Slurp(s.path), Slurp(s.changed)});
    auto turn = std::make_shared<size_t>(0);
    return [path, versions, turn] { WriteRenamed(path, (*versions)[++*turn % 2]); };
}

// The first read after another program replaced the file.
Side OursGetStrChanged(const Subject& s) {
    const std::string path = WorkCopy(s, "changed", "ours");
    return {[s, path] {
                HostString value = INIGETSTR(path.c_str(), s.last.c_str(), s.key.c_str(), "");
                benchmark::DoNotOptimize(value);
                HostStringFree(value);
            },
            ReplacedInTurns(s, path)};
}

Side OursSetStr(const Subject& s) {
    const std::string path = WorkCopy(s, "set", "ours");
    auto turn = std::make_shared<size_t>(0);
    return {[s, path, turn] { INISETSTR(path.c_str(), s.last.c_str(), s.key.c_str(), ++*turn % 2 ? "one" : "two"); }};
}

// Clears the last section; its values are put back before each call,
// outside the timing, in one commit of an edit session (a section of 1,000
// entries would take 1,000 commits of the file otherwise).
Side OursClearSection(const Subject& s) {
    const std::string path = WorkCopy(s, "clear", "ours");
    return {[s, path] { INICLEARSECTION(path.c_str(), s.last.c_str()); },
            [s, path] {
                std::unique_ptr<store::EditSession> edit = store::EditSession::Open(path.c_str());
                for (int e = 0; edit && e < s.entries; ++e) {
                    char value[64];
                    std::snprintf(value, sizeof value, "value %05d-%02d ok", s.sections - 1, e);
                    edit->Set(s.last, KeyName(e), value);
                }
                if (!edit || !edit->Commit()) throw std::runtime_error("cannot put the values back");
            }};
}

// Renames the last section to and fro.
Side OursRenameSection(const Subject& s) {
    const std::string path = WorkCopy(s, "rename", "ours");
    auto turn = std::make_shared<size_t>(0);
    return {[s, path, turn] {
        const std::string names[2] = {s.last, s.last + "x"};
        ++*turn;
        INIRENAMESECTION(path.c_str(), names[(*turn + 1) % 2].c_str(), names[*turn % 2].c_str());
    }};
}

// The same set of the last section in a copy of the file that lies in a
// directory of 20,000 other files, or alone in a directory of its own: a
// commit that looked at its directory would cost more in the first.
std::string CopyInto(const Subject& s, const std::string& dir, int others) {
    ::mkdir(dir.c_str(), 0755);
    for (int i = 0; i < others; ++i) {
        const std::string other = dir + "/other" + std::to_string(i) + ".txt";
        const int fd = ::open(other.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("cannot make " + other);
        ::close(fd);
    }
    const std::string path = dir + "/" + s.name + ".ini";
    WriteRenamed(path, Slurp(s.path));
    return path;
}

Side SetStrIn(const Subject& s, const std::string& path) {
    auto turn = std::make_shared<size_t>(0);
    return {[s, path, turn] { INISETSTR(path.c_str(), s.last.c_str(), s.key.c_str(), ++*turn % 2 ? "one" : "two"); }};
}

Side OursSetStrCrowded(const Subject& s) { return SetStrIn(s, CopyInto(s, Dir() + "/crowded-" + s.name, 20000)); }
Side OursSetStrAlone(const Subject& s) { return SetStrIn(s, CopyInto(s, Dir() + "/alone-" + s.name, 0)); }

// The C API's section list.
Side OursCSections(const Subject& s) {
    return {[s] {
        pelko_list* list = nullptr;
        benchmark::DoNotOptimize(pelko_sections(s.path.c_str(), &list));
        pelko_list_free(list);
    }};
}

// The C++ wrapper's entry list beside the C call it wraps.
Side OursCppEntries(const Subject& s) {
    auto ini = std::make_shared<const pelko::file>(s.path);
    return {[s, ini] { benchmark::DoNotOptimize(ini->entries(s.last)); }};
}

Side CallCEntries(const Subject& s) {
    return {[s] {
        pelko_list* list = nullptr;
        benchmark::DoNotOptimize(pelko_entries(s.path.c_str(), s.last.c_str(), &list));
        pelko_list_free(list);
    }};
}

// ---------------------------------------------------------------- dialects
// The store's C API on a file opened in a dialect, beside the same call on
// the same file opened in profile (the generated files read alike in all
// three): the cost of the dialect's rules alone.

constexpr char kProfileDialect[] = "profile";
constexpr char kPythonDialect[] = "python";
constexpr char kGitDialect[] = "git";
constexpr char kSystemdDialect[] = "systemd";
constexpr char kDesktopDialect[] = "desktop";
constexpr char kMysqlDialect[] = "mysql";
constexpr char kPhpDialect[] = "php";

std::shared_ptr<pelko_file> OpenIn(const std::string& path, const char* dialect) {
    pelko_file* file = nullptr;
    if (pelko_file_open(path.c_str(), dialect, &file) != PELKO_OK) throw std::runtime_error("cannot open " + path);
    return {file, pelko_file_close};
}

std::function<void()> FileGet(const Subject& s, std::shared_ptr<pelko_file> file) {
    return [s, file] {
        char value[1024];
        benchmark::DoNotOptimize(
            pelko_file_get(file.get(), s.last.c_str(), s.key.c_str(), value, sizeof value, nullptr));
    };
}

// Each side reads a copy of its own: the store keeps a file's parse for one
// dialect at a time, and the sides must not evict each other's.
template <const char* Dialect>
Side FileGetStr(const Subject& s) {
    return {FileGet(s, OpenIn(WorkCopy(s, "get", Dialect), Dialect))};
}

// The first read after another program replaced the file.
template <const char* Dialect>
Side FileGetStrChanged(const Subject& s) {
    const std::string path = WorkCopy(s, "changed", Dialect);
    return {FileGet(s, OpenIn(path, Dialect)), ReplacedInTurns(s, path)};
}

template <const char* Dialect>
Side FileSetStr(const Subject& s) {
    auto file = OpenIn(WorkCopy(s, "set", Dialect), Dialect);
    auto turn = std::make_shared<size_t>(0);
    return {
        [s, file, turn] { pelko_file_set(file.get(), s.last.c_str(), s.key.c_str(), ++*turn % 2 ? "one" : "two"); }};
}

// The last section's values stored again, in one commit of an edit in the
// dialect: what a section delete or clear takes away, put back before each
// call outside the timing.
void PutBackLast(const Subject& s, const std::string& path, const char* dialect) {
    pelko_edit* edit = nullptr;
    bool ok = pelko_edit_open_dialect(path.c_str(), dialect, &edit) == PELKO_OK;
    for (int e = 0; ok && e < s.entries; ++e) {
        char value[64];
        std::snprintf(value, sizeof value, "value %05d-%02d ok", s.sections - 1, e);
        ok = pelko_edit_set(edit, s.last.c_str(), KeyName(e).c_str(), value) == PELKO_OK;
    }
    ok = ok && pelko_edit_commit(edit) == PELKO_OK;
    pelko_edit_close(edit);
    if (!ok) throw std::runtime_error("cannot put the last section back in " + path);
}

// Renames the last section to and fro.
template <const char* Dialect>
Side FileRenameSection(const Subject& s) {
    auto file = OpenIn(WorkCopy(s, "rename", Dialect), Dialect);
    auto turn = std::make_shared<size_t>(0);
    return {[s, file, turn] {
        const std::string names[2] = {s.last, s.last + "x"};
        ++*turn;
        pelko_file_rename_section(file.get(), names[(*turn + 1) % 2].c_str(), names[*turn % 2].c_str());
    }};
}

// Deletes or clears the last section, put back before each call.
using SectionEdit = pelko_status (*)(const pelko_file*, const char*);
template <const char* Dialect, SectionEdit Edit>
Side FileSectionEdit(const Subject& s) {
    const std::string path = WorkCopy(s, Edit == pelko_file_delete_section ? "delete" : "clear", Dialect);
    auto file = OpenIn(path, Dialect);
    return {[s, file] { Edit(file.get(), s.last.c_str()); }, [s, path] { PutBackLast(s, path, Dialect); }};
}

// ---------------------------------------------------------------- limits

Side LimitStat(const Subject& s) {
    return {[s] {
        struct stat st;
        benchmark::DoNotOptimize(::stat(s.path.c_str(), &st));
    }};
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

// The whole file read, then every line found with memchr: the least a
// reader of a file it has not seen before can do.  The file is replaced
// before each call, as for our first read after a change.
Side LimitReadLines(const Subject& s) {
    const std::string path = WorkCopy(s, "changed", "limit");
    return {[path] {
                size_t size, lines = 0;
                auto bytes = ReadWhole(path, &size);
                const char* p = bytes.get();
                const char* end = p + size;
                while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
                    ++lines;
                    ++p;
                }
                benchmark::DoNotOptimize(lines);
            },
            ReplacedInTurns(s, path)};
}

// The whole file read, then every header found as the store finds them:
// a jump from one "[" to the next (memchr), each judged by the byte
// before it.  The least a reader that indexes sections must do.
Side LimitHeaderJump(const Subject& s) {
    const std::string path = WorkCopy(s, "changed", "jump");
    return {[path] {
                size_t size, headers = 0;
                auto bytes = ReadWhole(path, &size);
                const char* p = bytes.get();
                const char* const begin = p;
                const char* const end = p + size;
                while ((p = static_cast<const char*>(std::memchr(p, '[', static_cast<size_t>(end - p))))) {
                    headers += p == begin || p[-1] == '\n' || p[-1] == '\r';
                    ++p;
                }
                benchmark::DoNotOptimize(headers);
            },
            ReplacedInTurns(s, path)};
}

// A copy of the file written, synced and renamed over it.
Side LimitWriteRename(const Subject& s) {
    const std::string path = WorkCopy(s, "limit", "machine");
    auto bytes = std::make_shared<std::string>(Slurp(s.path));
    return {[path, bytes] { WriteRenamed(path, *bytes, true); }};
}

// The least a list call can do for a file it has seen: one stat() to know
// that the file is unchanged, the array's bounds, and each name stored
// into its element through the default host run time (element, resize,
// assign), as the library must store it.
Side FloorList(const Subject& s, std::vector<std::string> names) {
    auto array = MakeArray(static_cast<int>(names.size()));
    auto element = reinterpret_cast<HostArrayElementFn>(HostService(HOST_SLOT_ARRAY_ELEMENT));
    auto resize = reinterpret_cast<HostResizeStringFn>(HostService(HOST_SLOT_RESIZE_STRING));
    auto assign = reinterpret_cast<HostAssignStringFn>(HostService(HOST_SLOT_ASSIGN_STRING));
    auto bounds = reinterpret_cast<HostArrayBoundsFn>(HostService(HOST_SLOT_ARRAY_BOUNDS));
    return {[s, array, names = std::move(names), element, resize, assign, bounds] {
        struct stat st;
        benchmark::DoNotOptimize(::stat(s.path.c_str(), &st));
        benchmark::DoNotOptimize(bounds(*array, 1));
        int16_t k = 0;
        for (const std::string& name : names) {
            ++k;
            const HostElement e = element(*array, 1, &k);
            const auto length = static_cast<uint16_t>(name.size());
            resize(e, length);
            assign(&e, name.data(), length);
        }
    }};
}

Side FloorSections(const Subject& s) {
    std::vector<std::string> names;
    for (int i = 0; i < s.sections; ++i) names.push_back(SectionName(i));
    return FloorList(s, std::move(names));
}

Side FloorEntries(const Subject& s) {
    std::vector<std::string> names;
    for (int i = 0; i < s.entries; ++i) names.push_back(KeyName(i));
    return FloorList(s, std::move(names));
}

// The C API's list at its least: one stat() and the one block that
// pelko_sections hands out (the list, a pointer per name, the names), its
// names copied from one block where they lie side by side, then freed.
Side FloorCSections(const Subject& s) {
    auto text = std::make_shared<std::string>();
    auto starts = std::make_shared<std::vector<size_t>>();
    for (int i = 0; i < s.sections; ++i) {
        starts->push_back(text->size());
        text->append(SectionName(i)).push_back('\0');
    }
    return {[s, text, starts] {
        struct stat st;
        benchmark::DoNotOptimize(::stat(s.path.c_str(), &st));
        const size_t count = starts->size();
        auto* block = static_cast<char*>(std::malloc(sizeof(pelko_list) + count * sizeof(char*) + text->size()));
        auto* list = reinterpret_cast<pelko_list*>(block);
        auto** names = reinterpret_cast<const char**>(block + sizeof(pelko_list));
        char* out = reinterpret_cast<char*>(names + count);
        std::memcpy(out, text->data(), text->size());
        for (size_t i = 0; i < count; ++i) names[i] = out + (*starts)[i];
        list->count = count;
        list->names = names;
        list->values = nullptr;
        benchmark::DoNotOptimize(list);
        std::free(block);
    }};
}

Side InihKeptGetStrSide(const Subject& s) {
    auto reader = std::make_shared<INIReader>(s.path);
    return {[s, reader] { benchmark::DoNotOptimize(reader->Get(s.last, s.key, "")); }};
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
        benchmark::DoNotOptimize(
            pelko_get(s.path.c_str(), s.last.c_str(), s.key.c_str(), value, sizeof value, &length));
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

// ------------------------------------------------ many edits in one edit

// One edit session of `count` edits of one section, committed: a batch of
// a script, or a program's edit.  `op` is add (new entries into a section
// that has none), set (a new value for each of `count` entries), same
// (each entry set to the value it has), clear, delete or rename (each
// entry).  The file is laid down before, outside
// the timing; the seconds the session took.
double TimedEdits(const std::string& op, int count) {
    const std::string path = Dir() + "/edits-" + op + "-" + std::to_string(count) + ".ini";
    std::string start = "[s]\n";
    if (op != "add")
        for (int i = 0; i < count; ++i) start += "k" + std::to_string(i) + "=value " + std::to_string(i) + "\n";
    WriteRenamed(path, start);
    const auto begin = Clock::now();
    std::unique_ptr<store::EditSession> edit = store::EditSession::Open(path.c_str());
    for (int i = 0; edit && i < count; ++i) {
        const std::string key = "k" + std::to_string(i);
        if (op == "add" || op == "set")
            edit->Set("s", key, "changed value");
        else if (op == "same")
            edit->Set("s", key, "value " + std::to_string(i));
        else if (op == "clear")
            edit->ClearEntry("s", key);
        else if (op == "delete")
            edit->DeleteEntry("s", key);
        else
            edit->RenameEntry("s", key, "r" + std::to_string(i));
    }
    if (!edit || !edit->Commit()) throw std::runtime_error("the edit failed");
    return Seconds(begin);
}

// `count` edits beside `count` / 2 of the same kind, as a pair: rounds of
// one session of each take turns, the order flipping every round, so that
// both see the shared machine in the same state.
void ManyEdits(benchmark::State& state, std::string op, int count) {
    constexpr int kRounds = 8;
    double ours_ns = 0, other_ns = 0;
    for (auto _ : state) {
        double ours = 0, other = 0;
        for (int round = 0; round < kRounds; ++round) {
            if (round % 2 == 0) other += TimedEdits(op, count / 2);
            ours += TimedEdits(op, count);
            if (round % 2 != 0) other += TimedEdits(op, count / 2);
        }
        ours_ns += ours / kRounds * 1e9;
        other_ns += other / kRounds * 1e9;
        state.SetIterationTime((ours + other) / kRounds);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours"] = ours_ns / n;
    state.counters["other"] = other_ns / n;
    state.counters["ratio"] = ours_ns / std::max(other_ns, 1.0);
}

// 100,000 new entries in one section and 100,000 new sections in one edit,
// beside the least such a write can cost: the resulting file copied,
// synced and renamed into place, and parsed.  The names are made before
// the clock starts, as the limit's bytes are read before its clock.
void BulkEdit(benchmark::State& state) {
    constexpr int kCount = 100000;
    const std::string path = Dir() + "/edits-bulk.ini", limit = Dir() + "/edits-bulk-limit.ini";
    std::vector<std::string> entries, sections;
    for (int i = 0; i < kCount; ++i) {
        entries.push_back("k" + std::to_string(i));
        sections.push_back("t" + std::to_string(i));
    }
    double ours_ns = 0, other_ns = 0;
    for (auto _ : state) {
        WriteRenamed(path, "");
        auto begin = Clock::now();
        std::unique_ptr<store::EditSession> edit = store::EditSession::Open(path.c_str());
        for (int i = 0; edit && i < kCount; ++i) edit->Set("s", entries[i], "v");
        for (int i = 0; edit && i < kCount; ++i) edit->Set(sections[i], "k", "v");
        if (!edit || !edit->Commit()) throw std::runtime_error("the edit failed");
        const double ours = Seconds(begin);
        edit.reset();
        const std::string bytes = Slurp(path);
        begin = Clock::now();
        WriteRenamed(limit, bytes, true);
        benchmark::DoNotOptimize(store::ini::Parse(Slurp(limit)).sections.size());
        const double other = Seconds(begin);
        ours_ns += ours * 1e9;
        other_ns += other * 1e9;
        state.SetIterationTime(ours + other);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours"] = ours_ns / n;
    state.counters["other"] = other_ns / n;
    state.counters["ratio"] = ours_ns / std::max(other_ns, 1.0);
}

void RegisterEdits() {
    for (const char* op : {"add", "set", "same", "clear", "delete", "rename"})
        benchmark::RegisterBenchmark(("edits-" + std::string(op) + "/vs-half/16000").c_str(), ManyEdits,
                                     std::string(op), 16000)
            ->UseManualTime()
            ->Iterations(1);
    benchmark::RegisterBenchmark("edits-bulk/vs-write-parse/100000", BulkEdit)->UseManualTime()->Iterations(1);
}

// ---------------------------------------------------------------- setup

using Task = void (*)(benchmark::State&, Subject);
using SideMaker = Side (*)(const Subject&);

void RunPair(benchmark::State& state, Subject s, SideMaker ours, SideMaker other) {
    Pair(state, Sides{ours(s), other(s)});
}

void RegisterSimple(const Subject& s, const std::vector<const char*>& tasks, bool kept) {
    for (const char* task : tasks) {
        benchmark::RegisterBenchmark((std::string(task) + "/simpleini/" + s.name).c_str(), SimplePerCall, s,
                                     std::string(task))
            ->UseManualTime();
        if (kept)
            benchmark::RegisterBenchmark((std::string(task) + "/simpleini-kept/" + s.name).c_str(), SimpleKept, s,
                                         std::string(task))
                ->UseManualTime();
    }
}

struct PairTask {
    const char* task;
    const char* other;
    SideMaker ours_side;
    SideMaker other_side;
    bool swept;  // also drawn against the file's size
};

const PairTask kPairs[] = {
    {"getstr", "stat", OursGetStr, LimitStat, true},
    {"getint", "stat", OursGetInt, LimitStat, false},
    {"entrycount", "stat", OursEntryCount, LimitStat, false},
    {"sectioncount", "stat", OursSectionCount, LimitStat, true},
    {"entries", "floor", OursEntries, FloorEntries, true},
    {"sections", "floor", OursSections, FloorSections, false},
    {"sections-c", "floor", OursCSections, FloorCSections, true},
    {"getstr-changed", "read-lines", OursGetStrChanged, LimitReadLines, true},
    {"getstr-changed", "header-jump", OursGetStrChanged, LimitHeaderJump, true},
    {"setstr", "write-rename", OursSetStr, LimitWriteRename, true},
    {"clearsection", "write-rename", OursClearSection, LimitWriteRename, false},
    {"renamesection", "write-rename", OursRenameSection, LimitWriteRename, false},
    {"getstr", "inih-kept", OursGetStr, InihKeptGetStrSide, false},
    {"entries-cpp", "c-call", OursCppEntries, CallCEntries, false},
    {"getstr-python", "profile", FileGetStr<kPythonDialect>, FileGetStr<kProfileDialect>, false},
    {"getstr-git", "profile", FileGetStr<kGitDialect>, FileGetStr<kProfileDialect>, false},
    {"getstr-changed-python", "profile-changed", FileGetStrChanged<kPythonDialect>, FileGetStrChanged<kProfileDialect>,
     false},
    {"getstr-changed-git", "profile-changed", FileGetStrChanged<kGitDialect>, FileGetStrChanged<kProfileDialect>,
     false},
    {"setstr-python", "write-rename", FileSetStr<kPythonDialect>, LimitWriteRename, false},
    {"setstr-git", "write-rename", FileSetStr<kGitDialect>, LimitWriteRename, false},
    {"getstr-systemd", "profile", FileGetStr<kSystemdDialect>, FileGetStr<kProfileDialect>, false},
    {"getstr-desktop", "profile", FileGetStr<kDesktopDialect>, FileGetStr<kProfileDialect>, false},
    {"getstr-mysql", "profile", FileGetStr<kMysqlDialect>, FileGetStr<kProfileDialect>, false},
    {"getstr-php", "profile", FileGetStr<kPhpDialect>, FileGetStr<kProfileDialect>, false},
    {"getstr-changed-systemd", "profile-changed", FileGetStrChanged<kSystemdDialect>,
     FileGetStrChanged<kProfileDialect>, false},
    {"getstr-changed-desktop", "profile-changed", FileGetStrChanged<kDesktopDialect>,
     FileGetStrChanged<kProfileDialect>, false},
    {"getstr-changed-mysql", "profile-changed", FileGetStrChanged<kMysqlDialect>, FileGetStrChanged<kProfileDialect>,
     false},
    {"getstr-changed-php", "profile-changed", FileGetStrChanged<kPhpDialect>, FileGetStrChanged<kProfileDialect>,
     false},
    {"setstr-systemd", "write-rename", FileSetStr<kSystemdDialect>, LimitWriteRename, false},
    {"setstr-desktop", "write-rename", FileSetStr<kDesktopDialect>, LimitWriteRename, false},
    {"setstr-mysql", "write-rename", FileSetStr<kMysqlDialect>, LimitWriteRename, false},
    {"setstr-php", "write-rename", FileSetStr<kPhpDialect>, LimitWriteRename, false},
    {"renamesection-python", "write-rename", FileRenameSection<kPythonDialect>, LimitWriteRename, false},
    {"renamesection-git", "write-rename", FileRenameSection<kGitDialect>, LimitWriteRename, false},
    {"renamesection-systemd", "write-rename", FileRenameSection<kSystemdDialect>, LimitWriteRename, false},
    {"renamesection-desktop", "write-rename", FileRenameSection<kDesktopDialect>, LimitWriteRename, false},
    {"renamesection-mysql", "write-rename", FileRenameSection<kMysqlDialect>, LimitWriteRename, false},
    {"renamesection-php", "write-rename", FileRenameSection<kPhpDialect>, LimitWriteRename, false},
    {"deletesection-python", "write-rename", FileSectionEdit<kPythonDialect, pelko_file_delete_section>,
     LimitWriteRename, false},
    {"deletesection-git", "write-rename", FileSectionEdit<kGitDialect, pelko_file_delete_section>, LimitWriteRename,
     false},
    {"deletesection-systemd", "write-rename", FileSectionEdit<kSystemdDialect, pelko_file_delete_section>,
     LimitWriteRename, false},
    {"deletesection-desktop", "write-rename", FileSectionEdit<kDesktopDialect, pelko_file_delete_section>,
     LimitWriteRename, false},
    {"deletesection-mysql", "write-rename", FileSectionEdit<kMysqlDialect, pelko_file_delete_section>, LimitWriteRename,
     false},
    {"deletesection-php", "write-rename", FileSectionEdit<kPhpDialect, pelko_file_delete_section>, LimitWriteRename,
     false},
    {"clearsection-python", "write-rename", FileSectionEdit<kPythonDialect, pelko_file_clear_section>, LimitWriteRename,
     false},
    {"clearsection-git", "write-rename", FileSectionEdit<kGitDialect, pelko_file_clear_section>, LimitWriteRename,
     false},
    {"clearsection-systemd", "write-rename", FileSectionEdit<kSystemdDialect, pelko_file_clear_section>,
     LimitWriteRename, false},
    {"clearsection-desktop", "write-rename", FileSectionEdit<kDesktopDialect, pelko_file_clear_section>,
     LimitWriteRename, false},
    {"clearsection-mysql", "write-rename", FileSectionEdit<kMysqlDialect, pelko_file_clear_section>, LimitWriteRename,
     false},
    {"clearsection-php", "write-rename", FileSectionEdit<kPhpDialect, pelko_file_clear_section>, LimitWriteRename,
     false},
};

// Pairs of one file only: `file` names it.
struct FilePairTask {
    PairTask pair;
    const char* file;
};

const FilePairTask kFilePairs[] = {
    {{"setstr-crowded", "alone", OursSetStrCrowded, OursSetStrAlone, false}, "small"},
};

void RegisterPair(const Subject& s, const PairTask& p) {
    benchmark::RegisterBenchmark((std::string(p.task) + "/vs-" + p.other + "/" + s.name).c_str(), RunPair, s,
                                 p.ours_side, p.other_side)
        ->UseManualTime();
}

// `only`: the pairs of these tasks, or (empty) all.
void RegisterPairs(const Subject& s, bool sweep, std::vector<std::string> only = {}) {
    for (const PairTask& p : kPairs)
        if ((!sweep || p.swept) && (only.empty() || std::find(only.begin(), only.end(), p.task) != only.end()))
            RegisterPair(s, p);
    if (!sweep && only.empty())
        for (const FilePairTask& p : kFilePairs)
            if (s.name == p.file) RegisterPair(s, p.pair);
}

// Reads of one value in the half second after another program replaced
// the file, beside the same reads of a file that settled long ago: each
// iteration reads for half a second after a change and for half a second
// of the settled file, the order flipping, so that both halves see the
// shared machine in the same state.  Reports the time per read of each
// and their ratio, as a pair does.
double ReadsFor(const std::string& path, const Subject& s, double seconds, int64_t* reads) {
    const auto start = Clock::now();
    while (Seconds(start) < seconds) {
        HostString value = INIGETSTR(path.c_str(), s.last.c_str(), s.key.c_str(), "");
        benchmark::DoNotOptimize(value);
        HostStringFree(value);
        ++*reads;
    }
    return Seconds(start) * 1e9;
}

void GetStrRecent(benchmark::State& state, Subject s) {
    constexpr double kHalf = 0.5;
    const std::string path = WorkCopy(s, "recent", "ours");
    const std::function<void()> change = ReplacedInTurns(s, path);
    double ours_ns = 0, other_ns = 0;
    int64_t ours_reads = 0, other_reads = 0;
    bool flip = false;
    for (auto _ : state) {
        const double settled_first = flip ? ReadsFor(s.path, s, kHalf, &other_reads) : 0;
        change();
        const double recent = ReadsFor(path, s, kHalf, &ours_reads);
        const double settled_after = flip ? 0 : ReadsFor(s.path, s, kHalf, &other_reads);
        flip = !flip;
        ours_ns += recent;
        other_ns += settled_first + settled_after;
        state.SetIterationTime((recent + settled_first + settled_after) * 1e-9);
    }
    state.counters["ours"] = ours_ns / static_cast<double>(std::max<int64_t>(ours_reads, 1));
    state.counters["other"] = other_ns / static_cast<double>(std::max<int64_t>(other_reads, 1));
    state.counters["ratio"] = state.counters["ours"] / std::max(1e-9, double(state.counters["other"]));
}

void Register() {
    const std::pair<const char*, Task> inih[] = {
        {"getstr", InihGetStr},         {"sectioncount", InihSectionCount}, {"sections", InihSections},
        {"entrycount", InihEntryCount}, {"entries", InihEntries},
    };
    // The store's own API beside the exports: WHO is pelko-c or pelko-cpp.
    const std::tuple<const char*, const char*, Task, bool> store_api[] = {
        {"getstr", "c", CGetStr, false},
        {"getstr", "cpp", CppGetStr, false},
        {"getstr-changed", "c", CGetStrChanged, true},
        {"getstr-changed", "cpp", CppGetStrChanged, true},
        {"setstr", "c", CSetStr, false},
        {"setstr", "cpp", CppSetStr, false},
        {"entries", "c", CEntries, false},
        {"entries", "cpp", CppEntries, false},
    };
    RegisterPairs(SubjectOf(kWideSection), false, {"clearsection", "renamesection"});
    RegisterPairs(SubjectOf(kHuge), false, {"getstr-changed", "sections-c"});
    RegisterEdits();
    for (const BenchFile& file : MainFiles()) {
        const Subject s = SubjectOf(file);
        RegisterPairs(s, false);
        for (auto [task, face, fn, timed] : store_api) {
            auto* b =
                benchmark::RegisterBenchmark((std::string(task) + "/pelko-" + face + "/" + s.name).c_str(), fn, s);
            if (timed) b->UseManualTime();
        }
        for (auto [task, fn] : inih)
            benchmark::RegisterBenchmark((std::string(task) + "/inih/" + s.name).c_str(), fn, s);
        benchmark::RegisterBenchmark(("getstr/inih-kept/" + s.name).c_str(), InihKeptGetStr, s);
        benchmark::RegisterBenchmark(("getstr-recent/vs-settled/" + s.name).c_str(), GetStrRecent, s)
            ->UseManualTime()
            ->Iterations(2);
        RegisterSimple(
            s,
            {"getstr", "sectioncount", "sections", "entrycount", "entries", "setstr", "clearsection", "renamesection"},
            true);
    }
}

// How each call's cost grows with the file: the calls a chart can show,
// against their limits and the peers' reads and writes.
void RegisterSweep() {
    for (const BenchFile& file : SweepFiles()) {
        const Subject s = SubjectOf(file);
        RegisterPairs(s, true);
        benchmark::RegisterBenchmark(("getstr/inih/" + s.name).c_str(), InihGetStr, s);
        benchmark::RegisterBenchmark(("getstr/inih-kept/" + s.name).c_str(), InihKeptGetStr, s);
        RegisterSimple(s, {"getstr"}, true);
        RegisterSimple(s, {"setstr"}, false);
    }
}

long PeakGrowthKib(const struct rusage& before) {
    struct rusage after;
    getrusage(RUSAGE_SELF, &after);
    return after.ru_maxrss - before.ru_maxrss;
}

// Reads every value of the file once, as a program that reads a whole file
// through the library would, and reports peak memory against the file.
int Memory(const char* name) {
    const BenchFile* file = nullptr;
    const std::vector<BenchFile> files = MainFiles();
    for (const BenchFile& f : files)
        if (f.name == name) file = &f;
    if (file == nullptr) return 2;
    const Subject s = SubjectOf(*file);
    struct rusage before;
    getrusage(RUSAGE_SELF, &before);
    size_t values = 0;
    for (int sec = 0; sec < file->sections; ++sec) {
        for (int e = 0; e < file->entries; ++e) {
            HostString value = INIGETSTR(s.path.c_str(), SectionName(sec).c_str(), KeyName(e).c_str(), "");
            values += HostStringLength(value) > 0;
            HostStringFree(value);
        }
    }
    const long grown = PeakGrowthKib(before);
    const store::cache::Stats stats = store::cache::GetStats();
    std::printf(
        "{\"values\": %zu, \"file_bytes\": %zu, \"rss_before_kib\": %ld, \"peak_rss_kib\": %ld, "
        "\"peak_growth_kib\": %ld, \"cache_bytes\": %zu, \"cache_file_bytes\": %zu}\n",
        values, stats.file_bytes, before.ru_maxrss, before.ru_maxrss + grown, grown, stats.bytes, stats.file_bytes);
    return 0;
}

// A file of nothing but empty headers, the densest a file can be in
// sections: one read, the section count and one write, and the peak
// memory they need beyond what the program had before.
int MemoryDense(const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0) return 2;
    struct rusage before;
    getrusage(RUSAGE_SELF, &before);
    HostString value = INIGETSTR(path, "s", "k", "");
    HostStringFree(value);
    const int16_t count = INIGETSECTIONCOUNT(path);
    const int16_t written = INISETSTR(path, "s", "k", "v");
    const long grown = PeakGrowthKib(before);
    std::printf("{\"file_bytes\": %lld, \"peak_growth_kib\": %ld, \"count\": %d, \"written\": %d}\n",
                static_cast<long long>(st.st_size), grown, count, written);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--memory") == 0) return Memory(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--memory-dense") == 0) return MemoryDense(argv[2]);
    const bool sweep = argc >= 2 && std::strcmp(argv[1], "--sweep") == 0;
    if (sweep) {
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    benchmark::Initialize(&argc, argv);
    if (sweep)
        RegisterSweep();
    else
        Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
