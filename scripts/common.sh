# Shared by the scripts: where the source is, and how to install Debian packages.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# install_packages <list file>...: apt-get installs every package named in the files.
install_packages() {
    local packages
    packages=$(cat "$@" | sed -e 's/#.*//' | tr -s ' \n' ' ')
    as_root apt-get update
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y --no-install-recommends $packages
}

# configure_and_build <build dir> <cmake options>...
configure_and_build() {
    local dir="$1"; shift
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j "$JOBS"
}
