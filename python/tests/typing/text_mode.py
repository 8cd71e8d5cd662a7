"""A user's program in text mode: mypy --strict must accept it as it is."""
import configparser
from typing import Dict, List, Optional

import pelko


def names(path: str) -> List[str]:
    f = pelko.IniFile(path)
    found: List[str] = f.get("core", "name").split(",")
    found += f["core"]["more"].split(",")
    maybe: Optional[str] = f.get("core", "alias", fallback=None)
    if maybe is not None:
        found.append(maybe.strip())
    found.append(f.get("core", "other", fallback="none").upper())
    found.extend(name.lower() for name in f.sections())
    width: int = f.getint("window", "width", fallback=640)
    found.append(str(width + 1))
    values: Dict[str, str] = dict(f.items("core"))
    found.extend(values)
    with f.edit() as e:
        e.set("core", "count", str(len(e.get("core", "name"))))
    return found


def raw(path: str) -> bytes:
    return pelko.IniFile(path, binary=True).get("core", "name").upper()


def lookup(path: str) -> str:
    try:
        return pelko.IniFile(path).get("core", "name")
    except configparser.NoOptionError as missing:  # code written for configparser
        return missing.option
    except pelko.NoSectionError as missing:
        return str(missing.section)
    except pelko.Error as failure:
        return failure.filename + failure.failed_path
