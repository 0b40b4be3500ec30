"""The background music: a 32-bar piece in C major at 100 BPM for music box,
electric piano, pad, bass and light drums, synthesised here and encoded with
lame. The game restarts the file whenever it finds it stopped, so the piece
begins on a downbeat with no lead-in and ends on the tonic at a bar line,
letting the last chord die away instead of fading the whole ending."""

import os
import subprocess
import tempfile
import wave

import numpy as np

SR = 44100
BPM = 100
BEAT = 60.0 / BPM
BAR = 4 * BEAT

NOTE = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def midi(name):
    """'C5' -> 72, 'F#4' -> 66."""
    pitch = NOTE[name[0]]
    rest = name[1:]
    if rest.startswith("#"):
        pitch += 1
        rest = rest[1:]
    elif rest.startswith("b"):
        pitch -= 1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + pitch


def hz(m):
    return 440.0 * 2 ** ((m - 69) / 12)


# One chord per half bar: (bar's first half, second half).
CHORDS = {
    "C": ("C", "E", "G"), "Am": ("A", "C", "E"), "F": ("F", "A", "C"), "G": ("G", "B", "D"),
    "Dm": ("D", "F", "A"), "Em": ("E", "G", "B"),
}
PROGRESSION = (
    # A: the theme
    "C", "Am", "F", "G", "C", "Am", "Dm", "G",
    # A': the theme answered, closing on the tonic
    "C", "Am", "F", "G", "Em", "Am", "Dm G", "C",
    # B: a calmer middle that climbs back to the dominant
    "F", "G", "Em", "Am", "Dm", "G", "F", "G",
    # A'': the theme's last turn and the cadence the loop restarts from
    "C", "Am", "F", "G", "Am", "F", "Dm G", "C",
)
MELODY = (
    "E5:1 G5:1 C6:1.5 B5:.5", "A5:1.5 G5:.5 E5:2", "F5:1 A5:1 C6:1 A5:1", "B5:1.5 A5:.5 G5:2",
    "E5:1 G5:1 C6:1 E6:1", "D6:1.5 C6:.5 A5:2", "F5:1 A5:1 D6:1 C6:1", "B5:2 G5:1 r:1",
    "E5:1 G5:1 C6:1.5 D6:.5", "E6:1.5 D6:.5 C6:1 A5:1", "C6:1 A5:.5 C6:.5 F6:1 E6:1", "D6:2 B5:1 G5:1",
    "G5:1 B5:1 E6:1.5 D6:.5", "C6:1 B5:.5 A5:.5 E5:2", "F5:1 A5:1 B5:1 D6:1", "C6:3 r:1",
    "A5:2 C6:1 A5:1", "B5:2 D6:1 B5:1", "G5:1 B5:1 E6:1 B5:1", "C6:2 A5:2",
    "D6:1 C6:.5 A5:.5 F5:1 A5:1", "G5:1 B5:.5 D6:.5 G6:1 F6:1", "E6:1.5 D6:.5 C6:1 A5:1", "B5:2 D6:2",
    "E6:1 D6:.5 C6:.5 G5:1 C6:1", "E6:1.5 D6:.5 C6:1 A5:1", "A5:1 C6:1 F6:1 E6:1", "D6:1.5 C6:.5 B5:1 G5:1",
    "A5:1 C6:1 E6:1 D6:1", "C6:1 A5:1 F5:1 A5:1", "F5:1 A5:.5 D6:.5 B5:1 D6:1", "C6:2 r:2",
)
DRUM_BARS = set(range(8, 15)) | set(range(24, 31))  # 0-based; the intro and last bar stay bare
HAT_BARS = DRUM_BARS | set(range(16, 24))


def parse_bar(text):
    out, t = [], 0.0
    for tok in text.split():
        name, dur = tok.split(":")
        dur = float(dur)
        if name != "r":
            out.append((t, midi(name), dur))
        t += dur
    assert abs(t - 4) < 1e-9, text
    return out


# ------------------------------------------------------------ instruments

def env(n, attack, tau, hold, release):
    """Attack ramp, exponential decay, and a release after the held time."""
    t = np.arange(n) / SR
    e = np.minimum(t / attack, 1.0) * np.exp(-t / tau)
    rel = np.clip(1 - (t - hold) / release, 0, 1)
    return e * rel


def music_box(f, dur, vel):
    n = int((dur + 1.6) * SR)
    t = np.arange(n) / SR
    out = np.zeros(n)
    for mult, amp, tau in ((1, 1.0, 1.1), (2, 0.22, 0.45), (3, 0.07, 0.25), (5.4, 0.05, 0.08)):
        out += amp * np.sin(2 * np.pi * f * mult * t) * env(n, 0.003, tau, dur + 0.25, 0.9)
    return out * vel


def e_piano(f, dur, vel):
    n = int((dur + 0.9) * SR)
    t = np.arange(n) / SR
    index = 1.2 * np.exp(-t / 0.25)  # the bright tine attack mellows quickly
    out = np.sin(2 * np.pi * f * t + index * np.sin(2 * np.pi * f * t))
    out += 0.15 * np.sin(2 * np.pi * 2 * f * t)
    return out * env(n, 0.004, 0.7, dur, 0.25) * vel


def pad(f, dur, vel):
    n = int((dur + 0.8) * SR)
    t = np.arange(n) / SR
    out = np.zeros(n)
    for cents in (-6, 0, 7):
        ff = f * 2 ** (cents / 1200)
        for k in range(1, 6):
            out += np.sin(2 * np.pi * ff * k * t + k * 0.7) / (k * k)
    a = np.minimum(t / 0.35, 1.0) * np.clip(1 - (t - dur) / 0.7, 0, 1)
    return out * a * vel / 3


def bass(f, dur, vel):
    n = int((dur + 0.3) * SR)
    t = np.arange(n) / SR
    out = np.sin(2 * np.pi * f * t) + 0.3 * np.sin(4 * np.pi * f * t) + 0.08 * np.sin(6 * np.pi * f * t)
    return out * env(n, 0.006, 0.9, dur, 0.12) * vel


def kick(vel):
    n = int(0.35 * SR)
    t = np.arange(n) / SR
    freq = 48 + 70 * np.exp(-t / 0.04)
    phase = 2 * np.pi * np.cumsum(freq) / SR
    return np.sin(phase) * np.exp(-t / 0.12) * vel


def hat(rng, vel, tau=0.03):
    n = int(0.15 * SR)
    t = np.arange(n) / SR
    noise = rng.standard_normal(n)
    noise = np.diff(np.concatenate([[0.0], noise]))  # tilt towards the highs
    return noise * np.exp(-t / tau) * vel * 0.35


# ------------------------------------------------------------ arrangement

def render():
    bars = len(PROGRESSION)
    total = int(round(bars * BAR * SR))
    L = np.zeros(total + 4 * SR)
    R = np.zeros(total + 4 * SR)
    rng = np.random.RandomState(2024)

    def add(sig, start, pan=0.0, gain=1.0):
        # small, seeded timing drift so the loop does not sound mechanical
        i = int(round(start * SR)) + int(rng.randint(-40, 41)) if start > 0 else 0
        i = max(i, 0)
        lg = gain * np.sqrt(0.5 * (1 - pan))
        rg = gain * np.sqrt(0.5 * (1 + pan))
        L[i:i + len(sig)] += sig * lg
        R[i:i + len(sig)] += sig * rg

    assert len(MELODY) == bars
    for b in range(bars):
        t0 = b * BAR
        last = b == bars - 1
        halves = PROGRESSION[b].split()
        if len(halves) == 1:
            halves = halves * 2
        # melody
        for beat, m, dur in parse_bar(MELODY[b]):
            vel = 0.9 if beat in (0, 2) else 0.75
            vel *= 0.92 + 0.16 * rng.random_sample()
            add(music_box(hz(m), dur * BEAT, vel), t0 + beat * BEAT, pan=0.05, gain=0.30)
        for half, name in enumerate(halves):
            root, third, fifth = (midi(n + "4") for n in CHORDS[name])
            third += 12 if third < root else 0
            fifth += 12 if fifth < root else 0
            if root > midi("G4"):
                root, third, fifth = root - 12, third - 12, fifth - 12
            ht = t0 + half * 2 * BEAT
            # pad: the chord held under each half bar, softer in the theme
            pgain = 0.10 if 16 <= b < 24 else 0.06
            # the final chord is held once and released before the bar line
            plen = 2 * BEAT if not last else 2.8 * BEAT
            for m in (root, third, fifth):
                if not (last and half == 1):
                    add(pad(hz(m), plen, 1.0), ht, pan=-0.35, gain=pgain)
            # electric piano arpeggio in eighths; the middle section broadens to quarters
            if last and half == 1:
                continue
            if 16 <= b < 24:
                steps = [(0, root), (1, fifth), (2, third + 12), (3, fifth)]
                unit = BEAT
            else:
                steps = [(0, root), (1, fifth), (2, root + 12), (3, third + 12)]
                unit = BEAT / 2
            for k, (pos, m) in enumerate(steps):
                at = ht + pos * unit
                if at >= ht + 2 * BEAT:
                    break
                add(e_piano(hz(m), unit * 1.5, 0.8 + 0.2 * (pos == 0)), at, pan=0.35, gain=0.11)
            # bass: root on the half's downbeat, the fifth as a pickup
            broot = midi(CHORDS[name][0] + "2")
            if broot < midi("E2"):
                broot += 12
            if last:
                if half == 0:
                    add(bass(hz(broot), 3 * BEAT, 1.0), ht, gain=0.30)
                continue
            add(bass(hz(broot), 1.4 * BEAT, 1.0), ht, gain=0.30)
            add(bass(hz(broot + 7), 0.45 * BEAT, 0.7), ht + 1.5 * BEAT, gain=0.30)
        # drums
        if b in DRUM_BARS:
            for beat in (0, 2):
                add(kick(0.9), t0 + beat * BEAT, gain=0.32)
            add(kick(0.5), t0 + 3.5 * BEAT, gain=0.32)
        if b in HAT_BARS:
            for k in range(8):
                vel = 0.8 if k % 2 else 0.45
                add(hat(rng, vel, 0.05 if k == 7 else 0.025), t0 + k * BEAT / 2, pan=0.3, gain=0.18)

    return L, R, total


def reverb(x, seed, decay=1.4, mix=0.22):
    """Convolution with seeded decaying noise: a soft, fixed room."""
    rng = np.random.RandomState(seed)
    n = int(decay * SR)
    t = np.arange(n) / SR
    ir = rng.standard_normal(n) * np.exp(-t / (decay / 6.9))
    ir[: int(0.012 * SR)] = 0  # pre-delay keeps attacks clear
    ir /= np.sqrt(np.sum(ir ** 2))
    size = 1 << int(np.ceil(np.log2(len(x) + n)))
    wet = np.fft.irfft(np.fft.rfft(x, size) * np.fft.rfft(ir, size), size)[: len(x)]
    return x + mix * wet


def make_bgm(path):
    L, R, total = render()
    L = reverb(L, 7)[:total]
    R = reverb(R, 8)[:total]
    # ease out over the last 60 ms so the restart has no click
    fade = np.ones(total)
    k = int(0.06 * SR)
    fade[-k:] = np.linspace(1, 0, k)
    L *= fade
    R *= fade
    peak = max(np.max(np.abs(L)), np.max(np.abs(R)))
    scale = 0.89 / peak
    pcm = np.empty(2 * total, np.int16)
    pcm[0::2] = np.round(L * scale * 32767)
    pcm[1::2] = np.round(R * scale * 32767)
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "bgm.wav")
        with wave.open(wav, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(SR)
            w.writeframes(pcm.tobytes())
        subprocess.run(["lame", "--quiet", "-b", "96", "-q", "2", "--resample", "44.1",
                        "--tt", "PALVO puzzle", wav, path], check=True)
