# Shared by the scripts: where the source is, how to install Debian packages and how
# to configure a build tree.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# package_names <list file>...: the package names of the lists, one a line.
package_names() {
    sed -e 's/#.*//' "$@" | tr -s ' \t' '\n' | sed -e '/^$/d'
}

# missing_packages <list file>...: the listed packages that dpkg does not report installed.
missing_packages() {
    local package
    for package in $(package_names "$@"); do
        if [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ]; then
            echo "$package"
        fi
    done
}

# install_packages <list file>...: installs what the lists name and is not installed yet.
# apt is asked only when something is missing, so a ready machine starts building at once.
install_packages() {
    local missing
    missing=$(missing_packages "$@" | tr '\n' ' ')
    if [ -z "${missing// /}" ]; then
        return 0
    fi
    echo "== Installing missing Debian packages: $missing"
    as_root apt-get update
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y --no-install-recommends $missing
}

# ensure_locale <name, e.g. de_DE.UTF-8>: generates the locale unless it is already there.
ensure_locale() {
    local name="$1" normalised
    normalised=$(echo "$name" | tr 'A-Z' 'a-z' | sed -e 's/utf-8/utf8/')
    if locale -a 2>/dev/null | tr 'A-Z' 'a-z' | grep -qx "$normalised"; then
        return 0
    fi
    echo "== Generating the $name locale"
    as_root sed -i -e "s/^# *\($name UTF-8\)/\1/" /etc/locale.gen
    grep -q "^$name UTF-8" /etc/locale.gen || echo "$name UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
    as_root locale-gen
}

# configure_and_build <build dir> <cmake options>...: every caller states each option its
# tree depends on, so a tree configured differently by the other script is corrected
# rather than trusted.
configure_and_build() {
    local dir="$1"; shift
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j "$JOBS"
}
