#!/usr/bin/env python3
"""The Python peer of bench/download.sh: imaplib fetches message N's
RFC822, email parses it (compat32, the default of message_from_bytes) and
every decoded leaf part (walk() descends into multiparts and attached
messages) is written to a file of its own in TEMP_DIR.

    download_email.py HOST PORT USER PASSWORD MAILBOX N TEMP_DIR

Prints "python download <bytes> <seconds> <peak-rise> <peak> <parts>
<decoded-bytes>" as the other peers do: the seconds from the FETCH to the
last part file written, the resident set's high-water mark over what the
process held before it connected, and that mark (VmRSS and VmHWM of
/proc/self/status). The part files are deleted after the clock stops.
"""
import email
import imaplib
import os
import sys
import time


def memory_now():
    """VmRSS and VmHWM in bytes."""
    values = {}
    with open("/proc/self/status") as status:
        for line in status:
            name, _, rest = line.partition(":")
            if name in ("VmRSS", "VmHWM"):
                values[name] = int(rest.split()[0]) * 1024
    return values.get("VmRSS", 0), values.get("VmHWM", 0)


host, port, user, password, mailbox, number, temp_dir = sys.argv[1:8]
start_rss, _ = memory_now()
m = imaplib.IMAP4(host, int(port))
m.login(user, password)
m.select('"%s"' % mailbox, readonly=True)

begun = time.perf_counter()
typ, data = m.fetch(number, "(RFC822)")
text = data[0][1]
message = email.message_from_bytes(text)
written = []
decoded = 0
for part in message.walk():
    if part.is_multipart():
        continue
    payload = part.get_payload(decode=True) or b""
    path = os.path.join(temp_dir, "python-part%d" % len(written))
    with open(path, "wb") as out:
        out.write(payload)
    written.append(path)
    decoded += len(payload)
seconds = time.perf_counter() - begun
_, peak = memory_now()

print("python download %d %.6f %d %d %d %d" % (len(text), seconds, peak - start_rss, peak, len(written), decoded))
for path in written:
    os.unlink(path)
m.logout()
