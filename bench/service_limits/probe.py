#!/usr/bin/env python3
"""Slow and flooding clients against a running kestrelle-serve, on loopback.

  probe.py PORT PID slow      40 clients each send one header line a second
                              for DURATION seconds, while another client asks
                              GET /api/config every 0.25 s; prints the latency
                              of those requests
  probe.py PORT PID flood     one connection sends header lines as fast as it
                              can for DURATION seconds (a new connection each
                              time the service closes one); prints the
                              service's resident memory before, at its peak
                              and after

PID is the service's process id (for its memory). DURATION: environment
variable, default 8.
"""
import os
import socket
import statistics
import sys
import threading
import time

PORT = int(sys.argv[1])
PID = int(sys.argv[2])
MODE = sys.argv[3]
DURATION = float(os.environ.get("DURATION", "8"))
CLIENTS = int(os.environ.get("CLIENTS", "40"))
HOST = "127.0.0.1:%d" % PORT


def rss_kib():
    with open("/proc/%d/status" % PID) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def get_config_latency():
    start = time.monotonic()
    with socket.create_connection(("127.0.0.1", PORT), timeout=30) as s:
        s.sendall(b"GET /api/config HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n" % HOST.encode())
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    if not data.startswith(b"HTTP/1.1 200"):
        raise RuntimeError("unexpected reply: %r" % data[:80])
    return time.monotonic() - start


def slow():
    stop = time.monotonic() + DURATION
    stats = {"closed": 0}

    def trickle():
        while time.monotonic() < stop:
            try:
                with socket.create_connection(("127.0.0.1", PORT), timeout=10) as s:
                    s.sendall(b"GET /api/config HTTP/1.1\r\nHost: %s\r\n" % HOST.encode())
                    n = 0
                    while time.monotonic() < stop:
                        time.sleep(1)
                        s.sendall(b"X-Slow-%d: 1\r\n" % n)
                        n += 1
            except OSError:
                stats["closed"] += 1  # the service closed it; open another

    threads = [threading.Thread(target=trickle, daemon=True) for _ in range(CLIENTS)]
    for t in threads:
        t.start()
    time.sleep(1.5)  # every slow client has its connection
    latencies = []
    while time.monotonic() < stop:
        latencies.append(get_config_latency())
        time.sleep(0.25)
    for t in threads:
        t.join(timeout=15)
    ms = sorted(x * 1000 for x in latencies)
    print("slow clients: %d, each one header line a second for %.0f s; "
          "slow connections closed by the service: %d" % (CLIENTS, DURATION, stats["closed"]))
    print("GET /api/config meanwhile: %d requests, median %.1f ms, max %.1f ms"
          % (len(ms), statistics.median(ms), ms[-1]))


def flood():
    before = rss_kib()
    stop = time.monotonic() + DURATION
    peak = [before]
    sent = [0]
    connections = [0]

    def watch():
        while time.monotonic() < stop + 0.5:
            peak[0] = max(peak[0], rss_kib())
            time.sleep(0.02)

    watcher = threading.Thread(target=watch, daemon=True)
    watcher.start()
    line = b"X-Flood: " + b"a" * 100 + b"\r\n"
    block = line * 64
    while time.monotonic() < stop:
        try:
            with socket.create_connection(("127.0.0.1", PORT), timeout=2) as s:
                connections[0] += 1
                s.sendall(b"GET /api/config HTTP/1.1\r\nHost: %s\r\n" % HOST.encode())
                while time.monotonic() < stop:
                    s.sendall(block)
                    sent[0] += len(block)
        except OSError:
            pass
    watcher.join()
    time.sleep(1)
    after = rss_kib()
    latency = get_config_latency() * 1000
    print("header flood: %.0f s, %.1f MiB of header lines sent over %d connections"
          % (DURATION, sent[0] / 1048576, connections[0]))
    print("service memory (VmRSS): before %.1f MiB, peak %.1f MiB (+%.1f), after %.1f MiB; "
          "GET /api/config afterwards %.1f ms"
          % (before / 1024, peak[0] / 1024, (peak[0] - before) / 1024, after / 1024, latency))


{"slow": slow, "flood": flood}[MODE]()
