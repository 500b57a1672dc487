#!/usr/bin/env python3
"""Runs wfmime on fixtures and checks its JSON against Python's own
reading: the output parses, the SHA-256 of every decoded part matches
hashlib over the same bytes decoded by the email package, --out writes
those bytes under the parts' names, a table of rows holds the values of
real messages where mailers stray from the plain forms, and the exit
codes are as documented.

    wfmime_check.py WFMIME FIXTURE_DIR
"""
import email
import email.policy
import hashlib
import json
import os
import subprocess
import sys
import tempfile


def run(wfmime, *args):
    done = subprocess.run([wfmime, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.returncode, done.stdout, done.stderr


def check(condition, message):
    if not condition:
        print("FAIL:", message)
        sys.exit(1)


def python_parts(path):
    """Decoded payloads of the leaf parts with a Content-ID or a file name,
    keyed by Content-ID (without brackets) or file name."""
    with open(path, "rb") as f:
        msg = email.message_from_binary_file(f, policy=email.policy.compat32)
    found = {}
    for part in msg.walk():
        if part.is_multipart():
            continue
        cid = part.get("Content-ID")
        key = cid.strip().strip("<>") if cid else part.get_filename()
        if key:
            found[key] = part.get_payload(decode=True)
    return found


# A decoded part that must match the email package's decoding of the part
# with the same file name.
PYTHON = object()

# Rows of (fixture, path into the --decode JSON, expected value): how real
# mail is read where mailers stray from the plain forms.
ROWS = [
    # A multipart cut off before its closing delimiter keeps its last part.
    ("thunderbird--malformed-multipart-missing-close-boundary.eml", "parts.#", 2),
    ("thunderbird--malformed-multipart-missing-close-boundary.eml", "parts.1.file_name", "test-attachment.bin"),
    ("thunderbird--malformed-multipart-missing-close-boundary.eml", "parts.1.sha256", PYTHON),
    # "--boundary2" lines are no delimiters of "boundary".
    ("thunderbird--multipart-complex1.eml", "parts.#", 6),
    ("thunderbird--multipart-complex1.eml", "parts.2.size", 116),
    ("thunderbird--multipart-complex1.eml", "parts.4.subtype", "plain"),
    # Comments are no part of an address; they name it.
    ("imaptest--search-addresses-03.eml", "from_name", "RealFrom"),
    ("imaptest--search-addresses-03.eml", "from_address", "user-from@domain.org"),
    ("imaptest--search-addresses-03.eml", "recipients",
     [{"name": "RealTo", "address": "user-to@domain.org", "type": 1},
      {"name": "RealCc", "address": "user-cc@domain.org", "type": 2},
      {"name": "RealBcc", "address": "user-bcc@domain.org", "type": 3}]),
    # A group's name is no recipient, an empty group gives none.
    ("handmade--group-recipients.eml", "recipients",
     [{"name": None, "address": "bob@example.org", "type": 2},
      {"name": "Carol C.", "address": "carol@example.org", "type": 2},
      {"name": None, "address": "dave@example.org", "type": 2}]),
    # Blanks after an id's '>'.
    ("handmade--message-id-trailing-blank.eml", "message_id", "20240101.1234@example.org"),
    ("handmade--message-id-trailing-blank.eml", "parts.1.content_id", "dot@example.org"),
    # Transfer-encoding names: "uuencode", and names followed by blanks.
    ("hunnysoft--m3007.eml", "parts.1.decode_result", 0),
    ("hunnysoft--m3007.eml", "parts.1.sha256", PYTHON),
    ("handmade--encoding-trailing-blank.eml", "parts.1.sha256", hashlib.sha256(b"Hello, world!").hexdigest()),
    ("handmade--encoding-trailing-blank.eml", "parts.2.sha256", hashlib.sha256(b"Goodbye!").hexdigest()),
    # Extended parameters: a boundary, a name and file name, continuations.
    ("cpython--msg_33.eml", "parts.#", 2),
    ("cpython--msg_33.eml", "body_text", None),
    ("hunnysoft--m3004.eml", "parts.1.file_name", "HasenundFr\u00f6sche.txt"),
    ("hunnysoft--m3004.eml", "parts.1.name", "HasenundFr\u00f6sche.txt"),
    ("hunnysoft--m3004.eml", "parts.1.sha256", PYTHON),
    ("rubymail--japanese_attachment_long_name.eml", "parts.0.file_name",
     "\u304b\u304d\u304f\u3051\u3053" * 5 + ".txt"),
]


def lookup(doc, path):
    """The value at a dotted path; "#" is the length of a list."""
    value = doc
    for step in path.split("."):
        if step == "#":
            return len(value)
        value = value[int(step)] if isinstance(value, list) else value[step]
    return value


def check_rows(wfmime, fixtures):
    docs = {}
    for i, (fixture, path, expected) in enumerate(ROWS):
        if fixture not in docs:
            code, out, _ = run(wfmime, "--decode", os.path.join(fixtures, fixture))
            check(code == 0, "row %d: %s: exit code %d" % (i, fixture, code))
            docs[fixture] = json.loads(out.decode("utf-8"))
        doc = docs[fixture]
        actual = lookup(doc, path)
        if expected is PYTHON:
            part = lookup(doc, path.rsplit(".", 1)[0])
            payloads = python_parts_by_file_name(os.path.join(fixtures, fixture))
            check(part["file_name"] in payloads, "row %d: the email package has no %r" % (i, part["file_name"]))
            expected = hashlib.sha256(payloads[part["file_name"]]).hexdigest()
        check(actual == expected, "row %d: %s %s: %r != %r" % (i, fixture, path, actual, expected))


def python_parts_by_file_name(path):
    """Decoded payloads of the leaf parts with a file name, keyed by it."""
    with open(path, "rb") as f:
        msg = email.message_from_binary_file(f, policy=email.policy.compat32)
    return {part.get_filename(): part.get_payload(decode=True)
            for part in msg.walk() if not part.is_multipart() and part.get_filename()}


def main():
    wfmime, fixtures = sys.argv[1], sys.argv[2]
    related = os.path.join(fixtures, "hunnysoft--m1006.eml")

    code, out, _ = run(wfmime, "--decode", related)
    check(code == 0, "exit code %d" % code)
    doc = json.loads(out.decode("utf-8"))
    check(doc["subject"] is not None, "subject missing")
    check(len(doc["parts"]) == 6, "part count %d" % len(doc["parts"]))
    expected = python_parts(related)
    checked = 0
    for part in doc["parts"]:
        key = part["content_id"] or part["file_name"]
        if key in expected:
            digest = hashlib.sha256(expected[key]).hexdigest()
            check(part["sha256"] == digest, "sha256 of %s: %s != %s" % (key, part["sha256"], digest))
            check(part["size"] == len(expected[key]), "size of %s" % key)
            checked += 1
    check(checked == 4, "compared %d parts with the email package" % checked)

    # A base64 root body: its decoded file is a fixture of its own.
    root = os.path.join(fixtures, "mailparser--base64encodedroot.eml")
    code, out, _ = run(wfmime, "--decode", root)
    check(code == 0, "base64 root exit code %d" % code)
    doc = json.loads(out.decode("utf-8"))
    with open(os.path.join(fixtures, "decoded", "screenshot.png"), "rb") as f:
        png = f.read()
    check(doc["parts"][0]["sha256"] == hashlib.sha256(png).hexdigest(), "base64 root sha256")

    with tempfile.TemporaryDirectory() as out_dir:
        code, out, _ = run(wfmime, "--out", out_dir, "--html", related)
        check(code == 0, "--out exit code %d" % code)
        doc = json.loads(out.decode("utf-8"))
        for part in doc["parts"]:
            written = part["written"]
            check(os.path.dirname(written) == out_dir.rstrip("/"), "written outside: " + written)
            with open(written, "rb") as f:
                check(hashlib.sha256(f.read()).hexdigest() == part["sha256"], "written " + written)
        check(doc["html"]["result"] == 0, "html result %d" % doc["html"]["result"])
        page = doc["html"]["files"][0]["path"]
        check(os.path.basename(page) == "index.htm", "page " + page)
        with open(page, "rb") as f:
            text = f.read()
        check(b"cid:" not in text, "a cid: reference is left in the page")

    # Any bytes stay valid JSON.
    with tempfile.NamedTemporaryFile(delete=False) as f:
        f.write(b"Subject: \xff\xfe \x01 \"q\" \\ \xc3\xa9\r\n\r\nbody \xe9\x80\r\n")
        odd = f.name
    try:
        code, out, _ = run(wfmime, odd)
        check(code == 0, "odd bytes exit code %d" % code)
        doc = json.loads(out.decode("utf-8"))
        check(doc["subject"] == "\u00ff\u00fe \u0001 \"q\" \\ \u00e9", "subject %r" % doc["subject"])
        check(doc["body_text"] == "body \u00e9\u0080\r\n", "body %r" % doc["body_text"])
    finally:
        os.unlink(odd)

    check_rows(wfmime, fixtures)

    code, _, err = run(wfmime, os.path.join(fixtures, "no-such-file.eml"))
    check(code == 2 and b"cannot read" in err, "missing file: exit %d" % code)
    code, _, _ = run(wfmime)
    check(code == 1, "no arguments: exit %d" % code)
    code, _, _ = run(wfmime, "--html", related)
    check(code == 1, "--html without --out: exit %d" % code)
    code, _, _ = run(wfmime, "--out", os.path.join(fixtures, "no-such-dir"), related)
    check(code == 4, "missing output directory: exit %d" % code)
    print("wfmime: all checks passed")


if __name__ == "__main__":
    main()
