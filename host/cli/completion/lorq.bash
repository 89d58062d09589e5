# bash completion for lorq: its commands, each command's options, the values of the options that
# take a word from a list, and files elsewhere.
_lorq() {
  local cur prev command word
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  command=
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
    case $word in
      info|convert|show|help) command=$word; break ;;
    esac
  done
  local formats="png jpeg gif bmp pnm pbm pgm ppm pam webp tiff otb wbmp"
  case $prev in
    --from|--format) COMPREPLY=($(compgen -W "$formats" -- "$cur")); return ;;
    --to) COMPREPLY=($(compgen -W "otb wbmp png pbm" -- "$cur")); return ;;
    --dither) COMPREPLY=($(compgen -W "auto fs on atkinson ordered none off" -- "$cur")); return ;;
    --background) COMPREPLY=($(compgen -W "white black" -- "$cur")); return ;;
    --otb-rows) COMPREPLY=($(compgen -W "padded continuous" -- "$cur")); return ;;
    --fit|--canvas) COMPREPLY=($(compgen -W "72x14 72x28" -- "$cur")); return ;;
    -o|--output-dir) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    --filter) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --max-pixels|--frame|--threshold|--scale|-j|--jobs|--width) return ;;
  esac
  local common="--from --frame --max-pixels --verbose --filter --help"
  case $command in
    '') COMPREPLY=($(compgen -W "info convert show help --help --version --verbose --filter" -- "$cur")); return ;;
    help) COMPREPLY=($(compgen -W "info convert show" -- "$cur")); return ;;
    info) [[ $cur == -* ]] && { COMPREPLY=($(compgen -W "$common --json" -- "$cur")); return; } ;;
    show) [[ $cur == -* ]] && { COMPREPLY=($(compgen -W "$common --width" -- "$cur")); return; } ;;
    convert)
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$common --to -o -j --fit --canvas --crop --background --dither --threshold \
          --normalize --invert --scale --otb-rows --show" -- "$cur"))
        return
      fi ;;
  esac
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _lorq lorq
