/*
 * pelko.hpp - the INI store for C++17 programs.
 *
 * A header-only wrapper of pelko_store.h (read that header for the store's
 * rules: names, values, atomic writes, locks, threads).  Link with
 * -lpelko-store (pkg-config: pelko-store; CMake: target pelko::store).
 *
 *   pelko::file ini("app.ini");
 *   std::optional<std::string> host = ini.get("server", "host");
 *   int64_t port = ini.get_int("server", "port").value_or(80);
 *   ini.set("server", "port", "8080");
 *   {
 *       pelko::edit edit(ini);          // holds the file's writer lock
 *       edit.rename_section("server", "primary");
 *       edit.set("primary", "port", "8081");
 *       edit.commit();                  // one atomic change, or none
 *   }
 *
 *   pelko::file git(".git/config", "auto");    // git, by its name
 *   for (const std::string& refspec : git.get_all("remote.origin", "fetch")) ...;
 *   git.add("remote.origin", "pushurl", "ssh://example.org/repo");
 *
 * A file is read by the profile rules unless a dialect is named (see
 * pelko_store.h: "profile", "python", "git", ... or "auto").
 *
 * Arguments are std::string_view (copied to NUL-terminated strings for the
 * call; a NUL byte inside one ends it).  Results are std::string, an
 * std::optional that is empty for a missing file, section or entry, and
 * for lists of names a pelko::names (std::string_view elements in one
 * block the list owns; it converts to std::vector<std::string>).  Every
 * other failure throws pelko::error, a
 * std::system_error whose code() is the pelko_status in pelko::category()
 * and which carries the cause, rule, step, errno and path of the C error
 * record.  Out of memory in the wrapper itself throws std::bad_alloc.
 *
 * Threads: a pelko::file is a path and a dialect and may be shared by threads; a
 * pelko::edit may be used from any thread, one call at a time.
 */
#ifndef PELKO_HPP
#define PELKO_HPP

#if __cplusplus < 201703L && !(defined(_MSVC_LANG) && _MSVC_LANG >= 201703L)
#error "pelko.hpp needs C++17 or later (-std=c++17; CMake's pelko::store asks for it)"
#endif

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "pelko_store.h"

namespace pelko {

/** The category of pelko::error codes: values are pelko_status. */
inline const std::error_category& category() noexcept {
    struct store_category : std::error_category {
        const char* name() const noexcept override { return "pelko"; }
        std::string message(int status) const override { return pelko_status_name(static_cast<pelko_status>(status)); }
    };
    static const store_category instance;
    return instance;
}

/** A failure of the store, with what pelko_last_error() reported. */
class error : public std::system_error {
public:
    explicit error(const pelko_error& e)
        : std::system_error(static_cast<int>(e.status), category(), e.message),
          cause_(e.cause),
          rule_(e.rule),
          step_(e.step),
          errno_(e.error_number),
          line_(e.line),
          path_(e.path),
          file_(e.file) {}

    pelko_status status() const noexcept { return static_cast<pelko_status>(code().value()); }
    pelko_cause cause() const noexcept { return cause_; }
    pelko_rule rule() const noexcept { return rule_; }
    pelko_step step() const noexcept { return step_; }
    /** errno of the failed step, 0 when there is none. */
    int system_errno() const noexcept { return errno_; }
    /** The line of the file a refusal is about, 0 when none (see
     *  pelko_error::line). */
    size_t line() const noexcept { return line_; }
    /** The path that failed: the file, or the directory or lock file a
     *  step failed on. */
    const std::string& path() const noexcept { return path_; }
    /** The file the call was given, as the caller named it. */
    const std::string& file() const noexcept { return file_; }

private:
    pelko_cause cause_;
    pelko_rule rule_;
    pelko_step step_;
    int errno_;
    size_t line_;
    std::string path_;
    std::string file_;
};

/** The names of a list call, in file order, as views into one block that
 *  the object owns: no name is copied.  A view stays valid while the
 *  object lives (moving it keeps them valid).  Compare it with a
 *  std::vector<std::string>, or convert it to one (a copy of each name). */
class names {
public:
    class iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        iterator() = default;
        explicit iterator(const char* const* at) noexcept : at_(at) {}
        std::string_view operator*() const noexcept { return *at_; }
        std::string_view operator[](difference_type n) const noexcept { return at_[n]; }
        iterator& operator++() noexcept { return ++at_, *this; }
        iterator operator++(int) noexcept { return iterator(at_++); }
        iterator& operator--() noexcept { return --at_, *this; }
        iterator operator--(int) noexcept { return iterator(at_--); }
        iterator& operator+=(difference_type n) noexcept { return at_ += n, *this; }
        iterator& operator-=(difference_type n) noexcept { return at_ -= n, *this; }
        friend iterator operator+(iterator i, difference_type n) noexcept { return i += n; }
        friend iterator operator+(difference_type n, iterator i) noexcept { return i += n; }
        friend iterator operator-(iterator i, difference_type n) noexcept { return i -= n; }
        friend difference_type operator-(iterator a, iterator b) noexcept { return a.at_ - b.at_; }
        friend bool operator==(iterator a, iterator b) noexcept { return a.at_ == b.at_; }
        friend bool operator!=(iterator a, iterator b) noexcept { return a.at_ != b.at_; }
        friend bool operator<(iterator a, iterator b) noexcept { return a.at_ < b.at_; }
        friend bool operator>(iterator a, iterator b) noexcept { return a.at_ > b.at_; }
        friend bool operator<=(iterator a, iterator b) noexcept { return a.at_ <= b.at_; }
        friend bool operator>=(iterator a, iterator b) noexcept { return a.at_ >= b.at_; }

    private:
        const char* const* at_ = nullptr;
    };
    using value_type = std::string_view;
    using size_type = size_t;
    using const_iterator = iterator;

    /** No names. */
    names() = default;
    /** Takes over a list of the C API (nullptr: no names). */
    explicit names(pelko_list* list) noexcept : list_(list) {}

    size_t size() const noexcept { return list_ ? list_->count : 0; }
    bool empty() const noexcept { return size() == 0; }
    /** The i-th name, i < size(). */
    std::string_view operator[](size_t i) const noexcept { return list_->names[i]; }
    iterator begin() const noexcept { return iterator(list_ ? list_->names : nullptr); }
    iterator end() const noexcept { return begin() + static_cast<std::ptrdiff_t>(size()); }

    /** A copy of every name. */
    std::vector<std::string> to_vector() const { return std::vector<std::string>(begin(), end()); }
    operator std::vector<std::string>() const { return to_vector(); }

    friend bool operator==(const names& a, const std::vector<std::string>& b) noexcept {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < b.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    friend bool operator==(const std::vector<std::string>& a, const names& b) noexcept { return b == a; }
    friend bool operator!=(const names& a, const std::vector<std::string>& b) noexcept { return !(a == b); }
    friend bool operator!=(const std::vector<std::string>& a, const names& b) noexcept { return !(b == a); }

private:
    struct release {
        void operator()(pelko_list* list) const noexcept { pelko_list_free(list); }
    };
    std::unique_ptr<pelko_list, release> list_;
};

namespace detail {

inline void check(pelko_status status) {
    if (status != PELKO_OK) throw error(*pelko_last_error());
}

// PELKO_OK: true; PELKO_NOT_FOUND: false; anything else throws.
inline bool found(pelko_status status) {
    if (status == PELKO_NOT_FOUND) return false;
    check(status);
    return true;
}

// A list handed out by the C API, freed on every path.
struct list_holder {
    pelko_list* list = nullptr;
    ~list_holder() { pelko_list_free(list); }
};

// The C functions of one face (a file by path, an edit by handle).
template <typename Target>
struct face {
    pelko_status (*get)(Target, const char*, const char*, char*, size_t, size_t*);
    pelko_status (*get_int)(Target, const char*, const char*, int64_t*);
    pelko_status (*get_bool)(Target, const char*, const char*, bool*);
    pelko_status (*sections)(Target, pelko_list**);
    pelko_status (*entries)(Target, const char*, pelko_list**);
    pelko_status (*entry_values)(Target, const char*, pelko_list**);
    pelko_status (*set)(Target, const char*, const char*, const char*);
    pelko_status (*set_int)(Target, const char*, const char*, int64_t);
    pelko_status (*delete_entry)(Target, const char*, const char*);
    pelko_status (*delete_section)(Target, const char*);
    pelko_status (*clear_entry)(Target, const char*, const char*);
    pelko_status (*clear_section)(Target, const char*);
    pelko_status (*rename_section)(Target, const char*, const char*);
    pelko_status (*rename_entry)(Target, const char*, const char*, const char*);
    pelko_status (*get_all)(Target, const char*, const char*, pelko_list**);
    pelko_status (*match)(Target, const char*, pelko_list**);
    pelko_status (*add)(Target, const char*, const char*, const char*);
    pelko_status (*delete_entry_all)(Target, const char*, const char*);
    pelko_status (*get_localized)(Target, const char*, const char*, const char*, char**, size_t*);
    pelko_status (*get_list)(Target, const char*, const char*, const char*, pelko_list**);
};

// A value of a list: "" for an entry without a value.
inline std::string value_at(const pelko_list& list, size_t i) { return list.values[i] ? list.values[i] : ""; }

inline constexpr face<const pelko_file*> file_face{pelko_file_get,
                                                   pelko_file_get_int,
                                                   pelko_file_get_bool,
                                                   pelko_file_sections,
                                                   pelko_file_entries,
                                                   pelko_file_entry_values,
                                                   pelko_file_set,
                                                   pelko_file_set_int,
                                                   pelko_file_delete_entry,
                                                   pelko_file_delete_section,
                                                   pelko_file_clear_entry,
                                                   pelko_file_clear_section,
                                                   pelko_file_rename_section,
                                                   pelko_file_rename_entry,
                                                   pelko_file_get_all,
                                                   pelko_file_match,
                                                   pelko_file_add,
                                                   pelko_file_delete_entry_all,
                                                   pelko_file_get_localized,
                                                   pelko_file_get_list};

inline constexpr face<pelko_edit*> edit_face{pelko_edit_get,
                                             pelko_edit_get_int,
                                             pelko_edit_get_bool,
                                             pelko_edit_sections,
                                             pelko_edit_entries,
                                             pelko_edit_entry_values,
                                             pelko_edit_set,
                                             pelko_edit_set_int,
                                             pelko_edit_delete_entry,
                                             pelko_edit_delete_section,
                                             pelko_edit_clear_entry,
                                             pelko_edit_clear_section,
                                             pelko_edit_rename_section,
                                             pelko_edit_rename_entry,
                                             pelko_edit_get_all,
                                             pelko_edit_match,
                                             pelko_edit_add,
                                             pelko_edit_delete_entry_all,
                                             pelko_edit_get_localized,
                                             pelko_edit_get_list};

// The reads and writes both faces share; `Derived::target()` is what the
// C functions take first.
template <typename Derived, typename Target, const face<Target>& Face>
class access {
public:
    /** The value, or nothing when the file, section or entry is missing. */
    std::optional<std::string> get(std::string_view section, std::string_view entry) const {
        const std::string s(section), e(entry);
        char small[256];
        size_t length = 0;
        pelko_status status = Face.get(target(), s.c_str(), e.c_str(), small, sizeof small, &length);
        if (status == PELKO_OK) return std::string(small, length);
        std::string value;
        while (status == PELKO_TOO_SMALL) {  // again while the value keeps growing
            value.resize(length + 1);
            status = Face.get(target(), s.c_str(), e.c_str(), value.data(), value.size(), &length);
        }
        if (!found(status)) return std::nullopt;
        value.resize(length);
        return value;
    }
    /** The value, or `fallback` when it is missing. */
    std::string get_or(std::string_view section, std::string_view entry, std::string_view fallback) const {
        std::optional<std::string> value = get(section, entry);
        return value ? std::move(*value) : std::string(fallback);
    }
    /** The value as a 64-bit integer; throws for one that is not. */
    std::optional<int64_t> get_int(std::string_view section, std::string_view entry) const {
        int64_t value = 0;
        if (!found(Face.get_int(target(), std::string(section).c_str(), std::string(entry).c_str(), &value)))
            return std::nullopt;
        return value;
    }
    /** The value as a boolean (1/0, true/false, yes/no, on/off). */
    std::optional<bool> get_bool(std::string_view section, std::string_view entry) const {
        bool value = false;
        if (!found(Face.get_bool(target(), std::string(section).c_str(), std::string(entry).c_str(), &value)))
            return std::nullopt;
        return value;
    }
    /** Every section name in file order; empty for a missing file. */
    names sections() const {
        list_holder held;
        if (!found(Face.sections(target(), &held.list))) return {};
        return names(std::exchange(held.list, nullptr));
    }
    /** Every entry name of the section in file order; nothing when the
     *  file or section is missing. */
    std::optional<names> entries(std::string_view section) const {
        list_holder held;
        if (!found(Face.entries(target(), std::string(section).c_str(), &held.list))) return std::nullopt;
        return names(std::exchange(held.list, nullptr));
    }
    /** Every entry of the section with its value, in file order. */
    std::optional<std::vector<std::pair<std::string, std::string>>> entry_values(std::string_view section) const {
        list_holder held;
        if (!found(Face.entry_values(target(), std::string(section).c_str(), &held.list))) return std::nullopt;
        std::vector<std::pair<std::string, std::string>> items;
        items.reserve(held.list->count);
        for (size_t i = 0; i < held.list->count; ++i) items.emplace_back(held.list->names[i], value_at(*held.list, i));
        return items;
    }
    /** Every value of a repeated entry in file order (git config
     *  --get-all); empty when the file, section or entry is missing.  An
     *  entry without a value gives "". */
    std::vector<std::string> get_all(std::string_view section, std::string_view entry) const {
        list_holder held;
        if (!found(Face.get_all(target(), std::string(section).c_str(), std::string(entry).c_str(), &held.list)))
            return {};
        std::vector<std::string> values;
        values.reserve(held.list->count);
        for (size_t i = 0; i < held.list->count; ++i) values.push_back(value_at(*held.list, i));
        return values;
    }
    /** A desktop entry's localized value for `locale` with GLib's
     *  fallback (Name[de_DE], then Name[de], then Name); an empty locale
     *  reads the entry itself.  Nothing when the file, section or entry is
     *  missing; throws in a dialect without localized names. */
    std::optional<std::string> get_localized(std::string_view section, std::string_view entry,
                                             std::string_view locale) const {
        char* value = nullptr;
        size_t length = 0;
        if (!found(Face.get_localized(target(), std::string(section).c_str(), std::string(entry).c_str(),
                                      std::string(locale).c_str(), &value, &length)))
            return std::nullopt;
        std::string copy(value, length);
        pelko_free(value);
        return copy;
    }
    /** A desktop entry's value as its list ("a;b\;c;": "a", "b;c"), of
     *  the localized name where `locale` is given.  Nothing when the file,
     *  section or entry is missing; throws in a dialect without lists. */
    std::optional<std::vector<std::string>> get_list(std::string_view section, std::string_view entry,
                                                     std::string_view locale = {}) const {
        list_holder held;
        if (!found(Face.get_list(target(), std::string(section).c_str(), std::string(entry).c_str(),
                                 std::string(locale).c_str(), &held.list)))
            return std::nullopt;
        return std::vector<std::string>(held.list->names, held.list->names + held.list->count);
    }
    /** Every ("section.entry", value) whose full name matches the POSIX
     *  extended regular expression (git config --get-regexp), in file
     *  order; empty for a missing file.  Throws for a bad pattern. */
    std::vector<std::pair<std::string, std::string>> match(std::string_view pattern) const {
        list_holder held;
        if (!found(Face.match(target(), std::string(pattern).c_str(), &held.list))) return {};
        std::vector<std::pair<std::string, std::string>> items;
        items.reserve(held.list->count);
        for (size_t i = 0; i < held.list->count; ++i) items.emplace_back(held.list->names[i], value_at(*held.list, i));
        return items;
    }

    void set(std::string_view section, std::string_view entry, std::string_view value) {
        check(Face.set(target(), std::string(section).c_str(), std::string(entry).c_str(), std::string(value).c_str()));
    }
    /** The entry as a name alone, without a value (python, mysql, git:
     *  `set("mysqld", "skip-networking", std::nullopt)`); throws for the
     *  dialects that have no such entries (profile, systemd, desktop, php). */
    void set(std::string_view section, std::string_view entry, std::nullopt_t) {
        check(Face.set(target(), std::string(section).c_str(), std::string(entry).c_str(), nullptr));
    }
    void set_int(std::string_view section, std::string_view entry, int64_t value) {
        check(Face.set_int(target(), std::string(section).c_str(), std::string(entry).c_str(), value));
    }
    /** One more assignment of the entry (a git list grows); throws for
     *  profile, which reads only the first of a name. */
    void add(std::string_view section, std::string_view entry, std::string_view value) {
        check(Face.add(target(), std::string(section).c_str(), std::string(entry).c_str(), std::string(value).c_str()));
    }
    /** One more assignment of the entry as a name alone (see set). */
    void add(std::string_view section, std::string_view entry, std::nullopt_t) {
        check(Face.add(target(), std::string(section).c_str(), std::string(entry).c_str(), nullptr));
    }
    void delete_entry(std::string_view section, std::string_view entry) {
        check(Face.delete_entry(target(), std::string(section).c_str(), std::string(entry).c_str()));
    }
    /** Removes every assignment of the entry in the section. */
    void erase_all(std::string_view section, std::string_view entry) {
        check(Face.delete_entry_all(target(), std::string(section).c_str(), std::string(entry).c_str()));
    }
    void delete_section(std::string_view section) {
        check(Face.delete_section(target(), std::string(section).c_str()));
    }
    void clear_entry(std::string_view section, std::string_view entry) {
        check(Face.clear_entry(target(), std::string(section).c_str(), std::string(entry).c_str()));
    }
    void clear_section(std::string_view section) { check(Face.clear_section(target(), std::string(section).c_str())); }
    void rename_section(std::string_view section, std::string_view new_name) {
        check(Face.rename_section(target(), std::string(section).c_str(), std::string(new_name).c_str()));
    }
    void rename_entry(std::string_view section, std::string_view entry, std::string_view new_name) {
        check(Face.rename_entry(target(), std::string(section).c_str(), std::string(entry).c_str(),
                                std::string(new_name).c_str()));
    }

private:
    Target target() const { return static_cast<const Derived*>(this)->target(); }
};

}  // namespace detail

/** An INI file, known by its path and read by a dialect: every call reads
 *  or writes the file as it is on disk (the pelko_file_ functions of
 *  pelko_store.h).  Copies share one handle. */
class file : public detail::access<file, const pelko_file*, detail::file_face> {
public:
    /** The file read by the profile rules. */
    explicit file(std::string path) : file(std::move(path), "profile") {}
    /** The file read by `dialect` ("auto": by its name; "systemd+drop-ins":
     *  a systemd unit with its drop-ins, see pelko_store.h); throws
     *  pelko::error for a dialect this build does not have. */
    file(std::string path, std::string_view dialect) : path_(std::move(path)) {
        pelko_file* handle = nullptr;
        detail::check(pelko_file_open(path_.c_str(), std::string(dialect).c_str(), &handle));
        handle_.reset(handle, pelko_file_close);
    }
    const std::string& path() const noexcept { return path_; }
    /** The dialect's name, "auto" resolved. */
    std::string dialect() const { return pelko_file_dialect(handle_.get()); }
    /** Makes the file's content durable (pelko_flush). */
    void flush() const { detail::check(pelko_flush(path_.c_str())); }
    const pelko_file* target() const noexcept { return handle_.get(); }

private:
    std::string path_;
    std::shared_ptr<pelko_file> handle_;
};

/** An edit of one file: writes that reach the file together at commit(),
 *  or never when the edit is destroyed first.  Reads see its own pending
 *  writes.  It holds the file's writer lock from construction to commit
 *  or destruction (see pelko_edit_open). */
class edit : public detail::access<edit, pelko_edit*, detail::edit_face> {
public:
    explicit edit(const std::string& path) { detail::check(pelko_edit_open(path.c_str(), &handle_)); }
    /** An edit in a dialect ("auto": by the file's name). */
    edit(const std::string& path, std::string_view dialect) {
        detail::check(pelko_edit_open_dialect(path.c_str(), std::string(dialect).c_str(), &handle_));
    }
    /** An edit of the file, in its dialect. */
    explicit edit(const file& ini) : edit(ini.path(), ini.dialect()) {}
    edit(edit&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    edit& operator=(edit&& other) noexcept {
        if (this != &other) {
            pelko_edit_close(handle_);
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    edit(const edit&) = delete;
    edit& operator=(const edit&) = delete;
    /** Discards whatever is not committed. */
    ~edit() { pelko_edit_close(handle_); }

    /** Writes every pending change in one atomic commit; the edit takes no
     *  further call afterwards.  Throws pelko::error when the commit fails,
     *  the file then being as it was. */
    void commit() { detail::check(pelko_edit_commit(handle_)); }
    pelko_edit* target() const noexcept { return handle_; }

private:
    pelko_edit* handle_ = nullptr;
};

}  // namespace pelko

#endif /* PELKO_HPP */
