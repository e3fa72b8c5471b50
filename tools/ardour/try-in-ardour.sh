#!/usr/bin/env bash
# Loads Velmoran6.so into Debian's Ardour 7 without a display or sound card:
# Ardour's VST scanner indexes it, ardour7-lua inserts it on tracks, sets
# parameters, meters live input, records, saves and reloads a session, and
# ardour7-export bounces that session through the module. Exits 0 when every
# check passes.
#
#   [VELMORAN_ARDOUR_BLOCK=N] tools/ardour/try-in-ardour.sh [MODULE] [WORKDIR]
#
# MODULE defaults to build/release/bin/Velmoran6.so; WORKDIR (default: a new
# directory under /tmp) receives the session, the logs and the bounce. Ardour
# runs with HOME pointed into WORKDIR so the user's own Ardour configuration
# and plug-in cache are neither read nor changed.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
module="$(realpath "${1:-$repo/build/release/bin/Velmoran6.so}")"
work="${2:-$(mktemp -d /tmp/velmoran-ardour.XXXXXX)}"
scanner=/usr/lib/ardour7/ardour-vst-scanner
step_timeout=120
# Engine period in samples; VELMORAN_ARDOUR_BLOCK=32 or 4096 tries other sizes.
block="${VELMORAN_ARDOUR_BLOCK:-256}"

fail() {
    echo "try-in-ardour: $*" >&2
    exit 1
}

[ -f "$module" ] || fail "no module at $module (cmake --preset release && cmake --build --preset release --target velmoran_module)"
command -v ardour7-lua >/dev/null || fail "ardour7-lua not found (apt-get install -y ardour)"
command -v ardour7-export >/dev/null || fail "ardour7-export not found (apt-get install -y ardour)"
[ -x "$scanner" ] || fail "Ardour's VST scanner not found at $scanner"
command -v python3 >/dev/null || fail "python3 is needed to measure the bounce"

mkdir -p "$work"
work="$(realpath "$work")"
rm -rf "$work/vst" "$work/home" "$work/session" "$work/bounce.wav"
mkdir -p "$work/vst" "$work/home"
# Only our module on the search path, so the scan is quick and unambiguous.
cp "$module" "$work/vst/Velmoran6.so"
# Ardour takes a scan cache for stale unless it is newer than the module, and
# the scanner stamps the cache with whole seconds: a module copied within the
# same second as the scan would be scanned again and left out of the list.
touch -d "@$(($(date +%s) - 60))" "$work/vst/Velmoran6.so"

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache"
export LXVST_PATH="$work/vst"

echo "== Ardour $(ardour7-lua -V 2>&1 | head -n 1)"
echo "== module $module"
echo "== work directory $work, engine period $block samples"

# The Lua session tool reads Ardour's plug-in cache but does not discover new
# VST modules itself; this is the scanner Ardour runs for "Scan for Plugins".
echo
echo "== ardour-vst-scanner"
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout "$step_timeout" "$scanner" -f -v "$work/vst/Velmoran6.so" 2>&1 |
    tee "$work/scan.log" || fail "Ardour's VST scanner failed on the module (see $work/scan.log)"

echo
echo "== ardour7-lua velmoran-in-ardour.lua"
timeout "$step_timeout" ardour7-lua "$here/velmoran-in-ardour.lua" "$work/session" velmoran "$block" 2>&1 |
    grep -v '^$' | tee "$work/lua.log" || true
grep -q '^RESULT: PASS' "$work/lua.log" || fail "the Lua session run did not pass (see $work/lua.log)"

echo
echo "== ardour7-export (freewheeling bounce of the master bus)"
timeout "$step_timeout" ardour7-export -b float -o "$work/bounce.wav" "$work/session" velmoran 2>&1 |
    grep -v '^$' | tee "$work/export.log"
[ -s "$work/bounce.wav" ] || fail "ardour7-export wrote no file"

echo
echo "== levels: the recorded input against the bounce"
python3 - "$work/session/interchange" "$work/bounce.wav" <<'EOF'
import glob, math, os, struct, sys

def read_wav(path):
    """Channels of a PCM-16/24/32 or float-32 WAV as lists of floats."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit(f"{path}: not a WAV file")
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        chunk = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = list(struct.unpack("<HHIIHH", chunk[:16]))
            if fmt[0] == 0xFFFE and len(chunk) >= 26:  # extensible: the sub-format GUID starts with the code
                fmt[0] = struct.unpack("<H", chunk[24:26])[0]
        elif tag == b"data":
            body = chunk
        pos += 8 + size + (size & 1)
    if fmt is None or body is None:
        raise SystemExit(f"{path}: no fmt or data chunk")
    code, channels, rate, _, _, bits = fmt
    width = bits // 8
    count = len(body) // width
    if bits == 32 and code == 3:
        values = struct.unpack(f"<{count}f", body[:count * 4])
    elif bits == 16:
        values = [v / 32768.0 for v in struct.unpack(f"<{count}h", body[:count * 2])]
    elif bits == 24:
        values = [int.from_bytes(body[i:i + 3], "little", signed=True) / 8388608.0 for i in range(0, count * 3, 3)]
    elif bits == 32:
        values = [v / 2147483648.0 for v in struct.unpack(f"<{count}i", body[:count * 4])]
    else:
        raise SystemExit(f"{path}: unsupported format {code}/{bits}")
    return rate, [list(values[c::channels]) for c in range(channels)]

def peak_db(samples, skip):
    body = samples[skip:]
    peak = max((abs(v) for v in body), default=0.0)
    return 20 * math.log10(peak) if peak > 0 else float("-inf")

takes = sorted(glob.glob(os.path.join(sys.argv[1], "*", "audiofiles", "*.wav")))
if not takes:
    raise SystemExit("no recorded take found")
ok = True
inputs = []
for take in takes:
    rate, chans = read_wav(take)
    for ch in chans:
        inputs.append(peak_db(ch, rate // 10))
    print(f"  recorded input {os.path.basename(take)}: {len(chans[0])} samples, peak {inputs[-1]:.2f} dBFS")
rate, chans = read_wav(sys.argv[2])
outputs = [peak_db(ch, rate // 10) for ch in chans]
print(f"  bounce {os.path.basename(sys.argv[2])}: {len(chans)} channels, {len(chans[0])} samples, "
      + "peaks " + " ".join(f"{v:.2f}" for v in outputs) + " dBFS")
for v in inputs:
    ok &= abs(v + 18.0) < 0.3
for v in outputs:
    ok &= abs(v + 30.0) < 0.3
print(f"  [{'ok' if ok else 'FAIL'}] input near -18 dBFS, bounce held at the limiter's -30 dB ceiling")
sys.exit(0 if ok else 1)
EOF

echo
echo "== state Ardour saved: the module's chunks in the session file"
python3 - "$work/session/velmoran.ardour" <<'EOF'
import base64, re, struct, sys

text = open(sys.argv[1], encoding="utf-8").read()
chunks = re.findall(r'<chunk program="(\d+)">([^<]*)</chunk>', text)
ok = len(chunks) == 2
for program, body in chunks:
    data = base64.b64decode(body.strip())
    # Program image: 19 big-endian floats, then a 64-byte name.
    values = struct.unpack(">19f", data[:76])
    name = data[76:140].split(b"\0")[0].decode("latin-1")
    print(f"  current program {program}: {len(data)} bytes, first image {name!r}: "
          f"COn {values[5]:.3f} LOn {values[15]:.3f} LThresh {values[16]:.3f}")
    ok &= len(data) == 1400 and values[5] == 0.0 and values[15] == 1.0 and values[16] == 0.0
print(f"  [{'ok' if ok else 'FAIL'}] two 1400-byte bank chunks carrying the settings made through Ardour")
sys.exit(0 if ok else 1)
EOF

echo
echo "try-in-ardour: PASS (logs and bounce in $work)"
