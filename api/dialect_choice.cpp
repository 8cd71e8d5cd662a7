/*
 * Picks a dialect from the text of a path alone, without touching the disk. The path is cut into
 * its last component and its folders, and the rules are then tried from the most specific to the
 * most general, the first match giving both the dialect and the reason. All comparisons are
 * case-sensitive.
 */
#include "api/dialect_choice.h"

#include <vector>

namespace api {
namespace {

// The folders of `path` from the innermost out, and its last component.
struct Parts {
    // Both members are views into the caller's path, which has to outlive them.
    std::string_view name;
    std::vector<std::string_view> folders;  // innermost first
};

// "php/8.2/cli/conf.d/10-opcache.ini" gives the name "10-opcache.ini" and the folders "conf.d",
// "cli", "8.2", "php". Empty components and "." are dropped, while ".." stays as a folder of that
// name.
Parts Split(std::string_view path) {
    Parts parts;
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    size_t slash = path.rfind('/');
    parts.name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    while (!path.empty()) {
        slash = path.rfind('/');
        std::string_view folder = slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (!folder.empty() && folder != ".") parts.folders.push_back(folder);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    }
    return parts;
}

bool EndsWith(std::string_view text, std::string_view end) {
    // The text must be longer than the ending: "a.cfg" ends with ".cfg", but ".cfg" alone does
    // not. That is why ".gitconfig" also needs its line among the exact names.
    return text.size() > end.size() && text.substr(text.size() - end.size()) == end;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The kinds of systemd unit files and of systemd-networkd's .network.
constexpr std::string_view kUnitEnds[] = {".service", ".socket", ".timer", ".mount",
                                          ".target",  ".path",   ".slice", ".network"};

const std::string_view* UnitEnd(std::string_view name) {
    for (const std::string_view& end : kUnitEnds)
        if (EndsWith(name, end)) return &end;
    return nullptr;
}

struct Exact {
    std::string_view name;
    const char* dialect;
};
constexpr Exact kNames[] = {
    {"setup.cfg", "python"}, {"tox.ini", "python"}, {".gitconfig", "git"},
    {".gitmodules", "git"},  {"my.cnf", "mysql"},   {"php.ini", "php"},
};

struct Ending {
    std::string_view end;
    const char* dialect;
};
constexpr Ending kEnds[] = {
    {".cfg", "python"}, {".gitconfig", "git"}, {".desktop", "desktop"}, {".directory", "desktop"}, {".cnf", "mysql"},
};

}  // namespace

Choice ChooseByName(std::string_view path) {
    const Parts parts = Split(path);
    const std::string_view name = parts.name;
    for (const Exact& exact : kNames)
        if (name == exact.name) return {exact.dialect, "the name is " + Quoted(name)};
    if (name == "config" && !parts.folders.empty() && parts.folders[0] == ".git")
        return {"git", "it is \"config\" in a \".git\" folder"};
    if (const std::string_view* end = UnitEnd(name)) return {"systemd", "the name ends in " + Quoted(*end)};
    if (EndsWith(name, ".conf") && !parts.folders.empty() && EndsWith(parts.folders[0], ".d")) {
        // Without its ".d", "foo.service.d" becomes "foo.service", which has a unit ending;
        // "foo.conf.d" becomes "foo.conf", which has none, and the later rules go on.
        const std::string_view unit = parts.folders[0].substr(0, parts.folders[0].size() - 2);
        if (UnitEnd(unit))
            return {"systemd", "it is a \".conf\" file in the drop-in folder " + Quoted(parts.folders[0])};
    }
    // php/8.2/cli/conf.d/10-opcache.ini: a conf.d folder somewhere below a php folder.
    if (!parts.folders.empty() && parts.folders[0] == "conf.d")
        for (size_t i = 1; i < parts.folders.size(); ++i)
            if (parts.folders[i] == "php") return {"php", "it is in a \"conf.d\" folder under a \"php\" folder"};
    // The general endings come last, so "setup.cfg" has already been answered by its exact name.
    for (const Ending& ending : kEnds)
        if (EndsWith(name, ending.end)) return {ending.dialect, "the name ends in " + Quoted(ending.end)};
    return {"profile", "no name rule matches " + Quoted(name)};
}

}  // namespace api
