// Small helpers shared by the test programs: temporary folders and files,
// the default host run time's arrays and error object.  The same on Linux
// and Windows.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "pelko.h"
#include "pelko_host.h"

namespace test_support {

// True when the build runs on Windows' own profile functions and boxes.
#if defined(_WIN32)
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

#if !defined(_WIN32)
// Caps the size of any file this process writes at `bytes`, so that a write
// past it fails with EFBIG instead of the process being killed by SIGXFSZ.
// For a child the test forked: the cap stays for the process's life.
inline void LimitFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}
#endif

// A fresh folder in the system's temporary folder, removed with everything
// in it afterwards.
class TempDir {
public:
    TempDir() {
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = (base / ("pelko-test-" + std::to_string(random()))).string();
            std::error_code error;
            if (std::filesystem::create_directory(path_, error)) break;
        }
    }
    ~TempDir() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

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

inline bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The names of the files in a folder.
inline std::vector<std::string> ListDir(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(path, error))
        names.push_back(item.path().filename().string());
    return names;
}

// The number of files and other kernel objects this process has open.
inline size_t OpenDescriptors() {
#if defined(_WIN32)
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
#else
    return ListDir("/proc/self/fd").size();
#endif
}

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
    void Set(int16_t index, const std::string& value) { HostArrayWrite(handle_, index, value.data(), value.size()); }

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
