#!/usr/bin/env python3
"""Black-box tests of the session tunnel helper: the built program with real pipes and real
TCP targets on 127.0.0.1.

    CORVANE_TUNNEL_HELPER=build/tunnel-helper/corvane-tunnel-linux-amd64 \
    CORVANE_TUNNEL_HELPER_ARM64=build/tunnel-helper/corvane-tunnel-linux-arm64 \
    python3 test_tunnel_helper.py [TestClass ...]
"""

import base64
import hashlib
import json
import os
import shutil
import socket
import struct
import subprocess
import threading
import time
import unittest

HELPER = os.environ.get("CORVANE_TUNNEL_HELPER", "")
HELPER_ARM64 = os.environ.get("CORVANE_TUNNEL_HELPER_ARM64", "")
TOKEN = "0123456789abcdef0123456789abcdef"
QUEUE_LIMIT = 4 << 20
LIMIT_MESSAGE = "channel closed: more than 4194304 bytes waiting for the target"
WAIT = 60  # seconds; generous for a loaded machine


def frame(type_, channel=None, data=None, token=TOKEN, v=1):
    obj = {"v": v, "token": token, "type": type_}
    if channel is not None:
        obj["channel"] = channel
    if data is not None:
        obj["data"] = base64.b64encode(data).decode()
    return (json.dumps(obj, separators=(",", ":")) + "\n").encode()


def line(type_, channel=None, token=TOKEN, message=None):
    """A frame exactly as the helper writes it (keys in order, nothing optional that is empty)."""
    text = '{"v":1,"token":"%s","type":"%s"' % (token, type_)
    if channel is not None:
        text += ',"channel":%d' % channel
    if message:
        text += ',"message":%s' % json.dumps(message)
    return text + "}\n"


class Server:
    """A TCP server on 127.0.0.1 with one thread per connection running `serve(conn)`."""

    def __init__(self, serve, backlog=64, rcvbuf=None):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if rcvbuf:
            self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(backlog)
        self.port = self.listener.getsockname()[1]
        self.serve = serve
        self.lock = threading.Condition()
        self.accepted = 0
        self.ended = 0
        self.connections = []
        self.closed = False
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                self.accepted += 1
                self.connections.append(conn)
                self.lock.notify_all()
            threading.Thread(target=self._run, args=(conn,), daemon=True).start()

    def _run(self, conn):
        try:
            self.serve(conn)
        except OSError:
            pass
        with self.lock:
            self.ended += 1
            self.lock.notify_all()

    def wait(self, predicate, timeout=WAIT):
        with self.lock:
            return self.lock.wait_for(lambda: predicate(self), timeout)

    def close(self):
        self.listener.close()
        for conn in self.connections:
            try:
                conn.close()
            except OSError:
                pass


def echo(conn):
    """Echoes until the peer ends its side, then ends its own."""
    while True:
        chunk = conn.recv(65536)
        if not chunk:
            break
        conn.sendall(chunk)
    conn.close()


def never_read(conn):
    """Accepts and then neither reads nor closes until the connection is torn down."""
    threading.Event().wait()


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class HangingPort:
    """A listener whose accept queue is full: further connects get no answer at all."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(0)
        self.port = self.listener.getsockname()[1]
        self.fill = []
        for _ in range(16):
            s = socket.socket()
            s.settimeout(0.5)
            self.fill.append(s)
            try:
                s.connect(("127.0.0.1", self.port))
            except socket.timeout:
                return
        raise RuntimeError("the accept queue never filled")

    def close(self):
        for s in self.fill:
            s.close()
        self.listener.close()


class Helper:
    """The helper program with its pipes; a thread reads its frames as they come."""

    def __init__(self, port, host="127.0.0.1", token=TOKEN, program=None, prefix=()):
        self.token = token
        self.proc = subprocess.Popen(
            list(prefix) + [program or HELPER, host, str(port), token],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.cond = threading.Condition()
        self.raw = bytearray()   # everything but the payloads of "data" frames
        self.events = []         # (type, channel, message) of every frame, in order
        self.received = {}       # channel -> bytes of its "data" frames
        self.largest = 0         # the largest payload of one "data" frame
        self.eof = False
        self.send_lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.stderr = b""
        self.stderr_reader = threading.Thread(target=self._read_stderr, daemon=True)
        self.stderr_reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            obj = json.loads(raw)
            with self.cond:
                if obj.get("type") == "data":
                    payload = base64.b64decode(obj["data"], validate=True)
                    self.largest = max(self.largest, len(payload))
                    self.received.setdefault(obj["channel"], bytearray()).extend(payload)
                else:
                    self.raw += raw
                self.events.append((obj["type"], obj.get("channel"), obj.get("message")))
                self.cond.notify_all()
        with self.cond:
            self.eof = True
            self.cond.notify_all()

    def _read_stderr(self):
        self.stderr = self.proc.stderr.read()

    def send(self, data):
        with self.send_lock:
            self.proc.stdin.write(data)
            self.proc.stdin.flush()

    def wait_for(self, predicate, timeout=WAIT):
        with self.cond:
            ok = self.cond.wait_for(lambda: predicate(self), timeout)
        if not ok:
            raise AssertionError("timed out; frames so far: %r" % (self.events[-20:],))

    def wait_event(self, type_, channel=None):
        self.wait_for(lambda h: any(e[0] == type_ and e[1] == channel for e in h.events))

    def wait_bytes(self, channel, count):
        self.wait_for(lambda h: len(h.received.get(channel, b"")) >= count)
        return bytes(self.received[channel])

    def barrier(self):
        """Returns once every frame sent before has been handled: ping answers in order."""
        with self.cond:
            pongs = sum(1 for e in self.events if e[0] == "pong")
        self.send(frame("ping"))
        self.wait_for(lambda h: sum(1 for e in h.events if e[0] == "pong") > pongs)

    def events_for(self, channel):
        with self.cond:
            return [e for e in self.events if e[1] == channel]

    def send_async(self, data):
        """Sends from a thread of its own, so that a helper that stops reading fails the test
        through a time-out instead of hanging it."""
        threading.Thread(target=self.send, args=(data,), daemon=True).start()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.reader.join(WAIT)
        self.stderr_reader.join(WAIT)
        for pipe in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                pipe.close()
            except OSError:
                pass  # stdin of a killed helper may hold unsent bytes

    def finish(self, shutdown=True, timeout=WAIT):
        if shutdown:
            self.send(frame("shutdown"))
        self.proc.stdin.close()
        status = self.proc.wait(timeout)
        self.reader.join(timeout)
        return status


def needed_libraries(path):
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=True).stdout
    return {l.split("[")[1].split("]")[0] for l in out.splitlines() if "(NEEDED)" in l}


def sanitizer_runtimes(path):
    return {lib for lib in needed_libraries(path) if lib.split(".")[0].endswith("san")}


def run_helper(args, stdin=b"", program=None, prefix=()):
    return subprocess.run(list(prefix) + [program or HELPER] + args, input=stdin, capture_output=True, timeout=WAIT)


class HelperCase(unittest.TestCase):
    def start(self, port, **kwargs):
        helper = Helper(port, **kwargs)
        self.addCleanup(helper.kill)
        return helper


class ArgumentTests(HelperCase):
    def test_each_failing_check_ends_with_status_2_and_its_message(self):
        cases = [
            ([], "expected target host, target port, and session token"),
            (["host", "80"], "expected target host, target port, and session token"),
            (["host", "80", TOKEN, "extra"], "expected target host, target port, and session token"),
            (["", "80", TOKEN], "target host is empty"),
            ([" \t ", "80", TOKEN], "target host is empty"),
            (["", "0", ""], "target host is empty"),  # checked in order: host first
            (["host", "0", TOKEN], "target port is invalid"),
            (["host", "65536", TOKEN], "target port is invalid"),
            (["host", "http", TOKEN], "target port is invalid"),
            (["host", "", TOKEN], "target port is invalid"),
            (["host", "-80", TOKEN], "target port is invalid"),
            (["host", "8 0", TOKEN], "target port is invalid"),
            (["host", "99999999999999999999", TOKEN], "target port is invalid"),
            (["host", "0x50", ""], "target port is invalid"),
            (["host", "80", ""], "session token is invalid"),
            (["host", "80", "a" * 129], "session token is invalid"),
            (["host", "80", "abc-def"], "session token is invalid"),
            (["host", "80", "abc\u00e9"], "session token is invalid"),
            (["host", "80", "abc def"], "session token is invalid"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = run_helper(args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr.decode(), message + "\n")
                self.assertEqual(result.stdout, b"")  # before "ready"

    def test_limits_of_the_accepted_values(self):
        for args in (["h", "1", "a"], ["h", "65535", "Z" * 128], ["h", "0080", "x9"], ["h", "+80", "A"]):
            with self.subTest(args=args):
                result = run_helper(args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.decode(), line("ready", token=args[2]) + line("stopped", token=args[2]))

    def test_trimmed_host_and_port_with_leading_zeros_reach_the_target(self):
        server = Server(echo)
        try:
            helper = self.start("00%d" % server.port, host="  127.0.0.1\t")
            helper.send(frame("open", 1) + frame("data", 1, b"through"))
            self.assertEqual(helper.wait_bytes(1, 7), b"through")
            self.assertEqual(helper.finish(), 0)
        finally:
            server.close()


class FrameTests(HelperCase):
    def test_input_that_ends_at_once_gives_exactly_ready_and_stopped(self):
        result = run_helper(["127.0.0.1", "9", TOKEN])
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.decode(), line("ready") + line("stopped"))
        self.assertEqual(result.stderr, b"")

    def test_ready_comes_before_any_input_is_read(self):
        helper = self.start(9)
        helper.wait_event("ready")
        self.assertEqual(helper.finish(), 0)
        self.assertEqual(helper.raw.decode(), line("ready") + line("stopped"))

    def test_shutdown_ends_the_run_without_reading_further(self):
        result = run_helper(["127.0.0.1", "9", TOKEN], frame("shutdown") + b"not json at all\n")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.decode(), line("ready") + line("stopped"))

    def test_undecodable_input_ends_with_status_1_and_no_stopped(self):
        cases = [
            b"hello world\n",
            b'{"v":"1","token":"%s","type":"ping"}\n' % TOKEN.encode(),
            b'{"v":1,"token":"%s","type":"open","channel":-1}\n' % TOKEN.encode(),
            b'{"v":1,"token":"%s","type":"open","channel":4294967296}\n' % TOKEN.encode(),
            b'{"v":1,"token":"%s","type":"open","channel":1.5}\n' % TOKEN.encode(),
            b'{"v":1,"token":7,"type":"ping"}\n',
            b'{"v":1,"token":"%s","type":["ping"]}\n' % TOKEN.encode(),
            b"[1,2]\n",
            b'"text"\n',
            b"42\n",
            b'{"v":1,"token":"%s","type":"ping"' % TOKEN.encode(),  # input ends inside the value
        ]
        for text in cases:
            with self.subTest(input=text):
                # A served frame first shows that the failure comes from the bad value itself.
                result = run_helper(["127.0.0.1", "9", TOKEN], frame("ping") + text)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout.decode(), line("ready") + line("pong"))
                stderr = result.stderr.decode()
                self.assertTrue(stderr.startswith("decode input frame: "), stderr)
                self.assertTrue(stderr.endswith("\n") and stderr.count("\n") == 1, stderr)

    def test_frame_without_line_feed_is_served_before_more_input_comes(self):
        helper = self.start(9)
        helper.send(frame("ping").rstrip(b"\n"))
        helper.wait_event("pong")
        helper.send(b'{"v":1,"token":"%s","type":"ping","channel":12' % TOKEN.encode())  # cut mid-frame
        helper.send(b"3}")
        helper.wait_for(lambda h: [e[0] for e in h.events].count("pong") == 2)
        self.assertEqual(helper.finish(), 0)

    def test_ping_is_answered_with_pong_without_channel(self):
        result = run_helper(["127.0.0.1", "9", TOKEN], frame("ping") + frame("ping", 5))
        self.assertEqual(result.stdout.decode(), line("ready") + line("pong") + line("pong") + line("stopped"))

    def test_frames_of_another_version_or_token_are_ignored(self):
        text = (frame("ping", v=2) + frame("ping", token="other") + frame("ping", token=TOKEN.upper())
                + frame("shutdown", token="other") + frame("ping"))
        result = run_helper(["127.0.0.1", "9", TOKEN], text)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout.decode(), line("ready") + line("pong") + line("stopped"))

    def test_accepted_layouts_of_the_input(self):
        t = TOKEN
        text = (
            ' {"type":"ping","token":"%s","v":1} ' % t        # any key order, blanks around
            + '{"v":1,"token":"%s","type":"ping","extra":{"a":[1,{"b":null}]}}' % t  # unknown keys
            + '{"v":1,"token":"%s","type":"ping","channel":null,"data":null}\r\n' % t  # null is absent
            + '\t{"v":1,\n"token":"%s",\n"type":"ping"}' % t  # one value over several lines
            + "null\n"                                          # a null value: no frame, ignored
            + '{"v":1,"token":"%s","type":"PING"}\n' % t       # types are exact
            + '{"v":1,"token":"%s","type":"open"}\n' % t       # open without channel: ignored
            + '{"v":1,"token":"%s","type":"data","data":"QQ=="}\n' % t
            + '{"v":1,"token":"%s","type":"nonsense","channel":3}\n' % t
        )
        result = run_helper(["127.0.0.1", "9", TOKEN], text.encode())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.decode(), line("ready") + line("pong") * 4 + line("stopped"))


class ChannelTests(HelperCase):
    def setUp(self):
        self.server = Server(echo)

    def tearDown(self):
        self.server.close()

    def test_echo_channel_and_close_from_the_application(self):
        helper = self.start(self.server.port)
        helper.send(frame("open", 1))
        helper.wait_event("opened", 1)
        helper.send(frame("data", 1, b"hello, target"))
        self.assertEqual(helper.wait_bytes(1, 13), b"hello, target")
        helper.send(frame("close", 1))
        # The target sees its connection end; no frame answers the close.
        self.assertTrue(self.server.wait(lambda s: s.ended == 1))
        helper.barrier()
        self.assertEqual([e[0] for e in helper.events_for(1)], ["opened", "data"])
        self.assertEqual(helper.finish(), 0)
        self.assertIn(line("opened", 1), helper.raw.decode())

    def test_closed_port_answers_open_failed_without_message(self):
        helper = self.start(closed_port())
        helper.send(frame("open", 7))
        helper.wait_event("open_failed", 7)
        self.assertEqual(helper.finish(), 0)
        self.assertEqual(helper.raw.decode(), line("ready") + line("open_failed", 7) + line("stopped"))

    def test_data_sent_with_open_reaches_the_target_in_order(self):
        helper = self.start(self.server.port)
        parts = [bytes([65 + i]) * (1000 + i) for i in range(20)]
        helper.send(frame("open", 3) + b"".join(frame("data", 3, p) for p in parts))
        expected = b"".join(parts)
        self.assertEqual(helper.wait_bytes(3, len(expected)), expected)
        self.assertEqual(helper.finish(), 0)

    def test_target_that_closes_gives_one_close_and_nothing_more(self):
        def greet(conn):
            conn.sendall(b"bye")
            conn.close()
        greeter = Server(greet)
        try:
            helper = self.start(greeter.port)
            helper.send(frame("open", 4))
            helper.wait_event("close", 4)
            helper.send(frame("data", 4, b"too late"))
            helper.barrier()
            self.assertEqual(helper.finish(), 0)
            self.assertEqual(helper.events_for(4), [("opened", 4, None), ("data", 4, None), ("close", 4, None)])
            self.assertEqual(bytes(helper.received[4]), b"bye")
        finally:
            greeter.close()

    def test_second_open_of_an_open_channel_is_dropped_quietly(self):
        helper = self.start(self.server.port)
        helper.send(frame("open", 1))
        helper.wait_event("opened", 1)
        helper.send(frame("open", 1))
        # The second connection is made and closed again.
        self.assertTrue(self.server.wait(lambda s: s.accepted == 2 and s.ended == 1))
        helper.send(frame("data", 1, b"still here"))
        self.assertEqual(helper.wait_bytes(1, 10), b"still here")
        self.assertEqual(helper.finish(), 0)
        self.assertEqual([e[0] for e in helper.events_for(1)].count("opened"), 1)

    def test_invalid_base64_closes_the_channel_with_one_close(self):
        for text in ("QUJD!", "QUJ", "QR==", "QUI=A===", "QUJ=", "Q===", " QUJD"):
            with self.subTest(data=text):
                helper = self.start(self.server.port)
                helper.send(frame("open", 2))
                helper.wait_event("opened", 2)
                helper.send(b'{"v":1,"token":"%s","type":"data","channel":2,"data":"%s"}\n'
                            % (TOKEN.encode(), text.encode()))
                helper.wait_event("close", 2)
                helper.barrier()
                self.assertEqual(helper.finish(), 0)
                self.assertEqual([e[0] for e in helper.events_for(2)], ["opened", "close"])

    def test_escaped_slashes_in_base64_as_the_application_writes_them(self):
        helper = self.start(self.server.port)
        helper.send(frame("open", 2))
        # "////+w==" is ff ff ff fb; the application writes each slash as \/.
        helper.send(b'{"v":1,"token":"%s","type":"data","channel":2,"data":"\\/\\/\\/\\/+w=="}\n' % TOKEN.encode())
        self.assertEqual(helper.wait_bytes(2, 4), b"\xff\xff\xff\xfb")
        self.assertEqual(helper.finish(), 0)

    def test_line_breaks_inside_base64_are_skipped(self):
        helper = self.start(self.server.port)
        helper.send(frame("open", 2))
        helper.send(b'{"v":1,"token":"%s","type":"data","channel":2,"data":"QUJD\\r\\nREVG"}\n' % TOKEN.encode())
        self.assertEqual(helper.wait_bytes(2, 6), b"ABCDEF")
        self.assertEqual(helper.finish(), 0)

    def test_many_channels_at_once(self):
        count = 64
        helper = self.start(self.server.port)
        payloads = {ch: os.urandom(5000 + ch * 37) for ch in range(1, count + 1)}
        helper.send(b"".join(frame("open", ch) for ch in payloads))
        helper.send(b"".join(frame("data", ch, p) for ch, p in payloads.items()))
        for ch, p in payloads.items():
            self.assertEqual(helper.wait_bytes(ch, len(p)), p, "channel %d" % ch)
        self.assertEqual(helper.finish(), 0)
        self.assertEqual(helper.events[-1][0], "stopped")
        # Every target connection is closed by the end, and none of them with a "close" frame.
        self.assertTrue(self.server.wait(lambda s: s.ended == count))
        self.assertFalse(any(e[0] == "close" for e in helper.events))

    def test_channel_number_can_be_opened_again_after_close(self):
        helper = self.start(self.server.port)
        for round_ in range(3):
            payload = b"round %d" % round_
            helper.send(frame("open", 9) + frame("data", 9, payload))
            helper.wait_for(lambda h: h.received.get(9, b"").endswith(payload))
            helper.send(frame("close", 9))
            self.assertTrue(self.server.wait(lambda s, n=round_ + 1: s.ended == n))
        self.assertEqual(helper.finish(), 0)

    def test_close_from_the_application_delivers_the_bytes_before_it(self):
        received = []
        done = threading.Event()

        def collect(conn):
            chunks = []
            while True:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                chunks.append(chunk)
            received.append(b"".join(chunks))
            done.set()
        sink = Server(collect)
        try:
            helper = self.start(sink.port)
            payload = os.urandom(QUEUE_LIMIT // 2)
            helper.send(frame("open", 1) + b"".join(
                frame("data", 1, payload[i:i + 12288]) for i in range(0, len(payload), 12288)) + frame("close", 1))
            self.assertTrue(done.wait(WAIT))
            self.assertEqual(hashlib.sha256(received[0]).hexdigest(), hashlib.sha256(payload).hexdigest())
            self.assertEqual(helper.finish(), 0)
        finally:
            sink.close()

    def test_shutdown_while_a_dial_hangs_waits_for_it_and_writes_no_opened(self):
        hanging = HangingPort()
        try:
            helper = self.start(hanging.port)
            helper.send(frame("open", 5))
            helper.barrier()  # the dial is under way
            started = time.monotonic()
            self.assertEqual(helper.finish(), 0)
            self.assertGreater(time.monotonic() - started, 5)  # the dial's 10 s were waited for
            # The dial times out: "open_failed", never "opened", and "stopped" after it.
            self.assertEqual(helper.raw.decode(),
                             line("ready") + line("pong") + line("open_failed", 5) + line("stopped"))
        finally:
            hanging.close()


class TransferTests(HelperCase):
    def setUp(self):
        self.server = Server(echo)

    def tearDown(self):
        self.server.close()

    def transfer(self, sizes, window=1 << 20):
        """Sends random payloads through the echo target, at most `window` bytes ahead per channel."""
        helper = self.start(self.server.port)
        payloads = {ch: os.urandom(size) for ch, size in sizes.items()}
        helper.send(b"".join(frame("open", ch) for ch in payloads))
        offsets = dict.fromkeys(payloads, 0)
        while any(offsets[ch] < len(p) for ch, p in payloads.items()):
            batch = []
            for ch, p in payloads.items():
                at = offsets[ch]
                if at >= len(p):
                    continue
                helper.wait_for(lambda h, ch=ch, at=at: at - len(h.received.get(ch, b"")) < window)
                batch.append(frame("data", ch, p[at:at + 12288]))
                offsets[ch] = at + 12288
            helper.send(b"".join(batch))
        for ch, p in payloads.items():
            got = helper.wait_bytes(ch, len(p))
            self.assertEqual(hashlib.sha256(got).hexdigest(), hashlib.sha256(p).hexdigest(), "channel %d" % ch)
        self.assertEqual(helper.finish(), 0)
        self.assertLessEqual(helper.largest, 12288)
        self.assertFalse(any(e[0] == "close" for e in helper.events))

    def test_large_transfer_through_one_channel(self):
        self.transfer({1: 24 << 20})

    def test_large_transfers_through_several_channels_at_once(self):
        self.transfer({ch: (6 << 20) + ch * 4099 for ch in range(1, 7)})


class QueueLimitTests(HelperCase):
    """Bytes held back for one channel are capped; passing the cap closes that channel only."""

    def setUp(self):
        self.server = Server(echo)

    def tearDown(self):
        self.server.close()

    def test_bytes_for_a_channel_without_connection_are_capped(self):
        helper = self.start(self.server.port)
        block = os.urandom(12288)
        full = QUEUE_LIMIT // len(block)
        # Exactly the limit is kept ...
        helper.send(b"".join(frame("data", 8, block) for _ in range(full))
                    + frame("data", 8, block[:QUEUE_LIMIT - full * len(block)]))
        helper.barrier()
        self.assertEqual(helper.events_for(8), [])
        # ... one byte more closes the channel with a message, once.
        helper.send(frame("data", 8, b"x"))
        helper.wait_event("close", 8)
        helper.send(frame("data", 8, block))
        helper.barrier()
        self.assertEqual(helper.events_for(8), [("close", 8, LIMIT_MESSAGE)])
        self.assertIn(line("close", 8, message=LIMIT_MESSAGE), helper.raw.decode())
        # A later "open" of that number starts afresh: none of the dropped bytes reach the target.
        helper.send(frame("open", 8) + frame("data", 8, b"fresh"))
        self.assertEqual(helper.wait_bytes(8, 5), b"fresh")
        helper.barrier()
        self.assertEqual(bytes(helper.received[8]), b"fresh")
        self.assertEqual(helper.finish(), 0)

    def test_bytes_for_a_channel_still_dialling_are_capped(self):
        hanging = HangingPort()
        try:
            helper = self.start(hanging.port)
            block = os.urandom(12288)
            helper.send(frame("open", 5) + b"".join(frame("data", 5, block) for _ in range(QUEUE_LIMIT // 12288 + 1)))
            helper.wait_event("close", 5)
            self.assertEqual(helper.events_for(5), [("close", 5, LIMIT_MESSAGE)])
            helper.send(frame("ping"))
            self.assertEqual(helper.finish(), 0)  # waits out the dial
            # The dial's end writes neither "opened" nor a second "close".
            self.assertEqual(helper.events_for(5), [("close", 5, LIMIT_MESSAGE)])
        finally:
            hanging.close()

    def test_target_that_stops_reading_holds_up_only_its_own_channel(self):
        accepted = []

        def first_never_reads(conn):
            accepted.append(conn)
            if len(accepted) == 1:
                never_read(conn)
            else:
                echo(conn)
        server = Server(first_never_reads, rcvbuf=4096)
        try:
            helper = self.start(server.port)
            helper.send(frame("open", 1))
            helper.wait_event("opened", 1)
            helper.send(frame("open", 2))
            helper.wait_event("opened", 2)
            # 64 MiB for the stalled target, with an echo round trip on channel 2 after every
            # 384 KiB: each round trip has to come back while channel 1 is stuck.
            block = os.urandom(12288)
            flood = b"".join(frame("data", 1, block) for _ in range(32))
            echoed = b""
            for i in range(int((64 << 20) / (32 * 12288))):
                message = b"round %d;" % i
                helper.send_async(flood + frame("data", 2, message))
                echoed += message
                self.assertEqual(helper.wait_bytes(2, len(echoed)), echoed)
            helper.barrier()
            self.assertEqual(helper.events_for(1), [("opened", 1, None), ("close", 1, LIMIT_MESSAGE)])
            self.assertEqual(helper.events_for(2)[0], ("opened", 2, None))
            self.assertNotIn("close", [e[0] for e in helper.events_for(2)])
            # What waits for channel 1 stays within its cap instead of growing with the flood
            # (a sanitizer's own bookkeeping would hide it).
            if not sanitizer_runtimes(HELPER):
                with open("/proc/%d/status" % helper.proc.pid) as f:
                    peak_kib = next(int(l.split()[1]) for l in f if l.startswith("VmHWM:"))
                self.assertLess(peak_kib, 32 << 10)
            self.assertEqual(helper.finish(), 0)
        finally:
            server.close()


class Arm64BuildTests(HelperCase):
    def elf_header(self, path):
        with open(path, "rb") as f:
            head = f.read(64)
        self.assertEqual(head[:4], b"\x7fELF")
        return head[4], struct.unpack_from("<H", head, 18)[0]  # class, machine

    def test_builds_are_64_bit_for_their_machines(self):
        self.assertEqual(self.elf_header(HELPER_ARM64), (2, 183))  # ELFCLASS64, EM_AARCH64
        self.assertEqual(self.elf_header(HELPER), (2, 62))  # ELFCLASS64, EM_X86_64

    def test_builds_need_only_the_c_library(self):
        glibc = {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2", "ld-linux-aarch64.so.1"}
        for path in (HELPER, HELPER_ARM64):
            with self.subTest(path=os.path.basename(path)):
                needed = needed_libraries(path) - sanitizer_runtimes(path)
                self.assertIn("libc.so.6", needed)
                self.assertLessEqual(needed, glibc)

    @unittest.skipUnless(shutil.which("qemu-aarch64"), "qemu-user is not installed")
    def test_arm64_build_relays_under_qemu(self):
        qemu = ("qemu-aarch64", "-L", "/usr/aarch64-linux-gnu")
        result = run_helper(["h", "0", TOKEN], program=HELPER_ARM64, prefix=qemu)
        self.assertEqual((result.returncode, result.stderr), (2, b"target port is invalid\n"))
        result = run_helper(["127.0.0.1", "9", TOKEN], b"plain text\n", program=HELPER_ARM64, prefix=qemu)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.startswith(b"decode input frame: "))

        server = Server(echo)
        try:
            helper = self.start(server.port, program=HELPER_ARM64, prefix=qemu)
            payload = os.urandom(200_000)
            helper.send(frame("open", 1) + b"".join(
                frame("data", 1, payload[i:i + 12288]) for i in range(0, len(payload), 12288)))
            self.assertEqual(helper.wait_bytes(1, len(payload)), payload)
            self.assertEqual(helper.finish(), 0)
            self.assertTrue(helper.raw.decode().startswith(line("ready") + line("opened", 1)))
            self.assertTrue(helper.raw.decode().endswith(line("stopped")))
        finally:
            server.close()


if __name__ == "__main__":
    if not HELPER or not HELPER_ARM64:
        raise SystemExit("set CORVANE_TUNNEL_HELPER and CORVANE_TUNNEL_HELPER_ARM64")
    unittest.main()
