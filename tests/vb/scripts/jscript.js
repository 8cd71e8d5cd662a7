// Pelko.IniFile from JScript: values, a list and an error.  jscript.js FOLDER
var failures = 0;
function check(ok, what) {
    if (!ok) { failures++; WScript.Echo("failed: " + what); }
}
var ini = new ActiveXObject("Pelko.IniFile");
var file = WScript.Arguments(0) + "\\jscript.ini";
ini.SetStr(file, "Colors", "Background", "white");
ini.SetInt(file, "Window", "Width", 640);
check(ini.GetStr(file, "Colors", "Background") === "white", "GetStr");
check(ini.GetInt(file, "Window", "Width") === 640, "GetInt");
var sections = new VBArray(ini.GetSections(file)).toArray();
check(sections.join("|") === "Colors|Window", "GetSections " + sections.join("|"));
try {
    ini.GetSectionCount(WScript.Arguments(0) + "\\missing.ini");
    check(false, "no error");
} catch (e) {
    check((e.number & 0xFFFF) === 20013, "number " + (e.number & 0xFFFF));
    check(e.description === "INI file not found.", "description " + e.description);
}
if (failures === 0) WScript.Echo("jscript: ok");
WScript.Quit(failures);
