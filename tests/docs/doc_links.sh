#!/usr/bin/env bash
# Every relative link of the documents leads somewhere: in README.md and each
# .md file under docs/ of ROOT, a link [text](path) names a file that exists,
# and a link to path#anchor (or #anchor) names a heading of that file, as
# the anchor of a heading is made: lower case, only letters, digits, blanks,
# '-' and '_' kept, each blank a '-'. Links to web addresses are not followed.
#   doc_links.sh ROOT     (the repository, or the documents of a package)
set -euo pipefail
root=$(cd "$1" && pwd)
cd "$root"

# The anchors of FILE's headings, one a line.
anchors() {
  sed -n 's/^#\{1,6\} //p' "$1" | tr '[:upper:]' '[:lower:]' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

files=()
[ -f README.md ] && files+=(README.md)
if [ -d docs ]; then
  while IFS= read -r -d '' f; do files+=("$f"); done < <(find docs -name '*.md' -print0 | sort -z)
fi
[ ${#files[@]} -gt 0 ] || { echo "doc_links: no document under $root" >&2; exit 1; }

bad=0 links=0
for f in "${files[@]}"; do
  dir=$(dirname "$f")
  while IFS= read -r link; do
    target=${link#](}
    target=${target%)}
    case $target in http://* | https://* | mailto:*) continue ;; esac
    links=$((links + 1))
    path=${target%%#*}
    anchor=
    [ "$path" = "$target" ] || anchor=${target#*#}
    if [ -z "$path" ]; then
      file=$f
    else
      file=$dir/$path
    fi
    if [ ! -e "$file" ]; then
      echo "doc_links: $f: $target: $file does not exist" >&2
      bad=$((bad + 1))
    elif [ -n "$anchor" ] && ! anchors "$file" | grep -qxF "$anchor"; then
      echo "doc_links: $f: $target: no heading of $file has the anchor #$anchor" >&2
      bad=$((bad + 1))
    fi
  done < <(grep -o '](\([^)]*\))' "$f" || true)
done
[ "$bad" -eq 0 ] || { echo "doc_links: $bad of $links links lead nowhere" >&2; exit 1; }
echo "doc_links: ${#files[@]} documents, $links relative links, each leads to its file and heading"
