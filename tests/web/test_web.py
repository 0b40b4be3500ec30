#!/usr/bin/python3
"""The browser build as a player meets it, in headless Chromium: real mouse
and key input through the DevTools protocol, checked by the canvas's pixels
and by what the page reports in window.palvo.

Usage: test_web.py CASE SITE_DIR SOURCE_DIR
  CASE      one of the names in CASES below
  SITE_DIR  the folder tools/make_web.sh writes (build-web/site)
  SOURCE_DIR  the source tree, for sozai/ (the pictures the checks compare)

Each case starts its own server and browser, so the cases run side by side.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import cdp  # noqa: E402
from palvo_e2e import (HINT_RECT, PICTURE_RECTS, START_BUTTON, Assets, Failure,  # noqa: E402
                       centre, check, is_permutation, layout_of, log, main, match_fraction,
                       read_board, readable_picture, result_score, select_score, title_score)

# Runs before the page's own scripts in every document of the tab:
# - counts the loads of the page in this tab (sessionStorage outlives a reload);
# - keeps every keydown, to ask later whether the page took it from the
#   browser (defaultPrevented is final once the event is dispatched);
# - taps every audio node that feeds a context's speakers with an analyser,
#   so the samples the page plays can be read (a suspended context plays
#   nothing, whatever its analyser still holds).
INIT = r"""
(() => {
  sessionStorage.palvoLoads = String(Number(sessionStorage.palvoLoads || 0) + 1);
  const keys = [];
  window.__palvoKeys = keys;
  addEventListener('keydown', e => keys.push(e), true);
  const contexts = [], taps = [];
  window.__palvoAudio = {contexts, taps};
  for (const name of ['AudioContext', 'webkitAudioContext']) {
    const Original = window[name];
    if (!Original) continue;
    window[name] = class extends Original {
      constructor(...args) { super(...args); contexts.push(this); }
    };
  }
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode) {
      const tap = this.context.createAnalyser();
      tap.fftSize = 2048;
      connect.call(this, tap);
      taps.push(tap);
    }
    return connect.call(this, target, ...rest);
  };
})();
"""

# The loudest sample now in any tap of a running context (0 when none runs).
PEAK = """(() => {
  let peak = 0;
  const buf = new Float32Array(2048);
  for (const tap of __palvoAudio.taps) {
    if (tap.context.state !== 'running') continue;
    tap.getFloatTimeDomainData(buf);
    for (const v of buf) peak = Math.max(peak, Math.abs(v));
  }
  return peak;
})()"""
CONTEXT_STATES = "__palvoAudio.contexts.map(c => c.state)"


class Game:
    """One browser with the site open in one tab, and the pictures to
    compare its canvas with."""

    def __init__(self, browser, site, assets):
        self.browser, self.site, self.assets = browser, site, assets
        self.page = browser.new_page(site.url, init_script=INIT)

    def title(self):
        return self.page.wait_for("title screen", lambda im: title_score(im, self.assets) > 0.99)

    def selection(self, what="selection screen"):
        # The pictures stream in after the title; wait for all six.
        return self.page.wait_for(what, lambda im: select_score(im, self.assets) > 0.97, timeout=15)

    def board(self, p, what):
        shot = self.page.wait_for(what, lambda im: is_permutation(read_board(im, self.assets, p)))
        return read_board(shot, self.assets, p)

    def play(self, p):
        """From a fresh page to a game on picture p; its board."""
        self.title()
        self.page.click(*centre(START_BUTTON))
        self.selection()
        self.page.click(*centre(PICTURE_RECTS[p]))
        return self.board(p, "a game on picture %d" % (p + 1))

    def frames(self):
        state = self.page.state()
        check(state is not None and state.get("state") == "running",
              "the game is not running: %s" % state)
        return state["frames"]

    def loads(self):
        return int(self.page.eval("sessionStorage.palvoLoads"))

    def peak(self, seconds):
        """The loudest sample heard over some seconds of sound."""
        peak = 0.0
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            peak = max(peak, self.page.eval(PEAK))
            time.sleep(0.04)   # an analyser holds 46 ms at 44.1 kHz
        return peak

    def wait_sound(self, what, timeout=5):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.peak(0.2) > 0:
                return
        raise Failure("no sound within %ds %s (contexts: %s)"
                      % (timeout, what, self.page.eval(CONTEXT_STATES)))

    def check_errors(self):
        errors = self.browser.errors(self.page)
        check(not errors, "the page reported errors: %s" % errors[:5])


def cell_centre(p, cell):
    ox, oy, cw, ch = layout_of(p)
    return ox + (cell % 4) * cw + cw // 2, oy + (cell // 4) * ch + ch // 2


def neighbours(cell):
    col, row = cell % 4, cell // 4
    for dc, dr in ((-1, 0), (1, 0), (0, -1), (0, 1)):
        if 0 <= col + dc < 4 and 0 <= row + dr < 4:
            yield (row + dr) * 4 + col + dc


def case_flow(game):
    """Title, START, a picture, a tile slid, the hint held, F5 to game clear
    without a reload, Enter back to the selection."""
    page, assets = game.page, game.assets
    check(page.eval("document.title") == "PALVO puzzle",
          "document.title is %r" % page.eval("document.title"))
    game.title()
    log("title ok")
    page.click(*centre(START_BUTTON))
    game.selection()
    log("START -> selection ok")

    p = readable_picture(assets, (2, 0, 1, 3, 4, 5))
    page.click(*centre(PICTURE_RECTS[p]))
    board = game.board(p, "a game on picture %d" % (p + 1))
    check(board != list(range(16)), "the board is not scrambled: %s" % board)
    log("picture %d -> scrambled board %s ok" % (p + 1, board))

    gap = board.index(15)
    cell = next(neighbours(gap))
    tile = board[cell]
    page.click(*cell_centre(p, cell))
    slid = game.board(p, "tile %d slid from cell %d into the gap at %d" % (tile, cell, gap))
    deadline = time.monotonic() + 5
    while not (slid[gap] == tile and slid[cell] == 15):
        check(time.monotonic() < deadline, "after a click on cell %d next to the gap at %d "
              "the board is %s, not %s with the two swapped" % (cell, gap, slid, board))
        slid = game.board(p, "the slid board")
    log("tile %d slid into the gap ok" % tile)

    ox, oy = layout_of(p)[:2]
    page.press(*centre(HINT_RECT))
    try:
        page.wait_for("the whole picture while HINT is held",
                      lambda im: match_fraction(im, ox, oy, assets.puzzle(p)) > 0.99)
    finally:
        page.release()
    check(game.board(p, "the board after the hint") == slid, "the hint changed the board")
    log("hint ok")

    loads = game.loads()
    page.key("F5")
    page.wait_for("game clear after F5",
                  lambda im: result_score(im, assets, "gameclear1.png") > 0.99)
    check(game.loads() == loads, "F5 reloaded the page")
    taken = page.eval("__palvoKeys.filter(e => e.key === 'F5').map(e => e.defaultPrevented)")
    check(taken and all(taken), "F5's keydown was left to the browser (defaultPrevented: %s): "
          "a browser with its own F5 would reload" % taken)
    log("F5 -> game clear, no reload ok")

    page.key("Enter")
    game.selection("selection after Enter")
    log("Enter -> selection ok")
    game.check_errors()


def case_ended(game):
    """Escape ends the game: the ended page, whose one button reloads to the title."""
    page = game.page
    game.title()
    page.key("Escape")
    page.wait_js("the ended page after Escape", "window.palvo && palvo.state === 'ended'")
    shown = page.eval("(() => { const e = document.getElementById('ended');"
                      " return !!e && e.getClientRects().length > 0 && !e.hidden; })()")
    check(shown, "state is 'ended' but #ended is not shown")
    frames = page.state()["frames"]
    time.sleep(0.5)
    check(page.state()["frames"] == frames, "frames still run on the ended page")
    rect = page.eval("(() => { const r = document.getElementById('again').getBoundingClientRect();"
                     " return [r.left + r.width / 2, r.top + r.height / 2, r.width]; })()")
    check(rect[2] > 0, "the play-again button is not shown")
    loads = game.loads()
    page.click(rect[0], rect[1])
    page.wait_js("a reload after 'play again'", "Number(sessionStorage.palvoLoads) > %d" % loads)
    game.title()
    log("Escape -> ended page -> play again -> title ok")
    game.check_errors()


def case_one_copy(game):
    """A second tab of the same browser is refused and runs nothing; the first goes on."""
    game.title()
    second = game.browser.new_page(game.site.url, init_script=INIT)
    second.wait_js("the second tab's refusal", "window.palvo && palvo.state")
    second.wait_js("the second tab's refusal", "palvo.state === 'refused'", timeout=5)
    text = second.eval("(() => { const e = document.getElementById('refused');"
                       " return e && e.getClientRects().length ? e.innerText : ''; })()")
    check(text.strip(), "#refused is not shown in the second tab")
    # In English and in Japanese: some kana or kanji beside the Latin letters.
    check(any(ord(c) >= 0x3040 for c in text) and any("a" <= c.lower() <= "z" for c in text),
          "the refusal is not in both English and Japanese: %r" % text)
    check(second.state()["frames"] == 0, "the second tab ran frames: %s" % second.state())
    check(second.eval("__palvoAudio.contexts.length") == 0, "the second tab made an AudioContext")
    second.close()
    game.page.call("Target.activateTarget", targetId=game.page.target_id)
    before = game.frames()
    time.sleep(0.5)
    check(game.frames() > before, "the first tab stopped when the second was refused")
    log("second tab refused (%r), first goes on ok" % text.strip()[:60])
    game.check_errors()


def hide_by_tab(game):
    other = game.browser.new_page("about:blank")
    return lambda: (other.close(),
                    game.page.call("Target.activateTarget", targetId=game.page.target_id))


def hide_by_minimising(game):
    conn = game.browser.conn
    window = conn.call("Browser.getWindowForTarget", {"targetId": game.page.target_id})["windowId"]
    conn.call("Browser.setWindowBounds", {"windowId": window, "bounds": {"windowState": "minimized"}})
    return lambda: conn.call("Browser.setWindowBounds",
                             {"windowId": window, "bounds": {"windowState": "normal"}})


# The game's keys, kept from the browser while it runs (Escape: case_ended).
GAME_KEYS = ("F1", "F5", "F6", "Enter", "Space", "H", "M", "Left", "Right", "Up", "Down")


def case_keys(game):
    """Every key the game reads is taken from the browser, whatever it does
    in the game; F11 asks for full screen and leaves it again."""
    page = game.page
    game.title()
    page.click(*centre(START_BUTTON))
    game.selection()
    for name in GAME_KEYS:
        page.key(name)
    page.key("F11")
    page.wait_js("full screen after F11", "!!document.fullscreenElement", timeout=3)
    page.key("F11")
    page.wait_js("full screen left after F11 again", "!document.fullscreenElement", timeout=3)
    check(page.state()["state"] == "running", "the game stopped: %s" % page.state())
    kept = dict(page.eval("__palvoKeys.map(e => [e.key + '/' + e.code, e.defaultPrevented])"))
    left = [k for k, prevented in kept.items() if not prevented]
    check(len(kept) == len(GAME_KEYS) + 1, "keydowns seen: %s" % sorted(kept))
    check(not left, "keys left to the browser: %s" % left)
    log("%d keys kept from the browser, F11 in and out of full screen ok" % len(kept))
    game.check_errors()


HIDE = (("another tab in front", hide_by_tab), ("the window minimised", hide_by_minimising))


def case_hidden(game):
    """A hidden tab, either way, runs no frames and plays nothing; shown
    again it runs and plays again."""
    page = game.page
    p = readable_picture(game.assets, (2, 0, 1, 3, 4, 5))
    game.play(p)
    game.wait_sound("in a game")
    for how, hide in HIDE:
        show = hide(game)
        page.wait_js("document.hidden with %s" % how, "document.hidden")
        time.sleep(0.3)   # a frame already asked for may still run
        frames = game.frames()
        peak = game.peak(1.5)
        ran = game.frames() - frames
        check(ran == 0, "%s: %d frames ran in 1.5 s while hidden" % (how, ran))
        check(peak == 0, "%s: sound while hidden (peak %.3f; contexts %s)"
              % (how, peak, page.eval(CONTEXT_STATES)))
        show()
        page.wait_js("the page shown again after %s" % how, "!document.hidden")
        frames = game.frames()
        time.sleep(0.5)
        check(game.frames() > frames, "%s: no frames after the page is shown again" % how)
        game.wait_sound("after %s is undone" % how)
        log("%s: still and silent, then running and heard again ok" % how)
    game.check_errors()


def case_sound(game):
    """No sound before a gesture: silent on the title, the AudioContext
    running after START, still silent on the selection, music in a game."""
    page = game.page
    game.title()
    time.sleep(0.5)
    states = page.eval(CONTEXT_STATES)
    check("running" not in states, "an AudioContext runs on the title: %s" % states)
    check(game.peak(1) == 0, "sound on the title")
    page.click(*centre(START_BUTTON))
    game.selection()
    page.wait_js("a running AudioContext after the START click",
                 "__palvoAudio.contexts.some(c => c.state === 'running')", timeout=3)
    peak = game.peak(1)
    check(peak == 0, "sound on the selection screen (peak %.3f)" % peak)
    p = readable_picture(game.assets, (2, 0, 1, 3, 4, 5))
    page.click(*centre(PICTURE_RECTS[p]))
    game.board(p, "a game")
    game.wait_sound("in a game")
    log("title silent, context running after START, selection silent, music in a game ok")
    game.check_errors()


CASES = {"flow": case_flow, "keys": case_keys, "ended": case_ended, "one_copy": case_one_copy,
         "hidden": case_hidden, "sound": case_sound}


def test():
    if len(sys.argv) != 4 or sys.argv[1] not in CASES:
        sys.exit("usage: test_web.py {%s} SITE_DIR SOURCE_DIR" % ",".join(CASES))
    name, site_dir, source = sys.argv[1:]
    if not os.path.isfile(os.path.join(site_dir, "index.html")):
        log("SKIP: no browser build in %s (tools/make_web.sh makes it)" % site_dir)
        sys.exit(cdp.SKIP)
    assets = Assets(os.path.join(source, "sozai"))
    with cdp.site(site_dir) as site, cdp.browser() as browser:
        CASES[name](Game(browser, site, assets))


if __name__ == "__main__":
    main(test)
