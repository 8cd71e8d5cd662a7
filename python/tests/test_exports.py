"""pelko.exports: the 21 exports with a Python list as the array and raised
errors as exceptions."""
import threading

import pytest

import pelko
from pelko import exports as x


@pytest.fixture
def ini(tmp_path):
    path = tmp_path / "app.ini"
    path.write_bytes(b"[One]\na=1\nb=\xff\n[Two]\n[Three]\nc=3\n")
    return str(path)


def test_a_list_is_the_array(ini):
    names = ["keep", None, None, None, "above"]
    assert x.INIGETSECTIONS(ini, names) == 0
    assert names == ["keep", "One", "Two", "Three", "above"]  # elements 1 to 3 only

    entries = [0] * 3
    assert x.INIGETENTRIES(ini, "One", entries) == 0
    assert entries == [0, "a", "b"]

    exact = [None] * 4  # upper bound 3 takes 3 names
    x.INIGETSECTIONS(ini, exact)
    assert exact[1:] == ["One", "Two", "Three"]


@pytest.mark.parametrize("call, code, message", [
    (lambda ini: x.INIGETSECTIONS(ini, [None] * 3), x.INIERR_RESULT, "UBound(Array) is not big enough."),
    (lambda ini: x.INIGETSECTIONS(ini + ".missing", [None] * 9), x.INIERR_NOT_FOUND, "INI file not found."),
    (lambda ini: x.INIGETSECTIONCOUNT(ini + ".missing"), x.INIERR_NOT_FOUND, "INI file not found."),
    (lambda ini: x.INIRENAMESECTION(ini, "One", ""), x.INIERR_NO_SECTION, "Section name is missing."),
    (lambda ini: x.INIRENAMEENTRY(ini, "One", "a", ""), x.INIERR_NO_ENTRY, "Entry name is missing."),
    (lambda ini: x.INISETSTR(ini, "One", "bad\nname", "v"), x.INIERR_WRITE, "INI file write failure."),
])
def test_a_raise_arrives_as_an_exception(ini, call, code, message):
    before = open(ini, "rb").read()
    with pytest.raises(x.RaisedError) as caught:
        call(ini)
    assert (caught.value.code, caught.value.message, str(caught.value)) == (code, message, message)
    assert caught.value.path.startswith(ini) and isinstance(caught.value, pelko.Error)
    assert open(ini, "rb").read() == before


def test_the_array_is_untouched_when_the_check_fails(ini):
    names = ["a", "b", "c"]
    with pytest.raises(x.RaisedError):
        x.INIGETSECTIONS(ini, names)
    assert names == ["a", "b", "c"]


def test_values_and_writes(ini):
    assert x.INIGETSTR(ini, "One", "a", "d") == "1"
    assert x.INIGETSTR(ini, "One", "b", "d").encode("utf-8", "surrogateescape") == b"\xff"
    assert x.INIGETSTR(ini, "One", "absent", "d") == "d"
    assert x.INIGETSTR(ini, "One", "absent", None) == ""
    assert x.INIGETINT(ini, "Three", "c", -1) == 3
    assert x.INISETINT(ini, "Three", "c", -5) != 0
    assert x.INISETSTR(ini, "One", "a", None) != 0  # None is NULL: a delete
    assert x.INIRENAMESECTION(ini, "Three", "Four") == 1
    assert x.INIGETENTRYCOUNT(ini, "One") == 1
    assert pelko.IniFile(ini).items("Four") == [("c", "-5")]
    assert (x.WEP(0), x.___EXPORTEDSTUB()) == (1, 0)
    with pytest.raises(OverflowError):
        x.INISETINT(ini, "S", "k", 40000)
    with pytest.raises(TypeError):
        x.INIGETSECTIONS(ini, ("not", "a", "list"))


def test_boxes(ini):
    box, combo = x.create_box(False), x.create_box(True)
    try:
        assert x.INIGETSECTIONSLISTBOX(ini, box) == 3
        assert x.INIGETENTRIESCOMBOBOX(ini, "One", combo) == 2
        assert (x.box_items(box), x.box_items(combo)) == (["One", "Two", "Three"], ["a", "b"])
    finally:
        x.destroy_box(box)
        x.destroy_box(combo)


def test_threads_each_with_their_array(ini):
    failures = []

    def work():
        try:
            for _ in range(50):
                names = [None] * 4
                x.INIGETSECTIONS(ini, names)
                assert names[1:] == ["One", "Two", "Three"]
                with pytest.raises(x.RaisedError):
                    x.INIGETSECTIONS(ini, [None])
        except Exception as error:  # reported below
            failures.append(error)

    # Daemons joined with a limit: a worker that hangs fails the test and
    # does not keep the interpreter from ending.
    workers = [threading.Thread(target=work, daemon=True) for _ in range(4)]
    for w in workers:
        w.start()
    for w in workers:
        w.join(timeout=120)
        assert not w.is_alive(), "a worker did not end"
    assert failures == []
