#!/usr/bin/env python3
"""A game-server stand-in for the TCP tests, on loopback.

Frames both ways: a 2-byte big-endian body length, then the body. Frames from the client:
  b"E" + data   echoed back as one frame with the same body
  b"C" + JSON   a command: {"raw": HEX, "repeat": K, "big": B, "chunk": N, "gap": SECONDS,
                "then": "stay" | "close" | "reset"}
                writes a frame with a B-byte body of the letters a to z over and over (when
                B is given), then the raw bytes K times (default 1), N bytes per write with a
                pause of SECONDS after each (N 0: all in one write), then keeps the
                connection, closes it (FIN), or resets it (RST).
Prints the port as the first line of stdout, then a line per connection event:
"accept N", "eof N" (the client closed), "reset N", "done N" (closed by a command).
Exits when stdin closes, so it never outlives the test that started it.
"""
import argparse
import asyncio
import json
import socket
import struct
import sys


class Peer:
    def __init__(self):
        self.connections = 0

    async def handle(self, reader, writer):
        self.connections += 1
        number = self.connections
        sock = writer.get_extra_info("socket")
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        say(f"accept {number}")
        try:
            while True:
                head = await reader.readexactly(2)
                (length,) = struct.unpack(">H", head)
                body = await reader.readexactly(length)
                if body[:1] == b"E":
                    writer.write(head + body)
                    await writer.drain()
                elif body[:1] == b"C":
                    if await self.run(json.loads(body[1:]), writer, sock):
                        say(f"done {number}")
                        return
        except asyncio.IncompleteReadError:
            say(f"eof {number}")
        except ConnectionError:
            say(f"reset {number}")
        finally:
            writer.close()

    async def run(self, command, writer, sock):
        data = bytes.fromhex(command.get("raw", "")) * int(command.get("repeat", 1))
        if "big" in command:
            size = int(command["big"])
            body = bytes(ord("a") + i % 26 for i in range(size))
            data = struct.pack(">H", size) + body + data
        chunk = int(command.get("chunk", 0))
        gap = float(command.get("gap", 0))
        if chunk <= 0:
            chunk = max(len(data), 1)
        for start in range(0, len(data), chunk):
            writer.write(data[start:start + chunk])
            await writer.drain()
            if gap > 0:
                await asyncio.sleep(gap)
        then = command.get("then", "stay")
        if then == "close":
            writer.close()
            await writer.wait_closed()
            return True
        if then == "reset":
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            writer.transport.abort()
            return True
        return False


def say(line):
    print(line, flush=True)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1", choices=["127.0.0.1", "::1"])
    args = parser.parse_args()
    peer = Peer()
    server = await asyncio.start_server(peer.handle, args.host, 0)
    say(server.sockets[0].getsockname()[1])
    loop = asyncio.get_running_loop()
    stdin_closed = loop.create_future()

    def on_stdin():
        if not sys.stdin.buffer.read1(4096):
            loop.remove_reader(sys.stdin.fileno())
            stdin_closed.set_result(None)

    loop.add_reader(sys.stdin.fileno(), on_stdin)
    async with server:
        await stdin_closed


if __name__ == "__main__":
    asyncio.run(main())
