"""Opens a page in headless Chromium and reports what a reader would see.

Talks to the browser over the DevTools protocol (python3-websockets): loads
the page, collects console errors, uncaught exceptions and failed loads, and
reads the table rows and the images' natural sizes from the live document.
"""

import asyncio
import json
import os
import pathlib
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.request

FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--remote-debugging-port=0", "--remote-allow-origins=*"]

PROBE = """JSON.stringify({
  title: document.title,
  tables: Array.from(document.querySelectorAll('table')).map(t => ({
    id: t.id, rows: t.tBodies.length ? t.tBodies[0].rows.length : 0,
    visible: t.getBoundingClientRect().height > 0})),
  images: Array.from(document.images).map(i => ({
    id: i.id, cls: i.className, complete: i.complete, width: i.naturalWidth,
    height: i.naturalHeight, shown: i.getBoundingClientRect().width > 0}))
})"""


def find_chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


async def _inspect(ws_url, page_url, timeout):
    import websockets
    errors, counter = [], [0]
    async with websockets.connect(ws_url, max_size=None) as ws:
        async def call(method, params=None):
            counter[0] += 1
            my_id = counter[0]
            await ws.send(json.dumps({"id": my_id, "method": method, "params": params or {}}))
            while True:
                msg = json.loads(await ws.recv())
                if msg.get("id") == my_id:
                    if "error" in msg:
                        raise RuntimeError(f"{method}: {msg['error']}")
                    return msg.get("result", {})
                note(msg)

        loaded = [False]

        def note(msg):
            method, p = msg.get("method"), msg.get("params", {})
            if method == "Runtime.consoleAPICalled" and p.get("type") in ("error", "assert"):
                errors.append("console: " + " ".join(str(a.get("value", a.get("description", "")))
                                                     for a in p.get("args", [])))
            elif method == "Runtime.exceptionThrown":
                d = p.get("exceptionDetails", {})
                errors.append("exception: " + d.get("text", "") + " "
                              + d.get("exception", {}).get("description", ""))
            elif method == "Log.entryAdded" and p.get("entry", {}).get("level") == "error":
                e = p["entry"]
                errors.append(f"log ({e.get('source')}): {e.get('text')} {e.get('url', '')}")
            elif method == "Page.loadEventFired":
                loaded[0] = True

        for domain in ("Page", "Runtime", "Log"):
            await call(domain + ".enable")
        nav = await call("Page.navigate", {"url": page_url})
        if nav.get("errorText"):
            errors.append("navigation: " + nav["errorText"])
        deadline = time.monotonic() + timeout
        while not loaded[0] and time.monotonic() < deadline:
            try:
                note(json.loads(await asyncio.wait_for(ws.recv(), 0.5)))
            except asyncio.TimeoutError:
                pass
        # A little more time for errors that come right after the load.
        settle = time.monotonic() + 0.5
        while time.monotonic() < settle:
            try:
                note(json.loads(await asyncio.wait_for(ws.recv(), 0.1)))
            except asyncio.TimeoutError:
                pass
        result = await call("Runtime.evaluate", {"expression": PROBE, "returnByValue": True})
        page = json.loads(result["result"]["value"])
        page["loaded"] = loaded[0]
        page["errors"] = errors
        return page


def inspect_page(path, timeout=60):
    """Loads `path` in a fresh headless Chromium; returns what the page showed (a dict)."""
    chromium = find_chromium()
    if chromium is None:
        raise RuntimeError("chromium is not installed (run scripts/install-deps)")
    url = pathlib.Path(os.path.abspath(path)).as_uri()
    with tempfile.TemporaryDirectory(prefix="sweep-chromium-") as profile:
        proc = subprocess.Popen([chromium, *FLAGS, f"--user-data-dir={profile}", "about:blank"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        try:
            port_file = os.path.join(profile, "DevToolsActivePort")
            deadline = time.monotonic() + timeout
            while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
                if proc.poll() is not None:
                    raise RuntimeError(f"chromium ended with status {proc.returncode}")
                if time.monotonic() > deadline:
                    raise RuntimeError("chromium did not open its DevTools port")
                time.sleep(0.1)
            time.sleep(0.1)
            with open(port_file) as f:
                port = int(f.readline())
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=10) as r:
                targets = json.load(r)
            ws_url = next(t["webSocketDebuggerUrl"] for t in targets if t.get("type") == "page")
            return asyncio.run(_inspect(ws_url, url, timeout))
        finally:
            # The browser was started in a session of its own: end that group only.
            try:
                os.killpg(proc.pid, signal.SIGTERM)
                proc.wait(timeout=10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                proc.wait()


def problems(page, min_rows):
    """What is wrong with a page as a reader sees it; empty when it is fine."""
    out = []
    if not page["loaded"]:
        out.append("the page did not finish loading")
    out.extend(page["errors"])
    runs = [t for t in page["tables"] if t["id"] == "runs"]
    if not runs:
        out.append("no table of runs")
    elif runs[0]["rows"] < min_rows or not runs[0]["visible"]:
        out.append(f"the table shows {runs[0]['rows']} rows, expected {min_rows}")
    if not page["images"]:
        out.append("no images")
    for img in page["images"]:
        if not img["complete"] or img["width"] <= 0 or img["height"] <= 0 or not img["shown"]:
            out.append(f"image {img['id'] or img['cls']} not shown "
                       f"(natural size {img['width']}x{img['height']})")
    return out
