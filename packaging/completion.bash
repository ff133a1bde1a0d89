# bash completion for qrxlnk, coff2yaml, yaml2coff and qrxdiff.
#
# Installed once per program under its name in
# /usr/share/bash-completion/completions/, where bash-completion loads it
# the first time the program is completed. It needs nothing of
# bash-completion itself, so that `source` of this file works alone too.
#
# The long options are taken from the program's own --help, so that they
# are always those of the program being completed; what each value is
# (a file of some kind, a block name, a choice) is known here.

# The long options of each program that take a value.
_qrx_valued_qrxlnk=(--report --report-html --dependency-file --library --library-path --whole-library
  --undefined --trace-symbol --memory-budget)
_qrx_valued_qrxdiff=(--format --html --threshold --max-growth)

# True when $1 is one of the other arguments.
_qrx_in() {
  local word=$1 each
  shift
  for each; do [[ $each == "$word" ]] && return 0; done
  return 1
}

# Sets _qrx_cur, _qrx_prev and _qrx_option, the option whose value the
# current word is, or empty. The arguments are the options that take a
# value. A value may follow its option as the next word or after "=", which
# bash splits into words of their own: in "--report=li" the current word is
# "li" and _qrx_option is "--report".
_qrx_words() {
  _qrx_cur=${COMP_WORDS[COMP_CWORD]}
  _qrx_prev=
  ((COMP_CWORD > 0)) && _qrx_prev=${COMP_WORDS[COMP_CWORD - 1]}
  _qrx_option=
  if [[ $_qrx_cur == "=" && $_qrx_prev == --* ]]; then
    _qrx_option=$_qrx_prev
    _qrx_cur=
  elif [[ $_qrx_prev == "=" ]] && ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[COMP_CWORD - 2]} == --* ]]; then
    _qrx_option=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $_qrx_cur == --*=* ]]; then
    # COMP_WORDBREAKS without "=": the option and its value are one word.
    _qrx_option=${_qrx_cur%%=*}
    _qrx_cur=${_qrx_cur#*=}
  elif _qrx_in "$_qrx_prev" "$@"; then
    _qrx_option=$_qrx_prev
  fi
}

# The long options that `PROGRAM --help` names, wherever it names them: in
# a list of options or in the brackets of a usage line; and --help and
# --version, which every program takes.
_qrx_long_options() {
  local program=$1
  [[ $program == "~/"* ]] && program=$HOME/${program#"~/"}
  { "$program" --help 2> /dev/null | grep -o -- '--[a-z][a-z0-9-]*'; printf -- '--help\n--version\n'; } |
    LC_ALL=C sort -u
}

# Offers the words of $2 (one a line) that begin with $1.
_qrx_offer() {
  local word
  while IFS= read -r word; do
    [[ -n $word && $word == "$1"* ]] && COMPREPLY+=("$word")
  done <<< "$2"
}

# Offers the files whose names end in one of the suffixes (in any letter
# case) and the folders to look for them in. When nothing of the kind
# matches, every file does, so that a file of an unusual name can still be
# completed.
_qrx_files() {
  local cur=$1 f suffix
  shift
  local -a found=()
  local IFS=$'\n'
  for f in $(compgen -f -- "$cur"); do
    if [[ -d $f ]]; then
      found+=("$f/")
      continue
    fi
    for suffix in "$@"; do
      if [[ ${f,,} == *"$suffix" ]]; then
        found+=("$f")
        break
      fi
    done
  done
  ((${#found[@]} == 0)) && found=($(compgen -f -- "$cur"))
  COMPREPLY+=("${found[@]}")
  # A folder is completed with its slash and no blank, to go on into it.
  [[ ${COMPREPLY[*]} == */* ]] && compopt -o nospace 2> /dev/null
  return 0
}

_qrx_dirs() {
  local IFS=$'\n'
  COMPREPLY+=($(compgen -d -- "$1"))
  compopt -o nospace 2> /dev/null
  local i
  for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]+=/; done
}

# The memory blocks of a link's command line, one "PAGE NAME" a line: those
# of the MEMORY directive of the command file named on the line, or those
# of the built-in layout that applies (-M: MLPS and USER; no command file:
# PROG and DATA).
_qrx_memory_blocks() {
  local word command_file= layout_m= i
  for ((i = 1; i < ${#COMP_WORDS[@]}; i++)); do
    ((i == COMP_CWORD)) && continue
    word=${COMP_WORDS[i]}
    case ${word,,} in
      -m) layout_m=1; ((i += 4)); continue ;;
      # The values of switches and long options are no files of the link.
      -e | -f | -n | -o) ((i++)); continue ;;
      --*=*) continue ;;
    esac
    if _qrx_in "$word" "${_qrx_valued_qrxlnk[@]}"; then
      ((i++))
      [[ ${COMP_WORDS[i]} == "=" ]] && ((i++))
      continue
    fi
    case ${word,,} in -* | @* | *.obj | *.o | *.a | *.lib) continue ;; esac
    word=${word/#\~\//$HOME/}
    [[ -f $word && -r $word ]] || continue
    # Libraries are told by their first bytes, object files by holding no
    # MEMORY directive.
    local head
    head=$(head -c 8 -- "$word" 2> /dev/null | tr -d '\0')
    [[ $head == '!<arch>'* || $head == '!<thin>'* ]] && continue
    LC_ALL=C grep -qi 'MEMORY' -- "$word" 2> /dev/null || continue
    command_file=$word
  done
  if [[ -n $layout_m ]]; then
    printf '0 MLPS\n1 USER\n'
  elif [[ -z $command_file ]]; then
    printf '0 PROG\n1 DATA\n'
  else
    # Comments out, then each "PAGE n :" and each "NAME : ORIGIN" of the
    # MEMORY directive, in order; a block name keeps 8 characters.
    LC_ALL=C awk '
      { text = text $0 "\n" }
      END {
        while ((i = index(text, "/*")) > 0) {
          rest = substr(text, i + 2); j = index(rest, "*/")
          text = substr(text, 1, i - 1) " " (j > 0 ? substr(rest, j + 2) : "")
        }
        if (!match(toupper(text), /(^|[^$._A-Z0-9])MEMORY[ \t]*\n/)) exit
        text = substr(text, RSTART + RLENGTH)
        end = index(text, "}"); if (end > 0) text = substr(text, 1, end - 1)
        page = 0
        while (match(text, /[Pp][Aa][Gg][Ee][ \t]+[0-9]+|[$._A-Za-z][$._A-Za-z0-9]*[ \t]*:[ \t\n]*[Oo][Rr][Ii][Gg][Ii][Nn]/)) {
          token = substr(text, RSTART, RLENGTH); text = substr(text, RSTART + RLENGTH)
          if (toupper(substr(token, 1, 4)) == "PAGE" && token ~ /^[Pp][Aa][Gg][Ee][ \t]+[0-9]/) {
            sub(/^[Pp][Aa][Gg][Ee][ \t]+/, "", token); page = token + 0
          } else {
            sub(/[ \t]*:.*/, "", token); print page, substr(token, 1, 8)
          }
        }
      }' "$command_file" 2> /dev/null
  fi
}

# Values of --memory-budget: "BLOCK=", and "PAGE:BLOCK=" for a name that
# is on more than one page.
_qrx_budget_values() {
  local blocks name page
  blocks=$(_qrx_memory_blocks)
  local -A pages=()
  while read -r page name; do
    [[ -n $name ]] && pages[$name]+="$page "
  done <<< "$blocks"
  local values=
  for name in "${!pages[@]}"; do
    values+="$name="$'\n'
    local -a on=(${pages[$name]})
    if ((${#on[@]} > 1)); then
      for page in "${on[@]}"; do values+="$page:$name="$'\n'; done
    fi
  done
  _qrx_offer "$1" "$values"
  compopt -o nospace 2> /dev/null
}

_qrxlnk() {
  COMPREPLY=()
  local _qrx_cur _qrx_prev _qrx_option
  _qrx_words "${_qrx_valued_qrxlnk[@]}"
  local cur=$_qrx_cur option=$_qrx_option
  if [[ -n $option ]]; then
    case $option in
      --report) _qrx_files "$cur" .json ;;
      --report-html) _qrx_files "$cur" .html .htm ;;
      --dependency-file) _qrx_files "$cur" .d ;;
      --library | --whole-library) _qrx_files "$cur" .a .lib ;;
      --library-path) _qrx_dirs "$cur" ;;
      --memory-budget) _qrx_budget_values "$cur" ;;
      # Symbol names: nothing to offer.
      --undefined | --trace-symbol) ;;
      *) _qrx_files "$cur" ;;
    esac
    return 0
  fi
  # The values of the one-letter switches.
  case ${_qrx_prev,,} in
    -o) _qrx_files "$cur" .out; return 0 ;;
    -e | -f | -n) return 0 ;;
  esac
  # -M takes four numbers.
  local i
  for ((i = COMP_CWORD - 1; i >= 1 && i >= COMP_CWORD - 4; i--)); do
    [[ ${COMP_WORDS[i],,} == -m ]] && return 0
  done
  case $cur in
    --*)
      _qrx_offer "$cur" "$(_qrx_long_options "${COMP_WORDS[0]}")"
      ;;
    -*)
      _qrx_offer "$cur" $'-a\n-b\n-e\n-f\n-h\n-i\n-M\n-N\n-o\n-q\n-s\n-v0\n-w'
      _qrx_offer "$cur" "$(_qrx_long_options "${COMP_WORDS[0]}")"
      ;;
    @*)
      # A response file.
      local IFS=$'\n'
      COMPREPLY=($(compgen -f -P @ -- "${cur#@}"))
      ;;
    *)
      # Object files, libraries and the command file.
      _qrx_files "$cur" .obj .o .a .lib .cmd .lcf
      ;;
  esac
  return 0
}

_coff2yaml() {
  COMPREPLY=()
  local _qrx_cur _qrx_prev _qrx_option
  _qrx_words
  local cur=$_qrx_cur
  case $_qrx_prev in
    --member) return 0 ;;
  esac
  case $cur in
    -*) _qrx_offer "$cur" "$(_qrx_long_options "${COMP_WORDS[0]}")" ;;
    # Object files, executables and libraries.
    *) _qrx_files "$cur" .obj .o .out .a .lib ;;
  esac
  return 0
}

_yaml2coff() {
  COMPREPLY=()
  local _qrx_cur _qrx_prev _qrx_option
  _qrx_words
  local cur=$_qrx_cur
  if [[ $_qrx_prev == -o ]]; then
    _qrx_files "$cur" .obj .out
    return 0
  fi
  case $cur in
    -*) _qrx_offer "$cur" "-o"$'\n'"$(_qrx_long_options "${COMP_WORDS[0]}")" ;;
    *) _qrx_files "$cur" .yaml .yml ;;
  esac
  return 0
}

_qrxdiff() {
  COMPREPLY=()
  local _qrx_cur _qrx_prev _qrx_option
  _qrx_words "${_qrx_valued_qrxdiff[@]}"
  local cur=$_qrx_cur option=$_qrx_option
  if [[ -n $option ]]; then
    case $option in
      --format) _qrx_offer "$cur" $'text\nmarkdown\njson' ;;
      --html) _qrx_files "$cur" .html .htm ;;
      --threshold | --max-growth) ;;
      *) _qrx_files "$cur" ;;
    esac
    return 0
  fi
  case $cur in
    -*) _qrx_offer "$cur" "$(_qrx_long_options "${COMP_WORDS[0]}")" ;;
    # The two link reports.
    *) _qrx_files "$cur" .json ;;
  esac
  return 0
}

complete -F _qrxlnk qrxlnk
complete -F _coff2yaml coff2yaml
complete -F _yaml2coff yaml2coff
complete -F _qrxdiff qrxdiff
