#!/usr/bin/env python3
"""Plays Kandrel's LV2 and VST3 bundles inside Ardour and compares what each plays with the
plug-in's own offline render of the same phrase (README.md says what and why).

    daw_test.py --build BUILD_DIR --work WORK_DIR

Runs every case, prints a table of them, then exits 1 if any differed.
"""

import argparse
import base64
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

HERE = Path(__file__).resolve().parent
MODULE = HERE.parent.parent / "examples/modules/chained-groove.kandrelk"
VST3_SCANNER = Path("/usr/lib/ardour7/ardour-vst3-scanner")
SESSION = "kandrel"

FORMATS = ("lv2", "vst3")
BLOCKS = (256, 1024)
METRES = ((4, 4), (7, 8))
RATE = 48000
SAMPLES_PER_QUARTER = RATE // 2  # 120 quarter notes a minute
PPQ = 1920  # the MIDI files' resolution, and Ardour's ticks a quarter note

# The phrase, in quarter notes: (key, velocity, down, up), three keys held for seconds,
# two of them together. Every time falls on a whole sample and inside a block of either
# size, so the keys are struck mid-block and Ardour's region and the render's MIDI file
# give each the same sample.
PHRASE = [(60, 100, 2, 10), (64, 80, 4.75, 9), (67, 120, 11.5, 15)]
REGION_QUARTERS = 16

# Ardour hands a plug-in its musical position (VST3's projectTimeMusic, LV2's bar and
# barBeat) in whole ticks of 1/1,920 quarter note: 12.5 samples at 120 bpm and 48 kHz.
# The plug-in counts on through that rounding while Ardour's sample position runs on, so
# every event must come at the render's very sample (README.md).
TOLERANCE = 0


def fail(message):
    raise SystemExit(f"daw_test: {message}")


def replace_once(text, old, new, where):
    if text.count(old) != 1:
        fail(f"expected {old!r} once in {where}")
    return text.replace(old, new)


# --- the phrase ------------------------------------------------------------------------


def phrase_events():
    """(tick, bytes) for every key, down and up."""
    events = []
    for key, velocity, down, up in PHRASE:
        events += [(round(down * PPQ), [0x90, key, velocity]), (round(up * PPQ), [0x80, key, 0])]
    return sorted(events)


def expected_input():
    return [(tick * SAMPLES_PER_QUARTER // PPQ, " ".join(f"{b:02x}" for b in message))
            for tick, message in phrase_events()]


def track_chunk(events):
    def varlen(n):
        out = [n & 0x7F]
        while n > 0x7F:
            n >>= 7
            out.append(0x80 | (n & 0x7F))
        return bytes(reversed(out))

    data, now = b"", 0
    for tick, message in events:
        data += varlen(tick - now) + bytes(message)
        now = tick
    data += b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + data


def write_midi_files(folder, numerator, denominator):
    """The render's input (a tempo map track, then the notes) and the session's MIDI source
    (the notes alone, as Ardour keeps a region's source)."""
    header = lambda kind, tracks: b"MThd" + struct.pack(">IHHH", 6, kind, tracks, PPQ)
    tempo_map = [(0, [0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20]),  # 500,000 us a quarter note
                 (0, [0xFF, 0x58, 0x04, numerator, denominator.bit_length() - 1, 24, 8])]
    render_input, source = folder / "phrase.mid", folder / "phrase-source.mid"
    render_input.write_bytes(header(1, 2) + track_chunk(tempo_map) + track_chunk(phrase_events()))
    source.write_bytes(header(0, 1) + track_chunk(phrase_events()))
    return render_input, source


# --- the plug-in's state ---------------------------------------------------------------

STATE_MAGIC = 0x21324356  # juce::AudioProcessor::copyXmlToBinary's block: magic, length, text, 0
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def split_state(data):
    """The plug-in's own block and what a format wrapper appended to it."""
    magic, length = struct.unpack_from("<II", data)
    if magic != STATE_MAGIC:
        fail("no Kandrel state block where one belongs")
    return data[:8 + length + 1], data[8 + length + 1:]


def xml_attribute(value):
    if not all(32 <= ord(c) < 127 for c in value):
        fail(f"{value!r} holds characters this writer does not spell as JUCE does")
    return value.replace("&", "&amp;").replace('"', "&quot;").replace(">", "&gt;").replace("<", "&lt;")


def single_line_xml(element):
    """An element as juce::XmlElement writes it on one line."""
    if (element.text or "").strip() or any((child.tail or "").strip() for child in element):
        fail(f"<{element.tag}> holds text, which this writer does not spell as JUCE does")
    attributes = "".join(f' {k}="{xml_attribute(v)}"' for k, v in element.attrib.items())
    children = "".join(single_line_xml(child) for child in element)
    return f"<{element.tag}{attributes}>{children}</{element.tag}>" if children else f"<{element.tag}{attributes}/>"


def known_state(default_block, module):
    """The plug-in's default state with the module file in module 0 and module 0 switched
    on, built as the plug-in's load button and kandrel render build it: the file's root
    element with a fileType child appended, the file's name in the name tree."""
    root = ET.parse(module).getroot()
    root.append(ET.Element("fileType", {"fileType": {".kandrelk": "0", ".kandrelm": "1"}[module.suffix]}))
    where = "the plug-in's default state"
    text = default_block[8:-1].decode("utf-8")
    text = replace_once(text, "<emptyTree0/>", single_line_xml(root), where)
    text = replace_once(text, 'module0="empty"', f'module0="{xml_attribute(module.stem)}"', where)
    text = replace_once(text, '<PARAM id="moduleOnOff0" value="0.0"/>', '<PARAM id="moduleOnOff0" value="1.0"/>', where)
    data = text.encode("utf-8")
    return struct.pack("<II", STATE_MAGIC, len(data)) + data + b"\0"


def juce_base64_decode(text):
    """juce::MemoryBlock::fromBase64Encoding: the size, a dot, 6 bits a character, LSB first."""
    size, _, chars = text.partition(".")
    value = sum(JUCE_BASE64.index(c) << (6 * i) for i, c in enumerate(chars))
    return (value & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def juce_base64_encode(data):
    value = int.from_bytes(data, "little")
    return f"{len(data)}." + "".join(JUCE_BASE64[(value >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6))


def read_vst3_chunk(chunk):
    """A .vstpreset stream, as Ardour keeps a VST3's state: header, chunks, list of chunks."""
    (list_at,) = struct.unpack_from("<q", chunk, 40)
    if chunk[:4] != b"VST3" or chunk[list_at:list_at + 4] != b"List":
        fail("the VST3 chunk is no VST3 preset stream")
    (count,) = struct.unpack_from("<i", chunk, list_at + 4)
    entries = [struct.unpack_from("<4sqq", chunk, list_at + 8 + 20 * i) for i in range(count)]
    return chunk[:40], {name: chunk[at:at + size] for name, at, size in entries}


def write_vst3_chunk(header, chunks):
    body, entries = b"", b""
    for name, data in chunks.items():
        entries += struct.pack("<4sqq", name, 48 + len(body), len(data))
        body += data
    return header + struct.pack("<q", 48 + len(body)) + body + b"List" + struct.pack("<i", len(chunks)) + entries


# --- the session -------------------------------------------------------------------------


class Session:
    """An Ardour session file, its Kandrel processor and the plug-in state it keeps."""

    def __init__(self, folder, fmt):
        self.folder, self.fmt = folder, fmt
        self.path = folder / f"{SESSION}.ardour"
        self.text = self.path.read_text()
        self.xml = ET.fromstring(self.text)
        found = [p for p in self.xml.iter("Processor") if p.get("type") == fmt]
        if len(found) != 1:
            fail(f"{self.path}: expected one {fmt} processor, found {len(found)}")
        self.processor = found[0]

    def save(self):
        self.path.write_text(self.text)

    def lv2_state_file(self):
        state_dir = self.processor.find("lv2").get("state-dir")
        return self.folder / "plugins" / self.processor.get("id") / state_dir / "state.ttl"

    def stored_state(self):
        """What Ardour keeps, as it keeps it: the VST3 chunk's base64 text in the session
        file, or the StateString literal in the LV2 state directory's state.ttl."""
        if self.fmt == "vst3":
            return self.processor.find("vst3/chunk").text.strip()
        match = re.search(r'StateString> "([^"]*)"', self.lv2_state_file().read_text())
        if not match:
            fail(f"{self.lv2_state_file()}: no StateString")
        return match.group(1)

    def plugin_block(self):
        if self.fmt == "lv2":
            block, rest = split_state(juce_base64_decode(self.stored_state()))
            if rest:
                fail("the LV2 state holds more than the plug-in's block")
            return block
        _, chunks = read_vst3_chunk(base64.b64decode(self.stored_state()))
        return split_state(chunks[b"Comp"])[0]

    def set_plugin_block(self, block):
        old = self.stored_state()
        if self.fmt == "lv2":
            state_file = self.lv2_state_file()
            new = juce_base64_encode(block)
            state_file.write_text(replace_once(state_file.read_text(), f'"{old}"', f'"{new}"', state_file))
            return
        header, chunks = read_vst3_chunk(base64.b64decode(old))
        chunks[b"Comp"] = block + split_state(chunks[b"Comp"])[1]  # JUCE's private data stays
        self.text = replace_once(self.text, old, base64.b64encode(write_vst3_chunk(header, chunks)).decode(), self.path)

    def add_region(self, source, quarters):
        """The phrase as a MIDI region from 0 on the track's playlist, with its source and
        whole-file region, in the elements Ardour writes for them."""
        counter = int(self.xml.get("id-counter"))
        source_id, whole_id, region_id = counter + 1, counter + 2, counter + 3
        # The interchange folder is named after the session's folder.
        shutil.copy(source, self.folder / "interchange" / self.folder.name / "midifiles/phrase.mid")
        region = (f'<Region name="phrase" start="b0" length="b{quarters * PPQ}@b0" whole-file="{{}}" id="{{}}" '
                  f'type="midi" source-0="{source_id}" master-source-0="{source_id}"/>')
        playlist = re.search(r'<Playlist [^>]*type="midi"[^>]*/>', self.text).group(0)
        for old, new in ((f'id-counter="{counter}"', f'id-counter="{counter + 3}"'),
                         ("<Sources/>", f'<Sources><Source name="phrase.mid" type="midi" flags="" id="{source_id}"/></Sources>'),
                         ("<Regions/>", f"<Regions>{region.format(1, whole_id)}</Regions>"),
                         (playlist, f"{playlist[:-2]}>{region.format(0, region_id)}</Playlist>")):
            self.text = replace_once(self.text, old, new, self.path)


# --- the runs ------------------------------------------------------------------------------


def run(command, env=None, log=None):
    result = subprocess.run([str(c) for c in command], env=env, capture_output=True, text=True, timeout=600)
    if log:
        log.write_text(result.stdout + result.stderr)
    if result.returncode != 0:
        fail(f"{' '.join(map(str, command))} failed ({result.returncode}):\n{result.stdout}{result.stderr}")


def render(tool, bundle, phrase, block, out):
    """kandrel render's events, at their samples from the start of the render."""
    run([tool, "render", "--plugin", bundle, "--module", f"0={MODULE}", phrase, "-o", out.with_suffix(".mid"),
         "--events", out, "--rate", RATE, "--block", block])
    events = [json.loads(line) for line in out.read_text().splitlines()]
    return [(e["block"] * block + e["offset"], e["bytes"]) for e in events]


def read_capture(path, block, until):
    """The events that came in rolling blocks, the events that came after them, and what
    is wrong with the blocks: the rolling blocks must run back to back from sample 0 to
    at least until, each of the session's size at offset 0, with nothing lost."""
    lost, blocks, events = 0, [], []
    for line in path.read_text().splitlines():
        kind, *fields = line.split()
        if kind == "lost":
            lost = int(fields[0])
        elif kind == "block":
            blocks.append(tuple(int(f) for f in fields))
        else:
            events.append((int(fields[0]), int(fields[1]), " ".join(fields[2:])))
    rolling = [i for i, b in enumerate(blocks) if b[3] == 1]
    if not rolling:
        return [], [], [f"{path.name}: the transport never rolled"]
    problems = [f"{lost} events or blocks did not fit the capture"] if lost else []
    starts = [blocks[i][0] for i in rolling]
    if starts != list(range(0, len(rolling) * block, block)) or rolling != list(range(rolling[0], rolling[-1] + 1)):
        problems.append("the rolling blocks do not follow one another from sample 0")
    if any(blocks[i][1:3] != (block, 0) for i in rolling) or starts[-1] + block < until:
        problems.append(f"the transport did not roll to {until} in whole blocks of {block}")
    if any(e[0] < rolling[0] for e in events):
        problems.append("events came before the transport rolled")
    during = [e[1:] for e in events if e[0] in rolling]
    after = [e[1:] for e in events if e[0] > rolling[-1]]
    return during, after, problems


def difference(a, b, tolerance):
    """None when a and b hold the same messages in the same order, each at most tolerance
    samples from its counterpart; else where they first part."""
    for i, (x, y) in enumerate(zip(a, b)):
        if x[1] != y[1] or abs(x[0] - y[0]) > tolerance:
            return f"event {i}: {x[1]} at {x[0]} against {y[1]} at {y[0]}"
    return None if len(a) == len(b) else f"{len(a)} events against {len(b)}"


def note_ons(events):
    return sum(1 for _, message in events if message[0] == "9" and not message.endswith(" 00"))


def setup(build, work):
    """Copies of the bundles and the tool, a home of Ardour's own with the capture script,
    the VST3 bundle in ~/.vst3 and the LV2 bundle alone on LV2_PATH."""
    home = work / "home"
    (home / ".config/ardour7/scripts").mkdir(parents=True)
    shutil.copy(HERE / "capture.lua", home / ".config/ardour7/scripts")
    artefacts = build / "Kandrel_artefacts/Release"
    bundles = {"vst3": Path(shutil.copytree(artefacts / "VST3/Kandrel.vst3", home / ".vst3/Kandrel.vst3")),
               "lv2": Path(shutil.copytree(artefacts / "LV2/Kandrel.lv2", work / "lv2/Kandrel.lv2"))}
    tool = Path(shutil.copy(build / "tools/kandrel/kandrel", work / "kandrel"))
    env = dict(os.environ, HOME=str(home), LV2_PATH=str(work / "lv2"), LD_LIBRARY_PATH="/usr/lib/ardour7")
    # Ardour finds a VST3 only once its scanner has written the bundle into its cache.
    if not VST3_SCANNER.exists():
        fail(f"{VST3_SCANNER} is missing: this is not Debian 12's Ardour 7")
    run([VST3_SCANNER, "--force", "--quiet", bundles["vst3"]], env)
    return env, bundles, tool


def play_case(env, bundles, folder, fmt, block, metre, source, until):
    """Builds the session, restores the known state into it, plays it and reopens it.
    Returns the events out of Kandrel while rolling, the events into and out of it after
    the stop, the state Ardour kept, and what went wrong."""
    lua = ["ardour7-lua", HERE / "session.lua"]
    session_dir = folder / fmt
    run(lua + ["create", session_dir, SESSION, fmt, block, *metre], env, folder / f"{fmt}-create.log")
    if fmt == "vst3" and f"from {bundles['vst3']}/" not in (folder / f"{fmt}-create.log").read_text():
        fail(f"Ardour loaded another Kandrel.vst3 than {bundles['vst3']}")
    session = Session(session_dir, fmt)
    restored = known_state(session.plugin_block(), MODULE)
    session.set_plugin_block(restored)
    session.add_region(source, REGION_QUARTERS)
    session.save()
    stored = Session(session_dir, fmt).stored_state()
    run(lua + ["play", session_dir, SESSION, block, until, folder / fmt], env, folder / f"{fmt}-play.log")
    played = Session(session_dir, fmt)
    run(lua + ["reopen", session_dir, SESSION, block], env, folder / f"{fmt}-reopen.log")

    into, into_after, problems = read_capture(folder / f"{fmt}.in.txt", block, until)
    out, out_after, out_problems = read_capture(folder / f"{fmt}.out.txt", block, until)
    problems += out_problems
    if into != expected_input():
        problems.append("the region's notes did not reach Kandrel as written: " + difference(into, expected_input(), 0))
    if played.plugin_block() != restored:
        problems.append("the state Ardour saved after playing is not the state restored into it")
    if not stored == played.stored_state() == Session(session_dir, fmt).stored_state():
        problems.append("saving and reopening the session changed the stored state")
    return out, (into_after, out_after), played.plugin_block(), problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=Path, required=True)
    parser.add_argument("--work", type=Path, required=True)
    args = parser.parse_args()
    work = args.work.resolve()
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    env, bundles, tool = setup(args.build.resolve(), work)
    failures = []

    print(f"{'case':<16} {'events':>7} {'render':>7} {'note-ons':>10} {'offset':>7}  after the stop (in, out)")
    for metre in METRES:
        for block in BLOCKS:
            name = f"{metre[0]}/{metre[1]} {block}"
            folder = work / f"{metre[0]}-{metre[1]}-{block}"
            folder.mkdir()
            phrase, source = write_midi_files(folder, *metre)
            renders = {fmt: render(tool, bundles[fmt], phrase, block, folder / f"render-{fmt}.jsonl") for fmt in FORMATS}
            if renders["lv2"] != renders["vst3"]:
                failures.append(f"{name}: the renders over LV2 and VST3 differ: "
                                + difference(renders["lv2"], renders["vst3"], 0))
            expected = renders["vst3"]
            until = max(e[0] for e in expected + expected_input()) + RATE
            captures, states = {}, {}
            for fmt in FORMATS:
                out, after, states[fmt], problems = play_case(env, bundles, folder, fmt, block, metre, source, until)
                mismatch = difference(out, expected, TOLERANCE)
                if mismatch:
                    problems.insert(0, "Ardour's capture and the render differ: " + mismatch)
                captures[fmt] = out
                offset = max(abs(x[0] - y[0]) for x, y in zip(out, expected)) if len(out) == len(expected) else "-"
                print(f"{fmt + ' ' + name:<16} {len(out):>7} {len(expected):>7} {note_ons(out):>5}/{note_ons(expected):<4} "
                      f"{offset:>7}  {len(after[0])}, {len(after[1])} {' '.join(sorted(set(m for _, m in after[1])))}"
                      f"  {'DIFFERS' if problems else 'match'}")
                failures += [f"{fmt} {name}: {p}" for p in problems]
            mismatch = difference(captures["lv2"], captures["vst3"], TOLERANCE)
            if mismatch:
                failures.append(f"{name}: the LV2 and VST3 captures differ: " + mismatch)
            if states["lv2"] != states["vst3"]:
                failures.append(f"{name}: Ardour keeps different states for the LV2 and the VST3 bundle")

    for failure in failures:
        print("FAIL " + failure)
    print(f"daw_test: {len(failures)} failures" if failures else "daw_test: every case matches", f"(files in {work})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
