"""The exceptions of the pelko package.

Every failure of the store is a :class:`Error`, which derives from
:class:`OSError` and carries the file's path and the cause.  Subclasses also
derive from the built-in exception a configparser user would catch:

=====================  =============================  ==========================
exception              also derives from              raised for
=====================  =============================  ==========================
:class:`NoSectionError`  :class:`KeyError`            a missing file or section
:class:`NoOptionError`   :class:`KeyError`            a missing option (entry)
:class:`BadValueError`   :class:`ValueError`          getint/getboolean on text
                                                      that is not of the type
:class:`RefusedError`    :class:`ValueError`          a name, value or file the
                                                      store will not write
:class:`LockTimeoutError` :class:`TimeoutError`       the writer lock stayed held
=====================  =============================  ==========================
"""
from __future__ import annotations

import os
from typing import Optional, Union

__all__ = ["Error", "NoSectionError", "NoOptionError", "BadValueError", "RefusedError",
           "LockTimeoutError"]

Name = Union[str, bytes]


class Error(OSError):
    """A call of the store failed.

    Attributes:
        path: the file (or directory) concerned, as str ("" when none);
            also in ``filename``.
        cause: why, as a short phrase ("missing entry", "refused value",
            "i/o", "lock timeout", ...).
        status: the kind of failure ("not found", "refused", "io error", ...).
        rule: for a refusal, the rule broken ("line break", "entry name",
            "not a file", ...); else "none".
        step: for an I/O failure, the step that failed ("open", "rename",
            ...); else "none".
        errno: the system's error number of that step, or None.
        message: the store's one-line message, also ``str(error)``.
    """

    def __init__(self, message: str, *, path: str = "", cause: str = "", status: str = "",
                 rule: str = "none", step: str = "none", errno: Optional[int] = None) -> None:
        super().__init__(message)
        self.message = message
        self.path = path
        self.filename = path
        self.cause = cause
        self.status = status
        self.rule = rule
        self.step = step
        self.errno = errno
        self.strerror = os.strerror(errno) if errno else None

    def __str__(self) -> str:
        return self.message

    def __reduce__(self):  # keeps the keywords when pickled or copied
        return (_rebuild, (type(self), self.message, self.__dict__))


def _rebuild(cls, message, state):
    error = cls.__new__(cls)
    Error.__init__(error, message)
    error.__dict__.update(state)
    return error


class NoSectionError(Error, KeyError):
    """The file or the section is missing.  ``section`` names it."""

    section: Optional[Name] = None


class NoOptionError(Error, KeyError):
    """The option (entry) is missing.  ``section`` and ``option`` name it."""

    section: Optional[Name] = None
    option: Optional[Name] = None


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


_BY_STATUS = {
    "refused": RefusedError,
    "bad value": BadValueError,
    "lock timeout": LockTimeoutError,
}


def from_record(status: str, cause: str, rule: str, step: str, error_number: int, path: bytes,
                message: bytes, section: object, option: object) -> Error:
    """Builds the exception for a failed store call from the thread's error
    record (called by the extension module)."""
    text = message.decode("utf-8", "surrogateescape")
    keywords = dict(path=os.fsdecode(path), cause=cause, status=status, rule=rule, step=step,
                    errno=error_number or None)
    if cause == "missing entry":
        error: Error = NoOptionError(text, **keywords)
        error.section, error.option = section, option
    elif status == "not found":
        error = NoSectionError(text, **keywords)
        error.section = section
    else:
        error = _BY_STATUS.get(status, Error)(text, **keywords)
    return error
