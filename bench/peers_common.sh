# What the peers benches share: their product and their timed run.
#
# The product: 554 files of a given size in megabytes (a few
# large files and hundreds of small ones, text-like and binary, compressible
# but not trivially) under $1/product, and its setup definition $1/setup.xml.
#   make_peers_product DIR MEGABYTES
make_peers_product() {
  local data=$1 megabytes=$2
  rm -rf "$data"
  mkdir -p "$data/product"
  python3 - "$data/product" "$megabytes" <<'EOF'
import math, os, random, sys
out, total = sys.argv[1], int(sys.argv[2]) << 20
rng = random.Random(5)
# A few large files, the rest spread on a log scale from 1 KB to 4 MB.
sizes = [share * total // 300 for share in (70, 24, 16, 12, 8, 6)]
weights = [math.exp(rng.uniform(math.log(1024), math.log(4 << 20))) for _ in range(548)]
rest = total - sum(sizes)
sizes += [1 + int(w / sum(weights) * rest) for w in weights]
rng.shuffle(sizes)
# Text: words of a made-up vocabulary with a skewed frequency; binary: bytes
# of a skewed distribution with repeated records. Each file is a slice of one
# of the two at a random offset, so blocks differ.
syllables = ["ka", "lo", "mi", "ne", "su", "ta", "ri", "po", "ve", "do", "an", "el", "or", "ix", "um"]
words = ["".join(rng.choice(syllables) for _ in range(rng.randint(1, 4))) for _ in range(3000)]
word_weights = [1.0 / (i + 1) for i in range(len(words))]
text = []
length = 0
while length < (16 << 20):
  line = " ".join(rng.choices(words, word_weights, k=rng.randint(4, 14))) + ".\n"
  text.append(line)
  length += len(line)
text = "".join(text).encode()
values = list(range(256))
value_weights = [1.0 / (1 + (v % 61)) ** 1.5 for v in values]
record = bytes(rng.choices(values, value_weights, k=1 << 20))
binary = bytearray(rng.choices(values, value_weights, k=12 << 20))
for at in range(0, len(binary) - 4096, 65536):
  binary[at:at + 4096] = record[at % len(record):][:4096].ljust(4096, b"\0")
binary = bytes(binary)
for i, size in enumerate(sizes):
  seed = text if i % 3 else binary
  name = os.path.join(out, "d%d" % (i % 6), "f%d%s" % (i, ".txt" if i % 3 else ".bin"))
  os.makedirs(os.path.dirname(name), exist_ok=True)
  with open(name, "wb") as f:
      at = rng.randrange(len(seed))
      while size > 0:
          piece = seed[at:at + size]
          f.write(piece)
          size -= len(piece)
          at = 0
EOF
  {
    echo '<?xml version="1.0" encoding="utf-8"?>'
    echo '<install name="Peers Bench" id="PEERSBENCH" time="2026-12-15 12:00:00">'
    echo '  <onstart><info type="introduction"/></onstart>'
    echo '  <directory id="maindir" name="Program folder" default="{programfiles}/Peers Bench"/>'
    echo '  <files name="Peers Bench" destination="{maindir}" enabled="1" required="1">'
    for dir in "$data"/product/*/; do
      dir=$(basename "$dir")
      echo "    <dir name=\"$dir\" op=\"create\">"
      (cd "$data/product/$dir" && ls | sort -V | sed 's|.*|      <file name="&" op="create"/>|')
      echo "    </dir>"
    done
    echo '  </files>'
    echo '  <onsuccess><info type="success"/></onsuccess>'
    echo '  <onabort><info type="abort"/></onabort>'
    echo '  <onerror><info type="error"/></onerror>'
    echo '</install>'
  } >"$data/setup.xml"
}

# One timed run under GNU time, its output in $work/run.log (the run fails the
# script, showing that log): label, then the command. Sets peers_line to
# "label wall user sys rss_kb load", the load being the mean of the one-minute
# load averages before and after.
peers_timed_run() {
  local label=$1
  shift
  local load0 load1
  load0=$(cut -d' ' -f1 /proc/loadavg)
  if ! /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" "$@" >"$work/run.log" 2>&1; then
    echo "$label failed:" >&2
    cat "$work/run.log" >&2
    exit 1
  fi
  load1=$(cut -d' ' -f1 /proc/loadavg)
  peers_line="$label $(tail -n1 "$work/time.txt") $(echo "$load0 $load1" | awk '{printf "%.1f", ($1 + $2) / 2}')"
}
