"""The package's types, as mypy --strict checks them: the package itself, a
user's program in text mode, and misuses it must catch."""
import os
import pathlib
import subprocess
import sys

import pelko

HERE = pathlib.Path(__file__).parent / "typing"


def mypy(*targets):
    package = pathlib.Path(pelko.__file__).parent.parent
    result = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--cache-dir", os.devnull,
                             "--no-error-summary", *targets], cwd=package, capture_output=True,
                            text=True, env=dict(os.environ, MYPYPATH=str(package)), timeout=600)
    assert "No module named mypy" not in result.stderr, "install python3-mypy (scripts/install-deps)"
    return result


def test_the_package_and_a_text_mode_program_pass():
    for targets in (["-p", "pelko"], [str(HERE / "text_mode.py")]):
        result = mypy(*targets)
        assert (result.returncode, result.stdout) == (0, ""), result.stdout + result.stderr


def test_misuses_are_reported_on_their_lines():
    wrong = HERE / "wrong.py"
    marked = {n for n, line in enumerate(wrong.read_text().splitlines(), 1) if "# wrong" in line}
    result = mypy(str(wrong))
    reported = {int(line.split(":")[1]) for line in result.stdout.splitlines() if ": error:" in line}
    assert reported == marked, result.stdout
