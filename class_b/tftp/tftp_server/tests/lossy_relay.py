#!/usr/bin/env python3
"""A lossy UDP relay for the TFTP engine's tests, on loopback only.

It stands between one client and the server: the client sends its request to --port, and the rest of
the transfer to the relay's second socket, which the relay presents as the server's transfer port. In
both directions a seeded share of datagrams is dropped, duplicated or held back behind the next one.
It prints "ready" once listening, and at its end (SIGTERM or --idle seconds without traffic) one line
of counts: "data <n> dropped <n> duplicated <n> reordered <n>".
"""
import argparse
import random
import select
import signal
import socket
import sys
import time

LOOPBACK = "127.0.0.1"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--server-port", type=int, required=True)
    parser.add_argument("--loss", type=float, default=0.0)
    parser.add_argument("--dup", type=float, default=0.0)
    parser.add_argument("--reorder", type=float, default=0.0)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--idle", type=float, default=30.0)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    request = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    request.bind((LOOPBACK, args.port))
    transfer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    transfer.bind((LOOPBACK, 0))
    upstream = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    upstream.bind((LOOPBACK, 0))
    for s in (request, transfer, upstream):
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 22)

    counts = {"data": 0, "dropped": 0, "duplicated": 0, "reordered": 0}
    held = {}
    state = {"client": None, "server": None, "running": True}

    def finish(*_):
        state["running"] = False

    signal.signal(signal.SIGTERM, finish)

    def deliver(direction, sock, data, to):
        pending = held.pop(direction, None)
        if rng.random() < args.loss:
            counts["dropped"] += 1
        elif pending is None and rng.random() < args.reorder:
            counts["reordered"] += 1
            held[direction] = (sock, data, to, time.monotonic())
            return
        else:
            sock.sendto(data, to)
            if rng.random() < args.dup:
                counts["duplicated"] += 1
                sock.sendto(data, to)
        if pending is not None:
            pending[0].sendto(pending[1], pending[2])

    print("ready", flush=True)
    last = time.monotonic()
    while state["running"]:
        try:
            readable, _, _ = select.select([request, transfer, upstream], [], [], 0.01)
        except InterruptedError:
            continue
        now = time.monotonic()
        for direction, pending in list(held.items()):
            if now - pending[3] > 0.02:
                del held[direction]
                pending[0].sendto(pending[1], pending[2])
        if not readable:
            if now - last > args.idle:
                break
            continue
        last = now
        for sock in readable:
            data, source = sock.recvfrom(70000)
            if sock is request:
                state["client"] = source
                deliver("up", upstream, data, (LOOPBACK, args.server_port))
            elif sock is transfer:
                state["client"] = source
                if state["server"] is not None:
                    deliver("up", upstream, data, state["server"])
            else:
                if state["client"] is None:
                    continue
                if source[1] == args.server_port:
                    request.sendto(data, state["client"])
                    continue
                state["server"] = source
                if len(data) >= 2 and data[0] == 0 and data[1] == 3:
                    counts["data"] += 1
                deliver("down", transfer, data, state["client"])
    print(" ".join("%s %d" % (k, counts[k]) for k in ("data", "dropped", "duplicated", "reordered")), flush=True)


if __name__ == "__main__":
    sys.exit(main())
