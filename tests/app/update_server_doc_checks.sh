# docs/update-server.md's "Try it" as a maker runs it (scripts/readme_commands.sh
# BUILD "Try it" THIS_FILE with EK_DOC=docs/update-server.md), checked between
# its command blocks: the update is the example of docs/setup-definition.md,
# "Update packages", as written there; the product, its update and its
# package are installed; after the uninstaller nothing of them stays.

docs_source=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/docs
# The reference server ends with the walk, whatever step fails.
trap '[[ -z ${server:-} ]] || kill "$server" 2>/dev/null || true' EXIT

doc_check_failed() {
  echo "update server doc check: $*" >&2
  exit 1
}

readme_after_block() {
  local main=$HOME/samplesynth/root/opt/Sample\ Synth
  case $1 in
    1)
      [[ $(cat "$main/readme.txt") == "Sample Synth 1.0" ]] || doc_check_failed "version 1.0 is not installed"
      grep -q "updateaddress=\"127.0.0.1:$port/samplesynth\"" "$main/setup.state" ||
        doc_check_failed "the installation does not name the server" ;;
    2)
      # The update definition is the one docs/setup-definition.md shows.
      local shown
      shown=$(awk '/^## Update packages/ { inside = 1 } inside && /^```xml$/ { code = 1; next }
                   code && /^```$/ { exit } code { print }' "$docs_source/setup-definition.md")
      [[ $shown == "$(cat update/setup.xml)" ]] ||
        doc_check_failed "the update is not the example of docs/setup-definition.md"$'\n'"$shown" ;;
    4)
      [[ -z $(find root -path '*Sample Synth*') ]] || doc_check_failed "something of the product stays"
      grep -q 'op=getupdate&updatename=SampleSynth-1.1' server.log || doc_check_failed "the update was not downloaded"
      grep -q 'op=getupdate&updatename=loops' server.log || doc_check_failed "the package was not downloaded" ;;
  esac
}
