"""IniFile: an INI file read and written in place, in configparser's manner."""
from __future__ import annotations

import contextlib
import os
from typing import (Any, AnyStr, ContextManager, Iterator, List, Literal, Mapping, MutableMapping,
                    Optional, Set, Tuple, TypeVar, Union, cast, overload)

from . import _store
from .errors import Error, RefusedError, from_record

__all__ = ["IniFile", "IniFileEdit", "SectionProxy", "set_lock_wait", "dialect_for", "dialects"]

Name = Union[str, bytes]
Text = Union[str, bytes]
PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
T = TypeVar("T")


class _Unset:
    def __repr__(self) -> str:
        return "<unset>"


_UNSET: Any = _Unset()
_store.set_error_factory(from_record)


def _fold(name: Name) -> bytes:
    """The form in which the store compares names, as the store makes it."""
    return _store.name_key(name)


def _unique(names: List[AnyStr]) -> List[AnyStr]:
    """The first of each name, as the store reads and writes it."""
    seen: Set[bytes] = set()
    out = []
    for name in names:
        key = _fold(name)
        if key not in seen:
            seen.add(key)
            out.append(name)
    return out


def _check_value(value: object, dialect: str = "profile", filename: str = "") -> None:
    """TypeError for a value that is not text; None (an option without a
    value) is refused in profile, which has no such options (the other
    dialects judge it themselves)."""
    if value is None and dialect != "profile":
        return
    if value is None:
        raise RefusedError("cannot write \"%s\": profile: every entry has a value here" % filename, filename=filename,
                           cause="refused value",
                           status="refused", rule="dialect")
    if not isinstance(value, (str, bytes, bytearray)):
        raise TypeError("option values must be str or bytes, not %s" % type(value).__name__)


def dialects() -> List[str]:
    """The dialects this build reads and writes by, "profile" first."""
    return _store.dialects()


def dialect_for(path: PathLike) -> Tuple[str, str]:
    """The dialect ``dialect="auto"`` takes for a file, by its name alone,
    and why: ``("python", 'the name is "tox.ini"')``."""
    return _store.dialect_for(os.fsencode(path))


def set_lock_wait(seconds: float) -> None:
    """How long a write waits for a file's writer lock while another writer
    (a thread, a process, an open edit) holds it; the default is 10 seconds,
    0 tries once.  Applies to the whole process.  A write that waits longer
    raises :class:`pelko.LockTimeoutError`.  Raises ValueError when negative."""
    if seconds < 0:
        raise ValueError("the lock wait cannot be negative")
    _store.set_lock_wait(int(round(seconds * 1000)))


class IniFile(MutableMapping[AnyStr, "SectionProxy[AnyStr]"]):
    """An INI file, read and written through PELKO's store.

    ``IniFile(path)`` keeps only the path: every read sees the file as it is
    on disk at that moment, every write is one atomic commit of the file
    (the new content replaces the file whole, under a writer lock that
    threads and processes share), and every byte of a line that a write does
    not change is kept (comments, blank lines, order, case, spacing, line
    endings, duplicates).  The file need not exist: reads find no sections
    and the first write creates it (its directory must exist).

    Args:
        path: the file, as str, bytes or os.PathLike; a relative path
            resolves against the current directory at each call.
        binary: when true, names and values are returned as bytes; otherwise
            as str, decoded from UTF-8 with surrogateescape so that any byte
            round-trips (write the str back and the same bytes are stored).
            Names and values given may be str or bytes in either mode.

    Types: ``IniFile(path)`` is an ``IniFile[str]``, whose reads return
    ``str``; ``IniFile(path, binary=True)`` is an ``IniFile[bytes]``.  A
    read with ``fallback=None`` returns ``Optional[str]`` (or bytes).

    Names compare as the store compares them: without regard to ASCII letter
    case and with surrounding blanks trimmed; where a name occurs twice, the
    first one is read and written.  Values read back trimmed of blanks and
    with one pair of matching quotes around them removed.

    Errors: a missing file, section or option raises :class:`NoSectionError`
    or :class:`NoOptionError` (KeyErrors, and configparser's exceptions of
    those names, but not OSErrors); every other failure is a
    :class:`pelko.Error` (an OSError) whose ``filename`` is this file; a
    failed write leaves the file as it was.  Differences from configparser:
    no DEFAULT section, no interpolation, names keep their spelling, and
    ``set`` creates the section and the file when they are missing.

    Dialects: ``dialect`` names the rules the file is read and written by
    (see :func:`dialects`): "profile", the default and the rules described
    above; "python", as configparser reads it (continuation lines, "#"
    comments, DEFAULT seen in every section, option names in lower case, the
    last of repeated options wins, an option without a value reads as None
    in items()); "git", as git config reads it (``remote.origin`` or
    ``'remote "origin"'``, repeated keys a list); others where the build has
    them; "auto" chooses by the file's name (:func:`dialect_for`).  Writes
    in a dialect use its syntax, so that its program reads back the value
    given.  ``drop_ins=True`` reads a systemd unit with its drop-ins (the
    dialect "systemd+drop-ins": the ``NAME.d/*.conf`` files of every folder
    of the unit search path where the unit lies in one, else beside it, in
    systemd's order, merged by its rules); writes still go to the unit
    alone, and setting or removing an entry a drop-in assigns raises
    pelko.Error naming the drop-in.  :meth:`get_all`, :meth:`add`, :meth:`remove_all` and
    :meth:`match` handle repeated entries.

    Threads: an IniFile may be shared by threads; calls run without the GIL.
    """

    @overload
    def __init__(self: IniFile[str], path: PathLike, *, binary: Literal[False] = ..., dialect: str = ...,
                 drop_ins: bool = ...) -> None: ...
    @overload
    def __init__(self: IniFile[bytes], path: PathLike, *, binary: Literal[True], dialect: str = ...,
                 drop_ins: bool = ...) -> None: ...
    @overload
    def __init__(self: IniFile[Any], path: PathLike, *, binary: bool, dialect: str = ...,
                 drop_ins: bool = ...) -> None: ...

    def __init__(self, path: PathLike, *, binary: bool = False, dialect: str = "profile",
                 drop_ins: bool = False) -> None:
        if drop_ins:
            if dialect not in ("profile", "auto", "systemd"):
                raise ValueError("drop_ins reads a systemd unit, not dialect=%r" % (dialect,))
            dialect = "systemd+drop-ins"
        self._path = os.fsencode(path)
        self._target: _store.Target = self._path
        self._binary = bool(binary)
        self._dialect = "profile"
        if dialect != "profile":
            handle = _store.file_open(self._path, None if dialect == "auto" else dialect)
            self._target, self._dialect = handle, _store.file_dialect(handle)

    @property
    def dialect(self) -> str:
        """The dialect the file is read by ("auto" resolved)."""
        return self._dialect

    @property
    def path(self) -> str:
        """The file's path, as given (decoded with os.fsdecode)."""
        return os.fsdecode(self._path)

    @property
    def binary(self) -> bool:
        """True when names and values are returned as bytes."""
        return self._binary

    def __repr__(self) -> str:
        return "<pelko.IniFile %r%s>" % (self.path, " binary" if self._binary else "")

    def __eq__(self, other: object) -> bool:
        """Two IniFiles are equal when they name the same path in the same
        mode (the file's content is never compared)."""
        if not isinstance(other, IniFile) or type(other) is not type(self):
            return NotImplemented
        return self._key() == other._key()

    def __hash__(self) -> int:
        return hash((self._path, self._binary))

    def _key(self) -> Tuple[bytes, bool, str, object]:
        return (self._path, self._binary, self._dialect,
                self._target if isinstance(self._target, _store.Edit) else None)

    # ------------------------------------------------------------------
    # Reading

    def sections(self) -> List[AnyStr]:
        """Every section name in file order, duplicates included; [] for a
        missing file."""
        return cast(List[AnyStr], _store.sections(self._target, self._binary))

    def has_section(self, section: Name) -> bool:
        """True when the file has the section."""
        return _store.has_section(self._target, section)

    def options(self, section: Name) -> List[AnyStr]:
        """Every option (entry) name of the section in file order, duplicates
        and empty names included.  Raises NoSectionError."""
        return cast(List[AnyStr], _store.entries(self._target, section, self._binary))

    def has_option(self, section: Name, option: Name) -> bool:
        """True when the section has the option (an empty value counts)."""
        return _store.get(self._target, section, option, False, None) is not None

    @overload  # type: ignore[override]
    def items(self) -> List[Tuple[AnyStr, SectionProxy[AnyStr]]]: ...
    @overload
    def items(self, section: Name) -> List[Tuple[AnyStr, AnyStr]]: ...

    def items(self, section: Name = _UNSET) -> Any:
        """With a section: its (option, value) pairs in file order, every
        duplicate with its own value (raises NoSectionError).  Without: the
        (name, SectionProxy) pairs of the sections."""
        if section is _UNSET:
            return [(name, SectionProxy(self, name)) for name in self]
        return _store.items(self._target, section, self._binary)

    @overload  # type: ignore[override]
    def get(self, section: Name, option: Name, *, locale: Optional[Name] = ...) -> AnyStr: ...
    @overload
    def get(self, section: Name, option: Name, *, fallback: T, locale: Optional[Name] = ...) -> Union[AnyStr, T]: ...

    def get(self, section: Name, option: Name, *, fallback: Any = _UNSET, locale: Optional[Name] = None) -> Any:
        """The option's value.  When the file, section or option is missing:
        ``fallback`` if given, else NoSectionError or NoOptionError.  An
        option with an empty value reads as "" whatever the fallback.

        ``locale`` (desktop): the option's translation for that locale, as
        GLib's g_key_file_get_locale_string finds it: for "de_DE.UTF-8" the
        first of ``Name[de_DE.UTF-8]``, ``Name[de_DE]``, ``Name[de.UTF-8]``,
        ``Name[de]`` that the section has, else ``Name`` itself (the
        process's locale is never consulted).  A translation is also read by
        its full name, ``get("Desktop Entry", "Name[de]")``.  Raises
        pelko.Error (rule "not in dialect") in the other dialects."""
        if locale is not None:
            args = (self._target, section, option, locale, self._binary)
            return _store.get_localized(*args) if fallback is _UNSET else _store.get_localized(*args, fallback)
        if fallback is _UNSET:
            return _store.get(self._target, section, option, self._binary)
        return _store.get(self._target, section, option, self._binary, fallback)

    @overload
    def getlist(self, section: Name, option: Name, *, locale: Optional[Name] = ...) -> List[AnyStr]: ...
    @overload
    def getlist(self, section: Name, option: Name, *, fallback: T,
                locale: Optional[Name] = ...) -> Union[List[AnyStr], T]: ...

    def getlist(self, section: Name, option: Name, *, fallback: Any = _UNSET, locale: Optional[Name] = None) -> Any:
        """The option's value read as a list, as GLib's
        g_key_file_get_string_list reads a desktop entry: split at each ";"
        that is not escaped, ``\\;`` a ";" inside an item, the escapes
        decoded, no empty item after a last ";" (``"a;b\\;c;"`` gives
        ``["a", "b;c"]``).  ``locale`` as for get() (``Keywords[de]``).
        Missing file, section or option: ``fallback`` if given, else
        NoSectionError or NoOptionError; pelko.Error (rule "not in
        dialect") in a dialect without list values (every one but
        desktop; git's repeated keys are read with get_all())."""
        args = (self._target, section, option, locale, self._binary)
        return _store.get_list(*args) if fallback is _UNSET else _store.get_list(*args, fallback)

    @overload
    def getint(self, section: Name, option: Name) -> int: ...
    @overload
    def getint(self, section: Name, option: Name, *, fallback: T) -> Union[int, T]: ...

    def getint(self, section: Name, option: Name, *, fallback: Any = _UNSET) -> Any:
        """The value as an integer: an optional sign, an optional lowercase
        base prefix (0x, 0o, 0b), then digits up to the first byte that is
        not one ("12abc" is 12).  Raises BadValueError (a ValueError) when no
        digit follows or the number lies outside the 64-bit range; fallback as
        for get()."""
        if fallback is _UNSET:
            return _store.get_int(self._target, section, option)
        return _store.get_int(self._target, section, option, fallback)

    @overload
    def getfloat(self, section: Name, option: Name) -> float: ...
    @overload
    def getfloat(self, section: Name, option: Name, *, fallback: T) -> Union[float, T]: ...

    def getfloat(self, section: Name, option: Name, *, fallback: Any = _UNSET) -> Any:
        """The value as float() reads it (ValueError when it cannot);
        fallback as for get()."""
        value = self.get(section, option, fallback=fallback)
        return value if value is fallback else float(value)

    @overload
    def getboolean(self, section: Name, option: Name) -> bool: ...
    @overload
    def getboolean(self, section: Name, option: Name, *, fallback: T) -> Union[bool, T]: ...

    def getboolean(self, section: Name, option: Name, *, fallback: Any = _UNSET) -> Any:
        """The value as a boolean: 1, true, yes, on / 0, false, no, off in any
        letter case.  Raises BadValueError for other text, the empty one
        included; fallback as for get()."""
        if fallback is _UNSET:
            return _store.get_bool(self._target, section, option)
        return _store.get_bool(self._target, section, option, fallback)

    def get_all(self, section: Name, option: Name) -> List[Optional[AnyStr]]:
        """Every value of a repeated option in file order (git config
        --get-all); None for one without a value.  Raises NoSectionError or
        NoOptionError when there is none."""
        return cast(List[Optional[AnyStr]], _store.get_all(self._target, section, option, self._binary))

    def match(self, pattern: Name) -> List[Tuple[AnyStr, Optional[AnyStr]]]:
        """Every (SECTION.OPTION, value) whose full name matches the POSIX
        extended regular expression, repeated options each, in file order
        (git config --get-regexp); [] for a missing file."""
        return cast(List[Tuple[AnyStr, Optional[AnyStr]]], _store.match(self._target, pattern, self._binary))

    # ------------------------------------------------------------------
    # Writing

    def add(self, section: Name, option: Name, value: Optional[Text]) -> None:
        """One more entry of the option after the last one (git config
        --add); ``None`` adds the name alone, as for set().  Raises
        RefusedError in profile, which reads only the first of a name."""
        _check_value(value, self._dialect, self.path)
        _store.add(self._target, section, option, value)

    def remove_all(self, section: Name, option: Name) -> None:
        """Remove every entry of the option in the section, all their lines;
        nothing happens when there is none."""
        _store.delete_entry_all(self._target, section, option)

    def set(self, section: Name, option: Name, value: Optional[Text]) -> None:
        """Give the option a value: its first entry's value text is replaced
        (the name's spelling and the blanks around "=" stay), or the entry is
        added after the last entry of its section, the section at the end of
        the file and the file as needed.  A value with blanks at either end or
        a pair of quotes around it is stored in double quotes, so that it
        reads back as given.  Raises TypeError for a value that is not str or bytes,
        RefusedError for a line break in a name or value or an option name
        holding "=" or starting with "[" or ";".

        ``None`` writes the option's name alone, an option without a value,
        as configparser with ``allow_no_value=True`` writes it (python, git,
        mysql; in git it reads as true); the dialects that have no such
        options (profile, systemd, desktop, php) raise RefusedError."""
        _check_value(value, self._dialect, self.path)
        _store.set(self._target, section, option, value)

    def remove_option(self, section: Name, option: Name) -> bool:
        """Remove the option's first entry (its line only).  True when it
        existed.  Raises NoSectionError for a missing section."""
        with self._editing() as target:
            _store.entries(target, section, True)  # raises for a missing section
            existed = _store.get(target, section, option, True, None) is not None
            if existed:
                _store.delete_entry(target, section, option)
        return existed

    def remove_section(self, section: Name) -> bool:
        """Remove the section's first occurrence: its header and every line up
        to the next header (comments above the header stay).  True when it
        existed."""
        with self._editing() as target:
            existed = _store.has_section(target, section)
            if existed:
                _store.delete_section(target, section)
        return existed

    def rename_section(self, section: Name, new_name: Name) -> None:
        """Give the section another name, in one commit: its header is
        respelled in place; onto a section that exists, the two merge (the
        target's options of the same names take the moved values).  Raises
        NoSectionError, or RefusedError for an empty new name."""
        _store.rename_section(self._target, section, new_name)

    def rename_option(self, section: Name, option: Name, new_name: Name) -> None:
        """Give the option another name, in one commit, keeping its value and
        its line's place; onto an option that exists, that one takes the value
        and the old line goes.  Raises NoSectionError, NoOptionError, or
        RefusedError for an empty or refused new name."""
        _store.rename_entry(self._target, section, option, new_name)

    def clear_section(self, section: Name) -> None:
        """Give every option of the section, duplicates included, the empty
        value, in one commit; every other line stays.  Does nothing for a
        missing section or file."""
        _store.clear_section(self._target, section)

    def flush(self) -> None:
        """Make the file's content durable on disk (fsync of the file and its
        folder).  Every write is already visible to every reader; this waits
        for the disk."""
        _store.flush(self._path)

    def edit(self) -> ContextManager[IniFileEdit[AnyStr]]:
        """Several changes, one commit::

            with f.edit() as e:
                e.set("Window", "Width", "640")
                e.remove_option("Window", "Left")

        The block's object has every method of IniFile, on a copy of the file
        that sees the block's own changes; nothing reaches the file until the
        block ends, then everything does in one atomic commit.  When the
        block raises, nothing is written.  While the block runs it holds the
        file's writer lock: other writers of the file (also plain writes on
        this thread) wait, up to the lock wait; readers see the file as it
        was until the commit."""
        return _edit(self._path, self._binary, self._dialect)

    # ------------------------------------------------------------------
    # Mapping access: f["Section"]["option"]

    def __getitem__(self, section: Name) -> SectionProxy[AnyStr]:
        if not self.has_section(section):
            self.options(section)  # raises NoSectionError in the store's words
        return SectionProxy(self, section)

    def __setitem__(self, section: Name, options: Mapping[AnyStr, Text]) -> None:
        """Replace the section (every section of the name) with the options
        given, in one commit."""
        pairs = list(options.items())
        with self._editing() as target:
            while _store.has_section(target, section):
                _store.delete_section(target, section)
            for option, value in pairs:
                _check_value(value, self._dialect, self.path)
                _store.set(target, section, option, value)

    def __delitem__(self, section: Name) -> None:
        if not self.remove_section(section):
            self.options(section)  # raises NoSectionError

    def __contains__(self, section: object) -> bool:
        return isinstance(section, (str, bytes)) and self.has_section(section)

    def __iter__(self) -> Iterator[AnyStr]:
        return iter(_unique(self.sections()))

    def __len__(self) -> int:
        return len(_unique(self.sections()))

    # ------------------------------------------------------------------

    def _editing(self) -> ContextManager[_store.Target]:
        """A target for several store calls made as one commit."""
        return _commit_on_success(self._path, self._dialect)


class IniFileEdit(IniFile[AnyStr]):
    """The object of a ``with f.edit() as e:`` block: IniFile's methods on
    the edit's copy of the file.  Use it only inside its block."""

    def __init__(self, path: bytes, edit: _store.Edit, binary: bool, dialect: str = "profile") -> None:
        super().__init__(path, binary=binary)
        self._target = edit
        self._dialect = dialect

    def __repr__(self) -> str:
        return "<pelko.IniFileEdit %r>" % self.path

    def flush(self) -> None:
        raise Error("flush() is not part of an edit; the block's end commits", filename=self.path,
                    cause="invalid argument", status="invalid argument")

    def edit(self) -> ContextManager[IniFileEdit[AnyStr]]:
        raise Error("an edit is already open on this object", filename=self.path,
                    cause="invalid argument", status="invalid argument")

    def _editing(self) -> ContextManager[_store.Target]:
        return contextlib.nullcontext(self._target)


@contextlib.contextmanager
def _commit_on_success(path: bytes, dialect: str = "profile") -> Iterator[_store.Edit]:
    edit = _store.edit_open(path) if dialect == "profile" else _store.edit_open(path, dialect)
    try:
        yield edit
        edit.commit()
    finally:
        edit.close()


@contextlib.contextmanager
def _edit(path: bytes, binary: bool, dialect: str = "profile") -> Iterator[IniFileEdit[Any]]:
    with _commit_on_success(path, dialect) as edit:
        yield IniFileEdit(path, edit, binary, dialect)


class SectionProxy(MutableMapping[AnyStr, AnyStr]):
    """One section of an IniFile, as ``f["Section"]`` gives it: a mapping of
    option names to values that reads and writes the file at each call."""

    def __init__(self, file: IniFile[AnyStr], name: Name) -> None:
        self._file: IniFile[AnyStr] = file
        self._name = name

    @property
    def name(self) -> Name:
        """The section's name as it was asked for."""
        return self._name

    @property
    def parser(self) -> IniFile[AnyStr]:
        """The IniFile the section belongs to."""
        return self._file

    def __repr__(self) -> str:
        return "<Section: %s>" % (self._name if isinstance(self._name, str) else repr(self._name),)

    def __getitem__(self, option: Name) -> AnyStr:
        return self._file.get(self._name, option)

    def __setitem__(self, option: Name, value: Text) -> None:
        self._file.set(self._name, option, value)

    def __delitem__(self, option: Name) -> None:
        if not self._file.remove_option(self._name, option):
            self._file.get(self._name, option)  # raises NoOptionError in the store's words

    def __contains__(self, option: object) -> bool:
        return isinstance(option, (str, bytes)) and self._file.has_option(self._name, option)

    def __iter__(self) -> Iterator[AnyStr]:
        return iter(_unique(self._file.options(self._name)))

    def __len__(self) -> int:
        return len(_unique(self._file.options(self._name)))

    @overload
    def get(self, option: Name) -> Optional[AnyStr]: ...
    @overload
    def get(self, option: Name, fallback: T) -> Union[AnyStr, T]: ...

    def get(self, option: Name, fallback: Any = None) -> Any:
        """The option's value, or ``fallback`` when it is missing."""
        return self._file.get(self._name, option, fallback=fallback)

    def getint(self, option: Name, fallback: Optional[int] = None) -> Optional[int]:
        return self._file.getint(self._name, option, fallback=fallback)

    def getfloat(self, option: Name, fallback: Optional[float] = None) -> Optional[float]:
        return self._file.getfloat(self._name, option, fallback=fallback)

    def getboolean(self, option: Name, fallback: Optional[bool] = None) -> Optional[bool]:
        return self._file.getboolean(self._name, option, fallback=fallback)
