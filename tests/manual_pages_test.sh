#!/usr/bin/env bash
# The manual pages as man shows them on a terminal of 80 columns: groff warns
# of nothing, no word is broken at a line end or run into the next one, and
# quelvarn-cli.1 names every option the program's --help names, in every form
# the program takes, each with an item of its own, and no other option.
# Usage: manual_pages_test.sh PATH-TO-quelvarn-cli FOLDER-OF-THE-PAGES
set -euo pipefail
program=$1 pages=$2
export LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'echo "FAIL: stopped by a failed command at line $LINENO" >&2' ERR
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

command -v man >/dev/null || { echo "man is missing (Debian's man-db)" >&2; exit 1; }

# man as a reader's terminal runs it, whatever this shell's settings.
plain_man() { env -u MANOPT -u MAN_KEEP_FORMATTING -u MANROFFOPT MANWIDTH=80 man "$@"; }
render() { plain_man --nj -l "$1" | col -bx; }

# Every warning groff has (-ww), and groff 1.23's style checks; older groffs
# ignore the register.
warnings_of() {
  { env -u MANOPT -u MAN_KEEP_FORMATTING MANWIDTH=80 MANROFFOPT=-rCHECKSTYLE=3 \
      man --warnings=w -l "$1" > /dev/null; } 2>&1
}

# The rendered words that join words of the source with no space between
# them, where a reader would see one: a letter or digit (or an opening quote)
# right after a letter, a digit, a closing mark or a stop. Such a join comes
# from a font macro's alternation, as ".BR installation ; by default" gives
# "installation;bydefault"; "--all," or "quelvarn(1)" are meant. A rendered
# word is a fault only where no run of adjacent source words makes it up
# without one: "percent," is "percent" and ",", not "per" and "cent,".
run_together() {
  perl -CSD -e '
    use strict; use warnings;
    my ($source, $rendered) = @ARGV;
    my %named = (lq => "\x{201C}", rq => "\x{201D}", oq => "\x{2018}", cq => "\x{2019}", dq => "\"",
                 aq => "\x27", bu => "\x{2022}", em => "\x{2014}", en => "\x{2013}", hy => "-", mi => "-");
    sub plain {
      my ($text) = @_;
      $text =~ s{\\(?:f(?:\[[^\]]*\]|\(..|.)|\((..)|\[([^\]]*)\]|(.))}{
        my ($two, $long, $one) = ($1, $2, $3);
        my $name = $two // $long;
        defined $name ? ($named{$name} // " ")
          : !defined $one ? ""
          : $one eq "-" ? "-" : $one eq "e" ? "\\" : $one =~ /[&|^c]/ ? "" : " ";
      }ge;
      return $text;
    }
    my @words;
    open my $page, "<", $source or die "$source: $!\n";
    while (my $line = <$page>) {
      chomp $line;
      next if $line =~ /^[.\x27]\s*\\"/;
      $line =~ s/\\".*//;
      my @texts;
      if ($line =~ /^[.\x27]\s*(\S+)\s*(.*)$/) {
        my ($macro, $rest) = ($1, $2);
        next unless $macro =~ /^(?:B|I|BR|BI|IB|IR|RB|RI|SB|SM|SH|SS|SY|IP)$/;
        while ($rest =~ /"((?:[^"]|"")*)"?|(\S+)/g) {
          my $argument = defined $1 ? $1 =~ s/""/"/gr : $2;
          push @texts, $argument;
        }
        @texts = ($texts[0] // ()) if $macro eq "IP";
      } else {
        @texts = ($line);
      }
      push @words, grep { length } split /\s+/, plain($_) for @texts;
    }
    my %known = map { $_ => 1 } @words;
    open my $shown, "<", $rendered or die "$rendered: $!\n";
    my %seen;
    my $faults = 0;
    while (my $line = <$shown>) {
      for my $word (split " ", $line) {
        next if $known{$word} || $seen{$word}++;
        my $fault;
        START: for my $i (0 .. $#words) {
          next unless index($word, $words[$i]) == 0 && length $words[$i] < length $word;
          my ($joined, $j) = ($words[$i], $i);
          while (length $joined < length $word && $j < $#words) {
            $joined .= $words[++$j];
            last if index($word, $joined) != 0;
          }
          next unless $joined eq $word;
          my $bad = grep {
            $words[$_] =~ /[[:alnum:].,;:!?)\]}\x{201D}\x{2019}]\z/ && $words[$_ + 1] =~ /^[[:alnum:]\x{201C}\x{2018}]/
          } $i .. $j - 1;
          if (!$bad) { undef $fault; last START; }
          $fault //= "\"$word\" joins \"" . join("\" \"", @words[$i .. $j]) . "\"\n";
        }
        if (defined $fault) { print $fault; $faults++; }
      }
    }
    exit($faults ? 1 : 0);
  ' "$1" "$2"
}

# The check must see the fault this manual once had, or it proves nothing.
printf '%s\n' '.TH T 1' '.SH NAME' 't \- t' '.SH OPTIONS' '.BR installation ; by default the name of the folder' \
  > "$work/joined.1"
render "$work/joined.1" > "$work/joined.txt"
if run_together "$work/joined.1" "$work/joined.txt" > /dev/null; then
  fail "the check for words run together does not see \"installation;bydefault…\""
fi

version=$("$program" --version | awk '{ print $NF }')
for page in "$pages/quelvarn-cli.1" "$pages/quelvarn.1"; do
  name=$(basename "$page")
  said=$(warnings_of "$page")
  [ -z "$said" ] || fail "$name: man --warnings says: $said"
  render "$page" > "$work/$name.txt"
  grep -qx 'SYNOPSIS' "$work/$name.txt" || fail "$name: rendered without its SYNOPSIS"
  if joins=$(run_together "$page" "$work/$name.txt"); then :; else
    fail "$name: words run together as rendered: $joins"
  fi
  # Debian's groff draws the source's hyphens as ASCII ones, and a hyphen that
  # hyphenation adds as U+2010.
  if broken=$(grep -n $'\u2010' "$work/$name.txt"); then
    fail "$name: $(wc -l <<< "$broken") words hyphenated at a line end, as $(head -1 <<< "$broken")"
  fi
  grep -qE "^\.TH .*\"quelvarn ${version//./\\.}\"" "$page" ||
    fail "$name: .TH does not give the program's version $version"
done

# The options a text names: a hyphen or two, then a letter, at a word's start.
options_in() {
  { grep -oE -- '(^|[^[:alnum:]_-])--?[[:alpha:]][[:alnum:]-]*' || true; } | sed -E 's/^[^-]*//' | sort -u
}
# The options of a list of the page against those of --help, both ways.
compare() {
  comm -23 "$work/help.options" "$1" > "$work/lacking"
  comm -13 "$work/help.options" "$1" > "$work/unknown"
  while read -r option; do fail "$2 $option, which --help names"; done < "$work/lacking"
  while read -r option; do fail "$3 $option, which --help does not name"; done < "$work/unknown"
}
page="$pages/quelvarn-cli.1"
rendered="$work/quelvarn-cli.1.txt"
"$program" --help > "$work/help"
options_in < "$work/help" > "$work/help.options"
sed -n '/^SYNOPSIS$/,/^[A-Z]/p' "$rendered" | sed '1d;$d' > "$work/synopsis"
options_in < "$work/synopsis" > "$work/synopsis.options"
[ -s "$work/help.options" ] || fail "no option found in the program's --help"
compare "$work/synopsis.options" "the SYNOPSIS lacks" "the SYNOPSIS names"

# A long option that takes a value takes it after "=" too; the synopsis shows
# that form exactly where the program takes it (1 is a path, a name and a
# number alike).
{ grep -oE -- '(^|[^[:alnum:]_-])--?[[:alpha:]][[:alnum:]-]*=' "$work/synopsis" || true; } |
  sed -E 's/^[^-]*//; s/=$//' | sort -u > "$work/synopsis.joined"
{ grep -oE -- '--[[:alpha:]][[:alnum:]-]* [[:upper:]]{2,}' "$work/help" || true; } | cut -d' ' -f1 | sort -u \
  > "$work/help.valued"
sort -u "$work/synopsis.joined" "$work/help.valued" | while read -r option; do
  if "$program" --check --nagios "$option=1" --version < /dev/null > /dev/null 2>&1; then
    grep -qxF -- "$option" "$work/synopsis.joined" || echo "the SYNOPSIS lacks $option=, which the program takes"
  else
    echo "the SYNOPSIS shows $option=, which the program refuses"
  fi
done > "$work/forms"
while read -r problem; do fail "$problem"; done < "$work/forms"

# Each option has an item of OPTIONS: the tag of a .TP there names it.
sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' |
  sed -E 's/\\-/-/g; s/\\f(\[[^]]*\]|\(..|.)//g' | options_in > "$work/items.options"
compare "$work/items.options" "OPTIONS has no item for" "OPTIONS has an item for"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "ok: both pages render cleanly; the synopsis and OPTIONS name the $(wc -l < "$work/help.options") options of --help"
