# bash completion for skewpave-cli: its commands, each command's options,
# the values of --format, --units and --gap-colour, and picture files
# (tiles and folders for -o).
# Plain bash only, so that it also works where bash-completion's helpers
# are not loaded.

_skewpave_cli_pictures() {
  local extglob
  extglob=$(shopt -p extglob)
  shopt -s extglob
  # Folders to walk into, and the picture files skewpave-cli reads.
  local Found
  mapfile -t Found < <(compgen -d -- "$1")
  COMPREPLY+=("${Found[@]}")
  mapfile -t Found < <(compgen -f -X '!*.@(bmp|BMP|png|PNG|jpg|JPG|jpeg|JPEG|gif|GIF|tif|TIF|tiff|TIFF|webp|WEBP)' -- "$1")
  COMPREPLY+=("${Found[@]}")
  eval "$extglob"
}

_skewpave_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  # The command: the first word that is not -q/--quiet.
  local command='' i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -q | --quiet) ;;
      *)
        command=${COMP_WORDS[i]}
        break
        ;;
    esac
  done

  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W '--help --version --quiet' -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W 'list render find' -- "$cur")
    fi
    return
  fi

  local options
  case $command in
    list) options='--json --size --dpi --units --gap --gap-colour --ignore-orientation --quiet -q --help' ;;
    render) options='--id --angle --mag --lap --type --all --seamless --format --quality --dpi --ignore-orientation --max-seam --max-pixels --gap --gap-colour --output -o --quiet -q --help' ;;
    find) options='--angle --max-side --repeat --format --count --dpi --units --gap --gap-colour --json --size --ignore-orientation --quiet -q --help' ;;
    *) return ;;
  esac

  case $prev in
    --format)
      mapfile -t COMPREPLY < <(compgen -W 'png tiff bmp webp jpeg' -- "$cur")
      return
      ;;
    --units)
      mapfile -t COMPREPLY < <(compgen -W 'in cm' -- "$cur")
      return
      ;;
    --gap-colour)
      # The named colours; #RRGGBB and #RRGGBBAA are the user's to type.
      mapfile -t COMPREPLY < <(compgen -W 'white black transparent' -- "$cur")
      return
      ;;
    -o | --output)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
    --id | --angle | --mag | --lap | --type | --max-seam | --max-pixels | --max-side | --repeat | --count | --size | --dpi | --quality | --gap)
      # A number, a length or WxH: nothing to offer.
      return
      ;;
  esac

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  compopt -o filenames 2>/dev/null
  _skewpave_cli_pictures "$cur"
}

complete -F _skewpave_cli skewpave-cli
