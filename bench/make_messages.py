#!/usr/bin/env python3
"""Writes the extraction benchmark inputs into a directory (bench/extract.sh
and bench/download.sh call it), built only with the standard library and a
fixed seed so every run, and every peer, sees the same bytes.

    make_messages.py DIR

big.eml      one message: a short text part and a ~15 MB random binary
             attachment in base64 (about 20 MB of message text).
folder/      200 mixed multipart messages: text/plain, text/html in
             quoted-printable, multipart/alternative inside multipart/mixed,
             small base64 attachments, an attached message/rfc822.

    make_messages.py --download MB FILE

FILE         one message of about MB x 10^6 bytes: a quoted-printable text
             body (a 32nd of the size) and a random binary attachment in
             base64 making up the rest (76-character lines), so messages of
             any size have the same make-up; written directly rather than
             through email's generator, which takes long over 100 MB.
"""
import base64
import binascii
import os
import random
import sys
from email.message import EmailMessage
from email.policy import SMTP

rng = random.Random(20240612)
# email picks MIME boundaries from the module-level generator: seed it too.
random.seed(20240612)

WORDS = ("alpha beta gamma delta mail folder header body part line text "
         "caf\u00e9 na\u00efve r\u00e9sum\u00e9 stra\u00dfe").split()


def prose(n_words):
    lines, line = [], []
    for _ in range(n_words):
        line.append(rng.choice(WORDS))
        if len(line) == 12:
            lines.append(" ".join(line))
            line = []
    lines.append(" ".join(line))
    return "\n".join(lines) + "\n"


def head(msg, i):
    msg["From"] = f'"Sender {i}" <sender{i}@example.com>'
    msg["To"] = f"rcpt{i}@example.com, \"Other\" <other{i}@example.org>"
    msg["Subject"] = f"Benchmark message {i}"
    msg["Date"] = "Mon, 1 Jan 2024 00:00:00 +0000"
    msg["Message-ID"] = f"<bench{i}@example.com>"


def write(msg, path):
    # SMTP policy: CRLF line ends, as a message arrives from an IMAP server.
    with open(path, "wb") as f:
        f.write(msg.as_bytes(policy=SMTP))


def download_message(size_mb, path):
    size = int(float(size_mb) * 1_000_000)
    body = b""
    while len(body) < size // 32:
        body += prose(2000).encode()
    text = binascii.b2a_qp(body).replace(b"\n", b"\r\n")
    boundary = b"=_wf-download-bench_="
    top = ("From: \"Sender 0\" <sender0@example.com>\r\n"
           "To: rcpt0@example.com, \"Other\" <other0@example.org>\r\n"
           f"Subject: Download benchmark, {size_mb} MB\r\n"
           "Date: Mon, 1 Jan 2024 00:00:00 +0000\r\n"
           "Message-ID: <download-bench@example.com>\r\n"
           "MIME-Version: 1.0\r\n"
           f"Content-Type: multipart/mixed; boundary=\"{boundary.decode()}\"\r\n"
           "\r\n").encode()
    head_text = (b"--" + boundary + b"\r\nContent-Type: text/plain; charset=utf-8\r\n"
                 b"Content-Transfer-Encoding: quoted-printable\r\n\r\n")
    head_attachment = (b"\r\n--" + boundary + b"\r\nContent-Type: application/octet-stream; name=\"payload.bin\"\r\n"
                       b"Content-Transfer-Encoding: base64\r\n"
                       b"Content-Disposition: attachment; filename=\"payload.bin\"\r\n\r\n")
    end = b"\r\n--" + boundary + b"--\r\n"
    left = size - len(top) - len(head_text) - len(text) - len(head_attachment) - len(end)
    # 57 bytes become one 76-character line and its CRLF.
    payload = rng.randbytes(max(left, 78) * 57 // 78)
    encoded = base64.encodebytes(payload).replace(b"\n", b"\r\n").rstrip(b"\r\n")
    with open(path, "wb") as f:
        f.write(top + head_text + text + head_attachment)
        f.write(encoded)
        f.write(end)


if sys.argv[1] == "--download":
    download_message(sys.argv[2], sys.argv[3])
    sys.exit(0)

out = sys.argv[1]
os.makedirs(os.path.join(out, "folder"), exist_ok=True)
big = EmailMessage()
head(big, 0)
big.set_content(prose(200))
big.add_attachment(rng.randbytes(15_000_000), maintype="application",
                   subtype="octet-stream", filename="payload.bin")
write(big, os.path.join(out, "big.eml"))

for i in range(200):
    m = EmailMessage()
    head(m, i + 1)
    kind = i % 4
    m.set_content(prose(rng.randint(50, 2000)))
    if kind in (1, 3):
        html = "<html><body><p>" + prose(rng.randint(50, 1500)).replace("\n", "<br>\n") + "</p></body></html>\n"
        m.add_alternative(html, subtype="html", cte="quoted-printable")
    if kind >= 2:
        for k in range(rng.randint(1, 3)):
            m.add_attachment(rng.randbytes(rng.randint(1_000, 120_000)), maintype="application",
                             subtype="octet-stream", filename=f"att{i}_{k}.bin")
    if kind == 3:
        inner = EmailMessage()
        head(inner, 1000 + i)
        inner.set_content(prose(100))
        m.add_attachment(inner)
    write(m, os.path.join(out, "folder", f"msg{i:03d}.eml"))
