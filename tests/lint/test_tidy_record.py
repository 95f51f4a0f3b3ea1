"""scripts/lint-tidy on a two-file project made in a temporary folder.

Usage: test_tidy_record.py LINT_TIDY [unittest arguments, e.g. a test name]
A file is tidied when its key is not recorded clean, skipped when it is; the
summary line says how many of each, and clang-tidy's warnings fail the run.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

LINT_TIDY = sys.argv[1]
SUMMARY = re.compile(r"(\d+) files checked, (\d+) known clean, (\d+) tidied \((\d+) clean\)")
CLEAN_B = "int *none() { return nullptr; }\n"
WARNING_B = "int *none() { return 0; }\n"  # modernize-use-nullptr


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def configure(root, build="build", files=("src/a.cpp", "src/b.cpp")):
    """A compile_commands.json in ROOT/BUILD as CMake writes one."""
    directory = os.path.join(root, build)
    entries = [{"directory": directory, "file": os.path.join(root, name),
                "command": f"/usr/bin/c++ -I{root}/src -O2 -std=c++20 -o {name}.o "
                           f"-c {os.path.join(root, name)}"} for name in files]
    write(os.path.join(directory, "compile_commands.json"), json.dumps(entries))
    return directory


def make_project(root):
    write(os.path.join(root, ".clang-tidy"),
          "Checks: '-*,modernize-use-nullptr'\nHeaderFilterRegex: 'src/.*'\n")
    write(os.path.join(root, "src/a.hpp"), "#pragma once\nint twice(int x);\n")
    write(os.path.join(root, "src/a.cpp"),
          '#include "a.hpp"\nint twice(int x) { return 2 * x; }\n')
    write(os.path.join(root, "src/b.cpp"), CLEAN_B)
    return configure(root)


class TidyRecordTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="tidy-record-")
        self.root = os.path.join(self.tmp, "one")
        self.build = make_project(self.root)
        self.record = os.path.join(self.root, "tests/lint/tidy-clean.txt")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def lint(self, mode="check", root=None, build=None, tidy=None):
        env = dict(os.environ)
        if tidy is not None:
            env["CLANG_TIDY"] = tidy
        run = subprocess.run([LINT_TIDY, mode, build or self.build, "--root", root or self.root,
                              "-j", "2"], capture_output=True, text=True, check=False, env=env)
        found = SUMMARY.search(run.stdout)
        counts = tuple(int(n) for n in found.groups()) if found else None
        return run.returncode, counts, run.stdout + run.stderr

    def test_a_clean_file_is_skipped_once_recorded(self):
        self.assertEqual(self.lint()[:2], (0, (2, 0, 2, 2)))
        local = read(os.path.join(self.build, "tidy-clean.txt")).splitlines()
        self.assertEqual(sorted(line.split(" ")[1] for line in local), ["src/a.cpp", "src/b.cpp"])
        self.assertEqual(self.lint()[:2], (0, (2, 2, 0, 0)))
        # The committed record alone, in a new build folder, is enough too.
        self.assertEqual(self.lint("record")[0], 0)
        self.assertEqual(self.lint(build=configure(self.root, "other"))[:2], (0, (2, 2, 0, 0)))

    def test_editing_an_included_header_tidies_its_includer_again(self):
        edits = {"a declaration": "#pragma once\nint twice(int x);\nint thrice(int x);\n",
                 "a comment only": "#pragma once\nint twice(int x); // NOLINT(modernize-use-nullptr)\n",
                 "the line of a declaration": "#pragma once\n\nint twice(int x);\n"}
        self.assertEqual(self.lint()[0], 0)
        for name, header in edits.items():
            with self.subTest(edit=name):
                write(os.path.join(self.root, "src/a.hpp"), header)
                self.assertEqual(self.lint()[:2], (0, (2, 1, 1, 1)))
                self.assertEqual(self.lint()[:2], (0, (2, 2, 0, 0)))

    def test_a_planted_warning_fails_despite_the_record_of_the_clean_file(self):
        self.assertEqual(self.lint("record")[0], 0)
        stale = [line for line in read(self.record).splitlines() if line.endswith(" src/b.cpp")]
        self.assertEqual(len(stale), 1)
        write(os.path.join(self.root, "src/b.cpp"), WARNING_B)
        status, counts, output = self.lint()
        self.assertEqual((status, counts), (1, (2, 1, 1, 0)))
        self.assertRegex(output, r"src/b\.cpp:1:\d+: warning: .*\[modernize-use-nullptr\]")
        self.assertIn(stale[0], read(self.record))  # still there: it is the old content's key
        # A new record keeps the clean file only, and the run still fails.
        status, counts, output = self.lint("record")
        self.assertEqual((status, counts), (1, (2, 1, 1, 0)))
        self.assertEqual([line.split(" ")[1] for line in read(self.record).splitlines()],
                         ["src/a.cpp"])
        self.assertEqual(self.lint()[0], 1)

    def test_keys_do_not_depend_on_where_the_project_and_its_build_are(self):
        self.assertEqual(self.lint("record")[0], 0)
        recorded = read(self.record)
        moved = os.path.join(self.tmp, "elsewhere", "two")
        shutil.copytree(self.root, moved, ignore=shutil.ignore_patterns("build"))
        build = configure(moved, "out/release")
        self.assertEqual(self.lint(root=moved, build=build)[:2], (0, (2, 2, 0, 0)))
        self.assertEqual(self.lint("record", root=moved, build=build)[0], 0)
        self.assertEqual(read(os.path.join(moved, "tests/lint/tidy-clean.txt")), recorded)

    def test_record_keeps_only_the_files_that_exist_and_are_clean(self):
        write(self.record, "0123 src/gone.cpp\n")
        self.assertEqual(self.lint("record")[:2], (0, (2, 0, 2, 2)))
        self.assertEqual([line.split(" ")[1] for line in read(self.record).splitlines()],
                         ["src/a.cpp", "src/b.cpp"])
        configure(self.root, files=("src/a.cpp",))
        self.assertEqual(self.lint("record")[:2], (0, (1, 1, 0, 0)))
        self.assertEqual([line.split(" ")[1] for line in read(self.record).splitlines()],
                         ["src/a.cpp"])

    def test_what_cannot_be_checked_fails(self):
        write(os.path.join(self.root, "src/b.cpp"), "int broken( {\n")
        status, counts, output = self.lint("record")
        self.assertEqual((status, counts), (1, (2, 0, 2, 1)))
        self.assertIn("src/b.cpp", output)
        self.assertIn("error:", output)
        self.assertNotIn("src/b.cpp", read(self.record))
        self.assertEqual(self.lint()[:2], (1, (2, 1, 1, 0)))
        # A clang-tidy that is not there is named, not taken for a clean run.
        status, counts, output = self.lint(tidy=os.path.join(self.root, "no-clang-tidy"))
        self.assertEqual((status, counts), (2, None))
        self.assertIn("no-clang-tidy", output)
        configure(self.root, files=("tests/c.cpp",))
        status, counts, output = self.lint()
        self.assertEqual((status, counts), (1, None))
        self.assertIn("checked no file", output)
        os.remove(os.path.join(self.build, "compile_commands.json"))
        status, _, output = self.lint()
        self.assertEqual(status, 2)
        self.assertIn("compile_commands.json", output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[2:])
