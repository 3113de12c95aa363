#!/usr/bin/env python3
# The repository's own checks, each run on a scratch copy of what it checks with one defect planted
# per case: the check must fail and name the defect. The copy without a defect must pass first, so
# that each failure is the defect's.
#   check-defects.py layers|game-api REPOSITORY SCRATCH_FOLDER
# "layers" runs scripts/check-layers on a copy of src/ with one include that breaks a floor, "game-api"
# runs scripts/check-game-api on a copy of docs/game-api.md and include/Zelk/ with the page or a table
# changed. Prints each case with its verdict and exits 1 when one fails.

import os
import re
import shutil
import subprocess
import sys


def append_include(path, header):
    """An edit: the file `path` below the copy's src/ includes `header`."""
    def edit(root):
        target = os.path.join(root, "src", path)
        if not os.path.isfile(target):
            raise AssertionError(f"src/{path} is not there to plant the include in")
        with open(target, "a", encoding="utf-8") as text:
            text.write(f'\n#include "{header}"\n')
    return edit


def new_file(path, text):
    """An edit: a new file at `path` below the copy."""
    def edit(root):
        target = os.path.join(root, path)
        if os.path.exists(target):
            raise AssertionError(f"{path} exists already")
        with open(target, "w", encoding="utf-8") as out:
            out.write(text)
    return edit


# ---- check-layers: one include per rule ----

LAYER_CASES = [
    # (what is planted, edits, what the check must print)
    ("a graphics file including a scene header",
     [append_include("graphics/Drawing.cpp", "scene/Scene.hpp")],
     "graphics/ reaches scene/, which is not below it: graphics/Drawing.cpp -> scene/Scene.hpp"),
    ("a graphics header reaching a scene header through a header of its own",
     [new_file("src/graphics/Between.hpp", '#pragma once\n#include "scene/Object.hpp"\n'),
      append_include("graphics/Drawing.hpp", "graphics/Between.hpp")],
     "graphics/Drawing.hpp -> graphics/Between.hpp -> scene/Object.hpp"),
    ("audio including input, a room on its own floor",
     [append_include("audio/Audio.cpp", "input/Input.hpp")],
     "audio/ reaches input/, which is not below it"),
    ("core's ground including a room above it",
     [append_include("core/Math.cpp", "audio/Audio.hpp")],
     "core's ground reaches audio/, which is not below it"),
    ("a ground file including engine/Link.hpp",
     [append_include("core/Reader.cpp", "engine/Link.hpp")],
     "reaches the engine's top engine/Link.hpp: core/Reader.cpp -> engine/Link.hpp"),
    ("a scene file including a header of dev/",
     [append_include("scene/Scene.cpp", "dev/Debug.hpp")],
     "reaches dev/Debug.hpp: scene/Scene.cpp -> dev/Debug.hpp"),
    ("an input file including a header of legacy/",
     [append_include("input/Input.cpp", "legacy/Legacy.hpp")],
     "reaches legacy/Legacy.hpp: input/Input.cpp -> legacy/Legacy.hpp"),
    ("a legacy file including the engine's top",
     [append_include("legacy/LegacyEngine.cpp", "engine/VantorEngine.hpp")],
     "legacy/ reaches the engine's top engine/VantorEngine.hpp: legacy/LegacyEngine.cpp -> engine/VantorEngine.hpp"),
    ("dev/ including legacy/, which includes dev/",
     [append_include("dev/Debug.cpp", "legacy/Legacy.hpp")],
     "dev/ includes legacy/ while legacy/ includes dev/: dev/Debug.cpp -> legacy/Legacy.hpp"),
    ("shared legacy code including a generation's header",
     [append_include("legacy/scripts/LegacyMachine.cpp", "legacy/v4/LegacyV4.hpp")],
     "reaches legacy/v4/LegacyV4.hpp: legacy/scripts/LegacyMachine.cpp -> legacy/v4/LegacyV4.hpp"),
    ("shared legacy code naming a generation's header beside it",
     [append_include("legacy/Legacy.cpp", "v3/LegacyV3.hpp")],
     "reaches legacy/v3/LegacyV3.hpp: legacy/Legacy.cpp -> legacy/v3/LegacyV3.hpp"),
]


def copy_layers(repository, root):
    shutil.copytree(os.path.join(repository, "src"), os.path.join(root, "src"))


def run_layers(repository, root):
    return subprocess.run([sys.executable, os.path.join(repository, "scripts", "check-layers"), os.path.join(root, "src")],
                          capture_output=True, text=True)


# ---- check-game-api: one change of the page or a table per rule ----

PAGE = os.path.join("docs", "game-api.md")


def page_edit(change):
    """An edit of the page: `change` edits the list of its lines in place."""
    def edit(root):
        path = os.path.join(root, PAGE)
        with open(path, encoding="utf-8") as text:
            lines = text.read().split("\n")
        change(lines)
        with open(path, "w", encoding="utf-8") as out:
            out.write("\n".join(lines))
    return edit


def entry_span(lines, section, heading):
    """The lines [first, end) of the entry whose heading line is `heading` in the section `section`."""
    start = lines.index("## " + section)
    first = lines.index(heading, start)
    end = first + 1
    while end < len(lines) and not re.match(r"^#{2,4} ", lines[end]):
        end += 1
    return first, end


ENGINE = "The engine function table"
API = "The API function table"
MOD = "The mod function table"
REGISTER = "#### `RegisterObject` (slot 1)"


def without_words(lines):
    first, end = entry_span(lines, ENGINE, REGISTER)
    # The heading, the signature block and the blank line after it stay; the words go.
    assert lines[first + 3] == "```" and lines[first + 4] == ""
    del lines[first + 5:end]


def left_out(lines):
    first, end = entry_span(lines, ENGINE, REGISTER)
    del lines[first:end]


def twice(lines):
    first, end = entry_span(lines, ENGINE, REGISTER)
    lines[end:end] = lines[first:end]


def renamed(lines):
    first, _ = entry_span(lines, ENGINE, REGISTER)
    lines[first] = "#### `RegisterClass` (slot 1)"
    lines[first + 2] = lines[first + 2].replace(" RegisterObject(", " RegisterClass(")


def resigned(lines):
    first, _ = entry_span(lines, ENGINE, REGISTER)
    assert "uint32 entityClassSize" in lines[first + 2]
    lines[first + 2] = lines[first + 2].replace("uint32 entityClassSize", "int32 entityClassSize")


def made_null(lines):
    first, end = entry_span(lines, ENGINE, REGISTER)
    lines[first:end] = ["#### Slot 1 (null)", "", "Stays null.", ""]


def named_null(lines):
    first, end = entry_span(lines, API, "#### Slot 6 (null)")
    lines[first:end] = ["#### `Ghost` (slot 6)", "```c", "void Ghost()", "```", "", "Haunts the slot.", ""]


def ghost(lines):
    first, _ = entry_span(lines, MOD, REGISTER)
    lines[first:first] = ["#### `Ghost` (slot 999)", "```c", "void Ghost()", "```", "", "Haunts the table.", ""]


def no_section(lines):
    lines[lines.index("## " + MOD)] = "## Mod functions"


def table_row(file, row):
    def edit(root):
        with open(os.path.join(root, "include", "Zelk", file), "a", encoding="utf-8") as text:
            text.write(row + "\n")
    return edit


API_CASES = [
    ("an entry with a signature and no words", [page_edit(without_words)],
     "RegisterObject has a signature but no description"),
    ("a slot left out of the page", [page_edit(left_out)],
     "The engine function table: slot 1 (RegisterObject) is missing from docs/game-api.md"),
    ("a slot described twice", [page_edit(twice)], "The engine function table, slot 1 is described twice"),
    ("an entry under another name", [page_edit(renamed)], "The engine function table, slot 1 is RegisterObject, not RegisterClass"),
    ("a signature the table does not give", [page_edit(resigned)], "RegisterObject's signature is"),
    ("a slot with a function written as null", [page_edit(made_null)], "The engine function table, slot 1 is RegisterObject, not null"),
    ("a null slot given a function", [page_edit(named_null)], "The API function table, slot 6 stays null, not Ghost"),
    ("an entry for a slot the table lacks", [page_edit(ghost)], "The mod function table has no slot 999 (Ghost)"),
    ("a table without its section", [page_edit(no_section)], 'the page has no section "## The mod function table"'),
    ("a slot added to a table and not to the page", [table_row("ModTable.inc", "ZELK_MOD(999, Ghost, void, (), ModGhost)")],
     "The mod function table: slot 999 (Ghost) is missing from docs/game-api.md"),
    ("a null slot added to a table and not to the page", [table_row("FunctionTable.inc", "ZELK_API_NONE(99)")],
     "The API function table: slot 99 (a null slot) is missing from docs/game-api.md"),
]


def copy_game_api(repository, root):
    os.makedirs(os.path.join(root, "docs"))
    shutil.copy(os.path.join(repository, PAGE), os.path.join(root, PAGE))
    shutil.copytree(os.path.join(repository, "include", "Zelk"), os.path.join(root, "include", "Zelk"))


def run_game_api(repository, root):
    return subprocess.run([sys.executable, os.path.join(repository, "scripts", "check-game-api"), root], capture_output=True, text=True)


CHECKS = {
    "layers": (LAYER_CASES, copy_layers, run_layers),
    "game-api": (API_CASES, copy_game_api, run_game_api),
}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in CHECKS:
        print("usage: check-defects.py layers|game-api REPOSITORY SCRATCH_FOLDER", file=sys.stderr)
        return 2
    cases, copy, run = CHECKS[sys.argv[1]]
    repository, scratch = os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    shutil.rmtree(scratch, ignore_errors=True)

    failed = 0
    for number, (what, edits, expected) in enumerate([("no defect", [], None)] + cases):
        root = os.path.join(scratch, str(number))
        os.makedirs(root)
        copy(repository, root)
        for edit in edits:
            edit(root)
        result = run(repository, root)
        output = result.stdout + result.stderr
        if expected is None:
            good = result.returncode == 0
            verdict = "passes" if good else f"fails with status {result.returncode}"
        else:
            good = result.returncode == 1 and expected in output
            verdict = "fails and names it" if good else f"status {result.returncode}, without: {expected}"
        print(f"{'ok  ' if good else 'FAIL'} {what}: {verdict}")
        if not good:
            print("  " + output.strip().replace("\n", "\n  "))
            failed += 1
    if failed:
        print(f"{failed} case(s) of {sys.argv[1]} went unnoticed or failed wrongly")
        return 1
    shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
