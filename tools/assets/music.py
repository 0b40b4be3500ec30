"""The background music: a 32-bar piece in C major at 100 BPM, synthesised
here and encoded with lame. Each of its four eight-bar sections has its own
lead (mallets, plucked harp, a reed with vibrato, a brassy lead doubled by a
glockenspiel), over harp or electric piano, bass, pad and drums that build
from shaker and rim clicks to a full kit, with a counter-melody in the
second half. The game restarts the file whenever it finds it stopped, so the
piece begins on a downbeat with no lead-in and ends on the tonic at a bar
line, letting the last chord die away instead of fading the whole ending."""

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
# Additive voices: every partial is a sine below Nyquist with its own decay,
# so the timbres have real harmonics without the aliasing of naive waveforms.

NYQ = SR / 2 * 0.9


def env(n, attack, tau, hold, release):
    """Attack ramp, exponential decay, and a release after the held time."""
    t = np.arange(n) / SR
    e = np.minimum(t / attack, 1.0) * np.exp(-t / tau)
    rel = np.clip(1 - (t - hold) / release, 0, 1)
    return e * rel


def partials(f, n, harmonics, phase=None):
    """Sum of sines at f * ratio with amplitude and decay time per partial;
    `phase` is an optional phase path (radians per unit f) for vibrato."""
    t = np.arange(n) / SR
    ph = 2 * np.pi * f * t if phase is None else phase
    out = np.zeros(n)
    for ratio, amp, tau in harmonics:
        if f * ratio < NYQ:
            out += amp * np.sin(ph * ratio + ratio) * np.exp(-t / tau)
    return out


def mallet(f, dur, vel):
    """Marimba-like bar: the 1 : 4 : 10 partials of a tuned bar and a knock."""
    n = int((dur + 1.2) * SR)
    out = partials(f, n, ((1, 1.0, 0.7), (3.93, 0.5, 0.14), (9.7, 0.22, 0.04), (2.0, 0.1, 0.3)))
    knock = np.random.RandomState(int(f)).standard_normal(int(0.006 * SR))
    out[:len(knock)] += np.diff(np.concatenate([[0.0], knock])) * np.linspace(0.5, 0, len(knock))
    return out * env(n, 0.002, 10, dur + 0.2, 0.9) * vel


def harp(f, dur, vel, bright=0.35):
    """Plucked string: harmonics 1/k shaped by where it is plucked, the high
    ones dying first, so the note starts bright and mellows."""
    n = int((dur + 1.4) * SR)
    harmonics = []
    for k in range(1, 16):
        amp = abs(np.sin(np.pi * k * bright)) / k
        harmonics.append((k * (1 + 0.0004 * k * k), amp, 1.2 / (1 + 0.12 * k * k)))
    return partials(f, n, harmonics) * env(n, 0.002, 10, dur + 0.4, 1.0) * vel


def reed(f, dur, vel):
    """Clarinet-like: strong odd harmonics, a breathy onset and a vibrato
    that comes in after the attack."""
    n = int((dur + 0.25) * SR)
    t = np.arange(n) / SR
    depth = 0.005 * np.clip((t - 0.25) / 0.4, 0, 1)
    ph = 2 * np.pi * f * (t + np.cumsum(depth * np.sin(2 * np.pi * 5.2 * t)) / SR)
    harmonics = [(k, a, 99) for k, a in ((1, 1.0), (2, 0.08), (3, 0.45), (4, 0.05), (5, 0.24), (6, 0.03),
                                    (7, 0.12), (9, 0.06), (11, 0.03), (13, 0.015))]
    out = partials(f, n, harmonics, ph)
    breath = np.random.RandomState(int(f) + 1).standard_normal(n)
    breath = np.diff(np.concatenate([[0.0], breath])) * 0.05 * np.exp(-t / 0.08)
    a = np.minimum(t / 0.045, 1.0) * np.clip(1 - (t - dur) / 0.2, 0, 1) * (1 - 0.15 * np.minimum(t / 0.6, 1))
    return (out + breath) * a * vel


def brass(f, dur, vel):
    """Saw-like lead whose brightness swells at the attack and settles."""
    n = int((dur + 0.3) * SR)
    t = np.arange(n) / SR
    ph = 2 * np.pi * f * (t + np.cumsum(0.003 * np.clip((t - 0.3) / 0.3, 0, 1) * np.sin(2 * np.pi * 5.6 * t)) / SR)
    bright = 0.18 + 0.35 * np.exp(-t / 0.12)
    out = np.zeros(n)
    for k in range(1, 14):
        if f * k < NYQ:
            out += np.sin(ph * k) / k * np.exp(-(k - 1) * (1 - bright) * 0.55)
    a = np.minimum(t / 0.03, 1.0) * np.clip(1 - (t - dur) / 0.25, 0, 1)
    return out * a * vel * 0.8


def glock(f, dur, vel):
    """Glockenspiel: the inharmonic partials of a free bar, ringing on."""
    n = int((dur + 1.5) * SR)
    return partials(f, n, ((1, 1.0, 0.9), (2.76, 0.35, 0.3), (5.4, 0.15, 0.1), (8.93, 0.07, 0.04))) * \
        env(n, 0.001, 10, dur + 0.4, 1.0) * vel


def e_piano(f, dur, vel):
    n = int((dur + 0.9) * SR)
    t = np.arange(n) / SR
    index = 2.2 * np.exp(-t / 0.2) + 0.3  # the bright tine attack mellows quickly
    out = np.sin(2 * np.pi * f * t + index * np.sin(2 * np.pi * f * t))
    out += 0.25 * np.sin(2 * np.pi * 14 * f * t) * np.exp(-t / 0.02) if 14 * f < NYQ else 0
    return out * env(n, 0.003, 0.7, dur, 0.25) * vel


def pad(f, dur, vel):
    n = int((dur + 0.8) * SR)
    t = np.arange(n) / SR
    out = np.zeros(n)
    for cents in (-7, 0, 8):
        ff = f * 2 ** (cents / 1200)
        for k in range(1, 9):
            out += np.sin(2 * np.pi * ff * k * t + k * 0.7 + cents) / k * np.exp(-0.35 * k)
    a = np.minimum(t / 0.35, 1.0) * np.clip(1 - (t - dur) / 0.7, 0, 1)
    return out * a * vel / 3


def bass(f, dur, vel):
    """Picked electric bass: a few bright harmonics that fade to the round
    fundamental."""
    n = int((dur + 0.3) * SR)
    harmonics = [(k, 1.0 / k, 0.9 / (1 + 0.5 * (k - 1) ** 1.5)) for k in range(1, 9)]
    return partials(f, n, harmonics) * env(n, 0.004, 10, dur, 0.1) * vel


def kick(vel):
    n = int(0.35 * SR)
    t = np.arange(n) / SR
    freq = 48 + 90 * np.exp(-t / 0.035)
    phase = 2 * np.pi * np.cumsum(freq) / SR
    click = np.exp(-t / 0.002) * 0.4
    return (np.sin(phase) * np.exp(-t / 0.14) + click) * vel


def noise(rng, n, tilt=1):
    x = rng.standard_normal(n)
    for _ in range(tilt):
        x = np.diff(np.concatenate([[0.0], x])) * 0.7  # tilt towards the highs
    return x


def snare(rng, vel):
    n = int(0.25 * SR)
    t = np.arange(n) / SR
    body = np.sin(2 * np.pi * 185 * t) * np.exp(-t / 0.05) + 0.5 * np.sin(2 * np.pi * 330 * t) * np.exp(-t / 0.03)
    return (0.6 * body + noise(rng, n) * np.exp(-t / 0.09)) * vel * 0.8


def rim(rng, vel):
    n = int(0.06 * SR)
    t = np.arange(n) / SR
    return (np.sin(2 * np.pi * 1700 * t) * np.exp(-t / 0.008) + 0.4 * noise(rng, n) * np.exp(-t / 0.004)) * vel


def hat(rng, vel, tau=0.03):
    n = int(0.3 * SR)
    t = np.arange(n) / SR
    return noise(rng, n, 2) * np.exp(-t / tau) * vel * 0.5


def shaker(rng, vel):
    n = int(0.09 * SR)
    t = np.arange(n) / SR
    e = np.minimum(t / 0.015, 1) * np.exp(-t / 0.025)
    return noise(rng, n, 2) * e * vel * 0.5


def tom(f, vel):
    n = int(0.4 * SR)
    t = np.arange(n) / SR
    freq = f * (1 + 0.5 * np.exp(-t / 0.03))
    return np.sin(2 * np.pi * np.cumsum(freq) / SR) * np.exp(-t / 0.16) * vel


# ------------------------------------------------------------ arrangement

LEADS = (mallet, harp, reed, brass)  # one per eight-bar section


def chord_notes(name):
    """Root, third and fifth in close position from about C4 to G4."""
    root, third, fifth = (midi(n + "4") for n in CHORDS[name])
    third += 12 if third < root else 0
    fifth += 12 if fifth < root else 0
    if root > midi("G4"):
        root, third, fifth = root - 12, third - 12, fifth - 12
    return root, third, fifth


def counter_line():
    """A second voice under the tune for the second half: per half bar a
    chord tone near the last one, with a passing step into the next chord."""
    line, prev = [], midi("E4")
    halves = []
    for b, text in enumerate(PROGRESSION):
        hs = text.split()
        halves += [(b, i, n) for i, n in enumerate(hs * 2 if len(hs) == 1 else hs)]
    for idx, (b, half, name) in enumerate(halves):
        r, t3, f5 = chord_notes(name)
        options = [m + o for m in (t3, f5, r) for o in (-12, 0, 12) if midi("G3") <= m + o <= midi("D5")]
        note = min(options, key=lambda m: (abs(m - prev), m))
        line.append((b, half, note))
        prev = note
    return line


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
    counter = {(b, h): m for b, h, m in counter_line()}
    for b in range(bars):
        t0 = b * BAR
        last = b == bars - 1
        section = b // 8
        lead = LEADS[section]
        halves = PROGRESSION[b].split()
        if len(halves) == 1:
            halves = halves * 2
        # melody
        for beat, m, dur in parse_bar(MELODY[b]):
            vel = 0.9 if beat in (0, 2) else 0.75
            vel *= 0.92 + 0.16 * rng.random_sample()
            at = t0 + beat * BEAT
            gain = {mallet: 0.34, harp: 0.40, reed: 0.26, brass: 0.24}[lead]
            add(lead(hz(m), dur * BEAT, vel), at, pan=0.05, gain=gain)
            if section == 3:
                add(glock(hz(m + 12), dur * BEAT, vel), at, pan=-0.25, gain=0.09)
            if section == 1 and not last:
                add(mallet(hz(m - 12), dur * BEAT, vel), at, pan=-0.3, gain=0.10)
        for half, name in enumerate(halves):
            root, third, fifth = chord_notes(name)
            ht = t0 + half * 2 * BEAT
            # pad: the chord held under each half bar, fuller in the middle
            pgain = 0.07 if section == 2 else 0.045
            # the final chord is held once and released before the bar line
            plen = 2 * BEAT if not last else 2.8 * BEAT
            for m in (root, third, fifth):
                if not (last and half == 1):
                    add(pad(hz(m), plen, 1.0), ht, pan=-0.35, gain=pgain)
            if last and half == 1:
                continue
            # accompaniment: e-piano eighths in the theme, harp quarters in
            # the middle, both broken chords
            if section == 2:
                steps = [(0, root), (1, fifth), (2, third + 12), (3, fifth)]
                for pos, m in steps[:2]:
                    add(harp(hz(m), BEAT * 1.5, 0.8 + 0.2 * (pos == 0), bright=0.2), ht + pos * BEAT,
                        pan=0.4, gain=0.16)
            else:
                steps = [(0, root), (1, fifth), (2, root + 12), (3, third + 12)]
                for pos, m in steps:
                    add(e_piano(hz(m), BEAT * 0.75, 0.8 + 0.2 * (pos == 0)), ht + pos * BEAT / 2,
                        pan=0.35, gain=0.09)
            # counter-melody in the second half of the piece
            if section >= 2 and not last:
                cm = counter[(b, half)]
                voice, cg = (reed, 0.10) if section == 3 else (brass, 0.07)
                add(voice(hz(cm), 1.8 * BEAT, 0.8), ht, pan=-0.45, gain=cg)
            # bass: root on the half's downbeat, the fifth as a pickup
            broot = midi(CHORDS[name][0] + "2")
            if broot < midi("E2"):
                broot += 12
            if last:
                if half == 0:
                    add(bass(hz(broot), 3 * BEAT, 1.0), ht, gain=0.34)
                continue
            add(bass(hz(broot), 1.4 * BEAT, 1.0), ht, gain=0.34)
            add(bass(hz(broot + 7), 0.45 * BEAT, 0.7), ht + 1.5 * BEAT, gain=0.34)
        if last:
            continue
        # drums build up: shaker and rim clicks, then the full kit; the
        # middle is half-time; every eighth bar ends with a tom fill
        fill = b % 8 == 7
        for k in range(8):
            at = t0 + k * BEAT / 2
            if section == 0:
                add(shaker(rng, 0.8 if k % 2 else 0.5), at, pan=0.4, gain=0.22)
                if k in (2, 6):
                    add(rim(rng, 0.7), at, pan=-0.2, gain=0.12)
            elif section == 2:
                add(shaker(rng, 0.8 if k % 2 else 0.5), at, pan=0.4, gain=0.13)
                if k % 2 == 1:
                    add(hat(rng, 0.6, 0.03), at, pan=0.3, gain=0.09)
            else:
                open_hat = section == 3 and k == 7
                add(hat(rng, 0.8 if k % 2 else 0.5, 0.12 if open_hat else 0.03), at, pan=0.3, gain=0.16)
        if section == 2:
            add(kick(0.9), t0, gain=0.34)
            add(snare(rng, 0.7), t0 + 2 * BEAT, pan=-0.1, gain=0.16)
        elif section in (1, 3):
            for beat in (0, 2):
                add(kick(0.9), t0 + beat * BEAT, gain=0.34)
            add(kick(0.5), t0 + 2.5 * BEAT, gain=0.34)
            for beat in (1, 3):
                if not (fill and beat == 3):
                    add(snare(rng, 0.8), t0 + beat * BEAT, pan=-0.1, gain=0.17)
        else:
            add(kick(0.7), t0, gain=0.3)
        if fill:
            for k, f in enumerate((220, 180, 150, 120)):
                add(tom(f, 0.8), t0 + (3 + k / 4) * BEAT, pan=-0.3 + 0.2 * k, gain=0.2)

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
        subprocess.run(["lame", "--quiet", "-b", "112", "-q", "2", "--resample", "44.1",
                        "--tt", "PALVO puzzle", wav, path], check=True)
