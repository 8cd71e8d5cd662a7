"""pelko.IniFile in a dialect and pelko.ConfigParser, beside configparser."""
import configparser

import pytest

import pelko

TOX = ("[DEFAULT]\n"
       "basepython = python3\n"
       "\n"
       "[testenv]\n"
       "# what the tests need\n"
       "deps =\n"
       "    pytest>=7\n"
       "    coverage\n"
       "skip_install\n"
       "Commands = pytest\n")


@pytest.fixture
def tox(tmp_path):
    path = tmp_path / "tox.ini"
    path.write_text(TOX)
    return path


def reference(path):
    parser = configparser.ConfigParser(interpolation=None, strict=False, allow_no_value=True)
    parser.read(path)
    return parser


def test_python_dialect_reads_as_configparser_does(tox):
    f = pelko.IniFile(tox, dialect="auto")
    ref = reference(tox)
    assert f.dialect == "python"
    assert f.sections() == ref.sections()
    assert f.get("testenv", "deps") == ref.get("testenv", "deps")
    # DEFAULT's options too, None for one without a value (configparser
    # lists DEFAULT's first).
    assert dict(f.items("testenv")) == dict(ref.items("testenv"))
    assert f.get("testenv", "commands") == "pytest"
    assert pelko.IniFile(tox).get("testenv", "deps") == ""  # profile, the default


def test_configparser_users_switch_and_writes_keep_the_layout(tox):
    parser = pelko.ConfigParser()
    assert parser.read([str(tox) + ".missing", tox]) == [str(tox)]
    assert parser.sections() == ["testenv"]
    assert parser.has_option("testenv", "basepython")
    assert not parser.has_section("DEFAULT")
    assert parser.defaults() == {"basepython": "python3"}
    assert parser.get("testenv", "none", fallback="x") == "x"
    parser.set("testenv", "deps", "pytest>=8\nmypy")
    parser.add_section("lint")
    with pytest.raises(configparser.DuplicateSectionError):
        parser.add_section("lint")
    parser.set("lint", "count", "3")
    assert parser.getint("lint", "count") == 3
    assert parser.getboolean("testenv", "none", fallback=True) is True
    with pytest.raises(configparser.NoSectionError):
        parser.set("nowhere", "k", "v")
    assert tox.read_text() == TOX.replace("deps =\n    pytest>=7\n    coverage\n", "deps = pytest>=8\n    mypy\n") \
        + "\n[lint]\ncount = 3\n"
    assert reference(tox).get("testenv", "deps") == "pytest>=8\nmypy"


def test_repeated_git_keys(tmp_path):
    path = tmp_path / "team.gitconfig"
    path.write_text('[remote "origin"]\n\tfetch = a\n\tfetch = b\n')
    f = pelko.IniFile(path, dialect="auto")
    f.add("remote.origin", "fetch", "c")
    assert f.get_all('remote "origin"', "fetch") == ["a", "b", "c"]
    assert f.match("fetch$") == [("remote.origin.fetch", "a"), ("remote.origin.fetch", "b"),
                                 ("remote.origin.fetch", "c")]
    with f.edit() as e:
        e.remove_all("remote.origin", "fetch")
        assert not e.has_option("remote.origin", "fetch")
    assert path.read_text() == '[remote "origin"]\n'
    with pytest.raises(pelko.RefusedError):
        pelko.IniFile(tmp_path / "app.ini").add("s", "k", "v")  # profile reads the first of a name only
    assert pelko.dialect_for("x/.git/config")[0] == "git"
    with pytest.raises(pelko.Error):
        pelko.IniFile(path, dialect="klingon")


def test_profile_values_read_back_as_given(tmp_path):
    f = pelko.IniFile(tmp_path / "app.ini")
    for value in ("  spaces  ", '"quoted"', "'single'", "plain"):
        f.set("s", "k", value)
        assert f.get("s", "k") == value


def test_none_writes_an_option_without_a_value(tmp_path, tox):
    parser = pelko.ConfigParser()
    parser.read(tox)
    parser.set("testenv", "deps", None)
    ref = reference(tox)
    assert ref.get("testenv", "deps") is None
    assert dict(parser.items("testenv"))["deps"] is None
    with pytest.raises(pelko.RefusedError):
        pelko.IniFile(tmp_path / "app.ini").set("s", "k", None)
    with pytest.raises(pelko.RefusedError):
        pelko.IniFile(tmp_path / "a.service", dialect="auto").set("Unit", "k", None)


def test_desktop_translations_and_lists(tmp_path):
    path = tmp_path / "app.desktop"
    path.write_text("[Desktop Entry]\nName=Files\nName[de]=Dateien\nKeywords=a;b\\;c;\nKeywords[de]=x;\n")
    f = pelko.IniFile(path, dialect="auto")
    assert f.get("Desktop Entry", "Name", locale="de_DE.UTF-8") == "Dateien"
    assert f.get("Desktop Entry", "Name", locale="fr") == "Files"
    assert f.get("Desktop Entry", "Name[de]") == "Dateien"
    assert f.get("Desktop Entry", "Icon", locale="de", fallback=None) is None
    assert f.getlist("Desktop Entry", "Keywords") == ["a", "b;c"]
    assert f.getlist("Desktop Entry", "Keywords", locale="de") == ["x"]
    with pytest.raises(pelko.NoOptionError):
        f.getlist("Desktop Entry", "Icon")
    with pytest.raises(pelko.Error):
        pelko.IniFile(tmp_path / "app.ini").get("s", "k", locale="de")


def test_configparser_reads_several_files_as_configparser_does(tmp_path):
    system, user = tmp_path / "system.cfg", tmp_path / "user.cfg"
    system.write_text("[DEFAULT]\nd = 1\nshared = D\n[s]\nown = sys\nk = sys\n[only]\nx = 1\n")
    user.write_text("[DEFAULT]\nd = 2\n[s]\nk = user\nshared = S\n")
    parser = pelko.ConfigParser()
    assert parser.read([system, tmp_path / "missing.cfg", user]) == [str(system), str(user)]
    ref = reference([system, user])
    assert parser.sections() == ref.sections()
    for section in ref.sections():
        assert parser.items(section) == ref.items(section)
        assert parser.options(section) == ref.options(section)
        for option in ref.options(section):
            assert parser.get(section, option) == ref.get(section, option)
    assert parser.defaults() == dict(ref.defaults())
    assert parser.has_option("only", "d") and not parser.has_option("only", "y")
    with pytest.raises(configparser.NoOptionError):
        parser.get("only", "y")
    # Writes go to the last file read, whose values win.
    parser.set("only", "x", "2")
    assert parser.get("only", "x") == "2"
    assert system.read_text().endswith("[only]\nx = 1\n")
    assert user.read_text().endswith("[only]\nx = 2\n")
    # One file: items() in configparser's order too.
    single = pelko.ConfigParser()
    single.read(system)
    assert single.items("s") == reference(system).items("s")


def test_a_unit_reads_with_its_drop_ins_and_writes_the_unit_alone(tmp_path):
    unit = tmp_path / "web.service"
    unit.write_text("[Service]\nExecStart=/usr/bin/web\n")
    (tmp_path / "web.service.d").mkdir()
    (tmp_path / "web.service.d" / "override.conf").write_text("[Service]\nExecStart=\nExecStart=/usr/bin/web -v\n")
    f = pelko.IniFile(unit, drop_ins=True)
    assert f.dialect == "systemd+drop-ins"
    assert f.get("Service", "ExecStart") == "/usr/bin/web -v"
    assert pelko.IniFile(unit, dialect="systemd").get("Service", "ExecStart") == "/usr/bin/web"
    with pytest.raises(pelko.Error, match="override.conf"):
        f.set("Service", "ExecStart", "/bin/other")
    f.set("Unit", "Description", "Web")
    assert unit.read_text() == "[Service]\nExecStart=/usr/bin/web\n[Unit]\nDescription=Web\n"
    with pytest.raises(ValueError):
        pelko.IniFile(unit, dialect="git", drop_ins=True)
