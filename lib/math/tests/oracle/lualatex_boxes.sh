#!/usr/bin/env bash
# Regenerates lualatex_boxes.txt: the boxes (\wd, \ht, \dp) that LuaLaTeX
# gives a list of formulas set in DejaVu Math TeX Gyre as text and math font,
# at 10 pt with upright letters, in display style whose fraction parameters
# are set to the text-style values (the typesetter's fractions use those at
# full size). The layout test compares its own boxes with these numbers.
#
# Not run by the tests: LuaLaTeX is not needed to build or test. To refresh
# (after a change of the font, which the test notices by its SHA-256):
#   apt-get install texlive-luatex texlive-latex-recommended
#   bash lib/math/tests/oracle/lualatex_boxes.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
font=/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name|compared (w: width, h: height, d: depth; "-": differs by design)|formula
cases=$(cat <<'LIST'
sup|hd|x^2
sub|hd|x_i
sup-digit|hd|a^{2}
sub-digit|hd|f_{0}
group-sup|hd|{x}^{2}
frac-ab|whd|\frac{a}{b}
frac-22|whd|\frac{2}{2}
frac-scripts|-|\frac{x^2}{y_i}
frac-wide|hd|\frac{1}{xyz}
frac-tall|-|\frac{\frac{a}{b}}{c}
sup-sub|-|x^2_i
sup-sup|-|x^{2^{2}}
tall-base|hd|\frac{a}{b}^2
binary|-|a+b
radical|-|\sqrt{x}
big-operator|-|\sum_{i=1}^{n}
integral|-|\int_0^1
fence|-|\left(x\right)
accent|-|\hat{x}
LIST
)

{
  cat <<'TEX'
\documentclass{article}
\usepackage[math-style=upright]{unicode-math}
\setmainfont{DejaVuMathTeXGyre.ttf}[Path=/usr/share/fonts/truetype/dejavu/]
\setmathfont{DejaVuMathTeXGyre.ttf}[Path=/usr/share/fonts/truetype/dejavu/]
\newsavebox\measured
\newwrite\out
\immediate\openout\out=boxes.txt
% Display style with the text style's fraction parameters; read into
% registers first (assigning one style's parameter from another's directly
% does not take).
\newdimen\numup \newdimen\denomdown \newdimen\numgap \newdimen\denomgap
\newcommand\textfractions{\Umathfractionnumup\displaystyle=\numup
  \Umathfractiondenomdown\displaystyle=\denomdown
  \Umathfractionnumvgap\displaystyle=\numgap
  \Umathfractiondenomvgap\displaystyle=\denomgap}
\newcommand\measure[2]{\sbox\measured{$\textfractions\displaystyle #2$}%
  \immediate\write\out{#1 \the\wd\measured\space\the\ht\measured\space\the\dp\measured}}
\begin{document}
\fontsize{10}{12}\selectfont
\sbox\measured{$\global\numup=\Umathfractionnumup\textstyle
  \global\denomdown=\Umathfractiondenomdown\textstyle
  \global\numgap=\Umathfractionnumvgap\textstyle
  \global\denomgap=\Umathfractiondenomvgap\textstyle$}
TEX
  while IFS='|' read -r name compared formula; do
    printf '\\measure{%s}{%s}\n' "$name" "$formula"
  done <<<"$cases"
  printf '\\immediate\\closeout\\out\n\\end{document}\n'
} >"$work/boxes.tex"

(cd "$work" && lualatex -interaction=nonstopmode -halt-on-error boxes.tex >/dev/null)

version=$(lualatex --version | head -n 1)
sha=$(sha256sum "$font" | cut -d' ' -f1)
{
  echo "# Boxes of formulas typeset by LuaLaTeX, in em (points / 10): written by"
  echo "# lualatex_boxes.sh; see there. One line a formula:"
  echo "#   box NAME COMPARED WIDTH HEIGHT DEPTH FORMULA"
  echo "# COMPARED names the numbers the layout must meet within 0.002 em (w, h, d);"
  echo "# \"-\" marks a formula whose layout differs by design (see layout_oracle_test.cpp)."
  echo "tex $version"
  echo "font-sha256 $sha"
  while IFS='|' read -r name compared formula; do
    read -r _ wd ht dp < <(grep "^$name " "$work/boxes.txt")
    printf 'box %s %s %.4f %.4f %.4f %s\n' "$name" "$compared" \
      "$(echo "${wd%pt} / 10" | bc -l)" "$(echo "${ht%pt} / 10" | bc -l)" "$(echo "${dp%pt} / 10" | bc -l)" "$formula"
  done <<<"$cases"
} >"$here/lualatex_boxes.txt"
echo "wrote $here/lualatex_boxes.txt"
