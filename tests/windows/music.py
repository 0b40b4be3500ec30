"""What the game sends to the sound device, as SDL's disk audio driver
writes it (SDL_AUDIODRIVER=disk, SDL_DISKAUDIOFILE): 44.1 kHz interleaved
16-bit stereo, in real time from the moment the device opens, silence
included. Marks taken on the way (the file's length at that moment) say
which stretch of it belongs to which screen.

The reference is the MP3 decoded by sox (libmad). libmad keeps the
encoder's delay that libmpg123 takes off, and the two round differently,
so the game's output is matched against it by cross-correlation and then
judged by how far it stays from it (signal to error, in dB).
"""
import os
import subprocess
import time

from palvo_e2e import Failure, check, log

RATE = 44100
FRAME = 4                 # bytes: two 16-bit channels
# The device buffers ahead of what the screen shows, and a screenshot lags
# the frame that changed the scene: a quarter of a second either side.
MARGIN = RATE // 4
COMPARED = RATE * 3 // 2  # frames of music compared with the decode
CLEAN_DB = 30             # the two decoders differ by far less; wrong audio scores near 0


def _numpy():
    try:
        import numpy
    except ImportError:
        raise Failure("the music check needs numpy (Debian package python3-numpy)")
    return numpy


class Recording:
    def __init__(self, path):
        self.path = path
        self.marks = {}

    def size(self):
        try:
            return os.path.getsize(self.path)
        except FileNotFoundError:
            return 0

    def mark(self, name):
        self.marks[name] = self.size() // FRAME

    def wait_for_seconds(self, seconds, timeout=20):
        """Until the device has been given seconds more of sound."""
        want = self.size() + int(seconds * RATE) * FRAME
        deadline = time.monotonic() + timeout
        while self.size() < want:
            check(time.monotonic() < deadline,
                  "the sound device got %d of %d bytes in %d s: is the disk driver on?"
                  % (self.size(), want, timeout))
            time.sleep(0.05)

    def frames(self):
        np = _numpy()
        with open(self.path, "rb") as f:
            data = f.read()
        return np.frombuffer(data[:len(data) // FRAME * FRAME], dtype="<i2").reshape(-1, 2)

    def check_play_only(self, mp3, start, end, after):
        """Silence up to mark start; from there to mark end the MP3 as
        it decodes, from its beginning; silence again from mark after on."""
        np = _numpy()
        out = self.frames()
        begin, stop, quiet = self.marks[start], self.marks[end], self.marks[after]
        check(begin > RATE // 2, "only %d frames of sound before the game: no device?" % begin)
        loud = np.flatnonzero(np.any(out[:begin] != 0, axis=1))
        check(loud.size == 0, "sound before the game: %d frames, the first %.2f s in"
              % (loud.size, loud[0] / RATE if loud.size else 0))

        playing = np.flatnonzero(np.any(out[begin:stop] != 0, axis=1))
        check(playing.size > 0, "no sound reached the device during the game")
        first = begin + int(playing[0])
        check(stop - first >= COMPARED, "the music started only %.2f s before the game ended"
              % ((stop - first) / RATE))
        got = out[first:first + COMPARED].astype(np.float64)

        ref = decode(mp3)
        lead = int(np.flatnonzero(np.any(ref != 0, axis=1))[0])
        # The decoders' delays differ by some thousand frames at most.
        window = ref[:lead + COMPARED + RATE].astype(np.float64)
        lag = best_lag(np, window[:, 0], got[:, 0])
        want = window[lag:lag + COMPARED]
        check(want.shape == got.shape, "the decode is too short to compare")
        error = got - want
        db = 10 * np.log10(np.sum(want ** 2) / max(np.sum(error ** 2), 1.0))
        log("music from %.2f s into the game: %.1f dB from the MP3's decode (at %d frames)"
            % ((first - begin) / RATE, db, lag))
        check(db >= CLEAN_DB, "the music is not the MP3 as it decodes: %.1f dB, want >= %d"
              % (db, CLEAN_DB))
        check(lag <= lead + RATE // 10, "the music did not start at the beginning (at %.2f s)"
              % (lag / RATE))

        check(out.shape[0] - quiet > RATE, "too little sound recorded after the game")
        left = np.flatnonzero(np.any(out[quiet + MARGIN:] != 0, axis=1))
        check(left.size == 0, "music went on after the game: %.2f s of it"
              % (left.size / RATE))
        log("sound: silent before the game, the MP3 during it, silent after it ok")


def decode(mp3):
    np = _numpy()
    raw = subprocess.run(["sox", mp3, "-t", "raw", "-e", "signed-integer", "-b", "16",
                          "-L", "-c", "2", "-r", str(RATE), "-"],
                         check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout
    return np.frombuffer(raw[:len(raw) // FRAME * FRAME], dtype="<i2").reshape(-1, 2)


def best_lag(np, reference, piece):
    """Where in reference piece fits best, by cross-correlation (FFT)."""
    n = 1
    while n < reference.size + piece.size:
        n *= 2
    corr = np.fft.irfft(np.fft.rfft(reference, n) * np.conj(np.fft.rfft(piece, n)), n)
    return int(np.argmax(corr[:reference.size - piece.size + 1]))
