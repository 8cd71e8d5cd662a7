"""Misuses that mypy --strict must report, each on a line marked "wrong"."""
import pelko

f = pelko.IniFile("app.ini")
f.get("core", "name").decode()  # wrong: a str in text mode
pelko.IniFile("app.ini", binary=True).get("core", "name").encode()  # wrong: bytes in bytes mode
f.get("core", "name", fallback=None).upper()  # wrong: may be None
f["core"].get("name").upper()  # wrong: may be None
n: int = f.get("core", "n")  # wrong: not an int
