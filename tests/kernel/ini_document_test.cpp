// A document edited in place must answer as a fresh parse of its bytes
// does, so that it can be kept and edited instead of parsed again.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/kernel/ini_document.h"

namespace {

using namespace kernel::ini;

std::string Bytes(const Document& doc) {
    std::string all;
    for (std::string_view piece : Pieces(doc)) all.append(piece);
    return all;
}

// Everything a query can see: the live sections with their entries, and
// which section and entry each lookup finds.
std::string Describe(const Document& doc) {
    std::string out;
    for (const Section& section : doc.sections) {
        if (section.removed) continue;
        out += "[" + std::string(SectionName(section)) + "]";
        for (const Entry& entry : ListEntries(section))
            out += std::string(EntryName(section, entry)) + "=" + std::string(EntryValue(section, entry)) + ";";
    }
    for (const char* name : {"a", "b", "c", "new"}) {
        const Section* section = FindSection(doc, name);
        out += std::string(" ") + name + ":";
        if (section == nullptr) continue;
        for (const char* key : {"x", "y", "z", "k"})
            if (auto entry = FindEntry(*section, key)) out += std::string(EntryValue(*section, *entry));
    }
    return out;
}

TEST(IniDocument, EditedDocumentMatchesAFreshParse) {
    Document doc = Parse("\xEF\xBB\xBF; lead\r\n[a]\r\nx=1\r\n[B]\r\ny=2\r\n[a]\r\nx=3\r\n[c]\r\nz=4");
    const std::function<Edit()> steps[] = {
        [&] { return SetValue(doc, "b", "y", "22"); },
        [&] { return SetValue(doc, "new", "k", "v"); },  // ends the last line of [c]
        [&] { return SetValue(doc, "c", "k", "1"); },
        [&] { return DeleteSection(doc, "new"); },
        [&] { return DeleteSection(doc, "a"); },
        [&] { return SetValue(doc, "a", "x", "9"); },
        [&] { return DeleteEntry(doc, "b", "y"); },
        [&] { return DeleteSection(doc, "a"); },
        [&] { return SetValue(doc, "a", "z", "5"); },
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i](), Edit::changed);
        EXPECT_EQ(Describe(doc), Describe(Parse(Bytes(doc))));
    }
    EXPECT_EQ(Bytes(doc), "\xEF\xBB\xBF; lead\r\n[B]\r\n[c]\r\nz=4\r\nk=1\r\n[a]\r\nz=5\r\n");
}

}  // namespace
