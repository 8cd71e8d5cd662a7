<?php
// A file's view as parse_ini_file(FILE, true, INI_SCANNER_RAW) reads it, as
// JSON: {"ok":true,"ini":{...}} (objects keep PHP's order), or
// {"ok":false,"error":"..."} when PHP refuses the file.
$error = "";
set_error_handler(function ($no, $text) use (&$error) { $error = $text; return true; });
$ini = parse_ini_file($argv[1], true, INI_SCANNER_RAW);
if ($ini === false) {
    echo json_encode(["ok" => false, "error" => $error]), "\n";
} else {
    // JSON_FORCE_OBJECT: a list ["a","b"] stays distinguishable from {"0":..}
    // only by its keys, which is what PHP itself holds.
    echo json_encode(["ok" => true, "ini" => $ini], JSON_FORCE_OBJECT | JSON_UNESCAPED_SLASHES | JSON_INVALID_UTF8_SUBSTITUTE), "\n";
}
