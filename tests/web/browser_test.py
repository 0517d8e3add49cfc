#!/usr/bin/env python3
"""The line's page in a real browser: headless Chromium, driven by chromedriver over the
W3C WebDriver protocol, against `tolvanqv-cli serve`, while two simulated stations
(tolvanqv-sim at the line rate, and tolvanqv-cli auto) write their records into one
database: the line's PostgreSQL database when TQV_TEST_PG_URL names a server, else one
shared SQLite file.

The page asks for a token, which the browser brings once in the address and then in
its cookie. It checks that the page shows each station's channels, the job's yield and a new
failure within 2 s of the chip's end, without a reload; that a channel that works shows
its operation and percent; that times are in the browser's own time zone; and that the
page speaks Chinese for ?lang=cn. A screenshot is kept in --out.

Exit status 0 passed, 1 failed, 77 skipped (no Chromium or chromedriver).
"""

import argparse
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request
from datetime import datetime, timedelta, timezone

SKIP = 77
# The browser's time zone: eight hours from UTC, so that a time shown in UTC is wrong.
BROWSER_TZ = "Asia/Shanghai"
BROWSER_OFFSET = timedelta(hours=8)


def fail(text):
    print("FAIL: " + text, file=sys.stderr)
    sys.exit(1)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriver:
    """The few WebDriver commands the test needs, over urllib."""

    def __init__(self, chromedriver, chromium, workdir):
        self.port = free_port()
        env = dict(os.environ, TZ=BROWSER_TZ)
        self.log = open(os.path.join(workdir, "chromedriver.log"), "w")
        self.proc = subprocess.Popen([chromedriver, "--port=%d" % self.port], stdout=self.log,
                                     stderr=subprocess.STDOUT, env=env)
        self.base = "http://127.0.0.1:%d" % self.port
        deadline = time.time() + 20
        while True:
            try:
                if self.call("GET", "/status")["ready"]:
                    break
            except (urllib.error.URLError, ConnectionError, KeyError):
                pass
            if time.time() > deadline:
                fail("chromedriver did not get ready")
            time.sleep(0.1)
        args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + os.path.join(workdir, "chromium-profile"), "--lang=en-US",
                "--window-size=1280,1000"]
        if os.geteuid() == 0:
            # Chromium's sandbox refuses to run as root; it is the only way in a root container.
            args.append("--no-sandbox")
        caps = {"capabilities": {"alwaysMatch": {
            "browserName": "chrome",
            "goog:chromeOptions": {"binary": chromium, "args": args,
                                   "prefs": {"intl.accept_languages": "en-US,en"}}}}}
        self.session = self.call("POST", "/session", caps)["sessionId"]

    def call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=60) as r:
                return json.loads(r.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            fail("WebDriver %s %s: %s" % (method, path, e.read().decode(errors="replace")))

    def go(self, url):
        self.call("POST", "/session/%s/url" % self.session, {"url": url})

    def run(self, script):
        return self.call("POST", "/session/%s/execute/sync" % self.session, {"script": script, "args": []})

    def screenshot(self, path):
        import base64
        png = self.call("GET", "/session/%s/screenshot" % self.session)
        with open(path, "wb") as f:
            f.write(base64.b64decode(png))

    def close(self):
        try:
            self.call("DELETE", "/session/%s" % self.session)
        finally:
            self.proc.terminate()
            self.proc.wait(10)
            self.log.close()


# What the page shows, as the browser has it now.
READ_PAGE = r"""
const text = (el, sel) => { const x = el.querySelector(sel); return x ? x.textContent : null; };
return {
  rev: document.body.getAttribute('data-rev'),
  heading: document.querySelector('h1').textContent,
  error: document.getElementById('error').textContent,
  tiles: Array.from(document.querySelectorAll('.tile')).map(t => ({
    station: t.getAttribute('data-station'), channel: Number(t.getAttribute('data-channel')),
    cls: t.className, state: text(t, '.state'), result: text(t, '.result'), chip: text(t, '.chip'),
    job: text(t, '.job'), last: text(t, '.last'),
    lastMs: t.querySelector('.last time') ? Number(t.querySelector('.last time').getAttribute('data-ms')) : 0})),
  ok: text(document, '#ok'), ng: text(document, '#ng'), rate: text(document, '#rate'),
  bars: document.querySelectorAll('svg.chart g.hour').length,
  failures: Array.from(document.querySelectorAll('#failures tbody tr')).map(r =>
    Array.from(r.cells).map(c => c.textContent)),
  navigations: performance.getEntriesByType('navigation').length,
  marker: window.tqvMarker || null,
};
"""


def wait_for(driver, what, check, seconds):
    """Polls the page until check(page) holds; returns the page and the time it took."""
    start = time.time()
    page = None
    while time.time() - start < seconds:
        page = driver.run(READ_PAGE)
        if check(page):
            return page, time.time() - start
        time.sleep(0.05)
    fail("%s: not on the page within %.1f s; the page shows %s" % (what, seconds, json.dumps(page, ensure_ascii=False)))


class Station:
    """One simulated station: a tolvanqv-sim with two programmers, and auto runs on it."""

    def __init__(self, name, sim, cli, workdir, records_env, records_args, sim_args):
        self.name, self.cli, self.records_args = name, cli, records_args
        self.env = dict(os.environ, **records_env)
        self.err = open(os.path.join(workdir, "sim-%s.log" % name), "w")
        self.sim = subprocess.Popen([sim, "--paced", "--programmers", "2"] + sim_args,
                                    stdout=subprocess.PIPE, stderr=self.err, text=True)
        self.ports = []
        deadline = time.time() + 10
        while len(self.ports) < 2 and time.time() < deadline:
            line = self.sim.stdout.readline()
            m = re.search(r" on (/dev/\S+)", line)
            if m:
                self.ports.append(m.group(1))
        if len(self.ports) < 2:
            fail("tolvanqv-sim of station %s printed no ports" % name)

    def start_auto(self, chip, image, job):
        args = [self.cli, "auto", "--chip", chip, image, "--job", job, "--station", self.name] + self.records_args
        for p in self.ports:
            args += ["--port", p]
        return subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=self.env, text=True)

    def auto(self, chip, image, job):
        p = self.start_auto(chip, image, job)
        out, _ = p.communicate(timeout=120)
        return p.returncode, out

    def close(self):
        self.sim.send_signal(signal.SIGTERM)
        self.sim.wait(10)
        self.err.close()


def shown_local(ms):
    return (datetime.fromtimestamp(ms / 1000, timezone.utc) + BROWSER_OFFSET).strftime("%Y-%m-%d %H:%M:%S")


def create_database(url):
    """A database of the test's own on the test command's server, so nothing else the
    server holds is touched."""
    name = "line_page_%d" % os.getpid()
    psql = shutil.which("psql")
    if not psql:
        fail("psql is not installed (package postgresql-client)")
    subprocess.run([psql, url, "-q", "-c", "CREATE DATABASE %s" % name], check=True)
    return urllib.parse.urlunsplit(urllib.parse.urlsplit(url)._replace(path="/" + name))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--sim", required=True)
    ap.add_argument("--out", required=True, help="folder for the screenshot and the logs")
    ap.add_argument("--chromium", default=os.environ.get("TQV_CHROMIUM") or shutil.which("chromium"))
    ap.add_argument("--chromedriver", default=os.environ.get("TQV_CHROMEDRIVER") or shutil.which("chromedriver"))
    a = ap.parse_args()
    if not a.chromium or not a.chromedriver:
        print("SKIP: no chromium or chromedriver (Debian packages chromium, chromium-driver)")
        return SKIP
    os.makedirs(a.out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="tqv_line_page_")
    procs = []
    try:
        return run(a, work, procs)
    finally:
        for p in procs:
            try:
                p.close()
            except Exception as e:  # a cleanup failure must not hide the test's own verdict
                print("cleanup: %s" % e, file=sys.stderr)
        for name in os.listdir(work):
            if name.endswith(".log"):
                shutil.copy(os.path.join(work, name), a.out)
        shutil.rmtree(work, ignore_errors=True)


def run(a, work, procs):
    pg = os.environ.get("TQV_TEST_PG_URL")
    if pg:
        shared = create_database(pg)
        print("records: the line's PostgreSQL database")
        line_args = ["--records", shared]
        env_of = lambda name: {"TOLVANQV_RECORDS_DB": os.path.join(work, name + ".sqlite")}
        serve_env = env_of("serve")
    else:
        print("records: one shared SQLite file (TQV_TEST_PG_URL is not set)")
        line_args = []
        env_of = lambda name: {"TOLVANQV_RECORDS_DB": os.path.join(work, "line.sqlite")}
        serve_env = env_of("serve")

    images = {}
    for size in (64, 512):
        path = os.path.join(work, "image%d.bin" % size)
        with open(path, "wb") as f:
            f.write(os.urandom(size * 1024))
        images[size] = path

    # Station A works well, its second programmer slower to answer than the first;
    # station B's second programmer fails every programming.
    a_station = Station("LINE-A", a.sim, a.cli, work, env_of("a"), line_args, ["--answer-delay", "2:40"])
    procs.append(a_station)
    b_station = Station("LINE-B<i>", a.sim, a.cli, work, env_of("b"), line_args,
                        ["--fault", "2:error=program:0x44"])
    procs.append(b_station)

    # One chip on each station first, so the page has a job to show.
    code, out = a_station.auto("W25x05xx", images[64], "JOB-7")
    if code != 0:
        fail("the first run of station A failed:\n" + out)

    serve_log = open(os.path.join(work, "serve.log"), "w")
    # The page asks for a token, as on a shop floor: the browser brings it once, and its
    # cookie from then on.
    token_file = os.path.join(work, "token")
    with open(token_file, "w") as f:
        f.write("line 3 & co\n")
    serve = subprocess.Popen([a.cli, "serve", "--listen", "127.0.0.1:0", "--token-file", token_file] + line_args,
                             stdout=subprocess.PIPE, stderr=serve_log, text=True,
                             env=dict(os.environ, **serve_env))

    class Serve:
        def close(self):
            if serve.returncode is not None:
                return
            serve.send_signal(signal.SIGTERM)
            try:
                code = serve.wait(10)
            except subprocess.TimeoutExpired:
                serve.kill()
                fail("serve did not stop on SIGTERM")
            serve_log.close()
            if code != 0:
                fail("serve ended with status %d" % code)

    serve_proc = Serve()
    procs.append(serve_proc)
    line = serve.stdout.readline()
    m = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
    if not m:
        fail("serve printed no address: %r" % line)
    url = "http://127.0.0.1:%s/" % m.group(1)

    driver = WebDriver(a.chromedriver, a.chromium, work)
    procs.append(driver)
    driver.go(url)
    if "403 Forbidden" not in driver.run("return document.body.textContent;"):
        fail("the page showed itself without its token")
    driver.go(url + "?token=line%203%20%26%20co")
    if driver.run("return location.href;") != url:
        fail("the token stayed in the address: " + driver.run("return location.href;"))
    if driver.run("return document.cookie;") != "":
        fail("the token's cookie is readable by the page's script")
    # The page's own style is applied: the policy lets it through.
    if driver.run("return getComputedStyle(document.body).backgroundColor;") != "rgb(244, 245, 247)":
        fail("the page's style was not applied")
    page, _ = wait_for(driver, "station A's two channels", lambda p: sum(
        t["station"] == "LINE-A" for t in p["tiles"]) == 2, 5)
    driver.run("window.tqvMarker = 'no reload'; return 0;")
    for t in page["tiles"]:
        if t["result"] != "OK" or t["chip"] != "W25x05xx" or t["job"] != "JOB-7":
            fail("a tile of station A after its good chips: %s" % t)
        if t["last"] != shown_local(t["lastMs"]):
            fail("the last chip's time %r is not the browser's local time %r" % (t["last"], shown_local(t["lastMs"])))
    if page["ok"] != "2" or page["ng"] != "0" or page["rate"] != "100.0%":
        fail("yield after two good chips: OK %s NG %s rate %s" % (page["ok"], page["ng"], page["rate"]))
    if page["bars"] < 1:
        fail("no hour in the yield chart")

    # Both stations at once: A on a larger chip (seconds at the line rate), B failing.
    running = a_station.start_auto("W25x40xx", images[512], "JOB-7")
    wait_for(driver, "station A working with its percent", lambda p: any(
        t["station"] == "LINE-A" and "working" in t["cls"] and re.search(r"\d+%", t["state"] or "")
        for t in p["tiles"]), 10)
    code, out = b_station.auto("W25x05xx", images[64], "JOB-7")
    ended = time.time()
    if code != 1:
        fail("station B's run should fail on channel 2 (status 1), not %d:\n%s" % (code, out))
    def b_done(p):
        tiles = {t["channel"]: t for t in p["tiles"] if t["station"] == "LINE-B<i>"}
        return (any(row[1] == "LINE-B<i>" and row[2] == "2" for row in p["failures"]) and
                tiles.get(1, {}).get("result") == "OK" and tiles.get(2, {}).get("result") == "NG")
    page, _ = wait_for(driver, "station B's good chip and its failure", b_done, 2.0 - (time.time() - ended))
    print("station B's chips on the page %.2f s after its run ended" % (time.time() - ended))
    row = next(r for r in page["failures"] if r[1] == "LINE-B<i>")
    if row[3] != "W25x05xx" or not row[5]:
        fail("the failure row: %s" % row)
    b2 = next(t for t in page["tiles"] if t["station"] == "LINE-B<i>" and t["channel"] == 2)
    if "failing" not in b2["cls"] or b2["state"] != "idle":
        fail("station B's failing channel: %s" % b2)

    # The picture of the guide: one station working, the other with a failure.
    shot = os.path.join(a.out, "line_page.png")
    driver.screenshot(shot)
    print("screenshot: %s (station A %s)" % (shot, "working" if running.poll() is None else "done"))

    code, out = running.communicate(timeout=120)
    ended = time.time()
    if running.returncode != 0:
        fail("station A's second run failed:\n" + out)
    page, _ = wait_for(driver, "the yield after both stations' chips", lambda p: p["ok"] == "5" and p["ng"] == "1",
                       2.0 - (time.time() - ended))
    print("yield on the page %.2f s after the last chip: OK %s NG %s rate %s" %
          (time.time() - ended, page["ok"], page["ng"], page["rate"]))
    if page["rate"] != "83.3%":
        fail("rate %s, not 83.3%%" % page["rate"])
    if any("working" in t["cls"] for t in page["tiles"] if t["station"] == "LINE-A"):
        wait_for(driver, "station A idle again", lambda p: not any(
            "working" in t["cls"] for t in p["tiles"] if t["station"] == "LINE-A"), 2)
    if driver.run(READ_PAGE)["marker"] != "no reload":
        fail("the page was reloaded")

    driver.screenshot(os.path.join(a.out, "line_page_end.png"))

    # Station B's name came from the records: the page shows it as text, never as markup.
    if driver.run("return document.querySelectorAll('#tiles i, #failures i').length;") != 0:
        fail("a station's name became markup")

    driver.go(url + "?lang=cn")
    page, _ = wait_for(driver, "the Chinese page", lambda p: "产线" in p["heading"], 5)
    if not any(t["state"] == "空闲" for t in page["tiles"]):
        fail("the Chinese page's tiles: %s" % page["tiles"])

    # A page whose server is gone says so, and keeps what it showed.
    serve_proc.close()
    page, _ = wait_for(driver, "the lost server", lambda p: p["error"] == "页面无法连接服务器，正在重试。", 3)
    if len(page["tiles"]) != 4:
        fail("the page lost its tiles with its server")
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
