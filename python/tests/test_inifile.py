"""pelko.IniFile: reads, writes, edits, errors and threads on real files."""
import configparser
import errno
import os
import pickle
import pathlib
import threading

import pytest

import pelko

SAMPLE = (b"; settings\r\n"
          b"[Colors]\r\n"
          b"Background = blue \r\n"
          b"empty=\r\n"
          b"quoted=\" padded \"\r\n"
          b"dup=first\r\n"
          b"DUP=second\r\n"
          b"no equals sign here\r\n"
          b"\r\n"
          b"; about the window\r\n"
          b"[Window]\r\n"
          b"Width=640\r\n"
          b"[colors]\r\n"
          b"Later=shadowed\r\n")


@pytest.fixture
def sample(tmp_path):
    path = tmp_path / "app.ini"
    path.write_bytes(SAMPLE)
    return path


def test_reads_follow_the_store(sample):
    f = pelko.IniFile(sample)
    assert f.sections() == ["Colors", "Window", "colors"]
    assert list(f) == ["Colors", "Window"]  # the first of each name
    assert len(f) == 2
    assert f.options("Colors") == ["Background", "empty", "quoted", "dup", "DUP"]
    assert f.items("Colors")[3:] == [("dup", "first"), ("DUP", "second")]
    assert list(f["colors"]) == ["Background", "empty", "quoted", "dup"]
    assert f.get(" colors ", "BACKGROUND") == "blue"
    assert f.get("Colors", "quoted") == " padded "
    assert f["Window"]["Width"] == "640"
    assert "Window" in f and "Nope" not in f and 3 not in f
    assert "width" in f["Window"] and "Height" not in f["Window"]


def test_missing_is_not_empty(sample, tmp_path):
    f = pelko.IniFile(sample)
    assert f.get("Colors", "empty", fallback="x") == ""
    assert f.has_option("Colors", "empty")
    assert f.get("Colors", "absent", fallback=None) is None
    assert f["Colors"].get("absent") is None
    with pytest.raises(pelko.NoOptionError) as caught:
        f.get("Colors", "absent")
    assert (caught.value.section, caught.value.option, caught.value.cause) == ("Colors", "absent", "missing entry")
    with pytest.raises(pelko.NoSectionError) as caught:
        f["Nope"]
    assert caught.value.section == "Nope"

    missing = pelko.IniFile(tmp_path / "missing.ini")
    assert missing.sections() == [] and not missing.has_section("Colors") and list(missing) == []
    with pytest.raises(pelko.NoSectionError) as caught:
        missing.get("Colors", "Background")
    assert caught.value.cause == "missing file"
    assert missing.get("Colors", "Background", fallback="d") == "d"
    assert not (tmp_path / "missing.ini").exists()


HOSTILE = [
    b"\xff\xfe not UTF-8 \x80",
    "gr\u00fc\u00df \u2603".encode(),
    b"a=b;c#d [e]",
    b"'single' and \"double\"",
    b"tab\tinside",
    b"\xc3",  # a cut UTF-8 sequence
]


@pytest.mark.parametrize("raw", HOSTILE)
def test_any_bytes_round_trip(tmp_path, raw):
    path = tmp_path / "h.ini"
    path.write_bytes(b"[S]\nkey=" + raw + b"\n")
    text = pelko.IniFile(path)
    value = text.get("S", "key")
    assert isinstance(value, str)
    assert value.encode("utf-8", "surrogateescape") == raw
    assert pelko.IniFile(path, binary=True).get("S", "key") == raw

    text.set("S", "copy", value)  # the str goes back as the same bytes
    text.set(b"S", b"raw\xff", raw)
    assert path.read_bytes() == b"[S]\nkey=" + raw + b"\ncopy=" + raw + b"\nraw\xff=" + raw + b"\n"
    assert text.options("S")[2] == b"raw\xff".decode("utf-8", "surrogateescape")


def test_a_write_changes_only_its_line(sample):
    f = pelko.IniFile(sample)
    f.set("Colors", "background", "black")
    f["Window"]["Height"] = "480"
    assert sample.read_bytes() == SAMPLE.replace(b"= blue ", b"= black ").replace(
        b"Width=640\r\n", b"Width=640\r\nHeight=480\r\n")
    before = sample.read_bytes()
    f.set("Colors", "Background", "black")  # the value it has: no change
    assert sample.read_bytes() == before


def test_writes(sample):
    f = pelko.IniFile(sample)
    assert f.remove_option("Colors", "dup") is True
    assert f.remove_option("Colors", "dup") is True  # DUP is next in line
    assert f.remove_option("Colors", "dup") is False
    with pytest.raises(pelko.NoSectionError):
        f.remove_option("Nope", "x")
    f.rename_option("Colors", "empty", "Blank")
    f.rename_section("Window", "Frame")
    f.clear_section("Frame")
    assert f.items("Frame") == [("Width", "")]
    assert f.remove_section("Frame") is True and f.remove_section("Frame") is False
    del f["Colors"]["Blank"]
    with pytest.raises(KeyError):
        del f["Colors"]["Blank"]
    f["Colors"] = {"only": "one"}  # every section of the name goes
    assert f.items("Colors") == [("only", "one")]
    assert sample.read_bytes() == b"; settings\r\n[Colors]\r\nonly=one\r\n"
    with pytest.raises(pelko.NoOptionError):
        f.rename_option("Colors", "absent", "x")
    with pytest.raises(TypeError):
        f.set("Colors", "n", 5)
    f.flush()


@pytest.mark.parametrize("text, as_int, as_bool", [
    ("42", 42, pelko.BadValueError), ("-0x1F", -31, pelko.BadValueError), ("12abc", 12, pelko.BadValueError),
    ("yes", pelko.BadValueError, True), ("Off", pelko.BadValueError, False), ("1", 1, True),
    ("", pelko.BadValueError, pelko.BadValueError), ("99999999999999999999", pelko.BadValueError, pelko.BadValueError),
])
def test_typed_reads(tmp_path, text, as_int, as_bool):
    f = pelko.IniFile(tmp_path / "t.ini")
    f.set("S", "v", text)
    for read, want in ((f.getint, as_int), (f.getboolean, as_bool)):
        if isinstance(want, type):
            with pytest.raises(want) as caught:
                read("S", "v")
            assert isinstance(caught.value, ValueError)
        else:
            assert read("S", "v") == want
            assert type(read("S", "v")) is type(want)
    assert f.getint("S", "absent", fallback=7) == 7
    assert f["S"].getboolean("absent") is None


def test_an_edit_commits_once_or_not_at_all(sample):
    f = pelko.IniFile(sample)
    with f.edit() as e:
        e.set("Window", "Width", "800")
        e.remove_option("Colors", "empty")
        e.rename_section("Window", "Frame")
        assert e.get("Frame", "Width") == "800"  # the edit sees its own writes
        assert f.get("Window", "Width") == "640"  # the file does not yet
        assert sample.read_bytes() == SAMPLE
    committed = sample.read_bytes()
    assert committed == SAMPLE.replace(b"empty=\r\n", b"").replace(b"[Window]\r\nWidth=640", b"[Frame]\r\nWidth=800")

    with pytest.raises(ZeroDivisionError):
        with f.edit() as e:
            e.set("Frame", "Width", "1")
            e["Colors"] = {}
            1 / 0
    assert sample.read_bytes() == committed
    with pytest.raises(pelko.Error):
        e.get("Frame", "Width")  # the block is over


def test_an_open_edit_holds_off_other_writers(sample):
    f = pelko.IniFile(sample)
    pelko.set_lock_wait(0)
    try:
        with f.edit() as e:
            e.set("Window", "Width", "1")
            with pytest.raises(pelko.LockTimeoutError) as caught:
                f.set("Window", "Width", "2")
            assert isinstance(caught.value, TimeoutError) and caught.value.path == str(sample)
            assert f.get("Window", "Width") == "640"  # readers do not wait
    finally:
        pelko.set_lock_wait(10)
    assert f.get("Window", "Width") == "1"
    with pytest.raises(ValueError):
        pelko.set_lock_wait(-1)


def test_a_missing_name_is_a_lookup_error_in_one_style(sample):
    f = pelko.IniFile(sample)
    missing_section = [lambda: f.get("Nope", "x"), lambda: f["Nope"], lambda: f.options("Nope"),
                       lambda: f.remove_option("Nope", "x"), lambda: f.__delitem__("Nope"),
                       lambda: f.items("Nope")]
    missing_option = [lambda: f.get("Colors", "absent"), lambda: f["Colors"]["absent"],
                      lambda: f["Colors"].__delitem__("absent"), lambda: f.getint("Colors", "absent")]
    for calls, kind, base in ((missing_section, pelko.NoSectionError, configparser.NoSectionError),
                              (missing_option, pelko.NoOptionError, configparser.NoOptionError)):
        messages = set()
        for call in calls:
            try:
                call()
            except OSError:  # a lookup is not a failure of the system
                pytest.fail("a missing name was an OSError")
            except base as error:  # configparser's except clauses keep working
                assert isinstance(error, kind) and isinstance(error, KeyError)
                assert error.filename == str(sample)
                messages.add(str(error))
        assert len(messages) == 1, messages
    assert messages == {'no entry "absent" of section [Colors] of "%s"' % sample}

    with pytest.raises(pelko.NoOptionError) as caught:
        f.get("Colors", "absent")
    error = caught.value
    assert (error.args, error.section, error.option) == (("absent", "Colors"), "Colors", "absent")
    copy = pickle.loads(pickle.dumps(error))
    assert (type(copy), str(copy), copy.filename, copy.cause) == (
        pelko.NoOptionError, str(error), str(sample), "missing entry")


def test_errors_carry_path_and_cause(tmp_path):
    folder = tmp_path / "nodir"
    named = folder / "x.ini"
    for call in (lambda: pelko.IniFile(named).set("S", "k", "v"),
                 lambda: pelko.IniFile(named).edit().__enter__()):
        with pytest.raises(pelko.Error) as caught:
            call()
        error = caught.value
        assert isinstance(error, OSError)
        assert error.path == error.filename == str(named)  # the file the caller named
        assert error.failed_path == str(folder)  # the step failed on the missing folder
        assert (error.cause, error.errno) == ("i/o", errno.ENOENT)
        assert str(error) == 'cannot write "%s": open "%s": No such file or directory' % (named, folder)

    with pytest.raises(pelko.RefusedError) as caught:
        pelko.IniFile(tmp_path).set("S", "k", "v")
    assert caught.value.rule == "not a file" and caught.value.path == str(tmp_path)

    f = pelko.IniFile(tmp_path / "r.ini")
    for section, option, value, rule in [("S", "k", "a\nb", "line break"), ("S", "a=b", "v", "entry name"),
                                         ("S", "[k", "v", "entry name"), ("S\r", "k", "v", "line break")]:
        with pytest.raises(pelko.RefusedError) as caught:
            f.set(section, option, value)
        assert isinstance(caught.value, ValueError) and caught.value.rule == rule
    with pytest.raises(pelko.RefusedError):
        f.rename_section("S", "")
    with pytest.raises(ValueError, match="NUL"):
        f.get("S", "k\0")
    assert not (tmp_path / "r.ini").exists()


def test_paths_of_every_kind(tmp_path):
    path = tmp_path / "p\xe9.ini"
    for given in (str(path), os.fsencode(path), pathlib.Path(path)):
        pelko.IniFile(given).set("S", "k", "v")
    assert pelko.IniFile(path).path == str(path)
    assert path.read_bytes() == b"[S]\nk=v\n"


def test_threads_share_a_file(tmp_path):
    path = tmp_path / "threads.ini"
    f = pelko.IniFile(path)
    f.set("Count", "n", "0")
    threads, rounds, failures = 4, 25, []

    def work(k):
        try:
            for i in range(rounds):
                f.set("Own", "t%d" % k, str(i))
                with f.edit() as e:  # read and write as one: no increment is lost
                    e.set("Count", "n", str(e.getint("Count", "n") + 1))
                assert f.getint("Count", "n") >= 1
        except Exception as error:  # reported below, with its thread
            failures.append((k, error))

    workers = [threading.Thread(target=work, args=(k,), daemon=True) for k in range(threads)]
    for w in workers:
        w.start()
    for w in workers:
        w.join(timeout=120)  # a worker that hangs fails the test instead of hanging it
        assert not w.is_alive(), "a worker did not end"
    assert failures == []
    assert f.getint("Count", "n") == threads * rounds
    assert dict(f.items("Own")) == {"t%d" % k: str(rounds - 1) for k in range(threads)}


def test_a_fallback_comes_back_with_a_reference_of_its_own(sample):
    """Each read that answers with the fallback hands out a new reference:
    a missing one would free the caller's object under it."""
    import sys
    from pelko import _store
    f = pelko.IniFile(sample)
    fallback = object()
    before = sys.getrefcount(fallback)
    for _ in range(1000):
        assert f.get("Colors", "missing", fallback=fallback) is fallback
        assert _store.get_int(str(sample), "Colors", "missing", fallback) is fallback
        assert _store.get_bool(str(sample), "Colors", "missing", fallback) is fallback
    assert sys.getrefcount(fallback) == before
