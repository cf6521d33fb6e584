# Sourced by the test and benchmark stages (bash): the runs of a stage get a home of their
# own, so that the suite never reads or writes the user's settings, documents or runtime
# folder, and a stage fails when the user's own files of this program changed while it ran.
#
#   user_files_guard NAME  takes a snapshot of the user's files of this program now (call it
#                          first, with the user's environment) and checks them again when the
#                          script ends: a change is listed and fails the script.
#   own_home DIR           HOME, the XDG folders and the runtime folder inside DIR (made when
#                          missing); the user's documents folder setting is dropped. Builds
#                          keep the user's environment (npm's cache and settings); the runs
#                          of programs and tests come after own_home.
#   at_exit COMMAND        runs COMMAND when the script ends (after the earlier ones).
#
# The files looked at: the settings files in every place the program (and Wine, whose
# Documents folder is a link to the home by default) puts them, the interchange files and
# reports in the home and documents folders, and whether the user's own Wine prefix exists.

own_home() {
    local dir="$1"
    mkdir -p "$dir/home/.config" "$dir/home/.local/share" "$dir/home/.cache" \
        "$dir/home/.local/state" "$dir/home/Documents"
    mkdir -p "$dir/runtime"
    chmod 700 "$dir/runtime"
    export HOME="$dir/home"
    export XDG_CONFIG_HOME="$HOME/.config"
    export XDG_DATA_HOME="$HOME/.local/share"
    export XDG_CACHE_HOME="$HOME/.cache"
    export XDG_STATE_HOME="$HOME/.local/state"
    export XDG_RUNTIME_DIR="$dir/runtime"
    unset XDG_DOCUMENTS_DIR
}

_at_exit_commands=()
_at_exit_status=0

_at_exit_run() {
    _at_exit_status=$?
    local command
    for command in "${_at_exit_commands[@]}"; do
        eval "$command"
    done
    exit "$_at_exit_status"
}

at_exit() {
    _at_exit_commands+=("$1")
    trap _at_exit_run EXIT
}

# The documents folder as the program finds it: $XDG_DOCUMENTS_DIR, the desktop's user-dirs
# file, else ~/Documents.
_own_home_documents() {
    if [ -n "${XDG_DOCUMENTS_DIR:-}" ]; then
        printf '%s\n' "$XDG_DOCUMENTS_DIR"
        return
    fi
    local dirs="${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs" line value
    if [ -f "$dirs" ]; then
        line="$(grep -E '^[[:space:]]*XDG_DOCUMENTS_DIR=' "$dirs" | tail -1 || true)"
        value="${line#*=}"
        value="${value#\"}"
        value="${value%\"}"
        case "$value" in
            '$HOME'*) printf '%s\n' "$HOME${value#\$HOME}"; return ;;
            /*) printf '%s\n' "$value"; return ;;
        esac
    fi
    printf '%s\n' "$HOME/Documents"
}

# One line per file: its SHA-256 and path, sorted.
user_files_snapshot() {
    local docs folder
    docs="$(_own_home_documents)"
    {
        for folder in "${XDG_CONFIG_HOME:-$HOME/.config}/Vorlane" \
            "${XDG_DATA_HOME:-$HOME/.local/share}/Vorlane" "$docs/Vorlane" "$HOME/Vorlane" \
            "$HOME/Documents/Vorlane"; do
            if [ -d "$folder" ]; then
                find "$folder" -type f -print0 2>/dev/null || true
            fi
        done
        for folder in "$HOME" "$docs"; do
            if [ -d "$folder" ]; then
                find "$folder" -maxdepth 1 -type f \( -name '*.xml' -o -name '*.xml.html' \
                    -o -name '*.env' \) -print0 2>/dev/null || true
            fi
        done
    } | sort -zu | xargs -0 -r sha256sum 2>&1 || true
    if [ -e "$HOME/.wine" ]; then
        echo "the user's Wine prefix $HOME/.wine exists"
    fi
}

_own_home_user_env=()

# The snapshot in the environment the guard was set up in.
_own_home_user_snapshot() {
    (
        unset HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_DOCUMENTS_DIR
        local assignment
        for assignment in "${_own_home_user_env[@]}"; do
            export "${assignment?}"
        done
        user_files_snapshot
    )
}

_own_home_verify() {
    local now
    now="$(_own_home_user_snapshot)"
    if [ "$_own_home_before" != "$now" ]; then
        echo "$_own_home_stage: the user's own files were changed:" >&2
        diff <(printf '%s\n' "$_own_home_before") <(printf '%s\n' "$now") |
            sed -n 's/^\([<>]\) \(..*\)/  \1 \2/p' >&2 || true
        _at_exit_status=1
    fi
}

user_files_guard() {
    _own_home_stage="$1"
    local name
    _own_home_user_env=()
    for name in HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_DOCUMENTS_DIR; do
        if [ -n "${!name+set}" ]; then
            _own_home_user_env+=("$name=${!name}")
        fi
    done
    _own_home_before="$(_own_home_user_snapshot)"
    at_exit _own_home_verify
}
