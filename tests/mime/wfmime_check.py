#!/usr/bin/env python3
"""Runs wfmime on fixtures and checks its JSON against Python's own
reading: the output parses, the SHA-256 of every decoded part matches
hashlib over the same bytes decoded by the email package, --out writes
those bytes under the parts' names, and the exit codes are as documented.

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
