"""pelko: INI files edited in place, every byte kept.

:class:`IniFile` reads and writes an INI file in configparser's manner, on
the same store as the PELKO library: every read sees the file as it is now,
every write is one atomic commit under a lock shared by threads and
processes, and every byte the write does not change is kept.

    import pelko
    f = pelko.IniFile("app.ini")
    f.get("Colors", "Background", fallback="white")
    f["Colors"]["Background"] = "black"
    with f.edit() as e:            # one commit for both, or none
        e.set("Window", "Width", "640")
        e.remove_option("Window", "Left")

``pelko.IniFile(path, dialect="python")`` reads and writes a file as
configparser (or, with "git", git config) reads it; :class:`ConfigParser`
offers configparser's interface on such a file.

:mod:`pelko.exports` calls the library's 21 exports with a Python run time.
"""
from ._configparser import ConfigParser
from ._inifile import IniFile, IniFileEdit, SectionProxy, dialect_for, dialects, set_lock_wait
from .errors import (BadValueError, Error, LockTimeoutError, NoOptionError, NoSectionError,
                     RefusedError)

__all__ = ["IniFile", "IniFileEdit", "SectionProxy", "ConfigParser", "dialect_for", "dialects", "set_lock_wait", "Error", "NoSectionError",
           "NoOptionError", "BadValueError", "RefusedError", "LockTimeoutError"]
