"""ConfigParser: configparser's interface on a file read by the python dialect."""
from __future__ import annotations

import configparser
import os
from typing import Any, Dict, Iterable, List, Optional, Tuple, Union

from ._inifile import IniFile, Name, PathLike, Text
from .errors import NoOptionError, NoSectionError

__all__ = ["ConfigParser"]

_UNSET: Any = object()
# configparser's spellings of booleans.
_BOOLEANS = {"1": True, "yes": True, "true": True, "on": True, "0": False, "no": False, "false": False, "off": False}
# The file of a parser that has read none: a name no directory holds, so
# that it reads as empty and refuses writes.
_NONE = os.path.join(os.sep, "nonexistent-pelko-directory", "unread.cfg")


def _has_own(f: IniFile[str], section: str, option: str) -> bool:
    """Does the section itself give the option (not DEFAULT only)?"""
    try:
        return bool(f.get_all(section, option))
    except NoOptionError:
        return False


class ConfigParser(IniFile[str]):
    """What ``configparser.ConfigParser(interpolation=None, strict=False,
    allow_no_value=True)`` gives, on files read as configparser reads them
    (the python dialect), for programs that switch from configparser: every
    write reaches the file at once, in one atomic commit that keeps its
    comments and layout, so there is no write() to call.

        parser = pelko.ConfigParser()
        parser.read(["/etc/app.cfg", os.path.expanduser("~/.app.cfg")])
        parser.get("metadata", "name", fallback="")
        parser.set("metadata", "version", "1.2")   # ~/.app.cfg is updated

    Reads: sections() (DEFAULT left out), options() (the section's own,
    then DEFAULT's) and items() (DEFAULT's, then the section's own, as
    configparser orders each), has_section, has_option, get with
    ``fallback``, getint, getfloat and getboolean as configparser converts
    values.  Writes: set (``None`` writes the option's name alone),
    add_section, remove_option, remove_section, and IniFile's own (add,
    remove_all, rename_section, ...).

    Several files: read() reads every file named that exists, in order, and
    the reads merge them as configparser does: sections and DEFAULT
    combined, a later file's option replacing an earlier one's.  Writes go
    to the last file read, the one that wins, so that a value set reads
    back (the usual order, system file then user file, edits the user's).
    remove_option() and remove_section() act on that file only: what an
    earlier file holds stays, and reads again.  IniFile's own reads
    (get_all, match) and edit() see the last file only.

    Other differences from configparser: before a read() there is no file
    and writes fail; set() creates the file's section when add_section()
    named it; get() gives "" for an option without a value (items() gives
    None).
    """

    def __init__(self, path: Optional[PathLike] = None) -> None:
        super().__init__(_NONE if path is None else path, dialect="python")
        self._added: List[str] = []
        # The files read before the last one, in read order.
        self._earlier: List[IniFile[str]] = []

    def read(self, filenames: Union[PathLike, Iterable[PathLike]], encoding: Optional[str] = None) -> List[str]:
        """Read every file named that exists, after those read before; the
        list of those that exist, as configparser returns the files it
        read.  Writes then go to the last of them."""
        del encoding  # names and values are UTF-8 with surrogateescape
        names = [filenames] if isinstance(filenames, (str, bytes, os.PathLike)) else list(filenames)
        found = [os.fsdecode(name) for name in names if os.path.isfile(name)]
        if found:
            bound = [] if self.path == _NONE else [IniFile(self._path, dialect="python")]
            earlier = self._earlier + bound + [IniFile(name, dialect="python") for name in found[:-1]]
            IniFile.__init__(self, found[-1], dialect="python")
            self._earlier = earlier
        return found

    def _files(self) -> List[IniFile[str]]:
        return self._earlier + [IniFile(self._path, dialect="python")]

    def _merged(self) -> Tuple[Dict[str, Optional[str]], Dict[str, Dict[str, Optional[str]]]]:
        """DEFAULT's options and every section's own, merged over the files
        read as configparser merges them."""
        defaults: Dict[str, Optional[str]] = {}
        sections: Dict[str, Dict[str, Optional[str]]] = {}
        for f in self._files():
            own_defaults = dict(f.items("DEFAULT")) if f.has_section("DEFAULT") else {}
            defaults.update(own_defaults)
            for name in f.sections():
                section = sections.setdefault(name, {})
                for option, value in f.items(name):
                    # DEFAULT's options show in every section; keep the
                    # section's own only.
                    if option not in own_defaults or _has_own(f, name, option):
                        section[option] = value
        return defaults, sections

    def _section(self, section: Name) -> Tuple[Dict[str, Optional[str]], Dict[str, Optional[str]]]:
        """DEFAULT's options and the section's own; NoSectionError."""
        defaults, sections = self._merged()
        name = section if isinstance(section, str) else os.fsdecode(section)
        if name == "DEFAULT":
            return defaults, {}
        if name not in sections:
            raise NoSectionError(section, self.path)
        return defaults, sections[name]

    def defaults(self) -> Dict[str, Optional[str]]:
        """The DEFAULT section's options."""
        if self._earlier:
            return self._merged()[0]
        return dict(super().items("DEFAULT")) if super().has_section("DEFAULT") else {}

    def sections(self) -> List[str]:
        listed = list(self._merged()[1]) if self._earlier else super().sections()
        return listed + [name for name in self._added if name not in listed]

    def has_section(self, section: Name) -> bool:
        if section == "DEFAULT":
            return False
        if section in self._added:
            return True
        return section in self._merged()[1] if self._earlier else super().has_section(section)

    def options(self, section: Name) -> List[str]:
        """The section's own options, then DEFAULT's, as configparser lists
        them; NoSectionError."""
        if not self._earlier:
            return super().options(section)
        defaults, own = self._section(section)
        return list(own) + [option for option in defaults if option not in own]

    def has_option(self, section: Name, option: Name) -> bool:
        if not self._earlier:
            return super().has_option(section, option)
        try:
            return self._lower(option) in self.options(section)
        except NoSectionError:
            return False

    def items(self, section: Name = _UNSET) -> Any:
        """With a section: its (option, value) pairs as configparser's
        items(section) orders them, DEFAULT's options first (a value the
        section gives its own in DEFAULT's place), then the section's
        others; NoSectionError.  Without: the (name, SectionProxy) pairs."""
        if section is _UNSET:
            return super().items()
        if self._earlier:
            defaults, own = self._section(section)
            merged = {**defaults, **own}
        else:
            merged = dict(super().items(section))
            defaults = self.defaults() if section != "DEFAULT" else {}
        first = [option for option in defaults if option in merged]
        return [(option, merged[option]) for option in first] + \
               [(option, value) for option, value in merged.items() if option not in defaults]

    @staticmethod
    def _lower(option: Name) -> str:
        return (option if isinstance(option, str) else os.fsdecode(option)).lower()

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
        if self._earlier:
            try:
                defaults, own = self._section(section)
            except NoSectionError:
                if fallback is _UNSET:
                    raise
                return fallback
            key = self._lower(option)
            value = own[key] if key in own else defaults.get(key, _UNSET)
            if value is _UNSET:
                if fallback is _UNSET:
                    raise NoOptionError(option, section, self.path)
                return fallback
            return "" if value is None else value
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
