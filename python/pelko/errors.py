"""The exceptions of the pelko package.

A missing section or option is a lookup, not a failure of the system: it
raises :class:`NoSectionError` or :class:`NoOptionError`, which derive from
:class:`KeyError` and from configparser's exceptions of the same names, so
``except KeyError:`` and ``except configparser.NoOptionError:`` both catch
them, and ``except OSError:`` does not.

Every other failure of the store is a :class:`Error`, an :class:`OSError`;
its subclasses also derive from the built-in exception a caller would catch:

=========================  ======================  ===========================
exception                  also derives from       raised for
=========================  ======================  ===========================
:class:`BadValueError`     :class:`ValueError`     getint/getboolean on text
                                                   that is not of the type
:class:`RefusedError`      :class:`ValueError`     a name, value or file the
                                                   store will not write
:class:`LockTimeoutError`  :class:`TimeoutError`   the writer lock stayed held
=========================  ======================  ===========================

All of them carry ``filename``, the file the caller named, ``cause``, a
short phrase ("missing entry", "i/o", ...), and ``message``, the store's
one-line text, which is also ``str(error)``.
"""
from __future__ import annotations

import configparser
import os
from typing import Any, Dict, Optional, Tuple, Type, Union

__all__ = ["Error", "NoSectionError", "NoOptionError", "BadValueError", "RefusedError",
           "LockTimeoutError"]

Name = Union[str, bytes]


class Error(OSError):
    """A call of the store failed: an I/O failure, a refusal, a lock that
    stayed held, a value not of the type asked for.

    Attributes:
        filename: the file the call was given, as str ("" when none); also
            ``path``.
        failed_path: the path the failing step was on: ``filename`` itself,
            or for example the missing directory it lies in.
        cause: why, as a short phrase ("refused value", "i/o",
            "lock timeout", ...).
        status: the kind of failure ("refused", "i/o error", ...).
        rule: for a refusal, the rule broken ("line break", "entry name",
            "not a file", ...); else "none".
        step: for an I/O failure, the step that failed ("open", "rename",
            ...); else "none".
        errno: the system's error number of that step, or None.
        message: the store's one-line message, also ``str(error)``.
    """

    filename: str

    def __init__(self, message: str, *, filename: str = "", failed_path: Optional[str] = None,
                 cause: str = "", status: str = "", rule: str = "none", step: str = "none",
                 errno: Optional[int] = None) -> None:
        super().__init__(message)
        self.message = message
        self.filename = filename
        self.path = filename
        self.failed_path = filename if failed_path is None else failed_path
        self.cause = cause
        self.status = status
        self.rule = rule
        self.step = step
        self.errno = errno  # type: ignore[assignment]  # None when no step failed, as OSError's
        self.strerror = os.strerror(errno) if errno else None  # type: ignore[assignment]

    def __str__(self) -> str:
        return self.message

    def __reduce__(self) -> Tuple[Any, ...]:  # keeps the keywords when pickled or copied
        return (_rebuild, (type(self), self.message, self.__dict__))


def _rebuild(cls: Type[Error], message: str, state: Dict[str, Any]) -> Error:
    error = cls.__new__(cls)
    Error.__init__(error, message)
    error.__dict__.update(state)
    return error


class NoSectionError(configparser.NoSectionError, KeyError):
    """The file or the section is missing.

    Attributes: ``section`` (as the caller gave it), ``filename`` (also
    ``path``), ``cause`` ("missing file" or "missing section") and
    ``message``.  ``args`` is ``(section,)``, as configparser's."""

    def __init__(self, section: Name, filename: str = "", *, message: Optional[str] = None,
                 cause: str = "missing section") -> None:
        super().__init__(section)  # type: ignore[arg-type]  # configparser declares str
        self.filename = self.path = filename
        self.cause = cause
        if message is not None:
            self.message = message


class NoOptionError(configparser.NoOptionError, KeyError):
    """The option (entry) is missing.

    Attributes: ``option`` and ``section`` (as the caller gave them),
    ``filename`` (also ``path``), ``cause`` ("missing entry") and
    ``message``.  ``args`` is ``(option, section)``, as configparser's."""

    def __init__(self, option: Name, section: Name, filename: str = "", *,
                 message: Optional[str] = None, cause: str = "missing entry") -> None:
        super().__init__(option, section)  # type: ignore[arg-type]  # configparser declares str
        self.filename = self.path = filename
        self.cause = cause
        if message is not None:
            self.message = message


class BadValueError(Error, ValueError):
    """A typed read (getint, getboolean) found text that is not of the type,
    or an integer outside the 64-bit range."""


class RefusedError(Error, ValueError):
    """The store refused the write: a name or value holding a line break, an
    option name holding "=" or starting with "[" or ";", an empty new name,
    a path that is not a file, or a file it leaves alone.  Nothing was
    written."""


class LockTimeoutError(Error, TimeoutError):
    """Another writer held the file's writer lock for longer than the lock
    wait (see :func:`pelko.set_lock_wait`).  Nothing was written."""


_BY_STATUS: Dict[str, Type[Error]] = {
    "refused": RefusedError,
    "bad value": BadValueError,
    "lock timeout": LockTimeoutError,
}


def from_record(status: str, cause: str, rule: str, step: str, error_number: int, path: bytes,
                message: bytes, file: bytes, section: Optional[Name],
                option: Optional[Name]) -> Exception:
    """Builds the exception for a failed store call from the thread's error
    record (called by the extension module)."""
    text = message.decode("utf-8", "surrogateescape")
    filename = os.fsdecode(file or path)
    if cause == "missing entry":
        return NoOptionError(option or "", section or "", filename, message=text, cause=cause)
    if status == "not found":
        return NoSectionError(section or "", filename, message=text, cause=cause)
    return _BY_STATUS.get(status, Error)(text, filename=filename, failed_path=os.fsdecode(path),
                                         cause=cause, status=status, rule=rule, step=step,
                                         errno=error_number or None)
