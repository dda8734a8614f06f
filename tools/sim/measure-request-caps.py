#!/usr/bin/env python3
"""How much a running vendrel-sim grows when a client sends it a huge request.

Starts the simulator, then sends the control port and two service listeners (plain HTTP
and HTTPS) a 256 MiB body and a 128 MiB header line, and reports the simulator's peak
resident size (VmHWM) before and after each. The listeners read at most 64 KiB of head and
1 MiB of body, so the growth stays far below the request's size.

    tools/sim/measure-request-caps.py build/tools/sim/vendrel-sim
"""
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM")


def settings(path):
    values = {}
    with open(path) as text:
        for line in text:
            line = line.strip()
            if line.startswith("# ControlPort="):
                values["ControlPort"] = line.split("=", 1)[1]
            elif line and not line.startswith("#"):
                name, value = line.split("=", 1)
                values[name] = value
    return values


def connect(port, ca):
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    if ca:
        context = ssl.create_default_context(cafile=ca)
        sock = context.wrap_socket(sock, server_hostname="localhost")
    return sock


def send_huge(port, ca, head, total):
    """Sends head, then filler up to `total` bytes; the bytes that went out and the answer's
    status line."""
    sock = connect(port, ca)
    sent = 0
    answer = b""
    piece = b"a" * MIB
    try:
        sock.sendall(head)
        sent = len(head)
        while sent < total:
            sock.sendall(piece)
            sent += len(piece)
    except (BrokenPipeError, ConnectionResetError, ssl.SSLError, socket.timeout, OSError):
        pass
    try:
        answer = sock.recv(200)
    except (ConnectionResetError, ssl.SSLError, socket.timeout, OSError):
        pass
    sock.close()
    status = answer.split(b"\r\n", 1)[0].decode(errors="replace") or "(connection closed)"
    return sent, status


def main():
    sim = sys.argv[1] if len(sys.argv) > 1 else "build/tools/sim/vendrel-sim"
    work = tempfile.mkdtemp()
    path = os.path.join(work, "sim.settings")
    ready = os.path.join(work, "sim.ready")
    process = subprocess.Popen([sim, "--settings-file", path, "--ready-file", ready, "--quiet", "--for", "300"])
    try:
        for _ in range(200):
            if os.path.exists(ready):
                break
            time.sleep(0.05)
        values = settings(path)
        ca = values["CaBundle"]
        targets = [
            ("control port", int(values["ControlPort"]), None, "/faults"),
            ("stream-key page (HTTP)", int(values["TwitchWebHost"].split(":")[1]), None, "/live/stream_key"),
            ("Twitch API (HTTPS)", int(values["TwitchApiHost"].split(":")[1]), ca, "/helix/channels"),
        ]
        print(f"{'listener':26} {'request':22} {'sent':>10} {'answer':34} {'peak before':>12} {'peak after':>11} {'growth':>8}")
        for name, port, cafile, target in targets:
            cases = [
                ("256 MiB body",
                 f"POST {target} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                 f"Content-Length: {256 * MIB}\r\n\r\n".encode(), 256 * MIB),
                ("128 MiB header line", f"GET {target} HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: ".encode(), 128 * MIB),
            ]
            for label, head, total in cases:
                before = peak_kib(process.pid)
                sent, status = send_huge(port, cafile, head, total)
                time.sleep(0.2)
                after = peak_kib(process.pid)
                print(f"{name:26} {label:22} {sent / MIB:8.1f}Mi {status:34} {before:9d} KiB {after:7d} KiB "
                      f"{after - before:5d} KiB")
    finally:
        process.terminate()
        process.wait()


if __name__ == "__main__":
    main()
