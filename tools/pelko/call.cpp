// `pelko call`: one export of the library, called as a calling program
// calls it, with the default host run time and window layer.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "edits.h"
#include "failure.h"
#include "formats.h"
#include "pelko.h"
#include "pelko_host.h"
#include "pelko_window.h"

namespace pelko_tool {
namespace {

// The arguments of one call once converted; strings point into the
// invocation's words.
struct CallArgs {
    // Strings and integers are numbered separately, and arrays and boxes take no number. For FILE
    // SECTION ENTRY INTEGER the call uses s[0] to s[2] and i[0].
    std::vector<const char*> s;  // the string arguments in order
    std::vector<int16_t> i;      // the integer arguments in order
    // Zero means that the export takes no array; RunCall then prints no elements.
    HostArray array = 0;
    int16_t lower = 0, upper = 0;  // the array's bounds
    HostWindow window = 0;
};

// One row of the table that drives everything here: the name is looked up, the parameter words
// decide how many arguments are wanted and how each is converted, and the help text prints both.
struct Export {
    const char* name;
    // The parameters in declared order: INTEGER a 16-bit integer, ARRAY a
    // string array, BOX a list or combo box, any other name a string.
    const char* parameters;
    bool returns_string;
    // Null when returns_string is set: such a result is a string handle and does not fit this
    // signature, so RunCall makes that call itself.
    int16_t (*call)(const CallArgs&);
};

// The parameter words of a row and the indexes its lambda uses must agree, since RunCall fills
// only what the words ask for: a lambda reading s[2] needs three string words. The table is
// static, so the pointers FindExport returns stay valid.
const std::vector<Export>& Exports() {
    static const std::vector<Export> exports = {
        {"WEP", "INTEGER", false, [](const CallArgs& a) { return WEP(a.i[0]); }},
        {"INIRENAMESECTION", "FILE SECTION NEW_SECTION", false,
         [](const CallArgs& a) { return INIRENAMESECTION(a.s[0], a.s[1], a.s[2]); }},
        {"INIGETSECTIONSLISTBOX", "FILE BOX", false,
         [](const CallArgs& a) { return INIGETSECTIONSLISTBOX(a.s[0], a.window); }},
        {"INIGETENTRIESCOMBOBOX", "FILE SECTION BOX", false,
         [](const CallArgs& a) { return INIGETENTRIESCOMBOBOX(a.s[0], a.s[1], a.window); }},
        {"INISETSTR", "FILE SECTION ENTRY VALUE", false,
         [](const CallArgs& a) { return INISETSTR(a.s[0], a.s[1], a.s[2], a.s[3]); }},
        {"INIGETSTR", "FILE SECTION ENTRY DEFAULT", true, nullptr},
        {"INIDELETESECTION", "FILE SECTION", false, [](const CallArgs& a) { return INIDELETESECTION(a.s[0], a.s[1]); }},
        {"INIDELETEENTRY", "FILE SECTION ENTRY", false,
         [](const CallArgs& a) { return INIDELETEENTRY(a.s[0], a.s[1], a.s[2]); }},
        {"INIRENAMEENTRY", "FILE SECTION ENTRY NEW_ENTRY", false,
         [](const CallArgs& a) { return INIRENAMEENTRY(a.s[0], a.s[1], a.s[2], a.s[3]); }},
        {"INIFLUSHCACHE", "FILE", false, [](const CallArgs& a) { return INIFLUSHCACHE(a.s[0]); }},
        {"INICLEARENTRY", "FILE SECTION ENTRY", false,
         [](const CallArgs& a) { return INICLEARENTRY(a.s[0], a.s[1], a.s[2]); }},
        {"INIGETENTRYCOUNT", "FILE SECTION", false, [](const CallArgs& a) { return INIGETENTRYCOUNT(a.s[0], a.s[1]); }},
        {"___EXPORTEDSTUB", "", false, [](const CallArgs&) { return ___EXPORTEDSTUB(); }},
        {"INIGETSECTIONS", "FILE ARRAY", false, [](const CallArgs& a) { return INIGETSECTIONS(a.s[0], a.array); }},
        {"INICLEARSECTION", "FILE SECTION", false, [](const CallArgs& a) { return INICLEARSECTION(a.s[0], a.s[1]); }},
        {"INISETINT", "FILE SECTION ENTRY INTEGER", false,
         [](const CallArgs& a) { return INISETINT(a.s[0], a.s[1], a.s[2], a.i[0]); }},
        {"INIGETINT", "FILE SECTION ENTRY INTEGER", false,
         [](const CallArgs& a) { return INIGETINT(a.s[0], a.s[1], a.s[2], a.i[0]); }},
        {"INIGETENTRIES", "FILE SECTION ARRAY", false,
         [](const CallArgs& a) { return INIGETENTRIES(a.s[0], a.s[1], a.array); }},
        {"INIGETSECTIONCOUNT", "FILE", false, [](const CallArgs& a) { return INIGETSECTIONCOUNT(a.s[0]); }},
        {"INIGETSECTIONSCOMBOBOX", "FILE BOX", false,
         [](const CallArgs& a) { return INIGETSECTIONSCOMBOBOX(a.s[0], a.window); }},
        {"INIGETENTRIESLISTBOX", "FILE SECTION BOX", false,
         [](const CallArgs& a) { return INIGETENTRIESLISTBOX(a.s[0], a.s[1], a.window); }},
    };
    return exports;
}

const Export* FindExport(const std::string& name) {
    for (const auto& e : Exports()) {
        if (EqualFoldingCase(name, e.name)) return &e;
    }
    return nullptr;
}

std::vector<std::string> Parameters(const Export& e) {
    std::vector<std::string> names;
    std::string name;
    // The closing zero is handled as a separator first and as the end second, so the last word is
    // kept: "FILE BOX" gives FILE and BOX. An empty string gives no words.
    for (const char* p = e.parameters;; ++p) {
        if (*p == ' ' || *p == '\0') {
            if (!name.empty()) names.push_back(name);
            name.clear();
            if (*p == '\0') return names;
        } else {
            name += *p;
        }
    }
}

bool ParseInt16(const std::string& text, int16_t* value) {
    int64_t v = 0;
    // The range is checked on the 64-bit value before it is narrowed. 32768 is refused here; the
    // cast alone would turn it into -32768.
    if (!ParseInt64(text, &v) || v < -32768 || v > 32767) return false;
    *value = static_cast<int16_t>(v);
    return true;
}

// An array as "UPPER" (elements 0 to UPPER, as Dim a(UPPER) makes them)
// or "LOWER:UPPER".
bool ParseBounds(const std::string& text, int16_t* lower, int16_t* upper) {
    const size_t colon = text.find(':');
    // The comma sets the lower bound to 0 and then returns the outcome of parsing the upper one:
    // "3" means elements 0 to 3.
    if (colon == std::string::npos) return *lower = 0, ParseInt16(text, upper);
    return ParseInt16(text.substr(0, colon), lower) && ParseInt16(text.substr(colon + 1), upper);
}

// A box as "listbox" or "combobox", or a window handle as a number.
bool ParseWindow(const std::string& text, HostWindow* window, bool* made) {
    *made = text == "listbox" || text == "combobox";
    // `made` is true only for a box created here. RunCall uses it to decide whether to list and
    // destroy the box, so a window given by its handle is left alone.
    if (text == "listbox")
        *window = WindowCreateListBox();
    else if (text == "combobox")
        *window = WindowCreateComboBox();
    else {
        int64_t v = 0;
        if (!ParseInt64(text, &v) || v < 0 || v > 65535) return false;
        *window = static_cast<HostWindow>(v);
    }
    return true;
}

std::string Element(HostArray array, int16_t index) {
    std::string text(256, '\0');
    size_t length = 0;
    // A first read into 256 bytes serves short elements. If the reported length is larger, the
    // text grows to that length and is read again; either way it is then cut to the length. A
    // failed read prints like an empty element.
    if (HostArrayRead(array, index, text.data(), text.size(), &length) != 0) return "";
    if (length > text.size()) {
        text.resize(length);
        HostArrayRead(array, index, text.data(), text.size(), &length);
    }
    text.resize(length);
    return text;
}

std::string Item(HostWindow window, int32_t index) {
    // A null buffer of size 0 only asks for the length. An error, which is negative, ends as an
    // empty string, the same as an empty item.
    const int32_t length = WindowItemText(window, index, nullptr, 0);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) WindowItemText(window, index, text.data(), text.size());
    return text;
}

void PrintLine(const std::string& text) {
    // Written by length, so a zero byte inside a value does not cut the line short.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

}  // namespace

std::string ExportsHelp() {
    std::string text = "Exports:\n";
    for (const auto& e : Exports()) text += "  " + std::string(e.name) + " " + e.parameters + "\n";
    return text +
           "An ARRAY is given as UPPER (elements 0 to UPPER) or LOWER:UPPER, a BOX as listbox or combobox\n"
           "(or a window handle as a number); an INTEGER is from -32768 to 32767.";
}

// Needs at least the export's name in the arguments, as the first one is read without a check. The
// result goes to standard output, then the elements of an array and the items of a box made for
// the call; an error the library raised goes to standard error and sets the exit code, whatever
// the call returned.
int RunCall(const Command& c, const Invocation& in) {
    const Export* e = FindExport(in.args[0]);
    if (!e) return UsageError(&c, "unknown export '" + Shown(in.args[0]) + "'");
    const std::vector<std::string> parameters = Parameters(*e);
    if (in.args.size() - 1 != parameters.size()) {
        std::string message = std::string(e->name) + " takes";
        for (const auto& p : parameters) message += " " + p;
        if (parameters.empty()) message += " no arguments";
        return UsageError(&c, message);
    }
    CallArgs args;
    bool made_window = false;
    for (size_t k = 0; k < parameters.size(); ++k) {
        const std::string& word = in.args[k + 1];
        const std::string& kind = parameters[k];
        bool ok = true;
        if (kind == "INTEGER") {
            // emplace_back appends a zero and returns a reference to it, so the parser writes
            // straight into the list.
            ok = ParseInt16(word, &args.i.emplace_back());
        } else if (kind == "ARRAY") {
            ok = ParseBounds(word, &args.lower, &args.upper);
            if (ok) args.array = HostArrayCreate(args.lower, args.upper);
        } else if (kind == "BOX") {
            ok = ParseWindow(word, &args.window, &made_window);
        } else {
            // Only the pointer is kept. `word` refers to the invocation's own string, which
            // outlives the call.
            args.s.push_back(word.c_str());
        }
        if (!ok)
            return UsageError(&c,
                              "not " + std::string(kind == "BOX" ? "a " : "an ") + kind + ": '" + Shown(word) + "'");
    }

    // Whatever number is read after the call must come from the call itself.
    HostErrorClear();
    if (e->returns_string) {
        const HostString s = INIGETSTR(args.s[0], args.s[1], args.s[2], args.s[3]);
        std::string value(HostStringLength(s), '\0');
        HostStringCopy(s, value.data(), value.size());
        HostStringFree(s);
        PrintLine(value);
    } else {
        PrintLine(std::to_string(e->call(args)));
    }
    // The error is taken before the array and box are read, so nothing done while printing them
    // can change what is reported. The description is copied into a string before the clear.
    const int code = HostErrorNumber();
    const std::string message = HostErrorDescription();
    HostErrorClear();

    if (args.array) {
        // The counter is an int because the upper bound may be 32767: a 16-bit counter could never
        // exceed it and the loop would not end.
        for (int index = args.lower; index <= args.upper; ++index) {
            PrintLine("array(" + std::to_string(index) + ")=" + Element(args.array, static_cast<int16_t>(index)));
        }
        HostArrayDestroy(args.array);
    }
    if (made_window) {
        const int32_t count = WindowItemCount(args.window);
        for (int32_t index = 0; index < count; ++index) {
            PrintLine("box(" + std::to_string(index) + ")=" + Item(args.window, index));
        }
        WindowDestroy(args.window);
    }
    if (code == 0) return kExitOk;
    // Standard output may be buffered while standard error is not. Flushing first keeps the result
    // ahead of the error when both go to the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "pelko: %s (%d)\n", message.c_str(), code);
    return kExitFailed;
}

}  // namespace pelko_tool
