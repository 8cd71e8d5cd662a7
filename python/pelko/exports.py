"""The 21 exports of the PELKO library, called from Python.

Each export takes its arguments in the library's declared order: texts
(file, section, entry, value, default, new name) as str or bytes, or None
for a NULL pointer; 16-bit integers; window handles; and arrays, which are
Python lists::

    from pelko import exports
    names = [""] * (exports.INIGETSECTIONCOUNT("app.ini") + 1)
    exports.INIGETSECTIONS("app.ini", names)   # names[1:] now hold them

Importing this module installs a Python run time in the library's host
service slots, so the library itself makes the strings, reads the bounds
and stores the names:

- an array is a list whose element k is ``list[k]``: its bounds are 0 and
  ``len(list) - 1`` (at most 32767), so a list for n names has n + 1 items
  and element 0 is never touched;
- INIGETSTR returns a str (UTF-8 decoded with surrogateescape; "" for the
  null handle);
- an error the library raises arrives as :class:`RaisedError` with the code
  and the message ("INI file not found.", code 20013, ...).

Calls from C threads that did not come through this module keep the run
time that was installed before.  Exports run without the GIL and may be
called from several threads.  ``create_box``, ``box_items`` and
``destroy_box`` make and read the window layer's list and combo boxes for
the box exports.
"""
from __future__ import annotations

from typing import Union

from . import _exports
from ._exports import (INICLEARENTRY, INICLEARSECTION, INIDELETEENTRY, INIDELETESECTION,
                       INIFLUSHCACHE, INIGETENTRIES, INIGETENTRIESCOMBOBOX,
                       INIGETENTRIESLISTBOX, INIGETENTRYCOUNT, INIGETINT, INIGETSECTIONCOUNT,
                       INIGETSECTIONS, INIGETSECTIONSCOMBOBOX, INIGETSECTIONSLISTBOX, INIGETSTR,
                       INIRENAMEENTRY, INIRENAMESECTION, INISETINT, INISETSTR, WEP,
                       ___EXPORTEDSTUB, box_items, create_box, destroy_box)
from .errors import Error

__all__ = ["RaisedError", "WEP", "INIRENAMESECTION", "INIGETSECTIONSLISTBOX", "INIDELETEENTRY",
           "INIDELETESECTION", "INICLEARENTRY", "INIFLUSHCACHE", "INIRENAMEENTRY", "INISETSTR",
           "INIGETSTR", "INIGETENTRYCOUNT", "INIGETENTRIESCOMBOBOX", "___EXPORTEDSTUB",
           "INIGETSECTIONS", "INICLEARSECTION", "INISETINT", "INIGETINT", "INIGETENTRIES",
           "INIGETSECTIONCOUNT", "INIGETSECTIONSCOMBOBOX", "INIGETENTRIESLISTBOX",
           "create_box", "box_items", "destroy_box",
           "INIERR_NOT_FOUND", "INIERR_RESULT", "INIERR_WRITE", "INIERR_FLUSH",
           "INIERR_NO_SECTION", "INIERR_NO_ENTRY"]

INIERR_NOT_FOUND = 20013
INIERR_RESULT = 20014
INIERR_WRITE = 20015
INIERR_FLUSH = 20016
INIERR_NO_SECTION = 20017
INIERR_NO_ENTRY = 20018


class RaisedError(Error):
    """An error the library raised in its caller during an export.

    Attributes:
        code: the error code (20013 to 20018, or a code of the run time such
            as 9 for an element outside the array).
        message: the message set with it ("" when the library set none).
        path: the file name the export was given.
    """

    def __init__(self, code: int, message: str, file: Union[str, bytes, bytearray, None] = None) -> None:
        path = "" if file is None else (file if isinstance(file, str) else bytes(file).decode(
            "utf-8", "surrogateescape"))
        super().__init__(message or "error %d" % code, filename=path, cause="raised", status="raised")
        self.code = code
        self.message = message


def _raised(code: int, message: bytes, file: Union[str, bytes, bytearray, None]) -> RaisedError:
    return RaisedError(code, message.decode("utf-8", "surrogateescape") if isinstance(message, bytes)
                       else message, file)


_exports.set_raise_factory(_raised)
