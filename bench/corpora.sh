# shellcheck shell=bash disable=SC2154  # $work is set by the script that sources this file
# Real code bases nobody here wrote, fetched once into a scratch folder and
# reused by scripts/benchmark and bench/compare-outputs (sourced, not run).
# The caller sets $work (the scratch folder) before calling anything.
#
#   python            /usr/lib/python3.11 and the sources of Debian's python3-django,
#                     python3-sqlalchemy and python3-twisted (apt-get download + dpkg -x)
#   typescript        npm pack of pinned package versions, unpacked
#   javascript        the same for packages that ship JavaScript sources (read
#                     with --lang javascript)
#   stdlib            python/stdlib alone: the copy-free twin of python-stdlib-x3
#   python-stdlib-x3  three sibling copies of stdlib (copy-1 .. copy-3)
#   typescript-x2     two sibling copies of the typescript corpus
# In the copy-heavy corpora every unit has exact twins; they are real copies,
# not hard links, so the page cache and the walker see distinct files.

ts_packages=(effect@3.22.6 zod@4.6.7 rxjs@7.8.2 @blueprintjs/core@6.20.0 @tiptap/core@3.35.2)
debian_packages=(python3-django python3-sqlalchemy python3-twisted)
js_packages=(lodash@4.17.21 three@0.160.0 webpack@5.90.0 eslint@8.56.0)
all_corpora=(python typescript stdlib python-stdlib-x3 typescript-x2 javascript)

fetch_python() {
  local dest="$work/python"
  [[ -f "$dest/.complete" ]] && return
  rm -rf "$dest" "$work/debs"
  mkdir -p "$dest" "$work/debs"
  cp -r /usr/lib/python3.11 "$dest/stdlib"
  (cd "$work/debs" && apt-get download "${debian_packages[@]}" >/dev/null)
  for deb in "$work"/debs/*.deb; do
    local name; name="$(basename "$deb" | cut -d_ -f1)"
    dpkg -x "$deb" "$work/debs/$name"
    mv "$work/debs/$name/usr/lib/python3/dist-packages" "$dest/${name#python3-}"
  done
  touch "$dest/.complete"
}

# npm_corpus DEST PACKAGE...: npm pack of the pinned packages, unpacked.
npm_corpus() {
  local dest="$1"
  shift
  [[ -f "$dest/.complete" ]] && return
  rm -rf "$dest" "$work/tgz"
  mkdir -p "$dest" "$work/tgz"
  (cd "$work/tgz" && npm pack --silent "$@" >/dev/null)
  for tgz in "$work"/tgz/*.tgz; do
    local name; name="$(basename "$tgz" .tgz)"
    mkdir -p "$dest/$name"
    tar -xzf "$tgz" -C "$dest/$name" --strip-components=1
  done
  touch "$dest/.complete"
}

fetch_typescript() { npm_corpus "$work/typescript" "${ts_packages[@]}"; }
fetch_javascript() { npm_corpus "$work/javascript" "${js_packages[@]}"; }

# copies DEST SOURCE N: N sibling copies of SOURCE named copy-1 .. copy-N.
copies() {
  local dest="$1" source="$2" n="$3"
  [[ -f "$dest/.complete" ]] && return
  rm -rf "$dest"
  mkdir -p "$dest"
  for ((i = 1; i <= n; i++)); do cp -r "$source" "$dest/copy-$i"; done
  rm -f "$dest"/copy-*/.complete
  touch "$dest/.complete"
}

# corpus_dir NAME: the folder of a corpus (not fetched).
corpus_dir() {
  case "$1" in
    python | typescript | python-stdlib-x3 | typescript-x2 | javascript) echo "$work/$1" ;;
    stdlib) echo "$work/python/stdlib" ;;
    *) echo "unknown corpus $1 (known: ${all_corpora[*]})" >&2; return 1 ;;
  esac
}

# fetch_corpus NAME: makes sure the corpus exists in $work.
fetch_corpus() {
  case "$1" in
    python | stdlib) fetch_python ;;
    typescript) fetch_typescript ;;
    javascript) fetch_javascript ;;
    python-stdlib-x3) fetch_python; copies "$work/$1" "$work/python/stdlib" 3 ;;
    typescript-x2) fetch_typescript; copies "$work/$1" "$work/typescript" 2 ;;
    *) corpus_dir "$1" >/dev/null ;;
  esac
}
