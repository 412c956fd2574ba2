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

# The product a bench names: megabytes of the generated one, or "tree" or
# "tree:N" (make_tree_product).
#   make_product DIR SPEC
make_product() {
  local data=$1 spec=$2
  if [[ $spec == tree* ]]; then
    local count=${spec#tree}
    count=${count#:}
    echo "== Copying the real tree (${count:-all} files) to $data" >&2
    make_tree_product "$data" "${count:-0}" >/dev/null
  else
    echo "== Making a ${spec} MB product in $data" >&2
    make_peers_product "$data" "$spec"
  fi
}

# One timed run, its output in $work/run.log (the run fails the script,
# showing that log): label, then the command. Sets peers_line to "label wall
# user sys rss_kb load first_wall first_cpu": the load is the mean of the
# one-minute load averages before and after; first_wall and first_cpu are the
# wall and processor seconds from the start until the program printed the
# walk's first step ("walk: page onstart": its first page is shown), "-" for
# a program that prints none. The peak resident size is that of the largest
# process of the run.
peers_timed_run() {
  local label=$1
  shift
  local load0 load1
  load0=$(cut -d' ' -f1 /proc/loadavg)
  if ! python3 - "$work/time.txt" "$@" >"$work/run.log" 2>&1 <<'PY'
import os, subprocess, sys, time
out, command = sys.argv[1], sys.argv[2:]
ticks = os.sysconf("SC_CLK_TCK")
start = time.monotonic()
child = subprocess.Popen(command, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
first_wall = first_cpu = "-"
for line in child.stdout:
  sys.stdout.buffer.write(line)
  if first_wall == "-" and line.startswith(b"walk: page onstart"):
    first_wall = "%.3f" % (time.monotonic() - start)
    try:  # the program's own processor time: taskset and env exec it
      fields = open("/proc/%d/stat" % child.pid).read().rsplit(")", 1)[1].split()
      first_cpu = "%.3f" % ((int(fields[11]) + int(fields[12])) / ticks)
    except (OSError, IndexError, ValueError):
      pass
_, status, usage = os.wait4(child.pid, 0)
wall = time.monotonic() - start
with open(out, "w") as f:
  f.write("%.2f %.2f %.2f %d %s %s\n" % (wall, usage.ru_utime, usage.ru_stime, usage.ru_maxrss, first_wall, first_cpu))
sys.exit(0 if os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0 else 1)
PY
  then
    echo "$label failed:" >&2
    cat "$work/run.log" >&2
    exit 1
  fi
  load1=$(cut -d' ' -f1 /proc/loadavg)
  peers_line=$(awk -v label="$label" -v l0="$load0" -v l1="$load1" \
    '{printf "%s %s %s %s %s %.1f %s %s", label, $1, $2, $3, $4, (l0 + l1) / 2, $5, $6}' "$work/time.txt")
}

# The walk the install benches run: the wizard from its first page to its
# last, the folders as the definition gives them.
#   peers_install_walk FILE
peers_install_walk() {
  cat >"$1" <<'EOF'
page onstart
click Next
page directories
click Next
page onsuccess
click Exit
EOF
}

# The "real tree" product: regular files copied from folders of this machine
# (documentation, manual pages, headers, then the rest of /usr/share while
# more are wanted), with links, case twins and names a definition or the
# target folder would spell differently left out, under $1/product with its
# setup definition $1/setup.xml. COUNT 0 takes every file; a smaller count
# takes a sample spread over the whole tree (the samples nest, so the sizes'
# mix stays alike from count to count). The copy is made at run time and never
# kept in the repository.
#   make_tree_product DIR COUNT
make_tree_product() {
  local data=$1 count=$2
  rm -rf "$data"
  mkdir -p "$data/product"
  python3 - "$data" "$count" <<'EOF'
import hashlib, os, shutil, sys
from xml.sax.saxutils import quoteattr
data, wanted = sys.argv[1], int(sys.argv[2])
# Every count draws from one pool; the whole tree (COUNT 0) is its first three roots.
roots = ["/usr/share/doc", "/usr/share/man", "/usr/include", "/usr/share"]
found, folded, dirs, seen = [], set(), {}, set()
def usable(name):
  return name not in (".", "..") and all(c.isprintable() and c not in '\\:*?"<>|' for c in name) \
      and not name.endswith((" ", ".", ".ekpart"))
for index, root in enumerate(roots):
  if wanted == 0 and index == 3: break
  top = os.path.basename(root)
  for at, subdirs, files in os.walk(root):
    subdirs.sort()
    subdirs[:] = [d for d in subdirs if usable(d) and not os.path.islink(os.path.join(at, d))]
    for name in sorted(files):
      path = os.path.join(at, name)
      if path in seen or not usable(name) or os.path.islink(path) or not os.path.isfile(path) \
          or not os.access(path, os.R_OK):
        continue
      seen.add(path)
      rel = os.path.join(top, os.path.relpath(path, root))
      if rel.lower() in folded: continue  # a case twin
      parts = rel.split("/")
      if any(dirs.setdefault("/".join(parts[:i]).lower(), "/".join(parts[:i])) != "/".join(parts[:i])
             for i in range(1, len(parts))):
        continue  # in a case twin of a folder
      folded.add(rel.lower())
      found.append((rel, path))
if wanted > 0:
  if wanted > len(found): sys.exit("the machine has only %d usable files" % len(found))
  found.sort(key=lambda f: hashlib.sha1(f[0].encode()).digest())
  found = found[:wanted]
found.sort()
tree = {}
for rel, path in found:
  dest = os.path.join(data, "product", rel)
  os.makedirs(os.path.dirname(dest), exist_ok=True)
  shutil.copyfile(path, dest)
  node = tree
  parts = rel.split("/")
  for part in parts[:-1]: node = node.setdefault(part, {})
  node[parts[-1]] = None
with open(os.path.join(data, "setup.xml"), "w", encoding="utf-8") as out:
  out.write('<?xml version="1.0" encoding="utf-8"?>\n'
            '<install name="Peers Bench" id="PEERSBENCH" time="2026-12-15 12:00:00">\n'
            '  <onstart><info type="introduction"/></onstart>\n'
            '  <directory id="maindir" name="Program folder" default="{programfiles}/Peers Bench"/>\n'
            '  <files name="Peers Bench" destination="{maindir}" enabled="1" required="1">\n')
  def emit(node, depth):
    for name in sorted(node):
      pad = "  " * depth
      if node[name] is None:
        out.write('%s<file name=%s op="create"/>\n' % (pad, quoteattr(name)))
      else:
        out.write('%s<dir name=%s op="create">\n' % (pad, quoteattr(name)))
        emit(node[name], depth + 1)
        out.write('%s</dir>\n' % pad)
  emit(tree, 2)
  out.write('  </files>\n'
            '  <onsuccess><info type="success"/></onsuccess>\n'
            '  <onabort><info type="abort"/></onabort>\n'
            '  <onerror><info type="error"/></onerror>\n'
            '</install>\n')
print(len(found))
EOF
}
