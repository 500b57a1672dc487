#!/usr/bin/env python3
"""Writes the benchmark inputs into a directory (bench/decoders.sh calls it).

payload.bin   15 MB of random bytes, and base64.txt: it in base64, lines of
              76 characters with CR LF (20.3 MB), as a mail attachment is.
qp.txt        20 MB of quoted-printable: Latin-1 text with about one
              8-bit letter in thirty, soft line breaks at 76 characters.
subjects.txt  encoded-word header values: the encoded Subject, From and
              To values of the shared message corpus when it is there,
              and generated ones in the common shapes (one Q word, one B
              word, several words, plain text).
"""
import base64
import os
import binascii
import random
import sys

out = sys.argv[1]
corpus = sys.argv[2] if len(sys.argv) > 2 else ""
os.makedirs(out, exist_ok=True)
rng = random.Random(20240611)

payload = rng.randbytes(15_000_000)
with open(os.path.join(out, "payload.bin"), "wb") as f:
    f.write(payload)
encoded = base64.b64encode(payload)
with open(os.path.join(out, "base64.txt"), "wb") as f:
    for i in range(0, len(encoded), 76):
        f.write(encoded[i:i + 76] + b"\r\n")

words = [w.encode() for w in "the of and to in is that for it as was with be by on not he this are or his from at which but have an they you were her she there".split()]
accented = [w.encode("latin-1") for w in ["café", "naïve", "Müller", "Straße", "déjà", "über", "señor", "façade"]]
text = bytearray()
while len(text) < 19_300_000:
    line = bytearray()
    while len(line) < 60:
        line += (accented[rng.randrange(len(accented))] if rng.randrange(12) == 0 else words[rng.randrange(len(words))]) + b" "
    text += bytes(line).rstrip() + b"\r\n"
qp = binascii.b2a_qp(bytes(text)).replace(b"\n", b"\r\n").replace(b"\r\r\n", b"\r\n")
with open(os.path.join(out, "qp.txt"), "wb") as f:
    # Trimmed to 20 MB at a line end.
    cut = qp.rfind(b"\r\n", 0, 20_000_000) + 2
    f.write(qp[:cut])

values = []
if corpus and os.path.isdir(corpus):
    for name in sorted(os.listdir(corpus)):
        data = open(os.path.join(corpus, name), "rb").read()
        head = data.split(b"\r\n\r\n", 1)[0]
        for line in head.replace(b"\r\n ", b" ").replace(b"\r\n\t", b" ").split(b"\r\n"):
            key, _, value = line.partition(b":")
            if key.lower() in (b"subject", b"from", b"to") and b"=?" in value and len(value) < 1000:
                values.append(value.strip())
for i in range(2000):
    kind = i % 4
    text = b" ".join(words[rng.randrange(len(words))] for _ in range(6))
    if kind == 0:
        values.append(b"=?iso-8859-1?Q?" + text.replace(b" ", b"_") + b"_caf=E9?=")
    elif kind == 1:
        values.append(b"=?utf-8?B?" + base64.b64encode(text + " café".encode()) + b"?=")
    elif kind == 2:
        values.append(b"Re: =?iso-8859-1?Q?R=E9union?= " + text + b" =?utf-8?Q?fin?=")
    else:
        values.append(b"Re: " + text)
with open(os.path.join(out, "subjects.txt"), "wb") as f:
    f.write(b"\n".join(values) + b"\n")
with open(os.path.join(out, "subjects-q.txt"), "wb") as f:
    f.write(b"\n".join(v for v in values if b"?B?" not in v.upper()) + b"\n")
with open(os.path.join(out, "subjects-b.txt"), "wb") as f:
    f.write(b"\n".join(v for v in values if b"?B?" in v.upper()) + b"\n")
