#!/usr/bin/python3
"""The browser build's figures in Debian's headless Chromium, printed as a
Markdown table beside their targets:

- bytes before the title: every response the page had asked for before its
  first frame ran, as sent (compressed, headers included: transferSize);
- the title's time: from the start of navigation to the first frame run,
  on localhost and at 10 Mbit/s with 40 ms latency (the DevTools protocol's
  network emulation), cache off, each run in a fresh browser context;
- everything: all bytes the page fetched once loading is done;
- the main thread's busy share in play: the renderer main thread's task
  durations (a trace's RunTask events) over some seconds of a game, divided
  by the wall time; beside it, the same from Performance.getMetrics.

Usage: bench/web.py [--runs N] [--play-seconds S] [--compare-2d] [--chromium-arg=SWITCH]
                    [SITE_DIR]
SITE_DIR defaults to build-web/site (tools/make_web.sh writes it).
"""
import argparse
import os
import statistics
import sys
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(top, "tests", "web"))
sys.path.insert(0, os.path.join(top, "tests", "e2e"))
import cdp  # noqa: E402
from layout import LAYOUT, centre  # noqa: E402

# The time the first frame ran: window.palvo is watched as the page sets it.
FIRST_FRAME = r"""
(() => {
  let value;
  const watch = o => {
    if (!o || typeof o !== 'object') return;
    let frames = o.frames;
    const seen = () => { if (frames >= 1 && window.__palvoFirstFrame === undefined)
                           window.__palvoFirstFrame = performance.now(); };
    seen();
    Object.defineProperty(o, 'frames', {configurable: true, enumerable: true,
      get: () => frames, set: n => { frames = n; seen(); }});
  };
  Object.defineProperty(window, 'palvo', {configurable: true,
    get: () => value, set: v => { value = v; watch(v); }});
})();
"""

# Bytes as sent of what was asked for before the first frame, and of all.
BYTES = """(() => {
  const t = window.__palvoFirstFrame, nav = performance.getEntriesByType('navigation')[0];
  let before = nav.transferSize, all = nav.transferSize, n = 0, pending = 0;
  for (const e of performance.getEntriesByType('resource')) {
    all += e.transferSize; n++;
    if (e.startTime < t) before += e.transferSize;
    if (e.responseEnd === 0) pending++;
  }
  return {title: t, before, all, resources: n, pending};
})()"""

# How the game draws: the canvas hands back the kind of context it has.
CANVAS_KIND = """(() => { const c = document.getElementById('canvas');
  return c.getContext('2d') ? '2d canvas' : c.getContext('webgl2') ? 'WebGL 2' : 'WebGL'; })()"""

THROTTLED = {"offline": False, "latency": 40, "downloadThroughput": 10e6 / 8,
             "uploadThroughput": 10e6 / 8}


def fresh_page(browser, url, network=None):
    """A tab in a browser context of its own (no cache, no lock held by an
    earlier run), the network emulated before it loads anything."""
    context = browser.conn.call("Target.createBrowserContext")["browserContextId"]
    target = browser.conn.call("Target.createTarget",
                               {"url": "about:blank", "browserContextId": context})["targetId"]
    session = browser.conn.call("Target.attachToTarget",
                                {"targetId": target, "flatten": True})["sessionId"]
    page = cdp.Page(browser, target, session)
    page.call("Page.enable")
    page.call("Network.enable")
    page.call("Network.setCacheDisabled", cacheDisabled=True)
    if network:
        page.call("Network.emulateNetworkConditions", **network)
    page.call("Emulation.setDeviceMetricsOverride", width=cdp.WIDTH, height=cdp.HEIGHT,
              deviceScaleFactor=1, mobile=False)
    page.call("Page.addScriptToEvaluateOnNewDocument", source=FIRST_FRAME)
    page.navigate(url, wait_load=False)
    return page, context


def close(browser, page, context):
    page.close()
    browser.conn.call("Target.disposeBrowserContext", {"browserContextId": context})


def load_run(browser, url, network):
    """(ms to the first frame, bytes before it, bytes in all)."""
    page, context = fresh_page(browser, url, network)
    try:
        page.wait_js("the first frame", "window.__palvoFirstFrame !== undefined", timeout=60)
        # Done loading: nothing in flight and nothing new for a second.
        last, stable_since = None, time.monotonic()
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline:
            b = page.eval(BYTES)
            key = (b["resources"], b["all"], b["pending"])
            if key != last:
                last, stable_since = key, time.monotonic()
            elif b["pending"] == 0 and time.monotonic() - stable_since > 1.0:
                break
            time.sleep(0.1)
        return b["title"], b["before"], b["all"]
    finally:
        close(browser, page, context)


def busy_share(browser, url, seconds):
    """(trace's share, Performance.getMetrics' share) over seconds of play."""
    page, context = fresh_page(browser, url)
    try:
        page.wait_js("the title", "window.palvo && palvo.state === 'running' && palvo.frames > 5",
                     timeout=30)
        time.sleep(1)   # the pictures stream in after the title
        page.click(*centre(LAYOUT["StartButtonRect"]))
        time.sleep(1)
        page.click(*centre(LAYOUT["PictureRects"][1]))
        time.sleep(1)
        page.move(LAYOUT["SidePanelPos"][0] + 50, 300)   # on nothing clickable
        page.call("Performance.enable")
        conn = browser.conn
        since = conn.mark()
        conn.call("Tracing.start", {"traceConfig": {"includedCategories": [
            "toplevel", "devtools.timeline", "disabled-by-default-devtools.timeline", "__metadata"]},
            "transferMode": "ReportEvents"})
        m0, f0 = metrics(page), page.state()["frames"]
        t0 = time.monotonic()
        time.sleep(seconds)
        m1, f1 = metrics(page), page.state()["frames"]
        wall = time.monotonic() - t0
        conn.call("Tracing.end")
        conn.wait_event("Tracing.tracingComplete", since=since, timeout=60)
        events = [e for _, _, p in conn.events_since(since, "Tracing.dataCollected")
                  for e in p["value"]]
        metric_share = (m1["TaskDuration"] - m0["TaskDuration"]) / (m1["Timestamp"] - m0["Timestamp"])
        fps = (f1 - f0) / wall
        return trace_share(events, wall), metric_share, fps, page.eval(CANVAS_KIND)
    finally:
        close(browser, page, context)


def metrics(page):
    return {m["name"]: m["value"] for m in page.call("Performance.getMetrics")["metrics"]}


def trace_share(events, wall):
    """The busiest renderer main thread's top-level task time / wall time."""
    mains = {(e["pid"], e["tid"]) for e in events
             if e.get("ph") == "M" and e.get("name") == "thread_name"
             and e.get("args", {}).get("name") == "CrRendererMain"}
    busy = {}
    for e in events:
        key = (e.get("pid"), e.get("tid"))
        if key in mains and e.get("ph") == "X" and e.get("name") == "RunTask":
            busy.setdefault(key, []).append((e["ts"], e["ts"] + e.get("dur", 0)))
    best = 0.0
    for spans in busy.values():
        # Nested RunTasks counted once: the union of the spans.
        spans.sort()
        total, end = 0, None
        for start, stop in spans:
            if end is None or start > end:
                total += stop - start
                end = stop
            elif stop > end:
                total += stop - end
                end = stop
        best = max(best, total / 1e6 / wall)
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--play-seconds", type=float, default=5)
    ap.add_argument("--compare-2d", action="store_true",
                    help="also play in a browser without WebGL, alternating")
    ap.add_argument("--chromium-arg", action="append", default=[],
                    help="one more switch for chromium, e.g. --chromium-arg=--disable-webgl")
    ap.add_argument("site", nargs="?", default=os.path.join(top, "build-web", "site"))
    args = ap.parse_args()
    if not os.path.isfile(os.path.join(args.site, "index.html")):
        sys.exit("no browser build in %s: run tools/make_web.sh" % args.site)

    files = {}
    for folder, _, names in sorted(os.walk(args.site)):
        for name in sorted(names):
            path = os.path.join(folder, name)
            if not name.endswith(".gz"):
                gz = path + ".gz"
                files[os.path.relpath(path, args.site)] = (
                    os.path.getsize(path), os.path.getsize(gz) if os.path.exists(gz) else None)

    local, slow = [], []
    with cdp.site(args.site) as site, cdp.browser(args.chromium_arg) as browser:
        print("Loading %d times on localhost and at 10 Mbit/s + 40 ms, alternating..." % args.runs,
              file=sys.stderr)
        load_run(browser, site.url, None)   # warm the page cache and the browser
        for _ in range(args.runs):
            local.append(load_run(browser, site.url, None))
            slow.append(load_run(browser, site.url, THROTTLED))
        print("Playing %g s under a trace, 3 times..." % args.play_seconds, file=sys.stderr)
        shares, canvas_shares = [], []
        if args.compare_2d:
            # The same games alternating with a browser without WebGL, where
            # SDL falls back to its software renderer on a 2d canvas.
            with cdp.browser(args.chromium_arg + ["--disable-webgl"]) as plain:
                for _ in range(3):
                    shares.append(busy_share(browser, site.url, args.play_seconds))
                    canvas_shares.append(busy_share(plain, site.url, args.play_seconds))
        else:
            shares = [busy_share(browser, site.url, args.play_seconds) for _ in range(3)]

    med = statistics.median
    mb = lambda n: "%.3f MB (%d bytes)" % (n / 1e6, n)   # noqa: E731
    rows = [
        ("Bytes before the title (as sent, median of %d)" % args.runs,
         mb(med(r[1] for r in local)), "≤ 1.5 MB"),
        ("Title after navigation, localhost (median of %d; min–max)" % args.runs,
         "%.0f ms (%.0f–%.0f)" % (med(r[0] for r in local), min(r[0] for r in local),
                                   max(r[0] for r in local)), "≤ 1 s"),
        ("Title after navigation, 10 Mbit/s + 40 ms (median of %d; min–max)" % args.runs,
         "%.0f ms (%.0f–%.0f)" % (med(r[0] for r in slow), min(r[0] for r in slow),
                                   max(r[0] for r in slow)), "≤ 2 s"),
        ("Everything fetched (as sent)", mb(med(r[2] for r in local)), "≤ 6 MB"),
        ("Main thread busy in play, %g s traced (median of 3: trace / getMetrics)" % args.play_seconds,
         "%.1f %% / %.1f %%" % (100 * med(s[0] for s in shares), 100 * med(s[1] for s in shares)),
         "—"),
        ("Frames run per second meanwhile (%s)" % shares[0][3], "%.1f" % med(s[2] for s in shares), "60"),
    ]
    if canvas_shares:
        rows.append(("The same without WebGL (%s; alternating with the above)" % canvas_shares[0][3],
                     "%.1f %% / %.1f %%, %.1f fps" % (
                         100 * med(s[0] for s in canvas_shares), 100 * med(s[1] for s in canvas_shares),
                         med(s[2] for s in canvas_shares)), "—"))
    print("| Figure | Measured | Target |")
    print("|---|---|---|")
    for r in rows:
        print("| %s | %s | %s |" % r)
    print()
    print("The site's files (bytes, and their .gz copies):")
    print("```")
    for name, (size, gz) in files.items():
        print("%10d  %10s  %s" % (size, gz if gz is not None else "-", name))
    print("%10d  %10d  in all (each file as a browser that takes gzip gets it)"
          % (sum(f[0] for f in files.values()),
             sum(f[1] if f[1] is not None else f[0] for f in files.values())))
    print("```")


if __name__ == "__main__":
    main()
