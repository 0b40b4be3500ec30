# Turns the machine's apt sources into deb-src entries for Debian's own suites.
# Input: sources.list (one-line) or deb822 .sources files, chosen by FORMAT.
# Only suites of this release (CODENAME, CODENAME-updates, -security, ...) are
# kept, so third-party repositories, which rarely publish sources, are left out.
# No host is written anywhere but in the generated file: each URI is copied.
function keep_suite(s) { return codename == "" || s == codename || index(s, codename "-") == 1 }

FORMAT == "list" {
  sub(/#.*/, "")
  if ($1 != "deb") next
  i = 2
  opts = ""
  if ($2 ~ /^\[/) {
    # Options may contain spaces: [ arch=amd64 signed-by=... ]
    while (i <= NF) { opts = opts " " $i; if ($i ~ /\]$/) { i++; break } i++ }
  }
  uri = $i; suite = $(i + 1)
  if (!keep_suite(suite)) next
  line = "deb-src" opts " " uri " " suite
  for (j = i + 2; j <= NF; j++) line = line " " $j
  print line
  next
}

# deb822: paragraphs split by blank lines; a field may continue on lines that
# start with white space (an inline Signed-By key, say).
function flush(   n, k, f, out, suites, nsuites, types, enabled) {
  if (nf == 0) return
  types = ""; suites = ""; enabled = "yes"
  for (k = 1; k <= nf; k++) {
    f = tolower(name[k])
    if (f == "types") types = " " val[k] " "
    if (f == "enabled") enabled = val[k]
  }
  if (index(types, " deb ") && enabled !~ /^[Nn]o/) {
    out = "Types: deb-src\n"
    for (k = 1; k <= nf; k++) {
      f = tolower(name[k])
      if (f == "types" || f == "enabled") continue
      if (f == "suites") {
        n = split(val[k], s, /[ \t]+/); nsuites = ""
        for (j = 1; j <= n; j++) if (s[j] != "" && keep_suite(s[j])) nsuites = nsuites " " s[j]
        if (nsuites == "") { nf = 0; return }
        out = out "Suites:" nsuites "\n"
      } else out = out raw[k]
    }
    printf "%s\n", out
  }
  nf = 0
}
FORMAT == "deb822" && /^[ \t]*#/ { next }
FORMAT == "deb822" && /^[ \t]*$/ { flush(); next }
FORMAT == "deb822" && /^[ \t]/ { raw[nf] = raw[nf] $0 "\n"; next }
FORMAT == "deb822" {
  nf++
  name[nf] = $0; sub(/:.*/, "", name[nf])
  val[nf] = $0; sub(/^[^:]*:[ \t]*/, "", val[nf]); sub(/[ \t]+$/, "", val[nf])
  raw[nf] = $0 "\n"
  next
}
END { if (FORMAT == "deb822") flush() }
