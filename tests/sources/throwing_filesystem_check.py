#!/usr/bin/env python3
"""Finds calls of std::filesystem that throw in the programs' sources.

The programs use only the forms of std::filesystem that report through a
std::error_code: a throwing one ends a program with an uncaught exception
(status 134) on a symbolic-link loop, an unreadable directory or a TMPDIR
that is no directory. This check reads every C++ file outside the tests,
their fixtures and the benchmarks, and names each call that can throw:

  - a free function of the library called without an error_code argument
    (the argument list holds no `ec` and no `error_code`);
  - a directory_entry query without one (`entry.is_symlink()`);
  - a directory iterator made without one, or walked by a range-for, whose
    increment throws;
  - `using namespace std::filesystem`, which would hide the calls from this
    check.

A call on a file_status (`fs::is_directory(fs::status(p, ec))`) does not
throw and passes. Usage: throwing_filesystem_check.py SOURCE_ROOT, or
--self-test to check the check on its own cases.
"""

import os
import re
import sys

# The free functions that have a throwing form.
FUNCTIONS = {
    "absolute", "canonical", "copy", "copy_file", "copy_symlink",
    "create_directories", "create_directory", "create_directory_symlink",
    "create_hard_link", "create_symlink", "current_path", "equivalent",
    "exists", "file_size", "hard_link_count", "is_block_file",
    "is_character_file", "is_directory", "is_empty", "is_fifo", "is_other",
    "is_regular_file", "is_socket", "is_symlink", "last_write_time",
    "permissions", "proximate", "read_symlink", "relative", "remove",
    "remove_all", "rename", "resize_file", "space", "status",
    "symlink_status", "temp_directory_path", "weakly_canonical",
    "directory_iterator", "recursive_directory_iterator",
}
# The type queries that also take a file_status, which never throws.
STATUS_QUERIES = {
    "exists", "is_block_file", "is_character_file", "is_directory",
    "is_fifo", "is_other", "is_regular_file", "is_socket", "is_symlink",
}
# directory_entry's queries; named distinctly enough that an empty argument
# list marks the throwing form.
ENTRY_QUERIES = {
    "is_block_file", "is_character_file", "is_directory", "is_fifo",
    "is_other", "is_regular_file", "is_socket", "is_symlink", "file_size",
    "hard_link_count", "last_write_time", "symlink_status", "refresh",
}
SKIPPED_DIRS = {".git", "tests", "data", "scripts"}
# The tests, their fixtures and the benchmarks: a throw there fails a test
# run, never a user's.
TOOLS = ("_test", "_test_support", "_bench")


def strip(text):
    """The text with comments and literals blanked, line breaks kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (
                i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delim = text[i + 2:open_paren]
            j = text.find(")" + delim + '"', open_paren)
            j = n if j < 0 else j + len(delim) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            # A digit separator (1'000) is no character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum():
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else text[i:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def arguments(text, open_at):
    """The text between the parenthesis at `open_at` and its partner."""
    depth = 0
    for j in range(open_at, len(text)):
        if text[j] == "(":
            depth += 1
        elif text[j] == ")":
            depth -= 1
            if depth == 0:
                return text[open_at + 1:j]
    return text[open_at + 1:]


def reports_error(args, names):
    words = set(re.findall(r"\w+", args))
    return bool(words & names)


def findings(path, text):
    code = strip(text)
    line_of = lambda at: code.count("\n", 0, at) + 1
    aliases = set(re.findall(r"namespace\s+(\w+)\s*=\s*std::filesystem\s*;",
                             code))
    prefixes = "|".join(["std::filesystem", "filesystem"] + sorted(aliases))
    # The error_code variables of the file, under whatever name.
    names = {"ec", "error_code"} | set(
        re.findall(r"\berror_code\s*&?\s*(\w+)", code))
    found = []
    for m in re.finditer(r"using\s+namespace\s+std::filesystem\b", code):
        found.append((line_of(m.start()), "using namespace std::filesystem"))
    call = re.compile(r"(?<![\w:])(?:%s)::(\w+)\s*\(" % prefixes)
    for m in call.finditer(code):
        name = m.group(1)
        if name not in FUNCTIONS:
            continue
        args = arguments(code, m.end() - 1)
        if reports_error(args, names):
            continue
        if name in STATUS_QUERIES and re.fullmatch(
                r"\s*(?:(?:%s)::)?(?:symlink_)?status\s*\(.*\)\s*" % prefixes,
                args, re.S):
            continue
        found.append((line_of(m.start()), "%s(%s)" % (name, args.strip())))
    for m in re.finditer(r"\.\s*(\w+)\s*\(\s*\)", code):
        if m.group(1) in ENTRY_QUERIES:
            found.append((line_of(m.start()), m.group(0).strip()))
    loop = re.compile(
        r"\bfor\s*\([^;{}]*?:\s*(?:(?:%s)::)?(?:recursive_)?directory_iterator\b"
        % prefixes)
    for m in loop.finditer(code):
        found.append((line_of(m.start()),
                      "range-for over a directory_iterator (its ++ throws)"))
    return sorted(set(found))


# Cases that the check must tell apart, so that a pattern that stopped
# matching cannot let every file pass.
SELF_TEST = [
    ("fs::exists(p);", 1),
    ("fs::exists(p, ec);", 0),
    ("std::filesystem::remove_all(\n    dir);", 1),
    ("std::error_code gone; fs::remove(p, gone);", 0),
    ("fs::is_directory(fs::status(p, ec));", 0),
    ("if (entry.is_symlink()) {}", 1),
    ("if (entry.is_symlink(ec)) {}", 0),
    ("for (const auto& e : fs::directory_iterator(d, ec)) {}", 1),
    ("auto t = fs::temp_directory_path();", 1),
    ("// fs::exists(p) in a comment", 0),
    ('const char* s = "fs::exists(p)";', 0),
    ("using namespace std::filesystem;", 1),
    ("fs::path p = fs::path(a) / b;", 0),
]


def self_test():
    bad = 0
    for text, expected in SELF_TEST:
        got = len(findings("case.cc", "namespace fs = std::filesystem;\n" +
                           text + "\n"))
        if got != expected:
            print("self-test: %r: %d findings, expected %d" %
                  (text, got, expected))
            bad += 1
    return 1 if bad else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    bad = 0
    for top, dirs, files in os.walk(root):
        rel_top = os.path.relpath(top, root)
        dirs[:] = sorted(
            d for d in dirs
            if not (rel_top == "." and (d in SKIPPED_DIRS or
                                        d.startswith("build") or
                                        d.startswith(".")))
        )
        for name in sorted(files):
            stem = os.path.splitext(name)[0]
            if not name.endswith((".cc", ".h")) or stem.endswith(TOOLS):
                continue
            path = os.path.join(top, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for line, what in findings(path, text):
                print("%s:%d: throwing std::filesystem call: %s" %
                      (os.path.relpath(path, root), line, what))
                bad += 1
    if bad:
        print("%d throwing std::filesystem call(s); use the error_code forms"
              % bad)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
