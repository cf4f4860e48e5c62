#!/usr/bin/env python3
"""Keeps a crowd of bad clients open against a service on loopback.

    crowd.py HOST PORT IDLE SLOW STATUS_FILE

IDLE sockets connect and never send anything; SLOW sockets (slowloris) send
their request head one byte at a time, a byte every 100 ms each, and never
finish it. A socket the service closes (or answers with 408) is opened again
at once, so that the crowd stays at its size. Every second STATUS_FILE gets
one line: "open N reopened M"; the first line appears once the whole crowd
is connected. Runs until killed.
"""

import resource
import selectors
import socket
import sys
import time

HEAD = (b"GET /json.svc/search?AppId=" + b"A" * 40
        + b"&PublicationID=109320040&StartIdx=1&EndIdx=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: "
        + b"p" * 16000)
BYTE_INTERVAL = 0.1


def main():
    host, port, idle, slow, status_path = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = idle + slow + 64
    if soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(wanted, soft)), hard))

    selector = selectors.DefaultSelector()
    slow_sent = {}  # socket -> bytes of HEAD sent
    reopened = 0

    def open_one(kind):
        s = socket.create_connection((host, port))
        s.setblocking(False)
        selector.register(s, selectors.EVENT_READ, kind)
        if kind == "slow":
            slow_sent[s] = 0
        return s

    for _ in range(idle):
        open_one("idle")
    for _ in range(slow):
        open_one("slow")

    def write_status():
        with open(status_path, "a") as f:
            f.write("open %d reopened %d\n" % (len(selector.get_map()), reopened))

    write_status()
    next_byte = time.monotonic() + BYTE_INTERVAL
    next_status = time.monotonic() + 1
    while True:
        timeout = max(0.0, min(next_byte, next_status) - time.monotonic())
        for key, _ in selector.select(timeout):
            s = key.fileobj
            try:
                data = s.recv(4096)
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                data = b""
            if data:
                continue  # a 408 or other refusal; the close follows
            kind = key.data
            selector.unregister(s)
            slow_sent.pop(s, None)
            s.close()
            reopened += 1
            open_one(kind)
        now = time.monotonic()
        if now >= next_byte:
            for s in list(slow_sent):
                position = slow_sent[s]
                if position >= len(HEAD):
                    continue
                try:
                    s.send(HEAD[position:position + 1])
                    slow_sent[s] = position + 1
                except (BlockingIOError, InterruptedError):
                    pass
                except OSError:
                    pass  # closed: the selector sees it
            next_byte = now + BYTE_INTERVAL
        if now >= next_status:
            write_status()
            next_status = now + 1


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
