#!/usr/bin/env bash
# Captures the fuzz target's seeds: what a real Dovecot answers to the
# commands the engine sends, each response tagged 100, one file each.
#
#   tools/with-dovecot.sh fuzz/capture-imap-seeds.sh [OUT_DIR]
#
# OUT_DIR defaults to fuzz/corpus/imap_response. Reads only the first
# test user's mail (EXAMINE, never SELECT), so it changes nothing.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=${1:-$here/corpus/imap_response}
: "${WF_IMAP_HOST:?run under tools/with-dovecot.sh}"
mkdir -p "$out"
python3 - "$out" <<'PY'
import os, socket, sys

out = sys.argv[1]
host, port = os.environ["WF_IMAP_HOST"], int(os.environ["WF_IMAP_PORT"])
user, password = os.environ["WF_IMAP_USER"], os.environ["WF_IMAP_PASSWORD"]

def read_until_tag(sock, tag, buffer=b""):
    while True:
        at = 0
        while True:
            end = buffer.find(b"\r\n", at)
            if end < 0:
                break
            line = buffer[at:end]
            if line.startswith(tag + b" "):
                return buffer[:end + 2], buffer[end + 2:]
            # A literal's bytes are data, whatever they look like.
            if line.endswith(b"}") and b"{" in line:
                size = int(line[line.rindex(b"{") + 1:-1])
                while len(buffer) < end + 2 + size:
                    buffer += sock.recv(65536)
                at = end + 2 + size
                continue
            at = end + 2
        chunk = sock.recv(65536)
        if not chunk:
            return buffer, b""
        buffer += chunk

def session(setup):
    sock = socket.create_connection((host, port))
    greeting, rest = read_until_tag(sock, b"*")  # the greeting is the first "* " line
    for i, command in enumerate(setup):
        tag = b"s%d" % i
        sock.sendall(tag + b" " + command + b"\r\n")
        _, rest = read_until_tag(sock, tag, rest)
    return sock, greeting, rest

login = b'LOGIN "%s" "%s"' % (user.encode(), password.encode())
captures = [
    ("greeting-login", [], login, True),
    ("capability", [login], b"CAPABILITY", False),
    ("list-all", [login], b'LIST "" "*"', False),
    ("lsub-all", [login], b'LSUB "" "*"', False),
    ("list-space", [login], b'LIST "" "My*"', False),
    ("select-inbox", [login], b"select INBOX", False),
    ("examine-space", [login], b'EXAMINE "My Folder"', False),
    ("status-inbox", [login], b"STATUS INBOX (MESSAGES RECENT UIDNEXT UIDVALIDITY UNSEEN)", False),
    ("status-space", [login], b'STATUS "My Folder" (MESSAGES UNSEEN)', False),
    ("search-all", [login, b"EXAMINE INBOX"], b"SEARCH ALL", False),
    ("search-charset", [login, b"EXAMINE INBOX"], b"SEARCH CHARSET UTF-8 SUBJECT test", False),
    ("uid-search", [login, b"EXAMINE INBOX"], b"UID SEARCH FLAGGED", False),
    ("fetch-envelopes", [login, b"EXAMINE INBOX"], b"FETCH 1:* (UID ENVELOPE RFC822.SIZE INTERNALDATE FLAGS)", False),
    ("fetch-bodystructure", [login, b"EXAMINE INBOX"], b"FETCH 1:* BODYSTRUCTURE", False),
    ("fetch-body", [login, b"EXAMINE INBOX"], b"FETCH 1:* BODY", False),
    ("fetch-rfc822", [login, b"EXAMINE INBOX"], b"FETCH 2 RFC822", False),
    ("fetch-header", [login, b"EXAMINE INBOX"], b"FETCH 1:4 RFC822.HEADER", False),
    ("fetch-text", [login, b"EXAMINE INBOX"], b"FETCH 3 RFC822.TEXT", False),
    ("fetch-section", [login, b"EXAMINE INBOX"], b"UID FETCH 2 BODY[1]", False),
    ("fetch-fields", [login, b"EXAMINE INBOX"], b"FETCH 1:4 BODY.PEEK[HEADER.FIELDS (SUBJECT FROM)]", False),
    ("noop", [login, b"EXAMINE INBOX"], b"NOOP", False),
    ("no", [login], b"select \"No Such Box\"", False),
    ("bad", [login], b"FROBNICATE", False),
    ("append-refused", [login], b"APPEND \"No Such Box\" {6}", False),
    ("logout", [login], b"LOGOUT", False),
]
for name, setup, command, keep_greeting in captures:
    sock, greeting, rest = session(setup)
    sock.sendall(b"100 " + command + b"\r\n")
    response, _ = read_until_tag(sock, b"100", rest)
    with open(os.path.join(out, name), "wb") as f:
        f.write((greeting if keep_greeting else b"") + response)
    sock.close()
print("%d seeds in %s" % (len(captures), out))
PY
