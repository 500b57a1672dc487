#!/usr/bin/env python3
"""Extraction benchmark peer: Python's email package. For each message file,
reads the whole text, parses it (compat32, the default of
message_from_bytes), and writes every decoded leaf part to a file in
TEMP_DIR (walk() descends into multiparts and attached messages), removing
the files after each message as our record does when it is freed.
Usage: email_extract.py TEMP_DIR FILE...
"""
import email
import os
import sys

temp_dir = sys.argv[1]
messages = parts = text_bytes = decoded_bytes = 0
for name in sys.argv[2:]:
    with open(name, "rb") as f:
        data = f.read()
    text_bytes += len(data)
    msg = email.message_from_bytes(data)
    written = []
    for part in msg.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        path = os.path.join(temp_dir, f"p{parts}")
        with open(path, "wb") as out:
            out.write(payload)
        written.append(path)
        parts += 1
        decoded_bytes += len(payload)
    for path in written:
        os.unlink(path)
    messages += 1
print(f"messages={messages} parts={parts} text_bytes={text_bytes} decoded_bytes={decoded_bytes}")
