#!/usr/bin/env python3
"""Writes the extraction benchmark inputs into a directory (bench/extract.sh
calls it), built only with the standard library and a fixed seed so every
run, and every peer, sees the same bytes.

big.eml      one message: a short text part and a ~15 MB random binary
             attachment in base64 (about 20 MB of message text).
folder/      200 mixed multipart messages: text/plain, text/html in
             quoted-printable, multipart/alternative inside multipart/mixed,
             small base64 attachments, an attached message/rfc822.
"""
import os
import random
import sys
from email.message import EmailMessage
from email.policy import SMTP

out = sys.argv[1]
rng = random.Random(20240612)
# email picks MIME boundaries from the module-level generator: seed it too.
random.seed(20240612)
os.makedirs(os.path.join(out, "folder"), exist_ok=True)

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
