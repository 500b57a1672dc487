#!/usr/bin/env python3
"""Writes the extraction, envelope and download benchmark inputs, built only
with the standard library and fixed seeds so every run, and every peer, sees the
same bytes.

    make_messages.py OUT                 (bench/extract.sh)
big.eml      one message: a short text part and a ~15 MB random binary
             attachment in base64 (about 20 MB of message text).
folder/      200 mixed multipart messages: text/plain, text/html in
             quoted-printable, multipart/alternative inside multipart/mixed,
             small base64 attachments, an attached message/rfc822.
realistic/   200 messages of the realistic mailbox (below).

    make_messages.py --mailbox N OUT     (bench/imap_fetch.sh)
OUT/b/       the realistic mailbox: N messages that look like real mail.
             Subjects and display names carry RFC 2047 words, base64 and
             quoted-printable, in UTF-8, ISO-8859-1, ISO-2022-JP and
             Shift_JIS (long ones split into several words, folded), 1-5
             To and up to 3 Cc addresses, some Reply-To; bodies are plain,
             alternative, mixed with attachments, related inside
             alternative inside mixed, and attached messages that are
             multiparts themselves.
OUT/q/       the same messages with every base64 word written as a
             quoted-printable word of the same bytes: the decoded envelopes
             are identical, only the B words are gone.
OUT/b-values.txt, OUT/q-values.txt
             the encoded header values of the mailbox (Subject, and the
             display names of From, To, Cc, Reply-To), one a line, as
             mime_bench header reads them, in both forms.

    make_messages.py --download MB FILE  (bench/download.sh)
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

WORDS = ("alpha beta gamma delta mail folder header body part line text "
         "caf\u00e9 na\u00efve r\u00e9sum\u00e9 stra\u00dfe").split()


class Prose:
    def __init__(self, rng):
        self.rng = rng

    def __call__(self, n_words):
        lines, line = [], []
        for _ in range(n_words):
            line.append(self.rng.choice(WORDS))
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


def write(data, path):
    with open(path, "wb") as f:
        f.write(data)


def as_bytes(msg):
    # SMTP policy: CRLF line ends, as a message arrives from an IMAP server.
    return msg.as_bytes(policy=SMTP)


# ---------------------------------------------------------------------------
# The realistic mailbox.

# Texts by the character sets they are sent in. Japanese goes as ISO-2022-JP
# or Shift_JIS (both hold these characters), the rest as UTF-8 or Latin-1.
ENGLISH = ("Re: Quarterly figures for the northern region", "Meeting notes, Tuesday",
           "Invoice 2024-0113 attached", "Fwd: travel plans for the conference",
           "Your order has shipped", "Lunch?", "Build failed on main",
           "Draft of the annual report, please review before Friday")
LATIN1 = ("R\u00e9union du comit\u00e9 \u00e0 14h", "Caf\u00e9 et croissants demain matin",
          "Gr\u00fc\u00dfe aus M\u00fcnchen", "Stra\u00dfenfest am Samstag",
          "Se\u00f1or Mu\u00f1oz: presupuesto a\u00f1o fiscal", "D\u00e9j\u00e0 vu: le r\u00e9sum\u00e9 final",
          "\u00c5rsm\u00f8te i Troms\u00f8", "Na\u00efve question about the fa\u00e7ade")
JAPANESE = ("\u4f1a\u8b70\u306e\u8b70\u4e8b\u9332", "\u898b\u7a4d\u66f8\u3092\u9001\u4ed8\u3057\u307e\u3059",
            "\u3010\u91cd\u8981\u3011\u30b7\u30b9\u30c6\u30e0\u30e1\u30f3\u30c6\u30ca\u30f3\u30b9\u306e\u304a\u77e5\u3089\u305b",
            "\u6765\u9031\u306e\u51fa\u5f35\u306b\u3064\u3044\u3066", "\u30c6\u30b9\u30c8",
            "\u8acb\u6c42\u66f8\uff082024\u5e741\u6708\u5206\uff09")
UNICODE = ("\u041e\u0442\u0447\u0451\u0442 \u0437\u0430 \u043a\u0432\u0430\u0440\u0442\u0430\u043b",
           "\u5b63\u5ea6\u62a5\u544a \u2014 \u8bf7\u5ba1\u9605", "\u03a3\u03c5\u03bd\u03ac\u03bd\u03c4\u03b7\u03c3\u03b7 \u03b1\u03cd\u03c1\u03b9\u03bf",
           "Party \U0001F389 on Friday", "Caf\u00e9 \u2615 und Kuchen", "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd")
FIRST = ("Anna", "Bob", "Chlo\u00e9", "Dieter", "\u00c9lodie", "Fran\u00e7ois", "G\u00fcnther",
         "Hiroshi", "In\u00e8s", "J\u00f6rg", "Kenji", "Ma\u00eblle", "Ren\u00e9e", "S\u00f8ren")
LAST = ("M\u00fcller", "Dupont", "Garc\u00eda", "Smith", "\u00d8stergaard", "Lef\u00e8vre",
        "Nakamura", "Brown", "Wei\u00df", "Jensen")
JA_NAMES = ("\u5c71\u7530 \u592a\u90ce", "\u9234\u6728 \u82b1\u5b50", "\u4f50\u85e4 \u5065",
            "\u7530\u4e2d \u7f8e\u54b2", "\u4f0a\u85e4 \u7ffc")
UNI_NAMES = ("\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432", "\u674e\u534e",
             "\u039d\u03af\u03ba\u03bf\u03c2 \u03a0\u03b1\u03c0\u03b1\u03b4\u03cc\u03c0\u03bf\u03c5\u03bb\u03bf\u03c2")


def q_word(charset, data):
    """One RFC 2047 Q word of the bytes."""
    out = []
    for b in data:
        c = chr(b)
        if c == " ":
            out.append("_")
        elif c.isascii() and (c.isalnum() or c in "!*+-/"):
            out.append(c)
        else:
            out.append("=%02X" % b)
    return "=?%s?Q?%s?=" % (charset, "".join(out))


def b_word(charset, data):
    return "=?%s?B?%s?=" % (charset, base64.b64encode(data).decode())


def encoded_words(text, charset, letter, chunk):
    """text as encoded words of at most chunk characters each (a mailer's
    split of a long text: every word decodes on its own, so a stateful
    charset's word ends in its reset sequence)."""
    words = []
    for k in range(0, len(text), chunk):
        data = text[k:k + chunk].encode(charset)
        words.append(b_word(charset, data) if letter == "B" else q_word(charset, data))
    return words


class Encoder:
    """Makes header values with encoded words, and records each word in both
    forms: the B form (the mailbox) and, for every B word, the Q word of the
    same bytes (the mailbox without base64 words)."""

    def __init__(self, rng):
        self.rng = rng

    def text(self, text, charset, letter):
        """(b_form, q_form) of the text encoded."""
        chunk = 12 if charset in ("iso-2022-jp", "shift_jis") else 30
        b = encoded_words(text, charset, letter, chunk)
        q = encoded_words(text, charset, "Q", chunk)
        # Folded between words, as mailers write a long value.
        return "\r\n ".join(b), "\r\n ".join(q)

    def pick(self, pools_weights):
        r = self.rng.random()
        for pool, charset, letter, weight in pools_weights:
            if r < weight:
                return self.rng.choice(pool), charset, letter
            r -= weight
        return None

    def subject(self):
        choice = self.pick([
            (UNICODE, "UTF-8", "B", 0.13), (JAPANESE, "ISO-2022-JP", "B", 0.08),
            (JAPANESE, "Shift_JIS", "B", 0.04), (LATIN1, "ISO-8859-1", "B", 0.05),
            (LATIN1, "UTF-8", "B", 0.08), (LATIN1, "ISO-8859-1", "Q", 0.14),
            (UNICODE, "utf-8", "Q", 0.06)])
        if choice is None:
            text = self.rng.choice(ENGLISH)
            return text, text
        text, charset, letter = choice
        prefix = self.rng.choice(("", "", "Re: ", "Fwd: "))
        b, q = self.text(text, charset.lower(), letter)
        return prefix + b, prefix + q

    def name(self):
        """(b_form, q_form) of a display name, "" for a bare address."""
        r = self.rng.random()
        if r < 0.12:
            return "", ""
        choice = self.pick([
            ([f + " " + l for f in FIRST for l in LAST], "UTF-8", "B", 0.12),
            (JA_NAMES, "ISO-2022-JP", "B", 0.05), (UNI_NAMES, "UTF-8", "B", 0.04),
            ([f + " " + l for f in FIRST for l in LAST], "ISO-8859-1", "Q", 0.14)])
        if choice is None:
            name = '"%s %s"' % (self.rng.choice(("Alice", "Bob", "Carol", "Dave", "Erin")),
                                self.rng.choice(("Smith", "Jones", "Taylor", "Brown")))
            return name, name
        text, charset, letter = choice
        b, q = self.text(text, charset.lower(), letter)
        return b, q


def address_list(enc, count, domain):
    b, q = [], []
    for _ in range(count):
        local = "user%d" % enc.rng.randrange(100000)
        nb, nq = enc.name()
        if nb:
            b.append("%s <%s@%s>" % (nb, local, domain))
            q.append("%s <%s@%s>" % (nq, local, domain))
        else:
            b.append("%s@%s" % (local, domain))
            q.append("%s@%s" % (local, domain))
    return ",\r\n ".join(b), ",\r\n ".join(q)


def realistic_body(rng, prose, i):
    """The MIME body of message i: one of the shapes real mail takes."""
    kind = i % 10
    text = prose(rng.randint(20, 250))
    if kind < 3:  # plain text
        m = EmailMessage()
        m.set_content(text)
        return m
    if kind < 6:  # text and HTML
        m = EmailMessage()
        m.set_content(text)
        m.add_alternative("<html><body><p>" + text.replace("\n", "<br>\n") + "</p></body></html>\n",
                          subtype="html", cte="quoted-printable")
        return m
    if kind < 8:  # alternative inside mixed, with attachments
        m = EmailMessage()
        m.set_content(text)
        m.add_alternative("<p>" + text + "</p>\n", subtype="html")
        for k in range(rng.randint(1, 2)):
            m.add_attachment(rng.randbytes(rng.randint(500, 6000)), maintype="application",
                             subtype="pdf", filename=f"report{i}_{k}.pdf")
        return m
    if kind == 8:  # related inside alternative inside mixed
        m = EmailMessage()
        m.set_content(text)
        m.add_alternative('<p>' + text + '</p><img src="cid:logo%d@example.com">\n' % i, subtype="html")
        html = m.get_payload()[1]
        html.add_related(rng.randbytes(rng.randint(300, 3000)), maintype="image", subtype="png",
                         cid="<logo%d@example.com>" % i)
        m.add_attachment(prose(40).encode(), maintype="text", subtype="csv", filename=f"data{i}.csv")
        return m
    # an attached message, itself text and HTML with an attachment
    inner = EmailMessage()
    inner["From"] = "Forwarded Sender <fwd%d@example.net>" % i
    inner["Subject"] = "=?utf-8?B?%s?=" % base64.b64encode("Original: caf\u00e9".encode()).decode()
    inner["Date"] = "Sun, 31 Dec 2023 23:59:00 +0100"
    inner.set_content(prose(60))
    inner.add_alternative("<p>" + prose(60) + "</p>\n", subtype="html")
    inner.add_attachment(rng.randbytes(rng.randint(200, 2000)), maintype="application",
                         subtype="octet-stream", filename="inner.bin")
    m = EmailMessage()
    m.set_content(text)
    m.add_attachment(inner)
    return m


def realistic_mailbox(count, seed=20250104):
    """[(b_bytes, q_bytes)] of count messages, and the header values
    [(b_value, q_value)]; the same for every call with the same seed."""
    rng = random.Random(seed)
    random.seed(seed)  # email's MIME boundaries come from the module's generator
    prose = Prose(rng)
    enc = Encoder(rng)
    messages, values = [], []
    for i in range(count):
        fb, fq = enc.name()
        from_local = "sender%d" % rng.randrange(5000)
        heads_b, heads_q = [], []
        if fb:
            heads_b.append("From: %s <%s@example.com>" % (fb, from_local))
            heads_q.append("From: %s <%s@example.com>" % (fq, from_local))
            values.append((fb, fq))
        else:
            heads_b.append("From: %s@example.com" % from_local)
            heads_q.append("From: %s@example.com" % from_local)
        tb, tq = address_list(enc, rng.randint(1, 5), "example.org")
        heads_b.append("To: " + tb)
        heads_q.append("To: " + tq)
        if rng.random() < 0.4:
            cb, cq = address_list(enc, rng.randint(1, 3), "example.net")
            heads_b.append("Cc: " + cb)
            heads_q.append("Cc: " + cq)
        if rng.random() < 0.1:
            rb, rq = enc.name()
            heads_b.append("Reply-To: %s <list@example.com>" % rb)
            heads_q.append("Reply-To: %s <list@example.com>" % rq)
        sb, sq = enc.subject()
        heads_b.append("Subject: " + sb)
        heads_q.append("Subject: " + sq)
        values.append((sb, sq))
        for line_b, line_q in zip(heads_b[1:], heads_q[1:]):
            if line_b.startswith(("To:", "Cc:")):
                for entry_b, entry_q in zip(line_b[4:].split(",\r\n "), line_q[4:].split(",\r\n ")):
                    if "<" in entry_b:
                        values.append((entry_b.split(" <")[0], entry_q.split(" <")[0]))
        common = ["Date: %s, %02d Mar 2025 %02d:%02d:%02d +0100" % (
                      ("Mon", "Tue", "Wed", "Thu", "Fri")[i % 5], 1 + i % 28, 8 + i % 10,
                      (i // 60) % 60, i % 60),
                  "Message-ID: <real-%d.%d@mail.example.com>" % (i, rng.randrange(10 ** 9))]
        body = as_bytes(realistic_body(rng, prose, i))
        messages.append((("\r\n".join(heads_b + common) + "\r\n").encode() + body,
                         ("\r\n".join(heads_q + common) + "\r\n").encode() + body))
    # Values one a line: the folds become spaces.
    values = [(b.replace("\r\n ", " "), q.replace("\r\n ", " ")) for b, q in values]
    return messages, values


def write_mailbox(count, out):
    messages, values = realistic_mailbox(count)
    for form in ("b", "q"):
        os.makedirs(os.path.join(out, form), exist_ok=True)
    for i, (b, q) in enumerate(messages):
        write(b, os.path.join(out, "b", "%05d.eml" % i))
        write(q, os.path.join(out, "q", "%05d.eml" % i))
    for k, form in enumerate(("b", "q")):
        with open(os.path.join(out, form + "-values.txt"), "w", encoding="ascii", newline="\n") as f:
            f.write("\n".join(v[k] for v in values if "?B?" in v[0].upper()) + "\n")


def write_extraction_inputs(out):
    rng = random.Random(20240612)
    # email picks MIME boundaries from the module-level generator: seed it too.
    random.seed(20240612)
    prose = Prose(rng)
    os.makedirs(os.path.join(out, "folder"), exist_ok=True)

    big = EmailMessage()
    head(big, 0)
    big.set_content(prose(200))
    big.add_attachment(rng.randbytes(15_000_000), maintype="application",
                       subtype="octet-stream", filename="payload.bin")
    write(as_bytes(big), os.path.join(out, "big.eml"))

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
        write(as_bytes(m), os.path.join(out, "folder", f"msg{i:03d}.eml"))

    os.makedirs(os.path.join(out, "realistic"), exist_ok=True)
    messages, _ = realistic_mailbox(200)
    for i, (b, _q) in enumerate(messages):
        write(b, os.path.join(out, "realistic", f"real{i:03d}.eml"))


def download_message(size_mb, path):
    rng = random.Random(20240612)
    prose = Prose(rng)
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


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--mailbox":
        write_mailbox(int(sys.argv[2]), sys.argv[3])
    elif len(sys.argv) == 2:
        write_extraction_inputs(sys.argv[1])
    elif len(sys.argv) == 4 and sys.argv[1] == "--download":
        download_message(sys.argv[2], sys.argv[3])
    else:
        sys.exit("usage: make_messages.py OUT | make_messages.py --mailbox N OUT"
                 " | make_messages.py --download MB FILE")
