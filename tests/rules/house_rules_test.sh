#!/usr/bin/env bash
# The rules docs/architecture.md states for the configurator's code, checked on
# the source tree: each broken rule prints its offending lines and fails the test.
set -uo pipefail
ROOT="${1:-$(cd "$(dirname "$0")/../.." && pwd)}"
cd "$ROOT" || exit 2
SHELL_DIR=src/configurator/shell
failed=0

broken() { # rule, offending lines
    if [ -n "$2" ]; then
        echo "RULE BROKEN: $1"
        echo "$2" | sed 's/^/    /'
        failed=1
    fi
}

sources() { find "$@" -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort; }

# The window layer lives in wings; nothing is left loose in its root.
broken "no source file in the root of shell/" "$(find "$SHELL_DIR" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \))"

# A source and its header together stay readable.
long=""
for f in $(sources "$SHELL_DIR"); do
    case "$f" in *.h) [ -f "${f%.h}.cpp" ] && continue ;; esac
    n=$(wc -l <"$f")
    [ -f "${f%.cpp}.h" ] && [ "$f" != "${f%.cpp}.h" ] && n=$((n + $(wc -l <"${f%.cpp}.h")))
    [ "$n" -gt 800 ] && long="$long$f: $n lines"$'\n'
done
broken "no shell file with its header over 800 lines" "${long%$'\n'}"

# Wings by floor: a file includes its own wing or the wings below it.
rank() {
    case "$1" in
        app) echo 5 ;; window) echo 4 ;; pages) echo 3 ;; dialogs | live) echo 2 ;; kit) echo 1 ;; *) echo 0 ;;
    esac
}
up=""
for f in $(sources "$SHELL_DIR"); do
    own=${f#"$SHELL_DIR"/}
    own=${own%%/*}
    while IFS= read -r inc; do
        wing=${inc#shell/}
        wing=${wing%%/*}
        [ "$wing" = "$own" ] && continue
        if [ "$(rank "$wing")" -ge "$(rank "$own")" ]; then
            up="$up$f includes $inc"$'\n'
        fi
    done < <(grep -ho '#include "shell/[^"]*"' "$f" | sed 's/#include "//; s/"$//')
done
broken "includes between wings point down" "${up%$'\n'}"

broken "only app/ and window/ include the main window" \
    "$(grep -rln '#include "shell/window/main_window.h"' src tools 2>/dev/null | grep -v "^$SHELL_DIR/\(app\|window\)/")"

hooks=$(grep -c 'std::function' "$SHELL_DIR/window/main_window.h")
[ "$hooks" -gt 4 ] && broken "the main window holds at most 4 std::function members" "window/main_window.h: $hooks"

# The link owns the flags both threads share and the waits that pump events.
broken "nothing above link/ stores into the shared state" \
    "$(grep -rn '\.store(' $(sources src/configurator tools) | grep -v '^src/configurator/link/')"
broken "no pump_until outside link/ and Procedure::wait" \
    "$(grep -rn 'pump_until' $(sources src/configurator tools) | grep -v '^src/configurator/link/\|^src/configurator/weighing/procedure.cpp')"

broken "no findChild outside the widget registry and the localizer" \
    "$(grep -rn 'findChild' $(sources src/configurator tools) | grep -v "^$SHELL_DIR/kit/widget_registry.cpp\|^$SHELL_DIR/window/localizer.cpp")"

# Errors are values; the compiler's own checks of catalogue names are the exception.
broken "no throw outside consteval code" \
    "$(grep -rn '\bthrow\b' $(sources src/configurator tools) | grep -v '^src/configurator/builds/catalogue.h')"

# What differs between builds is asked of the profile, not of the build's name.
broken "Build:: in the shell only in app/" \
    "$(grep -rn 'Build::' $(sources "$SHELL_DIR") | grep -v "^$SHELL_DIR/app/")"
broken "Build:: in the simulator only at its start-up" \
    "$(grep -rn 'Build::' $(sources tools/sim) | grep -v '^tools/sim/engine/instrument.cpp:.*return Build::\|^tools/sim/main.cpp')"

[ "$failed" = 0 ] && echo "All house rules hold."
exit "$failed"
