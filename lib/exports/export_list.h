// The library's exports by ordinal and name.  On Linux an ordinal has no
// loader meaning; the table keeps the numbering that callers of the
// library's other builds know, and the export tests check the shared
// library against it.
#pragma once

#include <array>

namespace pelko {

struct ExportRecord {
    int ordinal;
    const char* name;
};

inline constexpr std::array<ExportRecord, 21> kExports{{
    {1, "WEP"},
    {2, "INIRENAMESECTION"},
    {3, "INIGETSECTIONSLISTBOX"},
    {4, "INIDELETEENTRY"},
    {5, "INIDELETESECTION"},
    {6, "INICLEARENTRY"},
    {7, "INIFLUSHCACHE"},
    {8, "INIRENAMEENTRY"},
    {9, "INISETSTR"},
    {10, "INIGETSTR"},
    {11, "INIGETENTRYCOUNT"},
    {12, "INIGETENTRIESCOMBOBOX"},
    {13, "___EXPORTEDSTUB"},
    {14, "INIGETSECTIONS"},
    {15, "INICLEARSECTION"},
    {16, "INISETINT"},
    {17, "INIGETINT"},
    {18, "INIGETENTRIES"},
    {19, "INIGETSECTIONCOUNT"},
    {20, "INIGETSECTIONSCOMBOBOX"},
    {21, "INIGETENTRIESLISTBOX"},
}};

}  // namespace pelko
