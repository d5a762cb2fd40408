# The far end of a session tunnel where no helper build fits: run by the python3 bootstrap with
# the target host, target port and session token as arguments 1 to 3. Tunnel frames, one JSON
# object per line, come in on standard input and go out on standard output (the raw terminal);
# each channel is one TCP connection to the target.
import base64
import collections
import json
import os
import socket
import sys
import threading

VERSION = 1
READ_SIZE = 12288
CONNECT_TIMEOUT = 10
# Bytes a channel may hold back for a target that reads slowly; past it the channel is closed.
QUEUE_LIMIT = 4 << 20
QUEUE_LIMIT_MESSAGE = "channel closed: more than %d bytes waiting for the target" % QUEUE_LIMIT

host = sys.argv[1]
port = int(sys.argv[2])
token = sys.argv[3]

saved_tty = globals().get("CORVANE_ORIGINAL_TTY")
if saved_tty is None and os.isatty(0):
    import termios
    import tty

    saved_tty = termios.tcgetattr(0)
    tty.setraw(0)

output = sys.stdout.buffer
write_lock = threading.Lock()


def emit(kind, channel=None, data=None, message=None):
    frame = {"v": VERSION, "token": token, "type": kind}
    if channel is not None:
        frame["channel"] = channel
    if data is not None:
        frame["data"] = data
    if message is not None:
        frame["message"] = message
    line = (json.dumps(frame, separators=(",", ":"), ensure_ascii=True) + "\n").encode("ascii")
    with write_lock:
        output.write(line)
        output.flush()


class Channel:
    """One target connection: a sender thread writes what the input loop queues, so a target
    that stops reading holds up only its own channel; a pump thread relays what it sends."""

    def __init__(self, number, sock):
        self.number = number
        self.sock = sock
        self.changed = threading.Condition()
        self.blocks = collections.deque()
        self.queued = 0
        self.finishing = False
        self.aborted = False

    def queue(self, data):
        with self.changed:
            if self.aborted or self.finishing:
                return True
            if self.queued + len(data) > QUEUE_LIMIT:
                return False
            self.blocks.append(data)
            self.queued += len(data)
            self.changed.notify()
            return True

    def finish(self):
        """No more bytes come: what is queued is still written, then the socket is shut."""
        with self.changed:
            self.finishing = True
            self.changed.notify()
        try:
            self.sock.shutdown(socket.SHUT_RD)
        except OSError:
            pass

    def abort(self):
        with self.changed:
            self.aborted = True
            self.blocks.clear()
            self.changed.notify()
        close_socket(self.sock)

    def send_loop(self):
        while True:
            with self.changed:
                while not (self.aborted or self.finishing or self.blocks):
                    self.changed.wait()
                if self.aborted:
                    return
                if not self.blocks:
                    break
                block = self.blocks[0]
            try:
                self.sock.sendall(block)
            except OSError as error:
                if take(self.number, self) is not None:
                    emit("close", self.number, message=str(error))
                self.abort()
                return
            with self.changed:
                if self.blocks and self.blocks[0] is block:
                    self.blocks.popleft()
                    self.queued -= len(block)
        close_socket(self.sock)

    def pump_loop(self):
        try:
            while True:
                data = self.sock.recv(READ_SIZE)
                if not data:
                    break
                emit("data", self.number, base64.b64encode(data).decode("ascii"))
        except OSError as error:
            emit("close", self.number, message=str(error))
        if take(self.number, self) is not None:
            self.finish()
        emit("close", self.number)


channels = {}
channels_lock = threading.Lock()


def take(number, only=None):
    """Takes the channel out of the registry (only that channel object when given)."""
    with channels_lock:
        channel = channels.get(number)
        if channel is None or (only is not None and channel is not only):
            return None
        del channels[number]
        return channel


def close_socket(sock):
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    try:
        sock.close()
    except OSError:
        pass


def is_integer(value):
    return isinstance(value, int) and not isinstance(value, bool)


def open_channel(number):
    with channels_lock:
        if number in channels:
            return  # a second open of an open channel is refused; the first keeps working
    try:
        sock = socket.create_connection((host, port), timeout=CONNECT_TIMEOUT)
        sock.settimeout(None)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    except OSError as error:
        emit("open_failed", number, message=str(error))
        return
    channel = Channel(number, sock)
    with channels_lock:
        channels[number] = channel
    emit("opened", number)
    threading.Thread(target=channel.send_loop, daemon=True).start()
    threading.Thread(target=channel.pump_loop, daemon=True).start()


def write_channel(number, text):
    with channels_lock:
        channel = channels.get(number)
    if channel is None:
        return
    try:
        data = base64.b64decode(text, validate=True)
    except (ValueError, TypeError) as error:
        if take(number, channel) is not None:
            channel.abort()
            emit("close", number, message=str(error))
        return
    if not channel.queue(data) and take(number, channel) is not None:
        channel.abort()
        emit("close", number, message=QUEUE_LIMIT_MESSAGE)


def close_channel(number):
    channel = take(number)
    if channel is not None:
        channel.finish()


def serve():
    for line in sys.stdin.buffer:
        try:
            frame = json.loads(line.decode("utf-8"))
        except ValueError:
            continue
        if not isinstance(frame, dict) or not is_integer(frame.get("v")) or frame["v"] != VERSION:
            continue
        if frame.get("token") != token:
            continue
        kind = frame.get("type")
        channel = frame.get("channel")
        if kind == "shutdown":
            return
        if kind == "ping":
            emit("pong")
        elif kind == "open" and is_integer(channel):
            open_channel(channel)
        elif kind == "data" and is_integer(channel):
            write_channel(channel, frame.get("data"))
        elif kind == "close" and is_integer(channel):
            close_channel(channel)


def main():
    emit("ready")
    try:
        serve()
    finally:
        with channels_lock:
            remaining = list(channels.values())
            channels.clear()
        for channel in remaining:
            channel.finish()
        emit("stopped")
        if saved_tty is not None:
            import termios

            termios.tcsetattr(0, termios.TCSADRAIN, saved_tty)


main()
