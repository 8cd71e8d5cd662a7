"""ConfigParser: configparser's interface on a file read by the python dialect."""
from __future__ import annotations

import configparser
import os
from typing import Any, Dict, Iterable, List, Optional, Union

from ._inifile import IniFile, Name, PathLike, Text
from .errors import NoSectionError

__all__ = ["ConfigParser"]

_UNSET: Any = object()
# configparser's spellings of booleans.
_BOOLEANS = {"1": True, "yes": True, "true": True, "on": True, "0": False, "no": False, "false": False, "off": False}
# The file of a parser that has read none: a name no directory holds, so
# that it reads as empty and refuses writes.
_NONE = os.path.join(os.sep, "nonexistent-pelko-directory", "unread.cfg")


class ConfigParser(IniFile[str]):
    """What ``configparser.ConfigParser(interpolation=None, strict=False,
    allow_no_value=True)`` gives, on one file read as configparser reads it
    (the python dialect), for programs that switch from configparser: every
    write reaches the file at once, in one atomic commit that keeps its
    comments and layout, so there is no write() to call.

        parser = pelko.ConfigParser()
        parser.read("setup.cfg")
        parser.get("metadata", "name", fallback="")
        parser.set("metadata", "version", "1.2")   # the file is updated

    Reads: sections() (DEFAULT left out), options() and items() with
    DEFAULT's options, has_section, has_option, get with ``fallback``,
    getint, getfloat and getboolean as configparser converts values.
    Writes: set, add_section, remove_option, remove_section, and IniFile's
    own (add, remove_all, rename_section, ...).

    Differences from configparser: read() binds the parser to the last of
    the files named that exists (configparser merges them all); before a
    read() there is no file and writes fail; set() creates the file's
    section when add_section() named it; an option without a value cannot
    be written, and get() gives "" for one (items() gives None).
    """

    def __init__(self, path: Optional[PathLike] = None) -> None:
        super().__init__(_NONE if path is None else path, dialect="python")
        self._added: List[str] = []

    def read(self, filenames: Union[PathLike, Iterable[PathLike]], encoding: Optional[str] = None) -> List[str]:
        """Bind the parser to the last of the files that exists; the list of
        those that exist, as configparser returns the files it read."""
        del encoding  # names and values are UTF-8 with surrogateescape
        names = [filenames] if isinstance(filenames, (str, bytes, os.PathLike)) else list(filenames)
        found = [os.fsdecode(name) for name in names if os.path.isfile(name)]
        if found:
            self.__init__(found[-1])  # type: ignore[misc]
        return found

    def defaults(self) -> Dict[str, Optional[str]]:
        """The DEFAULT section's options."""
        return dict(super().items("DEFAULT")) if super().has_section("DEFAULT") else {}

    def sections(self) -> List[str]:
        listed = super().sections()
        return listed + [name for name in self._added if name not in listed]

    def has_section(self, section: Name) -> bool:
        if section == "DEFAULT":
            return False
        return section in self._added or super().has_section(section)

    def add_section(self, section: str) -> None:
        """Name a section that set() may then fill; configparser's errors for
        DEFAULT and for one that exists."""
        if section == "DEFAULT":
            raise ValueError("Invalid section name: %r" % section)
        if self.has_section(section):
            raise configparser.DuplicateSectionError(section)
        self._added.append(section)

    def set(self, section: Name, option: Name, value: Optional[Text] = None) -> None:
        """Give the option a value in the file (None: the option's name alone,
        as configparser with allow_no_value writes it); NoSectionError for a
        section that neither the file has nor add_section() named."""
        if section != "DEFAULT" and not self.has_section(section):
            raise NoSectionError(section, self.path)
        super().set(section, option, value)

    def get(self, section: Name, option: Name, *, raw: bool = False, vars: Any = None,  # type: ignore[override]
            fallback: Any = _UNSET) -> Any:
        del raw, vars  # no interpolation
        if fallback is _UNSET:
            return super().get(section, option)
        return super().get(section, option, fallback=fallback)

    def _converted(self, section: Name, option: Name, convert: Any, fallback: Any) -> Any:
        value = self.get(section, option, fallback=fallback)
        return value if fallback is not _UNSET and value is fallback else convert(value)

    def getint(self, section: Name, option: Name, *, raw: bool = False, vars: Any = None,
               fallback: Any = _UNSET) -> Any:
        return self._converted(section, option, int, fallback)

    def getfloat(self, section: Name, option: Name, *, raw: bool = False, vars: Any = None,
                 fallback: Any = _UNSET) -> Any:
        return self._converted(section, option, float, fallback)

    def getboolean(self, section: Name, option: Name, *, raw: bool = False,
                   vars: Any = None, fallback: Any = _UNSET) -> Any:
        def boolean(value: str) -> bool:
            if value.lower() not in _BOOLEANS:
                raise ValueError("Not a boolean: %s" % value)
            return _BOOLEANS[value.lower()]
        return self._converted(section, option, boolean, fallback)
