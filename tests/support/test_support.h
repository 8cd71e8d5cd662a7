// Small helpers shared by the test programs: temporary folders and files,
// the default host run time's arrays and error object.
#pragma once

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pelko.h"
#include "pelko_host.h"

namespace test_support {

// A fresh folder under /tmp, removed with everything in it afterwards.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/pelko-test-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() {
        nftw(
            path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The names of the files in a folder.
inline std::vector<std::string> ListDir(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

// The number of file descriptors this process has open.
inline size_t OpenDescriptors() { return ListDir("/proc/self/fd").size(); }

// The error the last call raised on this thread (code 0 when none), cleared.
struct RaisedError {
    int code = 0;
    std::string description;
    bool operator==(const RaisedError&) const = default;
};

inline RaisedError TakeError() {
    RaisedError e{HostErrorNumber(), HostErrorDescription()};
    HostErrorClear();
    return e;
}

inline std::ostream& operator<<(std::ostream& os, const RaisedError& e) {
    return os << "{" << e.code << ", \"" << e.description << "\"}";
}

// A host array of the default run time, destroyed afterwards.
class Array {
public:
    Array(int16_t lower, int16_t upper) : handle_(HostArrayCreate(lower, upper)) {}
    ~Array() { HostArrayDestroy(handle_); }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;

    HostArray handle() const { return handle_; }
    operator HostArray() const { return handle_; }  // NOLINT(google-explicit-constructor)

    std::string At(int16_t index) const {
        std::string value(4096, '\0');
        size_t length = 0;
        if (HostArrayRead(handle_, index, value.data(), value.size(), &length) != 0) return "<no element>";
        value.resize(length);
        return value;
    }
    void Set(int16_t index, const std::string& value) {
        HostArrayWrite(handle_, index, value.data(), value.size());
    }

private:
    HostArray handle_;
};

// The text of a HostString, which is then freed.
inline std::string TakeString(HostString s) {
    std::string value(HostStringLength(s), '\0');
    HostStringCopy(s, value.data(), value.size());
    HostStringFree(s);
    return value;
}

// Replaces one host service for the life of the object.
class ServiceOverride {
public:
    template <typename Fn>
    ServiceOverride(int slot, Fn fn) : slot_(slot) {
        previous_ = HostInstallService(slot, reinterpret_cast<HostEntryPoint>(fn));
    }
    ~ServiceOverride() { HostInstallService(slot_, previous_); }
    ServiceOverride(const ServiceOverride&) = delete;
    ServiceOverride& operator=(const ServiceOverride&) = delete;

private:
    int slot_;
    HostEntryPoint previous_;
};

}  // namespace test_support
