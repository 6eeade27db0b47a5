#!/bin/sh
# Makes a program's manual page from its own usage text, so that the page
# never says other than --help:
#   make_man_page.sh PROGRAM INCLUDE OUT
# writes OUT, the page gzipped as Debian wants it (-9n: no name, no time),
# with help2man. NAME is the purpose of --help's first line; the rest of
# --help gives the synopsis, the description, the options and the exit
# status; INCLUDE (help2man's include file) adds the files, the environment
# and the examples.
#
# help2man reads a usage text by a few layout rules; the program's text is
# put in its shape here, its words left as they are:
# - the first line ("name version: purpose") goes, as NAME says it;
# - "usage:" becomes "Usage:", with the lines that go on with its [options];
# - "options:" becomes "Options:";
# - "Exit status: ..." becomes a section of its own;
# - an option whose description follows after one blank, at the column where
#   its next line goes on, is given the two blanks that mark a description.
set -eu

if [ "$1" = --help-for-help2man ]; then
  # How help2man runs the program: this script, so that it reads the text
  # in the shape above.
  program=$2
  shift 2
  if [ "$1" != --help ]; then
    exec "$program" "$@"
  fi
  "$program" --help | awk '
    NR == 1 { next }
    { line[++n] = $0 }
    END {
      # The column where most options say what they do.
      for (i = 1; i <= n; i++) {
        if (match(line[i], /^ +-[^ ]*( [^ ]+)*  +/)) count[RLENGTH + 1]++
      }
      for (c in count) if (count[c] > count[col] || col == "") col = c
      col += 0
      for (i = 1; i <= n; i++) {
        s = line[i]
        if (s ~ /^usage:/) {
          s = "Usage:" substr(s, 7)
          while (i < n && line[i + 1] ~ /^ +\[/) { t = line[++i]; sub(/^ +/, " ", t); s = s t }
          print s
          # The prose right under it (no option, no tag) is the description.
          while (i < n && line[i + 1] ~ /^ +[^ -]/ && line[i + 1] !~ /[^ ]  /) {
            t = line[++i]; sub(/^ +/, "", t); print t
          }
          continue
        } else if (s == "options:") {
          print ""
          s = "Options:"
        } else if (tolower(s) ~ /^exit status: /) {
          print ""
          print "*Exit status*"
          s = substr(s, 14)
          while (i < n && line[i + 1] ~ /^ +[^ ]/) { t = line[++i]; sub(/^ +/, "", t); s = s "\n" t }
        } else if (s ~ /^  -/ && col > 3 && substr(s, col - 1, 1) == " " &&
                   substr(s, col - 2, 1) != " " && substr(s, col, 1) != " ") {
          # "  -q, --quiet text": one blank before the text, at the column
          # of the others.
          s = substr(s, 2, col - 2) " " substr(s, col)
        }
        print s
      }
    }'
  exit 0
fi

program=$1 include=$2 out=$3
purpose=$("$program" --help | sed -n '1s/^[^:]*: //p')
help2man --no-info --section=1 --name="$purpose" --include="$include" \
  --help-option=--help --version-option=--version \
  "sh '$0' --help-for-help2man '$program'" >"$out.tmp"
gzip -9n <"$out.tmp" >"$out"
rm -f "$out.tmp"
