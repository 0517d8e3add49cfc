#!/usr/bin/env python3
"""tolvanqv-cli serve as a process: where its token comes from (and that the command line
shows none of it), the refusals that end it at start, and a clean stop on SIGTERM."""

import http.client
import os
import re
import signal
import subprocess
import sys
import tempfile
import unittest

CLI = None


def start(args, env=None):
    p = subprocess.Popen([CLI, "serve", "--listen", "127.0.0.1:0"] + args, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True, env=env)
    line = p.stdout.readline()
    m = re.search(r"http://127\.0\.0\.1:(\d+)/ \(records: ", line)
    if not m:
        p.kill()
        raise AssertionError("serve printed %r, stderr %r" % (line, p.stderr.read()))
    return p, int(m.group(1))


def get(port, target, headers=None):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    c.request("GET", target, headers=headers or {})
    r = c.getresponse()
    body = r.read()
    c.close()
    return r.status, dict((k.lower(), v) for k, v in r.getheaders()), body


def stop(p):
    p.send_signal(signal.SIGTERM)
    code = p.wait(10)
    p.stdout.close()
    p.stderr.close()
    return code


class ServeProcess(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.env = dict(os.environ, TOLVANQV_RECORDS_DB=os.path.join(self.dir.name, "r.sqlite"))
        self.env.pop("TOLVANQV_SERVE_TOKEN", None)
        self.env.pop("TOLVANQV_RECORDS", None)

    def tearDown(self):
        self.dir.cleanup()

    def check_token(self, port, token):
        self.assertEqual(get(port, "/")[0], 403)
        self.assertEqual(get(port, "/?token=wrong")[0], 403)
        status, headers, _ = get(port, "/?token=" + token.replace(" ", "%20"))
        self.assertEqual(status, 303)
        cookie = headers["set-cookie"].split(";")[0]
        self.assertEqual(get(port, "/", {"Cookie": cookie})[0], 200)
        self.assertEqual(get(port, "/state", {"Cookie": cookie})[0], 200)

    def test_token_from_a_file_is_not_on_the_command_line(self):
        path = os.path.join(self.dir.name, "token")
        with open(path, "w") as f:
            f.write("  line token 7  \nsecond line is no part of it\n")
        p, port = start(["--token-file", path], self.env)
        with open("/proc/%d/cmdline" % p.pid, "rb") as f:
            self.assertNotIn(b"line token", f.read())
        self.check_token(port, "line token 7")
        self.assertEqual(stop(p), 0)

    def test_token_from_the_environment(self):
        p, port = start([], dict(self.env, TOLVANQV_SERVE_TOKEN="env-token"))
        self.check_token(port, "env-token")
        self.assertEqual(stop(p), 0)

    def test_without_a_token_the_page_is_open_and_read_only(self):
        p, port = start([], self.env)
        self.assertEqual(get(port, "/")[0], 200)
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        c.request("POST", "/", body=b"x")
        self.assertEqual(c.getresponse().status, 405)
        c.close()
        self.assertEqual(stop(p), 0)

    def test_refusals_at_start(self):
        empty = os.path.join(self.dir.name, "empty")
        open(empty, "w").close()
        cases = [
            (["--token-file", os.path.join(self.dir.name, "missing")], 2, "--token-file"),
            (["--token-file", empty], 2, "the first line holds no token"),
            (["--listen", "localhost:8750"], 1, "is not an IP address"),
            (["--records", "mysql://db/x"], 1, "could not be opened"),
        ]
        for args, status, text in cases:
            r = subprocess.run([CLI, "serve"] + args, env=self.env, capture_output=True, text=True, timeout=20)
            self.assertEqual(r.returncode, status, args)
            self.assertIn(text, r.stderr, args)
        p, port = start([], self.env)
        busy = subprocess.run([CLI, "serve", "--listen", "127.0.0.1:%d" % port], env=self.env, capture_output=True,
                              text=True, timeout=20)
        self.assertEqual(busy.returncode, 1)
        self.assertIn("cannot listen on 127.0.0.1:%d" % port, busy.stderr)
        self.assertEqual(stop(p), 0)


if __name__ == "__main__":
    CLI = sys.argv.pop(1)
    unittest.main()
