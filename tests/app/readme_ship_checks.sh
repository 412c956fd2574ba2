# The README's "Ship your own product" as a user meets it, checked between its
# command blocks (scripts/readme_commands.sh BUILD "Ship your own product"
# THIS_FILE): a fresh system root, the script installed executable, the menu
# and desktop entries valid and doing what they say (a stand-in xdg-open on
# PATH notes what it is asked to open), and nothing of the product left after
# the uninstaller: the system root is empty again, registry store and all.

stub=$HOME/stub-bin
mkdir -p "$stub"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >> "$HOME/xdg-open.calls"\n' > "$stub/xdg-open"
chmod 755 "$stub/xdg-open"
export PATH=$stub:$PATH

readme_check_failed() {
  echo "readme check: $*" >&2
  exit 1
}

# Runs a desktop entry's Exec line as a launcher would.
readme_run_entry() {
  local exec
  exec=$(sed -n 's/^Exec=//p' "$1")
  [[ -n $exec ]] || readme_check_failed "$1 has no Exec line"
  eval "set -- $exec"
  "$@"
}

readme_after_block() {
  local main=$PWD/root/opt/My\ Tool
  case $1 in
    2) [[ ! -e root ]] || readme_check_failed "the system root is not fresh before the installation" ;;
    3)
      [[ $(stat -c %a "$main/mytool.sh") == 755 ]] || readme_check_failed "mytool.sh is not installed 0755"
      local menu=root/usr/local/share/applications/My\ Tool-My\ Tool\ readme.desktop
      local desk
      desk=$(find root -path '*/Desktop/My Tool.desktop')
      [[ -f $menu ]] || readme_check_failed "no menu entry"
      [[ -n $desk ]] || readme_check_failed "no desktop entry"
      desktop-file-validate "$menu" || readme_check_failed "$menu is not valid"
      desktop-file-validate "$desk" || readme_check_failed "$desk is not valid"
      rm -f "$HOME/xdg-open.calls"
      readme_run_entry "$menu"
      [[ $(cat "$HOME/xdg-open.calls") == "$main/readme.txt" ]] ||
        readme_check_failed "the menu entry opened: $(cat "$HOME/xdg-open.calls")"
      [[ $(readme_run_entry "$desk") == "My Tool 1.0" ]] || readme_check_failed "the desktop entry does not run the script"
      ;;
    4)
      local left
      left=$(cd root && find . -mindepth 1)
      [[ -z $left ]] || readme_check_failed "left after the uninstallation: $left"
      ;;
  esac
}
