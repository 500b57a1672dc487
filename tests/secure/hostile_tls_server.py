#!/usr/bin/env python3
"""A scripted TLS server that misbehaves after a good handshake.

    hostile_tls_server.py -- COMMAND [ARGS...]

Serves one connection per case of CASES below on 127.0.0.1 with the Dovecot
fixture's good certificate ($WF_DOVECOT_DIR/tls), runs COMMAND with
WF_HOSTILE_TLS_PORT set and exits with its exit code. Each connection gets a
greeting through TLS, then what its case sends as raw bytes on the TCP
stream. Without a fixture COMMAND runs without the variable (its tests skip),
unless WF_REQUIRE_DOVECOT=1, which makes that a failure.
"""
import os
import socket
import ssl
import subprocess
import sys
import threading

# The order the client connects in (tests/secure/channel_test.cpp).
CASES = [
    # A record header that announces more than TLS allows, then silence.
    ("oversized", b"\x17\x03\x03\xff\xff" + b"x" * 100, "hold"),
    # A record cut short by a close.
    ("truncated", b"\x17\x03\x03\x01\x00" + b"x" * 20, "close"),
    # A record cut short, then silence.
    ("truncated-silent", b"\x17\x03\x03\x01\x00" + b"x" * 20, "hold"),
    # A whole record that does not decrypt.
    ("bad-record", b"\x17\x03\x03\x00\x40" + b"\x5a" * 64, "hold"),
    # close_notify right after the greeting: the orderly end.
    ("close-notify", b"", "close_notify"),
]


def serve(listener, stop):
    for _name, raw, after in CASES:
        try:
            conn, _ = listener.accept()
        except OSError:
            return
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        tls_dir = os.path.join(os.environ["WF_DOVECOT_DIR"], "tls")
        context.load_cert_chain(os.path.join(tls_dir, "good.pem"), os.path.join(tls_dir, "leaf.key"))
        try:
            tls = context.wrap_socket(conn, server_side=True)
            tls.sendall(b"* OK hostile server ready\r\n")
            if raw:
                # Straight onto the TCP stream, past the TLS layer.
                with socket.socket(fileno=os.dup(tls.fileno())) as stream:
                    stream.sendall(raw)
            if after == "close_notify":
                tls.unwrap().close()
            elif after == "close":
                tls.shutdown(socket.SHUT_RDWR)
                tls.close()
            else:
                tls.settimeout(10)
                try:
                    while tls.recv(4096):
                        pass
                except (OSError, ssl.SSLError):
                    pass
                tls.close()
        except (OSError, ssl.SSLError) as e:
            print(f"hostile_tls_server: {_name}: {e}", file=sys.stderr)
        if stop.is_set():
            return


def main():
    command = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    if not command:
        print(__doc__, file=sys.stderr)
        return 2
    env = dict(os.environ)
    thread = None
    stop = threading.Event()
    if not os.environ.get("WF_DOVECOT_DIR") and os.environ.get("WF_REQUIRE_DOVECOT") == "1":
        print("hostile_tls_server: no Dovecot fixture (WF_DOVECOT_DIR) for its certificate", file=sys.stderr)
        return 1
    if os.environ.get("WF_DOVECOT_DIR"):
        listener = socket.create_server(("127.0.0.1", 0))
        env["WF_HOSTILE_TLS_PORT"] = str(listener.getsockname()[1])
        thread = threading.Thread(target=serve, args=(listener, stop), daemon=True)
        thread.start()
    rc = subprocess.call(command, env=env)
    stop.set()
    return rc


if __name__ == "__main__":
    sys.exit(main())
